#include "engine/effects/decal.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>

#include "core/math/geometry.h"
#include "engine/render/graphics_caps.h"
#include "engine/render/light_state.h"
#include "engine/models/material.h"
#include "engine/render/render_state.h"
#include "engine/render/shadow_map.h"
#include "engine/world/view_state.h"

void makeDecalBox(OrientedBox& box, const Vec3& position, const Vec3& direction, const Vec3* up, float width,
                  float height, float depth) {
    Vec3 forward = (-direction).normalizedClamped();
    Vec3 u, side;
    if (up) {
        u = up->normalizedClamped();
        orthonormalizeFrameClamped(forward, u, &side);
    } else {
        // Decals without an up direction come out randomly turned.
        u.setRandomPerpendicular(forward);
        side = forward.cross(u);
    }
    box.set(position, side, u, forward, width, height, std::max(width, height) * depth);
}

bool appendDecalPolygon(const DecalPolygon& polygon, DecalBuilder& builder) {
    const int32_t n = polygon.vertexCount;
    if (n < 3 || n > DecalPolygon::kMaxCorners) return false;
    uint16_t corner[DecalPolygon::kMaxCorners];
    int32_t found[DecalPolygon::kMaxCorners];
    uint32_t fresh = 0;
    const uint32_t existing = builder.vertexCount();
    for (int32_t i = 0; i < n; ++i) {
        found[i] = -1;
        for (uint32_t v = 0; v < existing && found[i] < 0; ++v)
            if (std::memcmp(&builder.positions[3 * v], polygon.positions[i], sizeof(float) * 3) == 0 &&
                std::memcmp(&builder.normals[3 * v], polygon.normals[i], sizeof(float) * 3) == 0)
                found[i] = static_cast<int32_t>(v);
        if (found[i] < 0) ++fresh;
    }
    // Corners of one polygon are never welded to each other (a clipped
    // polygon has distinct corners), so fresh is what the polygon adds.
    if (existing + fresh > DecalBuilder::kMaxVertices) return false;
    for (int32_t i = 0; i < n; ++i) {
        if (found[i] >= 0) {
            corner[i] = static_cast<uint16_t>(found[i]);
            continue;
        }
        corner[i] = static_cast<uint16_t>(builder.floatCount / 3);
        builder.positions.insert(builder.positions.end(), polygon.positions[i], polygon.positions[i] + 3);
        builder.normals.insert(builder.normals.end(), polygon.normals[i], polygon.normals[i] + 3);
        builder.texCoords.insert(builder.texCoords.end(), polygon.texCoords[i], polygon.texCoords[i] + 2);
        builder.floatCount += 3;
    }
    for (int32_t k = 1; k + 1 < n; ++k) {
        builder.indices.push_back(corner[0]);
        builder.indices.push_back(corner[k]);
        builder.indices.push_back(corner[k + 1]);
    }
    builder.indexCount += static_cast<uint32_t>(3 * (n - 2));
    return true;
}

bool appendClippedTriangle(const OrientedBox& box, ClipPolygon& poly, DecalBuilder& builder) {
    if (!box.clipTriangle(poly) || poly.count < 3) return false;
    DecalPolygon dp;
    dp.vertexCount = std::min<int32_t>(poly.count, DecalPolygon::kMaxCorners);
    for (int32_t c = 0; c < dp.vertexCount; ++c) {
        for (int a = 0; a < 3; ++a) {
            dp.positions[c][a] = poly.positions[c][a];
            dp.normals[c][a] = poly.attributes[c][a];
        }
        dp.texCoords[c][0] = poly.uv[c][0];
        dp.texCoords[c][1] = poly.uv[c][1];
    }
    return appendDecalPolygon(dp, builder);
}

namespace {

template <typename T>
std::unique_ptr<T[]> copyOf(const std::vector<T>& v, size_t count) {
    auto out = std::make_unique<T[]>(count);
    std::copy(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(count, v.size())), out.get());
    return out;
}

}  // namespace

