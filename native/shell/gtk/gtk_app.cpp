// The real shell: GTK3 windows holding WebKitGTK web views on X11.
#include <glib-unix.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <iostream>
#include <thread>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "gtk_shell.h"
#include "paths.h"
#include "renewal.h"
#include "serve.h"

namespace shell::gtk {

namespace {

constexpr const char* kHandlerName = "__shell";
// The web processes' memory limit (MB). The engine's strict policy (a full collection, compiled
// code dropped every 30 s, which slows every page's script) starts at half of it, 1 GB of a
// process's own memory instead of 1.5 GB; its conservative one (caches emptied) at a third. The
// pets' page process holds about 110 MB by that measure with one pet and 700 MB with sixteen, so
// the strict policy is a backstop, never the rule.
constexpr guint kWebMemoryLimitMb = 2048;

// The page API. Every frame gets it at document start; the label is the window's. Answers come
// back as a JSON text {ok, value | error} so a failure rejects with the text itself.
// WebGL draws in software where no GPU render node exists, or where Mesa is told to.
bool software_gl() {
    if (const char* v = std::getenv("LIBGL_ALWAYS_SOFTWARE"); v && *v && std::string_view(v) != "0") return true;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/dev/dri", ec))
        if (e.path().filename().string().starts_with("renderD")) return false;
    return true;
}

bool env_is(const char* name, std::string_view value) {
    const char* v = std::getenv(name);
    return v && v == value;
}

// WebKitGTK 2.50's painted path lays each update of a transparent view over its copy of the page
// instead of replacing it (WebKit bug 319864); the composited path hands each frame over whole and
// leaves no copies, but on software GL it holds about 150 MB more and shows a resized canvas blank
// until its next frame arrives (she flickers), so the painted path, with the partial-view
// workaround below, stays the default. WF_DRAW_PATH=composited takes the composited one, to measure.
bool composited_path() {
    static const bool composited = env_is("WF_DRAW_PATH", "composited");
    return composited;
}

// A prototype, to measure. WF_PART_SNAPSHOT=1: in the part the view shows a picture the page
// paints afresh for it (a snapshot) instead of its own copy.
bool part_snapshots() {
    static const bool on = env_is("WF_PART_SNAPSHOT", "1");
    return on;
}

// The workaround below (the view shown in a part, its copy made anew) only on an engine that blends.
bool engine_blends() {
    static const bool blends =
        engine_blends_updates(webkit_get_major_version(), webkit_get_minor_version(), webkit_get_micro_version());
    return blends;
}

// The GL vendor library's list of vendor files.
constexpr const char* kGlVendors = "__EGL_VENDOR_LIBRARY_FILENAMES";

// parts: the window can show its page in a part of it (a transparent one).
std::string page_api_script(const std::string& label, bool parts) {
    static const bool soft = software_gl();
    // For the drawing benchmark: the stage logs what it holds drawn, so captures can be checked.
    static const bool trace = shell::trace_mode();
    return R"JS((function () {
  if (window.__shell) return;
  const label = )JS" + Json(label).dump() + R"JS(;
  const listeners = new Map();
  let nextId = 1;
  function invoke(cmd, args) {
    let channel = null;
    try { channel = window.webkit.messageHandlers.)JS" + kHandlerName + R"JS(; } catch (_) {}
    if (!channel) return Promise.reject('the shell is not reachable from this page');
    let message;
    try { message = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args }); }
    catch (e) { return Promise.reject(String(e && e.message || e)); }
    return channel.postMessage(message).then(
      (text) => { const r = JSON.parse(text); if (r.ok) return r.value; throw r.error; },
      (e) => { throw typeof e === 'string' ? e : String(e && e.message || e); });
  }
  function deliver(e) {
    for (const [id, l] of listeners) {
      if (l.event !== e.event) continue;
      try { l.handler({ event: e.event, id, payload: e.payload }); } catch (err) { console.error(err); }
    }
    for (let i = 0; i < window.frames.length; i++) {
      try { const f = window.frames[i]; if (f.__shell) f.__shell.__deliver(e); } catch (_) {}
    }
  }
  const api = {
    invoke,
    event: {
      emit: (event, payload) => invoke('shell:emit', { event, payload }),
      emitTo: (target, event, payload) => invoke('shell:emit_to', { target, event, payload }),
      listen: (event, handler) => invoke('shell:listen', { event }).then(() => {
        const id = nextId++;
        listeners.set(id, { event, handler });
        return id;
      }),
      unlisten: (id) => { listeners.delete(id); return invoke('shell:unlisten', { id }); },
    },
    app: {
      name: () => invoke('shell:app_name', {}),
      identifier: () => invoke('shell:app_identifier', {}),
      version: () => invoke('shell:app_version', {}),
    },
    path: {
      appDataDir: () => invoke('shell:app_data_dir', {}),
      appLogDir: () => invoke('shell:app_log_dir', {}),
    },
    window: {
      close: () => invoke('shell:close', {}),
      labels: () => invoke('shell:windows', {}),
      outerRect: () => invoke('shell:outer_rect', {}),
      innerRect: () => invoke('shell:inner_rect', {}),
      scaleFactor: () => invoke('shell:scale_factor', {}),
      theme: () => invoke('shell:theme', {}),
      monitors: () => invoke('shell:monitors', {}),
      primaryMonitor: () => invoke('shell:primary_monitor', {}),
      cursorPosition: () => invoke('shell:cursor_position', {}),
      setPosition: (x, y) => invoke('shell:set_position', { x, y }),
      setSize: (w, h) => invoke('shell:set_size', { w, h }),
      setAlwaysOnTop: (on) => invoke('shell:set_always_on_top', { on }),
      setIgnoreCursorEvents: (on) => invoke('shell:set_ignore_cursor_events', { on }),
    },
    webview: {
      labels: () => invoke('shell:webviews', {}),
      rect: () => invoke('shell:webview_rect', {}),
      toggleDevtools: () => invoke('shell:toggle_devtools', {}),
    },
    metadata: { label, softwareGL: )JS" + (soft ? "true" : "false") + R"JS(, parts: )JS" + (parts ? "true" : "false") + R"JS(, trace: )JS" + (trace ? "true" : "false") + R"JS( },
    __deliver: deliver,
  };
  Object.defineProperty(window, '__shell', { value: api, writable: false, configurable: false, enumerable: false });
})();
)JS";
}

void add_script(WebKitUserContentManager* manager, const std::string& source, WebKitUserContentInjectedFrames frames) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

// Only a build made for it lets the environment open the web inspector on the program's pages.
bool inspector_allowed() {
#ifdef WF_INSPECTOR_SWITCH
    return std::getenv("WF_DEVTOOLS") != nullptr;
#else
    return false;
#endif
}

// Pages stay in the program's origin: a window or frame that would go elsewhere stays where it
// is, and no page opens a window.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
    const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    if (!new_window && type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* to = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string uri = to ? to : "";
    if (!new_window && may_navigate(uri)) return FALSE;
    webkit_policy_decision_ignore(decision);
    std::cerr << "window " << *static_cast<const std::string*>(data) << ": refused "
              << (new_window ? "a new window for " : "to go to ") << uri.substr(0, 200) << "\n";
    return TRUE;
}

std::unexpected<std::string> no_window(std::string_view label) {
    return fail("window " + std::string(label) + " not found");
}

