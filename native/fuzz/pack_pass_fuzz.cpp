// Whole passes of the pack thread against a scripted download host, over a store where files,
// folders, links and pipes were planted: under the file names, the part-file names and the list,
// and links at the store's own folders.
// Whatever the host and the disk do, nothing outside the store changes, no request goes to an
// address the network rule refuses, the token goes to the download host only, a file the pass puts
// under a fingerprint is exactly that file, and a list it writes is one that verifies.
#include <fuzzer/FuzzedDataProvider.h>
#include <sodium.h>
#include <sys/stat.h>

#include "art_state.h"
#include "fake_http.h"
#include "fake_shell.h"
#include "fuzz_support.h"
#include "pack_live.h"
#include "sha256.h"
#include "temp_dir.h"
#include "updates.h"

using namespace wf;
namespace fs = std::filesystem;

namespace {

// Made once per process, on the first call, and then shared: planted and served lists are signed
// with it, and the store is given its public half. sodium_init has to run before the random bytes
// are drawn. Only a negative result is a failure; 1 means it had already run.
const PackSecretKey& secret() {
    static const PackSecretKey key = [] {
        std::array<uint8_t, 32> seed;
        if (sodium_init() < 0) std::abort();
        randombytes_buf(seed.data(), seed.size());
        return pack_secret_key_from_seed(seed);
    }();
    return key;
}

std::string hex_of(std::string_view s) {
    return sha256_hex_of(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
}

// The list entry is worked out from `content`, so fingerprint and size fit the bytes. Wrong bytes
// are made later, by the host's answers or by plant.
struct Pooled {
    std::string content;
    PackFile file;
};

// Eight files the lists draw from.
const std::vector<Pooled>& pool() {
    static const std::vector<Pooled> files = [] {
        std::vector<Pooled> out;
        const char* paths[] = {"designs.json", "model.glb", "skin.webp", "a.json", "b.glb", "c.webp", "d.m4a", "e.png"};
        for (size_t i = 0; i < std::size(paths); ++i) {
            // Each file is 37 bytes longer than the one before, so sizes differ as well as
            // fingerprints: file 0 is "content 0" and 3 letters, 12 bytes, and file 7 is 9 + 262 =
            // 271 bytes.
            std::string content = "content " + std::to_string(i) + std::string(i * 37 + 3, char('a' + i));
            out.push_back({content, {paths[i], hex_of(content), content.size()}});
        }
        return out;
    }();
    return files;
}

http::fake::Answer body_answer(std::string body, size_t piece) {
    http::fake::Answer a;
    a.pieces = http::fake::pieces_of(body, std::max<size_t>(piece, 1));
    return a;
}

// One of the host's ways of answering an address that should give `body`.
http::fake::Answer answer_for(FuzzedDataProvider& in, const std::string& body, const std::string& url) {
    const size_t piece = in.ConsumeIntegralInRange<size_t>(1, 64);
    http::fake::Answer a = body_answer(body, piece);
    // Case 0 is the right answer. Cases 1 to 3 give half the body, one byte too many, and the
    // right length with wrong bytes, which a size check alone would let through. Case 6 keeps half
    // the pieces and drops the connection. Case 7 clears the answer first, so no piece of the body
    // is left in it.
    switch (in.ConsumeIntegralInRange(0, 11)) {
        case 0: break;
        case 1: a = body_answer(body.substr(0, body.size() / 2), piece); break;
        case 2: a = body_answer(body + "!", piece); break;
        case 3: a = body_answer(std::string(body.size(), 'x'), piece); break;
        case 4: a.status = 404; break;
        case 5: a.status = in.ConsumeIntegralInRange(400, 599); break;
        case 6: a.drop = true; a.pieces.resize(a.pieces.size() / 2); break;
        case 7: a = {}; a.no_answer = true; break;
        // A redirect that can succeed: the target path is the hash of the original address, and
        // the route table holds the file under that same path on each allowed host. For the list
        // `url` is just "list", which has no such entry, so this redirect ends without an answer.
        case 8: a.status = 302; a.location = "https://" + allowed_hosts()[in.ConsumeIntegralInRange(0, 2)] + "/m/" + hex_of(url); break;
        case 9: a.status = 301; a.location = "https://elsewhere.example/packs/x"; break;
        case 10: a.status = 307; a.location = "http://" + download_host() + "/packs/x"; break;
        case 11: a.status = 302; a.location = in.ConsumeRandomLengthString(64); break;
    }
    return a;
}

std::string signed_list(const PackList& list) { return sign_pack_list(pack_list_body(list), secret()); }

// Draws a list of up to three pets, each with one base file and the designs "plain" and "fancy".
// With a count of 0 the list is empty but still signed. `first` is picked from the two names just
// added, so it names a design that exists.
PackList list_from(FuzzedDataProvider& in, uint64_t serial) {
    PackList list;
    list.n = serial;
    list.t = 1;
    const auto& pets = art_pets();
    const size_t count = in.ConsumeIntegralInRange<size_t>(0, 3);
    for (size_t p = 0; p < count; ++p) {
        PackPet pet;
        pet.base.push_back(pool()[in.ConsumeIntegralInRange<size_t>(0, pool().size() - 1)].file);
        pet.designs.push_back({"plain", {}});
        pet.designs.push_back({"fancy", {}});
        for (auto& d : pet.designs)
            for (size_t f = in.ConsumeIntegralInRange<size_t>(0, 3); f > 0; --f) {
                PackFile file = pool()[in.ConsumeIntegralInRange<size_t>(0, pool().size() - 1)].file;
                // A design gets no path twice; a repeated draw is dropped, so it may end with
                // fewer files than drawn. The base is not compared, so a path can stand in both.
                if (std::ranges::find(d.files, file.path, &PackFile::path) == d.files.end()) d.files.push_back(file);
            }
        pet.first = in.ConsumeBool() ? "plain" : "fancy";
        // The same pet may be drawn again: the later one replaces the earlier, and the list then
        // holds fewer pets than `count`.
        list.pets[pets[in.ConsumeIntegralInRange<size_t>(0, 3)]] = pet;
    }
    return list;
}

// Puts something at `where`: a plain file, a folder (empty or not), a link out of the store, a pipe.
void plant(FuzzedDataProvider& in, const fs::path& where, const fs::path& outside, const std::string& good) {
    // Errors are dropped on purpose of the loop going on: with a link or an odd item already in
    // the way, a planting may fail, and the run continues with whatever is there.
    std::error_code ec;
    fs::create_directories(where.parent_path(), ec);
    // The same name may come twice: a pipe planted first would block the file written over it.
    fs::remove_all(where, ec);
    // Case 1 has the right size and wrong bytes. Cases 3 and 4 differ because a plain remove takes
    // an empty folder but fails on one that holds something. Opening the pipe of case 6 for
    // reading can block until a writer comes.
    switch (in.ConsumeIntegralInRange(0, 6)) {
        case 0: std::ofstream(where, std::ios::binary) << good; break;
        case 1: std::ofstream(where, std::ios::binary) << std::string(good.size(), 'z'); break;
        case 2: std::ofstream(where, std::ios::binary) << in.ConsumeRandomLengthString(80); break;
        case 3: fs::create_directories(where, ec); break;
        case 4: fs::create_directories(where / "inside", ec); break;
        case 5: fs::create_symlink(in.ConsumeBool() ? outside / "victim" : outside / "room", where, ec); break;
        case 6: ::mkfifo(where.c_str(), 0644); break;
    }
}

}  // namespace

// One run plants the disk, records it, scripts the host, runs the passes and then compares. The
// choices come from `in`, which gives the lowest value of a range once the input is used up, so a
// short input still makes a whole run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    TempDir root;
    const fs::path outside = root.path / "outside", art = root.path / "data" / "art";
    fs::create_directories(outside / "room");
    std::ofstream(outside / "victim") << "not the store's";
    std::ofstream(outside / "room" / "kept") << "not the store's either";

