/*
 * Keeps windows, trays and monitors as records in memory, so a test can script the answers and
 * read back what the program asked for. build makes the app and notes it for last_app; a test then
 * calls start for the program's setup and run_pending for posted work, or run does both in a loop.
 * invoke and request pass page commands and fetches through the shared route_invoke and serve. One
 * non-recursive mutex guards the records, and the program's callbacks run with it released, since
 * they may call straight back into the app.
 */
#include "fake_shell.h"

#include <algorithm>
#include <cstdlib>

namespace shell::fake {

namespace {

std::mutex g_build_mutex;
std::optional<std::string> g_fail_next;
// Weak, so noting the app does not keep it alive: last_app gives null once its owners have let it
// go.
std::weak_ptr<FakeApp> g_last;

// An unexpected converts to Status and to Result of whatever type, so one helper serves every
// lookup.
std::unexpected<std::string> no_window(std::string_view label) {
    return fail("window " + std::string(label) + " not found");
}

}  // namespace

void fail_next_build(std::string text) {
    std::lock_guard lock(g_build_mutex);
    g_fail_next = std::move(text);
}

std::shared_ptr<FakeApp> last_app() {
    std::lock_guard lock(g_build_mutex);
    return g_last.lock();
}

FakeApp::FakeApp(Builder builder) : builder_(std::move(builder)), ui_thread_(std::this_thread::get_id()) {
    // Pushed first, so it is the primary monitor while primary_index keeps its default of 0.
    monitor_list.push_back({"fake-0", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0});
}

// Never returns. The callback sees Ready before the setup hook runs, and a failed setup ends the
// process with code 1. Call it on the thread that built the app, or posted closures will find
// on_ui_thread false.
void FakeApp::run(std::function<void(App&, RunEvent&)> on_run_event) {
    RunEvent ready{RunEvent::Kind::Ready, std::nullopt, false};
    on_run_event(*this, ready);
    auto s = start();
    if (!s) std::_Exit(1);
    for (;;) {
        run_pending();
        std::optional<int> code;
        {
            std::lock_guard lock(mutex_);
            code = exit_code;
        }
        // _Exit skips static destructors and atexit handlers. A refused code stays in exit_code,
        // so it is offered again on the next turn.
        if (code && offer_exit(on_run_event, code)) std::_Exit(*code);
        std::this_thread::yield();
    }
}

// Only notes the code, for run to offer on its next turn; a second call before that replaces the
// first.
void FakeApp::exit(int code) {
    std::lock_guard lock(mutex_);
    exit_code = code;
}

void FakeApp::post(std::function<void()> closure) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(closure));
}

bool FakeApp::on_ui_thread() const { return std::this_thread::get_id() == ui_thread_; }

Result<std::filesystem::path> FakeApp::app_data_dir() const {
    std::lock_guard lock(mutex_);
    if (data_dir.empty()) return fail("no app data folder");
    return data_dir;
}

Result<std::filesystem::path> FakeApp::app_log_dir() const {
    std::lock_guard lock(mutex_);
    if (log_dir.empty()) return fail("no app log folder");
    return log_dir;
}

// Takes no lock itself: the caller must already hold mutex_, and locking it again here would be
// undefined behaviour.
bool FakeApp::failing(std::string_view label) const {
    return std::find(failing_labels.begin(), failing_labels.end(), label) != failing_labels.end();
}

Status FakeApp::create_window(WindowOptions options) {
    std::lock_guard lock(mutex_);
    if (failing(options.label)) return fail("cannot create window " + options.label);
    if (windows.contains(options.label)) return fail("a window labelled " + options.label + " already exists");
    double scale = 1;
    for (auto& m : monitor_list) {
        // The options are in logical units and the monitors in physical ones, so the monitor is
        // divided by its scale. One 2880 wide at x 0 with scale 1.5 covers logical 0 up to, not
        // including, 1920. The first match wins; a window whose corner is on no monitor keeps
        // scale 1.
        double lx = m.rect.x / m.scale, ly = m.rect.y / m.scale;
        if (options.x >= lx && options.y >= ly && options.x < lx + m.rect.w / m.scale &&
            options.y < ly + m.rect.h / m.scale) {
            scale = m.scale;
            break;
        }
    }
    FakeWindow w;
    w.scale = scale;
    // Back to physical, dropping fractions: at scale 1.5, x 100 and width 800 become 150 and 1200.
    w.inner = {int64_t(options.x * scale), int64_t(options.y * scale), int64_t(options.width * scale),
               int64_t(options.height * scale)};
    w.outer = w.inner;
    w.visible = options.visible;
    w.focused = options.focused;
    w.options = std::move(options);
    // options has been moved from by now, so the key is copied out of w, before w is moved in
    // turn.
    std::string label = w.options.label;
    windows.emplace(label, std::move(w));
    return {};
}

