// The X11 desktop probes against a real X server (Xvfb) with a window manager (openbox) and real
// client windows. Skipped where Xvfb or openbox is missing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <functional>
#include <thread>

#include "x11/x11_desktop.h"
#include "xvfb_openbox.h"

// Xlib's macros last: they would break the test framework's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace std::chrono_literals;
using xvfb::run;
using xvfb::wait_for;

// One Xvfb with openbox for the whole suite of this process.
class X11Desktop : public ::testing::Test {
protected:
    // Runs once before the first test. When the start fails, x_ stays null, and that is what makes
    // each test skip itself.
    static void SetUpTestSuite() {
        if (!desk_.start()) return;
        x_ = desk_.x;
        display_ = desk_.display;
    }

    static void TearDownTestSuite() {
        desk_.stop();
        x_ = nullptr;
    }

    // Each test opens fresh probes, so nothing kept about windows or presses carries over from the
    // test before.
    void SetUp() override {
        if (!x_) GTEST_SKIP() << "no Xvfb with openbox here";
        probes_ = desktop::x11::open(display_);
    }

    // gtest calls this even when SetUp skipped the test, hence the second check of x_. The sync
    // makes the server finish destroying the windows before the next test begins.
    void TearDown() override {
        if (!x_) return;
        for (Window w : made_) XDestroyWindow(x_, w);
        XSync(x_, False);
    }

    // False lets the server create the atom if nobody has named it yet, so the result can be used
    // in a property at once.
    Atom atom(const char* name) { return XInternAtom(x_, name, False); }

    // Creates and maps an ordinary client window with the properties the probes read. On return
    // the server has the requests, but the window manager may not have taken the window up yet, so
    // tests wait on `listed` before relying on it.
    Window make_window(const char* title, int x, int y, int w, int h, const char* type = nullptr) {
        XSetWindowAttributes a{};
        Window win = XCreateWindow(x_, DefaultRootWindow(x_), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                                   0, CopyFromParent, InputOutput, CopyFromParent, 0, &a);
        XStoreName(x_, win, title);
        // The second string is the class, and it is the one window_info answers as class_name. The
        // casts are needed because XClassHint holds plain char pointers.
        XClassHint hint{const_cast<char*>("probe"), const_cast<char*>("ProbeTest")};
        XSetClassHint(x_, win, &hint);
        XWMHints input{};
        // Tells the window manager that the window accepts the keyboard focus, which the
        // activation in the first test depends on.
        input.flags = InputHint;
        input.input = True;
        XSetWMHints(x_, win, &input);
        // Xlib takes format 32 data as an array of long, even where long has 64 bits. Passing a
        // pid_t here would make it read past the variable.
        long pid = getpid();
        XChangeProperty(x_, win, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&pid), 1);
        if (type) {
            Atom t = atom(type);
            XChangeProperty(x_, win, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&t), 1);
        }
        XSizeHints size{};
        // Asks the window manager to keep the given position instead of choosing one.
        size.flags = USPosition | PPosition;
        size.x = x;
        size.y = y;
        XSetWMNormalHints(x_, win, &size);
        XMapWindow(x_, win);
        XSync(x_, False);
        // TearDown destroys what is in this list, so a test that destroys a window itself must
        // take it out.
        made_.push_back(win);
        return win;
    }

    // Managed by the window manager: in its client list.
    bool listed(Window w) {
        // Reads the window manager's stacking list from the root window. Answers false while that
        // property is missing, as it may be before the manager has set it.
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        bool found = false;
        if (XGetWindowProperty(x_, DefaultRootWindow(x_), atom("_NET_CLIENT_LIST_STACKING"), 0, 4096, False, XA_WINDOW,
                               &type, &format, &n, &after, &data) == Success &&
            data) {
            // Format 32 items come back as longs, so the ids are searched as longs and not as
            // 32-bit values.
            auto* ids = reinterpret_cast<long*>(data);
            found = std::find(ids, ids + n, static_cast<long>(w)) != ids + n;
        }
        // Xlib allocated the buffer, and it is freed whether or not the window was found.
        if (data) XFree(data);
        return found;
    }

    // An EWMH request to the window manager about one window.
    void ask_wm(Window w, const char* message, std::array<long, 4> data) {
        // The event names the window it is about but is sent to the root, where the window manager
        // listens. The two substructure masks are what the EWMH standard asks for; with others the
        // manager might not receive it.
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = atom(message);
        e.xclient.format = 32;
        for (size_t i = 0; i < data.size(); ++i) e.xclient.data.l[i] = data[i];
        XSendEvent(x_, DefaultRootWindow(x_), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XSync(x_, False);
    }
    // Action 1 adds the state and 0 removes it. Two states can travel in one message, with 0 for
    // no second one; the final 1 says that an ordinary application is asking.
    void send_state(Window w, long action, const char* state, const char* second = nullptr) {
        ask_wm(w, "_NET_WM_STATE",
               {action, static_cast<long>(atom(state)), second ? static_cast<long>(atom(second)) : 0, 1});
    }

    // The server, its name and the connection are shared by the suite, while the probes and the
    // window list below belong to one test.
    static inline xvfb::Desktop desk_;
    static inline std::string display_;
    static inline Display* x_ = nullptr;
    std::unique_ptr<desktop::Desktop> probes_;
    std::vector<Window> made_;
};

