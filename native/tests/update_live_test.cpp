// The update thread against a fake clock, the fake network with a release feed, packages signed by
// the minisign tool, and a recording installer.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "app_support.h"
#include "fake_http.h"
#include "install_record.h"
#include "minisign_fixture.h"
#include "update_live.h"

using namespace wf;
using namespace std::chrono_literals;
using http::fake::Answer;

namespace {

// The wall clock's start in seconds. Expected times in the tests are counted from here.
constexpr uint64_t kStart = 1'700'000'000;
const std::string kFeedPrefix = "https://mossbright.example/api/update?";

std::string package_url(const std::string& version) {
    return "https://download.mossbright.example/Wendlefox_" + version + "_linux-x86_64.tar.gz";
}

// The text goes out in pieces of 1000 bytes, so a short manifest is one piece; a test below relies
// on that when it parses the first piece alone.
Answer body(int status, const std::string& text) {
    Answer a;
    a.status = status;
    a.pieces = http::fake::pieces_of(text, 1000);
    return a;
}

// Everything the update thread touches, replaced by fakes that write to one log, so a test can
// compare the order of checks, sleeps, installs and relaunches. Time moves when the code sleeps or
// a test changes it, so hours pass at once.
struct World {
    TempDir tmp;
    std::shared_ptr<shell::fake::FakeApp> app = fixture::program_app(tmp.path);
    UpdatePaths paths = update_paths(tmp.path / "data");
    minisignfix::Key first, second;

    std::mutex mutex;  // the network answers on the runtime's threads
    // Sleeping moves this clock and the wall clock together. A test that changes wall_ms alone
    // plays a user who sets the clock.
    std::chrono::steady_clock::time_point mono{};
    uint64_t wall_ms = kStart * 1000;
    // In milliseconds: 0 is a user at work, none is an unknown idle time.
    std::optional<uint32_t> idle = 0;
    std::optional<Answer> feed;                 // none: the feed does not answer
    std::map<std::string, Answer> downloads;    // by address
    std::vector<std::string> log;               // what happened, in order
    std::vector<uint64_t> checks_at;            // seconds after the start of every feed request
    std::vector<std::string> feed_urls;
    std::vector<std::string> installed;         // the bytes of every install
    updater::Status install_result;
    UpdateEnv env;

    World() {
        std::filesystem::create_directories(paths.state.parent_path());
        http::fake::network().reset();
        // The network is shared by the process and this route holds a pointer to the World, so the
        // destructor resets the network before the members go.
        http::fake::network().route = [this](const std::string& url) {
            std::lock_guard lock(mutex);
            Answer none;
            none.no_answer = true;
            // Whatever does not start with the feed's address is logged as a download, so a
            // request to an unexpected host shows up in the counts as well.
            if (url.starts_with(kFeedPrefix)) {
                log.push_back("check");
                checks_at.push_back(wall_ms / 1000 - kStart);
                feed_urls.push_back(url);
                return feed.value_or(none);
            }
            log.push_back("download");
            auto it = downloads.find(url);
            return it == downloads.end() ? none : it->second;
        };
        auto platform = std::make_shared<updater::Platform>();
        platform->arch = "x86_64";
        platform->current_version = app->context().version;
        platform->make_client = [](const http::Settings& s) { return http::make_client(s); };
        platform->install = [this](const updater::Update&, std::string_view bytes) {
            // Read from disk at the moment of the install, not from memory: the logged number
            // shows that the attempt was saved before the installer ran. An install that ends the
            // program is thus still counted.
            const UpdateState on_disk = load_update_state(paths.state);
            log.push_back("install tries=" + std::to_string(on_disk.pending ? on_disk.pending->tries : 0));
            installed.emplace_back(bytes);
            return install_result;
        };
        env.unix_now = [this] { return wall_ms / 1000; };
        env.clock = {[this] { return mono; },
                     [this](std::chrono::milliseconds d) {
                         mono += d;
                         wall_ms += uint64_t(d.count());
                         log.push_back("sleep " + std::to_string(d.count()));
                     }};
        env.idle_ms = [this] { return idle; };
        env.keys = {first.base64(), second.base64()};
        env.platform = platform;
        // Just logged, so the code after a relaunch goes on running here and the test can look at
        // what was left.
        env.relaunch = [this](shell::App&) { log.push_back("relaunch"); };
    }
    ~World() { http::fake::network().reset(); }

    // False when a key could not be made. Tests assert it first, since without keys no offer could
    // pass for the right reason.
    bool keys_made() const { return first.made && second.made; }

