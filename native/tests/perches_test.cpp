// The perch scan: which windows count, the cap, and the conversion into page points.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fake_desktop.h"
#include "perches.h"

using desktop::WindowInfo;
using namespace wf;

namespace {

// Minimised, tool, cloaked and shell keep their defaults and no frame is set, so a case has to
// change just the one field it is about. Process 100 differs from the 4242 that the tests pass as
// their own.
WindowInfo perch(desktop::WindowId id, desktop::Box box) {
    WindowInfo w;
    w.id = id;
    w.pid = 100;
    w.title = "t";
    w.visible = true;
    w.rect = box;
    return w;
}

class PerchTest : public ::testing::Test {
protected:
    // The fake desktop is one object shared by the whole process, so windows and read counts left
    // by one test would be counted in the next.
    void SetUp() override { desktop::fake::world().reset(); }
    void TearDown() override { desktop::fake::world().reset(); }
    desktop::fake::FakeDesktop& desk = desktop::fake::world();
};

TEST_F(PerchTest, FilterTable) {
    struct Case {
        const char* name;
        void (*change)(WindowInfo&);
        bool kept;
    };
    // Each change starts from a window that is kept, so a drop can come only from the changed
    // field. The empty box runs from 10 to 10 across: it has height but no width.
    const std::vector<Case> cases = {
        {"a plain window", [](WindowInfo&) {}, true},
        {"invisible", [](WindowInfo& w) { w.visible = false; }, false},
        {"minimised", [](WindowInfo& w) { w.minimised = true; }, false},
        {"untitled", [](WindowInfo& w) { w.title.clear(); }, false},
        {"tool window", [](WindowInfo& w) { w.tool = true; }, false},
        {"our own", [](WindowInfo& w) { w.pid = 4242; }, false},
        {"cloaked (another desktop)", [](WindowInfo& w) { w.cloaked = true; }, false},
        {"desktop or panel", [](WindowInfo& w) { w.shell = true; }, false},
        {"no box at all", [](WindowInfo& w) { w.rect.reset(); }, false},
        {"empty box", [](WindowInfo& w) { w.rect = desktop::Box{10, 10, 10, 50}; }, false},
        {"frame preferred over the window box",
         [](WindowInfo& w) {
             // Without a window box the size can come only from the frame, so being kept shows
             // that the frame alone is enough.
             w.rect.reset();
             w.frame = desktop::Box{0, 0, 300, 200};
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = perch(7, {0, 0, 300, 200});
        c.change(w);
        // A fresh scan for each case, because kept windows gather in it. The second member is the
        // process id whose windows are left out.
        PerchScan scan{{}, 4242};
        // The result tells the enumeration to go on. It is true for a dropped window as well, or
        // one hidden window would end the scan.
        EXPECT_TRUE(collect_perch_window(scan, w));
        EXPECT_EQ(scan.windows.size(), c.kept ? 1u : 0u);
    }
    // With both boxes present the frame wins: left 5 and top 0 come from it, where the window box
    // has 10 and 30.
    auto framed = perch(7, {10, 30, 300, 200});
    framed.frame = desktop::Box{5, 0, 305, 205};
    PerchScan scan{{}, 4242};
    collect_perch_window(scan, framed);
    ASSERT_EQ(scan.windows.size(), 1u);
    EXPECT_EQ(scan.windows[0].left, 5);
    EXPECT_EQ(scan.windows[0].top, 0);
}

TEST_F(PerchTest, ScanKeepsTheFrontmost200InZOrder) {
    {
        // The inner braces let go of the lock before perch_scan goes through the desktop.
        std::lock_guard lock(desk.mutex());
        // The hidden window lies in front of the others. It costs a read but takes none of the 200
        // places.
        auto hidden = perch(1000, {0, 0, 300, 300});
        hidden.visible = false;
        desk.windows.push_back(hidden);
        for (desktop::WindowId id = 1; id <= 201; ++id) desk.windows.push_back(perch(id, {0, 0, 300, 300}));
    }
    auto kept = perch_scan(desk, 4242);
    ASSERT_EQ(kept.size(), 200u);
    EXPECT_EQ(kept.front().window, 1u);
    EXPECT_EQ(kept.back().window, 200u);
    // The enumeration stopped right after the 200th kept window.
    std::lock_guard lock(desk.mutex());
    // One hidden window and 200 kept ones make 201 reads. A count of 202 would mean that window
    // 201 was read after the cap was reached.
    EXPECT_EQ(desk.window_reads, 201u);
}

TEST(Perches, ConversionTable) {
    // In desktop pixels this screen spans 100 to 2020 across and 50 to 1130 down; the edge cases
    // below are built on those four numbers.
    ScreenGeometry g;
    g.x = 100;
    g.y = 50;
    g.w = 1920;
    g.h = 1080;
    struct Case {
        const char* name;
        double scale;
        PerchWindow w;
        bool kept;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A window is given as id, left, top, right, bottom. The least size is measured in points: 180
    // x 120 pixels at scale 1.5 is just 120 x 80. Touching an edge still counts, so left 2020 is
    // kept and 2021 is not.
    const std::vector<Case> cases = {
        {"exactly 120 x 80", 1, {1, 200, 150, 320, 230}, true},
        {"a pixel narrower", 1, {1, 200, 150, 319, 230}, false},
        {"a pixel lower", 1, {1, 200, 150, 320, 229}, false},
        {"180 pixels at scale 1.5 is 120 points", 1.5, {1, 250, 170, 430, 290}, true},
        {"a pixel less at scale 1.5", 1.5, {1, 250, 170, 429, 290}, false},
        {"left edge on the right edge", 1, {1, 2020, 150, 2200, 300}, true},
        {"a pixel further right", 1, {1, 2021, 150, 2200, 300}, false},
        {"right edge on the left edge", 1, {1, -100, 150, 100, 300}, true},
        {"a pixel further left", 1, {1, -101, 150, 99, 300}, false},
        {"bottom on the top edge", 1, {1, 200, -100, 400, 50}, true},
        {"wholly above", 1, {1, 200, -100, 400, 49}, false},
        {"top on the bottom edge", 1, {1, 200, 1130, 400, 1300}, true},
        {"wholly below", 1, {1, 200, 1131, 400, 1300}, false},
        {"scale 0 counts as 1", 0, {1, 200, 150, 320, 230}, true},
        {"negative scale counts as 1", -2, {1, 200, 150, 320, 230}, true},
        {"infinite scale counts as 1", inf, {1, 200, 150, 320, 230}, true},
        {"NaN scale counts as 1", nan, {1, 200, 150, 320, 230}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g.scale = c.scale;
        EXPECT_EQ(perch_windows_in_points({c.w}, g).size(), c.kept ? 1u : 0u);
    }

    // Page points: y up from the screen's bottom, the full extent kept past the edges.
    g.scale = 2;
    // Traced at scale 2: x0 is (0 - 100) / 2 = -50 and x1 is (900 - 100) / 2 = 400. The screen is
    // 540 points high, the window's top lies (250 - 50) / 2 = 100 below its top edge and its
    // bottom 1100 below.
    auto r = perch_windows_in_points({{0xABCDEF, 0, 250, 900, 2250}}, g);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].id, double(0xABCDEF));
    EXPECT_DOUBLE_EQ(r[0].x0, -50);
    EXPECT_DOUBLE_EQ(r[0].x1, 400);
    EXPECT_DOUBLE_EQ(r[0].top, 540 - 100);
    EXPECT_DOUBLE_EQ(r[0].bottom, 540 - 1100);

    // The order stays the z order.
    g.scale = 1;
    // Window 2 is only 10 x 10 and falls out of the middle. The others keep the order they were
    // given in, which is not the order of their ids.
    auto ordered = perch_windows_in_points({{3, 200, 150, 500, 400}, {1, 200, 150, 500, 400}, {2, 0, 0, 10, 10},
                                            {9, 200, 150, 500, 400}},
                                           g);
    ASSERT_EQ(ordered.size(), 3u);
    EXPECT_EQ(ordered[0].id, 3);
    EXPECT_EQ(ordered[1].id, 1);
    EXPECT_EQ(ordered[2].id, 9);
}

}  // namespace
