// The pack thread's network operations and its passes, against the fake network and a temporary
// pack store.
#include <gtest/gtest.h>
#include <sys/file.h>

#include <fstream>
#include <future>

#include "art_state.h"
#include "fake_http.h"
#include "fake_shell.h"
#include "fuzz_support.h"
#include "pack_fixture.h"
#include "pack_live.h"
#include "updates.h"

using namespace wf;
using namespace std::chrono_literals;
using http::fake::Answer;
using packfix::StoreOnDisk;

namespace {

// A file that cannot be opened reads as an empty string, so tests that care about the difference
// check for existence separately.
std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Gives the fingerprint a file is listed, addressed and stored under.
std::string hex_of(const std::string& s) {
    return sha256_hex_of(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
}

// The small default piece makes even short contents arrive in several parts, so counting, hashing
// and writing run across piece borders. For example, 11 bytes come as 7 and 4.
Answer ok(const std::string& body, size_t piece = 7) {
    Answer a;
    a.pieces = http::fake::pieces_of(body, piece);
    return a;
}

// A failure of the connection itself, as opposed to an answer with an error status.
Answer silent() {
    Answer a;
    a.no_answer = true;
    return a;
}

Answer status(int code, const std::string& body = "") {
    Answer a = ok(body);
    a.status = code;
    return a;
}

// The download host: answers by address; everything else gets no answer.
struct Host {
    // Keyed by the full address. Tests may change entries between passes or from on_request; a
    // request gets the entry as it stands at that moment.
    std::map<std::string, Answer> answers;
    // Runs before the lookup, so it can change the answer to the very request it is told about, or
    // act while a download is under way.
    std::function<void(const std::string&)> on_request;

    // The fake network is shared by the whole process, so it is reset first and only one Host can
    // be in charge at a time. The route keeps a pointer to this object, which therefore must stay
    // where it is until the destructor takes the route away.
    Host() {
        http::fake::network().reset();
        http::fake::network().route = [this](const std::string& url) {
            if (on_request) on_request(url);
            auto it = answers.find(url);
            return it == answers.end() ? silent() : it->second;
        };
    }
    ~Host() { http::fake::network().reset(); }

    // The address depends on the fingerprint alone: two entries with the same content share one
    // address and one answer, whatever their paths.
    static std::string url_of(const PackFile& f) { return pack_base_address() + f.fingerprint; }

    // Makes the list entry and its matching answer together. A test that wants a failure
    // overwrites the answer afterwards, and the entry stays correct.
    PackFile file(const std::string& path, const std::string& content) {
        PackFile f{path, hex_of(content), content.size()};
        answers[url_of(f)] = ok(content);
        return f;
    }
    // Returns the signed text so a test can compare it byte for byte with the list the pass
    // stores.
    std::string serve_list(const PackList& list) {
        std::string text = packfix::sign(pack_list_body(list));
        answers[pack_base_address() + "list"] = ok(text, 4096);
        return text;
    }
    void go_offline() { answers.clear(); }

    // The addresses asked for, short: "list" or the path the file was served for.
    std::vector<std::string> asked(const std::map<std::string, std::string>& names) const {
        // Keeps the order of the requests. Each address must start with the base address, because
        // its length is cut off unchecked; a tail with no name in the map is returned as it is.
        std::vector<std::string> out;
        std::lock_guard lock(http::fake::network().mutex());
        for (const auto& s : http::fake::network().sent) {
            std::string tail = s.url.substr(pack_base_address().size());
            auto it = names.find(tail);
            out.push_back(it == names.end() ? tail : it->second);
        }
        return out;
    }
    // Clears only the record; the answers stay, so a later pass can be checked on its own.
    void forget_asked() {
        std::lock_guard lock(http::fake::network().mutex());
        http::fake::network().sent.clear();
    }
};

std::shared_ptr<shell::fake::FakeApp> make_app() {
    auto app = shell::build(shell::Builder{});
    EXPECT_TRUE(app.has_value());
    return std::static_pointer_cast<shell::fake::FakeApp>(*app);
}

// The emitted events are read under the application's own mutex.
size_t art_events(shell::fake::FakeApp& app) {
    std::lock_guard lock(app.mutex());
    return size_t(std::ranges::count(app.emitted, std::string("art"), &shell::fake::Emitted::event));
}

// Runs the pack thread's passes on the calling thread, with a clock that moves only when a test
// moves it. The state carries over from pass to pass, as it would in the loop.
struct Thread {
    PackClock::time_point now{};
    std::string token = "secret";
    std::vector<std::string> ran;  // menu ids run on the UI thread
    PackSyncState state;

    // The callbacks point back at this object, so it has to outlive the environment and any task
    // still queued in the application. Tests change now and token between passes, and the next
    // pass reads the new values. The wait answers false, which ends a loop; the loop test puts its
    // own in its place.
    PackSyncEnv env() {
        return {[this] { return now; },
                [](PackStore&, std::chrono::seconds) { return false; },
                [](const http::Settings& s) { return http::make_client(s); },
                [this] { return token; },
                [this](shell::App&, const std::string& id) { ran.push_back(id); }};
    }
    std::chrono::seconds pass(shell::App& app, PackStore& store) {
        auto wait = pack_sync_pass(app, store, state, env());
        // A pass without a wait fails the test here, and the zero returned then also fails a
        // comparison with an expected wait.
        EXPECT_TRUE(wait);
        return wait.value_or(0s);
    }
};

// A pass against a store on disk and a download host of its own.
class PackPass : public ::testing::Test {
protected:
    // The order of the members matters: the store is built from the folder above it. No list is on
    // disk at that time, so each test starts with a store that holds none.
    StoreOnDisk s;
    PackStore& store = s.build();
    Host host;
};

// An empty list of serial n, signed at time 1.
PackList listed(std::uint64_t n) {
    PackList list;
    list.n = n;
    list.t = 1;
    return list;
}

// fingerprint -> "<three letters of the pet>:<path>", to read the order of requests.
std::map<std::string, std::string> short_names(const PackList& list) {
    std::map<std::string, std::string> names;
    for (const auto& [id, p] : list.pets) {
        // Skips the four characters of "dog-" or "cat-" and takes three: dog-doberman with
        // body.glb becomes "dob:body.glb". A fingerprint listed twice keeps the name given last.
        for (const PackFile& f : p.base) names[f.fingerprint] = id.substr(4, 3) + ":" + f.path;
        for (const PackDesign& d : p.designs)
            for (const PackFile& f : d.files) names[f.fingerprint] = id.substr(4, 3) + ":" + f.path;
    }
    return names;
}

PackPet pet(std::vector<PackFile> base, std::vector<PackDesign> designs) { return packfix::make_pet(base, designs); }

// Goes through the updater's client settings, so the redirect cases below run under the same rules
// as the program's other downloads.
std::unique_ptr<http::Client> client() {
    auto c = http::make_client(configure_update_client({}));
    EXPECT_TRUE(c);
    return std::move(*c);
}

}  // namespace

// ---- One file ------------------------------------------------------------------------------------

TEST(PackFile, OutcomesOfOneDownload) {
    const std::string content = "a pet model, not very big but split";
    // The content is 35 bytes long; the cases below break this length or the hash in different
    // ways.
    const PackFile listed{"pet.glb", hex_of(content), content.size()};
    struct Case {
        const char* name;
        Answer answer;
        PackFileOutcome outcome;
        std::optional<std::string> part;  // what stays in the part file; none: no part file
        bool stored;
        std::string token = "tok";
        std::string leftover = "";        // a file already under the fingerprint name
    };
    // Ten bytes arrive and then the connection breaks, so the part file keeps those ten.
    Answer dropped = ok(content.substr(0, 10));
    dropped.drop = true;
    Answer too_long;
    // The first piece is fine, but with the second the total would be 36 of 35 bytes. That piece
    // is not written at all, hence the ten bytes expected in the part file.
    too_long.pieces = {content.substr(0, 10), content.substr(10) + "!"};
    // The target is a foreign host, so the redirect is not followed. The body of the 302 itself
    // has the listed size and hash, and that is enough for it to be stored.
    Answer moved = ok(content);
    moved.status = 302;
    moved.location = "http://elsewhere.example/";
    // Three kinds of failure are kept apart: Refused for 401, 403 and 404, BadFile for a complete
    // answer with the wrong bytes, and Failed for other errors, which say nothing about the file.
    // A part file appears only once a body is being accepted, so the 500 leaves none even though
    // it carries the right content.
    const Case cases[] = {
        {"exact", ok(content), PackFileOutcome::Stored, std::nullopt, true},
        {"stopped redirect carrying the file", moved, PackFileOutcome::Stored, std::nullopt, true},
        {"leftover of the wrong size is replaced", ok(content), PackFileOutcome::Stored, std::nullopt, true, "tok",
         "stale"},
        {"one byte short", ok(content.substr(1)), PackFileOutcome::BadFile, content.substr(1), false},
        {"one byte long", too_long, PackFileOutcome::BadFile, content.substr(0, 10), false},
        {"error page with 200", ok("<html>Not here</html>"), PackFileOutcome::BadFile, "<html>Not here</html>",
         false},
        {"401", status(401, "no"), PackFileOutcome::Refused, std::nullopt, false},
        {"403", status(403, "no"), PackFileOutcome::Refused, std::nullopt, false},
        {"404", status(404, "no"), PackFileOutcome::Refused, std::nullopt, false},
        {"402", status(402), PackFileOutcome::Failed, std::nullopt, false},
        {"429", status(429), PackFileOutcome::Failed, std::nullopt, false},
        {"500", status(500, content), PackFileOutcome::Failed, std::nullopt, false},
        {"drop mid-body", dropped, PackFileOutcome::Failed, content.substr(0, 10), false},
        {"no answer", silent(), PackFileOutcome::Failed, std::nullopt, false},
        {"token that cannot be a header", ok(content), PackFileOutcome::Failed, std::nullopt, false, "a\r\nX: y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a folder and a host of its own, so no part file or stored file carries
        // over to the next.
        StoreOnDisk s;
        PackStore& store = s.build();
        if (!c.leftover.empty()) s.data.write("art/files/" + listed.fingerprint, c.leftover);
        Host host;
        host.answers[Host::url_of(listed)] = c.answer;
        auto cl = client();
        EXPECT_EQ(fetch_pack_file(c.token, Host::url_of(listed), store, listed, *cl), c.outcome);
        const auto part = s.art() / "files" / (listed.fingerprint + ".part");
        // Checked in both directions: a part file left where none is expected fails the case too.
        EXPECT_EQ(std::filesystem::exists(part), c.part.has_value());
        if (c.part) {
            EXPECT_EQ(slurp(part), *c.part);
        }
        const auto stored = stored_file_path(s.art(), listed.fingerprint);
        if (c.stored) {
            EXPECT_EQ(slurp(stored), content);
        } else if (c.leftover.empty()) {
            EXPECT_FALSE(std::filesystem::exists(stored));
        }
    }
}

TEST(PackFile, SendsTheTokenAsASensitiveBearerHeader) {
    StoreOnDisk s;
    PackStore& store = s.build();
    Host host;
    PackFile f = host.file("designs.json", "{}");
    auto cl = client();
    ASSERT_EQ(fetch_pack_file("tok", Host::url_of(f), store, f, *cl), PackFileOutcome::Stored);
    std::lock_guard lock(http::fake::network().mutex());
    const auto& sent = http::fake::network().sent.at(0);
    // Exactly one header, so nothing else about the program is sent along with the token.
    ASSERT_EQ(sent.headers.size(), 1u);
    EXPECT_EQ(sent.headers[0].name, "Authorization");
    EXPECT_EQ(sent.headers[0].value, "Bearer tok");
    EXPECT_TRUE(sent.headers[0].sensitive);
}

// A redirect may lead through the site and www hosts; only the download host ever sees the token.
TEST(PackFile, TheTokenGoesToTheDownloadHostOnly) {
    StoreOnDisk s;
    PackStore& store = s.build();
    Host host;
    PackFile f = host.file("designs.json", "{}");
    // Another path on the download host, so the last hop can be told from the first while the host
    // is the same.
    const std::string final_address = "https://" + download_host() + "/elsewhere/" + f.fingerprint;
    host.answers[final_address] = host.answers[Host::url_of(f)];
    auto hop = [](std::string to) {
        Answer a;
        a.status = 302;
        a.location = std::move(to);
        return a;
    };
    // The chain runs from the download host to the second allowed host, then to the first, then
    // back to the download host. The token has to be decided for each hop: dropped on leaving, and
    // sent again on return.
    host.answers[Host::url_of(f)] = hop("https://" + allowed_hosts()[1] + "/a");
    host.answers["https://" + allowed_hosts()[1] + "/a"] = hop("https://" + allowed_hosts()[0] + "/b");
    host.answers["https://" + allowed_hosts()[0] + "/b"] = hop(final_address);
    auto cl = client();
    ASSERT_EQ(fetch_pack_file("tok", Host::url_of(f), store, f, *cl), PackFileOutcome::Stored);
    std::lock_guard lock(http::fake::network().mutex());
    const auto& sent = http::fake::network().sent;
    // The first request and three hops. The first and last carry the token; the two in between
    // carry no headers at all.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].headers.size(), 1u);
    EXPECT_TRUE(sent[1].headers.empty()) << sent[1].url;
    EXPECT_TRUE(sent[2].headers.empty()) << sent[2].url;
    ASSERT_EQ(sent[3].headers.size(), 1u);
    EXPECT_EQ(sent[3].headers[0].value, "Bearer tok");
}

TEST(PackFile, AFingerprintThatIsNotOneFailsBeforeAnythingIsWritten) {
    StoreOnDisk s;
    PackStore& store = s.build();
    Host host;
    // The length is right but the digits are upper case, which is enough to make it invalid as a
    // file name in the store.
    PackFile f{"x.bin", std::string(64, 'A'), 3};
    // The host would answer, so the failure cannot come from the network.
    host.answers[Host::url_of(f)] = ok("abc");
    auto cl = client();
    EXPECT_EQ(fetch_pack_file("", Host::url_of(f), store, f, *cl), PackFileOutcome::Failed);
    // Not even the folder is made, so the name is checked before any preparation for the download.
    EXPECT_FALSE(std::filesystem::exists(s.art() / "files"));
}

TEST(PackFile, ALinkOrAPipeAtThePartFileIsNotWrittenThrough) {
    StoreOnDisk s;
    PackStore& store = s.build();
    Host host;
    PackFile f = host.file("designs.json", "{\"plain\":1}");
    const auto part = s.art() / "files" / (f.fingerprint + ".part");
    const auto outside = s.data.write("outside/notes.txt", "mine");
    std::filesystem::create_directories(part.parent_path());
    auto cl = client();
    // Writing through either link would change the notes outside the store, and opening the pipe
    // for writing would block with no reader there. In each round the name has to be freed and a
    // new file made.
    const std::function<void()> plants[] = {
        [&] { std::filesystem::create_symlink(outside, part); },
        [&] { std::filesystem::create_hard_link(outside, part); },
        [&] { ASSERT_EQ(::mkfifo(part.c_str(), 0600), 0); },
    };
    for (size_t i = 0; i < std::size(plants); ++i) {
        SCOPED_TRACE(i);
        // Removes the result of the round before, so the content checked below can only come from
        // this download.
        std::filesystem::remove(stored_file_path(s.art(), f.fingerprint));
        plants[i]();
        // Should the download block on the pipe, the helper reports a failure and frees it after
        // ten seconds, so the test does not hang.
        EXPECT_EQ(packfix::run_past_pipe(part, [&] { return fetch_pack_file("tok", Host::url_of(f), store, f, *cl); }),
                  PackFileOutcome::Stored);
        // For the hard link this also shows that the file was not emptied in place, since both
        // names lead to the same data.
        EXPECT_EQ(slurp(outside), "mine");
        EXPECT_EQ(slurp(stored_file_path(s.art(), f.fingerprint)), "{\"plain\":1}");
        EXPECT_FALSE(std::filesystem::exists(part));
    }

}

// A folder nested deeper than anything the store makes or removes.
void plant_deep_folder(const std::filesystem::path& at) {
    std::filesystem::path p = at;
    // Forty levels are more than the store is willing to clear, which the cases marked as not
    // cleared rely on.
    for (int i = 0; i < 40; ++i) p /= "d";
    std::filesystem::create_directories(p);
}

// Whatever stands at the part file's or the stored file's name is cleared before the download, a
// folder too; what cannot be cleared spoils that file alone: its pets are set aside and the other
// pets' files still come in the same pass.
TEST_F(PackPass, AFolderAtThePartOrStoredNameIsClearedOrSetsItsPetsAside) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& part, const std::filesystem::path& stored)> plant;
        // Whether the download is expected to get past the obstacle; if not, the pet must end up
        // in the failed set.
        bool cleared;
    };
    const Case cases[] = {
        {"empty folder at the part name", [](auto& part, auto&) { std::filesystem::create_directories(part); }, true},
        {"folder holding files and links at the part name",
         [](auto& part, auto&) {
             std::filesystem::create_directories(part / "inner");
             std::ofstream(part / "inner" / "x") << "x";
             // The clean-up has to remove this link itself; following it would lead to the root of
             // the file system.
             std::filesystem::create_symlink("/", part / "inner" / "root");
         },
         true},
        {"folder at the stored name", [](auto&, auto& stored) { std::filesystem::create_directories(stored / "inner"); },
         true},
        {"folder too deep to clear at the part name", [](auto& part, auto&) { plant_deep_folder(part); }, false},
        {"folder too deep to clear at the stored name", [](auto&, auto& stored) { plant_deep_folder(stored); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreOnDisk disk;
        PackStore& store = disk.build();
        Host host;
        PackFile pug = host.file("designs.json", "pug designs");
        // Different content gives a different fingerprint, so the obstacle at the pug's file names
        // does not touch this one.
        PackFile rot = host.file("designs.json", "rot designs");
        PackList list = listed(1);
        list.pets["dog-pug"] = pet({pug}, {{"plain", {}}});
        list.pets["dog-rottweiler"] = pet({rot}, {{"plain", {}}});
        host.serve_list(list);
        const auto stored = stored_file_path(disk.art(), pug.fingerprint);
        const auto part = disk.art() / "files" / (pug.fingerprint + ".part");
        // Planted after the store is built and before the pass, so it is the download that meets
        // it.
        c.plant(part, stored);

        auto app = make_app();
        Thread t;
        // The normal wait in every case: an obstacle at one file does not count as a failed pass
        // and starts no back-off.
        EXPECT_EQ(t.pass(*app, store), 60s);
        EXPECT_TRUE(pack_file_present(store, "dog-rottweiler", rot));
        EXPECT_EQ(pack_file_present(store, "dog-pug", pug), c.cleared);
        EXPECT_EQ(t.state.failed_pets.contains("dog-pug"), !c.cleared);
        if (c.cleared) {
            EXPECT_EQ(slurp(stored), "pug designs");
            // Looks at the name itself, so a dangling link left there would count as present.
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(part)));
        }
    }
}

