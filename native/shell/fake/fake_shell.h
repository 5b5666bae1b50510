// The test backend of the shell: in process, no display. It records what the program asked of it,
// runs the UI queue when the test says so, and lets a test call the program as a page would.
// The thread that builds the app is its UI thread.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "serve.h"
#include "shell.h"

namespace shell::fake {

struct FakeWindow {
    WindowOptions options;
    std::vector<std::string> scripts;   // every evaluated script, in order
    std::vector<bool> ignore_history;   // every pass-through switch, in order
    bool ignore_cursor = false;
    bool content_protected = false;
    bool visible = false;
    bool focused = false;
    Rect inner;             // physical
    Rect outer;             // physical
    double scale = 1;
    std::string theme = "dark";
};

struct Emitted {
    std::string target;  // empty: every window
    std::string event;
    Json payload;
};

struct FakeTray {
    TrayOptions options;
    std::vector<Rgba> icons;                        // every image put up, in order
    std::map<std::string, std::string> item_texts;  // item id -> latest text
};

class FakeApp : public App {
public:
    explicit FakeApp(Builder builder);

    // ---- App ----
    [[noreturn]] void run(std::function<void(App&, RunEvent&)> on_run_event) override;
    void exit(int code) override;
    void post(std::function<void()> closure) override;
    bool on_ui_thread() const override;
    Result<std::filesystem::path> app_data_dir() const override;
    Result<std::filesystem::path> app_log_dir() const override;
    const Context& context() const override { return builder_.context; }
    Status create_window(WindowOptions options) override;
    bool has_window(std::string_view label) override;
    std::vector<std::string> window_labels() override;
    Status eval(std::string_view label, std::string script) override;
    Status set_ignore_cursor(std::string_view label, bool ignore) override;
    Status set_content_protected(std::string_view label, bool on) override;
    Result<Rect> outer_rect(std::string_view label) override;
    Result<Rect> inner_rect(std::string_view label) override;
    Result<double> scale_factor(std::string_view label) override;
    Status show(std::string_view label) override;
    Status focus(std::string_view label) override;
    Status set_position(std::string_view label, int64_t x, int64_t y) override;
    Status set_size(std::string_view label, int64_t w, int64_t h) override;
    Status set_always_on_top(std::string_view label, bool on) override;
    Status toggle_devtools(std::string_view label) override;
    Status destroy(std::string_view label) override;
    Result<std::string> theme(std::string_view label) override;
    Status repaint(std::string_view label) override;
    Status show_part(std::string_view label, std::optional<Rect> part, uint32_t mark) override;
    void on_window_event(std::function<void(const WindowEvent&)> listener) override;
    Result<std::vector<Monitor>> monitors() override;
    Result<std::optional<Monitor>> primary_monitor() override;
    Result<Point> cursor_position() override;
    Status emit(std::string event, Json payload) override;
    Status emit_to(std::string_view label, std::string event, Json payload) override;
    Status create_tray(TrayOptions options) override;
    bool has_tray(std::string_view id) override;
    Status set_tray_icon(std::string_view id, Rgba image) override;
    Status set_menu_item_text(std::string_view tray_id, std::string_view item_id, std::string text) override;

    // ---- For tests ----
    // Runs the setup hook as the loop's first ready report would; its answer.
    Status start();
    // Runs the closures posted so far (and those they post); how many ran.
    size_t run_pending();
    // Calls the program as the page of a window with this label would; the answer.
    CommandReply invoke(std::string label, std::string command, Json args);
    // Fetches a URL path as the window with this label would (its response hook applied).
    Response request(std::string_view label, std::string_view path);
    // Offers an exit request to a run-event callback, as the loop would; whether it was let through.
    bool offer_exit(const std::function<void(App&, RunEvent&)>& on_run_event, std::optional<int> code);
    // Clicks a tray menu item.
    void click_tray(std::string_view tray_id, std::string item_id);
    // Raises a window event to the listener.
    void raise(const WindowEvent& event);

    // The scripted world. Guarded by mutex(); tests set these before or between calls.
    std::mutex& mutex() const { return mutex_; }
    std::vector<Monitor> monitor_list;
    std::optional<size_t> primary_index = 0;
    bool monitors_fail = false;
    Point cursor;
    std::filesystem::path data_dir;  // empty: the folder cannot be resolved
    std::filesystem::path log_dir;
    // Labels whose create, eval or pass-through switch fails.
    std::vector<std::string> failing_labels;

    // Records. Guarded by mutex().
    std::map<std::string, FakeWindow, std::less<>> windows;
    std::vector<std::string> destroyed;  // labels, in order
    std::vector<std::string> repainted;  // labels, in order
    std::vector<std::string> devtools_toggled;  // labels, in order (the fake has no inspector)
    std::vector<std::pair<std::string, std::optional<Rect>>> parts;  // shown, in order
    std::vector<uint32_t> marks;                                      // with each part shown
    std::vector<Emitted> emitted;
    std::map<std::string, FakeTray, std::less<>> trays;
    std::optional<int> exit_code;

private:
    bool failing(std::string_view label) const;
    Builder builder_;
    std::thread::id ui_thread_;
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    std::function<void(const WindowEvent&)> listener_;
};

// The next call of shell::build fails with this text (once), so a test can see a build error.
void fail_next_build(std::string text);

// The app made by the last successful shell::build of this process.
std::shared_ptr<FakeApp> last_app();

}  // namespace shell::fake
