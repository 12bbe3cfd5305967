// Drawing a building: its mesh from vertex arrays, each run with its picture
// over colours that carry the light, both sides of every face.
#include <GL/glew.h>

#include <algorithm>
#include <map>
#include <string>

#include "core/io/resource_manager.h"
#include "engine/effects/bump_map_effect.h"
#include "engine/images/image.h"
#include "engine/images/texture_cache.h"
#include "engine/models/mesh_renderer.h"
#include "engine/render/transparency_list.h"
#include "engine/render/render_state.h"
#include "engine/world/camera.h"
#include "engine/world/view_state.h"
#include "structures/building.h"
#include "structures/buildings/building_draw_plan.h"

namespace {

// The pictures houses wear, loaded once per resource manager and kept beside
// it (they are few: three facade styles and the roofs).
class BuildingPictures final : public ResourceCache {
public:
    explicit BuildingPictures(ResourceManager& resources) {
        // The texture cache the pictures hold from is made first, so that it goes last.
        TextureCache::of(resources);
    }
    ~BuildingPictures() override {
        for (auto& [name, texture] : loaded) texture.release();
    }
    // The picture's texture id, 0 when the data has none.
    uint32_t texture(const std::string& name) {
        auto it = loaded.find(name);
        if (it == loaded.end()) {
            it = loaded.emplace(name, TextureRef()).first;
            it->second.load(name, 1, 0, 0);  // repeated across the walls and roofs
        }
        return it->second.texture;
    }

private:
    std::map<std::string, TextureRef> loaded;
};

float lightLevel = 1.0f;

uint32_t pictureTexture(const std::string& name) {
    if (name.empty()) return 0;
    ResourceManager* resources = ResourceManager::current();
    return resources ? resources->cache<BuildingPictures>().texture(name) : 0;
}

}  // namespace

const BuildingMesh& Building::mesh() {
    if (drawnMesh.signature != buildingLookSignature(*this) || drawnMesh.triangles.empty()) {
        buildWallParts();
        buildBuildingMesh(*this, drawnMesh);
    }
    return drawnMesh;
}

void setStructureLightLevel(float level) { lightLevel = std::clamp(level, 0.0f, 1.0f); }
float structureLightLevel() { return lightLevel; }

void Building::draw(float alpha) {
    const BuildingMesh& m = mesh();
    if (!(alpha > 0.0f)) return;
    BuildingView view = buildingView();
    if (!view.cameraKnown && viewState.camera) {
        view.cameraKnown = true;
        view.eye = viewState.camera->position;
    }
    view.pass = viewState.selectionPicking ? BuildingPass::Picking
                : currentRenderMode() == RenderMode::ShadowPass ? BuildingPass::ShadowCaster
                : transparentPassActive && alpha < 1.0f         ? BuildingPass::Transparent
                                                                : BuildingPass::Main;
    const BuildingDrawPlan plan = planBuildingDraw(*this, view);
    if (view.pass == BuildingPass::Main) {
        usingDistantModel = plan.distant;
        seeThrough = buildingSeenThrough(*this, view);
    }
    drawBuildingMesh(m, plan, view.pass == BuildingPass::Transparent ? alpha : 1.0f);
}

void queueSeeThroughBuildings(std::vector<Building*>& buildings) {
    for (Building* b : buildings)
        if (b && !b->isRubble()) queueTransparentObject(b, kSeeThroughAlpha);
    buildings.clear();
}

