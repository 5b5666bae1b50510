// Start-up: the configuration on its own large stack, the update component's settings, the
// builder with the program's two hooks, and the run-event rule.
#pragma once

#include <expected>
#include <functional>
#include <iosfwd>
#include <memory>

#include "shell.h"

namespace wf {

inline constexpr size_t CONTEXT_STACK_SIZE = 8 * 1024 * 1024;
inline constexpr int EXIT_BUILD_FAILED = 1;
inline constexpr int EXIT_CONTEXT_FAILED = 101;
inline constexpr const char* UPDATER_PLUGIN = "updater";

// Runs the body on a thread with an 8 MiB stack and waits for it; on failure, the exit code.
std::expected<shell::Context, int> run_context_thread(const std::function<shell::Context()>& body, std::ostream& err);

// The update component's entry in the plug-in settings, replacing whatever was there.
void add_update_settings(shell::Context& context);

// The provider every page request goes through, put in front of the embedded files.
std::unique_ptr<shell::AssetProvider> program_assets(std::unique_ptr<shell::AssetProvider> embedded);

shell::Builder make_builder(shell::Context context);

// Closing the last window never ends the program; an exit request with a code does.
void on_run_event(shell::App& app, shell::RunEvent& event);

// Builds the application; on failure the text goes to err and the exit code comes back.
std::expected<std::shared_ptr<shell::App>, int> build_application(shell::Builder builder, std::ostream& err);

// Everything up to the event loop, which it then runs for the rest of the process; returns only
// with the exit code of a failure before that.
int app_start(std::ostream& err);

}  // namespace wf
