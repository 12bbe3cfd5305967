/*
 * Exercises the stream layer: bit groups, length-prefixed strings and lists, growable memory
 * streams, checksums, bitmap output and file streams with and without a buffer. Bit fields collect
 * in a buffer apart from the byte data and join the stream at a flush; reading them back needs a
 * load of the right number of bytes first. Most tests write, move back to the start and read, and
 * several state the exact stored bytes, so a change of format shows up here. The file tests
 * compare a stream with a byte vector or with the size on disk, which makes visible what is still
 * waiting in a buffer.
 */
#include "core/io/stream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/io/codec.h"
#include "core/io/crc32.h"
#include "support/temp_folder.h"
#include "support/stream_bytes.h"

namespace {

using streambytes::Bytes;
using streambytes::contents;
using streambytes::streamOf;


// ---------------------------------------------------------------------------
// Bit packer

struct BitCase {
    const char* name;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> fields;  // value, width
    // The length of this vector also sets how many bytes the read-back loads.
    Bytes expected;
};

TEST(StreamBits, PacksMostSignificantBitFirst) {
    const std::vector<BitCase> cases = {
        {"three and one", {{5, 3}, {1, 1}}, {0xB0}},
        {"nine bits take two bytes", {{0x1FF, 9}}, {0xFF, 0x80}},
        {"field straddles bytes", {{0, 6}, {0xF, 4}}, {0x03, 0xC0}},
        {"only the low bits count", {{0xFFFFFFF2, 3}}, {0x40}},
        {"full word", {{0xDEADBEEF, 32}}, {0xDE, 0xAD, 0xBE, 0xEF}},
        {"word after one bit", {{1, 1}, {0xFFFFFFFF, 32}}, {0xFF, 0xFF, 0xFF, 0xFF, 0x80}},
    };
    for (const BitCase& c : cases) {
        MemoryStream s(16);
        // Fields follow each other without alignment: 5 in three bits and 1 in one bit give 1011,
        // which the flush pads to 0xB0. Of 0xFFFFFFF2 in three bits just 010 is kept, giving 0x40.
        for (auto [value, width] : c.fields) s.writeBits(value, width);
        s.flushBits();
        EXPECT_EQ(contents(s), c.expected) << c.name;

        s.rewind();
        ASSERT_TRUE(s.loadBits(static_cast<std::uint32_t>(c.expected.size()))) << c.name;
        for (auto [value, width] : c.fields) {
            // Shifting a 32-bit one by 32 is undefined, so the full width gets its mask spelled
            // out.
            std::uint32_t mask = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1;
            EXPECT_EQ(s.readBits(width), value & mask) << c.name;
        }
    }
}

TEST(StreamBits, GroupsLandWhereFlushedAndStartFresh) {
    MemoryStream s(16);
    s.writeBits(1, 1);
    // The byte goes straight into the stream while the flag bit still waits, so 'A' comes first
    // and 0x80 lands behind it. A writer that wants its flags ahead of the bytes must flush before
    // writing them.
    s.write("A", 1);  // byte fields announced by the flags follow the flush
    s.flushBits();
    s.writeBits(1, 2);  // a new group starts from a cleared buffer
    s.flushBits();
    // Two bits holding 1 are 01, hence 0x40. A bit left over from the first group would have made
    // it 101, or 0xA0.
    EXPECT_EQ(contents(s), (Bytes{'A', 0x80, 0x40}));
}

TEST(StreamBits, FlushWithByteCountWritesExactlyThatMany) {
    MemoryStream s(16);
    s.writeBits(3, 2);
    // The two bits give 0xC0 and the count of three adds two zero bytes, so a reader can load a
    // fixed size.
    s.flushBits(3);
    s.flushBits(1);  // an empty group with a count is that many zero bytes
    EXPECT_EQ(contents(s), (Bytes{0xC0, 0, 0, 0}));
}

TEST(StreamBits, ReadsPastLoadedBytesGiveZeroAndLoadReportsShortInput) {
    MemoryStream s(16);
    s.write("\xFF\xFF", 2);
    s.rewind();
    // Just one of the two bytes is loaded, which leaves the second in the stream for the later
    // load to find.
    ASSERT_TRUE(s.loadBits(1));
    EXPECT_EQ(s.readBits(0), 0u);
    EXPECT_EQ(s.readBits(4), 0xFu);
    EXPECT_EQ(s.readBits(8), 0xF0u);  // four real bits, four beyond the loaded byte
    EXPECT_FALSE(s.loadBits(5));      // only one byte remains
    EXPECT_FALSE(s.loadBits(2000));   // more than the bit buffer holds
}

TEST(StreamBits, OverlongGroupIsCutNotOverflowed) {
    MemoryStream s(16);
    for (int i = 0; i < 9000; ++i) s.writeBits(1, 1);
    // 9000 one-bit fields need 1125 bytes, more than the buffer holds. The flush returns false yet
    // still writes the full buffer, so a caller has to check the result and not the size.
    EXPECT_TRUE(s.bitGroupFailed());
    EXPECT_FALSE(s.flushBits());
    EXPECT_EQ(s.size(), Stream::kBitBufferBytes);
}

// A field that does not fit fails the group; a later field that would fit is
// not packed into the gap the dropped one leaves, and the next group is sound.
TEST(StreamBits, FieldPastTheLimitFailsTheGroupWithoutAHole) {
    constexpr std::uint32_t kLimitBits = Stream::kBitBufferBytes * 8;
    struct Case {
        const char* name;
        std::uint32_t fillBits;      // ones packed first
        std::uint32_t tooWide;       // a field of zeros that passes the limit
        std::uint32_t flushCount;    // byte count passed to flushBits
        std::uint32_t expectedSize;  // bytes the flush writes
    } cases[] = {
        {"counted group", kLimitBits - 20, 24, 0, Stream::kBitBufferBytes - 2},
        {"fixed byte count", kLimitBits - 20, 24, Stream::kBitBufferBytes, Stream::kBitBufferBytes},
        {"one bit past", kLimitBits, 1, 0, Stream::kBitBufferBytes},
    };
    for (const Case& c : cases) {
        MemoryStream s(16);
        for (std::uint32_t i = 0; i < c.fillBits; ++i) s.writeBits(1, 1);
        EXPECT_FALSE(s.bitGroupFailed()) << c.name;
        s.writeBits(0, c.tooWide);
        EXPECT_TRUE(s.bitGroupFailed()) << c.name;
        // Eight ones would fit in the 20 bits left by the first two cases. If they were packed, a
        // reader would take them for part of the dropped field.
        s.writeBits(0xFF, 8);  // fits in what is left, but must not follow the gap
        EXPECT_FALSE(s.flushBits(c.flushCount)) << c.name;
        // Flushing does not clear the failure; it stays readable until the next field is written.
        EXPECT_TRUE(s.bitGroupFailed()) << c.name;
        ASSERT_EQ(s.size(), c.expectedSize) << c.name;
        const Bytes out = contents(s);
        std::uint32_t ones = 0;
        // The dropped field is made of zeros and the later one of ones, so any one beyond the fill
        // count must come from the later field.
        for (std::uint8_t byte : out) ones += static_cast<std::uint32_t>(__builtin_popcount(byte));
        EXPECT_EQ(ones, c.fillBits) << c.name;  // nothing packed after the failed field

        // The next group starts clean.
        s.writeBits(5, 3);
        EXPECT_FALSE(s.bitGroupFailed()) << c.name;
        EXPECT_TRUE(s.flushBits(1)) << c.name;
        // 5 in three bits is 101, so a clean group starts with 0xA0; the last byte is checked
        // because the failed group is still in front of it.
        EXPECT_EQ(contents(s).back(), 0xA0) << c.name;
    }
}

TEST(StreamBits, FlushReportsGroupsItsByteCountCannotHold) {
    MemoryStream s(16);
    s.writeBits(0x1FF, 9);
    // The excess bit is lost: the one byte allowed is written as 0xFF, and false is the sign that
    // the group was cut.
    EXPECT_FALSE(s.flushBits(1));  // nine bits in one byte
    EXPECT_EQ(contents(s), (Bytes{0xFF}));
    EXPECT_FALSE(s.flushBits(Stream::kBitBufferBytes + 1));  // more than the buffer
    // The oversized count is lowered to the buffer size, so the stream grows by that much even
    // though the flush fails.
    EXPECT_EQ(s.size(), 1u + Stream::kBitBufferBytes);
    s.writeBits(0x1FF, 9);
    EXPECT_TRUE(s.flushBits(2));
    EXPECT_TRUE(s.flushBits());  // an empty group
}

struct QuantCase {
    std::uint32_t bits;
    float value, min, max;
    // The raw integer expected in the bit field, before any scaling back to a float.
    std::uint32_t stored;
};

TEST(StreamBits, QuantisedFloatsRoundHalfUpAndClamp) {
    const std::vector<QuantCase> cases = {
        {8, 0.5f, 0.f, 1.f, 128},
        {8, -3.f, 0.f, 1.f, 0},
        {8, 7.f, 0.f, 1.f, 255},
        {10, 0.f, -1.f, 1.f, 512},  // 511.5 rounds up
        {4, 2.5f, 2.f, 3.f, 8},
        {25, 1.f, 0.f, 1.f, (1u << 25) - 1},  // the top of a wide field stays the top
        {8, 1.f, 1.f, 1.f, 0},                // an empty range stores 0
    };
    for (const QuantCase& c : cases) {
        MemoryStream s(16);
        // The share of the range is multiplied by the largest field value, and a half is added
        // before truncation: 0.5 * 255 + 0.5 gives 128, and 2.5 in 2 to 3 with four bits gives
        // 7.5, stored as 8. A float cannot hold 2^25 - 1 and rounds it to 2^25, whose low 25 bits
        // are zero, so the top of a wide field needs its own care.
        s.writeQuantized(c.bits, c.value, c.min, c.max);
        s.flushBits();
        s.rewind();
        // Rounds the width up to whole bytes, so 10 bits load two bytes and 25 bits load four.
        s.loadBits((c.bits + 7) / 8);
        EXPECT_EQ(s.readBits(c.bits), c.stored) << c.bits << " bits, value " << c.value;
    }

    MemoryStream s(4);
    s.writeQuantized(8, 7, 0.5f, 0.f, 1.f);  // the form with the unused argument
    s.flushBits();
    s.rewind();
    s.loadBits(1);
    // Reading gives the nearest step and not the value written: 0.5 returns as 128/255, about
    // 0.502.
    EXPECT_FLOAT_EQ(s.readQuantized(8, 0.f, 1.f), 128.f / 255.f);
}

// ---------------------------------------------------------------------------
// Strings and lists

TEST(StreamStrings, StoredForms) {
    MemoryStream s(16);
    s.writeString("");
    EXPECT_EQ(contents(s), (Bytes{0, 0}));

    s.clear();
    // Passing false leaves out the two-byte length, so the reader must know the size by other
    // means.
    s.writeString("abc", false);
    EXPECT_EQ(contents(s), (Bytes{'a', 'b', 'c'}));

    s.clear();
    std::string big(70000, 'x');
    // The repeating alphabet makes a shifted or repeated chunk differ from the original, which a
    // run of one letter would hide.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
    s.writeString(big);
    // The length prefix has 16 bits, so the text is cut to 65535 bytes and the prefix agrees with
    // what was stored.
    ASSERT_EQ(s.size(), 2u + 65535u);
    EXPECT_EQ(s.data()[0], 0xFF);
    EXPECT_EQ(s.data()[1], 0xFF);
    s.rewind();
    std::string back;
    ASSERT_TRUE(s.readString(back));
    EXPECT_EQ(back, big.substr(0, 65535));
}

TEST(StreamStrings, ZeroByteEndsItsChunk) {
    MemoryStream s(16);
    // The literal is split because a hex escape takes in all hex digits that follow; unsplit,
    // \x00a would be a single character.
    s.write("\x03\x00" "a\0b", 5);
    // 300 bytes: the zero in the first 255-byte chunk cuts only that chunk.
    std::string two(300, 'y');
    two[10] = '\0';
    s.writeString(two);
    s.rewind();
    std::string out;
    ASSERT_TRUE(s.readString(out));
    EXPECT_EQ(out, "a");
    ASSERT_TRUE(s.readString(out));
    // 300 bytes are read as chunks of 255 and 45. The first stops at its zero after 10 characters,
    // the second is whole, so 55 remain. The bytes behind the zero are still consumed, otherwise a
    // following read would start inside this string.
    EXPECT_EQ(out, std::string(10, 'y') + std::string(45, 'y'));
}

TEST(StreamStrings, ListsRoundTripAndLiesFail) {
    MemoryStream s(16);
    const std::vector<std::string> list = {"one", "", "three"};
    s.writeStringList(list);
    s.rewind();
    // Five old entries against a list of three show that reading replaces the vector instead of
    // adding to it.
    std::vector<std::string> back = {"old", "old", "old", "old", "old"};
    ASSERT_TRUE(s.readStringList(back));
    EXPECT_EQ(back, list);

    struct Bad {
        const char* name;
        Bytes bytes;
    };
    const std::vector<Bad> bad = {
        {"string longer than the stream", {5, 0, 'a', 'b'}},
        {"cut in its length", {5}},
    };
    for (const Bad& b : bad) {
        MemoryStream m(8);
        m.write(b.bytes.data(), static_cast<std::uint32_t>(b.bytes.size()));
        m.rewind();
        // Starts filled, so the later check proves that a failed read clears the string.
        std::string out = "keep";
        EXPECT_FALSE(m.readString(out)) << b.name;
        EXPECT_TRUE(out.empty()) << b.name;
    }

    // A list is a four-byte count, low byte first, then its strings. Each string needs at least
    // its two length bytes, so a count of 3 needs six bytes and the four that remain are too few.
    const std::vector<Bad> badLists = {
        {"count far beyond the bytes", {0xFF, 0xFF, 0xFF, 0x7F, 0, 0}},
        {"count above what remains", {3, 0, 0, 0, 0, 0, 0, 0}},
        {"element cut short", {1, 0, 0, 0, 4, 0, 'a'}},
        {"no count", {1, 0}},
    };
    for (const Bad& b : badLists) {
        MemoryStream m(8);
        m.write(b.bytes.data(), static_cast<std::uint32_t>(b.bytes.size()));
        m.rewind();
        std::vector<std::string> out;
        EXPECT_FALSE(m.readStringList(out)) << b.name;
        // The bound shows that the claimed count, 0x7FFFFFFF in the first case, is not used to
        // size the vector.
        EXPECT_LE(out.size(), 3u) << b.name;
    }
}

// ---------------------------------------------------------------------------
// Memory streams

TEST(MemoryStreamTest, SeekClampsAndRemainingNeverNegative) {
    MemoryStream s(4);
    s.write("0123456789", 10);
    struct SeekCase {
        std::int32_t offset;
        SeekOrigin origin;
        std::uint32_t position;
    };
    // The cases share one stream and depend on their order: 2 from the current position gives 9
    // because the case before ended at 7, and 50 more stops at the end, 10.
    const std::vector<SeekCase> cases = {{-5, kSeekStart, 0}, {10, kSeekEnd, 10},     {-3, kSeekEnd, 7},
                                         {2, kSeekCurrent, 9}, {50, kSeekCurrent, 10}, {4, kSeekStart, 4}};
    for (const SeekCase& c : cases) {
        EXPECT_EQ(s.seek(c.offset, c.origin), c.position) << c.offset << "," << c.origin;
        EXPECT_EQ(s.remaining(), 10 - c.position);
    }
    char out[20] = {};
    s.seek(7, kSeekStart);
    EXPECT_EQ(s.read(out, 20), 3u);
    EXPECT_EQ(std::string(out), "789");
}

TEST(MemoryStreamTest, RewindCommitsOnlyAwayFromTheStart) {
    MemoryStream s(4);
    s.write("abcdef", 6);
    s.seek(0, kSeekStart);
    s.rewind();
    EXPECT_EQ(s.size(), 6u);
    s.seek(4, kSeekStart);
    // Away from the start, rewinding makes the current position the new end: at 4 of 6 bytes the
    // last two are dropped. After writing, the position is at the end and nothing is lost; after
    // seeking back, seek to 0 instead to keep the rest.
    s.rewind();
    EXPECT_EQ(s.size(), 4u);
    EXPECT_EQ(s.tell(), 0u);
    s.clear();
    EXPECT_EQ(s.size(), 0u);
}

TEST(MemoryStreamTest, GrowsByThePartsRule) {
    struct GrowCase {
        // The first write fills part of the initial capacity, so growth is worked out from the
        // bytes already held plus the new ones: 90 + 20 = 110 in the third case.
        std::uint32_t initial, first, write, capacity;
    };
    const std::vector<GrowCase> cases = {
        {0, 0, 10, 16},             // max(10*3/2+1, 2*1)
        {100, 0, 150, 226},         // 150*3/2+1 beats 200
        {100, 90, 20, 200},         // doubling beats 110*3/2+1 = 166
        {1000, 0, 600000, 800000},  // 4/3 above 512 KiB
    };
    for (const GrowCase& c : cases) {
        MemoryStream s(c.initial);
        Bytes data(c.first + c.write, 7);
        if (c.first) s.write(data.data(), c.first);
        s.write(data.data(), c.write);
        EXPECT_EQ(s.capacity(), c.capacity) << c.initial << "+" << c.first << "+" << c.write;
        EXPECT_EQ(s.size(), c.first + c.write);
    }
}

TEST(MemoryStreamTest, DirectFillingAndDiscarding) {
    MemoryStream s(2);
    s.write("xyz", 3);
    // The size and position already include the four bytes when the pointer is returned, so the
    // caller must fill them all.
    std::uint8_t* p = s.prepareWrite(4, true);
    std::memcpy(p, "1234", 4);
    EXPECT_EQ(s.size(), 7u);
    EXPECT_EQ(s.tell(), 7u);

    s.seek(5, kSeekStart);
    s.discardFront(3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s.data()), s.size()), "1234");
    // The position moves back by the bytes removed, from 5 to 2, and so still points at the same
    // byte.
    EXPECT_EQ(s.tell(), 2u);
    // More than the four bytes held, which empties the stream and puts the position at 0.
    s.discardFront(10);
    EXPECT_EQ(s.size(), 0u);
    EXPECT_EQ(s.tell(), 0u);
    s.discardFront(-1);

    p = s.prepareWrite(3, false);
    std::memcpy(p, "abc", 3);
    EXPECT_EQ(s.size(), 3u);
    // With false the size grows but the position stays in front of the new bytes, ready for
    // reading them.
    EXPECT_EQ(s.tell(), 0u);
}

