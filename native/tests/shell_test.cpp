// The shell's shared serving and command routing, through the fake backend.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <tuple>

#include "embedded.h"
#include "fake_shell.h"
#include "paths.h"
#include "renewal.h"
#include "serve.h"

using namespace shell;

namespace {

// Serves whatever a test puts into the map. Because get looks the key up on each call, files may
// still be added after the app is built.
class MapAssets : public AssetProvider {
public:
    // The transparent comparison lets get look up a string_view without first making a string of
    // it.
    std::map<std::string, std::string, std::less<>> files;
    std::vector<std::string> hashes{"'sha256-AAA='"};
    void setup(App&) override {}
    // A missing key gives no value rather than an empty file; the request is then answered with
    // 404.
    std::optional<std::vector<uint8_t>> get(std::string_view key) override {
        auto it = files.find(key);
        if (it == files.end()) return std::nullopt;
        return std::vector<uint8_t>(it->second.begin(), it->second.end());
    }
    std::vector<std::string> keys() override { return {}; }
    std::vector<std::string> csp_hashes(std::string_view) override { return hashes; }
};

const char* kBase = "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src 'self'";

// Builds an app with one page, one script and two permission entries, and returns it as the fake,
// since the tests need its request and invoke methods. Without a handler no command is taken by
// the program.
std::shared_ptr<fake::FakeApp> make_app(InvokeHandler handler = {}) {
    Builder b;
    b.context.csp = kBase;
    auto assets = std::make_unique<MapAssets>();
    // Two placeholders, so that a replacement stopping after the first one would be noticed.
    assets->files["/page.html"] = "<style nonce=\"__SHELL_NONCE__\">a{}</style><style nonce=\"__SHELL_NONCE__\"></style>";
    assets->files["/a.js"] = "x";
    b.context.assets = std::move(assets);
    // Each entry lists window labels, then single commands, then names of command sets. The stage
    // windows get one command and no set; team gets shell:emit and shell:listen through the event
    // set.
    b.context.permissions = {
        {{"stage", "stage-1"}, {"stage_post"}, {}},
        {{"team"}, {"art_state", "shell:repaint", "shell:part", "shell:nothing"}, {"event"}},
    };
    b.invoke = std::move(handler);
    auto app = build(std::move(b));
    EXPECT_TRUE(app.has_value());
    return fake::last_app();
}

// Takes the first header of exactly this name, case included. An absent header gives the empty
// text, which the tests use to say that there is none.
std::string header(const Response& r, std::string_view name) {
    for (auto& [k, v] : r.headers)
        if (k == name) return v;
    return {};
}

}  // namespace

TEST(Serve, PagePolicyCarriesHashesAndFreshNonces) {
    auto app = make_app();
    // The query is not part of the file's key: both requests find the same page.
    auto r1 = app->request("team", "/page.html?page=home");
    auto r2 = app->request("team", "/page.html");
    ASSERT_EQ(r1.status, 200);
    std::string csp = header(r1, "Content-Security-Policy");
    // The base policy has no script-src of its own, so this whole part was added from the hashes
    // and a nonce.
    EXPECT_NE(csp.find("script-src 'self' 'sha256-AAA=' 'nonce-"), std::string::npos) << csp;
    EXPECT_EQ(csp.find("'unsafe-inline' 'nonce-") != std::string::npos, true) << csp;
    // Nonces are made for each response, so two answers for the same page have different policies.
    EXPECT_NE(csp, header(r2, "Content-Security-Policy"));
    std::string body(r1.body.begin(), r1.body.end());
    EXPECT_EQ(body.find("__SHELL_NONCE__"), std::string::npos);
    // The style nonce written into the page is the one in the policy.
    auto at = body.find("nonce=\"") + 7;
    std::string nonce = body.substr(at, body.find('"', at) - at);
    EXPECT_NE(csp.find("style-src 'self' 'unsafe-inline' 'nonce-" + nonce + "'"), std::string::npos) << csp;
    EXPECT_EQ(header(r1, "Content-Type"), "text/html");
}

TEST(Serve, FilesMissingKeysAndTypes) {
    auto app = make_app();
    EXPECT_EQ(app->request("team", "/nope.js").status, 404);
    auto js = app->request("team", "/a.js");
    EXPECT_EQ(js.status, 200);
    EXPECT_EQ(header(js, "Content-Security-Policy"), "");
    // The type depends on the ending alone; these paths need no file behind them. An ending that
    // is not known becomes application/octet-stream.
    struct Case { const char* path; const char* mime; };
    for (auto c : std::vector<Case>{{"/x.js", "text/javascript"}, {"/x.mjs", "text/javascript"},
                                    {"/x.glb", "model/gltf-binary"}, {"/x.webp", "image/webp"},
                                    {"/x.wasm", "application/wasm"}, {"/x.m4a", "audio/mp4"},
                                    {"/x.json", "application/json"}, {"/x.bin", "application/octet-stream"}})
        EXPECT_EQ(mime_type(c.path), c.mime) << c.path;
}