// Without a session bus from the desktop, GLib would start one for the display (dbus-launch) and
// the web view an accessibility bus on it, and all of them would outlive the program. It runs a
// bus of its own instead, which ends with it (its parent-death signal), and the helpers started on
// it end when it goes.
void start_own_session_bus() {
    const char* given = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (given && *given) return;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(1);
        const int quiet = ::open("/dev/null", O_RDWR);
        ::dup2(quiet, 0);
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        if (out[1] == 3) ::fcntl(3, F_SETFD, 0);
        else ::dup2(out[1], 3);
        ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=3", nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    std::string address;
    if (pid > 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (address.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{out[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[512];
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            address.append(buf, size_t(n));
        }
    }
    ::close(out[0]);
    if (pid <= 0) return;
    if (const auto end = address.find('\n'); end != std::string::npos && end > 0) {
        g_setenv("DBUS_SESSION_BUS_ADDRESS", address.substr(0, end).c_str(), TRUE);
        g_setenv(shell::kOwnBusVariable, address.substr(0, end).c_str(), TRUE);
        g_child_watch_add(pid, [](GPid p, gint, gpointer) { g_spawn_close_pid(p); }, nullptr);
    } else {
        // no bus: GLib finds one its own way
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

// The web engine's page processes are our children. One whose main thread is stuck (a hung
// rasterizer) never notices that we are gone and would run on, orphaned, at full speed.
void end_web_processes() {
    const std::string self = std::to_string(getpid());
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string pid = e.path().filename().string();
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(e.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        const auto close = stat.rfind(')');
        const auto open = stat.find('(');
        if (close == std::string::npos || open == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state, parent;
        rest >> state >> parent;
        // Only page processes: the network process keeps local storage and must flush it as it ends.
        if (parent == self && stat.compare(open + 1, 15, "WebKitWebProces") == 0) ::kill(std::stoi(pid), SIGKILL);
    }
}

[[noreturn]] void end_process(int code) {
    end_web_processes();
    std::fflush(stdout);
    std::fflush(stderr);
    std::cout.flush();
    std::cerr.flush();
    // Static destructors would race the web view's threads; nothing of ours needs them.
    std::_Exit(code);
}

struct Window {
    std::string label;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content = nullptr;
    std::function<void(Headers&)> on_response;
    bool resizable = false;
    bool ignore_cursor = false;
    bool renews = false;                // transparent: its view's copy of the page is made anew now and then
    GtkWidget* holder = nullptr;        // transparent: what places the view in the window
    std::optional<GdkRectangle> part;   // where the view is (logical); none: the whole window
    int width = 0, height = 0;          // the window's size, logical
    int narrowed = 0;                   // the view is this many pixels narrower than it would be
    std::vector<ViewSize> sizes_asked;  // the view's last sizes asked when made anew
    guint renew_timer = 0;
    gint64 renew_due = 0;               // monotonic microseconds
    std::optional<gint64> renewed_at;   // the last renewal, monotonic microseconds
    PaintBox painted_area;              // what was painted since the last renewal
    gint64 ping_sent = 0;               // monotonic microseconds; 0: no ping waits for its answer
    bool silent = false;                // reported as not answering
    bool known = false;                 // a configure event arrived
    int64_t x = 0, y = 0, w = 0, h = 0; // physical, from the last configure event
    cairo_surface_t* picture = nullptr; // snapshots: the page's last fresh picture of the part
    GdkRectangle picture_part{};        // the part it was painted for
    bool picture_asked = false;         // one is on its way
    bool picture_again = false;         // the view was painted while it was on its way
    bool own_draw = false;              // the view's next draw shows a picture that came
    std::vector<MarkedPart> parts_asked; // the last parts asked with their marks, oldest first
    cairo_surface_t* kept = nullptr;    // marks: the last whole picture the view showed
    uint32_t kept_mark = 0;             // the mark it was painted with
    GdkRectangle kept_at{};             // where the view was then (logical, in the window)
};

class GtkApp;
GtkApp* g_app = nullptr;

class GtkApp : public App {
public:
    explicit GtkApp(Builder builder) : builder_(std::move(builder)), ui_thread_(std::this_thread::get_id()) {}

    Status init();

    // ---- The event loop ----
    [[noreturn]] void run(std::function<void(App&, RunEvent&)> on_run_event) override {
        on_run_event_ = std::move(on_run_event);
        g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer) -> gboolean {
            g_app->ready();
            return G_SOURCE_REMOVE;
        }, nullptr, nullptr);
        running_ = true;
        // Ended by a signal: the web processes go first, then the signal takes its usual course.
        for (int sig : {SIGTERM, SIGINT, SIGHUP})
            g_unix_signal_add(sig, [](gpointer d) -> gboolean {
                end_web_processes();
                std::signal(GPOINTER_TO_INT(d), SIG_DFL);
                std::raise(GPOINTER_TO_INT(d));
                return G_SOURCE_REMOVE;
            }, GINT_TO_POINTER(sig));
        gtk_main();
        end_process(0);
    }

    void exit(int code) override {
        if (!running_) end_process(code);
        post([this, code] { request_exit(code); });
    }

    void post(std::function<void()> closure) override {
        auto* boxed = new std::function<void()>(std::move(closure));
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }

    bool on_ui_thread() const override { return std::this_thread::get_id() == ui_thread_; }

    Result<std::filesystem::path> app_data_dir() const override { return xdg_app_data_dir(builder_.context.identifier); }
    Result<std::filesystem::path> app_log_dir() const override { return xdg_app_log_dir(builder_.context.identifier); }
    const Context& context() const override { return builder_.context; }

    // ---- Windows ----
    Status create_window(WindowOptions options) override {
        return call([&]() -> Status { return make_window(std::move(options)); });
    }

    bool has_window(std::string_view label) override {
        return call([&] { return windows_.find(label) != windows_.end(); });
    }

    std::vector<std::string> window_labels() override {
        return call([&] {
            std::vector<std::string> out;
            for (auto& [label, _] : windows_) out.push_back(label);
            return out;
        });
    }

    Status eval(std::string_view label, std::string script) override {
        return with_window(label, [&](Window& w) -> Status {
            webkit_web_view_evaluate_javascript(w.view, script.c_str(), gssize(script.size()), nullptr, nullptr,
                                                nullptr, nullptr, nullptr);
            return {};
        });
    }

    Status set_ignore_cursor(std::string_view label, bool ignore) override {
        return with_window(label, [&](Window& w) -> Status {
            w.ignore_cursor = ignore;
            apply_input_shape(w);
            return {};
        });
    }

    Status set_content_protected(std::string_view label, bool) override {
        // X11 has no way to keep a window out of screen captures; accepted and ignored.
        return with_window(label, [](Window&) -> Status { return {}; });
    }

    Result<Rect> outer_rect(std::string_view label) override {
        return with_window(label, [&](Window& w) -> Result<Rect> {
            GdkWindow* gw = gtk_widget_get_window(w.window);
            if (!gw || !gtk_widget_get_mapped(w.window)) return inner(w);
            GdkRectangle r;
            gdk_window_get_frame_extents(gw, &r);
            const double s = scale(w);
            return Rect{px(r.x, s), px(r.y, s), px(r.width, s), px(r.height, s)};
        });
    }

    Result<Rect> inner_rect(std::string_view label) override {
        return with_window(label, [&](Window& w) -> Result<Rect> { return inner(w); });
    }

    Result<double> scale_factor(std::string_view label) override {
        return with_window(label, [&](Window& w) -> Result<double> { return scale(w); });
    }

    Status show(std::string_view label) override {
        return with_window(label, [](Window& w) -> Status {
            gtk_widget_show(w.window);
            return {};
        });
    }

    Status focus(std::string_view label) override {
        return with_window(label, [](Window& w) -> Status {
            gtk_window_present(GTK_WINDOW(w.window));
            return {};
        });
    }

    Status set_position(std::string_view label, int64_t x, int64_t y) override {
        return with_window(label, [&](Window& w) -> Status {
            const double s = scale(w);
            gtk_window_move(GTK_WINDOW(w.window), int(x / s), int(y / s));
            return {};
        });
    }

    Status set_size(std::string_view label, int64_t width, int64_t height) override {
        return with_window(label, [&](Window& w) -> Status {
            const double s = scale(w);
            const int lw = std::max(1, int(width / s)), lh = std::max(1, int(height / s));
            if (!w.resizable) fix_size(w, lw, lh);
            gtk_window_resize(GTK_WINDOW(w.window), lw, lh);
            return {};
        });
    }

    Status set_always_on_top(std::string_view label, bool on) override {
        return with_window(label, [&](Window& w) -> Status {
            gtk_window_set_keep_above(GTK_WINDOW(w.window), on);
            return {};
        });
    }

    Status toggle_devtools(std::string_view label) override {
        return with_window(label, [&](Window& w) -> Status {
            if (!inspector_allowed()) return {};
            WebKitWebInspector* inspector = webkit_web_view_get_inspector(w.view);
            // it has a view of its own only while it is open
            if (webkit_web_inspector_get_web_view(inspector)) webkit_web_inspector_close(inspector);
            else webkit_web_inspector_show(inspector);
            return {};
        });
    }

    Status destroy(std::string_view label) override {
        return with_window(label, [](Window& w) -> Status {
            gtk_widget_destroy(w.window);
            return {};
        });
    }

    Result<std::string> theme(std::string_view label) override {
        return with_window(label, [&](Window&) -> Result<std::string> { return current_theme(); });
    }
    Status repaint(std::string_view label) override {
        return with_window(label, [&](Window& w) -> Status {
            if (w.renews && !keep_trails() && !w.part) renew_in(w, kMovedMs);
            return {};
        });
    }

    Status show_part(std::string_view label, std::optional<Rect> part, uint32_t mark) override {
        return with_window(label, [&](Window& w) -> Status {
            if (!w.holder) return fail("window " + w.label + " is not transparent");
            if (part) w.part = GdkRectangle{int(part->x), int(part->y), int(std::max<int64_t>(2, part->w)), int(part->h)};
            else w.part.reset();
            w.parts_asked.push_back({mark, part_box(w)});
            if (w.parts_asked.size() > 8) w.parts_asked.erase(w.parts_asked.begin());
            if (w.renew_timer) g_source_remove(std::exchange(w.renew_timer, 0));
            if (!w.part) drop_picture(w);
            // the view's own copy is not shown while a fresh picture is
            const bool renew = w.renews && !keep_trails() && !w.picture;
            if (renew) w.renewed_at = g_get_monotonic_time();
            place_view(w, renew);
            // laid out now, not at the window's next frame: the page hears of its new size sooner
            if (gtk_widget_get_realized(w.window)) gtk_container_check_resize(GTK_CONTAINER(w.window));
            return {};
        });
    }

    void on_window_event(std::function<void(const WindowEvent&)> listener) override {
        call([&] { listener_ = std::move(listener); });
    }

    // ---- Monitors and the pointer ----
    Result<std::vector<Monitor>> monitors() override {
        return call([&]() -> Result<std::vector<Monitor>> {
            GdkDisplay* display = gdk_display_get_default();
            if (!display) return fail("no display");
            std::vector<Monitor> out;
            for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
                out.push_back(describe(gdk_display_get_monitor(display, i), i));
            return out;
        });
    }

    Result<std::optional<Monitor>> primary_monitor() override {
        return call([&]() -> Result<std::optional<Monitor>> {
            GdkDisplay* display = gdk_display_get_default();
            if (!display) return fail("no display");
            GdkMonitor* m = gdk_display_get_primary_monitor(display);
            if (!m) return std::optional<Monitor>();
            int index = 0;
            for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
                if (gdk_display_get_monitor(display, i) == m) index = i;
            return std::optional<Monitor>(describe(m, index));
        });
    }

    Result<Point> cursor_position() override {
        return call([&]() -> Result<Point> {
            GdkDisplay* display = gdk_display_get_default();
            GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
            GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
            if (!pointer) return fail("no pointer");
            int x = 0, y = 0;
            gdk_device_get_position(pointer, nullptr, &x, &y);
            GdkMonitor* m = gdk_display_get_monitor_at_point(display, x, y);
            const double s = m ? gdk_monitor_get_scale_factor(m) : 1;
            return Point{x * s, y * s};
        });
    }

    // ---- Events to pages ----
    Status emit(std::string event, Json payload) override {
        const auto script = event_delivery_script(event, payload);
        if (!script) return fail("event payload nested too deeply");
        return call([&]() -> Status {
            for (auto& [_, w] : windows_) run_script(*w, *script);
            return {};
        });
    }

    Status emit_to(std::string_view label, std::string event, Json payload) override {
        const auto script = event_delivery_script(event, payload);
        if (!script) return fail("event payload nested too deeply");
        return call([&]() -> Status {
            if (auto it = windows_.find(label); it != windows_.end()) run_script(*it->second, *script);
            return {};
        });
    }

    // ---- Tray ----
    Status create_tray(TrayOptions options) override {
        return call([&] { return trays_->create(std::move(options)); });
    }
    bool has_tray(std::string_view id) override {
        return call([&] { return trays_->has(id); });
    }
    Status set_tray_icon(std::string_view id, Rgba image) override {
        return call([&] { return trays_->set_icon(id, image); });
    }
    Status set_menu_item_text(std::string_view tray_id, std::string_view item_id, std::string text) override {
        return call([&] { return trays_->set_item_text(tray_id, item_id, std::move(text)); });
    }

private:
    template <class F>
    auto with_window(std::string_view label, F f) -> decltype(f(std::declval<Window&>())) {
        return call([&]() -> decltype(f(std::declval<Window&>())) {
            auto it = windows_.find(label);
            if (it == windows_.end()) return no_window(label);
            return f(*it->second);
        });
    }

    // A window the user may not resize still takes the program's sizes: the window manager is
    // told the one allowed size.
    static void fix_size(Window& w, int width, int height) {
        GdkGeometry g{};
        g.min_width = g.max_width = width;
        g.min_height = g.max_height = height;
        gtk_window_set_geometry_hints(GTK_WINDOW(w.window), nullptr, &g, GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    }

    // WebKitGTK 2.50 lays each update of a painted view over its own copy of the view instead of
    // replacing what was there (WebKit bug 319864), so on a transparent page whatever moves or shrinks leaves a trail
    // in that copy, and only a new view size makes the copy anew: the view is made one pixel
    // narrower, or wide again (the window keeps its size). Each renewal repaints the whole view,
    // so it comes soon only when something was painted clear of the place painted since the last
    // one (it moved: the trail lies on the desktop), and rarely while it changes in place; never
    // more often than ten times a second (a pet carried or falling moves every frame). With the
    // cast out a renewal costs little beside the pets' own frames, and at four a second a running
    // pet left copies of herself a hand apart.
    static constexpr guint kMovedMs = 50;
    static constexpr guint kStillMs = 2000;
    static constexpr guint kSpacingMs = 100;
    static constexpr int kSlackPx = 4;

    // Set to see, or measure, the view without renewals.
    static bool keep_trails() {
        static const bool keep = std::getenv("WF_KEEP_TRAILS") != nullptr;
        return keep;
    }

    void painted(Window& w, cairo_t* cr) {
        if (!w.renews || keep_trails() || w.part) return;
        GdkRectangle clip;
        if (!gdk_cairo_get_clip_rectangle(cr, &clip)) return;
        // A whole repaint is the renewal itself, or the window shown again: no trail comes of it.
        GtkWidget* v = GTK_WIDGET(w.view);
        if (clip.x <= 0 && clip.y <= 0 && clip.x + clip.width >= gtk_widget_get_allocated_width(v) &&
            clip.y + clip.height >= gtk_widget_get_allocated_height(v))
            return;
        const auto step = renewal_after(w.renew_timer ? std::optional(w.painted_area) : std::nullopt,
                                        {clip.x, clip.y, clip.width, clip.height}, kSlackPx);
        w.painted_area = step.painted;
        if (step.renewal == Renewal::Later) renew_in(w, kStillMs);
        if (step.renewal == Renewal::Soon) renew_in(w, kMovedMs);
    }

    bool snapshots(const Window& w) const { return part_snapshots() && w.renews && !keep_trails() && w.part; }

    static void drop_picture(Window& w) {
        if (w.picture) cairo_surface_destroy(std::exchange(w.picture, nullptr));
    }

    static void drop_kept(Window& w) {
        if (w.kept) cairo_surface_destroy(std::exchange(w.kept, nullptr));
    }

    // Marks: after each new size the view shows the oldest answer of the page it waits for (a
    // picture painted for an earlier part, in the wrong place) or an empty copy until the page's
    // whole picture arrives. Each part the page asks for is painted with its mark in the view's
    // top left pixel; the view's copy is taken only when it holds that part's picture or a later
    // one, and the window shows the last whole picture taken, where it was drawn (so all of it,
    // also where the view has moved off it), never the view itself. The mark's pixel is never
    // shown.
    // The mark of the last part asked; 0: the page paints none.
    static uint32_t mark_asked(const Window& w) { return w.parts_asked.empty() ? 0 : w.parts_asked.back().mark; }

    bool marks_on(const Window& w) const { return mark_asked(w) && w.renews && !keep_trails() && !snapshots(w); }

    // Where the view lies in the window now (logical): at its part's corner, at its own size.
    static GdkRectangle view_at(const Window& w) {
        GtkWidget* v = GTK_WIDGET(w.view);
        const GdkRectangle r = part_rect(w);
        return {r.x, r.y, gtk_widget_get_allocated_width(v), gtk_widget_get_allocated_height(v)};
    }

    // Whether the view has been laid out where and at the size it was last placed: until then its
    // copy, whatever its mark, is of the size before and is drawn where the view was.
    static bool view_settled(const Window& w) {
        GtkWidget* v = GTK_WIDGET(w.view);
        GtkAllocation a;
        gtk_widget_get_allocation(v, &a);
        GtkRequisition size;  // what the layout gives it
        gtk_widget_get_preferred_size(v, &size, nullptr);
        const PaintBox p = part_box(w);
        return a.x == p.x && a.y == p.y && a.width == size.width && a.height == size.height;
    }

    // The part the page shows now (the whole window without one), logical.
    static GdkRectangle part_rect(const Window& w) { return w.part.value_or(GdkRectangle{0, 0, w.width, w.height}); }
    static PaintBox part_box(const Window& w) {
        const GdkRectangle r = part_rect(w);
        return {r.x, r.y, r.width, r.height};
    }

    // From the window's draw, in its coordinates, over what it has just cleared.
    void paint_marked(Window& w, cairo_t* cr) {
        if (!marks_on(w)) return;
        GtkWidget* v = GTK_WIDGET(w.view);
        const auto draw_view = GTK_WIDGET_GET_CLASS(v)->draw;
        const int s = std::max(1, gtk_widget_get_scale_factor(v));
        const GdkRectangle at = view_at(w);
        if (w.kept && (cairo_image_surface_get_width(w.kept) != w.width * s || cairo_image_surface_get_height(w.kept) != w.height * s))
            drop_kept(w);
        GdkRectangle clip{0, 0, w.width, w.height};
        gdk_cairo_get_clip_rectangle(cr, &clip);
        GdkRectangle redo{};
        if (!w.kept || !same_rect(at, w.kept_at)) redo = at;
        else if (!gdk_rectangle_intersect(&clip, &at, &redo)) redo = {};
        if (redo.width > 0 && redo.height > 0) {
            const uint32_t mark = mark_shown(v, draw_view, s);
            // a picture of an earlier part stands where that part was, not where the view is now
            if (view_settled(w) && part_mark_current(mark, w.kept_mark, mark_asked(w), w.kept != nullptr) &&
                (mark == mark_asked(w) || part_picture_fits(w.parts_asked, mark, part_box(w)))) {
                if (!w.kept) {
                    w.kept = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, w.width) * s, std::max(1, w.height) * s);
                    cairo_surface_set_device_scale(w.kept, s, s);
                    w.kept_at = at;
                }
                cairo_t* kc = cairo_create(w.kept);
                cairo_set_operator(kc, CAIRO_OPERATOR_CLEAR);
                if (!same_rect(at, w.kept_at)) {
                    // the view moved or was made anew at another size: the picture where it was
                    // goes, on the screen too where this draw does not reach (the next draws it)
                    const GdkRectangle& old = w.kept_at;
                    cairo_rectangle(kc, old.x, old.y, old.width, old.height);
                    cairo_fill(kc);
                    GdkRectangle in{};
                    if (!gdk_rectangle_intersect(&clip, &old, &in) || !same_rect(in, old))
                        gtk_widget_queue_draw_area(w.window, old.x, old.y, old.width, old.height);
                }
                cairo_rectangle(kc, redo.x, redo.y, redo.width, redo.height);
                cairo_clip(kc);
                cairo_paint(kc);
                cairo_set_operator(kc, CAIRO_OPERATOR_OVER);
                cairo_translate(kc, at.x, at.y);
                draw_view(v, kc);
                cairo_reset_clip(kc);
                cairo_set_operator(kc, CAIRO_OPERATOR_CLEAR);
                cairo_rectangle(kc, 0, 0, 1, 1);
                cairo_fill(kc);
                cairo_destroy(kc);
                w.kept_mark = mark;
                w.kept_at = at;
            }
        }
        if (!w.kept) return;
        cairo_set_source_surface(cr, w.kept, 0, 0);
        cairo_paint(cr);
    }

    // Whatever of the window is to be drawn anew, its draw may take the view's new picture at a
    // new place: it then shows all of it and clears the old place in the same draw, so the picture
    // is never shown at both (a carried pet seen twice, a body apart) nor cut where the view's
    // update ended (half of her).
    static void widen_invalid(GdkWindow* gw, cairo_region_t* region) {
        auto* w = static_cast<Window*>(g_object_get_data(G_OBJECT(gw), "wf-window"));
        if (!w || !g_app || !g_app->marks_on(*w) || !w->kept) return;
        const GdkRectangle at = view_at(*w);
        if (same_rect(at, w->kept_at) || cairo_region_contains_rectangle(region, &at) == CAIRO_REGION_OVERLAP_OUT) return;
        cairo_region_union_rectangle(region, &w->kept_at);
        cairo_region_union_rectangle(region, &at);
        if (w->part) draw_soon(gw);
    }

    // The picture awaited may have come: the window is drawn as soon as the loop is free, not at
    // its next frame, some 8 ms later on average (the frame shown is that much fresher). Only for a
    // part: the whole window drawn more than once a frame cost the cast more than it showed.
    static void draw_soon(GdkWindow* gw) {
        if (g_object_get_data(G_OBJECT(gw), "wf-draw-soon")) return;
        g_object_set_data(G_OBJECT(gw), "wf-draw-soon", gw);
        g_idle_add_full(G_PRIORITY_HIGH, [](gpointer d) -> gboolean {
            auto* gw = static_cast<GdkWindow*>(d);
            if (!gdk_window_is_destroyed(gw)) {
                g_object_set_data(G_OBJECT(gw), "wf-draw-soon", nullptr);
                G_GNUC_BEGIN_IGNORE_DEPRECATIONS
                gdk_window_process_updates(gw, TRUE);
                G_GNUC_END_IGNORE_DEPRECATIONS
            }
            return G_SOURCE_REMOVE;
        }, g_object_ref(gw), g_object_unref);
    }

    // The mark in the view's copy: its top left pixel (0: none, or not painted afresh).
    static uint32_t mark_shown(GtkWidget* v, gboolean (*draw_view)(GtkWidget*, cairo_t*), int s) {
        cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, s, s);
        cairo_surface_set_device_scale(probe, s, s);
        cairo_t* pc = cairo_create(probe);
        cairo_rectangle(pc, 0, 0, 1, 1);
        cairo_clip(pc);
        draw_view(v, pc);
        cairo_destroy(pc);
        cairo_surface_flush(probe);
        uint32_t px = 0;
        std::memcpy(&px, cairo_image_surface_get_data(probe), sizeof px);
        cairo_surface_destroy(probe);
        return part_mark_of(px);
    }

    static bool same_rect(const GdkRectangle& a, const GdkRectangle& b) {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    }


    // Snapshots: the view's copy of the page holds every update laid over the last, so the part
    // shows the last picture the page painted afresh, and each paint of the view (an update came)
    // asks for the next. Until the first comes the copy is shown, renewed as before.
    gboolean show_picture(Window& w, cairo_t* cr) {
        if (!snapshots(w)) return FALSE;
        if (!std::exchange(w.own_draw, false)) ask_picture(w);
        if (!w.picture) return FALSE;
        // painted for an earlier part: where it was on the screen
        cairo_set_source_surface(cr, w.picture, w.picture_part.x - w.part->x, w.picture_part.y - w.part->y);
        cairo_paint(cr);
        return TRUE;
    }

    void ask_picture(Window& w) {
        if (w.picture_asked) {
            w.picture_again = true;
            return;
        }
        w.picture_asked = true;
        webkit_web_view_get_snapshot(
            w.view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND, nullptr,
            [](GObject* view, GAsyncResult* result, gpointer d) {
                std::unique_ptr<std::string> label(static_cast<std::string*>(d));
                cairo_surface_t* picture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
                auto it = g_app ? g_app->windows_.find(*label) : decltype(g_app->windows_.end()){};
                if (!g_app || it == g_app->windows_.end() || it->second->view != WEBKIT_WEB_VIEW(view)) {
                    if (picture) cairo_surface_destroy(picture);
                    return;
                }
                g_app->took_picture(*it->second, picture);
            },
            new std::string(w.label));
    }

    // The page posts its part before it is painted, and both come on one channel: the last part
    // heard of is the one this picture was painted for.
    void took_picture(Window& w, cairo_surface_t* picture) {
        w.picture_asked = false;
        if (!snapshots(w)) {
            if (picture) cairo_surface_destroy(picture);
            return;
        }
        if (picture) {
            drop_picture(w);
            w.picture = picture;
            w.picture_part = *w.part;
            w.own_draw = true;
            gtk_widget_queue_draw(GTK_WIDGET(w.view));
        }
        if (std::exchange(w.picture_again, false)) ask_picture(w);
    }

    void renew_in(Window& w, guint ms) {
        const gint64 now = g_get_monotonic_time();
        const gint64 due = renewal_due(now, gint64(ms) * 1000, w.renewed_at, gint64(kSpacingMs) * 1000);
        if (w.renew_timer && w.renew_due <= due) return;
        if (w.renew_timer) g_source_remove(w.renew_timer);
        w.renew_due = due;
        w.renew_timer = g_timeout_add(guint((due - now + 999) / 1000), [](gpointer d) -> gboolean {
            auto& w = *static_cast<Window*>(d);
            w.renew_timer = 0;
            w.renewed_at = g_get_monotonic_time();
            g_app->place_view(w, true);
            return G_SOURCE_REMOVE;
        }, &w);
    }

    // A new size of the view is what makes its copy of the page anew (renew): it is up to five
    // pixels narrower, a size it has not had lately (renewal_narrowing). Only then does the view's
    // next paint wait for the page drawn at that size; moved at a size it has, it shows its old
    // picture at the new place until the page's next update (a still hoop seen aside).
    void place_view(Window& w, bool renew = false) {
        if (!w.holder) return;
        const GdkRectangle r = part_rect(w);
        GtkWidget* v = GTK_WIDGET(w.view);
        const int height = std::max(1, r.height);
        if (renew) {
            const ViewSize now{gtk_widget_get_allocated_width(v), gtk_widget_get_allocated_height(v)};
            w.narrowed = renewal_narrowing(r.width, height, now, w.sizes_asked, w.narrowed);
            w.sizes_asked.push_back({std::max(1, r.width - w.narrowed), height});
            if (w.sizes_asked.size() > 4) w.sizes_asked.erase(w.sizes_asked.begin());
        }
        const int width = std::max(1, r.width - w.narrowed);
        gtk_layout_move(GTK_LAYOUT(w.holder), v, r.x, r.y);
        gtk_widget_set_size_request(v, width, height);
    }

    static int64_t px(double logical, double scale) { return int64_t(logical * scale + (logical >= 0 ? 0.5 : -0.5)); }

    double scale(Window& w) const { return gtk_widget_get_scale_factor(w.window); }

    Rect inner(Window& w) {
        const double s = scale(w);
        int x = 0, y = 0, width = 0, height = 0;
        GdkWindow* gw = gtk_widget_get_window(w.window);
        if (gw && gtk_widget_get_mapped(w.window)) {
            gdk_window_get_origin(gw, &x, &y);
            width = gdk_window_get_width(gw);
            height = gdk_window_get_height(gw);
        } else {
            gtk_window_get_position(GTK_WINDOW(w.window), &x, &y);
            gtk_window_get_size(GTK_WINDOW(w.window), &width, &height);
        }
        return Rect{px(x, s), px(y, s), px(width, s), px(height, s)};
    }

    static Monitor describe(GdkMonitor* m, int index) {
        GdkRectangle geo, work;
        gdk_monitor_get_geometry(m, &geo);
        gdk_monitor_get_workarea(m, &work);
        const double s = gdk_monitor_get_scale_factor(m);
        const char* model = gdk_monitor_get_model(m);
        Monitor out;
        out.name = model && *model ? model : "monitor-" + std::to_string(index);
        out.rect = {px(geo.x, s), px(geo.y, s), px(geo.width, s), px(geo.height, s)};
        out.work = {px(work.x, s), px(work.y, s), px(work.width, s), px(work.height, s)};
        out.scale = s;
        return out;
    }

    static std::string current_theme() {
        GtkSettings* settings = gtk_settings_get_default();
        if (!settings) return "light";
        gboolean prefer_dark = FALSE;
        gchar* name = nullptr;
        g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name, nullptr);
        const bool dark = prefer_dark || theme_name_is_dark(name ? name : "");
        g_free(name);
        return dark ? "dark" : "light";
    }

    static void run_script(Window& w, const std::string& script) {
        webkit_web_view_evaluate_javascript(w.view, script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
    }

    void apply_input_shape(Window& w) {
        GdkWindow* gw = gtk_widget_get_window(w.window);
        if (!gw) return;  // applied on realize
        if (w.ignore_cursor) {
            cairo_region_t* empty = cairo_region_create();
            gdk_window_input_shape_combine_region(gw, empty, 0, 0);
            cairo_region_destroy(empty);
        } else {
            gdk_window_input_shape_combine_region(gw, nullptr, 0, 0);
        }
    }

    void raise(const WindowEvent& e) {
        if (listener_) listener_(e);
    }

    void set_answering(Window& w, bool answers) {
        if (w.silent == !answers) return;
        w.silent = !answers;
        std::cerr << "the web view of window " << w.label << (answers ? " answers again\n" : " does not answer\n");
        raise({answers ? WindowEvent::Kind::PageBack : WindowEvent::Kind::PageGone, w.label});
    }

    // The engine reports a page unresponsive only once something it sends waits on it (a click, a
    // load), so a hung page would keep the mouse until the user clicks it. Each window is asked a
    // trivial script every second; no answer for kSilentMs and its page counts as gone (long enough
    // that a page slowed by a loaded machine is not taken for a hung one).
    static constexpr gint64 kSilentMs = 10000;

    void ping_windows() {
        const gint64 now = g_get_monotonic_time();
        for (auto& [label, w] : windows_) {
            if (w->ping_sent) {
                if (now - w->ping_sent > kSilentMs * 1000) set_answering(*w, false);
                continue;
            }
            w->ping_sent = now;
            webkit_web_view_evaluate_javascript(
                w->view, "0", 1, nullptr, nullptr, nullptr,
                [](GObject* view, GAsyncResult* result, gpointer d) {
                    std::unique_ptr<std::string> label(static_cast<std::string*>(d));
                    GError* error = nullptr;
                    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
                    if (value) g_object_unref(value);
                    // A script cut off by a load or a dead process is no answer; the next ping tells.
                    const bool answered = !error;
                    if (error) g_error_free(error);
                    if (!g_app) return;
                    auto it = g_app->windows_.find(*label);
                    if (it == g_app->windows_.end() || it->second->view != WEBKIT_WEB_VIEW(view)) return;
                    it->second->ping_sent = 0;
                    if (answered) g_app->set_answering(*it->second, true);
                },
                new std::string(label));
        }
    }

    void ready() {
        RunEvent e{RunEvent::Kind::Ready, std::nullopt, false};
        on_run_event_(*this, e);
        if (builder_.setup) {
            if (auto s = builder_.setup(*this); !s) {
                std::cerr << "setup failed: " << s.error() << "\n";
                end_process(1);
            }
        }
        g_timeout_add(1000, [](gpointer) -> gboolean {
            g_app->ping_windows();
            return G_SOURCE_CONTINUE;
        }, nullptr);
        g_signal_connect(gtk_settings_get_default(), "notify::gtk-application-prefer-dark-theme",
                         G_CALLBACK(+[](GObject*, GParamSpec*, gpointer) { g_app->theme_changed(); }), nullptr);
        g_signal_connect(gtk_settings_get_default(), "notify::gtk-theme-name",
                         G_CALLBACK(+[](GObject*, GParamSpec*, gpointer) { g_app->theme_changed(); }), nullptr);
    }

    void theme_changed() {
        for (auto& [label, _] : windows_) raise({WindowEvent::Kind::ThemeChanged, label, 0, 0});
    }

    void request_exit(std::optional<int> code) {
        RunEvent e{RunEvent::Kind::ExitRequested, code, false};
        if (on_run_event_) on_run_event_(*this, e);
        if (!e.prevent_exit) end_process(code.value_or(0));
    }

    Status make_window(WindowOptions o);
    void on_configure(Window& w, GdkEventConfigure* e);
    // Raises Moved and Resized for what changed since the last report (physical pixels).
    void note_geometry(Window& w, int64_t x, int64_t y, int64_t width, int64_t height);
    void on_destroyed(GtkWidget* widget);
    void on_scheme_request(WebKitURISchemeRequest* request);
    void on_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply);

    Builder builder_;
    std::thread::id ui_thread_;
    std::atomic<bool> running_ = false;
    std::function<void(App&, RunEvent&)> on_run_event_;
    std::function<void(const WindowEvent&)> listener_;
    WebKitWebContext* web_context_ = nullptr;
    std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
    std::unique_ptr<Trays> trays_;
};

