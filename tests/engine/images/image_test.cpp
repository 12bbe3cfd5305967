// The BMP reader for every depth and run-length form, the project's BMP writer,
// masks joined with "@", and the placeholder for everything it refuses.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

#include "engine/bmp_bytes.h"
#include "core/io/resource_manager.h"
#include "core/io/stream.h"
#include "engine/images/image.h"
#include "support/temp_folder.h"

using namespace bmptest;

namespace {

// Pixels are 32-bit words with alpha in the top byte, then red, green and blue, so opaque black is
// not zero. Besides filling the placeholder, this value is what a palette index beyond the palette
// decodes to.
constexpr uint32_t kBlack = 0xFF000000u;

// Copies the pixels in the order the image stores them, so the result outlives the image. Both
// sides are widened before the multiplication so that the product is not formed in int. The image
// must really hold width x height pixels.
std::vector<uint32_t> pixelsOf(const Image& image) {
    return std::vector<uint32_t>(image.pixels, image.pixels + size_t(image.width) * size_t(image.height));
}

// The ASSERT on the pointer leaves this function at once, so pixelsOf never reads through null.
// The check on loaded matters because a real 2 x 2 black file would match on size and colour
// alone.
void expectPlaceholder(const Image& image) {
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.loaded, 0);
    EXPECT_EQ(image.alphaMode, 0u);
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_EQ(pixelsOf(image), std::vector<uint32_t>(4, kBlack));
}

// The decoded image, reached through a pointer-like holder.
std::unique_ptr<Image> decode(const std::vector<uint8_t>& bytes) {
    // The return value of decodeBmp is dropped on purpose of use: a refused file still yields an
    // image, and callers tell the two outcomes apart through loaded or expectPlaceholder.
    auto image = std::make_unique<Image>();
    image->decodeBmp(bytes.data(), bytes.size());
    return image;
}

// The head is taken by value, so a caller's header stays as it was. The data is a list of int
// because callers pass expressions such as value >> 8, which are int and would be a narrowing
// error in a list of bytes.
std::vector<uint8_t> withData(std::vector<uint8_t> head, std::initializer_list<int> data) {
    append(head, data);
    return head;
}

}  // namespace

// A fresh Image already meets the placeholder check, so the refusal tests below prove the state
// after a failed decode, not that the decoder wrote it.
TEST(ImageTest, DefaultImageIsTwoByTwoOpaqueBlackPlaceholder) { expectPlaceholder(Image()); }

