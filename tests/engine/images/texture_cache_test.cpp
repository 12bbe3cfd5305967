// The texture cache: how large textures are stored and in which format (pure
// decisions, whatever the driver offers), sharing and use counts, level files,
// companion maps, and TextureRef on top of it. Uploads go to a recorder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/render/graphics_caps.h"
#include "core/io/resource_manager.h"
#include "engine/images/texture_cache.h"
#include "engine/images/image.h"
#include "support/temp_folder.h"

namespace {

// Builds capabilities for one test. The defaults stand for a driver with a 2048 limit that is not
// an X1x00, and fields not set here keep the values GraphicsCaps gives them.
GraphicsCaps capsWith(bool compression, bool s3tc, int32_t maxSize = 2048, bool ati = false) {
    GraphicsCaps caps;
    caps.hasTextureCompression = compression;
    caps.hasS3tc = s3tc;
    caps.maxTextureSize = maxSize;
    caps.isAtiX1x00 = ati;
    return caps;
}

}  // namespace

TEST(TextureCacheDecisionTest, LevelsToFitTheDriversLimit) {
    EXPECT_EQ(levelsToFit(1024, 1024, 2048), 0);
    // The longer side decides, and a side equal to the limit fits: 4096 needs one halving to reach
    // 2048, however small the 16 is.
    EXPECT_EQ(levelsToFit(4096, 16, 2048), 1);
    EXPECT_EQ(levelsToFit(1, 5000, 1024), 3);  // 5000 -> 2500 -> 1250 -> 625
    EXPECT_EQ(levelsToFit(4096, 4096, 0), 0);  // limit unknown: never loops
}

