/*
 * Runs the LZW, Huffman and text armour codecs from one in-memory stream into another and checks
 * the bytes that come out. The local helpers wrap a byte vector as a source, call the codec
 * through a function pointer and return the destination's contents, so LZW and Huffman share one
 * set of round-trip inputs. Known layouts pin the stored form, round trips pin the pairing of
 * encoder and decoder, and damaged inputs must make a decoder return false. Text armour is called
 * directly, because its functions take a framed flag.
 */
#include "core/io/spare_codecs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/io/stream.h"
#include "support/stream_bytes.h"

namespace {

using streambytes::Bytes;
using streambytes::contents;
using streambytes::streamOf;

// Seeding before the draw makes a given seed repeat its bytes on the same C library. Values stay
// in 0 to alphabet - 1, so a small alphabet gives a skewed input.
Bytes randomSymbols(size_t n, unsigned seed, int alphabet = 256) {
    srand(seed);
    Bytes b(n);
    for (auto& c : b) c = uint8_t(rand() % alphabet);
    return b;
}

Bytes textBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

using Encoder = void (*)(Stream&, Stream&);
using Decoder = bool (*)(Stream&, Stream&, uint32_t);

Bytes encode(Encoder enc, const Bytes& in) {
    auto src = streamOf(in);
    MemoryStream dst(16);
    enc(dst, *src);
    return contents(dst);
}

// The output is copied out even when the decoder fails. An n of 0 sets no limit on the input, as
// the round trips rely on; another value caps the bytes the decoder may use.
bool decode(Decoder dec, const Bytes& in, Bytes& out, uint32_t n = 0) {
    auto src = streamOf(in);
    MemoryStream dst(16);
    bool ok = dec(dst, *src, n);
    out = contents(dst);
    return ok;
}

// Inputs that exercise the dictionary's widening and clearing and the
// Huffman counts' scaling.
std::vector<Bytes> roundTripInputs() {
    Bytes repeated(70000, 'a');
    Bytes skewed = randomSymbols(120000, 5, 7);
    // Seven values share the bulk at about 17000 each, while 50 rare ones come up about 25 times.
    // Scaled plainly to one byte, 25 * 255 / 17000 is below 1, so the scaling has to keep rare
    // counts above zero or those bytes lose their code.
    for (size_t i = 0; i < skewed.size(); i += 97) skewed[i] = uint8_t(200 + i % 50);
    return {Bytes{}, Bytes{42}, textBytes("TOBEORNOTTOBEORTOBEORNOT#"), repeated, randomSymbols(300000, 1), skewed};
}

}  // namespace

TEST(Lzw, KnownEncodings) {
    struct Case {
        Bytes in, out;
    } cases[] = {
        {{}, {0x80, 0x00}},              // end code alone in 9 bits
        {{'A'}, {0x20, 0xC0, 0x00}},     // 65 then 256, 9 bits each
    };
    // Codes are packed high bit first: 65 is 001000001 and 256 is 100000000, which run together as
    // 00100000 11000000 00 and are filled with zeros to 20 C0 00.
    for (const Case& c : cases) EXPECT_EQ(encode(lzwEncode, c.in), c.out);
}

TEST(Lzw, RoundTripsThroughWideningAndClearing) {
    for (const Bytes& in : roundTripInputs()) {
        Bytes packed = encode(lzwEncode, in), out;
        ASSERT_TRUE(decode(lzwDecode, packed, out)) << "size " << in.size();
        EXPECT_TRUE(out == in) << "size " << in.size();
    }
}

