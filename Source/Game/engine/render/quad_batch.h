#pragma once
// Many small textured quads drawn one at a time through a fixed pair of
// four-vertex arrays, with one normal per face, a cheap software rejection of
// faces turned well away from the camera, and the second, additive pass that
// near faces get while the shadow map is ready. Users bracket their quads with
// beginQuadBatch and endQuadBatch; batches do not nest.
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vec3.h"
#include "engine/models/material.h"

class TextureRef;

// One vertex of a batched face.
struct BatchVertex {
    Vec3 position;
    float u = 0.0f, v = 0.0f;
};

struct QuadBatchState {
    Matrix4x3 baseMatrix;
    MaterialState material;
    float positions[4][3] = {};
    float texCoords[4][2] = {};
    uint8_t noNormals = 0;
    uint8_t materialPending = 1;
    uint8_t reverseWinding = 0;
    uint8_t textureAlphaTest = 0;
    int32_t appliedAlphaMode = 0;
    // Counts, for checks: faces sent to OpenGL (a shadowed face counts twice)
    // and faces rejected before.
    uint32_t facesDrawn = 0;
    uint32_t facesRejected = 0;
};
extern QuadBatchState quadBatch;

void beginQuadBatch();
void endQuadBatch();
void setQuadBatchNoNormals(bool on);
void setQuadBatchReverseWinding(bool on);
// Base matrix x placement in the modelview.
void setQuadBatchMatrix(const Matrix4x3& placement);
void bindQuadBatchTexture(const TextureRef& texture, bool allowAlphaTest);
void setQuadBatchMaterialTexture(const TextureRef& texture, bool forceBlend, float alpha);
void setQuadBatchAlpha(float alpha);
void setQuadBatchAlphaNow(float alpha);
void setQuadBatchSpecular(float grey);
void drawBatchedQuad(const BatchVertex& q0, const BatchVertex& q1, const BatchVertex& q2, const BatchVertex& q3);
void drawBatchedTriangle(const BatchVertex& t0, const BatchVertex& t1, const BatchVertex& t2);
