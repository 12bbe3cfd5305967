// The terrain's drawing pass: visibility and levels of detail when the view
// changed, the state every patch shares, the patches through the quadtree, the
// distant patches with the overview texture, then water, weather and the ground
// decals.
#include <GL/glew.h>

#include <algorithm>

#include "engine/world/camera.h"
#include "engine/effects/decal.h"
#include "engine/render/light_state.h"
#include "engine/render/render_state.h"
#include "engine/render/shadow_map.h"
#include "engine/world/view_state.h"
#include "map/sky/sky_box.h"
#include "map/terrain/terrain.h"
#include "map/terrain/terrain_mesh.h"

namespace {

// A negative bias makes GL choose a more detailed mipmap level than the screen size calls for. The
// bias belongs to a texture unit, so draw() sets it on each unit it uses and puts 0 back when it
// is done.
constexpr float kPatchLodBias = -2.1f;
constexpr float kOverviewLodBias = -2.8f;

void setLodBias(float bias) { glCalls.texEnvfv(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, &bias); }

// Compares exactly, so the smallest change counts as camera movement. A NaN component is unequal
// even to itself and would force a visibility update each frame.
bool sameVec(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The decal's sphere meets the camera's view sphere and no frustum plane has it
// wholly outside.
bool sphereSeen(const Camera& camera, const Sphere& s) {
    if (!intersects(s, camera.boundingSphere)) return false;
    // Negative distances lie outside a plane. With a radius of 5, a centre at -4 still reaches
    // inside and passes, one at -6 is dropped. The test is conservative: a sphere near a corner of
    // the frustum can pass without being visible.
    for (int32_t i = 0; i < camera.planeCount; ++i)
        if (camera.planes[i].signedDistance(s.centre) < -s.radius) return false;
    return true;
}

}  // namespace

void Terrain::draw() {
    Camera* cameraPtr = viewState.camera;
    if (!cameraPtr || !root) return;
    const Camera& camera = *cameraPtr;
    // Held for the whole frame: drawCloudPass() switches GL lighting off and uses this flag to
    // decide whether to switch it on again.
    drawLightingOn = lightingEnabled;

    // Seen from outside a map without border, the ground's underside may face the camera.
    int32_t savedCull = -1;
    // -1 in savedCull means the cull mode was left alone. Otherwise the mode read here is put back
    // once the patches are drawn.
    if (border == 0 && !(camera.position.x >= 0.0f && camera.position.x < mapWidth && camera.position.y >= 0.0f &&
                         camera.position.y < mapHeight)) {
        savedCull = refreshCullModeCache();
        setCullMode(0);
    }
    // Advanced once per draw, before a patch binds the cloud texture, so all passes of this frame
    // see the same drift offset.
    if (cloudShadows) cloudShadows->drift.advance();
    borderList.clear();

    // The projection is compared as well as the position and axes, because a zoom changes what is
    // visible without moving the camera.
    const bool cameraMoved = !sameVec(camera.position, lastCameraPosition) ||
                             !sameVec(camera.forward, lastCameraForward) || !sameVec(camera.up, lastCameraUp) ||
                             camera.fovY != lastCameraProjection[0] || camera.nearDistance != lastCameraProjection[1] ||
                             camera.farDistance != lastCameraProjection[2] ||
                             (camera.isPerspective() ? 1 : 0) != lastCameraPerspective;
    if (viewDirty || cameraMoved) {
        // The queued marks are cleared while lodSet still names the patches that carry them;
        // emptying the list first would leave the marks set.
        for (TerrainPatch* p : lodSet) p->queued = 0;
        lodSet.clear();
        root->updateVisibility(camera);
        propagateLod();
        lastCameraPosition = camera.position;
        lastCameraForward = camera.forward;
        lastCameraUp = camera.up;
        lastCameraProjection[0] = camera.fovY;
        lastCameraProjection[1] = camera.nearDistance;
        lastCameraProjection[2] = camera.farDistance;
        lastCameraPerspective = camera.isPerspective() ? 1 : 0;
        viewDirty = 0;
        ++visibilityUpdates;
    }
    // Reset even when the visibility update was skipped: render() sets the flag again, and the
    // decal loop below uses it to pass over patches that did not draw.
    for (TerrainPatch* p : patches) p->drawn = 0;

    // Shared state of every patch.
    glCalls.matrixMode(GL_MODELVIEW);
    glCalls.pushMatrix();
    // Patch vertices count in samples, so x and y are scaled by the spacing while heights stay as
    // they are.
    glCalls.scalef(spacing, spacing, 1.0f);
    // The matrix mode stays on GL_TEXTURE while the patches draw, because the layer binding
    // functions load and scale the current matrix without selecting it. Texture matrix stacks
    // belong to a unit, so this push needs the same active unit as the pop below, which is unit 0.
    glCalls.matrixMode(GL_TEXTURE);
    glCalls.pushMatrix();
    MaterialState m;
    std::copy(material.ambient, material.ambient + 3, m.ambient);
    std::copy(material.diffuse, material.diffuse + 3, m.diffuse);
    std::copy(material.specular, material.specular + 3, m.specular);
    m.shininess = material.shininess;
    m.alpha = material.alpha;
    m.apply(1.0f);
    const TerrainMeshArrays arrays = beginTerrainMeshFrame();
    glCalls.enableClientState(GL_VERTEX_ARRAY);
    glCalls.enableClientState(GL_NORMAL_ARRAY);
    glCalls.normalPointer(GL_BYTE, 0, arrays.normals);
    glCalls.colorPointer(3, GL_FLOAT, 0, arrays.colours);
    glCalls.vertexPointer(3, GL_FLOAT, 0, arrays.positions);
    glCalls.enable(GL_COLOR_MATERIAL);
    // The shades (the battle's tint of zones, objectives and highlighted cells)
    // colour the whole lit ground. Under a sky the ground's diffuse colour is
    // folded into them and the ambient light divided by it, so an untinted
    // sample is lit exactly as by the material alone.
    LightState* lights = viewState.lights;
    // Each diffuse component must be clearly above zero because the ambient light is divided by it
    // just below.
    const bool shadesCarryDiffuse = sky && lightingEnabled && lights && lights->applied &&
                                    std::all_of(m.diffuse, m.diffuse + 3, [](float d) { return d > 1e-3f; });
    if (shadesCarryDiffuse) {
        // The vertex colour now drives both terms. With a diffuse of 0.8 and an ambient light of
        // 0.5, the light becomes 0.625 and 0.8 times 0.625 gives 0.5 again.
        glCalls.colorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
        setTerrainColourScale(m.diffuse[0], m.diffuse[1], m.diffuse[2]);
        const float ambientScale[3] = {1.0f / m.diffuse[0], 1.0f / m.diffuse[1], 1.0f / m.diffuse[2]};
        lights->scaleAmbient(ambientScale);
    } else if (sky) {
        glCalls.colorMaterial(GL_FRONT, GL_AMBIENT);
    }
    // Counts down so that unit 0 is the active server and client unit when the loop ends.
    for (int32_t u = textureUnits - 1; u >= 0; --u) {
        glCalls.activeTexture(GL_TEXTURE0 + static_cast<unsigned>(u));
        glCalls.clientActiveTexture(GL_TEXTURE0 + static_cast<unsigned>(u));
        glCalls.enableClientState(GL_COLOR_ARRAY);
        glCalls.enableClientState(GL_TEXTURE_COORD_ARRAY);
        glCalls.texCoordPointer(2, GL_FLOAT, 0, arrays.texCoords);
        setLodBias(kPatchLodBias);
    }
    // Both lists are gathered afresh during root->render() and drawn after it, so they must be
    // empty before the quadtree is walked.
    overviewQuads.clear();
    overviewMeshes.clear();
    if (sky) sky->applyFillLightScaled();

    root->render();
    for (TerrainPatch* p : overviewMeshes) p->render();

    if (sky) sky->applyFillLight();
    if (shadesCarryDiffuse) {
        lights->restoreAmbient();
        setTerrainColourScale(1.0f, 1.0f, 1.0f);
    }
    // The extra units get an identity matrix here, while unit 0 gets its old matrix back from the
    // pop.
    for (int32_t u = textureUnits - 1; u >= 1; --u) {
        glCalls.activeTexture(GL_TEXTURE0 + static_cast<unsigned>(u));
        glCalls.clientActiveTexture(GL_TEXTURE0 + static_cast<unsigned>(u));
        glCalls.loadIdentity();
        glCalls.disable(GL_TEXTURE_2D);
        glCalls.disableClientState(GL_TEXTURE_COORD_ARRAY);
        glCalls.disableClientState(GL_COLOR_ARRAY);
        setLodBias(0.0f);
    }
    glCalls.activeTexture(GL_TEXTURE0);
    glCalls.clientActiveTexture(GL_TEXTURE0);
    glCalls.enable(GL_TEXTURE_2D);
    glStateCache.texture2DOn = 1;
    glCalls.disableClientState(GL_COLOR_ARRAY);
    glCalls.disable(GL_COLOR_MATERIAL);
    if (shadesCarryDiffuse) glCalls.colorMaterial(GL_FRONT, GL_AMBIENT);
    if (savedCull >= 0) setCullMode(savedCull);
    glCalls.enableClientState(GL_VERTEX_ARRAY);
    glCalls.enableClientState(GL_TEXTURE_COORD_ARRAY);
    if (viewState.lights && viewState.lights->applied)
        glCalls.enableClientState(GL_NORMAL_ARRAY);
    else
        glCalls.disableClientState(GL_NORMAL_ARRAY);
    glCalls.popMatrix();  // texture
    glCalls.matrixMode(GL_MODELVIEW);
    glCalls.popMatrix();

    // Distant patches: one quad each with the overview texture.
    bool cloudUnit = false;
    if (!overviewQuads.empty()) {
        setLodBias(kOverviewLodBias);
        glCalls.texEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glCalls.bindTexture(GL_TEXTURE_2D, overview.texture);
        if (cloudShadows && textureUnits >= 4) {
            glCalls.matrixMode(GL_TEXTURE);
            bindCloudShadows(1);
            // This is the inverse of the scale bindLayerTexture() gives the overview, turning
            // overview coordinates into the block units the cloud scale expects. An overview of
            // 256 texels at 2 samples each gives 512 / 16 = 32 blocks.
            glCalls.scalef(static_cast<float>(overview.texelsX * overview.samplesPerTexelX) / 16.0f,
                           static_cast<float>(overview.texelsY * overview.samplesPerTexelY) / 16.0f, 1.0f);
            glCalls.texEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            glCalls.matrixMode(GL_MODELVIEW);
            glCalls.activeTexture(GL_TEXTURE0);
            cloudUnit = true;
        }
        if (sky) sky->applyFillLightScaled();
        for (TerrainPatch* p : overviewQuads) p->drawOverview();
    }

    // Water and weather.
    if (drawEffectsHook) drawEffectsHook(*this, camera);

    if (sky && !overviewQuads.empty()) sky->applyFillLight();
    if (cloudUnit) {
        glCalls.activeTexture(GL_TEXTURE1);
        glCalls.matrixMode(GL_TEXTURE);
        glCalls.loadIdentity();
        glCalls.matrixMode(GL_MODELVIEW);
        glCalls.disable(GL_TEXTURE_2D);
        glCalls.activeTexture(GL_TEXTURE0);
    }
    setLodBias(0.0f);

    // Ground decals over the patches drawn this frame, at each patch's level.
    bool anyDecals = false;
    for (auto it = patches.rbegin(); it != patches.rend(); ++it) {
        TerrainPatch* p = *it;
        if (!p->drawn || !p->decalMeshes) continue;
        // The list is picked by the level the patch draws at, since each decal mesh was clipped
        // against the triangles of one level.
        for (const auto& mesh : (*p->decalMeshes)[static_cast<std::size_t>(p->lod)]) {
            if (!sphereSeen(camera, mesh->bounds)) continue;
            // The shared decal state is set up at the first visible decal, and the same flag
            // decides whether it is undone. A frame without visible decals changes nothing.
            if (!anyDecals) {
                anyDecals = true;
                setDepthWrite(false);
                // Decal textures fade out through their alpha towards the
                // edges; drawn opaque, those transparent texels paint black.
                glCalls.enable(GL_BLEND);
                glCalls.blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                if (viewState.shadowMap) viewState.shadowMap->setupTerrainShadow();
                if (sky) sky->applyFillLightScaled();
            }
            mesh->draw();
        }
    }
    if (anyDecals) {
        if (sky) sky->applyFillLight();
        if (viewState.shadowMap) viewState.shadowMap->endTerrainShadow();
        polygonOffsetLevel = 0;
        applyPolygonOffset();
        glCalls.disable(GL_BLEND);
        setDepthWrite(true);
    }
    glCalls.activeTexture(GL_TEXTURE0);
    glCalls.texEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}