TEST(MemoryStreamTest, CopyConstructionFromStreams) {
    MemoryStream src(4);
    src.write("hello world", 11);
    src.seek(6, kSeekStart);
    // A count other than zero copies from the source's current position, here 6, and the copy
    // starts at 0.
    MemoryStream part(src, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(part.data()), part.size()), "wor");
    EXPECT_EQ(part.tell(), 0u);
    // A count of 0 means the whole source from its start, wherever its position stands.
    MemoryStream whole(src, 0);
    EXPECT_EQ(whole.size(), 11u);
    src.seek(0, kSeekStart);
    MemoryStream tooMuch(src, 1000);  // only what the source holds
    EXPECT_EQ(tooMuch.size(), 11u);
    MemoryStream empty(4);
    MemoryStream fromEmpty(empty, 0);
    EXPECT_EQ(fromEmpty.size(), 0u);

    std::istringstream in(std::string("abcdef"));
    MemoryStream loaded(1);
    EXPECT_FALSE(loaded.loadFromIstream(in, 100000000));  // never allocates what the input lacks
    // The call reports failure but keeps the six bytes it got; the small capacity shows that
    // memory follows the bytes read and not the requested size.
    EXPECT_EQ(loaded.size(), 6u);
    EXPECT_LT(loaded.capacity(), 1000u);
}

