// A rifleman at the ready beside one who has given up: his rifle slung on
// his back, kneeling with his hands raised. Drawn into the test output folder.
#include "soldier_picture_scene.h"

namespace {

class SurrenderPicture : public soldierpicture::SoldierPictureScene {
protected:
    void SetUp() override {
        // Every weapon issued is a rifle.
        world.fallbackModel = "m1garand";
        world.viewDistance = 6.0f;
        openSoldierScene(Vec3(0, -5.0f, 2.2f), Vec3(0, 0, 0.9f), 50.0f);
    }
    Soldier& rifleman(float x) {
        SoldierUnitData unit;
        unit.branch = 1;
        soldiers.push_back(Soldier::create(kFirstOurSoldierType + 2, 3, uint32_t(soldiers.size()), unit, nullptr));
        Soldier& s = *soldiers.back();
        s.WorldObject::position = Vec3(x, 0.0f, 0.0f);
        s.setHeading(4.712389f);  // facing the camera
        return s;
    }
};

}  // namespace

TEST_F(SurrenderPicture, ARiflemanAtTheReadyBesideOneKneelingWithHisHandsUp) {
    Soldier& ready = rifleman(-0.8f);
    ready.requestAction(0, 0, 0);
    ready.playAnimationRequest(true);

    Soldier& prisoner = rifleman(0.8f);
    ASSERT_NE(prisoner.primaryWeapon, nullptr);
    // What giving up does to his hands and his pose.
    prisoner.stowWeapons(true);
    prisoner.refreshAnimationSet();
    prisoner.posture = 1;
    prisoner.requestAction(19, 1, 0);
    prisoner.playAnimationRequest(true);
    EXPECT_EQ(prisoner.primaryWeapon, nullptr);
    EXPECT_NE(prisoner.secondaryWeapon, nullptr) << "the rifle is slung";

    clock.advance(1500);
    for (auto& s : soldiers) {
        s->mesh.refreshPose();
        s->draw(1.0f);
    }
    flushBatchedNodes();
    writePicture("soldiers", "soldier_surrender");

    // Both are drawn; the kneeling man's head is lower than the standing man's.
    EXPECT_NE(colourAt(Vec3(-0.8f, -0.1f, 1.2f)), 0u);
    EXPECT_NE(colourAt(Vec3(0.8f, -0.1f, 0.7f)), 0u);
}
