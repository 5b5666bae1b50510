// The update thread and its network steps: the scheduled check, the download and keeping of a
// signed package, and its install followed by the relaunch.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "install_record.h"
#include "one_copy.h"
#include "shell.h"
#include "updater.h"
#include "updates.h"

namespace wf {

inline constexpr std::chrono::seconds kUpdateTimeout{300};
inline constexpr std::chrono::seconds kRecheckTimeout{10};
inline constexpr uint32_t kInstallAttempts = 3;
inline constexpr std::chrono::milliseconds kInstallPause{1500};
inline constexpr std::chrono::seconds kFirstWait{75};
inline constexpr std::chrono::seconds kCrashLoopFirstWait{2};
inline constexpr std::chrono::seconds kCycleWait{60};
inline constexpr std::chrono::seconds kBootLived{60};
inline constexpr uint32_t kInstallIdleMs = 1'200'000;

// Everything the update thread reaches outside its own state, injected so that tests run it
// against a fake clock, the fake network and a recording installer.
struct UpdateEnv {
    std::function<uint64_t()> unix_now;
    WaitClock clock;  // the waits and the 60 s of life
    std::function<std::optional<uint32_t>()> idle_ms;
    std::array<std::string, 2> keys;
    std::shared_ptr<const updater::Platform> platform;
    std::function<void(shell::App&)> relaunch;
    // The installed program's executable, whose folder an install replaces; empty: none.
    std::filesystem::path installed;
    // The main loop ran a task within its answer time.
    std::function<bool()> main_loop_answers;
};
UpdateEnv system_update_env(shell::App& app);

using UpdateCheck = std::expected<std::optional<updater::Update>, std::string>;

std::optional<updater::Updater> build_updater(const UpdateEnv& env, const std::string& key,
                                              std::vector<std::string> addresses, std::chrono::seconds timeout);
std::optional<updater::Updater> build_updater_for_key(const UpdateEnv& env, const std::string& key, uint8_t bucket);

// Asks the feed with the first key; an answer sets last_check, a failure brings the next check to
// 30 minutes from now.
UpdateCheck check_for_update(const UpdateEnv& env, const UpdatePaths& paths, UpdateState& state, uint8_t bucket,
                             bool bad, std::chrono::seconds timeout);
// The scheduled step: check, and download, verify and keep an offered package.
void check_and_download_update(const UpdateEnv& env, const UpdatePaths& paths, UpdateState& state, uint8_t bucket,
                               bool bad);
// The offer bound to the built-in key that signed it, after the host and name rules.
std::optional<updater::Update> select_update_key(const UpdateEnv& env, const updater::Update& update, uint8_t bucket);
std::expected<void, std::string> keep_update_package(const std::filesystem::path& package, std::string_view bytes);
void note_download_failure(const UpdateEnv& env, const UpdatePaths& paths, UpdateState& state);

// Re-checks, verifies and installs the waiting package; returns unless the install succeeded, in
// which case it relaunches the program.
void install_pending_update(shell::App& app, const UpdateEnv& env, const UpdatePaths& paths, UpdateState& state,
                            uint8_t bucket, bool crash_loop);

// What the thread keeps from its start on.
struct UpdateRun {
    UpdatePaths paths;
    UpdateState state;
    std::string version;
    uint8_t bucket = 0;
    bool crash_loop = false;
    std::chrono::steady_clock::time_point t0;
    bool first_cycle_done = false;
};

// The start: state, bookkeeping, and the install of a package an earlier run left. None when there
// is no app data folder.
std::optional<UpdateRun> update_start(shell::App& app, const UpdateEnv& env);
// One cycle: its wait, the 60-s reset, the check when due, the install when the user is idle.
void update_cycle(shell::App& app, const UpdateEnv& env, UpdateRun& run);

// Finishes or undoes what an earlier install left (the install record) before a start or an install.
// An install handing over to this program marks it up once it has held the lock for 30 s and its
// main loop answers. False when this process is to end: the old program is back and relaunched.
// `t0`: this run's start; none before an install, which never waits.
bool settle_earlier_install(shell::App& app, const UpdateEnv& env, const UpdatePaths& paths,
                            std::optional<std::chrono::steady_clock::time_point> t0);

using StartedProcess = std::expected<pid_t, std::string>;
// After the new program took the running lock over: starts the watch that keeps the old folder
// until the new program is up, and names it in the install record. When no watch starts, or the
// record naming it cannot be saved, the record names the new program instead: the old folder stays
// while it lives, and once it has ended without coming up the next start puts the old program back.
// Why no watch runs, if none does.
std::expected<void, std::string> leave_install_watch(const std::filesystem::path& record_file, InstallRecord record,
                                                     pid_t new_program, const std::function<StartedProcess()>& start_watch);

// The process started to watch an updated program come up (the install watch variables set): puts
// the old program back and starts it when the new one ends or is not up in time. Its exit code;
// none when this process is no watch.
std::optional<int> run_install_watch();

// The thread's body; returns only when there is no app data folder.
void update_thread(shell::App& app);
// Starts the thread; once per process.
void spawn_update_thread(shell::App& app);

}  // namespace wf