TEST(MemoryStreamTest, SubStreamsNestAndLyingLengthsFail) {
    MemoryStream inner(4);
    inner.write("abc", 3);
    MemoryStream outer(4);
    outer.writeSubStream(inner);
    outer.write("Z", 1);
    EXPECT_EQ(contents(outer), (Bytes{3, 0, 0, 0, 'a', 'b', 'c', 'Z'}));

    outer.rewind();
    MemoryStream copy(4);
    // With true the copy keeps the four-byte length in front of the data. The outer stream must
    // end up just behind the nested bytes, which reading 'Z' proves.
    ASSERT_TRUE(copy.readSubStream(outer, true));
    EXPECT_EQ(contents(copy), (Bytes{3, 0, 0, 0, 'a', 'b', 'c'}));
    char z = 0;
    outer.read(&z, 1);
    EXPECT_EQ(z, 'Z');

    MemoryStream lying(4);
    writeU32(lying, 0xFFFFFFF0u);
    lying.write("ab", 2);
    lying.rewind();
    MemoryStream out(4);
    EXPECT_FALSE(out.readSubStream(lying, true));
    // A length beyond the remaining bytes leaves the target empty, without even the prefix.
    EXPECT_EQ(out.size(), 0u);
    EXPECT_LT(out.capacity(), 1000u);
}

