#pragma once
// Hand-made BMP files for the reader's tests: a header, a palette and raw
// pixel data (uncompressed rows or run-length pairs) exactly as given.

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace bmptest {

inline void put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
inline void put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

// Header and palette (entries as 0x00RRGGBB); the pixel data offset points just
// past the palette. Append the pixel data to the result.
inline std::vector<uint8_t> header(int32_t width, int32_t height, uint32_t bpp, uint32_t compression,
                                   const std::vector<uint32_t>& palette = {}, uint32_t planes = 1) {
    std::vector<uint8_t> v;
    v.push_back('B');
    v.push_back('M');
    put32(v, 0);  // file size: not read
    put32(v, 0);
    put32(v, 54 + 4 * uint32_t(palette.size()));
    put32(v, 40);
    put32(v, uint32_t(width));
    put32(v, uint32_t(height));
    put16(v, planes);
    put16(v, bpp);
    put32(v, compression);
    for (int i = 0; i < 5; ++i) put32(v, 0);
    for (uint32_t p : palette) put32(v, p & 0x00FFFFFFu);
    return v;
}

inline void append(std::vector<uint8_t>& v, std::initializer_list<int> bytes) {
    for (int b : bytes) v.push_back(uint8_t(b));
}

// A 256-entry palette where entry i is (i, 255 - i, i / 2) in red, green, blue.
inline std::vector<uint32_t> rampPalette() {
    std::vector<uint32_t> p;
    for (uint32_t i = 0; i < 256; ++i) p.push_back(i << 16 | (255 - i) << 8 | (i / 2));
    return p;
}

inline uint32_t opaque(uint32_t rgb) { return 0xFF000000u | rgb; }

}  // namespace bmptest
