#include "map/clutter/ground_clutter.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/math/shape.h"
#include "engine/world/camera.h"
#include "engine/render/light_state.h"
#include "engine/models/material.h"
#include "engine/render/render_host.h"
#include "engine/render/render_state.h"
#include "engine/world/view_state.h"
#include "map/clutter/clutter_sway.h"
#include "map/map_random.h"
#include "map/sky/sky_box.h"
#include "map/terrain/terrain.h"
#include "map/terrain/terrain_patch.h"

void seedClutterTable(ClutterTable& table) {
    table.resize(static_cast<std::size_t>(kClutterTableSide) * kClutterTableSide);
    MapRandom random(kClutterTableSeed);
    for (ClutterCell& c : table) {
        c.u = random.fraction();
        c.v = random.fraction();
        c.a = random.fraction() * 0.5f - 0.25f;
        c.b = random.fraction() * 0.5f - 0.25f;
        c.flagA = static_cast<int32_t>(2.0f * random.fraction()) == 0 ? 1 : 0;
        c.flagB = random.fraction() < 0.4f ? 1 : 0;
    }
}

ClutterArea clutterAreaAt(float minX, float minY, const Vec3& cameraPosition, float distance,
                          const ClutterTable& table, const Vec3* lightDirection) {
    ClutterArea area;
    area.minX = minX;
    area.minY = minY;
    area.firstCellX = static_cast<int32_t>(2.0f * minX);
    area.firstCellY = static_cast<int32_t>(2.0f * minY);
    area.cameraPosition = cameraPosition;
    if (lightDirection) {
        area.hasLightDirection = true;
        area.lightDirection = *lightDirection;
    }
    area.distance = distance;
    area.clutterTable = &table;
    return area;
}

// ---- The batch ----

void ClutterBatch::clear() {
    for (Entry& e : entries_) {
        e.lit.clear();
        e.shadowed.clear();
    }
}

bool ClutterBatch::empty() const {
    for (const Entry& e : entries_)
        if (!e.lit.empty() || !e.shadowed.empty()) return false;
    return true;
}

std::size_t ClutterBatch::quadCount() const {
    std::size_t n = 0;
    for (const Entry& e : entries_) n += e.lit.size() + e.shadowed.size();
    return n;
}

ClutterBatch::Entry& ClutterBatch::entryFor(const TextureRef& texture) {
    Entry* spare = nullptr;
    for (Entry& e : entries_) {
        if (e.texture.texture == texture.texture) {
            // A texture name can come back for another picture once its first
            // owner let it go; the copy follows the current one.
            if (e.lit.empty() && e.shadowed.empty()) e.texture.copyFrom(texture);
            return e;
        }
        if (!spare && e.lit.empty() && e.shadowed.empty()) spare = &e;
    }
    if (spare) {
        spare->texture.copyFrom(texture);
        return *spare;
    }
    entries_.emplace_back();
    entries_.back().texture.copyFrom(texture);
    return entries_.back();
}

void ClutterFrameKey::add(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    add(bits);
}

ClutterBatch& clutterBatch() {
    static ClutterBatch batch;
    return batch;
}

// ---- Brightness and visibility ----

float clutterBrightness(const SkyBox* ownSky, const SkyBox* givenSky) {
    if (ownSky)
        return std::min(0.53f, ownSky->sceneLight) * std::max(std::sin(ownSky->highestElevation), 0.45f);
    if (givenSky) return std::max(std::sin(givenSky->highestElevation), 0.0f) * 0.5f + 0.4f;
    return 1.0f;
}

bool clutterBoxInView(const Camera& camera, float minX, float maxX, float minY, float maxY) {
    constexpr float kLow = -99999.0f, kHigh = 99999.0f;
    const AlignedBox box(minX, maxX, minY, maxY, kLow, kHigh);
    if (!intersects(camera.boundingSphere, box)) return false;
    for (int32_t p = 0; p < camera.planeCount; ++p)
        if (camera.planes[p].classifyBox(minX, maxX, minY, maxY, kLow, kHigh) == PlaneSide::Behind) return false;
    return true;
}

namespace {

LightState* clutterLights() {
    if (viewState.lights) return viewState.lights;
    return renderHost ? renderHost->sceneLights() : nullptr;
}

void drawBatch(ClutterBatch& batch, float brightness) {
    LightState* lights = clutterLights();
    // The quads are pictures: texturing is on while they draw.
    const bool texturing = texture2DEnabled != 0;
    setTexture2D(true);
    glCalls.alphaFunc(GL_GEQUAL, 0.7f);
    for (ClutterBatch::Entry& e : batch.entries()) {
        if (e.lit.empty() && e.shadowed.empty()) continue;
        setQuadBatchMaterialTexture(e.texture, true, 1.0f);
        for (const ClutterQuad& q : e.lit) drawBatchedQuad(q.corners[0], q.corners[1], q.corners[2], q.corners[3]);
        if (e.shadowed.empty()) continue;
        // The shaded quads get the ambient light alone.
        if (lights) {
            lights->restoreAmbient();
            lights->blackenLights();
        }
        for (const ClutterQuad& q : e.shadowed)
            drawBatchedQuad(q.corners[0], q.corners[1], q.corners[2], q.corners[3]);
        if (lights) lights->flatLighting(0, brightness);
    }
    glCalls.alphaFunc(GL_GEQUAL, 0.0f);
    setTexture2D(texturing);
}

}  // namespace

