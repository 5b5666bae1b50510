// Writing a state file whole: readers see the old content or the new, never a part of either; and
// reading a plain file whole.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace wf {

// Writes the bytes to "<name>.tmp" beside the target (a link or file left there is removed, never
// followed), flushes it to the disk, moves it over the target and flushes the folder. The folder is
// made when missing. On failure the temporary is removed and the old target stays as it was.
std::expected<void, std::string> write_file_whole(const std::filesystem::path& target, std::string_view bytes);
// The same inside the open folder `dir`, for a caller that holds the folder and not its path.
std::expected<void, std::string> write_file_whole_at(int dir, const std::string& name, std::string_view bytes);

// The whole content of the plain file at `file` when its size passes `fits`. A link there is not
// followed, a pipe not waited on, and a file that changes size while it is read is not taken.
// Bytes is std::string or std::vector<uint8_t>.
template <class Bytes>
std::optional<Bytes> read_plain_file(const std::filesystem::path& file, const std::function<bool(uint64_t)>& fits);

}  // namespace wf
