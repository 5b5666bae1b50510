// The stay-off rules and the desktop probes behind them, on the fake desktop.
#include <gtest/gtest.h>

#include <fstream>

#include "fake_desktop.h"
#include "fake_shell.h"
#include "stayoff.h"

using desktop::Box;
using desktop::WindowInfo;
using namespace wf;
using nlohmann::json;

namespace {

// One settings text and the whole settings it must give, so a row also checks the parts its text
// leaves out.
struct ParseCase {
    const char* name;
    const char* text;
    StayOffSettings want;
};

// A part with a wrong type falls back by itself: "battery":"off" beside "stayOff":7 still gives
// Battery::Off. What a text does not set stays at no apps, false, true and Battery::Auto.
TEST(StayOff, ParseTable) {
    const std::string seventy(70, 'x');
    std::vector<std::string> thirty_three;
    json many = json::array();
    // One name more than is kept: 33 go in, and the expected list is the first 32 in their order.
    for (int i = 0; i < 33; ++i) many.push_back("app" + std::to_string(i));
    for (int i = 0; i < 32; ++i) thirty_three.push_back("app" + std::to_string(i));

    const std::vector<ParseCase> cases = {
        {"not an object", "[1,2]", {}},
        {"battery is matched exactly", R"({"battery":"ON"})", {}},
        {"battery on", R"({"battery":"on"})", {{}, false, true, Battery::On}},
        {"battery off", R"({"battery":"off","stayOff":7})", {{}, false, true, Battery::Off}},
        {"battery not a text", R"({"battery":1})", {}},
        {"flags only as booleans", R"({"stayOff":{"overFullscreen":1,"hideWhileSharing":"no"}})", {}},
        {"flags", R"({"stayOff":{"overFullscreen":true,"hideWhileSharing":false}})", {{}, true, false, Battery::Auto}},
        {"exact duplicates only, blanks and non-texts skipped",
         R"({"stayOff":{"apps":[" Notepad ","notepad","Notepad","",7,"  "]}})",
         {{"Notepad", "notepad"}, false, true, Battery::Auto}},
        {"control characters dropped, then trimmed again",
         "{\"stayOff\":{\"apps\":[\"a\\u0007b\\u0085 \\u0001\",\"\\u009f\"]}}",
         {{"ab"}, false, true, Battery::Auto}},
        {"unicode blanks trimmed", "{\"stayOff\":{\"apps\":[\"\\u3000Word\\u00a0\"]}}", {{"Word"}, false, true, Battery::Auto}},
        {"apps not a list", R"({"stayOff":{"apps":"Notepad"}})", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_stay_off(json::parse(c.text)), c.want);
    }

    // A name too long is cut and kept, not dropped: 70 letters become the first 64.
    auto long_name = parse_stay_off(json{{"stayOff", {{"apps", {seventy}}}}});
    ASSERT_EQ(long_name.apps.size(), 1u);
    EXPECT_EQ(long_name.apps[0], std::string(64, 'x'));

    // 64 characters, not bytes: a name of 70 two-byte letters keeps 64 letters.
    std::string umlauts;
    for (int i = 0; i < 70; ++i) umlauts += "\xc3\xa4";
    auto wide = parse_stay_off(json{{"stayOff", {{"apps", {umlauts}}}}});
    ASSERT_EQ(wide.apps.size(), 1u);
    // 64 letters of two bytes each are 128 bytes. A cut at 64 bytes would have left 32 letters.
    EXPECT_EQ(wide.apps[0].size(), 128u);

    EXPECT_EQ(parse_stay_off(json{{"stayOff", {{"apps", many}}}}).apps, thirty_three);
}

// The settings live in one store for the process, written by store_stay_off and load_stay_off and
// read by stay_off_now. The steps therefore build on each other, and the store is emptied where an
// old value could hide a failure.
TEST(StayOff, FileIsReadOnceAtStart) {
    // The process id keeps test runs going on at the same time apart. An earlier run with the same
    // id may have left its folder, so that goes first.
    auto dir = std::filesystem::temp_directory_path() / ("stayoff-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    auto built = shell::build(shell::Builder{});
    ASSERT_TRUE(built.has_value());
    auto app = shell::fake::last_app();
    app->data_dir = dir / "data";
    store_stay_off({});

    // Missing, then broken: the defaults stay.
    load_stay_off(*app);
    EXPECT_EQ(stay_off_now(), StayOffSettings{});
    std::filesystem::create_directories(app->data_dir);
    std::ofstream(app->data_dir / "stay-off.json") << "{nope";
    load_stay_off(*app);
    EXPECT_EQ(stay_off_now(), StayOffSettings{});

    // The file form, as the bar writes it, reads back whole.
    StayOffSettings want{{"Game", "Film"}, true, false, Battery::On};
    // nlohmann::json sorts the keys of an object, so the dump is alphabetical whatever order the
    // fields are set in.
    EXPECT_EQ(stay_off_json(want).dump(),
              R"({"battery":"on","stayOff":{"apps":["Game","Film"],"hideWhileSharing":false,"overFullscreen":true}})");
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the next line loads it.
    std::ofstream(app->data_dir / "stay-off.json", std::ios::trunc) << stay_off_json(want).dump();
    load_stay_off(*app);
    EXPECT_EQ(stay_off_now(), want);

    // No folder: nothing is read.
    store_stay_off({});
    // The file with the stored settings still lies in the folder, so defaults after this load show
    // that the cleared path kept it from being read.
    app->data_dir.clear();
    load_stay_off(*app);
    EXPECT_EQ(stay_off_now(), StayOffSettings{});
    std::filesystem::remove_all(dir);
}

// The facts of a window that covers its monitor and passes every check. A row of the table below
// changes one fact, so that fact alone explains a different verdict.
WindowFacts full_screen_facts() {
    WindowFacts f;
    f.rect_known = true;
    f.rect = {0, 0, 1920, 1080};
    f.monitor = {0, 0, 1920, 1080};
    f.monitor_state = MonitorState::Primary;
    f.other_process = true;
    f.shown = true;
    return f;
}

TEST(StayOff, CoversMonitorTable) {
    struct Case {
        const char* name;
        void (*change)(WindowFacts&);
        // How many pixels an edge may fall short of the monitor's. With 2, a box from 2,2 to
        // 1918,1078 still covers 1920 by 1080, but a left edge at 3 does not.
        int32_t tolerance;
        bool want;
    };
    const std::vector<Case> cases = {
        {"borderless, exactly the monitor", [](WindowFacts&) {}, 0, true},
        {"larger than the monitor", [](WindowFacts& f) { f.rect = {-8, -8, 1928, 1088}; }, 0, true},
        {"maximised never", [](WindowFacts& f) { f.maximised = true; }, 0, false},
        {"minimised", [](WindowFacts& f) { f.minimised = true; }, 0, false},
        {"hidden", [](WindowFacts& f) { f.shown = false; }, 0, false},
        {"the desktop itself", [](WindowFacts& f) { f.shell = true; }, 0, false},
        {"on a second monitor", [](WindowFacts& f) { f.monitor_state = MonitorState::NotPrimary; }, 0, false},
        {"no monitor", [](WindowFacts& f) { f.monitor_state = MonitorState::None; }, 0, false},
        {"unknown box", [](WindowFacts& f) { f.rect_known = false; }, 0, false},
        {"empty monitor", [](WindowFacts& f) { f.monitor = {0, 0, 0, 1080}; }, 0, false},
        {"one pixel short", [](WindowFacts& f) { f.rect.right = 1919; }, 0, false},
        {"two pixels short within two", [](WindowFacts& f) { f.rect = {2, 2, 1918, 1078}; }, 2, true},
        {"three pixels short", [](WindowFacts& f) { f.rect.left = 3; }, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh facts for each row, so that one row's change does not carry over into the next.
        auto f = full_screen_facts();
        c.change(f);
        EXPECT_EQ(covers_monitor(f, c.tolerance), c.want);
    }
}

// The fake desktop is one object shared by the whole process. It is reset before and after each
// test, so windows, images and buttons set by one do not reach another.
class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override { desktop::fake::world().reset(); }
    void TearDown() override { desktop::fake::world().reset(); }
    desktop::fake::FakeDesktop& desk = desktop::fake::world();
    // Monitors give left, top, width and height, while windows give their four edges: the second
    // monitor's 1920 and 1280 match a window from 1920 to 3200. The first monitor's second
    // rectangle is 40 pixels lower than its full one.
    MonitorSet two_monitors() {
        MonitorSet m;
        m.list = {{"a", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1}, {"b", {1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}, 1}};
        m.primary = m.list[0];
        return m;
    }
    // A visible window with a title and no owner, which counts as an open program's window until a
    // test changes something about it.
    static WindowInfo window(desktop::WindowId id, uint32_t pid, Box box) {
        WindowInfo w;
        w.id = id;
        w.pid = pid;
        w.title = "w" + std::to_string(id);
        w.visible = true;
        w.rect = box;
        return w;
    }
};

// The verdict has three values: true, false, and none when nothing is in front or our own window
// is, which says nothing about other programs.
TEST_F(DesktopTest, FullScreenVerdictCases) {
    auto monitors = two_monitors();
    struct Case {
        const char* name;
        std::vector<WindowInfo> windows;
        std::optional<desktop::WindowId> front;
        std::optional<bool> want;
    };
    auto maxed = window(1, 100, {0, 0, 1920, 1040});
    maxed.maximised = true;
    auto launcher = window(1, 100, {600, 400, 900, 600});
    // Short of the monitor by 1, 2, 1 and 2 pixels, so it covers within the two allowed. It shares
    // process 100 with the launcher, which is why it counts while the launcher is in front.
    auto game = window(2, 100, {1, 2, 1919, 1078});
    // The same id and a full cover, but process 101: the launcher in front must not be judged by
    // it.
    auto other_game = window(2, 101, {0, 0, 1920, 1080});
    // 4242 is the process id that the fake desktop takes for our own.
    auto own = window(1, 4242, {0, 0, 1920, 1080});
    auto dialog = window(3, 100, {800, 500, 1000, 600});
    dialog.owner = 2;
    auto second = window(1, 100, {1920, 0, 3200, 1024});
    const std::vector<Case> cases = {
        {"borderless on the primary", {window(1, 100, {0, 0, 1920, 1080})}, 1, true},
        {"maximised", {maxed}, 1, false},
        {"full size on the second monitor", {second}, 1, false},
        {"small launcher, its game window covers within two", {launcher, game}, 1, true},
        {"another program's window does not count", {launcher, other_game}, 1, false},
        {"a dialog over its full-screen owner", {dialog, game}, 3, true},
        {"our own window in front", {own}, 1, std::nullopt},
        {"nothing in front", {}, std::nullopt, std::nullopt},
        {"the window named in front is gone", {}, 9, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard lock(desk.mutex());
            desk.windows = c.windows;
            desk.front = c.front;
        }
        EXPECT_EQ(is_foreground_fullscreen(desk, monitors), c.want);
    }
}

// The name is what follows the last slash or backslash, without an ending .exe in capitals or not.
// When nothing is left, as with "/opt/x/.exe", there is no name.
TEST_F(DesktopTest, AppNames) {
    struct Case {
        const char* path;
        std::optional<std::string> want;
    };
    const std::vector<Case> cases = {
        {"C:\\Program Files\\Tool.Exe", "Tool"},
        {"/usr/bin/gedit", "gedit"},
        {"/opt/x/EXCEL.EXE", "EXCEL"},
        {"/opt/x/.exe", std::nullopt},
        {"/opt/x/", std::nullopt},
        {"plain", "plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(app_name_of_image(c.path), c.want);
    }
    {
        std::lock_guard lock(desk.mutex());
        desk.images[77] = "/usr/lib/firefox-esr/firefox-esr";
    }
    // The process id leads to its image path and that to the name. Process 78 has no image here,
    // and 0 stands for no process.
    EXPECT_EQ(app_name_of_process(77), "firefox-esr");
    EXPECT_EQ(app_name_of_process(78), std::nullopt);
    EXPECT_EQ(app_name_of_process(0), std::nullopt);
}

// The answer is none, not false, when the program in front cannot be told, so a caller can keep
// its last answer.
TEST_F(DesktopTest, FrontAppListed) {
    {
        std::lock_guard lock(desk.mutex());
        desk.windows = {window(1, 100, {0, 0, 10, 10}), window(2, 4242, {0, 0, 10, 10}), window(3, 0, {0, 0, 1, 1})};
        desk.images[100] = "/usr/bin/Gimp-2.10";
    }
    // The listed name and the program's name are both trimmed and lower-cased before they are
    // compared, so this one and "Gimp-2.10" both become "gimp-2.10".
    const std::vector<std::string> apps = {"  GIMP-2.10 "};
    EXPECT_EQ(front_app_listed(desk, {}), false);          // an empty list: never
    EXPECT_EQ(front_app_listed(desk, apps), std::nullopt);  // nothing in front
    desk.front = 1;
    EXPECT_EQ(front_app_listed(desk, apps), true);
    // The whole name must match: "gimp" is just the beginning of "gimp-2.10".
    EXPECT_EQ(front_app_listed(desk, {"gimp"}), false);
    desk.front = 2;  // our own window keeps the old answer
    EXPECT_EQ(front_app_listed(desk, apps), std::nullopt);
    // Window 3 belongs to process 0, so there is no program to look up.
    desk.front = 3;
    EXPECT_EQ(front_app_listed(desk, apps), std::nullopt);
    EXPECT_EQ(stay_off_match_key(" \xc3\x84PFEL "), "\xc3\xa4pfel");  // full Unicode lower-casing
}

// Six windows each have one trait that keeps them out of the list. Of the rest, 8 is our own, 9
// repeats process 100 and 10 has no process, which leaves 100 and 107 in window order.
TEST_F(DesktopTest, OpenApps) {
    auto tool = window(2, 101, {0, 0, 10, 10});
    tool.tool = true;
    auto owned = window(3, 102, {0, 0, 10, 10});
    owned.owner = 1;
    auto untitled = window(4, 103, {0, 0, 10, 10});
    untitled.title.clear();
    auto cloaked = window(5, 104, {0, 0, 10, 10});
    cloaked.cloaked = true;
    auto panel = window(6, 105, {0, 0, 10, 10});
    panel.shell = true;
    auto hidden = window(7, 106, {0, 0, 10, 10});
    hidden.visible = false;
    {
        std::lock_guard lock(desk.mutex());
        desk.windows = {window(1, 100, {0, 0, 10, 10}), tool, owned, untitled, cloaked, panel, hidden,
                        window(8, 4242, {0, 0, 10, 10}), window(9, 100, {0, 0, 10, 10}), window(10, 0, {0, 0, 1, 1}),
                        window(11, 107, {0, 0, 10, 10})};
    }
    EXPECT_EQ(open_app_pids(desk), (std::vector<uint32_t>{100, 107}));

    AppWindowScan scan{1, {}};
    // Offers up to 498 different processes, 2 to 499, and stops when the collector returns false.
    // The list must end at its limit, not at what was offered.
    for (uint32_t pid = 2; pid < 500; ++pid)
        if (!collect_app_window(scan, window(pid, pid, {0, 0, 1, 1}))) break;
    EXPECT_EQ(scan.pids.size(), OPEN_APPS_MAX);
}

// On and Off decide by themselves, against the power state too. Auto follows the power state, and
// an unknown one counts as not on battery.
TEST(StayOff, BatterySaver) {
    using desktop::Power;
    EXPECT_TRUE(battery_saver(Battery::On, Power::NotOnBattery));
    EXPECT_FALSE(battery_saver(Battery::Off, Power::OnBattery));
    EXPECT_TRUE(battery_saver(Battery::Auto, Power::OnBattery));
    EXPECT_FALSE(battery_saver(Battery::Auto, Power::NotOnBattery));
    EXPECT_FALSE(battery_saver(Battery::Auto, Power::Unknown));
}

// A key press is worked out, not read: it is new input while the pointer moved no more than half a
// point and the button did not change. One tracker runs through all the steps, so a step's result
// depends on those before it.
TEST(KeyTracker, KeyPressesAcrossTheWrap) {
    // Times near the 32-bit wrap: the age must come out right when the tick count wraps.
    constexpr uint32_t start = 0xFFFFFC18u;  // 1000 ms before the wrap
    struct Step {
        const char* what;
        uint32_t now;
        uint32_t last_input;
        double x, y;
        bool primary;
        // Counted from the update that noticed the key, not from the input's own time: 1400 - 900
        // is 500, although that input came at 880.
        uint32_t want_age;
    };
    const std::vector<Step> steps = {
        {"first update starts tracking", start, start - 5000, 10, 10, false, 0},
        {"nothing happened", start + 500, start - 5000, 10, 10, false, 500},
        {"the pointer moved: no key", start + 700, start + 650, 20, 10, false, 700},
        {"a half-point move and new input: a key", start + 900, start + 880, 20.5, 10, false, 0},
        {"across the wrap, nothing new", start + 1400, start + 880, 20.5, 10, false, 500},
        {"a button change is no key", start + 1600, start + 1590, 20.5, 10, true, 700},
        {"input with the button held still: a key", start + 2100, start + 2050, 20.5, 10, true, 0},
        {"0.6 point move is a move", start + 2300, start + 2290, 21.1, 10, true, 200},
    };
    KeyTracker tracker;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        tracker.update({s.last_input, s.now}, s.x, s.y, s.primary);
        EXPECT_EQ(tracker.age({s.last_input, s.now}), s.want_age);
    }
}

// The first question starts the count at 100, so 2100 gives 2000. The first update at 3100 does
// not start it again, hence 3000.
TEST(KeyTracker, AgeGrowsFromTheStartWithoutKeys) {
    KeyTracker tracker;
    EXPECT_EQ(tracker.age({0, 100}), 0u);
    EXPECT_EQ(tracker.age({0, 2100}), 2000u);
    tracker.update({0, 3100}, 1, 1, false);
    EXPECT_EQ(tracker.age({0, 3100}), 3000u);
}

// The third flag says that the buttons are swapped. Then the second button is the primary one, and
// the first counts just as some button being down.
TEST_F(DesktopTest, ButtonsFollowTheSwap) {
    struct Case {
        desktop::Buttons b;
        bool primary, any;
    };
    const std::vector<Case> cases = {
        {{false, false, false}, false, false}, {{true, false, false}, true, true},
        {{false, true, false}, false, true},   {{false, true, true}, true, true},
        {{true, false, true}, false, true},
    };
    for (const auto& c : cases) {
        {
            std::lock_guard lock(desk.mutex());
            desk.pointer_buttons = c.b;
        }
        EXPECT_EQ(primary_button_down(), c.primary);
        EXPECT_EQ(any_button_down(), c.any);
    }
    {
        std::lock_guard lock(desk.mutex());
        // Without a reading of the buttons, both answers are that nothing is pressed.
        desk.pointer_buttons.reset();
    }
    EXPECT_FALSE(primary_button_down());
    EXPECT_FALSE(any_button_down());
}

TEST_F(DesktopTest, IdleTime) {
    EXPECT_EQ(idle_ms(), std::nullopt);
    // The last input came 0x100 ticks before the wrap and now is 0x100 after it, so unsigned
    // subtraction gives 0x200, which is 512 ms.
    desk.input = desktop::InputSample{0xFFFFFF00u, 0x100u};
    EXPECT_EQ(idle_ms(), 0x200u);
}

}  // namespace
