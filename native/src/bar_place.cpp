/*
 * Works out where the bar window belongs, puts it there and remembers its centre across starts.
 * place_bar() joins the shape, the monitors and a centre into a frame through bar_frame(), then
 * sizes and moves the window. Three things lead to it here: a drag followed by its own thread, a
 * move made from outside and watched until the button is released, and a keeper that notices
 * changed monitors. Those threads only wait and read the button; window work is posted to the UI
 * thread. The atomics below tell them which move is current.
 */
#include "bar_place.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

#include "state_file.h"

namespace wf {

using namespace std::chrono_literals;

// True while the user is moving the bar; it keeps bar_refresh_tick() from pulling the bar away
// under the pointer.
std::atomic<bool> bar_moving{false};
// While true, on_team_window_moved() ignores moves, since the drag thread is causing them. That
// thread clears it at its end.
std::atomic<bool> bar_follow_running{false};
std::atomic<bool> bar_keeper_started{false};
// Raised by each outside move. A watcher holding an older number stands down, so a burst of move
// events ends in one placement.
std::atomic<uint64_t> bar_move_generation{0};

namespace {

// Each mutex guards only the fields beside it, and no two are held together, so there is no lock
// order to keep.
struct Records {
    std::mutex shape_mutex;
    std::optional<BarShape> shape;

    // The saved centre: not read yet, none, or a point.
    std::mutex anchor_mutex;
    // Becomes true even when the read found nothing, so a missing file is not looked for again at
    // each placement.
    bool anchor_read = false;
    std::optional<BarPoint> anchor;

    std::mutex last_mutex;
    // The position last asked for, before rounding; on_team_window_moved() compares against it to
    // recognise the program's own moves.
    std::optional<BarPoint> last_set;

    std::atomic<bool> visible{false};

    std::mutex env_mutex;
    std::optional<BarEnv> env;
};

Records& records() {
    // Never freed, so detached threads can still reach it while the process is ending.
    static Records* r = new Records();
    return *r;
}

// bar_frame() divides by the scale, so zero, negative and non-finite values become 1.
double usable_scale(double k) { return std::isfinite(k) && k > 0 ? k : 1; }

MonitorArea area_of(const shell::Monitor& m) {
    // Uses the work area, not the full monitor rectangle, so the bar is kept within the former.
    return {double(m.work.x), double(m.work.y), double(m.work.w), double(m.work.h), usable_scale(m.scale)};
}

int64_t round_half_away(double v) { return int64_t(std::round(v)); }

std::optional<BarPoint> read_saved_centre(shell::App& app) {
    auto path = bar_place_path(app);
    if (!path) return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return parse_bar_place(text.str());
}

bool generation_current(uint64_t generation) { return bar_move_generation.load() == generation; }

}  // namespace

// ---- Pure geometry and the file -----------------------------------------------------------------

std::optional<size_t> nearest_monitor(const std::vector<MonitorArea>& list, double px, double py) {
    std::optional<size_t> best;
    double best_d = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const auto& m = list[i];
        if (!(m.w > 0 && m.h > 0)) continue;
        // Distance from the point to the rectangle, 0 inside it. For a monitor spanning 0 to 1920
        // and px 2000, dx is 80. Squared distances are enough for comparing.
        double dx = std::max({m.x - px, px - (m.x + m.w), 0.0});
        double dy = std::max({m.y - py, py - (m.y + m.h), 0.0});
        double d = dx * dx + dy * dy;
        // The strict comparison lets the earlier monitor win a tie.
        if (!best || d < best_d) {
            best = i;
            best_d = d;
        }
    }
    return best;
}

