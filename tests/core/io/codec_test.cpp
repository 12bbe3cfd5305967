/*
 * Checks the codec stage by stage, then as a whole, and the CRC-32 beside it. Input bytes go into
 * a memory stream, an encoder or decoder writes to a second one, and that stream's contents are
 * compared. Packing runs the run-length stage first and the LZ stage on its output, behind a
 * four-byte length; unpacking goes the other way. Fixed expected bytes and hand-built bit streams
 * pin the format itself, which round trips alone would not, and damaged input has to make the
 * decoders return false.
 */
#include "core/io/codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/io/crc32.h"
#include "core/io/stream.h"
#include "support/stream_bytes.h"

namespace {

using streambytes::Bytes;
using streambytes::contents;
using streambytes::streamOf;

Bytes rle(const Bytes& in) {
    // srcOwner holds the stream that src refers to, so it has to stay in scope for as long as src
    // is used. The other tests keep the same pair.
    auto srcOwner = streamOf(in);
    MemoryStream& src = *srcOwner;
    MemoryStream dst(16);
    rleEncode(dst, src);
    return contents(dst);
}

Bytes everyByteOnce() {
    // With each value present there is none left over to serve as a short-run code, which forces
    // the encoder into its form without codes.
    Bytes b(256);
    for (int i = 0; i < 256; ++i) b[i] = static_cast<std::uint8_t>(i);
    return b;
}

Bytes randomBytes(std::size_t n, unsigned seed) {
    // The generator's sequence is fixed by the C++ standard, so a seed gives the same bytes on
    // each platform and a failure can be repeated.
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
}

// Records of a few fields with slowly varying values and repeats far back:
// the shape of a saved battle.
Bytes structured(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b;
    b.reserve(n);
    std::uint32_t id = 1;
    while (b.size() < n) {
        std::uint8_t record[24] = {};
        std::memcpy(record, &id, 4);
        record[4] = static_cast<std::uint8_t>(rng() % 4);
        float x = static_cast<float>(id % 97) * 8.0f, y = static_cast<float>(rng() % 50);
        std::memcpy(record + 8, &x, 4);
        std::memcpy(record + 12, &y, 4);
        record[20] = static_cast<std::uint8_t>(rng() % 3 == 0 ? 0xFF : 0);
        b.insert(b.end(), record, record + sizeof record);
        if (rng() % 5 == 0) b.insert(b.end(), 40 + rng() % 300, 0);  // runs for the run-length stage
        if (rng() % 7 == 0 && b.size() > 15000) {                     // a copy from far back in the window
            // The copy starts 14901 to 15000 bytes back, which a 14-bit distance (at most 16383)
            // still reaches.
            std::size_t from = b.size() - 15000 + rng() % 100;
            // Copied out first, because inserting a vector's own range into itself is not allowed
            // and growth would invalidate the iterators.
            Bytes copy(b.begin() + from, b.begin() + from + 60);
            b.insert(b.end(), copy.begin(), copy.end());
        }
        ++id;
    }
    // The last round can overshoot n by part of a record, a run or a copy; the cut gives exactly n
    // bytes.
    b.resize(n);
    return b;
}

// ---------------------------------------------------------------------------
// Run-length stage

TEST(RunLength, EncodesTokensExactly) {
    // Every byte value present: no short-run codes, the least frequent value escapes.
    Bytes allPlus3 = everyByteOnce();
    allPlus3.insert(allPlus3.end(), 3, 'A');
    Bytes allPlus300 = everyByteOnce();
    allPlus300.insert(allPlus300.end(), 300, 'A');
    // Value 5 occurs least (6 times), so it is the escape; the others occur 10 times.
    Bytes escapeRuns;
    for (int r = 0; r < 10; ++r)
        for (int v = 0; v < 256; ++v)
            if (v != 5) escapeRuns.push_back(static_cast<std::uint8_t>(v));
    for (int b : {5, 0x61, 5, 5, 0x61, 5, 5, 5}) escapeRuns.push_back(static_cast<std::uint8_t>(b));

    struct Case {
        const char* name;
        Bytes input;
        Bytes expected;
        bool headAndTail;  // expected holds the two header bytes, then the output's last bytes
    };
    // Output starts with the escape value, the number of codes and the codes. Code k stands for a
    // run of k + 3, so with codes 0, 1, 2 four 'a' become 1, 0x61. Longer runs are escape, length
    // - 1, byte: six 7s give 3, 5, 7. The escape followed by 0 is one literal escape byte, with no
    // byte after it. A run of 300 splits into 256 and 44, hence the counts 255 and 43.
    const std::vector<Case> cases = {
        {"empty input gives nothing", {}, {}, false},
        {"four-run as the second code", {0x61, 0x61, 0x61, 0x61}, {3, 3, 0, 1, 2, 1, 0x61}, false},
        {"single byte", {0x61}, {3, 3, 0, 1, 2, 0x61}, false},
        {"pair stays literal", {0x61, 0x61}, {3, 3, 0, 1, 2, 0x61, 0x61}, false},
        {"five-run is the last code, six needs the escape",
         {9, 9, 9, 9, 9, 7, 7, 7, 7, 7, 7},
         {3, 3, 0, 1, 2, 2, 9, 3, 5, 7},
         false},
        {"a three-run without codes is three literals", allPlus3, {0, 0, 0xFE, 0xFF, 'A', 'A', 'A'}, true},
        {"run of 300 is cut at 256", allPlus300, {0, 0, 0xFF, 0, 255, 'A', 0, 43, 'A'}, true},
        {"escape byte alone, in a pair and in a run", escapeRuns, {5, 0, 5, 0, 'a', 5, 1, 5, 'a', 5, 2, 5}, true},
    };
    for (const Case& c : cases) {
        Bytes out = rle(c.input);
        if (c.headAndTail) {
            // Stops the test on short output, since the tail comparison below steps back from the
            // end by the expected tail's length and would leave the buffer.
            ASSERT_GE(out.size(), c.expected.size()) << c.name;
            EXPECT_EQ(Bytes(out.begin(), out.begin() + 2), Bytes(c.expected.begin(), c.expected.begin() + 2)) << c.name;
            EXPECT_EQ(Bytes(out.end() - static_cast<std::ptrdiff_t>(c.expected.size() - 2), out.end()),
                      Bytes(c.expected.begin() + 2, c.expected.end()))
                << c.name;
        } else {
            EXPECT_EQ(out, c.expected) << c.name;
        }
    }
}

TEST(RunLength, DecodesWhatItEncodes) {
    std::vector<Bytes> inputs = {{0}, {0, 0, 0}, Bytes(70000, 0xAB), everyByteOnce(), randomBytes(5000, 1),
                                 structured(30000, 2)};
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        auto encOwner = streamOf(rle(inputs[i]));
        MemoryStream& enc = *encOwner;
        MemoryStream dec(16);
        // A count of 0 means the whole source, not zero bytes.
        ASSERT_TRUE(rleDecode(dec, enc, 0)) << i;
        EXPECT_EQ(contents(dec), inputs[i]) << i;
    }
}

