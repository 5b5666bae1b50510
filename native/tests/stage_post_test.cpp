// stage_post through the program's command entry: every name, value and window, with the state and
// the stage log it leaves behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>

#include "app_support.h"
#include "stage_post.h"

using namespace wf;
using shell::Json;

namespace {

// Sends stage_post messages through the fake app and checks the reply, the state of the window
// that sent them, the recorded menu actions and the log files. Most inputs are rows of cases(),
// which EveryCase runs one by one, each with its own folder and with the shared state reset first.
// Two hooks replace the menu lookup and the running of actions, so a "choose" message ends in
// g_actions and no real menu is needed. The main stage's lock is held while a row prepares or
// checks the state, and is released for the message itself.
std::optional<MenuAction> test_menu_ask(std::string_view id) {
    using K = MenuAction::Kind;
    if (id == "stage:dog-pug:sit") return MenuAction{K::Move, "dog-pug", "sit"};
    if (id == "stage:dog-pug:hide") return MenuAction{K::PutAway, "dog-pug", ""};
    if (id == "stage:dog-pug:away") return MenuAction{K::ToggleAway, "dog-pug", ""};
    if (id == "stage:dog-pug:out") return MenuAction{K::BringOut, "dog-pug", ""};
    if (id == "stage:dog-pug:bar") return MenuAction{K::OpenBar, "", ""};
    // Any other id is unknown, as "stage:dog-pug:fly" in the "choose nonsense" row.
    return std::nullopt;
}

// Filled by record_action in the order the actions run, and emptied before each row.
std::vector<MenuAction> g_actions;
void record_action(shell::App&, const MenuAction& a) { g_actions.push_back(a); }

Json boxes(size_t n) {
    Json list = Json::array();
    // Each box is well formed: box 32 has x from 32 to 42 and y from 0.5 to 20. A list of 33 can
    // therefore be refused for its length only.
    for (size_t i = 0; i < n; ++i) list.push_back({double(i), double(i) + 10, 0.5, 20});
    return list;
}

// What a row's before and check steps can reach. The main member refers to the state behind the
// main stage's lock, so it may be used only while EveryCase holds that lock.
struct World {
    std::filesystem::path logs;
    StageState& main;
    // Null when no further window has this label. The rows use the result unchecked, so their
    // before step has to add the entry first.
    StageState* further(std::string_view label) { return other_stages().find(label); }
    std::string log() { return fixture::read_file(logs / "stage.log"); }
    std::string old_log() { return fixture::read_file(logs / "stage.old.log"); }
    std::string trace() { return fixture::read_file(logs / "trace.log"); }
};

// One message and what it must leave behind. The two steps default to null, so a row that checks
// only the reply can stop after the error.
struct Case {
    const char* what;
    // The window the message comes from; it decides whose state changes.
    const char* label;
    Json args;                                  // the whole argument object
    std::optional<std::string> error;           // none: answered null
    // Runs with the main stage locked, after the reset and before the message is sent.
    std::function<void(World&)> before = nullptr;
    // Runs after the reply was checked, with the main stage locked again.
    std::function<void(World&)> check = nullptr;
};

// Trace mode on or off while it lives, as the program's environment sets it; put back after.
struct TraceMode {
    // Empty when the variable was not set at all, which the destructor restores by unsetting it.
    // An empty value and no value are kept apart this way.
    std::optional<std::string> saved;
    explicit TraceMode(bool on) {
        // Copied into a string first, because setenv and unsetenv may make the pointer from getenv
        // invalid.
        if (const char* v = std::getenv(shell::kTraceVariable)) saved = v;
        if (on) ::setenv(shell::kTraceVariable, "1", 1);
        else ::unsetenv(shell::kTraceVariable);
    }
    ~TraceMode() {
        if (saved) ::setenv(shell::kTraceVariable, saved->c_str(), 1);
        else ::unsetenv(shell::kTraceVariable);
    }
    // A copy would put the variable back a second time, at the end of its own life.
    TraceMode(const TraceMode&) = delete;
    TraceMode& operator=(const TraceMode&) = delete;
};

// Two different boxes in the order x0, x1, y0, y1, so a check can tell a kept box from a replaced
// one.
const Box B1{1, 2, 3, 4};
const Box B2{5, 6, 7, 8};

std::vector<Case> cases() {
    std::string a399(399, 'a');
    // An empty `{}` in the error place means the message is taken and answered null. Rows with an
    // error often set a state first, to show that a refused message leaves it as it was. In the
    // list with one bad box, {2, 1, 0, 0} fails because x0 is 2 and x1 is 1, and the good box
    // beside it is not taken either. Equal edges are allowed, so {1, 1, 2, 2} passes.
    return {
        {"screens all from the main window", "stage", {{"name", "screens"}, {"v", "all"}}, {}, {},
         [](World&) { EXPECT_TRUE(all_screens); }},
        {"screens main switches back", "stage", {{"name", "screens"}, {"v", "main"}}, {},
         [](World&) { all_screens = true; }, [](World&) { EXPECT_FALSE(all_screens); }},
        {"screens from a further window", "stage-1", {{"name", "screens"}, {"v", "all"}}, "not now",
         [](World&) { other_stages().entries.push_back({"stage-1", {}}); },
         [](World&) { EXPECT_FALSE(all_screens); }},
        {"screens with a capital", "stage", {{"name", "screens"}, {"v", "All"}}, "screens: main or all"},
        {"screens with a number", "stage", {{"name", "screens"}, {"v", 1}}, "screens: main or all"},
        {"no v for rects", "stage", {{"name", "rects"}}, "invalid args `v` for command `stage_post`"},
        {"no v even for ready", "stage", {{"name", "ready"}}, "invalid args `v` for command `stage_post`", {},
         [](World& w) { EXPECT_FALSE(w.main.ready); }},
        {"name not a text", "stage", {{"name", 3}, {"v", nullptr}}, "invalid args `name` for command `stage_post`"},
        {"unknown name", "stage", {{"name", "jump"}, {"v", nullptr}}, "not a stage message: jump"},
        {"32 rects", "stage", {{"name", "rects"}, {"v", boxes(32)}}, {}, {},
         [](World& w) { EXPECT_EQ(w.main.body_boxes.size(), 32u); }},
        {"33 rects keep the old list", "stage", {{"name", "rects"}, {"v", boxes(33)}},
         "rects: a list of at most one per pet", [](World& w) { w.main.body_boxes = {B1}; },
         [](World& w) { EXPECT_EQ(w.main.body_boxes, std::vector<Box>{B1}); }},
        {"rects not a list", "stage", {{"name", "rects"}, {"v", {{"x", 1}}}}, "rects: a list of at most one per pet"},
        {"one bad box refuses the list", "stage", {{"name", "rects"}, {"v", {{0, 1, 0, 1}, {2, 1, 0, 0}}}},
         "rects: each four numbers, x0 <= x1, y0 <= y1", [](World& w) { w.main.body_boxes = {B1}; },
         [](World& w) { EXPECT_EQ(w.main.body_boxes, std::vector<Box>{B1}); }},
        {"three numbers are no box", "stage", {{"name", "rects"}, {"v", {{0, 1, 2}}}},
         "rects: each four numbers, x0 <= x1, y0 <= y1"},
        {"a text is no box", "stage", {{"name", "rects"}, {"v", {{0, 1, 2, "3"}}}},
         "rects: each four numbers, x0 <= x1, y0 <= y1"},
        {"zero-size integer box", "stage", {{"name", "rects"}, {"v", {{1, 1, 2, 2}}}}, {}, {},
         [](World& w) { EXPECT_EQ(w.main.body_boxes, (std::vector<Box>{{1, 1, 2, 2}})); }},
        {"an empty list clears", "stage", {{"name", "rects"}, {"v", Json::array()}}, {},
         [](World& w) { w.main.body_boxes = {B1}; }, [](World& w) { EXPECT_TRUE(w.main.body_boxes.empty()); }},
        {"grab", "stage", {{"name", "grab"}, {"v", true}}, {}, {}, [](World& w) { EXPECT_TRUE(w.main.grab); }},
        {"grab with a text", "stage", {{"name", "grab"}, {"v", "yes"}}, "a yes or no", {},
         [](World& w) { EXPECT_FALSE(w.main.grab); }},
        {"poll off", "stage", {{"name", "poll"}, {"v", false}}, {}, [](World& w) { w.main.poll = true; },
         [](World& w) { EXPECT_FALSE(w.main.poll); }},
        {"poll with null", "stage", {{"name", "poll"}, {"v", nullptr}}, "a yes or no"},
        {"ready forgets the menu", "stage", {{"name", "ready"}, {"v", nullptr}}, {},
         [](World& w) { w.main.menu_box = B1; },
         [](World& w) {
             // Ready both sets the flag and drops a menu box left from before.
             EXPECT_TRUE(w.main.ready);
             EXPECT_FALSE(w.main.menu_box);
         }},
        {"menubox counts up", "stage", {{"name", "menubox"}, {"v", {5, 6, 7, 8}}}, {},
         [](World& w) { w.main.menu_generation = 4; },
         [](World& w) {
             EXPECT_EQ(w.main.menu_box, B2);
             // A new menu box raises the generation, here from 4 to 5, even when a box is
             // replaced.
             EXPECT_EQ(w.main.menu_generation, 5u);
         }},
        {"menubox null", "stage", {{"name", "menubox"}, {"v", nullptr}}, {},
         [](World& w) { w.main.menu_box = B1; w.main.menu_generation = 1; },
         [](World& w) {
             EXPECT_FALSE(w.main.menu_box);
             // Closing the menu leaves the generation alone; only a new box counts it up.
             EXPECT_EQ(w.main.menu_generation, 1u);
         }},
        {"menubox upside down", "stage", {{"name", "menubox"}, {"v", {5, 6, 8, 7}}},
         "menubox: four numbers, x0 <= x1, y0 <= y1, or null"},
        {"menumove before any menu", "stage", {{"name", "menumove"}, {"v", {5, 6, 7, 8}}}, {}, {},
         [](World& w) { EXPECT_FALSE(w.main.menu_box); }},
        {"menumove keeps the generation", "stage", {{"name", "menumove"}, {"v", {5, 6, 7, 8}}}, {},
         [](World& w) { w.main.menu_box = B1; w.main.menu_generation = 3; },
         [](World& w) {
             EXPECT_EQ(w.main.menu_box, B2);
             // A moved menu is still the same menu, so the box changes and the generation does
             // not.
             EXPECT_EQ(w.main.menu_generation, 3u);
         }},
        {"menumove null", "stage", {{"name", "menumove"}, {"v", nullptr}}, "menumove: four numbers, x0 <= x1, y0 <= y1"},
        {"choose a move", "stage", {{"name", "choose"}, {"v", "stage:dog-pug:sit"}}, {},
         [](World& w) { w.main.menu_box = B1; },
         [](World& w) {
             // A valid choice closes the menu in the state and passes the action on.
             EXPECT_FALSE(w.main.menu_box);
             EXPECT_EQ(g_actions, (std::vector<MenuAction>{{MenuAction::Kind::Move, "dog-pug", "sit"}}));
         }},
        {"choose put away from a further window", "stage-2", {{"name", "choose"}, {"v", "stage:dog-pug:hide"}}, {},
         [](World&) { other_stages().entries.push_back({"stage-2", {B1, {}, 1, false, false, true}}); },
         [](World& w) {
             // The menu that closes is the one of the window that sent the choice, here the B1 set
             // up in the entry of "stage-2".
             EXPECT_FALSE(w.further("stage-2")->menu_box);
             EXPECT_EQ(g_actions, (std::vector<MenuAction>{{MenuAction::Kind::PutAway, "dog-pug", ""}}));
         }},
        {"choose the bar", "stage", {{"name", "choose"}, {"v", "stage:dog-pug:bar"}}, {}, {},
         [](World&) { EXPECT_EQ(g_actions, (std::vector<MenuAction>{{MenuAction::Kind::OpenBar, "", ""}})); }},
        {"choose an away item", "stage", {{"name", "choose"}, {"v", "stage:dog-pug:away"}}, "choose: not a pet menu item",
         [](World& w) { w.main.menu_box = B1; },
         [](World& w) {
             // The refusal comes before anything changes: the menu stays open and no action is
             // run.
             EXPECT_EQ(w.main.menu_box, B1);
             EXPECT_TRUE(g_actions.empty());
         }},
        {"choose bring out", "stage", {{"name", "choose"}, {"v", "stage:dog-pug:out"}}, "choose: not a pet menu item"},
        {"choose nonsense", "stage", {{"name", "choose"}, {"v", "stage:dog-pug:fly"}},
         "choose: a menu item of a stage character"},
        {"choose a number", "stage", {{"name", "choose"}, {"v", 5}}, "choose: a menu item of a stage character"},
        {"log from the main window", "stage", {{"name", "log"}, {"v", "stage: a\tb\nc\x7f" "d\u0085e"}}, {}, {},
         [](World& w) { EXPECT_EQ(w.log(), "stage: a b c d e\n"); }},
        {"log from stage-3 cut before a split character", "stage-3", {{"name", "log"}, {"v", a399 + "\u00e9"}}, {},
         [](World&) { other_stages().entries.push_back({"stage-3", {}}); },
         [a399](World& w) { EXPECT_EQ(w.log(), "stage-3: " + a399 + "\n"); }},
        {"401 ASCII bytes", "stage", {{"name", "log"}, {"v", std::string(401, 'x')}}, {}, {},
         [](World& w) { EXPECT_EQ(w.log(), std::string(400, 'x') + "\n"); }},
        {"log not a text", "stage", {{"name", "log"}, {"v", {"a"}}}, "log: text", {},
         [](World& w) { EXPECT_FALSE(std::filesystem::exists(w.logs / "stage.log")); }},
        {"a trace line goes whole to the trace, not the stage log", "stage",
         {{"name", "trace"}, {"v", "shape 1 cat\t" + std::string(5000, '1')}}, {}, {},
         [](World& w) {
             // The tab becomes a space as in a log line, but the 400-byte limit does not apply:
             // all 5000 digits arrive.
             EXPECT_EQ(w.trace(), "shape 1 cat " + std::string(5000, '1') + "\n");
             EXPECT_FALSE(std::filesystem::exists(w.logs / "stage.log"));
         }},
        {"a trace line from stage-1 is named", "stage-1", {{"name", "trace"}, {"v", "held 2 {}"}}, {},
         [](World&) { other_stages().entries.push_back({"stage-1", {}}); },
         [](World& w) { EXPECT_EQ(w.trace(), "stage-1: held 2 {}\n"); }},
        {"trace cut at its limit", "stage", {{"name", "trace"}, {"v", std::string(TRACE_TEXT_LIMIT + 9, 'x')}}, {}, {},
         [](World& w) { EXPECT_EQ(w.trace(), std::string(TRACE_TEXT_LIMIT, 'x') + "\n"); }},
        {"trace not a text", "stage", {{"name", "trace"}, {"v", 3}}, "trace: text"},
        {"log at the size limit appends", "stage", {{"name", "log"}, {"v", "next"}}, {},
         [](World& w) {
             // The row writes a log before the program has written any, so it makes the folder
             // itself.
             std::filesystem::create_directories(w.logs);
             std::ofstream(w.logs / "stage.log") << std::string(STAGE_LOG_LIMIT, 'o');
         },
         [](World& w) {
             // A log of exactly the limit is still appended to. The 5 bytes are "next" and the
             // line end.
             EXPECT_EQ(std::filesystem::file_size(w.logs / "stage.log"), STAGE_LOG_LIMIT + 5);
             EXPECT_FALSE(std::filesystem::exists(w.logs / "stage.old.log"));
         }},
        {"log above the size limit rotates", "stage", {{"name", "log"}, {"v", "next"}}, {},
         [](World& w) {
             std::filesystem::create_directories(w.logs);
             // An older rotated log is put there to show that rotation replaces it.
             std::ofstream(w.logs / "stage.old.log") << "older";
             std::ofstream(w.logs / "stage.log") << std::string(STAGE_LOG_LIMIT + 1, 'o');
         },
         [](World& w) {
             // One byte above the limit is enough to rotate: the new log starts with this line
             // alone.
             EXPECT_EQ(w.log(), "next\n");
             // The size is that of the full log without the 5 bytes of "older", so the file was
             // replaced and not added to.
             EXPECT_EQ(std::filesystem::file_size(w.logs / "stage.old.log"), STAGE_LOG_LIMIT + 1);
         }},
        {"a closed further window", "stage-2", {{"name", "grab"}, {"v", true}}, "not now",
         [](World&) { other_stages().entries.push_back({"stage-3", {}}); },
         [](World& w) { EXPECT_FALSE(w.further("stage-3")->grab); }},
        {"a further window's own state", "stage-1", {{"name", "grab"}, {"v", true}}, {},
         [](World&) { other_stages().entries.push_back({"stage-1", {}}); },
         [](World& w) {
             // The change lands in the sender's state only; the main stage keeps its own.
             EXPECT_TRUE(w.further("stage-1")->grab);
             EXPECT_FALSE(w.main.grab);
         }},
    };
}

}  // namespace

