// A tank's crew between engagements on the village map, headless and seeded:
// the gunner points the turret at a threat the crew knows of and back to its
// rest direction when there is none; a standing tank turns its hull to face a
// threat its guns cannot answer, and one covering an arc does not; the gun
// fires no faster than its loader reloads it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "battle/battle_test_support.h"
#include "battle/forces/battle_force_maker.h"
#include "battle/phase_table.h"
#include "soldiers/soldier.h"
#include "units/team/team.h"
#include "vehicle_crew_battle.h"
#include "vehicles/gunnery/vehicle_threats.h"
#include "vehicles/vehicle.h"
#include "weapons/weapon/small_arms.h"
#include "weapons/weapon/weapon.h"

namespace {

using crewbattle::kCrewPi;
constexpr uint32_t kThreatStepMs = 50;
using crewbattle::kDegree;
using crewbattle::offBy;

using Scene = crewbattle::CrewScene;

class VehicleThreatBattle : public crewbattle::VehicleCrewBattle {
protected:
    // The tank (row, with its crew) at one end of an open stretch of `range`
    // metres, its hull `hullOffset` off the bearing to the other end, where an
    // enemy vehicle of `enemyRow` stands without a crew; the crew remembers it
    // (it fired just now) when `known`.
    Scene setUp(uint32_t row, uint32_t crewTeam, uint32_t enemyRow, float range, float hullOffset, bool known) {
        return placeCrewScene(9, row, crewTeam, enemyRow, range, hullOffset, known);
    }
    void run(Scene& s, uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += kThreatStepMs) stepBattle(*s.battle, kThreatStepMs);
    }
    static float turretHeading(const Vehicle& v) { return v.chainHeading(turretLocationIndex(v.typeRow())); }
};

// The tank's gun has no rounds: the gunner cannot fire, but keeps his turret
// on the enemy tank the crew knows of, off the hull's heading.
TEST_F(VehicleThreatBattle, TheGunnerPointsTheTurretAtAKnownThreat) {
    Scene s = setUp(crewbattle::kMediumTankRow, crewbattle::kTankCrewRow, crewbattle::kMediumTankRow, 700.0f,
                    100.0f * kDegree, true);
    if (!s.tank) GTEST_SKIP() << "the data lacks " << s.missing;
    unload(*s.tank, [](const Weapon&) { return true; });
    std::vector<VehicleThreat> threats;
    collectVehicleThreats(*s.tank, threats);
    ASSERT_EQ(threats.size(), 1u);
    std::printf("the enemy tank at 700 m: level %d, answer %d\n", threats[0].level, threats[0].answer);
    const float before = offBy(turretHeading(*s.tank), s.bearing);
    run(s, 20000);
    const float after = offBy(turretHeading(*s.tank), s.bearing);
    std::printf("turret off the threat: %.1f degrees at the start, %.1f after 20 s\n", before / kDegree,
                after / kDegree);
    EXPECT_GT(before, 60.0f * kDegree);
    // On the scan bearing (one every 14.4 degrees round the circle) within 20
    // degrees of the threat that lies nearest the turret's rest direction.
    EXPECT_LT(after, 20.0f * kDegree);
    const int32_t turret = turretLocationIndex(s.tank->typeRow());
    const float step = 2.0f * kCrewPi / 25.0f;
    const float traverse = s.tank->locations[size_t(turret)].traverse;
    EXPECT_NEAR(traverse / step, std::round(traverse / step), 1e-3f) << "it stops on a scan bearing";
}

