// The test backend of the desktop probes: a scripted desktop. Tests set its fields (under mutex())
// and the program reads them through desktop::probes().
#pragma once

#include <map>
#include <mutex>

#include "desktop.h"

namespace desktop::fake {

class FakeDesktop : public Desktop {
public:
    std::vector<WindowId> top_windows() override;
    std::optional<WindowInfo> window_info(WindowId id) override;
    std::optional<WindowId> foreground() override;
    std::optional<std::string> process_image(uint32_t pid) override;
    uint32_t own_pid() override;
    std::optional<InputSample> input_sample() override;
    std::optional<Buttons> buttons() override;
    Buttons presses_since_last() override;
    Power power() override;

    // Back to an empty desktop: no windows, nothing in front, no input readable, buttons up.
    void reset();

    // The scripted desktop. Guarded by mutex().
    std::mutex& mutex() const { return mutex_; }
    std::vector<WindowInfo> windows;                  // front to back
    std::optional<WindowId> front;
    std::map<uint32_t, std::string> images;           // pid -> program image path
    uint32_t pid = 4242;                              // this program's process id
    std::optional<InputSample> input;                 // none: idle time cannot be read
    std::optional<Buttons> pointer_buttons = Buttons{};
    Buttons presses;                                  // taken (and cleared) by presses_since_last()
    Power power_status = Power::NotOnBattery;

    // How often each probe was asked. Guarded by mutex().
    size_t power_reads = 0;
    size_t window_reads = 0;

private:
    mutable std::mutex mutex_;
};

// The desktop that desktop::probes() answers with in this binary.
FakeDesktop& world();

}  // namespace desktop::fake
