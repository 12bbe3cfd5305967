/*
 * Builds a lighting shader program fitted to the driver and the number of active lights, then
 * feeds it uniforms for each pass and material. Creating the effect runs init, which finds the
 * sources, specialises them, builds the program and looks up its uniform locations. apply then
 * sets the pass's values and, when the view draw counter has moved on, refreshes the shadow matrix
 * and rebuilds if lights were added. bindMaterial follows for each texture. Both do nothing
 * without a program or during the shadow depth pass.
 */
#include "engine/effects/bump_map_effect.h"

#include <GL/glew.h>

#include <algorithm>

#include "core/math/matrix.h"
#include "engine/render/graphics_caps.h"
#include "engine/render/light_state.h"
#include "engine/render/render_state.h"
#include "engine/render/shadow_map.h"
#include "engine/images/texture_cache.h"
#include "engine/world/view_state.h"

std::unique_ptr<BumpMapEffect> bumpMapEffect;

// Stored by columns as OpenGL expects, so the translation is in the last four values. A clip
// coordinate of -1 becomes 0 and +1 becomes 1.
const float shadowBiasMatrix[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1.0f};

namespace {

constexpr const char* kVertexFile = "bumpmapping.vert";
constexpr const char* kFragmentFile = "bumpmapping.frag";
constexpr int kNormalMapUnit = 14;

// The battle's shadows, not the shadow map's targets: targets exist whenever
// the driver can make them, also with the shadow option off or the sun down.
bool shadowsOn() { return viewState.shadowsOn != 0; }

void setInt(int32_t location, int32_t value) {
    // A location of -1 means the linked program has no such uniform, so the value is skipped.
    if (location >= 0) glCalls.uniform1i(location, value);
}

}  // namespace

int32_t activeSceneLights() { return viewState.lights ? viewState.lights->count : 0; }

BumpMapSpecialisation bumpMapSpecialisation(const GraphicsCaps& caps, int32_t activeLights) {
    BumpMapSpecialisation s;
    const bool nvidia = caps.glVendor == 1, ati = caps.glVendor == 2;
    s.atiLoopHeaders = ati;
    // The unroll count is what the scene uses now, while numLights is what the driver allows,
    // capped at 32. With 3 lights active on a driver allowing 8, these are 3 and 8.
    s.unrollLights = activeLights;
    s.numLights = std::min(32, caps.maxLights);
    // Needs a known vendor, the extension and 16384 textures together. An NVIDIA driver with all
    // of them gets 1, and shadow quality 2; with a limit of 8192 it gets 0 and quality 1, but
    // still per-fragment level 2.
    s.useGpu4 = (nvidia || ati) && caps.hasGpuShader4 && caps.maxTextureSize >= 16384 ? 1 : 0;
    s.shadowQuality = s.useGpu4 && nvidia ? 2 : 1;
    s.perFragmentLights = nvidia ? 2 : (ati ? 1 : 0);
    return s;
}

void specialiseBumpMapSources(const BumpMapSpecialisation& s, std::string& vertexSource,
                              std::string& fragmentSource) {
    // This must come before the unrolling, which would otherwise meet the original loop header.
    // The new header still contains __NUM_LIGHTS__, so that token has to be filled in afterwards.
    if (s.atiLoopHeaders) {
        replaceShaderText(kLightLoopHeader, "for (int i = 0; i < __NUM_LIGHTS__ /**/; ++i)", vertexSource,
                          fragmentSource);
    }
    specialiseShaderLoops(s.unrollLights, fragmentSource);
    specialiseShaderLoops(s.unrollLights, vertexSource);
    replaceShaderToken("__NUM_LIGHTS__", vertexSource, fragmentSource, s.numLights);
    replaceShaderToken("__USE_GPU4__", vertexSource, fragmentSource, s.useGpu4);
    replaceShaderToken("__SHADOW_QUALITY__", vertexSource, fragmentSource, s.shadowQuality);
    replaceShaderToken("__PER_FRAGMENT_LIGHT_CALCS__", vertexSource, fragmentSource, s.perFragmentLights);
}

BumpMapEffect::BumpMapEffect() {
    inUse = 0;
    if (shadersAvailable()) init(kVertexFile, kFragmentFile);
}

BumpMapEffect::~BumpMapEffect() {
    // currentShaderEffect is a plain pointer that owns nothing; clearing it here keeps the passes
    // from using a deleted effect.
    if (currentShaderEffect == this) currentShaderEffect = nullptr;
    releaseProgram();
}

void BumpMapEffect::init(const std::string& vertexFile, const std::string& fragmentFile) {
    // Counted before the early returns, so attempts that find no sources or fail to build are
    // included.
    ++buildCount;
    releaseProgram();  // a rebuild leaves no shader objects behind
    if (rendererExcludesShaders()) return;
    std::string vs, fs;
    if (!findShaderSources(vertexFile, fragmentFile, true, vs, fs)) return;
    const int32_t lights = activeSceneLights();
    compiledLightCount = std::max(lights, 2);
    specialiseBumpMapSources(bumpMapSpecialisation(graphicsCaps, lights), vs, fs);
    if (!buildProgram(vs, fs, "bumpmapping")) return;
    // Locations belong to one linked program, so each successful build has to look them all up
    // again.
    Locations& l = locations;
    l.numTextureUnits = uniformLocation("numTextureUnits");
    l.normalMap = uniformLocation("normalMap");
    l.colorMap = uniformLocation("colorMap");
    l.textureWidth = uniformLocation("textureWidth");
    l.textureHeight = uniformLocation("textureHeight");
    l.currentlyShadowed = uniformLocation("currentlyShadowed");
    l.hasNormalMap = uniformLocation("hasNormalMap");
    l.numActiveLights = uniformLocation("numActiveLights");
    l.ersatzRadiosity = uniformLocation("ersatzRadiosity");
    l.hasSpecularMap = uniformLocation("hasSpecularMap");
    l.specularMap = uniformLocation("specularMap");
    l.shouldBeNormalMapped = uniformLocation("shouldBeNormalMapped");
    l.shouldUseFog = uniformLocation("shouldUseFog");
    l.modelMatrix = uniformLocation("modelMatrix");
    l.shadowMap = uniformLocation("shadowMap");
    l.shadowMatrix = uniformLocation("shadowMatrix");
    tangentLocation = glCalls.getAttribLocation(program, "Tangent");
    frameStamp = ~uint64_t(0);  // the next apply updates
    textureUnitCount = 1;
    currentNormalMap = previousNormalMap = 0;
}

