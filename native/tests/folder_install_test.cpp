// The Linux installer: packages unpacked by libarchive, checked member by member, swapped in whole
// only over a folder that is the program's own, and the old program kept until the install is
// finished or undone.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "folder_install.h"
#include "fuzz_support.h"
#include "minisign_fixture.h"
#include "plain_user.h"
#include "small_disk.h"
#include "tar_fixture.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using tarfix::Member;

namespace {

// A release of the program: its folder "Mossbright" with the executable, a data file, the list and
// the sums (last).
std::vector<Member> release(const std::string& version, std::vector<Member> more = {},
                            const std::string& program = "") {
    // Tests rely on these positions: index 1 is the program, 2 the lib folder, 3 lib/data.txt, and
    // the sums come last. Moving a member means changing the tests that index, insert or rotate.
    std::vector<Member> members = {
        tarfix::folder("Mossbright"),
        tarfix::file("Mossbright/wendlefox", program.empty() ? "#!/bin/sh\necho " + version + "\n" : program, 0755),
        tarfix::folder("Mossbright/lib"), tarfix::file("Mossbright/lib/data.txt", version)};
    // Names are relative to the top folder, and the list does not name itself. The sums file is
    // named here although it is only made further down.
    std::string list = "wendlefox\nlib\nlib/data.txt\nwendlefox.sums\n";
    // Cuts the 11 characters of "Mossbright/", so "Mossbright/lib/current" is listed as
    // "lib/current". Each extra member must carry that prefix, as substr throws when the name is
    // shorter.
    for (const Member& m : more) list += m.name.substr(std::string("Mossbright/").size()) + "\n";
    members.push_back(tarfix::file("Mossbright/wendlefox.files", list));
    members.insert(members.end(), more.begin(), more.end());
    // Made from the members gathered so far, so it has to come last. Whatever a test pushes or
    // changes afterwards is in neither the list nor the sums.
    members.push_back(tarfix::sums(members));
    return members;
}

// The installed program, as a user unpacked it: <tmp>/apps/Mossbright.
struct Installed {
    TempDir tmp;
    fs::path apps = tmp.path / "apps";
    fs::path folder = apps / "Mossbright";
    fs::path outside = tmp.path / "outside";  // a file no package may touch

    Installed() {
        tmp.write("apps/Mossbright/wendlefox", "#!/bin/sh\necho A\n");
        tmp.write("apps/Mossbright/lib/data.txt", "A");
        // This list is what makes the folder count as the program's own. Without it, or with a
        // file beside it that it does not name, an install is refused.
        tmp.write("apps/Mossbright/wendlefox.files", "wendlefox\nlib\nlib/data.txt\n");
        ::chmod((folder / "wendlefox").c_str(), 0755);
        // Known content that the refused packages must leave alone; tests read it back and expect
        // "mine".
        tmp.write("outside", "mine");
    }
    std::map<std::string, std::string> tree() const { return fuzz::tree_of(folder); }
    // What lies beside the installed folder.
    std::set<std::string> beside() const {
        // A staging folder or an old program left behind would lie in apps and show up here as a
        // second name.
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(apps)) names.insert(e.path().filename().string());
        return names;
    }
    // Does the whole install: swap, then finish. An error from either step comes back as text.
    // Tests that look at the old program or undo the swap call install_folder themselves.
    std::expected<void, std::string> install(const std::string& package) const {
        auto swap = updater::install_folder(folder, "wendlefox", package);
        if (!swap) return std::unexpected(swap.error());
        return updater::finish_install(*swap);
    }
};

// What beside() must give once an install has been finished, undone or refused.
const std::set<std::string> kOnlyTheProgram = {"Mossbright"};

// Runs the body on a thread that meets file modes as any user but root does.
void as_plain_user(const std::function<void()>& body) {
    // The reduced rights end with the thread, so the test itself keeps its own and can still
    // change modes afterwards. The join makes the call wait, which lets the body capture the
    // test's locals by reference.
    std::thread([&] {
        // A failed ASSERT returns from the enclosing function only. Here that skips the body, so
        // it never runs with full rights; inside a body it leaves just that body, and the test
        // goes on after the call.
        ASSERT_TRUE(plainuser::drop_file_powers());
        body();
    }).join();
}

}  // namespace

