// The bar's commands through the program's command entry, against the fake shell.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "app_support.h"
#include "art_state.h"
#include "bar_place.h"
#include "dispatch.h"
#include "invoke.h"
#include "menubar_icon.h"
#include "open_bar.h"
#include "stage_menu.h"
#include "stayoff.h"

using namespace wf;
using shell::Json;

namespace {

// Log that test_run appends to and the command table test compares as a whole, so a refused
// command that still reached the hook would show up as an extra entry. SetUp empties it before
// each test.
std::vector<std::string> g_calls;
std::vector<std::string> g_open_apps;

// Stands in for the real menu action through run_menu_action_hook. It joins pet and word with a
// space, so the key "acc-1-on" for dog-pug is logged as "run dog-pug acc 1 on".
void test_run(shell::App&, const MenuAction& a) { g_calls.push_back("run " + a.pet + " " + a.word); }
std::vector<std::string> test_open_apps() { return g_open_apps; }

// Members are built top to bottom: the temporary folder must exist before the app is made in it,
// and the links are copied before SetUp swaps them. Destruction runs the other way, so the fixture
// lets go of the app before the folder.
struct DispatchTest : ::testing::Test {
    TempDir tmp;
    std::filesystem::path dir = tmp.path;
    std::shared_ptr<shell::fake::FakeApp> app = fixture::program_app(dir);
    BarLinks saved_links = bar_links;
    RunMenuActionFn saved_run = run_menu_action_hook;

    // The bar's state lives in globals that outlive a test, so everything is reset here and again
    // in TearDown; otherwise a drag or an away pet would leak into the next test.
    void SetUp() override {
        reset_bar_place_for_test();
        reset_dispatch_for_test();
        BarEnv env;
        // The button reads as released, and spawn reports success while dropping the function it
        // is given. Code that starts a thread therefore believes it runs, yet nothing happens in
        // the background and the checks stay deterministic.
        env.primary_down = [] { return false; };
        env.sleep = [](std::chrono::milliseconds) { return false; };
        env.spawn = [](std::function<void()>) { return true; };
        set_bar_env(env);
        g_calls.clear();
        clear_away_list();
        run_menu_action_hook = &test_run;
        bar_links.open_app_names = &test_open_apps;
        // Settings parsed from an empty object become the current ones, so whether a later
        // stage_prefs counts as a change does not depend on which test ran before.
        bar_links.store_stay_off(bar_links.parse_stay_off(Json::object()));
    }
    void TearDown() override {
        bar_links = saved_links;
        run_menu_action_hook = saved_run;
        reset_bar_place_for_test();
        clear_away_list();
    }
    // Goes through the app's invoke, as a window's page would, with "team" as the calling window
    // unless a test says otherwise.
    shell::CommandReply call(std::string command, Json args, std::string label = "team") {
        return app->invoke(std::move(label), std::move(command), std::move(args));
    }
};

// Flattens both outcomes into one comparable string: a success becomes its JSON text, so an empty
// answer reads "null", and a failure gets the prefix "error: ".
std::string show(const shell::CommandReply& r) { return r ? r->dump() : "error: " + r.error(); }

}  // namespace