TEST(TextureCacheDecisionTest, StorageByCapabilitiesSizeAndName) {
    const GraphicsCaps s3tc = capsWith(true, true);
    const GraphicsCaps plain = capsWith(false, false);
    const GraphicsCaps generic = capsWith(true, false);
    const GraphicsCaps ati = capsWith(true, true, 2048, true);
    const GraphicsCaps small = capsWith(true, true, 2048);
    struct Case {
        const char* what;
        // A reference, so the capability objects above must live as long as the table does.
        const GraphicsCaps& caps;
        std::string name;
        int32_t w, h;
        // With S3TC, alpha 0 selects DXT1 and alpha 1 selects DXT5.
        uint32_t alpha;
        // The player-independent input here is the reduction setting, and apply switches it on or
        // off. Special names raise or cancel it: "interior building" lifts a setting of 0 to 2 but
        // leaves 3 alone, while a hull or a normal map stays at full size.
        int32_t r;
        bool apply;
        // The number of halvings expected. They are not added up: the 8192 texture needs 2 to fit
        // the driver and gets 2, although a large texture would be halved once anyway. The
        // driver's limit also overrides the names that are otherwise never reduced, so a 4096 hull
        // is halved once.
        int32_t reduction;
        uint32_t format;
    } cases[] = {
        {"large colour texture", s3tc, "field", 1024, 1024, 0, 0, true, 1, kFormatDxt1},
        {"large texture with alpha", s3tc, "fence", 1024, 1024, 1, 0, true, 1, kFormatDxt5},
        {"large texture, reduction 2", s3tc, "field", 1024, 1024, 0, 2, true, 2, kFormatDxt1},
        {"medium texture follows the setting", s3tc, "field", 256, 256, 0, 2, true, 2, kFormatDxt1},
        {"setting switched off", s3tc, "field", 256, 256, 0, 2, false, 0, kFormatDxt1},
        {"hull is never reduced", s3tc, "tank hull", 1024, 1024, 0, 0, true, 0, kFormatDxt1},
        {"turret keeps the setting", s3tc, "turret", 1024, 1024, 0, 1, true, 1, kFormatDxt1},
        {"interior building", s3tc, "interior building wall", 256, 256, 0, 0, true, 2, kFormatDxt1},
        {"interior building, setting 3", s3tc, "interior building wall", 256, 256, 0, 3, true, 3, kFormatDxt1},
        {"interior alone", s3tc, "interior wall", 256, 256, 0, 0, true, 1, kFormatDxt1},
        {"small side stays RGBA8", s3tc, "sign", 64, 256, 0, 0, true, 0, kFormatRgba8},
        {"normal map", s3tc, "wall_normal map", 1024, 1024, 0, 3, true, 0, kFormatRgba8},
        {"normal map without compression", plain, "wall_normal map", 256, 256, 0, 3, true, 0, kFormatRgba8},
        {"specular map without S3TC", generic, "wall_specular map", 256, 256, 0, 3, true, 0, kFormatRgba8},
        {"gradient", s3tc, "explosion_gradient", 256, 256, 1, 2, true, 0, kFormatRgba8},
        {"gradient without compression", plain, "explosion_gradient", 256, 256, 1, 2, true, 2, kFormatRgba8},
        {"no compression", plain, "field", 1024, 1024, 0, 0, true, 0, kFormatRgba8},
        {"compression without S3TC", generic, "field", 1024, 1024, 1, 1, true, 1, kFormatCompressedRgba},
        {"X1x00 renderer", ati, "field", 256, 256, 1, 0, true, 0, kFormatCompressedRgba},
        {"too large for the driver", small, "field", 8192, 8192, 0, 0, true, 2, kFormatDxt1},
        {"hull too large for the driver", small, "hull", 4096, 4096, 0, 0, true, 1, kFormatDxt1},
        {"normal map too large for the driver", small, "a_normal map", 4096, 512, 0, 0, true, 1, kFormatRgba8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The halvings the driver forces are worked out first, from the same capabilities, and
        // then passed to the decision as a lower bound.
        const int32_t levels = levelsToFit(c.w, c.h, c.caps.maxTextureSize);
        TextureStorage s = decideTextureStorage(c.caps, c.name, c.w, c.h, c.alpha, levels, c.r, c.apply);
        EXPECT_EQ(s.reduction, c.reduction);
        EXPECT_EQ(s.internalFormat, c.format);
    }
}

TEST(TextureCacheDecisionTest, CompanionMapsExceptForPlainSurfaces) {
    EXPECT_TRUE(takesCompanionMaps("brick wall"));
    // The name alone decides. "interior wall" is refused although it shares its last word with the
    // accepted "brick wall".
    for (const char* name : {"hedge", "big tree", "dirt road", "forest floor", "interior wall"})
        EXPECT_FALSE(takesCompanionMaps(name)) << name;
}

// ---------------------------------------------------------------------------
// The cache itself, over a temporary data folder.

namespace {

// The number of levels is kept beside the request because it is taken during the upload. The tests
// read levelCount and do not depend on the level data still being there afterwards.
struct Recorded {
    TextureUpload request;
    size_t levelCount = 0;
};
// The hooks are free functions without an object of their own, so what they record has to live in
// globals. SetUp empties the lists for each test.
std::vector<Recorded> uploads;
std::vector<uint32_t> deleted;
// Starts above 0, as tests take 0 to mean no texture. It is not reset between tests, so they
// compare ids with each other and not with fixed numbers.
uint32_t nextId = 100;
int32_t reductionSetting = 0;
// The hooks keep the address of this object, so it must outlast each test.
GraphicsCaps testCaps;

void recordUpload(TextureUpload& r) {
    Recorded rec;
    // Copied before the size is reduced below, so a test sees the size that was asked for. The new
    // id is the one thing added to the copy later.
    rec.request = r;
    rec.levelCount = r.levels ? r.levels->size() : 0;
    if (r.levels) {
        // At least one level has to remain, so the skip stops at the last one: with 3 levels and a
        // reduction of 5 it is 2.
        const int32_t skip = std::min<int32_t>(r.reduction, int32_t(r.levels->size()) - 1);
        reducedSize(r.width, r.height, skip);
    } else {
        reducedSize(r.width, r.height, r.reduction);
    }
    // The answer goes back through the request itself: the cache reads the id and the reduced
    // width and height from it.
    r.textureId = nextId++;
    rec.request.textureId = r.textureId;
    uploads.push_back(rec);
}
void recordDelete(uint32_t id) { deleted.push_back(id); }
int32_t testReduction() { return reductionSetting; }

}  // namespace

class TextureCacheTest : public testing::Test {
protected:
    // The companion tables and the hooks are global and would otherwise carry over from the test
    // before. The fixture's members, the cache included, are built before this runs, so the hooks
    // must be in place by the first load and not earlier.
    void SetUp() override {
        uploads.clear();
        deleted.clear();
        textureCompanions.clear();
        reductionSetting = 0;
        testCaps = capsWith(true, true);
        textureCacheHooks.caps = &testCaps;
        textureCacheHooks.textureReduction = testReduction;
        textureCacheHooks.upload = recordUpload;
        textureCacheHooks.deleteTexture = recordDelete;
    }
    // Runs before the fixture's members are destroyed, so the manager and its cache go away with
    // the default hooks and no longer reach the recorder.
    void TearDown() override {
        textureCacheHooks = TextureCacheHooks();
        textureCompanions.clear();
    }
    // Every pixel gets the same value. An alpha other than 255 makes the file 32-bit, so the
    // default grey gives a 24-bit file.
    void writeImage(const std::string& name, int32_t w, int32_t h, uint32_t pixel = 0xFF808080u) {
        std::vector<uint32_t> pixels(size_t(w) * size_t(h), pixel);
        ASSERT_TRUE(writeBmpFile((folder / (name + ".bmp")).string(), w, h, pixels.data(), (pixel >> 24) != 255));
    }
    void scan() { resources.rescanFolder(FilePath(folder.string(), true), true); }
    // The alpha mode, width and height come back in the fixture's members, so they describe the
    // latest load and have to be checked before the next one.
    uint32_t load(const std::string& name, uint32_t mipMode = 1) {
        return cache.loadTexture(name, mipMode, 2, 2, alphaMode, width, height, 0.0f);
    }
    // All bits set means the name is not cached, which keeps it apart from a cached texture with 0
    // uses. The search uses find because operator[] would add the very entry it is looking for.
    uint32_t usesOf(const std::string& key) {
        auto it = cache.textures.find(key);
        return it == cache.textures.end() ? 0xFFFFFFFFu : it->second.uses;
    }

    // Declaration order counts: folder is taken from temp, and cache is obtained from resources,
    // so each must come after what it depends on.
    testsupport::TempFolder temp{"brov-texture-cache"};
    const std::filesystem::path folder = temp.fsPath();
    ResourceManager resources;
    TextureCache& cache = TextureCache::of(resources);
    // 99 is not a mode an image can have, so a load that fails to report one is noticed.
    uint32_t alphaMode = 99;
    uint16_t width = 0;
    uint16_t height = 0;
};

TEST_F(TextureCacheTest, OneUploadPerNameCountedUntilPurged) {
    writeImage("wall", 256, 128);
    scan();
    const uint32_t id = load("wall");
    // A hit adds a use and uploads nothing, even with another mip mode, which is why the count
    // below is 2 after a single upload.
    EXPECT_EQ(load("wall", 0), id);  // other arguments: the first texture unchanged
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_TRUE(uploads[0].request.buildMipmaps);
    EXPECT_EQ(uploads[0].request.wrapS, 2);  // clamp to edge, as createTexture2D takes it
    EXPECT_EQ(usesOf("wall"), 2u);
    EXPECT_EQ(width, 256);
    EXPECT_EQ(height, 128);
    EXPECT_EQ(alphaMode, 0u);

    cache.addTextureRef(12345);  // not cached: nothing happens
    cache.releaseTexture(id);
    cache.releaseTexture(id);
    // The count goes 2, 1, 0 and stays at 0. Reaching 0 deletes nothing; the texture remains
    // available until the purge.
    cache.releaseTexture(id);  // never below 0
    EXPECT_EQ(usesOf("wall"), 0u);
    EXPECT_TRUE(deleted.empty());
    cache.purgeUnusedTextures();
    EXPECT_EQ(deleted, std::vector<uint32_t>{id});
    EXPECT_EQ(usesOf("wall"), 0xFFFFFFFFu);
}

TEST_F(TextureCacheTest, UsesAreCountedOnTheNameThatHoldsTheTextureNow) {
    // Among several textures each count goes to its own; an id the driver
    // hands out again after a purge counts for its new name only.
    for (const char* n : {"wall", "roof", "door"}) writeImage(n, 16, 16);
    scan();
    const uint32_t wall = load("wall"), roof = load("roof"), door = load("door");
    // Each load starts a name at 1, so two more uses bring the roof to 3, while one release takes
    // the door to 0 and makes it the single texture the purge may delete.
    cache.addTextureRef(roof);
    cache.addTextureRef(roof);
    cache.releaseTexture(door);
    EXPECT_EQ(usesOf("wall"), 1u);
    EXPECT_EQ(usesOf("roof"), 3u);
    EXPECT_EQ(usesOf("door"), 0u);

    cache.purgeUnusedTextures();
    EXPECT_EQ(deleted, std::vector<uint32_t>{door});
    nextId = door;  // the driver gives the freed name to the next texture
    writeImage("gate", 16, 16);
    // A file added later needs another scan to be found. The scan leaves cached textures and their
    // counts as they are: the roof still has 3 at the end.
    scan();
    ASSERT_EQ(load("gate"), door);
    cache.addTextureRef(door);
    EXPECT_EQ(usesOf("gate"), 2u);
    cache.releaseTexture(wall);
    cache.purgeUnusedTextures();
    // The freed wall's id is asked for no more; "gate" still holds its own.
    cache.addTextureRef(wall);
    // The gate went from 1 to 2 under the reused id, and this release brings it back to 1. A count
    // still tied to the old name "door" would leave it at 2.
    cache.releaseTexture(door);
    EXPECT_EQ(usesOf("gate"), 1u);
    EXPECT_EQ(usesOf("roof"), 3u);
    EXPECT_EQ(usesOf("wall"), 0xFFFFFFFFu);
}

TEST_F(TextureCacheTest, LargeTextureIsHalvedAndSizeReported) {
    writeImage("field", 1024, 1024);
    writeImage("tank hull", 1024, 1024);
    writeImage("interior building wall", 256, 256);
    writeImage("sign", 64, 256);
    scan();
    // The reduction setting is 0 here, so the changes in size come from the rules for names and
    // large textures: 1024 is halved once to 512, and 256 twice to 64.
    struct Case {
        const char* name;
        uint16_t width, height;
        uint32_t format;
    } cases[] = {{"field", 512, 512, kFormatDxt1},
                 {"tank hull", 1024, 1024, kFormatDxt1},
                 {"interior building wall", 64, 64, kFormatDxt1},
                 {"sign", 64, 256, kFormatRgba8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.name);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(uploads.back().request.internalFormat, c.format);
        // The entry stores the reduced width, so that a later hit can report the same size as the
        // first load.
        EXPECT_EQ(cache.textures[c.name].width, c.width);
    }
}

TEST_F(TextureCacheTest, MipLevelFiles) {
    // Each level halves both sides and stops at 1: 4 x 2, 2 x 1, 1 x 1. Mode 2 asks for such level
    // files, and this complete chain gives 3 levels and no generated ones.
    writeImage("tiles", 4, 2);
    writeImage("tiles mip1", 2, 1);
    writeImage("tiles mip2", 1, 1);
    writeImage("bad", 4, 4);
    writeImage("bad mip1", 3, 3);  // wrong size
    writeImage("bad mip2", 1, 1);
    writeImage("gap", 4, 4);  // "gap mip1" missing
    scan();

    load("tiles", 2);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].levelCount, 3u);
    EXPECT_FALSE(uploads[0].request.buildMipmaps);

    // One wrong or missing level drops the whole chain, even though "bad mip2" has the right size.
    // The base picture is then uploaded alone with generated mipmaps.
    for (const char* name : {"bad", "gap"}) {
        SCOPED_TRACE(name);
        load(name, 2);
        EXPECT_EQ(uploads.back().levelCount, 0u);
        EXPECT_TRUE(uploads.back().request.buildMipmaps);
        EXPECT_EQ(width, 4);
        EXPECT_EQ(height, 4);
    }
}