    // The feed offers a version whose package is signed by the key; the host serves `served`.
    void offer(const std::string& version, const std::string& package, const minisignfix::Key& key,
               std::optional<std::string> served = std::nullopt) {
        // The signature is made over `package`, while the host may serve other bytes. That is how
        // a test gets a download that does not match its signature.
        nlohmann::json manifest = {{"version", version},
                                   {"url", package_url(version)},
                                   {"signature", key.sign("Wendlefox_" + version + "_linux-x86_64.tar.gz", package)}};
        feed = body(200, manifest.dump());
        downloads[package_url(version)] = body(200, served.value_or(package));
    }
    // Status 204 is an answer that there is no update, unlike an empty `feed`, where the host does
    // not answer at all.
    void nothing_offered() { feed = body(204, ""); }
    // An offer whose package the first key signed under the given file name.
    void offer_signed_as(const std::string& version, const std::string& file_name) {
        // The address keeps its usual form and just the signed file name differs, so a refusal
        // comes from that name.
        nlohmann::json manifest = {
            {"version", version}, {"url", package_url(version)}, {"signature", first.sign(file_name, "p")}};
        feed = body(200, manifest.dump());
        downloads[package_url(version)] = body(200, "p");
    }

    UpdateRun start() {
        auto run = update_start(*app, env);
        // An assertion that returns cannot be used in a function with a result, so a failed start
        // is reported here and the test goes on with an empty run.
        EXPECT_TRUE(run);
        return run ? *run : UpdateRun{};
    }
    UpdateState on_disk() const { return load_update_state(paths.state); }
    // Cycles until the wall clock reaches the given seconds after the start.
    void run_until(UpdateRun& run, uint64_t seconds) {
        while (wall_ms / 1000 < kStart + seconds) update_cycle(*app, env, run);
    }
    size_t count(std::string_view what) const { return size_t(std::ranges::count(log, what)); }
};

}  // namespace

TEST(UpdateThread, AFreshInstallationChecksAfter75sThenEvery30MinutesWhileDownAnd6HoursOnceAnswered) {
    World w;
    ASSERT_TRUE(w.keys_made());
    UpdateRun run = w.start();
    const UpdateState first = w.on_disk();
    EXPECT_EQ(first.boot_version, "1.0.43");
    // The start itself is counted and saved before any cycle, so a program that dies early leaves
    // its count behind.
    EXPECT_EQ(first.boot_starts, 1u);
    EXPECT_FALSE(run.crash_loop);
    update_cycle(*w.app, w.env, run);
    EXPECT_EQ(w.log.front(), "sleep 75000");
    w.run_until(run, 75 + 3600 + 1);
    // The feed does not answer, so a check follows every 1800 s: 75, 1875 and 3675.
    EXPECT_EQ(w.checks_at, (std::vector<uint64_t>{75, 1875, 3675}));
    EXPECT_EQ(w.feed_urls[0], kFeedPrefix + "c=stable&t=linux&a=x86_64&v=1.0.43&b=" +
                                  std::to_string(unsigned(run.bucket)) + "&app=wendlefox");

    w.nothing_offered();
    // The check at 5475 was already due by the 30 minute rule. It is the first to be answered, so
    // the next one comes 21600 s later.
    w.run_until(run, 5475 + 21600 + 1);
    EXPECT_EQ(w.checks_at, (std::vector<uint64_t>{75, 1875, 3675, 5475, 5475 + 21600}));
    EXPECT_EQ(w.on_disk().last_check, kStart + 5475 + 21600);
    EXPECT_EQ(w.on_disk().boot_starts, 0u);  // it lived 60 s
}

// Two starts of the running version are on record, so this one is the third and counts as a crash
// loop.
TEST(UpdateThread, ACrashLoopStartChecksAfter2sWithBadAndResetsTheCountInTheSecondCycle) {
    World w;
    ASSERT_TRUE(w.keys_made());
    UpdateState before;
    before.boot_version = "1.0.43";
    before.boot_starts = 2;
    before.bucket = 42;
    ASSERT_TRUE(save_update_state(w.paths.state, before));
    w.nothing_offered();
    UpdateRun run = w.start();
    EXPECT_TRUE(run.crash_loop);
    EXPECT_EQ(run.bucket, 42);
    update_cycle(*w.app, w.env, run);
    EXPECT_EQ(w.log.front(), "sleep 2000");
    ASSERT_EQ(w.feed_urls.size(), 1u);
    EXPECT_TRUE(w.feed_urls[0].ends_with("&b=42&bad=1&app=wendlefox"));
    // After one cycle the program has lived 2 s, so the count stays. The second cycle sleeps
    // another 60 s, which is long enough to clear it.
    EXPECT_EQ(w.on_disk().boot_starts, 3u);
    update_cycle(*w.app, w.env, run);
    EXPECT_EQ(w.on_disk().boot_starts, 0u);
    EXPECT_EQ(w.feed_urls.size(), 1u);  // answered: the next check is 6 hours away
}