// A file opened as a document runs nothing; a script's answer has no policy, a worker would take it.
TEST(Serve, AnswersOtherThanPagesAndScriptsCarryTheFilePolicy) {
    auto app = make_app();
    // The cast holds because make_app put a MapAssets there. The files are added to the app
    // already built.
    auto& files = static_cast<MapAssets&>(*app->context().assets).files;
    files["/pic.svg"] = "<svg xmlns=\"http://www.w3.org/2000/svg\"><script>1</script></svg>";
    files["/x.json"] = "{}";
    // The last path has no file, so the answer to a missing file is checked for the policy too.
    for (const char* path : {"/pic.svg", "/x.json", "/nope.html"})
        EXPECT_EQ(header(app->request("team", path), "Content-Security-Policy"), kFilePolicy) << path;
    EXPECT_EQ(header(app->request("team", "/a.js"), "Content-Security-Policy"), "");
    EXPECT_TRUE(header(app->request("team", "/page.html"), "Content-Security-Policy")
                    .starts_with("default-src 'self'; style-src 'self' 'unsafe-inline' 'nonce-"));
}

TEST(Serve, OnlyTheProgramsOwnOriginIsNavigable) {
    struct Case {
        const char* uri;
        bool own, navigable;
    };
    // After the host may come only the end, a slash, a question mark or a hash. A dot, a colon, an
    // at sign or one more letter there makes it another origin. The two about: addresses can be
    // opened but are not the program's own.
    const Case cases[] = {
        {"wendlefox://app/stage.html", true, true},
        {"wendlefox://app", true, true},
        {"wendlefox://app?x", true, true},
        {"wendlefox://app#x", true, true},
        {"about:blank", false, true},
        {"about:srcdoc", false, true},
        {"wendlefox://app.evil.example/", false, false},
        {"wendlefox://app:8080/", false, false},
        {"wendlefox://app@evil.example/", false, false},
        {"wendlefox://apps/", false, false},
        {"wendlefox:/app/", false, false},
        {"https://evil.example/", false, false},
        {"http://127.0.0.1:8000/wendlefox://app/", false, false},
        {"data:text/html,x", false, false},
        {"blob:wendlefox://app/1", false, false},
        {"javascript:1", false, false},
        {"about:blank2", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(own_origin(c.uri), c.own) << c.uri;
        EXPECT_EQ(may_navigate(c.uri), c.navigable) << c.uri;
    }
}

TEST(Serve, WindowHookRewritesHeaders) {
    auto app = make_app();
    WindowOptions o;
    o.label = "stage";
    // The hook belongs to the window's label: the same script asked for by team comes back without
    // the added header.
    o.on_response = [](Headers& h) { h.emplace_back("X-Seen", "1"); };
    ASSERT_TRUE(app->create_window(o));
    EXPECT_EQ(header(app->request("stage", "/a.js"), "X-Seen"), "1");
    EXPECT_EQ(header(app->request("team", "/a.js"), "X-Seen"), "");
}

TEST(Route, PermissionTableByLabel) {
    int calls = 0;
    auto app = make_app([&](Invocation& inv) {
        ++calls;
        inv.reply(Json{{"cmd", inv.command}});
        return true;
    });
    struct Case { const char* label; const char* command; bool allowed; };
    // stage-1 is allowed because the table lists it by name. The shell commands allowed to team
    // come from its event set, while shell:app_name and shell:close are granted to it neither
    // singly nor through that set.
    for (auto c : std::vector<Case>{{"stage", "stage_post", true},
                                    {"stage-1", "stage_post", true},
                                    {"stage", "art_state", false},
                                    {"team", "stage_post", false},
                                    {"team", "art_state", true},
                                    {"team", "shell:emit", true},
                                    {"team", "shell:listen", true},
                                    {"team", "shell:app_name", false},
                                    {"team", "shell:close", false},
                                    {"stage", "shell:emit", false},
                                    {"other", "stage_post", false}}) {
        // Set back for each case, so that a handler run left over from an allowed case is not
        // taken for this one's.
        calls = 0;
        auto r = app->invoke(c.label, c.command, {{"event", "x"}});
        EXPECT_EQ(r.has_value(), c.allowed) << c.label << " " << c.command;
        if (!c.allowed) {
            // A refused command must be stopped before the handler, not merely answered with an
            // error after it ran.
            EXPECT_EQ(calls, 0);
        }
    }
}

TEST(Route, UnhandledCommandGetsNotFoundAndHandledIsAnsweredOnce) {
    // The handler returns true for a command it took and false for one it does not know; false
    // turns into the not found error.
    auto app = make_app([](Invocation& inv) {
        if (inv.command == "art_state") {
            // Only the first reply counts; the second is dropped and the caller still sees 1.
            inv.reply(Json(1));
            inv.reply(Json(2));
            return true;
        }
        return false;
    });
    auto ok = app->invoke("team", "art_state", Json::object());
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, Json(1));
    // This command is on team's list, so it passes the permission check and really reaches the
    // point where nobody handles it.
    auto missing = app->invoke("team", "shell:nothing", Json::object());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "command shell:nothing not found");
}

