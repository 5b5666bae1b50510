// The real desktop scan on Xvfb with openbox and 20, 100 or 200 managed windows: the perch scan as
// the stage watcher runs it, and the same windows read one call at a time.
//   build/native_bench --benchmark_filter=X11
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "perches.h"
#include "x11/x11_desktop.h"
#include "xvfb_openbox.h"

// Xlib's macros last.
#include <X11/Xutil.h>

namespace {

// One desktop for every run; windows are made or destroyed as each run asks for a count.
struct ScanDesktop {
    xvfb::Desktop desk;
    bool up = false;
    std::vector<Window> windows;
    std::unique_ptr<desktop::Desktop> probes;

    static ScanDesktop& get() {
        static ScanDesktop d;
        return d;
    }
    ScanDesktop() {
        up = desk.start("1920x1080x24");
        if (up) probes = desktop::x11::open(desk.display);
    }
    ~ScanDesktop() {
        probes.reset();
        desk.stop();
    }

    bool resize(size_t n) {
        Display* x = desk.x;
        while (windows.size() > n) {
            XDestroyWindow(x, windows.back());
            windows.pop_back();
        }
        const long pid = getpid();
        while (windows.size() < n) {
            const int i = static_cast<int>(windows.size());
            Window w = XCreateSimpleWindow(x, DefaultRootWindow(x), (i * 37) % 1500, 40 + (i * 23) % 800, 320, 200, 0, 0, 0);
            const std::string title = "Window " + std::to_string(i);
            XStoreName(x, w, title.c_str());
            XClassHint hint{const_cast<char*>("scan"), const_cast<char*>("ScanBench")};
            XSetClassHint(x, w, &hint);
            XChangeProperty(x, w, XInternAtom(x, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&pid), 1);
            XMapWindow(x, w);
            windows.push_back(w);
        }
        XSync(x, False);
        return xvfb::wait_for([&] { return xvfb::clients(x) == n; }, std::chrono::milliseconds(60000));
    }
};

ScanDesktop* ready(benchmark::State& state) {
    auto& d = ScanDesktop::get();
    if (!d.up) {
        state.SkipWithError("no Xvfb with openbox here");
        return nullptr;
    }
    if (!d.resize(static_cast<size_t>(state.range(0)))) {
        state.SkipWithError("openbox did not manage every window");
        return nullptr;
    }
    return &d;
}

// The scan the stage watcher runs: every managed window's facts, read together.
void BM_X11PerchScan(benchmark::State& state) {
    auto* d = ready(state);
    if (!d) return;
    size_t found = 0;
    for (auto _ : state) {
        auto windows = wf::perch_scan(*d->probes, 1);
        found = windows.size();
        benchmark::DoNotOptimize(windows);
    }
    state.counters["perches"] = static_cast<double>(found);
}

// The same facts asked for one window at a time, as the bar and the stay-off rules ask.
void BM_X11WindowInfoEach(benchmark::State& state) {
    auto* d = ready(state);
    if (!d) return;
    for (auto _ : state)
        for (auto id : d->probes->top_windows()) benchmark::DoNotOptimize(d->probes->window_info(id));
}

BENCHMARK(BM_X11PerchScan)->Arg(20)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_X11WindowInfoEach)->Arg(20)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
