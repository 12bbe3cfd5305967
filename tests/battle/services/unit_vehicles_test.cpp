// Squads and teams of the village battle and the vehicles beside them: a
// squad ordered to board a halftrack walks to its seats, gets in and rides it
// (the halftrack waits for the last man), climbs out at the exits when ordered
// out, a second squad finds no room in a truck already full, a team low on
// rounds draws them from a dump, and a team stows its bazooka and the rounds
// nobody fires in a truck.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "battle/battle_test_support.h"
#include "battle/forces/battle_force_maker.h"
#include "battle/forces/battle_force_worlds.h"
#include "battle/links/vehicle_drive_links.h"
#include "battle/links/vehicle_village_drive.h"
#include "battle/phase_table.h"
#include "battle/services/battle_vehicle_riding.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "soldiers/figure/figure_tables.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"
#include "soldiers/tables/soldier_tables.h"
#include "units/squad/squad.h"
#include "units/supply/ammo_tally.h"
#include "units/tables/squad_types.h"
#include "units/tables/team_types.h"
#include "units/team/team.h"
#include "units/unit_environment.h"
#include "core/math/random.h"
#include "core/time/periodic_timer.h"
#include "vehicles/crew/vehicle_dismount.h"
#include "vehicles/vehicle.h"
#include "weapons/crew_served/deployed_weapon.h"
#include "weapons/weapon/weapon.h"

namespace {

constexpr uint32_t kRideStepMs = 50;
constexpr uint32_t kRideSquadRow = 1;
constexpr uint32_t kCrewTeamRow = 2, kCrewTeamSize = 3;
constexpr uint32_t kRideHalftrackRow = 49;  // 3 crew seats, 10 passenger seats
constexpr uint32_t kRideTruckRow = 85;      // a driver's seat, 12 passenger seats
constexpr uint32_t kBazookaType = 1;
constexpr uint32_t kRifleRow = 80;
constexpr uint32_t kHeavyMgRounds = 7;      // the .50 rounds no rifleman fires
constexpr uint32_t kAntiTankGunRow = 26;    // a 37 mm anti-tank gun on wheels, 414 kg

// The rifle team of the battle tests, and a crew team of three riflemen.
std::vector<TeamTypeRow> rideTeamTypes() {
    std::vector<TeamTypeRow> rows = battletest::riflemanTeamTypes();
    rows.resize(kCrewTeamRow + 1);
    rows[kCrewTeamRow].c[0] = 1;
    rows[kCrewTeamRow].c[1] = 41;
    for (uint32_t k = 0; k < kCrewTeamSize; ++k) {
        rows[kCrewTeamRow].c[7 + 2 * k] = 1;
        rows[kCrewTeamRow].c[8 + 2 * k] = 2;
    }
    return rows;
}

std::vector<SquadTypeRow> rideSquadTypes() {
    std::vector<SquadTypeRow> rows(2);
    rows[kRideSquadRow] = SquadTypeRow{1, 2, 2076, 2305, 0, 0, 0,
                                       {battletest::kRiflemanTeamRow, battletest::kRiflemanTeamRow, 0}};
    return rows;
}


std::vector<Soldier*> membersOf(const Unit& u) {
    std::vector<Soldier*> out;
    u.collectMembers(out, true);
    return out;
}

bool ridesIn(const Soldier& s, const Vehicle& v) {
    return s.carrier == static_cast<const WorldObject*>(&v) && const_cast<Vehicle&>(v).stationOf(&s) != nullptr;
}

// The battle's team world that orders the passengers out of the vehicle once,
// ten seconds into the computed minute, as the vehicle's own dismount order does.
class DismountingTeamWorld : public BattleTeamWorld {
public:
    using BattleTeamWorld::BattleTeamWorld;
    void runPeriodicJobs(Team& t) override {
        if (vehicle && !ordered && periodicTimerNow() >= orderAt) {
            ordered = true;
            dismountCrew(*vehicle, false, false, nullptr, false);
        }
        BattleTeamWorld::runPeriodicJobs(t);
    }
    Vehicle* vehicle = nullptr;
    uint32_t orderAt = 0;
    bool ordered = false;
};

// The battle's team world that runs a check of the test's as each team takes
// its turn in the computed minute (the frames after it only replay it).
class HookedTeamWorld : public BattleTeamWorld {
public:
    using BattleTeamWorld::BattleTeamWorld;
    void runPeriodicJobs(Team& t) override {
        if (hook) hook(t);
        BattleTeamWorld::runPeriodicJobs(t);
    }
    std::function<void(Team&)> hook;
};

class UnitVehiclesTest : public battletest::RiflemanBattleFixture {
protected:
    void SetUp() override {
        RiflemanBattleFixture::SetUp();
        if (IsSkipped()) return;
        installTeamTypeTable(rideTeamTypes());
        installSquadTypeTable(rideSquadTypes());
        spec.side = 1;
        spec.force = 1;
        spec.quality[0] = 3;
    }
    void TearDown() override {
        if (previousTeams) installTeamWorld(previousTeams);
        RiflemanBattleFixture::TearDown();  // the battle goes first
        installSquadTypeTable({});
    }

    // The village battle with a road through it, from `from` towards `along`.
    Battle* village() {
        env.mode = env.stored = 1;
        Battle& b = make(kStartPlaceholderRow);
        if (!startVillage(b)) return nullptr;
        Vec3 to;
        if (!villagedrive::roadThroughVillage(b, from, to)) return nullptr;
        along = to - from;
        along = along / std::hypot(along.x, along.y);
        across = Vec3(-along.y, along.x, 0.0f);
        heading = std::atan2(along.y, along.x);
        if (heading < 0.0f) heading += 6.2831853f;
        return &b;
    }