TEST(Route, ReplyKeptPastTheHandlerIsDroppedSafely) {
    std::function<void(CommandReply)> kept;
    auto app = make_app([&](Invocation& inv) {
        // A copy of the reply function, which outlives the invocation it belongs to.
        kept = inv.reply;
        return true;
    });
    auto r = app->invoke("team", "art_state", Json::object());
    ASSERT_TRUE(r);
    // The handler said it took the command but did not reply, so the caller was answered with a
    // null value.
    EXPECT_EQ(*r, Json());
    // The page was answered already; a late answer must neither reach it nor touch a dead frame.
    ASSERT_TRUE(kept);
    // Both calls come after the invocation has ended, one with a value and one with an error;
    // neither may have an effect.
    kept(Json(5));
    kept(fail("late"));
}

TEST(Route, ASetGrantsItsOwnCommandsOnly) {
    // every command of a set, and none of the others
    std::vector<std::string_view> all;
    for (auto set : kShellSets)
        for (auto c : shell_set(set)) all.push_back(c);
    for (auto set : kShellSets) {
        SCOPED_TRACE(std::string(set));
        // The label w gets exactly one set and no single commands, so whatever is permitted can
        // come only from that set.
        const std::vector<Permission> table = {{{"w"}, {}, {std::string(set)}}};
        const auto in = shell_set(set);
        // Checked in both directions: a command in the set must be allowed, and a command found
        // only in other sets must be refused.
        for (auto c : all) EXPECT_EQ(permitted(table, "w", c), std::find(in.begin(), in.end(), c) != in.end()) << c;
        // Window operations belong to no set and have to be granted one by one.
        for (auto c : kWindowOperations) EXPECT_FALSE(permitted(table, "w", c)) << c;
        EXPECT_FALSE(permitted(table, "w", "shell:repaint"));
        // The same table gives nothing to another label. An empty set has no first command to try,
        // so shell:emit stands in for it.
        EXPECT_FALSE(permitted(table, "other", in.empty() ? "shell:emit" : in[0]));
    }
    // An unknown set name grants nothing instead of failing.
    EXPECT_TRUE(shell_set("nothing").empty());
    EXPECT_TRUE(shell_set("image").empty());
}

TEST(Route, TheCallingWindowsFactsAndOperations) {
    Builder b;
    b.context.product_name = "Probe";
    b.context.identifier = "org.example.probe";
    b.context.version = "2.3.4";
    // Operations are granted by name and the facts through all the sets, so that no call below
    // fails for want of permission.
    std::vector<std::string> granted(kWindowOperations.begin(), kWindowOperations.end());
    b.context.permissions = {{{"bar"}, granted, std::vector<std::string>(kShellSets.begin(), kShellSets.end())}};
    auto built = build(std::move(b));
    ASSERT_TRUE(built);
    auto app = fake::last_app();
    WindowOptions o;
    o.label = "bar";
    ASSERT_TRUE(app->create_window(o));
    // These numbers come back below as the answers for both rects.
    ASSERT_TRUE(app->set_position("bar", 30, 40));
    ASSERT_TRUE(app->set_size("bar", 300, 80));
    {
        // The backend's state is written under its lock, and the braces release it before the
        // first command runs.
        std::lock_guard lock(app->mutex());
        app->monitor_list = {{"one", {0, 0, 1600, 900}, {0, 0, 1600, 860}, 1.5}};
        app->cursor = {12.5, 7};
        app->data_dir = "/tmp/d/org.example.probe";
    }
    struct Case { const char* command; Json answer; };
    for (const auto& c : std::vector<Case>{
             {"shell:app_name", "Probe"},
             {"shell:app_identifier", "org.example.probe"},
             {"shell:app_version", "2.3.4"},
             {"shell:app_data_dir", "/tmp/d/org.example.probe"},
             {"shell:windows", Json::array({"bar"})},
             {"shell:webviews", Json::array({"bar"})},
             {"shell:inner_rect", {{"x", 30}, {"y", 40}, {"w", 300}, {"h", 80}}},
             {"shell:webview_rect", {{"x", 30}, {"y", 40}, {"w", 300}, {"h", 80}}},
             {"shell:cursor_position", {{"x", 12.5}, {"y", 7}}},
             {"shell:monitors", Json::array({{{"name", "one"}, {"rect", {{"x", 0}, {"y", 0}, {"w", 1600}, {"h", 900}}},
                                              {"work", {{"x", 0}, {"y", 0}, {"w", 1600}, {"h", 860}}}, {"scale", 1.5}}})},
             {"shell:theme", "dark"},
         }) {
        SCOPED_TRACE(c.command);
        auto r = app->invoke("bar", c.command, Json::object());
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, c.answer);
    }
    // the operations act on the calling window, with whole pixels checked first
    ASSERT_TRUE(app->invoke("bar", "shell:set_position", {{"x", 100.4}, {"y", -20}}));
    ASSERT_TRUE(app->invoke("bar", "shell:set_size", {{"w", 400}, {"h", 82}}));
    ASSERT_TRUE(app->invoke("bar", "shell:set_always_on_top", {{"on", false}}));
    ASSERT_TRUE(app->invoke("bar", "shell:set_ignore_cursor_events", {{"on", true}}));
    ASSERT_TRUE(app->invoke("bar", "shell:toggle_devtools", Json::object()));
    // A missing member, a zero width, a number too large for a pixel count and a number where true
    // or false is wanted are all refused with the same error. The permission is there, so it is
    // the arguments that fail.
    for (const auto& [command, bad] : std::vector<std::pair<const char*, Json>>{
             {"shell:set_position", {{"x", 1}}},
             {"shell:set_size", {{"w", 0}, {"h", 82}}},
             {"shell:set_size", {{"w", 1e300}, {"h", 82}}},
             {"shell:set_always_on_top", {{"on", 1}}},
             {"shell:set_ignore_cursor_events", Json::object()}}) {
        SCOPED_TRACE(bad.dump());
        auto r = app->invoke("bar", command, bad);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "invalid args for command `" + std::string(command) + "`");
    }
    std::lock_guard lock(app->mutex());
    const auto& w = app->windows.at("bar");
    // These are the values of the valid calls, which also shows that the refused ones after them
    // changed nothing.
    EXPECT_EQ(std::vector<int64_t>({w.outer.x, w.outer.y, w.outer.w, w.outer.h}), std::vector<int64_t>({100, -20, 400, 82}));
    EXPECT_FALSE(w.options.always_on_top);
    EXPECT_TRUE(w.ignore_cursor);
    EXPECT_EQ(app->devtools_toggled, std::vector<std::string>{"bar"});
}