Status GtkApp::init() {
    // The software rasterizer shares each frame's tiles out among a thread per core unless told.
    // A pet's canvas is a few tiles: one thread draws them beside the page's script at less cost
    // than four that all wake and wait for every frame (sixteen pets 1.81-1.86 cores against
    // 2.01-2.04, measured with scripts/bench). Its web processes inherit this.
    if (software_gl()) g_setenv("LP_NUM_THREADS", "1", FALSE);
    // The script engine's young-generation timer asks for a young pass every fraction of a second
    // on a page that draws all the time, and a pass asked for by name is never made a full one.
    // Should a full collection early on leave the heap no smaller than it found it, the engine
    // stops timing full ones, and the pets' page then gains 15-20 MB a minute for as long as it
    // runs (about half of the runs). Without the timer each collection comes of what was
    // allocated, and is a full one when the old generation needs it.
    g_setenv("JSC_percentCPUPerMBForEdenTimer", "0", FALSE);
    // The engine lets its heap grow to three times what the last full collection left before the
    // next one (twice, on a machine with less than 16 GB), and every pet page makes garbage each
    // frame: the pets' page process then grew for minutes (2 GB to 2.9 GB with sixteen pets, eight
    // held 1.1 GB at minute 9), its memory mostly garbage. Grown by at most 30 %, it collects more
    // often and holds about what the pages keep.
    g_setenv("JSC_heapGrowthMaxIncrease", "0.3", FALSE);
    g_setenv("JSC_smallHeapGrowthFactor", "1.3", FALSE);
    g_setenv("JSC_mediumHeapGrowthFactor", "1.3", FALSE);
    auto data = app_data_dir();
    WebKitWebsiteDataManager* manager = nullptr;
    if (data) {
        const auto web = *data / "webview";
        manager = webkit_website_data_manager_new("base-data-directory", web.c_str(), "base-cache-directory",
                                                  (web / "cache").c_str(), nullptr);
    } else {
        // The program runs on without one: the pages then keep nothing from one run to the next.
        std::cerr << "running without a data folder: " << data.error() << std::endl;
        manager = webkit_website_data_manager_new_ephemeral();
    }
    // The engine's strict policy (a full collection, compiled code dropped) comes sooner than its
    // default, should a page's memory grow all the same.
    WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(pressure, kWebMemoryLimitMb);
    // On the painted path this process never draws with GL, yet the engine opens a GL display here
    // when the context is made; with software GL that loads the rasterizer and its compiler, ~45 MB
    // touched for nothing. No GL vendor is found while the context is made; the web processes,
    // started later, find theirs.
    const bool hide_gl = software_gl() && !composited_path() && !std::getenv(kGlVendors);
    if (hide_gl) g_setenv(kGlVendors, "/dev/null", TRUE);
    web_context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                                   "memory-pressure-settings", pressure, nullptr));
    if (hide_gl) g_unsetenv(kGlVendors);
    webkit_memory_pressure_settings_free(pressure);
    g_object_unref(manager);
    webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

    const std::string scheme(kScheme);
    webkit_web_context_register_uri_scheme(
        web_context_, scheme.c_str(),
        [](WebKitURISchemeRequest* request, gpointer) { g_app->on_scheme_request(request); }, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

    const char* runtime = g_get_user_runtime_dir();
    trays_ = std::make_unique<Trays>(std::filesystem::path(runtime) / builder_.context.identifier / "tray");
    if (builder_.context.assets) builder_.context.assets->setup(*this);
    return {};
}