    Vehicle* vehicleAt(Battle& b, uint32_t row, const Vec3& at) {
        Vehicle* v = b.forceMaker->makeVehicle(row, 0, 5, 3, false, spec, 3);
        if (v) b.forceMaker->placeVehicle(*v, at, heading);
        return v;
    }

    // A halftrack with a crew of three in its crew seats, who own and drive it.
    Vehicle* crewedHalftrack(Battle& b, const Vec3& at) {
        Vehicle* v = vehicleAt(b, kRideHalftrackRow, at);
        Team* crew = b.forceMaker->makeTeam(1.0f, kCrewTeamRow, 9, spec);
        if (!v || !crew || crew->soldiers.size() != kCrewTeamSize) return nullptr;
        size_t k = 0;
        for (CrewStation& st : v->stations) {
            if (k == crew->soldiers.size()) break;
            if (st.position >= kMaxCrewPositions || !v->type->crew[st.position].crewFlag) continue;
            Soldier* s = crew->soldiers[k++];
            st.seat(s, *v, 0);
            s->carrier = v;
            keepRiderAboard(*s);
        }
        if (k != crew->soldiers.size()) return nullptr;
        v->ownerUnit = v->crewUnit = crew;
        return v;
    }

    // A crewed halftrack 20 m along the road and a squad that far across from it.
    Squad* squadBesideHalftrack(Battle& b, float metresAcross, Vehicle*& halftrack) {
        halftrack = crewedHalftrack(b, from + along * 20.0f);
        return halftrack ? squadAt(b, from + along * 20.0f + across * metresAcross, 3) : nullptr;
    }

    Squad* squadAt(Battle& b, const Vec3& at, int32_t number) {
        Unit* u = b.forceMaker->makeSquad(1.0f, kRideSquadRow, number, spec);
        Squad* squad = u ? u->asSquad() : nullptr;
        if (squad) b.forceMaker->placeUnit(*squad, at, heading);
        return squad;
    }

    // The test's soldier types carry nothing: each man is handed a rifle.
    static void armWithRifles(Team& team) {
        for (Soldier* s : team.soldiers)
            if (Weapon* rifle = soldierWorld().createWeapon(kRifleRow, *s, 5)) {
                s->addWeapon(rifle);
                soldierWorld().loadWeaponFull(rifle);
            }
    }

    static void orderToBoard(Unit& u, Vehicle& v) {
        Waypoint w;
        w.kind = 2;  // board, at a walk
        w.isCell = 0;
        w.vehicle = &v;
        u.appendWaypoint(w);
    }

    // One computed minute and its replay, back to the orders.
    void minute(Battle& b) {
        b.endPhase(false);
        for (int frame = 0; frame < 2000 && env.gameClockRunning(); ++frame) {
            env.setGameTime(env.gameTime() + kRideStepMs);
            clock.advance(kRideStepMs);
            b.update(kRideStepMs);
            b.afterDrawStep(false);
        }
        b.endPhase(false);
    }

    // One minute with the passengers of the vehicle ordered out delayMs into
    // it; true once the order was given.
    bool minuteOrderingOut(Battle& b, Vehicle* vehicle, uint32_t delayMs) {
        DismountingTeamWorld dismounting(b);
        dismounting.vehicle = vehicle;
        dismounting.orderAt = periodicTimerNow() + delayMs;
        previousTeams = &teamWorld();
        installTeamWorld(&dismounting);
        minute(b);
        installTeamWorld(previousTeams);
        previousTeams = nullptr;
        return dismounting.ordered;
    }

    // A crewed halftrack by the road and a squad beside it that boarded it in
    // the first minute; false without the map or when they did not board.
    struct Aboard {
        Battle* battle = nullptr;
        Vehicle* halftrack = nullptr;
        Squad* squad = nullptr;
        bool aboard = false;
    };
    Aboard squadAboardHalftrack() {
        Aboard a;
        a.battle = village();
        if (!a.battle) return a;
        a.squad = squadBesideHalftrack(*a.battle, 9.0f, a.halftrack);
        if (!a.halftrack || !a.squad) return a;
        orderToBoard(*a.squad, *a.halftrack);
        minute(*a.battle);
        a.aboard = ridersIn(*a.squad, *a.halftrack) == membersOf(*a.squad).size();
        return a;
    }

    // The vehicle's owner is ordered along the road to the point that far ahead.
    void driveAhead(Battle& b, Vehicle& v, float metres) {
        const Vec3 goal = v.WorldObject::position + along * metres;
        Waypoint w = Waypoint::toCell(3, b.map->cellGrid.cellAtTile(BattleMap::roundToTile(goal.x),
                                                                    BattleMap::roundToTile(goal.y)).number);
        w.hasPoint = 1;
        w.pointX = goal.x;
        w.pointY = goal.y;
        v.ownerUnit->waypoints.push_back(w);
    }

    // Men given a seat who are still on foot, walking to it.
    static uint32_t walkingToSeats(const Unit& u) {
        uint32_t n = 0;
        for (const Soldier* s : membersOf(u)) n += (s->seatIndex >= 0 && !s->carrier) ? 1u : 0u;
        return n;
    }

