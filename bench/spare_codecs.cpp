// Throughput of the spare codecs, the text armour and the password digest.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/io/haval.h"
#include "core/io/spare_codecs.h"
#include "core/io/stream.h"

namespace {

// Text-like input: words from a small vocabulary, so the codecs find structure.
std::vector<uint8_t> sampleInput(size_t n) {
    static const char* words[] = {"squad ", "team ", "move ", "fire ", "hold ", "armour ", "tank ", "rifle ",
                                  "mortar ", "cover ", "north ", "smoke "};
    // The fixed seed gives each codec and each run the same bytes, so their rates can be compared.
    srand(11);
    std::vector<uint8_t> out;
    while (out.size() < n) {
        const char* w = words[rand() % 12];
        out.insert(out.end(), w, w + std::char_traits<char>::length(w));
    }
    // The last word may run past n, by up to six bytes as the longest words have seven characters.
    // The cut makes the size exact.
    out.resize(n);
    return out;
}

// Writing leaves the stream's position at its end, so it is set back to the start for the codec to
// read from there.
void fill(MemoryStream& s, const std::vector<uint8_t>& b) {
    s.clear();
    s.write(b.data(), uint32_t(b.size()));
    s.seek(0, kSeekStart);
}

// The codec is a template argument that takes the destination first. The source is refilled on
// each pass because encoding reads it through, and that copy is part of the measured time.
template <void (*Encode)(Stream&, Stream&)>
void encodeBench(benchmark::State& state) {
    auto input = sampleInput(size_t(state.range(0)));
    MemoryStream src(uint32_t(input.size())), dst(uint32_t(input.size()));
    for (auto _ : state) {
        fill(src, input);
        dst.clear();
        Encode(dst, src);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}

template <void (*Encode)(Stream&, Stream&), bool (*Decode)(Stream&, Stream&, uint32_t)>
void decodeBench(benchmark::State& state) {
    auto input = sampleInput(size_t(state.range(0)));
    MemoryStream src(uint32_t(input.size())), packed(uint32_t(input.size())), out(uint32_t(input.size()));
    fill(src, input);
    Encode(packed, src);
    // A separate copy is needed because fill clears the packed stream before writing to it, so the
    // stream cannot be refilled from its own buffer.
    std::vector<uint8_t> bytes(packed.data(), packed.data() + packed.size());
    for (auto _ : state) {
        fill(packed, bytes);
        out.clear();
        if (!Decode(out, packed, 0)) state.SkipWithError("decode failed");
    }
    // The rate counts unpacked bytes, not packed ones, so it compares directly with the encoder's.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}

// These two wrappers give the armour functions the signatures the templates expect. Both pass the
// same flag, so the decoder reads the form the encoder wrote, and the size argument is ignored.
void armourEncode(Stream& text, Stream& data) { encodeTextArmour(text, data, true); }
bool armourDecode(Stream& data, Stream& text, uint32_t) { return decodeTextArmour(data, text, true); }

void havalBench(benchmark::State& state) {
    std::string text(size_t(state.range(0)), 'p');
    std::string out;
    for (auto _ : state) {
        havalDigest256(text, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(encodeBench<lzwEncode>)->Arg(1 << 20);
BENCHMARK(decodeBench<lzwEncode, lzwDecode>)->Arg(1 << 20);
BENCHMARK(encodeBench<huffmanEncode>)->Arg(1 << 20);
BENCHMARK(decodeBench<huffmanEncode, huffmanDecode>)->Arg(1 << 20);
BENCHMARK(encodeBench<armourEncode>)->Arg(1 << 20);
BENCHMARK(decodeBench<armourEncode, armourDecode>)->Arg(1 << 20);
// The 16-byte text shows mostly the fixed cost of one digest, the 65536-byte text the cost per
// byte.
BENCHMARK(havalBench)->Arg(16)->Arg(1 << 16);