    // What the disk holds before the first pass: the store's folders may be links out of it.
    switch (in.ConsumeIntegralInRange(0, 3)) {
        // Only the parent is made here, since the link itself has to take the name "art". Values 2
        // and 3 of the switch leave the store's folders unlinked.
        case 0: fs::create_directories(art.parent_path()); fs::create_symlink(outside / "room", art); break;
        case 1: fs::create_directories(art); fs::create_symlink(outside / "room", art / "files"); break;
        default: break;
    }
    if (in.ConsumeBool()) {
        // Drawn from the same range as the host's serial below, so the planted list may be older
        // than the served one, equal to it or newer.
        PackList old = list_from(in, in.ConsumeIntegralInRange<uint64_t>(0, 9));
        plant(in, art / "list", outside, signed_list(old));
    }
    for (size_t k = in.ConsumeIntegralInRange<size_t>(0, 6); k > 0; --k) {
        const Pooled& f = pool()[in.ConsumeIntegralInRange<size_t>(0, pool().size() - 1)];
        std::string name = f.file.fingerprint;
        switch (in.ConsumeIntegralInRange(0, 2)) {
            case 0: break;
            case 1: name += ".part"; break;
            // 64 times "f" has the form of a fingerprint but belongs to no file of the pool, while
            // "stray" does not even have the form.
            case 2: name = in.ConsumeBool() ? "stray" : std::string(64, 'f'); break;
        }
        plant(in, art / "files" / name, outside, f.content);
    }
    // Taken after the planting, not before: when "art" or "files" is a link, the planting itself
    // writes through it into the outside folder, and that must not count as a change made by a
    // pass.
    const auto outside_before = fuzz::tree_of(outside);
    const auto planted = fuzz::tree_of(art);

