/*
 * Keeps one transparent stage window on each screen in use and tells its page what happens around
 * it. StageWatcher::tick runs repeatedly on one thread: run_tick renews the slower facts,
 * further_window and main_window open, keep or close each window, and window_pass serves an open
 * one. What a page posts sits in a shared StageState reached through with_state; what was last
 * sent to it sits in a StageWindowCache, so unchanged texts are not sent again. The functions
 * before the watcher only compute values or build script texts.
 */
#include "stage.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <thread>

#include "cast.h"
#include "invoke.h"
#include "menubar_icon.h"
#include "perches.h"
#include "setup.h"
#include "stage_menu.h"

namespace wf {

namespace {

// Casting a double outside the int64_t range is undefined, so the ends are tested first. The upper
// literal rounds to 2^63 as a double, hence the >= test. NaN becomes 0.
int64_t saturate(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

std::string text_of(std::optional<std::string> v) { return v ? std::move(*v) : std::string(); }

bool inside(const Box& b, double x, double y) { return b[0] <= x && x <= b[1] && b[2] <= y && y <= b[3]; }

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

bool equal_ascii_nocase(std::string_view a, std::string_view b) { return lower_ascii(a) == lower_ascii(b); }

// Runs f on the label's shared state while the guard for it is held. The pointer is good only
// during the call and can be null for a label with no entry, so each callback tests it. Keep f
// short, and do not take the same guard again inside it.
template <class F>
void with_state(std::string_view label, F f) {
    if (label == LABELS[0]) {
        auto stage = lock_main_stage();
        f(&stage.state);
    } else {
        auto stages = other_stages();
        f(stages.find(label));
    }
}

}  // namespace

// ---- Monitors, screens, casts --------------------------------------------------------------------

MonitorKey monitor_key(const shell::Monitor& m) {
    // The scale is kept in whole thousandths, 1.25 as 1250, so keys can be compared exactly.
    // Negative sizes become 0 before the unsigned cast; otherwise they would turn into huge sizes
    // and pass the test for empty monitors in further_monitor_keys.
    return {m.rect.x, m.rect.y, static_cast<uint64_t>(std::max<int64_t>(m.rect.w, 0)),
            static_cast<uint64_t>(std::max<int64_t>(m.rect.h, 0)), saturate(std::round(m.scale * 1000))};
}

// The result is a divisor throughout this code, so zero, negative and non-finite scales count as
// 1.
double usable_scale(double scale) { return std::isfinite(scale) && scale > 0 ? scale : 1.0; }

std::vector<std::string> cast_for_screen(const std::vector<std::string>& available,
                                         const std::vector<std::string>& out, size_t n, size_t k) {
    std::vector<std::string> cast;
    if (n <= 1) {
        if (k == 0) cast = out;
        return cast;
    }
    // A pet's screen is its position in available modulo n, whatever other pets are out, so
    // calling one pet out or home moves no other. With a, b, c available and two screens, a and c
    // belong to screen 0 and b to screen 1. An id not in available counts as position 0 and so
    // lands on screen 0.
    for (const auto& id : out) {
        auto it = std::find(available.begin(), available.end(), id);
        const size_t p = it == available.end() ? 0 : static_cast<size_t>(it - available.begin());
        if (p % n == k) cast.push_back(id);
    }
    return cast;
}

std::vector<MonitorKey> further_monitor_keys(const std::vector<shell::Monitor>& monitors, const MonitorKey& primary) {
    std::vector<MonitorKey> keys;
    for (const auto& m : monitors) {
        auto k = monitor_key(m);
        if (k == primary || k.w < 1 || k.h < 1) continue;
        keys.push_back(k);
    }
    // Sorting by x and then y makes a slot's monitor independent of the order in which the system
    // lists them. After the cut, monitors past FURTHER_MAX get no stage.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const MonitorKey& a, const MonitorKey& b) { return std::pair(a.x, a.y) < std::pair(b.x, b.y); });
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    if (keys.size() > FURTHER_MAX) keys.resize(FURTHER_MAX);
    return keys;
}

std::optional<ScreenGeometry> screen_geometry(shell::App& app, std::string_view label, const shell::Monitor& monitor) {
    auto scale = app.scale_factor(label);
    auto inner = app.inner_rect(label);
    if (!scale || !inner) return std::nullopt;
    ScreenGeometry g;
    g.x = inner->x;
    g.y = inner->y;
    g.w = inner->w;
    g.h = inner->h;
    g.scale = *scale;
    g.work_x = monitor.work.x;
    g.work_y = monitor.work.y;
    g.work_w = monitor.work.w;
    g.work_h = monitor.work.h;
    const auto& me = monitor.rect;
    // Failing to list the monitors costs only the seam flags; the geometry is still returned.
    if (auto all = app.monitors()) {
        for (const auto& other : *all) {
            const auto& r = other.rect;
            // A neighbour must share some height with this monitor, and its facing edge may be off
            // by one pixel. With this monitor at x 1920, one at x 0 and 1920 wide touches its left
            // edge and sets seam_left.
            if (!(r.y < me.y + me.h && r.y + r.h > me.y)) continue;
            if (std::llabs(r.x + r.w - me.x) <= 1) g.seam_left = true;
            if (std::llabs(r.x - (me.x + me.w)) <= 1) g.seam_right = true;
        }
    }
    return g;
}

std::string widen_csp_value(std::string_view policy) {
    // A policy with characters outside printable ASCII and tab is passed on unchanged rather than
    // taken apart.
    for (unsigned char c : policy)
        if (c != '\t' && (c < 32 || c > 126)) return std::string(policy);
    struct Directive {
        std::string name;
        std::vector<std::string> sources;
    };
    std::vector<Directive> directives;
    size_t start = 0;
    // The <= lets an empty last part through, and the loop ends because start then moves past the
    // size. Parts without words are dropped, so stray semicolons do no harm.
    while (start <= policy.size()) {
        size_t end = policy.find(';', start);
        if (end == std::string_view::npos) end = policy.size();
        std::vector<std::string> words;
        const auto part = policy.substr(start, end - start);
        size_t i = 0;
        while (i < part.size()) {
            while (i < part.size() && (part[i] == ' ' || part[i] == '\t')) ++i;
            size_t j = i;
            while (j < part.size() && part[j] != ' ' && part[j] != '\t') ++j;
            if (j > i) words.emplace_back(part.substr(i, j - i));
            i = j;
        }
        if (!words.empty()) directives.push_back({lower_ascii(words[0]), {words.begin() + 1, words.end()}});
        start = end + 1;
    }
    // A copy, not a pointer: the loop below appends to directives, which can move its elements.
    std::optional<std::vector<std::string>> defaults;
    for (const auto& d : directives)
        if (d.name == "default-src") {
            defaults = d.sources;
            break;
        }
    const std::pair<const char*, const char*> rows[] = {
        {"script-src", "'wasm-unsafe-eval'"}, {"connect-src", "blob:"}, {"img-src", "blob:"}};
    for (const auto& [name, source] : rows) {
        auto it = std::find_if(directives.begin(), directives.end(), [&](const Directive& d) { return d.name == name; });
        if (it == directives.end()) {
            // With neither this directive nor default-src, the policy does not limit this kind of
            // load, and adding a directive would start to limit it.
            if (!defaults) continue;
            // A specific directive replaces default-src for its kind, so it has to begin with the
            // default sources. "default-src 'self'" alone gains "connect-src 'self' blob:" and
            // matching rows for scripts and images.
            directives.push_back({name, *defaults});
            // push_back may have moved the vector, so the iterator is taken afresh.
            it = directives.end() - 1;
        }
        // 'none' has meaning only as the sole source, so it must go before another is added.
        std::erase(it->sources, "'none'");
        if (std::none_of(it->sources.begin(), it->sources.end(),
                         [&](const std::string& s) { return equal_ascii_nocase(s, source); }))
            it->sources.emplace_back(source);
    }
    std::string out;
    for (const auto& d : directives) {
        if (!out.empty()) out += "; ";
        out += d.name;
        for (const auto& s : d.sources) out += " " + s;
    }
    return out;
}

void widen_stage_csp(shell::Headers& headers) {
    // Header names are matched without regard to case, and only the first policy header is
    // rewritten.
    for (auto& [name, value] : headers)
        if (equal_ascii_nocase(name, "Content-Security-Policy")) {
            value = widen_csp_value(value);
            return;
        }
}

// ---- Script texts --------------------------------------------------------------------------------

// to_chars, not printf: GTK's start puts the user's locale in force, and one that writes "1,5" would
// make every call a syntax error in the pages.
std::optional<std::string> one_decimal(double v) {
    if (!std::isfinite(v)) return std::nullopt;
    // The largest double needs 309 digits before the point; with sign, point and one decimal that
    // is 312 characters, so the buffer is long enough for any finite value.
    char buffer[400];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 1);
    if (ec != std::errc()) return std::nullopt;
    return std::string(buffer, end);
}

// The id goes between quotes without escaping, so only ids found in PETS are let through. The
// leading window.stageCast test, used in the other texts too, makes the call do nothing while the
// page has not defined the function.
std::string stage_cast_js(const std::vector<std::string>& ids) {
    std::string out = "window.stageCast && stageCast([";
    bool first = true;
    for (const auto& id : ids) {
        if (std::none_of(PETS.begin(), PETS.end(), [&](const PetRow& p) { return p.id == id; })) continue;
        if (!first) out += ",";
        out += "\"" + id + "\"";
        first = false;
    }
    return out + "])";
}

std::optional<std::string> stage_screen_js(const ScreenGeometry& g) {
    const double s = usable_scale(g.scale);
    const double w = static_cast<double>(g.w) / s, h = static_cast<double>(g.h) / s;
    // Besides refusing an empty screen, this keeps the upper bounds of the clamps below above
    // zero; std::clamp is undefined when the upper bound is under the lower.
    if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0) return std::nullopt;
    auto clamp = [](double v, double hi) { return std::clamp(v, 0.0, hi); };
    // floor and menu are heights of the strips outside the work area, while left and right are
    // both measured from the window's left edge. At scale 1, a 1080-pixel window whose work area
    // covers its top 1040 gives floor 40; with nothing reserved at the right, right equals w.
    const double floor = clamp(static_cast<double>(g.y + g.h - (g.work_y + g.work_h)) / s, h);
    const double menu = clamp(static_cast<double>(g.work_y - g.y) / s, h);
    const double left = clamp(static_cast<double>(g.work_x - g.x) / s, w);
    const double right = clamp(static_cast<double>(g.work_x + g.work_w - g.x) / s, w);
    std::string out = "window.stageScreen && stageScreen({";
    const std::pair<const char*, double> fields[] = {{"w", w},       {"h", h},       {"floor", floor},
                                                     {"menu", menu}, {"left", left}, {"right", right}};
    for (const auto& [name, v] : fields) {
        auto t = one_decimal(v);
        if (!t) return std::nullopt;
        out += std::string(name) + ":" + *t + ",";
    }
    out += std::string("seamL:") + (g.seam_left ? "1" : "0") + ",seamR:" + (g.seam_right ? "1" : "0") + "})";
    return out;
}