TEST(RunLength, RejectsDamagedInput) {
    struct Case {
        const char* name;
        Bytes input;
        std::uint32_t n;
    };
    // Each input breaks off or lies at a different step of the decoder: in the header, in the code
    // list, after an escape, after a run's count or after a code.
    const std::vector<Case> cases = {
        {"empty", {}, 0},
        {"one byte", {3}, 0},
        {"code count above 3", {3, 4, 0, 1, 2, 5}, 0},
        {"codes cut short", {3, 3, 0, 1}, 0},
        {"escape at the end", {3, 0, 'a', 3}, 0},
        {"escape and count without the byte", {3, 0, 'a', 3, 7}, 0},
        {"code without its byte", {3, 1, 0, 0}, 0},
        {"count beyond the source", {3, 0, 'a'}, 100},
    };
    for (const Case& c : cases) {
        auto srcOwner = streamOf(c.input);
        MemoryStream& src = *srcOwner;
        MemoryStream dst(16);
        EXPECT_FALSE(rleDecode(dst, src, c.n)) << c.name;
    }
    // The count of 6 includes the two header bytes. It covers 'a', the escape pair 3, 0 that
    // stands for a plain 3, and 'b'; the two 9s must stay unread.
    auto srcOwner = streamOf({3, 0, 'a', 3, 0, 'b', 9, 9});
    MemoryStream& src = *srcOwner;
    MemoryStream dst(16);
    ASSERT_TRUE(rleDecode(dst, src, 6));  // only the counted bytes
    EXPECT_EQ(contents(dst), (Bytes{'a', 3, 'b'}));
    EXPECT_EQ(src.tell(), 6u);
}

