// Shader effects: finding the sources, specialising them, building the
// programs on the real driver (Mesa under Xvfb), and the bump-mapping effect's
// rebuild when more lights become active.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "engine/effects/bump_map_effect.h"
#include "engine/render/graphics_caps.h"
#include "engine/render/light_state.h"
#include "engine/render/render_state.h"
#include "engine/effects/shader_effect.h"
#include "engine/render/shadow_map.h"
#include "engine/images/texture_cache.h"
#include "engine/world/view_state.h"
#include "support/gl_test_context.h"

namespace {

namespace fs = std::filesystem;

// Matches are counted without overlap, because each search resumes past the end of the last match:
// "aa" is found once in "aaa". The searched text must not be empty, or the step would be zero and
// the loop would find the same place for ever.
int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// An ofstream does not create folders, so the parents are made first. The stream is a temporary
// that closes at the end of its statement, so the text is on disk when the function returns. An
// existing file is replaced.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A temporary folder removed at the end.
struct TempFolder {
    // The process id keeps parallel test runs apart, and the object's address keeps apart two
    // folders that exist at once in one process, as a fixture with two of them needs.
    fs::path path = fs::temp_directory_path() / ("brov_shader_" + std::to_string(::getpid()) + "_" +
                                                 std::to_string(reinterpret_cast<uintptr_t>(this)));
    TempFolder() { fs::create_directories(path); }
    ~TempFolder() {
        // With an error_code, remove_all reports a failure instead of throwing. An exception
        // leaving a destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// The outer declaration of i is what the unrolled text assigns to, because the loop header with
// its own declaration disappears.
const std::string kLoopSource =
    "int i = 0;\n"
    "for (int i = 0; i < __NUM_LIGHTS__; ++i) {\n"
    "    sum += light(i);\n"
    "}\n";

}  // namespace

TEST(ShaderSpecialisation, LightLoopsUnrollForOneAndFourLights) {
    std::string one = kLoopSource;
    specialiseShaderLoops(1, one);
    // One light needs no copies. The header shrinks to a plain assignment and the block stays in
    // its braces, so the body runs once with i at 0.
    EXPECT_EQ(one, "int i = 0;\n i = 0;\n {\n    sum += light(i);\n}\n");

    // Two loops in one source check that the unroller goes on after the first one.
    std::string four = kLoopSource + kLoopSource;
    specialiseShaderLoops(4, four);
    EXPECT_EQ(countOf(four, kLightLoopHeader), 0);
    EXPECT_EQ(countOf(four, "i = 1;\n"), 2);
    EXPECT_EQ(countOf(four, "i = 3;\n"), 2);
    EXPECT_EQ(countOf(four, "sum += light(i);"), 8);  // three copies and the block, twice
    // The copy for light 3 stands directly before the original block, which handles light 0 last.
    // Lights are therefore not visited in ascending order, and a loop body must not depend on
    // that. The copied body also has no braces of its own.
    EXPECT_NE(four.find("i = 3;\n\n    sum += light(i);\n\n i = 0;\n {\n    sum += light(i);\n}"), std::string::npos) << four;
}

// The sources are a loop with no braces, a loop whose brace is never closed, and a good loop
// followed by one without braces. The last shows that unrolling is all or nothing: the good loop
// stays as written too.
TEST(ShaderSpecialisation, UnrollerLeavesASourceWithoutBracesAlone) {
    for (const std::string& source :
         {std::string("for (int i = 0; i < __NUM_LIGHTS__; ++i) sum += light(i);\n"),
          std::string("for (int i = 0; i < __NUM_LIGHTS__; ++i) { sum += light(i);\n"),
          kLoopSource + "for (int i = 0; i < __NUM_LIGHTS__; ++i) x;"}) {
        std::string s = source;
        specialiseShaderLoops(4, s);
        EXPECT_EQ(s, source);
    }
}

TEST(ShaderSpecialisation, VendorValuesAndTheAtiLoopHeaders) {
    // Each row differs from another in one input. With vendor 1, raising the texture limit from
    // 8192 to 16384 turns on useGpu4 and lifts the quality from 1 to 2, while dropping the
    // extension at 16384 undoes both. Vendor 0 gets neither, even with the extension and the large
    // limit.
    const struct {
        int32_t vendor;
        bool gpu4;
        int32_t maxTexture;
        int32_t useGpu4, quality, perFragment;
    } cases[] = {
        {1, true, 8192, 0, 1, 2},  {1, true, 16384, 1, 2, 2}, {2, true, 16384, 1, 1, 1},
        {0, true, 16384, 0, 1, 0}, {1, false, 16384, 0, 1, 2},
    };
    for (const auto& c : cases) {
        GraphicsCaps caps;
        caps.glVendor = c.vendor;
        caps.hasGpuShader4 = c.gpu4;
        caps.maxTextureSize = c.maxTexture;
        caps.maxLights = 8;
        // The active light count passed here is 3, yet numLights is expected to be 8, the driver's
        // limit set just above.
        const BumpMapSpecialisation s = bumpMapSpecialisation(caps, 3);
        EXPECT_EQ(s.useGpu4, c.useGpu4) << c.vendor << " " << c.maxTexture;
        EXPECT_EQ(s.shadowQuality, c.quality) << c.vendor << " " << c.maxTexture;
        EXPECT_EQ(s.perFragmentLights, c.perFragment) << c.vendor;
        EXPECT_EQ(s.numLights, 8);
        EXPECT_EQ(s.atiLoopHeaders, c.vendor == 2);
    }
    GraphicsCaps ati;
    ati.glVendor = 2;
    ati.maxLights = 64;
    std::string vs = kLoopSource, fs = kLoopSource + "#define Q __SHADOW_QUALITY__\n";
    // The loops stay loops with a literal bound instead of being unrolled, which is why no "i =
    // 1;" may appear. The caps offer 64 lights, but the bound written is 32. Both sources are
    // changed in place.
    specialiseBumpMapSources(bumpMapSpecialisation(ati, 4), vs, fs);
    EXPECT_NE(fs.find("for (int i = 0; i < 32 /**/; ++i)"), std::string::npos) << fs;
    EXPECT_NE(vs.find("for (int i = 0; i < 32 /**/; ++i)"), std::string::npos);
    EXPECT_NE(fs.find("#define Q 1"), std::string::npos);
    EXPECT_EQ(countOf(fs, "i = 1;"), 0);
}

TEST(ShaderSpecialisation, TokensAndTextReplaceEveryOccurrenceInBothSources) {
    std::string vs = "a __T__ b __T__", fs = "__T____T__";
    replaceShaderToken("__T__", vs, fs, 42);
    EXPECT_EQ(vs, "a 42 b 42");
    EXPECT_EQ(fs, "4242");
    // A replacement shorter than its match must not make the search skip text. After the first
    // step "4242" is "442", so the second match begins at index 1 and no longer at 2.
    replaceShaderText("42", "4", vs, fs);
    EXPECT_EQ(fs, "44");
    // The two ATI names differ only in the model, so the maker's name alone must not exclude a
    // card.
    EXPECT_TRUE(rendererNameExcludesShaders("ATI Radeon X1600 Series"));
    EXPECT_FALSE(rendererNameExcludesShaders("ATI Radeon X1900 Series"));
    EXPECT_FALSE(rendererNameExcludesShaders("llvmpipe (LLVM 15.0.6, 256 bits)"));
    // glGetString can return null, so a null name has to give an answer without being read.
    EXPECT_FALSE(rendererNameExcludesShaders(nullptr));
}

// The archive folder holds a full foam pair but only the vertex half of fire. The base folder
// starts empty, and each test puts loose files under its Data folder to compete with the archived
// ones.
class ShaderSourceSearch : public ::testing::Test {
protected:
    void SetUp() override {
        // The base folder is a global shared by the whole test program, so TearDown has to put it
        // back.
        savedBase = baseFolder;
        baseFolder = FilePath(base.path.string(), true);
        writeFile(archive.path / "foam_shader.vert", "archived vert");
        writeFile(archive.path / "foam_shader.frag", "archived frag");
        writeFile(archive.path / "fire_shader.vert", "archived fire vert");
        resources = std::make_unique<ResourceManager>();
        // The scan comes after the files are written, so that it can find them.
        resources->rescanFolder(FilePath(archive.path.string(), true), true);
    }
    void TearDown() override {
        resources.reset();
        baseFolder = savedBase;
    }
    // Members are destroyed in reverse order, so the folders, declared first, outlive the resource
    // manager that scanned one of them.
    TempFolder base, archive;
    FilePath savedBase;
    std::unique_ptr<ResourceManager> resources;
};

TEST_F(ShaderSourceSearch, OnlyACompleteLoosePairUnderTheDataFolderWins) {
    // The same two strings serve every call below, so each successful search must overwrite what
    // the last one left.
    std::string vs, fs;
    // Half a loose pair: both come from the archives.
    writeFile(base.path / "Data" / "foam_shader.vert", "loose vert");
    ASSERT_TRUE(findShaderSources("foam_shader.vert", "foam_shader.frag", true, vs, fs));
    EXPECT_EQ(vs, "archived vert");
    EXPECT_EQ(fs, "archived frag");
    // A complete pair in the Data folder wins.
    writeFile(base.path / "Data" / "foam_shader.frag", "loose frag");
    ASSERT_TRUE(findShaderSources("foam_shader.vert", "foam_shader.frag", true, vs, fs));
    EXPECT_EQ(vs, "loose vert");
    // ...but not for effects that read the archives only.
    ASSERT_TRUE(findShaderSources("foam_shader.vert", "foam_shader.frag", false, vs, fs));
    EXPECT_EQ(vs, "archived vert");
    // The working directory is not searched.
    const fs::path cwd = fs::current_path();
    // The archives hold only the vertex half of fire, so this file would complete the pair if the
    // working directory were searched.
    writeFile(cwd / "fire_shader.frag", "stray");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(findShaderSources("fire_shader.vert", "fire_shader.frag", true, vs, fs));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "Either vertex shader or fragment shader file not found."),
              std::string::npos);
    // The checks since the file was written are EXPECTs, which carry on after a failure, so this
    // clean-up is still reached.
    fs::remove(cwd / "fire_shader.frag");
    // A failed search must clear both outputs. Here vs still held "archived vert" from the search
    // before.
    EXPECT_TRUE(vs.empty() && fs.empty());
}

