// Decoding BMP files of the sizes the game loads as textures, and measuring
// text with a proportional font.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/images/font.h"
#include "engine/images/image.h"
#include "engine/images/tga_image.h"

namespace {

// Builds a repeatable opaque test picture. The shift binds before the OR, so the 32-bit product
// gives its upper 24 bits as colour and leaves the top byte at 0xFF. For i = 1 the product is
// 0x9E3779B1 and the pixel 0xFF9E3779.
std::vector<uint32_t> picture(int32_t w, int32_t h) {
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u) >> 8;
    return pixels;
}

void BM_DecodeBmp(benchmark::State& state) {
    const int32_t side = int32_t(state.range(0));
    const bool alpha = state.range(1) != 0;
    std::vector<uint32_t> pixels = picture(side, side);
    // Encoded once ahead of the loop, so only decoding is timed.
    std::vector<uint8_t> file = encodeBmp(side, side, pixels.data(), alpha);
    for (auto _ : state) {
        // A new Image each pass, so its construction and destruction count in the time as well.
        Image image;
        image.decodeBmp(file.data(), file.size());
        benchmark::DoNotOptimize(image.pixels);
    }
    // The rate counts bytes of the encoded file, not of the decoded pixels.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_DecodeBmp)->Args({256, 0})->Args({1024, 0})->Args({1024, 1});

// The water's maps: a 256 x 256 TGA, uncompressed 24-bit or run-length 32-bit
// with runs of 8 equal pixels.
void BM_DecodeTga(benchmark::State& state) {
    const int32_t side = 256;
    const bool runLength = state.range(0) != 0;
    const int32_t bpp = runLength ? 4 : 3;
    // The 18-byte TGA header; fields not set below stay zero, which means no identification text
    // and no colour map.
    std::vector<uint8_t> file(18, 0);
    file[2] = runLength ? 10 : 2;
    // Width and height are 16-bit, low byte first: 256 is stored as 0, 1.
    file[12] = uint8_t(side & 0xFF), file[13] = uint8_t(side >> 8);
    file[14] = uint8_t(side & 0xFF), file[15] = uint8_t(side >> 8);
    file[16] = uint8_t(bpp * 8);
    for (int32_t i = 0; i < side * side; i += runLength ? 8 : 1) {
        // A run packet's high bit marks a run and its low seven bits hold the length less one, so
        // 135 means eight pixels. One 4-byte pixel follows, making 5 bytes in place of 32.
        if (runLength) file.push_back(uint8_t(128 + 7));
        for (int32_t k = 0; k < bpp; ++k) file.push_back(uint8_t(i * 7 + k));
    }
    for (auto _ : state) {
        TgaPicture p;
        benchmark::DoNotOptimize(decodeTga(file.data(), file.size(), p));
        benchmark::DoNotOptimize(p.pixels.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}
BENCHMARK(BM_DecodeTga)->Arg(0)->Arg(1);

// A 600 x 400 RGB picture scaled to its 512 x 512 texture.
void BM_ScaleTgaToTexture(benchmark::State& state) {
    std::vector<uint8_t> pixels(600 * 400 * 3);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 2654435761u >> 24);
    for (auto _ : state) benchmark::DoNotOptimize(scalePixels(pixels.data(), 600, 400, 3, 512, 512).data());
    state.SetItemsProcessed(int64_t(state.iterations()) * 512 * 512);
}
BENCHMARK(BM_ScaleTgaToTexture);

// 8-bit run-length: rows of runs of 16 pixels, each row closed by an end of line.
void BM_DecodeRunLength(benchmark::State& state) {
    const int32_t side = 1024;
    // The signature, then the file size and reserved fields, left at zero.
    std::vector<uint8_t> file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0};
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) file.push_back(uint8_t(v >> (8 * i)));
    };
    // Offset of the pixel data: 14 + 40 bytes of headers and 256 palette entries of 4 bytes, 1078
    // in all.
    put32(54 + 1024);
    put32(40);
    put32(side);
    put32(side);
    file.push_back(1);
    file.push_back(0);
    file.push_back(8);
    file.push_back(0);
    // Compression 1 is 8-bit run-length. Of the five zeros after it, the colour count of zero
    // stands for the full 256 entries.
    put32(1);
    for (int i = 0; i < 5; ++i) put32(0);
    // A grey ramp: entry 0x80 becomes 0x00808080.
    for (uint32_t i = 0; i < 256; ++i) put32(i * 0x010101u);
    for (int32_t y = 0; y < side; ++y) {
        for (int32_t x = 0; x < side; x += 16) {
            file.push_back(16);
            file.push_back(uint8_t(x + y));
        }
        file.push_back(0);
        file.push_back(0);
    }
    // The pair 0, 1 ends the bitmap, after the last row's own 0, 0.
    file.push_back(0);
    file.push_back(1);
    for (auto _ : state) {
        Image image;
        image.decodeBmp(file.data(), file.size());
        benchmark::DoNotOptimize(image.pixels);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}
BENCHMARK(BM_DecodeRunLength);

void BM_TextWidthAndTruncate(benchmark::State& state) {
    FontMetrics m;
    m.cellWidth = 12;
    m.cellHeight = 16;
    m.fixedWidth = 0;
    // Widths run from 4 to 12, so the widest glyph just fills the 12-pixel cell.
    for (int g = 0; g < kFontGlyphCount; ++g) m.glyphWidths[g] = uint8_t(4 + g % 9);
    Font font;
    font.setMetrics(m);
    const std::string text = "Second platoon, B company: move to the hedgerow north of the farm";
    for (auto _ : state) {
        benchmark::DoNotOptimize(font.textWidth(text));
        // Each pass shortens a new copy, so it starts from the full text; the copying is timed
        // too.
        std::string shortened = text;
        font.truncateMiddle(shortened, 200, true);
        benchmark::DoNotOptimize(shortened.data());
    }
}
BENCHMARK(BM_TextWidthAndTruncate);

}  // namespace
