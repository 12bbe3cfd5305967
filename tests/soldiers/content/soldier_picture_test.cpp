// A rifle team and a machine-gun team of two nations, standing, kneeling and
// prone in their uniforms, helmets, weapons and kit, drawn into the test output
// folder; and the distances at which the figure loses detail.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "core/io/resource_manager.h"
#include "core/time/periodic_timer.h"
#include "engine/animation/animation_clip.h"
#include "engine/engine_test_clock.h"
#include "engine/images/image.h"
#include "engine/models/mesh_renderer.h"
#include "engine/render/render_state.h"
#include "engine/world/camera.h"
#include "engine/world/view_state.h"
#include "soldiers/animation/animation_sets.h"
#include "soldiers/drawing/soldier_drawing.h"
#include "soldiers/figure/default_figure_tables.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "support/gl_test_context.h"
#include "support/model_scene.h"

#include "soldier_picture_scene.h"

namespace {


TEST(SoldierDetailTest, MeshLevelsAndPacingByDistance) {
    struct Level {
        float distance;
        bool alternate;
        uint32_t option;
        uint32_t level;
    };
    const Level levels[] = {
        {5, false, 2, 0},   {14, false, 2, 1},  {59, false, 2, 2},  {189, false, 2, 4}, {599, false, 2, 5},
        {600, false, 2, 6}, {900, false, 0, 5}, {1200, false, 0, 6}, {5, true, 2, 2},   {300, true, 2, 6},
    };
    for (const Level& l : levels)
        EXPECT_EQ(soldierMeshLevel(l.distance, l.alternate, l.option), l.level) << l.distance << " " << l.alternate;
    struct Pace {
        float distance, fps;
        bool running;
        uint32_t skeleton, pacing;
    };
    const Pace paces[] = {
        {90, 60, true, 3, 1},      // four thresholds passed: no fewer than 3
        {20, 60, true, 6, 1},      // one passed
        {350, 60, true, 3, 40},    // trunc((350 x 5.8 + 420) / 60)
        {700, 30, true, 3, 130},   // 3900 / 30 beyond 600 m
        {10, 60, true, 7, 1},
        {350, 60, false, 7, 1},    // the clock stands: full detail
        {350, 0, true, 3, 1},      // no frame rate measured yet
    };
    for (const Pace& p : paces) {
        const SoldierAnimationDetail d = soldierAnimationDetail(p.distance, p.fps, p.running);
        EXPECT_EQ(d.skeletonDetail, p.skeleton) << p.distance;
        EXPECT_EQ(d.pacing, p.pacing) << p.distance;
    }
}

struct PictureNation {
    uint32_t force, block;  // the force row and the block of our soldier types
};

class SoldierPicture : public soldierpicture::SoldierPictureScene {
protected:
    void SetUp() override {
        world.models = {{3, "m1garand"},    {19, "m1918a2bar"}, {5, "m1a1 thompson"}, {80, "kar98k"},
                        {87, "mg-42-bipod"}, {90, "mp40"},      {43, "bren-mk2"},     {45, "lee-enfield_n1_mkiii"},
                        {47, "lee-enfield"}, {49, "sten"}};
        openSoldierScene(Vec3(0, -10.5f, 7.0f), Vec3(0, 2.4f, 0.3f), 100.0f);
    }

    // A rifle team (leader and two riflemen) and a machine-gun team (gunner and
    // bearer) of each of two nations, standing in front, kneeling, prone behind.
    void drawTeams(const PictureNation (&nations)[2], const char* picture);

};

}  // namespace

TEST_F(SoldierPicture, TwoNationsTeamsInThreePostures) {
    // American (force 0, block 0) and German (force 9, block 3) soldier types.
    const PictureNation nations[2] = {{0, 0}, {9, 3}};
    drawTeams(nations, "soldier_teams");
}

// The soviet block of soldier types fields its own look with any force (here
// the British force's), beside British soldiers.
TEST_F(SoldierPicture, SovietAndBritishTeamsInThreePostures) {
    const PictureNation nations[2] = {{1, 5}, {1, 1}};
    drawTeams(nations, "soldier_teams_soviet_british");
}

