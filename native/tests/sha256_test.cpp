// The program's SHA-256 against OpenSSL as the oracle, on both block engines.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "sha256.h"
#include "temp_dir.h"

using namespace wf;

namespace {

// Returns the first 64 characters of the output. A failure gives a text of another length, which
// the caller catches by asserting 64.
std::string openssl_sha256(const std::filesystem::path& file) {
    std::string cmd = "openssl dgst -sha256 -r '" + file.string() + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return "popen failed";
    char buf[256] = {};
    size_t n = fread(buf, 1, sizeof buf - 1, p);
    pclose(p);
    return std::string(buf, n).substr(0, 64);
}

// Feeds data in random pieces, empty ones among them.
std::string hash_in_pieces(Sha256Path path, const std::string& data, std::mt19937& rng) {
    Sha256 s = sha256_start(path);
    size_t at = 0;
    while (at < data.size()) {
        // Mostly up to 130 bytes, a little over two 64-byte blocks, and about one time in eight up
        // to 5000. A piece of 0 makes no progress; the loop simply draws again.
        size_t piece = std::uniform_int_distribution<size_t>(0, rng() % 8 == 0 ? 5000 : 130)(rng);
        piece = std::min(piece, data.size() - at);
        sha256_feed(s, std::string_view(data).substr(at, piece));
        at += piece;
    }
    // An empty piece after the last byte must not change the digest. For empty data this is the
    // only feed.
    sha256_feed(s, std::string_view());
    return sha256_hex(sha256_finish(s));
}

class Sha256Engines : public testing::TestWithParam<Sha256Path> {};

}  // namespace

TEST_P(Sha256Engines, MatchesOpensslAcrossBlockBoundaries) {
    if (!sha256_path_available(GetParam())) GTEST_SKIP() << "this processor has no SHA instructions";
    TempDir dir;
    // A fixed seed makes a failure repeatable, pieces included.
    std::mt19937 rng(20261213);
    // Padding takes at least 9 bytes: one marker byte and the 8-byte length. So 55 is the longest
    // message that still fits one 64-byte block and 56 needs a second; 119 and 120 are the same
    // step one block later.
    for (size_t len : {0, 1, 55, 56, 63, 64, 65, 119, 120, 1 << 20}) {
        std::string data(len, '\0');
        for (auto& c : data) c = char(rng());
        auto file = dir.write("data-" + std::to_string(len), data);
        std::string want = openssl_sha256(file);
        ASSERT_EQ(want.size(), 64u);
        EXPECT_EQ(hash_in_pieces(GetParam(), data, rng), want) << "length " << len;
        // In one piece, too: the whole-block run straight from the input.
        Sha256 s = sha256_start(GetParam());
        sha256_feed(s, data);
        EXPECT_EQ(sha256_hex(sha256_finish(s)), want) << "length " << len << " in one piece";
    }
}

// The suffix names the engine, so a failing case can be told apart in the test's name.
INSTANTIATE_TEST_SUITE_P(Sha256, Sha256Engines, testing::Values(Sha256Path::Portable, Sha256Path::ShaNi),
                         [](const auto& info) { return info.param == Sha256Path::ShaNi ? "ShaNi" : "Portable"; });

// A fixed digest from the standard, so this check needs no openssl program.
TEST(Sha256, KnownVector) {
    Sha256 s = sha256_start(Sha256Path::Portable);
    sha256_feed(s, "abc");
    EXPECT_EQ(sha256_hex(sha256_finish(s)), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256, UnavailableEngineFallsBackToPortable) {
    // The path stored in the state tells which engine was really taken, so the test holds on
    // processors with and without the instructions.
    Sha256 s = sha256_start(Sha256Path::ShaNi);
    EXPECT_EQ(s.path, sha256_path_available(Sha256Path::ShaNi) ? Sha256Path::ShaNi : Sha256Path::Portable);
}
