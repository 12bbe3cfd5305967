// The default village's houses dressed in the data's facade pictures, seen as
// a man standing in the village square sees them, a house of each facade style
// from its yard, and a house from above. The pictures go to the test output
// folder.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "structures/default_data.h"
#include "engine/images/image.h"
#include "engine/render/render_state.h"
#include "engine/world/camera.h"
#include "structures/building.h"
#include "structures/buildings/building_draw_plan.h"
#include "support/gl_test_context.h"
#include "support/village_map.h"
#include "village_host.h"

namespace {

namespace fs = std::filesystem;

class VillageSquarePicture : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        resources = structurestest::defaultData();
        if (!resources) GTEST_SKIP() << "the default data is not built";
        const std::vector<char>& bytes = villagemap::fileBytes(BROV_BINARY_DIR);
        if (bytes.empty()) GTEST_SKIP() << "the data set has no village map";
        scope = std::make_unique<villagetest::VillageHostScope>(&host);
        map = villagemap::buildMap(bytes);
        ASSERT_NE(map, nullptr);
        ASSERT_GE(host.buildings.size(), 8u);
        width = gltest::glTestContext().width;
        height = gltest::glTestContext().height;
    }
    void TearDown() override {
        host.buildings.clear();
        map.reset();
        scope.reset();
        resources.reset();
    }

    // The open ground the houses stand around: the middle of the houses
    // nearest the village's centre, moved off any house it falls in.
    Vec3 squareCentre() const {
        Vec3 mid;
        for (const auto& b : host.buildings) mid = mid + b->position * (1.0f / float(host.buildings.size()));
        std::vector<const Building*> near;
        for (const auto& b : host.buildings) near.push_back(b.get());
        std::sort(near.begin(), near.end(), [&](const Building* a, const Building* b) {
            return (a->position - mid).length() < (b->position - mid).length();
        });
        near.resize(std::min<size_t>(near.size(), 6));
        Vec3 c;
        for (const Building* b : near) c = c + b->position * (1.0f / float(near.size()));
        for (int step = 0; step < 40 && insideAnyHouse(c); ++step) c = c + Vec3(2.0f, 1.0f, 0.0f);
        c.z = map->groundHeightAt(c.x, c.y);
        return c;
    }
    bool insideAnyHouse(const Vec3& p) const {
        for (const auto& b : host.buildings)
            if (b->containsPoint(p.x, p.y) || (b->position - p).length() < 4.0f) return true;
        return false;
    }

    void beginScene(const Vec3& eye, const Vec3& at) {
        gltest::beginSceneFrame(width, height);
        glClearColor(0.58f, 0.72f, 0.88f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        camera.position = eye;
        camera.lookAt(at);
        camera.nearDistance = 0.3f;
        camera.farDistance = 600.0f;
        camera.setFovY(50.0f);
        camera.applyProjection(true);
        setTexture2D(false);
        // The ground in 2 m squares at the map's heights, grass in two shades.
        glBegin(GL_QUADS);
        const int x0 = int(at.x) - 160, y0 = int(at.y) - 160;
        for (int y = y0; y < y0 + 320; y += 2)
            for (int x = x0; x < x0 + 320; x += 2) {
                const unsigned char g = ((x + y) / 2) % 2 ? 112 : 106;
                glColor3ub(g - 34, g, 64);
                for (const auto& [dx, dy] : {std::pair{0, 0}, {2, 0}, {2, 2}, {0, 2}})
                    glVertex3f(float(x + dx), float(y + dy), map->groundHeightAt(float(x + dx), float(y + dy)) - 0.02f);
            }
        glEnd();
        glColor3ub(255, 255, 255);
    }
    std::vector<uint32_t> endScene(const std::string& name) {
        std::vector<uint32_t> pixels = gltest::readRgb(0, 0, width, height);
        for (uint32_t& p : pixels) p |= 0xFF000000u;
        const fs::path out = fs::path(BROV_BINARY_DIR) / "test-output" / "structures";
        fs::create_directories(out);
        EXPECT_TRUE(writeBmpFile((out / (name + ".bmp")).string(), width, height, pixels.data(), false));
        return pixels;
    }
    static size_t distinctColours(const std::vector<uint32_t>& pixels) {
        return std::set<uint32_t>(pixels.begin(), pixels.end()).size();
    }

    std::unique_ptr<ResourceManager> resources;
    villagetest::VillageHost host;
    std::unique_ptr<villagetest::VillageHostScope> scope;
    std::unique_ptr<BattleMap> map;
    PerspectiveCamera camera;
    int width = 0, height = 0;
};

}  // namespace

