// The texture cache's uploads through the real driver: the stored size and
// format follow the cache's decisions, and prepared level files become the
// texture's mipmap levels.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/io/resource_manager.h"
#include "engine/images/texture_cache.h"
#include "engine/images/image.h"
#include "support/gl_test_context.h"
#include "support/temp_folder.h"

// Loads textures through the cache in a live OpenGL context and asks the driver, not the cache,
// what was stored. Each test writes BMP files to a temporary folder, rescans it so their names can
// be found, loads by name and then queries level sizes, parameters or texels.
// textureCacheHooks.caps points at the fixture's own copy of the capabilities, so a test can
// switch a feature off and leave graphicsCaps as the driver reported it. TearDown has to drop that
// pointer, because the copy dies with the fixture.
class TextureUploadTest : public testing::Test {
protected:
    void SetUp() override {
        if (!gltest::ensureContext()) GTEST_SKIP() << "no display for an OpenGL context";
        caps = graphicsCaps;
        textureCacheHooks.caps = &caps;
    }
    void TearDown() override {
        textureCacheHooks = TextureCacheHooks();
    }
    void writeImage(const std::string& name, int32_t w, int32_t h, uint32_t pixel) {
        std::vector<uint32_t> pixels(size_t(w) * size_t(h), pixel);
        ASSERT_TRUE(writeBmpFile((folder / (name + ".bmp")).string(), w, h, pixels.data(), false));
    }
    void scan() { resources.rescanFolder(FilePath(folder.string(), true), true); }
    int levelWidth(uint32_t id, int level) {
        GLint w = 0;
        glBindTexture(GL_TEXTURE_2D, id);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        return w;
    }
    uint32_t texel(uint32_t id, int level) {
        GLint w = 0, h = 0;
        glBindTexture(GL_TEXTURE_2D, id);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
        // A level that does not exist reports 0 x 0; the one extra element keeps pixels[0] valid
        // and the result is then 0.
        std::vector<uint32_t> pixels(size_t(w) * size_t(h) + 1);
        glGetTexImage(GL_TEXTURE_2D, level, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
        // This format and type give 0xAARRGGBB in each element; the mask drops alpha, so
        // 0xFF00FF00 is compared as 0x00FF00.
        return pixels[0] & 0xFFFFFFu;
    }

    testsupport::TempFolder temp{"brov-texture-upload"};
    const std::filesystem::path folder = temp.fsPath();
    ResourceManager resources;
    // Members are built in this order: the cache needs resources, as folder needs temp, so neither
    // pair may be swapped.
    TextureCache& cache = TextureCache::of(resources);
    GraphicsCaps caps;
    uint32_t alphaMode = 0;
    uint16_t width = 0, height = 0;
};

TEST_F(TextureUploadTest, StoredSizeAndFormatFollowTheDecisions) {
    writeImage("field", 1024, 1024, 0xFF406080u);
    writeImage("tank hull", 1024, 1024, 0xFF406080u);
    scan();
    for (bool s3tc : {false, true}) {
        // The fixture's caps can claim S3TC, but the upload goes to the real driver, so this pass
        // runs only where graphicsCaps has it too.
        if (s3tc && !(graphicsCaps.hasS3tc && graphicsCaps.hasTextureCompression)) continue;
        SCOPED_TRACE(s3tc ? "S3TC" : "uncompressed");
        caps.hasS3tc = s3tc;
        caps.hasTextureCompression = s3tc;
        // Both passes load the same names; textures released in the first must go, or the second
        // could get them back in their old format.
        cache.purgeUnusedTextures();
        for (const char* name : {"field", "tank hull"}) {
            SCOPED_TRACE(name);
            const uint32_t id = cache.loadTexture(name, 0, 2, 2, alphaMode, width, height, 0.0f);
            ASSERT_NE(id, 0u);
            // With S3TC "field" is halved from 1024 to 512, while "tank hull" is compressed as
            // well but keeps its 1024.
            const int expected = s3tc && std::string(name) == "field" ? 512 : 1024;
            EXPECT_EQ(width, expected);
            EXPECT_EQ(levelWidth(id, 0), expected);
            GLint compressed = 0;
            // levelWidth left the texture bound, and this query and the wrap query below depend on
            // that.
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED, &compressed);
            EXPECT_EQ(compressed != 0, s3tc);
            GLint wrap = 0;
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
            EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
            cache.releaseTexture(id);
        }
    }
    cache.purgeUnusedTextures();
    EXPECT_TRUE(cache.textures.empty());
}

TEST_F(TextureUploadTest, LevelFilesBecomeMipmapLevels) {
    caps.hasTextureCompression = false;
    // Each level has a colour of its own (blue, green, red), so one texel tells which file a level
    // came from.
    writeImage("tiles", 4, 4, 0xFF0000FFu);
    writeImage("tiles mip1", 2, 2, 0xFF00FF00u);
    writeImage("tiles mip2", 1, 1, 0xFFFF0000u);
    writeImage("patchy", 4, 4, 0xFF0000FFu);
    writeImage("patchy mip1", 2, 1, 0xFF00FF00u);  // wrong size: the driver makes the levels
    scan();
    const uint32_t tiles = cache.loadTexture("tiles", 2, 0, 0, alphaMode, width, height, 0.0f);
    EXPECT_EQ(levelWidth(tiles, 1), 2);
    EXPECT_EQ(texel(tiles, 1), 0x00FF00u);
    EXPECT_EQ(texel(tiles, 2), 0xFF0000u);
    if (graphicsCaps.hasGenerateMipmap) {
        const uint32_t patchy = cache.loadTexture("patchy", 2, 0, 0, alphaMode, width, height, 0.0f);
        EXPECT_EQ(levelWidth(patchy, 1), 2);
        // Blue is the base picture's colour: level 1 was reduced from it and not taken from the
        // green 2 x 1 file.
        EXPECT_EQ(texel(patchy, 1), 0x0000FFu);
    }
}
