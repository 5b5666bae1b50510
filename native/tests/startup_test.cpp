// Start-up and configuration: the permission table, the update component's entry, the run-event
// rule and the failures that end the program before its loop runs.
#include <gtest/gtest.h>

#include <pthread.h>

#include <sstream>

#include "app_support.h"
#include "startup.h"
#include "updater.h"

using namespace wf;
using shell::Json;

// Checks what is settled before the event loop runs: which window may call which command, what the
// application context holds, how exit requests are answered and which exit code each start-up
// failure gives. The permission and run-event tests go through a program app built on a temporary
// directory, while the others call the start-up functions directly and read their result or the
// text written to a string stream. Each test builds its own state, so none depends on another
// having run first.
TEST(Config, PermissionTableKeepsEachWindowToItsCommands) {
    TempDir tmp;
    auto app = fixture::program_app(tmp.path);
    struct Case {
        const char* label;
        const char* command;
        // Holds the whole error text, compared exactly, so a change of wording in the refusal
        // breaks these rows.
        std::optional<std::string> refusal;  // none: it reaches the program
    };
    const std::vector<Case> cases = {
        {"stage", "art_state", "art_state not allowed on window stage"},
        {"stage-3", "team_place", "team_place not allowed on window stage-3"},
        {"team", "stage_post", "stage_post not allowed on window team"},
        {"stage", "shell:emit", "shell:emit not allowed on window stage"},
        {"stage-1", "shell:repaint", {}},
        {"team", "shell:repaint", "shell:repaint not allowed on window team"},
        {"stage-2", "shell:part", {}},
        {"team", "shell:part", "shell:part not allowed on window team"},
        {"3d", "shell:part", "shell:part not allowed on window 3d"},
        {"3d", "stage_post", "stage_post not allowed on window 3d"},
        {"stage-2", "stage_post", {}},
        {"team", "art_state", {}},
        {"team", "team_drag", {}},
        {"team", "shell:close", {}},
        // the bar's shell defaults: the sets, then five window operations beyond their queries
        {"team", "shell:app_version", {}},
        {"team", "shell:app_data_dir", {}},
        {"team", "shell:emit_to", {}},
        {"team", "shell:webview_rect", {}},
        {"team", "shell:toggle_devtools", {}},
        {"team", "shell:monitors", {}},
        {"team", "shell:cursor_position", {}},
        {"team", "shell:set_position", {}},
        {"team", "shell:set_size", {}},
        {"team", "shell:set_always_on_top", {}},
        {"team", "shell:set_ignore_cursor_events", {}},
        {"stage", "shell:app_version", "shell:app_version not allowed on window stage"},
        {"stage-3", "shell:set_ignore_cursor_events", "shell:set_ignore_cursor_events not allowed on window stage-3"},
        // the update component's page check, which no window may call
        {"team", "updater:check", "updater:check not allowed on window team"},
        {"stage", "updater:check", "updater:check not allowed on window stage"},
        {"stage-2", "updater:check", "updater:check not allowed on window stage-2"},
        {"3d", "updater:check", "updater:check not allowed on window 3d"},
    };
    // Every row sends the same arguments, whether or not the command uses them. A permitted
    // command may therefore still fail with an error of its own, and the row passes as long as
    // that error isn't a refusal.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + c.command);
        auto reply = app->invoke(c.label, c.command, {{"name", "grab"}, {"v", true}});
        if (c.refusal) {
            // Reading error() needs a failed reply, so this has to be an ASSERT. It also leaves
            // the test, so rows after a command wrongly let through are not tried.
            ASSERT_FALSE(reply.has_value());
            EXPECT_EQ(reply.error(), *c.refusal);
        } else {
            // A successful reply becomes an empty string, in which the search finds nothing, so
            // success and an unrelated error pass by the same check.
            const std::string text = reply.has_value() ? "" : reply.error();
            EXPECT_EQ(text.find("not allowed"), std::string::npos) << text;
        }
    }
}

TEST(Config, BarCommandsGoToTheDispatcher) {
    TempDir tmp;
    auto app = fixture::program_app(tmp.path);
    auto reply = app->invoke("team", "stage_state", Json::object());
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(reply->contains("wanted"));
}

