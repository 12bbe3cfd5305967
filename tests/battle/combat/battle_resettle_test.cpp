// What stands on ground that sank settles onto it: the men within the radius
// of the point (everyone with no point); nobody is pushed into the ground or
// lifted out of it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "../battle_test_support.h"
#include "support/test_soldier.h"

using namespace battletest;

namespace {

class BattleResettleTest : public BattleFixture {
protected:
    void TearDown() override {
        if (battle) battle->primarySoldiers.clear();
        BattleFixture::TearDown();
    }
    // A man at the point, height z above the (flat, 0 m) ground of a battle without a map.
    std::unique_ptr<Soldier> manAt(float x, float y, float z) {
        auto s = makeTestSoldier(0, slot++);
        s->WorldObject::position = {x, y, z};
        return s;
    }
    uint32_t slot = 0;
};

TEST_F(BattleResettleTest, MenNearThePointSettleOntoTheGround) {
    Battle& b = make(5);
    auto near = manAt(10.0f, 10.0f, 2.0f), edge = manAt(13.0f, 10.0f, 1.0f), far = manAt(20.0f, 10.0f, 2.0f),
         below = manAt(10.0f, 11.0f, -0.5f);
    b.primarySoldiers = {near.get(), edge.get(), far.get(), below.get()};
    const Vec3 point(10.0f, 10.0f, 0.0f);
    // The edge man stands at a squared distance of 9 + 1 = 10 from the point:
    // just inside a radius whose square is 10.
    b.resettleObjectsNear(&point, std::sqrt(10.0f) + 1e-4f);
    EXPECT_FLOAT_EQ(near->WorldObject::position.z, 0.0f);
    EXPECT_FLOAT_EQ(edge->WorldObject::position.z, 0.0f);
    EXPECT_FLOAT_EQ(far->WorldObject::position.z, 2.0f) << "beyond the radius";
    EXPECT_FLOAT_EQ(below->WorldObject::position.z, -0.5f) << "a man dug in is not lifted";
    // No point: everyone.
    b.resettleObjectsNear(nullptr, 0.0f);
    EXPECT_FLOAT_EQ(far->WorldObject::position.z, 0.0f);
}

TEST_F(BattleResettleTest, ACraterOfNoSizeSettlesOnlyWhatStandsAtThePoint) {
    Battle& b = make(5);
    auto at = manAt(5.0f, 5.0f, 0.0f), beside = manAt(5.5f, 5.0f, 1.0f);
    at->WorldObject::position.z = 1.0f;
    b.primarySoldiers = {at.get(), beside.get()};
    const Vec3 point(5.0f, 5.0f, 1.0f);
    b.resettleObjectsNear(&point, 0.0f);
    EXPECT_FLOAT_EQ(at->WorldObject::position.z, 0.0f);
    EXPECT_FLOAT_EQ(beside->WorldObject::position.z, 1.0f);
}

}  // namespace