// ---------------------------------------------------------------------------
// LZ stage

// Builds LZ bit streams by hand from the code table.
class BitBuilder {
public:
    void put(const std::string& code) {
        for (char c : code) bits.push_back(c == '1');
    }
    void put(std::uint32_t value, std::uint32_t n) {
        // Writes the highest of the n bits first, the order in which the decoder reads numbers.
        for (std::uint32_t i = n; i-- > 0;) bits.push_back((value >> i) & 1);
    }
    Bytes bytes() const {
        // Bits fill each byte from the top, and the last byte is padded with zeros. The padding
        // can look like data to a decoder, so a test of a cut stream has to mind where its bits
        // end.
        Bytes out((bits.size() + 7) / 8, 0);
        for (std::size_t i = 0; i < bits.size(); ++i)
            if (bits[i]) out[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
        return out;
    }
    std::vector<bool> bits;
};

// Indexed by match length, 2 to 33. Entry 1 introduces a literal, whose 8 bits follow, and entry 0
// is not used. The longest match, 33, has a code of only four bits.
const char* const kCode[34] = {"",           "00",           "10",           "110",          "1110",
                               "0100",       "11110",        "01110",        "01100",        "111110",
                               "011110",     "011010",       "1111110",      "0111110",      "0110110",
                               "11111110",   "01111110",     "01101110",     "111111110",    "011111110",
                               "011011110",  "1111111110",   "0111111111",   "0110111110",   "11111111110",
                               "01111111101", "01101111111", "01101111110",  "111111111110", "011111111001",
                               "011111111000", "1111111111111", "1111111111110", "0101"};

// Distances get more bits as output grows: w rises until 2^w - 1 exceeds the bytes produced so
// far, with 14 as the ceiling. After 2 bytes it is 2, after 4 it is 3, after 5000 it is 13. Call
// it after each symbol with the previous width, as a decoder must change width at the same points.
std::uint32_t widthAfter(std::uint32_t w, std::size_t total) {
    while (w < 14 && ((1u << w) - 1) <= total) ++w;
    return w;
}

TEST(LzStage, GoldenStreams) {
    struct Case {
        const char* name;
        std::string input;
        Bytes expected;
    };
    // For "abab" the bits are 00 and 'a', 00 and 'b', then 10 (length 2) with distance 2 as 10,
    // then the end marker 10 with distance 0 as 000. Padded with three zeros that gives 18 46 2A
    // 80. At widths this small the distance has no flag bit in front.
    const std::vector<Case> cases = {
        {"empty input is the end marker alone", "", {0x80}},
        {"two literals and a match", "abab", {0x18, 0x46, 0x2A, 0x80}},
    };
    for (const Case& c : cases) {
        auto srcOwner = streamOf(Bytes(c.input.begin(), c.input.end()));
        MemoryStream& src = *srcOwner;
        MemoryStream dst(16);
        lzEncode(dst, src);
        EXPECT_EQ(contents(dst), c.expected) << c.name;
    }
}

TEST(LzStage, DecodesEverySymbolAndBothDistanceForms) {
    // 5000 literals take the distance width to 13; then one match of every length,
    // alternating the 9-bit short form and the long form of the distance.
    Bytes expected = randomBytes(5000, 3);
    BitBuilder b;
    std::uint32_t w = 1;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        b.put(kCode[1]);
        b.put(expected[i], 8);
        w = widthAfter(w, i + 1);
    }
    ASSERT_EQ(w, 13u);
    for (std::uint32_t len = 2; len <= 33; ++len) {
        // Odd lengths get distances up to 333, which fit the 9-bit short form; even ones get 4002
        // to 4032, which need the long form. The output ends at 5560 bytes, so the width stays 13
        // throughout.
        std::uint32_t d = len % 2 ? 300 + len : 4000 + len;
        if (len == 5) d = 3;  // a distance shorter than the length repeats the last bytes
        b.put(kCode[len]);
        if (d <= 511 && len % 2) {
            // The flag in front of the distance: 1 announces nine bits, 0 the full current width.
            b.put(1, 1);
            b.put(d, 9);
        } else {
            b.put(0, 1);
            b.put(d, w);
        }
        // Byte by byte, since the source may reach into what this match has just written. With d =
        // 3 and length 5 the last bytes x y z give x y z x y.
        for (std::uint32_t k = 0; k < len; ++k) expected.push_back(expected[expected.size() - d]);
        w = widthAfter(w, expected.size());
    }
    b.put(kCode[2]);
    // A match of length 2 with distance 0 ends the stream. The extra bit is the flag 0 of the long
    // form.
    b.put(0, w + 1);
    auto srcOwner = streamOf(b.bytes());
    MemoryStream& src = *srcOwner;
    MemoryStream dst(16);
    ASSERT_TRUE(lzDecode(dst, src, 0));
    EXPECT_EQ(contents(dst), expected);
}

