// One frame of the village battlefield drawn by the driver (Mesa's software
// renderer under Xvfb when headless): the scene passes of a ground-level view
// (sky, ground with its water, the trees and objects in view) and the blended
// list, finished with glFinish. For information: a real GPU does the
// rasterising here.
#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "battle/battle.h"
#include "battle/phase_table.h"
#include "core/io/resource_manager.h"
#include "core/io/stream.h"
#include "engine/world/camera.h"
#include "engine/render/light_state.h"
#include "engine/render/render_state.h"
#include "engine/render/transparency_list.h"
#include "engine/world/view_state.h"
#include "map/battle_map.h"
#include "map/obstacles/map_trees.h"
#include "map/scene_passes.h"
#include "scenario/mission_data.h"
#include "scenario/scenario_battle.h"
#include "support/gl_test_context.h"
#include "ui/widget.h"

namespace {

// The view: its plain pass draws the trees the camera holds.
class VillageView final : public Widget {
public:
    VillageView(int w, int h, BattleMap& m, Camera& c) : Widget(nullptr, 0, 0, w, h, false, false, false), map(m), camera(c) {}
    void applyFog(bool) override {}
    void drawScenePass(int pass) override {
        if (pass != 0) return;
        camera.applyProjection(true);
        for (const auto& tree : map.trees) {
            if (!camera.sphereInFrustum(tree->bounds)) continue;
            MapTree::drawDistance = (tree->position - camera.position).length();
            tree->draw(1.0f);
        }
    }
    BattleMap& map;
    Camera& camera;
};

void BM_VillageFrameMesa(benchmark::State& state) {
    if (!gltest::ensureContext()) {
        state.SkipWithError("no display for an OpenGL context");
        return;
    }
    const gltest::GlWindow& gl = gltest::glTestContext();
    ResourceManager resources;
    resources.scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
    std::ifstream in(std::string(BROV_BINARY_DIR) + "/Data/maps/village farmland.btt", std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        state.SkipWithError("no village scenario in the data set");
        return;
    }
    MemoryStream file(uint32_t(bytes.size()));
    file.write(bytes.data(), uint32_t(bytes.size()));
    file.rewind();
    const ViewState saved = viewState;
    LightState lights;
    viewState.lights = &lights;
    auto battle = std::make_unique<Battle>(kStartPlaceholderRow);
    MissionData mission;
    if (setUpBattleFromScenario(*battle, file, 5, mission) != ScenarioBattleResult::Ok) {
        state.SkipWithError("the village did not build");
        return;
    }
    BattleMap& map = *battle->map;
    PerspectiveCamera camera;
    camera.position = Vec3(420.0f, 440.0f, map.heightAt(420.0f, 440.0f) + 1.8f);
    camera.lookAt(Vec3(520.0f, 540.0f, camera.position.z));
    camera.nearDistance = 0.5f;
    camera.farDistance = 6000.0f;
    camera.setFovY(45.0f);
    {
        VillageView view(gl.width, gl.height, map, camera);
        viewState.camera = &camera;
        for (auto _ : state) {
            glViewport(0, 0, gl.width, gl.height);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            view.begin3D();
            ++viewDrawCounter;
            battle->updateSkyLighting(false, false, false);
            camera.applyProjection(true);
            camera.updateFrustum();
            renderScenePasses(&view, false, &camera, battle->sky.get(), &map);
            drawTransparencyList();
            glFinish();
        }
    }
    battle->destroy();
    battle.reset();
    // The tree models come from this run's resources.
    clearTreeModelCache();
    viewState = saved;
}
BENCHMARK(BM_VillageFrameMesa)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
