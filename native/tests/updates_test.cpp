// The network rule: the host rule, the redirect policy and the client settings.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "fake_http.h"
#include "minisign_fixture.h"
#include "temp_dir.h"
#include "updates.h"

using namespace wf;

TEST(NetworkRule, HostsAreTheBuildSettings) {
    EXPECT_EQ(allowed_hosts()[0], "mossbright.example");
    EXPECT_EQ(allowed_hosts()[1], "www.mossbright.example");
    EXPECT_EQ(allowed_hosts()[2], "download.mossbright.example");
    EXPECT_EQ(download_host(), allowed_hosts()[2]);
}

TEST(NetworkRule, HostRule) {
    struct Case {
        const char* address;
        bool allowed;
    };
    const Case cases[] = {
        {"https://download.mossbright.example/packs/list", true},
        {"https://download.mossbright.example:443/packs/list", true},
        {"https://download.mossbright.example:0443/packs/list", true},
        {"https://download.mossbright.example:/packs/list", true},
        {"https://MOSSBRIGHT.EXAMPLE/", true},
        {"HTTPS://www.mossbright.example", true},
        {"https://www.mossbright.example/any/path?q=1&r=%00#frag", true},
        {"https://download.mossbright%2Eexample/x", true},  // the host is percent-decoded
        // A browser reads these as allowed, the connection does not take them as they stand.
        {"  https://download.mossbright.example/x\n", false},
        {"https://down\tload.mossbright.example/x", false},
        {"https:download.mossbright.example/x", false},
        {"https://@download.mossbright.example/x", false},  // the connection has an empty user
        {"https://:@download.mossbright.example/x", false},
        // A browser ends the host at the backslash; the connection reads user "...example\" at
        // evil.example, or a user "\", or plain http with user "https".
        {"https://download.mossbright.example\\@evil.example/x", false},
        {"https:/\\@download.mossbright.example/x", false},
        {"https:@download.mossbright.example/x", false},
        {"https://download.mossbright.example:443\\@evil.example/", false},
        {"https://download.mossbright.example\\:443@evil.example/", false},
        {"http://download.mossbright.example/packs/list", false},
        {"ftp://download.mossbright.example/packs/list", false},
        {"wss://download.mossbright.example/", false},
        {"https://download.mossbright.example:8443/packs/list", false},
        {"https://download.mossbright.example:80/", false},
        {"https://download.mossbright.example:99999/", false},
        {"https://download.mossbright.example:44x/", false},
        {"https://mossbright.example./", false},
        {"https://mossbright.example../", false},
        {"https://evil.example/", false},
        {"https://download.mossbright.example.evil.example/", false},
        {"https://xdownload.mossbright.example/", false},
        {"https://127.0.0.1/", false},
        {"https://2130706433/", false},
        {"https://0x7f.1/", false},
        {"https://[::1]/", false},
        {"https://user@download.mossbright.example/", false},
        {"https://user:pass@download.mossbright.example/", false},
        {"https://:pass@download.mossbright.example/", false},
        {"https://mossbright.example@evil.example/", false},
        {"https://evil.example\\@download.mossbright.example/", false},  // the backslash ends the host
        {"https://evil.example#@download.mossbright.example/", false},
        {"https://d\xD0\xBEwnload.mossbright.example/", false},  // a Cyrillic o
        {"https://download.mossbright.example%2F/", false},
        {"https://", false},
        {"https:///", false},
        {"not an address", false},
        {"", false},
        {"//download.mossbright.example/packs/list", false},  // relative
        {"download.mossbright.example", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_allowed_download_url(c.address), c.allowed) << c.address;
    // The connection reads C text, so it would stop at a NUL.
    using namespace std::string_view_literals;
    EXPECT_FALSE(is_allowed_download_url("https://download.mossbright.example/x\0@evil.example"sv));
}

// Each target as a Location header would give it, resolved against the address that answered.
TEST(NetworkRule, RedirectPolicy) {
    const std::string list = "https://download.mossbright.example/packs/list";
    auto visited = [](size_t n) { return std::vector<std::string>(n, "https://download.mossbright.example/a"); };
    auto decide = [&](const std::string& location, size_t n) {
        auto target = http::read_address(location, list);
        return target ? update_redirect_policy(*target, visited(n)) : http::Redirect::Stop;
    };
    struct Case {
        std::string target;
        size_t visited;
        http::Redirect expected;
    };
    const Case cases[] = {
        {list, 1, http::Redirect::Follow},
        {list, 4, http::Redirect::Follow},
        {list, 5, http::Redirect::Stop},
        {list, 9, http::Redirect::Stop},
        {"/packs/other", 1, http::Redirect::Follow},
        {"http://download.mossbright.example/packs/list", 1, http::Redirect::Stop},
        {"https://download.mossbright.example:8443/packs/list", 1, http::Redirect::Stop},
        {"https://download.mossbright.example:443/packs/list", 1, http::Redirect::Follow},
        {"https://MOSSBRIGHT.EXAMPLE/packs/list", 2, http::Redirect::Follow},
        {"https://mossbright.example./packs/list", 1, http::Redirect::Stop},
        {"https://elsewhere.example/packs/list", 1, http::Redirect::Stop},
        {"//elsewhere.example/packs/list", 1, http::Redirect::Stop},
        {"https://10.0.0.1/packs/list", 1, http::Redirect::Stop},
        {"https://user@download.mossbright.example/packs/list", 1, http::Redirect::Stop},
        {"https://user:pw@download.mossbright.example/packs/list", 1, http::Redirect::Stop},
        {"https://@download.mossbright.example/packs/list", 1, http::Redirect::Stop},
        {"https://download.mossbright.example\\@evil.example/x", 1, http::Redirect::Stop},
        {"https:/\\@download.mossbright.example/x", 1, http::Redirect::Stop},
        {"https:@download.mossbright.example/x", 1, http::Redirect::Stop},
        {"https://download.mossbright.example:443\\@evil.example/", 1, http::Redirect::Stop},
    };
    for (const Case& c : cases) EXPECT_EQ(decide(c.target, c.visited), c.expected) << c.target << " " << c.visited;
}

// The parts decide, whatever the text says: they are what the connection uses.
TEST(NetworkRule, RedirectPolicyJudgesThePartsTheClientConnectsWith) {
    const http::Address good{"https://download.mossbright.example/x", "https", {}, {}, "download.mossbright.example", ""};
    EXPECT_EQ(update_redirect_policy(good, {"a"}), http::Redirect::Follow);
    auto with = [&](auto change) {
        http::Address a = good;
        change(a);
        return update_redirect_policy(a, {"a"});
    };
    EXPECT_EQ(with([](http::Address& a) { a.port = "443"; }), http::Redirect::Follow);
    EXPECT_EQ(with([](http::Address& a) { a.host = "DOWNLOAD.mossbright.example"; }), http::Redirect::Follow);
    EXPECT_EQ(with([](http::Address& a) { a.host = "evil.example"; }), http::Redirect::Stop);
    EXPECT_EQ(with([](http::Address& a) { a.scheme = "http"; }), http::Redirect::Stop);
    EXPECT_EQ(with([](http::Address& a) { a.port = "8443"; }), http::Redirect::Stop);
    EXPECT_EQ(with([](http::Address& a) { a.user = ""; }), http::Redirect::Stop);
    EXPECT_EQ(with([](http::Address& a) { a.password = ""; }), http::Redirect::Stop);
    EXPECT_EQ(with([](http::Address& a) { a.url = "https://download.mossbright.example\\@evil.example/"; }),
              http::Redirect::Stop);
}

TEST(NetworkRule, ClientSettingsKeepWhatTheRuleDoesNotSet) {
    http::Settings in;
    in.connect_timeout = std::chrono::seconds(1);
    in.read_timeout = std::chrono::seconds(2);
    in.total_timeout = std::chrono::seconds(300);
    http::Settings out = configure_update_client(in);
    EXPECT_EQ(out.connect_timeout, std::chrono::seconds(30));
    EXPECT_EQ(out.read_timeout, std::chrono::seconds(60));
    EXPECT_EQ(out.total_timeout, std::chrono::seconds(300));
    ASSERT_TRUE(out.redirect);
    EXPECT_EQ(out.redirect(*http::read_address("http://download.mossbright.example/"), {"x"}), http::Redirect::Stop);
    EXPECT_FALSE(configure_update_client({}).total_timeout);
}

// Through a client: a chain of redirects between allowed hosts follows four, and the fifth redirect
// answer, body and all, is what the caller gets; a stopped redirect is an answer, not an error.
TEST(NetworkRule, ClientFollowsFourRedirectsThenAnswersWithTheFifth) {
    auto& net = http::fake::network();
    net.reset();
    net.route = [](const std::string& url) {
        const char last = url.back();
        http::fake::Answer a;
        a.status = 302;
        a.location = std::string("https://download.mossbright.example/hop") + char(last + 1);
        a.pieces = {std::string("moved from ") + last};
        return a;
    };
    auto client = http::make_client(configure_update_client({}));
    ASSERT_TRUE(client);
    std::string body;
    int status = 0;
    auto answer = (*client)->get({"https://download.mossbright.example/hop1", {}},
                                 {[&](int s) {
                                      status = s;
                                      return true;
                                  },
                                  [&](std::span<const uint8_t> p) {
                                      body.append(p.begin(), p.end());
                                      return true;
                                  }});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 302);
    EXPECT_EQ(status, 302);
    EXPECT_EQ(body, "moved from 5");
    std::lock_guard lock(net.mutex());
    ASSERT_EQ(net.sent.size(), 5u);
    EXPECT_EQ(net.sent.back().url, "https://download.mossbright.example/hop5");
}