DecalMesh::DecalMesh(const DecalBuilder& builder)
    : indexCount(std::min<uint32_t>(builder.indexCount, static_cast<uint32_t>(builder.indices.size()))),
      vertexCount(builder.floatCount / 3),
      appearTime(builder.appearTime) {
    indices = copyOf(builder.indices, indexCount);
    positions = copyOf(builder.positions, size_t(vertexCount) * 3);
    normals = copyOf(builder.normals, size_t(vertexCount) * 3);
    texCoords = copyOf(builder.texCoords, size_t(vertexCount) * 2);
}

DecalMesh::~DecalMesh() { texture.release(); }

void DecalMesh::setTexture(const std::string& name, uint32_t mipMode) { texture.load(name, mipMode, 2, 2, false, 0.0f); }

void DecalMesh::remapTexCoords(float uMin, float vMin, float uMax, float vMax) {
    if (uMin == 0.0f && vMin == 0.0f && uMax == 1.0f && vMax == 1.0f) return;
    for (uint32_t i = 0; i < vertexCount; ++i) {
        float* uv = &texCoords[2 * i];
        uv[0] = uMin + uv[0] * (uMax - uMin);
        uv[1] = vMin + uv[1] * (vMax - vMin);
    }
}

MeshDrawDesc DecalMesh::drawDesc() const {
    MeshDrawDesc d;
    d.maxIndex = vertexCount ? vertexCount - 1 : 0;
    d.indexCount = indexCount;
    d.indices = indices.get();
    d.positions = positions.get();
    d.normals = normals.get();
    d.texCoords = texCoords.get();
    d.texture = &texture;
    d.opacity = 1.0f;
    return d;
}

bool DecalMesh::visibleAt(uint32_t now) const { return appearTime == 0 || now >= appearTime; }

void DecalMesh::draw() {
    if (!visibleAt(gameTimeNow()) || currentRenderMode() == RenderMode::ShadowPass) return;
    polygonOffsetLevel -= 1;
    applyPolygonOffset();
    const bool depthWrites = glStateCache.depthWriteOn != 0;
    if (depthWrites) setDepthWrite(false);
    const RenderMode mode = currentRenderMode();
    ShadowMap* shadow = viewState.shadowMap;
    MeshDrawDesc desc = drawDesc();
    if (graphicsCaps.glVendor != 2) {
        // Other vendors light the decal in one draw: the bump-mapping shader
        // reads the shadow map itself, with the lights as they are.
        MaterialState white;
        white.shininess = 0.0f;
        glCalls.color4f(1.0f, 1.0f, 1.0f, 1.0f);
        white.apply(1.0f);
        drawMeshArrays(desc);
        resetMaterial();
    } else if (shadow && shadow->active) {
        // In the shadowed pass the fixed-function path draws the decal as the
        // surface under it was drawn: once with the lights dimmed as in shadow
        // (the light state prepared by the mesh drawer for pass 1), then the
        // lit part added inside the shadow map's additive pass, which masks
        // what lies in shadow.
        desc.lightingPass = mode == RenderMode::AdditiveLighting ? 1 : 0;
        drawMeshArrays(desc);
        if (mode == RenderMode::AdditiveLighting) {
            shadow->beginAdditivePass();
            desc.lightingPass = 2;
            drawMeshArrays(desc);
            shadow->endAdditivePass();
        }
    } else {
        drawMeshArrays(desc);
    }
    if (depthWrites) setDepthWrite(true);
    polygonOffsetLevel += 1;
    applyPolygonOffset();
}

GroundDecalMesh::GroundDecalMesh(const DecalBuilder& builder, uint32_t tag_, int32_t layer, uint32_t appearTime_,
                                 uint32_t expiryTime_)
    : DecalMesh(builder), polygonOffset(-(layer + 1)), tag(tag_), expiryTime(expiryTime_) {
    appearTime = appearTime_;
    std::vector<Vec3> points;
    points.reserve(vertexCount);
    for (uint32_t i = 0; i < vertexCount; ++i)
        points.emplace_back(positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]);
    bounds.enclosePoints(points, false);
}

// The expiry compares unsigned, so an expiry of 0 never ends.
bool GroundDecalMesh::visibleAt(uint32_t now) const { return appearTime <= now && now <= expiryTime - 1; }