TEST(MemoryStreamTest, FillersAndCopies) {
    MemoryStream s(1);
    s.writeZeros(600);
    EXPECT_EQ(s.size(), 600u);
    EXPECT_EQ(contents(s), Bytes(600, 0));
    s.writeRandomBytes(300);
    // Just the size can be checked here, since the content is random.
    EXPECT_EQ(s.size(), 900u);

    Bytes big(100000);
    std::mt19937 rng(5);
    for (auto& b : big) b = static_cast<std::uint8_t>(rng());
    MemoryStream src(1);
    src.write(big.data(), static_cast<std::uint32_t>(big.size()));
    src.seek(1000, kSeekStart);
    MemoryStream dst(1);
    // Copies from the source's position on, so the first 1000 bytes are skipped and 99000 arrive.
    dst.appendRest(src);
    EXPECT_EQ(contents(dst), Bytes(big.begin() + 1000, big.end()));
}

TEST(StreamCrc, ChecksumOverAllButTheTail) {
    MemoryStream s(16);
    s.write("123456789", 9);
    // This is the well-known CRC-32 check value for the digits 1 to 9.
    EXPECT_EQ(s.crc32(0), 0xCBF43926u);
    EXPECT_EQ(s.tell(), 9u);
    std::uint32_t crc = s.crc32(0);
    // The checksum call left the position at the end, so this appends. Leaving out a tail of 4
    // then covers the same nine bytes, and the position stops where the stored value can be read
    // for comparison.
    writeU32(s, crc);
    EXPECT_EQ(s.crc32(4), crc);
    EXPECT_EQ(s.tell(), 9u);  // at the stored checksum
    // A tail as long as the stream or longer leaves nothing to sum and gives 0.
    EXPECT_EQ(s.crc32(13), 0u);
    EXPECT_EQ(s.crc32(100), 0u);
}

