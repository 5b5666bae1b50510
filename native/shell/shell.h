// The desktop application shell: everything the program asks of the platform's windows, web views,
// tray, monitors and event loop. Two backends implement it: gtk/ (GTK3 + WebKitGTK on X11, the
// product) and fake/ (in process, no display, for the unit tests). A binary links exactly one.
//
// Threads: every App member may be called from any thread unless it says otherwise. Window
// operations called off the UI thread are carried to it and waited for; on the UI thread they run in
// place. Never hold a lock of the program's while calling into the shell from a background thread if
// the UI thread may wait on that lock.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell {

using Json = nlohmann::json;
template <class T>
using Result = std::expected<T, std::string>;
using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// Whether a JSON value nests no deeper than limit levels; walked without recursion, so a hostile
// depth cannot exhaust the stack.
bool nesting_within(const Json& value, size_t limit);
// The same for JSON text, told from its brackets before any parse, so a deep text is refused
// without building it. Text that is no JSON may pass; its parse refuses it.
bool text_nesting_within(std::string_view text, size_t limit);

// Whether a GTK theme's name names a dark theme: one of its words (split at anything but a letter
// or digit) is "dark" in any case. "Arc-Dark-solid" and "Yaru-dark" are dark; "Arc-Darker"
// (light windows under dark title bars) and "Darkish" are not. The tray's icon and the windows'
// pages both go by it, so a dark panel never gets a dark icon beside dark windows.
bool theme_name_is_dark(std::string_view name);

// ---- Plain records -------------------------------------------------------------------------------

struct Rgba {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;  // rows top to bottom, 4 bytes a pixel
};

struct Point {
    double x = 0;
    double y = 0;
};

// Physical pixels.
struct Rect {
    int64_t x = 0;
    int64_t y = 0;
    int64_t w = 0;
    int64_t h = 0;
};

struct Monitor {
    std::string name;
    Rect rect;          // physical pixels
    Rect work;          // physical pixels
    double scale = 1;   // physical pixels per logical unit
};

using Headers = std::vector<std::pair<std::string, std::string>>;

// A command answer: success with a JSON value (null when there is nothing to say) or a failure
// text, which the page's promise rejects with as a plain string.
using CommandReply = std::expected<Json, std::string>;

// ---- Assets --------------------------------------------------------------------------------------

class App;

// Answers every request under the program's own origin. Keys are URL paths with a leading "/".
class AssetProvider {
public:
    virtual ~AssetProvider() = default;
    virtual void setup(App& app) = 0;
    virtual std::optional<std::vector<uint8_t>> get(std::string_view key) = 0;
    virtual std::vector<std::string> keys() = 0;
    // Every 'sha256-...' source a page at this key needs in script-src: the script files of the
    // asset root and the page's own inline scripts.
    virtual std::vector<std::string> csp_hashes(std::string_view key) = 0;
};

// ---- Windows -------------------------------------------------------------------------------------

struct WindowOptions {
    std::string label;
    std::string page;    // path below the asset root, with query, e.g. "stage.html", "team.html?page=home"
    std::string title;
    double x = 0, y = 0, width = 800, height = 600;  // logical units
    bool visible = true;
    bool focused = false;
    bool focusable = true;
    bool transparent = true;
    bool decorations = false;
    bool shadow = false;
    bool resizable = false;
    bool always_on_top = true;
    bool skip_taskbar = true;
    bool accept_first_mouse = true;
    bool autoplay = true;            // media may play without a user gesture
    std::string init_script;         // runs in the top frame only, before the page's scripts
    // Rewrites the headers of every response from the program's origin that this window receives.
    std::function<void(Headers&)> on_response;
};

struct WindowEvent {
    // PageGone: the window's web process ended or the engine reports it unresponsive; PageBack: an
    // unresponsive one answers again (a page loaded anew after its process ended posts afresh).
    enum class Kind { Moved, Resized, Destroyed, ThemeChanged, PageGone, PageBack };
    Kind kind;
    std::string label;
    int64_t x = 0, y = 0;  // physical; the new position or size
};

// ---- Tray ----------------------------------------------------------------------------------------

struct MenuItem {
    enum class Kind { Item, Separator, Submenu };
    Kind kind = Kind::Item;
    std::string id;
    std::string text;
    std::vector<MenuItem> children;  // Submenu only

    static MenuItem item(std::string id, std::string text) { return {Kind::Item, std::move(id), std::move(text), {}}; }
    static MenuItem separator() { return {Kind::Separator, {}, {}, {}}; }
    static MenuItem submenu(std::string text, std::vector<MenuItem> children) {
        return {Kind::Submenu, {}, std::move(text), std::move(children)};
    }
};

struct TrayOptions {
    std::string id;
    std::string tooltip;
    std::optional<Rgba> icon;
    std::vector<MenuItem> menu;
    std::function<void(const std::string& item_id)> on_menu;  // runs on the UI thread
};

// ---- Commands from pages -------------------------------------------------------------------------

struct Invocation {
    std::string command;
    Json args;             // always an object
    std::string label;     // the calling window's label
    // Answers the page exactly once; the shell answers for a handler that returns false.
    std::function<void(CommandReply)> reply;
};