TEST_F(ShaderSourceSearch, AnEmptyLooseFileCountsAsMissing) {
    writeFile(base.path / "Data" / "foam_shader.vert", "loose vert");
    writeFile(base.path / "Data" / "foam_shader.frag", "");
    std::string text;
    EXPECT_FALSE(readShaderSourceFile((base.path / "Data" / "foam_shader.frag").string(), text));
    EXPECT_FALSE(readShaderSourceFile((base.path / "Data" / "none.frag").string(), text));
    std::string vs, fs;
    // The empty fragment file makes the loose pair incomplete, so the filled vertex file beside it
    // is passed over as well.
    ASSERT_TRUE(findShaderSources("foam_shader.vert", "foam_shader.frag", true, vs, fs));
    EXPECT_EQ(vs, "archived vert");
}

TEST_F(ShaderSourceSearch, ALooseSourceThatIsAFifoIsPassedOver) {
    // A FIFO with no writer in place of a loose source: opening it to read
    // would wait for a writer for ever; the archived sources are used.
    writeFile(base.path / "Data" / "foam_shader.vert", "loose vert");
    const std::string fifo = (base.path / "Data" / "foam_shader.frag").string();
    // An ASSERT, because without the FIFO the read below would only test a missing file. Mode 0600
    // lets the owner read it, so a refusal cannot come from the permissions.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string text;
    EXPECT_FALSE(readShaderSourceFile(fifo, text));
    std::string vs, fs;
    ASSERT_TRUE(findShaderSources("foam_shader.vert", "foam_shader.frag", true, vs, fs));
    EXPECT_EQ(vs, "archived vert");
    EXPECT_EQ(fs, "archived frag");
}

