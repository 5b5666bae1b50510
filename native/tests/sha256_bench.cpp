// SHA-256 throughput over 256 MiB, next to `openssl dgst -sha256` on the same bytes in the same run.
// Counters: MiB/s of each, and ratio = ours / openssl (throughput).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "sha256.h"

namespace {

using Clock = std::chrono::steady_clock;
// A multiple of 8, so the fill loop below writes whole 8-byte words up to the very end.
constexpr size_t kSize = size_t(256) << 20;

// Holds the same bytes in memory and in a temporary file. The process id in the file's name keeps
// two runs at the same time apart.
struct Data {
    std::vector<uint8_t> bytes;
    std::filesystem::path file;
    Data() : bytes(kSize) {
        // The start value must not be 0: shifts and xors of 0 give 0 for ever. Being fixed, it
        // gives the same bytes on each run.
        uint64_t x = 0x9e3779b97f4a7c15ULL;
        for (size_t i = 0; i < kSize; i += 8) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            std::memcpy(&bytes[i], &x, 8);
        }
        file = std::filesystem::temp_directory_path() / ("wf-sha256-bench-" + std::to_string(getpid()));
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before anything reads it.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), kSize);
    }
    ~Data() { std::filesystem::remove(file); }
};

// Built on first use and shared by the benchmarks; the file is removed when the static is
// destroyed at exit.
Data& data() {
    static Data d;
    return d;
}

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Streams the file through our hash as `openssl dgst` does: read pieces, feed them.
std::string ours_from_file(const std::filesystem::path& file, wf::Sha256Path path) {
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<uint8_t> buf(64 << 10);
    wf::Sha256 s = wf::sha256_start(path);
    // A short read is fine, since just the n bytes received are fed. A read error ends the loop
    // like the end of the file does, and then shows as a digest that differs.
    for (ssize_t n; (n = read(fd, buf.data(), buf.size())) > 0;) wf::sha256_feed(s, std::span(buf.data(), size_t(n)));
    close(fd);
    return wf::sha256_hex(wf::sha256_finish(s));
}

std::string openssl_dgst(const std::filesystem::path& file) {
    FILE* p = popen(("openssl dgst -sha256 -r '" + file.string() + "'").c_str(), "r");
    char buf[128] = {};
    // With -r the digest comes first on the line, and 64 hex digits are all of it. If the command
    // cannot be started the result is empty, which matches no digest.
    size_t n = p ? fread(buf, 1, 64, p) : 0;
    if (p) pclose(p);
    return std::string(buf, n);
}

void BM_Sha256VsOpensslDgst(benchmark::State& state) {
    Data& d = data();
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        std::string mine = ours_from_file(d.file, wf::sha256_best_path());
        double t_ours = seconds_since(t0);
        auto t1 = Clock::now();
        // This time includes starting a shell and the openssl process as well as the hashing.
        std::string ref = openssl_dgst(d.file);
        double t_theirs = seconds_since(t1);
        if (mine != ref) state.SkipWithError("digests differ");
        ours += t_ours;
        theirs += t_theirs;
        // Only our own time is reported as the iteration's; the openssl time goes into the
        // counters alone.
        state.SetIterationTime(t_ours);
    }
    // The ratio divides times, so above 1 means ours is faster. Five iterations are 1280 MiB: 1 s
    // for ours and 2 s for openssl give 1280 and 640 MiB/s and a ratio of 2.
    double mib = double(kSize) / (1 << 20) * double(state.iterations());
    state.counters["ours_MiBps"] = mib / ours;
    state.counters["openssl_MiBps"] = mib / theirs;
    state.counters["ratio"] = theirs / ours;
    state.SetBytesProcessed(int64_t(kSize) * state.iterations());
}
// Manual time is what makes the benchmark use the value given to SetIterationTime.
BENCHMARK(BM_Sha256VsOpensslDgst)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The engines alone, from memory.
void BM_Sha256Memory(benchmark::State& state) {
    auto path = wf::Sha256Path(state.range(0));
    // Asked before starting, because sha256_start falls back to the portable engine and the run
    // would then carry the wrong label.
    if (!wf::sha256_path_available(path)) {
        state.SkipWithError("no SHA instructions");
        return;
    }
    Data& d = data();
    for (auto _ : state) {
        wf::Sha256 s = wf::sha256_start(path);
        wf::sha256_feed(s, d.bytes);
        // Keeps the digest in use, so that the optimiser cannot drop the work.
        benchmark::DoNotOptimize(wf::sha256_finish(s));
    }
    state.SetBytesProcessed(int64_t(kSize) * state.iterations());
    state.SetLabel(path == wf::Sha256Path::ShaNi ? "sha-ni" : "portable");
}
BENCHMARK(BM_Sha256Memory)->Arg(int(wf::Sha256Path::Portable))->Arg(int(wf::Sha256Path::ShaNi))->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
