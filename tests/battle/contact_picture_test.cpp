// The battle's own scene passes over the village: an enemy team the player's
// side saw and lost is marked by a floating contact icon where it was last
// seen, and one it never saw leaves no trace; at night a fire lights the
// ground around it through the free fixed-function lights. The frames are
// compared with those before and written to the test output for a look.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "../journal/journal_test_support.h"
#include "battle/battle.h"
#include "battle/battle_effects.h"
#include "battle/view/battle_view_contacts.h"
#include "battle/fog/fog_of_war.h"
#include "engine/effects/particles.h"
#include "engine/images/image.h"
#include "engine/render/light_state.h"
#include "engine/render/transparency_list.h"
#include "map/scene_passes.h"
#include "support/gl_test_context.h"
#include "support/test_soldier.h"
#include "support/village_scene.h"
#include "units/id_registry.h"
#include "units/team/team.h"

namespace {

using villagescene::BattlePassView;
using villagescene::VillageScene;

class ContactPicture : public journaltest::EnvironmentFixture {
protected:
    void TearDown() override {
        fogViewer() = FogViewer{};
        if (scene) {
            // The test owns its soldiers and teams: the battle's lists let them go.
            Battle& b = *scene->battle;
            b.primarySoldiers.clear();
            b.primaryTeams.clear();
            for (auto* list : {&b.primaryEntities, &b.secondaryEntities})
                list->erase(std::remove_if(list->begin(), list->end(),
                                           [&](GameEntity* e) {
                                               return e == ours.get() || e == theirs.get() || e == watcher.get() ||
                                                      e == enemy.get();
                                           }),
                            list->end());
        }
        if (ours) ours->soldiers.clear();
        if (theirs) theirs->soldiers.clear();
        view.reset();
        scene.reset();
        host.reset();
        clearAllIdRegistries();
        EnvironmentFixture::TearDown();
    }
    // The village as the battle sets it up, drawn through the scene host.
    bool openVillage() {
        host.emplace();
        gltest::beginSceneFrame(villagescene::kWidth, villagescene::kHeight);
        scene = VillageScene::make();
        return scene != nullptr;
    }
    // The battle's camera at a soldier's eye in the village's middle, looking
    // along the heading and a little down.
    void placeCamera(float heading, float rise) {
        Battle& b = *scene->battle;
        BattleMap& map = *b.map;
        const float x = 0.5f * map.mapWidth, y = 0.5f * map.mapHeight;
        PerspectiveCamera& camera = b.view.mainCamera;
        camera.position = Vec3(x, y, map.heightAt(x, y) + rise);
        camera.nearDistance = 0.5f;
        camera.farDistance = 6000.0f;
        camera.setFovY(45.0f);
        ahead = Vec3(std::cos(heading), std::sin(heading), 0.0f);
        camera.lookAt(camera.position + ahead * 100.0f + Vec3(0.0f, 0.0f, -rise * 4.0f));
        camera.frustumValid = 0;
        b.view.current = &camera;
        view = std::make_unique<BattlePassView>(villagescene::kWidth, villagescene::kHeight, b);
    }
    Vec3 groundAhead(float metres) const {
        const Battle& b = *scene->battle;
        Vec3 p = b.view.mainCamera.position + ahead * metres;
        p.z = b.map->groundHeightAt(p.x, p.y);
        return p;
    }
    std::vector<uint32_t> frame() { return villagescene::drawBattleCameraFrame(*scene->battle, *view); }
    // The battle queues its burning fires among the blended objects, so the
    // picture shows the flames beside the light they cast.
    std::vector<uint32_t> frameWithFlames() { return frame(); }
    static int changedPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        int n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += (a[i] & 0xFFFFFF) != (b[i] & 0xFFFFFF);
        return n;
    }
    // The summed change of colour between two frames about a window point.
    static float colourChangeAround(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int cx, int cy,
                                    int half) {
        float sum = 0.0f;
        for (int y = std::max(cy - half, 0); y < std::min(cy + half, villagescene::kHeight); ++y)
            for (int x = std::max(cx - half, 0); x < std::min(cx + half, villagescene::kWidth); ++x) {
                const size_t i = size_t(y) * villagescene::kWidth + size_t(x);
                for (int shift : {0, 8, 16})
                    sum += std::fabs(float((a[i] >> shift) & 0xFF) - float((b[i] >> shift) & 0xFF));
            }
        return sum;
    }
    // The mean brightness (0..255) of the pixels about a window point.
    static float brightnessAround(const std::vector<uint32_t>& px, int cx, int cy, int half) {
        float sum = 0.0f;
        int n = 0;
        for (int y = std::max(cy - half, 0); y < std::min(cy + half, villagescene::kHeight); ++y)
            for (int x = std::max(cx - half, 0); x < std::min(cx + half, villagescene::kWidth); ++x) {
                const uint32_t p = px[size_t(y) * villagescene::kWidth + size_t(x)];
                sum += float((p >> 16) & 0xFF) + float((p >> 8) & 0xFF) + float(p & 0xFF);
                ++n;
            }
        return n ? sum / float(3 * n) : 0.0f;
    }
    void writePicture(std::vector<uint32_t> px, const char* name) {
        const std::filesystem::path out = std::filesystem::path(BROV_BINARY_DIR) / "test-output" / "battle";
        std::filesystem::create_directories(out);
        for (uint32_t& p : px) p |= 0xFF000000u;
        EXPECT_TRUE(writeBmpFile((out / name).string(), villagescene::kWidth, villagescene::kHeight, px.data(), false));
    }