TEST(NetworkRule, ClientStopsARedirectToPlainHttp) {
    auto& net = http::fake::network();
    net.reset();
    net.route = [](const std::string& url) {
        http::fake::Answer a;
        if (url.ends_with("/from")) {
            a.status = 301;
            a.location = "http://download.mossbright.example/packs/list";
        }
        return a;
    };
    auto client = http::make_client(configure_update_client({}));
    ASSERT_TRUE(client);
    auto answer = (*client)->get({"https://download.mossbright.example/from", {}}, {});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 301);
    net.reset();
}

// ---- The update state ----------------------------------------------------------------------------

TEST(UpdateState, AnythingUnreadableGivesTheDefaults) {
    TempDir tmp;
    EXPECT_EQ(load_update_state(tmp.path / "missing.json"), UpdateState{});
    EXPECT_EQ(load_update_state(tmp.path), UpdateState{});  // a folder
    for (const char* text : {"", "[]", "null", "not json", "{\"boot_starts\":", "\"text\"", "7"})
        EXPECT_EQ(parse_update_state(text), UpdateState{}) << text;
}

TEST(UpdateState, ReadsLenientlyAndClamps) {
    struct Case {
        const char* text;
        std::function<bool(const UpdateState&)> holds;
    };
    const Case cases[] = {
        {R"({"boot_starts":5000})", [](auto& s) { return s.boot_starts == 1000; }},
        {R"({"boot_starts":-1})", [](auto& s) { return s.boot_starts == 0; }},
        {R"({"boot_starts":1.5})", [](auto& s) { return s.boot_starts == 0; }},
        {R"({"boot_starts":1e2})", [](auto& s) { return s.boot_starts == 0; }},
        {R"({"boot_starts":"3"})", [](auto& s) { return s.boot_starts == 0; }},
        {R"({"download_fails":18446744073709551615})", [](auto& s) { return s.download_fails == 1000; }},
        {R"({"download_fails":18446744073709551616})", [](auto& s) { return s.download_fails == 0; }},
        {R"({"boot_version":7})", [](auto& s) { return s.boot_version.empty(); }},
        {R"({"bucket":99})", [](auto& s) { return s.bucket == 99; }},
        {R"({"bucket":100})", [](auto& s) { return !s.bucket; }},
        {R"({"bucket":-3})", [](auto& s) { return !s.bucket; }},
        {R"({"last_check":-5})", [](auto& s) { return s.last_check == 0; }},
        {R"({"last_check":12345678901})", [](auto& s) { return s.last_check == 12345678901u; }},
        {R"({"gave_up":{"version":"1.0.44","at":-1}})", [](auto& s) { return s.gave_up.version == "1.0.44" && s.gave_up.at == 0; }},
        {R"({"gave_up":{"at":5}})", [](auto& s) { return s.gave_up.version.empty() && s.gave_up.at == 5; }},
        {R"({"pending":{"version":"1.0.44","json":"x"}})", [](auto& s) { return !s.pending; }},
        {R"({"pending":{"version":1,"json":{}}})", [](auto& s) { return !s.pending; }},
        {R"({"pending":{"version":"1.0.44","json":{"a":1},"tries":7}})",
         [](auto& s) { return s.pending && s.pending->tries == 7 && s.pending->json == nlohmann::json{{"a", 1}}; }},
        {R"({"pending":{"version":"1.0.44","json":{},"tries":99999999999}})",
         [](auto& s) { return s.pending && s.pending->tries == 4294967295u; }},
        {R"({"pending":{"version":"1.0.44","json":{},"tries":-1}})", [](auto& s) { return s.pending && s.pending->tries == 0; }},
    };
    for (const Case& c : cases) EXPECT_TRUE(c.holds(parse_update_state(c.text))) << c.text;
}

