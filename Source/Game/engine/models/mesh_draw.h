#pragma once
// One indexed triangle mesh drawn in a single call: the texture bound, the
// position, normal and texture-coordinate arrays set, the 16-bit indices drawn.
#include <cstdint>

class TextureRef;

struct MeshDrawDesc {
    uint32_t maxIndex = 0;  // the highest vertex index used
    uint32_t indexCount = 0;
    const uint16_t* indices = nullptr;
    const float* positions = nullptr;  // three per vertex
    const float* normals = nullptr;    // three per vertex, may be null
    const float* texCoords = nullptr;  // two per vertex, may be null
    const TextureRef* texture = nullptr;
    float opacity = 1.0f;      // below 1 the mesh is blended over what lies under it
    int32_t lightingPass = 0;  // 0 plain, 1 and 2 the passes of the additive lighting
};

// Pass 1 draws with the lights dimmed as in shadow; pass 2, called inside the
// shadow map's additive pass, adds the lit part weighted by the texture's
// alpha. The lights and the blending are as before afterwards.
void drawMeshArrays(const MeshDrawDesc& desc);