// For each row: reset the shared state, run before, send the message, compare the reply, run
// check. A failed ASSERT leaves the whole test, so the rows after it are then not run.
TEST(StagePost, EveryCase) {
    const TraceMode tracing(true);  // the trace lines' cases
    // Made before the hooks are changed, so each remembers the old value and puts it back however
    // the test ends.
    fixture::Restore ask(menu_ask_hook);
    fixture::Restore act(run_menu_action_hook);
    menu_ask_hook = &test_menu_ask;
    run_menu_action_hook = &record_action;
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.what);
        // A folder per row, so that a log written by one row is not seen by the next.
        TempDir dir_tmp;
        auto dir = dir_tmp.path;
        auto app = fixture::program_app(dir);
        // The lock taken here ends with the statement, so it can be taken again a few lines below.
        lock_main_stage().state = {};
        other_stages().entries.clear();
        all_screens = false;
        g_actions.clear();
        // Kept in a variable because World refers to the state it guards, and because it has to be
        // released and taken again around the message.
        auto main = lock_main_stage();
        World w{dir / "logs", main.state};
        if (c.before) c.before(w);
        // The command works on the main stage's state itself and needs this lock; sending the
        // message with it held would block.
        main.lock.unlock();

        auto reply = app->invoke(c.label, "stage_post", c.args);

        // Taken again before check reads the state through World.
        main.lock.lock();
        if (c.error) {
            // Must stop here when there is a value, because error() may be read only when there is
            // none.
            ASSERT_FALSE(reply.has_value());
            EXPECT_EQ(reply.error(), *c.error);
        } else {
            ASSERT_TRUE(reply.has_value()) << reply.error();
            // A message that is taken has no result of its own; the answer is JSON null.
            EXPECT_TRUE(reply->is_null());
        }
        if (c.check) c.check(w);
        std::filesystem::remove_all(dir);
    }
}