Status GtkApp::make_window(WindowOptions o) {
    if (o.label.empty()) return fail("a window needs a label");
    if (windows_.contains(o.label)) return fail("a window labelled " + o.label + " already exists");
    auto w = std::make_unique<Window>();
    w->label = o.label;
    w->on_response = std::move(o.on_response);
    w->resizable = o.resizable;
    w->renews = o.transparent && !composited_path() && engine_blends();

    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* gwin = GTK_WINDOW(win);
    gtk_window_set_title(gwin, o.title.c_str());
    if (o.transparent) {
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(win))) gtk_widget_set_visual(win, rgba);
        gtk_widget_set_app_paintable(win, TRUE);
    }
    // X11 draws no shadow around an undecorated window, and hands the first click to an unfocused
    // one: `shadow` and `accept_first_mouse` need nothing here.
    gtk_window_set_decorated(gwin, o.decorations);
    gtk_window_set_keep_above(gwin, o.always_on_top);
    gtk_window_set_skip_taskbar_hint(gwin, o.skip_taskbar);
    gtk_window_set_skip_pager_hint(gwin, o.skip_taskbar);
    gtk_window_set_accept_focus(gwin, o.focusable);
    gtk_window_set_focus_on_map(gwin, o.focusable && o.focused);
    gtk_window_set_default_size(gwin, int(o.width), int(o.height));
    if (builder_.context.default_icon) {
        auto& icon = *builder_.context.default_icon;
        if (icon.width && icon.pixels.size() == size_t(icon.width) * icon.height * 4) {
            GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                         int(icon.width), int(icon.height), int(icon.width * 4),
                                                         nullptr, nullptr);
            GdkPixbuf* copy = gdk_pixbuf_copy(pixbuf);  // owns its pixels
            gtk_window_set_icon(gwin, copy);
            g_object_unref(copy);
            g_object_unref(pixbuf);
        }
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    add_script(content, page_api_script(o.label, w->renews), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
    for (auto& s : builder_.context.init_scripts) add_script(content, s, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
    if (!o.init_script.empty()) add_script(content, o.init_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName, nullptr);
    g_signal_connect(content, (std::string("script-message-with-reply-received::") + kHandlerName).c_str(),
                     G_CALLBACK(+[](WebKitUserContentManager* m, JSCValue* v, WebKitScriptMessageReply* r, gpointer)
                                    -> gboolean {
                                     g_app->on_message(m, v, r);
                                     return TRUE;
                                 }),
                     nullptr);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_webgl(settings, TRUE);
    webkit_settings_set_media_playback_requires_user_gesture(settings, !o.autoplay);
    webkit_settings_set_enable_developer_extras(settings, inspector_allowed());
    if (o.transparent)
        webkit_settings_set_hardware_acceleration_policy(settings, composited_path() ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                                                     : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies(
        "autoplay", o.autoplay ? WEBKIT_AUTOPLAY_ALLOW : WEBKIT_AUTOPLAY_DENY, nullptr);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                              "user-content-manager", content, "settings", settings,
                                              "website-policies", policies, nullptr));
    g_object_unref(policies);
    g_object_unref(settings);
    if (o.transparent) {
        GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(view, &clear);
    }
    if (o.transparent) {
        // The window is cleared where the view does not cover it. A layout asks no size of its
        // own for where its child is, so moving the view does not lay out the window anew.
        w->holder = gtk_layout_new(nullptr, nullptr);
        gtk_container_add(GTK_CONTAINER(win), w->holder);
        gtk_layout_put(GTK_LAYOUT(w->holder), GTK_WIDGET(view), 0, 0);
        gtk_widget_show(w->holder);
        g_signal_connect(win, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer d) -> gboolean {
                             cairo_save(cr);
                             cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
                             cairo_paint(cr);
                             cairo_restore(cr);
                             g_app->paint_marked(*static_cast<Window*>(d), cr);
                             return FALSE;
                         }),
                         w.get());
    } else {
        gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view));
    }
    w->window = win;
    w->width = int(o.width);
    w->height = int(o.height);
    if (!o.resizable) fix_size(*w, int(o.width), int(o.height));
    gtk_window_move(gwin, int(o.x), int(o.y));
    w->view = view;
    w->content = content;  // the view holds it; this reference is released with the window
    place_view(*w);

    Window* raw = w.get();
    g_signal_connect(win, "configure-event", G_CALLBACK(+[](GtkWidget*, GdkEventConfigure* e, gpointer d) -> gboolean {
                         g_app->on_configure(*static_cast<Window*>(d), e);
                         return FALSE;
                     }),
                     raw);
    g_signal_connect(win, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer d) {
                         auto& w = *static_cast<Window*>(d);
                         // With no background of its own, a newly mapped window starts as a copy of
                         // what lies under it, opaque, until the first paint: a whole-screen flash on
                         // a compositor. A clear pixel of its own starts it see-through.
                         if (w.holder) {
                             GdkWindow* gw = gtk_widget_get_window(widget);
                             start_clear(gw);
                             g_object_set_data(G_OBJECT(gw), "wf-window", &w);
                             gdk_window_set_invalidate_handler(gw, &GtkApp::widen_invalid);
                         }
                         g_app->apply_input_shape(w);
                     }),
                     raw);
    // A reparenting window manager copies the client's input shape to its frame only when told of
    // a change, so the shape is set again once the window is mapped.
    g_signal_connect(win, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer d) -> gboolean {
                         auto& w = *static_cast<Window*>(d);
                         if (w.ignore_cursor) g_app->apply_input_shape(w);
                         // No configure event follows a map that changed nothing; report the start.
                         const Rect r = g_app->inner(w);
                         g_app->note_geometry(w, r.x, r.y, r.w, r.h);
                         return FALSE;
                     }),
                     raw);
    g_signal_connect(win, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer) { g_app->on_destroyed(widget); }),
                     nullptr);
    g_signal_connect(view, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer d) -> gboolean {
                         g_app->painted(*static_cast<Window*>(d), cr);
                         if (g_app->marks_on(*static_cast<Window*>(d))) return TRUE;
                         return g_app->show_picture(*static_cast<Window*>(d), cr);
                     }),
                     raw);
    g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), &raw->label);
    // The engine's own menu (Back, Reload, Open Frame in New Window) belongs to no window of this
    // program. A page's script can refuse it only where it has run: a frame whose new document has
    // not run it yet, or a page that never does, let it through.
    g_signal_connect(view, "context-menu",
                     G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer)
                                    -> gboolean { return TRUE; }),
                     nullptr);
    // A page whose web process died would stay blank for good; it is loaded again.
    g_signal_connect(view, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView* v, WebKitWebProcessTerminationReason reason, gpointer d) {
                         g_app->raise({WindowEvent::Kind::PageGone, static_cast<Window*>(d)->label});
                         if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
                         std::cerr << "the web view of window " << static_cast<Window*>(d)->label << " "
                                   << (reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "ran out of memory")
                                   << "; loading it again\n";
                         webkit_web_view_reload(v);
                     }),
                     raw);
    g_signal_connect(view, "notify::is-web-process-responsive",
                     G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, gpointer d) {
                         g_app->set_answering(*static_cast<Window*>(d),
                                              webkit_web_view_get_is_web_process_responsive(v));
                     }),
                     raw);
    windows_.emplace(o.label, std::move(w));

    const std::string uri = std::string(kOrigin) + "/" + (o.page.starts_with("/") ? o.page.substr(1) : o.page);
    webkit_web_view_load_uri(view, uri.c_str());
    gtk_widget_show(GTK_WIDGET(view));
    gtk_widget_realize(win);
    if (o.visible) {
        gtk_widget_show(win);
        if (o.focused && o.focusable) gtk_window_present(gwin);
    }
    return {};
}

