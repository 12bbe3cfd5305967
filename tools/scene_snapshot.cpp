// scene_snapshot: renders one frame of a scenario's battlefield into a BMP, so
// that a person (or a test) can look at the ground, sky, water and weather
// together before the battle view exists. Test tooling, not part of the game.
//
//   scene_snapshot --data <Data folder> --scenario <name> --out <file.bmp>
//                  [--camera X Y Z] [--heading DEG] [--pitch DEG] [--hour H]
//                  [--weather N] [--size WxH] [--fov DEG] [--seed N]
//                  [--no-obstacles] [--no-decals] [--shadows | --no-shadows]
//
// The scenario is read from <Data folder>/maps/<name>.btt. The camera stands at
// (X, Y, Z) metres (Z above the ground when --above is given), looks along the
// compass heading (0 north, 90 east) tilted by the pitch (up positive). The hour
// (local, 0..24) and the weather row replace the mission's. The trees, models,
// walls and hedges cast shadows from the sun where the driver can draw them
// (--no-shadows leaves them out); --no-decals leaves out the ground's decals
// (roads, streams, craters). Needs an X display
// (Xvfb will do). Exit status 0 when the picture was written.
#include <GL/glew.h>
#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "battle/battle.h"
#include "battle/phase_table.h"
#include "core/io/resource_manager.h"
#include "core/io/stream.h"
#include "engine/world/camera.h"
#include "engine/render/graphics_caps.h"
#include "engine/images/image.h"
#include "engine/render/light_state.h"
#include "engine/models/model_instance.h"
#include "engine/effects/precipitation_effect.h"
#include "engine/render/render_host.h"
#include "engine/render/shadow_map.h"
#include "engine/render/render_state.h"
#include "engine/render/transparency_list.h"
#include "engine/world/view_state.h"
#include "engine/effects/water_effect.h"
#include "engine/effects/decal.h"
#include "map/battle_map.h"
#include "map/obstacles/obstacle_drawing.h"
#include "map/scene_passes.h"
#include "map/sky/sky_box.h"
#include "scenario/mission_data.h"
#include "scenario/scenario_battle.h"
#include "structures/bridge.h"
#include "structures/building.h"
#include "structures/flavor_object.h"
#include "support/gl_test_context.h"
#include "support/scene_view.h"
#include "ui/widget.h"

namespace {

struct Options {
    std::string data, scenario, out;
    float x = -1.0f, y = -1.0f, z = 2.0f;
    bool above = false;
    bool obstacles = true;
    bool flavor = true;
    float heading = 0.0f, pitch = 0.0f, hour = 12.0f, fov = 45.0f;
    int32_t weather = -1;
    int32_t width = 800, height = 600;
    uint32_t seed = 5;
    bool shadows = true;
    bool decals = true;
};

void usage() {
    std::fprintf(stderr,
                 "usage: scene_snapshot --data DIR --scenario NAME --out FILE.bmp [--camera X Y Z] [--above]\n"
                 "                      [--heading DEG] [--pitch DEG] [--hour H] [--weather N] [--size WxH]\n"
                 "                      [--fov DEG] [--seed N] [--no-obstacles] [--no-decals] [--no-flavor]\n"
                 "                      [--shadows | --no-shadows]\n");
}

bool number(const char* text, float& out) {
    char* end = nullptr;
    const float v = std::strtof(text, &end);
    if (!end || *end || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool integer(const char* text, long lo, long hi, long& out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!end || *end || v < lo || v > hi) return false;
    out = v;
    return true;
}

// A scenario name picks a file of the data set's maps folder: letters, digits,
// spaces, '-' and '_' only, so that it cannot reach outside that folder.
bool plainName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '-' || c == '_')) return false;
    return true;
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto more = [&](int n) { return i + n < argc; };
        long v = 0;
        if (a == "--data" && more(1)) {
            o.data = argv[++i];
        } else if (a == "--scenario" && more(1)) {
            o.scenario = argv[++i];
        } else if (a == "--out" && more(1)) {
            o.out = argv[++i];
        } else if (a == "--camera" && more(3)) {
            if (!number(argv[i + 1], o.x) || !number(argv[i + 2], o.y) || !number(argv[i + 3], o.z)) return false;
            i += 3;
        } else if (a == "--above") {
            o.above = true;
        } else if (a == "--no-obstacles") {
            o.obstacles = false;
        } else if (a == "--no-decals") {
            o.decals = false;
        } else if (a == "--shadows") {
            o.shadows = true;
        } else if (a == "--no-shadows") {
            o.shadows = false;
        } else if (a == "--no-flavor") {
            o.flavor = false;
        } else if (a == "--heading" && more(1)) {
            if (!number(argv[++i], o.heading)) return false;
        } else if (a == "--pitch" && more(1)) {
            if (!number(argv[++i], o.pitch) || std::fabs(o.pitch) > 89.0f) return false;
        } else if (a == "--hour" && more(1)) {
            if (!number(argv[++i], o.hour) || o.hour < 0.0f || o.hour >= 24.0f) return false;
        } else if (a == "--fov" && more(1)) {
            if (!number(argv[++i], o.fov) || o.fov < 5.0f || o.fov > 120.0f) return false;
        } else if (a == "--weather" && more(1)) {
            if (!integer(argv[++i], 0, long(weatherTable.size()) - 1, v)) return false;
            o.weather = int32_t(v);
        } else if (a == "--seed" && more(1)) {
            if (!integer(argv[++i], 0, 0x7FFFFFFF, v)) return false;
            o.seed = uint32_t(v);
        } else if (a == "--size" && more(1)) {
            int w = 0, h = 0;
            char tail = 0;
            if (std::sscanf(argv[++i], "%dx%d%c", &w, &h, &tail) != 2 || w < 16 || h < 16 || w > 4096 || h > 4096)
                return false;
            o.width = w;
            o.height = h;
        } else {
            return false;
        }
    }
    return !o.data.empty() && plainName(o.scenario) && !o.out.empty();
}