TEST(StagePost, OnlyTheStageLabelsReachTheEntry) {
    TempDir tmp;
    auto app = fixture::program_app(tmp.path);
    // The request is built by hand to give it the label "team", which belongs to no stage window.
    shell::Invocation inv{"stage_post", {{"name", "grab"}, {"v", true}}, "team", nullptr};
    // Empty until the reply function runs, which tells "no reply" from a reply that is an error.
    std::optional<shell::CommandReply> reply;
    inv.reply = [&](shell::CommandReply r) { reply = std::move(r); };
    // True means the command was handled, and a refusal counts as handled: the error travels in
    // the reply.
    EXPECT_TRUE(handle_invoke(*app, inv));
    // The reply must have come by the time handle_invoke returns, and it must be an error.
    ASSERT_TRUE(reply && !reply->has_value());
    EXPECT_EQ(reply->error(), "not now");
}

TEST(StagePost, LogWithoutAFolderIsDropped) {
    TempDir tmp;
    auto app = fixture::program_app(tmp.path);
    {
        std::lock_guard lock(app->mutex());
        // With an empty folder path there is nowhere to write the line.
        app->log_dir.clear();
    }
    auto reply = app->invoke("stage", "stage_post", {{"name", "log"}, {"v", "x"}});
    // The page still gets a success; the missing folder is not reported to it.
    EXPECT_TRUE(reply.has_value());
}

