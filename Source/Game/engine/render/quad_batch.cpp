/*
 * Draws small textured faces one by one from arrays inside the shared quadBatch, which therefore
 * have to stay bound from beginQuadBatch to endQuadBatch. Changes of alpha or specular are
 * recorded and marked pending; the next face that survives rejection applies them, so several
 * changes in a row cost one application. A face within the distance of a ready shadow map is drawn
 * twice, first dimmed and then with the remaining light. endQuadBatch undoes the material's
 * switches and brings the matrix back.
 */
#include "engine/render/quad_batch.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "engine/world/camera.h"
#include "engine/images/image.h"
#include "engine/render/light_state.h"
#include "engine/render/render_state.h"
#include "engine/render/shadow_map.h"
#include "engine/world/view_state.h"

QuadBatchState quadBatch;

namespace {

// cos 50 degrees: only faces turned well away are rejected.
constexpr float kRejectCos = 0.6428f;

bool lightingApplied() { return viewState.lights && viewState.lights->applied; }
bool blendPassRunning() { return viewState.shadowMap && viewState.shadowMap->additivePassActive; }

// Mode 0 needs no switches, other modes use the alpha test, and 2 also blends, except in the
// shadow depth pass.
void enableForMode(int32_t mode) {
    if (mode != 0) setAlphaTest(true);
    if (mode == 2 && !shadowDepthPassRunning()) glCalls.enable(GL_BLEND);
}

// Reverses what the last material application switched on.
void undoAppliedMaterial() {
    QuadBatchState& b = quadBatch;
    // A pending material means that nothing applied is left to undo.
    if (b.materialPending) return;
    if (!lightingApplied()) glCalls.color4f(1.0f, 1.0f, 1.0f, 1.0f);
    if (b.appliedAlphaMode != 0 && !blendPassRunning()) {
        setAlphaTest(false);
        if (b.appliedAlphaMode == 2 && !shadowDepthPassRunning()) glCalls.disable(GL_BLEND);
    }
}

void applyPendingMaterial() {
    QuadBatchState& b = quadBatch;
    if (!b.materialPending) return;
    const int32_t m = static_cast<int32_t>(b.material.apply(1.0f));
    enableForMode(m);
    b.appliedAlphaMode = m;
    b.materialPending = 0;
}

struct FacePlan {
    bool draw = true;
    bool shadowed = false;
    Vec3 normal;
};

// Normal, rejection and the shadowed flag of one face; false when rejected.
bool prepareBatchedFace(const Vec3& p0, const Vec3& p1, const Vec3& p2, FacePlan& plan) {
    QuadBatchState& b = quadBatch;
    if (!b.noNormals) {
        // Both forms cross two edges of the face; reversed winding flips the result. For corners
        // (0,0,0), (1,0,0), (1,1,0) the normal is (0,0,1), or (0,0,-1) when reversed.
        const Vec3 a = b.reverseWinding ? p2 - p1 : p0 - p1;
        const Vec3 c = b.reverseWinding ? p1 - p0 : p1 - p2;
        plan.normal = a.cross(c).normalizedClamped();
        const int cull = refreshCullModeCache();
        if (cull != 0 && viewState.camera) {
            // d nears 1 for a face seen from behind. It is measured against the camera's forward
            // axis, not the line to the face, so the limit has to leave room for faces near the
            // edge of the view.
            const float d = viewState.camera->forward.normalizedClamped().dot(plan.normal);
            const bool k = b.reverseWinding ? cull == 2 : cull == 1;
            if ((k && d > kRejectCos) || (!k && d <= kRejectCos)) {
                ++b.facesRejected;
                return false;
            }
        }
    }
    plan.draw = true;
    const ShadowMap* sm = viewState.shadowMap;
    if (sm && sm->state == ShadowMapState::Ready && viewState.camera) {
        // The first corner stands for the whole face; comparing squares avoids a square root.
        plan.shadowed = (p0 - viewState.camera->position).lengthSquared() <= sm->shadowDistanceSq;
        if (plan.shadowed && viewState.lights) viewState.lights->dimForShadow();
    }
    // Comes after the rejection, so a rejected face leaves the material pending for the next one.
    applyPendingMaterial();
    return true;
}

void drawFace(GLenum mode, int count, const FacePlan& plan) {
    QuadBatchState& b = quadBatch;
    if (plan.draw) {
        glCalls.drawArrays(mode, 0, count);
        ++b.facesDrawn;
    }
    if (!plan.shadowed) return;
    ShadowMap* sm = viewState.shadowMap;
    // Saved so that the face leaves the alpha test as it found it, whatever the blend setup does
    // to it.
    const bool alphaWasOn = glStateCache.alphaTestOn != 0;
    sm->beginShadowBlend();
    if (viewState.lights) viewState.lights->litPassLights();
    const bool depthWrites = glStateCache.depthWriteOn != 0;
    // The first pass has already written this face's depth if writing was on.
    if (depthWrites) setDepthWrite(false);
    glCalls.drawArrays(mode, 0, count);
    ++b.facesDrawn;
    if (depthWrites) setDepthWrite(true);
    if (viewState.lights) viewState.lights->restoreAfterShadow();
    sm->endShadowBlend();
    setAlphaTest(alphaWasOn);
}

// v holds three or four vertices, four being the size of the batch's arrays. The normal comes from
// the first three, so a quad should be flat.
void drawBatchedFace(const BatchVertex* v, int count, GLenum mode) {
    FacePlan plan;
    if (!prepareBatchedFace(v[0].position, v[1].position, v[2].position, plan)) return;
    QuadBatchState& b = quadBatch;
    if (!b.noNormals) glCalls.normal3f(plan.normal.x, plan.normal.y, plan.normal.z);
    for (int i = 0; i < count; ++i) {
        b.positions[i][0] = v[i].position.x;
        b.positions[i][1] = v[i].position.y;
        b.positions[i][2] = v[i].position.z;
        b.texCoords[i][0] = v[i].u;
        b.texCoords[i][1] = v[i].v;
    }
    drawFace(mode, count, plan);
}

}  // namespace

