#include "perches.h"

#include <cmath>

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
    for (auto id : desk.top_windows())
        if (!collect_perch_window(scan, desk.window_info(id))) break;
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
        if (x1 - x0 < PERCH_MIN_WIDTH || yb - yt < PERCH_MIN_HEIGHT) continue;
        if (yb < 0 || yt > hs || x0 > ws || x1 < 0) continue;
        out.push_back({static_cast<double>(w.window), x0, x1, hs - yt, hs - yb});
    }
    return out;
}

}  // namespace wf