// ---- On the driver ----

namespace {

// A program built from sources given directly, to reach buildProgram alone.
struct PlainEffect : ShaderEffect {
    void init(const std::string&, const std::string&) override {}
    void draw() override {}
    // Effects made inside a loop give up their program at the end of each pass, so the GL context
    // must still be current then.
    ~PlainEffect() override { releaseProgram(); }
};

class ShaderBuild : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        if (!shadersAvailable()) GTEST_SKIP() << "the driver offers no shaders";
        resources = std::make_unique<ResourceManager>();
        resources->scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
        // The view state is global and now points at members of this fixture. TearDown has to put
        // the old one back before those members are destroyed.
        viewState = ViewState();
        viewState.lights = &lights;
        viewState.shadowMap = &shadow;
    }
    // GoogleTest also runs this after a SetUp that skipped, so everything here must work when
    // nothing was set up. Resetting an empty pointer is harmless, and savedView was filled when
    // the fixture was constructed.
    void TearDown() override {
        viewState = savedView;
        resources.reset();
    }
    std::unique_ptr<ResourceManager> resources;
    ViewState savedView = viewState;  // taken before a set-up that may skip
    LightState lights;
    ShadowMap shadow;
};

}  // namespace

TEST_F(ShaderBuild, EveryEffectOfTheDataSetCompilesAndLinks) {
    for (const char* name :
         {"bumpmapping", "blur_shader", "precip_shader", "water_simple", "foam_shader", "fire_shader"}) {
        std::string vs, fs;
        ASSERT_TRUE(findShaderSources(std::string(name) + ".vert", std::string(name) + ".frag", false, vs, fs))
            << name;
        if (std::string(name) == "bumpmapping") {
            for (int lights : {1, 4}) {
                std::string v = vs, f = fs;
                // The sources are specialised in place, so each variant works on fresh copies. A
                // second pass over the same text would find its tokens already replaced.
                specialiseBumpMapSources(bumpMapSpecialisation(graphicsCaps, lights), v, f);
                PlainEffect e;
                EXPECT_TRUE(e.buildProgram(v, f, name)) << name << " with " << lights << " lights";
                EXPECT_NE(e.program, 0u);
            }
            // Only a copy of the caps is changed. The variants for other vendors are compiled by
            // whichever driver runs the test, and the global caps stay true to it.
            GraphicsCaps nvidia = graphicsCaps;  // the per-fragment path and four-tap shadows
            nvidia.glVendor = 1;
            nvidia.hasGpuShader4 = true;
            nvidia.maxTextureSize = 16384;
            for (bool ati : {false, true}) {
                GraphicsCaps c = nvidia;
                if (ati) c.glVendor = 2;
                std::string v = vs, f = fs;
                specialiseBumpMapSources(bumpMapSpecialisation(c, 3), v, f);
                PlainEffect e;
                EXPECT_TRUE(e.buildProgram(v, f, name)) << name << (ati ? " ATI" : " NVIDIA");
            }
            continue;
        }
        if (std::string(name) == "precip_shader") {
            for (const char* marker : {"//#SNOW_SPECIFIC#", "//#RAIN_SPECIFIC#"}) {
                std::string v = vs, f = fs;
                // The marker starts with "//", so erasing it turns the rest of its line from a
                // comment into code. If a source lacks the marker, find returns npos and erase
                // throws, which fails the test.
                v.erase(v.find(marker), std::string(marker).size());
                f.erase(f.find(marker), std::string(marker).size());
                PlainEffect e;
                EXPECT_TRUE(e.buildProgram(v, f, name)) << marker;
            }
            continue;
        }
        PlainEffect e;
        EXPECT_TRUE(e.buildProgram(vs, fs, name)) << name;
        EXPECT_NE(e.program, 0u) << name;
    }
}