TEST(ImageTest, RefusedFilesBecomeThePlaceholder) {
    // One 24-bit pixel takes 3 bytes and 1 byte of padding, since rows are rounded up to 4 bytes.
    // This is the valid file that most of the cases spoil in one respect.
    std::vector<uint8_t> good = withData(header(1, 1, 24, 0), {1, 2, 3, 0});
    std::vector<uint8_t> ba = good;
    ba[1] = 'A';
    // Each case isolates one reason for refusal. 0x10000 x 0x10000 is 2^32, which wraps to 0 in 32
    // bits; that file is run-length coded with a proper end mark, so its short data is no reason
    // to refuse it. INT_MIN has no positive counterpart, so it cannot be negated into a row count.
    // A 2 x 2 file at 24 bits needs two rows of 8 bytes, and "rows missing" supplies one.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"header only (54 bytes)", header(1, 1, 24, 0)},
        {"signature BA", ba},
        {"negative width", withData(header(-1, 1, 24, 0), {1, 2, 3, 0})},
        {"two planes", withData(header(1, 1, 24, 0, {}, 2), {1, 2, 3, 0})},
        {"7 bits per pixel", withData(header(1, 1, 7, 0), {1, 2, 3, 0})},
        {"run-length 8 with 24 bits", withData(header(1, 1, 24, 1), {1, 2, 0, 1})},
        {"run-length 4 with 8 bits", withData(header(1, 1, 8, 2, {0}), {1, 0, 0, 1})},
        {"bit fields", withData(header(1, 1, 32, 3), {1, 2, 3, 4})},
        {"width past the limit", withData(header(100000, 1, 24, 0), {1, 2, 3, 0})},
        {"width x height overflows", withData(header(0x10000, 0x10000, 8, 1, {0}), {0, 1})},
        {"height INT_MIN", withData(header(1, INT_MIN, 24, 0), {1, 2, 3, 0})},
        {"rows missing", withData(header(2, 2, 24, 0), {1, 2, 3, 4, 5, 6, 0, 0})},
        {"last row cut short", withData(header(2, 1, 24, 0), {1, 2, 3, 4, 5})},
        {"palette offset past the end", [] {
             auto v = header(1, 1, 8, 0, {0x123456});
             // Byte 10 is the low byte of the header field that says where the pixel data starts.
             // An offset of 200 lies beyond this short file, so there is nothing to read there.
             v[10] = 200;
             return v;
         }()},
        {"palette offset inside the header", [] {
             auto v = withData(header(1, 1, 8, 0), {0, 0, 0, 0});
             // An offset of 10 points into the 54-byte header itself, which leaves no room for a
             // palette between the header and the pixels.
             v[10] = 10;
             return v;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto imageHolder = decode(c.bytes);
        Image& image = *imageHolder;
        expectPlaceholder(image);
    }
    // The cast to Stream* selects the stream overload. A null stream must give false and leave the
    // image as the placeholder.
    Image fromNull;
    EXPECT_FALSE(fromNull.decodeBmp(static_cast<Stream*>(nullptr)));
    expectPlaceholder(fromNull);
}

TEST(ImageTest, SixteenBitPixelsSpreadFiveBitChannels) {
    // Five bits are scaled by rounding, (q * 255 + 15) / 31, and not by repeating the top bits.
    // The value 3 tells them apart: 780 / 31 gives 25, while 3 << 3 | 3 >> 2 would give 24. For 1
    // and 4 both methods agree on 8 and 33.
    struct Case {
        uint16_t value;
        uint32_t pixel;
    } cases[] = {
        {0x001F, 0xFF0000FFu},  // blue
        {0x7C00, 0xFFFF0000u},  // red
        {0x03E0, 0xFF00FF00u},  // green
        {0x7FFF, 0xFFFFFFFFu},  // white
        {0x8000, 0xFF000000u},  // bit 15 ignored
        {0x0001, 0xFF000008u},  // 1 -> 8
        {0x0003, 0xFF000019u},  // 3 -> 25
        {0x0004, 0xFF000021u},  // 4 -> 33
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The low byte of the 16-bit value comes first, and two zero bytes bring the 2-byte row up
        // to 4.
        auto imageHolder = decode(withData(header(1, 1, 16, 0), {c.value & 255, c.value >> 8, 0, 0}));
        Image& image = *imageHolder;
        ASSERT_EQ(image.loaded, 1);
        EXPECT_EQ(image.pixels[0], c.pixel);
        EXPECT_EQ(image.alphaMode, 0u);
    }
}

// Palette and 16-bit files decode to the same pixels as the 24-bit file the
// project's writer makes of the expected picture.
TEST(ImageTest, EveryDepthMatchesTheWritersPicture) {
    // The palette must have at least 256 entries, because the 8-bit cases take that many from its
    // start.
    const std::vector<uint32_t> palette = rampPalette();
    // The widths are chosen to leave rows unfinished. At 1 bit, 33 pixels need 5 bytes, padded to
    // 8; at 4 bits, 5 pixels end in half a byte; at 24 bits, 3 pixels make 9 bytes, padded to 12.
    struct Case {
        uint32_t bpp;
        int32_t width;
        int32_t height;
    } cases[] = {{1, 3, 2}, {1, 33, 3}, {4, 5, 3}, {8, 3, 2}, {8, 6, 4}, {16, 3, 2}, {24, 3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpp << " bits, " << c.width << " x " << c.height);
        // The number of palette entries for the depth, for example 16 at 4 bits. It stays 0 for 16
        // and 24 bits, where the header gets no palette and the pixels hold their colour directly.
        const uint32_t levels = c.bpp <= 8 ? 1u << c.bpp : 0;
        std::vector<uint8_t> file = header(c.width, c.height, c.bpp, 0,
                                           c.bpp <= 8 ? std::vector<uint32_t>(palette.begin(), palette.begin() + levels)
                                                      : std::vector<uint32_t>{});
        std::vector<uint32_t> expected;
        // File rows and expected pixels are built in the same order, which fixes that an image
        // with positive height keeps its rows as stored, bottom row first.
        for (int32_t y = 0; y < c.height; ++y) {
            std::vector<uint8_t> row;
            uint32_t bits = 0, nbits = 0;
            for (int32_t x = 0; x < c.width; ++x) {
                // The odd factors make horizontal and vertical neighbours differ even modulo 2, so
                // swapped pixels or rows show up at 1 bit too.
                const uint32_t v = uint32_t(x * 7 + y * 3 + 1);
                if (c.bpp <= 8) {
                    const uint32_t index = v % levels;
                    expected.push_back(opaque(palette[index]));
                    // The leftmost pixel ends up in the highest bits. In the first row at 4 bits
                    // the indices start with 1 and 8, which pack into 0x18.
                    bits = bits << c.bpp | index;
                    nbits += c.bpp;
                    if (nbits == 8) {
                        row.push_back(uint8_t(bits));
                        bits = nbits = 0;
                    }
                } else if (c.bpp == 16) {
                    const uint32_t r = v % 32, g = (v * 3) % 32, b = (v * 5) % 32;
                    put16(row, r << 10 | g << 5 | b);
                    // The expected scaling, written out here independently of the decoder. For v =
                    // 1 the channels are 1, 3 and 5, stored as 0x0465, and they become 8, 25 and
                    // 41.
                    auto e = [](uint32_t q) { return (q * 255 + 15) / 31; };
                    expected.push_back(0xFF000000u | e(r) << 16 | e(g) << 8 | e(b));
                } else {
                    // Puts v, 3v and 5v into red, green and blue. v reaches at most 21 in the
                    // 24-bit case, so no channel carries into the next. The bytes are then stored
                    // blue first: v = 1 gives 05 03 01.
                    const uint32_t rgb = (v * 0x10305u) & 0xFFFFFFu;
                    row.push_back(uint8_t(rgb));
                    row.push_back(uint8_t(rgb >> 8));
                    row.push_back(uint8_t(rgb >> 16));
                    expected.push_back(opaque(rgb));
                }
            }
            // An unfinished last byte is shifted up so that its pixels sit in the high bits. Three
            // 1-bit pixels 1, 0, 1 become 0xA0. Without the shift they would be read from the
            // wrong end.
            if (nbits > 0) row.push_back(uint8_t(bits << (8 - nbits)));
            while (row.size() % 4 != 0) row.push_back(0);
            file.insert(file.end(), row.begin(), row.end());
        }
        auto imageHolder = decode(file);
        Image& image = *imageHolder;
        ASSERT_EQ(image.loaded, 1);
        ASSERT_EQ(image.width, c.width);
        ASSERT_EQ(image.height, c.height);
        EXPECT_EQ(pixelsOf(image), expected);
        // The writer is asked for 24 bits, which store no alpha. The round trip still gives equal
        // pixels because the expected ones are all opaque.
        auto writtenHolder = decode(encodeBmp(c.width, c.height, expected.data(), false));
        Image& written = *writtenHolder;
        ASSERT_EQ(written.loaded, 1);
        EXPECT_EQ(pixelsOf(written), pixelsOf(image));
    }
}

TEST(ImageTest, TopDownFileGivesTheSamePixelsAsBottomUp) {
    const uint32_t picture[6] = {opaque(0x010203), opaque(0x040506), opaque(0x070809),
                                 opaque(0x0A0B0C), opaque(0x0D0E0F), opaque(0x101112)};
    std::vector<uint8_t> bottomUp = encodeBmp(3, 2, picture, false);
    // The same picture stored top row first, height negative.
    std::vector<uint8_t> topDown(bottomUp.begin(), bottomUp.begin() + 54);
    const int32_t negative = -2;
    // The height occupies bytes 22 to 25 of the header. The copy uses the machine's own byte
    // order, so it matches the file format on little-endian machines.
    std::memcpy(topDown.data() + 22, &negative, 4);
    // Each row is 9 bytes of pixels and 3 of padding. Exchanging the two 12-byte blocks turns the
    // stored order round, and the negative height tells the decoder to turn it back.
    topDown.insert(topDown.end(), bottomUp.begin() + 54 + 12, bottomUp.end());
    topDown.insert(topDown.end(), bottomUp.begin() + 54, bottomUp.begin() + 54 + 12);
    EXPECT_EQ(pixelsOf(*decode(topDown)), pixelsOf(*decode(bottomUp)));
    // Comparing the two files with each other would also succeed if both were refused, so one of
    // them is checked against the picture itself.
    EXPECT_EQ(pixelsOf(*decode(bottomUp)), std::vector<uint32_t>(picture, picture + 6));
}

TEST(ImageTest, WriterPadsRowsAndKeepsAlpha) {
    const uint32_t picture[6] = {0xFF112233u, 0x80445566u, 0x00778899u, 0xFFAABBCCu, 0xFFDDEEFFu, 0xFF010203u};
    std::vector<uint8_t> rgb = encodeBmp(3, 2, picture, false);
    ASSERT_EQ(rgb.size(), 78u);  // 3 pixels = 9 bytes + 3 padding per row
    // Byte 28 is the low byte of the bits-per-pixel field. The three bytes checked after it are
    // the padding behind the first row's 9 bytes.
    EXPECT_EQ(rgb[28], 24);
    EXPECT_EQ(rgb[54 + 9], 0);
    EXPECT_EQ(rgb[54 + 10], 0);
    EXPECT_EQ(rgb[54 + 11], 0);

    std::vector<uint8_t> rgba = encodeBmp(3, 2, picture, true);
    // At 4 bytes per pixel a row of 3 is already a multiple of 4, so nothing is padded: 2 x 12 =
    // 24.
    ASSERT_EQ(rgba.size(), 54u + 24u);
    EXPECT_EQ(rgba[28], 32);
    auto backHolder = decode(rgba);
    Image& back = *backHolder;
    EXPECT_EQ(pixelsOf(back), std::vector<uint32_t>(picture, picture + 6));
    // The alpha 0x80 is neither 0 nor 255, and one such pixel is enough for mode 2. The pixel with
    // alpha 0 must also come back with its colour 0x778899 intact.
    EXPECT_EQ(back.alphaMode, 2u);

    // The file takes 78 bytes, far more than the 16 given here, so the write also covers a stream
    // that has to grow.
    MemoryStream stream(16);
    ASSERT_TRUE(writeBmp(stream, 3, 2, picture, true));
    // Writing leaves the stream's position behind the last byte, so it has to go back to the start
    // before the decoder can find the header.
    stream.rewind();
    Image viaStream;
    EXPECT_TRUE(viaStream.decodeBmp(&stream));
    EXPECT_EQ(pixelsOf(viaStream), std::vector<uint32_t>(picture, picture + 6));
}

// The project has one BMP layout: the image writer and the stream writers give
// the same bytes, header sizes included.
TEST(ImageTest, WriterMatchesTheStreamWriters) {
    const uint32_t picture[8] = {0xFF112233u, 0x80445566u, 0x00778899u, 0xFFAABBCCu,
                                 0xFFDDEEFFu, 0xFF010203u, 0x10203040u, 0xFFFFFFFFu};
    // The 24-bit widths cover three, one and no bytes of padding: 9 to 12, 3 to 4, and 12 as it
    // is. The 0 x 0 case reduces the comparison to the header.
    struct Case {
        int32_t width, height;
        bool alpha;
    } cases[] = {{3, 2, false}, {3, 2, true}, {1, 1, false}, {4, 2, false}, {2, 1, true}, {0, 0, false}};
    for (const Case& c : cases) {
        MemoryStream s(16);
        // Both stream writers get the same 4-byte pixels, which lie in memory as blue, green, red,
        // alpha on a little-endian machine. The 24-bit writer therefore has to pass over the
        // fourth byte of each pixel.
        const auto* bytes = reinterpret_cast<const uint8_t*>(picture);
        if (c.alpha)
            s.writeBmp32(uint32_t(c.width), uint32_t(c.height), bytes);
        else
            s.writeBmp24(uint32_t(c.width), uint32_t(c.height), bytes);
        EXPECT_EQ(encodeBmp(c.width, c.height, picture, c.alpha), std::vector<uint8_t>(s.data(), s.data() + s.size()))
            << c.width << "x" << c.height << (c.alpha ? " with alpha" : "");
    }
}

TEST(ImageTest, AlphaModeOfThirtyTwoBitFiles) {
    // Mode 0 means fully opaque, mode 1 means alphas of just 0 and 255, and mode 2 means some
    // value in between. The last case shows that an alpha of 1 is not rounded to 0.
    struct Case {
        uint32_t alphas[3];
        uint32_t mode;
    } cases[] = {{{255, 255, 255}, 0}, {{0, 255, 0}, 1}, {{255, 128, 0}, 2}, {{0, 0, 1}, 2}};
    for (const Case& c : cases) {
        uint32_t picture[3];
        for (int i = 0; i < 3; ++i) picture[i] = c.alphas[i] << 24 | 0x336699u;
        auto imageHolder = decode(encodeBmp(3, 1, picture, true));
        Image& image = *imageHolder;
        EXPECT_EQ(image.alphaMode, c.mode) << c.alphas[0] << " " << c.alphas[1] << " " << c.alphas[2];
    }
}

TEST(ImageTest, BmpByteSizeCountsRowsAsTheWriterWritesThem) {
    // Width 3 gives 12-byte rows at either depth, so the two 5 x 1 cases are what separates them:
    // 15 bytes padded to 16 make 70 in all, while 20 bytes make 74.
    struct Case {
        int32_t width, height;
        uint32_t alphaMode;
        uint32_t size;
    } cases[] = {{3, 2, 0, 78}, {3, 2, 1, 78}, {5, 1, 0, 70}, {5, 1, 2, 74}, {4, 4, 0, 102}};
    for (const Case& c : cases) {
        Image image;
        std::vector<uint32_t> pixels(size_t(c.width * c.height), kBlack);
        // Every pixel is opaque, yet mode 2 must yield the 32-bit size. The depth follows from the
        // mode handed over here, not from a look at the pixels.
        image.setPixels(c.width, c.height, pixels.data(), c.alphaMode);
        EXPECT_EQ(image.bmpByteSize(), c.size) << c.width << "x" << c.height << " mode " << c.alphaMode;
        EXPECT_EQ(encodeBmp(image).size(), c.size);
    }
}

// Run-length files built byte by byte; expected pixels are palette indices,
// bottom row first.
TEST(ImageTest, RunLengthData) {
    const std::vector<uint32_t> palette = rampPalette();
    // The decoder treats the picture as one continuous run of positions. In the delta case, on a 4
    // x 3 image, one pixel is written, then a step of 1 right and 1 up goes from position 1 to 1 +
    // 1 + 4 = 6, where the 2 lands. Positions passed over keep entry 0.
    struct Case {
        const char* what;
        uint32_t bpp;
        int32_t width, height;
        // Pairs of count and value. A count of 0 introduces a command: 0 ends the line, 1 ends the
        // bitmap, 2 is a delta with two more bytes, and 3 or more is that many literal pixels,
        // padded to an even number of bytes. Five 4-bit literals take 3 bytes and 1 of padding.
        std::vector<int> data;
        std::vector<int> expected;
    } cases[] = {
        {"end of line first fills the bottom row", 8, 4, 2, {0, 0, 2, 5, 0, 1}, {0, 0, 0, 0, 5, 5, 0, 0}},
        {"end of line after an exact row adds no row", 8, 2, 2, {2, 7, 0, 0, 2, 9, 0, 1}, {7, 7, 9, 9}},
        {"second end of line does add a row", 8, 2, 3, {2, 7, 0, 0, 0, 0, 2, 9, 0, 1}, {7, 7, 0, 0, 9, 9}},
        {"a run continues on the next row", 8, 3, 2, {4, 3, 0, 1}, {3, 3, 3, 3, 0, 0}},
        {"colour 200 takes palette entry 200", 8, 2, 1, {2, 200, 0, 1}, {200, 200}},
        {"delta skips with entry 0", 8, 4, 3, {1, 1, 0, 2, 1, 1, 1, 2, 0, 1},
         {1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0}},
        {"absolute run padded to even", 8, 4, 1, {0, 3, 10, 11, 12, 0, 1, 13, 0, 1}, {10, 11, 12, 13}},
        {"4-bit run alternates nibbles", 4, 5, 1, {5, 0x12, 0, 1}, {1, 2, 1, 2, 1}},
        {"4-bit absolute run", 4, 4, 1, {0, 3, 0x34, 0x50, 1, 0x66, 0, 1}, {3, 4, 5, 6}},
        {"4-bit absolute run padded", 4, 6, 1, {0, 5, 0x12, 0x34, 0x50, 0, 1, 0x77, 0, 1}, {1, 2, 3, 4, 5, 7}},
        {"run past the image end is cut", 8, 2, 1, {10, 4, 0, 1}, {4, 4}},
        {"delta past the end is cut", 8, 2, 2, {0, 2, 255, 255, 1, 9}, {0, 0, 0, 0}},
        {"no end of bitmap leaves entry 0", 8, 3, 1, {2, 7}, {7, 7, 0}},
        {"absolute run cut by the end of data", 8, 4, 1, {0, 10, 1, 2}, {1, 2, 0, 0}},
        {"delta cut by the end of data", 8, 2, 1, {1, 3, 0, 2, 1}, {3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Compression 1 belongs to 8 bits and 2 to 4 bits; other pairings are refused. The palette
        // gets 256 or 16 entries to match.
        std::vector<uint8_t> file = header(c.width, c.height, c.bpp, c.bpp == 8 ? 1 : 2,
                                           std::vector<uint32_t>(palette.begin(), palette.begin() + (1 << c.bpp)));
        for (int b : c.data) file.push_back(uint8_t(b));
        auto imageHolder = decode(file);
        Image& image = *imageHolder;
        // Run-length data that stops early still counts as loaded, unlike uncompressed files with
        // missing rows, which are refused.
        ASSERT_EQ(image.loaded, 1);
        ASSERT_EQ(image.width, c.width);
        std::vector<uint32_t> expected;
        for (int index : c.expected) expected.push_back(opaque(palette[size_t(index)]));
        EXPECT_EQ(pixelsOf(image), expected);
    }
}

TEST(ImageTest, TopDownRunLengthEndsBottomRowFirst) {
    std::vector<uint32_t> palette = rampPalette();
    std::vector<uint8_t> file = header(2, -2, 8, 1, palette);
    append(file, {2, 7, 0, 0, 2, 9, 0, 1});
    auto imageHolder = decode(file);
    Image& image = *imageHolder;
    // The rows arrive as 7 and then 9 and come out reversed, just as for uncompressed top-down
    // files. The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(pixelsOf(image), (std::vector<uint32_t>{opaque(palette[9]), opaque(palette[9]),
                                                      opaque(palette[7]), opaque(palette[7])}));
}

