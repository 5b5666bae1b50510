// The one entry for every page command: stage_post is answered here, all else goes to the dispatcher.
#pragma once

#include <atomic>

#include "shell.h"
#include "stage_post.h"

namespace wf {

// The user chose Screens All: the further screens get stage windows too. Written only here.
extern std::atomic<bool> all_screens;

// Carries out a pet-menu action. Points at the pet-menu code once that is linked in; tests may
// point it elsewhere.
using RunMenuActionFn = void (*)(shell::App& app, const MenuAction& action);
extern RunMenuActionFn run_menu_action_hook;

// Whether the command was handled; stage_post always is, and is answered exactly once.
bool handle_invoke(shell::App& app, shell::Invocation& invocation);

}  // namespace wf
