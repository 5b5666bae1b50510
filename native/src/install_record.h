// Where an install stands, from the unpack until the new program is up: one record, "install.json"
// in the app data folder, read at every start and before every install, so that an install cut
// short (the program killed, the machine turned off) is finished or undone, and what it left beside
// the program's folder is removed.
//
// The new program is up once it has held the running lock for 30 s and its main loop has answered;
// until then the old program is kept, and it is put back when the new one does not get there.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace wf {

inline constexpr const char* INSTALL_RECORD_FILE = "install.json";
// How long the new program holds the lock, with its main loop answering, before it counts as up.
inline constexpr std::chrono::seconds kUpAfter{30};
// How long its main loop may take to answer once asked.
inline constexpr std::chrono::seconds kMainLoopAnswer{10};

enum class InstallStage {
    Unpacked,  // the new program's folder is ready beside the old one
    Swapped,   // the installed folder holds the new program; the old one waits in the staging folder
    Up,        // the new program came up: the old one may go
};

struct InstallRecord {
    InstallStage stage = InstallStage::Unpacked;
    std::filesystem::path folder;   // the installed folder
    std::filesystem::path staging;  // beside it, made for this install
    std::filesystem::path moved;    // in the staging folder: the new program before the swap, the old one after
    std::string new_id;             // the new program's folder as "<device>:<inode>": whether the swap was made
    // The process while whose life the install is under way: the old program handing over, then the
    // watch that puts it back if the new one fails, or the new program itself when no watch could
    // start; 0: none.
    int64_t watcher = 0;
    bool operator==(const InstallRecord&) const = default;
};

std::optional<InstallRecord> load_install_record(const std::filesystem::path& file);
std::expected<void, std::string> save_install_record(const std::filesystem::path& file, const InstallRecord& record);

// "<device>:<inode>" of a folder, not followed; empty when it cannot be looked at.
std::string folder_id(const std::filesystem::path& folder);

enum class Settled {
    Clean,        // no install under way (anything left from one is finished or undone)
    HandOver,     // an install is handing over and its watcher lives: left as it is
    SwappedBack,  // the new program never came up: the old one is back in the folder
};

// Finishes or undoes what the record says an earlier install left, then removes the staging
// folders beside `folder` that no install uses. `alive` tells whether a watcher process still runs.
std::expected<Settled, std::string> settle_install(const std::filesystem::path& record_file,
                                                   const std::filesystem::path& folder,
                                                   const std::function<bool(int64_t)>& alive);

// A process of that id exists.
bool process_alive(int64_t pid);

// The process runs the program now in the installed folder (and not one moved out of it).
bool runs_installed(const std::filesystem::path& executable);

}  // namespace wf
