// The roster's off-map support made for a battle: a battery or an aircraft
// takes its record's side, force, crew level, supply and strength, belongs to
// the battle (which deletes it with its lists) and is given to its formation.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/setup/battle_roster_factory.h"
#include "battle/battle_test_support.h"
#include "units/formation.h"
#include "weapons/support/aircraft.h"
#include "weapons/support/artillery_battery.h"
#include "weapons/support/fire_timing.h"

namespace {

class RosterSupportAssets : public battletest::BattleFixture {
protected:
    static EntityParams rosterSupportParams() {
        EntityParams p;
        p.side = 1;
        p.nation = 9;
        p.experience = 3;
        p.supply = 2;
        return p;
    }
    static bool formationHolds(const Formation& f, const SupportAsset& a) {
        return std::find(f.supportAssets.begin(), f.supportAssets.end(), &a) != f.supportAssets.end();
    }
};

TEST_F(RosterSupportAssets, ABatteryTakesItsRecordAndJoinsTheBattleAndItsFormation) {
    Battle& b = make(10);
    BattleRosterFactory factory(b);
    const EntityParams p = rosterSupportParams();
    // Battery row 6: four 105 mm howitzers of echelon 11, at half strength.
    void* handle = factory.createBattery(0.5f, 6, true, p);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(b.primaryBatteries.size(), 1u);
    auto* battery = dynamic_cast<ArtilleryBattery*>(b.primaryBatteries.front());
    ASSERT_NE(battery, nullptr);
    EXPECT_EQ(battery->side, 1u);
    EXPECT_EQ(battery->force(), 9u);
    EXPECT_EQ(battery->crewLevel(), 3u);
    EXPECT_EQ(battery->pieceCount(), 2u);
    EXPECT_EQ(battery->echelon(), 11u);
    // 35 shells a piece, two pieces, supply level 2 (six tenths).
    EXPECT_EQ(stockOf(*battery->stock(), 299), 42);
    EXPECT_NE(supportRegistry.find(battery->supportId()), nullptr);

    // Under a parent formation it answers as the lowest echelon.
    auto* attached = dynamic_cast<ArtilleryBattery*>(static_cast<SupportUnit*>(factory.createBattery(1.0f, 6, false, p)));
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(attached->echelon(), 8u);
    EXPECT_EQ(attached->pieceCount(), 4u);

    FormationSpec spec;
    spec.side = 1;
    spec.nation = 9;
    Formation* formation = factory.createFormation(spec);
    ASSERT_NE(formation, nullptr);
    factory.addSupportAsset(*formation, handle);
    EXPECT_TRUE(formationHolds(*formation, *battery));
    EXPECT_FALSE(formationHolds(*formation, *attached));

    // The battle's teardown deletes them: their support ids are free again.
    const uint64_t id = battery->supportId();
    discard();
    EXPECT_EQ(supportRegistry.find(id), nullptr);
}

TEST_F(RosterSupportAssets, AnAircraftTakesItsRecordAndJoinsTheBattleAndItsFormation) {
    Battle& b = make(10);
    BattleRosterFactory factory(b);
    EntityParams p = rosterSupportParams();
    p.experience = 9;  // beyond the crew levels: the best one
    void* handle = factory.createAircraft(16, 0, p);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(b.primaryAircraft.size(), 1u);
    Aircraft* aircraft = b.primaryAircraft.front();
    EXPECT_EQ(static_cast<SupportUnit*>(handle), static_cast<SupportUnit*>(aircraft));
    EXPECT_EQ(aircraft->typeRow, 16u);
    EXPECT_EQ(aircraft->side, 1u);
    EXPECT_EQ(aircraft->force(), 9u);
    EXPECT_EQ(aircraft->crewLevel(), 5u);
    EXPECT_EQ(aircraft->rounds[0], int32_t(aircraftTypeRow(16).loads[0].rounds));

    FormationSpec spec;
    spec.side = 1;
    spec.nation = 9;
    Formation* formation = factory.createFormation(spec);
    ASSERT_NE(formation, nullptr);
    factory.addSupportAsset(*formation, handle);
    EXPECT_TRUE(formationHolds(*formation, *aircraft));
    const uint64_t id = aircraft->supportId();
    discard();
    EXPECT_EQ(supportRegistry.find(id), nullptr);
}

}  // namespace