// A trace line is a stage message of a run in trace mode only; in any other run "trace" is answered
// as any name the stage does not know, and nothing is written.
TEST(StagePost, TraceLinesAreTakenInTraceModeOnly) {
    struct Post {
        const char* label;
        Json v;
        // Looked at only in the passes with trace mode on. Without it every post in the table gets
        // the same error.
        std::optional<std::string> traced_error;  // in trace mode; none: taken
        std::string traced;                       // what trace.log then holds
    };
    // The number 3 shows which test comes first: in trace mode it is refused for its type,
    // otherwise for the name of the message.
    const Post posts[] = {
        {"stage", "held 1 {}", {}, "held 1 {}\n"},
        {"stage-1", "shape 2 cat 0 60", {}, "stage-1: shape 2 cat 0 60\n"},
        {"stage", 3, "trace: text", ""},
    };
    for (const bool on : {false, true}) {
        // Lives for one pass of the outer loop, so the variable is back to its earlier value
        // before the next pass sets it.
        const TraceMode mode(on);
        for (const Post& p : posts) {
            SCOPED_TRACE(std::string(on ? "trace mode, " : "no trace mode, ") + p.label + " " + p.v.dump());
            TempDir tmp;
            auto app = fixture::program_app(tmp.path);
            other_stages().entries.clear();
            // The entry is needed for the post from "stage-1"; without it the answer would be "not
            // now", whatever the mode.
            other_stages().entries.push_back({"stage-1", {}});
            auto reply = app->invoke(p.label, "stage_post", {{"name", "trace"}, {"v", p.v}});
            // Outside trace mode the error is the one for an unknown name, even for a value of the
            // right type.
            const std::optional<std::string> error = on ? p.traced_error : "not a stage message: trace";
            if (error) {
                ASSERT_FALSE(reply.has_value());
                EXPECT_EQ(reply.error(), *error);
            } else {
                EXPECT_TRUE(reply.has_value());
            }
            // A file that was not written reads as an empty text, so "" stands for "no trace
            // line".
            EXPECT_EQ(fixture::read_file(tmp.path / "logs" / "trace.log"), on ? p.traced : "");
            // The stage log is looked for by existence, because reading would not tell a missing
            // file from an empty one.
            EXPECT_FALSE(std::filesystem::exists(tmp.path / "logs" / "stage.log"));
        }
    }
    // The list is shared with other tests, which expect to start without a further window.
    other_stages().entries.clear();
}
