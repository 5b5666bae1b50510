// The desktop probes: what the program reads of the rest of the desktop (other programs' top-level
// windows front to back with their facts, the window in front, process image paths, idle time, the
// pointer buttons, power). Two backends implement it: x11/ (EWMH, XScreenSaver, /proc, /sys; the
// product) and fake/ (a scripted desktop for the unit tests). A binary links exactly one; the
// program reaches it through desktop::probes().
//
// Every probe answers "none" or "unknown" when the platform cannot tell; none of them throws.
// Every member may be called from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace desktop {

// A top-level window's handle as a number (an X window id on X11).
using WindowId = uint64_t;

// A rectangle in physical desktop pixels, y down; right and bottom are exclusive.
struct Box {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    friend bool operator==(const Box&, const Box&) = default;
};

// What the program reads of one top-level window.
struct WindowInfo {
    WindowId id = 0;
    std::string class_name;       // the window's class (WM_CLASS on X11); for logs and the bar
    std::string title;            // empty: the window has no title
    bool visible = false;         // shown by its program (it may still be minimised or cloaked)
    bool minimised = false;
    bool maximised = false;       // both ways at once
    bool cloaked = false;         // kept off the screen by the desktop: hidden, or on another desktop
    bool tool = false;            // a tool, menu, tooltip or splash window: no taskbar entry of its own
    bool shell = false;           // part of the desktop shell itself: the desktop or a panel (dock)
    uint32_t pid = 0;             // 0: unknown
    std::optional<WindowId> owner;  // the window it belongs to (transient for), if any
    std::optional<Box> frame;     // the visible frame, title bar included, when the desktop says it
    std::optional<Box> rect;      // the window's own box; none when it cannot be read
};

struct InputSample {
    uint32_t last_input = 0;
    uint32_t now = 0;
};

enum class Power { Unknown, OnBattery, NotOnBattery };

// The physical left and right buttons, and whether the user swapped their roles.
struct Buttons {
    bool left = false;
    bool right = false;
    bool swapped = false;  // the right button acts as the primary one
};

class Desktop {
public:
    virtual ~Desktop() = default;

    // Top-level windows of every program, front to back (the desktop's stacking order).
    virtual std::vector<WindowId> top_windows() = 0;
    // One window's facts; none when the window is gone.
    virtual std::optional<WindowInfo> window_info(WindowId id) = 0;
    // Several windows' facts in the order asked (none for each one gone); a backend may read them together.
    virtual std::vector<std::optional<WindowInfo>> window_infos(const std::vector<WindowId>& ids) {
        std::vector<std::optional<WindowInfo>> out;
        out.reserve(ids.size());
        for (WindowId id : ids) out.push_back(window_info(id));
        return out;
    }
    // The window that takes the keyboard; none when there is none.
    virtual std::optional<WindowId> foreground() = 0;
    // The full path of a process's program image; none when it cannot be read.
    virtual std::optional<std::string> process_image(uint32_t pid) = 0;
    virtual uint32_t own_pid() = 0;

    // The user's last input and the current time, both on one 32-bit millisecond tick that wraps.
    // last_input stays the same between two samples unless there was input between them.
    virtual std::optional<InputSample> input_sample() = 0;

    virtual std::optional<Buttons> buttons() = 0;
    // The left and right buttons pressed since the previous call, however briefly: a click that is
    // over between two readings of buttons() still shows here once. None when the platform cannot
    // tell. swapped is as buttons() says.
    virtual Buttons presses_since_last() = 0;
    virtual Power power() = 0;
};

// The backend this binary links; made on first use and kept for the life of the process.
Desktop& probes();

}  // namespace desktop
