// One running copy per user: the running lock, the hand-off wait of a relaunched copy, the relaunch.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell.h"

namespace wf {

inline constexpr const char* HANDOFF_VARIABLE = "WENDLEFOX_HANDOFF";
// Set in the process that watches an updated program come up: the install record, and the new
// program's process id. Never passed on to a relaunched copy.
inline constexpr const char* INSTALL_WATCH_VARIABLE = "WENDLEFOX_INSTALL_WATCH";
inline constexpr const char* INSTALL_NEW_VARIABLE = "WENDLEFOX_INSTALL_NEW";
inline constexpr std::chrono::milliseconds HANDOFF_WAIT{20'000};
inline constexpr std::chrono::milliseconds LOCK_RETRY{100};
inline constexpr const char* RUNNING_LOCK_FILE = "running.lock";
// How long an updated program may take to start and take the lock over.
inline constexpr std::chrono::milliseconds HAND_OVER_WAIT{60'000};

struct WaitClock {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::milliseconds)> sleep;
};
WaitClock system_wait_clock();

// An open file descriptor, closed with its owner.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    ~FileHandle();
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

struct RunningLock {
    enum class State {
        Holding,      // this copy holds the lock through `file`
        Unprotected,  // the lock could not be used; this copy runs without it
        Leave,        // another copy holds it: this copy must end with code 0
    };
    State state = State::Unprotected;
    FileHandle file;
};

// Takes "running.lock" in the folder (none: the folder is unknown). A relaunched copy retries
// until the hand-off wait has passed; any other copy gives up at the first refusal.
RunningLock take_running_lock(const std::optional<std::filesystem::path>& data_dir, bool handoff,
                              const WaitClock& clock);

// The lock this copy holds for the rest of its life; the setup keeps it here.
void keep_running_lock(FileHandle file);
// Its descriptor; -1 while this copy holds none.
int running_lock_fd();

bool handoff_present();

// The environment of the relaunched copy: this one's, with the hand-off variable set to "1", and
// without the session bus this copy runs itself (it ends with this copy, and the new one with it)
// or the install watch's variables.
std::vector<std::string> handoff_environment(char** environ_entries);

// The program's executable as it was when first asked (start-up asks at once): after an update
// swapped the installed folder, /proc/self/exe names the old program, which is gone. Empty when
// it cannot be read.
const std::filesystem::path& installed_executable();

// Starts a new copy of the executable with the hand-off variable; its process id.
std::expected<pid_t, std::string> start_handoff_copy(const std::filesystem::path& exe);
// Starts the executable without arguments and with exactly that environment; its process id.
std::expected<pid_t, std::string> start_with_environment(const std::filesystem::path& exe, std::vector<std::string> env);

// Starts a new copy of the installed executable with the hand-off variable and asks the app to exit with 0.
void relaunch_with_handoff(shell::App& app);

// Starts the executable as a hand-off copy and gives it the running lock this copy holds through
// `lock_fd` on `lock_file`: the lock is let go, and the new copy has taken over once another holds
// it. When the new copy ends first, or does not take the lock within `wait`, it is ended, this copy
// takes the lock back and the error says why. The new copy's process id.
std::expected<pid_t, std::string> hand_over(int lock_fd, const std::filesystem::path& lock_file,
                                            const std::filesystem::path& exe, const WaitClock& clock,
                                            std::chrono::milliseconds wait);

}  // namespace wf