    // Whether the point lies outside the vehicle's hull (its length and width
    // about its position, turned with its heading).
    static bool outsideHull(const Vehicle& v, const Vec3& p) {
        const float h = v.heading();
        const Vec3 d = p - v.WorldObject::position;
        const float ahead = d.x * std::cos(h) + d.y * std::sin(h);
        const float aside = -d.x * std::sin(h) + d.y * std::cos(h);
        return std::fabs(ahead) > 0.5f * v.type->hullLength || std::fabs(aside) > 0.5f * v.type->width;
    }

    static uint32_t ridersIn(const Unit& u, const Vehicle& v) {
        uint32_t n = 0;
        for (const Soldier* s : membersOf(u)) n += ridesIn(*s, v) ? 1u : 0u;
        return n;
    }

    void leaveVehicleNotCommanded(bool whileTheTurnRuns);

    UnitSpec spec;
    enginetest::TestClock clock;
    Vec3 from, along, across;
    float heading = 0.0f;
    TeamWorld* previousTeams = nullptr;
};

TEST_F(UnitVehiclesTest, ASquadOrderedToBoardAHalftrackGetsInAndRidesIt) {
    Battle* b = village();
    if (!b) GTEST_SKIP() << "no village map in the data";
    Vehicle* halftrack = nullptr;
    Squad* squad = squadBesideHalftrack(*b, 9.0f, halftrack);
    ASSERT_TRUE(squad && halftrack);
    const std::vector<Soldier*> men = membersOf(*squad);
    ASSERT_EQ(men.size(), 2 * size_t(battletest::kRiflemanTeamSize));
    EXPECT_EQ(unitEnv().vehicleFreeSeats(halftrack, false), 10u);
    EXPECT_EQ(unitEnv().vehicleFreeSeats(halftrack, true), 10u) << "the crew holds its three seats";
    orderToBoard(*squad, *halftrack);

    minute(*b);
    EXPECT_EQ(ridersIn(*squad, *halftrack), men.size()) << "every man of the squad sits in the halftrack";
    EXPECT_EQ(squad->ridingVehicle(nullptr), halftrack);
    EXPECT_EQ(unitEnv().vehicleFreeSeats(halftrack, false), 2u);

    // The crew drives off along the road: the squad rides with it.
    const Vec3 start = halftrack->WorldObject::position;
    driveAhead(*b, *halftrack, 90.0f);
    minute(*b);
    const Vec3 end = halftrack->WorldObject::position;
    std::printf("halftrack drove %.1f m with the squad aboard\n", battletest::flatDistance(start, end));
    EXPECT_GT(battletest::flatDistance(start, end), 40.0f) << "the halftrack drove off";
    EXPECT_EQ(ridersIn(*squad, *halftrack), men.size()) << "nobody was left behind";
    for (const Soldier* s : men) EXPECT_TRUE(pointOverHull(*halftrack, s->WorldObject::position)) << "he rides along in his seat";
}

TEST_F(UnitVehiclesTest, ASquadOrderedOutOfTheHalftrackStandsBesideItAndStaysWhenItDrivesOff) {
    const Aboard a = squadAboardHalftrack();
    if (!a.battle) GTEST_SKIP() << "no village map in the data";
    ASSERT_TRUE(a.aboard);
    Battle* b = a.battle;
    Vehicle* halftrack = a.halftrack;
    const std::vector<Soldier*> men = membersOf(*a.squad);

    // The passengers are ordered out (what leaving answers for the unit that
    // commands the vehicle): the crew stays.
    unitEnv().vehicleDismountCrew(halftrack, false);
    EXPECT_EQ(ridersIn(*a.squad, *halftrack), 0u);
    EXPECT_EQ(a.squad->ridingVehicle(nullptr), nullptr);
    EXPECT_EQ(ridersIn(*halftrack->ownerUnit, *halftrack), kCrewTeamSize) << "the crew keeps its seats";
    EXPECT_EQ(unitEnv().vehicleFreeSeats(halftrack, false), 10u);
    const Vec3 parked = halftrack->WorldObject::position;
    for (const Soldier* s : men) {
        EXPECT_EQ(s->carrier, nullptr);
        EXPECT_LT(battletest::flatDistance(s->WorldObject::position, parked), 25.0f) << "he stands by the halftrack";
    }

    driveAhead(*b, *halftrack, 90.0f);
    minute(*b);
    EXPECT_GT(battletest::flatDistance(parked, halftrack->WorldObject::position), 40.0f);
    for (const Soldier* s : men) EXPECT_LT(battletest::flatDistance(s->WorldObject::position, parked), 40.0f) << "he stayed";
}

TEST_F(UnitVehiclesTest, ASquadOrderedOutWhileTheTurnRunsStepsDownBesideTheHalftrack) {
    const Aboard a = squadAboardHalftrack();
    if (!a.battle) GTEST_SKIP() << "no village map in the data";
    ASSERT_TRUE(a.aboard);
    Battle* b = a.battle;
    Vehicle* halftrack = a.halftrack;
    const std::vector<Soldier*> men = membersOf(*a.squad);

    ASSERT_TRUE(minuteOrderingOut(*b, halftrack, 10000));
    EXPECT_EQ(ridersIn(*a.squad, *halftrack), 0u) << "the passengers got out";
    EXPECT_EQ(ridersIn(*halftrack->ownerUnit, *halftrack), kCrewTeamSize) << "the crew stays";
    for (const Soldier* s : men) {
        EXPECT_EQ(s->carrier, nullptr);
        EXPECT_LT(battletest::flatDistance(s->WorldObject::position, halftrack->WorldObject::position), 40.0f);
    }
}

// Ordered out as the turn runs, each passenger climbs out through the rear
// door and then walks a few metres to a spot of his own: off the hull, near
// it, on foot and out of the crew's states.
TEST_F(UnitVehiclesTest, PassengersOrderedOutWhileTheTurnRunsClimbOutAndWalkClearOfTheHull) {
    const Aboard a = squadAboardHalftrack();
    if (!a.battle) GTEST_SKIP() << "no village map in the data";
    ASSERT_TRUE(a.aboard);
    Battle* b = a.battle;
    Vehicle* halftrack = a.halftrack;
    const std::vector<Soldier*> men = membersOf(*a.squad);
    for (Soldier* s : men) {
        const CrewStation* st = halftrack->stationOf(s);
        ASSERT_NE(st, nullptr);
        ASSERT_GE(seatExitHatch(*halftrack, size_t(st - halftrack->stations.data())), 0) << "he leaves by the door";
    }
    ASSERT_TRUE(minuteOrderingOut(*b, halftrack, 5000));
    const Vec3 at = halftrack->WorldObject::position;
    for (const Soldier* s : men) {
        EXPECT_EQ(s->carrier, nullptr);
        EXPECT_EQ(halftrack->stationOf(s), nullptr);
        EXPECT_NE(soldierStateRow(s->state).behaviour, 44u) << "on foot, out of the crew states";
        EXPECT_TRUE(outsideHull(*halftrack, s->WorldObject::position)) << "not on the hull";
        EXPECT_LT(battletest::flatDistance(s->WorldObject::position, at), 15.0f) << "near the halftrack";
    }
    for (const CrewStation& st : halftrack->stations)
        if (st.occupant) EXPECT_EQ(st.posture, kPostureSeated) << "the crew stays seated";
}

TEST_F(UnitVehiclesTest, TruckRefusedToASquadForWhichItHasNoRoomLeft) {
    Battle* b = village();
    if (!b) GTEST_SKIP() << "no village map in the data";
    Vehicle* truck = vehicleAt(*b, kRideTruckRow, from + along * 20.0f);
    ASSERT_NE(truck, nullptr);
    Squad* first = squadAt(*b, from + along * 20.0f + across * 9.0f, 3);
    Squad* second = squadAt(*b, from + along * 20.0f - across * 9.0f, 4);
    ASSERT_TRUE(first && second);
    orderToBoard(*first, *truck);
    minute(*b);
    ASSERT_EQ(ridersIn(*first, *truck), membersOf(*first).size()) << "the first squad fits";
    EXPECT_EQ(truck->ownerUnit, first) << "an empty truck goes to the squad that boards it";
    EXPECT_EQ(unitEnv().vehicleFreeSeats(truck, false), 4u);

    orderToBoard(*second, *truck);
    uint32_t cell = 0;
    EXPECT_EQ(second->approachVehicle(truck, cell), Unit::kCannotBoard) << "4 seats for 8 men";
    minute(*b);
    EXPECT_EQ(ridersIn(*second, *truck), 0u) << "truck refused";
    EXPECT_TRUE(second->waypoints.empty()) << "the refused order is dropped";
    EXPECT_EQ(ridersIn(*first, *truck), membersOf(*first).size());
}

TEST_F(UnitVehiclesTest, ATeamLowOnRoundsDrawsThemFromANearbyDump) {
    Battle* b = village();
    if (!b) GTEST_SKIP() << "no village map in the data";
    Team* team = b->forceMaker->makeTeam(1.0f, battletest::kRiflemanTeamRow, 7, spec);
    ASSERT_NE(team, nullptr);
    armWithRifles(*team);
    b->forceMaker->placeUnit(*team, from + across * 10.0f, heading);
    Vehicle* dump = vehicleAt(*b, kAmmoDumpRow, from + along * 12.0f + across * 10.0f);
    Vehicle* farDump = vehicleAt(*b, kAmmoDumpRow, from + along * 60.0f + across * 10.0f);
    ASSERT_TRUE(dump && farDump);
    Soldier* rifleman = team->soldiers.back();
    ASSERT_NE(rifleman->primaryWeapon, nullptr);
    const uint32_t type = rifleman->primaryWeapon->loadedOrDefaultType();
    ASSERT_TRUE(AmmoTally::isValidType(type));
    // Their spare rounds are gone; the dump holds 600.
    for (Soldier* s : team->soldiers) s->ammunition.clear();
    dump->carriedAmmo.clear();
    dump->carriedAmmo.add(type, 600);
    const auto carried = [&] {
        int32_t n = 0;
        for (const Soldier* s : team->soldiers) n += s->ammunition.count(type);
        return n;
    };

    ASSERT_EQ(team->nearbyAmmunitionDump(), dump) << "the one within reach, not the far one";
    EXPECT_TRUE(team->takeAmmunitionFrom(dump, true));
    EXPECT_EQ(carried(), 30) << "one step draws a twentieth of the stock";
    EXPECT_EQ(dump->carriedAmmo.count(type), 570);

    team->takeAmmunitionFrom(dump, false);
    EXPECT_GT(carried(), 30) << "the whole draw takes what they can carry";
    EXPECT_EQ(carried() + dump->carriedAmmo.count(type), 600) << "no round is made or lost";
    for (const Soldier* s : team->soldiers)
        EXPECT_LE(unitEnv().soldierFacts(s).carriedLoadKg, 75.0f + 1e-3f) << "nobody is loaded past his limit";
}

TEST_F(UnitVehiclesTest, ATeamStowsItsBazookaAndTheRoundsNobodyFiresInATruck) {
    Battle* b = village();
    if (!b) GTEST_SKIP() << "no village map in the data";
    Team* team = b->forceMaker->makeTeam(1.0f, battletest::kRiflemanTeamRow, 7, spec);
    ASSERT_NE(team, nullptr);
    armWithRifles(*team);
    b->forceMaker->placeUnit(*team, from + across * 10.0f, heading);
    Vehicle* truck = vehicleAt(*b, kRideTruckRow, from + along * 8.0f + across * 10.0f);
    ASSERT_NE(truck, nullptr);
    Soldier* gunner = team->soldiers.back();
    Weapon* bazooka = soldierWorld().createLauncher(kBazookaType, *gunner);
    ASSERT_NE(bazooka, nullptr);
    gunner->addWeapon(bazooka);
    ASSERT_TRUE(gunner->primaryWeapon == bazooka || gunner->secondaryWeapon == bazooka);
    gunner->ammunition.add(kHeavyMgRounds, 50);
    const size_t stowedBefore = truck->carriedItems.size();
    const int32_t mgRoundsBefore = truck->carriedAmmo.count(kHeavyMgRounds);

    team->stowEquipmentIn(truck);
    ASSERT_EQ(truck->carriedItems.size(), stowedBefore + 1);
    EXPECT_EQ(truck->carriedItems.back(), bazooka);
    EXPECT_NE(gunner->primaryWeapon, bazooka);
    EXPECT_NE(gunner->secondaryWeapon, bazooka);
    EXPECT_EQ(bazooka->owner, nullptr);
    EXPECT_NE(gunner->primaryWeapon, nullptr) << "his rifle stays in his hands";
    EXPECT_EQ(truck->carriedAmmo.count(kHeavyMgRounds), mgRoundsBefore + 50);
    EXPECT_EQ(gunner->ammunition.count(kHeavyMgRounds), 0);

    // Drawing from the truck hands the bazooka back first: a man with a free hand takes it.
    EXPECT_TRUE(team->takeAmmunitionFrom(truck, true));
    EXPECT_EQ(truck->carriedItems.size(), stowedBefore);
    Soldier* holder = bazooka->owner;
    ASSERT_NE(holder, nullptr);
    EXPECT_TRUE(holder->primaryWeapon == bazooka || holder->secondaryWeapon == bazooka);
}

TEST_F(UnitVehiclesTest, ASquadThirtyMetresAwayWalksToItsSeatsAndTheHalftrackWaitsForTheLastMan) {
    Battle* b = village();
    if (!b) GTEST_SKIP() << "no village map in the data";
    Vehicle* halftrack = nullptr;
    // Beyond the boarding distance (16 m): the squad walks up to the halftrack first.
    Squad* squad = squadBesideHalftrack(*b, 30.0f, halftrack);
    ASSERT_TRUE(squad && halftrack);
    const std::vector<Soldier*> men = membersOf(*squad);
    orderToBoard(*squad, *halftrack);
    const Vec3 parked = halftrack->WorldObject::position;

    // The crew is ordered along the road as soon as the first seats are given:
    // the halftrack must wait until the last man sits down.
    bool seatsGiven = false, seatedAtOnce = false, droveWithMenWalking = false;
    uint32_t stepsWalked = 0;
    HookedTeamWorld hooked(*b);
    hooked.hook = [&](Team& t) {
        if (&t != squad->teams.front()) return;  // once a step
        const uint32_t walking = walkingToSeats(*squad);
        if (walking > 0 && !seatsGiven) {
            seatsGiven = true;
            seatedAtOnce = ridersIn(*squad, *halftrack) > 0;
            driveAhead(*b, *halftrack, 90.0f);
        }
        if (walking > 0) {
            ++stepsWalked;
            if (battletest::flatDistance(parked, halftrack->WorldObject::position) > 0.5f) droveWithMenWalking = true;
        }
    };
    previousTeams = &teamWorld();
    installTeamWorld(&hooked);
    for (int m = 0; m < 3 && (!seatsGiven || walkingToSeats(*squad) > 0); ++m) minute(*b);
    installTeamWorld(previousTeams);
    previousTeams = nullptr;
    ASSERT_TRUE(seatsGiven) << "the squad never came to take its seats";
    EXPECT_FALSE(seatedAtOnce) << "nobody sits down the moment the seats are given";
    std::printf("the squad walked to its seats for %u steps of %u ms\n", stepsWalked, kRideStepMs);
    EXPECT_GT(stepsWalked, 10u) << "the men walk to their seats";
    EXPECT_FALSE(droveWithMenWalking) << "the halftrack waits while anybody walks to a seat";
    EXPECT_EQ(walkingToSeats(*squad), 0u);
    EXPECT_EQ(ridersIn(*squad, *halftrack), men.size()) << "every man sits in the halftrack";

    minute(*b);
    const Vec3 end = halftrack->WorldObject::position;
    std::printf("halftrack drove %.1f m once everybody sat\n", battletest::flatDistance(parked, end));
    EXPECT_GT(battletest::flatDistance(parked, end), 40.0f) << "it drives off once everybody sits";
    EXPECT_EQ(ridersIn(*squad, *halftrack), men.size()) << "nobody was left behind";
}

TEST_F(UnitVehiclesTest, MenOrderedOutClimbOutAtTheirSeatsExitPoints) {
    const Aboard a = squadAboardHalftrack();
    if (!a.battle) GTEST_SKIP() << "no village map in the data";
    ASSERT_TRUE(a.aboard);
    Vehicle* halftrack = a.halftrack;
    const std::vector<Soldier*> men = membersOf(*a.squad);
    std::vector<SeatExit> exits;
    for (Soldier* s : men) {
        CrewStation* st = halftrack->stationOf(s);
        ASSERT_NE(st, nullptr);
        SeatExit e;
        ASSERT_TRUE(seatExitPoint(*halftrack, size_t(st - halftrack->stations.data()), e));
        EXPECT_TRUE(outsideHull(*halftrack, e.point)) << "an exit point lies off the hull";
        exits.push_back(e);
    }

    unitEnv().vehicleDismountCrew(halftrack, false);
    for (size_t i = 0; i < men.size(); ++i) {
        const Soldier* s = men[i];
        EXPECT_EQ(s->carrier, nullptr);
        const float off = battletest::flatDistance(s->WorldObject::position, exits[i].point);
        std::printf("man %zu stands %.2f m from his exit point (%.1f, %.1f)\n", i, off, exits[i].point.x,
                    exits[i].point.y);
        // Men sharing an exit stand in a file outwards from it, 0.7 m apart.
        EXPECT_LT(off, 0.7f * 8.0f + 0.05f) << "he stands at his seat's exit point";
        EXPECT_TRUE(outsideHull(*halftrack, s->WorldObject::position)) << "not inside the hull";
    }
}

// A draw source whose every draw is the middle of the range: the exit
// point's spread about its hatch comes out as none.
class MiddleDraws : public BattleDrawSource {
public:
    int32_t next() override { return 0x40000000; }
};

// The driver climbs out through his hatch: he lands where the crew pose puts
// a man stepping down from it (and steps clear of the hull from there), on the
// ground inside the map, his back to the halftrack, and the mark of his exit
// is taken off his seat.
TEST_F(UnitVehiclesTest, ACrewmanClimbingOutOfTheHalftrackLandsAtHisHatchsExitPoint) {
    Battle* b = village();
    if (!b) GTEST_SKIP() << "no village map in the data";
    Vehicle* halftrack = crewedHalftrack(*b, from + along * 20.0f);
    ASSERT_NE(halftrack, nullptr);
    CrewStation* seat = nullptr;
    for (CrewStation& st : halftrack->stations)
        if (st.occupant && soldierRoleRow(halftrack->type->crew[st.position].role).driver) seat = &st;
    ASSERT_NE(seat, nullptr);
    Soldier* driver = seat->occupant;
    const int32_t hatch = seatExitHatch(*halftrack, size_t(seat - halftrack->stations.data()));
    ASSERT_GE(hatch, 0) << "the halftrack's driver has a hatch to climb out of";
    Vec3 expected;
    float facing = 0.0f;
    halftrack->hatchExitPoint(false, hatch, false, expected, facing);

    MiddleDraws middle;
    BattleDrawSource* battleDraws = installedBattleDrawSource();
    installBattleDrawSource(&middle);
    const bool down = setRiderDown(*driver);
    installBattleDrawSource(battleDraws);
    ASSERT_TRUE(down);

    const Vec3& at = driver->WorldObject::position;
    std::printf("driver landed at (%.2f, %.2f, %.2f) facing %.2f; the hatch's exit point (%.2f, %.2f, %.2f) facing %.2f\n",
                at.x, at.y, at.z, driver->heading(), expected.x, expected.y, expected.z, facing);
    EXPECT_EQ(driver->carrier, nullptr);
    EXPECT_EQ(halftrack->stationOf(driver), nullptr);
    // The climb out ends a step in from the hatch's ground point, against the
    // hull: from there he steps straight out the way he faces until clear of it.
    const Vec3 d = at - expected;
    const float outward = d.x * std::cos(facing) + d.y * std::sin(facing);
    const float aside = -d.x * std::sin(facing) + d.y * std::cos(facing);
    std::printf("he stands %.2f m out from the exit point, %.2f m aside\n", outward, aside);
    EXPECT_NEAR(aside, 0.0f, 0.01f) << "on the line out from the exit point";
    EXPECT_GE(outward, -0.01f);
    const Vec3 back(-0.11f * std::cos(facing), -0.11f * std::sin(facing), 0.0f);
    if (outward > 0.01f) EXPECT_FALSE(outsideHull(*halftrack, at + back)) << "no further out than clear of the hull";
    EXPECT_NEAR(at.z, b->map->groundHeightAt(at.x, at.y), 0.05f) << "he stands on the ground";
    EXPECT_TRUE(at.x >= 0.8f && at.y >= 0.8f && at.x <= b->map->mapWidth - 0.8f && at.y <= b->map->mapHeight - 0.8f);
    EXPECT_TRUE(outsideHull(*halftrack, at)) << "not inside the hull";
    EXPECT_NEAR(std::remainder(driver->heading() - facing, 6.2831853f), 0.0f, 0.01f);
    const Vec3 away = at - halftrack->WorldObject::position;
    EXPECT_GT(away.x * std::cos(driver->heading()) + away.y * std::sin(driver->heading()), 0.0f)
        << "he faces away from the halftrack";
    EXPECT_EQ(seat->wordA, 0u) << "the exit mark is taken";
}

// A squad riding in a vehicle that another unit commands leaves it itself:
// in the orders at once, or as the turn runs.
void UnitVehiclesTest::leaveVehicleNotCommanded(bool whileTheTurnRuns) {
    const Aboard a = squadAboardHalftrack();
    if (!a.battle) GTEST_SKIP() << "no village map in the data";
    ASSERT_TRUE(a.aboard);
    ASSERT_FALSE(unitEnv().vehicleControlledBy(a.halftrack, a.squad));
    const std::vector<Soldier*> men = membersOf(*a.squad);
    if (whileTheTurnRuns) {
        bool left = false;
        HookedTeamWorld hooked(*a.battle);
        hooked.hook = [&](Team&) {
            if (!left) a.squad->leaveVehicle(false);
            left = true;
        };
        previousTeams = &teamWorld();
        installTeamWorld(&hooked);
        minute(*a.battle);
        installTeamWorld(previousTeams);
        previousTeams = nullptr;
    } else {
        a.squad->leaveVehicle(false);
    }
    EXPECT_EQ(ridersIn(*a.squad, *a.halftrack), 0u) << "nobody rides any more";
    EXPECT_EQ(unitEnv().vehicleFreeSeats(a.halftrack, false), 10u) << "their seats are free";
    for (const Soldier* s : men) {
        EXPECT_EQ(s->carrier, nullptr);
        EXPECT_LT(battletest::flatDistance(s->WorldObject::position, a.halftrack->WorldObject::position), 40.0f);
    }
    EXPECT_EQ(ridersIn(*a.halftrack->ownerUnit, *a.halftrack), kCrewTeamSize) << "the crew stays";
}

TEST_F(UnitVehiclesTest, ASquadLeavingAVehicleItDoesNotCommandInTheOrdersGetsOutOfItsSeats) {
    leaveVehicleNotCommanded(false);
}

TEST_F(UnitVehiclesTest, ASquadLeavingAVehicleItDoesNotCommandWhileTheTurnRunsGetsOutOfItsSeats) {
    leaveVehicleNotCommanded(true);
}

// A team with a 37 mm anti-tank gun beside a crewed halftrack, nobody else
// near: ordered to set the gun up, it unlimbers it; ordered to board, it
// limbers the gun and gets in, and the halftrack tows the gun along the road;
// ordered out and to set the gun up again, the team unlimbers it where it got
// down.
TEST_F(UnitVehiclesTest, AGunTeamLimbersItsGunIsTowedAlongTheRoadAndUnlimbersWhereItGetsDown) {
    Battle* b = village();
    if (!b) GTEST_SKIP() << "no village map in the data";
    Vehicle* halftrack = crewedHalftrack(*b, from + along * 20.0f);
    ASSERT_NE(halftrack, nullptr);
    Team* team = b->forceMaker->makeTeam(1.0f, battletest::kRiflemanTeamRow, 7, spec);
    ASSERT_NE(team, nullptr);
    armWithRifles(*team);
    b->forceMaker->placeUnit(*team, from + along * 20.0f + across * 9.0f, heading);
    Soldier* gunner = team->soldiers[1];
    Weapon* gun = soldierWorld().createWeapon(kAntiTankGunRow, *gunner, 5);
    ASSERT_NE(gun, nullptr);
    DeployedWeapon* part = gun->worldPart();
    ASSERT_NE(part, nullptr);
    ASSERT_TRUE(part->isHeavy());
    gunner->secondaryWeapon = gunner->primaryWeapon;
    gunner->primaryWeapon = gun;
    gun->setOwner(gunner);
    const uint32_t rounds = gun->defaultAmmunitionType();
    gun->loadAmmunition(rounds, std::max(gun->roundsPerLoad(), 1));
    gunner->ammunition.add(rounds, 30);
    team->servedWeapon = part;
    // The player's order to set the gun up where the team stands (a new team
    // may hold it already).
    if (!team->deployWeapon()) team->toggleDeployWeapon();
    ASSERT_TRUE(team->deployWeapon());

    std::printf("made: gun state %u\n", uint32_t(part->state()));
    minute(*b);
    std::printf("at rest: gun state %u\n", uint32_t(part->state()));
    EXPECT_NE(part->state(), DeployedWeaponState::Limbered) << "the team at rest unlimbers its gun";

    orderToBoard(*team, *halftrack);
    for (int m = 0; m < 3 && ridersIn(*team, *halftrack) < team->soldiers.size(); ++m) minute(*b);
    ASSERT_EQ(ridersIn(*team, *halftrack), team->soldiers.size()) << "the gun team sits in the halftrack";
    EXPECT_EQ(part->state(), DeployedWeaponState::Limbered) << "the gun is limbered to be towed";
    EXPECT_EQ(gun->owner, gunner) << "the gunner keeps his gun";
    EXPECT_TRUE(part->isInsideVehicle()) << "the gun counts as riding with its crew";

    const Vec3 gunStart = part->place(), halftrackStart = halftrack->WorldObject::position;
    driveAhead(*b, *halftrack, 90.0f);
    minute(*b);
    const Vec3 halftrackEnd = halftrack->WorldObject::position;
    const float drove = battletest::flatDistance(halftrackStart, halftrackEnd);
    const float towed = battletest::flatDistance(gunStart, part->place());
    const Vec3 behind = part->place() - halftrackEnd;
    const float ahead = behind.x * std::cos(halftrack->heading()) + behind.y * std::sin(halftrack->heading());
    std::printf("halftrack drove %.1f m, the gun was towed %.1f m and stands %.1f m from it (%.1f m ahead)\n", drove,
                towed, battletest::flatDistance(part->place(), halftrackEnd), ahead);
    EXPECT_GT(drove, 40.0f) << "the halftrack drove off";
    EXPECT_GT(towed, drove - 5.0f) << "the gun came along";
    EXPECT_LT(battletest::flatDistance(part->place(), halftrackEnd), 10.0f) << "it is towed close behind";
    EXPECT_LT(ahead, -0.5f * halftrack->type->hullLength) << "behind the halftrack's tail, not inside it";
    EXPECT_EQ(part->state(), DeployedWeaponState::Limbered);

    // Out, and the order to set the gun up again where they get down.
    unitEnv().vehicleDismountCrew(halftrack, false);
    if (!team->deployWeapon()) team->toggleDeployWeapon();
    for (int m = 0; m < 2 && part->state() == DeployedWeaponState::Limbered; ++m) minute(*b);
    EXPECT_EQ(ridersIn(*team, *halftrack), 0u);
    std::printf("got down: gun state %u, %.1f m from the halftrack\n", uint32_t(part->state()),
                battletest::flatDistance(part->place(), halftrack->WorldObject::position));
    EXPECT_NE(part->state(), DeployedWeaponState::Limbered) << "the team unlimbers its gun where it got down";
    EXPECT_FALSE(part->isInsideVehicle());
    EXPECT_LT(battletest::flatDistance(part->place(), halftrackEnd), 25.0f) << "at the end of the tow";
    EXPECT_EQ(std::count(b->primaryWeapons.begin(), b->primaryWeapons.end(), part), 1) << "it stands on the map";
}

}  // namespace

