// Writing a state file whole: readers see the old content or the new, never a part of either.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace wf {

// Writes the bytes to "<name>.tmp" beside the target (a link or file left there is removed, never
// followed), flushes it to the disk, moves it over the target and flushes the folder. The folder is
// made when missing. On failure the temporary is removed and the old target stays as it was.
std::expected<void, std::string> write_file_whole(const std::filesystem::path& target, std::string_view bytes);

}  // namespace wf