std::optional<BarFrame> bar_frame(const std::vector<MonitorArea>& list, size_t primary, const BarShape& shape,
                                  std::optional<BarPoint> anchor) {
    // The primary matters only without an anchor; an anchor always picks the monitor nearest to
    // it. If the primary is out of range or empty, the monitor nearest the origin stands in.
    bool primary_usable = primary < list.size() && list[primary].w > 0 && list[primary].h > 0;
    std::optional<size_t> at;
    if (primary_usable) {
        at = anchor ? nearest_monitor(list, anchor->x, anchor->y) : std::optional<size_t>(primary);
    } else {
        at = anchor ? nearest_monitor(list, anchor->x, anchor->y) : nearest_monitor(list, 0, 0);
    }
    if (!at) return std::nullopt;
    const MonitorArea& m = list[*at];
    double k = usable_scale(m.k);
    bool upright = shape.dock == "left" || shape.dock == "right";

    // Logical units. A length that is not finite gives 700, with neither the clamp nor the extra
    // applied.
    double along = std::isfinite(shape.length)
                       ? std::clamp(shape.length, BAR_MIN_LENGTH, BAR_MAX_LENGTH) + BAR_LENGTH_EXTRA
                       : 700;
    double width, height;
    if (upright) {
        width = BAR_THICKNESS;
        // Leaves 24 units of the monitor free, but never goes below the thickness. At scale 2, a
        // 1920 pixel side is 960 units, so the limit is 936.
        height = std::min(along, std::max(m.h / k - 24, BAR_THICKNESS));
    } else {
        width = std::min(along, std::max(m.w / k - 24, BAR_THICKNESS));
        height = BAR_THICKNESS;
    }
    // Whole pixels first: a size rounded after the clamp could push the far edge out by one.
    const double w = double(round_size(width * k)), h = double(round_size(height * k));

    // An anchor overrides the dock's position, while the dock still decides whether the bar is
    // upright. A dock other than right, left or top counts as bottom.
    double cx, cy;
    if (anchor) {
        cx = anchor->x;
        cy = anchor->y;
    } else if (shape.dock == "right") {
        cx = m.x + m.w - BAR_EDGE_GAP * k;
        cy = m.y + m.h / 2;
    } else if (shape.dock == "left") {
        cx = m.x + BAR_EDGE_GAP * k;
        cy = m.y + m.h / 2;
    } else if (shape.dock == "top") {
        cx = m.x + m.w / 2;
        cy = m.y + BAR_EDGE_GAP * k;
    } else {
        cx = m.x + m.w / 2;
        cy = m.y + m.h - BAR_EDGE_GAP * k;
    }
    // fmin and fmax skip a bound that is not a number; the left and top edges win.
    double x = std::fmax(m.x, std::fmin(cx - w / 2, m.x + m.w - w));
    // With an area from 0 to 1080 and a frame 80 high centred at 1070, the inner minimum is
    // min(1030, 1000), so y is 1000. A frame taller than the area starts at m.y.
    double y = std::fmax(m.y, std::fmin(cy - h / 2, m.y + m.h - h));
    return BarFrame{x, y, w, h};
}

std::optional<BarPoint> parse_bar_place(std::string_view text) {
    // Parsing without exceptions: broken text comes back as a discarded value and means no saved
    // centre.
    auto v = shell::Json::parse(text, nullptr, false);
    if (v.is_discarded() || !v.is_object()) return std::nullopt;
    auto x = v.find("x"), y = v.find("y");
    if (x == v.end() || y == v.end() || !x->is_number() || !y->is_number()) return std::nullopt;
    double px = x->get<double>(), py = y->get<double>();
    if (!std::isfinite(px) || !std::isfinite(py)) return std::nullopt;
    return BarPoint{px, py};
}

std::string bar_place_text(BarPoint centre) {
    nlohmann::ordered_json v;
    // A coordinate that is not finite is written as null, which parse_bar_place() refuses, so it
    // reads back as no saved centre.
    v["x"] = std::isfinite(centre.x) ? nlohmann::ordered_json(centre.x) : nlohmann::ordered_json(nullptr);
    v["y"] = std::isfinite(centre.y) ? nlohmann::ordered_json(centre.y) : nlohmann::ordered_json(nullptr);
    return v.dump();
}

