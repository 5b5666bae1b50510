#include "state_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace wf {

std::expected<void, std::string> write_file_whole(const std::filesystem::path& target, std::string_view bytes) {
    const std::filesystem::path tmp = target.string() + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected("cannot open " + tmp.string());
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::unexpected("cannot write " + tmp.string());
        }
        done += size_t(n);
    }
    const bool ok = ::fsync(fd) == 0;
    if (::close(fd) != 0 || !ok) return std::unexpected("cannot write " + tmp.string());
    if (::rename(tmp.c_str(), target.c_str()) != 0) return std::unexpected("cannot rename " + tmp.string());
    return {};
}

}  // namespace wf
