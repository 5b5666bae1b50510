/*
 * Replaces a file through a temporary and a rename, and reads plain files under strict conditions.
 * The path form opens the folder and passes its descriptor on, so the later steps work in that
 * same folder even if its path changes meanwhile. Content is flushed before the rename, since a
 * crash could otherwise leave the new name with incomplete bytes.
 */
#include "state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace wf {

namespace {

// Reads errno, so it has to be called right after the failed call, before another one can change
// it.
std::string failure(std::string_view what) {
    std::string text(what);
    text += ": ";
    text += std::strerror(errno);
    return text;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write may take fewer bytes than asked: after 7 of 10 the loop goes on with the last 3.
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

// The rename is only durable once the folder's entry is on the disk too.
std::expected<void, std::string> sync_folder(int dir) {
    // Some file systems cannot flush a folder; the file itself is flushed already.
    if (::fsync(dir) != 0 && errno != EINVAL) return std::unexpected(failure("flush the folder"));
    return {};
}

}  // namespace

std::expected<void, std::string> write_file_whole(const std::filesystem::path& target, std::string_view bytes) {
    const std::filesystem::path dir = target.parent_path();
    std::error_code ec;
    // The error is not looked at here, because a folder that could not be made fails to open just
    // below.
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);
    // A bare file name has no parent path and means the current folder.
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(failure("open the folder"));
    auto out = write_file_whole_at(fd, target.filename().string(), bytes);
    ::close(fd);
    return out;
}

std::expected<void, std::string> write_file_whole_at(int dir, const std::string& name, std::string_view bytes) {
    const std::string tmp = name + ".tmp";

    // A leftover temporary, or a link planted in its place, goes; a folder there makes the write fail.
    if (::unlinkat(dir, tmp.c_str(), 0) != 0 && errno != ENOENT && errno != EISDIR && errno != EPERM)
        return std::unexpected(failure("remove the temporary"));
    // O_EXCL makes this fail if something took the name again after the removal.
    const int fd = ::openat(dir, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(failure("create the temporary"));

    std::string error;
    if (!write_all(fd, bytes)) error = failure("write");
    else if (::fsync(fd) != 0) error = failure("flush");
    // Closed on every path, but an earlier error is kept as the one to report.
    if (::close(fd) != 0 && error.empty()) error = failure("close");
    if (error.empty() && ::renameat(dir, tmp.c_str(), dir, name.c_str()) != 0) error = failure("move into place");
    if (!error.empty()) {
        ::unlinkat(dir, tmp.c_str(), 0);
        return std::unexpected(error);
    }
    // The new content is already in place here, so an error now concerns the flush of the folder
    // alone.
    return sync_folder(dir);
}

template <class Bytes>
std::optional<Bytes> read_plain_file(const std::filesystem::path& file, const std::function<bool(uint64_t)>& fits) {
    // Opening does not block, so a named pipe is turned away instead of hanging the reader.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<Bytes> out;
    struct stat st;
    // The caller's size check runs before any memory is taken for the content.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 && fits(uint64_t(st.st_size))) {
        Bytes bytes(size_t(st.st_size), 0);
        size_t got = 0;
        // Starts at 1 so that an empty file, which skips the loop, passes the test for a failed
        // read.
        ssize_t n = 1;
        while (got < bytes.size() && (n = ::read(fd, bytes.data() + got, bytes.size() - got)) != 0) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            got += size_t(n);
        }
        char extra;
        // A file that shrank leaves got short. One that grew from 10 to 12 bytes still yields a
        // byte here and is refused.
        if (got == bytes.size() && n >= 0 && ::read(fd, &extra, 1) == 0) out = std::move(bytes);
    }
    ::close(fd);
    return out;
}

// The template's body is in this file, so other files can link these two types only.
template std::optional<std::string> read_plain_file(const std::filesystem::path&, const std::function<bool(uint64_t)>&);
template std::optional<std::vector<uint8_t>> read_plain_file(const std::filesystem::path&,
                                                             const std::function<bool(uint64_t)>&);

}  // namespace wf
