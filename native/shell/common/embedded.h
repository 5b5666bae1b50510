// The asset table compiled into the program, and the provider that serves it.
#pragma once

#include <cstdint>

#include "shell.h"

namespace shell::embedded {

struct EmbeddedFile {
    const char* key;     // "/stage.html"
    uint32_t offset;     // into the blob
    uint32_t packed;     // Brotli-compressed length
    uint32_t size;       // length once decompressed
};

struct EmbeddedPage {
    const char* key;
    const char* const* hashes;  // null-terminated
};

struct EmbeddedTable {
    const unsigned char* blob;
    const EmbeddedFile* files;  // sorted by key
    uint32_t count;
    const char* const* all_hashes;  // null-terminated
    const EmbeddedPage* pages;      // ends with a null key
};

// The table the build generated; defined in the generated embedded_assets.cpp.
const EmbeddedTable& table();

// Brotli-decompresses one file; none when the key is not in the table.
std::optional<std::vector<uint8_t>> read(const EmbeddedTable& t, std::string_view key);

}  // namespace shell::embedded

namespace shell {

// The shell's own provider of the embedded files.
class EmbeddedAssets : public AssetProvider {
public:
    explicit EmbeddedAssets(const embedded::EmbeddedTable& table) : table_(table) {}
    void setup(App&) override {}
    std::optional<std::vector<uint8_t>> get(std::string_view key) override;
    std::vector<std::string> keys() override;
    std::vector<std::string> csp_hashes(std::string_view key) override;

private:
    const embedded::EmbeddedTable& table_;
};

}  // namespace shell
