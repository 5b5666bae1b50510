/*
 * Settles whether this copy may run, then starts its background work, the tray and the stage
 * watcher. setup_hook passes the real environment to setup_with, which works only through
 * SetupEnv, so other callers can put in their own parts. The lock comes first: a copy that has to
 * leave starts no thread and builds no tray.
 */
#include "setup.h"

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "open_bar.h"
#include "pack_live.h"
#include "stage.h"
#include "update_live.h"

namespace wf {

namespace {

using StartThread = void (*)(shell::App& app);

const std::vector<StartThread> STARTS_BEFORE_TRAY = {&link_bar};
const std::vector<StartThread> STARTS_AFTER_TRAY = {};

}  // namespace

void spawn_thread(std::function<void()> body) {
    try {
        // The thread is detached and never joined, so whatever the body refers to must last as
        // long as the process.
        std::thread(std::move(body)).detach();
    } catch (const std::system_error&) {
        std::fputs("failed to spawn thread\n", stderr);
        std::abort();
    }
}

SetupEnv system_setup_env() {
    return {handoff_present(), system_wait_clock(),
            [] {
                // _Exit runs no destructors or exit handlers and need not flush stdio, so buffered
                // output is written out first.
                std::fflush(nullptr);
                std::_Exit(0);
            },
            system_theme_watch(),
            &stage_watch_thread,
            &spawn_update_thread,
            &pack_sync_thread};
}

shell::Status setup_with(shell::App& app, const SetupEnv& env) {
    std::optional<std::filesystem::path> data_dir;
    if (auto dir = app.app_data_dir()) data_dir = *dir;
    auto lock = take_running_lock(data_dir, env.handoff, env.clock);
    if (lock.state == RunningLock::State::Leave) {
        env.leave();
        // Reached only when leave comes back, which the system version never does.
        return {};
    }
    if (lock.state == RunningLock::State::Holding) keep_running_lock(std::move(lock.file));

    if (env.start_updates) env.start_updates(app);
    if (env.start_packs) env.start_packs(app);
    for (auto start : STARTS_BEFORE_TRAY) start(app);
    if (auto tray = build_tray(app); !tray) return tray;
    start_tray_theme(app, env.theme);
    for (auto start : STARTS_AFTER_TRAY) start(app);
    if (env.start_stage) env.start_stage(app);
    return {};
}

shell::Status setup_hook(shell::App& app) { return setup_with(app, system_setup_env()); }

}  // namespace wf
