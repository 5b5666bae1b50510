// The stage watcher and the stage windows, against the fake shell and the fake desktop. A tick is
// a function call: the watcher has no clock of its own but its tick count.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "comma_locale.h"
#include "fake_desktop.h"
#include "fake_shell.h"
#include "perches.h"
#include "stage.h"

using namespace wf;
using shell::Json;

namespace {

// ---- Pure parts ----------------------------------------------------------------------------------

void expect_one_decimal() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 0.25 is held exactly and lies halfway, so it goes to the even digit and gives "0.2", while
    // -3.46 gives "-3.5". A negative zero keeps its sign. NaN and the infinities give no text at
    // all, so a caller can leave the value or the whole call out.
    const std::vector<std::pair<double, std::optional<std::string>>> cases = {
        {12, "12.0"}, {-3.46, "-3.5"}, {0.25, "0.2"}, {1919.96, "1920.0"}, {-0.0, "-0.0"},
        {nan, std::nullopt}, {inf, std::nullopt}, {-inf, std::nullopt},
    };
    for (const auto& [v, want] : cases) EXPECT_EQ(one_decimal(v), want) << v;
}

void expect_script_texts() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // An id that is not in the roster is left out; the others keep their order.
    EXPECT_EQ(stage_cast_js({"cat-dodozir", "nobody", "dog-pug"}),
              R"(window.stageCast && stageCast(["cat-dodozir","dog-pug"]))");
    // An empty cast is still sent as a call, which is how a page learns that it has no pets left.
    EXPECT_EQ(stage_cast_js({}), "window.stageCast && stageCast([])");
    // The numbers are id, x0, x1, top and bottom. The second window has no finite x0 and is
    // dropped whole, without spoiling the list. The third id is too large for a 64-bit integer and
    // is held at the largest one.
    EXPECT_EQ(stage_windows_js({{7, 1, 130, 500.04, 400}, {8, nan, 1, 1, 0}, {3e30, 0, 200, 100, 0}}),
              R"(window.stageWindows && stageWindows([{"id":7,"x0":1.0,"x1":130.0,"top":500.0,"bottom":400.0,"app":""},)"
              R"({"id":9223372036854775807,"x0":0.0,"x1":200.0,"top":100.0,"bottom":0.0,"app":""}]))");
    // The pointer's y is another tie, -2.25 to "-2.2", and the button state is written as 1 or 0.
    EXPECT_EQ(stage_pointer_js(10, -2.25, true), "window.stagePointer && stagePointer(10.0,-2.2,1)");
    // One coordinate that is not finite means no call.
    EXPECT_EQ(stage_pointer_js(nan, 1, false), std::nullopt);
    // The age comes in milliseconds and goes out in seconds: 12345 gives 12.345, written 12.3.
    EXPECT_EQ(stage_idle_js(12345), "window.stageIdle && stageIdle(12.3)");
    EXPECT_EQ(stage_keys_js(0), "window.stageKeys && stageKeys(0.0)");
    EXPECT_EQ(prefs_js(true, false), R"(window.stagePrefs && stagePrefs({"saver":true,"overFullscreen":false}))");
    EXPECT_EQ(stage_menu_close_js({1, 2.5, 0.1, 300}), "window.stageMenuClose && stageMenuClose([1.0,2.5,0.1,300.0])");

    // The record holds the window's x, y, width and height, then the same four for the work area,
    // the scale and the two seam flags. The floor is the strip below the work area: 1080 - 1040 =
    // 40.
    ScreenGeometry g{0, 0, 1920, 1080, 0, 0, 1920, 1040, 1, false, true};
    EXPECT_EQ(stage_screen_js(g),
              "window.stageScreen && stageScreen({w:1920.0,h:1080.0,floor:40.0,menu:0.0,left:0.0,right:1920.0,seamL:0,"
              "seamR:1})");
    // Scale 2 halves everything; a work area above the window's top clamps to 0.
    g = {100, 50, 2000, 1000, 80, 0, 1000, 900, 2, true, false};
    // Floor: the window ends at 50 + 1000 = 1050 and the work area at 900, so 150 / 2 = 75. Left:
    // 80 - 100 is negative and becomes 0. Right: 80 + 1000 - 100 = 980, halved to 490. Menu: 0 -
    // 50 is negative and becomes 0 as well.
    EXPECT_EQ(stage_screen_js(g),
              "window.stageScreen && stageScreen({w:1000.0,h:500.0,floor:75.0,menu:0.0,left:0.0,right:490.0,seamL:1,"
              "seamR:0})");
    // A window without width gives no call.
    g.w = 0;
    EXPECT_EQ(stage_screen_js(g), std::nullopt);
}

TEST(StageTexts, OneDecimal) { expect_one_decimal(); }

TEST(StageTexts, Calls) { expect_script_texts(); }

// GTK's start puts the environment's locale in force; the pages read JavaScript all the same.
TEST(StageTexts, CallsUnderACommaLocale) {
    CommaLocale comma;
    // Without such a locale in force the checks below would pass without proving anything, so the
    // test stops here.
    ASSERT_EQ(comma.error, "");
    // The same texts must come out: "12.0" written as "12,0" would read as two arguments in a
    // script.
    expect_one_decimal();
    expect_script_texts();
}