TEST_F(ShaderBuild, ACompileOrLinkFailureLeavesProgramZeroWithTheLog) {
    const std::string vs = "#version 120\nvoid main() { gl_Position = ftransform(); }\n";
    const std::string goodFs = "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n";
    PlainEffect e;
    ASSERT_TRUE(e.buildProgram(vs, goodFs, "good"));
    // The names are kept so that the next build can be shown to have deleted these objects, and
    // not just overwritten the fields.
    const GLuint oldProgram = e.program, oldVertex = e.vertexShader;

    testing::internal::CaptureStderr();
    // The only difference from the good fragment shader is the missing semicolon after vec4(1.0).
    EXPECT_FALSE(e.buildProgram(vs, "#version 120\nvoid main() { gl_FragColor = vec4(1.0) }\n", "broken"));
    const std::string compileLog = testing::internal::GetCapturedStderr();
    EXPECT_EQ(e.program, 0u);
    EXPECT_NE(compileLog.find("broken: the fragment shader does not compile"), std::string::npos) << compileLog;
    // The objects of the earlier build are gone.
    EXPECT_EQ(glIsProgram(oldProgram), GL_FALSE);
    // A shader still attached to a program is only marked for deletion and glIsShader stays true,
    // so this also needs the old program deleted or the shader detached.
    EXPECT_EQ(glIsShader(oldVertex), GL_FALSE);

    // A varying the vertex stage never writes fails only at link time.
    testing::internal::CaptureStderr();
    // The function f is declared and called but has no body. That too passes the compiler and is
    // left for the linker to reject.
    EXPECT_FALSE(e.buildProgram("#version 120\nvoid main() { gl_Position = ftransform(); }\n",
                                "#version 120\nvarying vec4 never;\nvoid f();\n"
                                "void main() { f(); gl_FragColor = never; }\n",
                                "unlinked"));
    const std::string linkLog = testing::internal::GetCapturedStderr();
    EXPECT_EQ(e.program, 0u);
    EXPECT_NE(linkLog.find("unlinked: the program does not link"), std::string::npos) << linkLog;
    // Both shaders had compiled by the time the link failed, so they have to be deleted and zeroed
    // along with the program.
    EXPECT_EQ(e.vertexShader, 0u);
    EXPECT_EQ(e.fragmentShader, 0u);
}