TEST(FolderInstall, SwapsTheUnpackedFolderInWholeAndFinishesWithNothingLeftBeside) {
    Installed in;
    auto swap = updater::install_folder(in.folder, "wendlefox", tarfix::tar(release("B")));
    // After a good swap the new program is already in place and swap->old names the folder that
    // holds the previous one. The caller still owes either finish_install or undo_install.
    ASSERT_TRUE(swap) << swap.error();
    EXPECT_EQ(minisignfix::slurp(in.folder / "lib/data.txt"), "B");
    EXPECT_EQ(minisignfix::slurp(swap->old / "lib/data.txt"), "A") << "the old program waits until the install ends";
    // The mode in the archive must survive the unpack, or the new program could not be started.
    EXPECT_NE(fs::status(in.folder / "wendlefox").permissions() & fs::perms::owner_exec, fs::perms::none);
    ASSERT_TRUE(updater::finish_install(*swap));
    EXPECT_EQ(in.beside(), kOnlyTheProgram);
}

TEST(FolderInstall, UndoingPutsTheOldProgramBack) {
    Installed in;
    const auto before = in.tree();
    auto swap = updater::install_folder(in.folder, "wendlefox", tarfix::tar(release("B")));
    ASSERT_TRUE(swap) << swap.error();
    // Undoing must restore the old tree exactly and also clear away the new one, which beside()
    // would otherwise show.
    ASSERT_TRUE(updater::undo_install(*swap));
    EXPECT_EQ(in.tree(), before);
    EXPECT_EQ(in.beside(), kOnlyTheProgram);
}

// A folder the program was merely unpacked into, among the user's files, is never replaced.
TEST(FolderInstall, OnlyAFolderThatIsTheProgramsOwnIsReplaced) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // besides the program
        const char* why;                                         // in the refusal
    };
    // The reason expected in each refusal names the file at fault: the absent list in the first
    // case, the first stranger in the others. The second and third folders have a proper list, so
    // only the added files cause the refusal.
    const std::vector<Case> cases = {
        {"a shared folder without a list", {{"thesis.odt", "chapter 1"}, {"photos/holiday.jpg", "sea"}}, "wendlefox.files"},
        {"a listed folder with the user's files added",
         {{"wendlefox.files", "wendlefox\nlib\nlib/data.txt\n"}, {"thesis.odt", "chapter 1"}, {"photos/holiday.jpg", "sea"}},
         "thesis.odt"},
        {"a file added inside a listed folder", {{"wendlefox.files", "wendlefox\nlib\nlib/data.txt\n"}, {"lib/notes", "x"}},
         "lib/notes"},
    };
    for (const Case& c : cases) {
        TempDir tmp;
        const fs::path shared = tmp.path / "Downloads";
        // Laid down in each case, so the folder does hold a working program; that alone must not
        // be enough to replace it.
        tmp.write("Downloads/wendlefox", "#!/bin/sh\necho A\n");
        tmp.write("Downloads/lib/data.txt", "A");
        for (const auto& [name, bytes] : c.files) tmp.write("Downloads/" + name, bytes);
        const auto before = fuzz::tree_of(shared);
        auto swap = updater::install_folder(shared, "wendlefox", tarfix::tar(release("B")));
        ASSERT_FALSE(swap) << c.what;
        EXPECT_NE(swap.error().find(c.why), std::string::npos) << c.what << ": " << swap.error();
        EXPECT_EQ(fuzz::tree_of(shared), before) << c.what;
        // The check on its own has to give the same words as the install, so a caller that checks
        // early can show the same message.
        EXPECT_EQ(updater::check_own_folder(shared).error(), swap.error()) << c.what;
        std::set<std::string> around;
        // The staging folder would lie beside Downloads, so this shows that the refusal left none
        // there.
        for (const auto& e : fs::directory_iterator(tmp.path)) around.insert(e.path().filename().string());
        EXPECT_EQ(around, std::set<std::string>{"Downloads"}) << c.what;
    }
}

