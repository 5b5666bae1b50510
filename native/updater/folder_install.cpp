/*
 * Installs an update by unpacking a package into a staging folder beside the installed one,
 * checking it there, and exchanging the two folders with a single rename. install_folder drives
 * the order: own-folder check, unpacking, the checks of program, list and sums, the caller's
 * before_swap, then the exchange. Until the exchange the installed folder is not touched, and a
 * failure once staging exists tries to remove it. The returned Swap then goes to finish_install,
 * which deletes the old program, or to undo_install, which exchanges back first. While unpacking,
 * one Seen carries what earlier entries fixed from each check_entry call to the next.
 */
#include "folder_install.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "sha256.h"

namespace updater {

namespace {

namespace fs = std::filesystem;

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

std::string errno_text() { return std::strerror(errno); }

// A path split at "/", without empty and "." parts.
std::vector<std::string> parts_of(std::string_view path) {
    std::vector<std::string> parts;
    size_t start = 0;
    // For "./top//bin/" this yields "top" and "bin"; an empty path yields no parts. ".." is kept,
    // so that the callers can judge it.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".") parts.emplace_back(part);
        start = end + 1;
    }
    return parts;
}

// Joins the first `count` parts: {"a", "b", "c"} with 2 gives "a/b". `count` must not exceed the
// number of parts.
std::string joined(const std::vector<std::string>& parts, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += (i ? "/" : "") + parts[i];
    return out;
}

// A link may climb first, then only descend, and never above the top folder: a link at depth d below
// it may start with at most d "..". Since every link of the package keeps to that rule from a real
// folder, no chain of links leads out either.
bool link_stays_inside(std::string_view target, size_t depth) {
    if (target.empty() || target.front() == '/') return false;
    size_t climbs = 0;
    bool descended = false;
    for (const std::string& part : parts_of(target)) {
        if (part == "..") {
            // The part descended into may itself be a link, and ".." would then climb from its
            // target rather than from here. At depth 1, "../lib/x" passes, while "lib/../x" and
            // "../../x" are refused.
            if (descended) return false;
            ++climbs;
        } else {
            descended = true;
        }
    }
    return climbs <= depth;
}

const char* kind_name(mode_t type) {
    switch (type) {
        case AE_IFCHR: return "a character device";
        case AE_IFBLK: return "a block device";
        case AE_IFIFO: return "a pipe";
        case AE_IFSOCK: return "a socket";
        default: return "an unknown kind of entry";
    }
}

// What the entries so far have fixed: the top folder's name, every path, and the links.
struct Seen {
    // Empty until the first entry below the archive's root sets it; unpack_here takes a name still
    // empty at the end as an empty package.
    std::string top;
    // Held as rebuilt from their parts, so "top/a" and "./top//a" count as the same path.
    std::set<std::string> paths;
    // The subset of `paths` that are symbolic links; no later entry may lie below one of them.
    std::set<std::string> links;
};

// Checks an entry and gives it the relative path it is written at, or nothing for the archive's own
// root ("./"), which is skipped.
std::expected<std::optional<std::string>, std::string> check_entry(archive_entry* entry, Seen& seen) {
    const char* raw = archive_entry_pathname(entry);
    if (!raw || !*raw) return fail("an entry without a name");
    const std::string name = raw;
    if (name.front() == '/') return fail("an absolute name: " + name);
    const auto parts = parts_of(name);
    for (const auto& part : parts)
        if (part == "..") return fail("a name that climbs out: " + name);
    const mode_t type = archive_entry_filetype(entry);
    // Names such as "." and "./" leave no parts at all.
    if (parts.empty()) {
        if (type != AE_IFDIR) return fail("an entry named as the archive's root: " + name);
        return std::nullopt;
    }
    if (seen.top.empty()) seen.top = parts[0];
    if (parts[0] != seen.top) return fail("more than one top folder: " + seen.top + " and " + parts[0]);
    if (parts.size() == 1 && type != AE_IFDIR) return fail("no top folder: " + name);
    // Asks for each folder above the entry but not the entry itself: "top/a/b" looks up "top" and
    // "top/a". Writing through a link would put the file wherever the link points.
    for (size_t n = 1; n < parts.size(); ++n)
        if (seen.links.contains(joined(parts, n))) return fail("an entry under a link: " + name);
    const std::string path = joined(parts, parts.size());
    if (!seen.paths.insert(path).second) return fail("an entry named twice: " + name);
    if (archive_entry_hardlink(entry)) return fail("a hard link: " + name);
    if (type == AE_IFLNK) {
        const char* target = archive_entry_symlink(entry);
        // The depth counts the folders between the top folder and the link: "top/bin/app" has
        // three parts and depth 1. The subtraction cannot wrap, since a single part got past the
        // check above only as a folder, not as a link.
        if (!target || !link_stays_inside(target, parts.size() - 2))
            return fail("a link that leads out: " + name + " -> " + (target ? target : ""));
        seen.links.insert(path);
    } else if (type != AE_IFREG && type != AE_IFDIR) {
        return fail(std::string(kind_name(type)) + ": " + name);
    }
    // No set-user-id, set-group-id or sticky bit reaches the disk.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
    return path;
}

struct ArchiveDeleter {
    void operator()(archive* a) const { archive_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveDeleter>;

// libarchive may have no text for an error, and a std::string must not be built from null.
std::string archive_text(archive* a) {
    const char* text = archive_error_string(a);
    return text ? text : "unknown error";
}

// Copies one entry's bytes. libarchive reports a write cut short (a full disk) only as a warning,
// after which the file would be filled out to its size with holes: anything short of a clean write
// fails, and the bytes written must make up the whole entry.
std::expected<void, std::string> copy_data(archive* in, archive* out, const std::string& path, la_int64_t size) {
    la_int64_t written = 0;
    for (;;) {
        const void* block = nullptr;
        size_t n = 0;
        la_int64_t offset = 0;
        const int r = archive_read_data_block(in, &block, &n, &offset);
        if (r == ARCHIVE_EOF) break;
        // A warning while reading still delivers a block, so only codes below ARCHIVE_WARN stop
        // the copy; writing is held to a clean ARCHIVE_OK.
        if (r < ARCHIVE_WARN) return fail("cannot read " + path + ": " + archive_text(in));
        if (archive_write_data_block(out, block, n, offset) != ARCHIVE_OK)
            return fail("cannot write " + path + ": " + archive_text(out));
        // Blocks carry their own offsets, and a gap between them is not counted. Blocks of 4096
        // bytes at 0 and at 8192 add up to 8192, so an entry of size 12288 fails below.
        written += la_int64_t(n);
    }
    if (written != size)
        return fail("cannot write " + path + ": " + std::to_string(written) + " of " + std::to_string(size) + " bytes");
    return {};
}

// Runs on a thread of its own whose working folder is `into`, so that every name stays relative and
// libarchive's checks against "..", absolute names and links on the way apply inside it alone.
std::expected<fs::path, std::string> unpack_here(std::string_view package, const fs::path& into) {
    // Threads share one working folder by default. This must come before chdir, which would
    // otherwise move the whole process. Nothing has to be restored, as the thread ends with this
    // function.
    if (::unshare(CLONE_FS) != 0) return fail("cannot unshare the working folder: " + errno_text());
    if (::chdir(into.c_str()) != 0) return fail("cannot enter " + into.string() + ": " + errno_text());

    ArchivePtr in(archive_read_new());
    if (!in) return fail("out of memory");
    archive_read_support_format_tar(in.get());
    // Each must be built in: a filter libarchive can only run as an outside program is refused.
    for (auto support : {archive_read_support_filter_gzip, archive_read_support_filter_bzip2,
                         archive_read_support_filter_xz, archive_read_support_filter_zstd})
        if (support(in.get()) != ARCHIVE_OK) return fail("libarchive lacks a decompressor: " + archive_text(in.get()));
    // libarchive reads straight from the caller's memory, so the package must stay alive until
    // `in` is freed.
    if (archive_read_open_memory(in.get(), package.data(), package.size()) != ARCHIVE_OK)
        return fail("not a package: " + archive_text(in.get()));

    ArchivePtr out(archive_write_disk_new());
    if (!out) return fail("out of memory");
    // No flag asks for owners or exact permissions, so the files belong to the running user and
    // the umask still trims their modes.
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS |
                                                  ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    Seen seen;
    for (;;) {
        archive_entry* entry = nullptr;
        const int r = archive_read_next_header(in.get(), &entry);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) return fail("not a package: " + archive_text(in.get()));
        auto path = check_entry(entry, seen);
        // check_entry words its errors as things held ("a hard link: ..."), so that they complete
        // this sentence; a new check there should do the same.
        if (!path) return fail("the package holds " + path.error());
        if (!*path) continue;
        // The name rebuilt by check_entry goes to the disk, not the raw one, so the path written
        // is exactly the path checked.
        archive_entry_set_pathname(entry, (*path)->c_str());
        if (archive_write_header(out.get(), entry) != ARCHIVE_OK)
            return fail("cannot write " + **path + ": " + archive_text(out.get()));
        // Folders, links and empty files have no bytes to copy; the header alone creates them.
        if (const la_int64_t size = archive_entry_size(entry); size > 0)
            if (auto copied = copy_data(in.get(), out.get(), **path, size); !copied)
                return std::unexpected(copied.error());
        if (archive_write_finish_entry(out.get()) != ARCHIVE_OK)
            return fail("cannot write " + **path + ": " + archive_text(out.get()));
    }
    // Sets the folders' own permissions, which wait until their contents are written.
    if (archive_write_close(out.get()) != ARCHIVE_OK) return fail("cannot finish: " + archive_text(out.get()));
    if (seen.top.empty()) return fail("the package is empty");
    return into / seen.top;
}

// Removes a folder's children before the folder itself. A path that is already gone counts as
// removed, so a cleanup can be repeated; the first failure stops the walk and leaves the rest in
// place.
std::expected<void, std::string> remove_one(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return {};
        return fail("cannot look at " + path.string() + ": " + errno_text());
    }
    // lstat does not follow links, so a link to a folder lands here and only the link itself is
    // removed.
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(path.c_str()) != 0) return fail("cannot remove " + path.string() + ": " + errno_text());
        return {};
    }
    // Listing a folder and removing its entries needs all three owner bits. A folder with mode
    // 0555 becomes 0755 here, while one that already has them is left alone.
    if ((st.st_mode & S_IRWXU) != S_IRWXU && ::chmod(path.c_str(), (st.st_mode & 07777) | S_IRWXU) != 0)
        return fail("cannot open up " + path.string() + ": " + errno_text());
    std::error_code ec;
    // The names are collected first, so that the folder is not changed while the iterator still
    // reads it.
    std::vector<fs::path> children;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) children.push_back(it->path());
    if (ec) return fail("cannot list " + path.string() + ": " + ec.message());
    for (const auto& child : children)
        if (auto removed = remove_one(child); !removed) return removed;
    if (::rmdir(path.c_str()) != 0) return fail("cannot remove " + path.string() + ": " + errno_text());
    return {};
}