    // The host.
    const PackList listed = list_from(in, in.ConsumeIntegralInRange<uint64_t>(0, 9));
    std::map<std::string, http::fake::Answer> answers;
    answers[pack_base_address() + "list"] = answer_for(in, signed_list(listed), "list");
    for (const Pooled& f : pool()) {
        const std::string url = pack_base_address() + f.file.fingerprint;
        answers[url] = answer_for(in, f.content, url);
        // These are the targets of the redirects in case 8 of answer_for. They give the right
        // bytes, five at a time.
        for (const auto& host : allowed_hosts()) answers["https://" + host + "/m/" + hex_of(url)] = body_answer(f.content, 5);
    }
    auto& net = http::fake::network();
    net.reset();
    // The route holds a reference to the local `answers`, so it must not be called once this run
    // has returned. An address not in the table gets no answer at all.
    net.route = [&answers](const std::string& url) {
        auto it = answers.find(url);
        http::fake::Answer none;
        none.no_answer = true;
        return it == answers.end() ? none : it->second;
    };

    PackStoreSlot slot;
    PackStore& store = init_pack_store_with_builtins(root.path / "data", {}, slot, pack_public_key(secret()));
    if (in.ConsumeBool())
        put_design_request(store, {art_pets()[in.ConsumeIntegralInRange<size_t>(0, 3)], in.ConsumeBool() ? "fancy" : "plain", "stage:x:design-y"});
    // Built on the first run and kept for later ones, unlike the store, the folder and the clock,
    // which are new each time.
    static auto app = [] {
        auto built = shell::build(shell::Builder{});
        if (!built) std::abort();
        return std::static_pointer_cast<shell::fake::FakeApp>(*built);
    }();
    PackClock::time_point now{};
    const std::string token = in.ConsumeBool() ? "tok" : in.ConsumeRandomLengthString(16);
    // The clock reads `now` by reference, so time moves only where the loop below adds to it. The
    // callback that takes seconds returns at once, so it adds no real waiting.
    PackSyncEnv env{[&] { return now; }, [](PackStore&, std::chrono::seconds) { return false; },
                    [](const http::Settings& s) { return http::make_client(s); }, [&] { return token; },
                    [](shell::App&, const std::string&) {}};
    PackSyncState state;
    // `state` and the store carry over from pass to pass. Three passes see the clock at 0, 7 and
    // 14 hours.
    for (int pass = in.ConsumeIntegralInRange(1, 3); pass > 0; --pass) {
        fuzz::require(pack_sync_pass(*app, store, state, env).has_value(), "a pass with a client goes on");
        now += std::chrono::hours(7);
    }
    app->run_pending();

    fuzz::require(fuzz::tree_of(outside) == outside_before, "nothing outside the store changes");
    for (const auto& e : fs::directory_iterator(root.path))
        fuzz::require(e.path() == outside || e.path() == root.path / "data", "nothing beside the store is made");
    {
        std::lock_guard lock(net.mutex());
        for (const auto& sent : net.sent) {
            fuzz::require(is_allowed_download_url(sent.url), "no request to an address the rule refuses");
            auto address = http::read_address(sent.url);
            for (const auto& h : sent.headers)
                if (h.name == "Authorization")
                    fuzz::require(address && address->host == download_host(), "the token goes to the download host only");
        }
    }
    // What was planted and is still the same is skipped, since planted junk says nothing about the
    // pass. New or changed entries are judged. The text after "file:", five characters, is the
    // content.
    for (const auto& [path, what] : fuzz::tree_of(art)) {
        auto it = planted.find(path);
        if (it != planted.end() && it->second == what) continue;
        const fs::path p(path);
        // The minimum serial is 0 here, so signature and body are judged and not whether the list
        // is stale.
        if (path == "list" && what.starts_with("file:"))
            fuzz::require(verify_pack_list(what.substr(5), pack_public_key(secret()), 0).has_value(), "a written list verifies");
        // A leftover part file is not judged: with ".part" at its end the name is no valid
        // fingerprint.
        if (p.parent_path() == "files" && valid_fingerprint(p.filename().string()) && what.starts_with("file:"))
            fuzz::require(hex_of(what.substr(5)) == p.filename().string(), "a stored file is exactly its fingerprint's");
    }
    net.reset();
    return 0;
}