void BumpMapEffect::apply() {
    if (!program || shadowDepthPassRunning()) return;
    if (locations.ersatzRadiosity >= 0) glCalls.uniform1f(locations.ersatzRadiosity, ersatzRadiosity);
    if (!normalMapping) currentNormalMap = 0;
    if (frameStamp != viewDrawCounter) {
        // Only a rise in lights forces a rebuild: a program built for 4 lights also serves 3, and
        // is replaced when a fifth becomes active.
        if (compiledLightCount < activeSceneLights()) {
            // More lights than the loops were unrolled for: build again, once.
            glCalls.useProgram(0);
            // The program is taken out of use before init deletes it. The caller expects it to be
            // current, so the new one is made current before any further uniform is set; if the
            // build fails, apply stops here.
            inUse = 0;
            init(kVertexFile, kFragmentFile);
            if (!program) return;
            glCalls.useProgram(program);
            inUse = 1;
        }
        frameStamp = viewDrawCounter;
        float lp[16];
        // Read from right to left, the product takes a point from the camera's eye space to the
        // world, then to the light's clip space, and the bias matrix moves it to texture space.
        multiplyMatrix4(lp, lightProjection, cameraProjection);
        multiplyMatrix4(shadowTextureMatrix, shadowBiasMatrix, lp);
    }
    // The modelMatrix uniform carries the shadow texture matrix, not a model's transform.
    if (locations.modelMatrix >= 0) glCalls.uniformMatrix4fv(locations.modelMatrix, 1, GL_FALSE, shadowTextureMatrix);
    setInt(locations.numTextureUnits, textureUnitCount);
    // A sampler uniform takes a texture unit number, not a texture id, so this points at unit 1.
    setInt(locations.shadowMap, 1);
    setInt(locations.currentlyShadowed, shadowsOn() ? 1 : 0);
    setInt(locations.numActiveLights, activeSceneLights());
    // Each pass starts without a normal map; bindMaterial switches it on for textures that have
    // one.
    setInt(locations.hasNormalMap, 0);
    currentNormalMap = 0;
    textureUnitCount = 1;
    previousTexture = currentTexture;
    previousNormalMap = 0;
}

void BumpMapEffect::bindMaterial(uint32_t textureId) {
    if (!program || shadowDepthPassRunning()) return;
    currentTexture = textureId;
    auto normal = textureCompanions.normalMaps.find(textureId);
    // Zero stands for no companion map, and the branch below tests for it.
    currentNormalMap = normal == textureCompanions.normalMaps.end() ? 0 : normal->second;
    auto specular = textureCompanions.specularMaps.find(textureId);
    currentSpecularMap = specular == textureCompanions.specularMaps.end() ? 0 : specular->second;
    setInt(locations.currentlyShadowed, shadowsOn() ? 1 : 0);
    setInt(locations.shouldUseFog, glStateCache.fogEnabled);
    setInt(locations.numActiveLights, activeSceneLights());
    glCalls.activeTexture(GL_TEXTURE0 + kNormalMapUnit);
    if (normalMapping && currentNormalMap) {
        glCalls.bindTexture(GL_TEXTURE_2D, currentNormalMap);
        setInt(locations.normalMap, kNormalMapUnit);
        setInt(locations.hasNormalMap, 1);
    } else {
        currentNormalMap = 0;
        // Unbinding keeps the previous material's normal map from staying on the unit.
        glCalls.bindTexture(GL_TEXTURE_2D, 0);
        setInt(locations.normalMap, kNormalMapUnit);
        setInt(locations.hasNormalMap, 0);
    }
    setInt(locations.hasSpecularMap, 0);  // looked up, never bound
    // Unit 0 is made active again so that texture binds made after this call do not land on the
    // normal map's unit.
    glCalls.activeTexture(GL_TEXTURE0);
    previousTexture = currentTexture;
    previousSpecularMap = currentSpecularMap;
    currentNormalMap = currentSpecularMap = 0;
}

void BumpMapEffect::clearNormalMap() {
    if (!program) return;
    currentNormalMap = 0;
    // Uniform writes go to whichever program is current, so this effect's program must be in use
    // when this is called.
    setInt(locations.hasNormalMap, 0);
}

void BumpMapEffect::resetState() {
    if (!program) return;
    currentNormalMap = currentSpecularMap = 0;
    textureUnitCount = 1;
}

void BumpMapEffect::toggle() {
    // The program handle doubles as the on/off state, so no separate flag has to be kept in step.
    if (!program) {
        init(kVertexFile, kFragmentFile);
    } else {
        releaseProgram();
    }
}

void ensureBumpMapEffect() {
    // An effect whose build failed still counts as made, so later calls neither retry the build
    // nor touch currentShaderEffect.
    if (bumpMapEffect) return;
    bumpMapEffect = std::make_unique<BumpMapEffect>();
    currentShaderEffect = bumpMapEffect.get();
}
