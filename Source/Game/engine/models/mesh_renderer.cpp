/*
 * Draws model meshes from filled-in records and keeps OpenGL state consistent around each draw.
 * textureSetup applies the material, binds the texture and returns the alpha mode; inCurrentPass
 * uses that mode to decide whether the mesh belongs to the pass under way; restoreState then
 * undoes what the mode switched on. Geometry comes from client arrays or from a display list
 * compiled on first use. The shadow map, lights and camera are read from the shared viewState, and
 * a missing one is allowed for.
 */
#include "engine/models/mesh_renderer.h"

#include <GL/glew.h>

#include <algorithm>

#include "engine/effects/bump_map_effect.h"
#include "engine/world/camera.h"
#include "engine/images/image.h"
#include "engine/render/light_state.h"
#include "engine/models/material.h"
#include "engine/models/model_node.h"
#include "engine/render/render_state.h"
#include "engine/render/shadow_map.h"
#include "engine/world/view_state.h"

// Kept between calls: a mode 2 draw reuses the alpha mode that the mode 1 draw before it worked
// out.
int32_t meshAlphaMode = 0;
int32_t batchAlphaMode = 0;
uint8_t meshDrawnFlag = 0;
int32_t meshIndexChunk = 3000;
uint8_t transparentPassActive = 0;

int32_t shadowMapState() {
    const ShadowMap* sm = viewState.shadowMap;
    if (!sm || !sm->active) return 0;
    switch (sm->renderMode) {
        case RenderMode::ShadowPass: return 1;
        case RenderMode::AdditiveLighting: return 2;
        default: return 0;
    }
}

// The shadow map owns the real range; without one, objects within this squared
// distance count as shadowed.
float shadowDistanceSqValue = 150.0f * 150.0f;
float shadowDistanceSq() {
    return viewState.shadowMap ? viewState.shadowMap->shadowDistanceSq : shadowDistanceSqValue;
}

Vec3 shadowCameraPosition() { return viewState.camera ? viewState.camera->position : Vec3(0, 0, 0); }

// The chunk is cut to whole triangles, so no triangle is split between calls: count 12 with chunk
// 7 gives (0, 6) and (6, 6). A chunk of 0 or less asks for one piece, and 1 or 2 becomes 3. The
// loop stops while indices remain, so the last call is not empty.
void forEachIndexChunk(int32_t count, int32_t chunk, const std::function<void(int32_t, int32_t)>& draw) {
    if (count <= 0) return;
    if (chunk <= 0) chunk = count;
    chunk -= chunk % 3;
    if (chunk <= 0) chunk = 3;
    int32_t offset = 0;
    while (count - offset > chunk) {
        draw(offset, chunk);
        offset += chunk;
    }
    draw(offset, count - offset);
}

