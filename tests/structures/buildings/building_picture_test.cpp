// Four houses in a row, drawn as the battle draws them: intact, hit (a cracked
// wall and a blown-out one under a broken roof), with its top storey and a half
// gone, and collapsed. The picture goes to the test output folder.
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <GL/glu.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include <algorithm>

#include "engine/render/transparency_list.h"
#include "map/build/map_records.h"
#include "structures/building.h"
#include "structures/buildings/building_draw_plan.h"
#include "structures/buildings/model_buildings.h"
#include "structures/default_data.h"
#include "support/gl_test_context.h"

namespace {

constexpr int kPictureWidth = 1024, kPictureHeight = 512;

BuildingPlacement pictureHouse(int32_t x, int32_t facade) {
    BuildingPlacement p;
    p.footprintType = 2;  // 12 m x 8 m
    p.x = x;
    p.y = 0;
    p.storeyCount = 3;
    p.facade = facade;
    p.variant = 1;
    p.walls.resize(3);
    for (uint32_t s = 0; s < 3; ++s)
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t kind = s == 0 ? (k == 0 ? 22u : 5u) : (k == 0 ? 27u : 18u);
            p.walls[s][k] = WallSpec{kind, 0, false, kind};
        }
    p.walls[1][0].balcony = 3;
    return p;
}

void writePictureBmp(const std::filesystem::path& path, int w, int h, const std::vector<uint32_t>& rgb) {
    std::ofstream out(path, std::ios::binary);
    const uint32_t rowBytes = uint32_t(w) * 3u, pad = (4u - rowBytes % 4u) % 4u, size = (rowBytes + pad) * uint32_t(h);
    auto u16 = [&out](uint16_t v) { out.put(char(v & 0xFF)).put(char(v >> 8)); };
    auto u32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.put(char((v >> (8 * i)) & 0xFF));
    };
    out.put('B').put('M');
    u32(54 + size);
    u32(0);
    u32(54);
    u32(40);
    u32(uint32_t(w));
    u32(uint32_t(h));
    u16(1);
    u16(24);
    u32(0);
    u32(size);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t p = rgb[size_t(y) * size_t(w) + size_t(x)];
            out.put(char(p & 0xFF)).put(char((p >> 8) & 0xFF)).put(char((p >> 16) & 0xFF));
        }
        for (uint32_t i = 0; i < pad; ++i) out.put(0);
    }
}

// The highest picture row in columns x0..x1 that differs from the background,
// -1 when none does.
int topChangedRow(const std::vector<uint32_t>& pixels, const std::vector<uint32_t>& background, int x0, int x1) {
    int top = -1;
    for (int y = 0; y < kPictureHeight; ++y)
        for (int x = x0; x < x1; ++x) {
            const size_t i = size_t(y) * kPictureWidth + size_t(x);
            if (pixels[i] != background[i]) top = std::max(top, y);
        }
    return top;
}

