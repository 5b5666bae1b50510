// The setup hook: once, on the UI thread, when the loop is ready. Takes the one-copy lock, then
// starts the program's background work and the tray in their fixed order.
#pragma once

#include <functional>

#include "menubar_icon.h"
#include "one_copy.h"
#include "shell.h"

namespace wf {

// Starts a thread that runs for the life of the process; one that cannot start is fatal.
void spawn_thread(std::function<void()> body);

struct SetupEnv {
    bool handoff = false;          // this copy was started by a relaunch
    WaitClock clock;
    std::function<void()> leave;   // another copy holds the lock: end this one with code 0
    ThemeWatch theme;
    std::function<void(shell::App&)> start_stage = {};  // the stage watcher; none in tests
    std::function<void(shell::App&)> start_updates = {};  // the update thread; none in tests
    std::function<void(shell::App&)> start_packs = {};    // the pack thread; none in tests
};
SetupEnv system_setup_env();

shell::Status setup_with(shell::App& app, const SetupEnv& env);
shell::Status setup_hook(shell::App& app);

}  // namespace wf