std::string stage_windows_js(const std::vector<WindowRecord>& records) {
    std::string out = "window.stageWindows && stageWindows([";
    bool first = true;
    for (const auto& r : records) {
        auto x0 = one_decimal(r.x0), x1 = one_decimal(r.x1), top = one_decimal(r.top), bottom = one_decimal(r.bottom);
        // A number that cannot be written drops this record only; the rest of the list still goes
        // out.
        if (!x0 || !x1 || !top || !bottom || !std::isfinite(r.id)) continue;
        if (!first) out += ",";
        out += "{\"id\":" + std::to_string(saturate(r.id)) + ",\"x0\":" + *x0 + ",\"x1\":" + *x1 + ",\"top\":" + *top +
               ",\"bottom\":" + *bottom + ",\"app\":\"\"}";
        first = false;
    }
    return out + "])";
}

std::optional<std::string> stage_pointer_js(double x, double y, bool down) {
    auto tx = one_decimal(x), ty = one_decimal(y);
    if (!tx || !ty) return std::nullopt;
    return "window.stagePointer && stagePointer(" + *tx + "," + *ty + "," + (down ? "1" : "0") + ")";
}

std::optional<std::string> stage_idle_js(uint32_t ms) {
    // A uint32_t over 1000 is finite, so one_decimal has a value here and text_of adds no empty
    // argument. 1500 ms is sent as 1.5.
    return "window.stageIdle && stageIdle(" + text_of(one_decimal(ms / 1000.0)) + ")";
}