namespace {

// Each man of a squad boarding the halftrack climbs to the door he boards
// by, comes on from it to his seat and sits there: nobody is in his seat the
// moment he reaches the vehicle.
TEST_F(UnitVehiclesTest, MenBoardingTheHalftrackClimbInByItsDoorAndComeOnToTheirSeats) {
    Battle* b = village();
    if (!b) GTEST_SKIP() << "no village map in the data";
    Vehicle* halftrack = nullptr;
    Squad* squad = squadBesideHalftrack(*b, 9.0f, halftrack);
    ASSERT_TRUE(squad && halftrack);
    const std::vector<Soldier*> men = membersOf(*squad);
    orderToBoard(*squad, *halftrack);
    std::vector<bool> atDoor(men.size(), false), comingIn(men.size(), false), seatedAtOnce(men.size(), false);
    HookedTeamWorld hooked(*b);
    hooked.hook = [&](Team& t) {
        if (&t != squad->teams.front()) return;  // once a step
        for (size_t i = 0; i < men.size(); ++i) {
            const CrewStation* st = halftrack->stationOf(men[i]);
            if (!st) continue;
            atDoor[i] = atDoor[i] || isInHatchPosture(st->posture);
            comingIn[i] = comingIn[i] || isMovingInPosture(st->posture);
            if (st->posture == kPostureSeated && !atDoor[i] && !comingIn[i]) seatedAtOnce[i] = true;
        }
    };
    previousTeams = &teamWorld();
    installTeamWorld(&hooked);
    minute(*b);
    installTeamWorld(previousTeams);
    previousTeams = nullptr;
    for (size_t i = 0; i < men.size(); ++i) {
        EXPECT_TRUE(atDoor[i]) << "man " << i << " climbs to the door first";
        EXPECT_TRUE(comingIn[i]) << "man " << i << " comes on from the door";
        EXPECT_FALSE(seatedAtOnce[i]) << "man " << i;
        const CrewStation* st = halftrack->stationOf(men[i]);
        ASSERT_NE(st, nullptr) << "man " << i << " boarded";
        EXPECT_EQ(st->posture, kPostureSeated) << "man " << i << " sits in his seat";
    }
}

// The halftrack carries the squad along the road to where its crew was
// ordered; there the squad gets out and stands at the destination, not back
// where it boarded.
TEST_F(UnitVehiclesTest, TheHalftrackCarriesTheSquadToItsDestinationWhereTheSquadDismounts) {
    const Aboard a = squadAboardHalftrack();
    if (!a.battle) GTEST_SKIP() << "no village map in the data";
    ASSERT_TRUE(a.aboard);
    Battle* b = a.battle;
    Vehicle* halftrack = a.halftrack;
    const std::vector<Soldier*> men = membersOf(*a.squad);
    const Vec3 start = halftrack->WorldObject::position;
    driveAhead(*b, *halftrack, 90.0f);
    const Vec3 destination = start + along * 90.0f;
    minute(*b);
    const Vec3 arrived = halftrack->WorldObject::position;
    std::printf("halftrack carried the squad %.1f m and stopped %.1f m from its destination\n",
                battletest::flatDistance(start, arrived), battletest::flatDistance(arrived, destination));
    ASSERT_LT(battletest::flatDistance(arrived, destination), 10.0f) << "the halftrack reached its destination";
    ASSERT_EQ(ridersIn(*a.squad, *halftrack), men.size()) << "with the whole squad aboard";

    ASSERT_TRUE(minuteOrderingOut(*b, halftrack, 1000));
    EXPECT_EQ(ridersIn(*a.squad, *halftrack), 0u) << "the squad got out";
    EXPECT_EQ(ridersIn(*halftrack->ownerUnit, *halftrack), kCrewTeamSize) << "the crew stays";
    for (const Soldier* s : men) {
        EXPECT_EQ(s->carrier, nullptr);
        EXPECT_LT(battletest::flatDistance(s->WorldObject::position, destination), 25.0f) << "he stands at the destination";
        EXPECT_GT(battletest::flatDistance(s->WorldObject::position, start), 60.0f) << "far from where he boarded";
    }
}

}  // namespace