TEST(FolderInstall, APackageThatIsNoWholeProgramFolderLeavesTheOldProgramWhole) {
    // Each package fails in a different way, but the test asks only for a refusal and an untouched
    // program, not for a certain message.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"not an archive", "not an archive"},
        {"no program", tarfix::tar({tarfix::folder("Mossbright"), tarfix::file("Mossbright/wendlefox.files", "")})},
        {"a program that is a link",
         tarfix::tar({tarfix::folder("Mossbright"), tarfix::file("Mossbright/real", "x", 0755),
                      tarfix::link("Mossbright/wendlefox", "real"), tarfix::file("Mossbright/wendlefox.files", "real\nwendlefox\n")})},
        {"no file list", tarfix::tar({tarfix::folder("Mossbright"), tarfix::file("Mossbright/wendlefox", "x", 0755)})},
        {"a file its list does not name", [] {
             // Added after release() made its list and sums, so the extra file is in the archive
             // but named in neither.
             auto members = release("B");
             members.push_back(tarfix::file("Mossbright/unlisted", "x"));
             return tarfix::tar(members);
         }()},
        {"no top folder, as the old packages were",
         tarfix::tar({tarfix::folder("."), tarfix::file("./wendlefox", "x", 0755), tarfix::file("./wendlefox.files", "wendlefox\n")})},
        {"two top folders", [] {
             auto members = release("B");
             members.push_back(tarfix::folder("Other"));
             return tarfix::tar(members);
         }()},
        {"an empty archive", tarfix::tar({})},
    };
    for (const auto& [what, package] : cases) {
        // A fresh installation for each package, so that damage done by one case cannot hide in
        // the next.
        Installed in;
        const auto before = in.tree();
        EXPECT_FALSE(updater::install_folder(in.folder, "wendlefox", package)) << what;
        EXPECT_EQ(in.tree(), before) << what;
        EXPECT_EQ(in.beside(), kOnlyTheProgram) << what;
    }
}

// What was unpacked must be what the sums name, which the signature covers with the archive.
TEST(FolderInstall, APackageWhoseFilesDoNotMatchItsSumsIsRefused) {
    // Applies the change after the sums were made, which is what puts files and sums at odds. In
    // the case of other bytes, "B" becomes "C": the size stays 1, so only the sum itself can tell
    // them apart.
    const auto changed = [](std::function<void(std::vector<Member>&)> change) {
        auto members = release("B");
        change(members);
        return tarfix::tar(members);
    };
    // Gives a reference to the text of the last member, so the cases edit the sums in place. It
    // holds only while the sums are last.
    const auto sums_text = [](std::vector<Member>& m) -> std::string& { return m.back().data; };
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"no sums", changed([](auto& m) { m.pop_back(); })},
        {"a file of other bytes", changed([](auto& m) { m[3].data = "C"; })},
        {"a sum of another size", changed([&](auto& m) {
             auto& t = sums_text(m);
             // The 15 characters are " 1 lib/data.txt". Only the size turns from 1 to 2 while the
             // sum stays right, so the size has to be checked as well.
             t.replace(t.find(" 1 lib/data.txt"), 15, " 2 lib/data.txt");
         })},
        {"a file the sums do not name", changed([&](auto& m) {
             auto& t = sums_text(m);
             // Removes one whole line: 64 characters of sum plus " 1 " make the 67 before the
             // name, and the 12 of "lib/data.txt" plus the line break make the 13 after.
             t.erase(t.find("lib/data.txt") - 67, 67 + 13);
         })},
        {"a sum of a file that is not there", changed([&](auto& m) { sums_text(m) += std::string(64, 'a') + " 1 lib/gone\n"; })},
        {"a line that is no sum", changed([&](auto& m) { sums_text(m) += "lib/data.txt\n"; })},
    };
    for (const auto& [what, package] : cases) {
        Installed in;
        const auto before = in.tree();
        auto swap = updater::install_folder(in.folder, "wendlefox", package);
        ASSERT_FALSE(swap) << what;
        // The message must speak of the sums, which shows that this check refused the package and
        // not some other one.
        EXPECT_NE(swap.error().find("sums"), std::string::npos) << what << ": " << swap.error();
        EXPECT_EQ(in.tree(), before) << what;
        EXPECT_EQ(in.beside(), kOnlyTheProgram) << what;
    }
}

