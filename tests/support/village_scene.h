// The default data's village scenario as a battle sets it up (map, buildings,
// bridges, sky at noon, water, weather) and one frame of it drawn the way a 3D
// view draws: the sky, the scene passes (terrain with its water and weather,
// ground clutter, trees, placed models, walls, hedges and fences, buildings and
// bridges), then the transparent objects in their order. The camera stands at a
// soldier's eye height at the map's centre. Needs a current OpenGL context to
// be made (shaders, textures, lists); drawing then goes through `glCalls`.
#pragma once

#include <GL/glew.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "battle/battle.h"
#include "battle/phase_table.h"
#include "core/file_path.h"
#include "core/resource_manager.h"
#include "core/stream.h"
#include "engine/camera.h"
#include "engine/light_state.h"
#include "engine/precipitation_effect.h"
#include "engine/render_host.h"
#include "engine/render_state.h"
#include "engine/shadow_map.h"
#include "engine/transparency_list.h"
#include "engine/view_state.h"
#include "engine/water_effect.h"
#include "map/battle_map.h"
#include "map/obstacle_drawing.h"
#include "map/scene_passes.h"
#include "map/sky_box.h"
#include "scenario/mission_data.h"
#include "scenario/scenario_battle.h"
#include "structures/bridge.h"
#include "structures/building.h"
#include "support/village_map.h"
#include "ui/widget.h"

namespace villagescene {

class SceneHost final : public RenderHost {
public:
    int32_t renderWidth() const override { return kWidth; }
    int32_t renderHeight() const override { return kHeight; }
    bool drawingFrame() const override { return true; }
    LightState* sceneLights() override { return &lights; }
    void leaveScene() override { viewState.appliedCamera = nullptr; }
    int32_t textureReduction() const override { return 0; }
    bool multisampleEnabled() const override { return false; }
    void addLensFlareSource(const Vec3&) override {}
    void setSunScreenPosition(int32_t, int32_t) override {}
    void loadLensFlareTextures(bool) override {}

    static constexpr int32_t kWidth = 1280, kHeight = 800;
    LightState lights;
};

// The view's plain pass draws what the camera holds of the map's objects and
// the battle's buildings and bridges.
class SceneView final : public Widget {
public:
    SceneView(Battle& b, Camera& c)
        : Widget(nullptr, 0, 0, SceneHost::kWidth, SceneHost::kHeight, false, false, false), battle(b), camera(c) {}
    void applyFog(bool) override {}
    void drawScenePass(int pass) override {
        if (pass != 0 || !battle.map) return;
        BattleMap& map = *battle.map;
        camera.applyProjection(true);
        for (const auto& tree : map.trees) {
            if (!camera.sphereInFrustum(tree->bounds)) continue;
            MapTree::drawDistance = (tree->position - camera.position).length();
            tree->draw(1.0f);
        }
        for (const auto& object : map.modelObjects) drawIfSeen(*object);
        pieces.clear();
        for (const auto& piece : map.obstacles) pieces.push_back(piece.get());
        drawLinearObstacles(pieces, false, camera);
        for (Building* building : battle.buildings) drawIfSeen(*building);
        for (Bridge* bridge : battle.bridges) drawIfSeen(*bridge);
    }

private:
    void drawIfSeen(WorldObject& object) {
        if (camera.sphereInFrustum(object.bounds)) object.draw(1.0f);
    }
    Battle& battle;
    Camera& camera;
    std::vector<LinearObstacle*> pieces;
};

inline const SkyBox* sceneSky = nullptr;

inline void drawSceneEffects(Terrain&, const Camera& camera) {
    EffectSkyLight light;
    if (sceneSky) {
        light.present = true;
        light.sceneLight = sceneSky->sceneLight;
        if (!sceneSky->lightDirection(light.lightDirection)) light.lightDirection = Vec3(0.0f, 0.0f, 100000.0f);
    }
    drawWaterPass(&camera, light, currentCloudCover, 0);
    drawPrecipitationPass(&camera, light);
}

struct VillageScene {
    // Declared first: the battle's models and textures come from here.
    std::unique_ptr<ResourceManager> resources;
    std::unique_ptr<Battle> battle;
    PerspectiveCamera camera;
    std::unique_ptr<SceneView> view;
    float heading = 0.3f;

    ~VillageScene() {
        view.reset();
        if (battle) battle->destroy();
        battle.reset();
        precipitationEffect.reset();
    }

    // Made with the driver's table and a current context (shaders, textures
    // and lists are real); null without the village data.
    static std::unique_ptr<VillageScene> make() {
        const std::vector<char>& bytes = villagemap::fileBytes(BROV_BINARY_DIR);
        if (bytes.empty()) return nullptr;
        MemoryStream file(uint32_t(bytes.size()));
        file.write(bytes.data(), uint32_t(bytes.size()));
        file.rewind();
        auto scene = std::make_unique<VillageScene>();
        scene->resources = std::make_unique<ResourceManager>();
        scene->resources->scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
        scene->battle = std::make_unique<Battle>(kStartPlaceholderRow);
        MissionData mission;
        if (setUpBattleFromScenario(*scene->battle, file, 5, mission) != ScenarioBattleResult::Ok ||
            !scene->battle->map)
            return nullptr;
        mission.timeOfDay = 12 * 60;
        scene->battle->buildSky(skySetupForMission(mission));
        const WeatherRow& weather =
            weatherTable[size_t(mission.weather) < weatherTable.size() ? size_t(mission.weather) : 0];
        createPrecipitationEffect(weather.rainLevel, weather.snowLevel, mission.windStrength,
                                  mission.windDirection, currentWaterLevel);
        BattleMap& map = *scene->battle->map;
        const float x = 0.5f * map.mapWidth, y = 0.5f * map.mapHeight;
        scene->camera.position = Vec3(x, y, map.heightAt(x, y) + 1.6f);
        scene->camera.nearDistance = 0.5f;
        scene->camera.farDistance = 6000.0f;
        scene->camera.setFovY(45.0f);
        scene->view = std::make_unique<SceneView>(*scene->battle, scene->camera);
        return scene;
    }

    // One frame; turning turns the camera a little first, so that culling and
    // levels are worked out anew.
    void draw(bool turning) {
        if (turning) heading += 0.01f;
        camera.lookAt(camera.position + Vec3(std::cos(heading) * 100.0f, std::sin(heading) * 100.0f, -4.0f));
        glCalls.clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        view->begin3D();
        viewState.camera = &camera;
        ++viewDrawCounter;
        battle->updateSkyLighting(false, false, false);
        camera.applyProjection(true);
        camera.updateFrustum();
        sceneSky = battle->sky.get();
        Terrain::drawEffectsHook = drawSceneEffects;
        renderScenePasses(view.get(), false, &camera, battle->sky.get(), battle->map);
        Terrain::drawEffectsHook = nullptr;
        drawTransparencyList();
    }
};

}  // namespace villagescene