TEST_F(X11Desktop, WindowsFrontToBackWithTheirFacts) {
    // The first window must be listed before the second is made, so that the stacking order is
    // known.
    const Window back = make_window("Back window", 100, 100, 400, 300);
    ASSERT_TRUE(wait_for([&] { return listed(back); }));
    const Window front = make_window("Front window", 300, 200, 500, 350);
    ASSERT_TRUE(wait_for([&] { return listed(front); }));
    run({"xdotool", "windowactivate", std::to_string(front)}, display_);
    ASSERT_TRUE(wait_for([&] { return probes_->foreground() == front; }));

    auto all = probes_->top_windows();
    // A window that is not in the list gets the position past the end.
    auto pos = [&](Window w) { return std::find(all.begin(), all.end(), w) - all.begin(); };
    EXPECT_LT(pos(front), pos(back));

    auto info = probes_->window_info(front);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->title, "Front window");
    EXPECT_EQ(info->class_name, "ProbeTest");
    EXPECT_EQ(info->pid, static_cast<uint32_t>(getpid()));
    EXPECT_TRUE(info->visible);
    EXPECT_FALSE(info->minimised || info->maximised || info->cloaked || info->tool || info->shell || info->owner);
    ASSERT_TRUE(info->rect);
    // `rect` is the window's own box without decoration, so it has exactly the size asked for.
    EXPECT_EQ(info->rect->right - info->rect->left, 500);
    EXPECT_EQ(info->rect->bottom - info->rect->top, 350);
    // openbox draws a title bar: the frame reaches above the window's own box.
    ASSERT_TRUE(wait_for([&] {
        // The frame is added by another process at its own pace, so the facts are read again until
        // the title bar shows.
        info = probes_->window_info(front);
        return info && info->frame && info->frame->top < info->rect->top;
    }));
    EXPECT_LE(info->frame->left, info->rect->left);

    EXPECT_FALSE(probes_->window_info(0x7FFFFFF).has_value());  // no such window: no error, no answer

    // Read together, each slot answers as its window alone does; a gone window leaves its slot empty.
    const std::string utf8_title = "Bäck wíndow";
    // Both names are set on this window now. The UTF-8 one must win over the title from
    // XStoreName, and its length is given in bytes, not characters.
    XChangeProperty(x_, back, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8_title.data()), static_cast<int>(utf8_title.size()));
    XSync(x_, False);
    // An unknown id and a zero sit between the real ones, to show that a gap neither shifts the
    // later answers nor shortens the result.
    auto together = probes_->window_infos({front, 0x7FFFFFF, 0, back});
    ASSERT_EQ(together.size(), 4u);
    EXPECT_FALSE(together[1] || together[2]);
    ASSERT_TRUE(together[0] && together[3]);
    EXPECT_EQ(together[3]->title, utf8_title);
    EXPECT_EQ(together[3]->class_name, "ProbeTest");
    for (size_t i : {0u, 3u}) {
        auto alone = probes_->window_info(together[i]->id);
        ASSERT_TRUE(alone);
        EXPECT_EQ(together[i]->title, alone->title);
        EXPECT_EQ(together[i]->rect, alone->rect);
        EXPECT_EQ(together[i]->frame, alone->frame);
        EXPECT_EQ(together[i]->pid, alone->pid);
        EXPECT_EQ(together[i]->visible, alone->visible);
    }

    // Minimised.
    XIconifyWindow(x_, back, DefaultScreen(x_));
    XSync(x_, False);
    EXPECT_TRUE(wait_for([&] {
        auto b = probes_->window_info(back);
        // A minimised window still counts as visible; the two facts are reported apart.
        return b && b->minimised && b->visible;
    }));

    // Full screen and maximised, as the window manager reports them.
    send_state(front, 1, "_NET_WM_STATE_FULLSCREEN");
    ASSERT_TRUE(wait_for([&] {
        info = probes_->window_info(front);
        // The frame must cover the whole 1280 x 800 screen, with no title bar left outside it.
        return info && info->frame && info->frame->left == 0 && info->frame->top == 0 && info->frame->right == 1280 &&
               info->frame->bottom == 800;
    }));
    // Full screen is taken off before maximising, so that the next wait looks at the maximised
    // state by itself. Both directions are asked for together.
    send_state(front, 0, "_NET_WM_STATE_FULLSCREEN");
    send_state(front, 1, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
    EXPECT_TRUE(wait_for([&] {
        info = probes_->window_info(front);
        return info && info->maximised;
    }));
}