// A disk that fills up during the unpack cuts a file short: the install fails whole wherever the cut
// falls and whichever member comes last, and the old program stays.
TEST(FolderInstall, ADiskThatFillsUpFailsTheInstallAndLeavesTheOldProgram) {
    std::string program(3 << 20, '\0');  // incompressible, so the archive stays small only in name
    // A fixed seed makes the same bytes on each run. It must not be zero, since shifts and
    // exclusive-ors would then give zeros for ever.
    uint64_t x = 88172645463325252ull;
    for (char& c : program) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        c = char(x);
    }
    auto program_last = release("B", {}, program);
    // Moves the program from index 1 to the end, behind the sums, and shifts the others up by one.
    // The contents do not change, so the package is still valid and only the disk can make it
    // fail.
    std::rotate(program_last.begin() + 1, program_last.begin() + 2, program_last.end());
    const std::vector<std::pair<const char*, std::string>> orders = {
        {"the program first", tarfix::tar(release("B", {}, program))}, {"the program last", tarfix::tar(program_last)}};
    for (const auto& [order, package] : orders) {
        // Nothing free, 1 MiB, and the program's 3 MiB plus 4096 bytes. The last leaves about one
        // page for three small files, so the space runs out at those files when the program comes
        // first and inside the program when it comes last.
        for (const size_t leave : {size_t(0), size_t(1) << 20, program.size() + 4096}) {
            TempDir tmp;
            const fs::path disk = tmp.path / "disk", apps = disk / "apps", folder = apps / "Mossbright";
            fs::create_directory(disk);
            std::thread([&] {
                if (!smalldisk::mount_here(disk, 16 << 20)) GTEST_SKIP() << "no tmpfs can be mounted here";
                // Made after the mount, because a mount hides whatever lay in the folder before.
                // The old program is also written before the filler takes up the space.
                fs::create_directories(folder / "lib");
                for (const auto& [name, bytes] : {std::pair{"wendlefox", "#!/bin/sh\necho A\n"}, {"lib/data.txt", "A"},
                                                  {"wendlefox.files", "wendlefox\nlib\nlib/data.txt\n"}})
                    std::ofstream(folder / name, std::ios::binary) << bytes;
                ::chmod((folder / "wendlefox").c_str(), 0755);
                const auto before = fuzz::tree_of(folder);
                smalldisk::fill_leaving(disk / "filler", leave);
                auto swap = updater::install_folder(folder, "wendlefox", package);
                EXPECT_FALSE(swap) << order << ", " << leave << " bytes free";
                EXPECT_TRUE(fuzz::tree_of(folder) == before) << order << ", " << leave << " bytes free: the old program changed";
                // The apps folder is on the full disk too, so a half-written staging folder has to
                // be removed even when nothing more can be written.
                std::set<std::string> beside;
                for (const auto& e : fs::directory_iterator(apps)) beside.insert(e.path().filename().string());
                EXPECT_EQ(beside, kOnlyTheProgram) << order << ", " << leave << " bytes free";
            }).join();
            // GTEST_SKIP returned only from the thread's function. The test has to stop here
            // itself, or it would try the mount again for the remaining sizes.
            if (testing::Test::IsSkipped()) return;
        }
    }
}

// Every member is checked before it is written; the install then fails as a whole.
TEST(FolderInstall, MembersThatAreNoPlainFileFolderOrInwardLinkAreRefusedUnwritten) {
    struct Case {
        const char* what;
        Member bad;
        const char* why;
    };
    Installed shape;  // only for the outside file's path, which every case aims at
    const std::string outside = shape.outside.string();
    // A link is judged by where its path leads from its own folder. "../../outside" from
    // Mossbright/lib goes up to Mossbright and then above it; "lib/../../outside" goes down one
    // and up two. The hard link is refused although its target is inside the package.
    const std::vector<Case> cases = {
        {"a pipe", {"Mossbright/pipe", AE_IFIFO, 0644, {}, {}, {}}, "pipe"},
        {"a character device", {"Mossbright/tty", AE_IFCHR, 0666, {}, {}, {}}, "device"},
        {"a block device", {"Mossbright/disk", AE_IFBLK, 0666, {}, {}, {}}, "device"},
        {"a hard link", {"Mossbright/hard", AE_IFREG, 0644, {}, {}, "Mossbright/wendlefox"}, "hard link"},
        {"an absolute name", tarfix::file(outside, "theirs"), "absolute"},
        {"a name that climbs out", tarfix::file("Mossbright/../../outside", "theirs"), "climbs"},
        {"a link to an absolute path", tarfix::link("Mossbright/out", outside), "leads out"},
        {"a link that climbs out", tarfix::link("Mossbright/out", "../../outside"), "leads out"},
        {"a link that climbs out from below", tarfix::link("Mossbright/lib/out", "../../outside"), "leads out"},
        {"a link that climbs after descending", tarfix::link("Mossbright/out", "lib/../../outside"), "leads out"},
        {"a link that is empty", tarfix::link("Mossbright/out", ""), "leads out"},
        {"a member named twice", tarfix::file("Mossbright/lib/data.txt", "again"), "twice"},
    };
    for (const Case& c : cases) {
        Installed in;
        const auto before = in.tree();
        auto members = release("B");
        // Placed at index 2, after the program but before lib/data.txt, so in the twice-named case
        // the release's own file is the second one. The bad member is in neither list nor sums,
        // yet the expected reasons are about the member itself, so that check must come first.
        members.insert(members.begin() + 2, c.bad);
        auto swap = updater::install_folder(in.folder, "wendlefox", tarfix::tar(members));
        ASSERT_FALSE(swap) << c.what;
        EXPECT_NE(swap.error().find(c.why), std::string::npos) << c.what << ": " << swap.error();
        EXPECT_EQ(in.tree(), before) << c.what;
        EXPECT_EQ(in.beside(), kOnlyTheProgram) << c.what;
        EXPECT_EQ(minisignfix::slurp(in.outside), "mine") << c.what;
    }
}