TEST(UpdateThread, AClockMovedADayForwardOrBackMakesACheckDue) {
    World w;
    ASSERT_TRUE(w.keys_made());
    w.nothing_offered();
    UpdateRun run = w.start();
    update_cycle(*w.app, w.env, run);
    // Just 60 s have passed since the answered check, so this cycle makes none. The later counts
    // therefore come from the clock changes.
    update_cycle(*w.app, w.env, run);
    EXPECT_EQ(w.count("check"), 1u);
    w.wall_ms += 86'400'000;
    update_cycle(*w.app, w.env, run);
    EXPECT_EQ(w.count("check"), 2u);
    // The last check now lies in the future. Waiting for the clock to reach it again would stop
    // the checks for days, so it counts as due.
    w.wall_ms -= 3 * 86'400'000;
    update_cycle(*w.app, w.env, run);
    EXPECT_EQ(w.count("check"), 3u);
}

TEST(UpdateThread, DownloadsAndKeepsAnOfferThenInstallsAfter20MinutesIdleInItsOrder) {
    World w;
    ASSERT_TRUE(w.keys_made());
    const std::string package = "package of 1.0.44";
    w.offer("1.0.44", package, w.first);
    // One millisecond short of 20 minutes, so the package is fetched and kept but not installed.
    w.idle = 1'199'999;
    UpdateRun run = w.start();
    update_cycle(*w.app, w.env, run);
    const UpdateState kept = w.on_disk();
    ASSERT_TRUE(kept.pending);
    EXPECT_EQ(kept.pending->version, "1.0.44");
    EXPECT_EQ(kept.pending->tries, 0u);
    EXPECT_EQ(kept.pending->json["url"], package_url("1.0.44"));
    EXPECT_EQ(minisignfix::slurp(w.paths.package), package);
    EXPECT_TRUE(w.installed.empty());

    w.log.clear();
    w.idle = 1'200'000;
    update_cycle(*w.app, w.env, run);
    // The waiting version is asked for once more before it goes in, but not downloaded again. The
    // attempt is on disk as 1 when the installer runs, and the relaunch comes after it.
    EXPECT_EQ(w.log, (std::vector<std::string>{"sleep 60000", "check", "sleep 1500", "install tries=1", "relaunch"}));
    EXPECT_EQ(w.installed, std::vector<std::string>{package});
}

TEST(UpdateThread, APackageSignedWithTheSecondKeyIsVerifiedWithIt) {
    World w;
    ASSERT_TRUE(w.keys_made());
    // The same path as with the first key, through the download and the install, with a signature
    // that just the second built-in key can verify.
    w.offer("1.0.44", "second's package", w.second);
    UpdateRun run = w.start();
    update_cycle(*w.app, w.env, run);
    ASSERT_TRUE(w.on_disk().pending);
    w.idle = 1'200'000;
    update_cycle(*w.app, w.env, run);
    EXPECT_EQ(w.installed, std::vector<std::string>{"second's package"});
}

TEST(UpdateThread, APackageWithABadSignatureIsNeverKeptAndBacksOff) {
    World w;
    ASSERT_TRUE(w.keys_made());
    // The host serves other bytes than were signed. The user is idle long enough, so the signature
    // is what keeps the package from being installed.
    w.offer("1.0.44", "signed bytes", w.first, "other bytes");
    w.idle = 1'200'000;
    UpdateRun run = w.start();
    update_cycle(*w.app, w.env, run);
    UpdateState s = w.on_disk();
    EXPECT_FALSE(s.pending);
    EXPECT_FALSE(std::filesystem::exists(w.paths.package));
    EXPECT_EQ(s.download_fails, 1u);
    // The back-off is kept by moving last_check into the past: the ordinary 21600 s rule then
    // comes due in 1800 s, because last_check is set 19800 s before now.
    EXPECT_EQ(s.last_check + kCheckInterval, w.wall_ms / 1000 + 1800);
    // Two more failures in a row: the next check comes 7200 s after the third.
    w.run_until(run, 75 + 1800 + 3600 + 1);
    s = w.on_disk();
    EXPECT_EQ(s.download_fails, 3u);
    // The wait doubles with each failure in a row: 1800 s after the first, 3600 after the second
    // and 7200 after the third.
    EXPECT_EQ(w.checks_at, (std::vector<uint64_t>{75, 75 + 1800, 75 + 1800 + 3600}));
    EXPECT_EQ(s.last_check + kCheckInterval, kStart + 75 + 1800 + 3600 + 7200);
    EXPECT_TRUE(w.installed.empty());
}