TEST_F(ShaderBuild, BumpMappingRebuildsOnceWhenMoreLightsBecomeActive) {
    // The count is set before the effect is made, because the constructor already builds the
    // program and reads the lights through viewState.
    lights.count = 3;
    BumpMapEffect effect;
    ASSERT_NE(effect.program, 0u);
    EXPECT_EQ(effect.compiledLightCount, 3);
    EXPECT_EQ(effect.buildCount, 1u);
    const uint64_t savedCounter = viewDrawCounter;
    // Uniforms are sent to the program in use, so the effect's program is made current before
    // apply.
    glUseProgram(effect.program);
    effect.apply();
    EXPECT_EQ(effect.buildCount, 1u);

    lights.count = 4;
    ++viewDrawCounter;
    effect.apply();
    EXPECT_EQ(effect.buildCount, 2u);
    EXPECT_EQ(effect.compiledLightCount, 4);
    ASSERT_NE(effect.program, 0u);
    EXPECT_EQ(effect.inUse, 1);
    // The draw counter moves on but the light count stays at 4, so this shows that a new draw
    // alone causes no rebuild.
    ++viewDrawCounter;
    effect.apply();
    EXPECT_EQ(effect.buildCount, 2u);

    // Going from 1 light to 2 needs no rebuild: at least two are compiled in.
    lights.count = 1;
    BumpMapEffect small;
    EXPECT_EQ(small.compiledLightCount, 2);
    lights.count = 2;
    ++viewDrawCounter;
    glUseProgram(small.program);
    small.apply();
    EXPECT_EQ(small.buildCount, 1u);
    // A program in use is only marked for deletion, so it is unbound before the effects go out of
    // scope.
    glUseProgram(0);
    viewDrawCounter = savedCounter;
}