namespace {

LightState* sceneLights() { return viewState.lights; }

// Every chunk passes the same low and high, so that range must cover the vertices of the whole
// list.
void drawElements(const uint16_t* indices, int32_t count, uint32_t low, uint32_t high) {
    forEachIndexChunk(count, meshIndexChunk, [&](int32_t offset, int32_t n) {
        glCalls.drawRangeElements(GL_TRIANGLES, low, high, n, GL_UNSIGNED_SHORT, indices + offset);
    });
}

void setArrays(const float* positions, const float* texCoords, const void* normals, bool shortNormals) {
    glCalls.vertexPointer(3, GL_FLOAT, 0, positions);
    glCalls.texCoordPointer(2, GL_FLOAT, 0, texCoords);
    if (normals) glCalls.normalPointer(shortNormals ? GL_SHORT : GL_FLOAT, 0, normals);
}

int32_t textureSetup(const TextureRef* texture, const MaterialState* material, float alpha, bool noAlphaTest) {
    int32_t a = 0;
    if (material) a = int32_t(material->apply(alpha));
    glCalls.bindTexture(GL_TEXTURE_2D, texture ? texture->texture : 0);
    // Any texture alpha counts as 1 here, even alphaMode 2. Blending therefore comes from the
    // material's opacity alone, unlike SizedTexture::draw.
    const int32_t kind = texture && texture->alphaMode != 0 ? 1 : 0;
    a = std::max(a, kind);
    if (a > 0) {
        setAlphaTest(true);
        if (a == 2 && shadowMapState() != 1) glCalls.enable(GL_BLEND);
        if (noAlphaTest) setAlphaTest(false);
    }
    return a;
}

// The bump-mapping shader's per-material uniforms (fog, shadows, light count,
// normal map) for the texture about to be drawn; without this a model would
// be lit with whatever the last obstacle draw left in them. Only while its
// program is the current one: uniforms cannot be sent to another.
bool bumpMapping() { return bumpMapEffect && bumpMapEffect->inUse; }

void bindBumpMaterial(const TextureRef* texture) {
    if (bumpMapping()) bumpMapEffect->bindMaterial(texture ? texture->texture : 0);
}

void clearBumpNormalMap() {
    if (bumpMapping()) bumpMapEffect->clearNormalMap();
}

// Without passSplit a mesh draws in whichever pass is running, and the depth pass takes them all.
// Otherwise mode 2 waits for the transparent pass, and modes 0 and 1 draw outside it.
bool inCurrentPass(uint32_t passSplit, int32_t a) {
    if (!passSplit || shadowMapState() == 1) return true;
    return (transparentPassActive != 0) == (a == 2);
}

void restoreState(int32_t a) {
    LightState* lights = sceneLights();
    if (!lights || !lights->applied) glCalls.color4f(1, 1, 1, 1);
    const ShadowMap* sm = viewState.shadowMap;
    const bool blendPass = sm && sm->additivePassActive;
    // While the additive pass is active its blending must outlive this mesh, so neither the test
    // nor blending is switched off.
    if (a > 0 && !blendPass) {
        setAlphaTest(false);
        if (a == 2 && shadowMapState() != 1) glCalls.disable(GL_BLEND);
    }
}

}  // namespace

bool shadowedAt(const Vec3& p) {
    if (shadowMapState() != 2) return false;
    const Vec3 d = p - shadowCameraPosition();
    // Both sides are squared, which saves the root: the default range of 150 units is compared as
    // 22500.
    return d.dot(d) <= shadowDistanceSq();
}

void drawShadowSecondPass(const std::function<void()>& draw) {
    ShadowMap* sm = viewState.shadowMap;
    LightState* lights = sceneLights();
    if (sm) sm->beginAdditivePass();
    if (lights) lights->litPassLights();
    const bool depthWasOn = glStateCache.depthWriteOn != 0;
    if (depthWasOn) setDepthWrite(false);
    draw();
    // The state is read again because draw may itself have changed depth writing.
    if ((glStateCache.depthWriteOn != 0) != depthWasOn) setDepthWrite(depthWasOn);
    if (lights) lights->restoreAfterShadow();
    if (sm) sm->endAdditivePass();
}

// A shadowed mesh is drawn by two calls. Mode 1 sets the state up and returns without restoring
// it, even when the mesh is not for this pass; mode 2 skips the setup, draws again and restores. A
// mode 1 call therefore needs its mode 2 call before any other mesh is drawn.
void drawMeshRecord(const MeshDrawRecord& r) {
    if (r.mode != 2) meshAlphaMode = textureSetup(r.texture, r.material, r.alpha, r.noAlphaTest);
    if (!inCurrentPass(r.passSplit, meshAlphaMode)) {
        if (r.mode == 1) return;
        restoreState(meshAlphaMode);
        return;
    }
    meshDrawnFlag = 1;
    const uint32_t* slot = r.displayListSlot;
    if (!slot) {
        setArrays(r.positions, r.texCoords, r.normals, r.shortNormals);
        bindBumpMaterial(r.texture);
        drawElements(r.indices, r.indexCount, 0, r.maxVertex);
    } else if (*slot != 0) {
        bindBumpMaterial(r.texture);
        glCalls.callList(*slot);
    } else {
        setArrays(r.positions, r.texCoords, r.normals, r.shortNormals);
        bindBumpMaterial(r.texture);
        if (shadowMapState() == 1) {
            drawElements(r.indices, r.indexCount, 0, r.maxVertex);
        } else {
            const uint32_t list = glCalls.genLists(1);
            *r.displayListSlot = list;
            // Compiling copies the array contents into the list, so later changes to the vertices
            // or indices do not show. GL_COMPILE records without drawing, hence the callList after
            // it. In the depth pass nothing is compiled and the slot stays 0.
            glCalls.newList(list, GL_COMPILE);
            drawElements(r.indices, r.indexCount, 0, r.maxVertex);
            glCalls.endList();
            glCalls.callList(list);
        }
    }
    clearBumpNormalMap();
    if (r.mode == 1) return;
    restoreState(meshAlphaMode);
}

