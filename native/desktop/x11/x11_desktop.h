// The X11 backend of the desktop probes, for the product and for its own tests.
#pragma once

#include <filesystem>
#include <memory>

#include "desktop.h"

namespace desktop::x11 {

// Opens a probe connection of its own to a display (empty: $DISPLAY). With no display every probe
// answers none or unknown, apart from process images and power, which need none.
std::unique_ptr<Desktop> open(const std::string& display_name = {});

// The power status from a power_supply class folder (normally /sys/class/power_supply).
Power read_power_supply(const std::filesystem::path& folder);

}  // namespace desktop::x11