bool FakeApp::has_window(std::string_view label) {
    std::lock_guard lock(mutex_);
    return windows.find(label) != windows.end();
}

std::vector<std::string> FakeApp::window_labels() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    // The map is ordered, so labels come out sorted, not in order of creation.
    for (auto& [label, _] : windows) out.push_back(label);
    return out;
}

Status FakeApp::eval(std::string_view label, std::string script) {
    std::lock_guard lock(mutex_);
    auto it = windows.find(label);
    if (it == windows.end()) return no_window(label);
    // Checked after the lookup: a missing window is reported as such even when its label is set to
    // fail. Nothing is recorded on failure.
    if (failing(label)) return fail("eval failed");
    it->second.scripts.push_back(std::move(script));
    return {};
}

Status FakeApp::set_ignore_cursor(std::string_view label, bool ignore) {
    std::lock_guard lock(mutex_);
    auto it = windows.find(label);
    if (it == windows.end()) return no_window(label);
    if (failing(label)) return fail("pass-through failed");
    it->second.ignore_cursor = ignore;
    // Repeats are kept too, so a test can tell a redundant switch from none.
    it->second.ignore_history.push_back(ignore);
    return {};
}

Status FakeApp::set_content_protected(std::string_view label, bool on) {
    std::lock_guard lock(mutex_);
    auto it = windows.find(label);
    if (it == windows.end()) return no_window(label);
    it->second.content_protected = on;
    return {};
}

Result<Rect> FakeApp::outer_rect(std::string_view label) {
    std::lock_guard lock(mutex_);
    auto it = windows.find(label);
    if (it == windows.end()) return no_window(label);
    return it->second.outer;
}

Result<Rect> FakeApp::inner_rect(std::string_view label) {
    std::lock_guard lock(mutex_);
    auto it = windows.find(label);
    if (it == windows.end()) return no_window(label);
    return it->second.inner;
}

Result<double> FakeApp::scale_factor(std::string_view label) {
    std::lock_guard lock(mutex_);
    auto it = windows.find(label);
    if (it == windows.end()) return no_window(label);
    return it->second.scale;
}

Status FakeApp::show(std::string_view label) {
    std::lock_guard lock(mutex_);
    auto it = windows.find(label);
    if (it == windows.end()) return no_window(label);
    it->second.visible = true;
    return {};
}

Status FakeApp::focus(std::string_view label) {
    std::lock_guard lock(mutex_);
    auto it = windows.find(label);
    if (it == windows.end()) return no_window(label);
    // Other windows keep their own flag, so more than one may read as focused.
    it->second.focused = true;
    return {};
}

Status FakeApp::set_position(std::string_view label, int64_t x, int64_t y) {
    std::lock_guard lock(mutex_);
    auto it = windows.find(label);
    if (it == windows.end()) return no_window(label);
    // Inner and outer move together, since the fake draws no frame; a difference a test had set
    // between them is lost here.
    it->second.inner.x = it->second.outer.x = x;
    it->second.inner.y = it->second.outer.y = y;
    return {};
}

Status FakeApp::set_size(std::string_view label, int64_t w, int64_t h) {
    std::lock_guard lock(mutex_);
    auto it = windows.find(label);
    if (it == windows.end()) return no_window(label);
    it->second.inner.w = it->second.outer.w = w;
    it->second.inner.h = it->second.outer.h = h;
    return {};
}

