// The bar's commands: every page command but stage_post.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell.h"

namespace wf {

// Answers a command it knows and returns true; returns false (leaving the answer to the shell's
// not-found error) for any other.
bool dispatch_command(shell::App& app, shell::Invocation& invocation);

// What the commands take from the stage's away list, the stay-off settings and the desktop; each
// points at its owner's function once that is linked in (tests may point them elsewhere).
struct BarLinks {
    // {"wanted": wanted, "away": [ids in roster order]}, built under the away lock.
    shell::Json (*stage_state)(bool wanted);
    void (*set_away)(shell::App& app, std::string_view pet, bool away);
    // The stay-off settings as their file writes them, parsed from the bar's settings object.
    shell::Json (*parse_stay_off)(const shell::Json& settings);
    shell::Json (*stay_off_now)();
    void (*store_stay_off)(const shell::Json& file_form);
    std::optional<std::string> (*stay_off_path)(shell::App& app);
    // The names of the processes with a window of their own, in enumeration order (not cleaned).
    std::vector<std::string> (*open_app_names)();
    shell::Json (*art_state)();
};
extern BarLinks bar_links;

// A bar look key: "design-", "acc-" or "coat-" and anything after (the bare prefix counts).
bool is_bar_look_key(std::string_view key);

// Trimmed, control characters dropped, at most 64 characters, no two alike in letter case, sorted
// by their lower-case forms, at most 64 names.
std::vector<std::string> clean_app_names(const std::vector<std::string>& names);

// Writes "stay-off.json" whole through "stay-off.json.tmp"; false when it did not land.
bool write_stay_off_file(const std::string& path, const shell::Json& file_form);

// Forgets that a stay-off write failed (tests).
void reset_dispatch_for_test();

}  // namespace wf
