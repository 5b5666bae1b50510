/*
 * Finds the desktop windows a pet may sit on and converts their boxes into the page points of one
 * screen. perch_scan reads windows in batches and hands each to collect_perch_window, which
 * filters it, adds it to the PerchScan and says when to stop. perch_windows_in_points then works
 * on the finished list alone, so one scan can serve several screens.
 */
#include "perches.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "stage.h"

namespace wf {

bool collect_perch_window(PerchScan& scan, const std::optional<desktop::WindowInfo>& info) {
    if (!info) return true;
    if (!info->visible || info->minimised || info->title.empty() || info->tool) return true;
    if (info->pid == scan.own_pid || info->cloaked || info->shell) return true;
    const auto& box = info->frame ? info->frame : info->rect;
    if (!box) return true;
    if (box->right > box->left && box->bottom > box->top)
        scan.windows.push_back({info->id, box->left, box->top, box->right, box->bottom});
    return scan.windows.size() < PERCH_MAX;
}

std::vector<PerchWindow> perch_scan(desktop::Desktop& desk, uint32_t own_pid) {
    PerchScan scan{{}, own_pid};
    const auto ids = desk.top_windows();
    // Windows are read together, but never more at once than perches are left: the scan still reads
    // no window past the one that fills the last perch.
    for (size_t next = 0; next < ids.size();) {
        // collect_perch_window stops the scan at PERCH_MAX, so at least one perch is left here and
        // the loop advances. With 190 kept, at most 10 windows are read next.
        const size_t take = std::min(ids.size() - next, PERCH_MAX - scan.windows.size());
        const std::vector<desktop::WindowId> batch(ids.begin() + static_cast<std::ptrdiff_t>(next),
                                                   ids.begin() + static_cast<std::ptrdiff_t>(next + take));
        next += take;
        for (const auto& info : desk.window_infos(batch))
            if (!collect_perch_window(scan, info)) return std::move(scan.windows);
    }
    return std::move(scan.windows);
}

std::vector<WindowRecord> perch_windows_in_points(const std::vector<PerchWindow>& windows,
                                                  const ScreenGeometry& g) {
    const double s = usable_scale(g.scale);
    const double ws = static_cast<double>(g.w) / s;
    const double hs = static_cast<double>(g.h) / s;
    std::vector<WindowRecord> out;
    out.reserve(windows.size());
    for (const auto& w : windows) {
        const double x0 = static_cast<double>(w.left - g.x) / s;
        const double x1 = static_cast<double>(w.right - g.x) / s;
        const double yt = static_cast<double>(w.top - g.y) / s;
        const double yb = static_cast<double>(w.bottom - g.y) / s;
        // The minimums are in points: at scale 2 a window must be 240 pixels wide to pass.
        if (x1 - x0 < PERCH_MIN_WIDTH || yb - yt < PERCH_MIN_HEIGHT) continue;
        if (yb < 0 || yt > hs || x0 > ws || x1 < 0) continue;
        // Flips y to count up from the screen's bottom: on a 1080-point screen, a window top 100
        // points down becomes 980.
        out.push_back({static_cast<double>(w.window), x0, x1, hs - yt, hs - yb});
    }
    return out;
}

}  // namespace wf
