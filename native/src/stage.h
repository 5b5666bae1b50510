// The stage watcher and the stage windows: one transparent window per screen that shows pets,
// letting the mouse through except over what its page posted, fed with the desktop every 50 ms.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop.h"
#include "perches.h"
#include "shell.h"
#include "stage_post.h"
#include "stayoff.h"

namespace wf {

inline constexpr std::array<std::string_view, 4> LABELS = {"stage", "stage-1", "stage-2", "stage-3"};
inline constexpr std::string_view STAGE_TITLE = "Mossbright stage";
inline constexpr std::string_view STAGE_PAGE = "stage.html";
inline constexpr std::string_view APP_NAME_JS = "window.WendlefoxAppName = \"Mossbright\";";
inline constexpr std::chrono::milliseconds STAGE_TICK{50};
inline constexpr size_t FURTHER_MAX = 3;

// A monitor as the watcher compares it: position, size and the scale factor times 1000.
struct MonitorKey {
    int64_t x = 0, y = 0;
    uint64_t w = 0, h = 0;
    int64_t scale_milli = 0;
    friend bool operator==(const MonitorKey&, const MonitorKey&) = default;
};
MonitorKey monitor_key(const shell::Monitor& monitor);

// A stage window's screen as the watcher keeps it, physical pixels.
struct ScreenGeometry {
    int64_t x = 0, y = 0, w = 0, h = 0;                      // the window's client area
    int64_t work_x = 0, work_y = 0, work_w = 0, work_h = 0;  // its monitor's work area
    double scale = 1;
    bool seam_left = false;   // another monitor touches the left side
    bool seam_right = false;  // ... the right side
    friend bool operator==(const ScreenGeometry&, const ScreenGeometry&) = default;
};

// A scale factor fit to divide by: itself when positive and finite, else 1.
double usable_scale(double scale);

// The pets of screen k (0: the primary) among n screens, in the order of `out`.
std::vector<std::string> cast_for_screen(const std::vector<std::string>& available,
                                         const std::vector<std::string>& out, size_t n, size_t k);
// The further monitors: every monitor but the primary, by x then y, duplicates dropped, at most three.
std::vector<MonitorKey> further_monitor_keys(const std::vector<shell::Monitor>& monitors, const MonitorKey& primary);
std::optional<ScreenGeometry> screen_geometry(shell::App& app, std::string_view label, const shell::Monitor& monitor);

// Lets the stage pages compile WebAssembly and use blob: addresses, whatever policy is served.
void widen_stage_csp(shell::Headers& headers);
std::string widen_csp_value(std::string_view policy);

// ---- The script texts ----------------------------------------------------------------------------

// Fixed notation with one digit after the point; none for a value that is not finite.
std::optional<std::string> one_decimal(double v);
std::string stage_cast_js(const std::vector<std::string>& ids);
std::optional<std::string> stage_screen_js(const ScreenGeometry& geometry);
std::string stage_windows_js(const std::vector<WindowRecord>& records);
std::optional<std::string> stage_pointer_js(double x, double y, bool down);
std::optional<std::string> stage_idle_js(uint32_t ms);
std::optional<std::string> stage_keys_js(uint32_t ms);
std::string prefs_js(bool saver, bool over_fullscreen);
std::string stage_menu_close_js(const Box& box);
inline constexpr std::string_view STAGE_LET_GO_JS = "window.stageLetGo && stageLetGo()";

// ---- The menu-close latch ------------------------------------------------------------------------

struct MenuPress {
    bool close = false;
    bool latch = false;
};
MenuPress menu_press_outside(const std::optional<Box>& held, const std::optional<Box>& seen, bool press,
                             bool primary, bool latch, const std::vector<Box>& catch_boxes, double x, double y);

// ---- The watcher ---------------------------------------------------------------------------------

struct StageWindowCache {
    std::optional<MonitorKey> key;
    std::optional<ScreenGeometry> screen;
    bool fullscreen = false;
    bool catches = false;
    std::optional<bool> content_protected;
    uint32_t lost_release = 0;
    bool menu_latch = false;
    bool held_seen = false;
    uint64_t generation_seen = 0;
    uint64_t ready_seen = 0;
    std::optional<std::pair<double, double>> pointer_sent;
    std::optional<bool> button_sent;
    std::string cast_text, screen_text, windows_text, prefs_text;
};

// What the watcher reads of the rest of the program; the real ones by default, tests set their own.
struct StageLinks {
    std::function<std::vector<std::string>()> pets_out;
    std::function<bool()> wanted;
    std::function<bool()> all_screens;
};
StageLinks default_stage_links();

class StageWatcher {
public:
    StageWatcher(shell::App& app, desktop::Desktop& desk, StageLinks links = default_stage_links());