void GtkApp::on_configure(Window& w, GdkEventConfigure* e) {
    if (e->width != w.width || e->height != w.height) {
        w.width = e->width;
        w.height = e->height;
        if (!w.part) place_view(w);
    }
    const double s = scale(w);
    note_geometry(w, px(e->x, s), px(e->y, s), px(e->width, s), px(e->height, s));
}

void GtkApp::note_geometry(Window& w, int64_t x, int64_t y, int64_t width, int64_t height) {
    const bool moved = !w.known || x != w.x || y != w.y;
    const bool resized = !w.known || width != w.w || height != w.h;
    w.known = true;
    w.x = x, w.y = y, w.w = width, w.h = height;
    if (moved) raise({WindowEvent::Kind::Moved, w.label, x, y});
    if (resized) raise({WindowEvent::Kind::Resized, w.label, width, height});
}

void GtkApp::on_destroyed(GtkWidget* widget) {
    auto it = std::find_if(windows_.begin(), windows_.end(), [&](auto& kv) { return kv.second->window == widget; });
    if (it == windows_.end()) return;
    std::unique_ptr<Window> gone = std::move(it->second);
    windows_.erase(it);
    if (GdkWindow* gw = gtk_widget_get_window(widget)) g_object_set_data(G_OBJECT(gw), "wf-window", nullptr);
    if (gone->renew_timer) g_source_remove(gone->renew_timer);
    drop_picture(*gone);
    drop_kept(*gone);
    g_signal_handlers_disconnect_by_data(gone->content, nullptr);
    webkit_user_content_manager_unregister_script_message_handler(gone->content, kHandlerName);
    g_object_unref(gone->content);
    raise({WindowEvent::Kind::Destroyed, gone->label, 0, 0});
    if (windows_.empty()) request_exit(std::nullopt);
}

