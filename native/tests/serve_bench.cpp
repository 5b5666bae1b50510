// Serving one embedded 1 MiB file: the Brotli decode, the content type and the headers.
#include <benchmark/benchmark.h>
#include <brotli/encode.h>

#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>

#include "embedded.h"
#include "serve.h"

using namespace shell;

namespace {

// Both generators return exactly this many bytes, and serve_one counts on it when it checks the
// total served.
constexpr size_t kSize = 1 << 20;

// A one-file table packed as the embedder packs (Brotli quality 9).
struct OneFileTable {
    // The table points into this object: at the blob's bytes, the file entry and the two arrays.
    // The object must therefore stay where it was built and outlive whatever reads the table; a
    // copy's table would still point at the first one.
    std::vector<uint8_t> blob;
    embedded::EmbeddedFile file{};
    const char* no_hashes[1] = {nullptr};
    embedded::EmbeddedPage no_pages[1] = {{nullptr, nullptr}};
    embedded::EmbeddedTable table{};

    OneFileTable(const char* key, const std::vector<uint8_t>& data) {
        // Room for the worst case, since noisy data may hardly shrink. The encoder takes packed as
        // the room available and sets it to the length written.
        blob.resize(BrotliEncoderMaxCompressedSize(data.size()));
        size_t packed = blob.size();
        if (!BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(), data.data(), &packed,
                                   blob.data()))
            throw std::runtime_error("cannot compress");
        // The blob gets its final size before the table takes its address.
        blob.resize(packed);
        file = {key, 0, uint32_t(packed), uint32_t(data.size())};
        table = {blob.data(), &file, 1, no_hashes, no_pages};
    }
};

// Script text: the staged three.js module, cut or repeated to 1 MiB.
std::vector<uint8_t> script_text() {
    // Without the module in the table one short line is repeated instead. That packs far smaller,
    // which shows in packed_KiB.
    auto three = embedded::read(embedded::table(), "/3d/lib/three.module.js");
    std::string seed = three ? std::string(three->begin(), three->end()) : std::string("export const x = 1;\n");
    std::vector<uint8_t> out;
    while (out.size() < kSize) out.insert(out.end(), seed.begin(), seed.end());
    // The loop above may run past the size by part of a seed, so the tail is cut.
    out.resize(kSize);
    return out;
}

// Model-like bytes: floats of a smooth mesh with noise, which compress poorly, like a .glb.
std::vector<uint8_t> model_bytes() {
    // A fixed seed keeps the bytes the same from run to run, so timings can be compared.
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0, 0.01f);
    std::vector<uint8_t> out(kSize);
    for (size_t i = 0; i + 4 <= kSize; i += 4) {
        float v = std::sin(float(i) * 0.001f) + noise(rng);
        std::memcpy(&out[i], &v, 4);
    }
    return out;
}

void serve_one(benchmark::State& state, const char* key, std::vector<uint8_t> data) {
    // Declared before the context and so destroyed after it: the assets in the context read from
    // this table.
    OneFileTable t(key, data);
    Context context;
    context.csp = "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src 'self'";
    context.assets = std::make_unique<EmbeddedAssets>(t.table);
    size_t served = 0;
    for (auto _ : state) {
        Response r = serve(context, key, [](Headers& h) { h.emplace_back("X-Window", "stage"); });
        served += r.body.size();
        benchmark::DoNotOptimize(r);
    }
    // Checked after the timed loop. One response of a different length makes the sum miss
    // iterations times 1 MiB.
    if (served != state.iterations() * kSize) state.SkipWithError("a response was cut short");
    state.SetBytesProcessed(int64_t(served));
    state.counters["packed_KiB"] = double(t.blob.size()) / 1024;
}

void BM_ServeEmbeddedScript1MiB(benchmark::State& state) { serve_one(state, "/3d/lib/big.js", script_text()); }
void BM_ServeEmbeddedModel1MiB(benchmark::State& state) { serve_one(state, "/3d/pet/big.glb", model_bytes()); }

}  // namespace

BENCHMARK(BM_ServeEmbeddedScript1MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServeEmbeddedModel1MiB)->Unit(benchmark::kMillisecond);