TEST(StreamBmp, HeadersAndPixelLayout) {
    const std::uint8_t pixels[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 3 x 1, BGRA
    MemoryStream s(16);
    s.writeBmp24(3, 1, pixels);
    Bytes b = contents(s);
    ASSERT_EQ(b.size(), 54u + 12u);  // 9 pixel bytes padded to 12
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    // Bitmap fields are stored low byte first. The top byte is made unsigned before the shift,
    // because a value of 128 or more shifted by 24 would not fit a signed int.
    auto u32 = [&](std::size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24; };
    EXPECT_EQ(u32(2), 54u + 9u);  // the header leaves out the padding
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 3u);
    EXPECT_EQ(u32(22), 1u);
    EXPECT_EQ(b[26] | b[27] << 8, 1);
    EXPECT_EQ(b[28] | b[29] << 8, 24);
    EXPECT_EQ(u32(34), 9u);
    EXPECT_EQ(u32(38), 2834u);
    EXPECT_EQ(u32(42), 2834u);
    // The fourth byte of each pixel is dropped, so 4, 8 and 12 are missing, and the nine bytes
    // left get three zeros to reach a multiple of four.
    EXPECT_EQ(Bytes(b.begin() + 54, b.end()), (Bytes{1, 2, 3, 5, 6, 7, 9, 10, 11, 0, 0, 0}));

    MemoryStream t(16);
    t.writeBmp32(3, 1, pixels);
    Bytes c = contents(t);
    ASSERT_EQ(c.size(), 54u + 12u);
    EXPECT_EQ(c[28], 32);
    // Four bytes a pixel already end on a multiple of four, so the pixels are stored unchanged and
    // without padding.
    EXPECT_EQ(Bytes(c.begin() + 54, c.end()), Bytes(pixels, pixels + 12));
}