    std::optional<villagescene::InstalledSceneHost> host;
    std::unique_ptr<VillageScene> scene;
    std::unique_ptr<BattlePassView> view;
    Vec3 ahead;
    std::unique_ptr<Soldier> watcher = makeTestSoldier(0, 0), enemy = makeTestSoldier(1, 0);
    std::unique_ptr<Team> ours, theirs;
};

TEST_F(ContactPicture, AnEnemyTeamTheSideLostSightOfIsMarkedWhereItWasLastSeen) {
    REQUIRE_GL_CONTEXT();
    if (!openVillage()) GTEST_SKIP() << "the default data has no village scenario";
    Battle& b = *scene->battle;
    placeCamera(scene->heading, 4.0f);
    ours = std::make_unique<Team>();
    ours->tag.side = 0;
    ours->soldiers.push_back(watcher.get());
    watcher->team = ours.get();
    theirs = std::make_unique<Team>();
    theirs->tag.side = 1;
    theirs->soldiers.push_back(enemy.get());
    enemy->team = theirs.get();
    enemy->WorldObject::position = groundAhead(60.0f);  // off where he went; he is not drawn
    b.primaryTeams = {ours.get(), theirs.get()};
    b.primarySoldiers = {watcher.get(), enemy.get()};
    b.phase = kContinuousRow;  // the battle runs: reports age
    env.setGameTime(100000);

    const std::vector<uint32_t> unseen = frame();
    EXPECT_TRUE(shownContactIcons(b).empty()) << "an enemy never seen leaves no marker";

    // The team saw him 25 m ahead half a minute ago and sees him no more.
    const Vec3 lastSeen = groundAhead(25.0f);
    ours->sightings[enemy.get()] = Sighting{lastSeen, 70000};
    ASSERT_FALSE(isVisibleToViewingSide(b, *enemy));
    const std::vector<uint32_t> marked = frame();
    ASSERT_EQ(shownContactIcons(b).size(), 1u);
    const WorldObject* icon = shownContactIcons(b).front();
    EXPECT_NEAR(icon->position.x, (std::floor(lastSeen.x / 8.0f) + 0.5f) * 8.0f, 1e-3f);
    EXPECT_GT(icon->position.z, lastSeen.z - 1.0f);
    // A click on the icon picks it, and the pick passes on to the application.
    int32_t sx = 0, sy = 0;
    ASSERT_TRUE(b.view.mainCamera.worldToWindow(villagescene::kWidth, villagescene::kHeight, icon->position, sx, sy,
                                                false));
    WorldObject* picked =
        pickObjectAt(view.get(), false, sx, sy, &b.view.mainCamera, shownContactIcons(b), nullptr, nullptr);
    ASSERT_EQ(picked, icon);
    static int clicks = 0;
    clicks = 0;
    const ContactViewHost savedHost = contactViewHost;
    contactViewHost.contactPicked = [] { ++clicks; };
    picked->onPicked();
    contactViewHost = savedHost;
    EXPECT_EQ(clicks, 1);
    const int changed = changedPixels(unseen, marked);
    EXPECT_GT(changed, 150) << "the icon is drawn";
    EXPECT_LT(changed, 20000) << "only the icon";
    writePicture(marked, "village_enemy_contact_marker.bmp");

    // Word six minutes old: the icon stands where it did, faded to a fifth.
    ours->sightings[enemy.get()].time = 10000;
    env.setGameTime(370000);
    const std::vector<uint32_t> stale = frame();
    ASSERT_EQ(shownContactIcons(b).size(), 1u);
    const float freshChange = colourChangeAround(unseen, marked, sx, sy, 24);
    const float staleChange = colourChangeAround(unseen, stale, sx, sy, 24);
    EXPECT_GT(staleChange, 0.1f * freshChange) << "an old contact still shows";
    EXPECT_LT(staleChange, 0.5f * freshChange) << "but faintly";
    writePicture(stale, "village_enemy_contact_marker_old.bmp");
    env.setGameTime(100000);

    // A comrade of his the side sees now stands in the marker's square: he
    // speaks for it, and the marker is not drawn.
    std::unique_ptr<Soldier> comrade = makeTestSoldier(1, 1);
    comrade->team = theirs.get();
    comrade->WorldObject::position = Vec3((std::floor(lastSeen.x / 8.0f) + 0.5f) * 8.0f,
                                          (std::floor(lastSeen.y / 8.0f) + 0.5f) * 8.0f, lastSeen.z);
    b.primarySoldiers.push_back(comrade.get());
    ours->contacts.insert(comrade.get());
    ASSERT_TRUE(isVisibleToViewingSide(b, *comrade));
    frame();
    EXPECT_TRUE(shownContactIcons(b).empty());
    b.primarySoldiers.pop_back();
    ours->contacts.clear();

    // Seen again, the soldier stands for himself: no marker.
    frame();
    EXPECT_EQ(shownContactIcons(b).size(), 1u);
    ours->contacts.insert(enemy.get());
    frame();
    EXPECT_TRUE(shownContactIcons(b).empty());
}

