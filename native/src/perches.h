// The perch scan: other programs' windows whose tops a pet may sit on, and their conversion into
// one stage window's page points.
#pragma once

#include <cstdint>
#include <vector>

#include "desktop.h"
#include "stage.h"

namespace wf {

inline constexpr size_t PERCH_MAX = 200;
inline constexpr double PERCH_MIN_WIDTH = 120;
inline constexpr double PERCH_MIN_HEIGHT = 80;

// One kept window in physical pixels, y down. right > left, bottom > top.
struct PerchWindow {
    desktop::WindowId window = 0;
    int64_t left = 0;
    int64_t top = 0;
    int64_t right = 0;
    int64_t bottom = 0;
};

struct PerchScan {
    std::vector<PerchWindow> windows;
    uint32_t own_pid = 0;
};

// A Window record in page points of one stage window (y up from its screen's bottom).
struct WindowRecord {
    double id = 0;
    double x0 = 0;
    double x1 = 0;
    double top = 0;
    double bottom = 0;
};

// Examines one top-level window (none: it is gone); answers whether the enumeration goes on.
bool collect_perch_window(PerchScan& scan, const std::optional<desktop::WindowInfo>& info);
// A fresh scan of the desktop, front to back, at most PERCH_MAX windows.
std::vector<PerchWindow> perch_scan(desktop::Desktop& desk, uint32_t own_pid);
std::vector<WindowRecord> perch_windows_in_points(const std::vector<PerchWindow>& windows,
                                                  const ScreenGeometry& geometry);

}  // namespace wf