TEST(LzStage, RejectsDamagedInput) {
    auto stream = [](auto build) {
        BitBuilder b;
        build(b);
        return b.bytes();
    };
    struct Case {
        const char* name;
        Bytes input;
    };
    const std::vector<Case> cases = {
        {"nothing at all", {}},
        {"literals without an end marker", stream([](BitBuilder& b) { b.put("00"); b.put('x', 8); })},
        {"end marker cut short", stream([](BitBuilder& b) {
             // Three literals of 10 bits and the 2-bit code make exactly 32 bits. No padding
             // follows, so there are no zeros that could pass for the distance 0 of an end marker.
             for (char c : {'x', 'y', 'z'}) {
                 b.put("00");
                 b.put(static_cast<std::uint8_t>(c), 8);
             }
             b.put("10");  // then the input ends before the distance
         })},
        {"distance before the first byte", stream([](BitBuilder& b) {
             b.put("00");
             b.put('x', 8);
             b.put("10");
             // After one byte the width is 2, so 2 is read in full as a distance. A proper end
             // marker follows, leaving the distance as the only thing to reject.
             b.put(2, 2);  // only one byte exists
             b.put("10");
             b.put(0, 3);
         })},
    };
    for (const Case& c : cases) {
        auto srcOwner = streamOf(c.input);
        MemoryStream& src = *srcOwner;
        MemoryStream dst(16);
        EXPECT_FALSE(lzDecode(dst, src, 0)) << c.name;
    }

    // The decoder reads no further than its count, even when an end marker follows.
    MemoryStream ok(16);
    auto rawOwner = streamOf(Bytes{'a', 'b', 'a', 'b'});
    MemoryStream& raw = *rawOwner;
    lzEncode(ok, raw);
    ok.write("\x80", 1);
    ok.rewind();
    MemoryStream dst(16);
    // Two bytes hold the first literal and six bits of the second, so the decoder runs out within
    // its count.
    EXPECT_FALSE(lzDecode(dst, ok, 2));
}

// A block that decodes to more than sixteen times its size (long matches close
// by) outgrows the room the decoder first gives its output; every byte comes
// back, and the whole codec's limit still holds at the exact size.
TEST(LzStage, AStreamDecodingToFarMoreThanItsSizeComesBackWhole) {
    Bytes input(3u << 20);
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::uint8_t>("brov-7!"[i % 7]);
    auto srcOwner = streamOf(input);
    MemoryStream packed(16);
    lzEncode(packed, *srcOwner);
    // With a period of 7, a 33-byte match costs 4 bits of code, a flag and 9 bits of distance: 14
    // bits for 264, nearly 19 to 1. The long form at width 14 would take 19 bits and stay below 16
    // to 1.
    ASSERT_LT(std::size_t(packed.size()) * 16, input.size()) << "the block must decode to far more than its size";
    packed.rewind();
    MemoryStream out(16);
    ASSERT_TRUE(lzDecode(out, packed, 0));
    EXPECT_EQ(contents(out), input);

    auto wholeOwner = streamOf(input);
    MemoryStream block(16);
    compressStream(block, *wholeOwner);
    for (std::uint32_t limit : {std::uint32_t(input.size()), std::uint32_t(input.size() - 1)}) {
        block.seek(0, kSeekStart);
        MemoryStream back(16);
        const bool fits = limit == input.size();
        ASSERT_EQ(decompressStream(back, block, limit), fits) << limit;
        if (fits) EXPECT_EQ(contents(back), input);
    }
}

// ---------------------------------------------------------------------------
// Whole codec

