// The program's own streaming SHA-256 (FIPS 180-4). Two block engines: portable C++ and the x86 SHA
// instructions; the best one the processor has is chosen at run time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace wf {

using Sha256Digest = std::array<uint8_t, 32>;

enum class Sha256Path { Portable, ShaNi };

bool sha256_path_available(Sha256Path path);
// ShaNi where the processor has the SHA, SSSE3 and SSE4.1 instructions, else Portable.
Sha256Path sha256_best_path();

struct Sha256 {
    std::array<uint32_t, 8> h{};
    std::array<uint8_t, 64> block{};
    size_t fill = 0;      // bytes waiting in block
    uint64_t total = 0;   // bytes fed so far
    Sha256Path path = Sha256Path::Portable;
};

// A path the processor lacks falls back to Portable.
Sha256 sha256_start(Sha256Path path = sha256_best_path());
void sha256_feed(Sha256& s, std::span<const uint8_t> data);
void sha256_feed(Sha256& s, std::string_view data);
// Pads and returns the digest; the state is spent afterwards.
Sha256Digest sha256_finish(Sha256& s);

// One 64-byte block into the eight state words, the portable way.
void sha256_compress(std::array<uint32_t, 8>& h, const uint8_t* block);

// 64 lowercase hex digits.
std::string sha256_hex(const Sha256Digest& digest);
// Digest of one byte run, as hex.
std::string sha256_hex_of(std::span<const uint8_t> data);

}  // namespace wf