// The program must be a plain file with the owner's execute bit; being looked at with lstat, a
// link to one does not count. `executable` is relative to the folder, since joining an absolute
// path would drop the folder.
std::expected<void, std::string> check_program(const fs::path& folder, std::string_view executable) {
    const fs::path program = folder / executable;
    struct stat st {};
    if (::lstat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IXUSR))
        return fail("the package holds no program " + std::string(executable));
    return {};
}

// A file as the package's sums name it.
struct Summed {
    uint64_t size = 0;
    std::string sha256;
    // Set by check_unpacked when its walk meets the file; one still false after the walk means
    // that the package lacks it.
    bool found = false;
};

// Lines "<sha256> <size> <name>"; the name is the rest of the line.
std::expected<std::map<std::string, Summed>, std::string> read_sums(const fs::path& file) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return fail(std::string("no ") + kFileSums);
    std::ifstream in(file, std::ios::binary);
    std::map<std::string, Summed> sums;
    size_t number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (line.empty()) continue;
        // In "<64 hex digits> 12 a b" the spaces are found at 64 and 67, so the size is "12" and
        // the name, starting at 68, is "a b". With either space missing, b is npos and the size
        // stays empty.
        const size_t a = line.find(' '), b = a == std::string::npos ? a : line.find(' ', a + 1);
        Summed summed;
        summed.sha256 = line.substr(0, a);
        const std::string size = b == std::string::npos ? "" : line.substr(a + 1, b - a - 1);
        const bool hex = summed.sha256.size() == 64 &&
                         summed.sha256.find_first_not_of("0123456789abcdef") == std::string::npos;
        // Nineteen digits reach at most 9999999999999999999, which still fits in 64 bits, so
        // std::stoull below cannot overflow and throw.
        const bool digits = !size.empty() && size.size() <= 19 && size.find_first_not_of("0123456789") == std::string::npos;
        // b + 1 is looked at only when the size has digits, which means that b was found. The last
        // test refuses an empty name.
        if (!hex || !digits || b + 1 >= line.size())
            return fail(std::string("a ") + kFileSums + " whose line " + std::to_string(number) + " is no sum");
        summed.size = std::stoull(size);
        if (!sums.emplace(line.substr(b + 1), summed).second)
            return fail(std::string("a ") + kFileSums + " naming " + line.substr(b + 1) + " twice");
    }
    if (in.bad()) return fail("cannot read " + file.string());
    return sums;
}