TEST(StreamCodec, EmptyInputIsOneByteBlock) {
    MemoryStream src(4), dst(4);
    compressStream(dst, src);
    // The length 1, low byte first, then the LZ end marker. rleDecode refuses empty input, so
    // decompressStream has to accept this case without its help.
    EXPECT_EQ(contents(dst), (Bytes{1, 0, 0, 0, 0x80}));
    dst.rewind();
    MemoryStream out(4);
    // Old content must be gone after decoding, not kept in front of the result.
    out.write("junk", 4);
    ASSERT_TRUE(decompressStream(out, dst));
    EXPECT_EQ(out.size(), 0u);
}

TEST(StreamCodec, RoundTripsAnyLength) {
    struct Case {
        const char* name;
        Bytes input;
    };
    std::vector<Case> cases;
    // 33 and 34 lie at the longest match and just past it; 16383 to 16385 lie around the largest
    // distance 14 bits can hold.
    for (std::size_t n : {1u, 2u, 3u, 33u, 34u, 16383u, 16384u, 16385u, 100000u}) {
        cases.push_back({"random", randomBytes(n, static_cast<unsigned>(n))});
        cases.push_back({"structured", structured(n, static_cast<unsigned>(n))});
    }
    cases.push_back({"one long run", Bytes(200000, 7)});
    Bytes text;
    const std::string words = "the quick brown fox jumps over the lazy dog while the squad advances ";
    while (text.size() < 70000) text.insert(text.end(), words.begin(), words.end());
    cases.push_back({"text", text});

    // The effort is not passed to the decoder, so blocks of both kinds must be readable in the
    // same way.
    for (const PackEffort effort : {PackEffort::Thorough, PackEffort::Quick}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(effort == PackEffort::Quick ? "quick" : "thorough");
            auto srcOwner = streamOf(c.input);
            MemoryStream& src = *srcOwner;
            src.seek(0, kSeekEnd);  // compressStream rewinds its source itself
            MemoryStream packed(16);
            packed.write("HDR", 3);  // the block goes at the receiving stream's position
            compressStream(packed, src, effort);
            packed.write("TAIL", 4);
            packed.rewind();
            packed.seek(3, kSeekStart);
            MemoryStream out(16);
            ASSERT_TRUE(decompressStream(out, packed)) << c.name << " " << c.input.size();
            EXPECT_EQ(out.tell(), 0u);
            ASSERT_EQ(out.size(), c.input.size()) << c.name;
            EXPECT_TRUE(contents(out) == c.input) << c.name << " " << c.input.size();
            char tail[4] = {};
            packed.read(tail, 4);
            EXPECT_EQ(std::string(tail, 4), "TAIL") << c.name;  // the source sits after the block
        }
    }
}

TEST(StreamCodec, DamagedBlocksFailCleanly) {
    auto srcOwner = streamOf(structured(40000, 11));
    MemoryStream& src = *srcOwner;
    MemoryStream packed(16);
    compressStream(packed, src);
    const Bytes good = contents(packed);

    struct Case {
        const char* name;
        Bytes block;
    };
    std::vector<Case> cases = {
        {"no length", {1, 0}},
        {"length beyond the data", {0xFF, 0xFF, 0xFF, 0x0F, 0x80}},
        {"truncated body", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2))},
    };
    Bytes shortLength = good;
    std::uint32_t length;
    std::memcpy(&length, shortLength.data(), 4);
    // Only the stored length changes; the 40 bytes stay behind the block. The decoder must stop at
    // the length rather than read on to the end marker.
    length -= 40;  // the end marker lies past L
    std::memcpy(shortLength.data(), &length, 4);
    cases.push_back({"length shorter than the stream", shortLength});
    // An end marker straight after a valid run-length header gives a header with no tokens: fine.
    // A lone literal gives a one-byte run-length input: damaged.
    BitBuilder lone;
    // The bits come to 15, so the block is 2 bytes long. The LZ stage succeeds and yields the
    // single byte 3, and the failure has to come from the run-length stage, whose header needs two
    // bytes.
    lone.put("00");
    lone.put(3, 8);
    lone.put("10");
    lone.put(0, 3);
    Bytes loneBlock = {static_cast<std::uint8_t>(lone.bytes().size()), 0, 0, 0};
    for (auto b : lone.bytes()) loneBlock.push_back(b);
    cases.push_back({"run-length stage too short", loneBlock});

    for (const Case& c : cases) {
        auto inOwner = streamOf(c.block);
        MemoryStream& in = *inOwner;
        MemoryStream out(16);
        // Failure has to leave the target empty, with neither old content nor a part of the new.
        out.write("stale", 5);
        EXPECT_FALSE(decompressStream(out, in)) << c.name;
        EXPECT_EQ(out.size(), 0u) << c.name;
    }
}

