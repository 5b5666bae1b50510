// What an install cut short leaves, settled at the next start or install: the record of each stage
// (as a kill at that moment leaves it), the staging folders beside the program, and the record of
// an install whose watch still runs, which is left alone.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "folder_install.h"
#include "fuzz_support.h"
#include "install_record.h"
#include "minisign_fixture.h"
#include "tar_fixture.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using wf::InstallRecord;
using wf::InstallStage;
using wf::Settled;

namespace {

std::string release_b() {
    std::vector<tarfix::Member> members = {tarfix::folder("Mossbright"),
                                           tarfix::file("Mossbright/wendlefox", "#!/bin/sh\necho B\n", 0755),
                                           tarfix::file("Mossbright/wendlefox.files", "wendlefox\nwendlefox.sums\n")};
    members.push_back(tarfix::sums(members));
    return tarfix::tar(members);
}

// The installed program A, and an install of B stopped where the record says.
struct Install {
    TempDir tmp;
    fs::path apps = tmp.path / "apps", folder = apps / "Mossbright", record_file = tmp.path / "data/install.json";

    Install() {
        tmp.write("apps/Mossbright/wendlefox", "#!/bin/sh\necho A\n");
        tmp.write("apps/Mossbright/wendlefox.files", "wendlefox\n");
        ::chmod((folder / "wendlefox").c_str(), 0755);
        fs::create_directories(record_file.parent_path());
    }
    std::string program() const { return minisignfix::slurp(folder / "wendlefox"); }
    std::set<std::string> beside() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(apps)) names.insert(e.path().filename().string());
        return names;
    }
    // Installs B, recording the unpack and stopping before the swap when `swap` is false.
    InstallRecord stop_at(InstallStage stage, bool swap, int64_t watcher = 0) {
        InstallRecord record;
        auto made = updater::install_folder(folder, "wendlefox", release_b(), [&](const updater::Swap& planned) {
            record = {InstallStage::Unpacked, planned.folder, planned.staging, planned.old, wf::folder_id(planned.old),
                      watcher};
            if (!swap) return std::expected<void, std::string>(std::unexpected("stopped"));
            return std::expected<void, std::string>{};
        });
        if (!swap) {
            // As a kill leaves it: the unpacked folder still there.
            EXPECT_FALSE(made);
            fs::create_directories(record.moved);
            tmp.write(record.moved.lexically_relative(tmp.path) / "wendlefox", "#!/bin/sh\necho B\n");
        } else {
            EXPECT_TRUE(made) << made.error();
        }
        record.stage = stage;
        EXPECT_TRUE(wf::save_install_record(record_file, record));
        return record;
    }
};

const std::set<std::string> kOnlyTheProgram = {"Mossbright"};
const auto kNoneAlive = [](int64_t) { return false; };

}  // namespace

TEST(InstallRecord, EachStageAKillCanLeaveIsFinishedOrUndoneAtTheNextStart) {
    struct Case {
        const char* what;
        InstallStage stage;
        bool swapped;
        Settled settled;
        const char* program;  // in the installed folder afterwards
    };
    const Case cases[] = {
        {"killed after the unpack", InstallStage::Unpacked, false, Settled::Clean, "#!/bin/sh\necho A\n"},
        {"killed between the swap and its record", InstallStage::Unpacked, true, Settled::SwappedBack, "#!/bin/sh\necho A\n"},
        {"killed in the hand-over: the new program never came up", InstallStage::Swapped, true, Settled::SwappedBack,
         "#!/bin/sh\necho A\n"},
        {"killed once the new program was up", InstallStage::Up, true, Settled::Clean, "#!/bin/sh\necho B\n"},
    };
    for (const Case& c : cases) {
        Install in;
        in.stop_at(c.stage, c.swapped);
        auto settled = wf::settle_install(in.record_file, in.folder, kNoneAlive);
        ASSERT_TRUE(settled) << c.what << ": " << settled.error();
        EXPECT_EQ(*settled, c.settled) << c.what;
        EXPECT_EQ(in.program(), c.program) << c.what;
        EXPECT_EQ(in.beside(), kOnlyTheProgram) << c.what;
        EXPECT_FALSE(fs::exists(in.record_file)) << c.what;
        EXPECT_EQ(*wf::settle_install(in.record_file, in.folder, kNoneAlive), Settled::Clean) << c.what << ": again";
    }
}

