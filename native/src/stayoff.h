// The stay-off rules (the apps and full-screen programs the pets step away from, Battery saver,
// hiding while sharing) and the small readings of the desktop behind them: the full-screen test,
// process names, power, idle time, the key tracker and the pointer buttons.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop.h"
#include "shell.h"

namespace wf {

enum class Battery { On, Auto, Off };

struct StayOffSettings {
    std::vector<std::string> apps;  // at most 32, each 1..64 characters, no two equal
    bool over_fullscreen = false;
    bool hide_while_sharing = true;
    Battery battery = Battery::Auto;
    friend bool operator==(const StayOffSettings&, const StayOffSettings&) = default;
};

inline constexpr size_t STAY_OFF_MAX_APPS = 32;
inline constexpr size_t STAY_OFF_MAX_APP_CHARS = 64;

// Never fails: whatever is missing or wrong takes its default.
StayOffSettings parse_stay_off(const nlohmann::json& value);
// The file form: {"battery": ..., "stayOff": {"apps": [...], "hideWhileSharing": ..., "overFullscreen": ...}}.
nlohmann::json stay_off_json(const StayOffSettings& settings);

StayOffSettings stay_off_now();
void store_stay_off(StayOffSettings settings);
std::optional<std::filesystem::path> stay_off_path(shell::App& app);
// Reads "stay-off.json" into the current settings; a missing or broken file leaves them.
void load_stay_off(shell::App& app);

// ---- The full-screen test -----------------------------------------------------------------------

enum class MonitorState { Primary, NotPrimary, None };

struct WindowFacts {
    bool shell = false;  // a window of the desktop shell (the desktop or a panel)
    bool rect_known = false;
    desktop::Box rect;
    desktop::Box monitor;  // zeros when there is no monitor
    MonitorState monitor_state = MonitorState::None;
    bool other_process = false;
    bool shown = false;
    bool minimised = false;
    bool maximised = false;
};

// The monitors as the shell reports them, and which of them is primary.
struct MonitorSet {
    std::vector<shell::Monitor> list;
    std::optional<shell::Monitor> primary;
};

WindowFacts window_facts(const desktop::WindowInfo& info, const MonitorSet& monitors, uint32_t own_pid);
bool covers_monitor(const WindowFacts& facts, int32_t tolerance);
// Yes or no; none when it cannot tell (nothing in front, or this program in front).
std::optional<bool> is_foreground_fullscreen(desktop::Desktop& desk, const MonitorSet& monitors);

// ---- Processes and the open apps -----------------------------------------------------------------

// The program's name from its image path: the last path part without a trailing ".exe".
std::optional<std::string> app_name_of_image(std::string_view path);
std::optional<std::string> app_name_of_process(uint32_t pid);
// An app name as the Stay off list and the open apps keep it: trimmed of Unicode white space,
// control characters dropped, at most 64 characters, trimmed again; empty when nothing is left.
std::string clean_app_name(std::string_view raw);
// Trimmed and lower-cased in full Unicode: two names are the same app when their keys are equal.
std::string stay_off_match_key(std::string_view name);
// Whether the program in front is one the user listed; none keeps the previous answer.
std::optional<bool> front_app_listed(desktop::Desktop& desk, const std::vector<std::string>& apps);

inline constexpr size_t OPEN_APPS_MAX = 400;
struct AppWindowScan {
    uint32_t own_pid = 0;
    std::vector<uint32_t> pids;
};
// One top-level window of the open-apps enumeration; answers whether to go on.
bool collect_app_window(AppWindowScan& scan, const desktop::WindowInfo& info);
// The process ids of the programs with a window of their own on the desktop, front to back.
std::vector<uint32_t> open_app_pids(desktop::Desktop& desk);

// ---- Power, idle, keys and buttons ---------------------------------------------------------------

bool battery_saver(Battery setting, desktop::Power power);
std::optional<uint32_t> idle_ms();
std::optional<desktop::InputSample> last_input_sample();

// Counts as a key press any input that is neither a pointer move of more than half a point nor a
// change of the primary button.
class KeyTracker {
public:
    void update(const desktop::InputSample& sample, double x, double y, bool primary_down);
    uint32_t age(const desktop::InputSample& sample);

private:
    std::mutex mutex_;
    bool touched_ = false;
    bool pointer_known_ = false;
    double x_ = 0, y_ = 0;
    bool key_seen_ = false;
    uint32_t key_tick_ = 0;
    bool input_known_ = false;
    uint32_t last_input_ = 0;
    uint32_t start_ = 0;
    bool primary_ = false;
};

KeyTracker& key_tracker();
void track_keys(double x, double y, bool primary_down);
std::optional<uint32_t> key_age_ms();

bool primary_button_down(const desktop::Buttons& buttons);
bool primary_button_down();
bool any_button_down();

}  // namespace wf
