// The installer on Linux. A package is a tar archive (plain, gzip, bzip2, xz or zstd) holding one
// top folder: the program's folder, with the executable, whatever it loads, and the file list
// "wendlefox.files" naming every entry beside it. libarchive unpacks it into a fresh folder beside
// the installed one, refusing anything but plain files, folders and links that stay inside; the
// unpacked folder is checked to hold the program and its list, and swapped in with one atomic
// exchange of the two folders. The old folder is kept until the caller finishes the install, or
// swapped back when the caller undoes it.
//
// An install replaces the whole folder, so it goes only into a folder that is the program's own: one
// that holds the file list and nothing the list does not name. A program unpacked into a shared
// folder (such as ~/Downloads) is never updated in place.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace updater {

inline constexpr const char* kFileList = "wendlefox.files";
// Beside the list (which names it, as every other entry): each plain file's SHA-256, size and name,
// "<sha256> <size> <name>" a line, so that what was unpacked is checked against what was signed.
inline constexpr const char* kFileSums = "wendlefox.sums";

// The folder holds its file list, and every entry below it (folders, files and links, not followed)
// is named there by its path relative to the folder, one a line. An error says why not.
std::expected<void, std::string> check_own_folder(const std::filesystem::path& folder);

// The folder is the program's own (check_own_folder) and the folder above it can take a new folder
// and the renames of an install. An error says why not.
std::expected<void, std::string> check_can_install(const std::filesystem::path& folder);

// The start of the names of the staging folders made beside the folder: ".<name>.update-".
std::string staging_prefix(const std::filesystem::path& folder);

// The unpacked folder holds its sums, every plain file in it is named there with its size and
// SHA-256, and every file named is there; each file and folder is flushed to the disk on the way.
std::expected<void, std::string> check_unpacked(const std::filesystem::path& top);

// Unpacks the archive into `into` (an empty folder) and returns its top folder. Each entry is
// checked before it is written; the first bad one fails the whole unpack, leaving what was written.
std::expected<std::filesystem::path, std::string> unpack_package(std::string_view package,
                                                                 const std::filesystem::path& into);

// Removes a tree without following links, making each folder writable first; every removal checked.
std::expected<void, std::string> remove_tree(const std::filesystem::path& path);

// A swap done: `folder` holds the new program, `old` the one it replaced, inside `staging`.
struct Swap {
    std::filesystem::path folder;
    std::filesystem::path old;
    std::filesystem::path staging;
};

// Unpacks the package beside the folder, checks it and swaps it in. `before_swap`, given the swap to be
// made (`old` then still holds the new program), may stop it with an error.
std::expected<Swap, std::string> install_folder(
    const std::filesystem::path& folder, std::string_view executable, std::string_view package,
    const std::function<std::expected<void, std::string>(const Swap&)>& before_swap = {});
// Removes the old program.
std::expected<void, std::string> finish_install(const Swap& swap);
// Puts the old program back and removes the new one.
std::expected<void, std::string> undo_install(const Swap& swap);

}  // namespace updater
