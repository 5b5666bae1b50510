#include "state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace wf {

namespace {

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
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

// The rename is only durable once the folder's entry is on the disk too.
std::expected<void, std::string> sync_folder(const std::filesystem::path& dir) {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(failure("open the folder"));
    std::expected<void, std::string> out;
    // Some file systems cannot flush a folder; the file itself is flushed already.
    if (::fsync(fd) != 0 && errno != EINVAL) out = std::unexpected(failure("flush the folder"));
    ::close(fd);
    return out;
}

}  // namespace

std::expected<void, std::string> write_file_whole(const std::filesystem::path& target, std::string_view bytes) {
    const std::filesystem::path dir = target.parent_path();
    std::error_code ec;
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);
    std::filesystem::path tmp = target;
    tmp += ".tmp";

    // A leftover temporary, or a link planted in its place, goes; a folder there makes the write fail.
    if (::unlink(tmp.c_str()) != 0 && errno != ENOENT && errno != EISDIR && errno != EPERM)
        return std::unexpected(failure("remove the temporary"));
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(failure("create the temporary"));

    std::string error;
    if (!write_all(fd, bytes)) error = failure("write");
    else if (::fsync(fd) != 0) error = failure("flush");
    if (::close(fd) != 0 && error.empty()) error = failure("close");
    if (error.empty() && ::rename(tmp.c_str(), target.c_str()) != 0) error = failure("move into place");
    if (!error.empty()) {
        ::unlink(tmp.c_str());
        return std::unexpected(error);
    }
    return sync_folder(dir);
}

}  // namespace wf