TEST_F(TextureCacheTest, MissingImageIsCachedAsThePlaceholder) {
    scan();
    const uint32_t id = load("nothing here");
    EXPECT_NE(id, 0u);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 2);
    // The failure is remembered like any other texture, so asking again neither searches for the
    // file nor uploads a second time.
    EXPECT_EQ(load("nothing here"), id);
    EXPECT_EQ(uploads.size(), 1u);
}

TEST_F(TextureCacheTest, PictureWithASideOfZeroIsCachedAsThePlaceholder) {
    // A zero-size picture is a valid file; with bytes after the header it is
    // read as a picture without pixels. Halving it for the upload would read
    // the pixels it does not have.
    for (const auto& [w, h] : {std::pair{0, 600}, std::pair{600, 0}}) {
        const std::string name = "empty " + std::to_string(w) + "x" + std::to_string(h);
        SCOPED_TRACE(name);
        // No pixel is read when a side is 0, so a null pointer is enough and the result is the
        // header alone.
        std::vector<uint8_t> bytes = encodeBmp(w, h, nullptr, true);
        ASSERT_EQ(bytes.size(), 54u);
        bytes.resize(64, 0);
        // The temporary stream closes at the end of the statement, so the file is complete when
        // the folder is scanned.
        std::ofstream(folder / (name + ".bmp"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    scan();
    reductionSetting = 2;
    for (const char* name : {"empty 0x600", "empty 600x0"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(load(name), 0u);
        // The recorder copied the request before reducing it, so this is the placeholder's own
        // size, while width and height below are the reduced one: 2, 1, and again 1.
        EXPECT_EQ(uploads.back().request.width, 2);  // the placeholder
        EXPECT_EQ(uploads.back().request.height, 2);
        EXPECT_EQ(width, 1);  // halved twice, no side below 1
        EXPECT_EQ(height, 1);
    }
}

TEST_F(TextureCacheTest, CompanionMapsRecordedOnlyWhenAlreadyCachedAndDroppedOnPurge) {
    writeImage("wall", 128, 128);
    writeImage("wall_normal map", 128, 128);
    writeImage("wall_specular map", 128, 128);
    writeImage("brick", 128, 128);
    writeImage("brick_normal map", 128, 128);
    writeImage("road", 128, 128);
    writeImage("road_normal map", 128, 128);
    scan();

    // The maps are loaded before the wall because a colour texture looks for its companions once,
    // when it is loaded itself. A map cached later is not added, as the brick shows.
    const uint32_t normal = load("wall_normal map");
    const uint32_t specular = load("wall_specular map");
    const uint32_t wall = load("wall");
    EXPECT_EQ(textureCompanions.normalMaps[wall], normal);
    EXPECT_EQ(textureCompanions.specularMaps[wall], specular);
    EXPECT_TRUE(textureCompanions.bumpMapped.count(wall));

    const uint32_t brick = load("brick");  // its normal map is not cached yet
    load("brick_normal map");
    EXPECT_FALSE(textureCompanions.normalMaps.count(brick));

    // The road's map is cached in time, but its name rules companion maps out, so the order of
    // loading is not the reason it has none.
    load("road_normal map");
    const uint32_t road = load("road");
    EXPECT_FALSE(textureCompanions.bumpMapped.count(road));

    // The normal map goes away: the wall no longer points at the deleted id.
    cache.releaseTexture(normal);
    cache.purgeUnusedTextures();
    EXPECT_FALSE(textureCompanions.normalMaps.count(wall));
    EXPECT_EQ(textureCompanions.specularMaps[wall], specular);
    // Losing one map removes just that entry. The wall stays marked as bump mapped and keeps its
    // specular map until it is purged itself.
    EXPECT_TRUE(textureCompanions.bumpMapped.count(wall));
    // And the colour texture itself.
    cache.releaseTexture(wall);
    cache.purgeUnusedTextures();
    EXPECT_FALSE(textureCompanions.bumpMapped.count(wall));
    EXPECT_FALSE(textureCompanions.specularMaps.count(wall));
}

TEST_F(TextureCacheTest, TextureRefHoldsColourAndCompanionTextures) {
    writeImage("crate", 128, 128, 0x80FFFFFFu);  // blended alpha
    writeImage("crate_normal map", 128, 128);
    writeImage("plain", 128, 128);
    scan();

    TextureRef ref;
    // Unlike the plain cache load, this one brings in the normal map itself, although nothing
    // cached it before. There is no specular file, so that id stays 0. The pixels' alpha of 0x80
    // would make the image mode 2, yet this call reports 1.
    ref.load("crate", 1, 2, 2, true, 0.0f);
    EXPECT_NE(ref.texture, 0u);
    EXPECT_NE(ref.normalMap, 0u);
    EXPECT_EQ(ref.specularMap, 0u);
    EXPECT_EQ(ref.alphaMode, 1u);  // alpha-tested only
    EXPECT_EQ(ref.width, 128);
    EXPECT_EQ(usesOf("crate"), 1u);

    TextureRef shared;
    // Sharing adds a use to the colour texture and to its normal map alike, so each holder must
    // release once.
    shared.assign(ref);
    EXPECT_EQ(usesOf("crate"), 2u);
    EXPECT_EQ(usesOf("crate_normal map"), 2u);
    TextureRef shown;
    // copyFrom takes over the ids without counting a use. The copy is valid only as long as ref
    // holds the textures, and it must not be released as if it owned them.
    shown.copyFrom(ref);
    EXPECT_EQ(usesOf("crate"), 2u);
    shared.assign(shared);  // itself: no change
    EXPECT_EQ(usesOf("crate"), 2u);

    shared.release();
    // Released ids are set to 0, so the holder no longer refers to textures that a purge may
    // delete.
    EXPECT_EQ(shared.texture, 0u);
    EXPECT_EQ(shared.normalMap, 0u);
    EXPECT_EQ(usesOf("crate"), 1u);

    ref.load("plain");  // releases what it held first
    // 0 and not the marker for a missing name: both textures are unused but stay cached, since no
    // purge has run.
    EXPECT_EQ(usesOf("crate"), 0u);
    EXPECT_EQ(usesOf("crate_normal map"), 0u);
    EXPECT_EQ(ref.normalMap, 0u);
    EXPECT_EQ(ref.alphaMode, 0u);
    ref.release();
}
