// Tar archives made in memory by libarchive's writer, with any kind of member a hostile package
// could hold: devices, pipes, hard links, links anywhere, absolute and climbing names, set-id modes.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <string>
#include <vector>

#include "sha256.h"

namespace tarfix {

struct Member {
    std::string name;
    unsigned type = AE_IFREG;
    unsigned perm = 0644;
    std::string data;      // a plain file's bytes
    std::string target;    // a link's target
    std::string hardlink;  // set: a hard link to this name
};

inline Member folder(std::string name, unsigned perm = 0755) { return {std::move(name), AE_IFDIR, perm, {}, {}, {}}; }
inline Member file(std::string name, std::string data, unsigned perm = 0644) {
    return {std::move(name), AE_IFREG, perm, std::move(data), {}, {}};
}
inline Member link(std::string name, std::string target) { return {std::move(name), AE_IFLNK, 0777, {}, std::move(target), {}}; }

// The sums a release carries for its plain files below the top folder: "<top>/wendlefox.sums".
inline Member sums(const std::vector<Member>& members, const std::string& top = "Mossbright") {
    std::string text;
    const std::string prefix = top + "/";
    for (const Member& m : members) {
        if (m.type != AE_IFREG || !m.hardlink.empty() || !m.name.starts_with(prefix)) continue;
        text += wf::sha256_hex_of({reinterpret_cast<const uint8_t*>(m.data.data()), m.data.size()}) + " " +
                std::to_string(m.data.size()) + " " + m.name.substr(prefix.size()) + "\n";
    }
    return file(prefix + "wendlefox.sums", text);
}

// A pax tar archive of the members in order, gzip-compressed unless `plain`.
inline std::string tar(const std::vector<Member>& members, bool plain = false) {
    std::string out;
    archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    if (!plain) archive_write_add_filter_gzip(a);
    archive_write_set_bytes_in_last_block(a, 1);
    archive_write_open(
        a, &out, nullptr,
        [](archive*, void* sink, const void* bytes, size_t n) -> la_ssize_t {
            static_cast<std::string*>(sink)->append(static_cast<const char*>(bytes), n);
            return la_ssize_t(n);
        },
        nullptr);
    for (const Member& m : members) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, m.name.c_str());
        archive_entry_set_filetype(e, m.type);
        archive_entry_set_perm(e, m.perm);
        if (!m.hardlink.empty()) archive_entry_set_hardlink(e, m.hardlink.c_str());
        if (m.type == AE_IFLNK) archive_entry_set_symlink(e, m.target.c_str());
        if (m.type == AE_IFCHR || m.type == AE_IFBLK) archive_entry_set_rdev(e, 0x0103);
        archive_entry_set_size(e, m.type == AE_IFREG && m.hardlink.empty() ? la_int64_t(m.data.size()) : 0);
        archive_write_header(a, e);
        if (m.type == AE_IFREG && !m.data.empty()) archive_write_data(a, m.data.data(), m.data.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

}  // namespace tarfix
