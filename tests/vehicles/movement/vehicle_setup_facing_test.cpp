// Vehicles a scenario's roster places on the village map: each stands at its
// placement's point on the ground and its hull points along the placement's
// facing (degrees, taken round the circle).
#include <gtest/gtest.h>

#include <cmath>

#include "app/setup/battle_roster_factory.h"
#include "battle/battle_test_support.h"
#include "scenario/forces/roster_entities.h"
#include "vehicles/vehicle.h"

namespace {

constexpr float kFacingPi = 3.14159265f;
constexpr uint32_t kSetupTankRow = 1;  // a medium tank

float offBy(float a, float b) {
    float d = std::fmod(std::fabs(a - b), 2.0f * kFacingPi);
    return std::min(d, 2.0f * kFacingPi - d);
}

class VehicleSetupFacing : public battletest::RiflemanBattleFixture {};

TEST_F(VehicleSetupFacing, AVehicleFacesAsItsPlacementSays) {
    Battle* started = startSeededVillage(3);
    if (!started) GTEST_SKIP() << "no village map in the data";
    Battle& b = *started;
    Vec3 at;
    bool found = false;
    for (float y = 100.0f; y < float(b.map->tileRows) - 100.0f && !found; y += 20.0f)
        for (float x = 100.0f; x < float(b.map->tileRowLength) - 100.0f && !found; x += 20.0f) {
            at = Vec3(x, y, 0.0f);
            found = battletest::openGroundAround(b, at, 8, battletest::OpenGround::WalkableAndDrivable);
        }
    if (!found) GTEST_SKIP() << "no open ground on the village map";

    BattleRosterFactory factory(b);
    EntityParams params;
    params.side = 1;
    params.experience = 3;
    struct Case {
        uint32_t degrees;
        float heading;  // radians
    };
    const Case cases[] = {{0, 0.0f},
                          {90, 0.5f * kFacingPi},
                          {135, 0.75f * kFacingPi},
                          {270, 1.5f * kFacingPi},
                          {359, 359.0f * kFacingPi / 180.0f},
                          {450, 0.5f * kFacingPi}};  // once round and a quarter more
    int32_t number = 1;
    for (const Case& c : cases) {
        Vehicle* v = factory.createVehicle(kSetupTankRow, 0, number++, 3, false, params);
        ASSERT_NE(v, nullptr);
        RosterPlacement placement;
        placement.x = at.x;
        placement.y = at.y;
        placement.auxA = c.degrees;
        factory.placeVehicle(*v, factory.resolvePlacement(placement), placementFacing(placement));
        EXPECT_LT(offBy(v->heading(), c.heading), 1e-3f) << c.degrees << " degrees";
        EXPECT_NEAR(v->WorldObject::position.x, at.x, 1e-3f) << c.degrees;
        EXPECT_NEAR(v->WorldObject::position.y, at.y, 1e-3f) << c.degrees;
        // On the ground, sunk no deeper than the ground cover lets it.
        EXPECT_NEAR(v->WorldObject::position.z, b.map->groundHeightAt(at.x, at.y), 0.5f) << c.degrees;
        // Its bounds went with it.
        EXPECT_LT((v->WorldObject::bounds.centre - v->WorldObject::position).length(), 10.0f) << c.degrees;
    }
}

}  // namespace