Status FakeApp::set_always_on_top(std::string_view label, bool on) {
    std::lock_guard lock(mutex_);
    auto it = windows.find(label);
    if (it == windows.end()) return no_window(label);
    it->second.options.always_on_top = on;
    return {};
}

Status FakeApp::toggle_devtools(std::string_view label) {
    std::lock_guard lock(mutex_);
    if (!windows.contains(label)) return no_window(label);
    devtools_toggled.emplace_back(label);
    return {};
}

// Erases the window with its recorded scripts and history, so a test must read those first; only
// the label stays, in destroyed. No window event is raised: a test that wants one calls raise.
Status FakeApp::destroy(std::string_view label) {
    std::lock_guard lock(mutex_);
    auto it = windows.find(label);
    if (it == windows.end()) return no_window(label);
    windows.erase(it);
    destroyed.emplace_back(label);
    return {};
}

Status FakeApp::repaint(std::string_view label) {
    std::lock_guard lock(mutex_);
    if (!windows.contains(label)) return no_window(label);
    repainted.emplace_back(label);
    return {};
}

Status FakeApp::show_part(std::string_view label, std::optional<Rect> part, uint32_t mark) {
    std::lock_guard lock(mutex_);
    if (!windows.contains(label)) return no_window(label);
    parts.emplace_back(label, part);
    // Pushed together with parts under one lock, so the same index in both lists is the same call.
    marks.push_back(mark);
    return {};
}

Result<std::string> FakeApp::theme(std::string_view label) {
    std::lock_guard lock(mutex_);
    auto it = windows.find(label);
    if (it == windows.end()) return no_window(label);
    return it->second.theme;
}

void FakeApp::on_window_event(std::function<void(const WindowEvent&)> listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

void FakeApp::raise(const WindowEvent& event) {
    std::function<void(const WindowEvent&)> listener;
    {
        std::lock_guard lock(mutex_);
        // Copied so the lock can be released before the call: a listener that asks the app for
        // anything locks mutex_ again.
        listener = listener_;
    }
    if (listener) listener(event);
}

Result<std::vector<Monitor>> FakeApp::monitors() {
    std::lock_guard lock(mutex_);
    if (monitors_fail) return fail("monitors cannot be read");
    return monitor_list;
}

Result<std::optional<Monitor>> FakeApp::primary_monitor() {
    std::lock_guard lock(mutex_);
    if (monitors_fail) return fail("monitors cannot be read");
    // No primary monitor is a successful, empty answer, unlike monitors_fail; an index past the
    // list counts as none.
    if (!primary_index || *primary_index >= monitor_list.size()) return std::optional<Monitor>();
    return std::optional<Monitor>(monitor_list[*primary_index]);
}

Result<Point> FakeApp::cursor_position() {
    std::lock_guard lock(mutex_);
    return cursor;
}

Status FakeApp::emit(std::string event, Json payload) {
    std::lock_guard lock(mutex_);
    emitted.push_back({"", std::move(event), std::move(payload)});
    return {};
}

// Records the event without looking up the label, so emitting to a window that does not exist
// succeeds as well.
Status FakeApp::emit_to(std::string_view label, std::string event, Json payload) {
    std::lock_guard lock(mutex_);
    emitted.push_back({std::string(label), std::move(event), std::move(payload)});
    return {};
}

Status FakeApp::create_tray(TrayOptions options) {
    std::lock_guard lock(mutex_);
    if (trays.contains(options.id)) return fail("tray icon " + options.id + " already exists");
    FakeTray t;
    // Copied before options is moved into the record, so the starting image, if there is one, is
    // the first entry of icons.
    if (options.icon) t.icons.push_back(*options.icon);
    t.options = std::move(options);
    std::string id = t.options.id;
    trays.emplace(id, std::move(t));
    return {};
}

bool FakeApp::has_tray(std::string_view id) {
    std::lock_guard lock(mutex_);
    return trays.find(id) != trays.end();
}

Status FakeApp::set_tray_icon(std::string_view id, Rgba image) {
    std::lock_guard lock(mutex_);
    auto it = trays.find(id);
    if (it == trays.end()) return fail("no tray icon " + std::string(id));
    // Four bytes per pixel: a 16 by 16 image must hold exactly 1024. The cast makes the product
    // size_t, so a large image does not wrap in a narrower type.
    if (image.pixels.size() != size_t(image.width) * image.height * 4) return fail("bad picture size");
    it->second.icons.push_back(std::move(image));
    return {};
}

Status FakeApp::set_menu_item_text(std::string_view tray_id, std::string_view item_id, std::string text) {
    std::lock_guard lock(mutex_);
    auto it = trays.find(tray_id);
    if (it == trays.end()) return fail("no tray icon " + std::string(tray_id));
    // The item id is not checked against the tray's menu; an unknown one simply gains an entry.
    it->second.item_texts[std::string(item_id)] = std::move(text);
    return {};
}

Status FakeApp::start() {
    if (!builder_.setup) return {};
    return builder_.setup(*this);
}

// Runs closures on the calling thread, oldest first, until the queue is empty. Those posted
// meanwhile run in the same call, so a closure that always posts itself again keeps it from
// returning.
size_t FakeApp::run_pending() {
    size_t ran = 0;
    for (;;) {
        std::function<void()> next;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) return ran;
            // Taken out of the queue under the lock but run after it, because next may call post.
            next = std::move(queue_.front());
            queue_.pop_front();
        }
        next();
        ++ran;
    }
}