// Two soldiers of one appearance seed wear the same texture variants; another
// seed picks others.
TEST_F(SoldierPicture, TheAppearanceSeedChoosesTheTextureVariants) {
    std::vector<std::vector<uint32_t>> textures;
    for (uint32_t seed : {5u, 5u, 6u}) {
        RosterSoldierRecord record;
        record.name = "Seed";
        record.appearanceSeed = seed;
        SoldierUnitData unit;
        unit.branch = 1;
        auto s = Soldier::create(kFirstOurSoldierType + 2, 3, 1, unit, &record);
        std::vector<uint32_t> ids;
        for (const TextureRef& tex : s->mesh.textures) ids.push_back(tex.texture);
        textures.push_back(ids);
        soldiers.push_back(std::move(s));
    }
    ASSERT_FALSE(textures[0].empty());
    EXPECT_EQ(textures[0], textures[1]);
    EXPECT_NE(textures[0], textures[2]);
}

// A soldier the pass's camera cannot see is neither skinned nor drawn, yet his
// pose moves on as when drawn; one whose feet are just outside an edge of the
// view still shows his body there and is drawn.
TEST_F(SoldierPicture, ASoldierOutOfViewIsNotSkinnedButHisPoseMovesOn) {
    const Plane& left = camera.planes[Camera::LeftPlane];
    const Vec3 inView(0, 0, 0);
    // 0.5 m past the left edge of the view, level with the soldier in view.
    const Vec3 pastLeftEdge = inView - left.normal * (left.signedDistance(inView) + 0.5f);
    ASSERT_LT(left.signedDistance(pastLeftEdge), 0.0f);
    struct Place {
        const char* what;
        Vec3 at;
        bool drawn;
    };
    const Place places[] = {
        {"in view", inView, true},
        {"his feet just past the left edge", pastLeftEdge, true},
        {"behind the camera", Vec3(0, -40, 0), false},
        {"far to the side", Vec3(80, 0, 0), false},
    };
    for (const Place& p : places) {
        SoldierUnitData unit;
        unit.branch = 1;
        auto s = Soldier::create(kFirstOurSoldierType + 2, 3, 1, unit, nullptr);
        s->WorldObject::position = p.at;
        s->setHeading(4.712389f);
        s->requestAction(0, 0, 0);
        s->playAnimationRequest(true);
        soldiers.push_back(std::move(s));
    }
    clock.advance(400);
    for (size_t i = 0; i < soldiers.size(); ++i) {
        Soldier& s = *soldiers[i];
        const uint64_t poseBefore = s.mesh.poseGeneration;
        s.draw(1.0f);
        EXPECT_GT(s.mesh.poseGeneration, poseBefore) << places[i].what;
        EXPECT_EQ(s.mesh.drawnSkin().made != 0, places[i].drawn) << places[i].what;
        EXPECT_EQ(s.wasDrawn, 1) << places[i].what;
    }
    flushBatchedNodes();
}

void SoldierPicture::drawTeams(const PictureNation (&nations)[2], const char* picture) {
    const uint32_t roles[5] = {0, 2, 2, 3, 4};
    const float rowY[3] = {0.0f, 2.6f, 5.2f};  // standing in front, kneeling, prone behind
    std::vector<Vec3> torsos[2];
    for (uint32_t posture = 0; posture < 3; ++posture)
        for (uint32_t n = 0; n < 2; ++n)
            for (uint32_t i = 0; i < 5; ++i) {
                SoldierUnitData unit;
                unit.side = n;
                unit.nation = nations[n].force;
                unit.branch = 1;
                auto s = Soldier::create(kFirstOurSoldierType + nations[n].block * kOurRolesPerBlock + roles[i], 3, i,
                                         unit, nullptr);
                const float x = -5.4f + float(n * 5 + i) * 1.2f;
                s->WorldObject::position = Vec3(x, rowY[posture], 0.0f);
                s->setHeading(4.712389f);  // facing the camera
                s->posture = posture;
                s->requestAction(0, posture, 0);
                s->playAnimationRequest(true);
                if (posture == 0) torsos[n].push_back(Vec3(x, rowY[posture] - 0.12f, 1.2f));
                soldiers.push_back(std::move(s));
            }
    clock.advance(400);
    for (auto& s : soldiers) {
        s->mesh.refreshPose();
        s->draw(1.0f);
    }
    flushBatchedNodes();
    writePicture("soldiers", picture);

    // Every standing soldier shows his uniform, and the two nations' uniforms differ.
    for (uint32_t n = 0; n < 2; ++n)
        for (const Vec3& t : torsos[n]) EXPECT_NE(colourAt(t), 0u) << n << " " << t.x;
    EXPECT_NE(colourAt(torsos[0][1]), colourAt(torsos[1][1]));
    // Helmets and weapons were hung on the figures.
    for (const auto& s : soldiers) {
        EXPECT_FALSE(s->attachments.empty());
        EXPECT_NE(s->primaryWeapon, nullptr);
    }
}