TEST_F(ContactPicture, AtNightAFireLightsTheGroundAroundIt) {
    REQUIRE_GL_CONTEXT();
    if (!openVillage()) GTEST_SKIP() << "the default data has no village scenario";
    Battle& b = *scene->battle;
    MissionData night;
    night.timeOfDay = 23 * 60;
    b.buildSky(skySetupForMission(night));
    b.prepareView();
    ASSERT_LT(b.view.weather.ambientLight, 0.5f) << "the village lies in the dark";
    placeCamera(scene->heading, 6.0f);
    env.setGameTime(5000);

    const std::vector<uint32_t> dark = frame();
    const LightState& lights = *viewState.lights;
    EXPECT_EQ(lights.count, 2) << "only the moon and the fill light";

    // A grown fire on the ground 18 m ahead.
    const Vec3 at = groundAhead(18.0f);
    FireSprite* fire = makeFire(*b.effects, 1, 0, at, true, nullptr, false, 2.0f, 3.0f);
    ASSERT_NE(fire, nullptr);
    env.setGameTime(6000);
    fire->update();
    ASSERT_TRUE(fire->isActive());
    const std::vector<uint32_t> lit = frame();
    EXPECT_EQ(lights.count, 3) << "the fire took the first free light";
    EXPECT_NEAR(lights.positions[2][0], fire->position.x, 1e-3f);
    EXPECT_GT(lights.colours[2][0], lights.colours[2][2]) << "a warm light";

    int sx = 0, sy = 0;
    ASSERT_TRUE(b.view.mainCamera.worldToWindow(villagescene::kWidth, villagescene::kHeight,
                                                at + ahead * -4.0f, sx, sy, false));
    const float before = brightnessAround(dark, sx, sy, 40), after = brightnessAround(lit, sx, sy, 40);
    EXPECT_GT(after, before + 4.0f) << "the ground before the fire is lit: " << before << " -> " << after;
    writePicture(dark, "village_night_without_fire.bmp");
    writePicture(frameWithFlames(), "village_night_fire_light.bmp");

    // Gone out, the fire leaves no light behind.
    b.effects->fires.clear();
    frame();
    EXPECT_EQ(lights.count, 2);

    // A light offered in daylight is dropped, and not lit when night comes.
    const float darkness = b.view.weather.ambientLight;
    b.view.weather.ambientLight = 1.0f;
    EXPECT_TRUE(addPointLight(b, at + Vec3(0.0f, 0.0f, 1.0f), 10.0f));
    EXPECT_FALSE(addPointLight(b, b.view.mainCamera.position - ahead * 5000.0f, 0.1f)) << "out of sight";
    collectPointLights(b);
    EXPECT_EQ(lights.count, 2);
    b.view.weather.ambientLight = darkness;
    collectPointLights(b);
    EXPECT_EQ(lights.count, 2);
    // Offered at night, it is lit.
    EXPECT_TRUE(addPointLight(b, at + Vec3(0.0f, 0.0f, 1.0f), 10.0f));
    collectPointLights(b);
    EXPECT_EQ(lights.count, 3);
}

}  // namespace
