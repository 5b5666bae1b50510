/*
 * Builds the tray menu, carries out its clicks and keeps the icon in step with the pets and the
 * system theme. Three atomic flags are the shared state: clicks and the theme watcher change them,
 * and apply_tray_icon reads them on the UI thread to choose one of the images cut from the
 * embedded mask. The theme comes from gsettings, run as a child process with a time limit, and
 * from the GTK settings file. start_tray_theme takes the first look itself, then leaves later ones
 * to a thread that does not end.
 */
#include "menubar_icon.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "config.h"
#include "setup.h"
#include "stage_menu.h"

extern char** environ;

namespace wf {

std::atomic<bool> stage_wanted{true};
std::atomic<bool> tray_dimmed{false};
std::atomic<bool> light_theme{false};

namespace {

// The default for open_bar_window. handle_tray_menu drops the error, so a click on the settings
// item has no effect while this is in place.
shell::Status no_bar(shell::App&, std::string_view) { return shell::fail("the bar is not built in"); }

const std::string HIDE_TEXT = std::string("Hide ") + std::string(DISPLAY_NAME);
const std::string SHOW_TEXT = std::string("Show ") + std::string(DISPLAY_NAME);

std::mutex tray_icon_lock;

// Each theme's pair is made once, on first use, and kept for the life of the process, so the
// returned reference stays valid. A mask that is missing or has no visible pixel is remembered as
// none and not tried again.
const std::optional<TrayIconPair>& icon_pair(bool light) {
    static std::once_flag once[2];
    static std::optional<TrayIconPair> pairs[2];
    std::call_once(once[light], [light] {
        auto mask = embedded_picture(TRAY_MASK_KEY, TRAY_MASK_WIDTH, TRAY_MASK_HEIGHT);
        if (mask) pairs[light] = tray_icon_images(light, *mask);
    });
    return pairs[light];
}

}  // namespace

TrayLinks tray_links = {&build_pet_menus, &run_menu_id, &no_bar, &any_pet_out};

// For example, 255 gives 114.75 and so 115, 100 gives 45, and 1 gives 0.45 and so 0.
uint8_t dim_alpha(uint8_t alpha) {
    const long v = std::lround(alpha * 0.45);
    return static_cast<uint8_t>(std::clamp(v, 0L, 255L));
}

shell::Rgba square_tray_image(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels) {
    const uint32_t side = std::max(width, height);
    shell::Rgba out{side, side, std::vector<uint8_t>(size_t(side) * side * 4, 0)};
    // An odd difference leaves the spare line at the bottom or right: a 60 by 41 picture gets side
    // 60 and top 9, with 10 empty rows below. `pixels` must hold width * height * 4 bytes.
    const uint32_t left = (side - width) / 2, top = (side - height) / 2;
    for (uint32_t y = 0; y < height; ++y) {
        const auto* from = pixels.data() + size_t(y) * width * 4;
        std::copy(from, from + size_t(width) * 4, out.pixels.data() + (size_t(top + y) * side + left) * 4);
    }
    return out;
}

std::optional<TrayIconPair> tray_icon_images(bool light, const shell::Rgba& mask) {
    const uint8_t tint = light ? 28 : 255;
    auto alpha = [&](uint32_t x, uint32_t y) { return mask.pixels[(size_t(y) * mask.width + x) * 4 + 3]; };
    // Must come before the first call of `alpha`, which indexes the pixels without a check of its
    // own.
    if (mask.pixels.size() != size_t(mask.width) * mask.height * 4) return std::nullopt;
    std::optional<uint32_t> x0, x1, y0, y1;
    for (uint32_t y = 0; y < mask.height; ++y) {
        for (uint32_t x = 0; x < mask.width; ++x) {
            if (alpha(x, y) == 0) continue;
            // Rows are visited from the top, so the first visible one is y0 and the latest is y1;
            // columns start over in each row and need min and max.
            if (!y0) y0 = y;
            y1 = y;
            x0 = std::min(x0.value_or(x), x);
            x1 = std::max(x1.value_or(x), x);
        }
    }
    // The four bounds are set together, so testing one covers the dereferences below.
    if (!y0) return std::nullopt;
    // The bounds are inclusive: visible columns 10 to 13 make a width of 4.
    const uint32_t w = *x1 - *x0 + 1, h = *y1 - *y0 + 1;
    std::vector<uint8_t> normal(size_t(w) * h * 4), dimmed(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const size_t i = (size_t(y) * w + x) * 4;
            const uint8_t a = alpha(*x0 + x, *y0 + y);
            // Just the mask's alpha is used; its own colours are replaced by the tint.
            for (size_t c = 0; c < 3; ++c) normal[i + c] = dimmed[i + c] = tint;
            normal[i + 3] = a;
            dimmed[i + 3] = dim_alpha(a);
        }
    }
    return TrayIconPair{square_tray_image(w, h, normal), square_tray_image(w, h, dimmed)};
}