void GtkApp::on_scheme_request(WebKitURISchemeRequest* request) {
    // Only the one origin is served; anything else under the scheme is not found.
    const std::string uri = webkit_uri_scheme_request_get_uri(request);
    std::string path = "/";
    if (own_origin(uri))
        path = uri.substr(kOrigin.size());
    else
        path = "\x01";  // a key no provider has
    if (path.empty() || path[0] != '/') path = "/" + path;
    std::function<void(Headers&)> hook;
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    for (auto& [_, w] : windows_)
        if (w->view == view) hook = w->on_response;
    Response r = serve(builder_.context, path, hook);

    auto* body = new std::vector<uint8_t>(std::move(r.body));
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                               [](gpointer d) { delete static_cast<std::vector<uint8_t>*>(d); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, guint(r.status), r.status == 200 ? "OK" : "Not Found");
    webkit_uri_scheme_response_set_content_type(response, r.mime.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (auto& [name, value] : r.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

void GtkApp::on_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply) {
    std::string label;
    for (auto& [l, w] : windows_)
        if (w->content == manager) label = l;
    JSCContext* js = jsc_value_get_context(value);
    g_object_ref(js);
    webkit_script_message_reply_ref(reply);
    // Answers exactly once, from any thread; the reply itself is handed over on the UI thread.
    auto answer = [this, js, reply](CommandReply r) {
        Json out = r ? Json{{"ok", true}, {"value", *r}} : Json{{"ok", false}, {"error", r.error()}};
        std::string text = out.dump(-1, ' ', false, Json::error_handler_t::replace);
        auto finish = [js, reply, text] {
            JSCValue* v = jsc_value_new_string(js, text.c_str());
            webkit_script_message_reply_return_value(reply, v);
            g_object_unref(v);
            webkit_script_message_reply_unref(reply);
            g_object_unref(js);
        };
        if (on_ui_thread()) finish();
        else post(finish);
    };

    Invocation inv;
    inv.label = label;
    inv.reply = answer;
    gchar* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
    std::optional<Json> message = text ? read_command_message(text) : std::nullopt;
    g_free(text);
    if (label.empty()) return answer(fail("the calling window is gone"));
    if (!message) return answer(fail("malformed command message"));
    inv.command = (*message)["cmd"].get<std::string>();
    if (auto args = message->find("args"); args != message->end()) inv.args = std::move(*args);
    else inv.args = Json::object();
    route_invoke(*this, builder_.invoke, std::move(inv));
}

}  // namespace

}  // namespace shell::gtk

namespace shell {

Result<std::shared_ptr<App>> build(Builder builder) {
    if (gtk::g_app) return fail("the application is already built");
    gdk_set_allowed_backends("x11");
    gtk::start_own_session_bus();
    // The toolkit probes GL at start to choose its visuals, loading the GL driver (and with software
    // GL its compiler, ~45 MB) into a process that draws without GL on the painted path. It reads the
    // switch once, at start; the programs this one starts do not inherit it.
    const bool no_gl = !gtk::composited_path() && !std::getenv("GDK_GL");
    if (no_gl) g_setenv("GDK_GL", "disable", TRUE);
    const bool opened = gtk_init_check(nullptr, nullptr);
    if (no_gl) g_unsetenv("GDK_GL");
    if (!opened) return fail("cannot open the X display");
    auto app = std::make_shared<gtk::GtkApp>(std::move(builder));
    gtk::g_app = app.get();
    if (auto s = app->init(); !s) {
        gtk::g_app = nullptr;
        return fail(s.error());
    }
    // The loop never returns and the process ends without static destruction: the app is never freed.
    new std::shared_ptr<gtk::GtkApp>(app);
    return std::shared_ptr<App>(app);
}

}  // namespace shell