namespace {

// A stretch of the mesh drawn in one call with one picture.
struct MeshSpan {
    const std::string* texture;
    uint32_t first, count;
};

void drawRuns(const std::vector<BuildingVertex>& triangles, const std::vector<MeshSpan>& runs, float alpha) {
    if (triangles.empty()) return;
    // The colours carry the light: no program of the scene's shades them.
    const bool program = bumpMapEffect && bumpMapEffect->inUse;
    if (program) glCalls.useProgram(0);
    // The picture's binding and blending come back with the texture state.
    glCalls.pushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT | GL_LIGHTING_BIT);
    glCalls.disable(GL_LIGHTING);
    if (lightLevel < 0.995f) {
        // Below daylight the colours are scaled by the scene's light on the
        // card: lit by the ambient term alone, with the vertex colour as the
        // material's ambient and an ambient of the light level, every other
        // term zero.
        const float none[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        const float level[4] = {lightLevel, lightLevel, lightLevel, 1.0f};
        glCalls.materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, none);
        glCalls.materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
        glCalls.materialfv(GL_FRONT_AND_BACK, GL_EMISSION, none);
        glCalls.lightModelfv(GL_LIGHT_MODEL_AMBIENT, level);
        glCalls.colorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT);
        glCalls.enable(GL_COLOR_MATERIAL);
        glCalls.enable(GL_LIGHTING);
    }
    const bool textured = texture2DEnabled != 0;
    setTexture2D(false);
    const int cull = refreshCullModeCache();
    setCullMode(0);
    // Only the arrays this mesh has are read; the scene's own array state (the
    // vertex and texture coordinate arrays on, normals with the lights) comes back.
    const unsigned arrays[4] = {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_NORMAL_ARRAY};
    bool wasOn[4];
    for (int i = 0; i < 4; ++i) wasOn[i] = glCalls.isEnabled(arrays[i]) != 0;
    glCalls.enableClientState(GL_VERTEX_ARRAY);
    glCalls.enableClientState(GL_COLOR_ARRAY);
    glCalls.disableClientState(GL_TEXTURE_COORD_ARRAY);
    glCalls.disableClientState(GL_NORMAL_ARRAY);
    const BuildingVertex* v = triangles.data();
    glCalls.vertexPointer(3, GL_FLOAT, sizeof(BuildingVertex), &v->x);
    glCalls.colorPointer(4, GL_UNSIGNED_BYTE, sizeof(BuildingVertex), &v->r);
    glCalls.texCoordPointer(2, GL_FLOAT, sizeof(BuildingVertex), &v->u);
    glCalls.texEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // Faint: every face blended over the scene by the constant alpha (the
    // colours carry the light, their own alpha is opaque); the blend state
    // comes back with the enable bits and the blend function after.
    const bool faint = alpha < 1.0f;
    if (faint) {
        glCalls.blendColor(0.0f, 0.0f, 0.0f, std::clamp(alpha, 0.0f, 1.0f));
        glCalls.blendFunc(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA);
        glCalls.enable(GL_BLEND);
    }
    for (const MeshSpan& run : runs) {
        if (run.count == 0 || size_t(run.first) + run.count > triangles.size()) continue;
        // A run whose picture the data lacks shows its shaded colours alone.
        const uint32_t texture = pictureTexture(*run.texture);
        if (texture != 0) {
            setTexture2D(true);
            glCalls.bindTexture(GL_TEXTURE_2D, texture);
            glCalls.enableClientState(GL_TEXTURE_COORD_ARRAY);
        } else {
            setTexture2D(false);
            glCalls.disableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        glCalls.drawArrays(GL_TRIANGLES, int(run.first), int(run.count));
    }
    for (int i = 0; i < 4; ++i) {
        if (wasOn[i]) glCalls.enableClientState(arrays[i]);
        else glCalls.disableClientState(arrays[i]);
    }
    if (faint) glCalls.blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    setCullMode(cull);
    setTexture2D(textured);
    glCalls.popAttrib();
    if (program) glCalls.useProgram(bumpMapEffect->program);
}

}  // namespace

void drawShadedTriangles(const std::vector<BuildingVertex>& triangles) {
    static const std::string none;
    drawRuns(triangles, {MeshSpan{&none, 0, uint32_t(triangles.size())}}, 1.0f);
}

void drawBuildingMesh(const BuildingMesh& mesh) { drawBuildingMesh(mesh, BuildingDrawPlan{}); }

void drawBuildingMesh(const BuildingMesh& mesh, const BuildingDrawPlan& plan, float alpha) {
    // The kept runs, those of one picture that follow each other joined into
    // one call: a house near or far costs a call per picture it shows.
    thread_local std::vector<MeshSpan> spans;
    spans.clear();
    for (const BuildingMeshRun& run : mesh.runs) {
        if (!planKeepsRun(plan, run)) continue;
        if (!spans.empty() && spans.back().first + spans.back().count == run.first &&
            *spans.back().texture == run.texture) {
            spans.back().count += run.count;
            continue;
        }
        spans.push_back(MeshSpan{&run.texture, run.first, run.count});
    }
    drawRuns(mesh.triangles, spans, alpha);
}