std::optional<std::string> stage_keys_js(uint32_t ms) {
    return "window.stageKeys && stageKeys(" + text_of(one_decimal(ms / 1000.0)) + ")";
}

std::string prefs_js(bool saver, bool over_fullscreen) {
    return std::string("window.stagePrefs && stagePrefs({\"saver\":") + (saver ? "true" : "false") +
           ",\"overFullscreen\":" + (over_fullscreen ? "true" : "false") + "})";
}

std::string stage_menu_close_js(const Box& box) {
    return "window.stageMenuClose && stageMenuClose(" + shell::Json(box).dump() + ")";
}

// ---- The menu-close latch ------------------------------------------------------------------------

MenuPress menu_press_outside(const std::optional<Box>& held, const std::optional<Box>& seen, bool press,
                             bool primary, bool latch, const std::vector<Box>& catch_boxes, double x, double y) {
    const bool down = press || primary;
    // One press gets one verdict: once latched, nothing closes until the button is up or the menu
    // is gone, so holding the button cannot act again on later ticks.
    if (latch) return {false, held.has_value() && down};
    const bool changed = held != seen;
    if (!held || !down) return {false, false};
    // A menu that was not held on the last tick may have been opened by this very press, so the
    // press is latched without closing it. A press inside the menu belongs to the page.
    if (changed || inside(*held, x, y)) return {false, true};
    if (primary) return {true, true};
    // Another button pressed over a posted box reaches the page itself, so it is latched but does
    // not close the menu from here.
    const bool on_catch = std::any_of(catch_boxes.begin(), catch_boxes.end(),
                                      [&](const Box& b) { return inside(b, x, y); });
    return {!on_catch, true};
}

