// A small disk for the calling thread alone: a tmpfs mounted in a mount namespace that the thread
// (and the threads it starts) unshared from the process, so that writes there run out of space as
// on a full disk. Needs the power to mount (root, as CI runs the tests).
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace smalldisk {

// Mounts a tmpfs of `bytes` at the folder, for this thread. False when the system does not allow it.
inline bool mount_here(const std::filesystem::path& at, size_t bytes) {
    if (::unshare(CLONE_NEWNS) != 0) return false;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    return ::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

inline size_t free_bytes(const std::filesystem::path& at) {
    struct statvfs st {};
    if (::statvfs(at.c_str(), &st) != 0) return 0;
    return size_t(st.f_bavail) * st.f_frsize;
}

// Fills the disk with the file until about `leave` bytes stay free (tmpfs counts whole pages).
inline void fill_leaving(const std::filesystem::path& file, size_t leave) {
    const size_t free = free_bytes(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    const std::string chunk(1 << 16, 'f');
    for (size_t left = free > leave ? free - leave : 0; left > 0;) {
        const size_t n = std::min(left, chunk.size());
        out.write(chunk.data(), std::streamsize(n));
        left -= n;
    }
}

}  // namespace smalldisk
