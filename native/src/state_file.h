// Placeholder until the shared state-file writer lands on main.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace wf {

std::expected<void, std::string> write_file_whole(const std::filesystem::path& target, std::string_view bytes);

}  // namespace wf