// The memory of a shooter ages: an enemy tank 700 m away threatens at level
// 1; remembered for 20 s it still does, a moment longer and its level is 0
// and it is forgotten; anything older than two minutes is forgotten too.
TEST_F(VehicleThreatBattle, ARememberedShooterIsForgottenWhenItsAgeLeavesItNoLevel) {
    Scene s = setUp(crewbattle::kMediumTankRow, crewbattle::kTankCrewRow, crewbattle::kMediumTankRow, 700.0f, 0.0f,
                    true);
    if (!s.tank) GTEST_SKIP() << "the data lacks " << s.missing;
    unload(*s.tank, [](const Weapon&) { return true; });  // the enemy stays a threat
    run(s, 121000);  // for a clock past two minutes
    struct Case {
        uint32_t ageMs;
        bool kept;
    };
    for (const Case& c : {Case{0, true}, Case{20000, true}, Case{20001, false}, Case{120001, false}}) {
        s.tank->threatContacts.resize(1);
        s.tank->threatContacts[0].target.kind = kTargetVehicle;
        s.tank->threatContacts[0].target.target = reinterpret_cast<uintptr_t>(s.enemy);
        s.tank->threatContacts[0].time = vehicleNow() - c.ageMs;
        std::vector<VehicleThreat> threats;
        collectVehicleThreats(*s.tank, threats);
        EXPECT_EQ(threats.size(), c.kept ? 1u : 0u) << c.ageMs;
        EXPECT_EQ(s.tank->threatContacts.size(), c.kept ? 1u : 0u) << c.ageMs;
        if (c.kept && !threats.empty()) EXPECT_EQ(threats[0].level, 1) << c.ageMs;
    }
}

// With nothing known the turret comes back from where it was left.
TEST_F(VehicleThreatBattle, WithoutThreatsTheTurretReturnsToItsRestDirection) {
    Scene s = setUp(crewbattle::kMediumTankRow, crewbattle::kTankCrewRow, crewbattle::kMediumTankRow, 700.0f, 0.0f,
                    false);
    if (!s.tank) GTEST_SKIP() << "the data lacks " << s.missing;
    const int32_t turret = turretLocationIndex(s.tank->typeRow());
    ASSERT_GT(turret, 0);
    const float rest = s.tank->type->locations[size_t(turret)].arcCentre * kDegree;
    s.tank->locations[size_t(turret)].traverse = rest + 0.5f * kCrewPi;
    run(s, 15000);
    EXPECT_LT(offBy(s.tank->locations[size_t(turret)].traverse, rest), 1.0f * kDegree);
}

// Where the hull ends up.
enum class HullEnds { FacingThreat, FacingArcCentre, Unturned };

struct FacingCase {
    const char* name;
    bool coveredArc;       // the owner was ordered to cover an arc
    float arcOffDegrees;   // the arc's centre, off the hull's starting heading away from the threat
    HullEnds ends;
};

class VehicleFacesThreat : public VehicleThreatBattle, public ::testing::WithParamInterface<FacingCase> {};

