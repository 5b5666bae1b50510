// The stage watcher and the stage windows: one transparent window per screen that shows pets, fed
// with the desktop every 50 ms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// A stage window's screen as the watcher keeps it, physical pixels.
struct ScreenGeometry {
    int64_t x = 0, y = 0, w = 0, h = 0;  // the window's client area
    int64_t work_x = 0, work_y = 0, work_w = 0, work_h = 0;  // its monitor's work area
    double scale = 1;
    bool seam_left = false;   // another monitor touches the left side
    bool seam_right = false;  // ... the right side
    friend bool operator==(const ScreenGeometry&, const ScreenGeometry&) = default;
};

// A scale factor fit to divide by: itself when positive and finite, else 1.
double usable_scale(double scale);