// ---- The watcher ---------------------------------------------------------------------------------

StageLinks default_stage_links() {
    return {[] { return pets_out(); }, [] { return stage_wanted.load(); }, [] { return all_screens.load(); }};
}

StageWatcher::StageWatcher(shell::App& app, desktop::Desktop& desk, StageLinks links)
    : app_(app), desk_(desk), links_(std::move(links)) {}

// Loads the stay-off settings, which run_tick reads through stay_off_now, so it has to come before
// the first tick.
void StageWatcher::start() { load_stay_off(app_); }

void StageWatcher::tick() {
    try {
        run_tick();
    } catch (...) {
        // Whatever failed, no stage window may go on taking the mouse over its whole screen.
        release_all_windows();
    }
}

void StageWatcher::release_all_windows() {
    for (size_t i = 0; i < LABELS.size(); ++i) {
        if (!app_.has_window(LABELS[i])) continue;
        // catches is cleared only when the call succeeds; otherwise the cache still says the
        // window takes the mouse, and a later window_pass tries again.
        if (app_.set_ignore_cursor(LABELS[i], true)) (i == 0 ? main_ : further_[i - 1]).catches = false;
    }
}

std::optional<bool> StageWatcher::fullscreen_now() {
    // The outer optional says whether the question was asked this tick, the inner one whether it
    // had an answer. A failure is kept too, so several windows cause one probe per tick.
    if (!fullscreen_this_tick_) {
        MonitorSet set;
        auto list = app_.monitors();
        auto primary = app_.primary_monitor();
        if (!list || !primary) {
            fullscreen_this_tick_.emplace(std::nullopt);
        } else {
            set.list = std::move(*list);
            set.primary = std::move(*primary);
            fullscreen_this_tick_.emplace(is_foreground_fullscreen(desk_, set));
        }
    }
    return *fullscreen_this_tick_;
}

void StageWatcher::renew_further_monitors() {
    // Cleared first, so any failure below leaves no further screens, and further_window then
    // closes the windows standing on them.
    further_keys_.clear();
    if (!links_.all_screens()) return;
    auto primary = app_.primary_monitor();
    if (!primary || !*primary) return;
    auto list = app_.monitors();
    if (!list) return;
    further_keys_ = further_monitor_keys(*list, monitor_key(**primary));
}

void StageWatcher::run_tick() {
    const auto out = links_.pets_out();
    const bool active = links_.wanted() && !out.empty();
    settings_ = stay_off_now();
    ++tick_;
    // Read once per tick and shared, so each window's pass judges the same presses.
    presses_ = desk_.presses_since_last();
    // These two results are shared by the windows within a tick and must not live into the next
    // one.
    fullscreen_this_tick_.reset();
    perches_this_tick_.reset();

    if (tick_ % 20 == 0 && active) {
        // The verdict is also renewed while the main window is closed: a window closed for a
        // full-screen program must come back once that program leaves the front.
        if (main_.screen || !app_.has_window(LABELS[0]))
            if (auto v = fullscreen_now()) main_fullscreen_ = *v;
        if (settings_.apps.empty())
            front_listed_ = false;
        else if (auto listed = front_app_listed(desk_, settings_.apps))
            front_listed_ = *listed;
    }

    // Falling back to Unknown under a fixed setting means that a return to Auto asks for the power
    // state within 20 ticks instead of 100.
    if (settings_.battery != Battery::Auto)
        battery_ = desktop::Power::Unknown;
    else if (tick_ % 100 == 0 || (tick_ % 20 == 0 && battery_ == desktop::Power::Unknown))
        battery_ = desk_.power();

    // The remainder 1 keeps this off the ticks that do the work due every 20 or 40 ticks.
    if (tick_ % 40 == 1) renew_further_monitors();

    const auto available = available_pet_ids();
    const size_t n = 1 + further_keys_.size();
    // Goes through all the slots, not just those with a monitor, so that a slot whose monitor has
    // gone gets its window closed.
    for (size_t i = 0; i < FURTHER_MAX; ++i) further_window(i, active, available, out, n);
    main_window(active, available, out);
}