std::size_t TerrainPatch::drawGroundClutter(const Camera& camera, const Vec3* lightDirection, float brightness,
                                            const ClutterFrame& frame) {
    if (!inClutterRange) return 0;
    if (!clutter) clutter = std::make_unique<ClutterBatch>();
    ClutterBatch& batch = *clutter;
    // Only a placement of the frame just before stands: a patch left out of
    // a frame may have missed a change.
    const bool fresh = frame.reuse && clutterFrame + 1 == frame.number && clutterDrawn == drawn;
    if (!fresh || clutterOutcome == ClutterOutcome::Unknown)
        clutterOutcome = placeGroundClutter(camera, lightDirection, batch);
    else if (clutterOutcome == ClutterOutcome::Quads)
        swayKeptClutter(batch);  // the game time moved the wind
    clutterDrawn = drawn;
    clutterFrame = frame.number;
    switch (clutterOutcome) {
    case ClutterOutcome::Quads:
        drawBatch(batch, brightness);
        return batch.quadCount();
    case ClutterOutcome::Empty:
        // A patch that grows nothing is left alone until its visibility is
        // worked out again (the camera moved or the view changed).
        inClutterRange = 0;
        return 0;
    case ClutterOutcome::NotGrown:
    case ClutterOutcome::Unknown:
        break;
    }
    return 0;
}

ClutterOutcome TerrainPatch::placeGroundClutter(const Camera& camera, const Vec3* lightDirection, ClutterBatch& batch) {
    batch.clear();
    const Vec3& eye = camera.position;
    if (!drawn) {
        // A patch out of view still grows clutter under a camera standing low
        // and near it: its plants can reach into the view.
        const bool low = terrain.heightAt(eye.x, eye.y) + 10.0f > eye.z;
        const bool near = sampleX <= static_cast<int32_t>(eye.x + 20.0f) &&
                          sampleX + 16 >= static_cast<int32_t>(eye.x - 20.0f) &&
                          sampleY <= static_cast<int32_t>(eye.y + 20.0f) &&
                          sampleY + 16 >= static_cast<int32_t>(eye.y - 20.0f);
        if (!low || !near) return ClutterOutcome::NotGrown;
    }
    for (int32_t i = 0; i < 4; ++i)
        for (int32_t j = 0; j < 4; ++j) {
            const int32_t sx = sampleX + 2 + 4 * i, sy = sampleY + 2 + 4 * j;
            const float cx = static_cast<float>(sx), cy = static_cast<float>(sy);
            const float h = terrain.sampleHeight(sx, sy);
            const Vec3 d(eye.x - cx, eye.y - cy, eye.z - h);
            const float d2 = d.dot(d);
            if (d2 > kClutterAreaReachSquared) continue;
            if (!clutterBoxInView(camera, cx - 2.0f, cx + 2.0f, cy - 2.0f, cy + 2.0f)) continue;
            terrain.updateFrame(clutterAreaAt(cx - 2.0f, cy - 2.0f, eye, std::sqrt(d2) - kClutterAreaHalfDiagonal,
                                              terrain.clutterTable, lightDirection),
                                batch);
        }
    return batch.empty() ? ClutterOutcome::Empty : ClutterOutcome::Quads;
}

void Terrain::seedClutterTable() { ::seedClutterTable(clutterTable); }

void Terrain::updateFrame(const ClutterArea&, ClutterBatch&) {}

std::size_t Terrain::drawGroundClutter(SkyBox* givenSky) {
    Camera* camera = viewState.appliedCamera;
    if (!camera) return 0;
    if (clutterTable.empty()) seedClutterTable();

    SkyBox* lightSky = givenSky ? givenSky : sky;
    Vec3 light;
    const bool hasLight = lightSky && lightSky->lightDirection(light);

    beginQuadBatch();
    setQuadBatchNoNormals(true);
    const int cullMode = refreshCullModeCache();
    setCullMode(0);
    const float brightness = clutterBrightness(sky, givenSky);
    LightState* lights = clutterLights();
    if (lights) lights->flatLighting(0, brightness);

    // Last frame's placement stands when nothing it read has changed: the
    // camera (place, frustum), the light, the ground and the owner's inputs.
    nextClutterKey.clear();
    nextClutterKey.add(camera->position);
    nextClutterKey.add(camera->boundingSphere.centre);
    nextClutterKey.add(camera->boundingSphere.radius);
    nextClutterKey.add(static_cast<uint32_t>(camera->planeCount));
    for (int32_t p = 0; p < camera->planeCount; ++p) {
        nextClutterKey.add(camera->planes[p].normal);
        nextClutterKey.add(camera->planes[p].d);
    }
    // Whether there is a light, not where it stands: the placement reads the
    // light's direction only where a square's shade is not yet known, and the
    // owner keeps the shade it worked out until one of its own edits (in the
    // key) clears it. The sun turns a little with every frame of game time;
    // that alone places nothing anew.
    nextClutterKey.add(static_cast<uint32_t>(hasLight ? 1 : 0));
    nextClutterKey.add(groundEdits);
    const bool vouched = addClutterInputs(nextClutterKey);
    const bool reuse = vouched && lastClutterKeyValid && nextClutterKey == lastClutterKey;
    std::swap(lastClutterKey, nextClutterKey);
    lastClutterKeyValid = vouched;
    const ClutterFrame frame{++clutterFrames, reuse};

    std::size_t quads = 0;
    for (auto p = patches.rbegin(); p != patches.rend(); ++p)
        quads += (*p)->drawGroundClutter(*camera, hasLight ? &light : nullptr, brightness, frame);

    if (lights) lights->restoreLights();
    setCullMode(cullMode);
    endQuadBatch();
    glCalls.disable(GL_BLEND);
    glCalls.disable(GL_ALPHA_TEST);
    alphaTestEnabled = 0;
    resetMaterial();
    return quads;
}
