// The packer's output must never change: saved games and turn files written by
// earlier builds are read by later ones, and two builds exchanging turn files
// must pack the same state into the same bytes. Each input below is packed
// (both stages, and the LZ stage alone) and the output's size and CRC-32 are
// compared with what the packer gave when these values were recorded. The inputs
// reach the match finder's corners: collisions in its 3-byte hash, chains longer
// than it follows, ties between equally long matches, matches cut at 33 bytes or
// at the input's end, distances at the window's edge and every distance width.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/io/codec.h"
#include "core/io/crc32.h"
#include "core/io/stream.h"
#include "support/stream_bytes.h"

namespace {

using streambytes::Bytes;
using streambytes::contents;
using streambytes::streamOf;

Bytes randomBytes(std::size_t n, std::uint32_t seed, std::uint32_t alphabet) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng() % alphabet);
    return b;
}

// Little-endian floats of a smooth height field with small noise, rows of 257
// samples: the largest part of a saved battle.
Bytes heightRows(std::size_t rows, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b;
    b.reserve(rows * 257 * 4);
    for (std::size_t y = 0; y < rows; ++y)
        for (int x = 0; x < 257; ++x) {
            const float h = 20.0f + 0.05f * float(x) + 0.03f * float(y) + float(rng() % 4) * 0.25f;
            std::uint8_t v[4];
            std::memcpy(v, &h, 4);
            b.insert(b.end(), v, v + 4);
        }
    return b;
}

// Records of 19 bytes (cell-like: numbers counting up, terrain bytes, link costs
// from a small set) with runs of zeros now and then.
Bytes cellRecords(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b;
    b.reserve(n + 400);
    std::uint32_t number = 0;
    while (b.size() < n) {
        std::uint8_t r[19] = {};
        r[0] = static_cast<std::uint8_t>(number);
        r[1] = static_cast<std::uint8_t>(number >> 8);
        r[2] = static_cast<std::uint8_t>(rng() % 6);
        for (int k = 3; k < 19; ++k) r[k] = static_cast<std::uint8_t>((rng() % 5) * 10);
        b.insert(b.end(), r, r + sizeof r);
        if (rng() % 9 == 0) b.insert(b.end(), 3 + rng() % 400, 0);
        ++number;
    }
    b.resize(n);
    return b;
}

// A block of 300 bytes repeated with one byte changed each time: long chains of
// equal prefixes, far more than the finder follows.
Bytes nearRepeats(std::size_t n) {
    const Bytes block = randomBytes(300, 77, 256);
    Bytes b;
    b.reserve(n + 300);
    for (std::uint32_t k = 0; b.size() < n; ++k) {
        Bytes copy = block;
        copy[(k * 37) % 300] ^= static_cast<std::uint8_t>(k | 1);
        b.insert(b.end(), copy.begin(), copy.end());
    }
    b.resize(n);
    return b;
}

// The same 40 bytes again at distances 16380 to 16390: matches just inside and
// just outside the window.
Bytes windowEdge() {
    Bytes b = randomBytes(16400 + 40 * 12, 5, 256);
    const Bytes probe = randomBytes(40, 6, 256);
    std::memcpy(b.data() + 10, probe.data(), 40);
    for (std::uint32_t k = 0; k < 11; ++k) {
        const std::size_t at = 10 + 16380 + k + 40 * k;
        if (at + 40 <= b.size()) std::memcpy(b.data() + at, probe.data(), 40);
    }
    return b;
}

std::string words(std::size_t n) {
    static const char* const vocabulary[] = {"the ", "squad ", "moves ", "to ", "cover ", "behind ", "a ",
                                             "wall ", "and ", "fires ", "at ", "enemy ", "tank. ", "\n"};
    std::mt19937 rng(3);
    std::string s;
    while (s.size() < n) s += vocabulary[rng() % 14];
    s.resize(n);
    return s;
}

struct GoldenCase {
    const char* name;
    Bytes input;
    std::uint32_t packedSize;  // compressStream: both stages with the length prefix
    std::uint32_t packedCrc;
    std::uint32_t lzSize;  // lzEncode alone
    std::uint32_t lzCrc;
};

std::vector<GoldenCase> goldenCases() {
    const std::string text = words(70000);
    Bytes allValues(256 * 3);
    for (std::size_t k = 0; k < allValues.size(); ++k) allValues[k] = static_cast<std::uint8_t>(k * 7);
    // Larger than the stretch the packer stages at a time.
    Bytes large = heightRows(1100, 8);
    const Bytes cells = cellRecords(2000000, 9);
    large.insert(large.end(), cells.begin(), cells.end());
    Bytes runs;
    for (int k = 0; k < 2000; ++k) runs.insert(runs.end(), 1 + (k * 13) % 300, static_cast<std::uint8_t>(k % 5));
    return {
        {"empty", {}, 5, 0x16FA5D8D, 1, 0x3FBA6CAD},
        {"one byte", {0x42}, 13, 0xDC259A49, 2, 0xDDCDA346},
        {"two bytes", {0x42, 0x42}, 14, 0x5481C5FD, 4, 0xCA3C9575},
        {"every byte value", allValues, 354, 0x11E83C2C, 350, 0xF5B4E800},
        {"random bytes", randomBytes(70000, 1, 256), 82920, 0xCC0A6A06, 82843, 0xBBAACFE4},
        {"four-letter alphabet", randomBytes(90000, 2, 4), 34945, 0x93C294B1, 35453, 0x34751C93},
        {"sixteen-letter alphabet", randomBytes(50000, 3, 16), 34523, 0xF5D7307A, 34515, 0xEC77ADFD},
        {"runs of every length", runs, 1194, 0x0A5B6FE2, 19077, 0xE50B294E},
        {"height rows", heightRows(300, 4), 141761, 0x26EC54BD, 141750, 0xEFA03458},
        {"cell records", cellRecords(400000, 5), 101767, 0x7DA3160C, 114026, 0x02F4C641},
        {"near repeats", nearRepeats(200000), 13235, 0xF45F3EBD, 13224, 0xBECF9E66},
        {"window edge", windowEdge(), 19890, 0xDCC3BD92, 19827, 0x4A315A8B},
        {"text", Bytes(text.begin(), text.end()), 16005, 0x7DFEB104, 15990, 0xA29166B5},
        {"zeros", Bytes(100000, 0), 79, 0xCB061B5C, 5324, 0x5B5D4224},
        {"heights then cells, 3 MB", large, 1005784, 0xC21EEBC7, 1067017, 0xE583F584},
    };
}

std::uint32_t crcOf(const Bytes& b) { return b.empty() ? 0 : crc32Of(b.data(), b.size()); }

TEST(CodecGolden, PackedBytesStayAsRecorded) {
    for (const GoldenCase& c : goldenCases()) {
        auto src = streamOf(c.input);
        MemoryStream packed(16);
        compressStream(packed, *src);
        auto lzSrc = streamOf(c.input);
        MemoryStream lz(16);
        lzEncode(lz, *lzSrc);
        const Bytes p = contents(packed), l = contents(lz);
        EXPECT_EQ(p.size(), c.packedSize) << c.name;
        EXPECT_EQ(crcOf(p), c.packedCrc) << c.name;
        EXPECT_EQ(l.size(), c.lzSize) << c.name;
        EXPECT_EQ(crcOf(l), c.lzCrc) << c.name;
        // And it comes back.
        packed.rewind();
        MemoryStream back(16);
        ASSERT_TRUE(decompressStream(back, packed)) << c.name;
        EXPECT_EQ(contents(back), c.input) << c.name;
    }
}

}  // namespace