// ---------------------------------------------------------------------------
// File streams

class FileStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = (dir / "data.bin").string();
    }

    // The caller hands the new object straight to a stream constructor and keeps no pointer to it.
    // Without truncate the file must already exist, since opening for both reading and writing
    // does not create one.
    std::fstream* open(bool truncate) {
        auto mode = std::ios::in | std::ios::out | std::ios::binary;
        if (truncate) mode |= std::ios::trunc;
        return new std::fstream(file, mode);
    }
    // Asks the file system, so bytes still held in a stream's buffer are not counted.
    std::uintmax_t diskSize() { return std::filesystem::file_size(file); }

    testsupport::TempFolder temp{"brov-stream"};
    // Initialised from the folder object, which therefore has to be declared before it.
    const std::filesystem::path dir = temp.fsPath();
    std::string file;
};

TEST_F(FileStreamTest, BufferedWritesReachTheFileWhenTheBufferFills) {
    BufferedFileStream s(FilePath(file), open(true), false);
    Bytes piece(100, 0x5A);
    std::uint32_t written = 0;
    while (written + 100 <= 32700) {
        s.write(piece.data(), 100);
        written += 100;
    }
    // The loop stops at 32700, and 67 more bytes bring the total to 32767, one short of a full
    // 32768-byte buffer. Nothing may be on disk until the next byte.
    s.write(piece.data(), 32767 - written);
    EXPECT_EQ(diskSize(), 0u);
    s.write(piece.data(), 1);
    EXPECT_EQ(diskSize(), 32768u);
    s.write(piece.data(), 5);
    EXPECT_EQ(s.size(), 32773u);  // sizing writes what waits
    Bytes large(20000, 1);
    s.write(large.data(), 20000);  // large writes go straight through
    EXPECT_EQ(diskSize(), 52773u);
}

