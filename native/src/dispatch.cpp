/*
 * Answers the commands that pages send to the program. dispatch_command finds the command by name
 * in COMMANDS, checks its arguments, runs its body and sends back the body's reply. The bodies
 * reach the stage, the stay-off settings and the app list through bar_links, a table of functions
 * that can be exchanged, and call the bar's placement code directly. A failed settings write is
 * remembered between calls, so that the next stage_prefs tries again.
 */
#include "dispatch.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "art_state.h"
#include "bar_place.h"
#include "cast.h"
#include "config.h"
#include "invoke.h"
#include "menubar_icon.h"
#include "stage_menu.h"
#include "stage_post.h"
#include "state_file.h"
#include "stayoff.h"

namespace wf {

namespace {

using shell::Json;

// ---- Links in the file form the commands compare and write ----

Json parse_stay_off_json(const Json& v) { return stay_off_json(parse_stay_off(v)); }
// Ends in stay_off_json just as parse_stay_off_json does, so stage_prefs can compare the two
// results with ==.
Json stay_off_now_json() { return stay_off_json(stay_off_now()); }
void store_stay_off_json(const Json& file_form) { store_stay_off(parse_stay_off(file_form)); }

std::optional<std::string> stay_off_file(shell::App& app) {
    auto path = stay_off_path(app);
    if (!path) return std::nullopt;
    return path->string();
}

// Processes that yield no name are skipped. One app may appear several times here; clean_app_names
// merges the repeats.
std::vector<std::string> desktop_app_names() {
    std::vector<std::string> names;
    for (uint32_t pid : open_app_pids(desktop::probes())) {
        if (auto name = app_name_of_process(pid)) names.push_back(std::move(*name));
    }
    return names;
}

Json art_state_now() { return build_art_state(); }

// A stay-off write that did not land: the next stage_prefs writes again, even unchanged.
std::atomic<bool> stay_off_unwritten{false};

// ---- Arguments ----

enum class Kind { Text, Boolean, Number, Any };

// Reports the first argument that is absent or of the wrong type, in the order the table lists
// them, or none when all fit. The bodies rely on this: they index args and call get without
// checking. Any asks just for the key to be present, so stage_prefs tests for an object itself.
std::optional<std::string> argument_error(const shell::Invocation& inv,
                                          std::initializer_list<std::pair<const char*, Kind>> wanted) {
    for (const auto& [key, kind] : wanted) {
        const Json& args = inv.args;
        bool ok = args.is_object() && args.contains(key);
        if (ok) {
            const Json& v = args.at(key);
            switch (kind) {
            case Kind::Text: ok = v.is_string(); break;
            case Kind::Boolean: ok = v.is_boolean(); break;
            case Kind::Number: ok = v.is_number(); break;
            case Kind::Any: break;
            }
        }
        if (!ok) return std::string("invalid args `") + key + "` for command `" + inv.command + "`";
    }
    return std::nullopt;
}

bool from_bar(const shell::Invocation& inv) { return inv.label == BAR_LABEL; }

bool is_cast_id(std::string_view id) {
    return std::any_of(PETS.begin(), PETS.end(), [&](const PetRow& r) { return r.id == id; });
}

shell::CommandReply not_now() { return shell::fail("not now"); }

// ---- The bodies ----

shell::CommandReply stage_state(shell::App&, const shell::Invocation& inv) {
    if (!from_bar(inv)) return not_now();
    return bar_links.stage_state(stage_wanted.load());
}

// The id must be a cast row before anything changes, and the reply is the stage state read after
// the change.
shell::CommandReply stage_away(shell::App& app, const shell::Invocation& inv) {
    if (!from_bar(inv)) return not_now();
    auto id = inv.args["id"].get<std::string>();
    if (!is_cast_id(id)) return shell::fail("not one of ours");
    bar_links.set_away(app, id, inv.args["away"].get<bool>());
    return bar_links.stage_state(stage_wanted.load());
}

shell::CommandReply stage_look(shell::App& app, const shell::Invocation& inv) {
    if (!from_bar(inv)) return not_now();
    auto id = inv.args["id"].get<std::string>();
    auto key = inv.args["key"].get<std::string>();
    if (!is_bar_look_key(key)) return shell::fail("not a look");
    // The menu decides whether the pair exists: for id "dog-pug" and key "design-3" it is asked
    // about "stage:dog-pug:design-3". An answer of another kind than Move is refused, so this
    // command cannot run other menu actions.
    auto action = menu_ask_hook("stage:" + id + ":" + key);
    if (!action || action->kind != MenuAction::Kind::Move) return shell::fail("not one of ours");
    run_menu_action_hook(app, *action);
    return Json();
}

shell::CommandReply stage_prefs(shell::App& app, const shell::Invocation& inv) {
    if (!from_bar(inv)) return not_now();
    const Json& v = inv.args["v"];
    if (!v.is_object()) return shell::fail("settings: an object");
    Json next = bar_links.parse_stay_off(v);
    // Unchanged settings skip the disk, unless the last write failed and the file may still hold
    // older ones.
    if (next == bar_links.stay_off_now() && !stay_off_unwritten) return Json();
    // Stays false when there is no path too, so that case is also retried on the next call.
    bool written = false;
    if (auto path = bar_links.stay_off_path(app)) written = write_stay_off_file(*path, next);
    stay_off_unwritten = !written;
    // The settings count from now on, whether or not the file took them.
    bar_links.store_stay_off(next);
    return Json();
}

shell::CommandReply team_place(shell::App& app, const shell::Invocation& inv) {
    auto dock = inv.args["dock"].get<std::string>();
    double length = inv.args["length"].get<double>();
    bool dock_ok = dock == "top" || dock == "left" || dock == "right" || dock == "bottom";
    if (!from_bar(inv) || !dock_ok || !std::isfinite(length) || length < BAR_MIN_LENGTH || length > BAR_MAX_LENGTH) {
        return not_now();
    }
    // Read before note_bar_visible below sets the record; otherwise the bar would never count as
    // newly shown and would not get the focus. Later calls, such as a new length, leave the focus
    // where it is.
    bool was_visible = bar_visible();
    set_bar_shape({dock, length});
    // During a drag the new shape is recorded but the window is not placed, so this call does not
    // pull it away from the pointer.
    if (!bar_moving) {
        if (auto placed = place_bar(app, std::nullopt, false); !placed) return shell::fail(placed.error());
    }
    if (auto shown = app.show(BAR_LABEL); !shown) return shell::fail(shown.error());
    note_bar_visible(true);
    if (!was_visible) (void)app.focus(BAR_LABEL);
    start_bar_keeper(app);
    return Json();
}

shell::CommandReply team_drag(shell::App& app, const shell::Invocation& inv) {
    double gx = inv.args["grabX"].get<double>(), gy = inv.args["grabY"].get<double>();
    if (!std::isfinite(gx) || !std::isfinite(gy)) return Json();
    // The exchange claims the follower in one step: of two requests arriving together, one sees
    // false and goes on, the other returns without touching the flags or the generation.
    if (bar_follow_running.exchange(true)) return Json();
    // The flag and the new generation are set before the thread starts, so it cannot run ahead of
    // them.
    bar_moving = true;
    ++bar_move_generation;
    start_bar_drag(app, gx, gy);
    return Json();
}

shell::CommandReply open_apps(shell::App&, const shell::Invocation& inv) {
    if (!from_bar(inv)) return not_now();
    return Json(clean_app_names(bar_links.open_app_names()));
}

shell::CommandReply art_state(shell::App&, const shell::Invocation&) { return bar_links.art_state(); }

struct Command {
    std::string_view name;
    std::initializer_list<std::pair<const char*, Kind>> args;
    shell::CommandReply (*body)(shell::App&, const shell::Invocation&);
};

// The names must match those the pages send. A command's argument order decides which bad argument
// is reported first.
const Command COMMANDS[] = {
    {"stage_state", {}, &stage_state},
    {"stage_away", {{"id", Kind::Text}, {"away", Kind::Boolean}}, &stage_away},
    {"stage_look", {{"id", Kind::Text}, {"key", Kind::Text}}, &stage_look},
    {"stage_prefs", {{"v", Kind::Any}}, &stage_prefs},
    {"team_place", {{"dock", Kind::Text}, {"length", Kind::Number}}, &team_place},
    {"team_drag", {{"grabX", Kind::Number}, {"grabY", Kind::Number}}, &team_drag},
    {"open_apps", {}, &open_apps},
    {"art_state", {}, &art_state},
};

}  // namespace

// Filled by position, so the order here must follow the members of BarLinks.
BarLinks bar_links = {&stage_state_answer,    &set_away,   &parse_stay_off_json, &stay_off_now_json,
                      &store_stay_off_json, &stay_off_file, &desktop_app_names,   &art_state_now};

// Tests the prefix alone; whether the rest names a real look is left to the menu lookup in
// stage_look.
bool is_bar_look_key(std::string_view key) {
    return key.starts_with("design-") || key.starts_with("acc-") || key.starts_with("coat-");
}

// Names with the same match key collapse into the first one met, which keeps its spelling. Names
// that clean to nothing are dropped.
std::vector<std::string> clean_app_names(const std::vector<std::string>& names) {
    std::vector<std::pair<std::string, std::string>> kept;  // (match key, name)
    for (const auto& raw : names) {
        std::string name = clean_app_name(raw);
        if (name.empty()) continue;
        std::string key = stay_off_match_key(name);
        if (std::any_of(kept.begin(), kept.end(), [&](const auto& k) { return k.first == key; })) continue;
        kept.emplace_back(std::move(key), std::move(name));
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (auto& k : kept) {
        // The cut comes after the sort, so with 70 distinct names the 64 lowest match keys stay,
        // whatever order the processes came in.
        if (out.size() == 64) break;
        out.push_back(std::move(k.second));
    }
    return out;
}

bool write_stay_off_file(const std::string& path, const Json& file_form) {
    return write_file_whole(path, file_form.dump()).has_value();
}

void reset_dispatch_for_test() { stay_off_unwritten = false; }

// True means a reply was sent, be it a result or a failure. False means the name is unknown and
// nothing was replied, so the caller still has to answer.
bool dispatch_command(shell::App& app, shell::Invocation& inv) {
    for (const auto& c : COMMANDS) {
        if (c.name != inv.command) continue;
        if (auto error = argument_error(inv, c.args)) {
            inv.reply(shell::fail(*error));
        } else {
            inv.reply(c.body(app, inv));
        }
        return true;
    }
    return false;
}

}  // namespace wf
