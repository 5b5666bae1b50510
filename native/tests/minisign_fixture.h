// Keys and signatures made by the minisign tool for the test run; no key is ever stored in the tree.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "minisign.h"
#include "temp_dir.h"

namespace minisignfix {

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline std::string shell_quoted(std::string_view s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct Key {
    TempDir dir;
    std::filesystem::path pub = dir.path / "k.pub";
    std::filesystem::path secret = dir.path / "k.key";
    bool made = false;

    Key() {
        const std::string cmd = "minisign -G -W -p " + pub.string() + " -s " + secret.string() + " >/dev/null 2>&1";
        made = std::system(cmd.c_str()) == 0;
    }

    // How the program carries a key: base64 of the public-key file.
    std::string base64() const { return minisign::base64_encode(slurp(pub)); }

    // The signature file of the bytes saved under the name: prehashed ("ED") unless legacy ("Ed");
    // the tool's own trusted comment (timestamp and file name) unless one is given.
    std::string sign_file(std::string_view name, std::string_view bytes, bool legacy = false,
                          const std::string& trusted = "") const {
        const auto file = dir.path / std::string(name);
        std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        std::string cmd = "minisign -S -s " + secret.string() + " -m " + shell_quoted(file.string()) + " -x " +
                          shell_quoted(file.string() + ".minisig");
        if (legacy) cmd += " -l";
        if (!trusted.empty()) cmd += " -t " + shell_quoted(trusted);
        cmd += " >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) return {};
        return slurp(file.string() + ".minisig");
    }
    // The same, as the release feed carries it: base64 of the signature file.
    std::string sign(std::string_view name, std::string_view bytes, bool legacy = false,
                     const std::string& trusted = "") const {
        return minisign::base64_encode(sign_file(name, bytes, legacy, trusted));
    }
};

}  // namespace minisignfix