TEST_F(X11Desktop, TypesOwnersAndDesktops) {
    const Window main = make_window("Main", 50, 50, 300, 200);
    const Window tool = make_window("Palette", 400, 50, 200, 200, "_NET_WM_WINDOW_TYPE_UTILITY");
    const Window dock = make_window("Panel", 0, 760, 1280, 40, "_NET_WM_WINDOW_TYPE_DOCK");
    // The owner is set after the window is mapped, so it arrives as a change to a window that
    // already exists.
    XSetTransientForHint(x_, tool, main);
    XSync(x_, False);
    ASSERT_TRUE(wait_for([&] {
        auto t = probes_->window_info(tool);
        return listed(main) && t && t->owner == main;
    }));
    // A utility window is a tool, while a dock is shell and not tool.
    EXPECT_TRUE(probes_->window_info(tool)->tool);
    auto d = probes_->window_info(dock);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->shell);
    EXPECT_FALSE(d->tool);

    // A program that does not publish its process id: the server still knows it.
    XDeleteProperty(x_, main, atom("_NET_WM_PID"));
    XSync(x_, False);
    EXPECT_EQ(probes_->window_info(main)->pid, static_cast<uint32_t>(getpid()));

    // Sent to another desktop: cloaked.
    run({"xdotool", "set_num_desktops", "2"}, display_);
    // Desktops count from 0, so 1 is the second one, which has to exist before the window can be
    // sent there. The other 1 again marks an ordinary application.
    ask_wm(main, "_NET_WM_DESKTOP", {1, 1, 0, 0});
    EXPECT_TRUE(wait_for([&] {
        auto m = probes_->window_info(main);
        return m && m->cloaked;
    }));
}

