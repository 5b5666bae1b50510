// Writing state files whole.
#include "state_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <fstream>
#include <sstream>

#include "temp_dir.h"

using namespace wf;

namespace {

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty text, so a
// match with a non-empty one also shows that the file is there.
std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST(StateFile, WritesWholeMakesTheFolderAndLeavesNoTemporary) {
    TempDir dir;
    const auto target = dir.path / "data" / "bar-place.json";
    ASSERT_TRUE(write_file_whole(target, R"({"x":1.0,"y":2.0})"));
    EXPECT_EQ(slurp(target), R"({"x":1.0,"y":2.0})");
    // The second text is shorter than the first: written over the old bytes without cutting them
    // off, 2 new bytes would be followed by the other 15 of the old 17.
    ASSERT_TRUE(write_file_whole(target, "{}"));
    EXPECT_EQ(slurp(target), "{}");
    EXPECT_FALSE(std::filesystem::exists(dir.path / "data" / "bar-place.json.tmp"));
}

TEST(StateFile, AFolderAtTheTemporaryFailsAndLeavesTheOldFile) {
    TempDir dir;
    const auto target = dir.write("stay-off.json", "old");
    // The folder at the temporary's name holds another one, so a plain remove, which takes an
    // empty folder, cannot clear the way.
    std::filesystem::create_directories(dir.path / "stay-off.json.tmp" / "inside");
    auto written = write_file_whole(target, "new");
    ASSERT_FALSE(written);
    EXPECT_FALSE(written.error().empty());
    EXPECT_EQ(slurp(target), "old");
    EXPECT_TRUE(std::filesystem::exists(dir.path / "stay-off.json.tmp" / "inside"));
}

TEST(StateFile, AFailedWriteRemovesTheTemporaryAndLeavesTheOldFile) {
    TempDir dir;
    const auto target = dir.write("list", "the old list");
    // A file size limit makes the write itself fail, after the temporary was made.
    struct sigaction ignore {}, before {};
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write return an error that the code under test can report.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &before), 0);
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit small = old_limit;
    // Lowering just the soft limit lets the test raise it again without privileges. Of the 22
    // bytes of the new list at most 4 fit.
    small.rlim_cur = 4;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    auto written = write_file_whole(target, "a much longer new list");
    // The limit and the handler hold for the whole process, so both are put back before the first
    // expectation, and later tests write under the usual limit.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    sigaction(SIGXFSZ, &before, nullptr);
    EXPECT_FALSE(written);
    EXPECT_EQ(slurp(target), "the old list");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir.path / "list.tmp")));
}

TEST(StateFile, ALinkAtTheTemporaryIsNotFollowed) {
    TempDir dir;
    const auto outside = dir.write("outside/precious", "keep me");
    const auto target = dir.path / "data" / "updates.json";
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::create_symlink(outside, dir.path / "data" / "updates.json.tmp");
    ASSERT_TRUE(write_file_whole(target, "fresh"));
    EXPECT_EQ(slurp(outside), "keep me");
    EXPECT_EQ(slurp(target), "fresh");
    // Reading follows links, so the text alone would also match if the link had been moved into
    // the target's place.
    EXPECT_FALSE(std::filesystem::is_symlink(target));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir.path / "data" / "updates.json.tmp")));

    // A dangling link is not followed into making a file either.
    std::filesystem::create_symlink(dir.path / "outside" / "made", dir.path / "data" / "updates.json.tmp");
    ASSERT_TRUE(write_file_whole(target, "again"));
    EXPECT_FALSE(std::filesystem::exists(dir.path / "outside" / "made"));
    EXPECT_EQ(slurp(target), "again");
}

TEST(StateFile, ReadsAPlainFileWholeWithinItsBoundAndNothingElse) {
    TempDir dir;
    const auto file = dir.write("update.pkg", "hello");
    std::filesystem::create_symlink(file, dir.path / "link");
    std::filesystem::create_directories(dir.path / "folder");
    struct Case {
        const char* name;
        std::filesystem::path at;
        uint64_t bound;
        std::optional<std::string> read;
    };
    const Case cases[] = {
        {"exactly the bound", file, 5, "hello"},
        {"one byte past it", file, 4, std::nullopt},
        {"a link to a plain file", dir.path / "link", 5, std::nullopt},
        {"a folder", dir.path / "folder", 5, std::nullopt},
        {"nothing there", dir.path / "missing", 5, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The callback gets the file's size and decides whether it is read: "hello" has 5 bytes,
        // so a bound of 5 takes it and 4 refuses it.
        EXPECT_EQ(read_plain_file<std::string>(c.at, [&](uint64_t n) { return n <= c.bound; }), c.read);
    }
    auto bytes = read_plain_file<std::vector<uint8_t>>(file, [](uint64_t n) { return n == 5; });
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "hello");
}
