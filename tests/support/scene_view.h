// The 3D view of a scene snapshot and what drives it: the render host (picture
// size, frame flag, scene lights), the view whose passes draw a battle's map
// objects, buildings, bridges and flavor objects, and the terrain's effects
// hook that draws the water and the weather after the ground's patches. Shared
// by the snapshot tool and the scene's tests and benchmarks. Test tooling, not
// part of the game.
#pragma once

#include <cmath>
#include <vector>

#include "battle/battle.h"
#include "engine/world/camera.h"
#include "engine/render/light_state.h"
#include "engine/effects/precipitation_effect.h"
#include "engine/render/render_host.h"
#include "engine/render/render_state.h"
#include "engine/render/shadow_map.h"
#include "engine/render/transparency_list.h"
#include "engine/world/view_state.h"
#include "engine/effects/water_effect.h"
#include "engine/world/world_object.h"
#include "map/battle_map.h"
#include "map/obstacles/obstacle_drawing.h"
#include "map/scene_passes.h"
#include "map/sky/sky_box.h"
#include "scenario/mission_data.h"
#include "scenario/scenario_battle.h"
#include "structures/bridge.h"
#include "structures/building.h"
#include "structures/flavor_object.h"
#include "ui/widget.h"

namespace scenesupport {

// The size of the picture, the frame being drawn and the scene lights.
class SnapshotHost : public RenderHost {
public:
    int32_t renderWidth() const override { return width; }
    int32_t renderHeight() const override { return height; }
    bool drawingFrame() const override { return drawing; }
    LightState* sceneLights() override { return &lights; }
    void leaveScene() override { viewState.appliedCamera = nullptr; }
    int32_t textureReduction() const override { return 0; }
    bool multisampleEnabled() const override { return false; }
    void addLensFlareSource(const Vec3&) override {}
    void setSunScreenPosition(int32_t, int32_t) override {}
    void loadLensFlareTextures(bool) override {}

    int32_t width = 0, height = 0;
    bool drawing = false;
    LightState lights;
};

// The 3D view of the snapshot: the whole window. Its plain pass draws the
// map's trees, placed models and walls, hedges and fences, and the battle's
// buildings, bridges and flavor objects that the camera holds; the shadow
// depth pass draws the same from the sun, as far as shadows reach.
class SnapshotView final : public Widget {
public:
    SnapshotView(int w, int h, Battle& b, Camera& c, bool withObstacles, bool withFlavor)
        : Widget(nullptr, 0, 0, w, h, false, false, false),
          battle(b),
          camera(c),
          obstacles(withObstacles),
          flavor(withFlavor) {}
    void applyFog(bool) override {}
    void drawScenePass(int pass) override {
        if ((pass != 0 && pass != 1) || !battle.map) return;
        BattleMap& map = *battle.map;
        const bool depthPass = pass == 1;
        // The sky drew through its own camera; the depth pass keeps the
        // light's matrices and culls with the light's camera, so that casters
        // beside the view still throw their shadows into it.
        if (!depthPass) camera.applyProjection(true);
        const Camera* culling = depthPass ? currentPassCamera() : &camera;
        if (!culling) return;
        const float reachSq = depthPass && viewState.shadowMap ? viewState.shadowMap->shadowDistanceSq : 1e30f;
        for (const auto& tree : map.trees) {
            if (!seen(*culling, tree->bounds, reachSq)) continue;
            MapTree::drawDistance = (tree->position - camera.position).length();
            tree->draw(1.0f);
        }
        // Place names cast no shadow.
        if (!depthPass)
            for (const auto& label : map.labels) drawIfSeen(*label, *culling, reachSq);
        if (obstacles) {
            std::vector<LinearObstacle*> pieces;
            pieces.reserve(map.obstacles.size());
            for (const auto& piece : map.obstacles) pieces.push_back(piece.get());
            drawLinearObstacles(pieces, depthPass, *culling, reachSq);
        }
        for (Building* building : battle.buildings) drawIfSeen(*building, *culling, reachSq);
        for (Bridge* bridge : battle.bridges) drawIfSeen(*bridge, *culling, reachSq);
        // Props show to 200 m for each metre of their height.
        if (flavor)
            for (FlavorObject* f : battle.flavorObjects)
                if (seen(*culling, f->bounds, reachSq)) f->drawIfVisible(200.0f, 1.0f);
    }

private:
    // In the culling camera's frustum and, for the depth pass, within the
    // shadowed distance of the viewing camera.
    bool seen(const Camera& culling, const Sphere& bounds, float reachSq) const {
        if (!culling.sphereInFrustum(bounds)) return false;
        const Vec3 d = bounds.centre - camera.position;
        const float reach = std::sqrt(reachSq) + bounds.radius;
        return reachSq >= 1e30f || d.dot(d) <= reach * reach;
    }
    void drawIfSeen(WorldObject& object, const Camera& culling, float reachSq) {
        if (seen(culling, object.bounds, reachSq)) object.draw(1.0f);
    }
    Battle& battle;
    Camera& camera;
    bool obstacles;
    bool flavor;
};

// The sky's light as the water and weather effects take it.
inline EffectSkyLight skyLightOf(const SkyBox* sky) {
    EffectSkyLight light;
    if (!sky) return light;
    light.present = true;
    light.sceneLight = sky->sceneLight;
    if (!sky->lightDirection(light.lightDirection)) light.lightDirection = Vec3(0.0f, 0.0f, 100000.0f);
    return light;
}

inline const SkyBox* snapshotSky = nullptr;

inline void drawSnapshotEffects(Terrain&, const Camera& camera) {
    const EffectSkyLight light = skyLightOf(snapshotSky);
    drawWaterPass(&camera, light, currentCloudCover, 0);
    drawPrecipitationPass(&camera, light);
}

// The mission's hour and weather as the battle shows them: its sky, and its rain
// or snow around the camera.
inline void applyMissionSkyAndWeather(Battle& battle, const MissionData& mission) {
    battle.buildSky(skySetupForMission(mission));
    const size_t row = size_t(mission.weather) < weatherTable.size() ? size_t(mission.weather) : 0;
    const WeatherRow& weather = weatherTable[row];
    createPrecipitationEffect(weather.rainLevel, weather.snowLevel, mission.windStrength, mission.windDirection,
                              currentWaterLevel);
}

// One frame of the battle's scene from the camera into the current buffers
// (cleared first): the scene passes, the ground drawing the water and the
// weather after its patches, then the blended list. shadows draws with the
// shadow mapper of viewState.shadowMap.
inline void drawSceneFrame(SnapshotView& view, Battle& battle, PerspectiveCamera& camera, bool shadows) {
    glCalls.clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    view.begin3D();
    viewState.camera = &camera;
    ++viewDrawCounter;
    // The battle's shadow flag as its frame set-up publishes it: on when the
    // frame is drawn with shadows and the sky has a light that casts them.
    viewState.shadowsOn = battle.updateSkyLighting(false, false, shadows) ? 1 : 0;
    camera.applyProjection(true);
    camera.updateFrustum();
    snapshotSky = battle.sky.get();
    Terrain::drawEffectsHook = drawSnapshotEffects;
    renderScenePasses(&view, shadows, &camera, battle.sky.get(), battle.map);
    Terrain::drawEffectsHook = nullptr;
    drawTransparencyList();
}

}  // namespace scenesupport
