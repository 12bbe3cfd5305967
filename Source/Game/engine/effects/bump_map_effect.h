#pragma once
// Per-pixel lighting of the battle's models: every active light of the scene,
// an optional normal map per texture (the texture cache's companions) and the
// shadow map read inside the shader. The sources are specialised for the
// number of lights and the driver's vendor before they are compiled, and the
// program is rebuilt once when more lights become active than it was built for.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/effects/shader_effect.h"

// The values the sources are specialised with.
struct BumpMapSpecialisation {
    bool atiLoopHeaders = false;  // keep the light loops as loops (vendor ATI)
    int32_t unrollLights = 0;     // lights the loops are unrolled for
    int32_t numLights = 0;        // __NUM_LIGHTS__
    int32_t useGpu4 = 0;          // __USE_GPU4__
    int32_t shadowQuality = 1;    // __SHADOW_QUALITY__
    int32_t perFragmentLights = 0;  // __PER_FRAGMENT_LIGHT_CALCS__
};
struct GraphicsCaps;
BumpMapSpecialisation bumpMapSpecialisation(const GraphicsCaps& caps, int32_t activeLights);
// Applies the specialisation steps in their fixed order.
void specialiseBumpMapSources(const BumpMapSpecialisation& s, std::string& vertexSource,
                              std::string& fragmentSource);

class BumpMapEffect : public ShaderEffect {
public:
    // Builds the program when the driver offers both shader kinds.
    BumpMapEffect();
    ~BumpMapEffect() override;

    void init(const std::string& vertexFile, const std::string& fragmentFile) override;
    // The apply step: per-frame and per-pass uniforms. The caller has made the
    // program current.
    void draw() override { apply(); }
    void apply();
    // Per-material uniforms and the texture's normal map on unit 14.
    void bindMaterial(uint32_t textureId);
    void clearNormalMap();
    void resetState();
    // Off when on (the program and its shaders are deleted); built again when off.
    void toggle();

    uint8_t normalMapping = 1;
    float ersatzRadiosity = 0.0f;
    struct Locations {
        int32_t numTextureUnits = -1, normalMap = -1, colorMap = -1, textureWidth = -1, textureHeight = -1,
                currentlyShadowed = -1, hasNormalMap = -1, numActiveLights = -1, ersatzRadiosity = -1,
                hasSpecularMap = -1, specularMap = -1, shouldBeNormalMapped = -1, shouldUseFog = -1,
                modelMatrix = -1, shadowMap = -1, shadowMatrix = -1;
    } locations;
    int32_t textureUnitCount = 1;
    int32_t tangentLocation = -1;
    uint32_t currentTexture = 0, currentNormalMap = 0, currentSpecularMap = 0;
    uint32_t previousTexture = 0, previousNormalMap = 0, previousSpecularMap = 0;
    float lightProjection[16] = {};   // L, the light's projection x view
    float cameraProjection[16] = {};  // P, back from the camera's eye space to the world
    float shadowTextureMatrix[16] = {};
    uint64_t frameStamp = 0;
    int32_t compiledLightCount = 0;
    // Builds made (successful or not), for the rebuild-once behaviour.
    uint32_t buildCount = 0;
};

// The process-wide effect, made with the first texture the loader loads.
extern std::unique_ptr<BumpMapEffect> bumpMapEffect;
// Makes it (and makes it the shared effect of the passes) when there is none yet.
void ensureBumpMapEffect();

// Number of lights active in the scene (0 without scene lights).
int32_t activeSceneLights();

// Scale by 0.5 and translate by 0.5 in x, y and z (clip space to texture space).
extern const float shadowBiasMatrix[16];
