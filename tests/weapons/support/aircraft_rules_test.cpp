// Aircraft tables and the rules of passes and ground fire.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "weapons/support/aircraft_rules.h"
#include "weapons/support/support_ammunition.h"

// Pins down the aircraft tables and the pure rules built on them: lookups between rows and ids,
// the number of passes a mission may fly, and the outcome of ground fire. The rules take their
// random draws as arguments, so each outcome can be checked without a random source. Ground fire
// works in two steps: a hit chance is computed first, then passed on with the draws to choose the
// outcome.
TEST(AircraftTables, TellingRowsAndIdLookups) {
    EXPECT_EQ(aircraftIdByRow(1), 130u);
    EXPECT_EQ(aircraftIdByRow(55), 163u);
    EXPECT_EQ(aircraftTypeIndexById(147), 22u);
    // An id that is not in the table falls back to row 1 instead of reporting an error.
    EXPECT_EQ(aircraftTypeIndexById(9999), 1u);
    const AircraftTypeRow& first = aircraftTypeRow(1);
    EXPECT_EQ(first.airframe, 1u);
    EXPECT_EQ(first.sizeClass, 40u);
    EXPECT_EQ(first.loads[0].supportRow, 5u);
    EXPECT_EQ(first.loads[0].rounds, 2100u);
    EXPECT_EQ(aircraftTypeRow(2).loads[1].supportRow, 20u);
    const AircraftTypeRow& mustang = aircraftTypeRow(16);
    EXPECT_EQ(mustang.airframe, 6u);
    EXPECT_EQ(mustang.loads[0].partner, 3u);
    EXPECT_EQ(mustang.loads[2].rounds, 2u);
    const AircraftTypeRow& focke = aircraftTypeRow(41);
    EXPECT_EQ(focke.airframe, 15u);
    EXPECT_EQ(focke.loads[2].supportRow, 21u);
    std::set<uint32_t> ids;
    // Rows are checked from 1; row 0 is left out here and in the count below.
    for (uint32_t r = 1; r < kAircraftTypeRows; ++r) {
        ids.insert(aircraftIdByRow(r));
        for (const AircraftLoad& l : aircraftTypeRow(r).loads) EXPECT_LT(l.supportRow, kSupportAmmunitionRows) << r;
    }
    // A set drops duplicates, so a full count proves that no two of these rows share an id.
    EXPECT_EQ(ids.size(), kAircraftTypeRows - 1);
    EXPECT_STREQ(airframeRow(13).modelName, "bf109");
    EXPECT_STREQ(airframeRow(20).modelName, "fw190g3r1");
    EXPECT_FLOAT_EQ(airframeRow(5).speed, 134.108f);
}

TEST(AircraftPasses, LimitsByMissionKindAndTarget) {
    // For kind 3 a point gets one pass fewer than a unit or vehicle, and an area or line gets
    // twice as many.
    EXPECT_EQ(passesAllowed(AirTargetKind::Point, 3), 2u);
    EXPECT_EQ(passesAllowed(AirTargetKind::AreaOrLine, 3), 6u);
    EXPECT_EQ(passesAllowed(AirTargetKind::UnitOrVehicle, 3), 3u);
    EXPECT_EQ(passLimit(2), 4u);
    EXPECT_EQ(passLimit(8), 3u);
    EXPECT_EQ(passLimit(1), 5u);
    EXPECT_EQ(passLimit(9), 5u);
}

TEST(AircraftGroundFire, HitChanceAndOutcomes) {
    // Every shipped weapon row has turret flag 0 or 1: 0.12 of the hit chance.
    EXPECT_FLOAT_EQ(groundFireHitChance(0.5f, 0), 0.06f);
    EXPECT_FLOAT_EQ(groundFireHitChance(0.5f, 1), 0.06f);
    // Flag 2 takes a much smaller share: 0.5 * 0.015 = 0.0075.
    EXPECT_FLOAT_EQ(groundFireHitChance(0.5f, 2), 0.0075f);
    struct Case {
        uint32_t flag;
        float hit, crash, passes;
        GroundFireOutcome expected;
    };
    // With flag 0 the hit chance is 0.06, so a draw of 0.07 misses and 0.05 hits. A crash draw of
    // 0.079 brings the aircraft down while 0.08 only damages it, so the limit itself is excluded.
    // With flag 2 a crash draw as high as 0.49 is still fatal.
    for (const Case& c : {Case{0, 0.07f, 0.0f, 0.0f, GroundFireOutcome::Miss},
                          Case{0, 0.05f, 0.079f, 0.9f, GroundFireOutcome::ShotDown},
                          Case{0, 0.05f, 0.08f, 0.9f, GroundFireOutcome::Damaged},
                          Case{0, 0.05f, 0.5f, 0.2f, GroundFireOutcome::DamagedNoMorePasses},
                          Case{2, 0.001f, 0.49f, 0.9f, GroundFireOutcome::ShotDown}}) {
        const float p = groundFireHitChance(0.5f, c.flag);
        EXPECT_EQ(groundFireOutcome(p, c.flag, c.hit, c.crash, c.passes), c.expected) << c.flag << " " << c.crash;
    }
}
