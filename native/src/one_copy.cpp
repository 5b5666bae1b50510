/*
 * Keeps one running copy by means of an flock on a file, and passes that lock to a newly started
 * process. A copy takes the lock at start, then parks the descriptor for the rest of its life,
 * where other code can read its number. To hand over, the old copy unlocks, spawns the new one
 * with the hand-off variable set, and polls until the lock is held elsewhere or the attempt has
 * failed. The new copy, meanwhile, retries the same lock with a deadline.
 */
#include "one_copy.h"

#include <fcntl.h>
#include <spawn.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace wf {

namespace {

std::atomic<int>& held_lock_fd() {
    static std::atomic<int> fd{-1};
    return fd;
}

// Whether the child has ended, and how; reaped when it has.
std::optional<std::string> ended_status(pid_t pid) {
    int status = 0;
    // WNOHANG returns 0 at once while the child runs, which falls through to nullopt. An exit with
    // code 3 gives " (exit code 3)"; the leading space lets hand_over append it directly.
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) {
        if (WIFEXITED(status)) return " (exit code " + std::to_string(WEXITSTATUS(status)) + ")";
        return " (signal " + std::to_string(WTERMSIG(status)) + ")";
    }
    // Reaped elsewhere (children ignored): only whether it still exists can be known.
    if (r < 0 && errno == ECHILD && ::kill(pid, 0) != 0 && errno == ESRCH) return std::string();
    return std::nullopt;
}

// Another open file holds the lock (this copy's own is let go).
bool held_by_another(const std::filesystem::path& lock_file) {
    // flock belongs to the open file, not the process, so a fresh open conflicts even with a lock
    // this process holds; hand_over must unlock first. Without O_CREAT, a missing file counts as
    // not held.
    FileHandle probe(::open(lock_file.c_str(), O_RDONLY | O_CLOEXEC));
    if (probe.fd() < 0) return false;
    if (::flock(probe.fd(), LOCK_EX | LOCK_NB) == 0) return false;  // closing the probe lets it go
    return errno == EWOULDBLOCK;
}

}  // namespace

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    // Self-assignment would otherwise close the descriptor and keep its dead number. Taking the
    // other's descriptor leaves -1 there, so it is closed once.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileHandle::~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
}

WaitClock system_wait_clock() {
    return {[] { return std::chrono::steady_clock::now(); }, [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }};
}

RunningLock take_running_lock(const std::optional<std::filesystem::path>& data_dir, bool handoff,
                              const WaitClock& clock) {
    using State = RunningLock::State;
    if (!data_dir) return {};
    // Without a hand-off the deadline is already reached at the first refusal, giving Leave. With
    // one, 20,000 ms at 100 ms a retry allows about 200 tries.
    const auto deadline = clock.now() + (handoff ? HANDOFF_WAIT : std::chrono::milliseconds{0});
    std::error_code ec;
    std::filesystem::create_directories(*data_dir, ec);
    if (ec) return {};
    // Close-on-exec, so that a copy this one starts does not inherit the lock and wait on itself.
    FileHandle file(::open((*data_dir / RUNNING_LOCK_FILE).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    if (file.fd() < 0) return {};
    for (;;) {
        if (::flock(file.fd(), LOCK_EX | LOCK_NB) == 0) return {State::Holding, std::move(file)};
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return {};
        if (clock.now() >= deadline) return {State::Leave, {}};
        clock.sleep(LOCK_RETRY);
    }
}

bool handoff_present() { return std::getenv(HANDOFF_VARIABLE) != nullptr; }

std::vector<std::string> handoff_environment(char** entries) {
    const std::string prefix = std::string(HANDOFF_VARIABLE) + "=";
    const std::string own_bus_prefix = std::string(shell::kOwnBusVariable) + "=";
    const std::string bus_prefix = "DBUS_SESSION_BUS_ADDRESS=";
    // Found in a pass of its own, because the bus address may stand before this variable in the
    // block.
    std::optional<std::string_view> own_bus;
    for (char** e = entries; e && *e; ++e)
        if (std::string_view entry(*e); entry.starts_with(own_bus_prefix)) own_bus = entry.substr(own_bus_prefix.size());
    std::vector<std::string> env;
    for (char** e = entries; e && *e; ++e) {
        std::string_view entry(*e);
        if (entry.starts_with(prefix) || entry.starts_with(own_bus_prefix)) continue;
        if (entry.starts_with(std::string(INSTALL_WATCH_VARIABLE) + "=") ||
            entry.starts_with(std::string(INSTALL_NEW_VARIABLE) + "="))
            continue;
        // Only an address equal to this copy's own bus is dropped; a session bus from elsewhere
        // stays.
        if (own_bus && entry.starts_with(bus_prefix) && entry.substr(bus_prefix.size()) == *own_bus) continue;
        env.emplace_back(entry);
    }
    env.push_back(prefix + "1");
    return env;
}

const std::filesystem::path& installed_executable() {
    static const std::filesystem::path exe = [] {
        std::error_code ec;
        auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
        return ec ? std::filesystem::path() : path;
    }();
    return exe;
}

std::expected<pid_t, std::string> start_handoff_copy(const std::filesystem::path& exe) {
    return start_with_environment(exe, handoff_environment(environ));
}

std::expected<pid_t, std::string> start_with_environment(const std::filesystem::path& exe, std::vector<std::string> env) {
    if (exe.empty()) return std::unexpected("no executable");
    std::vector<char*> envp;
    // The pointers lead into the strings of env, so env must not change until posix_spawn returns.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = exe.string();
    char* argv[] = {path.data(), nullptr};
    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno.
    if (const int failed = ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, envp.data()); failed != 0)
        return std::unexpected("cannot start " + path + ": " + std::strerror(failed));
    return pid;
}

void relaunch_with_handoff(shell::App& app) {
    // Not waited for: the new copy outlives this one.
    (void)start_handoff_copy(installed_executable());
    app.exit(0);
}

void keep_running_lock(FileHandle file) {
    static auto* kept = new FileHandle;  // never closed: the lock lasts as long as the process
    *kept = std::move(file);
    // Read from kept, since the moved-from file now holds -1.
    held_lock_fd().store(kept->fd());
}

int running_lock_fd() { return held_lock_fd().load(); }

std::expected<pid_t, std::string> hand_over(int lock_fd, const std::filesystem::path& lock_file,
                                            const std::filesystem::path& exe, const WaitClock& clock,
                                            std::chrono::milliseconds wait) {
    if (lock_fd < 0) return std::unexpected("this copy holds no running lock to hand over");
    ::flock(lock_fd, LOCK_UN);
    auto take_back = [&](std::string why) {
        // Non-blocking, so a lock that someone else has taken meanwhile only lengthens the error
        // text.
        if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) why += "; the running lock could not be taken back";
        return std::unexpected(std::move(why));
    };
    auto started = start_handoff_copy(exe);
    if (!started) return take_back(started.error());
    const pid_t pid = *started;
    const auto deadline = clock.now() + wait;
    for (;;) {
        // Looked at before the lock, so a child already found ended is never reported as a
        // successful hand-over.
        if (auto ended = ended_status(pid)) return take_back("the new program ended before it took over" + *ended);
        if (held_by_another(lock_file)) return pid;
        if (clock.now() >= deadline) {
            ::kill(pid, SIGKILL);
            // Waiting for the killed child's end closes its descriptors, so a lock it took at the
            // last moment is free before take_back tries.
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
            return take_back("the new program did not take over in time");
        }
        clock.sleep(LOCK_RETRY);
    }
}

}  // namespace wf
