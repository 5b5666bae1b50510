// The bar window's size and place: the monitor it sits on, its size from the page's length, its
// default place at a work-area edge, the saved centre in "bar-place.json", following the pointer
// during a drag, noticing a move by other means, and putting it back when the monitors change.
// Every placement runs on the UI thread; the drag follower, the button-release watcher and the
// keeper only wait and post steps to it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config.h"
#include "shell.h"

namespace wf {

// BAR_LABEL ("team") is the configuration's.
inline constexpr double BAR_THICKNESS = 82;  // the shelf's 64 plus 9 on each side
inline constexpr double BAR_LENGTH_EXTRA = 18;
inline constexpr double BAR_EDGE_GAP = 53;   // the default centre's distance from the dock's edge
inline constexpr double BAR_MIN_LENGTH = 280;
inline constexpr double BAR_MAX_LENGTH = 682;

// Which way the bar runs and how long the page measured it (CSS pixels, 280..682).
struct BarShape {
    std::string dock;
    double length = 0;
};

// One monitor as placement sees it: its work area (physical pixels) and scale factor.
struct MonitorArea {
    double x = 0, y = 0, w = 0, h = 0, k = 1;
    friend bool operator==(const MonitorArea&, const MonitorArea&) = default;
};

struct BarPoint {
    double x = 0, y = 0;
    friend bool operator==(const BarPoint&, const BarPoint&) = default;
};

// The window's place before rounding and its size in whole pixels, physical pixels.
struct BarFrame {
    double x = 0, y = 0, w = 0, h = 0;
};

// ---- Pure geometry and the file -----------------------------------------------------------------

std::optional<size_t> nearest_monitor(const std::vector<MonitorArea>& list, double px, double py);

// The frame for a shape on these monitors, centred on the anchor when one is given; none when no
// monitor can hold it ("no screen").
std::optional<BarFrame> bar_frame(const std::vector<MonitorArea>& list, size_t primary, const BarShape& shape,
                                  std::optional<BarPoint> anchor);

// The saved centre in "bar-place.json": an object whose x and y are finite numbers; anything else
// is none.
std::optional<BarPoint> parse_bar_place(std::string_view text);
std::string bar_place_text(BarPoint centre);

int64_t round_size(double v);      // half away from zero, held in 0..4294967295
int64_t round_position(double v);  // half away from zero, held in int32, NaN gives 0

// ---- The process-wide records -------------------------------------------------------------------

extern std::atomic<bool> bar_moving;
extern std::atomic<bool> bar_follow_running;
extern std::atomic<bool> bar_keeper_started;
extern std::atomic<uint64_t> bar_move_generation;

void set_bar_shape(BarShape shape);
std::optional<BarShape> bar_shape();
std::optional<BarPoint> bar_last_set_position();
// The shell cannot be asked whether a window is shown, and only the bar's own code shows it: the
// record is set by a show and cleared when the window is made anew or destroyed.
void note_bar_visible(bool visible);
bool bar_visible();

// What the bar's threads take from the world, so tests can drive them.
struct BarEnv {
    std::function<bool()> primary_down;
    // Waits this long; false ends the waiting thread (tests only).
    std::function<bool(std::chrono::milliseconds)> sleep;
    // Starts a detached thread; false when it could not be started.
    std::function<bool(std::function<void()>)> spawn;
};
// The real clock and threads; the primary button as `primary_down` reads it.
BarEnv system_bar_env(std::function<bool()> primary_down);
void set_bar_env(BarEnv env);
BarEnv bar_env();

// Forgets every record (tests).
void reset_bar_place_for_test();

// ---- Placement on the UI thread -----------------------------------------------------------------

std::pair<std::vector<MonitorArea>, size_t> bar_monitors(shell::App& app);
std::optional<shell::Rect> window_rect(shell::App& app);
std::optional<BarPoint> window_centre(shell::App& app);
shell::Result<std::filesystem::path> bar_place_path(shell::App& app);

shell::Status place_bar(shell::App& app, std::optional<BarPoint> anchor, bool save);

// One drag round: the window follows the pointer; the release round settles and saves it.
void bar_drag_step(shell::App& app, double grab_x, double grab_y, bool down);
void apply_after_user_move(shell::App& app, uint64_t generation, bool held);

// The keeper's view of the monitors: whether it has read them once, and what it saw.
struct KeptMonitors {
    bool read = false;
    std::vector<MonitorArea> list;
};
void bar_refresh_tick(shell::App& app, KeptMonitors& kept);

// ---- Threads ------------------------------------------------------------------------------------

// Each returns false, with the flags it set cleared, when its thread could not be started.
bool start_bar_drag(shell::App& app, double grab_x, double grab_y);
bool start_bar_keeper(shell::App& app);

void bar_drag_thread(shell::App& app, double grab_x, double grab_y);
void watch_button_release(shell::App& app, uint64_t generation, bool held);
void bar_refresh_thread(shell::App& app);

// The bar window's Moved event.
void on_team_window_moved(shell::App& app, const shell::WindowEvent& event);

}  // namespace wf