void StageWatcher::close_further(size_t i) {
    const std::string label(LABELS[i + 1]);
    // The window is destroyed later by the posted call, so the label is captured by value. The
    // state entry goes at once, and until the window is gone window_pass finds no entry and stops
    // early.
    if (app_.has_window(label)) app_.post([&app = app_, label] { (void)app.destroy(label); });
    auto stages = other_stages();
    std::erase_if(stages.entries, [&](const auto& e) { return e.first == label; });
}

void StageWatcher::further_window(size_t i, bool active, const std::vector<std::string>& available,
                                  const std::vector<std::string>& out, size_t n) {
    const std::string_view label = LABELS[i + 1];
    auto& cache = further_[i];
    const std::optional<MonitorKey> entry =
        i < further_keys_.size() ? std::optional(further_keys_[i]) : std::nullopt;
    const auto cast = cast_for_screen(available, out, n, i + 1);
    if (tick_ % 20 == 0 && active && cache.screen)
        if (auto v = fullscreen_now()) cache.fullscreen = *v;
    const bool open = app_.has_window(label);
    // An open window whose slot now stands for a different monitor is not wanted: it is closed
    // first, and a later tick opens a new one on the right screen.
    const bool wanted = active && !front_listed_ && !(cache.fullscreen && !settings_.over_fullscreen) &&
                        !cast.empty() && entry && (!open || cache.key == entry);
    if (open && !wanted) {
        close_further(i);
        const bool same = entry && cache.key == entry;
        StageWindowCache fresh;
        // The full-screen verdict that closed the window must survive, or the next tick would open
        // it again. The screen record stays as well, because the verdict is renewed only while
        // there is one.
        if (same) {
            fresh.key = cache.key;
            fresh.screen = cache.screen;
            fresh.fullscreen = cache.fullscreen;
        }
        cache = std::move(fresh);
    } else if (!open && !wanted) {
        // The slot has changed monitors while closed, so the old monitor's full-screen verdict no
        // longer applies.
        if (entry != cache.key) cache = StageWindowCache{};
    } else if (!open && wanted) {
        cache = StageWindowCache{};
        cache.key = entry;
        // A failed open leaves no window behind the label, so the next tick takes this branch
        // again.
        if (auto opened = open_stage_window(label, entry); !opened)
            std::fprintf(stderr, "%s window not opened: %s\n", std::string(label).c_str(), opened.error().c_str());
    } else {
        window_pass(label, cache, false, cast);
    }
}

void StageWatcher::main_window(bool active, const std::vector<std::string>& available,
                               const std::vector<std::string>& out) {
    const uint64_t count = open_counter_.load();
    // open_stage_window raises the counter for each main window it builds. Starting from a fresh
    // cache here makes the new page receive everything, whatever the previous window had been
    // sent.
    if (count != open_counter_seen_) {
        main_ = StageWindowCache{};
        open_counter_seen_ = count;
    }
    const bool wanted = active && !front_listed_ && !(main_fullscreen_ && !settings_.over_fullscreen);
    const bool open = app_.has_window(LABELS[0]);
    if (open && !wanted) {
        close_main_stage();
        main_ = StageWindowCache{};
    } else if (!open && wanted) {
        if (auto opened = open_stage_window(LABELS[0], std::nullopt); !opened)
            std::fprintf(stderr, "stage window not opened: %s\n", opened.error().c_str());
    } else if (open && wanted) {
        const auto cast = further_keys_.empty() ? out : cast_for_screen(available, out, 1 + further_keys_.size(), 0);
        // If the pass throws, the guard lets go of the mouse for this window during unwinding,
        // before tick's handler releases them all.
        StageWindowGuard guard(app_, LABELS[0], main_);
        window_pass(LABELS[0], main_, true, cast);
    }
}