TEST(Route, ARepaintAskedIsTheCallingWindows) {
    auto app = make_app();
    WindowOptions o;
    o.label = "team";
    ASSERT_TRUE(app->create_window(o));
    ASSERT_TRUE(app->invoke("team", "shell:repaint", Json::object()));
    EXPECT_EQ(app->repainted, std::vector<std::string>{"team"});
    // The permission still names the label, but with the window gone there is nothing to repaint
    // and the command fails.
    app->destroy("team");
    EXPECT_FALSE(app->invoke("team", "shell:repaint", Json::object()));
}

TEST(Route, APartShownIsRoundedOutAndCheckedBeforeItReachesTheWindow) {
    auto app = make_app();
    WindowOptions o;
    o.label = "team";
    ASSERT_TRUE(app->create_window(o));
    // The part grows outwards to whole pixels. Across, 10.5 to 110.5 becomes 10 to 111, a width of
    // 101; down, -3.2 to 16.9 becomes -4 to 17, a height of 21.
    ASSERT_TRUE(app->invoke("team", "shell:part", Json{{"x", 10.5}, {"y", -3.2}, {"w", 100}, {"h", 20.1}}));
    // Without a box the call is still valid and is passed on as no part.
    ASSERT_TRUE(app->invoke("team", "shell:part", Json::object()));
    ASSERT_TRUE(app->invoke("team", "shell:part", Json{{"x", 1}, {"y", 2}, {"w", 3}, {"h", 4}, {"mark", 0x7fff}}));
    // A mark may come without a box, and a box without a mark.
    ASSERT_TRUE(app->invoke("team", "shell:part", Json{{"mark", 7}}));
    ASSERT_EQ(app->parts.size(), 4u);
    ASSERT_TRUE(app->parts[0].second);
    const Rect r = *app->parts[0].second;
    EXPECT_EQ(std::vector<int64_t>({r.x, r.y, r.w, r.h}), std::vector<int64_t>({10, -4, 101, 21}));
    EXPECT_FALSE(app->parts[1].second);
    EXPECT_TRUE(app->parts[2].second);
    EXPECT_FALSE(app->parts[3].second);
    // A call without a mark is recorded as 0, which is why 0 is refused when a page sends it
    // itself.
    EXPECT_EQ(app->marks, std::vector<uint32_t>({0, 0, 0x7fff, 7}));
    // Refused are a width of 0, a box with a side missing, texts for numbers and a number far out
    // of range. A mark must be a whole number from 1 to 0x7fff. In the last case the box is good,
    // yet the bad mark refuses the whole call.
    for (const Json& bad : {Json{{"x", 1}, {"y", 1}, {"w", 0}, {"h", 5}}, Json{{"x", 1}, {"y", 1}, {"w", 5}},
                            Json{{"x", "1"}, {"y", 1}, {"w", 5}, {"h", 5}}, Json{{"x", 1e300}, {"y", 1}, {"w", 5}, {"h", 5}},
                            Json{{"mark", 0}}, Json{{"mark", 0x8000}}, Json{{"mark", 1.5}}, Json{{"mark", "1"}},
                            Json{{"x", 1}, {"y", 1}, {"w", 5}, {"h", 5}, {"mark", -1}}}) {
        SCOPED_TRACE(bad.dump());
        auto reply = app->invoke("team", "shell:part", bad);
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), "invalid args for command `shell:part`");
    }
    // Still the four valid ones: a refused call does not get as far as the window.
    EXPECT_EQ(app->parts.size(), 4u);
}

