// A writer for the kill test: over and over, it writes the program's state files whole and takes one
// pack file through the download step, each time with new content, until it is killed. The content
// of generation n is what kill.test.mjs expects of it: a file that is whole reads as JSON with
// "n": n and a pad of pad_length(n) bytes; a stored pack file is named by its own SHA-256.
//   kill_writer <app data folder>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "pack_live.h"
#include "sha256.h"
#include "state_file.h"
#include "updates.h"

using namespace wf;

namespace {

size_t pad_length(uint64_t n) { return 1000 + (n * 7919) % 60000; }

// The generation the files already hold, so a new run writes content none of them has yet.
uint64_t last_generation(const std::filesystem::path& dir) {
    uint64_t n = 0;
    for (const char* name : {"bar-place.json", "stay-off.json"}) {
        std::ifstream in(dir / name, std::ios::binary);
        auto v = nlohmann::json::parse(in, nullptr, false);
        if (v.is_object() && v.contains("n") && v["n"].is_number_unsigned()) n = std::max(n, v["n"].get<uint64_t>());
    }
    return std::max(n, load_update_state(dir / "updates.json").last_check);
}

// The download host: the body in pieces of 4 KiB.
class Host : public http::Client {
public:
    std::string body;
    http::Result get(const http::Request&, const http::Receiver& receiver) override {
        if (!receiver.status(200)) return http::Response{200, true};
        for (size_t at = 0; at < body.size(); at += 4096) {
            const size_t n = std::min<size_t>(4096, body.size() - at);
            if (!receiver.piece({reinterpret_cast<const uint8_t*>(body.data()) + at, n})) return http::Response{200, true};
        }
        return http::Response{200, false};
    }
};

bool must(bool ok, const char* what) {
    if (!ok) std::fprintf(stderr, "kill_writer: %s failed\n", what);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kill_writer <app data folder>\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    PackStore store;
    store.art_dir = dir / "art";
    Host host;
    std::filesystem::path previous;  // the last stored file, dropped once the next one is in
    std::printf("begin\n");
    std::fflush(stdout);
    for (uint64_t n = last_generation(dir) + 1;; ++n) {
        const std::string pad(pad_length(n), 'p');
        const nlohmann::json bar = {{"x", 300 + double(n % 400)}, {"y", 500}, {"n", n}, {"pad", pad}};
        const nlohmann::json stay = {{"battery", "auto"},
                                     {"stayOff", {{"apps", {"Film Player"}}, {"overFullscreen", false}, {"hideWhileSharing", true}}},
                                     {"n", n},
                                     {"pad", pad}};
        UpdateState update;
        update.boot_version = "1.0.43";
        update.last_check = n;
        if (!must(write_file_whole(dir / "bar-place.json", bar.dump()).has_value(), "bar-place.json") ||
            !must(write_file_whole(dir / "stay-off.json", stay.dump()).has_value(), "stay-off.json") ||
            !must(save_update_state(dir / "updates.json", update).has_value(), "updates.json"))
            return 1;

        host.body = "pack file " + std::to_string(n) + " " + std::string(pad_length(n) * 4, char('a' + n % 26));
        const PackFile file{"model.glb", sha256_hex_of({reinterpret_cast<const uint8_t*>(host.body.data()), host.body.size()}),
                            host.body.size()};
        if (!must(fetch_pack_file("tok", pack_base_address() + file.fingerprint, store, file, host) == PackFileOutcome::Stored,
                  "the pack file"))
            return 1;
        std::error_code ec;
        if (!previous.empty()) std::filesystem::remove(previous, ec);
        previous = stored_file_path(store.art_dir, file.fingerprint);
        std::printf("%llu\n", static_cast<unsigned long long>(n));
        std::fflush(stdout);
    }
}
