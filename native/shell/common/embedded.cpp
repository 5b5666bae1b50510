/*
 * Looks files up in a compiled-in table by binary search and unpacks each into a new buffer on
 * every read. EmbeddedAssets passes its table to that lookup and lists keys and script hashes
 * straight from it.
 */
#include "embedded.h"

#include <algorithm>
#include <cstring>

#include <brotli/decode.h>

namespace shell::embedded {

std::optional<std::vector<uint8_t>> read(const EmbeddedTable& t, std::string_view key) {
    const EmbeddedFile* end = t.files + t.count;
    const EmbeddedFile* f = std::lower_bound(t.files, end, key, [](const EmbeddedFile& a, std::string_view k) {
        return std::string_view(a.key) < k;
    });
    // lower_bound stops at the first key not below the one asked, which may be another file's.
    if (f == end || std::string_view(f->key) != key) return std::nullopt;
    std::vector<uint8_t> out(f->size);
    size_t out_size = out.size();
    // out_size goes in as the room available and comes back as the bytes written; a shorter result
    // fails too.
    if (BrotliDecoderDecompress(f->packed, t.blob + f->offset, &out_size, out.data()) != BROTLI_DECODER_RESULT_SUCCESS ||
        out_size != f->size)
        return std::nullopt;
    return out;
}

}  // namespace shell::embedded

namespace shell {

std::optional<std::vector<uint8_t>> EmbeddedAssets::get(std::string_view key) { return embedded::read(table_, key); }

std::vector<std::string> EmbeddedAssets::keys() {
    std::vector<std::string> out;
    out.reserve(table_.count);
    for (uint32_t i = 0; i < table_.count; ++i) out.emplace_back(table_.files[i].key);
    return out;
}

std::vector<std::string> EmbeddedAssets::csp_hashes(std::string_view key) {
    std::vector<std::string> out;
    // The shared hashes come first, even for a key with no page entry.
    for (auto h = table_.all_hashes; *h; ++h) out.emplace_back(*h);
    for (auto p = table_.pages; p->key; ++p) {
        if (key == p->key)
            for (auto h = p->hashes; *h; ++h) out.emplace_back(*h);
    }
    return out;
}

}  // namespace shell