TEST(UpdateThread, OffersThatAreRefusedBeforeTheDownload) {
    World w;
    ASSERT_TRUE(w.keys_made());
    minisignfix::Key stranger;
    ASSERT_TRUE(stranger.made);
    struct Case {
        const char* what;
        std::function<void()> set_up;
    };
    const Case cases[] = {
        {"a key that is not built in", [&] { w.offer("1.0.44", "p", stranger); }},
        {"a download address off the allowed hosts",
         [&] {
             w.offer("1.0.44", "p", w.first);
             // Starts from a properly signed offer and changes the address alone, so the host is
             // the one thing wrong with it.
             auto m = nlohmann::json::parse(w.feed->pieces[0]);
             m["url"] = "https://evil.example/Wendlefox_1.0.44_linux-x86_64.tar.gz";
             w.feed = body(200, m.dump());
         }},
        {"a name without an allowed prefix", [&] { w.offer_signed_as("1.0.44", "Other_1.0.44_linux-x86_64.tar.gz"); }},
        {"another processor's package", [&] { w.offer_signed_as("1.0.44", "Wendlefox_1.0.44_linux-aarch64.tar.gz"); }},
        {"another system's package", [&] { w.offer_signed_as("1.0.44", "Mossbright_1.0.44_windows-x86_64.zip"); }},
        {"a name that names no platform", [&] { w.offer_signed_as("1.0.44", "Wendlefox_1.0.44_linux.tar.gz"); }},
    };
    for (const Case& c : cases) {
        c.set_up();
        UpdateState state;
        // Called directly, without the thread's waits. The state is new for each case, so a
        // refusal does not influence the next one.
        check_and_download_update(w.env, w.paths, state, 5, false);
        EXPECT_FALSE(state.pending) << c.what;
        // A refused offer is no failed download, so it brings no back-off and the usual interval
        // stays.
        EXPECT_EQ(state.download_fails, 0u) << c.what;
        EXPECT_EQ(w.count("download"), 0u) << c.what;
    }
}

