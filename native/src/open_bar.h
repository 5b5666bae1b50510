// Opening the bar window at a page word ("home", "pets", "settings", "pet:<id>"): made hidden when
// it does not exist (its page places and shows it), else shown, focused and told the word.
#pragma once

#include <string_view>

#include "shell.h"

namespace wf {

inline constexpr std::string_view TEAM_OPEN_PAGE_EVENT = "team-open-page";
inline constexpr std::string_view BAR_TITLE = "Mossbright team";
inline constexpr double BAR_START_WIDTH = 700;
inline constexpr double BAR_START_HEIGHT = 82;

// UI thread only; every caller drops the error.
shell::Status open_bar_window(shell::App& app, std::string_view word);

// Posts the opening at "home" to the UI thread and ends; for the pet menu's bar item.
void team_home_page_thread(shell::App& app);
// Starts that thread; false when it could not be started.
bool start_team_home_page(shell::App& app);

// Points the tray's "Open Mossbright bar" here and gives the bar's threads the real clock and
// pointer button; a step of the setup hook.
void link_bar(shell::App& app);

// Installs the program's one window-event listener (the bar's moves, the stage pages' state); once.
void listen_for_window_events(shell::App& app);

}  // namespace wf