// What is kept of a window between two readings never hides a change made before the second.
TEST_F(X11Desktop, AChangeIsSeenAtTheVeryNextReading) {
    const Window w = make_window("First title", 60, 60, 300, 200);
    ASSERT_TRUE(wait_for([&] { return listed(w); }));
    // This reading matters: it gives the probes something to keep, which the changes below could
    // then show as stale.
    ASSERT_EQ(probes_->window_info(w)->title, "First title");
    const Window owner = make_window("Owner", 400, 60, 200, 200);
    // A long, for the same format 32 reason as in make_window. The published number is answered as
    // it is, though it is not this process.
    const long other_pid = 4242;
    const Atom dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
    const std::string utf8 = "Zweiter Titel ü";
    using Info = desktop::WindowInfo;
    struct Change {
        const char* what;
        std::function<void()> make;
        std::function<bool(const Info&)> seen;
    };
    // The order counts for the titles. Once the UTF-8 name is set it hides the old one, so the
    // change by XStoreName has to come first.
    const std::vector<Change> changes = {
        {"old title", [&] { XStoreName(x_, w, "Second title"); }, [](const Info& i) { return i.title == "Second title"; }},
        {"utf-8 title",
         [&] {
             XChangeProperty(x_, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, PropModeReplace,
                             reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
         },
         [&](const Info& i) { return i.title == utf8; }},
        {"process id",
         [&] {
             XChangeProperty(x_, w, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                             reinterpret_cast<const unsigned char*>(&other_pid), 1);
         },
         [](const Info& i) { return i.pid == 4242u; }},
        {"owner", [&] { XSetTransientForHint(x_, w, owner); }, [&](const Info& i) { return i.owner == owner; }},
        {"type",
         [&] {
             XChangeProperty(x_, w, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                             reinterpret_cast<const unsigned char*>(&dock), 1);
         },
         [](const Info& i) { return i.shell; }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        c.make();
        // The probes read over their own connection. The sync makes sure the server has carried
        // out the change before they ask; there is no wait loop here, because one would hide a
        // late answer.
        XSync(x_, False);
        const auto info = probes_->window_info(w);
        ASSERT_TRUE(info);
        EXPECT_TRUE(c.seen(*info));
    }
    // A window that is gone answers nothing, and its id read again is not taken from what was kept.
    XDestroyWindow(x_, w);
    // Taken out so that TearDown does not destroy it twice: Xlib's default handler ends the
    // process on such an error.
    made_.erase(std::find(made_.begin(), made_.end(), w));
    XSync(x_, False);
    EXPECT_FALSE(probes_->window_info(w).has_value());
}

// Size and map state are kept between readings and brought up to date by the window's own events.
// A window no manager handles changes the moment it is asked to, so each change must show at once.
TEST_F(X11Desktop, AResizeOrUnmapIsSeenAtTheVeryNextReading) {
    XSetWindowAttributes a{};
    // Makes the server act on map and resize requests directly instead of passing them to the
    // window manager.
    a.override_redirect = True;
    const Window w = XCreateWindow(x_, DefaultRootWindow(x_), 50, 70, 200, 100, 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWOverrideRedirect, &a);
    made_.push_back(w);
    XMapWindow(x_, w);
    XSync(x_, False);
    auto info = probes_->window_info(w);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->visible);
    // The box holds edges, not sizes: 50 + 200 = 250 and 70 + 100 = 170. There is neither a border
    // nor a frame to add.
    EXPECT_EQ(info->rect, (desktop::Box{50, 70, 250, 170}));
    struct Change {
        const char* what;
        std::function<void()> make;
        bool visible;
        desktop::Box rect;
    };
    // Each step starts from where the one before left the window. The resize while unmapped
    // therefore keeps the corner at 10, 20 and gives 100, 80, and mapping again must show that
    // size.
    const std::vector<Change> changes = {
        {"resized", [&] { XResizeWindow(x_, w, 320, 40); }, true, {50, 70, 370, 110}},
        {"moved and resized", [&] { XMoveResizeWindow(x_, w, 10, 20, 30, 60); }, true, {10, 20, 40, 80}},
        {"unmapped", [&] { XUnmapWindow(x_, w); }, false, {10, 20, 40, 80}},
        {"resized while unmapped", [&] { XResizeWindow(x_, w, 90, 60); }, false, {10, 20, 100, 80}},
        {"mapped again", [&] { XMapWindow(x_, w); }, true, {10, 20, 100, 80}},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        c.make();
        XSync(x_, False);
        // A single reading with no retry, since the change has to show at once.
        info = probes_->window_info(w);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->visible, c.visible);
        EXPECT_EQ(info->rect, c.rect);
    }
}