// A damaged file whose pending manifest nests far down loads without exhausting the stack, and the
// pending update is dropped; a manifest as deep as the bound is kept.
TEST(UpdateState, ADeeplyNestedManifestIsNotTaken) {
    auto wrap = [](size_t depth) {
        // The manifest is an object holding the nest.
        return R"({"boot_starts":2,"pending":{"version":"1.0.44","json":{"a":)" + std::string(depth - 1, '[') +
               std::string(depth - 1, ']') + "}}}";
    };
    const UpdateState deep = parse_update_state(wrap(300000));
    EXPECT_FALSE(deep.pending);
    EXPECT_EQ(deep.boot_starts, 2u);
    EXPECT_TRUE(parse_update_state(wrap(kManifestMaxDepth)).pending);
    EXPECT_FALSE(parse_update_state(wrap(kManifestMaxDepth + 1)).pending);
}

TEST(UpdateState, TheFirstSaveOfAFreshStart) {
    TempDir tmp;
    const auto file = tmp.path / "updates.json";
    UpdateState state = load_update_state(file);
    const uint8_t bucket = update_bucket(state);
    EXPECT_LT(bucket, 100);
    EXPECT_FALSE(note_boot(state, "1.0.43"));
    ASSERT_TRUE(save_update_state(file, state));
    EXPECT_EQ(minisignfix::slurp(file), R"({"boot_starts":1,"boot_version":"1.0.43","bucket":)" +
                                            std::to_string(bucket) + R"(,"last_check":0})");
    // The bucket is drawn once and kept.
    UpdateState again = load_update_state(file);
    EXPECT_EQ(update_bucket(again), bucket);
}