int64_t round_size(double v) {
    // Limits come before the cast, because converting a double outside the integer's range is
    // undefined. The result lies in 0 to 4294967295; 2.5 gives 3, and -3 gives 0.
    if (std::isnan(v) || v <= 0) return 0;
    if (v >= 4294967295.0) return 4294967295LL;
    return round_half_away(v);
}

int64_t round_position(double v) {
    if (std::isnan(v)) return 0;
    // Positions may be negative and are held to the 32-bit signed range; halves round away from
    // zero, so -2.5 gives -3.
    constexpr double lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    if (v <= lo) return int64_t(lo);
    if (v >= hi) return int64_t(hi);
    return round_half_away(v);
}

// ---- Records ------------------------------------------------------------------------------------

void set_bar_shape(BarShape shape) {
    auto& r = records();
    std::lock_guard lock(r.shape_mutex);
    r.shape = std::move(shape);
}

std::optional<BarShape> bar_shape() {
    auto& r = records();
    std::lock_guard lock(r.shape_mutex);
    return r.shape;
}

std::optional<BarPoint> bar_last_set_position() {
    auto& r = records();
    std::lock_guard lock(r.last_mutex);
    return r.last_set;
}

static void set_last_position(BarPoint p) {
    auto& r = records();
    std::lock_guard lock(r.last_mutex);
    r.last_set = p;
}

void note_bar_visible(bool visible) { records().visible = visible; }
bool bar_visible() { return records().visible; }

