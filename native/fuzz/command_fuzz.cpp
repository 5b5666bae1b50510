// A page's command message with arbitrary JSON, large and deeply nested too, from any window: through
// the shell's reading of the message and its routing into the program's command entry (stage_post
// and the bar's commands). Every command is answered exactly once, a refused stage message leaves
// the window's state as it was, the state only ever holds sound boxes, and nothing is written
// outside the program's own folders.
#include <cmath>

#include "bar_place.h"
#include "config.h"
#include "dispatch.h"
#include "fake_shell.h"
#include "fuzz_support.h"
#include "invoke.h"
#include "serve.h"
#include "temp_dir.h"

using namespace wf;

namespace {

struct World {
    TempDir root;
    std::shared_ptr<shell::fake::FakeApp> app;
    size_t menu_actions = 0;

    World() {
        shell::Builder b;
        b.context.csp = content_policy();
        b.context.permissions = permission_table();
        auto built = shell::build(std::move(b));
        if (!built) std::abort();
        app = std::static_pointer_cast<shell::fake::FakeApp>(*built);
        app->data_dir = root.path / "data";
        app->log_dir = root.path / "logs";
        // The bar's drag and keeper threads are not started here: their commands end as when no
        // thread can be had.
        set_bar_env({[] { return false; }, [](std::chrono::milliseconds) { return false; },
                     [](std::function<void()>) { return false; }});
        static World* self = this;
        run_menu_action_hook = [](shell::App&, const MenuAction&) { ++self->menu_actions; };
        other_stages().entries.emplace_back("stage-1", StageState{});
    }
};

bool sound(const Box& b) {
    return std::isfinite(b[0]) && std::isfinite(b[1]) && std::isfinite(b[2]) && std::isfinite(b[3]) && b[0] <= b[1] &&
           b[2] <= b[3];
}

bool same(const StageState& a, const StageState& b) {
    return a.menu_box == b.menu_box && a.body_boxes == b.body_boxes && a.menu_generation == b.menu_generation &&
           a.grab == b.grab && a.poll == b.poll && a.ready == b.ready && a.ready_count == b.ready_count;
}

StageState state_of(std::string_view label) {
    if (label == "stage") return lock_main_stage().state;
    auto others = other_stages();
    StageState* s = others.find(label);
    return s ? *s : StageState{};
}

const char* const kLabels[] = {"stage", "stage-1", "stage-2", "team", "elsewhere"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    if (size == 0) return 0;
    const std::string label = kLabels[data[0] % std::size(kLabels)];
    auto message = shell::read_command_message(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    if (!message) return 0;
    const std::string command = (*message)["cmd"].get<std::string>();
    shell::Json args = message->contains("args") ? (*message)["args"] : shell::Json::object();
    // Whatever a message carries can be handed back to a page as an event.
    fuzz::require(shell::event_delivery_script(command, args).has_value(), "a taken message can go back as an event");

    const StageState before = state_of(label);
    int answers = 0;
    bool refused = false;
    shell::Invocation inv{command, args, label, [&](shell::CommandReply r) {
                              ++answers;
                              refused = !r.has_value();
                          }};
    shell::route_invoke(*world.app, [](shell::Invocation& i) { return handle_invoke(*world.app, i); }, std::move(inv));
    world.app->run_pending();
    fuzz::require(answers == 1, "every command is answered exactly once");

    const StageState after = state_of(label);
    if (command == "stage_post" && refused) fuzz::require(same(before, after), "a refused message changes nothing");
    fuzz::require(after.body_boxes.size() <= MAX_RECTS, "at most one box per pet");
    for (const Box& b : after.body_boxes) fuzz::require(sound(b), "every box is sound");
    if (after.menu_box) fuzz::require(sound(*after.menu_box), "the menu box is sound");

    for (const auto& [path, what] : fuzz::tree_of(world.root.path))
        fuzz::require(path.starts_with("data") || path.starts_with("logs"), "nothing written outside the program's folders");
    return 0;
}