TEST(Route, ShellEventsAreEmitted) {
    auto app = make_app();
    ASSERT_TRUE(app->invoke("team", "shell:emit", {{"event", "settings-changed"}, {"payload", {{"a", 1}}}}));
    ASSERT_EQ(app->emitted.size(), 1u);
    EXPECT_EQ(app->emitted[0].event, "settings-changed");
    EXPECT_EQ(app->emitted[0].payload["a"], 1);
    // An event without a name is refused.
    EXPECT_FALSE(app->invoke("team", "shell:emit", Json::object()));
}

namespace {

// Gives balanced brackets: a depth of 3 makes [[[]]], so the text is twice as long as it is deep.
std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

}  // namespace

TEST(Serve, CommandMessagesAreReadWithinBounds) {
    // Opens the object and leaves it open; the cases add a value and the closing brace.
    const std::string cmd = R"({"cmd":"x","args":)";
    struct Case {
        std::string text;
        bool read;
    };
    // The length cases meet the byte bound exactly: two quotes and the brace add 3 to the prefix
    // and the filling, so a filling of the bound less the prefix less 3 just fits and one byte
    // more does not. The command must be a text in an object; args may be left out.
    const Case cases[] = {
        {R"({"cmd":"stage_post","args":{"name":"boxes","v":[[1,2,3,4]]}})", true},
        {R"({"cmd":"x"})", true},
        {cmd + nested(kMaxMessageDepth - 1) + "}", true},  // the object itself is one level
        {cmd + nested(kMaxMessageDepth) + "}", false},
        {cmd + nested(60'000) + "}", false},
        {cmd + R"([{"a":[{"b":)" + nested(kMaxMessageDepth) + "}]}]}", false},
        // Brackets inside texts are no nesting, also after an escaped quote.
        {cmd + "\"" + std::string(5000, '[') + "\"}", true},
        {cmd + R"("\"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[\\")" + "}", true},
        {cmd + "\"" + std::string(kMaxMessageBytes - cmd.size() - 3, 'a') + "\"}", true},
        {cmd + "\"" + std::string(kMaxMessageBytes - cmd.size() - 2, 'a') + "\"}", false},
        {R"({"cmd":1})", false},
        {R"({"args":{}})", false},
        {R"(["x"])", false},
        {R"({"cmd":"x")", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read_command_message(c.text).has_value(), c.read) << c.text.substr(0, 80) << " (" << c.text.size() << ")";
    auto message = read_command_message(R"({"cmd":"stage_post","args":{"n":1}})");
    ASSERT_TRUE(message);
    EXPECT_EQ((*message)["args"], (Json{{"n", 1}}));
}

TEST(Serve, AnEventTooDeepToDeliverIsRefused) {
    // Wrapping 100'000 times around the first empty array gives 100'001 levels, built without the
    // parser.
    Json deep = Json::array();
    for (int i = 0; i < 100'000; ++i) deep = Json::array({std::move(deep)});
    EXPECT_FALSE(event_delivery_script("e", deep));
    // The payload is placed inside an event object, which is a level itself. A payload as deep as
    // the bound is therefore one level too deep, and one less just fits.
    EXPECT_FALSE(event_delivery_script("e", Json::parse(nested(kMaxMessageDepth))));
    auto shallow = event_delivery_script("e", Json::parse(nested(kMaxMessageDepth - 1)));
    ASSERT_TRUE(shallow);
    EXPECT_NE(shallow->find(R"({"event":"e","payload":[[)"), std::string::npos);
}

// The per-user folders from the environment; a variable that is not an absolute path counts as
// unset, and a relative HOME is no home folder at all (the program then runs without a data folder).
TEST(Paths, AnEmptyOrRelativeHomeIsNoHomeFolder) {
    struct Case {
        // No value means the variable is unset, while an empty text means it is set but empty.
        std::optional<std::string> home, data_home, state_home;
        std::optional<std::string> data, logs;  // none: refused
    };
    // The relative data home d is passed over for the default under HOME, and so is the empty
    // state home. In the last case the absolute data home still gives a data folder, though HOME
    // is unusable; the logs have nothing left to go by and are refused.
    const Case cases[] = {
        {"/home/u", std::nullopt, std::nullopt, "/home/u/.local/share/id", "/home/u/.local/state/id/logs"},
        {"/home/u", "/d", "/s", "/d/id", "/s/id/logs"},
        {"/home/u", "d", "", "/home/u/.local/share/id", "/home/u/.local/state/id/logs"},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"home", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"./home", "", std::nullopt, std::nullopt, std::nullopt},
        {"~", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"home", "/d", std::nullopt, "/d/id", std::nullopt},
    };
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    };
    // The environment belongs to the whole process, so the three variables are kept and put back
    // for the tests that follow. The values are copied, since the text getenv returns may change
    // with a later setenv.
    std::vector<Saved> saved;
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
        const char* v = std::getenv(name);
        saved.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
    }
    auto put = [](const char* name, const std::optional<std::string>& value) {
        // The last argument makes setenv replace a value that is already there; without it the
        // second case would still see the first one's.
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    };
    for (const Case& c : cases) {
        put("HOME", c.home);
        put("XDG_DATA_HOME", c.data_home);
        put("XDG_STATE_HOME", c.state_home);
        SCOPED_TRACE("HOME=" + c.home.value_or("(unset)"));
        auto data = xdg_app_data_dir("id");
        auto logs = xdg_app_log_dir("id");
        // A refusal is turned into no value, so both outcomes can be compared with the table.
        EXPECT_EQ(data ? std::optional(data->string()) : std::nullopt, c.data);
        EXPECT_EQ(logs ? std::optional(logs->string()) : std::nullopt, c.logs);
        // The message is checked only where HOME is set to a text that is not absolute, not where
        // it is unset or empty.
        if (!data && c.home && !c.home->empty()) {
            EXPECT_EQ(data.error(), "no home folder: HOME is not an absolute path");
        }
    }
    for (const Saved& s : saved) put(s.name, s.value);
}

