// A tank bogged down on its way along the village's road, headless: it does
// not drive while its driver rocks it, until it comes free (or sticks for
// good); once free it drives on to its waypoint.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "battle/links/vehicle_village_drive.h"

using namespace villagedrive;

namespace {

TEST_F(VehicleVillageDrive, ABoggedTanksDriverRocksItFreeAndItDrivesOn) {
    Battle& b = make(kStartPlaceholderRow);
    if (!startVillage(b)) GTEST_SKIP() << "no village map in the data";
    Vec3 from, to;
    ASSERT_TRUE(roadThroughVillage(b, from, to));
    const Vec3 dir = (to - from) / std::hypot(to.x - from.x, to.y - from.y);
    const Vec3 goal = from + dir * 60.0f;
    const float facing = std::atan2(dir.y, dir.x);
    Vehicle* tank = crewedTank(b, from, facing < 0.0f ? facing + 6.2831853f : facing);
    ASSERT_NE(tank, nullptr);
    ASSERT_NE(tank->driverSoldier(), nullptr);
    orderTo(*tank, *b.map, goal);
    tank->setMobilityState(MobilityState::Bogged);

    // Bogged, it stays where it is until its driver has worked it free.
    uint32_t frame = 0, rockingFrames = 0;
    for (; frame < 10 * 60 * 20 && tank->mobilityState() == MobilityState::Bogged; ++frame) {
        step(b);
        ASSERT_LT(std::hypot(tank->WorldObject::position.x - from.x, tank->WorldObject::position.y - from.y), 0.5f)
            << "a bogged tank does not drive";
        for (const CrewStation& s : tank->stations)
            if (s.crewState == 84 || s.crewState == 85) ++rockingFrames;
    }
    std::printf("bogged for %u ms, rocked for %u ms; then %s\n", frame * kDriveStepMs, rockingFrames * kDriveStepMs,
                tank->mobilityState() == MobilityState::Mobile ? "free" : "stuck for good");
    ASSERT_NE(tank->mobilityState(), MobilityState::Bogged) << "the driver's rocking ended in ten minutes";
    EXPECT_GT(rockingFrames, 0u) << "its driver rocked it";
    if (tank->mobilityState() != MobilityState::Mobile) return;  // one try in ten sticks for good

    // Free, it drives on to its waypoint.
    bool arrived = false;
    for (uint32_t k = 0; k < 2 * 60 * 20 && !arrived; ++k) {
        step(b);
        arrived = tank->ownerUnit->waypoints.empty() && tank->route.empty();
    }
    EXPECT_TRUE(arrived);
    EXPECT_LT(std::hypot(tank->WorldObject::position.x - goal.x, tank->WorldObject::position.y - goal.y), 8.0f);
}

}  // namespace