TEST(Config, IdentityAndPolicy) {
    auto c = context_thread();
    EXPECT_EQ(c.product_name, "Wendlefox");
    EXPECT_EQ(c.identifier, "com.wendlefox.app");
    EXPECT_EQ(c.version, "1.0.43");
    EXPECT_EQ(c.csp,
              "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src 'self' "
              "wendlefox:; base-uri 'none'; form-action 'none'");
    ASSERT_TRUE(c.default_icon);
    EXPECT_EQ(c.default_icon->width, 64u);
    // Four bytes for each pixel: 64 * 64 * 4 = 16384.
    EXPECT_EQ(c.default_icon->pixels.size(), 64u * 64 * 4);
    ASSERT_TRUE(c.assets);
    EXPECT_TRUE(c.assets->get("/icons/tray-mask.rgba"));
    // every page gets the update component's page-side API after the shell's own
    EXPECT_EQ(c.init_scripts, std::vector<std::string>{std::string(updater::kPageScript)});
    // The script spells the command inside its own text, so this ties it to kCheckCommand:
    // changing one without the other fails here.
    EXPECT_NE(updater::kPageScript.find("shell.invoke('" + std::string(updater::kCheckCommand) + "'"), std::string::npos);
}

// The entry is replaced whole, not merged: a conflicting value is overwritten and an unknown key
// disappears, while the neighbouring plugin's settings stay as they were.
TEST(Startup, UpdateEntryReplacesWhateverWasThere) {
    shell::Context c;
    c.plugins["updater"] = {{"require_signed_version", false}, {"install_mode", "passive"}, {"extra", 1}};
    c.plugins["other"] = 7;
    add_update_settings(c);
    const auto& u = c.plugins["updater"];
    EXPECT_EQ(u["require_signed_version"], true);
    EXPECT_EQ(u["install_mode"], "quiet");
    // The type is tested first because get would throw on a value that isn't a string.
    EXPECT_TRUE(u["pubkey"].is_string() && !u["pubkey"].get<std::string>().empty());
    EXPECT_FALSE(u.contains("extra"));
    EXPECT_EQ(c.plugins["other"], 7);
}

// An exit request without a code is held back, and one with a code goes through whatever the code,
// zero included.
TEST(Startup, RunEventRule) {
    TempDir tmp;
    auto app = fixture::program_app(tmp.path);
    EXPECT_FALSE(app->offer_exit(on_run_event, std::nullopt));  // the last window closed
    EXPECT_TRUE(app->offer_exit(on_run_event, 0));
    EXPECT_TRUE(app->offer_exit(on_run_event, 101));
    // This event has no code either, like the exit request held back above, so the rule must look
    // at the kind of event and not just at the missing code.
    shell::RunEvent ready{shell::RunEvent::Kind::Ready, std::nullopt, false};
    on_run_event(*app, ready);
    EXPECT_FALSE(ready.prevent_exit);
}

TEST(Startup, BuildErrorExitsWithOne) {
    std::ostringstream err;
    // Arms the failure for the next build, so it has to come before app_start.
    shell::fake::fail_next_build("no display");
    EXPECT_EQ(app_start(err), 1);
    EXPECT_EQ(err.str(), "error while building Mossbright: no display\n");
}

// The callback measures the stack of the thread it runs on and carries the size back as text in
// the version field, since a context is all it can return.
TEST(Startup, ContextRunsOnItsOwnLargeStack) {
    std::ostringstream err;
    auto c = run_context_thread(
        [] {
            pthread_attr_t attr;
            size_t size = 0;
            // Fills attr with the running thread's real attributes, which is why it must be called
            // inside the callback; the destroy below releases them.
            pthread_getattr_np(pthread_self(), &attr);
            pthread_attr_getstacksize(&attr, &size);
            pthread_attr_destroy(&attr);
            shell::Context ctx;
            ctx.version = std::to_string(size);
            return ctx;
        },
        err);
    ASSERT_TRUE(c.has_value());
    // The floor is 8 * 1024 * 1024 = 8388608 bytes; a larger stack passes too.
    EXPECT_GE(std::stoull(c->version), 8u * 1024 * 1024);
    EXPECT_EQ(err.str(), "");
}

// An exception in the callback comes back as exit code 101, distinct from the 1 of a failed build.
// The message is fixed: the exception's own text, "broken table", doesn't appear in it.
TEST(Startup, FailingContextExitsWith101) {
    std::ostringstream err;
    auto c = run_context_thread([]() -> shell::Context { throw std::runtime_error("broken table"); }, err);
    ASSERT_FALSE(c.has_value());
    EXPECT_EQ(c.error(), 101);
    EXPECT_EQ(err.str(), "the generated application context failed during its creation\n");
}

TEST(Startup, CommandsWaitForTheSetupHook) {
    auto b = make_builder(shell::Context{});
    // The reply callback discards what it gets, so the test rests only on the value invoke
    // returns.
    shell::Invocation inv{"stage_post", {{"name", "grab"}, {"v", true}}, "stage", [](shell::CommandReply) {}};
    EXPECT_FALSE(b.invoke(inv));
}