BarEnv system_bar_env(std::function<bool()> primary_down) {
    BarEnv env;
    env.primary_down = std::move(primary_down);
    // This sleep always returns true. An environment whose sleep returns false makes the thread
    // loops below end.
    env.sleep = [](std::chrono::milliseconds ms) {
        std::this_thread::sleep_for(ms);
        return true;
    };
    env.spawn = [](std::function<void()> body) {
        try {
            // The thread is detached, so nobody joins it; whatever it captures by reference, the
            // App above all, must outlive it.
            std::thread(std::move(body)).detach();
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    };
    return env;
}

void set_bar_env(BarEnv env) {
    auto& r = records();
    std::lock_guard lock(r.env_mutex);
    r.env = std::move(env);
}

BarEnv bar_env() {
    auto& r = records();
    std::lock_guard lock(r.env_mutex);
    // Until set_bar_env() is called the button reads as up, so a drag would end at its first step.
    // Callers get a copy, which a later set_bar_env() does not change.
    if (!r.env) r.env = system_bar_env([] { return false; });
    return *r.env;
}

// Clears the records only; threads already started keep running.
void reset_bar_place_for_test() {
    auto& r = records();
    {
        std::lock_guard lock(r.shape_mutex);
        r.shape.reset();
    }
    {
        std::lock_guard lock(r.anchor_mutex);
        r.anchor_read = false;
        r.anchor.reset();
    }
    {
        std::lock_guard lock(r.last_mutex);
        r.last_set.reset();
    }
    {
        std::lock_guard lock(r.env_mutex);
        r.env.reset();
    }
    r.visible = false;
    bar_moving = false;
    bar_follow_running = false;
    bar_keeper_started = false;
    bar_move_generation = 0;
}

// ---- Placement ----------------------------------------------------------------------------------

std::pair<std::vector<MonitorArea>, size_t> bar_monitors(shell::App& app) {
    std::vector<MonitorArea> list;
    if (auto monitors = app.monitors()) {
        for (const auto& m : *monitors) list.push_back(area_of(m));
    }
    size_t primary = 0;
    if (auto p = app.primary_monitor(); p && *p) {
        MonitorArea want = area_of(**p);
        // The primary is found by comparing areas. Without a match the index stays 0, which
        // bar_frame() checks against the list's size, as the list may be empty.
        auto it = std::find(list.begin(), list.end(), want);
        if (it != list.end()) primary = size_t(it - list.begin());
    }
    return {std::move(list), primary};
}

std::optional<shell::Rect> window_rect(shell::App& app) {
    auto rect = app.outer_rect(BAR_LABEL);
    if (!rect || !app.scale_factor(BAR_LABEL)) return std::nullopt;
    return *rect;
}

std::optional<BarPoint> window_centre(shell::App& app) {
    auto r = window_rect(app);
    if (!r) return std::nullopt;
    return BarPoint{double(r->x) + double(r->w) / 2, double(r->y) + double(r->h) / 2};
}

shell::Result<std::filesystem::path> bar_place_path(shell::App& app) {
    auto dir = app.app_data_dir();
    if (!dir) return shell::fail(dir.error());
    return *dir / "bar-place.json";
}

shell::Status place_bar(shell::App& app, std::optional<BarPoint> anchor, bool save) {
    auto shape = bar_shape();
    // Before the page has given a shape there is nothing to place, and that counts as success.
    if (!shape) return {};
    auto [list, primary] = bar_monitors(app);
    if (!anchor) {
        auto& r = records();
        std::lock_guard lock(r.anchor_mutex);
        if (!r.anchor_read) {
            r.anchor = read_saved_centre(app);
            r.anchor_read = true;
        }
        anchor = r.anchor;
    }
    auto frame = bar_frame(list, primary, *shape, anchor);
    if (!frame) return shell::fail("no screen");

    if (save) {
        // Saves the centre of the clamped frame, not the anchor asked for, so a bar dropped past
        // an edge is remembered where it really came to rest.
        BarPoint centre{frame->x + frame->w / 2, frame->y + frame->h / 2};
        {
            auto& r = records();
            std::lock_guard lock(r.anchor_mutex);
            r.anchor = centre;
            r.anchor_read = true;
        }
        // A failed write leaves the cache current; the next start reads the old file.
        if (auto path = bar_place_path(app)) (void)write_file_whole(*path, bar_place_text(centre));
    }
    // Recorded before the window moves, so that the Moved event this causes is taken for the
    // program's own.
    set_last_position({frame->x, frame->y});
    if (auto s = app.set_size(BAR_LABEL, round_size(frame->w), round_size(frame->h)); !s) return s;
    return app.set_position(BAR_LABEL, round_position(frame->x), round_position(frame->y));
}

void bar_drag_step(shell::App& app, double grab_x, double grab_y, bool down) {
    if (!app.has_window(BAR_LABEL)) return;
    std::optional<BarPoint> anchor;
    if (auto pointer = app.cursor_position()) {
        double k = 1;
        if (auto s = app.scale_factor(BAR_LABEL)) k = usable_scale(*s);
        // The grab offset is in logical units from the window's top left. With the pointer at 500,
        // a grab of 20 and scale 2, x becomes 460.
        double x = pointer->x - grab_x * k, y = pointer->y - grab_y * k;
        set_last_position({x, y});
        (void)app.set_position(BAR_LABEL, round_position(x), round_position(y));
        if (!down) {
            // Computed from the position just asked for, as the window may not report it yet.
            if (auto rect = app.outer_rect(BAR_LABEL)) anchor = BarPoint{x + double(rect->w) / 2, y + double(rect->h) / 2};
        }
    }
    if (down) return;
    // Reached when the pointer or the size could not be read. If the window gives no centre
    // either, place_bar() falls back to the saved one.
    if (!anchor) anchor = window_centre(app);
    (void)place_bar(app, anchor, true);
}

void apply_after_user_move(shell::App& app, uint64_t generation, bool held) {
    // Checked again here because a newer move may have begun between the post and this run.
    if (!generation_current(generation)) return;
    // A move seen without the button held is still brought back onto a monitor, but its centre is
    // not saved.
    if (app.has_window(BAR_LABEL)) (void)place_bar(app, window_centre(app), held);
    bar_moving = false;
}

void bar_refresh_tick(shell::App& app, KeptMonitors& kept) {
    if (!app.has_window(BAR_LABEL) || !bar_visible()) return;
    auto now = bar_monitors(app).first;
    // The first reading is told by its own flag: an empty first reading must not make the next
    // one look like the first and so never move the bar.
    if (!kept.read) {
        kept.read = true;
        kept.list = std::move(now);
        return;
    }
    bool same = now == kept.list;
    // Updated even during a move. The change is not lost, since the placement that ends the move
    // reads the monitors afresh.
    kept.list = std::move(now);
    // Passing no anchor and not saving keeps the remembered centre intact, so the bar returns to
    // it when an unplugged monitor comes back.
    if (!same && !bar_moving) (void)place_bar(app, std::nullopt, false);
}

// ---- Threads ------------------------------------------------------------------------------------

bool start_bar_drag(shell::App& app, double grab_x, double grab_y) {
    if (bar_env().spawn([&app, grab_x, grab_y] { bar_drag_thread(app, grab_x, grab_y); })) return true;
    // No drag thread will run to clear these, and leaving them set would block the keeper and the
    // move handler.
    bar_moving = false;
    bar_follow_running = false;
    return false;
}

bool start_bar_keeper(shell::App& app) {
    // The exchange lets one caller start the thread; others return at once. A failed start resets
    // the flag so that a later call can try again.
    if (bar_keeper_started.exchange(true)) return true;
    if (bar_env().spawn([&app] { bar_refresh_thread(app); })) return true;
    bar_keeper_started = false;
    return false;
}

void bar_drag_thread(shell::App& app, double grab_x, double grab_y) {
    BarEnv env = bar_env();
    for (;;) {
        // Read before the step is posted, so the release is handed to bar_drag_step() once, as the
        // last step, which places and saves.
        bool down = env.primary_down();
        // Shared with the closure, because the step may run after this thread has stopped waiting
        // for it.
        auto answer = std::make_shared<std::promise<void>>();
        auto done = answer->get_future();
        app.post([&app, grab_x, grab_y, down, answer] {
            bar_drag_step(app, grab_x, grab_y, down);
            answer->set_value();
        });
        // A lost or late answer does not stop the drag.
        done.wait_for(1s);
        if (!down || !env.sleep(8ms)) break;
    }
    bar_moving = false;
    bar_follow_running = false;
}

void watch_button_release(shell::App& app, uint64_t generation, bool held) {
    BarEnv env = bar_env();
    // Lets a burst of move events settle: each raises the generation, so only the last one's
    // watcher gets past this wait.
    if (!env.sleep(300ms)) return;
    while (generation_current(generation) && env.primary_down()) {
        // Seeing the button down even once marks the move as the user's, so its place will be
        // saved.
        held = true;
        if (!env.sleep(50ms)) return;
    }
    if (!generation_current(generation)) return;
    app.post([&app, generation, held] { apply_after_user_move(app, generation, held); });
}

void bar_refresh_thread(shell::App& app) {
    BarEnv env = bar_env();
    // Only the UI thread touches the kept list, one tick at a time.
    auto kept = std::make_shared<KeptMonitors>();
    while (env.sleep(2s)) {
        app.post([&app, kept] { bar_refresh_tick(app, *kept); });
    }
}

void on_team_window_moved(shell::App& app, const shell::WindowEvent& event) {
    if (event.kind != shell::WindowEvent::Kind::Moved || event.label != BAR_LABEL) return;
    if (bar_follow_running) return;
    auto rect = window_rect(app);
    if (!rect) return;
    if (auto last = bar_last_set_position()) {
        // Within 2 pixels on both axes it is an echo of our own placement, with room for rounding.
        // Against a last x of 100.4, a reported 102 is ignored and 103 counts as a move.
        if (std::abs(double(rect->x) - last->x) <= 2 && std::abs(double(rect->y) - last->y) <= 2) return;
    }
    bar_moving = true;
    uint64_t generation = ++bar_move_generation;
    BarEnv env = bar_env();
    // Sampled now, because a short drag may be over before the watcher first looks.
    bool held = env.primary_down();
    if (!env.spawn([&app, generation, held] { watch_button_release(app, generation, held); })) {
        // No watcher will ever clear the flag this move set.
        if (generation_current(generation)) bar_moving = false;
    }
}

}  // namespace wf
