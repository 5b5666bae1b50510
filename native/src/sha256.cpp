/*
 * Computes SHA-256 over data fed in pieces of any length. sha256_start sets the initial state and
 * settles the engine, sha256_feed gathers bytes into 64-byte blocks, and sha256_finish pads the
 * rest and writes the digest. Both engines take the same eight words in the same order, so blocks
 * can choose between them by the path stored in the state. Between calls fill stays below 64, and
 * both feeding and padding rely on that.
 */
#include "sha256.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define WF_SHA_X86 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace wf {

namespace {

// The alignment is needed by _mm_load_si128 in blocks_shani, which reads four constants at a time
// from 16-byte boundaries.
alignas(16) constexpr uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr std::array<uint32_t, 8> H0 = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// n must lie between 1 and 31: with 0 the left shift would be by 32, which is undefined for a
// 32-bit value.
inline uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

inline uint32_t load_be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void blocks_portable(std::array<uint32_t, 8>& h, const uint8_t* data, size_t count) {
    for (; count; --count, data += 64) sha256_compress(h, data);
}

#ifdef WF_SHA_X86

// Asks CPUID leaf 1 for SSSE3 and SSE4.1 and leaf 7 for SHA. The engine uses all three sets, so
// one missing bit or leaf rules it out.
bool cpu_has_sha() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    bool ssse3 = c & bit_SSSE3, sse41 = c & bit_SSE4_1;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return ssse3 && sse41 && (b & bit_SHA);
}

// The state sits in two registers as ABEF and CDGH, the order the round instruction wants.
__attribute__((target("sha,sse4.1,ssse3"))) void blocks_shani(std::array<uint32_t, 8>& h, const uint8_t* data,
                                                               size_t count) {
    // Reverses the bytes inside each 32-bit lane, because message words are big-endian and the
    // processor loads them little-endian.
    const __m128i bswap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&h[0]));
    __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&h[4]));
    // From the lowest lane up, tmp goes from a,b,c,d to b,a,d,c and s1 from e,f,g,h to h,g,f,e.
    // Joining their halves gives f,e,b,a in s0 and h,g,d,c in s1.
    tmp = _mm_shuffle_epi32(tmp, 0xB1);
    s1 = _mm_shuffle_epi32(s1, 0x1B);
    __m128i s0 = _mm_alignr_epi8(tmp, s1, 8);
    s1 = _mm_blend_epi16(s1, tmp, 0xF0);

    for (; count; --count, data += 64) {
        const __m128i save0 = s0, save1 = s1;
        __m128i m[4];
#pragma GCC unroll 16
        // Each pass does four rounds, and m is a ring of the last four groups of schedule words.
        // The first four passes load the block itself; later groups are computed in place over the
        // oldest one.
        for (int i = 0; i < 16; ++i) {
            if (i < 4) m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), bswap);
            __m128i msg = _mm_add_epi32(m[i % 4], _mm_load_si128(reinterpret_cast<const __m128i*>(&K[4 * i])));
            s1 = _mm_sha256rnds2_epu32(s1, s0, msg);
            // Finishes the group for the next pass: pass 3 makes words 16 to 19 and pass 14 makes
            // words 60 to 63, the last needed. The alignr picks the words seven places back, so
            // the previous group must still be unchanged here.
            if (i >= 3 && i <= 14) {
                __m128i& next = m[(i + 1) % 4];
                next = _mm_add_epi32(next, _mm_alignr_epi8(m[i % 4], m[(i + 3) % 4], 4));
                next = _mm_sha256msg2_epu32(next, m[i % 4]);
            }
            s0 = _mm_sha256rnds2_epu32(s0, s1, _mm_shuffle_epi32(msg, 0x0E));
            // Starts the group due three passes later by overwriting the previous group, which is
            // why it comes after the alignr above has read it.
            if (i >= 1 && i <= 12) m[(i + 3) % 4] = _mm_sha256msg1_epu32(m[(i + 3) % 4], m[i % 4]);
        }
        s0 = _mm_add_epi32(s0, save0);
        s1 = _mm_add_epi32(s1, save1);
    }

    // Undoes the shuffles from the start, so h is again in plain a to h order and either engine
    // could go on from it.
    tmp = _mm_shuffle_epi32(s0, 0x1B);
    s1 = _mm_shuffle_epi32(s1, 0xB1);
    s0 = _mm_blend_epi16(tmp, s1, 0xF0);
    s1 = _mm_alignr_epi8(s1, tmp, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&h[0]), s0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&h[4]), s1);
}

