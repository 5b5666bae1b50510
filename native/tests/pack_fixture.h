// Pack lists for tests: a key pair from a fixed seed, and small builders of list bodies.
#pragma once

#include <string>

#include "packs.h"

namespace packfix {

inline const wf::PackSecretKey& secret() {
    static const wf::PackSecretKey key = [] {
        std::array<uint8_t, 32> seed;
        for (size_t i = 0; i < seed.size(); ++i) seed[i] = uint8_t(7 * i + 1);
        return wf::pack_secret_key_from_seed(seed);
    }();
    return key;
}

inline const wf::PackKey& key() {
    static const wf::PackKey k = wf::pack_public_key(secret());
    return k;
}

inline std::string sign(const std::string& body) { return wf::sign_pack_list(body, secret()); }

// A fingerprint made of one repeated hex digit.
inline std::string fp(char c) { return std::string(64, c); }

// One file entry: ["path","<fingerprint>",size].
inline std::string file(const std::string& path, const std::string& fingerprint, uint64_t size) {
    return "[\"" + path + "\",\"" + fingerprint + "\"," + std::to_string(size) + "]";
}

// A pet with designs.json in its base (plus `base_extra`, entries with a leading comma) and the
// given designs array and first design.
inline std::string pet(const std::string& base_extra = "", const std::string& designs = R"([["plain",[]]])",
                       const std::string& first = "plain") {
    return R"({"base":[)" + file("designs.json", fp('d'), 5) + base_extra + R"(],"designs":)" + designs +
           R"(,"first":")" + first + "\"}";
}

inline std::string list(const std::string& pets = "{\"dog-beagle\":" + pet() + "}",
                        const std::string& head = R"("v":1,"n":5,"t":7)") {
    return "{" + head + ",\"pets\":" + pets + "}";
}

}  // namespace packfix

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "pack_store.h"
#include "sha256.h"
#include "temp_dir.h"

namespace packfix {

// Runs `work`, which may meet the named pipe at `fifo`. Should it block there, the test fails and
// the pipe's other end is opened so the work can end; a reader is given an empty pipe, a writer
// room for what it writes.
template <class Work>
auto run_past_pipe(const std::filesystem::path& fifo, Work work) {
    auto done = std::async(std::launch::async, std::move(work));
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return done.get();
    ADD_FAILURE() << "blocked on the named pipe " << fifo;
    const int as_writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // a blocked reader
    if (as_writer >= 0) {
        ::close(as_writer);
        return done.get();
    }
    const int as_reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // a blocked writer
    auto result = done.get();
    if (as_reader >= 0) ::close(as_reader);
    return result;
}

// A pack store over a temporary app data folder, built through its own one-time slot.
struct StoreOnDisk {
    TempDir data;
    wf::PackStoreSlot slot;

    std::filesystem::path art() const { return data.path / "art"; }

    // Stores content under its fingerprint, as a finished download leaves it.
    wf::PackFile put(const std::string& path, const std::string& content) const {
        std::string fp = wf::sha256_hex_of(std::span(reinterpret_cast<const uint8_t*>(content.data()), content.size()));
        data.write(std::filesystem::path("art") / "files" / fp, content);
        return {path, fp, content.size()};
    }
    // A listed file that is not on disk.
    static wf::PackFile absent(const std::string& path, char digit, uint64_t size = 10) {
        return {path, fp(digit), size};
    }
    void write_list(const wf::PackList& list) const { data.write("art/list", sign(wf::pack_list_body(list))); }

    wf::PackStore& build(const std::vector<std::string>& embedded = {}) {
        return wf::init_pack_store_with_builtins(data.path, embedded, slot, key());
    }
};

// A pet whose base holds designs.json plus `base`, with the given designs; the first is the first.
inline wf::PackPet make_pet(std::vector<wf::PackFile> base, std::vector<wf::PackDesign> designs) {
    wf::PackPet p;
    p.base = std::move(base);
    p.designs = std::move(designs);
    p.first = p.designs.empty() ? "" : p.designs[0].name;
    return p;
}

}  // namespace packfix