// Hashes a file and puts it on the disk; a write the disk could not take may surface only here.
std::expected<std::pair<uint64_t, std::string>, std::string> sum_and_flush(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail("cannot read " + file.string() + ": " + errno_text());
    wf::Sha256 sha = wf::sha256_start();
    uint64_t size = 0;
    std::vector<uint8_t> buffer(1 << 16);
    ssize_t n = 0;
    // A read interrupted by a signal is tried again; any other negative result ends the loop, as
    // does 0 at the end of the file.
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0 || (n < 0 && errno == EINTR)) {
        if (n < 0) continue;
        wf::sha256_feed(sha, std::span<const uint8_t>(buffer.data(), size_t(n)));
        size += uint64_t(n);
    }
    const bool read_ok = n == 0;
    const bool flushed = read_ok && ::fsync(fd) == 0;
    // Taken before close, which may overwrite errno. It means something only when the read or the
    // flush failed.
    const std::string why = errno_text();
    ::close(fd);
    if (!read_ok) return fail("cannot read " + file.string() + ": " + why);
    if (!flushed) return fail("cannot write " + file.string() + ": " + why);
    return std::pair{size, wf::sha256_hex(wf::sha256_finish(sha))};
}

// Flushing a file does not promise that its name in the folder is stored as well; flushing the
// folder does that.
std::expected<void, std::string> flush_folder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail("cannot open " + folder.string() + ": " + errno_text());
    const bool flushed = ::fsync(fd) == 0;
    const std::string why = errno_text();
    ::close(fd);
    if (!flushed) return fail("cannot write " + folder.string() + ": " + why);
    return {};
}

}  // namespace

