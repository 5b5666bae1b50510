// The bar's placement: geometry, the saved centre, the drag, moves by other means and the keeper,
// against the fake shell with an injected clock, button and thread starter.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <thread>

#include "app_support.h"
#include "bar_place.h"
#include "comma_locale.h"

using namespace wf;
using namespace std::chrono_literals;

namespace {

// A clock, button and thread starter the test steps by hand: threads started through it are kept
// and run by the test, and every sleep is recorded.
struct Hand {
    // Guards the fields below: in the drag test the follower thread calls the environment while
    // the test changes the button.
    std::mutex m;
    bool button = false;
    // Holds each requested sleep in order, including one that is refused.
    std::vector<std::chrono::milliseconds> sleeps;
    std::deque<std::function<void()>> threads;
    bool spawn_fails = false;
    // How many sleeps still answer true. At 0 a sleep answers false, which is how a test ends an
    // endless loop.
    size_t sleeps_left = 1000;

    // The three functions capture `this`, so the Hand must stay at its address and outlive their
    // use.
    BarEnv env() {
        BarEnv e;
        e.primary_down = [this] {
            std::lock_guard lock(m);
            return button;
        };
        // Returns at once without waiting, so the tests check the requested times and not the real
        // clock.
        e.sleep = [this](std::chrono::milliseconds ms) {
            std::lock_guard lock(m);
            sleeps.push_back(ms);
            if (sleeps_left == 0) return false;
            --sleeps_left;
            return true;
        };
        e.spawn = [this](std::function<void()> body) {
            std::lock_guard lock(m);
            if (spawn_fails) return false;
            threads.push_back(std::move(body));
            return true;
        };
        return e;
    }
    // Takes the oldest body, or an empty function when none was started. The caller runs it after
    // the lock is released: the body calls back into the sleep and button functions, which take
    // the same non-recursive mutex.
    std::function<void()> take_thread() {
        std::lock_guard lock(m);
        if (threads.empty()) return {};
        auto t = std::move(threads.front());
        threads.pop_front();
        return t;
    }
};

// The members are built in order and depend on it: `dir` comes from `temp`, and `app` from `dir`.
// The placement state is process-wide, so it is reset on both sides of each test.
struct BarPlaceTest : ::testing::Test {
    TempDir temp;
    std::filesystem::path dir = temp.path;
    std::shared_ptr<shell::fake::FakeApp> app = fixture::program_app(dir);
    Hand hand;

    void SetUp() override {
        reset_bar_place_for_test();
        set_bar_env(hand.env());
    }
    // gtest calls this before it destroys the fixture's members, so the app and hand still exist
    // during the reset.
    void TearDown() override { reset_bar_place_for_test(); }

    // Swaps list and primary index under one lock, so no reader sees a new list with an old index.
    void monitors(std::vector<shell::Monitor> list, size_t primary = 0) {
        std::lock_guard lock(app->mutex());
        app->monitor_list = std::move(list);
        app->primary_index = primary;
    }
    // The window is created hidden, and note_bar_visible is what tells the placement code that it
    // shows. Without that call the keeper would leave the bar alone.
    void make_bar() {
        shell::WindowOptions o;
        o.label = "team";
        o.page = "team.html?page=home";
        o.width = 700;
        o.height = 82;
        o.visible = false;
        ASSERT_TRUE(app->create_window(o));
        note_bar_visible(true);
    }
    // Returns a copy taken under the lock. It needs make_bar first, as `at` throws when there is
    // no "team" window.
    shell::Rect bar() {
        std::lock_guard lock(app->mutex());
        return app->windows.at("team").outer;
    }
    // Moves the window and then hands over the Moved event itself. A test that calls set_position
    // alone therefore moves the bar without the placement code being told.
    void move_by_user(int64_t x, int64_t y) {
        ASSERT_TRUE(app->set_position("team", x, y));
        on_team_window_moved(*app, {shell::WindowEvent::Kind::Moved, "team", x, y});
    }
    std::filesystem::path place_file() { return dir / "data" / "bar-place.json"; }
};

// The work area equals the whole monitor unless work_h is given: a height of 1080 with work_h 1040
// leaves 40 pixels at the bottom outside it.
shell::Monitor monitor(int64_t x, int64_t y, int64_t w, int64_t h, double scale, int64_t work_h = -1) {
    return {"m", {x, y, w, h}, {x, y, w, work_h < 0 ? h : work_h}, scale};
}

}  // namespace

