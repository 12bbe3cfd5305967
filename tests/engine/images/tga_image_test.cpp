// TGA pictures: decoding of the four accepted layouts, refusal of everything
// else and of files that do not hold what their header claims, the texture size
// chosen for upload, and the whole path from a named file to a texture.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <memory>
#include <string>
#include <vector>

#include "core/io/resource_manager.h"
#include "engine/images/tga_image.h"
#include "support/gl_recorder.h"
#include "support/temp_folder.h"
#include "engine/tga_bytes.h"

namespace {

using testtga::tgaBytes;
using testtga::TgaHeader;

// Three pixels as the file stores them (B, G, R [, A]): red, green, blue-ish.
const std::vector<uint8_t> kBgr = {0, 0, 255, 0, 255, 0, 200, 10, 20};
// The same pixels with alpha 1, 2 and 3, all different so that an alpha byte attached to the wrong
// pixel shows.
const std::vector<uint8_t> kBgra = {0, 0, 255, 1, 0, 255, 0, 2, 200, 10, 20, 3};

TEST(TgaDecode, AcceptedLayoutsGiveTheSameRgbPixels) {
    // A 3 x 1 picture: uncompressed, then as one raw packet; for 24 and 32 bits.
    struct Case {
        const char* what;
        uint8_t type, depth;
        std::vector<uint8_t> body;
        std::vector<uint8_t> expect;
    };
    // A packet header with the high bit clear starts a raw packet of its value plus one pixels, so
    // 2 announces three.
    std::vector<uint8_t> raw24 = {2};
    raw24.insert(raw24.end(), kBgr.begin(), kBgr.end());
    std::vector<uint8_t> raw32 = {2};
    raw32.insert(raw32.end(), kBgra.begin(), kBgra.end());
    // Decoding swaps the first and third byte of each pixel: the last one is stored as 200, 10, 20
    // and comes out as 20, 10, 200.
    const std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 20, 10, 200};
    const std::vector<uint8_t> rgba = {255, 0, 0, 1, 0, 255, 0, 2, 20, 10, 200, 3};
    // In the last case 129 has the high bit set and 1 in the low bits, so the pixel after it is
    // repeated 1 + 1 = 2 times; the following 0 heads a raw packet of one.
    const Case cases[] = {
        {"type 2, 24 bit", 2, 24, kBgr, rgb},
        {"type 2, 32 bit", 2, 32, kBgra, rgba},
        {"type 10, 24 bit raw packet", 10, 24, raw24, rgb},
        {"type 10, 32 bit raw packet", 10, 32, raw32, rgba},
        // A repeat packet of two red pixels, then a raw packet of one.
        {"type 10, 24 bit repeat then raw", 10, 24, {129, 0, 0, 255, 0, 200, 10, 20}, {255, 0, 0, 255, 0, 0, 20, 10, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TgaHeader h;
        h.type = c.type;
        h.depth = c.depth;
        h.width = 3;
        h.height = 1;
        h.idLength = 5;  // an identification field is skipped
        const std::vector<uint8_t> file = tgaBytes(h, c.body);
        TgaPicture p;
        ASSERT_EQ(decodeTga(file.data(), file.size(), p), TgaStatus::Ok);
        EXPECT_EQ(p.width, 3);
        EXPECT_EQ(p.height, 1);
        EXPECT_EQ(p.hasAlpha(), c.depth == 32);
        EXPECT_EQ(p.pixels, c.expect);
    }
}

TEST(TgaDecode, RefusesWhatIsNotTrueColourOrDoesNotHoldItsPixels) {
    struct Case {
        const char* what;
        TgaHeader header;
        std::vector<uint8_t> body;
        TgaStatus expect;
    };
    auto header = [](uint8_t type, uint8_t depth, uint16_t w, uint16_t h) {
        TgaHeader t;
        t.type = type;
        t.depth = depth;
        t.width = w;
        t.height = h;
        return t;
    };
    // The header claims 1000 map entries of three bytes, 3000 in all, while the body holds three
    // bytes, so stepping over the map would leave the file.
    TgaHeader mapBeyondEnd = header(2, 24, 1, 1);
    mapBeyondEnd.colourMapType = 1;
    mapBeyondEnd.colourMapLength = 1000;
    mapBeyondEnd.colourMapEntryBits = 24;
    // The sizes miss by as little as possible where they can: 2 x 2 at 24 bits needs 12 bytes and
    // gets 11. In the run-length cases {129, 1, 2, 3} fills two of four pixels, and 1024 x 1024
    // needs at least 8192 packets of 5 bytes but gets one.
    const Case cases[] = {
        {"16 bit", header(2, 16, 1, 1), {0, 0}, TgaStatus::BadDepth},
        {"8 bit", header(2, 8, 1, 1), {0}, TgaStatus::BadDepth},
        {"colour mapped", header(1, 24, 1, 1), {0, 0, 0}, TgaStatus::BadType},
        {"colour mapped, run-length", header(9, 24, 1, 1), {0, 0, 0}, TgaStatus::BadType},
        {"greyscale", header(3, 24, 1, 1), {0, 0, 0}, TgaStatus::BadType},
        {"greyscale, run-length", header(11, 24, 1, 1), {0, 0, 0}, TgaStatus::BadType},
        {"width 0", header(2, 24, 0, 4), {}, TgaStatus::EmptySize},
        {"height 0", header(2, 24, 4, 0), {}, TgaStatus::EmptySize},
        {"too many pixels", header(2, 32, 65535, 65535), {}, TgaStatus::TooLarge},
        {"pixels cut short", header(2, 24, 2, 2), std::vector<uint8_t>(11, 0), TgaStatus::Truncated},
        {"colour map beyond the end", mapBeyondEnd, {1, 2, 3}, TgaStatus::Truncated},
        // 3 pixels; the second packet repeats 3 more after the first's 1.
        {"last packet runs past the last pixel", header(10, 24, 3, 1), {0, 1, 2, 3, 130, 4, 5, 6}, TgaStatus::PacketOverrun},
        {"raw packet runs past the last pixel", header(10, 24, 1, 1), {1, 1, 2, 3, 4, 5, 6}, TgaStatus::PacketOverrun},
        {"packets end before the pixels", header(10, 24, 4, 1), {129, 1, 2, 3}, TgaStatus::Truncated},
        {"packet's pixel cut short", header(10, 24, 2, 1), {129, 1, 2}, TgaStatus::Truncated},
        // A huge run-length picture that a few bytes could never fill is refused
        // before its pixels are allocated.
        {"run-length picture larger than its bytes allow", header(10, 32, 1024, 1024), {255, 1, 2, 3, 4}, TgaStatus::Truncated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> file = tgaBytes(c.header, c.body);
        TgaPicture p;
        EXPECT_EQ(decodeTga(file.data(), file.size(), p), c.expect);
        // A refusal must leave the picture as it was constructed, with no pixels and no size,
        // whichever check failed.
        EXPECT_TRUE(p.pixels.empty());
        EXPECT_EQ(p.width, 0);
    }
    // A TGA header takes 18 bytes, so 17 zeros are one short; the status is Truncated and not a
    // complaint about the zero type or size.
    const std::vector<uint8_t> shortHeader(17, 0);
    TgaPicture p;
    EXPECT_EQ(decodeTga(shortHeader.data(), shortHeader.size(), p), TgaStatus::Truncated);
    EXPECT_EQ(decodeTga(nullptr, 0, p), TgaStatus::Truncated);
}

// Run-length packets of 128 pixels at 5 bytes each: a whole square picture of
// one colour in a small file.
std::vector<uint8_t> runLengthSquare(uint16_t side) {
    TgaHeader h;
    h.type = 10;
    h.depth = 32;
    h.width = side;
    h.height = side;
    std::vector<uint8_t> body;
    // The packets fill the picture exactly when side * side is a multiple of 128, as for 1024
    // (8192 packets). With 1032 the division drops 64 pixels, so the TooLarge expected for it
    // below also shows that the size is judged before the data.
    const size_t packets = size_t(side) * side / 128;
    body.reserve(packets * 5);
    // 255 is the high bit plus 127, a repeat of 128 pixels; the four bytes after it are blue,
    // green, red and alpha.
    for (size_t i = 0; i < packets; ++i) body.insert(body.end(), {255, 10, 20, 30, 40});
    return tgaBytes(h, body);
}

TEST(TgaDecode, PicturesLargerThanTheGameMakesAreRefusedBeforeDecoding) {
    // 4096 x 4096 in 655 KB would decode to 64 MB; 1024 x 1024 (four times
    // the water's maps on each side) is the most a picture may have.
    const std::vector<uint8_t> huge = runLengthSquare(4096);
    EXPECT_LT(huge.size(), 700000u);
    TgaPicture p;
    EXPECT_EQ(decodeTga(huge.data(), huge.size(), p), TgaStatus::TooLarge);
    EXPECT_TRUE(p.pixels.empty());
    // 1032 x 1032 is 1065024 pixels, a little over the 1048576 of 1024 x 1024, which pins the
    // limit from above.
    const std::vector<uint8_t> justOver = runLengthSquare(1032);
    EXPECT_EQ(decodeTga(justOver.data(), justOver.size(), p), TgaStatus::TooLarge);

    const std::vector<uint8_t> largest = runLengthSquare(1024);
    ASSERT_EQ(decodeTga(largest.data(), largest.size(), p), TgaStatus::Ok);
    EXPECT_EQ(p.pixels.size(), size_t(1024) * 1024 * 4);
    EXPECT_EQ(p.pixels[0], 30);  // stored red first
    EXPECT_GE(kMaxTgaFileBytes, 18u + 1024u * 1024u * 4u) << "the largest raw picture still fits the file bound";
}

// A true-colour file that carries a colour map anyway: its bytes lie between the
// identification field and the pixels and are stepped over.
TEST(TgaDecode, ColourMapBytesAreSkipped) {
    TgaHeader h;
    h.width = 1;
    h.height = 1;
    h.idLength = 2;
    h.colourMapType = 1;
    h.colourMapLength = 3;
    h.colourMapEntryBits = 15;  // two bytes per entry
    // Three entries of 15 bits, rounded up to two bytes each, make the six 0xEE bytes. A skip of
    // the wrong length would bring 0xEE into the pixel, which must come out as 30, 20, 10.
    const std::vector<uint8_t> body = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 10, 20, 30};
    const std::vector<uint8_t> file = tgaBytes(h, body);
    TgaPicture p;
    ASSERT_EQ(decodeTga(file.data(), file.size(), p), TgaStatus::Ok);
    EXPECT_EQ(p.pixels, (std::vector<uint8_t>{30, 20, 10}));
}

// On a log scale the change between two powers lies at the lower one times the square root of two.
// Between 512 and 1024 that is about 724.08, so 724 goes down and 725 up; 3 lies above 2.83 and
// becomes 4. The limit then caps the result, as 600 under 256 gives 256, and 0 stays 0.
TEST(TgaTextureSize, NearestPowerOfTwoOnALogScaleCappedByTheDriver) {
    const struct {
        int32_t n, limit, expect;
    } cases[] = {
        {512, 4096, 512}, {600, 4096, 512}, {400, 4096, 512}, {300, 4096, 256}, {724, 4096, 512},
        {725, 4096, 1024}, {1, 4096, 1}, {3, 4096, 4}, {600, 256, 256}, {5000, 4096, 4096}, {0, 4096, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(tgaTextureSide(c.n, c.limit), c.expect) << c.n << " under " << c.limit;
}

TEST(TgaScale, AveragesWhenShrinkingAndKeepsFlatColour) {
    // Going from 6 to 4 columns makes each target pixel cover one and a half source pixels; the
    // weights must add up to one or 77 would change.
    const std::vector<uint8_t> flat(6 * 4 * 3, 77);
    const std::vector<uint8_t> scaled = scalePixels(flat.data(), 6, 4, 3, 4, 4);
    ASSERT_EQ(scaled.size(), 4u * 4u * 3u);
    for (uint8_t v : scaled) EXPECT_EQ(v, 77);
    const uint8_t pair[2] = {0, 200};
    // The mean of 0 and 200 is 100; picking the nearest pixel would give one of the two instead.
    EXPECT_EQ(scalePixels(pair, 2, 1, 1, 1, 1), (std::vector<uint8_t>{100}));
    EXPECT_TRUE(scalePixels(pair, 0, 1, 1, 1, 1).empty());
}

// What the upload handed to OpenGL.
struct Upload {
    int internalFormat = 0, width = 0, height = 0;
    unsigned format = 0;
    std::vector<uint8_t> firstRow;
};
// The texImage2D replacement below captures nothing, so it reaches the record through this static.
// It outlives each test, which is why SetUp resets it.
Upload& lastUpload() {
    static Upload u;
    return u;
}

class TgaUpload : public ::testing::Test {
protected:
    void SetUp() override {
        lastUpload() = Upload();
        // The recorder is a member and so exists before SetUp runs; this replacement goes in after
        // it.
        glCalls.texImage2D = [](unsigned, int, int internalFormat, int w, int h, int, unsigned format, unsigned,
                                const void* pixels) {
            Upload& u = lastUpload();
            u.internalFormat = internalFormat;
            u.width = w;
            u.height = h;
            u.format = format;
            const auto* b = static_cast<const uint8_t*>(pixels);
            // The row is copied because the pixel pointer need not stay valid after the call. A
            // row of 512 RGB pixels is 1536 bytes.
            u.firstRow.assign(b, b + size_t(w) * (format == GL_RGBA ? 4 : 3));
        };
    }
    gltest::GlRecorder recorder;
};

// One value in every byte: averaging cannot change it, so the tests can compare exactly after any
// scaling.
TgaPicture flatPicture(int32_t w, int32_t h, int32_t bpp, uint8_t value) {
    TgaPicture p;
    p.width = w;
    p.height = h;
    p.bytesPerPixel = bpp;
    p.pixels.assign(size_t(w) * size_t(h) * size_t(bpp), value);
    return p;
}

TEST_F(TgaUpload, ScaledToPowersOfTwoAndRepeating) {
    const struct {
        int32_t w, h, bpp, expectW, expectH;
    } cases[] = {{600, 400, 3, 512, 512}, {512, 300, 4, 512, 256}, {512, 512, 3, 512, 512}, {1, 1, 3, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        // Clearing before each upload makes the call list and the bind count below belong to this
        // case alone.
        recorder.clear();
        int32_t w = 0, h = 0;
        const uint32_t id = uploadTgaTexture(flatPicture(c.w, c.h, c.bpp, 90), 4096, &w, &h);
        // The recorder stands in for the driver, so the same texture name, 7, comes back for each
        // upload.
        EXPECT_EQ(id, 7u);
        EXPECT_EQ(w, c.expectW);
        EXPECT_EQ(h, c.expectH);
        EXPECT_EQ(lastUpload().width, c.expectW);
        EXPECT_EQ(lastUpload().height, c.expectH);
        // The internal format is the old component count, 3 or 4, and not a GL_RGB or GL_RGBA
        // constant.
        EXPECT_EQ(lastUpload().internalFormat, c.bpp);
        EXPECT_EQ(lastUpload().format, c.bpp == 4 ? unsigned(GL_RGBA) : unsigned(GL_RGB));
        for (uint8_t v : lastUpload().firstRow) ASSERT_EQ(v, 90);
        // In OpenGL's constants these are, in order, the minifying and magnifying filter set to
        // linear, then wrap S and wrap T set to repeat. The order of the calls is compared too.
        EXPECT_EQ(recorder.only("texParameteri"),
                  (std::vector<std::string>{"texParameteri 0x2801 0x2601", "texParameteri 0x2800 0x2601",
                                            "texParameteri 0x2802 0x2901", "texParameteri 0x2803 0x2901"}));
        EXPECT_EQ(recorder.count("bindTexture 7"), 1u);
    }
    // A picture without pixels gives 0, the name OpenGL never hands out for a texture.
    EXPECT_EQ(uploadTgaTexture(TgaPicture(), 4096), 0u);
}

class TgaFile : public TgaUpload {
protected:
    void SetUp() override {
        // The base set-up comes first, so the upload record is cleared and its hook in place
        // before a resource manager exists.
        TgaUpload::SetUp();
        resources = std::make_unique<ResourceManager>();
    }
    void put(const std::string& name, const std::vector<uint8_t>& bytes) {
        testtga::writeBytes(folder.path() + "/" + name, bytes);
        // The rescan makes the new file known by name; a file written without it would not be
        // found by the read that follows.
        resources->rescanFolder(FilePath(folder.path(), true), true);
    }
    testsupport::TempFolder folder;
    // Members go in reverse order: the manager first, then its folder, and the base's recorder
    // last, so OpenGL calls made while the manager is destroyed still meet the recorder.
    std::unique_ptr<ResourceManager> resources;
};

TEST_F(TgaFile, NamedFileBecomesATextureAndBadOnesMakeNone) {
    TgaHeader h;
    h.width = 600;
    h.height = 400;
    // The body is 720000 bytes, three for each of the 600 x 400 pixels; the sides then scale to
    // 512 and 512.
    put("big water.tga", tgaBytes(h, std::vector<uint8_t>(600 * 400 * 3, 40)));
    uint32_t id = 0;
    ASSERT_TRUE(readTgaImage("big water.tga", id));
    EXPECT_EQ(id, 7u);
    EXPECT_EQ(lastUpload().width, 512);
    EXPECT_EQ(lastUpload().height, 512);

    // A run-length file whose last packet overruns the pixels: nothing is made.
    TgaHeader rle;
    rle.type = 10;
    rle.width = 2;
    rle.height = 1;
    // The raw packet gives one pixel and 129 repeats two more, three in a picture of two.
    put("overrun.tga", tgaBytes(rle, {0, 1, 2, 3, 129, 4, 5, 6}));
    // Only the two failing reads below may count, not the texture made above; id is zeroed for the
    // same reason.
    recorder.clear();
    id = 0;
    EXPECT_FALSE(readTgaImage("overrun.tga", id));
    EXPECT_FALSE(readTgaImage("no such picture.tga", id));
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(recorder.count("genTextures"), 0u);
}

}  // namespace
