#pragma once
// The mesh renderer: the OpenGL draws of one model mesh from a record the node
// drawing fills. It binds the texture, applies the material, chooses the alpha
// mode (0 opaque, 1 alpha-tested, 2 blended), keeps a record to the pass that
// matches its blending, draws from the arrays or from a display list compiled
// on first use, and splits long index lists into chunks.
#include <cstdint>
#include <functional>
#include <vector>

#include "core/math/matrix.h"
#include "core/math/vec3.h"

class TextureRef;
class MaterialState;
struct SkinMaterialGroup;

struct MeshDrawRecord {
    const uint16_t* indices = nullptr;
    const float* positions = nullptr;
    const float* texCoords = nullptr;
    float alpha = 1.0f;
    uint32_t passSplit = 0;
    uint32_t mode = 0;  // 0 plain, 1 first pass of a shadowed draw, 2 its shadow-mapped second pass
    int32_t indexCount = 0;
    uint32_t maxVertex = 0;
    const TextureRef* texture = nullptr;
    const MaterialState* material = nullptr;
    uint32_t* displayListSlot = nullptr;
    uint8_t shortNormals = 1;
    uint8_t noAlphaTest = 0;
    Matrix4x3 placement;
    Vec3 testPoint;
    uint8_t normalMapping = 0;
    float scrollU = 0.0f;
    float scrollV = 0.0f;
    const void* normals = nullptr;
};

struct SkinnedDrawRecord {
    const uint16_t* indices = nullptr;
    const float* positions = nullptr;
    const float* texCoords = nullptr;
    float alpha = 1.0f;
    uint32_t passSplit = 0;
    const std::vector<SkinMaterialGroup>* groups = nullptr;
    const std::vector<TextureRef>* textures = nullptr;
    const float* normals = nullptr;
};

// Process-wide renderer state.
extern int32_t meshAlphaMode;
extern int32_t batchAlphaMode;
extern uint8_t meshDrawnFlag;
// Largest number of indices one glDrawRangeElements call takes (a whole
// number of triangles).
extern int32_t meshIndexChunk;
// Raised while the scene's transparent (blended) objects are drawn.
extern uint8_t transparentPassActive;

// The shadow map as the mesh drawing sees it: 0 not in use, 1 its depth pass,
// 2 the depth map ready for the shadowed scene pass; and the squared distance
// from the camera within which objects are drawn shadowed.
int32_t shadowMapState();
float shadowDistanceSq();
// The camera position the shadow range is measured from (origin without camera).
Vec3 shadowCameraPosition();

// Whether an object at p is drawn shadowed (the depth map is ready and p lies
// within the shadow range of the camera).
bool shadowedAt(const Vec3& p);
// The shadow-mapped second pass around draw: lit-pass lights, the shadow
// map's blend, depth writes off; everything set back afterwards.
void drawShadowSecondPass(const std::function<void()>& draw);

// Calls draw(offset, count) once per chunk of at most `chunk` indices.
void forEachIndexChunk(int32_t count, int32_t chunk, const std::function<void(int32_t, int32_t)>& draw);

void drawMeshRecord(const MeshDrawRecord& r);
void drawMeshRecordBatch(const std::vector<MeshDrawRecord>& records);
void drawSkinnedMeshGroups(const SkinnedDrawRecord& r);
