/*
 * Keeps an install's progress in a JSON record and, from that record, finishes or undoes an
 * install that was cut short. settle_install drives the rest: it loads the record, compares folder
 * ids to learn whether the swap happened, asks `alive` about the watcher, then leaves the install
 * alone, puts the old program back or clears up. Staging folders are swept last, and settling
 * stops at the first error.
 */
#include "install_record.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <vector>

#include "folder_install.h"
#include "state_file.h"

namespace wf {

namespace {

namespace fs = std::filesystem;

// Indexed by InstallStage both when saving and when loading, so the order must match the enum's; a
// changed word makes records already on disk unreadable.
const char* const kStageNames[] = {"unpacked", "swapped", "up"};

std::expected<void, std::string> drop_record(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
    if (ec) return std::unexpected("cannot remove " + file.string() + ": " + ec.message());
    return {};
}

// Removes every staging folder beside `folder` but `keep`.
std::expected<void, std::string> remove_stale(const fs::path& folder, const fs::path& keep) {
    const std::string prefix = updater::staging_prefix(folder);
    std::error_code ec;
    // The paths are collected before anything is deleted, because removing entries during a
    // directory walk leaves it unspecified what the walk still yields.
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(folder.parent_path(), ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().starts_with(prefix) && it->path() != keep) stale.push_back(it->path());
    if (ec) return std::unexpected("cannot list " + folder.parent_path().string() + ": " + ec.message());
    for (const fs::path& path : stale)
        if (auto removed = updater::remove_tree(path); !removed) return removed;
    return {};
}

}  // namespace

std::optional<InstallRecord> load_install_record(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    // With exceptions off, broken JSON yields a discarded value, which is not an object and so
    // counts as no record.
    const auto doc = nlohmann::json::parse(in, nullptr, false);
    if (!doc.is_object()) return std::nullopt;
    InstallRecord record;
    // A missing or non-text field reads as empty; an empty stage or folder then fails the checks
    // below.
    const auto text = [&](const char* key) {
        auto it = doc.find(key);
        return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    const std::string stage = text("stage");
    size_t index = 0;
    while (index < std::size(kStageNames) && stage != kStageNames[index]) ++index;
    if (index == std::size(kStageNames)) return std::nullopt;
    record.stage = InstallStage(index);
    record.folder = text("folder");
    record.staging = text("staging");
    record.moved = text("moved");
    record.new_id = text("new_id");
    if (auto it = doc.find("watcher"); it != doc.end() && it->is_number_integer()) record.watcher = it->get<int64_t>();
    // Only a staging folder beside the installed one is ever removed on the record's word.
    if (record.folder.empty() || record.staging.parent_path() != record.folder.parent_path() ||
        !record.staging.filename().string().starts_with(updater::staging_prefix(record.folder)) ||
        record.moved.parent_path() != record.staging)
        return std::nullopt;
    return record;
}

std::expected<void, std::string> save_install_record(const fs::path& file, const InstallRecord& record) {
    const nlohmann::json doc = {{"stage", kStageNames[size_t(record.stage)]},
                                {"folder", record.folder.string()},
                                {"staging", record.staging.string()},
                                {"moved", record.moved.string()},
                                {"new_id", record.new_id},
                                {"watcher", record.watcher}};
    return write_file_whole(file, doc.dump());
}

std::string folder_id(const fs::path& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return {};
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

bool process_alive(int64_t pid) {
    // Signal 0 delivers nothing and just checks the id; EPERM means the process exists but may not
    // be signalled by this one.
    if (pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno != EPERM)) return false;
    // An ended process that its parent has not reaped yet still answers.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The name in parentheses may itself hold a ')', so the last one counts: in "41 (a) b) Z 1"
    // the state letter stands two characters after it. A stat line that cannot be read counts as
    // alive.
    const size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

bool runs_installed(const fs::path& executable) {
    // Device and inode are compared, not paths: a running program moved aside by the swap keeps
    // its inode, so it no longer matches the file now at `executable`.
    struct stat self {}, installed {};
    return ::stat("/proc/self/exe", &self) == 0 && ::stat(executable.c_str(), &installed) == 0 &&
           self.st_dev == installed.st_dev && self.st_ino == installed.st_ino;
}

std::expected<Settled, std::string> settle_install(const fs::path& record_file, const fs::path& folder,
                                                   const std::function<bool(int64_t)>& alive) {
    Settled settled = Settled::Clean;
    fs::path keep;
    if (auto record = record_file.empty() ? std::nullopt : load_install_record(record_file)) {
        // The swap and the saving of the new stage are separate steps, so a record may still say
        // Unpacked after the swap; the id of the folder now in place settles it.
        const bool swapped = record->stage != InstallStage::Unpacked || folder_id(record->folder) == record->new_id;
        if (swapped && record->stage != InstallStage::Up && record->watcher && alive(record->watcher)) {
            settled = Settled::HandOver;
            keep = record->staging;
        } else {
            if (swapped && record->stage != InstallStage::Up) {
                // The new program never came up: the old one goes back where it was.
                if (::renameat2(AT_FDCWD, record->moved.c_str(), AT_FDCWD, record->folder.c_str(), RENAME_EXCHANGE) != 0)
                    return std::unexpected("cannot put the old program back: " + std::string(std::strerror(errno)));
                settled = Settled::SwappedBack;
            }
            // What goes here depends on the stage: the unpacked new program before a swap, the
            // failed new one after a swap back, the old one once the stage is Up.
            if (auto removed = updater::remove_tree(record->staging); !removed) return std::unexpected(removed.error());
            if (auto dropped = drop_record(record_file); !dropped) return std::unexpected(dropped.error());
        }
    }
    if (folder.empty()) return settled;
    // With an empty `keep` no staging folder is spared; on HandOver the record's own folder is,
    // since the old program still waits in it.
    if (auto removed = remove_stale(folder, keep); !removed) return std::unexpected(removed.error());
    return settled;
}

}  // namespace wf