std::expected<void, std::string> check_unpacked(const fs::path& top) {
    auto sums = read_sums(top / kFileSums);
    if (!sums) return fail("the package holds " + sums.error());
    std::error_code ec;
    for (fs::recursive_directory_iterator it(top, fs::directory_options::none, ec), end; !ec && it != end;
         it.increment(ec)) {
        // Relative to the top folder with "/" between parts, such as "bin/app", which is the form
        // the sums must use.
        const std::string rel = it->path().lexically_relative(top).generic_string();
        const auto type = it->symlink_status().type();
        if (type == fs::file_type::directory) {
            if (auto flushed = flush_folder(it->path()); !flushed) return flushed;
            continue;
        }
        // Links have no contents to sum. If the sums name one, it is never marked as found and
        // fails the check after the walk.
        if (type != fs::file_type::regular) continue;
        auto got = sum_and_flush(it->path());
        if (!got) return std::unexpected(got.error());
        // The sums file has been read only to flush it. It cannot hold its own hash, and a line
        // naming it would stay unfound and fail below.
        if (rel == kFileSums) continue;
        auto summed = sums->find(rel);
        if (summed == sums->end()) return fail("the package holds " + rel + ", which its " + kFileSums + " does not name");
        summed->second.found = true;
        const std::string differs = "the package's " + rel + " differs from its " + kFileSums + ": ";
        if (got->first != summed->second.size)
            return fail(differs + std::to_string(got->first) + " of " + std::to_string(summed->second.size) + " bytes");
        if (got->second != summed->second.sha256) return fail(differs + "other bytes than were signed");
    }
    if (ec) return fail("cannot list " + top.string() + ": " + ec.message());
    // The walk finds files without a line; this finds lines without a file, so that the two sets
    // must match.
    for (const auto& [name, summed] : *sums)
        if (!summed.found) return fail("the package lacks " + name + ", which its " + kFileSums + " names");
    // The walk visits what is below `top` but not `top` itself, so its own entries are flushed
    // here.
    return flush_folder(top);
}