// A link first, then a member through it: libarchive would follow the link out of the folder.
TEST(FolderInstall, AMemberUnderALinkIsRefusedUnwritten) {
    Installed in;
    fs::create_directory(in.tmp.path / "elsewhere");
    const std::string elsewhere = (in.tmp.path / "elsewhere").string();
    // The first target is inside the folder, where a link alone would be allowed; the second is
    // outside. A member that passes through a link is refused in both cases.
    for (const std::string& target : {std::string("lib"), elsewhere}) {
        auto members = release("B");
        members.push_back(tarfix::link("Mossbright/l", target));
        members.push_back(tarfix::file("Mossbright/l/planted", "theirs"));
        auto swap = updater::install_folder(in.folder, "wendlefox", tarfix::tar(members));
        ASSERT_FALSE(swap) << target;
        // Empty means that the file was not written through the link before the refusal.
        EXPECT_TRUE(fs::is_empty(in.tmp.path / "elsewhere")) << target;
        EXPECT_EQ(in.beside(), kOnlyTheProgram) << target;
    }
}

TEST(FolderInstall, InwardLinksAreKeptAndSetIdBitsDropped) {
    Installed in;
    // Mode 06755 carries the set-user and set-group bits and 03775 the set-group and sticky bits;
    // the rest are ordinary permissions. Both links are relative and stay inside, "../wendlefox"
    // from bin reaching the top folder.
    auto members = release("B", {tarfix::link("Mossbright/lib/current", "data.txt"), tarfix::folder("Mossbright/bin"),
                                 tarfix::link("Mossbright/bin/run", "../wendlefox"),
                                 tarfix::file("Mossbright/helper", "x", 06755), tarfix::folder("Mossbright/shared", 03775)});
    ASSERT_TRUE(in.install(tarfix::tar(members, true)));
    EXPECT_EQ(fs::read_symlink(in.folder / "lib/current"), "data.txt");
    EXPECT_EQ(fs::read_symlink(in.folder / "bin/run"), "../wendlefox");
    // Read through the link after the swap: being relative, it still leads to the program once the
    // unpacked folder has its final name.
    EXPECT_EQ(minisignfix::slurp(in.folder / "bin/run"), "#!/bin/sh\necho B\n");
    for (const char* name : {"helper", "shared"}) {
        struct stat st {};
        ASSERT_EQ(::lstat((in.folder / name).c_str(), &st), 0);
        // The special bits must be gone while the owner's read, write and execute bits stay, so an
        // installer that simply cleared the whole mode would fail too.
        EXPECT_EQ(st.st_mode & (S_ISUID | S_ISGID | S_ISVTX), 0u) << name;
        EXPECT_EQ(st.st_mode & S_IRWXU, S_IRWXU) << name;
    }
}

// Checked before any download: the folder is the program's own, and the folder above it can take the
// staging folder and the renames of an install. The probe leaves nothing behind.
TEST(FolderInstall, AFolderWhoseParentCannotTakeANewFolderCannotBeInstalledInto) {
    Installed in;
    // The normal case first: the check succeeds, and the folder it tries to make in apps must be
    // gone again afterwards.
    const auto can = updater::check_can_install(in.folder);
    EXPECT_TRUE(can) << can.error();
    EXPECT_EQ(in.beside(), kOnlyTheProgram);
    ::chmod(in.apps.c_str(), 0555);  // as /opt is for a program unpacked there by root
    // Needed because root may write in a 0555 folder whatever its mode says, and the refusal would
    // then never come.
    as_plain_user([&] {
        const auto refused = updater::check_can_install(in.folder);
        ASSERT_FALSE(refused);
        // The text names the parent folder, not the program's, and ends with the system's own
        // reason, so the user can see which folder to change.
        EXPECT_EQ(refused.error(), "cannot make a folder in " + in.apps.string() + ": Permission denied");
    });
    ::chmod(in.apps.c_str(), 0755);
    EXPECT_EQ(in.beside(), kOnlyTheProgram);
    // The parent can be written again, so now only the stray file stands in the way, and the
    // message must be the one check_own_folder gives.
    in.tmp.write("apps/Mossbright/notes.txt", "mine");
    EXPECT_EQ(updater::check_can_install(in.folder).error(), updater::check_own_folder(in.folder).error());
}