TEST(UpdateState, EveryKeyRoundTripsInOrder) {
    UpdateState s;
    s.boot_version = "1.0.43";
    s.boot_starts = 2;
    s.bucket = 0;
    s.download_fails = 3;
    s.gave_up = {"1.0.40", 1700000000};
    s.last_check = 1700000500;
    s.pending = PendingUpdate{"1.0.44", {{"version", "1.0.44"}, {"url", "u"}}, 1};
    const std::string text = update_state_text(s);
    EXPECT_EQ(text,
              R"({"boot_starts":2,"boot_version":"1.0.43","bucket":0,"download_fails":3,)"
              R"("gave_up":{"at":1700000000,"version":"1.0.40"},"last_check":1700000500,)"
              R"("pending":{"json":{"url":"u","version":"1.0.44"},"tries":1,"version":"1.0.44"}})");
    EXPECT_EQ(parse_update_state(text), s);
}

TEST(UpdateState, AFailedSaveIsReported) {
    TempDir tmp;
    UpdateState s;
    s.boot_version = "1.0.43";
    tmp.write("file", "x");
    EXPECT_FALSE(save_update_state(tmp.path / "file" / "updates.json", s));
    tmp.write("updates.json/kept", "x");  // a folder in the way is not replaced
    EXPECT_FALSE(save_update_state(tmp.path / "updates.json", s));
    EXPECT_TRUE(std::filesystem::exists(tmp.path / "updates.json" / "kept"));
}