// A caller's output limit: a block that fits decodes whole, one a byte larger
// fails cleanly, and a bomb stops at the limit instead of growing to its size.
TEST(StreamCodec, OutputLimitStopsAtWhatTheCallerAccepts) {
    struct Case {
        const char* name;
        std::uint32_t size;
        std::uint8_t fill;  // 0: zeros (runs); 1: a changing pattern (literals)
    };
    for (const Case& c : {Case{"runs", 100000, 0}, Case{"literals", 100000, 1}}) {
        MemoryStream src(c.size);
        for (std::uint32_t i = 0; i < c.size; ++i) {
            // Neighbouring bytes differ by 7, or by 8 where i >> 8 steps, so the run-length stage
            // finds no runs to shorten.
            const std::uint8_t b = c.fill ? static_cast<std::uint8_t>(i * 7 + (i >> 8)) : 0;
            src.write(&b, 1);
        }
        MemoryStream packed(16);
        compressStream(packed, src);
        // A limit of 0 really means that no output is accepted, unlike the count of 0 in rleDecode
        // and lzDecode, which means the whole source.
        for (std::uint32_t limit : {c.size, c.size - 1, c.size / 2, 0u}) {
            packed.seek(0, kSeekStart);
            MemoryStream out(16);
            out.write("stale", 5);
            const bool fits = limit >= c.size;
            EXPECT_EQ(decompressStream(out, packed, limit), fits) << c.name << " limit " << limit;
            EXPECT_EQ(out.size(), fits ? c.size : 0u) << c.name << " limit " << limit;
            EXPECT_EQ(packed.position(), packed.size()) << "the block is consumed either way";
        }
    }
    MemoryStream zeros(1);
    zeros.writeZeros(64u << 20);
    MemoryStream bomb(16);
    compressStream(bomb, zeros);
    // 64 MiB of zeros make 262144 runs of 256 at three bytes each, so the run-length stage alone
    // brings them to about 786 KB.
    ASSERT_LT(bomb.size(), 1u << 20);
    bomb.seek(0, kSeekStart);
    MemoryStream out(16);
    EXPECT_FALSE(decompressStream(out, bomb, 1u << 20));
    EXPECT_LT(out.capacity(), 2u << 20) << "nothing near the bomb's size was allocated for the output";
}

// ---------------------------------------------------------------------------
// CRC-32

std::uint32_t bitwiseCrc(const Bytes& b) {
    // A slow reference written apart from the library's code: it starts from all ones, takes the
    // lowest bit first with the reflected polynomial and inverts at the end. Empty input gives 0.
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::uint8_t x : b) {
        c ^= x;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return ~c;
}

TEST(Crc32, KnownValuesAndAgreementWithTheBitwiseForm) {
    // The usual check value of CRC-32 for these nine digits.
    EXPECT_EQ(crc32Of("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(crc32Of("", 0), 0u);
    EXPECT_EQ(crc32Of("a", 1), 0xE8B7BE43u);
    const Bytes data = randomBytes(1000, 21);
    // 999 is the longest length possible here, because the misaligned part starts at byte 1 of
    // 1000.
    for (std::size_t n : {1u, 15u, 16u, 17u, 31u, 32u, 33u, 100u, 999u}) {
        Bytes part(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_EQ(crc32Of(part.data(), n), bitwiseCrc(part)) << n;
        // Misaligned start and chaining across a split agree with the one-shot value.
        std::size_t split = n / 3;
        std::uint32_t chained = crc32Update(crc32Update(0, data.data() + 1, split), data.data() + 1 + split, n - split);
        EXPECT_EQ(chained, bitwiseCrc(Bytes(data.begin() + 1, data.begin() + 1 + static_cast<std::ptrdiff_t>(n)))) << n;
    }
}

}  // namespace