#else

bool cpu_has_sha() { return false; }
void blocks_shani(std::array<uint32_t, 8>& h, const uint8_t* data, size_t count) { blocks_portable(h, data, count); }

#endif

void blocks(Sha256& s, const uint8_t* data, size_t count) {
    // sha256_start has already replaced an unavailable path, so the processor is not asked again
    // for each block.
    if (s.path == Sha256Path::ShaNi)
        blocks_shani(s.h, data, count);
    else
        blocks_portable(s.h, data, count);
}

}  // namespace

void sha256_compress(std::array<uint32_t, 8>& h, const uint8_t* block) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) w[i] = load_be32(block + 4 * i);
    // Extends the 16 message words to 64; each new word depends on those 2, 7, 15 and 16 places
    // before it.
    for (int i = 16; i < 64; ++i) {
        uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int i = 0; i < 64; ++i) {
        uint32_t t1 = hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i];
        uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        hh = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += hh;
}

bool sha256_path_available(Sha256Path path) {
    if (path == Sha256Path::Portable) return true;
    // The static is initialised once, even with several threads calling, so CPUID is queried a
    // single time per process.
    static const bool has = cpu_has_sha();
    return has;
}

Sha256Path sha256_best_path() {
    return sha256_path_available(Sha256Path::ShaNi) ? Sha256Path::ShaNi : Sha256Path::Portable;
}

Sha256 sha256_start(Sha256Path path) {
    Sha256 s;
    s.h = H0;
    s.path = sha256_path_available(path) ? path : Sha256Path::Portable;
    return s;
}

void sha256_feed(Sha256& s, std::span<const uint8_t> data) {
    const uint8_t* p = data.data();
    size_t n = data.size();
    if (n == 0) return;  // an empty span may carry a null pointer, which memcpy must not see
    s.total += n;
    // A part-filled block must be completed before anything is hashed straight from the input.
    // With 10 bytes waiting, feeding 200 takes 54 to fill the block, hashes two whole blocks in
    // place and keeps the last 18.
    if (s.fill) {
        size_t take = std::min(n, 64 - s.fill);
        std::memcpy(s.block.data() + s.fill, p, take);
        s.fill += take;
        p += take;
        n -= take;
        if (s.fill < 64) return;
        blocks(s, s.block.data(), 1);
        s.fill = 0;
    }
    if (n >= 64) {
        blocks(s, p, n / 64);
        p += n / 64 * 64;
        n %= 64;
    }
    if (n) {
        std::memcpy(s.block.data(), p, n);
        s.fill = n;
    }
}

void sha256_feed(Sha256& s, std::string_view data) {
    sha256_feed(s, std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
}

Sha256Digest sha256_finish(Sha256& s) {
    const uint64_t bits = s.total * 8;
    // There is room for this byte because sha256_feed never leaves a full block waiting.
    s.block[s.fill++] = 0x80;
    // The last 8 bytes of the final block hold the length. With 55 bytes waiting the marker makes
    // 56 and the length still fits; with 56 it makes 57, so this block is zero-filled and hashed
    // and the length goes into another.
    if (s.fill > 56) {
        std::memset(s.block.data() + s.fill, 0, 64 - s.fill);
        blocks(s, s.block.data(), 1);
        s.fill = 0;
    }
    std::memset(s.block.data() + s.fill, 0, 56 - s.fill);
    // The message length in bits, highest byte first.
    for (int i = 0; i < 8; ++i) s.block[56 + i] = uint8_t(bits >> (56 - 8 * i));
    blocks(s, s.block.data(), 1);
    s.fill = 0;
    Sha256Digest out;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j) out[4 * i + j] = uint8_t(s.h[i] >> (24 - 8 * j));
    return out;
}

std::string sha256_hex(const Sha256Digest& digest) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out(64, '0');
    for (size_t i = 0; i < digest.size(); ++i) {
        // The high half of the byte comes first: 0xAB gives "ab".
        out[2 * i] = hex[digest[i] >> 4];
        out[2 * i + 1] = hex[digest[i] & 15];
    }
    return out;
}

std::string sha256_hex_of(std::span<const uint8_t> data) {
    Sha256 s = sha256_start();
    sha256_feed(s, data);
    return sha256_hex(sha256_finish(s));
}

}  // namespace wf
