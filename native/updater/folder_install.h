// The installer on Linux. A package is a tar archive (tar detects its compression) of the installed
// program's folder: the executable and whatever it loads. It is unpacked by the system's tar into a
// fresh folder beside the installed one, checked to hold the program's executable, and swapped in
// with one atomic exchange of the two folders; the old program is then removed. Any failure before
// the exchange leaves the installed folder as it was.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace updater {

std::expected<void, std::string> install_folder(const std::filesystem::path& folder, std::string_view executable,
                                                std::string_view package);

}  // namespace updater