// A frame under the sky: the camera's view from the eye to the target and a
// square of ground round (groundX, 0).
void beginPictureScene(double fovY, const Vec3& eye, const Vec3& target, float groundX, float groundHalf) {
    gltest::beginSceneFrame(kPictureWidth, kPictureHeight);
    glClearColor(0.55f, 0.72f, 0.9f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(fovY, double(kPictureWidth) / kPictureHeight, 1.0, 500.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(eye.x, eye.y, eye.z, target.x, target.y, target.z, 0.0, 0.0, 1.0);
    glPushMatrix();
    glTranslatef(groundX, 0.0f, -0.01f);
    gltest::drawGroundQuad(groundHalf, 96, 118, 70);
    glPopMatrix();
}

// The scene drawn without the houses and with them; the picture with them
// goes to the test output folder under the file name.
struct ScenePicture {
    std::vector<uint32_t> background, pixels;
};
ScenePicture takePicture(const char* file, double fovY, const Vec3& eye, const Vec3& target, float groundX,
                         float groundHalf, const std::function<void()>& drawHouses) {
    ScenePicture out;
    beginPictureScene(fovY, eye, target, groundX, groundHalf);
    out.background = gltest::readRgb(0, 0, kPictureWidth, kPictureHeight);
    beginPictureScene(fovY, eye, target, groundX, groundHalf);
    drawHouses();
    out.pixels = gltest::readRgb(0, 0, kPictureWidth, kPictureHeight);
    const std::filesystem::path dir = std::filesystem::path(BROV_BINARY_DIR) / "test-output" / "structures";
    std::filesystem::create_directories(dir);
    writePictureBmp(dir / file, kPictureWidth, kPictureHeight, out.pixels);
    return out;
}

}  // namespace

TEST(BuildingPicture, IntactHitBrokenAndCollapsedHouses) {
    REQUIRE_GL_CONTEXT();
    std::vector<std::unique_ptr<Building>> houses;
    for (int32_t i = 0; i < 4; ++i) houses.push_back(std::make_unique<Building>(uint32_t(i), pictureHouse(i * 5, 1 + i % 3)));
    BuildingDamageEvents quiet;
    Building& hit = *houses[1];
    hit.storeys[0].walls[0].damage = hit.crackThreshold() * 1.5f;
    hit.blowOutWall(1, 0, false, quiet);
    hit.state = 1;
    houses[2]->state = 3;
    houses[3]->state = 4;

    auto drawBackground = [] {
        beginPictureScene(45.0, Vec3(36.0f, -52.0f, 18.0f), Vec3(36.0f, 6.0f, 3.0f), 36.0f, 150.0f);
    };
    drawBackground();
    const std::vector<uint32_t> background = gltest::readRgb(0, 0, kPictureWidth, kPictureHeight);
    drawBackground();
    for (auto& h : houses) h->draw(1.0f);
    const std::vector<uint32_t> pixels = gltest::readRgb(0, 0, kPictureWidth, kPictureHeight);
    const std::filesystem::path dir = std::filesystem::path(BROV_BINARY_DIR) / "test-output" / "structures";
    std::filesystem::create_directories(dir);
    writePictureBmp(dir / "houses_intact_hit_broken_collapsed.bmp", kPictureWidth, kPictureHeight, pixels);

    // Each house stands out of the ground and sky in its quarter of the picture,
    // the collapsed one lowest.
    auto topRow = [&](int x0, int x1) { return topChangedRow(pixels, background, x0, x1); };
    const int q = kPictureWidth / 4;
    const int intact = topRow(0, q), broken = topRow(2 * q, 3 * q), rubble = topRow(3 * q, 4 * q);
    EXPECT_GT(intact, 0);
    EXPECT_GT(intact, broken);
    EXPECT_GT(broken, rubble);
    EXPECT_GT(rubble, 0);
}

TEST(BuildingPicture, BelowDaylightAHouseIsDrawnDarkerByTheScenesLight) {
    REQUIRE_GL_CONTEXT();
    Building house(0, pictureHouse(0, 3));
    // The house's mean brightness over the pixels it covers, drawn at a light level.
    auto meanBrightness = [&](float level) {
        setStructureLightLevel(level);
        gltest::beginSceneFrame(256, 256);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(45.0, 1.0, 1.0, 500.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(6.0, -30.0, 10.0, 6.0, 4.0, 4.0, 0.0, 0.0, 1.0);
        house.draw(1.0f);
        double sum = 0.0;
        int covered = 0;
        for (uint32_t p : gltest::readRgb(0, 0, 256, 256)) {
            const uint32_t r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
            if (r + g + b == 0) continue;
            sum += double(r + g + b) / 3.0;
            ++covered;
        }
        return covered > 0 ? sum / covered : 0.0;
    };
    const double day = meanBrightness(1.0f), dusk = meanBrightness(0.3f);
    setStructureLightLevel(1.0f);
    ASSERT_GT(day, 40.0) << "the house was not drawn";
    EXPECT_NEAR(dusk / day, 0.3, 0.06) << "day " << day << ", dusk " << dusk;
    EXPECT_NEAR(meanBrightness(1.0f), day, 0.5) << "back in daylight the colours are the mesh's own";
    setStructureLightLevel(1.0f);
}

// With the default data: a house whole, the same house breached (a blown-out
// wall on the ground storey, a cracked one above it, the roof broken) and with
// its top storey fallen to its replacement walls, each wall drawn from its
// model and wearing the facade's pictures.
TEST(BuildingPicture, AHouseWholeAndDamagedFromItsWallModels) {
    REQUIRE_GL_CONTEXT();
    const std::unique_ptr<ResourceManager> resources = structurestest::defaultData();
    if (!resources) GTEST_SKIP() << "the default data is not built";
    std::vector<std::unique_ptr<Building>> houses;
    for (int32_t i = 0; i < 3; ++i) houses.push_back(std::make_unique<Building>(uint32_t(i), pictureHouse(i * 5, 2)));
    BuildingDamageEvents quiet;
    Building& hit = *houses[1];
    hit.storeys[1].walls[0].damage = hit.crackThreshold() * 1.5f;
    hit.blowOutWall(0, 0, false, quiet);
    hit.state = 1;
    houses[2]->blowOutWall(0, 0, false, quiet);
    houses[2]->state = 2;
    for (auto& h : houses) h->mesh();
    EXPECT_EQ(hit.storeys[0].walls[0].model->name, "12-rubble-hole");
    EXPECT_TRUE(hit.storeys[0].walls[0].model->fromData);
    ASSERT_TRUE(houses[2]->storeys[2].walls[0].rubbleModel);
    EXPECT_EQ(houses[2]->storeys[2].walls[0].rubbleModel->name, "12-rubble-wall-1");

    const ScenePicture shot =
        takePicture("house_whole_and_damaged.bmp", 40.0, Vec3(26.0f, -50.0f, 11.0f), Vec3(26.0f, 6.0f, 4.0f), 26.0f,
                    150.0f, [&] {
                        for (auto& h : houses) h->draw(1.0f);
                    });
    const std::vector<uint32_t>& background = shot.background;
    const std::vector<uint32_t>& pixels = shot.pixels;
    // Each house covers its third of the picture; the one with a fallen storey
    // stands lower than the whole one.
    auto topRow = [&](int x0, int x1) { return topChangedRow(pixels, background, x0, x1); };
    const int third = kPictureWidth / 3;
    const int whole = topRow(0, third), fallen = topRow(2 * third, kPictureWidth);
    EXPECT_GT(whole, 0);
    EXPECT_GT(whole, fallen);
    EXPECT_GT(fallen, 0);
}

// The catalogue's model buildings, one of each kind in a row: a farmhouse, a
// barn, a church with its tower, a shed and a workshop, each drawn from its
// model (the data's when built) and wearing its pictures.
TEST(BuildingPicture, CatalogueModelBuildingsOfEveryKind) {
    REQUIRE_GL_CONTEXT();
    const std::unique_ptr<ResourceManager> resources = structurestest::defaultData();
    std::vector<std::unique_ptr<Building>> houses;
    std::vector<BuildingModelKind> shown;
    for (int32_t id : catalogueModelIds()) {
        const BuildingModelKind kind = buildingModelKindOf(id);
        if (std::find(shown.begin(), shown.end(), kind) != shown.end()) continue;
        shown.push_back(kind);
        PlacedBuilding placed(int32_t(houses.size()) * 6, 0, 0, id);
        BuildingMapRecord record;
        placed.toMapRecord(record, 0, 0, int32_t(houses.size()));
        houses.push_back(std::make_unique<Building>(record, uint32_t(houses.size())));
    }
    ASSERT_EQ(houses.size(), size_t(BuildingModelKind::Count));
    setBuildingView(BuildingView{});
    const ScenePicture shot =
        takePicture("model_buildings.bmp", 40.0, Vec3(54.0f, -78.0f, 24.0f), Vec3(54.0f, 8.0f, 5.0f), 54.0f, 200.0f,
                    [&] {
                        for (auto& h : houses) h->draw(1.0f);
                    });
    const std::vector<uint32_t>& background = shot.background;
    const std::vector<uint32_t>& pixels = shot.pixels;
    // Every house stands out of the ground in its fifth of the picture, the
    // church's tower highest of all.
    int church = -1, highestOther = -1;
    for (size_t i = 0; i < houses.size(); ++i) {
        const int x0 = int(i) * kPictureWidth / 5, x1 = int(i + 1) * kPictureWidth / 5;
        const int top = topChangedRow(pixels, background, x0, x1);
        EXPECT_GT(top, 0) << buildingModelKindName(shown[i]);
        if (shown[i] == BuildingModelKind::Church) church = top;
        else highestOther = std::max(highestOther, top);
    }
    EXPECT_GT(church, highestOther) << "the church's tower";
}

// Two houses opened for the men on their ground storeys, seen from outside:
// the opaque pass leaves out their upper storey, roof and the walls facing
// the camera; the right one is then drawn again faint by the blended pass,
// so its roof and walls show over the opened rooms.
TEST(BuildingPicture, AnOpenedHouseDrawnFaintAfterTheOpaquePass) {
    REQUIRE_GL_CONTEXT();
    const std::unique_ptr<ResourceManager> resources = structurestest::defaultData();
    std::vector<std::unique_ptr<Building>> houses;
    for (int32_t i = 0; i < 2; ++i) {
        houses.push_back(std::make_unique<Building>(uint32_t(i), pictureHouse(i * 5, 3)));
        houses.back()->cutAway = 1;
        houses.back()->storeys[0].occupied = 1;
    }
    const Vec3 eye(10.0f, -30.0f, 16.0f);
    BuildingView view;
    view.cameraKnown = true;
    view.eye = eye;
    const ScenePicture shot =
        takePicture("opened_house_faint_over_its_cut.bmp", 45.0, eye, Vec3(10.0f, 6.0f, 2.0f), 10.0f, 150.0f, [&] {
            setBuildingView(view);
            std::vector<Building*> faint;
            for (auto& h : houses) {
                h->draw(1.0f);
                EXPECT_TRUE(h->seeThrough);
            }
            faint.push_back(houses[1].get());
            queueSeeThroughBuildings(faint);
            drawTransparencyList();
            setBuildingView(BuildingView{});
        });
    const std::vector<uint32_t>& background = shot.background;
    const std::vector<uint32_t>& pixels = shot.pixels;
    const int opened = topChangedRow(pixels, background, 0, kPictureWidth / 2);
    const int faint = topChangedRow(pixels, background, kPictureWidth / 2, kPictureWidth);
    EXPECT_GT(opened, 0);
    EXPECT_GT(faint, opened + 20) << "the faint roof rises over the opened house";
}