TEST_F(ShaderBuild, MaterialsWithoutANormalMapBindNothingOnUnit14) {
    lights.count = 2;
    BumpMapEffect effect;
    ASSERT_NE(effect.program, 0u);
    glUseProgram(effect.program);
    GLuint colour = 0, normal = 0;
    glGenTextures(1, &colour);
    glGenTextures(1, &normal);
    // The companion map is keyed by the GL name of the colour texture. The textures need no image,
    // since only names and bindings are compared.
    textureCompanions.normalMaps[colour] = normal;
    effect.bindMaterial(colour);
    // None of these queries can properly answer -1, so a query that fails and writes nothing shows
    // up in the checks.
    GLint hasNormal = -1, bound = -1, active = -1;
    glGetUniformiv(effect.program, effect.locations.hasNormalMap, &hasNormal);
    // GL_TEXTURE_BINDING_2D answers for the active unit only, so unit 14 is selected before
    // asking.
    glActiveTexture(GL_TEXTURE14);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(hasNormal, 1);
    EXPECT_EQ(static_cast<GLuint>(bound), normal);
    EXPECT_EQ(active, GL_TEXTURE0);
    EXPECT_EQ(effect.previousTexture, colour);

    effect.bindMaterial(colour + 1000);  // no companion
    glGetUniformiv(effect.program, effect.locations.hasNormalMap, &hasNormal);
    glActiveTexture(GL_TEXTURE14);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(hasNormal, 0);
    // The normal map of the previous material must be taken off unit 14, not merely ignored
    // because the uniform is 0.
    EXPECT_EQ(bound, 0);

    // During the depth pass nothing is bound.
    shadow.state = ShadowMapState::DepthPass;
    effect.bindMaterial(colour);
    // The texture recorded is still the one from the call before, which shows that the depth pass
    // call left without changing the effect's state.
    EXPECT_EQ(effect.previousTexture, colour + 1000);
    shadow.state = ShadowMapState::Idle;

    // Toggling off deletes the program; toggling on builds a new one.
    const GLuint old = effect.program;
    // While a program is in use its deletion is put off and glIsProgram stays true, so it is
    // unbound before the toggle.
    glUseProgram(0);
    effect.toggle();
    EXPECT_EQ(effect.program, 0u);
    EXPECT_EQ(glIsProgram(old), GL_FALSE);
    effect.toggle();
    // The driver may hand out the old number again, so the new program is only required to be
    // non-zero.
    EXPECT_NE(effect.program, 0u);
    // GL reuses deleted texture names. An entry left in this global map would give a later texture
    // a normal map that is not its own.
    textureCompanions.normalMaps.erase(colour);
    glDeleteTextures(1, &colour);
    glDeleteTextures(1, &normal);
}

// "currentlyShadowed" tells the shader whether the battle casts shadows (its
// shadow option and a sun or moon that casts them), not whether the shadow
// map could make its targets: at night, or with the option off, the shader
// must not darken what the depth map happens to hold.
TEST_F(ShaderBuild, TheShadowedUniformFollowsTheBattlesShadowsNotTheTargets) {
    lights.count = 2;
    BumpMapEffect effect;
    ASSERT_NE(effect.program, 0u);
    // A location of -1 means the linked program has no such active uniform, and the queries below
    // would then read nothing.
    ASSERT_GE(effect.locations.currentlyShadowed, 0);
    glUseProgram(effect.program);
    const uint64_t savedCounter = viewDrawCounter;
    // All four pairings are tried, and the expected value follows the second column alone: targets
    // 1 with shadows 0 must send 0, and targets 0 with shadows 1 must send 1.
    struct Case {
        uint8_t targets, battleShadows;
    } cases[] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "targets " << int(c.targets) << " shadows " << int(c.battleShadows));
        shadow.active = c.targets;
        viewState.shadowsOn = c.battleShadows;
        GLint sent = -1;
        ++viewDrawCounter;
        effect.apply();
        glGetUniformiv(effect.program, effect.locations.currentlyShadowed, &sent);
        EXPECT_EQ(sent, c.battleShadows) << "apply";
        // Neither answer can be 7, so bindMaterial has to write the uniform itself. Without this,
        // the value left by apply would let the next check pass.
        glUniform1i(effect.locations.currentlyShadowed, 7);
        effect.bindMaterial(0);
        glGetUniformiv(effect.program, effect.locations.currentlyShadowed, &sent);
        EXPECT_EQ(sent, c.battleShadows) << "bindMaterial";
    }
    shadow.active = 0;
    glUseProgram(0);
    viewDrawCounter = savedCounter;
}
