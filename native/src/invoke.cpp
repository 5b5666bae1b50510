/*
 * Answers stage_post and passes other commands to dispatch_command. A post has its arguments
 * checked, is handled by handle_stage_post on the state of the stage that sent it, under that
 * stage's lock, and its outcome becomes an error reply, a menu action or a log line once the lock
 * is gone.
 */
#include "invoke.h"

#include "dispatch.h"
#include "stage_menu.h"

namespace wf {

namespace {


bool is_further_stage(std::string_view label) {
    return label == "stage-1" || label == "stage-2" || label == "stage-3";
}

shell::CommandReply answer(shell::App& app, std::string_view label, const std::string& name, const shell::Json& v) {
    const bool further = is_further_stage(label);
    if (!further && label != "stage") return shell::fail("not now");

    // Answered before a stage lock is taken, as it touches just the shared flag; a further stage
    // may not change it.
    if (name == "screens") {
        if (further) return shell::fail("not now");
        if (v == "main" || v == "all") {
            all_screens.exchange(v == "all");
            return shell::Json();
        }
        return shell::fail("screens: main or all");
    }

    // Only the drawing benchmark's run traces; in any other a trace line is no stage message.
    const bool tracing = name == "trace" && shell::trace_mode();
    // Declared outside the branches so that the result outlives the guards, which let go at the
    // end of their block.
    PostOutcome outcome;
    if (further) {
        auto stages = other_stages();
        StageState* state = stages.find(label);
        if (!state) return shell::fail("not now");
        outcome = handle_stage_post(*state, name, v, tracing);
    } else {
        auto stage = lock_main_stage();
        outcome = handle_stage_post(stage.state, name, v, tracing);
    }

    // No stage lock is held from here on: the action and the log write may take other locks.
    if (auto* error = std::get_if<PostError>(&outcome)) return shell::fail(error->text);
    if (auto* action = std::get_if<MenuAction>(&outcome)) run_menu_action_hook(app, *action);
    if (auto* line = std::get_if<PostLogLine>(&outcome)) {
        append_stage_log(app, further ? std::string(label) + ": " + line->text : line->text);
    }
    if (auto* line = std::get_if<PostTraceLine>(&outcome)) {
        append_trace_log(app, further ? std::string(label) + ": " + line->text : line->text);
    }
    return shell::Json();
}

}  // namespace

std::atomic<bool> all_screens{false};
RunMenuActionFn run_menu_action_hook = &run_menu_action;

bool handle_invoke(shell::App& app, shell::Invocation& inv) {
    if (inv.command != "stage_post") return dispatch_command(app, inv);
    const auto& args = inv.args;
    for (const char* key : {"name", "v"}) {
        const bool present = args.is_object() && args.contains(key);
        // `v` may be of any JSON type, null included, but must be present; `name` must also be
        // text. Arguments that are not an object fail on `name` first.
        if (!present || (key == std::string_view("name") && !args[key].is_string())) {
            inv.reply(shell::fail(std::string("invalid args `") + key + "` for command `stage_post`"));
            return true;
        }
    }
    inv.reply(answer(app, inv.label, args["name"].get<std::string>(), args["v"]));
    return true;
}

}  // namespace wf
