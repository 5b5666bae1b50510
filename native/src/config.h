// The application configuration compiled into the program: who it is, what it serves under which
// policy, its window icon and which window may call which command.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell.h"

namespace wf {

inline constexpr std::string_view PRODUCT_NAME = "Wendlefox";
inline constexpr std::string_view IDENTIFIER = "com.wendlefox.app";
inline constexpr std::string_view VERSION = "1.0.43";
// What the user sees; not part of the configuration, the texts that show it hold it themselves.
inline constexpr std::string_view DISPLAY_NAME = "Mossbright";

inline constexpr std::string_view BASE_CONTENT_POLICY =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src 'self'";

inline constexpr std::array<std::string_view, 4> STAGE_LABELS = {"stage", "stage-1", "stage-2", "stage-3"};
inline constexpr std::string_view BAR_LABEL = "team";

// `stage-commands` and `team-commands`.
inline constexpr std::array<std::string_view, 1> STAGE_COMMANDS = {"stage_post"};
inline constexpr std::array<std::string_view, 8> TEAM_COMMANDS = {
    "art_state", "open_apps", "stage_away", "stage_look", "stage_prefs", "stage_state", "team_drag", "team_place"};

// Keys of pictures the art generator writes into the asset root.
inline constexpr std::string_view WINDOW_ICON_KEY = "/icons/icon-64.rgba";
inline constexpr uint32_t WINDOW_ICON_SIZE = 64;

// The policy of every page, with the shell's command channel added to connect-src.
std::string content_policy();

std::vector<shell::Permission> permission_table();

// A square RGBA picture from the embedded table; none when it is missing or the wrong size.
std::optional<shell::Rgba> embedded_picture(std::string_view key, uint32_t width, uint32_t height);

// Builds the whole configuration; runs on the configuration thread.
shell::Context context_thread();

}  // namespace wf
