// Packages through the installer, over an installed program folder: either the bytes as they come
// (a plain or compressed tar archive), or a tar archive written from a member list the bytes
// describe, with pipes, devices, hard links, links, climbing and absolute names and any mode, and
// the sums a release carries. The installed folder lies on a small disk the first byte fills up to
// a chosen number of free pages, so that writes are cut short anywhere in the package.
// Whatever the package holds, nothing outside the installed folder changes and nothing is left
// beside it; an install that fails leaves the old program as it was; one that succeeds holds only
// plain files, folders and links that stay inside, without set-id bits, every file whole as its
// sums give it, and its old folder can be removed, as can the new one at the next install, even by a
// user who is not root.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>

#include <cstdio>
#include <set>

#include "folder_install.h"
#include "fuzz_support.h"
#include "plain_user.h"
#include "small_disk.h"
#include "tar_fixture.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

const char* const kParts[] = {"Mossbright", "lib",       "..", ".",     "", "a", "wendlefox", "wendlefox.files",
                              "/",          "Other", "wendlefox.sums"};

std::string name_of(FuzzedDataProvider& in) {
    std::string name;
    const size_t count = in.ConsumeIntegralInRange<size_t>(1, 4);
    for (size_t i = 0; i < count; ++i) {
        if (i) name += "/";
        name += kParts[in.ConsumeIntegralInRange<size_t>(0, std::size(kParts) - 1)];
    }
    return name;
}

std::vector<tarfix::Member> members_of(FuzzedDataProvider& in) {
    std::vector<tarfix::Member> members;
    while (in.remaining_bytes() > 0 && members.size() < 16) {
        tarfix::Member m;
        const unsigned kinds[] = {AE_IFREG, AE_IFDIR, AE_IFLNK, AE_IFREG, AE_IFIFO, AE_IFCHR, AE_IFBLK};
        const size_t kind = in.ConsumeIntegralInRange<size_t>(0, std::size(kinds) - 1);
        m.type = kinds[kind];
        m.name = name_of(in);
        m.perm = in.ConsumeIntegral<uint16_t>() & 07777;
        if (kind == 2) m.target = in.ConsumeBool() ? name_of(in) : in.ConsumeRandomLengthString(32);
        if (kind == 3) m.hardlink = name_of(in);
        if (m.type == AE_IFREG && m.hardlink.empty()) m.data = in.ConsumeRandomLengthString(64);
        members.push_back(std::move(m));
    }
    return members;
}

// Lexically, from the link's folder: a relative target that does not climb above the root.
bool stays_inside(const fs::path& root, const fs::path& link, const std::string& target) {
    if (target.empty() || target.front() == '/') return false;
    const fs::path resolved = (link.parent_path() / target).lexically_normal();
    const fs::path rel = resolved.lexically_relative(root);
    return !rel.empty() && *rel.begin() != "..";
}

void check_installed(const fs::path& folder) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec), end; !ec && it != end;
         it.increment(ec)) {
        struct stat st {};
        fuzz::require(::lstat(it->path().c_str(), &st) == 0, "installed: entries can be looked at");
        fuzz::require(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode),
                      "installed: only plain files, folders and links");
        fuzz::require((st.st_mode & (S_ISUID | S_ISGID | S_ISVTX)) == 0, "installed: no set-id or sticky bit");
        if (S_ISLNK(st.st_mode))
            fuzz::require(stays_inside(folder, it->path(), fs::read_symlink(it->path()).string()),
                          "installed: links stay inside");
    }
}

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

}  // namespace

// Unmounts the small disk before the folder goes, so that the folder can go.
struct Root {
    TempDir dir;
    ~Root() { ::umount2((dir.path / "disk").c_str(), MNT_DETACH); }
};
TempDir& root() {
    static Root r;
    return r.dir;
}

// The disk the installed folder lies on: 64 pages of its own where the system lets the fuzzer mount
// one, else the temporary folder (and no write is cut short).
constexpr size_t kDiskPages = 64;
bool small_disk = false;

// Read-only folders in a package must not stop the next install, even for root.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fs::create_directory(root().path / "disk");
    small_disk = smalldisk::mount_here(root().path / "disk", kDiskPages * 4096);
    if (!small_disk) std::fprintf(stderr, "archive fuzz: no small disk can be mounted here; no write is cut short\n");
    plainuser::drop_file_powers();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string package;
    if (data[0] & 1) {
        FuzzedDataProvider in(data + 1, size - 1);
        auto members = members_of(in);
        members.push_back(tarfix::sums(members));
        package = tarfix::tar(members, data[0] & 2);
    } else {
        package.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    }
    // The rest of the first byte: how many pages the disk has left for the install (63 or fewer).
    const size_t free_pages = kDiskPages - 1 - (data[0] >> 2);

    const TempDir& dir = root();
    const fs::path disk = dir.path / "disk", apps = disk / "apps", folder = apps / "Mossbright";
    fuzz::require(updater::remove_tree(apps).has_value(), "the last install's folder can be removed");
    fs::remove(disk / "filler");
    dir.write("disk/apps/Mossbright/wendlefox", "#!/bin/sh\n");
    dir.write("disk/apps/Mossbright/wendlefox.files", "wendlefox\n");
    ::chmod((folder / "wendlefox").c_str(), 0755);
    dir.write("outside", "mine");
    const auto before = fuzz::tree_of(folder);
    if (small_disk) smalldisk::fill_leaving(disk / "filler", free_pages * 4096);

    auto swap = updater::install_folder(folder, "wendlefox", package);
    if (swap) {
        check_installed(folder);
        fuzz::require(updater::check_own_folder(folder).has_value(), "installed: the folder is the program's own");
        fuzz::require(updater::check_unpacked(folder).has_value(), "installed: every file whole as its sums give it");
        fuzz::require(updater::finish_install(*swap).has_value(), "installed: the old folder can be removed");
    } else {
        fuzz::require(fuzz::tree_of(folder) == before, "refused: the old program as it was");
    }
    fuzz::require(names_in(apps) == std::set<std::string>{"Mossbright"}, "nothing left beside the folder");
    std::set<std::string> on_disk = names_in(disk);
    on_disk.erase("filler");
    fuzz::require(on_disk == std::set<std::string>{"apps"}, "nothing written beside the program's folder");
    fuzz::require(names_in(dir.path) == std::set<std::string>{"disk", "outside"}, "nothing written outside");
    fuzz::require(fuzz::file_bytes(dir.path / "outside") == "mine", "the outside file untouched");
    return 0;
}