TEST_F(VillageSquarePicture, HousesWearTheirFacadesSeenFromTheSquare) {
    for (const auto& b : host.buildings) EXPECT_TRUE(buildingTexturesAvailable(*b)) << "building " << b->index;
    const Vec3 square = squareCentre();
    // Look at the nearest house from a man's eye height.
    const Building* nearest = host.buildings.front().get();
    for (const auto& b : host.buildings)
        if ((b->position - square).length() < (nearest->position - square).length()) nearest = b.get();
    const Vec3 eye = square + Vec3(0.0f, 0.0f, 1.7f);
    Vec3 at = nearest->position;
    at.z = eye.z + 1.0f;

    beginScene(eye, at);
    const std::vector<uint32_t> bare = gltest::readRgb(0, 0, width, height);
    beginScene(eye, at);
    for (const auto& b : host.buildings) b->draw(1.0f);
    const std::vector<uint32_t> dressed = endScene("village_square_eye_height");
    size_t changed = 0;
    for (size_t i = 0; i < bare.size(); ++i) changed += ((bare[i] ^ dressed[i]) & 0xFFFFFFu) != 0;
    EXPECT_GT(changed, bare.size() / 8) << "houses fill part of the view";
    // Walls of stone, brick or plaster, tiles and glass: far more colours than
    // shaded faces alone give.
    EXPECT_GT(distinctColours(dressed), 3000u);

    // A house of each facade style from a man's height at the corner of its
    // yard, and the first one from above with its roof.
    for (int32_t style = 1; style <= 3; ++style) {
        const Building* house = nullptr;
        for (const auto& b : host.buildings)
            if (!house && facadeStyleNumber(*b) == style) house = b.get();
        if (!house) continue;
        Vec3 corner = house->position + Vec3(-15.0f, -19.0f, 0.0f);
        corner.z = map->groundHeightAt(corner.x, corner.y) + 1.7f;
        beginScene(corner, house->position + Vec3(0.0f, 0.0f, 2.5f));
        for (const auto& b : host.buildings) b->draw(1.0f);
        EXPECT_GT(distinctColours(endScene("village_house_style_" + std::to_string(style))), 2000u) << style;
    }
    const Building& first = *host.buildings.front();
    beginScene(first.position + Vec3(-16.0f, -22.0f, 24.0f), first.position);
    for (const auto& b : host.buildings) b->draw(1.0f);
    EXPECT_GT(distinctColours(endScene("village_house_from_above")), 2000u);
}

// The square from above as the battle camera sees it (the houses drawn by
// their distance from it), and a two-storey house opened for a man on its
// upper storey: the roof gone, the walls facing the camera left out, his
// room's floor and far walls seen from outside.
TEST_F(VillageSquarePicture, TheSquareFromAboveAndAHouseOpenedForAManInside) {
    const Vec3 square = squareCentre();
    const Vec3 high = square + Vec3(-60.0f, -90.0f, 110.0f);
    BuildingView view;
    view.cameraKnown = true;
    view.eye = high;
    setBuildingView(view);
    beginScene(high, square);
    for (const auto& b : host.buildings) b->draw(1.0f);
    EXPECT_GT(distinctColours(endScene("village_square_from_above")), 2000u);

    Building* house = nullptr;
    for (const auto& b : host.buildings)
        if (!house && b->storeyCountValue >= 2 && !b->isRubble()) house = b.get();
    ASSERT_NE(house, nullptr);
    const Vec3 eye = house->position + Vec3(-9.0f, -16.0f, 17.0f);
    view.eye = eye;
    setBuildingView(view);
    auto drawHouse = [&](const char* name) {
        beginScene(eye, house->position + Vec3(0.0f, 0.0f, 2.5f));
        for (const auto& b : host.buildings) b->draw(1.0f);
        return endScene(name);
    };
    const std::vector<uint32_t> closed = drawHouse("village_house_closed");
    house->storeys[1].occupied = 1;
    house->cutAway = house->occupied = 1;
    const std::vector<uint32_t> opened = drawHouse("village_house_opened");
    house->resetFrameFlags();
    setBuildingView(BuildingView{});
    size_t changed = 0;
    for (size_t i = 0; i < closed.size(); ++i) changed += ((closed[i] ^ opened[i]) & 0xFFFFFFu) != 0;
    EXPECT_GT(changed, closed.size() / 50) << "opening the house changes what is seen of it";
}
