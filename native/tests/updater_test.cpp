// The update component: minisign signatures made by the minisign tool, and the check and download
// against the fake network.
#include <gtest/gtest.h>

#include "fake_http.h"
#include "minisign_fixture.h"
#include "updater.h"
#include "updates.h"

using namespace std::chrono_literals;
using http::fake::Answer;
using minisignfix::Key;

namespace {

// The iterator pair picks the range constructor, so zero bytes are kept and the length is that of
// the vector.
std::string text_of(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Replaces one line of a signature file.
std::string with_line(const std::string& file, size_t index, const std::string& line) {
    // `index` counts from zero: in the signature files used here, 2 is the trusted comment and 3
    // the global signature. Each line is written back with a plain line feed, and an index past
    // the last line leaves the content as it was.
    auto lines = minisign::lines_of(file);
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) out += (i == index ? line : std::string(lines[i])) + "\n";
    return out;
}

}  // namespace

TEST(Base64, StrictStandardAlphabet) {
    struct Case {
        const char* text;
        const char* bytes;  // nullptr: refused
    };
    // White space is accepted around the text but not inside it, padding must be complete and
    // last, and the URL alphabet with - and _ is refused. For "+/+/" the values 62, 63, 62, 63
    // give the bits 111110 111111 111110 111111, which regroup into the bytes fb, ff, bf.
    const Case cases[] = {
        {"", ""},           {"Zg==", "f"},      {"Zm8=", "fo"},     {"Zm9v", "foo"},
        {" \tZm9v\r\n", "foo"}, {"+/+/", "\xfb\xff\xbf"},
        {"Zg=", nullptr},   {"Zg", nullptr},    {"Zg==Zm9v", nullptr}, {"Z===", nullptr},
        {"====", nullptr},  {"Zg=a", nullptr},  {"Zm 9v", nullptr}, {"-_-_", nullptr},
        {"Zm9v!A==", nullptr},
    };
    for (const Case& c : cases) {
        auto got = minisign::base64_decode(c.text);
        // The pointer is tested, not the text: the empty string is a valid input that decodes to
        // no bytes, while nullptr marks a refusal.
        if (c.bytes) {
            ASSERT_TRUE(got) << c.text;
            // The expected value is compared as a C string, so a case added here can't have a zero
            // byte in its result.
            EXPECT_EQ(text_of(*got), c.bytes) << c.text;
        } else {
            EXPECT_FALSE(got) << c.text;
        }
    }
}

TEST(Minisign, VerifiesBothFormsMadeByTheTool) {
    Key key;
    // Everything below needs a key pair from the external tool, so the test stops here rather than
    // fail later with misleading errors.
    ASSERT_TRUE(key.made) << "the minisign tool is missing";
    const std::string package = "the package bytes\n";
    auto pub = minisign::parse_public_key(key.base64());
    ASSERT_TRUE(pub) << pub.error();
    // A legacy signature covers the package bytes themselves, the other form covers their hash.
    // The parser must tell them apart, because verification has to hash first in one case and not
    // in the other.
    for (bool legacy : {false, true}) {
        auto sig = minisign::parse_signature(key.sign("Wendlefox_1.0.44_linux.tar.gz", package, legacy));
        ASSERT_TRUE(sig) << sig.error();
        EXPECT_EQ(sig->prehashed, !legacy);
        EXPECT_TRUE(minisign::verify(*pub, *sig, package));
        EXPECT_FALSE(minisign::verify(*pub, *sig, "the package bytes?\n"));
        // The signed file name travels in the trusted comment. The update check compares it with
        // the offered version, so it must come back exactly as it was given to the tool.
        EXPECT_EQ(minisign::signed_file_names(sig->trusted_comment),
                  std::vector<std::string>{"Wendlefox_1.0.44_linux.tar.gz"});
    }
}

TEST(Minisign, RefusesATamperedGlobalSignatureOrTrustedComment) {
    Key key;
    ASSERT_TRUE(key.made);
    const std::string package = "bytes";
    auto pub = minisign::parse_public_key(key.base64());
    ASSERT_TRUE(pub);
    for (bool legacy : {false, true}) {
        const std::string file = key.sign_file("Wendlefox_1.0.44_a", package, legacy);
        // Another file name in the trusted comment, with the signature itself untouched.
        auto renamed = minisign::parse_signature_file(
            with_line(file, 2, "trusted comment: timestamp:1\tfile:Wendlefox_9.9.9_a"));
        // Parsing succeeds because the changed line is still well formed; it takes verify, which
        // has the public key, to notice that the global signature no longer matches the comment.
        ASSERT_TRUE(renamed);
        EXPECT_FALSE(minisign::verify(*pub, *renamed, package));
        // One bit of the global signature flipped.
        auto sig = minisign::parse_signature_file(file);
        ASSERT_TRUE(sig);
        // The package signature and the trusted comment stay intact here, so a verify that skipped
        // the global signature would wrongly pass.
        sig->global[10] ^= 1;
        EXPECT_FALSE(minisign::verify(*pub, *sig, package));
    }
}