TEST_F(FileStreamTest, BufferedReadsSeeksAndWritesAgreeWithTheLogicalPosition) {
    Bytes data(100000);
    std::mt19937 rng(9);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    BufferedFileStream s(FilePath(file), open(false), false);
    EXPECT_EQ(s.size(), 100000u);
    // A plain model of the position; after each step the stream must agree with it whatever its
    // buffer holds.
    std::size_t pos = 0;
    struct Step {
        int kind;  // 0 read n, 1 seek relative, 2 seek absolute
        std::int32_t n;
    };
    // The steps mix reads inside the buffer, reads larger than it, and seeks in both directions.
    // The read of 100 at 99990 gets 10 bytes, and the last one starts at 32702 and gets 67298.
    const std::vector<Step> steps = {{0, 10},    {0, 300},   {1, -200}, {0, 50},     {1, 1000}, {0, 20000},
                                     {1, 40000}, {0, 7},     {2, 99990}, {0, 100},   {2, 5},    {1, 0},
                                     {0, 16384}, {0, 16383}, {1, -70},  {0, 70000}};
    for (const Step& st : steps) {
        if (st.kind == 0) {
            Bytes got(st.n);
            std::uint32_t n = s.read(got.data(), st.n);
            std::size_t expect = std::min<std::size_t>(st.n, data.size() - pos);
            ASSERT_EQ(n, expect) << "read " << st.n << " at " << pos;
            EXPECT_TRUE(std::equal(got.begin(), got.begin() + n, data.begin() + pos)) << "at " << pos;
            pos += n;
        } else {
            pos = st.kind == 1 ? pos + st.n : st.n;
            EXPECT_EQ(s.seek(st.n, st.kind == 1 ? kSeekCurrent : kSeekStart), pos);
        }
        EXPECT_EQ(s.tell(), pos);
        EXPECT_EQ(s.remaining(), data.size() - pos);
    }

    // Copies out of a stream with read-ahead start at the logical position.
    s.seek(500, kSeekStart);
    Bytes first(10);
    s.read(first.data(), 10);
    // The ten bytes just read moved the logical position to 510, though the file itself may have
    // been read further. The copy takes 1000 from there and leaves the source at 1510.
    MemoryStream copy(s, 1000);
    ASSERT_EQ(copy.size(), 1000u);
    EXPECT_TRUE(std::equal(copy.data(), copy.data() + 1000, data.begin() + 510));
    EXPECT_EQ(s.tell(), 1510u);

    // A write after reads lands at the logical position, not after the read-ahead.
    s.seek(10, kSeekStart);
    Bytes head(4);
    s.read(head.data(), 4);
    s.write("WXYZ", 4);
    s.seek(0, kSeekStart);
    Bytes back(20);
    s.read(back.data(), 20);  // a read after writes sees them
    // Four bytes were read from 10, so the write covers 14 to 17, and the model gets the same
    // change before comparing.
    std::copy_n("WXYZ", 4, data.begin() + 14);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin()));
}

