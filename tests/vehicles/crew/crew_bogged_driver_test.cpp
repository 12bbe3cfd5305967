// The driver of a bogged tank: when he chooses what to do he rocks it forward
// or back, or rests a moment, each try lasting 0.8 to 1.8 s; while he rocks
// the tracks work and the try ends with the vehicle free or stuck for good;
// a vehicle that is no longer bogged ends his rocking at once.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "crew_test_fixture.h"
#include "soldiers/tables/soldier_tables.h"
#include "weapons/weapon_random.h"

namespace {

using namespace crewtest;

class CrewBoggedDriver : public CrewFixture {
protected:
    CrewStation& driver() {
        for (size_t i = 0; i < v->stations.size(); ++i)
            if (soldierRoleRow(v->type->crew[v->stations[i].position].role).driver) return man(i);
        ADD_FAILURE() << "the tank has a driver's seat";
        return man(0);
    }
};

TEST_F(CrewBoggedDriver, RocksForwardOrBackOrRestsForUnderTwoSeconds) {
    seedWeaponRandom(11);
    CrewStation& s = driver();
    v->setMobilityState(MobilityState::Bogged);
    std::set<uint32_t> chosen;
    for (int i = 0; i < 60; ++i) {
        const uint32_t state = decideCrewAction(*v, s);
        chosen.insert(state);
        EXPECT_GE(s.transition.periodMs, 800u);
        EXPECT_LE(s.transition.periodMs, 1800u);
    }
    EXPECT_EQ(chosen, (std::set<uint32_t>{crewstate::kRockForward, crewstate::kRockBack, crewstate::kIdle}));

    // Free again, he goes back to his ordinary choice.
    v->setMobilityState(MobilityState::Mobile);
    const uint32_t state = decideCrewAction(*v, s);
    EXPECT_NE(state, crewstate::kRockForward);
    EXPECT_NE(state, crewstate::kRockBack);
}

TEST_F(CrewBoggedDriver, RockingWorksTheTracksUntilTheVehicleComesFreeOrSticks) {
    CrewStation& s = driver();
    v->setMobilityState(MobilityState::Bogged);
    uint32_t steps = 0;
    bool ended = false;
    for (; steps < 20 * 60 * 20 && !ended; ++steps) {
        if (s.crewState != crewstate::kRockForward) {
            s.crewState = crewstate::kRockForward;
            s.transition.enabled = 1;
            s.transition.setPeriod(1800);
            s.transition.restartAt(clockMs);
        }
        v->weaponsStep(50);
        clockMs += 50;
        ended = v->mobilityState() != MobilityState::Bogged;
    }
    ASSERT_TRUE(ended) << "a try ends with about 0.3% a step";
    EXPECT_EQ(s.crewState, crewstate::kReady) << "the ended try hands back the driver";
    EXPECT_GT(v->motion.totalTrackTravel[0], 0.0f) << "rocking forward turns the tracks forward";

    // A vehicle no longer bogged ends the rocking at once.
    v->setMobilityState(MobilityState::Mobile);
    s.crewState = crewstate::kRockBack;
    s.transition.setPeriod(1800);
    s.transition.restartAt(clockMs);
    const float before = v->motion.totalTrackTravel[0];
    v->weaponsStep(50);
    EXPECT_EQ(s.crewState, crewstate::kReady);
    EXPECT_EQ(v->motion.totalTrackTravel[0], before);
}

}  // namespace