TEST_F(DispatchTest, EveryCommandAnswersAndRefusesAsItShould) {
    struct Case {
        std::string command;
        Json args;
        std::string label;
        std::string want;
    };
    // The rows share one app and run in order: the third puts dog-pug away and the fourth must
    // bring it back, or later state would differ. Several rows sit just past a limit: lengths
    // 279.9 and 682.1 are refused while 280 and 682 are accepted in the placing test, and
    // design-65 is refused beside an accepted design-64. "coat" has no dash and is no look at all,
    // while "coat-" is a look with an unknown value.
    const std::vector<Case> cases = {
        {"stage_state", Json::object(), "team", R"({"away":[],"wanted":true})"},
        {"stage_state", Json::object(), "stage", "error: not now"},
        {"stage_away", {{"id", "dog-pug"}, {"away", true}}, "team", R"({"away":["dog-pug"],"wanted":true})"},
        {"stage_away", {{"id", "dog-pug"}, {"away", false}}, "team", R"({"away":[],"wanted":true})"},
        {"stage_away", {{"id", "Dog-Pug"}, {"away", true}}, "team", "error: not one of ours"},
        {"stage_away", {{"id", "dog-pug"}, {"away", "true"}}, "team", "error: invalid args `away` for command `stage_away`"},
        {"stage_away", {{"away", true}}, "team", "error: invalid args `id` for command `stage_away`"},
        {"stage_away", {{"id", "dog-pug"}, {"away", true}}, "stage-1", "error: not now"},
        {"stage_look", {{"id", "cat-dodozir"}, {"key", "coat-tuxedo"}}, "team", "null"},
        {"stage_look", {{"id", "cat-dodozir"}, {"key", "coat"}}, "team", "error: not a look"},
        {"stage_look", {{"id", "cat-dodozir"}, {"key", "coat-"}}, "team", "error: not one of ours"},
        {"stage_look", {{"id", "dog-pug"}, {"key", "design-65"}}, "team", "error: not one of ours"},
        {"stage_look", {{"id", "dog-pug"}, {"key", "design-64"}}, "team", "null"},
        {"stage_look", {{"id", "dog-pug"}, {"key", "acc-1-on"}}, "team", "null"},
        {"stage_look", {{"id", "dog-pug"}, {"key", "away"}}, "team", "error: not a look"},
        {"stage_look", {{"id", "dog-pug"}, {"key", "hide"}}, "team", "error: not a look"},
        {"stage_look", {{"id", "dog-pug"}, {"key", "coat-tuxedo"}}, "stage", "error: not now"},
        {"stage_prefs", {{"v", Json::array()}}, "team", "error: settings: an object"},
        {"stage_prefs", Json::object(), "team", "error: invalid args `v` for command `stage_prefs`"},
        {"stage_prefs", {{"v", Json::object()}}, "stage", "error: not now"},
        {"team_place", {{"dock", "bottom"}, {"length", 279.9}}, "team", "error: not now"},
        {"team_place", {{"dock", "bottom"}, {"length", 682.1}}, "team", "error: not now"},
        {"team_place", {{"dock", "Bottom"}, {"length", 400}}, "team", "error: not now"},
        {"team_place", {{"dock", "left"}, {"length", 400}}, "stage", "error: not now"},
        {"team_place", {{"dock", "left"}, {"length", "400"}}, "team", "error: invalid args `length` for command `team_place`"},
        {"team_drag", {{"grabX", 1}}, "team", "error: invalid args `grabY` for command `team_drag`"},
        {"open_apps", Json::object(), "stage", "error: not now"},
        {"art_state", Json::object(), "team", build_art_state().dump()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + " " + c.args.dump() + " from " + c.label);
        // Other labels go straight to dispatch_command with a hand-made invocation, which also
        // shows that a refused command still counts as handled: it returns true and replies with
        // an error.
        auto reply = c.label == "team" ? call(c.command, c.args) : [&] {
            shell::Invocation inv;
            // Starting value that no row expects. A command that returned true without replying
            // before it returned would leave it in place and fail the comparison.
            shell::CommandReply r = shell::fail("unanswered");
            inv.command = c.command;
            inv.args = c.args;
            inv.label = c.label;
            inv.reply = [&](shell::CommandReply a) { r = std::move(a); };
            EXPECT_TRUE(dispatch_command(*app, inv));
            return r;
        }();
        EXPECT_EQ(show(reply), c.want);
    }
    // Only the three accepted stage_look rows may reach the hook, in table order. The key's dashes
    // arrive as spaces: "coat-tuxedo" becomes "coat tuxedo".
    EXPECT_EQ(g_calls, (std::vector<std::string>{"run cat-dodozir coat tuxedo", "run dog-pug design 64", "run dog-pug acc 1 on"}));
}