TEST_F(FileStreamTest, ShortReadsReportTheBytesDeliveredAndCopiesStopThere) {
    {
        std::ofstream out(file, std::ios::binary);
        out << "0123456789";
    }
    FileStream s(FilePath(file), open(false), false);
    char buf[32] = {};
    EXPECT_EQ(s.seek(6, kSeekStart), 6u);
    EXPECT_EQ(s.read(buf, 32), 4u);
    EXPECT_EQ(std::string(buf), "6789");
    // A standard file stream that runs into the end keeps an error state that makes later
    // operations fail, so it has to be cleared for this seek to work.
    EXPECT_EQ(s.seek(2, kSeekStart), 2u);  // the stream still works after the short read
    MemoryStream m(1);
    m.write("ab", 2);
    m.copyFrom(s, 1000);
    // Two bytes were already in the target and the source stands at 2, so the copy adds the eight
    // that remain and stops.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(m.data()), m.size()), "ab23456789");
    // A file stream reports a seek before the start as an error, while a memory stream moves to 0.
    EXPECT_EQ(s.seek(-1, kSeekStart), 0xFFFFFFFFu);
}

TEST_F(FileStreamTest, StringsThroughBufferedFilesAndRemovalOnClose) {
    {
        // The last argument asks for the file to be deleted with the stream, so it exists inside
        // this block and is gone after it.
        BufferedFileStream w(FilePath(file), open(true), true);
        w.writeStringList({"alpha", "beta"});
        // Reading back through the same stream works just if the waiting writes are taken into
        // account first.
        w.seek(0, kSeekStart);
        std::vector<std::string> back;
        ASSERT_TRUE(w.readStringList(back));
        EXPECT_EQ(back, (std::vector<std::string>{"alpha", "beta"}));
        EXPECT_TRUE(std::filesystem::exists(file));
    }
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(FileStreamTest, CompressedBlocksThroughFiles) {
    Bytes data(50000);
    // Runs of seven equal bytes in a short cycle compress well, and the jump of 100 at each
    // thousandth byte breaks the pattern.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>((i / 7) % 13 + (i % 1000 == 0 ? 100 : 0));
    MemoryStream plain(16);
    plain.write(data.data(), static_cast<std::uint32_t>(data.size()));
    {
        BufferedFileStream w(FilePath(file), open(true), false);
        w.write("head", 4);
        // The source still stands at its end after being filled, yet the whole of it must be
        // compressed. The inner scope then closes the writer, so its buffered bytes are in the
        // file before the reader opens it.
        compressStream(w, plain);
        w.writeString("after");
    }
    FileStream r(FilePath(file), open(false), false);
    r.seek(4, kSeekStart);
    MemoryStream out(16);
    ASSERT_TRUE(decompressStream(out, r));
    EXPECT_TRUE(contents(out) == data);
    std::string after;
    // Succeeds just if decompression consumed exactly its own block; a byte too many or too few
    // would misplace the length of this string.
    ASSERT_TRUE(r.readString(after));
    EXPECT_EQ(after, "after");
}

}  // namespace