// A tank whose guns are knocked out cannot answer an enemy tank 280 m away,
// whose gun reaches it: standing with nothing to do it turns its hull to face
// the threat; ordered to cover an arc it heeds the arc, not the threat: it
// keeps its hull on an arc ahead of it, and turns it onto the centre of one
// that lies off its side.
TEST_P(VehicleFacesThreat, UnlessItCoversAnArc) {
    const FacingCase& c = GetParam();
    Scene s = setUp(crewbattle::kMediumTankRow, crewbattle::kTankCrewRow, crewbattle::kMediumTankRow, 280.0f,
                    90.0f * kDegree, true);
    if (!s.tank) GTEST_SKIP() << "the data lacks " << s.missing;
    for (VehicleComponentState& comp : s.tank->components)
        if (comp.object) comp.damage = 1.0f;
    std::vector<VehicleThreat> threats;
    collectVehicleThreats(*s.tank, threats);
    ASSERT_EQ(threats.size(), 1u);
    std::printf("%s: threat level %d, answer %d\n", c.name, threats[0].level, threats[0].answer);
    ASSERT_NE(classifyThreat(threats[0]), ThreatClass::Ignored);
    const float start = s.tank->heading();
    // The side of the hull away from the threat.
    float away = start - s.bearing;
    away = std::remainder(away, 2.0f * kCrewPi) >= 0.0f ? 1.0f : -1.0f;
    const float arcCentre = wholeTurnHeading(start + away * c.arcOffDegrees * kDegree);
    if (c.coveredArc) {
        Unit& owner = *s.tank->ownerUnit;
        owner.command.kind = kCommandArc;
        owner.command.arc.centreBearing = arcCentre;
        owner.command.arc.halfWidth = 30.0f * kDegree;
        owner.command.arc.rangeClockwise = owner.command.arc.rangeCounterClockwise = 400.0f;
    }
    const float before = offBy(s.tank->heading(), s.bearing);
    // A reaction every 8 s, each a 6 s slice of the hull's pivot.
    run(s, 40000);
    const float after = offBy(s.tank->heading(), s.bearing);
    std::printf("%s: hull off the threat %.1f degrees at the start, %.1f after 40 s; off the arc's centre %.1f\n",
                c.name, before / kDegree, after / kDegree, offBy(s.tank->heading(), arcCentre) / kDegree);
    switch (c.ends) {
    case HullEnds::FacingThreat:
        EXPECT_LT(after, 2.0f * kDegree);
        break;
    case HullEnds::FacingArcCentre:
        EXPECT_LT(offBy(s.tank->heading(), arcCentre), 2.0f * kDegree);
        break;
    case HullEnds::Unturned:
        EXPECT_NEAR(after, before, 0.5f * kDegree);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, VehicleFacesThreat,
                         ::testing::Values(FacingCase{"standing", false, 0.0f, HullEnds::FacingThreat},
                                           FacingCase{"covering_an_arc", true, 0.0f, HullEnds::Unturned},
                                           FacingCase{"covering_an_arc_off_its_side", true, 60.0f,
                                                      HullEnds::FacingArcCentre}),
                         [](const ::testing::TestParamInfo<FacingCase>& i) { return std::string(i.param.name); });

// The tank's gun against a rifle team 300 m away, its machine guns empty:
// between two rounds of the gun lies at least the loader's reload time.
TEST_F(VehicleThreatBattle, TheGunFiresNoFasterThanItsLoaderReloads) {
    Scene s = setUp(crewbattle::kMediumTankRow, crewbattle::kTankCrewRow, crewbattle::kMediumTankRow, 300.0f, 0.0f,
                    false);
    if (!s.tank) GTEST_SKIP() << "the data lacks " << s.missing;
    Battle& b = *s.battle;
    // The enemy is a team, not the crewless tank.
    std::vector<std::unique_ptr<SmallArms>> rifles;
    Team* team = swapEnemyForRifleTeam(s, rifles);
    ASSERT_NE(team, nullptr);
    unload(*s.tank, [](const Weapon& w) { return w.isSmallCalibre(); });
    Weapon* gun = s.tank->components[0].object;
    ASSERT_NE(gun, nullptr);
    // Who loads the gun, and how long he takes.
    const CrewStation* loader = nullptr;
    const ComponentRecord& r = s.tank->type->components[0];
    for (const CrewStation& st : s.tank->stations) {
        const CrewPositionRecord& p = s.tank->type->crew[st.position];
        if (st.occupant && p.role == r.loaderKey.role && p.number == r.loaderKey.number) loader = &st;
    }
    ASSERT_NE(loader, nullptr) << "the tank's crew has its loader";
    const uint32_t reloadMs = vehicleReloadTimeMs(reloadInputsOf(*s.tank, 0, loader));
    std::vector<uint32_t> shots;
    int32_t loaded = gun->roundsLoaded;
    for (uint32_t t = 0; t < 60000; t += kThreatStepMs) {
        stepBattle(b, kThreatStepMs);
        if (gun->roundsLoaded < loaded) shots.push_back(t);
        loaded = gun->roundsLoaded;
    }
    std::printf("the gun: %zu rounds in a minute; the loader reloads in %u ms\n", shots.size(), reloadMs);
    ASSERT_GE(shots.size(), 2u);
    for (size_t i = 1; i < shots.size(); ++i) EXPECT_GE(shots[i] - shots[i - 1], reloadMs) << i;
    for (Soldier* man : team->soldiers) man->primaryWeapon = nullptr;
}

}  // namespace