TEST(UpdateState, NoteBoot) {
    struct Case {
        const char* boot_version;
        uint32_t starts;
        const char* running;
        bool crash_loop;
        uint32_t starts_after;
    };
    const Case cases[] = {
        {"1.0.43", 1, "1.0.43", false, 2}, {"1.0.43", 2, "1.0.43", true, 3},
        {"1.0.43", 0, "1.0.43", false, 1}, {"1.0.42", 7, "1.0.43", false, 1},
        {"", 0, "1.0.43", false, 1},       {"1.0.43", 4294967295u, "1.0.43", true, 4294967295u},
    };
    for (const Case& c : cases) {
        UpdateState s;
        s.boot_version = c.boot_version;
        s.boot_starts = c.starts;
        EXPECT_EQ(note_boot(s, c.running), c.crash_loop) << c.boot_version << " " << c.starts;
        EXPECT_EQ(s.boot_starts, c.starts_after);
        EXPECT_EQ(s.boot_version, c.running);
    }
}

TEST(UpdateState, DropPendingDeletesThePackageAndSaves) {
    TempDir tmp;
    const UpdatePaths paths = update_paths(tmp.path);
    UpdateState s;
    s.pending = PendingUpdate{"1.0.44", nlohmann::json::object(), 2};
    tmp.write("update.pkg", "pkg");
    drop_pending_update(paths, s);
    EXPECT_FALSE(s.pending);
    EXPECT_FALSE(std::filesystem::exists(paths.package));
    EXPECT_EQ(load_update_state(paths.state), s);
    drop_pending_update(paths, s);  // nothing to delete: no harm
    EXPECT_TRUE(std::filesystem::exists(paths.state));
}

// ---- The check ----------------------------------------------------------------------------------

TEST(UpdateCheck, TheCheckAddress) {
    EXPECT_EQ(update_endpoints(7, false),
              std::vector<std::string>{"https://mossbright.example/api/update?c=stable&t={{target}}&a={{arch}}&"
                                       "v={{current_version}}&b=7&app=wendlefox"});
    EXPECT_TRUE(update_endpoints(0, true)[0].ends_with("&b=0&bad=1&app=wendlefox"));
    EXPECT_TRUE(update_endpoints(99, false)[0].ends_with("&b=99&app=wendlefox"));
}

TEST(UpdateCheck, AnyDifferenceIsAnUpdate) {
    EXPECT_TRUE(update_version_differs("1.2.3+1", "1.2.3"));
    EXPECT_TRUE(update_version_differs("1.2.3", "1.2.2"));
    EXPECT_TRUE(update_version_differs("1.2.3", "1.2.3-rc.1"));
    EXPECT_FALSE(update_version_differs("1.2.3", "1.2.3"));
    EXPECT_FALSE(update_version_differs("1.2.3-rc.1+b", "1.2.3-rc.1+b"));
}