// Saves the modelview and copies it as the base for later placements. It also sets noNormals and
// reverseWinding afresh, so callers choose those two after this call.
void beginQuadBatch() {
    QuadBatchState& b = quadBatch;
    glCalls.pushMatrix();
    glCalls.vertexPointer(3, GL_FLOAT, 0, b.positions);
    glCalls.texCoordPointer(2, GL_FLOAT, 0, b.texCoords);
    if (lightingApplied()) {
        b.noNormals = 0;
        glCalls.disableClientState(GL_NORMAL_ARRAY);  // each face sends one normal
    } else {
        b.noNormals = 1;
    }
    float m[16];
    glCalls.getFloatv(GL_MODELVIEW_MATRIX, m);
    b.baseMatrix.fromGl(m);
    b.material.alpha = 1.0f;
    b.material.specular[0] = b.material.specular[1] = b.material.specular[2] = 0.0f;
    b.materialPending = 1;
    b.reverseWinding = 0;
    b.textureAlphaTest = 0;
}

void endQuadBatch() {
    QuadBatchState& b = quadBatch;
    undoAppliedMaterial();
    if (b.textureAlphaTest) setAlphaTest(false);
    b.textureAlphaTest = 0;
    glCalls.popMatrix();
    // Looks at the lights as they are now, so lighting has to be in the same state as at
    // beginQuadBatch.
    if (lightingApplied()) glCalls.enableClientState(GL_NORMAL_ARRAY);
}

void setQuadBatchNoNormals(bool on) { quadBatch.noNormals = on ? 1 : 0; }
void setQuadBatchReverseWinding(bool on) { quadBatch.reverseWinding = on ? 1 : 0; }

// Starts again from the base each time, so placements replace one another instead of adding up.
void setQuadBatchMatrix(const Matrix4x3& placement) {
    float base[16], local[16];
    quadBatch.baseMatrix.toGl(base);
    placement.toGl(local);
    glCalls.loadMatrixf(base);
    glCalls.multMatrixf(local);
}

void bindQuadBatchTexture(const TextureRef& texture, bool allowAlphaTest) {
    glCalls.bindTexture(GL_TEXTURE_2D, texture.texture);
    if (texture.alphaMode == 1 && allowAlphaTest) {
        setAlphaTest(true);
        quadBatch.textureAlphaTest = 1;
    }
}

void setQuadBatchMaterialTexture(const TextureRef& texture, bool forceBlend, float alpha) {
    QuadBatchState& b = quadBatch;
    b.materialPending = 0;
    b.material.alpha = alpha;
    const int32_t m = static_cast<int32_t>(b.material.apply(1.0f));
    glCalls.bindTexture(GL_TEXTURE_2D, texture.texture);
    // The stronger demand wins: material mode 1 with texture mode 2 gives 2.
    int32_t mode = forceBlend ? 2 : std::max(m, static_cast<int32_t>(texture.alphaMode));
    enableForMode(mode);
    b.appliedAlphaMode = mode;
}

void setQuadBatchAlpha(float alpha) {
    QuadBatchState& b = quadBatch;
    if (alpha == b.material.alpha) return;
    // Has to come before materialPending is set, since undoAppliedMaterial returns at once for a
    // pending material.
    undoAppliedMaterial();
    b.material.alpha = alpha;
    b.materialPending = 1;
}

// Applies at once and leaves materialPending and the recorded alpha mode as they are.
void setQuadBatchAlphaNow(float alpha) {
    QuadBatchState& b = quadBatch;
    b.material.alpha = alpha;
    b.material.apply(1.0f);
}

void setQuadBatchSpecular(float grey) {
    QuadBatchState& b = quadBatch;
    if (b.material.specular[0] == grey && b.material.specular[1] == grey && b.material.specular[2] == grey) return;
    undoAppliedMaterial();
    b.material.specular[0] = b.material.specular[1] = b.material.specular[2] = grey;
    b.materialPending = 1;
}

void drawBatchedQuad(const BatchVertex& q0, const BatchVertex& q1, const BatchVertex& q2, const BatchVertex& q3) {
    const BatchVertex v[4] = {q0, q1, q2, q3};
    drawBatchedFace(v, 4, GL_QUADS);
}

void drawBatchedTriangle(const BatchVertex& t0, const BatchVertex& t1, const BatchVertex& t2) {
    const BatchVertex v[3] = {t0, t1, t2};
    drawBatchedFace(v, 3, GL_TRIANGLES);
}