    // Before the first tick: the stay-off file.
    void start();
    // One 50 ms tick. A failure inside it leaves every stage window letting the mouse through.
    void tick();

    uint64_t tick_number() const { return tick_; }
    // 0: "stage", 1..3: "stage-1".."stage-3".
    const StageWindowCache& cache(size_t place) const { return place == 0 ? main_ : further_[place - 1]; }
    bool main_fullscreen() const { return main_fullscreen_; }
    bool front_listed() const { return front_listed_; }
    const std::vector<MonitorKey>& further_monitors() const { return further_keys_; }
    uint64_t main_open_count() const { return open_counter_.load(); }

    shell::Status open_stage_window(std::string_view label, std::optional<MonitorKey> key);
    void close_main_stage();

private:
    void run_tick();
    void release_all_windows();
    void further_window(size_t i, bool active, const std::vector<std::string>& available,
                        const std::vector<std::string>& out, size_t n);
    void main_window(bool active, const std::vector<std::string>& available, const std::vector<std::string>& out);
    void window_pass(std::string_view label, StageWindowCache& cache, bool is_main,
                     const std::vector<std::string>& cast);
    std::optional<bool> fullscreen_now();
    void renew_further_monitors();
    void close_further(size_t i);
    bool eval_if_changed(std::string_view label, std::string& kept, const std::string& text);

    shell::App& app_;
    desktop::Desktop& desk_;
    StageLinks links_;
    uint64_t tick_ = 0;
    bool main_fullscreen_ = false;
    bool front_listed_ = false;
    desktop::Power battery_ = desktop::Power::Unknown;
    // Presses since the previous tick, taken every tick; they only ever close a menu.
    desktop::Buttons presses_;
    StayOffSettings settings_;
    std::optional<std::optional<bool>> fullscreen_this_tick_;
    // One desktop scan serves every stage window that reads the windows in the same tick.
    std::optional<std::vector<PerchWindow>> perches_this_tick_;
    StageWindowCache main_;
    std::array<StageWindowCache, FURTHER_MAX> further_;
    std::vector<MonitorKey> further_keys_;
    std::optional<MonitorKey> primary_key_;
    std::atomic<uint64_t> open_counter_{0};
    uint64_t open_counter_seen_ = 0;
};

// Holds the main stage window through its pass: dropped while a failure unwinds, it first lets the
// mouse through that window, so a failing pass never leaves a full-screen window catching clicks.
class StageWindowGuard {
public:
    StageWindowGuard(shell::App& app, std::string_view label, StageWindowCache& cache);
    ~StageWindowGuard();
    StageWindowGuard(const StageWindowGuard&) = delete;
    StageWindowGuard& operator=(const StageWindowGuard&) = delete;

private:
    shell::App& app_;
    std::string label_;
    StageWindowCache& cache_;
    int unwinding_ = 0;
};

// The watcher thread's body: a tick every 50 ms for ever. `sleep` waits one tick.
[[noreturn]] void stage_watch_loop(StageWatcher& watcher, const std::function<void()>& sleep);
// Starts the watcher thread (the setup hook's step).
void stage_watch_thread(shell::App& app);

// A stage window whose page cannot answer lets the mouse through at once, rather than keep catching
// it over boxes the page can no longer act on; a page that answers again is asked to post afresh.
void on_stage_window_event(shell::App& app, const shell::WindowEvent& event);
inline constexpr std::string_view STAGE_POST_AGAIN_JS = "window.stagePostAgain && stagePostAgain()";

}  // namespace wf