TEST(Lzw, MalformedInputFails) {
    Bytes packed = encode(lzwEncode, textBytes("TOBEORNOTTOBEORTOBEORNOT"));
    Bytes out;
    // Padding is at most seven bits, so the last two bytes hold the whole nine-bit end code and
    // cutting them removes it.
    Bytes cut(packed.begin(), packed.end() - 2);
    EXPECT_FALSE(decode(lzwDecode, cut, out)) << "missing end code";
    EXPECT_FALSE(decode(lzwDecode, packed, out, uint32_t(packed.size() - 2))) << "n limits the input";
    // First code 300 refers to an entry that cannot exist yet.
    EXPECT_FALSE(decode(lzwDecode, Bytes{0x96, 0x00, 0x00}, out));
    // Seven widen codes push the width past 15 bits.
    Bytes widen;
    {
        // The widths written are 9 for the literal, 9 to 15 for the seven widen codes and 16 for
        // the end code, so the data is consistent apart from passing the limit.
        MemoryStream s(16);
        uint32_t width = 9;
        s.writeBits(65, 9);
        for (int i = 0; i < 7; ++i) s.writeBits(258, width++);
        s.writeBits(256, width);
        s.flushBits();
        widen = contents(s);
    }
    EXPECT_FALSE(decode(lzwDecode, widen, out));
    EXPECT_FALSE(decode(lzwDecode, Bytes{}, out));
}

TEST(Huffman, SingleValueCodesOneBitPerSymbol) {
    Bytes packed = encode(huffmanEncode, Bytes{'x', 'x', 'x'});
    // The stored form opens with 256 one-byte counts indexed by byte value, then the code bits.
    // Three symbols and the end symbol take four bits, hence one byte more. The end symbol has no
    // count in the table.
    ASSERT_EQ(packed.size(), 257u);
    EXPECT_EQ(packed['x'], 3);
    // The end symbol (count 1) is the left leaf, 'x' the right one: 1 1 1 0.
    EXPECT_EQ(packed[256], 0xE0);
    // Only the end symbol: the root is a leaf and needs no bits at all.
    EXPECT_EQ(encode(huffmanEncode, Bytes{}).size(), 256u);
}

TEST(Huffman, RoundTripsAndLeavesTheSourceWhereItStarted) {
    for (const Bytes& in : roundTripInputs()) {
        Bytes packed = encode(huffmanEncode, in), out;
        ASSERT_TRUE(decode(huffmanDecode, packed, out)) << "size " << in.size();
        EXPECT_TRUE(out == in) << "size " << in.size();
    }
    // Starting at offset 7 shows that encoding begins at the current position, not at the start,
    // and that the position is put back afterwards.
    auto src = streamOf(textBytes("prefix|payload"));
    src->seek(7, kSeekStart);
    MemoryStream dst(16);
    huffmanEncode(dst, *src);
    EXPECT_EQ(src->tell(), 7u);
    Bytes out;
    ASSERT_TRUE(decode(huffmanDecode, contents(dst), out));
    EXPECT_EQ(out, textBytes("payload"));
}

TEST(Huffman, MalformedInputFails) {
    Bytes packed = encode(huffmanEncode, textBytes("abracadabra"));
    Bytes out;
    // The last byte holds at least one bit of the end symbol, since padding never fills a whole
    // byte.
    EXPECT_FALSE(decode(huffmanDecode, Bytes(packed.begin(), packed.end() - 1), out)) << "ends before end symbol";
    EXPECT_FALSE(decode(huffmanDecode, Bytes(100, 1), out)) << "counts cut short";
    // Counts of a different input decode the same bits to other bytes but must
    // never read past the input.
    Bytes damaged = packed;
    for (int i = 0; i < 256; ++i) damaged[i] = uint8_t(255 - i);
    // The result is ignored because these counts may or may not lead to an end symbol; the call
    // just has to return.
    decode(huffmanDecode, damaged, out);
    SUCCEED();
}

TEST(TextArmour, FramedLayoutOfThreeBytes) {
    auto data = streamOf(Bytes{1, 2, 3});
    // The source stands at its end, yet all three bytes must be encoded, so the encoder may not
    // depend on the position.
    data->seek(0, kSeekEnd);
    MemoryStream text(16);
    encodeTextArmour(text, *data, true);
    std::string s(reinterpret_cast<const char*>(text.data()), text.size());
    auto group = [](uint32_t v) {
        std::string g;
        // Five base-85 digits, lowest first, each offset from '*'. For 3 this gives "-****"; for
        // 0x00030201 it gives "0BE**".
        for (int i = 0; i < 5; ++i, v /= 85) g += char('*' + v % 85);
        return g;
    };
    std::string want = "--data begins after this line--\r\n" + std::string(kTextArmourMarker) + group(3) +
                       group(0x00030201) + "\r\n--end of data--\r\n";
    EXPECT_EQ(s, want);
    EXPECT_EQ(std::strlen(kTextArmourMarker), 30u);
    EXPECT_EQ(data->size(), 3u) << "the padding is not left in the data";
}