// Sends the text only if it differs from the one kept, and answers whether it did, so that
// window_pass can resend what depends on it. Clearing kept forces the next send.
bool StageWatcher::eval_if_changed(std::string_view label, std::string& kept, const std::string& text) {
    if (text == kept) return false;
    (void)app_.eval(label, text);
    kept = text;
    return true;
}

// One tick's work for an open window. The steps build on each other: without a screen record there
// is no conversion to points, without a state entry there is nothing posted, and before the page
// is ready only the mouse and menu handling runs. The cache passed for the main window is main_
// itself.
void StageWatcher::window_pass(std::string_view label, StageWindowCache& cache, bool is_main,
                               const std::vector<std::string>& cast) {
    // 1. Content protection.
    if (cache.content_protected != settings_.hide_while_sharing &&
        app_.set_content_protected(label, settings_.hide_while_sharing))
        cache.content_protected = settings_.hide_while_sharing;

    // 2. The screen record.
    if (tick_ % 40 == 0 || !cache.screen) {
        if (is_main) {
            auto primary = app_.primary_monitor();
            if (primary && *primary) {
                if (primary_key_ && monitor_key(**primary) != *primary_key_) {
                    // The window was built for another primary screen, or for this one at another
                    // size or scale. It is closed, and main_window opens a new one on a later
                    // tick; the pass must end because cache has just been reset.
                    close_main_stage();
                    main_ = StageWindowCache{};
                    return;
                }
                // When the geometry cannot be read, the previous record stays in use.
                if (auto g = screen_geometry(app_, label, **primary)) cache.screen = g;
            }
        } else {
            auto list = app_.monitors();
            if (!list) return;
            auto it = std::find_if(list->begin(), list->end(),
                                   [&](const shell::Monitor& m) { return cache.key == monitor_key(m); });
            if (it == list->end()) return;
            if (auto g = screen_geometry(app_, label, *it)) cache.screen = g;
        }
    }

    // 3.
    if (!cache.screen) return;
    const ScreenGeometry screen = *cache.screen;

    // 4. What the page posted.
    bool found = false;
    // A snapshot, so the guard is not held during calls into the app. Changes to the shared state
    // go back through with_state and are repeated on this copy where later steps need them.
    StageState state;
    with_state(label, [&](StageState* s) {
        if (!s) return;
        found = true;
        state = *s;
    });
    if (!found) return;
    if (state.ready_count != cache.ready_seen) {
        // A page that (re)loaded has none of what was sent to the page before it.
        cache.ready_seen = state.ready_count;
        cache.cast_text.clear();
        cache.screen_text.clear();
        cache.windows_text.clear();
        cache.prefs_text.clear();
        cache.pointer_sent.reset();
        cache.button_sent.reset();
    }
    std::vector<Box> catch_boxes = state.body_boxes;
    if (state.menu_box) catch_boxes.push_back(*state.menu_box);

    // 5. A carry whose mouse-up was lost.
    const auto buttons = desk_.buttons();
    const bool primary = buttons && primary_button_down(*buttons);
    if (state.grab && !primary) {
        // The button must be seen up, or be unreadable, on six ticks in a row before the carry is
        // ended; one tick with it down restarts the count.
        if (++cache.lost_release > 5) {
            with_state(label, [](StageState* s) {
                if (s) s->grab = false;
            });
            (void)app_.eval(label, std::string(STAGE_LET_GO_JS));
            cache.lost_release = 0;
            state.grab = false;
        }
    } else {
        cache.lost_release = 0;
    }

    // 6. The pointer in page points.
    if (auto cursor = app_.cursor_position()) {
        const double s = usable_scale(screen.scale);
        const double x = (cursor->x - static_cast<double>(screen.x)) / s;
        // The page's y counts up from the bottom. At scale 2, with the window 2160 pixels high, a
        // cursor 200 pixels below its top gives 1080 - 100 = 980.
        const double y = static_cast<double>(screen.h) / s - (cursor->y - static_cast<double>(screen.y)) / s;

        // 7., 8. A press outside the held menu closes it.
        bool press = false, primary_now = false;
        if (state.menu_box) {
            // A click over between two ticks counts too, here only.
            press = (buttons && (buttons->left || buttons->right)) || presses_.left || presses_.right;
            primary_now = primary || primary_button_down(presses_);
        }
        // A menu that moved (same generation, new box) is the same menu: a press outside it counts.
        const std::optional<Box> seen =
            cache.held_seen && cache.generation_seen == state.menu_generation ? state.menu_box : std::nullopt;
        const auto verdict =
            menu_press_outside(state.menu_box, seen, press, primary_now, cache.menu_latch, catch_boxes, x, y);
        cache.menu_latch = verdict.latch;
        cache.held_seen = state.menu_box.has_value();
        cache.generation_seen = state.menu_generation;
        if (verdict.close && state.menu_box) {
            const Box box = *state.menu_box;
            with_state(label, [&](StageState* s) {
                // Cleared only if it is still the box that was judged: the page may have posted
                // another menu since the snapshot.
                if (s && s->menu_box == box) s->menu_box.reset();
            });
            // Taken out of the local list as well, so that the closed menu no longer catches the
            // mouse in this same tick.
            std::erase(catch_boxes, box);
            (void)app_.eval(label, stage_menu_close_js(box));
        }

        // 9. Catch the mouse only over what the page posted.
        const bool catches = state.grab || std::any_of(catch_boxes.begin(), catch_boxes.end(),
                                                       [&](const Box& b) { return inside(b, x, y); });
        // The cache follows the window only when the call succeeds, so a failed switch is tried
        // again on the next tick.
        if (catches != cache.catches && app_.set_ignore_cursor(label, !catches)) cache.catches = catches;

        // 10.
        if (is_main)
            if (auto sample = desk_.input_sample()) key_tracker().update(*sample, x, y, primary);

        // 11.
        if (state.ready) {
            // Distance is measured from the last point sent, not the last one seen, so a slow
            // drift still gets through once it adds up to more than half a point. A change of the
            // button is sent even when the pointer rests.
            const bool moved = !cache.pointer_sent || std::fabs(x - cache.pointer_sent->first) > 0.5 ||
                               std::fabs(y - cache.pointer_sent->second) > 0.5 || cache.button_sent != primary;
            if (moved) {
                if (auto js = stage_pointer_js(x, y, primary)) (void)app_.eval(label, *js);
                cache.pointer_sent = std::pair(x, y);
                cache.button_sent = primary;
            }
        }
    }

    // 12. Nothing more before the page listens.
    if (!state.ready) return;

    // 13., 14.
    eval_if_changed(label, cache.cast_text, stage_cast_js(cast));
    if (auto js = stage_screen_js(screen))
        if (eval_if_changed(label, cache.screen_text, *js)) cache.windows_text.clear();

    // 15. The window list.
    if (cache.windows_text.empty() || (state.poll && tick_ % 5 == 0) || (!state.poll && tick_ % 20 == 0)) {
        // One scan per tick is shared by all stage windows, and each converts it for its own
        // screen. The list is renewed every 5 ticks when the page asks for polling, otherwise
        // every 20.
        if (!perches_this_tick_) perches_this_tick_ = perch_scan(desk_, desk_.own_pid());
        auto records = perch_windows_in_points(*perches_this_tick_, screen);
        eval_if_changed(label, cache.windows_text, stage_windows_js(records));
    }

    // 16.
    if (tick_ % 20 == 0) {
        if (auto sample = desk_.input_sample()) {
            // The difference is taken modulo 2^32, so it stays right when the counter wraps: now 5
            // and last input 4294967290 give 11 ms.
            if (auto js = stage_idle_js(sample->now - sample->last_input)) (void)app_.eval(label, *js);
            if (auto js = stage_keys_js(key_tracker().age(*sample))) (void)app_.eval(label, *js);
        }
    }

    // 17.
    eval_if_changed(label, cache.prefs_text,
                    prefs_js(battery_saver(settings_.battery, battery_), settings_.over_fullscreen));
}