bool readScenario(const std::string& path, MemoryStream& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty() || bytes.size() > (256u << 20)) return false;
    out.write(bytes.data(), uint32_t(bytes.size()));
    out.rewind();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        usage();
        return 2;
    }
    // The window and its context live until the process ends (as in the test
    // programs): the driver frees its own state then.
    gltest::GlWindow gl;
    if (!gl.open(o.width, o.height, "scene snapshot")) {
        std::fprintf(stderr, "scene_snapshot: no OpenGL window (%s)\n", SDL_GetError());
        return 1;
    }
    probeGraphicsCaps(graphicsCaps);

    ResourceManager resources;
    resources.scanFolder(FilePath(o.data, true));
    scenesupport::SnapshotHost host;
    host.width = o.width;
    host.height = o.height;
    renderHost = &host;
    viewState.lights = &host.lights;
    // The shadow mapper, when wanted and the driver has what it needs; without
    // it the picture is drawn unshadowed.
    ShadowMap shadowMapper;
    if (o.shadows) viewState.shadowMap = &shadowMapper;
    const bool shadows = o.shadows && shadowMapper.createTargets();
    if (o.shadows && !shadows) std::fprintf(stderr, "scene_snapshot: no shadows with this driver\n");

    MemoryStream file(1u << 16);
    if (!readScenario(o.data + "/maps/" + o.scenario + ".btt", file)) {
        std::fprintf(stderr, "scene_snapshot: cannot read the scenario \"%s\"\n", o.scenario.c_str());
        return 1;
    }
    std::srand(7);
    auto battle = std::make_unique<Battle>(kStartPlaceholderRow);
    MissionData mission;
    if (setUpBattleFromScenario(*battle, file, o.seed, mission) != ScenarioBattleResult::Ok || !battle->map) {
        std::fprintf(stderr, "scene_snapshot: the scenario \"%s\" did not build\n", o.scenario.c_str());
        return 1;
    }
    BattleMap& map = *battle->map;
    // Without the ground's decals (roads, streams, craters), to compare.
    if (!o.decals)
        for (TerrainPatch* patch : map.patches) patch->decalMeshes.reset();
    // The picture's hour and weather replace the mission's.
    mission.timeOfDay = int32_t(std::lround(o.hour * 60.0f)) % 1440;
    if (o.weather >= 0) mission.weather = o.weather;
    scenesupport::applyMissionSkyAndWeather(*battle, mission);

    // The camera: over the map's centre unless placed.
    const float cx = o.x >= 0.0f ? o.x : 0.5f * map.mapWidth;
    const float cy = o.y >= 0.0f ? o.y : 0.5f * map.mapHeight;
    const float cz = o.above ? map.heightAt(cx, cy) + o.z : o.z;
    PerspectiveCamera camera;
    camera.position = Vec3(cx, cy, cz);
    const float h = o.heading * 3.14159265f / 180.0f, p = o.pitch * 3.14159265f / 180.0f;
    const Vec3 forward(std::sin(h) * std::cos(p), std::cos(h) * std::cos(p), std::sin(p));
    camera.lookAt(camera.position + forward * 100.0f);
    camera.nearDistance = 0.5f;
    camera.farDistance = 6000.0f;
    camera.setFovY(o.fov);

    scenesupport::SnapshotView view(o.width, o.height, *battle, camera, o.obstacles, o.flavor);
    host.drawing = true;
    glViewport(0, 0, o.width, o.height);
    glClearColor(0, 0, 0, 1);
    scenesupport::drawSceneFrame(view, *battle, camera, shadows);
    glFinish();
    host.drawing = false;

    std::vector<uint32_t> pixels(size_t(o.width) * size_t(o.height));
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, o.width, o.height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
    for (uint32_t& px : pixels) px |= 0xFF000000u;
    const bool written = writeBmpFile(o.out, o.width, o.height, pixels.data(), false);

    precipitationEffect.reset();
    viewState.camera = nullptr;
    battle->destroy();
    battle.reset();
    shadowMapper.reset();
    viewState.shadowMap = nullptr;
    renderHost = nullptr;
    viewState.lights = nullptr;
    if (!written) {
        std::fprintf(stderr, "scene_snapshot: cannot write %s\n", o.out.c_str());
        return 1;
    }
    return 0;
}