// At scale 1 the bar is 82 thick and its length is the shape's plus 18. Length 520 gives 538,
// centred at 960 - 269 = 691, with its top at 1040 - 53 - 41 = 946. All these measures grow with
// the scale: at 1.5 the length is 807 and x is 960 - 403.5 = 556.5.
TEST(BarGeometry, PlacesTheBarByShapeMonitorAndAnchor) {
    struct Case {
        const char* what;
        std::vector<MonitorArea> list;
        size_t primary;
        BarShape shape;
        std::optional<BarPoint> anchor;
        // The frame before rounding, which is why halves such as 556.5 are expected.
        BarFrame want;
    };
    const MonitorArea hd{0, 0, 1920, 1040, 1};
    // The length is held twice: to 682 before the 18 is added, then to 24 less than the work area,
    // but not below 82. So 682 upright in a height of 600 gives 576 and not 700, and a width of 60
    // still gives 82. An anchor is a wanted centre: 1900 would start the bar at 1631, so it is
    // pulled back to 1920 - 538 = 1382.
    const std::vector<Case> cases = {
        {"flat 520 at K 1: 538 x 82, centre 53 above the bottom", {hd}, 0, {"bottom", 520}, {}, {691, 1040 - 53 - 41, 538, 82}},
        {"flat 520 at K 1.5: 807 x 123, centre 79.5 above", {{0, 0, 1920, 1040, 1.5}}, 0, {"bottom", 520}, {},
         {556.5, 1040 - 79.5 - 61.5, 807, 123}},
        {"top", {hd}, 0, {"top", 300}, {}, {801, 12, 318, 82}},
        {"upright 682 in a 600 tall work area: 82 x 576", {{0, 0, 1920, 600, 1}}, 0, {"left", 682}, {}, {12, 12, 82, 576}},
        {"right dock", {hd}, 0, {"right", 400}, {}, {1920 - 53 - 41, 520 - 209, 82, 418}},
        {"length held to 682", {hd}, 0, {"bottom", 2000}, {}, {610, 946, 700, 82}},
        {"length not finite gives 700", {hd}, 0, {"bottom", NAN}, {}, {610, 946, 700, 82}},
        {"an anchor past the right edge: flush with it", {hd}, 0, {"bottom", 520}, BarPoint{1900, 500}, {1382, 459, 538, 82}},
        {"a work area narrower than the bar: flush left", {{100, 0, 60, 1040, 1}}, 0, {"bottom", 520}, {}, {100, 946, 82, 82}},
        {"a narrow work area: 24 short of it", {{100, 0, 300, 1040, 1}}, 0, {"bottom", 520}, {}, {112, 946, 276, 82}},
        {"an anchor off every monitor goes to the nearest one", {hd, {1920, 0, 1280, 1000, 1}}, 0, {"bottom", 280},
         BarPoint{5000, 300}, {3200 - 298, 259, 298, 82}},
        {"a zero primary and no anchor: the monitor nearest (0, 0)", {{0, 0, 0, 0, 1}, {-1280, 0, 1280, 1000, 1}}, 0,
         {"bottom", 280}, {}, {-640 - 149, 1000 - 53 - 41, 298, 82}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto f = bar_frame(c.list, c.primary, c.shape, c.anchor);
        ASSERT_TRUE(f.has_value());
        EXPECT_DOUBLE_EQ(f->x, c.want.x);
        EXPECT_DOUBLE_EQ(f->y, c.want.y);
        EXPECT_DOUBLE_EQ(f->w, c.want.w);
        EXPECT_DOUBLE_EQ(f->h, c.want.h);
    }
    EXPECT_FALSE(bar_frame({}, 0, {"bottom", 520}, {}).has_value());
    // A monitor with no width does not count, and an anchor inside its height does not change
    // that.
    EXPECT_FALSE(bar_frame({{0, 0, 0, 10, 1}}, 0, {"bottom", 520}, BarPoint{1, 1}).has_value());
}

// Distance is measured to the monitor's edges, not its centre. From x = 150 both are 50 away and
// the first wins; from 151 it is 51 against 49. Monitors without an area are passed over.
TEST(BarGeometry, NearestMonitorKeepsTheFirstOfEqualDistance) {
    std::vector<MonitorArea> list = {{0, 0, 100, 100, 1}, {200, 0, 100, 100, 1}, {0, 0, 0, 0, 1}};
    EXPECT_EQ(nearest_monitor(list, 150, 50), 0u);
    EXPECT_EQ(nearest_monitor(list, 151, 50), 1u);
    EXPECT_EQ(nearest_monitor(list, 250, 50), 1u);
    EXPECT_FALSE(nearest_monitor({{0, 0, 0, 5, 1}}, 0, 0).has_value());
}

// Sizes are held to 0 through 2^32 - 1 and positions to the signed 32-bit range. A half goes away
// from zero, so -2.5 becomes -3, and a position that is not a number becomes 0.
TEST(BarGeometry, RoundsHalfAwayFromZeroAndHolds) {
    EXPECT_EQ(round_size(806.5), 807);
    EXPECT_EQ(round_size(-3), 0);
    EXPECT_EQ(round_size(1e12), 4294967295LL);
    EXPECT_EQ(round_position(-2.5), -3);
    EXPECT_EQ(round_position(NAN), 0);
    EXPECT_EQ(round_position(1e12), 2147483647LL);
    EXPECT_EQ(round_position(-1e12), -2147483648LL);
}

// Shared by the two tests below, so that the same text must be read and written alike in both
// locales. Parsing by the locale would stop 2.5 at the point and give 2.
void expect_bar_place_file() {
    struct Case {
        const char* text;
        std::optional<BarPoint> want;
    };
    const std::vector<Case> cases = {
        {R"({"x":100,"y":2.5})", BarPoint{100, 2.5}},
        {R"({"y":-7,"x":1e3,"extra":true})", BarPoint{1000, -7}},
        {R"({"x":100})", {}},
        {R"({"x":"100","y":2})", {}},
        {R"([100,2])", {}},
        {R"({"x":null,"y":2})", {}},
        {R"({"x":1,"y":2)", {}},
        {"not json", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_bar_place(c.text), c.want);
    }
    EXPECT_EQ(bar_place_text({960, 1013.5}), R"({"x":960.0,"y":1013.5})");
    // A value that is not finite is written as null, which the parser above refuses, so such a
    // file counts as no saved place.
    EXPECT_EQ(bar_place_text({NAN, 1}), R"({"x":null,"y":1.0})");
}

TEST(BarPlaceFile, CountsOnlyAnObjectWithFiniteXAndY) { expect_bar_place_file(); }

// GTK's start puts the environment's locale in force; the file is JSON all the same.
TEST(BarPlaceFile, UnderACommaLocale) {
    CommaLocale comma;
    ASSERT_EQ(comma.error, "");
    expect_bar_place_file();
}

// Without a shape there is no size to place. The call still succeeds, but it neither moves the bar
// nor saves, though saving was asked for.
TEST_F(BarPlaceTest, NothingIsPlacedBeforeTheFirstShape) {
    make_bar();
    auto before = bar();
    EXPECT_TRUE(place_bar(*app, BarPoint{10, 10}, true));
    EXPECT_EQ(bar().x, before.x);
    EXPECT_FALSE(std::filesystem::exists(place_file()));
}

TEST_F(BarPlaceTest, ASavedCentreIsReadOnceAndWrittenWhole) {
    monitors({monitor(0, 0, 1920, 1080, 1, 1040)});
    // The test writes the saved file itself, so the folder must exist first.
    std::filesystem::create_directories(dir / "data");
    { std::ofstream(place_file()) << R"({"x":300,"y":200})"; }
    make_bar();
    set_bar_shape({"bottom", 520});
    // With no anchor given, the saved centre is used: 300 - 269 = 31 for the left edge.
    ASSERT_TRUE(place_bar(*app, std::nullopt, false));
    EXPECT_EQ(bar().x, 300 - 269);
    EXPECT_EQ(bar().y, 200 - 41);
    // The file is read once a run: a change on disk is not seen.
    { std::ofstream(place_file()) << R"({"x":900,"y":500})"; }
    ASSERT_TRUE(place_bar(*app, std::nullopt, false));
    EXPECT_EQ(bar().x, 300 - 269);

    // The centre is saved as it is after holding, not as asked for. Asking for 1910, 20 gives 1920
    // - 269 = 1651 and 82 / 2 = 41.
    ASSERT_TRUE(place_bar(*app, BarPoint{1910, 20}, true));
    EXPECT_EQ(fixture::read_file(place_file()), R"({"x":1651.0,"y":41.0})");
    EXPECT_FALSE(std::filesystem::exists(dir / "data" / "bar-place.json.tmp"));
    // The centre just saved has replaced the one read from the file, so a call without an anchor
    // stays at the right edge.
    ASSERT_TRUE(place_bar(*app, std::nullopt, false));
    EXPECT_EQ(bar().x, 1920 - 538);
}

// Rounding size and place separately can push the bar out by a pixel: 1040 - 102.5 = 937.5 rounds
// to 938, and 938 + 103 ends at 1041. The place has to be held again with the whole size.
TEST_F(BarPlaceTest, AtAFractionalScaleTheBarStaysInsideTheWorkArea) {
    // At 1.25 the bar is 82 x 1.25 = 102.5 pixels thick: its size and its place are each whole.
    const int64_t wx = 100, wy = 0, ww = 1900, wh = 1040;
    monitors({monitor(wx, wy, ww, 1080, 1.25, wh)});
    make_bar();
    struct Case {
        const char* what;
        BarShape shape;
        std::optional<BarPoint> anchor;
    } cases[] = {
        {"bottom dock", {"bottom", 520}, {}},
        {"top dock", {"top", 301}, {}},
        {"left dock", {"left", 433}, {}},
        {"right dock", {"right", 433}, {}},
        {"held at the bottom right corner", {"bottom", 682}, BarPoint{5000, 5000}},
        {"held at the top left corner", {"left", 682}, BarPoint{-5000, -5000}},
        {"held at the right edge, upright", {"right", 300.2}, BarPoint{1999.9, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        set_bar_shape(c.shape);
        ASSERT_TRUE(place_bar(*app, c.anchor, false));
        const shell::Rect r = bar();
        EXPECT_GE(r.x, wx);
        EXPECT_GE(r.y, wy);
        EXPECT_LE(r.x + r.w, wx + ww);
        EXPECT_LE(r.y + r.h, wy + wh);
        // An upright bar has its thickness in the width, a flat one in the height; 102.5 rounds to
        // 103 in both.
        EXPECT_EQ(c.shape.dock == "left" || c.shape.dock == "right" ? r.w : r.h, 103);
    }
    set_bar_shape({"bottom", 682});
    ASSERT_TRUE(place_bar(*app, BarPoint{5000, 5000}, false));
    EXPECT_EQ(bar().y, wh - 103);
    // Here the length is 700 x 1.25 = 875, so the bar is flush with the right edge at 2000.
    EXPECT_EQ(bar().x, wx + ww - 875);
}

// The bar exists and has a shape, so the missing monitor is the one thing that can fail.
TEST_F(BarPlaceTest, NoMonitorAnswersNoScreen) {
    monitors({});
    make_bar();
    set_bar_shape({"bottom", 520});
    auto s = place_bar(*app, std::nullopt, false);
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error(), "no screen");
}

// The allowance covers each axis by itself: 2 across and 2 up is still our own place, while 3 on
// one axis counts as a move, sets bar_moving and starts one watcher.
TEST_F(BarPlaceTest, MovedEventsWithinTwoPixelsOfOurOwnPlaceAreIgnored) {
    make_bar();
    set_bar_shape({"bottom", 520});
    ASSERT_TRUE(place_bar(*app, std::nullopt, false));
    auto placed = bar();
    move_by_user(placed.x + 2, placed.y - 2);
    EXPECT_FALSE(bar_moving);
    EXPECT_TRUE(hand.threads.empty());
    move_by_user(placed.x + 3, placed.y);
    EXPECT_TRUE(bar_moving);
    EXPECT_EQ(hand.threads.size(), 1u);
}

TEST_F(BarPlaceTest, OfTwoQuickMovesOnlyTheSecondIsPlaced) {
    monitors({monitor(0, 0, 1920, 1080, 1, 1040)});
    make_bar();
    set_bar_shape({"bottom", 520});
    ASSERT_TRUE(place_bar(*app, std::nullopt, false));
    // The button is down during both moves and up before either watcher runs. The save below
    // therefore shows that the press is noted when the move arrives.
    hand.button = true;
    move_by_user(100, 100);
    move_by_user(400, 300);
    hand.button = false;
    auto first = hand.take_thread();
    auto second = hand.take_thread();
    ASSERT_TRUE(first && second);
    // The watchers are run oldest first, with both moves already noted, so the first finds that a
    // newer one exists and posts nothing.
    first();
    EXPECT_EQ(app->run_pending(), 0u) << "the older watcher gives up";
    second();
    EXPECT_EQ(app->run_pending(), 1u);
    EXPECT_FALSE(bar_moving);
    // The window's centre is kept (inside the work area) and saved, since the button was held.
    EXPECT_EQ(bar().x, 400);
    EXPECT_EQ(bar().y, 300);
    // The centre is 400 + 269 and 300 + 41.
    EXPECT_EQ(parse_bar_place(fixture::read_file(place_file())), (BarPoint{669, 341}));
}

TEST_F(BarPlaceTest, AMoveWithoutTheButtonHeldIsPlacedButNotSaved) {
    make_bar();
    set_bar_shape({"bottom", 520});
    move_by_user(5000, 300);
    // One watcher was started. With none, calling the empty function would throw.
    hand.take_thread()();
    app->run_pending();
    EXPECT_EQ(bar().x, 1920 - 538);
    EXPECT_FALSE(std::filesystem::exists(place_file()));
    // With the button up the watcher waits a single time before it posts the placement.
    EXPECT_EQ(hand.sleeps, (std::vector<std::chrono::milliseconds>{300ms}));
}

TEST_F(BarPlaceTest, ADragFollowsThePointerAndTheReleaseSettlesAndSaves) {
    monitors({monitor(0, 0, 1920, 1080, 1, 1040), monitor(1920, 0, 2560, 1440, 1.5)});
    make_bar();
    set_bar_shape({"bottom", 400});
    ASSERT_TRUE(place_bar(*app, std::nullopt, false));
    // The drag thread is called directly, so the test sets the two flags that are in force while a
    // drag runs.
    bar_moving = true;
    bar_follow_running = true;
    hand.button = true;
    {
        std::lock_guard lock(app->mutex());
        app->cursor = {700, 500};
    }
    // 20, 30 is where the pointer holds the bar, measured from its top left corner. A cursor at
    // 700, 500 therefore puts the bar at 680, 470.
    std::thread follower([&] { bar_drag_thread(*app, 20, 30); });
    // The follower posts its work to the app, and it runs when this thread calls run_pending.
    // Waiting without pumping would leave the bar where it is. The deadline uses the real clock.
    auto pump_until = [&](auto done) {
        auto end = std::chrono::steady_clock::now() + 10s;
        while (!done() && std::chrono::steady_clock::now() < end) {
            app->run_pending();
            std::this_thread::yield();
        }
        return done();
    };
    ASSERT_TRUE(pump_until([&] { return bar().x == 680; }));
    EXPECT_EQ(bar().y, 470);
    // Moved events during the drag are the follower's own.
    on_team_window_moved(*app, {shell::WindowEvent::Kind::Moved, "team", 0, 0});
    EXPECT_TRUE(hand.threads.empty());
    {
        std::lock_guard lock(app->mutex());
        app->cursor = {3000, 700};
    }
    {
        // The follower reads the button on its own thread, so the change is made under the hand's
        // mutex.
        std::lock_guard lock(hand.m);
        hand.button = false;
    }
    ASSERT_TRUE(pump_until([&] { return !bar_follow_running; }));
    follower.join();
    // Runs whatever the follower posted last. Without it the settled place and the cleared
    // bar_moving might not be seen yet.
    app->run_pending();
    EXPECT_FALSE(bar_moving);
    // Settled on the second monitor at its scale, 418 x 82 logical.
    EXPECT_EQ(bar().w, 627);
    EXPECT_EQ(bar().h, 123);
    auto saved = parse_bar_place(fixture::read_file(place_file()));
    ASSERT_TRUE(saved.has_value());
    // During the drag the bar keeps its size from the first monitor, 418 x 82, so its centre is
    // half of that from its corner: 3000 - 20 + 209 = 3189. Settling enlarges it to 627 x 123
    // around that centre. The 1 allows for rounding.
    EXPECT_NEAR(saved->x, 3000 - 20 + 418.0 / 2, 1);
    EXPECT_NEAR(saved->y, 700 - 30 + 41, 1);
}

TEST_F(BarPlaceTest, TheKeeperPlacesOnlyWhenTheMonitorsChange) {
    make_bar();
    set_bar_shape({"bottom", 520});
    // Carries the last monitors seen from one tick to the next; the tick compares against it.
    KeptMonitors kept;
    monitors({monitor(0, 0, 1920, 1080, 1, 1040)});
    bar_refresh_tick(*app, kept);
    // No Moved event follows this, so a keeper tick is the one thing that could bring the bar
    // back.
    ASSERT_TRUE(app->set_position("team", 5, 5));
    bar_refresh_tick(*app, kept);
    EXPECT_EQ(bar().x, 5) << "same monitors: left alone";
    monitors({monitor(0, 0, 1280, 1024, 1, 1000)});
    bar_refresh_tick(*app, kept);
    EXPECT_EQ(bar().x, 640 - 269);
    EXPECT_EQ(bar().y, 1000 - 53 - 41);
}

// A failed reading must not pass for the first known set of monitors. The next good one then
// counts as a change and brings the bar back, to 960 - 269 = 691.
TEST_F(BarPlaceTest, AnEmptyFirstReadingDoesNotLeaveTheBarOffScreen) {
    make_bar();
    set_bar_shape({"bottom", 520});
    KeptMonitors kept;
    {
        std::lock_guard lock(app->mutex());
        app->monitors_fail = true;
    }
    bar_refresh_tick(*app, kept);
    {
        std::lock_guard lock(app->mutex());
        app->monitors_fail = false;
    }
    ASSERT_TRUE(app->set_position("team", -5000, -5000));
    bar_refresh_tick(*app, kept);
    EXPECT_EQ(bar().x, 960 - 269);
}

TEST_F(BarPlaceTest, TheKeeperLeavesAHiddenOrMovingBarAlone) {
    make_bar();
    set_bar_shape({"bottom", 520});
    KeptMonitors kept;
    // A good first reading is just noted and places nothing, which is why the bar is still at 0
    // below.
    bar_refresh_tick(*app, kept);
    monitors({monitor(0, 0, 1280, 1024, 1)});
    bar_moving = true;
    bar_refresh_tick(*app, kept);
    EXPECT_EQ(bar().x, 0);
    // Hidden and moving are tried one at a time, each with a new set of monitors, so either alone
    // must hold the keeper back.
    note_bar_visible(false);
    monitors({monitor(0, 0, 800, 600, 1)});
    bar_moving = false;
    bar_refresh_tick(*app, kept);
    EXPECT_EQ(bar().x, 0);
}

// Each round sleeps first and posts after. Three sleeps succeed and post three ticks; the fourth
// is recorded, answers false and ends the loop.
TEST_F(BarPlaceTest, TheKeeperThreadPostsATickEveryTwoSeconds) {
    hand.sleeps_left = 3;
    bar_refresh_thread(*app);
    EXPECT_EQ(hand.sleeps, (std::vector<std::chrono::milliseconds>{2s, 2s, 2s, 2s}));
    EXPECT_EQ(app->run_pending(), 3u);
}

TEST_F(BarPlaceTest, AThreadThatFailsToStartClearsTheFlagsItSet) {
    make_bar();
    hand.spawn_fails = true;
    // Set as they would be for a drag about to start. If they stayed set after the failure, the
    // keeper would go on treating the bar as moving.
    bar_moving = true;
    bar_follow_running = true;
    EXPECT_FALSE(start_bar_drag(*app, 1, 2));
    EXPECT_FALSE(bar_moving);
    EXPECT_FALSE(bar_follow_running);

    // A failed start leaves the keeper marked as not started, so that a later call can try again.
    EXPECT_FALSE(start_bar_keeper(*app));
    EXPECT_FALSE(bar_keeper_started);
    hand.spawn_fails = false;
    EXPECT_TRUE(start_bar_keeper(*app));
    EXPECT_TRUE(bar_keeper_started);
    // A repeated call answers true without starting a second thread.
    EXPECT_TRUE(start_bar_keeper(*app));
    EXPECT_EQ(hand.threads.size(), 1u) << "the keeper starts once";

    // The same rule for a plain move: a watcher that cannot start must not leave bar_moving set,
    // since nothing would clear it.
    hand.spawn_fails = true;
    move_by_user(700, 700);
    EXPECT_FALSE(bar_moving);
}