// Returns whether the command was handled (and so answered).
using InvokeHandler = std::function<bool(Invocation&)>;

// Which commands a window label may call. The shell's own page commands are named "shell:*"; a
// permission grants them by set (kShellSets, each one module's default commands) or one by one in
// `commands`, as the window operations beyond the "window" set's queries (kWindowOperations) or a
// transparent window's "shell:repaint" and "shell:part".
struct Permission {
    std::vector<std::string> labels;
    std::vector<std::string> commands;
    std::vector<std::string> shell_sets;
};

// The shell's page-command sets, by name:
//   "app": shell:app_name, shell:app_identifier, shell:app_version
//   "event": shell:emit, shell:emit_to, shell:listen, shell:unlisten
//   "path": shell:app_data_dir, shell:app_log_dir
//   "webview": shell:webviews, shell:webview_rect, shell:toggle_devtools
//   "window": shell:windows, shell:outer_rect, shell:inner_rect, shell:scale_factor, shell:theme,
//             shell:monitors, shell:primary_monitor, shell:cursor_position
//   "image", "menu", "resources", "tray": none; this shell offers pages no such commands.
inline constexpr std::array<std::string_view, 9> kShellSets = {"app",       "event", "image",   "menu",  "path",
                                                               "resources", "tray",  "webview", "window"};
// The window operations a permission may grant beyond the queries; each acts on the calling window.
inline constexpr std::array<std::string_view, 5> kWindowOperations = {
    "shell:close", "shell:set_position", "shell:set_size", "shell:set_always_on_top", "shell:set_ignore_cursor_events"};

// ---- The event loop ------------------------------------------------------------------------------

struct RunEvent {
    enum class Kind { Ready, ExitRequested, Other };
    Kind kind = Kind::Other;
    std::optional<int> code;   // ExitRequested: the requested code, none when the last window closed
    bool prevent_exit = false; // set by the callback to refuse an ExitRequested
};

// ---- The application configuration ---------------------------------------------------------------

struct Context {
    std::string product_name;
    std::string identifier;   // names the app data and log folders
    std::string version;
    std::string csp;          // the base content policy of every page
    std::unique_ptr<AssetProvider> assets;
    std::optional<Rgba> default_icon;
    std::vector<std::string> init_scripts;  // every frame of every page, after the shell's own API
    Json plugins = Json::object();          // plug-in settings by plug-in name
    std::vector<Permission> permissions;
};

struct Builder {
    Context context;
    InvokeHandler invoke;
    std::function<Status(App&)> setup;  // once, on the UI thread, when the loop is ready
};

// ---- The runtime ---------------------------------------------------------------------------------

// One shared multi-threaded pool, made on first use, that background threads block on.
class Runtime {
public:
    virtual ~Runtime() = default;
    virtual void spawn(std::function<void()> task) = 0;

    template <class F>
    auto block_on(F task) -> decltype(task()) {
        using T = decltype(task());
        auto promise = std::make_shared<std::promise<T>>();
        auto future = promise->get_future();
        spawn([promise, task = std::move(task)]() mutable {
            try {
                if constexpr (std::is_void_v<T>) {
                    task();
                    promise->set_value();
                } else {
                    promise->set_value(task());
                }
            } catch (...) {
                promise->set_exception(std::current_exception());
            }
        });
        return future.get();
    }
};

Runtime& runtime();

// ---- The application handle ----------------------------------------------------------------------

class App {
public:
    virtual ~App() = default;

    // Event loop (main thread only). Never returns: the process exits with the code of an exit
    // request that the callback lets through.
    [[noreturn]] virtual void run(std::function<void(App&, RunEvent&)> on_run_event) = 0;
    // Asks the loop to exit with a code; from any thread. Ends the process directly when the loop
    // cannot take the request.
    virtual void exit(int code) = 0;

    virtual void post(std::function<void()> closure) = 0;
    virtual bool on_ui_thread() const = 0;

    // Runs f on the UI thread and waits for its answer; in place when already there.
    template <class F>
    auto call(F f) -> decltype(f()) {
        using T = decltype(f());
        if (on_ui_thread()) return f();
        auto promise = std::make_shared<std::promise<T>>();
        auto future = promise->get_future();
        post([promise, f = std::move(f)]() mutable {
            if constexpr (std::is_void_v<T>) {
                f();
                promise->set_value();
            } else {
                promise->set_value(f());
            }
        });
        return future.get();
    }

    // Paths: $XDG_DATA_HOME/<identifier> and $XDG_STATE_HOME/<identifier>/logs. Not created.
    virtual Result<std::filesystem::path> app_data_dir() const = 0;
    virtual Result<std::filesystem::path> app_log_dir() const = 0;
    virtual const Context& context() const = 0;

