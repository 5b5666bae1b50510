/*
 * Keeps the stay-off settings and answers questions about the desktop: whether another program's
 * window covers the primary monitor, whether a listed app is in front, whether to save battery,
 * and how long ago input or a key came. Settings are parsed leniently and held under one mutex,
 * and readers get a copy. Names from outside pass through decode, are trimmed or folded as code
 * points, and are encoded again. Several answers are optional, where empty means that it could not
 * be told, which is different from false.
 */
#include "stayoff.h"

#include <clocale>
#include <cmath>
#include <cwctype>
#include <fstream>
#include <locale.h>
#include <sstream>
#include <system_error>

namespace wf {

namespace {

// ---- UTF-8 as code points (bad bytes read as U+FFFD) ---------------------------------------------

std::u32string decode(std::string_view s) {
    std::u32string out;
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the length; a stray continuation byte gives 0. For C3 A9
        // the length is 2 and cp starts at 3, then becomes (3 << 6) | 0x29 = 0xE9.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = len > 0 && i + static_cast<size_t>(len) <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const auto d = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((d >> 6) != 2) ok = false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Refuses overlong forms, surrogates and values past the last code point. C0 AF would
        // otherwise decode to 0x2F, a second spelling of the slash.
        if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
                   cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        if (!ok) {
            out.push_back(U'\uFFFD');
            // Skips one byte only, so reading resumes as soon as possible: E2 82 41 gives two
            // U+FFFD and then A.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(len);
    }
    return out;
}

// The reverse of decode: 0xE9 becomes C3 A9. Values are not checked here, since decode lets no
// surrogate or too large value through.
std::string encode(std::u32string_view s) {
    std::string out;
    for (char32_t c : s) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// The list is spelled out, so the answer does not depend on the process's locale.
bool is_space(char32_t c) {
    return (c >= 9 && c <= 13) || c == 32 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Text of nothing but blanks makes both ends meet and gives an empty string.
std::u32string trim(std::u32string s) {
    size_t a = 0, b = s.size();
    while (a < b && is_space(s[a])) ++a;
    while (b > a && is_space(s[b - 1])) --b;
    return s.substr(a, b - a);
}

char32_t lower(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    // Made once, at the first character outside ASCII, and kept. Where the system lacks this
    // locale, such characters stay as they are and only A to Z are folded.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (!utf8) return c;
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8));
}

// ---- The stored settings -------------------------------------------------------------------------

std::mutex g_settings_mutex;
// Empty until something is stored; stay_off_now then gives the default settings.
std::optional<StayOffSettings> g_settings;

// A file that cannot be opened reads as empty text, which load_stay_off drops as invalid JSON.
std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::optional<std::pair<int, desktop::Box>> monitor_of(const desktop::Box& r, const MonitorSet& monitors) {
    // The monitor with the largest share of the window; none when it touches none.
    std::optional<std::pair<int, desktop::Box>> best;
    int64_t best_area = 0;
    for (size_t i = 0; i < monitors.list.size(); ++i) {
        const auto& m = monitors.list[i].rect;
        const int64_t w = std::min<int64_t>(r.right, m.x + m.w) - std::max<int64_t>(r.left, m.x);
        const int64_t h = std::min<int64_t>(r.bottom, m.y + m.h) - std::max<int64_t>(r.top, m.y);
        // A tie keeps the earlier monitor, as the area must be larger to win. A window 1000 wide
        // and 500 high with 600 columns on the first monitor scores 300000 there and 200000 on the
        // second.
        if (w <= 0 || h <= 0 || w * h <= best_area) continue;
        best_area = w * h;
        best = std::pair{static_cast<int>(i), desktop::Box{static_cast<int32_t>(m.x), static_cast<int32_t>(m.y),
                                                           static_cast<int32_t>(m.x + m.w),
                                                           static_cast<int32_t>(m.y + m.h)}};
    }
    return best;
}

// The name alone is not enough: the rectangle has to agree too, so monitors sharing a name are
// told apart by their place.
bool same_monitor(const shell::Monitor& a, const shell::Monitor& b) {
    return a.name == b.name && a.rect.x == b.rect.x && a.rect.y == b.rect.y && a.rect.w == b.rect.w &&
           a.rect.h == b.rect.h;
}

}  // namespace

// ---- Settings ------------------------------------------------------------------------------------

StayOffSettings parse_stay_off(const nlohmann::json& value) {
    // Never fails: a missing field or one of the wrong type keeps its default, and the fields
    // beside it are still read.
    StayOffSettings s;
    if (!value.is_object()) return s;
    if (auto b = value.find("battery"); b != value.end() && b->is_string()) {
        const auto& t = b->get_ref<const std::string&>();
        // A string other than on or off means Auto.
        s.battery = t == "on" ? Battery::On : t == "off" ? Battery::Off : Battery::Auto;
    }
    auto stay = value.find("stayOff");
    if (stay == value.end() || !stay->is_object()) return s;
    if (auto f = stay->find("overFullscreen"); f != stay->end() && f->is_boolean()) s.over_fullscreen = f->get<bool>();
    if (auto h = stay->find("hideWhileSharing"); h != stay->end() && h->is_boolean())
        s.hide_while_sharing = h->get<bool>();
    auto apps = stay->find("apps");
    if (apps == stay->end() || !apps->is_array()) return s;
    for (const auto& item : *apps) {
        // The cap counts the names kept, so skipped items such as numbers, blanks and duplicates
        // use up no place.
        if (s.apps.size() >= STAY_OFF_MAX_APPS) break;
        if (!item.is_string()) continue;
        std::string app = clean_app_name(item.get_ref<const std::string&>());
        // Duplicates are found after cleaning but with case respected, so Foo and foo both stay.
        // Matching ignores case later.
        if (app.empty() || std::find(s.apps.begin(), s.apps.end(), app) != s.apps.end()) continue;
        s.apps.push_back(std::move(app));
    }
    return s;
}

// Writes the same keys and words that parse_stay_off reads, so the two have to change together.
nlohmann::json stay_off_json(const StayOffSettings& s) {
    const char* battery = s.battery == Battery::On ? "on" : s.battery == Battery::Off ? "off" : "auto";
    return {{"battery", battery},
            {"stayOff",
             {{"apps", s.apps}, {"hideWhileSharing", s.hide_while_sharing}, {"overFullscreen", s.over_fullscreen}}}};
}

StayOffSettings stay_off_now() {
    std::lock_guard lock(g_settings_mutex);
    // Returned as a copy, so the caller works on it without holding the mutex.
    return g_settings.value_or(StayOffSettings{});
}

void store_stay_off(StayOffSettings settings) {
    std::lock_guard lock(g_settings_mutex);
    g_settings = std::move(settings);
}

std::optional<std::filesystem::path> stay_off_path(shell::App& app) {
    auto dir = app.app_data_dir();
    if (!dir) return std::nullopt;
    return *dir / "stay-off.json";
}

void load_stay_off(shell::App& app) {
    auto path = stay_off_path(app);
    if (!path) return;
    auto value = nlohmann::json::parse(file_text(*path), nullptr, false);
    // Text that is not JSON leaves the stored settings alone. Valid JSON that is not an object,
    // however, stores the defaults.
    if (value.is_discarded()) return;
    store_stay_off(parse_stay_off(value));
}

// ---- Full screen ---------------------------------------------------------------------------------

WindowFacts window_facts(const desktop::WindowInfo& info, const MonitorSet& monitors, uint32_t own_pid) {
    // Gathers all that covers_monitor needs into plain values, so the decision itself asks the
    // desktop nothing.
    WindowFacts f;
    f.shell = info.shell;
    f.other_process = info.pid != 0 && info.pid != own_pid;
    f.shown = info.visible && !info.cloaked;
    f.minimised = info.minimised;
    f.maximised = info.maximised;
    const auto& box = info.frame ? info.frame : info.rect;
    // Without a rectangle rect_known is not set, and covers_monitor then answers no.
    if (!box) return f;
    f.rect_known = true;
    f.rect = *box;
    if (auto m = monitor_of(*box, monitors)) {
        f.monitor = m->second;
        // When the primary monitor is not known, the window counts as being on another one.
        const bool primary =
            monitors.primary && same_monitor(monitors.list[static_cast<size_t>(m->first)], *monitors.primary);
        f.monitor_state = primary ? MonitorState::Primary : MonitorState::NotPrimary;
    }
    return f;
}

// A maximised window does not count as full screen, nor does one on a monitor that is not the
// primary. The slack t applies to each edge: with t = 2 on a monitor from 0 to 1920, a window from
// 2 to 1918 covers it and one from 3 does not.
bool covers_monitor(const WindowFacts& f, int32_t t) {
    if (!f.shown || f.minimised || f.maximised || f.shell) return false;
    if (!f.rect_known || f.monitor_state != MonitorState::Primary) return false;
    const auto& m = f.monitor;
    if (m.left >= m.right || m.top >= m.bottom) return false;
    const auto& r = f.rect;
    // The sums are made in 64 bits, so edges near the 32-bit limits do not wrap.
    return int64_t{r.left} <= int64_t{m.left} + t && int64_t{r.top} <= int64_t{m.top} + t &&
           int64_t{r.right} + t >= m.right && int64_t{r.bottom} + t >= m.bottom;
}

std::optional<bool> is_foreground_fullscreen(desktop::Desktop& desk, const MonitorSet& monitors) {
    const uint32_t own = desk.own_pid();
    auto front_id = desk.foreground();
    if (!front_id) return std::nullopt;
    auto front = desk.window_info(*front_id);
    // No answer when the front window belongs to this program or its process is unknown, so a
    // click on our own window does not read as the end of full screen.
    if (!front || front->pid == 0 || front->pid == own) return std::nullopt;

    constexpr size_t kMaxCandidates = 64;
    std::vector<desktop::WindowInfo> candidates;
    // The root owner: follow the owner chain as far as it goes (bounded, in case it loops).
    std::optional<desktop::WindowInfo> root;
    auto owner = front->owner;
    for (int depth = 0; owner && depth < 32; ++depth) {
        auto next = desk.window_info(*owner);
        // A broken link ends the walk, and the last owner found counts as the root.
        if (!next) break;
        owner = next->owner;
        root = std::move(next);
    }
    // The root comes first, so the cap on candidates cannot push it out.
    if (root && root->id != front->id) candidates.push_back(*root);
    for (auto id : desk.top_windows()) {
        if (candidates.size() >= kMaxCandidates) break;
        if (id == front->id) continue;
        auto info = desk.window_info(id);
        // Other windows of the front process count too, as the one filling the screen need not be
        // the one in front.
        if (info && info->visible && info->pid == front->pid) candidates.push_back(std::move(*info));
    }

    // The front window has to reach the monitor's edges exactly; the candidates below may miss
    // each by 2.
    if (covers_monitor(window_facts(*front, monitors, own), 0)) return true;
    for (const auto& c : candidates) {
        auto facts = window_facts(c, monitors, own);
        // The owner chain can lead into another process, so the root is checked again for being
        // ours.
        if (facts.other_process && covers_monitor(facts, 2)) return true;
    }
    return false;
}

// ---- Processes -----------------------------------------------------------------------------------

std::optional<std::string> app_name_of_image(std::string_view path) {
    // Both separators are cut at, so C:\Apps\Foo.EXE and /opt/Foo both give Foo.
    const auto cut = path.find_last_of("\\/");
    std::string name(cut == std::string_view::npos ? path : path.substr(cut + 1));
    if (name.size() >= 4) {
        std::string tail = name.substr(name.size() - 4);
        for (auto& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (tail == ".exe") name.erase(name.size() - 4);
    }
    // A path ending in a separator, or a file called just .exe, leaves no name.
    if (name.empty()) return std::nullopt;
    return name;
}

std::optional<std::string> app_name_of_process(uint32_t pid) {
    if (pid == 0) return std::nullopt;
    auto image = desktop::probes().process_image(pid);
    if (!image) return std::nullopt;
    // The round trip turns bad bytes into U+FFFD, so the name is valid UTF-8 from here on.
    return app_name_of_image(encode(decode(*image)));
}

std::string clean_app_name(std::string_view raw) {
    std::u32string kept;
    for (char32_t c : trim(decode(raw))) {
        if (c < 32 || (c >= 127 && c <= 159)) continue;
        // The limit counts code points, not bytes, so no character is cut in half.
        if (kept.size() < STAY_OFF_MAX_APP_CHARS) kept.push_back(c);
    }
    // Trimmed again because a dropped control character or the cut can leave a blank at the end:
    // an a, a blank and byte 01 become a and a blank, then just a.
    return encode(trim(std::move(kept)));
}

// The key is for comparing only. Both sides have to go through it, as front_app_listed does.
std::string stay_off_match_key(std::string_view name) {
    std::u32string out;
    for (char32_t c : trim(decode(name))) {
        // Handled apart because lower gives one code point for one and cannot return two.
        if (c == 0x130) {  // İ lower-cases to i and a combining dot
            out += U"i\u0307";
            continue;
        }
        out.push_back(lower(c));
    }
    return encode(out);
}

std::optional<bool> front_app_listed(desktop::Desktop& desk, const std::vector<std::string>& apps) {
    // With nothing listed the answer is known without asking the desktop.
    if (apps.empty()) return false;
    auto front = desk.foreground();
    if (!front) return std::nullopt;
    auto info = desk.window_info(*front);
    if (!info) return std::nullopt;
    if (info->pid == 0 || info->pid == desk.own_pid()) return std::nullopt;
    auto image = desk.process_image(info->pid);
    auto name = image ? app_name_of_image(encode(decode(*image))) : std::nullopt;
    // A front process whose name cannot be read counts as not listed, whereas a missing front
    // window gives no answer.
    if (!name) return false;
    const std::string key = stay_off_match_key(*name);
    for (const auto& app : apps)
        if (stay_off_match_key(app) == key) return true;
    return false;
}

// The result says whether to go on scanning, not whether this window was added. A process with two
// windows is listed once, at the place of its first.
bool collect_app_window(AppWindowScan& scan, const desktop::WindowInfo& info) {
    const bool counts = info.visible && !info.title.empty() && !info.owner && !info.tool && !info.cloaked &&
                        !info.shell && info.pid != 0 && info.pid != scan.own_pid &&
                        std::find(scan.pids.begin(), scan.pids.end(), info.pid) == scan.pids.end();
    if (counts) scan.pids.push_back(info.pid);
    return scan.pids.size() < OPEN_APPS_MAX;
}

std::vector<uint32_t> open_app_pids(desktop::Desktop& desk) {
    AppWindowScan scan{desk.own_pid(), {}};
    for (auto id : desk.top_windows()) {
        auto info = desk.window_info(id);
        // A window that vanished since the list was taken is skipped and does not end the scan.
        if (info && !collect_app_window(scan, *info)) break;
    }
    return scan.pids;
}

// ---- Power, idle, keys, buttons ------------------------------------------------------------------

bool battery_saver(Battery setting, desktop::Power power) {
    if (setting == Battery::On) return true;
    if (setting == Battery::Off) return false;
    // In Auto an unknown power state does not save.
    return power == desktop::Power::OnBattery;
}

std::optional<desktop::InputSample> last_input_sample() { return desktop::probes().input_sample(); }

std::optional<uint32_t> idle_ms() {
    auto s = last_input_sample();
    if (!s) return std::nullopt;
    // Unsigned subtraction stays right when the tick counter wraps: now 5 and last input
    // 4294967290 give 11.
    return s->now - s->last_input;
}

// Infers key presses without seeing keys: when the time of the last input changed while the
// pointer and the primary button did not, the input is taken for a key.
void KeyTracker::update(const desktop::InputSample& sample, double x, double y, bool primary_down) {
    std::lock_guard lock(mutex_);
    if (!touched_) {
        touched_ = true;
        key_seen_ = false;
        // The first sample has nothing to compare with, so it only sets the start.
        start_ = sample.now;
    } else if (input_known_) {
        // Changes of up to half a unit do not count as movement.
        const bool moved = pointer_known_ && (std::fabs(x - x_) > 0.5 || std::fabs(y - y_) > 0.5);
        if (sample.last_input != last_input_ && !moved && primary_down == primary_) {
            key_seen_ = true;
            key_tick_ = sample.now;
        }
    }
    // Recorded whether or not a key was found, so the next sample is compared with this one.
    input_known_ = true;
    last_input_ = sample.last_input;
    pointer_known_ = true;
    x_ = x;
    y_ = y;
    primary_ = primary_down;
}

uint32_t KeyTracker::age(const desktop::InputSample& sample) {
    std::lock_guard lock(mutex_);
    if (!touched_) {
        touched_ = true;
        key_seen_ = false;
        start_ = sample.now;
        return 0;
    }
    // Until a key is seen, the age counts from the start. With start 1000, a key at 4000 and now
    // 4500 it is 500; without the key it is 3500.
    return sample.now - (key_seen_ ? key_tick_ : start_);
}

KeyTracker& key_tracker() {
    static KeyTracker tracker;
    return tracker;
}

void track_keys(double x, double y, bool primary_down) {
    // Key presses are noticed only through these calls, so key_age_ms is as fine as they are
    // frequent. Without a sample the tracker stays as it was.
    if (auto s = last_input_sample()) key_tracker().update(*s, x, y, primary_down);
}

std::optional<uint32_t> key_age_ms() {
    auto s = last_input_sample();
    if (!s) return std::nullopt;
    return key_tracker().age(*s);
}

// With the buttons swapped, the right one is the primary.
bool primary_button_down(const desktop::Buttons& b) { return b.swapped ? b.right : b.left; }

bool primary_button_down() {
    auto b = desktop::probes().buttons();
    // When the buttons cannot be read, they count as up.
    return b && primary_button_down(*b);
}

bool any_button_down() {
    auto b = desktop::probes().buttons();
    return b && (b->left || b->right);
}

}  // namespace wf