TEST_F(DispatchTest, NamesAreMatchedWhole) {
    // Near misses: a capital, a trailing blank, a dash for the underscore, a known command with a
    // letter added, and nothing. A prefix or case-blind match would accept one of them.
    for (const char* name : {"Stage_state", "stage_state ", "team-place", "art_states", ""}) {
        shell::Invocation inv;
        inv.command = name;
        inv.args = Json::object();
        inv.label = "team";
        // An unknown name must return false and leave the reply untouched, so that whoever called
        // can still answer it.
        inv.reply = [](shell::CommandReply) { ADD_FAILURE() << "answered"; };
        EXPECT_FALSE(dispatch_command(*app, inv)) << name;
    }
}

TEST_F(DispatchTest, StayOffIsWrittenWholeOnlyWhenItChangedOrDidNotLand) {
    auto file = dir / "data" / "stay-off.json";
    // The expected file shows the clean-up: " Notepad " is trimmed, both spellings stay, the
    // unknown "powers" is dropped, and hideWhileSharing, which was not sent, is filled in as true.
    Json v = {{"battery", "on"}, {"stayOff", {{"apps", {" Notepad ", "notepad"}}, {"overFullscreen", true}}}, {"powers", false}};
    ASSERT_TRUE(call("stage_prefs", {{"v", v}}));
    EXPECT_EQ(fixture::read_file(file),
              R"({"battery":"on","stayOff":{"apps":["Notepad","notepad"],"hideWhileSharing":true,"overFullscreen":true}})");
    EXPECT_FALSE(std::filesystem::exists(dir / "data" / "stay-off.json.tmp"));
    // With the file deleted, a second write would bring it back, so its absence after the same
    // call proves that nothing was written.
    std::filesystem::remove(file);
    ASSERT_TRUE(call("stage_prefs", {{"v", v}}));
    EXPECT_FALSE(std::filesystem::exists(file)) << "the same settings are not written twice";

    // A write that fails leaves the settings current but not written: the next call writes.
    std::filesystem::create_directories(dir / "data" / "stay-off.json.tmp");
    // The folder standing at the temporary's name makes the write fail. The command still succeeds
    // and the new value is in force in memory; only the file is absent.
    Json off = {{"battery", "off"}};
    ASSERT_TRUE(call("stage_prefs", {{"v", off}}));
    EXPECT_EQ(bar_links.stay_off_now()["battery"], "off");
    EXPECT_FALSE(std::filesystem::exists(file));
    std::filesystem::remove(dir / "data" / "stay-off.json.tmp");
    // The value equals the current one, which was a reason to skip the write above. Here it must
    // be written, because the last attempt did not reach the disk.
    ASSERT_TRUE(call("stage_prefs", {{"v", off}}));
    EXPECT_EQ(Json::parse(fixture::read_file(file))["battery"], "off");

    // A link planted at the temporary is not written through.
    { std::ofstream(dir / "elsewhere") << "untouched"; }
    // The battery value changes from "off" to "on", so a write is due. It must reach the real file
    // while the link's target keeps its text.
    std::filesystem::create_symlink(dir / "elsewhere", dir / "data" / "stay-off.json.tmp");
    ASSERT_TRUE(call("stage_prefs", {{"v", Json{{"battery", "on"}}}}));
    EXPECT_EQ(fixture::read_file(dir / "elsewhere"), "untouched");
    EXPECT_EQ(Json::parse(fixture::read_file(file))["battery"], "on");
}