// The one rule the tray's icon and the windows' pages both take a theme's name by.
TEST(ThemeName, DarkWhenAWordOfItIsDark) {
    // A word ends at a separator such as a hyphen, a space, a dot or an underscore, and case does
    // not matter. Darker and Darkish only begin with the word. In the last name the bytes after
    // dark are a letter outside ASCII, so the word goes on and is not dark.
    const std::vector<std::pair<std::string_view, bool>> cases = {
        {"Adwaita-dark", true}, {"Arc-Dark", true},       {"Arc-Dark-solid", true}, {"Materia-DARK", true},
        {"Mint-Y-Dark-Aqua", true}, {"Pop dark", true},    {"Breeze_Dark", true},    {"dark", true},
        {"Orchis.dark", true},  {"Adwaita", false},       {"Arc-Darker", false},    {"Darkish", false},
        {"Arc-Lighter", false}, {"HighContrast", false},  {"", false},              {"dar-k", false},
        {"Yaru-dark\xc3\xa9", false},
    };
    for (const auto& [name, dark] : cases) EXPECT_EQ(theme_name_is_dark(name), dark) << name;
}

TEST(FakeShell, CallRunsInPlaceOnUiThreadAndWaitsFromOthers) {
    auto app = make_app();
    // The test's own thread counts as the UI thread. The call has to run in place here, because
    // nobody else would empty the queue it waited on.
    EXPECT_EQ(app->call([] { return 7; }), 7);
    std::atomic<int> got = 0;
    std::thread t([&] { got = app->call([&] { return app->on_ui_thread() ? 5 : -1; }); });
    // The other thread waits until the UI queue runs.
    while (app->run_pending() == 0) std::this_thread::yield();
    t.join();
    // 5 rather than -1 shows that the work ran on the UI thread although another thread asked for
    // it.
    EXPECT_EQ(got, 5);
}

TEST(FakeShell, BuildFailureIsReported) {
    // The failure has to be set up before the build it is meant for; its text comes back as that
    // build's error.
    fake::fail_next_build("no display");
    auto r = build(Builder{});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "no display");
}

TEST(Embedded, TableEntriesDecompress) {
    auto& t = embedded::table();
    EmbeddedAssets assets(t);
    auto keys = assets.keys();
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    // Unpacks each entry of the table linked into this test; with an empty table there is nothing
    // to check here.
    for (auto& k : keys) {
        auto data = assets.get(k);
        ASSERT_TRUE(data) << k;
    }
    EXPECT_FALSE(assets.get("/no/such/file"));
}