// Handles a stage page going away or coming back. A page that is gone loses its posts and its hold
// on the mouse at once, without waiting for a tick; one that is back is asked to post again. Other
// windows have no stage entry and are left alone.
void on_stage_window_event(shell::App& app, const shell::WindowEvent& event) {
    using Kind = shell::WindowEvent::Kind;
    if (event.kind != Kind::PageGone && event.kind != Kind::PageBack) return;
    bool stage = false;
    with_state(event.label, [&](StageState* s) {
        if (!s) return;
        stage = true;
        if (event.kind == Kind::PageGone) forget_page_posts(*s);
    });
    if (!stage) return;
    // The watcher takes the mouse again only over boxes the page posts from now on.
    if (event.kind == Kind::PageGone) (void)app.set_ignore_cursor(event.label, true);
    else (void)app.eval(event.label, std::string(STAGE_POST_AGAIN_JS));
}

shell::Status StageWatcher::open_stage_window(std::string_view label, std::optional<MonitorKey> key) {
    // An open window is left as it is, with its posted state untouched.
    if (app_.has_window(label)) return {};
    const bool is_main = label == LABELS[0];
    shell::Monitor monitor;
    if (is_main) {
        auto primary = app_.primary_monitor();
        if (!primary) return shell::fail(primary.error());
        if (!*primary) return shell::fail("no screen");
        monitor = **primary;
    } else {
        auto list = app_.monitors();
        if (!list) return shell::fail(list.error());
        // The monitors are read afresh, so a screen unplugged since the key was taken ends in an
        // error instead of a window in an empty place.
        auto it = std::find_if(list->begin(), list->end(), [&](const shell::Monitor& m) { return key == monitor_key(m); });
        if (it == list->end()) return shell::fail("that screen is gone");
        monitor = *it;
    }

    // The state is emptied before the window exists, so that nothing its page posts early is
    // wiped. Erasing first keeps a single entry per label.
    if (is_main) {
        auto stage = lock_main_stage();
        stage.state = StageState{};
    } else {
        auto stages = other_stages();
        std::erase_if(stages.entries, [&](const auto& e) { return e.first == label; });
        stages.entries.emplace_back(std::string(label), StageState{});
    }

    // The options take points, so the monitor's pixel rectangle is divided by its own scale: 3840
    // pixels at scale 2 become 1920.
    const double s = usable_scale(monitor.scale);
    shell::WindowOptions options;
    options.label = std::string(label);
    options.page = std::string(STAGE_PAGE);
    options.title = std::string(STAGE_TITLE);
    options.x = static_cast<double>(monitor.rect.x) / s;
    options.y = static_cast<double>(monitor.rect.y) / s;
    options.width = static_cast<double>(monitor.rect.w) / s;
    options.height = static_cast<double>(monitor.rect.h) / s;
    options.visible = true;
    // The stage lies over the whole screen, so it neither takes the focus on opening nor accepts
    // it later.
    options.focused = false;
    options.focusable = false;
    options.transparent = true;
    options.decorations = false;
    options.shadow = false;
    options.resizable = false;
    options.always_on_top = true;
    options.skip_taskbar = true;
    options.accept_first_mouse = true;
    options.init_script = std::string(APP_NAME_JS);
    options.on_response = &widen_stage_csp;
    if (auto built = app_.create_window(std::move(options)); !built) return built;

    if (is_main) {
        // window_pass compares this key with the current primary monitor to notice that the main
        // window stands on the wrong screen.
        primary_key_ = monitor_key(monitor);
    } else {
        (void)app_.set_position(label, monitor.rect.x, monitor.rect.y);
        (void)app_.set_size(label, monitor.rect.w, monitor.rect.h);
    }
    (void)app_.set_ignore_cursor(label, true);
    // Tells main_window on its next run that main_ describes an earlier window.
    if (is_main) open_counter_.fetch_add(1);
    return {};
}

