// The per-user folders of the program, from the XDG base directories.
#pragma once

#include "shell.h"

namespace shell {

// A variable that is not an absolute path is not set; an empty or relative HOME is no home folder.
// $XDG_DATA_HOME (default ~/.local/share) joined with the identifier.
Result<std::filesystem::path> xdg_app_data_dir(std::string_view identifier);
// $XDG_STATE_HOME (default ~/.local/state) joined with the identifier and "logs".
Result<std::filesystem::path> xdg_app_log_dir(std::string_view identifier);

}  // namespace shell