TEST(StageMenuLatch, PressOutsideTable) {
    const Box menu{100, 200, 100, 300};
    // The menu's own box is among the boxes that catch the mouse, next to a pet's body at 0 to 50.
    const std::vector<Box> catches = {{0, 50, 0, 50}, menu};
    struct Case {
        const char* name;
        // The first is the menu box now, the second the one the last tick saw. When they differ
        // the menu counts as just opened.
        std::optional<Box> held, seen;
        // In order: whether a button is down, whether it is the primary one, and whether an
        // earlier press is still being held.
        bool press, primary, latch;
        double x, y;
        // close asks for the menu to be closed; latch is what the next tick has to pass in again.
        MenuPress want;
    };
    // A press closes the menu only when it is new, lies outside the box and the menu was there on
    // the last tick. A secondary press at (10, 10) is on the pet's body and is left to the page,
    // while the same press at (500, 500) closes. The latch is set by any press while a menu is
    // open and is dropped when the buttons are up or the menu is gone, so one long press closes at
    // most once.
    const std::vector<Case> cases = {
        {"primary press outside closes, even on a pet", menu, menu, true, true, false, 10, 10, {true, true}},
        {"other button on a pet's body leaves it to the page", menu, menu, true, false, false, 10, 10, {false, true}},
        {"other button on empty ground closes", menu, menu, true, false, false, 500, 500, {true, true}},
        {"a press inside the menu", menu, menu, true, true, false, 150, 150, {false, true}},
        {"the tick the box appeared", menu, std::nullopt, true, true, false, 500, 500, {false, true}},
        {"a new generation counts as appeared", menu, Box{0, 1, 0, 1}, true, true, false, 500, 500, {false, true}},
        {"held down: closes at most once", menu, menu, true, true, true, 500, 500, {false, true}},
        {"latch drops once the buttons are up", menu, menu, false, false, true, 500, 500, {false, false}},
        {"latch drops with no box", std::nullopt, std::nullopt, true, true, true, 500, 500, {false, false}},
        {"no button", menu, menu, false, false, false, 500, 500, {false, false}},
        {"no box", std::nullopt, std::nullopt, true, true, false, 500, 500, {false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = menu_press_outside(c.held, c.seen, c.press, c.primary, c.latch, catches, c.x, c.y);
        EXPECT_EQ(got.close, c.want.close);
        EXPECT_EQ(got.latch, c.want.latch);
    }
}

shell::Monitor monitor(std::string name, int64_t x, int64_t y, int64_t w, int64_t h, double scale = 1) {
    // The screen and its work area are the same rectangle, as on a screen without a task bar.
    return {std::move(name), {x, y, w, h}, {x, y, w, h}, scale};
}

TEST(StageScreens, FurtherMonitorList) {
    const auto primary = monitor("p", 0, 0, 1920, 1080);
    // The primary screen is recognised by its key, and the list must leave it out.
    const auto pk = monitor_key(primary);
    struct Case {
        const char* name;
        std::vector<shell::Monitor> list;
        std::vector<int64_t> want_x;
    };
    // Two screens with the same rectangle and scale count as one even when their names differ. The
    // limit of three is applied after sorting: of x = 2000, 3000, 4000 and -4000 it is 4000 that
    // falls away, although -4000 comes last in the input.
    const std::vector<Case> cases = {
        {"only the primary", {primary}, {}},
        {"sorted by x then y", {monitor("c", 3000, 0, 800, 600), primary, monitor("b", 1920, 500, 800, 600),
                                monitor("a", 1920, 0, 800, 600)}, {1920, 1920, 3000}},
        {"mirrored twice counts once", {primary, monitor("a", 1920, 0, 800, 600), monitor("a2", 1920, 0, 800, 600)},
         {1920}},
        {"another scale is another key", {primary, monitor("a", 1920, 0, 800, 600), monitor("a", 1920, 0, 800, 600, 1.5)},
         {1920, 1920}},
        {"empty monitors dropped", {primary, monitor("z", 5000, 0, 0, 600)}, {}},
        {"at most three", {primary, monitor("1", 2000, 0, 10, 10), monitor("2", 3000, 0, 10, 10),
                           monitor("3", 4000, 0, 10, 10), monitor("4", -4000, 0, 10, 10)},
         {-4000, 2000, 3000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int64_t> xs;
        for (const auto& k : further_monitor_keys(c.list, pk)) xs.push_back(k.x);
        EXPECT_EQ(xs, c.want_x);
    }
    // The scale is kept in thousandths as a whole number: 1.2345 is rounded up to 1235.
    EXPECT_EQ(monitor_key(monitor("s", 0, 0, 1, 1, 1.2345)).scale_milli, 1235);
    // NaN is not equal to itself, so a key holding it would differ from itself on each comparison;
    // it becomes 0 instead.
    EXPECT_EQ(monitor_key(monitor("s", 0, 0, 1, 1, std::nan(""))).scale_milli, 0);
}

TEST(StageScreens, CastPerScreen) {
    // A pet's place is its index in this list, whether it is out or not. Screen k of n gets the
    // pets whose place leaves k when divided by n.
    const std::vector<std::string> available = {"a", "b", "c", "d", "e"};
    const std::vector<std::string> out = {"e", "d", "b", "zz", "a"};
    using V = std::vector<std::string>;
    struct Case {
        size_t n, k;
        V want;
    };
    // With three screens, d (3) and a (0) go to screen 0, and e (4) and b (1) to screen 1. Screen
    // 2 stays empty because c is not out: the others are not dealt again, so a pet keeps its
    // screen when another goes away. Within a screen the order is that of the pets out.
    const std::vector<Case> cases = {
        {1, 0, out}, {1, 1, {}},
        // Places: a 0, b 1, d 3, e 4; a pet not available counts as place 0.
        {2, 0, {"e", "zz", "a"}}, {2, 1, {"d", "b"}},
        {3, 0, {"d", "zz", "a"}}, {3, 1, {"e", "b"}}, {3, 2, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(cast_for_screen(available, out, c.n, c.k), c.want) << c.n << " " << c.k;
}

TEST(StageCsp, Widen) {
    struct Case {
        const char* in;
        const char* want;
    };
    // A missing directive is added with the sources of default-src, because once it exists
    // default-src no longer applies to it. Without a default-src nothing is added, as in the
    // second row, since a new connect-src would forbid what was allowed. 'none' cannot stand
    // beside another source and is dropped. Keywords already there are found in any letter case
    // and are not added twice.
    const std::vector<Case> cases = {
        {"default-src 'self'",
         "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self' blob:; img-src 'self' blob:"},
        {"img-src 'none'; script-src 'self' 'WASM-UNSAFE-EVAL'",
         "img-src blob:; script-src 'self' 'WASM-UNSAFE-EVAL'"},
        {" Script-Src   'self'\t'nonce-x' ;; connect-src 'self' BLOB: ",
         "script-src 'self' 'nonce-x' 'wasm-unsafe-eval'; connect-src 'self' BLOB:"},
        {"default-src 'none'; connect-src x", "default-src 'none'; connect-src x blob:; script-src 'wasm-unsafe-eval'; img-src blob:"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(widen_csp_value(c.in), c.want) << c.in;

    shell::Headers none = {{"Content-Type", "text/html"}};
    // A response without a policy must not be given one.
    widen_stage_csp(none);
    EXPECT_EQ(none, (shell::Headers{{"Content-Type", "text/html"}}));
    // A policy with bytes outside ASCII is left exactly as it came.
    shell::Headers odd = {{"Content-Security-Policy", "default-src 'self' \xc3\xa9"}};
    widen_stage_csp(odd);
    EXPECT_EQ(odd[0].second, "default-src 'self' \xc3\xa9");
    shell::Headers plain = {{"Content-Security-Policy", "default-src 'self'"}};
    widen_stage_csp(plain);
    EXPECT_EQ(plain[0].second,
              "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self' blob:; img-src 'self' blob:");
}

// ---- The watcher on the fakes --------------------------------------------------------------------

class Watcher : public ::testing::Test {
protected:
    // The fake desktop, the stay-off settings and the stage states are shared by all tests of the
    // process, so each test resets them before it makes its own watcher.
    void SetUp() override {
        built = shell::build(shell::Builder{});
        app = shell::fake::last_app();
        desk.reset();
        store_stay_off({});
        lock_main_stage().state = StageState{};
        other_stages().entries.clear();
        // The links read the fixture's members at each call, so a test changes out, wanted or all
        // and the watcher sees it on a later tick.
        StageLinks links{[this] { return out; }, [this] { return wanted; }, [this] { return all; }};
        watcher = std::make_unique<StageWatcher>(*app, desk, links);
        std::lock_guard lock(desk.mutex());
        // The two times are 4000 ms apart, which the pages are told as an idle age of 4.0 seconds.
        desk.input = desktop::InputSample{1000, 5000};
    }
    void TearDown() override {
        desk.reset();
        store_stay_off({});
        other_stages().entries.clear();
    }

    // Work that a tick hands to the app is run before the next tick, so what a test reads
    // afterwards is settled.
    void ticks(int n) {
        for (int i = 0; i < n; ++i) {
            watcher->tick();
            app->run_pending();
        }
    }
    // Ticks until the tick count is a multiple of m.
    void ticks_to_multiple(uint64_t m) {
        // Ticks at least once: called at tick 40 with m = 20 it goes on to 60 and does not stop
        // where it is.
        do ticks(1);
        while (watcher->tick_number() % m != 0);
    }
    // Goes straight to handle_stage_post under the lock of the window's state, without the command
    // entry and its checks.
    void post(std::string_view label, std::string_view name, const Json& v) {
        if (label == "stage") {
            auto s = lock_main_stage();
            handle_stage_post(s.state, name, v);
        } else {
            auto s = other_stages();
            // A further window has a state only while it is open, so a post to a closed one fails
            // the test.
            ASSERT_NE(s.find(label), nullptr);
            handle_stage_post(*s.find(label), name, v);
        }
    }
    bool open(std::string_view label) { return app->has_window(label); }
    // Another program's plain window.
    static desktop::WindowInfo other_window(desktop::WindowId id, uint32_t pid, std::string title, desktop::Box box) {
        desktop::WindowInfo w;
        w.id = id;
        w.pid = pid;
        w.title = std::move(title);
        w.visible = true;
        w.rect = box;
        return w;
    }
    std::vector<std::string> take_scripts(std::string_view label) {
        std::lock_guard lock(app->mutex());
        auto it = app->windows.find(label);
        if (it == app->windows.end()) return {};
        // Hands over the scripts and empties the list in one step under the lock, so each call
        // returns only what was sent since the last. A window that is not open gives an empty
        // list.
        return std::exchange(it->second.scripts, {});
    }
    static size_t count(const std::vector<std::string>& scripts, std::string_view call) {
        // Compares the start of each script: the bare call name counts any such call, a longer
        // text only those with these values.
        return static_cast<size_t>(std::count_if(scripts.begin(), scripts.end(),
                                                 [&](const std::string& s) { return s.starts_with(call); }));
    }
    // True while the mouse goes through the window to what lies below. The window must be open, as
    // find is used unchecked.
    bool ignoring(std::string_view label) {
        std::lock_guard lock(app->mutex());
        return app->windows.find(label)->second.ignore_cursor;
    }
    // Screen coordinates with y growing downward: on the screen 1080 high, y 480 is y 600 for the
    // page.
    void pointer(double x, double y) {
        std::lock_guard lock(app->mutex());
        app->cursor = {x, y};
    }
    // Sets the buttons held down, which stay so until the next call. A click that comes and goes
    // between two ticks is set through desk.presses instead.
    void buttons(bool left, bool right = false) {
        std::lock_guard lock(desk.mutex());
        desk.pointer_buttons = desktop::Buttons{left, right, false};
    }
    // Opens "stage", lets its page post ready, and forgets what it was sent so far.
    void ready_stage() {
        // Nothing is sent before the page posts ready, so one more tick is needed for the first
        // full set, which is then thrown away.
        ticks(2);
        ASSERT_TRUE(open("stage"));
        post("stage", "ready", 1);
        ticks(1);
        take_scripts("stage");
    }

    shell::Result<std::shared_ptr<shell::App>> built;
    std::shared_ptr<shell::fake::FakeApp> app;
    // A reference to the one shared fake desktop, not a desktop of this test's own.
    desktop::fake::FakeDesktop& desk = desktop::fake::world();
    std::unique_ptr<StageWatcher> watcher;
    // The pets out, as the watcher gets them through its first link. An empty list closes the
    // stage.
    std::vector<std::string> out{"cat-dodozir", "dog-pug"};
    bool wanted = true;
    bool all = false;
};

TEST_F(Watcher, OpensTheStageWindowOverThePrimaryScreen) {
    ticks(1);
    ASSERT_TRUE(open("stage"));
    std::lock_guard lock(app->mutex());
    const auto& w = app->windows.find("stage")->second;
    EXPECT_EQ(w.options.title, "Mossbright stage");
    EXPECT_EQ(w.options.page, "stage.html");
    EXPECT_EQ(w.options.init_script, "window.WendlefoxAppName = \"Mossbright\";");
    EXPECT_FALSE(w.options.focusable);
    EXPECT_TRUE(w.options.transparent && w.options.always_on_top && w.options.skip_taskbar);
    EXPECT_EQ(w.options.width, 1920);
    // No boxes have been posted yet, so a new window lets the mouse through.
    EXPECT_TRUE(w.ignore_cursor);
    ASSERT_TRUE(w.options.on_response);
    shell::Headers h = {{"Content-Security-Policy", "default-src 'self'"}};
    // Calling the response hook by hand shows that the stage page's policy is widened on its way
    // to the window.
    w.options.on_response(h);
    EXPECT_NE(h[0].second.find("'wasm-unsafe-eval'"), std::string::npos);
}

TEST_F(Watcher, NothingBeforeReadyYetTheMouseIsCaughtOverBoxes) {
    ticks(3);
    // The box is x 100 to 200 and y 500 to 700 in page points.
    post("stage", "rects", Json::array({{100, 200, 500, 700}}));
    pointer(150, 1080 - 600);  // page y 600
    ticks(1);
    // Catching the mouse does not wait for the page's ready; sending texts does.
    EXPECT_FALSE(ignoring("stage"));
    pointer(500, 500);
    // Enough ticks to pass a 20th one, where the regular texts are due, and still nothing may be
    // sent.
    ticks(25);
    EXPECT_TRUE(ignoring("stage"));
    EXPECT_EQ(take_scripts("stage"), std::vector<std::string>{});

    post("stage", "ready", 1);
    ticks(1);
    auto sent = take_scripts("stage");
    EXPECT_EQ(count(sent, "window.stageCast && stageCast([\"cat-dodozir\",\"dog-pug\"])"), 1u);
    EXPECT_EQ(count(sent, "window.stageScreen"), 1u);
    EXPECT_EQ(count(sent, "window.stageWindows"), 1u);
    // The pointer at screen y 500 is 1080 - 500 = 580 for the page.
    EXPECT_EQ(count(sent, "window.stagePointer && stagePointer(500.0,580.0,0)"), 1u);
    EXPECT_EQ(count(sent, "window.stagePrefs"), 1u);
}

TEST_F(Watcher, LostReleaseTable) {
    ready_stage();
    struct Step {
        bool primary_down;
        size_t let_go;  // stageLetGo calls on this tick
    };
    // Five up ticks nothing, the sixth lets go; a press in between starts the count again.
    post("stage", "grab", true);
    // The press at index 3 ends the first run after three ticks. The six up ticks at index 4 to 9
    // then make the call at index 9, and index 10 shows that it is not repeated.
    const std::vector<Step> steps = {{false, 0}, {false, 0}, {false, 0}, {true, 0},  {false, 0}, {false, 0},
                                     {false, 0}, {false, 0}, {false, 0}, {false, 1}, {false, 0}};
    for (size_t i = 0; i < steps.size(); ++i) {
        buttons(steps[i].primary_down);
        ticks(1);
        EXPECT_EQ(count(take_scripts("stage"), "window.stageLetGo && stageLetGo()"), steps[i].let_go) << "tick " << i;
    }
    // The watcher ends the grab in the state itself, without waiting for the page to post it.
    EXPECT_FALSE(lock_main_stage().state.grab);
    EXPECT_TRUE(ignoring("stage"));  // the grab no longer holds the mouse
}

TEST_F(Watcher, WhileGrabbedTheWindowCatchesEverywhere) {
    ready_stage();
    // With the button down the grab is a real carry, so the count towards a lost release does not
    // run.
    buttons(true);
    post("stage", "grab", true);
    ticks(1);
    // No box was posted, so only the grab can be what catches the mouse here.
    EXPECT_FALSE(ignoring("stage"));
    post("stage", "grab", false);
    ticks(1);
    EXPECT_TRUE(ignoring("stage"));
}

TEST_F(Watcher, APageThatCannotAnswerLetsTheMouseThroughUntilItPostsAgain) {
    using Kind = shell::WindowEvent::Kind;
    {
        std::lock_guard lock(app->mutex());
        app->monitor_list.push_back(monitor("second", 1920, 0, 1280, 1024));
    }
    // The two pets fall on different screens when dealt out, so the second window has a share and
    // opens.
    out = {"cat-dodozir", "dog-doberman"};
    all = true;
    ready_stage();
    ASSERT_TRUE(open("stage-1"));
    buttons(true);
    // Both pages get the same boxes, menu and grab, so that losing one page can be told from
    // clearing both.
    for (const char* label : {"stage", "stage-1"}) {
        post(label, "rects", Json::array({{100, 200, 500, 700}}));
        post(label, "menubox", Json::array({0, 50, 0, 50}));
        post(label, "grab", true);
    }
    pointer(150, 1080 - 600);
    ticks(1);
    ASSERT_FALSE(ignoring("stage"));

    on_stage_window_event(*app, {Kind::PageGone, "stage"});
    EXPECT_TRUE(ignoring("stage")) << "at once, before the next tick";
    {
        // All that could catch the mouse is forgotten, since a page that cannot answer could not
        // take it back.
        auto s = lock_main_stage();
        EXPECT_TRUE(s.state.body_boxes.empty());
        EXPECT_FALSE(s.state.menu_box);
        EXPECT_FALSE(s.state.grab);
    }
    EXPECT_FALSE(other_stages().find("stage-1")->body_boxes.empty()) << "another window's page still answers";
    // Later ticks must not turn the catching on again from an old state.
    ticks(3);
    EXPECT_TRUE(ignoring("stage"));

    // Answering again, it is asked to post afresh; its boxes catch the mouse once posted.
    take_scripts("stage");
    on_stage_window_event(*app, {Kind::PageBack, "stage"});
    // The request to post again is the only script sent at this moment.
    EXPECT_EQ(take_scripts("stage"), std::vector<std::string>{std::string(STAGE_POST_AGAIN_JS)});
    post("stage", "rects", Json::array({{100, 200, 500, 700}}));
    ticks(1);
    // The box posted afresh is enough; the page did not post ready again.
    EXPECT_FALSE(ignoring("stage"));

    on_stage_window_event(*app, {Kind::PageGone, "team"});  // not a stage window: nothing to do
    EXPECT_FALSE(ignoring("stage"));
}

TEST_F(Watcher, PointerMovesAboveHalfAPoint) {
    ready_stage();
    pointer(100, 100);
    ticks(1);
    take_scripts("stage");
    struct Step {
        double x;
        bool down;
        bool sent;
    };
    // The last x sent is 100. 100.5 is exactly half a point away and is not sent, 101.1 is more
    // and is. A button that changes is sent even when the pointer stays, and once only.
    const std::vector<Step> steps = {{100.5, false, false}, {101.1, false, true}, {101.1, false, false},
                                     {101.1, true, true},   {101.1, true, false}};
    for (const auto& s : steps) {
        pointer(s.x, 100);
        buttons(s.down);
        ticks(1);
        EXPECT_EQ(count(take_scripts("stage"), "window.stagePointer"), s.sent ? 1u : 0u) << s.x << " " << s.down;
    }
}

TEST_F(Watcher, TextsAreSentOnlyWhenChanged) {
    ready_stage();
    {
        std::lock_guard lock(desk.mutex());
        desk.windows = {other_window(77, 9, "Editor", {100, 100, 700, 600})};
    }
    // Without a pet that polls, the window list is read on each 20th tick.
    ticks_to_multiple(20);
    auto sent = take_scripts("stage");
    // Top and bottom are turned round for the page: 1080 - 100 = 980 and 1080 - 600 = 480.
    EXPECT_EQ(count(sent, "window.stageWindows && stageWindows([{\"id\":77,\"x0\":100.0,\"x1\":700.0,\"top\":980.0,"
                          "\"bottom\":480.0,\"app\":\"\"}])"),
              1u);
    EXPECT_EQ(count(sent, "window.stageIdle && stageIdle(4.0)"), 1u);
    EXPECT_EQ(count(sent, "window.stageKeys"), 1u);
    // These three were sent after ready and have not changed since.
    EXPECT_EQ(count(sent, "window.stageCast") + count(sent, "window.stageScreen") + count(sent, "window.stagePrefs"), 0u);

    // Idle and key ages go out every 20th tick even when unchanged; the unchanged list does not.
    ticks(20);
    sent = take_scripts("stage");
    EXPECT_EQ(count(sent, "window.stageIdle"), 1u);
    EXPECT_EQ(count(sent, "window.stageKeys"), 1u);
    EXPECT_EQ(count(sent, "window.stageWindows"), 0u);

    // A new screen record brings a fresh window list in the same pass, whatever the tick.
    {
        std::lock_guard lock(app->mutex());
        app->monitor_list[0].work = {0, 0, 1920, 1000};
    }
    // The screens are read on each 40th tick, so the smaller work area is noticed there.
    ticks_to_multiple(40);
    sent = take_scripts("stage");
    EXPECT_EQ(count(sent, "window.stageScreen"), 1u);
    // The windows have not moved, so this list is sent because of the new screen record alone.
    EXPECT_EQ(count(sent, "window.stageWindows"), 1u);

    // While a pet polls, every 5th tick reads the windows.
    post("stage", "poll", true);
    {
        std::lock_guard lock(desk.mutex());
        desk.windows[0].rect = desktop::Box{100, 100, 900, 600};
    }
    // The next multiple of 5 after a multiple of 40 is not a 20th tick, so only the polling can
    // explain the new list.
    ticks_to_multiple(5);
    EXPECT_EQ(count(take_scripts("stage"), "window.stageWindows"), 1u);
}

TEST_F(Watcher, PressOutsideTheMenuClosesItOnce) {
    ready_stage();
    post("stage", "menubox", Json::array({100, 300, 100, 400}));
    // Page y is 1080 - 100 = 980, well above the menu's 400.
    pointer(1000, 100);
    buttons(true);  // pressed on the tick the menu appeared: stays
    ticks(1);
    EXPECT_TRUE(lock_main_stage().state.menu_box);
    // Letting the button go drops the latch; the next press is then a new one.
    buttons(false);
    ticks(1);
    buttons(true);
    ticks(1);
    auto sent = take_scripts("stage");
    EXPECT_EQ(count(sent, "window.stageMenuClose && stageMenuClose([100.0,300.0,100.0,400.0])"), 1u);
    EXPECT_FALSE(lock_main_stage().state.menu_box);
    // The button is still down, and no second close may follow.
    ticks(3);
    EXPECT_EQ(count(take_scripts("stage"), "window.stageMenuClose"), 0u);
}

TEST_F(Watcher, PressOutsideAMenuThatJustMovedClosesIt) {
    ready_stage();
    post("stage", "menubox", Json::array({100, 300, 100, 400}));
    pointer(1000, 100);
    // This tick sees the menu, so the press on the next one does not count as the press that
    // opened it.
    ticks(1);
    // The menu follows its pet; the very next tick sees a press outside.
    post("stage", "menumove", Json::array({140, 340, 100, 400}));
    buttons(true);
    ticks(1);
    // The close call carries the moved box. Had the move counted as a new menu, this press would
    // have been ignored.
    EXPECT_EQ(count(take_scripts("stage"), "window.stageMenuClose && stageMenuClose([140.0,340.0,100.0,400.0])"), 1u);
    EXPECT_FALSE(lock_main_stage().state.menu_box);
}

TEST_F(Watcher, AClickBetweenTwoTicksClosesTheMenuAndNothingElse) {
    ready_stage();
    // Sets a press noticed since the last tick while the held buttons stay up, as with a click
    // shorter than a tick.
    auto click = [&](bool left, bool right) {
        std::lock_guard lock(desk.mutex());
        desk.presses = desktop::Buttons{left, right, false};
    };
    pointer(1000, 100);
    // The right-click that opens a menu is taken on the tick before the menu's box arrives...
    click(false, true);
    // The click is used up by this tick, so it cannot close the menu that arrives after it.
    ticks(1);
    post("stage", "menubox", Json::array({100, 300, 100, 400}));
    ticks(2);
    EXPECT_TRUE(lock_main_stage().state.menu_box);
    // ... or on the tick the box arrives with.
    post("stage", "menubox", Json::array({100, 300, 100, 410}));
    click(false, true);
    // The box with 410 is a new menu, and the click falls on the tick that first sees it, so it
    // stays open.
    ticks(2);
    EXPECT_TRUE(lock_main_stage().state.menu_box);
    EXPECT_EQ(count(take_scripts("stage"), "window.stageMenuClose"), 0u);

    // A quick left click outside, never seen down.
    click(true, false);
    ticks(1);
    EXPECT_EQ(count(take_scripts("stage"), "window.stageMenuClose && stageMenuClose([100.0,300.0,100.0,410.0])"), 1u);
    EXPECT_FALSE(lock_main_stage().state.menu_box);

    // The pages never hear of it, and it holds no carry.
    post("stage", "grab", true);
    // Six ticks with a click each still count as six ticks with the button up, which is the number
    // that lets a grab go.
    for (int i = 0; i < 6; ++i) {
        click(true, false);
        ticks(1);
    }
    auto sent = take_scripts("stage");
    EXPECT_EQ(count(sent, "window.stageLetGo"), 1u);
    // The pointer has not moved and the held buttons have not changed, so there is nothing to tell
    // the pages.
    EXPECT_EQ(count(sent, "window.stagePointer"), 0u);
}

TEST_F(Watcher, APageThatPostsReadyAgainIsSentEverythingAgain) {
    ready_stage();
    pointer(500, 500);
    ticks(2);
    take_scripts("stage");
    // Its web process died and the page was loaded again.
    post("stage", "ready", 1);
    // What was sent to the earlier page no longer counts, so every text goes out although nothing
    // changed.
    ticks(1);
    auto sent = take_scripts("stage");
    for (const char* call : {"window.stageCast", "window.stageScreen", "window.stageWindows",
                             "window.stagePrefs", "window.stagePointer && stagePointer(500.0,580.0,0)"})
        EXPECT_EQ(count(sent, call), 1u) << call;
    ticks(1);
    // The full set is sent once; after it the rule of sending only changes holds again.
    EXPECT_EQ(take_scripts("stage"), std::vector<std::string>{});
}

TEST_F(Watcher, StayOffClosesAndReopens) {
    ready_stage();
    // A listed app in front closes the stage; a different one brings it back.
    StayOffSettings s;
    // "Game" has to match the program /usr/games/game by its file name, whatever the letter case.
    s.apps = {"Game"};
    store_stay_off(s);
    {
        std::lock_guard lock(desk.mutex());
        desk.windows = {other_window(5, 300, "x", {10, 10, 500, 500})};
        desk.front = 5;
        // The program's path is looked up by the process id of the window in front, here 300.
        desk.images[300] = "/usr/games/game";
    }
    ticks_to_multiple(20);
    EXPECT_FALSE(open("stage"));
    {
        std::lock_guard lock(desk.mutex());
        desk.images[300] = "/usr/bin/editor";
    }
    ticks_to_multiple(20);
    // The verdict changes on the 20th tick; one tick more lets the window open again.
    ticks(1);
    EXPECT_TRUE(open("stage"));

    // Hiding the pets or putting every pet away closes it too.
    wanted = false;
    // Whether the pets are wanted is asked on every tick, so a single one is enough to close.
    ticks(1);
    EXPECT_FALSE(open("stage"));
    wanted = true;
    // The pets are wanted again but none is out, so the stage stays closed.
    out.clear();
    ticks(1);
    EXPECT_FALSE(open("stage"));
}

TEST_F(Watcher, FullScreenVerdictComesBack) {
    ready_stage();
    {
        std::lock_guard lock(desk.mutex());
        // The window covers the whole primary screen.
        desk.windows = {other_window(5, 300, "Film", {0, 0, 1920, 1080})};
        desk.front = 5;
    }
    ticks_to_multiple(20);
    EXPECT_TRUE(watcher->main_fullscreen());
    EXPECT_FALSE(open("stage"));

    // The program leaves the front: the stage comes back.
    {
        std::lock_guard lock(desk.mutex());
        // The window is still named as the front one, but a minimised window does not count as
        // full screen.
        desk.windows[0].minimised = true;
    }
    ticks_to_multiple(20);
    ticks(1);
    // The verdict goes on being worked out while the stage is closed; otherwise the stage could
    // not come back.
    EXPECT_FALSE(watcher->main_fullscreen());
    EXPECT_TRUE(open("stage"));

    // Nothing else takes the focus when it closes: the desktop still names it in front.
    {
        std::lock_guard lock(desk.mutex());
        desk.windows[0].minimised = false;
    }
    ticks_to_multiple(20);
    EXPECT_FALSE(open("stage"));
    {
        std::lock_guard lock(desk.mutex());
        // The front id 5 now names a window that is not in the list, and that must not keep the
        // stage away.
        desk.windows.clear();
    }
    ticks_to_multiple(20);
    ticks(1);
    EXPECT_FALSE(watcher->main_fullscreen());
    EXPECT_TRUE(open("stage"));

    // overFullscreen lets the pets stay.
    {
        std::lock_guard lock(desk.mutex());
        desk.windows = {other_window(5, 300, "Film", {0, 0, 1920, 1080})};
    }
    StayOffSettings s;
    s.over_fullscreen = true;
    store_stay_off(s);
    {
        std::lock_guard lock(desk.mutex());
        desk.windows[0].minimised = false;
    }
    // Long enough to pass two 20th ticks, so the verdict has been worked out under the new
    // setting.
    ticks(41);
    // The setting does not change the verdict, only what follows from it: the stage is open all
    // the same.
    EXPECT_TRUE(watcher->main_fullscreen());
    EXPECT_TRUE(open("stage"));
}

TEST_F(Watcher, ScreensAllDealsTheCastOverMonitors) {
    {
        std::lock_guard lock(app->mutex());
        app->monitor_list.push_back(monitor("second", 1920, 0, 1280, 1024));
    }
    out = {"cat-dodozir", "dog-doberman", "dog-rottweiler"};
    all = true;
    ready_stage();
    ASSERT_TRUE(open("stage-1"));
    {
        std::lock_guard lock(app->mutex());
        EXPECT_EQ(app->windows.find("stage-1")->second.inner.x, 1920);
    }
    // Texts go to a window only after its own page has posted ready.
    post("stage-1", "ready", 1);
    ticks(1);
    // Places 0 and 2 stay on the primary screen, place 1 goes to the second.
    EXPECT_EQ(watcher->cache(0).cast_text, "window.stageCast && stageCast([\"cat-dodozir\",\"dog-rottweiler\"])");
    EXPECT_EQ(count(take_scripts("stage-1"), "window.stageCast && stageCast([\"dog-doberman\"])"), 1u);

    // The second screen's share empties: its window closes, "stage" stays.
    out = {"cat-dodozir"};
    ticks(1);
    EXPECT_FALSE(open("stage-1"));
    EXPECT_TRUE(open("stage"));
    // The window's state goes with it, so a late post from its page finds nothing to change.
    EXPECT_EQ(other_stages().find("stage-1"), nullptr);

    // Back to Screens Main: no further window even with a share.
    out = {"cat-dodozir", "dog-doberman"};
    ticks(1);
    EXPECT_TRUE(open("stage-1"));
    all = false;
    // Leaving "all" takes effect when the screens are next read, on a 40th tick.
    ticks_to_multiple(40);
    ticks(2);
    EXPECT_FALSE(open("stage-1"));
}

TEST_F(Watcher, PrimaryScaleChangeRecreatesTheStage) {
    ready_stage();
    const auto opened = watcher->main_open_count();
    {
        std::lock_guard lock(app->mutex());
        app->monitor_list[0].scale = 1.25;
    }
    // The new scale is noticed when the screens are read, and the old window is closed on that
    // very tick.
    ticks_to_multiple(40);
    EXPECT_FALSE(open("stage"));
    ticks(1);
    EXPECT_TRUE(open("stage"));
    // Exactly one new opening: the window is not made again on each tick after the change.
    EXPECT_EQ(watcher->main_open_count(), opened + 1);
}

// A desktop whose window list fails, as a probe that throws would.
class FailingDesktop : public desktop::fake::FakeDesktop {
public:
    // The error arises only in a pass that reads the window list, so ticks before a page is ready
    // go through.
    std::vector<desktop::WindowId> top_windows() override { throw std::runtime_error("gone"); }
};

TEST_F(Watcher, AFailingPassReleasesEveryWindowAndGoesOn) {
    FailingDesktop failing;
    all = true;
    out = {"cat-dodozir", "dog-doberman"};
    {
        std::lock_guard lock(app->mutex());
        app->monitor_list.push_back(monitor("second", 1920, 0, 1280, 1024));
    }
    StageLinks links{[this] { return out; }, [this] { return wanted; }, [this] { return all; }};
    // Replaces the fixture's watcher, since the desktop is given at construction.
    watcher = std::make_unique<StageWatcher>(*app, failing, links);
    // No page has posted ready, so these ticks open both windows without reading the window list.
    ticks(3);
    ASSERT_TRUE(open("stage") && open("stage-1"));
    // Both pages catch the mouse: a held pet on each.
    post("stage", "grab", true);
    post("stage-1", "grab", true);
    {
        std::lock_guard lock(failing.mutex());
        failing.pointer_buttons = desktop::Buttons{true, false, false};
    }
    ticks(1);
    // Both windows catch the mouse first; otherwise letting it through below would show nothing.
    EXPECT_FALSE(ignoring("stage"));
    EXPECT_FALSE(ignoring("stage-1"));

    // "stage-1" is passed first; its window list fails once its page listens.
    post("stage-1", "ready", 1);
    const auto before = watcher->tick_number();
    ticks(1);
    EXPECT_TRUE(ignoring("stage-1"));
    // The window whose own pass did not fail is released too, so no window goes on catching the
    // mouse after a failed tick.
    EXPECT_TRUE(ignoring("stage"));
    // The failed tick is counted like any other.
    EXPECT_EQ(watcher->tick_number(), before + 1);
    // The watcher goes on ticking.
    post("stage-1", "ready", 1);
    ticks(1);
    EXPECT_TRUE(ignoring("stage-1"));
    EXPECT_EQ(watcher->tick_number(), before + 2);
}

TEST_F(Watcher, WindowThatCannotOpenIsTriedAgain) {
    {
        std::lock_guard lock(app->mutex());
        // Opening a window with this label fails until the list is emptied.
        app->failing_labels = {"stage"};
    }
    ticks(3);
    EXPECT_FALSE(open("stage"));
    {
        std::lock_guard lock(app->mutex());
        app->failing_labels.clear();
    }
    // One tick is enough, so the failures before it have not put the next try off.
    ticks(1);
    EXPECT_TRUE(open("stage"));
}

TEST_F(Watcher, BatterySaverUnderAuto) {
    StayOffSettings s;
    s.battery = Battery::Auto;
    store_stay_off(s);
    {
        std::lock_guard lock(desk.mutex());
        desk.power_status = desktop::Power::Unknown;
    }
    ready_stage();
    // Ends on a tick that is a multiple of 100, so the ticks of the next reads are known.
    ticks_to_multiple(100);
    size_t reads = 0;
    {
        std::lock_guard lock(desk.mutex());
        reads = desk.power_reads;
        desk.power_status = desktop::Power::OnBattery;
    }
    // At tick 100 this makes 5 reads, one on each 20th tick.
    EXPECT_EQ(reads, watcher->tick_number() / 20);  // unknown: read every second
    // The next read is due after 20 ticks, since the state was still unknown, and finds the
    // battery in use.
    ticks(20);
    auto sent = take_scripts("stage");
    EXPECT_EQ(count(sent, R"(window.stagePrefs && stagePrefs({"saver":true,"overFullscreen":false}))"), 1u);
    ticks(80);  // known: every 5 s
    std::lock_guard lock(desk.mutex());
    // One read was at tick 120, the other at 200. At the faster pace there would have been five,
    // at 120, 140, 160, 180 and 200.
    EXPECT_EQ(desk.power_reads, reads + 2);
}

}  // namespace

namespace {

TEST_F(Watcher, OneDesktopScanServesEveryWindowInATick) {
    {
        std::lock_guard lock(app->mutex());
        app->monitor_list.push_back(monitor("second", 1920, 0, 1280, 1024));
    }
    {
        std::lock_guard lock(desk.mutex());
        // Window 1 lies on the primary screen and window 2 on the second, which starts at x 1920.
        desk.windows = {other_window(1, 9, "a", {0, 0, 500, 500}), other_window(2, 9, "b", {2000, 0, 2500, 500})};
    }
    out = {"cat-dodozir", "dog-doberman"};
    all = true;
    ticks(3);
    ASSERT_TRUE(open("stage") && open("stage-1"));
    post("stage", "ready", 1);
    post("stage-1", "ready", 1);
    {
        std::lock_guard lock(desk.mutex());
        // Set to zero after the windows opened, so that only the next tick is counted.
        desk.window_reads = 0;
    }
    ticks(1);  // both windows read the desktop for the first time
    {
        std::lock_guard lock(desk.mutex());
        // Two reads for two desktop windows. If each stage window made its own scan there would be
        // four.
        EXPECT_EQ(desk.window_reads, 2u);
    }
    // Each window still gets the list in its own page points.
    EXPECT_EQ(count(take_scripts("stage"), R"(window.stageWindows && stageWindows([{"id":1,)"), 1u);
    // On the second screen the window starts at 2000 - 1920 = 80, although both lists come from
    // the same scan.
    EXPECT_EQ(count(take_scripts("stage-1"), R"(window.stageWindows && stageWindows([{"id":2,"x0":80.0,)"), 1u);
}

}  // namespace
