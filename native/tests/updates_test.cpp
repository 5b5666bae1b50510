// The network rule: the host rule, the redirect policy and the client settings.
#include <gtest/gtest.h>

#include "fake_http.h"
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