void drawMeshRecordBatch(const std::vector<MeshDrawRecord>& records) {
    if (records.empty()) return;
    const MeshDrawRecord& first = records.front();
    // The first record's texture, material, alpha, pass and list slot serve the whole batch, so
    // all records must share them; placement, scroll and test point may differ.
    batchAlphaMode = textureSetup(first.texture, first.material, first.alpha, first.noAlphaTest);
    if (inCurrentPass(first.passSplit, batchAlphaMode)) {
        uint32_t* slot = first.displayListSlot;
        if (slot && *slot == 0 && shadowMapState() == 1) slot = nullptr;
        for (const MeshDrawRecord& r : records) {
            // Once the first record has compiled the list, the slot is no longer 0 and the
            // remaining records need no arrays.
            if (!slot || *slot == 0) setArrays(r.positions, r.texCoords, r.normals, r.shortNormals);
            if (r.normalMapping) bindBumpMaterial(r.texture);
            glCalls.pushMatrix();
            multiplyMatrix(r.placement);
            const bool scrolled = r.scrollU != 0.0f || r.scrollV != 0.0f;
            if (scrolled) {
                glCalls.matrixMode(GL_TEXTURE);
                // The translation builds on the current texture matrix, and loadIdentity clears it
                // after the draw so that the next record does not inherit the scroll.
                glCalls.translatef(r.scrollU, r.scrollV, 0.0f);
                glCalls.matrixMode(GL_MODELVIEW);
            }
            const bool shadowed = shadowedAt(r.testPoint);
            LightState* lights = sceneLights();
            if (shadowed && lights) lights->dimForShadow();
            if (slot && *slot == 0) {
                *slot = glCalls.genLists(1);
                glCalls.newList(*slot, GL_COMPILE);
                drawElements(r.indices, r.indexCount, 0, r.maxVertex);
                glCalls.endList();
            }
            auto draw = [&] {
                if (slot)
                    glCalls.callList(*slot);
                else
                    drawElements(r.indices, r.indexCount, 0, r.maxVertex);
            };
            draw();
            if (shadowed) drawShadowSecondPass(draw);
            if (scrolled) {
                glCalls.matrixMode(GL_TEXTURE);
                glCalls.loadIdentity();
                glCalls.matrixMode(GL_MODELVIEW);
            }
            glCalls.popMatrix();
            if (r.normalMapping) clearBumpNormalMap();
        }
    }
    // Runs even when the batch was not for this pass, because textureSetup has already changed the
    // state.
    restoreState(batchAlphaMode);
}

void drawSkinnedMeshGroups(const SkinnedDrawRecord& r) {
    setArrays(r.positions, r.texCoords, r.normals, false);
    const uint16_t* p = r.indices;
    const size_t slots = r.textures ? r.textures->size() : 0;
    for (size_t i = 0; r.groups && i < r.groups->size(); ++i) {
        const SkinMaterialGroup& g = (*r.groups)[i];
        // With fewer textures than groups the last one is reused: two textures and four groups
        // give 0, 1, 1, 1.
        const TextureRef* texture = slots ? &(*r.textures)[std::min(i, slots - 1)] : nullptr;
        const int32_t a = textureSetup(texture, &g.material, r.alpha, false);
        if (inCurrentPass(r.passSplit, a)) {
            bindBumpMaterial(texture);
            drawElements(p, int32_t(g.triangleCount * 3), g.lowVertex, g.highVertex);
            clearBumpNormalMap();
        }
        restoreState(a);
        // The groups lie one after another in a single index list, so a group that is not drawn
        // must still be stepped over.
        p += size_t(g.triangleCount) * 3;
    }
}