shell::Status build_tray(shell::App& app) {
    std::vector<shell::MenuItem> menu;
    menu.push_back(shell::MenuItem::item("hide", stage_wanted ? HIDE_TEXT : SHOW_TEXT));
    menu.push_back(shell::MenuItem::item("settings", "Open " + std::string(DISPLAY_NAME) + " bar"));
    auto pets = tray_links.pet_submenus(app);
    // Fails before the tray is created, so an error here leaves no half-built tray behind.
    if (!pets) return shell::fail(pets.error());
    for (auto& submenu : *pets) menu.push_back(std::move(submenu));
    menu.push_back(shell::MenuItem::separator());
    menu.push_back(shell::MenuItem::item("quit", "Quit " + std::string(DISPLAY_NAME)));

    shell::TrayOptions tray;
    tray.id = TRAY_ID;
    tray.tooltip = TRAY_TOOLTIP;
    tray.icon = app.context().default_icon;
    tray.menu = std::move(menu);
    // Holds `app` by reference, so it must outlive the tray.
    tray.on_menu = [&app](const std::string& id) { handle_tray_menu(app, id); };
    return app.create_tray(std::move(tray));
}

void handle_tray_menu(shell::App& app, const std::string& id) {
    if (id == "quit") {
        app.exit(0);
    } else if (id == "hide") {
        // Read once, so that the new text and the new flag agree: when the pets were wanted, the
        // item turns to "Show" and the flag to false.
        const bool wanted = stage_wanted.load();
        (void)app.set_menu_item_text(TRAY_ID, "hide", wanted ? SHOW_TEXT : HIDE_TEXT);
        stage_wanted.exchange(!wanted);
        // Must follow the flip, because the dimming is worked out from the new value of
        // stage_wanted.
        refresh_tray_icon_state(app);
    } else if (id.starts_with("stage:")) {
        tray_links.run_menu_id(app, id);
    } else if (id == "settings") {
        (void)tray_links.open_bar_window(app, "home");
    }
}

void refresh_tray_icon_state(shell::App& app) {
    tray_dimmed = !stage_wanted || !tray_links.any_pet_out();
    apply_tray_icon(app);
}

void apply_tray_icon(shell::App& app) {
    // Off the UI thread the image goes there: the UI thread may itself be waiting on this lock.
    if (!app.on_ui_thread()) {
        app.post([&app] { apply_tray_icon(app); });
        return;
    }
    std::lock_guard lock(tray_icon_lock);
    const bool dimmed = tray_dimmed, light = light_theme;
    // Without a tray there is nothing to update, and without a picture pair the icon already shown
    // stays.
    if (!app.has_tray(TRAY_ID)) return;
    const auto& pair = icon_pair(light);
    if (!pair) return;
    auto put = app.set_tray_icon(TRAY_ID, dimmed ? pair->dimmed : pair->normal);
    if (!put) std::fprintf(stderr, "tray icon: %s\n", put.error().c_str());
}

// ---- The system theme ----

ProbeResult run_probe(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    int out[2];
    // O_CLOEXEC keeps both pipe ends from leaking into child processes; the copy made on
    // descriptor 1 below stays open in the child.
    if (argv.empty() || ::pipe2(out, O_CLOEXEC) != 0) return std::unexpected(ProbeFailure::CannotRun);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    // The parent's write end is closed next, since the pipe would otherwise never report its end
    // while this function reads.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return std::unexpected(ProbeFailure::CannotRun);
    }

    // The end of the child decides, not the end of its output: a helper it starts may keep the pipe.
    std::string text;
    bool open = true;
    // Polls with no wait before each read, so it takes what is there and returns instead of
    // blocking. End of file or a read error clears `open` and stops further reads.
    auto drain = [&] {
        while (open) {
            pollfd p{out[0], POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0) return;
            char buf[4096];
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n <= 0) open = false;
            else text.append(buf, size_t(n));
        }
    };
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
        // The child is checked before the pipe is drained: what it wrote before ending is then
        // already in the pipe, and the last drain picks it up. The other order could lose the
        // final output.
        const bool ended = ::waitpid(pid, &status, WNOHANG) == pid;
        drain();
        if (ended) break;
        // A late child is killed and then waited for, so that it does not stay behind as a zombie;
        // the output read so far is dropped.
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ::close(out[0]);
            return std::unexpected(ProbeFailure::TimedOut);
        }
        // While the pipe is open, poll wakes early on new output. Once it has closed, poll would
        // return at once each time, so a plain sleep keeps the loop from spinning.
        pollfd p{out[0], POLLIN, 0};
        if (open) ::poll(&p, 1, 20);
        else std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(out[0]);
    // The exit status is not looked at: a program that ends with an error still returns whatever
    // it printed.
    return text;
}

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    return s;
}

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// gsettings prints a text value in single quotes.
std::string_view setting_value(std::string_view out) {
    // The line end goes first, or the closing quote would not be last: "'prefer-dark'" plus a
    // newline becomes prefer-dark.
    out = trimmed(out);
    if (out.size() >= 2 && out.front() == '\'' && out.back() == '\'') out = out.substr(1, out.size() - 2);
    return out;
}

