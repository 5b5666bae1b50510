// The stage posts a page sends most often: a full rects list (32 boxes) and a long log line, from
// parsed JSON to the updated state; and the tray's icon pair, built once per theme.
#include <benchmark/benchmark.h>

#include "config.h"
#include "menubar_icon.h"
#include "stage_post.h"

namespace {

void BM_Rects32(benchmark::State& st) {
    shell::Json list = shell::Json::array();
    for (int i = 0; i < 32; ++i) list.push_back({i * 40.0, i * 40.0 + 36.5, 700.25, 760.0});
    wf::StageState state;
    for (auto _ : st) benchmark::DoNotOptimize(wf::handle_stage_post(state, "rects", list));
}
BENCHMARK(BM_Rects32);

void BM_LogLine(benchmark::State& st) {
    std::string text = "12.34 climb: ";
    while (text.size() < 600) text += "wall run up \u00e9\tto the top; ";
    shell::Json v = text;
    wf::StageState state;
    for (auto _ : st) benchmark::DoNotOptimize(wf::handle_stage_post(state, "log", v));
}
BENCHMARK(BM_LogLine);

void BM_TrayIconPair(benchmark::State& st) {
    auto mask = wf::embedded_picture(wf::TRAY_MASK_KEY, wf::TRAY_MASK_WIDTH, wf::TRAY_MASK_HEIGHT);
    if (!mask) return st.SkipWithError("no tray mask");
    for (auto _ : st) benchmark::DoNotOptimize(wf::tray_icon_images(false, *mask));
}
BENCHMARK(BM_TrayIconPair);

}  // namespace