TEST_F(DispatchTest, TeamPlacePlacesShowsFocusesAndStartsTheKeeperOnce) {
    ASSERT_TRUE(open_bar_window(*app, "home"));
    // The window exists but is hidden after the first open, so this call has to show and focus it.
    // 280 is the shortest length accepted.
    ASSERT_EQ(show(call("team_place", {{"dock", "bottom"}, {"length", 280}})), "null");
    {
        std::lock_guard lock(app->mutex());
        auto& w = app->windows.at("team");
        EXPECT_TRUE(w.visible);
        EXPECT_TRUE(w.focused);
        // The window is 18 longer than the length sent: 280 gives 298 here. Docked left, the
        // length runs downwards, so 682 gives a height of 700 below.
        EXPECT_EQ(w.outer.w, 298);
        EXPECT_EQ(w.outer.y, 1040 - 53 - 41);
        // Cleared by hand so that a repeated focus would be noticed. The window stays visible, and
        // the next placement must therefore leave the focus alone.
        w.focused = false;
    }
    EXPECT_TRUE(bar_keeper_started);
    ASSERT_EQ(show(call("team_place", {{"dock", "left"}, {"length", 682}})), "null");
    {
        std::lock_guard lock(app->mutex());
        auto& w = app->windows.at("team");
        EXPECT_FALSE(w.focused) << "focus only when it was hidden";
        EXPECT_EQ(w.outer.w, 82);
        EXPECT_EQ(w.outer.h, 700);
    }
    // While a drag runs the shape is kept and the window shown, not moved.
    bar_moving = true;
    // A marker position: if the placement moved the window during the drag, x would no longer be
    // 9. The new length must still be remembered in bar_shape.
    ASSERT_TRUE(app->set_position("team", 9, 9));
    ASSERT_EQ(show(call("team_place", {{"dock", "bottom"}, {"length", 500}})), "null");
    EXPECT_EQ(app->windows.at("team").outer.x, 9);
    EXPECT_EQ(bar_shape()->length, 500);

    bar_moving = false;
    {
        std::lock_guard lock(app->mutex());
        // Without a monitor there is nothing to place the bar against, so the command answers an
        // error.
        app->monitor_list.clear();
    }
    EXPECT_EQ(show(call("team_place", {{"dock", "bottom"}, {"length", 500}})), "error: no screen");
}

TEST_F(DispatchTest, TeamDragStartsOneFollowerAtATime) {
    int started = 0;
    // Takes the environment from SetUp and replaces only spawn, to count the starts. The function
    // is still not run, so the follower looks as if it were running for the rest of the test.
    BarEnv env = bar_env();
    env.spawn = [&](std::function<void()>) {
        ++started;
        return true;
    };
    set_bar_env(env);
    EXPECT_EQ(show(call("team_drag", {{"grabX", 10}, {"grabY", 20.5}})), "null");
    EXPECT_TRUE(bar_moving);
    EXPECT_TRUE(bar_follow_running);
    EXPECT_EQ(bar_move_generation, 1u);
    // A second drag while the follower runs is accepted, but neither spawns again nor raises the
    // generation, so both counts stay at 1.
    EXPECT_EQ(show(call("team_drag", {{"grabX", 11}, {"grabY", 20}})), "null");
    EXPECT_EQ(started, 1);
    EXPECT_EQ(bar_move_generation, 1u);
}

TEST(OpenApps, NamesAreCleanedFoldedAndSorted) {
    // Control bytes go, blanks are trimmed, empty names are dropped and 70 letters are cut to 64.
    // "notepad" came before "Notepad" and keeps its spelling. The order is by folded bytes, so
    // "caf\xc3\xa9" follows "Cafe": 0xc3 is greater than "e".
    std::vector<std::string> raw = {" Zed ", "notepad", "Notepad", "\x01gimp\x7f", "", "  ", std::string(70, 'a'),
                                    "caf\xc3\xa9", "Cafe", "caf"};
    EXPECT_EQ(clean_app_names(raw), (std::vector<std::string>{std::string(64, 'a'), "caf", "Cafe", "caf\xc3\xa9", "gimp",
                                                              "notepad", "Zed"}));
    std::vector<std::string> many;
    // app100 to app169 are 70 names already in sorted order. With a limit of 64 the last one kept
    // is app163.
    for (int i = 0; i < 70; ++i) many.push_back("app" + std::to_string(100 + i));
    EXPECT_EQ(clean_app_names(many).size(), 64u);
    EXPECT_EQ(clean_app_names(many).back(), "app163");
}

