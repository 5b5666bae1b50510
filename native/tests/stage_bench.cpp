// One watcher pass over four stage windows with 200 listed windows on the fake desktop, every
// page ready and polling, so each pass scans the desktop for each window.
#include <benchmark/benchmark.h>

#include "fake_desktop.h"
#include "fake_shell.h"
#include "stage.h"

using namespace wf;

namespace {

// The function runs afresh for every repetition while the desktop and the stage states outlive it,
// so it resets them before building its scene.
void StageWatcherPass(benchmark::State& state) {
    auto built = shell::build(shell::Builder{});
    auto app = shell::fake::last_app();
    {
        std::lock_guard lock(app->mutex());
        app->monitor_list = {{"a", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1},
                             {"b", {1920, 0, 1920, 1080}, {1920, 0, 1920, 1080}, 1},
                             {"c", {3840, 0, 1920, 1080}, {3840, 0, 1920, 1080}, 1.5},
                             {"d", {0, 1080, 2560, 1440}, {0, 1080, 2560, 1440}, 2}};
        app->cursor = {700, 500};
    }
    auto& desk = desktop::fake::world();
    desk.reset();
    {
        std::lock_guard lock(desk.mutex());
        for (desktop::WindowId id = 1; id <= 220; ++id) {
            desktop::WindowInfo w;
            w.id = 0x1000000 + id;
            w.pid = 100 + static_cast<uint32_t>(id % 7);
            w.title = "Window " + std::to_string(id);
            w.class_name = "App";
            w.visible = true;
            // Multiplying by 97 and 53 scatters the windows with the same layout every run: id 60
            // gets x = 5820 % 5000 = 820 and y = 3180 % 2000 = 1180, so its rect ends at 1180,
            // 1440.
            const int32_t x = static_cast<int32_t>((id * 97) % 5000), y = static_cast<int32_t>((id * 53) % 2000);
            w.rect = desktop::Box{x, y, x + 300 + static_cast<int32_t>(id % 400), y + 200 + static_cast<int32_t>(id % 300)};
            w.frame = desktop::Box{w.rect->left - 1, w.rect->top - 30, w.rect->right + 1, w.rect->bottom + 1};
            desk.windows.push_back(w);
        }
        desk.input = desktop::InputSample{1000, 5000};
    }
    lock_main_stage().state = StageState{};
    other_stages().entries.clear();
    std::vector<std::string> out;
    for (const auto& p : PETS) out.emplace_back(p.id);
    // The first callback reads `out` by reference, so `out` must stay declared before the watcher
    // and outlive it.
    StageWatcher watcher(*app, desk, {[&] { return out; }, [] { return true; }, [] { return true; }});
    // These passes come before the posts because the other stages were just cleared, and a label
    // without an entry is skipped below.
    for (int i = 0; i < 3; ++i) {
        watcher.tick();
        app->run_pending();
    }
    for (auto label : LABELS) {
        auto post = [&](StageState& s) {
            handle_stage_post(s, "ready", 1);
            handle_stage_post(s, "poll", true);
            handle_stage_post(s, "rects", shell::Json::array({{10, 200, 0, 150}, {400, 520, 0, 90}}));
        };
        if (label == LABELS[0]) {
            // The temporary from lock_main_stage() lives until the full expression ends, so it
            // spans all three posts.
            post(lock_main_stage().state);
        } else {
            auto stages = other_stages();
            if (auto* s = stages.find(label)) post(*s);
        }
    }
    int64_t step = 0;
    for (auto _ : state) {
        // Every fifth tick scans the desktop while the pages poll: time only those, the costly ones.
        state.PauseTiming();
        // Stops at a remainder of 4 so that the timed tick is the fifth: from 5, four untimed
        // ticks lead to 9.
        while (watcher.tick_number() % 5 != 4) {
            watcher.tick();
            app->run_pending();
        }
        {
            std::lock_guard lock(desk.mutex());
            // The index wraps at 200, within the 220 windows pushed above, and `frame` can be
            // dereferenced because setup filled it for each one.
            desk.windows[static_cast<size_t>(step++ % 200)].frame->left += 1;  // a list that changes
        }
        state.ResumeTiming();
        watcher.tick();
        state.PauseTiming();
        app->run_pending();
        {
            std::lock_guard lock(app->mutex());
            // Emptied outside the timing so that scripts from one iteration don't carry over into
            // the next.
            for (auto& [label, w] : app->windows) w.scripts.clear();
        }
        state.ResumeTiming();
    }
    state.counters["windows"] = static_cast<double>(app->window_labels().size());
    desk.reset();
}
BENCHMARK(StageWatcherPass)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