TEST(UpdateCheck, NextCheckTimes) {
    const uint64_t now = 1'700'000'000;
    EXPECT_EQ(last_check_for_next(now, kCheckRetry) + kCheckInterval, now + 1800);
    EXPECT_EQ(last_check_for_next(100, kCheckRetry), 1u);  // never 0, which would mean never checked
    const uint64_t expected[] = {1800, 3600, 7200, 14400, 21600, 21600};
    for (uint32_t fails = 1; fails <= 6; ++fails) EXPECT_EQ(download_back_off(fails), expected[fails - 1]);
    EXPECT_EQ(download_back_off(4294967295u), 21600u);
}

// ---- Keys and signatures ----

TEST(UpdateKeys, TheSigningKeyIsChosenByTheSignaturesKeyId) {
    minisignfix::Key first, second, stranger;
    ASSERT_TRUE(first.made && second.made && stranger.made);
    const std::array<std::string, 2> keys = {first.base64(), second.base64()};
    struct Case {
        const minisignfix::Key* key;
        std::string name;
        std::string trusted;  // empty: the tool's own
        std::optional<size_t> index;
    };
    const Case cases[] = {
        {&first, "Wendlefox_1.0.44_linux-x86_64.tar.gz", "", 0},
        {&second, "Mossbright_1.0.44_linux-x86_64.tar.gz", "", 1},
        {&stranger, "Wendlefox_1.0.44_linux-x86_64.tar.gz", "", std::nullopt},
        {&first, "WENDLEFOX_1.0.44_LINUX-X86_64.TAR.GZ", "", 0},
        {&first, "Wendlefox_1.0.44_linux-x86_64", "", 0},
        {&first, "Other_1.0.44_linux-x86_64.tar.gz", "", std::nullopt},
        {&first, "Wendlefox_1.0.44_linux-aarch64.tar.gz", "", std::nullopt},
        {&first, "Wendlefox_1.0.44_linux-x86_64x.tar.gz", "", std::nullopt},
        {&first, "Wendlefox_1.0.44_windows-x86_64.zip", "", std::nullopt},
        {&first, "Wendlefox_1.0.44_linux.tar.gz", "", std::nullopt},
        {&first, "Wendlefox_linux-x86_64.tar.gz", "", std::nullopt},
        {&first, "x", "timestamp:1\tfile:Wendlefox_1_linux-x86_64\tfile:Wendlefox_2_linux-x86_64", std::nullopt},
        {&first, "x", "timestamp:1\tfile:", std::nullopt},
        {&first, "x", "timestamp:1", std::nullopt},
        {&first, "x", "file:mossbright_2.0.0_linux-x86_64.tgz\thashed", 0},
        {&first, "x", "files:Wendlefox_1_linux-x86_64", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string sig = c.key->sign(c.name, "bytes", false, c.trusted);
        ASSERT_FALSE(sig.empty());
        EXPECT_EQ(signing_key_index(sig, keys, "linux-x86_64"), c.index) << c.name << " " << c.trusted;
    }
    EXPECT_FALSE(signing_key_index("not base64!", keys, "linux-x86_64"));
    EXPECT_FALSE(signing_key_index(minisign::base64_encode("\xff\xfe"), keys, "linux-x86_64"));
}

TEST(UpdateKeys, SecondLineAndKeyId) {
    const std::string file = "untrusted comment: x\r\n" + minisign::base64_encode(std::string("Ed") + "12345678" +
                                                                                   std::string(32, 'k')) + "\n";
    auto line = minisign_second_line(minisign::base64_encode(file));
    ASSERT_TRUE(line);
    auto id = minisign_key_id(*line, 42, {"Ed"});
    ASSERT_TRUE(id);
    EXPECT_EQ(std::string(id->begin(), id->end()), "12345678");
    EXPECT_FALSE(minisign_key_id(*line, 74, {"Ed"}));
    EXPECT_FALSE(minisign_key_id(*line, 42, {"ED"}));
    EXPECT_FALSE(minisign_second_line(minisign::base64_encode("one line")));
}
