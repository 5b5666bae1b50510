// One running copy: the running lock and the relaunched copy's wait, on an injected clock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app_support.h"
#include "one_copy.h"

using namespace wf;
using namespace std::chrono_literals;

namespace {

struct FakeClock {
    std::chrono::steady_clock::time_point start{std::chrono::hours(1000)};
    std::chrono::milliseconds elapsed{0};
    int sleeps = 0;
    std::function<void()> on_sleep = nullptr;

    WaitClock clock() {
        return {[this] { return start + elapsed; },
                [this](std::chrono::milliseconds d) {
                    elapsed += d;
                    ++sleeps;
                    if (on_sleep) on_sleep();
                }};
    }
};

// Holds the lock as another copy would (flock locks belong to the open file, not the process).
struct OtherCopy {
    int fd = -1;
    explicit OtherCopy(const std::filesystem::path& dir) {
        std::filesystem::create_directories(dir);
        fd = ::open((dir / "running.lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    }
    void end() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    ~OtherCopy() { end(); }
};

}  // namespace

TEST(OneCopy, RelaunchedCopyWaitsTwentySecondsThenLeaves) {
    TempDir dir_tmp;
    auto dir = dir_tmp.path;
    OtherCopy other(dir);
    FakeClock fake;
    auto lock = take_running_lock(dir, true, fake.clock());
    EXPECT_EQ(lock.state, RunningLock::State::Leave);
    EXPECT_EQ(fake.elapsed, 20s);
    EXPECT_EQ(fake.sleeps, 200);
    EXPECT_LT(lock.file.fd(), 0);
}

TEST(OneCopy, RelaunchedCopyTakesOverWhenTheOldOneEnds) {
    TempDir dir_tmp;
    auto dir = dir_tmp.path;
    OtherCopy other(dir);
    FakeClock fake;
    fake.on_sleep = [&] {
        if (fake.elapsed == 4700ms) other.end();
    };
    auto lock = take_running_lock(dir, true, fake.clock());
    ASSERT_EQ(lock.state, RunningLock::State::Holding);
    EXPECT_EQ(fake.elapsed, 4700ms);
    // A copy it starts must not inherit the lock.
    EXPECT_TRUE(::fcntl(lock.file.fd(), F_GETFD) & FD_CLOEXEC);
    // Held: a third copy started by hand leaves at once.
    FakeClock third;
    EXPECT_EQ(take_running_lock(dir, false, third.clock()).state, RunningLock::State::Leave);
    EXPECT_EQ(third.sleeps, 0);
}

TEST(OneCopy, SecondCopyLeavesAtItsFirstRefusal) {
    TempDir dir_tmp;
    auto dir = dir_tmp.path;
    OtherCopy other(dir);
    FakeClock fake;
    EXPECT_EQ(take_running_lock(dir, false, fake.clock()).state, RunningLock::State::Leave);
    EXPECT_EQ(fake.sleeps, 0);
}

TEST(OneCopy, LeftoverFileOrUnusableFolder) {
    TempDir dir_tmp;
    auto dir = dir_tmp.path;
    FakeClock fake;
    {
        OtherCopy crashed(dir);  // its lock ends with it; the file stays
    }
    ASSERT_TRUE(std::filesystem::exists(dir / "running.lock"));
    EXPECT_EQ(take_running_lock(dir, false, fake.clock()).state, RunningLock::State::Holding);

    TempDir odd_tmp;

    auto odd = odd_tmp.path;
    std::filesystem::create_directories(odd / "running.lock");
    EXPECT_EQ(take_running_lock(odd, false, fake.clock()).state, RunningLock::State::Unprotected);
    EXPECT_EQ(take_running_lock(std::nullopt, true, fake.clock()).state, RunningLock::State::Unprotected);
    EXPECT_EQ(fake.sleeps, 0);
}

TEST(OneCopy, HandoffEnvironmentReplacesTheVariable) {
    std::string a = "PATH=/bin", b = "WENDLEFOX_HANDOFF=", c = "wendlefox_handoff=x", d = "HOME=/root";
    char* env[] = {a.data(), b.data(), c.data(), d.data(), nullptr};
    EXPECT_EQ(handoff_environment(env),
              (std::vector<std::string>{"PATH=/bin", "wendlefox_handoff=x", "HOME=/root", "WENDLEFOX_HANDOFF=1"}));
}

// The bus the old copy started ends with it; the desktop's own bus is handed on.
TEST(OneCopy, HandoffEnvironmentLeavesOutTheBusThatEndsWithThisCopy) {
    struct Case {
        std::vector<std::string> given, kept;
    } cases[] = {
        {{"DBUS_SESSION_BUS_ADDRESS=unix:path=/tmp/own", "WENDLEFOX_OWN_BUS=unix:path=/tmp/own", "HOME=/h"},
         {"HOME=/h"}},
        {{"DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1/bus", "HOME=/h"},
         {"DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1/bus", "HOME=/h"}},
        // A bus the desktop gave after ours was started is not ours to drop.
        {{"DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1/bus", "WENDLEFOX_OWN_BUS=unix:path=/tmp/own"},
         {"DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1/bus"}},
    };
    for (auto& c : cases) {
        std::vector<char*> env;
        for (auto& e : c.given) env.push_back(e.data());
        env.push_back(nullptr);
        c.kept.push_back("WENDLEFOX_HANDOFF=1");
        EXPECT_EQ(handoff_environment(env.data()), c.kept) << c.given[0];
    }
}

namespace {

// A stand-in for the updated program, written as a shell script.
std::filesystem::path script(const TempDir& tmp, const std::string& name, const std::string& body) {
    const auto path = tmp.write(name, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

// Whether this process's own lock (another open file of it) holds the file.
bool held(const std::filesystem::path& lock_file) {
    const int fd = ::open(lock_file.c_str(), O_RDONLY | O_CLOEXEC);
    const bool refused = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return refused;
}

}  // namespace

// The old copy counts the new one as started only once it holds the running lock; otherwise it has
// the lock back and says why.
TEST(OneCopy, HandOverEndsWhenTheNewCopyHoldsTheLockOrFailsWithTheLockTakenBack) {
    TempDir tmp;
    const auto lock_file = tmp.path / "running.lock";
    RunningLock mine = take_running_lock(tmp.path, false, system_wait_clock());
    ASSERT_EQ(mine.state, RunningLock::State::Holding);

    const auto quits = script(tmp, "quits", "exit 3");
    auto ended = hand_over(mine.file.fd(), lock_file, quits, system_wait_clock(), 60s);
    ASSERT_FALSE(ended);
    EXPECT_NE(ended.error().find("exit code 3"), std::string::npos) << ended.error();
    EXPECT_TRUE(held(lock_file));

    // Never takes the lock: ended once the wait is over (on a clock that does not wait).
    FakeClock fake;
    const auto idles = script(tmp, "idles", "exec sleep 60");
    auto late = hand_over(mine.file.fd(), lock_file, idles, fake.clock(), 1s);
    ASSERT_FALSE(late);
    EXPECT_NE(late.error().find("did not take over"), std::string::npos) << late.error();
    EXPECT_TRUE(held(lock_file));

    auto missing = hand_over(mine.file.fd(), lock_file, tmp.path / "nothing", system_wait_clock(), 60s);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(held(lock_file));

    // (the lock is taken on the script's own descriptor, so the one process killed below holds it
    // and leaves nothing behind that keeps the test's output open)
    const auto takes = script(tmp, "takes",
                              "[ \"$WENDLEFOX_HANDOFF\" = 1 ] || exit 4\nexec 9>>'" + lock_file.string() +
                                  "'\nflock -x 9\nexec sleep 60");
    auto taken = hand_over(mine.file.fd(), lock_file, takes, system_wait_clock(), 60s);
    ASSERT_TRUE(taken) << taken.error();
    EXPECT_EQ(::flock(mine.file.fd(), LOCK_EX | LOCK_NB), -1) << "the new copy holds the lock";
    ::kill(*taken, SIGKILL);
    ::waitpid(*taken, nullptr, 0);

    EXPECT_FALSE(hand_over(-1, lock_file, takes, system_wait_clock(), 60s)) << "no lock to hand over";
}
