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