// The new program starting while the old one (or the watch it left) still watches the hand-over:
// nothing of that install is touched, and only the other staging folders go.
TEST(InstallRecord, AHandOverWhoseWatchLivesIsLeftAlone) {
    Install in;
    const InstallRecord record = in.stop_at(InstallStage::Swapped, true, 4242);
    in.tmp.write("apps/.Mossbright.update-old1/Mossbright/wendlefox", "stale");
    const auto alive = [](int64_t pid) { return pid == 4242; };
    auto settled = wf::settle_install(in.record_file, in.folder, alive);
    ASSERT_TRUE(settled) << settled.error();
    EXPECT_EQ(*settled, Settled::HandOver);
    EXPECT_EQ(in.program(), "#!/bin/sh\necho B\n");
    EXPECT_EQ(minisignfix::slurp(record.moved / "wendlefox"), "#!/bin/sh\necho A\n");
    EXPECT_EQ(in.beside(), (std::set<std::string>{"Mossbright", record.staging.filename().string()}));
    EXPECT_EQ(wf::load_install_record(in.record_file), record);
}

// Staging folders that interrupted installs left, read-only ones too, go at the next start; nothing
// else beside the program does.
TEST(InstallRecord, StagingFoldersNoInstallUsesAreRemoved) {
    Install in;
    in.tmp.write("apps/.Mossbright.update-a1b2c3/Mossbright/wendlefox", "half");
    in.tmp.write("apps/.Mossbright.update-d4e5f6/Mossbright/lib/x", "half");
    ::chmod((in.apps / ".Mossbright.update-d4e5f6/Mossbright/lib").c_str(), 0555);
    in.tmp.write("apps/Other/.Mossbright.update-inside", "not beside");
    in.tmp.write("apps/.Other.update-a1b2c3/f", "another program's");
    auto settled = wf::settle_install(in.record_file, in.folder, kNoneAlive);
    ASSERT_TRUE(settled) << settled.error();
    EXPECT_EQ(*settled, Settled::Clean);
    EXPECT_EQ(in.beside(), (std::set<std::string>{"Mossbright", "Other", ".Other.update-a1b2c3"}));
    EXPECT_EQ(in.program(), "#!/bin/sh\necho A\n");
}

// A record is taken only when its staging folder lies beside its installed folder, under the
// installer's name: no record makes a start remove anything else.
TEST(InstallRecord, ARecordNamingAFolderElsewhereIsNotTaken) {
    Install in;
    const InstallRecord good = in.stop_at(InstallStage::Up, true);
    in.tmp.write("keep/file", "mine");
    for (const fs::path& staging : {in.tmp.path / "keep", in.apps / "Mossbright", in.apps / ".Other.update-x"}) {
        InstallRecord bad = good;
        bad.staging = staging;
        bad.moved = staging / "Mossbright";
        ASSERT_TRUE(wf::save_install_record(in.record_file, bad));
        EXPECT_FALSE(wf::load_install_record(in.record_file)) << staging;
    }
    ASSERT_TRUE(wf::save_install_record(in.record_file, good));
    EXPECT_EQ(wf::load_install_record(in.record_file), good);
    (void)wf::settle_install(in.record_file, in.folder, kNoneAlive);
    EXPECT_EQ(minisignfix::slurp(in.tmp.path / "keep/file"), "mine");
}

TEST(InstallRecord, AnEndedProcessIsNotAlive) {
    EXPECT_TRUE(wf::process_alive(::getpid()));
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    // Ended, not yet reaped.
    for (int i = 0; i < 1000 && wf::process_alive(child); ++i) ::usleep(1000);
    EXPECT_FALSE(wf::process_alive(child));
    ::waitpid(child, nullptr, 0);
    EXPECT_FALSE(wf::process_alive(child));
    EXPECT_FALSE(wf::process_alive(0));
}