TEST(OpenApps, FoldsAndTrimsAsTheStayOffListMatches) {
    // The UTF-8 bytes of U+00A0 and U+3000. In the table below, literals such as "\xc3\x89"
    // "diteur" are split on purpose: a hex escape takes in every hex digit after it, so an unsplit
    // "d" or "c" would become part of the escape.
    const std::string nbsp = "\xc2\xa0", ideographic = "\xe3\x80\x80";
    struct Case {
        const char* name;
        std::vector<std::string> raw;
        std::vector<std::string> want;
    } cases[] = {
        {"accented capitals fold", {"\xc3\x89" "diteur", "\xc3\xa9" "diteur"}, {"\xc3\x89" "diteur"}},
        {"the first met keeps its case", {"\xc3\xa9" "diteur", "\xc3\x89" "DITEUR"}, {"\xc3\xa9" "diteur"}},
        {"Cyrillic folds", {"\xd0\xa4\xd0\xb0\xd0\xb9\xd0\xbb", "\xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb"},
         {"\xd0\xa4\xd0\xb0\xd0\xb9\xd0\xbb"}},
        {"non-breaking blanks are trimmed", {nbsp + "Gimp" + nbsp, ideographic + "gimp"}, {"Gimp"}},
        {"a name of blanks only is dropped", {nbsp + ideographic + " "}, {}},
        {"sorted by the folded form", {"\xc3\x89" "cran", "zed", "\xc3\xa9t\xc3\xa9", "abc"},
         {"abc", "zed", "\xc3\x89" "cran", "\xc3\xa9t\xc3\xa9"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto names = clean_app_names(c.raw);
        EXPECT_EQ(names, c.want);
        // Each offered name is the one the Stay off list would keep, and no two match as the same app.
        std::set<std::string> keys;
        // insert reports false for a key already in the set, so two names that the Stay off list
        // would treat as one app fail here.
        for (const auto& n : names) {
            EXPECT_EQ(parse_stay_off(Json{{"stayOff", {{"apps", {n}}}}}).apps, std::vector<std::string>{n});
            EXPECT_TRUE(keys.insert(stay_off_match_key(n)).second) << n;
        }
    }
}

TEST_F(DispatchTest, OpenAppsAnswersTheCleanedList) {
    // "A" is met before "a" and stands for both, then sorts ahead of "b" by its folded form.
    g_open_apps = {"b", "A", "a"};
    EXPECT_EQ(show(call("open_apps", Json::object())), R"(["A","b"])");
}

TEST_F(DispatchTest, OpeningTheBarMakesItHiddenThenShowsItAndSendsTheWord) {
    // The first open only creates the window and hands the page over in its address, so no event
    // is sent and the window waits hidden for team_place to show it.
    ASSERT_TRUE(open_bar_window(*app, "pet:dog-pug"));
    {
        std::lock_guard lock(app->mutex());
        auto& w = app->windows.at("team");
        EXPECT_EQ(w.options.page, "team.html?page=pet:dog-pug");
        EXPECT_EQ(w.options.title, "Mossbright team");
        EXPECT_FALSE(w.visible);
        EXPECT_EQ(w.outer.w, 700);
        EXPECT_EQ(w.outer.h, 82);
        EXPECT_TRUE(app->emitted.empty());
    }
    // The window already exists, so the page cannot travel in its address. It is sent as the
    // payload of one event, and the window is shown and focused.
    ASSERT_TRUE(open_bar_window(*app, "home"));
    std::lock_guard lock(app->mutex());
    EXPECT_TRUE(app->windows.at("team").visible);
    EXPECT_TRUE(app->windows.at("team").focused);
    ASSERT_EQ(app->emitted.size(), 1u);
    EXPECT_EQ(app->emitted[0].event, "team-open-page");
    EXPECT_EQ(app->emitted[0].payload, "home");
    EXPECT_EQ(app->emitted[0].target, "");
}

TEST_F(DispatchTest, TheTrayAndThePetMenuOpenTheBarAtHome) {
    // Connects the tray's link to the bar's opener; the call through tray_links below depends on
    // it.
    link_bar(*app);
    ASSERT_TRUE(tray_links.open_bar_window(*app, "home"));
    EXPECT_TRUE(app->has_window("team"));
    // Removes the window so that the pet menu's path has to create a new one. That path only
    // queues the work: the window appears once run_pending runs, not when team_home_page_thread
    // returns.
    ASSERT_TRUE(app->destroy("team"));
    team_home_page_thread(*app);
    EXPECT_FALSE(app->has_window("team"));
    app->run_pending();
    EXPECT_TRUE(app->has_window("team"));
}