void StageWatcher::close_main_stage() {
    if (app_.has_window(LABELS[0])) app_.post([&app = app_] { (void)app.destroy(LABELS[0]); });
    // The posts are dropped right away, while the window itself goes only when the posted call
    // runs.
    auto stage = lock_main_stage();
    stage.state = StageState{};
}

// Remembers how many exceptions are in flight now, so the destructor can tell a new one from one
// already unwinding when the guard was made.
StageWindowGuard::StageWindowGuard(shell::App& app, std::string_view label, StageWindowCache& cache)
    : app_(app), label_(label), cache_(cache), unwinding_(std::uncaught_exceptions()) {}

StageWindowGuard::~StageWindowGuard() {
    // Acts only when the scope is left by an exception; after a normal pass the window keeps the
    // mouse setting that window_pass chose.
    if (std::uncaught_exceptions() > unwinding_ && app_.set_ignore_cursor(label_, true)) cache_.catches = false;
}

// Never returns by itself. The sleep is passed in, so the caller sets the pace, and it comes
// before each tick, the first included.
void stage_watch_loop(StageWatcher& watcher, const std::function<void()>& sleep) {
    watcher.start();
    for (;;) {
        sleep();
        watcher.tick();
    }
}

void stage_watch_thread(shell::App& app) {
    spawn_thread([&app] {
        // The watcher lives on this thread's stack for as long as the loop runs, and app is held
        // by reference, so it must outlive the detached thread.
        StageWatcher watcher(app, desktop::probes());
        stage_watch_loop(watcher, [] { std::this_thread::sleep_for(STAGE_TICK); });
    });
}

}  // namespace wf
