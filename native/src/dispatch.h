// The bar's commands: every page command but stage_post.
#pragma once

#include "shell.h"

namespace wf {

// Answers a command it knows and returns true; returns false (leaving the answer to the shell's
// not-found error) for any other.
bool dispatch_command(shell::App& app, shell::Invocation& invocation);

}  // namespace wf