TEST(Minisign, RefusesAnotherKeyAndMalformedFiles) {
    Key key, other;
    ASSERT_TRUE(key.made && other.made);
    auto pub = minisign::parse_public_key(other.base64());
    auto sig = minisign::parse_signature(key.sign("Wendlefox_1_x", "bytes"));
    ASSERT_TRUE(pub && sig);
    // Here the key ids differ as well as the keys, so this refusal alone doesn't show that the
    // signature was computed; the next step makes the ids equal for that reason.
    EXPECT_FALSE(minisign::verify(*pub, *sig, "bytes"));
    // The other key with this key's id: the signature still does not verify.
    pub->id = sig->key_id;
    EXPECT_FALSE(minisign::verify(*pub, *sig, "bytes"));

    const std::string file = key.sign_file("Wendlefox_1_x", "bytes");
    EXPECT_FALSE(minisign::parse_signature_file(with_line(file, 2, "not a trusted comment")));
    // "AAAA" is valid base64 but decodes to three bytes, far short of an Ed25519 signature, so the
    // length has to be checked after decoding.
    EXPECT_FALSE(minisign::parse_signature_file(with_line(file, 3, "AAAA")));
    EXPECT_FALSE(minisign::parse_signature_file(file.substr(0, file.find("trusted comment"))));
    EXPECT_FALSE(minisign::parse_public_key("UPDATE-PUBLIC-KEY-NOT-SET"));
    // Carriage returns before the line feeds are no part of the lines.
    std::string crlf;
    for (auto line : minisign::lines_of(file)) crlf += std::string(line) + "\r\n";
    EXPECT_TRUE(minisign::parse_signature_file(crlf));
}

// ---- The component against the fake network ----

namespace {

const std::string kFeed = "https://mossbright.example/api/update?t={{target}}&a={{arch}}&v={{current_version}}";
// The plus sign of the version 1.0.43+b.1 is sent as %2B, since a bare plus in a query is commonly
// read as a space. The fake network matches whole addresses, so an unescaped version would find no
// answer.
const std::string kAsked = "https://mossbright.example/api/update?t=linux&a=x86_64&v=1.0.43%2Bb.1";
const std::string kPackageUrl = "https://download.mossbright.example/Wendlefox_1.0.44_linux-x86_64.tar.gz";

// Fixture for the component tests: it routes the shared fake network to a table of answers and
// records installs instead of performing them. The route and the install function both capture
// `this`, so a Feed must stay where it was constructed.
struct Feed {
    Key key;
    std::map<std::string, Answer> answers;
    std::vector<std::pair<std::string, std::string>> installed;
    std::shared_ptr<updater::Platform> platform = std::make_shared<updater::Platform>();

    Feed() {
        http::fake::network().reset();
        // The table is searched at request time, so a test can change or clear answers after
        // building an updater. An address without an entry behaves as a network failure, not as an
        // HTTP error status.
        http::fake::network().route = [this](const std::string& url) {
            auto it = answers.find(url);
            Answer none;
            none.no_answer = true;
            return it == answers.end() ? none : it->second;
        };
        platform->arch = "x86_64";
        platform->current_version = "1.0.43+b.1";
        platform->make_client = [](const http::Settings& s) { return http::make_client(s); };
        platform->install = [this](const updater::Update& u, std::string_view bytes) -> updater::Status {
            installed.emplace_back(u.version, std::string(bytes));
            return {};
        };
    }
    // The fake network outlives the fixture, so the route that points into this object has to be
    // removed here.
    ~Feed() { http::fake::network().reset(); }

    updater::Updater updater() {
        // The 300 seconds set here are expected to reach the HTTP client as its total timeout,
        // which the first component test checks as 300,000 milliseconds.
        updater::Config config{{kFeed}, key.base64(), 300s, nullptr, nullptr};
        auto u = updater::build(platform, config);
        EXPECT_TRUE(u) << (u ? "" : u.error());
        return *u;
    }
    void answer(const std::string& url, int status, const std::string& body) {
        Answer a;
        a.status = status;
        a.pieces = http::fake::pieces_of(body, 100);
        answers[url] = a;
    }
    // The signature always matches `package`, while `file_name` decides what the trusted comment
    // says. Passing a name for another version thus yields a manifest whose signature is genuine
    // but which must not be offered.
    nlohmann::json manifest(const std::string& version, const std::string& package, std::string file_name = "") {
        if (file_name.empty()) file_name = "Wendlefox_" + version + "_linux-x86_64.tar.gz";
        return {{"version", version}, {"url", kPackageUrl}, {"signature", key.sign(file_name, package)},
                {"notes", "n"}};
    }
};

}  // namespace

