#include <fstream>
#include <string>
#include <system_error>

#include "x11_desktop.h"

namespace desktop::x11 {

namespace {

std::string first_line(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

}  // namespace

// The system's batteries decide whether it can run on battery at all; a mains supply, when the
// kernel lists one, says whether it does now; otherwise the batteries' own status does.
Power read_power_supply(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return Power::Unknown;
    bool battery = false, mains = false, mains_online = false, discharging = false, charging = false;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) return Power::Unknown;
        const auto dir = it->path();
        const std::string type = first_line(dir / "type");
        if (type == "Battery") {
            // A mouse's or a phone's battery says nothing about this computer's power.
            if (first_line(dir / "scope") == "Device") continue;
            battery = true;
            const std::string status = first_line(dir / "status");
            if (status == "Discharging") discharging = true;
            if (status == "Charging" || status == "Full" || status == "Not charging") charging = true;
        } else if (!type.empty() && std::filesystem::exists(dir / "online", ec)) {
            if (first_line(dir / "scope") == "Device") continue;
            mains = true;
            if (first_line(dir / "online") == "1") mains_online = true;
        }
    }
    if (!battery) return Power::NotOnBattery;
    if (mains) return mains_online ? Power::NotOnBattery : Power::OnBattery;
    if (discharging) return Power::OnBattery;
    if (charging) return Power::NotOnBattery;
    return Power::Unknown;
}

}  // namespace desktop::x11