TEST(ImageTest, PaletteIndexPastThePaletteIsBlack) {
    std::vector<uint8_t> file = header(3, 1, 8, 0, {0x102030, 0x405060});
    // With two palette entries, index 2 is the first one outside and 255 the farthest. The fourth
    // byte pads the 3-byte row.
    append(file, {1, 2, 255, 0});
    auto imageHolder = decode(file);
    Image& image = *imageHolder;
    ASSERT_EQ(image.loaded, 1);
    EXPECT_EQ(pixelsOf(image), (std::vector<uint32_t>{opaque(0x405060), kBlack, kBlack}));
}

// ---------------------------------------------------------------------------
// Named images and masks, through a resource manager over a temporary folder.

class NamedImageTest : public testing::Test {
protected:

    // Images are looked up by name without the extension, so ".bmp" is added here. The vector must
    // hold w x h pixels. A failed ASSERT leaves this helper but does not stop the test that called
    // it.
    void writeImage(const std::string& name, int32_t w, int32_t h, const std::vector<uint32_t>& pixels,
                    bool alpha) {
        ASSERT_TRUE(writeBmpFile((folder / (name + ".bmp")).string(), w, h, pixels.data(), alpha));
    }
    // Binary mode keeps bytes that look like line ends unchanged. The stream is flushed and closed
    // when the function returns, so the file is complete before scan runs.
    void writeRaw(const std::string& fileName, const std::vector<uint8_t>& bytes) {
        std::ofstream out(folder / fileName, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Call this after the files are written, since a name is found through the scan of the folder.
    void scan() { resources.rescanFolder(FilePath(folder.string(), true), true); }

    // The order of these members matters: folder is initialised from temp, and destruction runs in
    // reverse, so the manager is gone before the temporary folder is.
    testsupport::TempFolder temp{"brov-image"};
    const std::filesystem::path folder = temp.fsPath();
    ResourceManager resources;
};

TEST_F(NamedImageTest, MissingShortAndBadFilesGiveThePlaceholder) {
    std::vector<uint8_t> shortFile = header(1, 1, 24, 0);
    writeRaw("short.bmp", shortFile);
    std::vector<uint8_t> ba = withData(header(1, 1, 24, 0), {1, 2, 3, 0});
    ba[1] = 'A';
    writeRaw("ba.bmp", ba);
    scan();
    // "missing" was never written, "short" and "ba" exist but are refused by the decoder, and the
    // empty name matches no image. All four must end in the same state.
    for (const char* name : {"missing", "short", "ba", ""}) {
        SCOPED_TRACE(name);
        expectPlaceholder(Image(name, 0));
    }
}

TEST_F(NamedImageTest, NamedImageLoads) {
    writeImage("picture", 2, 1, {opaque(0x123456), opaque(0x654321)}, false);
    scan();
    Image image("picture", 0);
    EXPECT_EQ(image.loaded, 1);
    EXPECT_EQ(pixelsOf(image), (std::vector<uint32_t>{opaque(0x123456), opaque(0x654321)}));
}

TEST_F(NamedImageTest, MaskSuppliesTheAlpha) {
    // One colour for the whole picture, so that the check below can show the mask changed the
    // alpha and left the colour alone.
    const std::vector<uint32_t> picture(4, opaque(0x336699));
    writeImage("picture", 2, 2, picture, false);
    writeImage("grey", 2, 2, {opaque(0x000000), opaque(0x808080), opaque(0xFFFFFF), opaque(0x202020)}, false);
    writeImage("blackwhite", 2, 2, {opaque(0x000000), opaque(0xFFFFFF), opaque(0xFFFFFF), opaque(0)}, false);
    // The colours here contradict the alphas: the first pixel is white with alpha 0, the second
    // black with alpha 0xFF. The results 0x00 and 0xFF show that a mask with an alpha channel is
    // read by that channel and not by its brightness.
    writeImage("withalpha", 2, 2, {0x00FFFFFFu, 0xFF000000u, 0x40000000u, 0xFF000000u}, true);
    scan();
    // A mask without alpha supplies its grey level, so 0x80 stays 0x80. A mask that cannot be
    // found acts like a black one: the picture becomes fully transparent, and with nothing but
    // zeros the mode is 1.
    struct Case {
        const char* name;
        std::vector<uint32_t> alphas;
        uint32_t mode;
    } cases[] = {
        {"picture@grey", {0x00, 0x80, 0xFF, 0x20}, 2},
        {"picture@blackwhite", {0x00, 0xFF, 0xFF, 0x00}, 1},
        {"picture@withalpha", {0x00, 0xFF, 0x40, 0xFF}, 2},
        {"picture@missing", {0, 0, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image(c.name, 0);
        EXPECT_EQ(image.alphaMode, c.mode);
        ASSERT_EQ(image.width, 2);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(image.pixels[i] >> 24, c.alphas[size_t(i)]) << i;
            EXPECT_EQ(image.pixels[i] & 0xFFFFFFu, 0x336699u) << i;
        }
    }
}

TEST_F(NamedImageTest, SmallerMaskIsStretched) {
    writeImage("picture", 4, 4, std::vector<uint32_t>(16, opaque(0x112233)), false);
    writeImage("half", 2, 2, {opaque(0x101010), opaque(0x202020), opaque(0x303030), opaque(0x404040)}, false);
    scan();
    Image image("picture@half", 0);
    ASSERT_EQ(image.width, 4);
    // Each mask pixel covers a block of 2 x 2 without blending. At x = 3, y = 2 the formula gives
    // 1 + 1 + 2 = 4, so the alpha is 0x40, the mask's last pixel.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(image.pixelAt(x, y) >> 24, uint32_t(0x10 * (1 + x / 2 + 2 * (y / 2)))) << x << "," << y;
}