std::vector<std::string> interface_setting(const char* key) {
    return {"gsettings", "get", "org.gnome.desktop.interface", key};
}

}  // namespace

bool gtk_ini_prefers_dark(std::string_view ini) {
    bool in_settings = false;
    bool dark = false;
    while (!ini.empty()) {
        const size_t end = ini.find('\n');
        auto line = trimmed(ini.substr(0, end));
        // A last line without a line end empties the rest, which ends the loop.
        ini = end == std::string_view::npos ? std::string_view() : ini.substr(end + 1);
        if (line.starts_with('[')) {
            in_settings = line == "[Settings]";
            continue;
        }
        const size_t eq = line.find('=');
        if (!in_settings || eq == std::string_view::npos) continue;
        if (trimmed(line.substr(0, eq)) != "gtk-application-prefer-dark-theme") continue;
        const auto v = lower_ascii(trimmed(line.substr(eq + 1)));
        // A later line overrides an earlier one, and any value but "true" or "1" turns the switch
        // off again.
        dark = v == "true" || v == "1";
    }
    return dark;
}

bool system_uses_light_theme(const ProbeRunner& run, const GtkIniReader& gtk_ini) {
    auto scheme = run(interface_setting("color-scheme"));
    // A time-out answers dark at once rather than risk a second wait on the theme name. A
    // gsettings that cannot be run still goes on to that probe, which then answers dark too if it
    // fails.
    if (!scheme && scheme.error() == ProbeFailure::TimedOut) return false;
    if (scheme) {
        const auto v = setting_value(*scheme);
        if (v == "prefer-dark") return false;
        if (v == "prefer-light") return true;
    }
    // "default" leaves it to the theme: many dark themes are only named so ("Arc-Dark", "Yaru-dark").
    auto theme = run(interface_setting("gtk-theme"));
    if (!theme) return false;
    const auto name = setting_value(*theme);
    if (name.empty() || shell::theme_name_is_dark(name)) return false;
    // The file can only turn a light verdict into a dark one; with no reader or no file, the
    // theme's name decides.
    if (gtk_ini)
        if (auto ini = gtk_ini(); ini && gtk_ini_prefers_dark(*ini)) return false;
    return true;
}

bool system_uses_light_theme() {
    return system_uses_light_theme(
        [](const std::vector<std::string>& argv) { return run_probe(argv, THEME_PROBE_TIMEOUT); },
        []() -> std::optional<std::string> {
            std::filesystem::path dir;
            // A variable that is set but empty counts as unset, so the next choice is tried.
            if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && *c) dir = c;
            else if (const char* h = std::getenv("HOME"); h && *h) dir = std::filesystem::path(h) / ".config";
            else return std::nullopt;
            std::ifstream in(dir / "gtk-3.0" / "settings.ini");
            if (!in) return std::nullopt;
            std::ostringstream text;
            text << in.rdbuf();
            return text.str();
        });
}

ThemeWatch system_theme_watch() {
    return {[] { return system_uses_light_theme(); }, [] { std::this_thread::sleep_for(THEME_WATCH_INTERVAL); }};
}

bool theme_watch_step(shell::App& app, const std::function<bool()>& probe) {
    const bool light = probe();
    // The exchange stores the new value and hands back the old one, so an unchanged theme posts
    // nothing.
    if (light_theme.exchange(light) == light) return false;
    app.post([&app] { apply_tray_icon(app); });
    return true;
}

[[noreturn]] static void theme_watch_thread(shell::App& app, const ThemeWatch& watch) {
    for (;;) {
        // Waits first, because start_tray_theme has already taken a look.
        watch.wait();
        theme_watch_step(app, watch.probe);
    }
}

void start_tray_theme(shell::App& app, ThemeWatch watch) {
    // Probed on the calling thread, so the first image already fits the theme; the caller waits
    // for the probe to finish.
    light_theme = watch.probe();
    // The thread gets its own copy of `watch` but just a reference to `app`, which must live as
    // long as the thread does.
    spawn_thread([&app, watch] { theme_watch_thread(app, watch); });
    tray_dimmed = false;
    apply_tray_icon(app);
}

}  // namespace wf