// A link at "art" or at "art/files" is never followed: neither the list, nor a download, nor the
// clean-up's removals reach the folder it leads to.
TEST(PackStoreFolders, ALinkAtTheArtOrFilesFolderIsNeverFollowed) {
    struct Case {
        const char* name;
        const char* linked;  // below the data folder
        bool file_missing;   // the listed file is not in the folder the link leads to
    };
    const Case cases[] = {
        {"art is a link", "art", true},
        {"files is a link, all there: the clean-up", "art/files", false},
        {"files is a link, a file to fetch", "art/files", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreOnDisk disk;
        Host host;
        const std::string content = "pug designs";
        PackFile pug = host.file("designs.json", content);
        PackList list = listed(1);
        list.pets["dog-pug"] = pet({pug}, {{"plain", {}}});
        host.serve_list(list);

        const auto outside = disk.data.path / "outside";
        // If art is the link, the store's files folder would be outside/files; if art/files is the
        // link, it would be outside itself. The listed file is put where the store would find it
        // by following the link.
        const auto files_there = std::string(c.linked) == "art" ? outside / "files" : outside;
        disk.data.write("outside/stray", "the user's");
        // With art as the link, this stands exactly where the store would write its own list.
        disk.data.write("outside/list", "the user's list");
        disk.data.write("outside/files/other", "the user's too");
        // With the file already there nothing needs fetching, so the pass can get as far as the
        // clean-up, which would take stray for an unlisted file.
        if (!c.file_missing) disk.data.write(files_there / pug.fingerprint, content);
        std::filesystem::create_directories((disk.data.path / c.linked).parent_path());
        std::filesystem::create_symlink(outside, disk.data.path / c.linked);
        // Taken once all is in place, so any file added, changed or removed by the store shows as
        // a difference.
        const auto before = fuzz::tree_of(outside);

        // Built after the link is made, so loading the stored list meets the link as well.
        PackStore& store = disk.build();
        auto app = make_app();
        Thread t;
        const auto wait = t.pass(*app, store);
        EXPECT_EQ(fuzz::tree_of(outside), before);
        if (c.file_missing) {
            EXPECT_EQ(wait, 30s);  // refused: the pass fails and backs off
        }
    }
}

TEST(PackLock, ASecondStoreOnTheSameDataFolderWaitsForTheFirst) {
    StoreOnDisk disk;
    PackStore& first = disk.build();
    PackStoreSlot other_slot;
    // A second store object in this process plays the part of another running program: it has its
    // own slot but the same folder.
    PackStore& second = init_pack_store(disk.data.path, other_slot, packfix::key());
    StoreOnDisk elsewhere;
    PackStore& third = elsewhere.build();
    const auto deadline = 30s;

    FileHandle held = hold_pack_lock(first);
    ASSERT_GE(held.fd(), 0);
    // The callback runs only when the lock is taken by someone else, so for another folder it must
    // not run.
    EXPECT_GE(hold_pack_lock(third, [] { ADD_FAILURE() << "another data folder waited"; }).fd(), 0);

    // The callback fulfils the promise, and a promise can be fulfilled only once, so it may be
    // called no more than once per wait.
    std::promise<void> waiting;
    auto taken = std::async(std::launch::async, [&] { return hold_pack_lock(second, [&] { waiting.set_value(); }); });
    // Waits until the other thread has met the held lock. Without this the next check could pass
    // just because that thread had not started.
    ASSERT_EQ(waiting.get_future().wait_for(deadline), std::future_status::ready);
    EXPECT_EQ(taken.wait_for(0s), std::future_status::timeout);  // it cannot have the lock yet
    // Assigning an empty handle closes the held one, and that lets the lock go.
    held = FileHandle();
    ASSERT_EQ(taken.wait_for(deadline), std::future_status::ready);
    EXPECT_GE(taken.get().fd(), 0);
}

TEST(PackListFetch, BodyIsCappedAtFourMebibytes) {
    Host host;
    const std::string whole(kPackListMaxBytes, 'x');
    // 4 MiB are exactly 64 pieces of 65536 bytes. The answer one byte longer brings that byte in a
    // 65th piece, so the limit has to be checked on the running total.
    Answer exact = ok(whole, 65536);
    Answer over = ok(whole + "y", 65536);
    Answer dropped = ok("abc");
    dropped.drop = true;
    struct Case {
        const char* name;
        Answer answer;
        std::optional<size_t> size;
    };
    // A body comes back only when it is complete. A dropped connection gives nothing, not the
    // "abc" that had arrived; a 302 is not followed and its 5 bytes are returned for the caller to
    // judge.
    const Case cases[] = {
        {"exactly 4 MiB", exact, kPackListMaxBytes},
        {"one byte more", over, std::nullopt},
        {"404", status(404, "x"), std::nullopt},
        {"500", status(500, "x"), std::nullopt},
        {"302 not followed", status(302, "moved"), 5},
        {"drop", dropped, std::nullopt},
        {"no answer", silent(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written out in full to pin the address: if the base address changed, the cases that
        // expect a body would get no answer.
        host.answers["https://download.mossbright.example/packs/list"] = c.answer;
        auto cl = client();
        auto body = fetch_body_capped(*cl, pack_base_address() + "list");
        EXPECT_EQ(body.has_value(), c.size.has_value());
        if (body && c.size) {
            EXPECT_EQ(body->size(), *c.size);
        }
    }
    std::lock_guard lock(http::fake::network().mutex());
    // The list is asked for without any header, so the token is never sent for it.
    for (const auto& sent : http::fake::network().sent) EXPECT_TRUE(sent.headers.empty());
}

// ---- Passes --------------------------------------------------------------------------------------

TEST_F(PackPass, FirstStartFetchesTheListThenEveryFileInQueueOrderThenCleansUp) {
    PackList list = listed(3);
    // Both the pet's base and its first design are fetched before the next pet starts; the other
    // designs follow once all pets have theirs. So blue comes after rot:x, although it is listed
    // earlier.
    list.pets["dog-doberman"] = pet({host.file("designs.json", "dob designs"), host.file("body.glb", "dob body")},
                                    {{"red", {host.file("red.webp", "dob red")}},
                                     {"blue", {host.file("blue.webp", "dob blue")}}});
    list.pets["dog-rottweiler"] = pet({host.file("designs.json", "rot designs")},
                                      {{"x", {host.file("x.webp", "rot x")}}, {"y", {host.file("y.webp", "rot y")}}});
    // A pet that is no art pet: its stored file stays through the clean-up.
    PackFile keep = s.put("keep.bin", "kept");
    list.pets["cat-other"] = pet({s.put("designs.json", "other designs"), keep}, {{"plain", {}}});
    const std::string text = host.serve_list(list);
    // A proper fingerprint name that no pet lists, so the clean-up has to remove it.
    s.data.write("art/files/" + packfix::fp('e'), "not listed");
    // Left by an interrupted download. The file is fetched again from the start, and no part file
    // remains.
    s.data.write("art/files/" + list.pets["dog-doberman"].base[0].fingerprint + ".part", "half");
    std::filesystem::create_directories(s.art() / "files" / "a-folder");
    // The name is not valid UTF-8, so the clean-up leaves it; the name on the next line has a
    // letter outside ASCII but is valid, and that file goes.
    s.data.write("art/files/not-text-\xff", "left alone");
    s.data.write("art/files/text-\xc3\xa9", "removed");

    auto app = make_app();
    Thread t;
    EXPECT_EQ(t.pass(*app, store), 60s);

    const auto names = short_names(list);
    EXPECT_EQ(host.asked(names),
              (std::vector<std::string>{"list", "dob:designs.json", "dob:body.glb", "dob:red.webp",
                                        "rot:designs.json", "rot:x.webp", "dob:blue.webp", "rot:y.webp"}));
    // The signed text is kept exactly as received, so its signature can be checked again when it
    // is loaded.
    EXPECT_EQ(slurp(s.art() / "list"), text);
    EXPECT_FALSE(std::filesystem::exists(s.art() / "list.tmp"));
    EXPECT_EQ(pack_list_snapshot(store)->n, 3u);
    EXPECT_EQ(art_events(*app), 1u + 7u);  // the accepted list, then each stored file

    std::set<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(s.art() / "files"))
        left.insert(e.path().filename().string());
    // Folders are left alone as well. The files of cat-other were never requested, but being
    // listed is enough to keep them.
    std::set<std::string> expected = {"a-folder", "not-text-\xff", keep.fingerprint, list.pets["cat-other"].base[0].fingerprint};
    for (const auto& [fp, name] : names) expected.insert(fp);
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(t.state.cleanup_done);

    // Nothing left: the next pass asks for nothing within the six hours.
    host.forget_asked();
    // One hour after the list was fetched.
    t.now += 3600s;
    EXPECT_EQ(t.pass(*app, store), 60s);
    EXPECT_TRUE(host.asked({}).empty());
    // Brings the total to exactly 21600 s, six hours, which is already enough to ask again. The
    // pass at one hour asked for nothing and so did not move the time of the last check.
    t.now += 21600s - 3600s;
    EXPECT_EQ(t.pass(*app, store), 60s);
    EXPECT_EQ(host.asked({}), std::vector<std::string>{"list"});
}

TEST_F(PackPass, OfflineBacksOffUpToAnHour) {
    auto app = make_app();
    Thread t;
    std::vector<long> waits;
    for (int i = 0; i < 10; ++i) waits.push_back(long(t.pass(*app, store).count()));
    // The wait doubles from 30 s; after 1920 it would be 3840 and is capped at 3600.
    EXPECT_EQ(waits, (std::vector<long>{30, 60, 120, 240, 480, 960, 1920, 3600, 3600, 3600}));
    // A check that got no answer does not count as made, so the six-hour pause never starts.
    EXPECT_EQ(host.asked({}).size(), 10u);  // the list, at every pass
    EXPECT_EQ(art_events(*app), 0u);
}

TEST_F(PackPass, SameSerialIsStoredAgainLowerSerialIsStale) {
    PackList list = listed(5);
    list.pets["dog-beagle"] = pet({s.put("designs.json", "{}")}, {{"plain", {}}});
    s.write_list(list);
    // The fixture built the store before this list was written, so it is loaded by hand.
    store.list = load_cached_pack_list(store);
    ASSERT_TRUE(store.list);

    list.t = 2;  // the same serial, other bytes
    const std::string again = host.serve_list(list);
    auto app = make_app();
    Thread t;
    t.state.cleanup_done = true;
    EXPECT_EQ(t.pass(*app, store), 60s);
    EXPECT_EQ(slurp(s.art() / "list"), again);
    EXPECT_EQ(art_events(*app), 1u);
    EXPECT_TRUE(t.state.cleanup_done);  // made due by the list, and run

    list.n = 4;
    host.serve_list(list);
    // Makes the list due again at once, without moving the clock.
    t.state.last_list_check.reset();
    // Set by hand to show that a stale list still empties the set, with neither the clock nor the
    // token changed.
    t.state.failed_pets = {"dog-boxer"};
    t.state.cleanup_done = false;
    EXPECT_EQ(t.pass(*app, store), 60s);
    EXPECT_EQ(slurp(s.art() / "list"), again);
    // The held list is untouched by the stale one, in memory as on disk.
    EXPECT_EQ(pack_list_snapshot(store)->t, 2u);
    EXPECT_EQ(art_events(*app), 1u);
    EXPECT_TRUE(t.state.failed_pets.empty());
    // A stale answer still counts as a check, so the list is not asked for again at every pass.
    ASSERT_TRUE(t.state.last_list_check);

    // A list signed with another key fails the pass; the list held stays.
    host.answers[pack_base_address() + "list"] = ok("AAAA\n{}");
    // The earlier passes succeeded, so this failure gets the first back-off step of 30 s.
    t.state.last_list_check.reset();
    EXPECT_EQ(t.pass(*app, store), 30s);
    EXPECT_EQ(pack_list_snapshot(store)->t, 2u);
}

TEST_F(PackPass, ARefusedFileSetsAsideOnlyThePetsListingIt) {
    PackFile shared = host.file("designs.json", "shared designs");
    host.answers[Host::url_of(shared)] = status(404);
    PackFile rot = host.file("designs.json", "rot designs");
    PackList list = listed(1);
    list.pets["dog-doberman"] = pet({shared}, {{"plain", {}}});
    // The same content under another path: one fingerprint, listed in the base of one pet and in a
    // design of the other.
    PackFile spots = shared;
    spots.path = "spots.json";
    list.pets["dog-dalmatian"] = pet({host.file("designs.json", "dal designs")}, {{"spots", {spots}}});
    list.pets["dog-rottweiler"] = pet({rot}, {{"plain", {}}});
    host.serve_list(list);
    auto app = make_app();
    Thread t;
    // The spaces and the line break around the token have to be trimmed; a line break could not go
    // into a header.
    t.token = " secret\n";
    EXPECT_EQ(t.pass(*app, store), 60s);  // a refused file does not fail the pass
    EXPECT_EQ(t.state.failed_pets, (std::set<std::string, std::less<>>{"dog-dalmatian", "dog-doberman"}));
    EXPECT_TRUE(pack_file_present(store, "dog-rottweiler", rot));
    const std::map<std::string, std::string> names = {{shared.fingerprint, "shared"}};
    // The first refusal sets both pets aside at once, so the file is not asked for again on behalf
    // of the second.
    EXPECT_EQ(std::ranges::count(host.asked(names), std::string("shared")), 1);
    {
        // The lock is limited to this block, because the passes below need the same mutex to
        // record their requests.
        std::lock_guard lock(http::fake::network().mutex());
        EXPECT_EQ(http::fake::network().sent.back().headers.at(0).value, "Bearer secret");
    }

    // The set ages out 1800 s after a pass first found it non-empty.
    host.answers[Host::url_of(shared)] = ok("shared designs");
    host.forget_asked();
    // The failing pass ran at 0 s, but the age counts from this pass at 100 s. At 1899 s the set
    // is 1799 s old and stays; at 1900 s it is emptied. Counted from 0 s, the pass at 1899 s would
    // already have asked again.
    t.now += 100s;
    t.pass(*app, store);
    t.now += 1799s;
    t.pass(*app, store);
    EXPECT_TRUE(host.asked(names).empty());
    t.now += 1s;
    t.pass(*app, store);
    EXPECT_EQ(std::ranges::count(host.asked(names), std::string("shared")), 1);
    EXPECT_TRUE(t.state.failed_pets.empty());
    // The beagle's place is taken here by a pet whose missing file was in a design, so the whole
    // pet, base and design, is now on disk.
    EXPECT_TRUE(pet_ready(store, pack_list_snapshot(store).get(), "dog-dalmatian"));
}

TEST_F(PackPass, ANewTokenTriesTheSetAsidePetsAgain) {
    PackFile f = host.file("designs.json", "designs");
    host.answers[Host::url_of(f)] = status(403);
    PackList list = listed(1);
    list.pets["dog-pug"] = pet({f}, {{"plain", {}}});
    host.serve_list(list);
    auto app = make_app();
    Thread t;
    t.pass(*app, store);
    EXPECT_EQ(t.state.failed_pets.size(), 1u);
    host.answers[Host::url_of(f)] = ok("designs");
    // The host would now deliver, but with the same token and no time passed the pet stays set
    // aside.
    t.pass(*app, store);
    EXPECT_FALSE(pack_file_present(store, "dog-pug", f));
    // Only the token differs from the pass before, so it alone makes the pet eligible again.
    t.token = "another";
    t.pass(*app, store);
    EXPECT_TRUE(pack_file_present(store, "dog-pug", f));
}

TEST_F(PackPass, ADesignPickedDuringADownloadComesNextAndItsMenuIdRunsOnce) {
    PackList list = listed(1);
    PackFile dob = host.file("designs.json", "dob designs");
    list.pets["dog-doberman"] = pet({dob, host.file("a.glb", "dob a")}, {{"plain", {host.file("p.webp", "dob p")}}});
    list.pets["dog-rottweiler"] = pet({host.file("designs.json", "rot designs")},
                                      {{"x", {host.file("x.webp", "rot x")}}, {"y", {host.file("y.webp", "rot y")}}});
    host.serve_list(list);
    // Fires while the first file is being requested, so the request arrives in the middle of a
    // download. That download is finished, and the queue is worked out anew for the next one.
    host.on_request = [&](const std::string& url) {
        if (url == Host::url_of(dob))
            put_design_request(store, {"dog-rottweiler", "y", "stage:dog-rottweiler:design-2"});
    };
    auto app = make_app();
    Thread t;
    EXPECT_EQ(t.pass(*app, store), 60s);
    const auto names = short_names(list);
    // After the running file come the base of the requested pet and then its picked design y,
    // ahead of its first design x. The rest follows in the usual order.
    EXPECT_EQ(host.asked(names), (std::vector<std::string>{"list", "dob:designs.json", "rot:designs.json",
                                                           "rot:y.webp", "dob:a.glb", "dob:p.webp", "rot:x.webp"}));
    EXPECT_TRUE(t.ran.empty());  // only on the UI thread
    // The menu id is queued as one task for the UI thread, and running the queue here stands for
    // that thread.
    EXPECT_EQ(app->run_pending(), 1u);
    EXPECT_EQ(t.ran, std::vector<std::string>{"stage:dog-rottweiler:design-2"});
    // The request is shared with other threads and may be read only under this lock. It is gone
    // once answered, so the menu id cannot run a second time.
    std::lock_guard lock(store.request_lock);
    EXPECT_FALSE(store.design_request);
}

// A request put just after its design's last file landed (after that step's answer, before the next
// step looks) finds its design complete; so does one put before the pass here.
TEST(PackRequest, ARequestForACompleteDesignIsAnsweredBeforeAnyOtherDownload) {
    struct Case {
        const char* name;
        bool other_file_pending;  // an unrelated file is still to come, and its host never answers
    } cases[] = {{"nothing else to fetch", false}, {"an unrelated download comes next", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreOnDisk disk;
        PackStore& store = disk.build();
        Host host;
        PackList list = listed(1);
        PackFile base = disk.put("designs.json", "pug designs");
        PackFile fancy = disk.put("fancy.webp", "pug fancy");
        PackFile gold = host.file("gold.webp", "pug gold, large");
        // The download of gold then fails and ends the pass, so a request answered only after
        // further downloads would still be waiting.
        if (c.other_file_pending) host.answers[Host::url_of(gold)] = silent();
        else disk.put("gold.webp", "pug gold, large");
        list.pets["dog-pug"] = pet({base}, {{"plain", {}}, {"fancy", {fancy}}, {"gold", {gold}}});
        host.serve_list(list);
        // Every file of this design is already on disk, so no download will finish to set off the
        // answer; the pass has to look for itself.
        put_design_request(store, {"dog-pug", "fancy", "stage:dog-pug:design-2"});

        bool answered_before_gold = false;
        // At the moment gold is asked for, checks whether the request has already been taken out
        // of the store.
        host.on_request = [&](const std::string& url) {
            if (url != Host::url_of(gold)) return;
            std::lock_guard lock(store.request_lock);
            answered_before_gold = !store.design_request;
        };
        auto app = make_app();
        Thread t;
        t.pass(*app, store);
        EXPECT_EQ(app->run_pending(), 1u);
        EXPECT_EQ(t.ran, std::vector<std::string>{"stage:dog-pug:design-2"});
        if (c.other_file_pending) {
            EXPECT_TRUE(answered_before_gold);
        }
    }
}

TEST_F(PackPass, StoredFilesRestartTheBackOff) {
    auto app = make_app();
    Thread t;
    EXPECT_EQ(t.pass(*app, store), 30s);
    EXPECT_EQ(t.pass(*app, store), 60s);
    // The next step without a stored file would be 240 s.
    EXPECT_EQ(t.pass(*app, store), 120s);

    PackFile a = host.file("designs.json", "designs");
    PackFile b = host.file("b.glb", "the model");
    // Three of the nine listed bytes arrive before the break, so the file is not stored and the
    // pass fails.
    Answer dropped = ok("the");
    dropped.drop = true;
    host.answers[Host::url_of(b)] = dropped;
    PackList list = listed(1);
    list.pets["dog-pug"] = pet({a, b}, {{"plain", {}}});
    host.serve_list(list);
    // The pass still fails, but the one stored file puts the wait back to 30 s instead of 240 s.
    EXPECT_EQ(t.pass(*app, store), 30s);  // one file came before the connection broke
    EXPECT_TRUE(pack_file_present(store, "dog-pug", a));
    // The clean-up waits for a pass that gets through the queue, so it is still due.
    EXPECT_FALSE(t.state.cleanup_done);
    // The first file is already there and the second breaks again, so the back-off goes on from 30
    // to 60 s.
    EXPECT_EQ(t.pass(*app, store), 60s);  // nothing came
}

// An answer whose status comes again after its body (a client once took a chunked answer's blank
// trailer line for a second answer): the download fails, the pass ends after that one request and
// backs off, and nothing is stored under the fingerprint.
TEST_F(PackPass, AStatusGivenTwiceInOneAnswerEndsThePassAfterOneRequest) {
    PackFile a = host.file("designs.json", "designs");
    host.answers[Host::url_of(a)].status_again = true;
    PackList list = listed(1);
    list.pets["dog-pug"] = pet({a}, {{"plain", {}}});
    host.serve_list(list);
    // Were the pass to loop, the host goes quiet after a few requests so that the test ends.
    int asked = 0;
    host.on_request = [&](const std::string& url) {
        // The fourth request gets no answer, since the entry is erased before it is looked up.
        if (url == Host::url_of(a) && ++asked == 4) host.answers.erase(url);
    };
    auto app = make_app();
    Thread t;
    EXPECT_EQ(t.pass(*app, store), 30s);
    // One request for the file means that the failure ended the pass instead of trying the file
    // again at once.
    EXPECT_EQ(host.asked(short_names(list)), (std::vector<std::string>{"list", "pug:designs.json"}));
    EXPECT_FALSE(std::filesystem::exists(stored_file_path(s.art(), a.fingerprint)));
    EXPECT_EQ(art_events(*app), 1u);  // the accepted list only

    host.answers[Host::url_of(a)] = ok("designs");
    // The pet was not set aside: with a good answer the very next pass stores the file, though the
    // clock has not moved.
    EXPECT_EQ(t.pass(*app, store), 60s);
    EXPECT_EQ(slurp(stored_file_path(s.art(), a.fingerprint)), "designs");
}

TEST(PackThread, EndsWithoutAnAppDataFolderAndBuildsTheStoreOtherwise) {
    Host host;
    auto app = make_app();
    Thread t;
    std::vector<std::chrono::seconds> waits;
    PackSyncEnv env = t.env();
    // Answering false at the second wait ends the loop, so it makes two passes.
    env.wait = [&](PackStore&, std::chrono::seconds w) {
        waits.push_back(w);
        return waits.size() < 2;
    };
    PackStoreSlot none;
    // The application has no data folder yet, so the loop returns before it builds a store or
    // waits.
    pack_sync_loop(*app, env, none, packfix::key());
    EXPECT_FALSE(pack_store(none));
    EXPECT_TRUE(waits.empty());

    TempDir dir;
    {
        std::lock_guard lock(app->mutex());
        app->data_dir = dir.path;
    }
    PackStoreSlot slot;
    // Whether another open file could take the pack lock now.
    auto lock_free = [&] {
        // A flock belongs to the open file, not to the process, so this second opening is refused
        // while the loop holds the lock, even from the same thread. A lock the probe does get is
        // released when its handle closes on return.
        FileHandle probe(::open((dir.path / PACK_LOCK_FILE).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
        return probe.fd() >= 0 && ::flock(probe.fd(), LOCK_EX | LOCK_NB) == 0;
    };
    std::vector<bool> free_while_waiting;
    env.wait = [&](PackStore&, std::chrono::seconds w) {
        waits.push_back(w);
        // Looks at the lock from inside the wait, between two passes, where letting it go would
        // give another program its chance.
        free_while_waiting.push_back(lock_free());
        return waits.size() < 2;
    };
    pack_sync_loop(*app, env, slot, packfix::key());
    ASSERT_TRUE(pack_store(slot));
    EXPECT_EQ(pack_store(slot)->art_dir, dir.path / "art");
    // The host has no answers, so both passes fail and the waits are the first two back-off steps.
    EXPECT_EQ(waits, (std::vector<std::chrono::seconds>{30s, 60s}));
    EXPECT_EQ(free_while_waiting, (std::vector<bool>{false, false}));  // held from pass to pass
    EXPECT_TRUE(lock_free());                                           // and let go when the thread ends

    // A client that cannot be made ends the thread.
    http::fake::network().refuse_clients = true;
    waits.clear();
    pack_sync_loop(*app, env, slot, packfix::key());
    EXPECT_TRUE(waits.empty());
}

TEST_F(PackPass, ARequestForASetAsidePetWaitsUntilTheSetIsEmptied) {
    PackList list = listed(1);
    PackFile bad = host.file("designs.json", "pug designs");
    // The refused file is in the base, so the pet as a whole is set aside and its designs are not
    // fetched either.
    host.answers[Host::url_of(bad)] = status(404);
    PackFile fancy = host.file("fancy.webp", "pug fancy");
    list.pets["dog-pug"] = pet({bad}, {{"plain", {}}, {"fancy", {fancy}}});
    host.serve_list(list);
    auto app = make_app();
    Thread t;
    t.pass(*app, store);
    ASSERT_TRUE(t.state.failed_pets.contains("dog-pug"));

    // The pick is made while the pet is set aside. It does not bring the pet back early, but it
    // must not be lost.
    put_design_request(store, {"dog-pug", "fancy", "stage:dog-pug:design-2"});
    host.answers[Host::url_of(bad)] = ok("pug designs");
    host.forget_asked();
    // This pass is the first to find the set non-empty, so the 1800 s count from here and not from
    // the refusal.
    t.now += 10s;
    EXPECT_EQ(t.pass(*app, store), 60s);
    EXPECT_TRUE(host.asked({}).empty());
    // Nothing is queued for the UI thread: the request is still waiting and has not been answered
    // or dropped.
    EXPECT_EQ(app->run_pending(), 0u);

    t.now += 1800s;
    t.pass(*app, store);
    // Once the set is emptied, the base file comes first and the picked design after it. Only with
    // both on disk is the menu id handed over.
    EXPECT_EQ(host.asked({{bad.fingerprint, "designs"}, {fancy.fingerprint, "fancy"}}),
              (std::vector<std::string>{"designs", "fancy"}));
    EXPECT_EQ(app->run_pending(), 1u);
    EXPECT_EQ(t.ran, std::vector<std::string>{"stage:dog-pug:design-2"});
}
