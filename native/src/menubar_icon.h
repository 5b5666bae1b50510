// The tray: its icon images (the dog-and-cat mask tinted for the theme, and a dimmed copy), its
// menu and clicks, and the watcher that follows the system theme.
#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell.h"

namespace wf {

// The user wants the pets on the screen; only the hide item flips it.
extern std::atomic<bool> stage_wanted;
// The icon shows its dimmed image: no pet on the screen.
extern std::atomic<bool> tray_dimmed;
// The system uses its light theme, so the icon is dark.
extern std::atomic<bool> light_theme;

inline constexpr std::string_view TRAY_ID = "main";
inline constexpr std::string_view TRAY_TOOLTIP = "Mossbright: Pets that live on your screen.";
inline constexpr std::string_view TRAY_MASK_KEY = "/icons/tray-mask.rgba";
inline constexpr uint32_t TRAY_MASK_WIDTH = 84;
inline constexpr uint32_t TRAY_MASK_HEIGHT = 72;

// What the tray takes from the pet-menu code and the bar; each points at its owner's function once
// that is linked in.
struct TrayLinks {
    // The per-pet submenus in roster order (their away items registered by the owner).
    shell::Result<std::vector<shell::MenuItem>> (*pet_submenus)(shell::App& app);
    // Runs a tray item "stage:..."; ignores an id it cannot read.
    void (*run_menu_id)(shell::App& app, const std::string& id);
    shell::Status (*open_bar_window)(shell::App& app, std::string_view page_word);
    // Whether at least one pet is out (not away, art ready).
    bool (*any_pet_out)();
};
extern TrayLinks tray_links;

// The dimmed image's alpha: 45 % of the mask's, rounded half away from zero.
uint8_t dim_alpha(uint8_t alpha);

// Centres a picture in a transparent square.
shell::Rgba square_tray_image(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels);

struct TrayIconPair {
    shell::Rgba normal;
    shell::Rgba dimmed;
};

// The mask cropped to its visible pixels, tinted #1C1C1C for a light theme or white for a dark one,
// squared; none when the mask has no visible pixel.
std::optional<TrayIconPair> tray_icon_images(bool light, const shell::Rgba& mask);

// Builds the menu and the icon `main`; the first error.
shell::Status build_tray(shell::App& app);
void handle_tray_menu(shell::App& app, const std::string& id);
// Decides the dimming again and puts the matching image up.
void refresh_tray_icon_state(shell::App& app);
// Puts up the image the flags select. Runs on the UI thread; called elsewhere it is posted there.
void apply_tray_icon(shell::App& app);

// ---- The system theme ----

enum class ProbeFailure { CannotRun, TimedOut };
using ProbeResult = std::expected<std::string, ProbeFailure>;
using ProbeRunner = std::function<ProbeResult(const std::vector<std::string>& argv)>;

inline constexpr std::chrono::milliseconds THEME_PROBE_TIMEOUT{3000};
inline constexpr std::chrono::seconds THEME_WATCH_INTERVAL{60};

// Runs a program found on PATH and returns its standard output; a program that has not ended by
// the time-out is killed.
ProbeResult run_probe(const std::vector<std::string>& argv, std::chrono::milliseconds timeout);

// The text of the user's GTK 3 settings.ini; none when it cannot be read.
using GtkIniReader = std::function<std::optional<std::string>()>;

// The desktop's color-scheme setting, else the GTK theme's name and GTK's own prefer-dark switch;
// dark when neither can be read or the probe times out.
bool system_uses_light_theme(const ProbeRunner& run, const GtkIniReader& gtk_ini = {});
bool system_uses_light_theme();

// Whether settings.ini's [Settings] group turns gtk-application-prefer-dark-theme on.
bool gtk_ini_prefers_dark(std::string_view ini);

struct ThemeWatch {
    std::function<bool()> probe;  // whether the system uses its light theme
    std::function<void()> wait;   // between two looks
};
ThemeWatch system_theme_watch();

// Reads the theme, starts the watcher thread, clears the dimming and puts the image up.
void start_tray_theme(shell::App& app, ThemeWatch watch);
// One look of the watcher: when the theme changed, the new image is posted to the UI thread.
bool theme_watch_step(shell::App& app, const std::function<bool()>& probe);

}  // namespace wf