// A program that runs from a folder it could not replace fetches no package at any check, says why
// once for each version offered, and keeps running as it is.
TEST(UpdateThread, AnOfferThatCannotBeInstalledWhereTheProgramRunsIsNeverDownloaded) {
    World w;
    ASSERT_TRUE(w.keys_made());
    w.offer("1.0.44", "p", w.first);
    // A copy keeps the installer, client and processor of the World; can_install is all that
    // changes.
    auto platform = std::make_shared<updater::Platform>(*w.env.platform);
    platform->can_install = [] { return updater::Status(std::unexpected("the folder holds thesis.odt")); };
    w.env.platform = platform;
    w.idle = 1'200'000;
    testing::internal::CaptureStderr();
    UpdateRun run = w.start();
    // Covers the checks at 75 s and after one and two intervals, all offered 1.0.44. The two after
    // it see 1.0.45, which makes five.
    w.run_until(run, 75 + 2 * kCheckInterval + 1);
    w.offer("1.0.45", "p", w.first);
    w.run_until(run, 75 + 4 * kCheckInterval + 1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(w.count("check"), 5u);
    EXPECT_EQ(w.count("download"), 0u);
    const UpdateState s = w.on_disk();
    EXPECT_FALSE(s.pending);
    EXPECT_EQ(s.download_fails, 0u);
    EXPECT_TRUE(w.installed.empty());
    // Counts how often the line was said. Three checks refused 1.0.44 and two 1.0.45, yet each
    // line may appear once.
    const auto times = [&](const std::string& line) {
        size_t n = 0;
        for (size_t at = said.find(line); at != std::string::npos; at = said.find(line, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(times("update: 1.0.44 not downloaded: the folder holds thesis.odt\n"), 1u) << said;
    EXPECT_EQ(times("update: 1.0.45 not downloaded: the folder holds thesis.odt\n"), 1u) << said;
}

// The running version is 1.0.43: a release the feed offers is taken when its signed name is for
// this platform, an older one too.
TEST(UpdateThread, AnOfferForThisPlatformIsKeptAnOlderOneToo) {
    // Capitals do not matter in the signed name, and neither does its ending: .tar.xz is taken,
    // and so is a name without one.
    for (const char* name : {"Wendlefox_1.0.40_linux-x86_64.tar.gz", "MOSSBRIGHT_1.0.40_Linux-X86_64.tar.xz",
                             "Wendlefox_1.0.40_linux-x86_64"}) {
        World w;
        ASSERT_TRUE(w.keys_made());
        w.offer_signed_as("1.0.40", name);
        UpdateState state;
        check_and_download_update(w.env, w.paths, state, 5, false);
        ASSERT_TRUE(state.pending) << name;
        EXPECT_EQ(state.pending->version, "1.0.40");
    }
}

TEST(UpdateThread, AGivenUpVersionIsSkippedForThreeDays) {
    struct Case {
        int64_t ago;
        bool downloaded;
    };
    // Three days are 259200 s: at exactly that age the version is taken again, one second earlier
    // it is not. An age of -1 means it was given up in the future, after a clock change, and does
    // not hold it back.
    for (const Case c : {Case{259199, false}, Case{259200, true}, Case{0, false}, Case{-1, true}}) {
        World w;
        ASSERT_TRUE(w.keys_made());
        w.offer("1.0.44", "p", w.first);
        UpdateState state;
        state.gave_up = {"1.0.44", uint64_t(int64_t(kStart) - c.ago)};
        check_and_download_update(w.env, w.paths, state, 5, false);
        EXPECT_EQ(w.count("download"), c.downloaded ? 1u : 0u) << c.ago;
        EXPECT_EQ(bool(state.pending), c.downloaded) << c.ago;
    }
}

TEST(UpdateThread, AWaitingPackageIsSkippedAndDroppedOnceWithdrawn) {
    World w;
    ASSERT_TRUE(w.keys_made());
    w.offer("1.0.44", "p", w.first);
    UpdateState state;
    check_and_download_update(w.env, w.paths, state, 5, false);
    ASSERT_TRUE(state.pending);
    // The offered version is the one that waits, so the answer changes nothing and the package is
    // not fetched twice.
    check_and_download_update(w.env, w.paths, state, 5, false);
    EXPECT_EQ(w.count("download"), 1u);
    // An answer without an offer withdraws the waiting version: the package file and its entry in
    // the state both go.
    w.nothing_offered();
    check_and_download_update(w.env, w.paths, state, 5, false);
    EXPECT_FALSE(state.pending);
    EXPECT_FALSE(std::filesystem::exists(w.paths.package));
    EXPECT_FALSE(w.on_disk().pending);
}

// ---- The install ----

namespace {

// A world in which 1.0.44 was downloaded and waits.
struct Waiting : World {
    // The state in memory that the install works on. The tests compare it with what the install
    // saved to disk.
    UpdateState state;
    Waiting() {
        offer("1.0.44", "package", first);
        check_and_download_update(env, paths, state, 5, false);
        EXPECT_TRUE(state.pending);
        // One counted start, so that the tests can see the install take it off again.
        state.boot_starts = 1;
        // The download above logged a check and a download. Cleared, the log holds what the
        // install does and nothing before it.
        log.clear();
    }
    void install(bool crash_loop = false) { install_pending_update(*app, env, paths, state, 5, crash_loop); }
};

}  // namespace

TEST(UpdateInstall, AFailedReCheckDoesNotStopTheInstall) {
    Waiting w;
    ASSERT_TRUE(w.keys_made());
    // No answer is not a withdrawal: the package was verified when it was fetched, so a host that
    // is down does not hold it back.
    w.feed.reset();
    w.install();
    EXPECT_EQ(w.log, (std::vector<std::string>{"check", "sleep 1500", "install tries=1", "relaunch"}));
    // The start that ends in the relaunch is taken off the count. Otherwise an ordinary update
    // would look like a program that died early.
    EXPECT_EQ(w.on_disk().boot_starts, 0u);
}

TEST(UpdateInstall, AfterACrashLoopStartNoPauseAndTheReCheckCarriesBad) {
    Waiting w;
    ASSERT_TRUE(w.keys_made());
    w.install(true);
    EXPECT_EQ(w.log, (std::vector<std::string>{"check", "install tries=1", "relaunch"}));
    EXPECT_TRUE(w.feed_urls.back().find("&bad=1&") != std::string::npos);
}

TEST(UpdateInstall, WithdrawnReplacedCorruptedOrGivenUpPackagesAreDroppedUninstalled) {
    struct Case {
        const char* what;
        std::function<void(Waiting&)> set_up;
        bool gives_up;
    };
    // The corrupted file is as long as the right one, "packagf" for "package", so a look at its
    // size would not find it. The last case has used up its tries before the install is called.
    const Case cases[] = {
        {"withdrawn", [](Waiting& w) { w.nothing_offered(); }, false},
        {"another version offered", [](Waiting& w) { w.offer("1.0.45", "newer", w.first); }, false},
        {"corrupted on disk", [](Waiting& w) { w.tmp.write("data/update.pkg", "packagf"); }, false},
        {"missing on disk", [](Waiting& w) { std::filesystem::remove(w.paths.package); }, false},
        {"a link to the package",
         [](Waiting& w) {
             // The linked file holds the right bytes with a valid signature, so the package is
             // dropped for being a link.
             const auto elsewhere = w.tmp.path / "elsewhere.pkg";
             std::filesystem::rename(w.paths.package, elsewhere);
             std::filesystem::create_symlink(elsewhere, w.paths.package);
         },
         false},
        {"three tries", [](Waiting& w) { w.state.pending->tries = 3; }, true},
    };
    for (const Case& c : cases) {
        Waiting w;
        ASSERT_TRUE(w.keys_made());
        c.set_up(w);
        w.install();
        EXPECT_TRUE(w.installed.empty()) << c.what;
        const UpdateState s = w.on_disk();
        EXPECT_FALSE(s.pending) << c.what;
        EXPECT_FALSE(std::filesystem::exists(w.paths.package)) << c.what;
        // Running out of tries is what puts a version on the given-up record. The other cases
        // leave it empty, so the same version may be fetched again.
        EXPECT_EQ(s.gave_up.version, c.gives_up ? "1.0.44" : "") << c.what;
        if (c.gives_up) {
            EXPECT_EQ(s.gave_up.at, kStart);
        }
    }
}

// A failed install keeps the package for another try. The attempt was counted beforehand, so the
// tries run out even when no install succeeds.
TEST(UpdateInstall, AFailedInstallStaysPendingWithItsAttemptCounted) {
    Waiting w;
    ASSERT_TRUE(w.keys_made());
    w.install_result = std::unexpected("tar failed");
    w.install();
    EXPECT_EQ(w.installed.size(), 1u);
    EXPECT_EQ(w.count("relaunch"), 0u);
    UpdateState s = w.on_disk();
    ASSERT_TRUE(s.pending);
    EXPECT_EQ(s.pending->tries, 1u);
    EXPECT_EQ(s.boot_starts, 0u);
    w.install();
    w.install();
    EXPECT_EQ(w.on_disk().pending->tries, 3u);
    EXPECT_EQ(w.on_disk().boot_starts, 0u);  // not below 0
    // Three tries are on record now, so this call drops the package without running the installer,
    // which stays at three installs.
    w.install();  // the fourth call gives the version up
    EXPECT_EQ(w.installed.size(), 3u);
    EXPECT_EQ(w.on_disk().gave_up.version, "1.0.44");
}

TEST(UpdateInstall, NoInstallWhenTheAttemptCannotBeCountedOnDisk) {
    Waiting w;
    ASSERT_TRUE(w.keys_made());
    std::filesystem::remove(w.paths.state);
    // A folder with something in it cannot be replaced by renaming a file over it, so the state
    // cannot be saved.
    std::filesystem::create_directories(w.paths.state / "blocked");  // updates.json cannot be replaced
    w.install();
    // An attempt that is not on disk could be repeated without end at later starts, so the
    // installer is not run. The package stays.
    EXPECT_TRUE(w.installed.empty());
    EXPECT_EQ(w.count("relaunch"), 0u);
    EXPECT_TRUE(std::filesystem::exists(w.paths.package));
}

TEST(UpdateInstall, APackageLeftByAnEarlierRunIsInstalledAtStartWithoutIdleTime) {
    Waiting w;
    ASSERT_TRUE(w.keys_made());
    // With an unknown idle time a cycle would not install, so the install below comes from the
    // start.
    w.idle.reset();
    ASSERT_TRUE(save_update_state(w.paths.state, w.state));
    // No cycle is run: update_start installs by itself what it finds waiting, which is why the log
    // has no 75 s sleep.
    w.start();
    EXPECT_EQ(w.log, (std::vector<std::string>{"check", "sleep 1500", "install tries=1", "relaunch"}));
}

TEST(UpdateThread, NoAppDataFolderMeansNoUpdates) {
    World w;
    {
        std::lock_guard lock(w.app->mutex());
        // The path leads through a plain file, so the folder cannot be made there.
        w.app->data_dir = w.tmp.write("file", "x") / "data";
    }
    EXPECT_FALSE(update_start(*w.app, w.env));
}

// A link of either kind planted at the package's temporary name is replaced, not written through.
TEST(UpdateThread, AKeptPackageIsNeverWrittenThroughALinkAtItsTemporaryName) {
    TempDir dir;
    const auto outside = dir.write("outside/notes.txt", "mine");
    const auto package = dir.path / "data" / "update.pkg";
    std::filesystem::create_directories(package.parent_path());
    const auto tmp = dir.path / "data" / "update.pkg.tmp";
    for (bool hard : {false, true}) {
        SCOPED_TRACE(hard ? "hard link" : "symbolic link");
        // A hard link is no link to a check of the file's type, yet opening it for writing would
        // empty the file it shares. The name itself has to be removed and made new.
        if (hard) std::filesystem::create_hard_link(outside, tmp);
        else std::filesystem::create_symlink(outside, tmp);
        ASSERT_TRUE(keep_update_package(package, "the package"));
        EXPECT_EQ(minisignfix::slurp(outside), "mine");
        EXPECT_EQ(minisignfix::slurp(package), "the package");
        // The name must also be free for the next round, which makes the hard link there.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(tmp)));
    }
}

// What an install cut short left is settled before anything else at a start: an install whose new
// program never came up is undone and the old program started in place of this process, which is
// no program of that folder; an install whose watch still runs is left to it, and no package goes in
// meanwhile.
TEST(UpdateThread, AStartSettlesWhatAnEarlierInstallLeftBeforeItInstalls) {
    for (const bool watch_lives : {false, true}) {
        World w;
        ASSERT_TRUE(w.keys_made());
        // The installed folder holds the new program B and the staging folder the old one, A. The
        // folder ending in stale1 is named by no record.
        const auto apps = w.tmp.path / "apps", folder = apps / "Mossbright", staging = apps / ".Mossbright.update-x1b2c3";
        w.tmp.write("apps/Mossbright/wendlefox", "B");
        w.tmp.write("apps/.Mossbright.update-x1b2c3/Mossbright/wendlefox", "A");
        w.tmp.write("apps/.Mossbright.update-stale1/Mossbright/wendlefox", "half");
        // This process is certainly alive, so its id plays a watch that still runs; 0 is no watch.
        const InstallRecord record{InstallStage::Swapped, folder, staging, staging / "Mossbright", folder_id(folder),
                                   watch_lives ? int64_t(::getpid()) : 0};
        ASSERT_TRUE(save_install_record(w.paths.record, record));
        w.env.installed = folder / "wendlefox";
        w.offer("1.0.44", "p", w.first);
        // A package waits too, so a start that did not settle the earlier install first would put
        // it in.
        UpdateState waiting;
        check_and_download_update(w.env, w.paths, waiting, 5, false);
        ASSERT_TRUE(waiting.pending);

        auto run = update_start(*w.app, w.env);
        // With a living watch the thread starts, B stays and the record is kept. Without one, A is
        // put back, the staging folder and the record go, and a relaunch takes the place of the
        // run.
        EXPECT_EQ(bool(run), watch_lives) << watch_lives;
        EXPECT_EQ(w.count("relaunch"), watch_lives ? 0u : 1u) << watch_lives;
        EXPECT_TRUE(w.installed.empty()) << watch_lives;
        EXPECT_EQ(minisignfix::slurp(folder / "wendlefox"), watch_lives ? "B" : "A") << watch_lives;
        EXPECT_EQ(std::filesystem::exists(staging), watch_lives) << watch_lives;
        // A staging folder that the record does not name goes in both cases; the watch needs just
        // its own.
        EXPECT_FALSE(std::filesystem::exists(apps / ".Mossbright.update-stale1")) << watch_lives;
        EXPECT_EQ(load_install_record(w.paths.record).has_value(), watch_lives) << watch_lives;
    }
}

// ---- Without a watch ----

namespace {

// A process standing for a program: it waits until it is ended, at the latest with this.
struct Process {
    // Declared before pid and so read before the fork: the child gets its parent's id with the
    // copied memory and can compare it later.
    pid_t parent = ::getpid();
    pid_t pid = ::fork();
    Process() {
        if (pid != 0) return;
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // and with the test, should it end first
        // The parent may have ended before the signal above was asked for, and then none would
        // come. Another parent id shows this, and the child leaves by itself.
        if (::getppid() != parent) ::_exit(0);
        // The child stays here until it is killed. If it returned, it would run the rest of the
        // test a second time.
        for (;;) ::pause();
    }
    ~Process() { end(); }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    // Killed and reaped.
    void end() {
        // Makes a second call harmless after end() has set pid to 0. It also covers a failed fork:
        // kill with -1 would signal every process the user may signal.
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        // Waiting takes the ended child off the process table; a signal that interrupts the wait
        // starts it again.
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
        pid = 0;
    }
};

// An install of B over A as the hand-over leaves it: the installed folder holds B, the staging
// folder A, and the record names the old program, which handed the lock over.
struct HandedOver : World {
    // The base is built first, so tmp exists when these paths are formed.
    std::filesystem::path folder = tmp.path / "apps/Mossbright", staging = tmp.path / "apps/.Mossbright.update-x1b2c3";
    Process old_program;
    InstallRecord record;
    HandedOver() {
        tmp.write("apps/Mossbright/wendlefox", "B");
        tmp.write("apps/.Mossbright.update-x1b2c3/Mossbright/wendlefox", "A");
        // folder_id is asked for after the program was written, since the folder has to exist by
        // then.
        record = {InstallStage::Swapped, folder, staging, staging / "Mossbright", folder_id(folder), old_program.pid};
        EXPECT_TRUE(save_install_record(paths.record, record));
        env.installed = folder / "wendlefox";
    }
    std::string installed_program() const { return minisignfix::slurp(folder / "wendlefox"); }
};

const auto kNoWatch = [] { return StartedProcess(std::unexpected("no process can be made")); };

}  // namespace

// When no watch can be started, or the record cannot name it, nothing counts the install as up: the
// old program is kept beside the new one, and the new one ending before it is up (killed here) puts
// the old program back at the next start, which then starts it.
TEST(UpdateInstall, WithoutAWatchTheOldProgramIsKeptAndPutBackWhenTheNewOneEndsBeforeItIsUp) {
    struct Case {
        const char* what;
        bool record_saved;  // the record can still be written
    };
    for (const Case c : {Case{"the watch cannot start", true}, Case{"its record cannot be saved", false}}) {
        SCOPED_TRACE(c.what);
        HandedOver w;
        ASSERT_TRUE(w.keys_made());
        Process new_program;
        // Filled in just the second case, where a watch does start but cannot be recorded.
        std::optional<Process> watch;
        const auto start_watch = [&] {
            if (c.record_saved) return kNoWatch();
            // A folder at the record's temporary name makes saving fail while the record already
            // on disk stays readable.
            std::filesystem::create_directories(w.paths.record.string() + ".tmp");  // no record can be written
            return StartedProcess(watch.emplace().pid);
        };
        EXPECT_FALSE(leave_install_watch(w.paths.record, w.record, new_program.pid, start_watch));
        if (watch) {
            // Killed: it ends within the deadline.
            for (int i = 0; i < 1000 && process_alive(watch->pid); ++i) ::usleep(10'000);
            // The wait above lasts at most 1000 times 10 ms, which is ten seconds. No record names
            // this watch, so it has to be ended here.
            EXPECT_FALSE(process_alive(watch->pid)) << "an unnamed watch is left running";
        }
        // The old program is kept, and the record says the install is not up.
        EXPECT_EQ(minisignfix::slurp(w.staging / "Mossbright/wendlefox"), "A");
        auto record = load_install_record(w.paths.record);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->stage, InstallStage::Swapped);
        // When the record can be saved, the new program takes the watch's place in it. When it
        // cannot, the record on disk still names the old program.
        EXPECT_EQ(record->watcher, c.record_saved ? new_program.pid : w.old_program.pid);
        w.old_program.end();  // it ends once it has handed over

        // In the other case the record names the old program, which has just ended, so a start
        // would already undo the install.
        if (c.record_saved) {
            // A start while the new program lives leaves its install alone.
            EXPECT_TRUE(update_start(*w.app, w.env));
            EXPECT_EQ(w.count("relaunch"), 0u);
            EXPECT_EQ(w.installed_program(), "B");
            EXPECT_TRUE(std::filesystem::exists(w.staging));
        }
        new_program.end();  // killed before it is up
        // The process named in the record is gone and the stage is still Swapped, so the start
        // puts A back, relaunches and gives no run.
        EXPECT_FALSE(update_start(*w.app, w.env));
        EXPECT_EQ(w.count("relaunch"), 1u);
        EXPECT_EQ(w.installed_program(), "A");
        EXPECT_FALSE(std::filesystem::exists(w.staging));
        EXPECT_FALSE(load_install_record(w.paths.record));
    }
}

// Without a watch the new program still comes up: once it has held the lock for 30 s and its main
// loop answers, the old program goes.
TEST(UpdateInstall, WithoutAWatchTheNewProgramStillRemovesTheOldOneOnceUp) {
    HandedOver w;
    ASSERT_TRUE(w.keys_made());
    // This process is the new program: the installed executable is its own.
    std::filesystem::remove(w.folder / "wendlefox");
    // A link to this test's own executable in the installed place lets the test process pass for
    // the new program.
    std::filesystem::create_symlink(std::filesystem::read_symlink("/proc/self/exe"), w.folder / "wendlefox");
    w.env.main_loop_answers = [] { return true; };
    // With no watch, the record names this process, so the start below finds itself in it and
    // finishes the install on its own.
    EXPECT_FALSE(leave_install_watch(w.paths.record, w.record, ::getpid(), kNoWatch));
    w.old_program.end();
    EXPECT_TRUE(std::filesystem::exists(w.staging));

    EXPECT_TRUE(update_start(*w.app, w.env));
    EXPECT_EQ(w.count("relaunch"), 0u);
    // The wait for kUpAfter is the first thing logged, before the old program is removed. On the
    // fake clock it takes no real time.
    EXPECT_EQ(w.log.front(), "sleep " + std::to_string(std::chrono::milliseconds(kUpAfter).count()));
    EXPECT_FALSE(std::filesystem::exists(w.staging));
    EXPECT_FALSE(load_install_record(w.paths.record));
    // Removing the staging folder left the installed place alone: it still leads to the program
    // that runs.
    EXPECT_TRUE(runs_installed(w.env.installed));
}
