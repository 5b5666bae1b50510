// One pack file of 64 MiB through fetch_pack_file over the fake network in 16 KiB pieces: counted,
// hashed and written as it arrives, then moved into place. Counter: MiB/s.
#include <benchmark/benchmark.h>

#include "fake_http.h"
#include "pack_fixture.h"
#include "pack_live.h"

namespace {

constexpr size_t kSize = size_t(64) << 20;
constexpr size_t kPiece = 16384;

void BM_FetchPackFile(benchmark::State& state) {
    std::string body(kSize, '\0');
    uint64_t x = 0x9e3779b97f4a7c15ULL;
    for (size_t i = 0; i < kSize; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        body[i] = char(x);
    }
    wf::PackFile listed{"big.glb", "", kSize};
    listed.fingerprint = wf::sha256_hex_of(std::span(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
    http::fake::Answer answer;
    answer.pieces = http::fake::pieces_of(body, kPiece);
    body.clear();
    http::fake::network().reset();
    http::fake::network().route = [&](const std::string&) { return answer; };
    packfix::StoreOnDisk s;
    wf::PackStore& store = s.build();
    auto client = http::make_client({});
    for (auto _ : state) {
        auto outcome = wf::fetch_pack_file("t", "https://x/", store, listed, **client);
        if (outcome != wf::PackFileOutcome::Stored) state.SkipWithError("not stored");
    }
    state.counters["MiB/s"] =
        benchmark::Counter(double(kSize) / (1 << 20), benchmark::Counter::kIsIterationInvariantRate);
    http::fake::network().reset();
}
BENCHMARK(BM_FetchPackFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
