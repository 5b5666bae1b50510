// What a stage page tells the native side through stage_post, the per-window record of it, and the
// stage log.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cast.h"
#include "shell.h"

namespace wf {

// [x0, x1, y0, y1] in page points; finite, x0 <= x1, y0 <= y1.
using Box = std::array<double, 4>;

// Reads a JSON array of exactly four numbers that make a box.
std::optional<Box> parse_box(const shell::Json& v);

struct StageState {
    std::optional<Box> menu_box;
    std::vector<Box> body_boxes;
    uint64_t menu_generation = 0;
    bool grab = false;
    bool poll = false;
    bool ready = false;
    // Goes up with every ready: a page loaded again (its web process died) posts ready anew and
    // must be sent everything again.
    uint64_t ready_count = 0;
};

// A parsed pet-menu id. The pet-menu code reads ids into it (menu_ask) and carries it out
// (run_menu_action); the stage's choose takes Move, PutAway and OpenBar only.
struct MenuAction {
    enum class Kind { Move, ToggleAway, PutAway, BringOut, OpenBar };
    Kind kind = Kind::Move;
    std::string pet;   // every kind but OpenBar
    std::string word;  // Move only: the command word for the pet's page
    friend bool operator==(const MenuAction&, const MenuAction&) = default;
};

// Reads a menu id "stage:<pet id>:<key>"; none when the text is not one. Points at the pet-menu
// reader once that is linked in; tests may point it elsewhere.
using MenuAskFn = std::optional<MenuAction> (*)(std::string_view menu_id);
extern MenuAskFn menu_ask_hook;

struct PostDone {
    friend bool operator==(PostDone, PostDone) = default;
};
struct PostReady {
    friend bool operator==(PostReady, PostReady) = default;
};
struct PostError {
    std::string text;
    friend bool operator==(const PostError&, const PostError&) = default;
};
struct PostLogLine {
    std::string text;
    friend bool operator==(const PostLogLine&, const PostLogLine&) = default;
};
// A line for the drawing benchmark's trace: longer than a log line may be (a pet's silhouette).
struct PostTraceLine {
    std::string text;
    friend bool operator==(const PostTraceLine&, const PostTraceLine&) = default;
};
using PostOutcome = std::variant<PostError, PostDone, PostReady, MenuAction, PostLogLine, PostTraceLine>;

// What a page posted stops counting once the page cannot answer: its boxes, menu box and grab go,
// so its window lets every click through until the page posts again.
void forget_page_posts(StageState& state);

// Checks one post against the calling window's state (held locked by the caller) and updates it.
// A wrong value leaves the state as it was. "screens" is the command entry's, not this. "trace" is
// a stage message in trace mode only (`tracing`); otherwise it is answered as any unknown name.
PostOutcome handle_stage_post(StageState& state, std::string_view name, const shell::Json& v, bool tracing = false);

// The state of the window "stage", held under its own lock.
struct LockedStage {
    std::unique_lock<std::mutex> lock;
    StageState& state;
};
LockedStage lock_main_stage();

// The states of the open further stage windows ("stage-1" to "stage-3"), by label, under one lock.
// Entries are added when such a window opens and removed when it closes.
using StageEntries = std::vector<std::pair<std::string, StageState>>;
struct LockedOtherStages {
    std::unique_lock<std::mutex> lock;
    StageEntries& entries;
    StageState* find(std::string_view label);
};
LockedOtherStages other_stages();

// Control characters become blanks, and the text is cut to at most `limit` bytes on a character
// boundary (a log line's 400 unless told).
std::string clean_log_text(std::string_view text, size_t limit = 400);

// A trace line's limit, and the trace's, above which it moves to "trace.old.log".
inline constexpr size_t TRACE_TEXT_LIMIT = 256 * 1024;
inline constexpr uintmax_t TRACE_LOG_LIMIT = 64 * 1024 * 1024;

inline constexpr uintmax_t STAGE_LOG_LIMIT = 2 * 1024 * 1024;

// Appends one line to "stage.log" in the folder, moving a log above the limit to "stage.old.log"
// first. Failures are dropped with the line.
void append_stage_log(const std::filesystem::path& log_dir, std::string_view text);
void append_stage_log(shell::App& app, std::string_view text);

// The same for "trace.log", the benchmark's trace of what the pages drew.
void append_trace_log(const std::filesystem::path& log_dir, std::string_view text);
void append_trace_log(shell::App& app, std::string_view text);

}  // namespace wf
