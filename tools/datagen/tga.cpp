/*
 * Turns a canvas into true-colour TGA bytes, plain or run-length encoded, and writes them to disk.
 * The encoder builds an 18-byte header, then appends the rows bottom to top; the file writer only
 * stores its result.
 */
#include "tga.h"

#include <algorithm>
#include <fstream>

namespace datagen {

std::vector<uint8_t> encodeTga(const Canvas& picture, bool withAlpha, bool runLength) {
    const int w = picture.width(), h = picture.height();
    const size_t bpp = withAlpha ? 4 : 3;
    std::vector<uint8_t> out(18, 0);
    out[2] = runLength ? 10 : 2;
    // Sizes are stored low byte first in 16 bits: a width of 300 becomes 44, 1. Neither side may
    // exceed 65535.
    out[12] = uint8_t(w & 0xFF);
    out[13] = uint8_t(w >> 8);
    out[14] = uint8_t(h & 0xFF);
    out[15] = uint8_t(h >> 8);
    out[16] = uint8_t(bpp * 8);
    out[17] = withAlpha ? 8 : 0;  // alpha bits; origin bottom left
    auto pixel = [&](int x, int row, uint8_t* p) {
        // File rows run from the bottom; canvas rows from the top.
        const Rgba c = picture.at(x, h - 1 - row);
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
        if (withAlpha) p[3] = c.a;
    };
    uint8_t a[4] = {}, b[4] = {};
    for (int row = 0; row < h; ++row) {
        if (!runLength) {
            for (int x = 0; x < w; ++x) {
                pixel(x, row, a);
                out.insert(out.end(), a, a + bpp);
            }
            continue;
        }
        // Packets start afresh on each row, so none crosses a row end.
        int x = 0;
        while (x < w) {
            // A run of equal pixels (2..128) becomes one repeat packet; otherwise
            // a raw packet collects pixels up to the next run.
            pixel(x, row, a);
            int run = 1;
            while (x + run < w && run < 128) {
                pixel(x + run, row, b);
                if (!std::equal(a, a + bpp, b)) break;
                ++run;
            }
            if (run >= 2) {
                // The high bit marks a repeat packet and the low seven bits hold the count less
                // one: a run of 2 gives 129, 128 gives 255.
                out.push_back(uint8_t(127 + run));
                out.insert(out.end(), a, a + bpp);
                x += run;
                continue;
            }
            int raw = 1;
            while (x + raw < w && raw < 128) {
                pixel(x + raw, row, a);
                if (x + raw + 1 < w) {
                    pixel(x + raw + 1, row, b);
                    // Stops before a pixel that equals its successor, leaving both for a repeat
                    // packet. For A B C C, the raw packet holds A B (header 1), then C C follows
                    // as header 129.
                    if (std::equal(a, a + bpp, b)) break;
                }
                ++raw;
            }
            out.push_back(uint8_t(raw - 1));
            for (int k = 0; k < raw; ++k) {
                // Pixels are read again because the scan above overwrote the buffer.
                pixel(x + k, row, a);
                out.insert(out.end(), a, a + bpp);
            }
            x += raw;
        }
    }
    return out;
}

bool writeTgaFile(const std::filesystem::path& path, const Canvas& picture, bool withAlpha, bool runLength) {
    const std::vector<uint8_t> bytes = encodeTga(picture, withAlpha, runLength);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return out.good();
}

}  // namespace datagen