TEST(UpdateComponent, ChecksWithTheAddressVariablesAndReadsEitherManifestForm) {
    Feed feed;
    ASSERT_TRUE(feed.key.made);
    auto top = feed.manifest("1.0.44", "pkg");
    feed.answer(kAsked, 200, top.dump());
    auto found = updater::check(feed.updater());
    ASSERT_TRUE(found) << found.error();
    ASSERT_TRUE(*found);
    EXPECT_EQ((*found)->version, "1.0.44");
    EXPECT_EQ((*found)->url, kPackageUrl);
    EXPECT_EQ((*found)->manifest, top);

    // The second form keeps address and signature per platform. The windows entry holds unusable
    // values, so picking it instead of linux-x86_64 would show in the signature compared below.
    nlohmann::json nested = {{"version", "1.0.44"},
                              {"platforms",
                               {{"windows-x86_64", {{"url", "https://x/"}, {"signature", "x"}}},
                                {"linux-x86_64", {{"url", kPackageUrl}, {"signature", top["signature"]}}}}}};
    feed.answer(kAsked, 200, nested.dump());
    found = updater::check(feed.updater());
    ASSERT_TRUE(found && *found);
    EXPECT_EQ((*found)->signature, top["signature"]);

    // The client list belongs to the shared fake network and is read under its mutex. Declared
    // after `feed`, the lock is released before the fixture's destructor resets the network.
    std::lock_guard lock(http::fake::network().mutex());
    ASSERT_FALSE(http::fake::network().clients.empty());
    EXPECT_EQ(http::fake::network().clients.back().total_timeout, std::chrono::milliseconds(300'000));
}

TEST(UpdateComponent, NothingOfferedOrAFailedCheck) {
    Feed feed;
    ASSERT_TRUE(feed.key.made);
    struct Case {
        int status;
        std::string body;
        bool answer;  // an answer (nothing offered) rather than an error
    };
    // A check has three outcomes: an error, an answer without an update, and an update. Status 204
    // and the running version give the second. The signed file name must carry the offered version
    // followed by an underscore, so Wendlefox_1.0.44.tar.gz is refused although the number is
    // right. With status 500 even a complete manifest is an error.
    const Case cases[] = {
        {204, "", true},
        {200, feed.manifest("1.0.43+b.1", "pkg").dump(), true},  // the running version
        {200, "{\"version\":\"1.0.44\"}", false},                 // no package
        {200, feed.manifest("1.0.44", "pkg", "Wendlefox_1.0.45_linux.tar.gz").dump(), false},  // signed for another version
        {200, feed.manifest("1.0.44", "pkg", "Wendlefox_1.0.44.tar.gz").dump(), false},
        {200, "{\"version\":\"v1.0.44\",\"url\":\"u\",\"signature\":\"s\"}", false},
        {200, "not json", false},
        {302, "", false},
        {404, "", false},
        {500, feed.manifest("1.0.44", "pkg").dump(), false},
    };
    for (const Case& c : cases) {
        feed.answer(kAsked, c.status, c.body);
        auto got = updater::check(feed.updater());
        EXPECT_EQ(bool(got), c.answer) << c.status << " " << c.body;
        if (got) {
            // `got` says that the check worked; the inner value says whether something is offered,
            // and here it must be empty.
            EXPECT_FALSE(*got);
        }
    }
    // With the table empty the request gets no answer at all, which must be an error and not pass
    // for "nothing offered".
    feed.answers.clear();
    EXPECT_FALSE(updater::check(feed.updater()));
}

// Parsing and copying a value go one call deeper per level, so a deep answer would end the
// program before its signature is looked at. The state file keeps a manifest up to 32 levels deep.
TEST(UpdateComponent, AnAnswerNestedDeeperThanTheStateKeepsIsRefusedUnparsed) {
    Feed feed;
    ASSERT_TRUE(feed.key.made);
    const nlohmann::json manifest = feed.manifest("1.0.44", "pkg");
    // The manifest with a member "x" that nests it `depth` levels in all.
    auto nested = [&](size_t depth) {
        std::string text = manifest.dump();
        // Dropping the closing brace lets another member be appended to the finished text. The
        // outer object is one level, so depth 32 takes 31 brackets; `depth` must be at least 2, or
        // "x" would have no value.
        text.pop_back();
        return text + ",\"x\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
    };
    // 32 is the deepest accepted answer and 33 the first refused. The text for 120,000 is built as
    // a string, because building it as a JSON value would bring the deep recursion into the test
    // itself.
    for (size_t depth : {size_t(32), size_t(33), size_t(120'000)}) {
        SCOPED_TRACE(depth);
        feed.answer(kAsked, 200, nested(depth));
        auto got = updater::check(feed.updater());
        if (depth <= updater::kManifestMaxDepth) {
            ASSERT_TRUE(got && *got);
            // What is offered, the state file keeps.
            wf::UpdateState state;
            state.pending = wf::PendingUpdate{(*got)->version, (*got)->manifest, 0};
            // The round trip through text shows that an offer at the limit survives being saved
            // and read back; a lower limit in the state file would lose the pending update.
            EXPECT_EQ(wf::parse_update_state(wf::update_state_text(state)).pending, state.pending);
        } else {
            ASSERT_FALSE(got);
            // The exact message matters: another error would mean that the answer was refused for
            // some other reason than its depth.
            EXPECT_EQ(got.error(), "the answer nests too deeply");
        }
    }
}

TEST(UpdateComponent, RefusesAddressesThatDoNotParseAndKeysThatAreNoKeys) {
    Feed feed;
    ASSERT_TRUE(feed.key.made);
    EXPECT_FALSE(updater::build(feed.platform, {{"not an address"}, feed.key.base64(), 300s, nullptr, nullptr}));
    EXPECT_FALSE(updater::build(feed.platform, {{kFeed}, "UPDATE-PUBLIC-KEY-NOT-SET", 300s, nullptr, nullptr}));
    // The same call with both values valid succeeds, so each refusal above comes from the one
    // value that was changed.
    EXPECT_TRUE(updater::build(feed.platform, {{kFeed}, feed.key.base64(), 300s, nullptr, nullptr}));
}

TEST(UpdateComponent, DownloadsVerifiesAndInstalls) {
    Feed feed;
    ASSERT_TRUE(feed.key.made);
    const std::string package(70'000, 'p');
    // The offer is made straight from a manifest, without a check, so the package address is the
    // one request this test has to answer.
    auto update = updater::update_from_manifest(feed.updater(), feed.manifest("1.0.44", package));
    ASSERT_TRUE(update && *update);
    feed.answer(kPackageUrl, 200, package);
    auto bytes = updater::download(**update);
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(*bytes, package);
    EXPECT_TRUE(updater::verify(**update, *bytes));
    // Verification is a step of its own that takes the bytes as an argument, so a caller has to
    // run it on the downloaded bytes before installing them. One extra byte is enough to fail it.
    EXPECT_FALSE(updater::verify(**update, *bytes + "x"));
    EXPECT_TRUE(updater::install(**update, *bytes));
    // Exactly one entry shows that neither downloading nor verifying installs anything by itself.
    EXPECT_EQ(feed.installed.size(), 1u);

    feed.answer(kPackageUrl, 404, "");
    EXPECT_FALSE(updater::download(**update));
}

TEST(UpdateComponent, VersionsAreSemanticVersions) {
    EXPECT_TRUE(updater::parse_semver("1.0.43"));
    EXPECT_TRUE(updater::parse_semver("1.2.3-rc.1+build.5"));
    // A leading zero is forbidden in purely numeric pre-release identifiers. "0a" contains a
    // letter and is allowed, whereas "01" in the list below is not.
    EXPECT_TRUE(updater::parse_semver("1.2.3-0a"));
    for (const char* bad : {"1.2", "01.2.3", "1.2.3-", "1.2.3+", "1.2.3-01", "1.2.3-a..b", "v1.2.3", "1.2.3 ", ""})
        EXPECT_FALSE(updater::parse_semver(bad)) << bad;
    EXPECT_TRUE(updater::file_names_version("Wendlefox_1.2.3+1_linux.tar.gz", "1.2.3+1"));
    // The whole version must match, build part included: after 1.2.3 the name goes on with "+1",
    // and in the next case with "0", so a plain prefix search would accept both wrongly.
    EXPECT_FALSE(updater::file_names_version("Wendlefox_1.2.3+1_linux.tar.gz", "1.2.3"));
    EXPECT_FALSE(updater::file_names_version("Wendlefox_1.2.30_linux.tar.gz", "1.2.3"));
}
