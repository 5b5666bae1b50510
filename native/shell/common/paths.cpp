#include "paths.h"

#include <cstdlib>

namespace shell {

namespace {

Result<std::filesystem::path> base(const char* variable, const char* fallback) {
    if (const char* v = std::getenv(variable); v && *v == '/') return std::filesystem::path(v);
    const char* home = std::getenv("HOME");
    if (!home || !*home) return fail("no home folder: HOME is not set");
    // Joined to a relative HOME the files would land wherever the program was started from.
    if (*home != '/') return fail("no home folder: HOME is not an absolute path");
    return std::filesystem::path(home) / fallback;
}

}  // namespace

Result<std::filesystem::path> xdg_app_data_dir(std::string_view identifier) {
    auto b = base("XDG_DATA_HOME", ".local/share");
    if (!b) return b;
    return *b / identifier;
}

Result<std::filesystem::path> xdg_app_log_dir(std::string_view identifier) {
    auto b = base("XDG_STATE_HOME", ".local/state");
    if (!b) return b;
    return *b / identifier / "logs";
}

}  // namespace shell
