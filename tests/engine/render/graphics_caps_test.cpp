// The OpenGL version parse and the capability rules, without a driver and on the
// real context.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include "engine/render/graphics_caps.h"
#include "support/gl_test_context.h"

namespace {

// A version packs into one number as major x 10000 + minor x 100 + release, so "1.2.1" gives 10201
// and "4.6.0" gives 40600. Parts that are missing count as 0, as "3" giving 30000 shows, and text
// without a leading number gives 0. In "2.1 Mesa 23.2.1" the second dot stands inside "23.2.1", so
// the release is the 2 that follows it.
TEST(GraphicsCaps, VersionParse) {
    struct Row {
        const char* text;
        int32_t version;
    } rows[] = {
        {"2.1 Mesa 23.2.1", 20102},  // the release is the rest after the second "."
        {"1.1", 10100},
        {"1.2.1", 10201},
        {"1.2", 10200},
        {"4.6.0 NVIDIA 535.54", 40600},
        {"3", 30000},
        {"", 0},
        {"x.y", 0},
        {"4.5 (Compatibility Profile) Mesa 23.0", 40500},
    };
    for (const Row& row : rows) EXPECT_EQ(parseGlVersion(row.text), row.version) << row.text;
    // Null gives the same 0 as text without a number, so a caller can't tell the two apart by the
    // result.
    EXPECT_EQ(parseGlVersion(nullptr), 0);
}

// The code is 1 for NVIDIA and 2 for ATI, and 0 covers other names as well as null. The lower-case
// "ati" must give 0, so a comparison that ignored case would fail here.
TEST(GraphicsCaps, VendorCode) {
    EXPECT_EQ(vendorCode("ATI Technologies Inc."), 2);
    EXPECT_EQ(vendorCode("NVIDIA Corporation"), 1);
    EXPECT_EQ(vendorCode("Mesa"), 0);
    EXPECT_EQ(vendorCode("ati"), 0);
    EXPECT_EQ(vendorCode(nullptr), 0);
}

TEST(GraphicsCaps, ExtensionNamesMatchWhole) {
    // Two names in the list begin with a shorter name that is asked for below:
    // GL_ARB_shadow_ambient with GL_ARB_shadow, and GL_EXT_gpu_shader4 with GL_EXT_gpu_shader. A
    // plain substring search would report both short names as present.
    const std::string list = "GL_ARB_shadow_ambient GL_ARB_depth_texture GL_EXT_gpu_shader4 ";
    EXPECT_FALSE(hasExtension(list, "GL_ARB_shadow"));
    EXPECT_TRUE(hasExtension(list, "GL_ARB_depth_texture"));
    EXPECT_TRUE(hasExtension(list, "GL_EXT_gpu_shader4"));
    EXPECT_FALSE(hasExtension(list, "GL_EXT_gpu_shader"));
    // A string search finds the empty name at position 0, so it needs its own answer of false.
    EXPECT_FALSE(hasExtension(list, ""));
}

// Fills a probe input with fixed limits, leaving version, extensions and units to the caller. The
// anisotropy of 16 is there even when the extension isn't listed, which lets a test see that the
// rules drop it.
GraphicsProbeInput driver(const char* version, const char* extensions, int units) {
    GraphicsProbeInput in;
    in.version = version;
    in.vendor = "Test";
    in.renderer = "Test renderer";
    in.extensions = extensions;
    in.maxTextureSize = 2048;
    in.maxLights = 8;
    in.maxTextureUnits = units;
    in.maxElementsIndices = 3000;
    in.maxAnisotropy = 16.0f;
    return in;
}

// The input offers four units and two extensions, yet only the version comes through. The unit
// count stays 0 here, while from 1.2 on it is at least 1.
TEST(GraphicsCaps, BelowVersionOnePointTwoNothingIsProbed) {
    GraphicsCaps caps = computeGraphicsCaps(driver("1.1", "GL_ARB_multitexture GL_ARB_vertex_shader", 4));
    EXPECT_EQ(caps.glVersion, 10100);
    EXPECT_EQ(caps.textureUnits, 0);
    EXPECT_EQ(caps.maxTextureSize, 0);
    EXPECT_FALSE(caps.hasVertexShader);
}

// The reported count is cut by whatever is lacking: without multitexture or combiners 1 unit is
// left, without the crossbar at most 2. The EXT combiner extension counts like the ARB one, and
// the crossbar extension lifts the limit below 1.4 too. A report of 0 or -3 still ends as 1.
TEST(GraphicsCaps, TextureUnitRules) {
    struct Row {
        const char* version;
        const char* extensions;
        int reported;
        int units;
    } rows[] = {
        {"1.2", "", 4, 1},                                        // not read below 1.2.1 without multitexture
        {"1.2", "GL_ARB_multitexture", 4, 1},                     // no combiners below 1.3
        {"1.2", "GL_ARB_multitexture GL_ARB_texture_env_combine", 4, 2},  // no crossbar
        {"1.2", "GL_ARB_multitexture GL_EXT_texture_env_combine GL_ARB_texture_env_crossbar", 4, 4},
        {"1.3", "", 4, 2},  // combiners from 1.3, no crossbar before 1.4
        {"1.3", "", 2, 2},
        {"1.4", "", 8, 8},
        {"2.1", "", 0, 1},
        {"2.1", "", -3, 1},
    };
    for (const Row& row : rows) {
        GraphicsCaps caps = computeGraphicsCaps(driver(row.version, row.extensions, row.reported));
        EXPECT_EQ(caps.textureUnits, row.units) << row.version << " [" << row.extensions << "] " << row.reported;
    }
}

TEST(GraphicsCaps, LimitsAndFlags) {
    GraphicsProbeInput in = driver("1.3", "GL_ARB_shadow GL_ARB_shadow_ambient GL_SGIS_generate_mipmap", 2);
    in.maxElementsIndices = 100;
    GraphicsCaps caps = computeGraphicsCaps(in);
    // 100 is raised to 1024, and 1024 rounds down to 341 x 3 = 1023, so a full batch holds whole
    // triangles.
    EXPECT_EQ(caps.maxElementsIndices, 1023) << "raised to 1024, then down to a multiple of 3";
    EXPECT_FALSE(caps.hasShadowTextures) << "needs the depth textures too";
    EXPECT_FALSE(caps.hasShadowAmbient) << "never on";
    EXPECT_TRUE(caps.hasGenerateMipmap);
    EXPECT_FALSE(caps.hasCrossbar);
    EXPECT_FALSE(caps.hasAnisotropic);
    // The input reports 16, but without the extension the limit is stored as 0.
    EXPECT_EQ(caps.maxAnisotropy, 0.0f);
    EXPECT_EQ(caps.maxTextureSize, 2048);
    EXPECT_EQ(caps.maxLights, 8);

    in = driver("1.4", "GL_EXT_texture_filter_anisotropic GL_ARB_texture_rectangle", 2);
    in.vendor = "ATI Technologies";
    in.renderer = "ATI Radeon X1900 OpenGL Engine";
    in.maxElementsIndices = 65535;
    caps = computeGraphicsCaps(in);
    // 65535 is 3 x 21845 and above 1024, so neither step changes it.
    EXPECT_EQ(caps.maxElementsIndices, 65535);
    // Neither feature is named in the extension list, so the version alone must switch both on.
    EXPECT_TRUE(caps.hasGenerateMipmap && caps.hasCrossbar) << "from version 1.4";
    EXPECT_TRUE(caps.hasAnisotropic);
    EXPECT_EQ(caps.maxAnisotropy, 16.0f);
    EXPECT_TRUE(caps.hasTextureRectangle);
    EXPECT_TRUE(caps.isAtiX1x00);
    EXPECT_EQ(caps.glVendor, 2);
}

TEST(GraphicsCaps, ProbeOfTheRealContext) {
    if (!gltest::glContextAvailable()) GTEST_SKIP() << "no display for an OpenGL context";
    // GLEW reads this flag inside glewInit, so it has to be set first. glewInit in turn needs a
    // current context, which the check above provides.
    glewExperimental = GL_TRUE;
    glewInit();
    GraphicsCaps caps;
    int32_t version = probeGraphicsCaps(caps);
    EXPECT_GE(version, 20100);
    EXPECT_EQ(caps.glVersion, version);
    EXPECT_EQ(caps.glVersion, parseGlVersion(reinterpret_cast<const char*>(glGetString(GL_VERSION))));
    EXPECT_GE(caps.textureUnits, 1);
    EXPECT_GE(caps.maxTextureSize, 1024);
    EXPECT_GE(caps.maxLights, 8);
    EXPECT_EQ(caps.maxElementsIndices % 3, 0);
    // 1023 is the least value the raise to 1024 and the rounding to a multiple of 3 can leave.
    EXPECT_GE(caps.maxElementsIndices, 1023);
    EXPECT_TRUE(caps.hasFramebufferObject);
    EXPECT_TRUE(caps.hasVertexShader && caps.hasFragmentShader);
    EXPECT_TRUE(caps.hasGenerateMipmap);
    EXPECT_FALSE(caps.hasShadowAmbient);
    // Checks both directions at once: a limit above 0 without the flag fails, and so does the flag
    // with a limit of 0.
    EXPECT_EQ(caps.maxAnisotropy > 0.0f, caps.hasAnisotropic);
    // The default state is in place and no error is left behind.
    struct Switch {
        GLenum capability;
        bool on;
        const char* name;
    };
    // glIsEnabled answers for the client arrays as well as for the server switches. Dithering
    // starts enabled in OpenGL, so finding it off shows that the probe itself set the state.
    for (const Switch& sw : {Switch{GL_BLEND, false, "blend"}, Switch{GL_ALPHA_TEST, false, "alpha test"},
                             Switch{GL_DITHER, false, "dither"}, Switch{GL_CULL_FACE, false, "cull face"},
                             Switch{GL_VERTEX_ARRAY, true, "vertex array"},
                             Switch{GL_TEXTURE_COORD_ARRAY, true, "texture coordinate array"},
                             Switch{GL_FOG_COORDINATE_ARRAY, false, "fog coordinate array"}})
        EXPECT_EQ(glIsEnabled(sw.capability) == GL_TRUE, sw.on) << sw.name;
    struct Value {
        GLenum parameter;
        GLint expected;
        const char* name;
    };
    // A fresh context has GL_LESS and a single specular colour, so the first two rows also depend
    // on the probe's own calls.
    for (const Value& v : {Value{GL_DEPTH_FUNC, GL_LEQUAL, "depth function"},
                           Value{GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR, "specular colour"},
                           Value{GL_FRONT_FACE, GL_CCW, "front face"},
                           Value{GL_DRAW_BUFFER, GL_BACK, "draw buffer after the clear of both"},
                           Value{GL_BLEND_SRC, GL_SRC_ALPHA, "blend source"},
                           Value{GL_BLEND_DST, GL_ONE_MINUS_SRC_ALPHA, "blend destination"}}) {
        GLint value = 0;
        glGetIntegerv(v.parameter, &value);
        EXPECT_EQ(value, v.expected) << v.name;
    }
    // Placed after the queries above, so an error raised by one of them would show here too.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The same decisions as the driver-free path.
    GraphicsCaps again = computeGraphicsCaps(readGraphicsProbeInput());
    // Repeating the read and the rules must lead to the same result, so the probe may not change
    // what it reads.
    EXPECT_EQ(again.textureUnits, caps.textureUnits);
    EXPECT_EQ(again.hasFramebufferObject, caps.hasFramebufferObject);
}

}  // namespace