TEST_F(X11Desktop, AClickBetweenTwoReadingsIsLatchedOnce) {
    run({"xdotool", "mousemove", "200", "200"}, display_);
    EXPECT_FALSE(probes_->presses_since_last().left);  // listens from the first call on
    for (const auto& [button, left] : {std::pair{"1", true}, std::pair{"3", false}}) {
        SCOPED_TRACE(button);
        // A click is a press and a release, so the button is up again before a reading of the
        // current state could catch it.
        run({"xdotool", "click", button}, display_);
        desktop::Buttons seen;
        // Each call hands over the presses and forgets them, so the results are gathered across
        // the retries; otherwise a press seen in one round would be lost in the next.
        EXPECT_TRUE(wait_for([&] {
            const auto p = probes_->presses_since_last();
            seen.left |= p.left;
            seen.right |= p.right;
            return seen.left || seen.right;
        }));
        EXPECT_EQ(seen.left, left);
        EXPECT_EQ(seen.right, !left);
        EXPECT_FALSE(probes_->buttons()->left || probes_->buttons()->right);
        // The press has been handed over once and must not be reported again.
        const auto again = probes_->presses_since_last();
        EXPECT_FALSE(again.left || again.right);
    }
}

TEST_F(X11Desktop, ButtonsIdleProcessAndPower) {
    const Window w = make_window("Buttons", 100, 100, 300, 300);
    ASSERT_TRUE(wait_for([&] { return listed(w); }));
    run({"xdotool", "mousemove", "200", "200"}, display_);

    auto b = probes_->buttons();
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->left || b->right || b->swapped);
    run({"xdotool", "mousedown", "1"}, display_);
    EXPECT_TRUE(wait_for([&] { return probes_->buttons()->left; }));
    run({"xdotool", "mouseup", "1"}, display_);
    // xdotool's release reaches the server on its own connection: a mapping set before it is
    // taken is refused as busy
    EXPECT_TRUE(wait_for([&] { return !probes_->buttons()->left; }));

    // Swapped buttons: the physical left button sends logical button 3.
    unsigned char map[32];
    const int n = XGetPointerMapping(x_, map, 32);
    // Checked first because the swap below uses the third entry.
    ASSERT_GE(n, 3);
    // Entry 0 is the physical left button and entry 2 the physical right one, on a pointer with
    // the usual three buttons.
    std::swap(map[0], map[2]);
    // The server refuses a new mapping while a button it concerns is held, which is why the
    // release was waited for.
    ASSERT_EQ(XSetPointerMapping(x_, map, n), MappingSuccess);
    XSync(x_, False);
    EXPECT_TRUE(wait_for([&] { return probes_->buttons()->swapped; }));
    run({"xdotool", "mousedown", "1"}, display_);  // the physical left button, logical 3 now
    EXPECT_TRUE(wait_for([&] {
        // The probe answers in physical buttons, so the left one reads as left although programs
        // now receive it as button 3.
        auto s = probes_->buttons();
        return s->left && !s->right;
    }));
    run({"xdotool", "mouseup", "1"}, display_);
    EXPECT_TRUE(wait_for([&] { return !probes_->buttons()->left; }));
    // Swapping the same entries again restores the mapping. The server is shared, so other tests
    // would otherwise find the buttons reversed.
    std::swap(map[0], map[2]);
    XSetPointerMapping(x_, map, n);
    XSync(x_, False);

    // The last input time holds still without input, and moves with it.
    auto first = probes_->input_sample();
    ASSERT_TRUE(first);
    std::this_thread::sleep_for(60ms);  // let time pass without input, on purpose
    auto second = probes_->input_sample();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->last_input, first->last_input);
    // The server's millisecond clock wraps at 32 bits. The unsigned difference stays right across
    // the wrap: from 2^32 - 10 to 50 it gives 60.
    EXPECT_GE(static_cast<uint32_t>(second->now - first->now), 60u);
    run({"xdotool", "mousemove", "10", "10"}, display_);
    EXPECT_TRUE(wait_for([&] { return probes_->input_sample()->last_input != first->last_input; }));

    auto image = probes_->process_image(static_cast<uint32_t>(getpid()));
    ASSERT_TRUE(image);
    // Checks the end of the path, which is this test program's own file name, so the build folder
    // does not matter.
    EXPECT_TRUE(image->ends_with("/native_tests")) << *image;
    EXPECT_FALSE(probes_->process_image(0));
    EXPECT_EQ(probes_->own_pid(), static_cast<uint32_t>(getpid()));
}