    // Windows by label.
    virtual Status create_window(WindowOptions options) = 0;
    virtual bool has_window(std::string_view label) = 0;
    virtual std::vector<std::string> window_labels() = 0;
    virtual Status eval(std::string_view label, std::string script) = 0;
    virtual Status set_ignore_cursor(std::string_view label, bool ignore) = 0;
    // X11 cannot keep a window out of screen captures; the gtk backend accepts and does nothing.
    virtual Status set_content_protected(std::string_view label, bool on) = 0;
    virtual Result<Rect> outer_rect(std::string_view label) = 0;  // frame included, physical
    virtual Result<Rect> inner_rect(std::string_view label) = 0;  // client area, physical
    virtual Result<double> scale_factor(std::string_view label) = 0;
    virtual Status show(std::string_view label) = 0;
    virtual Status focus(std::string_view label) = 0;
    virtual Status set_position(std::string_view label, int64_t x, int64_t y) = 0;  // physical
    virtual Status set_size(std::string_view label, int64_t w, int64_t h) = 0;      // physical
    virtual Status set_always_on_top(std::string_view label, bool on) = 0;
    // Opens or closes the window's web inspector; does nothing in a build without the inspector
    // switch (the shipped one), or without WF_DEVTOOLS in the environment.
    virtual Status toggle_devtools(std::string_view label) = 0;
    virtual Status destroy(std::string_view label) = 0;
    virtual Result<std::string> theme(std::string_view label) = 0;  // "light" or "dark"
    // Paints the window's page anew, whole, soon: a transparent window may keep a trace of what
    // moved away on its page until then. Asked often, it is done a few times a second at most.
    virtual Status repaint(std::string_view label) = 0;
    // Shows a transparent window's page only in `part` of the window (page pixels, from the
    // window's top left; none: the whole window), the page keeping its own coordinates by drawing
    // itself shifted; the rest of the window stays empty. The page is painted anew, whole, before
    // the window is next painted: asked once for each frame the page draws, so nothing it drew
    // before stays on screen, at the cost of the part's size. `mark` (0: none) is what the page
    // paints its part's top left pixel with (renewal.h): the window shows the view only once it
    // holds this part's whole picture or a later one, and never shows that pixel.
    virtual Status show_part(std::string_view label, std::optional<Rect> part, uint32_t mark) = 0;
    // One listener for every window's events; runs on the UI thread.
    virtual void on_window_event(std::function<void(const WindowEvent&)> listener) = 0;

    // Monitors and the pointer.
    virtual Result<std::vector<Monitor>> monitors() = 0;
    virtual Result<std::optional<Monitor>> primary_monitor() = 0;
    virtual Result<Point> cursor_position() = 0;  // physical

    // Events to pages that listen with the page API.
    virtual Status emit(std::string event, Json payload) = 0;
    virtual Status emit_to(std::string_view label, std::string event, Json payload) = 0;

    // Tray. Where no tray host runs the icon waits for one; that is not an error.
    virtual Status create_tray(TrayOptions options) = 0;
    virtual bool has_tray(std::string_view id) = 0;
    virtual Status set_tray_icon(std::string_view id, Rgba image) = 0;
    virtual Status set_menu_item_text(std::string_view tray_id, std::string_view item_id, std::string text) = 0;
};

// Builds the application from the builder: the backend this binary links. On failure, the text.
Result<std::shared_ptr<App>> build(Builder builder);

// The page-side API, published by the shell in every frame as `window.__shell`, before the
// context's own scripts (which may add members to it):
//   __shell.invoke(name, args) -> Promise (resolves with the JSON answer, rejects with the text)
//   __shell.event.emit(name, payload), __shell.event.emitTo(label, name, payload)
//   __shell.event.listen(name, handler) -> Promise<id>, __shell.event.unlisten(id)
//   __shell.window.close(), .labels(), .outerRect(), .innerRect(), .scaleFactor(), .theme(),
//     .monitors(), .primaryMonitor(), .cursorPosition(), .setPosition(x, y), .setSize(w, h),
//     .setAlwaysOnTop(on), .setIgnoreCursorEvents(on)   (the calling window; physical pixels)
//   __shell.app.name(), .identifier(), .version();  __shell.path.appDataDir(), .appLogDir()
//   __shell.webview.labels(), .rect(), .toggleDevtools()
//   __shell.metadata.label  (the window's label)
// Each is one command of the list above, refused unless the window's permission grants it.
inline constexpr std::string_view kPageApiName = "__shell";
inline constexpr std::string_view kScheme = "wendlefox";
inline constexpr std::string_view kOrigin = "wendlefox://app";
// The style tags a page wants the nonce in carry this attribute value: <style nonce="__SHELL_NONCE__">.
inline constexpr std::string_view kStyleNoncePlaceholder = "__SHELL_NONCE__";
// Set beside DBUS_SESSION_BUS_ADDRESS when the shell runs a session bus of its own, which ends with
// this process: a program it starts that should outlive it must not be given that bus.
inline constexpr const char* kOwnBusVariable = "WENDLEFOX_OWN_BUS";
// Set (to anything) in trace mode, for the drawing benchmark: every page sees
// __shell.metadata.trace true, and the program takes the trace lines its pages send.
inline constexpr const char* kTraceVariable = "WF_TRACE_BOXES";
inline bool trace_mode() { return std::getenv(kTraceVariable) != nullptr; }

}  // namespace shell