CommandReply FakeApp::invoke(std::string label, std::string command, Json args) {
    std::optional<CommandReply> answer;
    int answers = 0;
    // The reply refers to locals of this call, so the handler must answer before route_invoke
    // returns. The first answer is kept and later ones are only counted.
    Invocation inv{std::move(command), std::move(args), std::move(label), [&](CommandReply r) {
                       ++answers;
                       if (!answer) answer = std::move(r);
                   }};
    route_invoke(*this, builder_.invoke, std::move(inv));
    // Holds the program to exactly one answer: none, or two, turns into a failure that names the
    // count. It also ensures answer is set before it is read below.
    if (answers != 1) return fail("fake shell: the command was answered " + std::to_string(answers) + " times");
    return *answer;
}

Response FakeApp::request(std::string_view label, std::string_view path) {
    std::function<void(Headers&)> hook;
    {
        std::lock_guard lock(mutex_);
        auto it = windows.find(label);
        // An unknown label is no error: the path is served without a response hook.
        if (it != windows.end()) hook = it->second.options.on_response;
    }
    return serve(builder_.context, path, hook);
}

bool FakeApp::offer_exit(const std::function<void(App&, RunEvent&)>& on_run_event, std::optional<int> code) {
    RunEvent e{RunEvent::Kind::ExitRequested, code, false};
    on_run_event(*this, e);
    // The callback refuses by setting prevent_exit on the event it was given; left alone, the exit
    // goes through.
    return !e.prevent_exit;
}

// An unknown tray or one without a handler is ignored silently. The item id goes to the handler
// unchecked.
void FakeApp::click_tray(std::string_view tray_id, std::string item_id) {
    std::function<void(const std::string&)> handler;
    {
        std::lock_guard lock(mutex_);
        auto it = trays.find(tray_id);
        if (it == trays.end()) return;
        handler = it->second.options.on_menu;
    }
    if (handler) handler(item_id);
}

}  // namespace shell::fake

namespace shell {

// A text left by fail_next_build is used up here, before an app is made, so the next call succeeds
// and last_app still gives the earlier one.
Result<std::shared_ptr<App>> build(Builder builder) {
    {
        std::lock_guard lock(fake::g_build_mutex);
        if (fake::g_fail_next) {
            std::string text = std::move(*fake::g_fail_next);
            fake::g_fail_next.reset();
            return fail(text);
        }
    }
    auto app = std::make_shared<fake::FakeApp>(std::move(builder));
    // Run with no lock held, so the assets' setup may use the app or last_app, which does not give
    // this app yet. The program's own setup hook waits for start.
    if (app->context().assets) app->context().assets->setup(*app);
    std::lock_guard lock(fake::g_build_mutex);
    fake::g_last = app;
    return std::shared_ptr<App>(app);
}

}  // namespace shell
