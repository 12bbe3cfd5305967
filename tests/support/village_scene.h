// The default data's village scenario as a battle sets it up (map, buildings,
// bridges, flavor objects, sky at noon, water, weather) and one frame of it
// drawn the way a 3D view draws, through the scene snapshot's view: the sky,
// the scene passes (shadow depth pass when asked for, terrain with its water and
// weather, ground clutter, trees, placed models, walls, hedges and fences,
// buildings, bridges and props), then the transparent objects in their order.
// The camera stands at a soldier's eye height at the map's centre. Needs a
// current OpenGL context to be made (shaders, textures, lists); drawing then
// goes through `glCalls`.
#pragma once

#include <GL/glew.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "battle/battle.h"
#include "battle/phase_table.h"
#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "core/io/stream.h"
#include "engine/world/camera.h"
#include "engine/effects/precipitation_effect.h"
#include "engine/render/render_state.h"
#include "engine/render/shadow_map.h"
#include "engine/render/transparency_list.h"
#include "engine/world/view_state.h"
#include "map/battle_map.h"
#include "map/scene_passes.h"
#include "map/sky/sky_box.h"
#include "scenario/mission_data.h"
#include "scenario/scenario_battle.h"
#include "support/scene_view.h"
#include "structures/building.h"
#include "support/gl_test_context.h"
#include "support/village_map.h"
#include "ui/widget.h"

namespace villagescene {

// The picture's size.
constexpr int32_t kWidth = 1280, kHeight = 800;

// A host for the scene's frames: the picture's size, a frame being drawn.
struct SceneHost : scenesupport::SnapshotHost {
    SceneHost() {
        width = kWidth;
        height = kHeight;
        drawing = true;
    }
};

// The scene host installed as the render host, with the scene's lights, for
// the guard's lifetime; the host and view state before it come back after.
struct InstalledSceneHost {
    SceneHost host;
    RenderHost* savedHost = renderHost;
    ViewState savedView = viewState;
    InstalledSceneHost() {
        renderHost = &host;
        viewState.lights = &host.lights;
    }
    ~InstalledSceneHost() {
        viewState = savedView;
        renderHost = savedHost;
    }
    InstalledSceneHost(const InstalledSceneHost&) = delete;
    InstalledSceneHost& operator=(const InstalledSceneHost&) = delete;
};

struct VillageScene {
    // Declared first: the battle's models and textures come from here.
    std::unique_ptr<ResourceManager> resources;
    std::unique_ptr<Battle> battle;
    PerspectiveCamera camera;
    std::unique_ptr<scenesupport::SnapshotView> view;
    float heading = 0.3f;

    ~VillageScene() {
        view.reset();
        if (battle) battle->destroy();
        battle.reset();
        precipitationEffect.reset();
    }

    // Made with the driver's table and a current context (shaders, textures
    // and lists are real), at noon unless another time of day (minutes after
    // midnight) is asked; null without the village data.
    static std::unique_ptr<VillageScene> make(int32_t timeOfDayMinutes = 12 * 60) {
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
        mission.timeOfDay = timeOfDayMinutes;
        scenesupport::applyMissionSkyAndWeather(*scene->battle, mission);
        BattleMap& map = *scene->battle->map;
        const float x = 0.5f * map.mapWidth, y = 0.5f * map.mapHeight;
        scene->camera.position = Vec3(x, y, map.heightAt(x, y) + 1.6f);
        scene->camera.nearDistance = 0.5f;
        scene->camera.farDistance = 6000.0f;
        scene->camera.setFovY(45.0f);
        scene->view = std::make_unique<scenesupport::SnapshotView>(kWidth, kHeight, *scene->battle, scene->camera,
                                                                   true, true);
        return scene;
    }

    // One frame; turning turns the camera a little first, so that culling and
    // levels are worked out anew. shadows draws with the shadow mapper of
    // viewState.shadowMap when it has its targets.
    void draw(bool turning, bool shadows = false) {
        if (turning) heading += 0.01f;
        camera.lookAt(camera.position + Vec3(std::cos(heading) * 100.0f, std::sin(heading) * 100.0f, -4.0f));
        scenesupport::drawSceneFrame(*view, *battle, camera, shadows);
    }
};

// The 3D view as the game screen gives it to the battle: each scene pass is
// the battle's own.
class BattlePassView final : public Widget {
public:
    BattlePassView(int w, int h, Battle& b) : Widget(nullptr, 0, 0, w, h, false, false, false), battle(b) {}
    void applyFog(bool) override {}
    void drawScenePass(int pass) override { battle.drawScenePass(pass, this); }

private:
    Battle& battle;
};

// One frame from the battle's own camera through its own scene passes, read
// back at the view's size.
inline std::vector<uint32_t> drawBattleCameraFrame(Battle& b, BattlePassView& view) {
    PerspectiveCamera& camera = b.view.mainCamera;
    glCalls.clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    view.begin3D();
    viewState.camera = &camera;
    ++viewDrawCounter;
    viewState.shadowsOn = b.updateSkyLighting(false, false, false) ? 1 : 0;
    camera.applyProjection(true);
    camera.updateFrustum();
    renderScenePasses(&view, false, &camera, b.sky.get(), b.map);
    drawTransparencyList();
    glFinish();
    return gltest::readRgb(view.x, view.y, view.width, view.height);
}

}  // namespace villagescene
