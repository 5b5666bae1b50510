// What the fuzz targets share: a property that must hold, and a folder tree read without following
// links, to see what a run wrote.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

namespace fuzz {

// A broken property is a finding: libFuzzer keeps the input that broke it.
inline void require(bool holds, std::string_view what) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %.*s\n", int(what.size()), what.data());
    std::abort();
}

inline std::string file_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every entry below `root` by relative path: its kind and, for a plain file its bytes, for a link
// its target. Links are never followed and pipes never opened.
inline std::map<std::string, std::string> tree_of(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end; !ec && it != end;
         it.increment(ec)) {
        const fs::path& p = it->path();
        std::string rel = fs::relative(p, root).string();
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0) continue;
        if (S_ISLNK(st.st_mode)) out[rel] = "link:" + fs::read_symlink(p, ec).string();
        else if (S_ISREG(st.st_mode)) out[rel] = "file:" + file_bytes(p);
        else if (S_ISDIR(st.st_mode)) out[rel] = "folder";
        else if (S_ISFIFO(st.st_mode)) out[rel] = "pipe";
        else out[rel] = "other";
    }
    return out;
}

}  // namespace fuzz
