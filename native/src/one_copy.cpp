#include "one_copy.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace wf {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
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
    const auto deadline = clock.now() + (handoff ? HANDOFF_WAIT : std::chrono::milliseconds{0});
    std::error_code ec;
    std::filesystem::create_directories(*data_dir, ec);
    if (ec) return {};
    // Close-on-exec, so that a copy this one starts does not inherit the lock and wait on itself.
    FileHandle file(::open((*data_dir / "running.lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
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
    std::vector<std::string> env;
    for (char** e = entries; e && *e; ++e) {
        std::string_view entry(*e);
        if (entry.starts_with(prefix)) continue;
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

void relaunch_with_handoff(shell::App& app) {
    const std::filesystem::path& exe = installed_executable();
    if (!exe.empty()) {
        auto env = handoff_environment(environ);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string path = exe.string();
        char* argv[] = {path.data(), nullptr};
        pid_t pid = 0;
        // Not waited for: the new copy outlives this one.
        (void)::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, envp.data());
    }
    app.exit(0);
}

}  // namespace wf
