/*
 * Answers the desktop probes from fields that a test scripts. Each probe locks the one mutex and
 * returns a copy, so later script changes leave earlier answers alone. The mutex is not recursive:
 * a thread holding mutex() must release it before calling a probe or reset().
 */
#include "fake_desktop.h"

#include <algorithm>
#include <utility>

namespace desktop {

Desktop& probes() { return fake::world(); }

namespace fake {

FakeDesktop& world() {
    static FakeDesktop desktop;
    return desktop;
}

// Repeats the header's initial values, so a new field or default must be changed in both places.
void FakeDesktop::reset() {
    std::lock_guard lock(mutex_);
    windows.clear();
    front.reset();
    images.clear();
    pid = 4242;
    input.reset();
    pointer_buttons = Buttons{};
    presses = Buttons{};
    power_status = Power::NotOnBattery;
    power_reads = 0;
    window_reads = 0;
}

std::vector<WindowId> FakeDesktop::top_windows() {
    std::lock_guard lock(mutex_);
    std::vector<WindowId> out;
    out.reserve(windows.size());
    for (const auto& w : windows) out.push_back(w.id);
    return out;
}

std::optional<WindowInfo> FakeDesktop::window_info(WindowId id) {
    std::lock_guard lock(mutex_);
    // Counted before the search, so a missing window counts too; the inherited window_infos() asks
    // per id, so three ids add 3.
    ++window_reads;
    auto it = std::find_if(windows.begin(), windows.end(), [&](const WindowInfo& w) { return w.id == id; });
    if (it == windows.end()) return std::nullopt;
    return *it;
}

std::optional<WindowId> FakeDesktop::foreground() {
    std::lock_guard lock(mutex_);
    return front;
}

std::optional<std::string> FakeDesktop::process_image(uint32_t process) {
    std::lock_guard lock(mutex_);
    auto it = images.find(process);
    if (it == images.end()) return std::nullopt;
    return it->second;
}

uint32_t FakeDesktop::own_pid() {
    std::lock_guard lock(mutex_);
    return pid;
}

std::optional<InputSample> FakeDesktop::input_sample() {
    std::lock_guard lock(mutex_);
    return input;
}

std::optional<Buttons> FakeDesktop::buttons() {
    std::lock_guard lock(mutex_);
    return pointer_buttons;
}

Buttons FakeDesktop::presses_since_last() {
    std::lock_guard lock(mutex_);
    Buttons out = std::exchange(presses, Buttons{});
    // Overrides any swapped value scripted in presses; false when pointer_buttons is empty.
    out.swapped = pointer_buttons && pointer_buttons->swapped;
    return out;
}

Power FakeDesktop::power() {
    std::lock_guard lock(mutex_);
    ++power_reads;
    return power_status;
}

}  // namespace fake
}  // namespace desktop