// Needs no X server, so it stands outside the fixture and runs where the tests above are skipped.
TEST(X11Power, PowerSupplyFolders) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test programs running at the same time out of each other's
    // folder.
    const fs::path root = fs::temp_directory_path() / ("power-" + std::to_string(getpid()));
    // Lays out one supply as Linux does: a folder with one small file per fact, each ending in a
    // newline that the reader has to cope with. Each stream closes at the end of its statement, so
    // the text is on disk before it is read.
    auto supply = [&](const std::string& name, std::map<std::string, std::string> files) {
        fs::create_directories(root / name);
        for (auto& [k, v] : files) std::ofstream(root / name / k) << v << "\n";
    };
    struct Case {
        const char* name;
        std::function<void()> make;
        desktop::Power want;
    };
    using desktop::Power;
    // A battery decides the answer only when it powers the machine: one with scope "Device" is
    // passed over. A mains supply that is offline does not mean battery power by itself, as the
    // desktop case shows. Without a mains folder the battery's status decides, and an unknown
    // status stays unknown.
    const std::vector<Case> cases = {
        {"no folder", [] {}, Power::Unknown},
        {"no battery (a desktop)", [&] { fs::create_directories(root); supply("AC", {{"type", "Mains"}, {"online", "0"}}); },
         Power::NotOnBattery},
        {"a mouse battery only",
         [&] { supply("hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"status", "Discharging"}}); },
         Power::NotOnBattery},
        {"laptop on mains",
         [&] {
             supply("BAT0", {{"type", "Battery"}, {"status", "Charging"}});
             supply("AC", {{"type", "Mains"}, {"online", "1"}});
         },
         Power::NotOnBattery},
        {"laptop unplugged",
         [&] {
             supply("BAT0", {{"type", "Battery"}, {"status", "Discharging"}});
             supply("AC", {{"type", "Mains"}, {"online", "0"}});
         },
         Power::OnBattery},
        {"battery alone, discharging", [&] { supply("BAT0", {{"type", "Battery"}, {"status", "Discharging"}}); },
         Power::OnBattery},
        {"battery alone, full", [&] { supply("BAT0", {{"type", "Battery"}, {"status", "Full"}}); }, Power::NotOnBattery},
        {"battery alone, status unknown", [&] { supply("BAT0", {{"type", "Battery"}, {"status", "Unknown"}}); },
         Power::Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from nothing, so the supplies of one case cannot affect the next, and
        // the first case finds no folder at all.
        fs::remove_all(root);
        c.make();
        EXPECT_EQ(desktop::x11::read_power_supply(root), c.want);
    }
    fs::remove_all(root);
}

}  // namespace