// A read-only folder in one package must not stop the next installs, which remove it.
TEST(FolderInstall, APackageWithAReadOnlyFolderDoesNotStopLaterInstalls) {
    Installed in;
    auto locked = [](const std::string& version) {
        // A 0555 folder lets no plain user add or remove entries. The file has to get into it
        // during the unpack and out of it again when that version is replaced.
        return tarfix::tar(release(version, {tarfix::folder("Mossbright/ro", 0555), tarfix::file("Mossbright/ro/f", version, 0444)}));
    };
    as_plain_user([&] {
        // B only has to unpack its locked folder; C and D must also remove the one left by the
        // version before. A leftover would show in beside().
        for (const std::string version : {"B", "C", "D"}) {
            auto done = in.install(locked(version));
            ASSERT_TRUE(done) << version << ": " << done.error();
            EXPECT_EQ(minisignfix::slurp(in.folder / "ro/f"), version);
            EXPECT_EQ(in.beside(), kOnlyTheProgram) << version;
        }
        // E has no such folder, so this install shows that the last locked one, from D, goes away
        // as well.
        ASSERT_TRUE(in.install(tarfix::tar(release("E"))));
        EXPECT_FALSE(fs::exists(in.folder / "ro"));
        EXPECT_EQ(in.beside(), kOnlyTheProgram);
    });
}

// Links and folders planted at the names the installer once used for its temporaries.
TEST(FolderInstall, LinksPlantedBesideTheFolderAreNotWrittenThrough) {
    Installed in;
    fs::create_directory(in.tmp.path / "elsewhere");
    // One link leads to a file and the other to a folder, so writing a package or unpacking a tree
    // through them would show in outside or elsewhere. The install must still succeed with both
    // names taken.
    fs::create_symlink(in.outside, in.apps / ".Mossbright.update.pkg");
    fs::create_symlink(in.tmp.path / "elsewhere", in.apps / ".Mossbright.update");
    ASSERT_TRUE(in.install(tarfix::tar(release("B"))));
    EXPECT_EQ(minisignfix::slurp(in.folder / "lib/data.txt"), "B");
    EXPECT_EQ(minisignfix::slurp(in.outside), "mine");
    EXPECT_TRUE(fs::is_empty(in.tmp.path / "elsewhere"));
}

TEST(FolderInstall, RemovingATreeOpensUpReadOnlyFoldersAndReportsWhatCannotGo) {
    TempDir tmp;
    tmp.write("t/a/b/f", "x");
    // The link leads out of the tree to a folder with content. Removal must take the link itself
    // and not follow it, which kept/g proves afterwards.
    fs::create_symlink(tmp.path / "kept", tmp.path / "t/a/link");
    tmp.write("kept/g", "y");
    tmp.write("shut/inner/f", "x");
    ::chmod((tmp.path / "t/a/b").c_str(), 0555);
    ::chmod((tmp.path / "t/a").c_str(), 0500);
    as_plain_user([&] {
        // Folder b at 0555 holds a file and a at 0500 holds b, so removal has to give itself write
        // permission on each folder before emptying it.
        ASSERT_TRUE(updater::remove_tree(tmp.path / "t"));
        EXPECT_FALSE(fs::exists(tmp.path / "t"));
        EXPECT_EQ(minisignfix::slurp(tmp.path / "kept/g"), "y");
        // A path that does not exist counts as removed, so callers need not look first.
        EXPECT_TRUE(updater::remove_tree(tmp.path / "never there"));
        // Its parent is not this tree's to open up.
        ::chmod(tmp.path.c_str(), 0500);
        // An entry is removed from its parent, and the parent is now read-only and lies outside
        // the given tree, so false is the right answer. EXPECT rather than ASSERT lets the next
        // line run even on failure, which gives the temporary folder its mode back for the
        // clean-up.
        EXPECT_FALSE(updater::remove_tree(tmp.path / "shut"));
        ::chmod(tmp.path.c_str(), 0700);
    });
}
