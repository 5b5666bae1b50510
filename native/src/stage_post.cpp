/*
 * Turns a stage page's posts into changes of a StageState and an outcome for the caller, and
 * appends lines to the logs. A caller takes a state from lock_main_stage or other_stages and keeps
 * that lock while handle_stage_post checks the value and updates the record. Text posts are not
 * written by the handler: they come back cleaned as PostLogLine or PostTraceLine, and the append
 * functions put a line on the disk. A pet-menu choice likewise comes back as a MenuAction and is
 * not run.
 */
#include "stage_post.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>

#include "stage_menu.h"

namespace wf {

namespace {

// Appends one line to <stem>.log in the folder, moving a file above the limit to <stem>.old.log
// first. Failures are dropped with the line.
void append_line(const std::filesystem::path& log_dir, const char* stem, uintmax_t limit, std::string_view text) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(log_dir, ec);
    const fs::path log = log_dir / (std::string(stem) + ".log");
    const auto size = fs::file_size(log, ec);
    // A missing log sets ec, so a first line just creates the file. The limit is tested before the
    // line is added: a stage log of exactly 2 MiB still takes one more line, and the next append
    // moves it, replacing an earlier .old.log.
    if (!ec && size > limit) fs::rename(log, log_dir / (std::string(stem) + ".old.log"), ec);
    const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    std::string line(text);
    line += '\n';
    // One write, so a line is never split by another writer.
    [[maybe_unused]] auto written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

}  // namespace

MenuAskFn menu_ask_hook = &menu_ask;

std::optional<Box> parse_box(const shell::Json& v) {
    if (!v.is_array() || v.size() != 4) return std::nullopt;
    Box b;
    for (size_t i = 0; i < 4; ++i) {
        if (!v[i].is_number()) return std::nullopt;
        b[i] = v[i].get<double>();
        // A NaN would pass the order test below, because comparisons with it are false.
        if (!std::isfinite(b[i])) return std::nullopt;
    }
    // Equal edges pass: [5, 5, 0, 10] is a box without width, while [6, 5, 0, 10] is refused.
    if (b[0] > b[1] || b[2] > b[3]) return std::nullopt;
    return b;
}

// The counters, poll and ready stay, so menu_generation does not go back to a number already used.
void forget_page_posts(StageState& state) {
    state.body_boxes.clear();
    state.menu_box.reset();
    state.grab = false;
}

PostOutcome handle_stage_post(StageState& state, std::string_view name, const shell::Json& v, bool tracing) {
    if (name == "rects") {
        if (!v.is_array() || v.size() > MAX_RECTS) return PostError{"rects: a list of at most one per pet"};
        // Collected aside and moved in at the end, so a bad third entry does not leave the first
        // two behind. An empty list is valid and clears the boxes.
        std::vector<Box> boxes;
        boxes.reserve(v.size());
        for (const auto& entry : v) {
            auto box = parse_box(entry);
            if (!box) return PostError{"rects: each four numbers, x0 <= x1, y0 <= y1"};
            boxes.push_back(*box);
        }
        state.body_boxes = std::move(boxes);
        return PostDone{};
    }
    if (name == "grab" || name == "poll") {
        if (!v.is_boolean()) return PostError{"a yes or no"};
        (name == "grab" ? state.grab : state.poll) = v.get<bool>();
        return PostDone{};
    }
    if (name == "ready") {
        state.ready = true;
        ++state.ready_count;
        state.menu_box.reset();
        return PostReady{};
    }
    if (name == "menubox") {
        if (v.is_null()) {
            state.menu_box.reset();
            return PostDone{};
        }
        auto box = parse_box(v);
        if (!box) return PostError{"menubox: four numbers, x0 <= x1, y0 <= y1, or null"};
        state.menu_box = *box;
        // Goes up for a posted box, not for null or a menumove, so a new menu can be told from a
        // moved one.
        ++state.menu_generation;
        return PostDone{};
    }
    if (name == "menumove") {
        auto box = parse_box(v);
        if (!box) return PostError{"menumove: four numbers, x0 <= x1, y0 <= y1"};
        // A move that arrives after the menu closed must not bring its box back; it is still
        // answered as done.
        if (state.menu_box) state.menu_box = *box;
        return PostDone{};
    }
    if (name == "choose") {
        std::optional<MenuAction> action;
        // A value that is not a string leaves the action empty and shares the error of an
        // unreadable id.
        if (v.is_string()) action = menu_ask_hook(v.get_ref<const std::string&>());
        if (!action) return PostError{"choose: a menu item of a stage character"};
        if (action->kind == MenuAction::Kind::ToggleAway || action->kind == MenuAction::Kind::BringOut)
            return PostError{"choose: not a pet menu item"};
        // Reached by an accepted choice alone; a refused one leaves the menu box in place.
        state.menu_box.reset();
        return *action;
    }
    if (name == "log") {
        if (!v.is_string()) return PostError{"log: text"};
        return PostLogLine{clean_log_text(v.get_ref<const std::string&>())};
    }
    if (name == "trace" && tracing) {
        if (!v.is_string()) return PostError{"trace: text"};
        return PostTraceLine{clean_log_text(v.get_ref<const std::string&>(), TRACE_TEXT_LIMIT)};
    }
    return PostError{"not a stage message: " + std::string(name)};
}

LockedStage lock_main_stage() {
    // Both are made at the first call and live as long as the process. The reference may be used
    // only while the returned lock is held.
    static std::mutex mutex;
    static StageState state;
    return {std::unique_lock(mutex), state};
}

// The pointer leads into the vector, so it holds until entries are added or removed and must not
// outlive the lock.
StageState* LockedOtherStages::find(std::string_view label) {
    for (auto& [l, s] : entries)
        if (l == label) return &s;
    return nullptr;
}

LockedOtherStages other_stages() {
    static std::mutex mutex;
    static StageEntries entries;
    return {std::unique_lock(mutex), entries};
}

std::string clean_log_text(std::string_view text, size_t limit) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) {
            // A line break in the text would otherwise start a second log line.
            out += ' ';
        } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            out += ' ';  // U+0080..U+009F
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    if (out.size() > limit) {
        // Steps back over continuation bytes to the start of a character. With a limit of 400 and
        // a three-byte character at bytes 399 to 401, the cut moves from 400 to 399 and drops that
        // character whole.
        size_t cut = limit;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xc0) == 0x80) --cut;
        out.resize(cut);
    }
    return out;
}

void append_stage_log(const std::filesystem::path& log_dir, std::string_view text) {
    append_line(log_dir, "stage", STAGE_LOG_LIMIT, text);
}

void append_trace_log(const std::filesystem::path& log_dir, std::string_view text) {
    append_line(log_dir, "trace", TRACE_LOG_LIMIT, text);
}

void append_trace_log(shell::App& app, std::string_view text) {
    auto dir = app.app_log_dir();
    if (dir) append_trace_log(*dir, text);
}

void append_stage_log(shell::App& app, std::string_view text) {
    auto dir = app.app_log_dir();
    if (dir) append_stage_log(*dir, text);
}

}  // namespace wf