// A transparent view's copy is made anew soon only when a paint reaches clear of what was painted
// since the last renewal; a box that wanders by a pixel or two in place is no move, and a second
// thing painting elsewhere (another pet) brings one renewal, not one after each of its paints.
TEST(Renewal, SoonOnlyForAPaintClearOfWhatWasPainted) {
    // Given as x, y, width and height, so this box reaches to 851 across and 900 down.
    const PaintBox first{446, 717, 405, 183};
    struct Case {
        const char* what;
        std::optional<PaintBox> since;
        PaintBox paint;
        Renewal want;
        PaintBox painted;
    };
    // With a slack of 4, a left edge at 442 is still in place and 441 is not. The painted box
    // grows to hold both: a stride to 520 reaches 925, so the width becomes 925 - 446 = 479. After
    // the other pet the box spans 10 to 851, so that pet's next paint lies inside and asks for
    // nothing.
    const Case cases[] = {
        {"the first paint since a renewal", std::nullopt, first, Renewal::Later, first},
        {"the same box", first, first, Renewal::Keep, first},
        {"a pixel left and wider", first, {444, 717, 407, 183}, Renewal::Keep, {444, 717, 407, 183}},
        {"within the slack on every side", first, {442, 713, 413, 191}, Renewal::Keep, {442, 713, 413, 191}},
        {"a part of it only", first, {500, 750, 20, 20}, Renewal::Keep, first},
        {"one pixel past the slack, left", first, {441, 717, 405, 183}, Renewal::Soon, {441, 717, 410, 183}},
        {"one pixel past the slack, below", first, {446, 717, 405, 188}, Renewal::Soon, {446, 717, 405, 188}},
        {"moved on a stride", first, {520, 717, 405, 183}, Renewal::Soon, {446, 717, 479, 183}},
        {"another pet elsewhere", first, {10, 10, 50, 50}, Renewal::Soon, {10, 10, 841, 890}},
        {"that pet again", PaintBox{10, 10, 841, 890}, {12, 10, 50, 50}, Renewal::Keep, {10, 10, 841, 890}},
    };
    for (const auto& c : cases) {
        // The result carries the grown box as well as the decision; it is what the next paint must
        // be compared with.
        const auto step = renewal_after(c.since, c.paint, 4);
        EXPECT_EQ(step.renewal, c.want) << c.what;
        EXPECT_EQ(std::tie(step.painted.x, step.painted.y, step.painted.width, step.painted.height),
                  std::tie(c.painted.x, c.painted.y, c.painted.width, c.painted.height)) << c.what;
    }
}