void GroundDecalMesh::draw() {
    if (!visibleAt(gameTimeNow())) return;
    polygonOffsetLevel = polygonOffset;
    applyPolygonOffset();
    drawMeshArrays(drawDesc());
}

namespace {

// The mesh's alpha: the colour's while lighting is off, the material's diffuse
// alpha while it is on (the material cache follows, so the next material
// applied is sent again).
void setMeshAlpha(float a) {
    if (!lightingEnabled) {
        glCalls.color4f(1.0f, 1.0f, 1.0f, a);
        return;
    }
    MaterialCache& c = materialCache;
    const float v[4] = {c.diffuse[0], c.diffuse[1], c.diffuse[2], a};
    glCalls.materialfv(GL_FRONT, GL_DIFFUSE, v);
    ++materialCallCount;
    c.alpha = a;
}

}  // namespace

void drawMeshArrays(const MeshDrawDesc& desc) {
    if (!desc.indices || !desc.positions || desc.indexCount == 0) return;
    // The passes of the additive lighting: the first draws with the lights
    // dimmed as in shadow; the second (inside the shadow map's additive pass)
    // adds the lit part, weighted by the texture's alpha so that the clear
    // texels around a mark add nothing. Each pass puts the lights back.
    LightState* lights = viewState.lights;
    const int32_t pass = desc.lightingPass;
    if (pass == 1 && lights) lights->dimForShadow();
    if (pass == 2) {
        if (lights) lights->litPassLights();
        glCalls.blendFunc(GL_SRC_ALPHA, GL_ONE);
    }
    // A faded mesh blends over what lies under it.
    const bool faded = desc.opacity < 1.0f;
    const bool blendWasOn = faded && glCalls.isEnabled(GL_BLEND);
    if (faded) {
        setMeshAlpha(std::max(desc.opacity, 0.0f));
        if (!blendWasOn) glCalls.enable(GL_BLEND);
        if (pass != 2) glCalls.blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    const bool textured = desc.texture && desc.texture->texture != 0 && desc.texCoords;
    const bool wasTextured = glStateCache.texture2DOn != 0;
    setTexture2D(textured);
    if (textured) glCalls.bindTexture(GL_TEXTURE_2D, desc.texture->texture);
    // Only the arrays this mesh has are read: another draw's pointers may be
    // stale.
    glCalls.enableClientState(GL_VERTEX_ARRAY);
    glCalls.vertexPointer(3, GL_FLOAT, 0, desc.positions);
    if (desc.normals) {
        glCalls.enableClientState(GL_NORMAL_ARRAY);
        glCalls.normalPointer(GL_FLOAT, 0, desc.normals);
    } else {
        glCalls.disableClientState(GL_NORMAL_ARRAY);
    }
    if (textured) {
        glCalls.enableClientState(GL_TEXTURE_COORD_ARRAY);
        glCalls.texCoordPointer(2, GL_FLOAT, 0, desc.texCoords);
    } else {
        glCalls.disableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glCalls.drawRangeElements(GL_TRIANGLES, 0, desc.maxIndex, static_cast<int>(desc.indexCount), GL_UNSIGNED_SHORT,
                              desc.indices);
    // Back to the state every mesh draw expects: the vertex and
    // texture-coordinate arrays on, the normal array on while the lights are
    // applied, and texturing as it was. (Leaving the arrays off made the
    // trees and the ground clutter drawn after the ground's decals vanish.)
    glCalls.enableClientState(GL_TEXTURE_COORD_ARRAY);
    if (viewState.lights && viewState.lights->applied)
        glCalls.enableClientState(GL_NORMAL_ARRAY);
    else
        glCalls.disableClientState(GL_NORMAL_ARRAY);
    setTexture2D(wasTextured);
    if (faded) {
        setMeshAlpha(1.0f);
        if (!blendWasOn) glCalls.disable(GL_BLEND);
    }
    if (pass == 2) glCalls.blendFunc(GL_ONE, GL_ONE);  // the additive pass's own factors
    // The exact undo of each pass's change (dimming touched only the lights' colours).
    if (pass == 1 && lights) lights->unblackenLights();
    if (pass == 2 && lights) lights->restoreAfterShadow();
}