TEST(TextArmour, RoundTripsEveryLengthFramedAndUnframed) {
    for (bool framed : {true, false}) {
        // The marker (30) and the length group (5) leave room for six groups in a 65-character
        // line, so 24 bytes fill the first line and 25 need another. The other lengths try each
        // remainder of a four-byte group and a size beyond 16 bits.
        for (size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 23u, 24u, 25u, 26u, 27u, 77u, 1000u, 70001u}) {
            Bytes in = randomSymbols(n, unsigned(n) + 3);
            auto data = streamOf(in);
            MemoryStream text(16);
            encodeTextArmour(text, *data, framed);
            MemoryStream back(16);
            ASSERT_TRUE(decodeTextArmour(back, text, framed)) << n << (framed ? " framed" : "");
            Bytes out = contents(back);
            if (framed)
                EXPECT_TRUE(out == in) << n;
            else  // unframed keeps the zero padding of the last group
                EXPECT_TRUE(Bytes(out.begin(), out.begin() + long(n)) == in && out.size() == (n + 3) / 4 * 4) << n;
            if (framed) {
                // No line is longer than 65 characters plus CR LF.
                std::string s(reinterpret_cast<const char*>(text.data()), text.size());
                size_t start = 0, end;
                while ((end = s.find("\r\n", start)) != std::string::npos) {
                    EXPECT_LE(end - start, 65u);
                    start = end + 2;
                }
            }
        }
    }
}

TEST(TextArmour, MalformedTextFails) {
    auto data = streamOf(textBytes("some bytes to armour"));
    MemoryStream text(16);
    encodeTextArmour(text, *data, true);
    std::string good(reinterpret_cast<const char*>(text.data()), text.size());
    // The marker is followed by the five-digit length, so body is the index of the first data
    // digit.
    size_t body = good.find(kTextArmourMarker) + 35;
    auto fails = [](const std::string& s, bool framed) {
        auto t = streamOf(Bytes(s.begin(), s.end()));
        MemoryStream out(16);
        return !decodeTextArmour(out, *t, framed);
    };
    std::string badChar = good;
    badChar[body + 2] = ' ';
    std::string noMarker = good;
    // The opening line with its CR LF takes 33 characters, so index 40 falls inside the marker.
    noMarker[40] = 'X';
    std::string hugeLength = good;
    hugeLength.replace(body - 5, 5, "~~~~l");  // beyond 32 bits
    std::string longLength = good;
    // The top digit '0' stands for 6, so the length reads 6 * 85^4 = 313203750 against 20 real
    // bytes.
    longLength.replace(body - 5, 5, "****0");  // more bytes than the text holds
    // This leaves one whole group and two digits of the next.
    std::string cut = good.substr(0, body + 7);
    EXPECT_TRUE(fails(badChar, true));
    EXPECT_TRUE(fails(noMarker, true));
    EXPECT_TRUE(fails(hugeLength, true));
    EXPECT_TRUE(fails(longLength, true));
    EXPECT_TRUE(fails(cut, true));
    EXPECT_TRUE(fails("", true));
    EXPECT_TRUE(fails("*****!", false)) << "unframed text must be whole groups";
    // '|' is digit 82, and 82 * 85^4 = 4280451250 is still below 2^32; digit 83 in the same place
    // would be above it.
    EXPECT_FALSE(fails("****|", false)) << "the largest digit that fits 32 bits";
    EXPECT_TRUE(fails("~~~~~", false)) << "a group beyond 32 bits";
}