std::expected<void, std::string> check_own_folder(const fs::path& folder) {
    const fs::path list_file = folder / kFileList;
    struct stat st {};
    if (::lstat(list_file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return fail(folder.string() + " holds no " + kFileList + ", so it may not be the program's own");
    std::ifstream in(list_file, std::ios::binary);
    // The list itself counts as named, whether or not it has a line of its own.
    std::set<std::string> listed{kFileList};
    for (std::string line; std::getline(in, line);) {
        // Lists with "\r\n" line ends are accepted; a "\r" left on would make no name match.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) listed.insert(line);
    }
    if (in.bad()) return fail("cannot read " + list_file.string());
    std::error_code ec;
    // Goes from the disk to the list only: a listed name that is absent from the folder is no
    // error. Links to folders are not entered, only checked by their own name.
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string rel = it->path().lexically_relative(folder).generic_string();
        if (!listed.contains(rel))
            return fail(folder.string() + " holds " + rel + ", which its " + kFileList + " does not name");
    }
    if (ec) return fail("cannot list " + folder.string() + ": " + ec.message());
    return {};
}

// For "/opt/app" this gives ".app.update-". The path must have no slash at its end, which would
// leave filename() empty.
std::string staging_prefix(const fs::path& folder) { return "." + folder.filename().string() + ".update-"; }

std::expected<void, std::string> check_can_install(const fs::path& folder) {
    if (auto own = check_own_folder(folder); !own) return own;
    // An install makes a folder beside this one and renames both: the folder above must allow that.
    const fs::path parent = folder.parent_path();
    std::string probe = (parent / (staging_prefix(folder) + "XXXXXX")).string();
    // mkdtemp replaces the six X in the string itself, so `probe` holds the real name afterwards.
    if (!::mkdtemp(probe.data()))
        return fail("cannot make a folder in " + parent.string() + ": " + errno_text());
    const std::string moved = probe + "-renamed";
    const bool renamed = ::rename(probe.c_str(), moved.c_str()) == 0;
    // Saved before rmdir can change errno; the probe is removed under whichever name it has now.
    const std::string why = errno_text();
    ::rmdir((renamed ? moved : probe).c_str());
    if (!renamed) return fail("cannot rename folders in " + parent.string() + ": " + why);
    // In a sticky folder only the owner of a folder (or of the folder above) may rename it.
    struct stat above {}, own {};
    // The probe belongs to this process, so its rename succeeds even in a sticky folder and cannot
    // show this case. Root is exempt. If either stat fails, this test is passed over.
    if (::stat(parent.c_str(), &above) == 0 && ::lstat(folder.c_str(), &own) == 0 && (above.st_mode & S_ISVTX) &&
        ::geteuid() != 0 && own.st_uid != ::geteuid() && above.st_uid != ::geteuid())
        return fail("cannot rename " + folder.string() + ": " + parent.string() + " is sticky and neither is yours");
    return {};
}

// The thread gives unpack_here a working folder of its own. Joining it at once keeps `result`,
// `package` and `into` valid for as long as it uses them, and its answer replaces the starting
// error.
std::expected<fs::path, std::string> unpack_package(std::string_view package, const fs::path& into) {
    std::expected<fs::path, std::string> result = fail("not run");
    std::thread([&] { result = unpack_here(package, into); }).join();
    return result;
}

std::expected<void, std::string> remove_tree(const fs::path& path) { return remove_one(path); }

std::expected<Swap, std::string> install_folder(
    const fs::path& folder, std::string_view executable, std::string_view package,
    const std::function<std::expected<void, std::string>(const Swap&)>& before_swap) {
    if (folder.empty() || executable.empty()) return fail("no installed folder");
    if (auto own = check_own_folder(folder); !own) return std::unexpected(own.error());
    // A fresh folder of its own at every install: nothing an earlier one left can stand in its way.
    std::string pattern = (folder.parent_path() / (staging_prefix(folder) + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) return fail("cannot make a folder beside " + folder.string() + ": " + errno_text());
    const fs::path staging = pattern;
    // Cleans up after any failure once staging exists. `why` is complete before the removal runs,
    // so errno text in it is kept, and an error of the removal itself is dropped in favour of the
    // first one.
    auto failed = [&](std::string why) -> std::expected<Swap, std::string> {
        (void)remove_tree(staging);
        return fail(std::move(why));
    };
    auto top = unpack_package(package, staging);
    if (!top) return failed(top.error());
    if (auto program = check_program(*top, executable); !program) return failed(program.error());
    // The new folder must pass the same test as the installed one, or the next install would
    // refuse to replace it.
    if (auto own = check_own_folder(*top); !own) return failed("the package's " + own.error());
    // This also flushes the new files and folders, so it has to come before the exchange: after a
    // crash, the installed path should not name files whose contents never reached the disk.
    if (auto whole = check_unpacked(*top); !whole) return failed(whole.error());
    // The last point at which the install can be stopped with the installed folder unchanged. An
    // empty function is skipped.
    if (before_swap)
        if (auto go = before_swap(Swap{folder, *top, staging}); !go) return failed(go.error());
    // One step: the installed path names either the old folder or the new one, never neither.
    if (::renameat2(AT_FDCWD, top->c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) != 0)
        return failed("cannot swap the folders: " + errno_text());
    (void)flush_folder(folder.parent_path());  // the swap itself; it is done either way
    // The same paths as before_swap was given, but their contents have changed places: *top now
    // holds the old program.
    return Swap{folder, *top, staging};
}

// The old program lies inside staging, so removing staging whole takes it along. After this,
// undo_install has nothing left to swap back.
std::expected<void, std::string> finish_install(const Swap& swap) { return remove_tree(swap.staging); }

std::expected<void, std::string> undo_install(const Swap& swap) {
    // The same exchange again restores both folders. If it fails, staging is kept, because the old
    // program is still in it.
    if (::renameat2(AT_FDCWD, swap.old.c_str(), AT_FDCWD, swap.folder.c_str(), RENAME_EXCHANGE) != 0)
        return fail("cannot swap the old program back: " + errno_text());
    return remove_tree(swap.staging);
}

}  // namespace updater