TEST(ShellRenewal, ComesSoonAfterATrailButNeverCloserThanItsSpacing) {
    struct Case {
        const char* what;
        int64_t now, delay;
        std::optional<int64_t> last;
        int64_t want;
    };
    // The due time is the later of now plus the delay and the last renewal plus the spacing of
    // 250'000. In the third case 1'150'000 would come too soon after 1'000'000, so 1'250'000 is
    // taken.
    const Case cases[] = {
        {"none yet", 1'000'000, 50'000, std::nullopt, 1'050'000},
        {"the last long ago", 5'000'000, 50'000, 1'000'000, 5'050'000},
        {"the last just now: held to the spacing", 1'100'000, 50'000, 1'000'000, 1'250'000},
        {"exactly the spacing after the last", 1'200'000, 50'000, 1'000'000, 1'250'000},
        {"a later renewal asked is not brought forward", 1'100'000, 2'000'000, 1'000'000, 3'100'000},
    };
    for (const auto& c : cases) EXPECT_EQ(renewal_due(c.now, c.delay, c.last, 250'000), c.want) << c.what;
}

// The engine's blend of painted updates is mended from 2.54.0 on; the 2.52.x that first carries the
// mend is not known, so every 2.52 still takes the workaround.
TEST(ShellRenewal, NeededOnlyOnEnginesThatBlendUpdates) {
    struct Case {
        const char* what;
        unsigned major, minor, micro;
        bool want;
    };
    // The major number decides first: in 3.0 the minor 0 is below 54, yet the engine counts as
    // later. The micro number makes no difference in any of these cases.
    const Case cases[] = {
        {"Debian 12's 2.50.6", 2, 50, 6, true},
        {"an older series", 2, 48, 9, true},
        {"the last 2.52 known", 2, 52, 99, true},
        {"an unstable 2.53", 2, 53, 4, true},
        {"the first fixed series", 2, 54, 0, false},
        {"a later 2.54", 2, 54, 3, false},
        {"a later series", 2, 56, 0, false},
        {"a major after 2", 3, 0, 0, false},
    };
    for (const auto& c : cases) EXPECT_EQ(engine_blends_updates(c.major, c.minor, c.micro), c.want) << c.what;
}

// After a new size the view may hold a picture painted for an earlier part, or none yet, and the
// copy of the part shown takes the next frame laid over it: a copy is shown only when it holds the
// part asked last, or one asked between the picture kept and it.
TEST(ShellRenewal, APartsPictureIsShownOnlyOnceItIsThatOfThePartKeptOrLater) {
    struct Case {
        const char* what;
        uint32_t shown, kept, asked;
        bool any_kept, want;
    };
    // Marks are counted round in a circle, with 0 for no mark. With 5 kept and 9 asked last, 6 to
    // 9 may be shown, while 4, 5 and 10 may not. Past the largest mark the count begins again, so
    // with the last but one kept and 3 asked, 2 is the newer one. The mark asked last is taken
    // even when the kept one is higher.
    const Case cases[] = {
        {"no mark in the copy (empty, or not yet painted)", 0, 5, 6, true, false},
        {"nothing kept yet: any mark", 3, 0, 9, false, true},
        {"the part asked last", 9, 5, 9, true, true},
        {"the picture kept, while the last asked", 9, 9, 9, true, true},
        {"the picture kept, once a later part is asked (the next frame laid over it)", 5, 5, 9, true, false},
        {"a part asked between the kept one and the last", 7, 5, 9, true, true},
        {"a part asked before the kept one (the oldest answer)", 4, 5, 9, true, false},
        {"a mark past the last asked", 10, 5, 9, true, false},
        {"marks round again past the last", 2, kPartMarkMax - 1, 3, true, true},
        {"before the round, after it: older", kPartMarkMax - 2, kPartMarkMax - 1, 3, true, false},
        {"the page began again: its first part", 1, 500, 1, true, true},
        {"the page began again: an old page's picture", 499, 500, 1, true, false},
    };
    for (const auto& c : cases) EXPECT_EQ(part_mark_current(c.shown, c.kept, c.asked, c.any_kept), c.want) << c.what;
}

// A picture painted for a part asked before the last is painted shifted for that part: shown where
// the view lies now, it stands only where that part began at the same corner and is not cut.
TEST(ShellRenewal, AnEarlierPartsPictureIsShownOnlyWhereThatPartLay) {
    // The parts in the order they were asked, each with its mark: the corner moves after mark 4,
    // and the width grows by 10 at mark 6.
    const std::vector<MarkedPart> asked = {{4, {100, 50, 200, 300}}, {5, {120, 50, 200, 300}}, {6, {120, 50, 210, 300}}};
    struct Case {
        const char* what;
        uint32_t shown;
        PaintBox now;
        bool want;
    };
    // The corner must be the same and the view at least as large as the part. Mark 4 began at 100
    // and the view lies at 120, hence 20 px off; mark 6 is 210 wide and would be cut in a view of
    // 200. A mark that is not in the list has no known place and is refused.
    const Case cases[] = {
        {"asked at the same corner and size", 5, {120, 50, 200, 300}, true},
        {"asked at the same corner, the view now larger", 5, {120, 50, 210, 320}, true},
        {"asked at another corner (she would stand 20 px off)", 4, {120, 50, 210, 300}, false},
        {"asked at the same corner, the view now narrower (she would be cut)", 6, {120, 50, 200, 300}, false},
        {"a mark not asked lately", 3, {100, 50, 200, 300}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(part_picture_fits(asked, c.shown, c.now), c.want) << c.what;
    // a mark asked twice: the later ask counts
    EXPECT_FALSE(part_picture_fits({{7, {0, 0, 10, 10}}, {7, {5, 0, 10, 10}}}, 7, {0, 0, 10, 10}));
}

// The mark read back from the view's top left pixel: painted afresh at alpha 128, its digits
// survive rounding by one either way; laid over an older mark or over nothing drawn, it is none.
TEST(ShellRenewal, APartsMarkIsReadOnlyFromAPixelPaintedAfresh) {
    // Packs the four channels into one number with alpha in the highest byte, then red, green and
    // blue.
    const auto px = [](uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; };
    struct Case {
        const char* what;
        uint32_t argb, want;
    };
    // A mark is three digits of 5 bits, each painted as four times the digit plus 2. So 5, 17 and
    // 30 are painted 22, 70 and 122, and dividing by 4 still gives them back from 21, 71 and 123.
    // Alpha tells a fresh pixel: half laid over half comes to about 192, not 128.
    const Case cases[] = {
        {"mark 1", px(128, 2, 2, 6), 1},
        {"the last mark", px(128, 126, 126, 126), kPartMarkMax},
        {"digits 5, 17, 30", px(128, 22, 70, 122), (5u << 10) | (17u << 5) | 30u},
        {"rounded a step down and up", px(127, 21, 71, 123), (5u << 10) | (17u << 5) | 30u},
        {"transparent: not painted yet", px(0, 0, 0, 0), 0},
        {"laid over an older mark", px(192, 30, 40, 50), 0},
        {"an opaque pixel", px(255, 10, 10, 10), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(part_mark_of(c.argb), c.want) << c.what;
}

// A view made anew is never asked the size it has or one of its last four.
TEST(ShellRenewal, AViewMadeAnewIsAskedASizeItHasNotHadLately) {
    struct Case {
        const char* what;
        int width, height;
        ViewSize now;
        std::vector<ViewSize> recent;
        int last, want;
    };
    // The answer is how many pixels to take off the width, tried from the one after the last and
    // round again to 0. With width 100 and last 0, a view now 99 wide rules out 1, so 2 is next;
    // with 99, 98 and 97 asked lately it is 4. Sizes are compared with their height, so 99 x 40
    // does not rule out 99 x 50.
    const Case cases[] = {
        {"the next narrowing", 100, 50, {100, 50}, {}, 0, 1},
        {"round again after the last", 100, 50, {99, 50}, {}, kNarrowings - 1, 0},
        {"past the size it has", 100, 50, {99, 50}, {}, 0, 2},
        {"past the sizes asked lately", 100, 50, {90, 50}, {{99, 50}, {98, 50}, {97, 50}}, 0, 4},
        {"a size asked at another height does not count", 100, 50, {90, 50}, {{99, 40}}, 0, 1},
        {"a part grown by a pixel meets the size asked last", 101, 50, {90, 50}, {{100, 50}}, 0, 2},
        {"a view a pixel wide", 1, 50, {1, 50}, {}, 0, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(renewal_narrowing(c.width, c.height, c.now, c.recent, c.last), c.want) << c.what;
}
