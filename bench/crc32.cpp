// CRC-32 throughput over 1 MiB: ours (zlib's underneath), through a memory stream,
// and zlib's crc32 called directly as the yardstick.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "core/io/crc32.h"
#include "core/io/stream.h"

namespace {

// The bytes are made once, from a fixed seed, and shared by all three benchmarks, so their rates
// refer to identical data. Each one fetches them before its loop, which keeps the generator out of
// the timing.
const std::vector<std::uint8_t>& data() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> b(1 << 20);
        std::mt19937 rng(7);
        for (auto& x : b) x = static_cast<std::uint8_t>(rng());
        return b;
    }();
    return bytes;
}

void BM_Crc32(benchmark::State& state) {
    const auto& b = data();
    for (auto _ : state) benchmark::DoNotOptimize(crc32Of(b.data(), b.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * b.size()));
}

void BM_Crc32OfMemoryStream(benchmark::State& state) {
    const auto& b = data();
    MemoryStream s(static_cast<std::uint32_t>(b.size()));
    // The stream is filled once, ahead of the loop, so copying the data in is not measured.
    s.write(b.data(), static_cast<std::uint32_t>(b.size()));
    for (auto _ : state) benchmark::DoNotOptimize(s.crc32(4));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * b.size()));
}

void BM_ZlibCrc32(benchmark::State& state) {
    const auto& b = data();
    // The leading :: selects zlib's global function. Zero is the starting value for a new
    // checksum, and 1 MiB fits easily in uInt.
    for (auto _ : state) benchmark::DoNotOptimize(::crc32(0, b.data(), static_cast<uInt>(b.size())));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * b.size()));
}

}  // namespace

BENCHMARK(BM_Crc32);
BENCHMARK(BM_Crc32OfMemoryStream);
BENCHMARK(BM_ZlibCrc32);
