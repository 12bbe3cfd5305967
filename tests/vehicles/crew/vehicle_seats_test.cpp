// The vehicle's seats as a whole: station lookups with bad indices, the
// replayed station values, men out of action, the census of seats, the
// restricted-occupant test, the threat-mode queries and the order in which a
// boarding unit's men are given seats.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <vector>

#include "crew_test_fixture.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/tables/soldier_tables.h"
#include "units/team/team.h"
#include "vehicles/crew/vehicle_threat_mode.h"
#include "vehicles/vehicle.h"

namespace {

using namespace crewtest;

// Seat kinds of the seat-kind table: 4 weighs its modes the same opened up
// and closed down, 3 not for modes 2 and 1, 5 not for modes 1 and 0.
constexpr uint32_t kSameWeightsSeatKind = 4;

// Adds to the crew fixture a man who has no station in the vehicle, which the cases below need
// both as a stranger and as raw material for team members.
class VehicleSeatsTest : public CrewFixture {
protected:
    Soldier* loose() {
        // The soldiers list owns the new man and the caller gets a bare pointer, which stays good
        // while the list holds him, even if later calls make the list grow.
        SoldierUnitData data;
        soldiers.push_back(Soldier::create(5, 3, 77, data, nullptr));
        return soldiers.back().get();
    }
};

// Walks indices on both sides of the valid range 0 to n - 1, then checks which stations the two
// setters touched. The setters take signed indices, so -1 and -1000 must be turned away as well as
// n and n + 40.
TEST_F(VehicleSeatsTest, StationIndicesOutsideTheVehicleAreNeitherFreeNorWritten) {
    Soldier* seated = man(kCommander).occupant;
    const int32_t n = int32_t(v->stations.size());
    ASSERT_GT(n, 3);
    struct Case {
        int32_t index;
        bool free;
    };
    const Case cases[] = {{-1, false}, {-1000, false}, {int32_t(kCommander), false}, {3, true}, {n - 1, true},
                          {n, false},  {n + 40, false}};
    for (const Case& c : cases) {
        // The question comes before the writes of the same pass, because setStationOccupant puts a
        // man at stations 3 and n - 1 and they would then no longer be free.
        EXPECT_EQ(v->isStationFree(c.index), c.free) << c.index;
        // Journal values for a station the vehicle does not have are dropped.
        v->setStationNetworkFlag(c.index, 1);
        v->setStationOccupant(c.index, seated);
    }
    EXPECT_EQ(v->stations[3].occupant, seated) << "a valid index stores the bare pointer";
    EXPECT_EQ(v->stations[3].visibility, 2u) << "the recorded value plus one";
    EXPECT_EQ(v->stations[size_t(n - 1)].visibility, 2u);
    // No case names the stations from 4 to n - 2, so their stored value must still be 0. A bad
    // index that was wrapped or clamped into this range would show up here as a 2.
    for (int32_t i = 4; i < n - 1; ++i) EXPECT_EQ(v->stations[size_t(i)].visibility, 0u) << i;
    // A man with no station here has no role at it and cannot act from it.
    Soldier* stranger = loose();
    EXPECT_EQ(v->stationRoleOf(stranger), 0u);
    EXPECT_EQ(v->stationRoleOf(nullptr), 0u);
    EXPECT_FALSE(v->canOccupantAct(stranger, false));
    // The loop has left the same man at the commander's station, at station 3 and at n - 1, since
    // storing him at one does not clear the others. The role expected is that of the commander's
    // crew position.
    EXPECT_EQ(v->stationRoleOf(seated), custom.crew[v->stations[kCommander].position].role);
}

// With replays on, the recorded value alone settles the answer for a man in action. Going from 1
// to 0 and back to 1 shows that the latest value counts and that no earlier answer sticks.
TEST_F(VehicleSeatsTest, TheReplayedNetworkFlagDecidesTheShelterAnswer) {
    Soldier* seated = man(kCommander).occupant;
    world.replays = true;
    struct Case {
        uint8_t value;
        bool answer;
    };
    // Recorded 1 (stored 2) answers true, recorded 0 (stored 1) false, whatever the seat.
    for (const Case& c : {Case{1, true}, Case{0, false}, Case{1, true}}) {
        v->setStationNetworkFlag(int32_t(kCommander), c.value);
        EXPECT_EQ(v->stationShelters(seated, false), c.answer) << int(c.value);
        std::vector<Combatant*> listed;
        // With true as its second argument the collector keeps to the shelter answer. The
        // commander is the one man aboard, so the list holds one entry for a recorded 1 and none
        // for a recorded 0.
        v->collectOccupantCombatants(listed, true);
        EXPECT_EQ(listed.size(), c.answer ? 1u : 0u) << int(c.value);
    }
    world.replays = false;
}

// Seats three men and puts the middle one out of action, then compares the shelter answer and the
// two collectors. The replay switch is turned off again before the lists are gathered.
TEST_F(VehicleSeatsTest, MenOutOfActionAreLeftOutUnlessAskedFor) {
    Soldier* a = man(kCommander).occupant;
    Soldier* b = man(kGunner).occupant;
    Soldier* c = man(kLoader).occupant;
    b->timeOutOfAction = 500;
    // A recorded 1 would make the answer true for a man in action, so the false expected below can
    // come only from his being out of action.
    v->setStationNetworkFlag(int32_t(kGunner), 1);
    world.replays = true;
    EXPECT_FALSE(v->stationShelters(b, false)) << "out of action whatever the station says";
    Soldier* stranger = loose();
    EXPECT_TRUE(v->stationShelters(stranger, false)) << "no station here";
    stranger->timeOutOfAction = 10;
    EXPECT_FALSE(v->stationShelters(stranger, false));
    world.replays = false;

    // The list starts with a man who is not aboard. He is missing from both results, so
    // collectOccupants empties the list before it fills it, and callers must not count on adding
    // to an earlier list.
    std::vector<Soldier*> out{stranger};
    v->collectOccupants(out, false);
    EXPECT_EQ(out, (std::vector<Soldier*>{a, c}));
    v->collectOccupants(out, true);
    EXPECT_EQ(out, (std::vector<Soldier*>{a, b, c}));
    std::vector<Combatant*> all;
    // Here false means no filter at all: the gunner is out of action and still counted, which
    // gives 3. The flag of collectOccupants works on other terms, as false there leaves him out.
    v->collectOccupantCombatants(all, false);
    EXPECT_EQ(all.size(), 3u);
}

// The eight counters fall into two halves. Slots 0 to 2 take the owner's men and 4 to 6 the
// strangers, with type 0 in the first slot of a group, type 1 in the second and type 7 in the
// third. Slot 3 takes empty seats whose role has a station kind above 2, slot 7 the other empty
// seats.
TEST_F(VehicleSeatsTest, TheCensusCountsEachSeatOnceByOwnerAndSoldierType) {
    Team& owner = team();
    Team& guests = team();
    const size_t n = v->stations.size();
    // Three seats are filled below, so five stations leave at least two empty ones to be counted.
    ASSERT_GE(n, 5u);
    // Owner's men of types 0 and 7, a guest of type 1; the rest empty.
    seatMember(owner, 0)->soldierType = 0;
    seatMember(owner, 1)->soldierType = 7;
    seatMember(guests, 2)->soldierType = 1;
    uint32_t emptyCrew = 0, emptyOther = 0;
    for (size_t i = 3; i < n; ++i)
        (soldierRoleRow(custom.crew[v->stations[i].position].role).stationKind > 2 ? emptyCrew : emptyOther) += 1;

    std::array<uint32_t, 8> c;
    // The 99s would show through in any slot that countStations added to or skipped instead of
    // setting.
    c.fill(99);
    v->ownerUnit = &owner;
    v->countStations(c);
    EXPECT_EQ(c, (std::array<uint32_t, 8>{1, 0, 1, emptyCrew, 0, 1, 0, emptyOther}));
    // The eight slots add up to the number of stations, so no seat is missed or counted twice.
    uint32_t total = 0;
    for (uint32_t k : c) total += k;
    EXPECT_EQ(total, n);
    // Without an owner every man aboard is counted as a stranger.
    v->ownerUnit = nullptr;
    // The array still holds the first result. Slots 0 and 2 must drop from 1 to 0 while the same
    // two men move to slots 4 and 6, so the counting starts afresh on each call.
    v->countStations(c);
    EXPECT_EQ(c, (std::array<uint32_t, 8>{0, 0, 0, emptyCrew, 1, 1, 1, emptyOther}));
}

TEST_F(VehicleSeatsTest, ARestrictedOccupantSitsAtASeatWhoseTwoWeightSetsDiffer) {
    // A row keeps two sets of three weights one after the other, and this compares entries 0 to 2
    // with entries 3 to 5.
    const auto setsDiffer = [](uint32_t kind) {
        const CrewSeatKindRow& r = crewSeatKindRow(kind);
        return !std::equal(r.modeWeights.begin(), r.modeWeights.begin() + 3, r.modeWeights.begin() + 3);
    };
    // These checks pin the table rows the cases rest on. If a row were changed, the run would stop
    // here and not at a puzzling answer further down.
    ASSERT_FALSE(setsDiffer(kSameWeightsSeatKind));
    ASSERT_TRUE(setsDiffer(3));
    ASSERT_TRUE(setsDiffer(5));
    Team& crew = team();
    Soldier* s = seatMember(crew, kCommander);
    // This is a reference into the crew table, not a copy, so setting seatKind in the loop changes
    // the seat the vehicle looks up through the station's position.
    CrewPositionRecord& seat = custom.crew[v->stations[kCommander].position];
    struct Case {
        uint32_t seatKind;
        uint8_t posture;
        uint32_t outOfAction;
        int32_t teamState;
        bool want;
    };
    // The first two rows answer true. Each later row alters one thing from the first: equal weight
    // sets, posture 31 or 129, a man out of action, or team state 13, and that one change is
    // enough for false.
    const Case cases[] = {
        {3, kPostureSeated, 0, 0, true},    {5, kPostureSeated, 0, 0, true},
        {kSameWeightsSeatKind, kPostureSeated, 0, 0, false},
        {3, 31, 0, 0, false},               {3, 129, 0, 0, false},
        {3, kPostureSeated, 100, 0, false}, {3, kPostureSeated, 0, 13, false},
    };
    // All four inputs are written in every pass, so nothing carries over from the case before.
    for (const Case& c : cases) {
        seat.seatKind = c.seatKind;
        v->stations[kCommander].posture = c.posture;
        s->timeOutOfAction = c.outOfAction;
        crew.state = c.teamState;
        EXPECT_EQ(v->hasRestrictedOccupant(), c.want) << c.seatKind << " " << int(c.posture) << " " << c.teamState;
    }
}

TEST_F(VehicleSeatsTest, UnitMansWeaponOnlyThroughAStationThatWorksAMount) {
    Team& crew = team();
    Team& other = team();
    // Asked while the unit has no man aboard. Later the driver's seat alone still gives false, and
    // the gunner's gives true for his own unit and not for the other.
    EXPECT_FALSE(v->unitMansWeapon(&crew));
    seatMember(crew, 3);  // the driver works no mount
    seatMember(other, kGunner);
    EXPECT_FALSE(v->unitMansWeapon(&crew));
    EXPECT_TRUE(v->unitMansWeapon(&other));
    // Other stations are still empty at this point, and an empty station must not pass for one
    // manned by the null unit.
    EXPECT_FALSE(v->unitMansWeapon(nullptr));
}

TEST_F(VehicleSeatsTest, StoppedAndBailOutFollowTheThreatMode) {
    struct Case {
        uint32_t mode;
        Vec3 velocity;
        uint32_t condition;
        bool stopped, bails;
    };
    // Stopped needs mode 0 or 1, condition 0 and a velocity of exactly zero: 0.001 along one axis
    // is already moving. Bailing out looks at the mode alone, so mode 3 answers true even at speed
    // and with condition 2.
    const Case cases[] = {
        {0, Vec3(), 0, true, false},           {1, Vec3(), 0, true, false},
        {2, Vec3(), 0, false, false},          {3, Vec3(), 0, false, true},
        {0, Vec3(0, 0, 0.001f), 0, false, false}, {1, Vec3(-0.5f, 0, 0), 0, false, false},
        {0, Vec3(), 1, false, false},          {3, Vec3(1, 1, 0), 2, false, true},
    };
    for (const Case& c : cases) {
        v->crewTransferMode = c.mode;
        v->WorldObject::velocity = c.velocity;
        v->condition = c.condition;
        EXPECT_EQ(v->isStoppedInMode(), c.stopped) << c.mode;
        EXPECT_EQ(v->threatModeBailsOut(), c.bails) << c.mode;
    }
}

// ---- Seat assignment, on a half-track: driver, commander, machine gunner,
// then ten benches ----

constexpr uint32_t kSeatRifleman = 1, kSeatSquadLeader = 2, kSeatAssistant = 4, kSeatDriverRole = 23;
// These are station indices. With the 13 stations checked in SetUp, the benches run from 3 to 12.
constexpr int32_t kDriverSeat = 0, kCommanderSeat = 1, kGunSeat = 2, kFirstBench = 3;

// Soldier type t is of role t, so that a test names a man's role directly.
struct RoleIsTypeWorld : SoldierWorld {
    SoldierTypeColumns soldierType(uint32_t type) const override {
        SoldierTypeColumns c;
        c.role = type;
        return c;
    }
};

// Works on a second vehicle, the half-track, while the base fixture's vehicle stays available as
// another one to ride in.
class SeatAssignmentTest : public VehicleSeatsTest {
protected:
    void SetUp() override {
        VehicleSeatsTest::SetUp();
        // Installed after the base set-up and before the half-track is made, so this world is the
        // one in force from here on.
        installSoldierWorld(&roles);
        ht = makeVehicle(kHalftrackRow);
        // The expected seat numbers hold only for this layout, so a change to the type's crew
        // table stops the run here.
        ASSERT_EQ(ht->stations.size(), 13u);
        ASSERT_EQ(ht->type->crew[kDriverSeat].role, kSeatDriverRole);
        ASSERT_EQ(ht->type->crew[kFirstBench].role, kSeatRifleman);
        ASSERT_NE(ht->type->controllerFlag, 0);
    }
    // A man of the role (the first soldier type of that role) in the team.
    Soldier* member(Team& t, uint32_t role) {
        // Links man and team both ways but gives him no seat. The order of these calls is the
        // order of t.soldiers, on which the expected seatings depend.
        Soldier* s = loose();
        s->soldierType = typeOfRole(role);
        s->team = &t;
        t.soldiers.push_back(s);
        return s;
    }
    void TearDown() override {
        // The installed pointer leads to a member of this fixture, so it is withdrawn before that
        // member is destroyed.
        installSoldierWorld(nullptr);
        VehicleSeatsTest::TearDown();
    }
    static uint32_t typeOfRole(uint32_t role) { return role; }
    // Returns the pairs in the order they were handed out. The men are not seated by it: a second
    // call for the same team can give the same seats again, as the last case below relies on.
    Vehicle::SeatPairs seats(Team& t, const std::set<int32_t>& exclusion = {}) {
        Vehicle::SeatPairs pairs;
        ht->assignUnitSeats(&t, exclusion, pairs);
        return pairs;
    }
    RoleIsTypeWorld roles;
    std::unique_ptr<Vehicle> ht;
};

// The first bench has the riflemen's own role, yet they get stations 0, 1 and 2 before it. Only
// the fourth man reaches station 3.
TEST_F(SeatAssignmentTest, WithoutAControllerTheCrewSeatsAreFilledBeforeTheBenches) {
    Team& squad = team();
    Soldier* a = member(squad, kSeatRifleman);
    Soldier* b = member(squad, kSeatRifleman);
    Soldier* c = member(squad, kSeatRifleman);
    Soldier* d = member(squad, kSeatRifleman);
    EXPECT_EQ(seats(squad), (Vehicle::SeatPairs{{a, kDriverSeat}, {b, kCommanderSeat}, {c, kGunSeat}, {d, kFirstBench}}));
}

// The driver joined last and is listed first, so a man's matching seat outweighs his place in the
// team.
TEST_F(SeatAssignmentTest, SeatsOfTheirOwnRoleAndOfLeadingRolesComeFirst) {
    Team& squad = team();
    Soldier* rifleman = member(squad, kSeatRifleman);
    Soldier* leader = member(squad, kSeatSquadLeader);
    Soldier* driver = member(squad, kSeatDriverRole);
    // The driver to his own seat, the leader to the commander's (a leading
    // role's seat), the rifleman to what is left in order.
    EXPECT_EQ(seats(squad), (Vehicle::SeatPairs{{driver, kDriverSeat}, {leader, kCommanderSeat}, {rifleman, kGunSeat}}));
}

// The crew seats are all empty here, and even the driver is kept from the driver's. Having another
// unit as controller is what bars them, and the benches are then dealt in joining order.
TEST_F(SeatAssignmentTest, AStrangerToTheControllerOnlyGetsTheBenches) {
    Team& crew = team();
    Team& squad = team();
    ht->crewUnit = &crew;
    Soldier* a = member(squad, kSeatRifleman);
    Soldier* leader = member(squad, kSeatSquadLeader);
    Soldier* driver = member(squad, kSeatDriverRole);
    EXPECT_EQ(seats(squad), (Vehicle::SeatPairs{{a, kFirstBench}, {leader, kFirstBench + 1}, {driver, kFirstBench + 2}}));
}

TEST_F(SeatAssignmentTest, TheControllersMenSpillOntoTheBenchesOnlyOnceTheCrewSeatsAreTaken) {
    Team& crew = team();
    ht->crewUnit = &crew;
    Soldier* a = member(crew, kSeatRifleman);
    Soldier* b = member(crew, kSeatDriverRole);
    Soldier* c = member(crew, kSeatRifleman);
    Soldier* d = member(crew, kSeatRifleman);
    Soldier* e = member(crew, kSeatRifleman);
    EXPECT_EQ(seats(crew), (Vehicle::SeatPairs{{b, kDriverSeat},
                                               {a, kCommanderSeat},
                                               {c, kGunSeat},
                                               {d, kFirstBench},
                                               {e, kFirstBench + 1}}));
}

// The fallen man leads the team and would match the driver's seat, but neither he nor the rider
// uses up a seat. Stations 0 and 3 are excluded and 1 is taken, so the first man gets 2 and the
// next one 4.
TEST_F(SeatAssignmentTest, ExcludedAndTakenSeatsAndMenWhoCannotBoardAreLeftOut) {
    Team& squad = team();
    Soldier* fallen = member(squad, kSeatDriverRole);
    fallen->timeOutOfAction = 300;
    Soldier* riding = member(squad, kSeatRifleman);
    riding->carrier = static_cast<WorldObject*>(v.get());  // aboard another vehicle
    Soldier* a = member(squad, kSeatRifleman);
    Soldier* b = member(squad, kSeatRifleman);
    ht->stations[kCommanderSeat].occupant = loose();
    EXPECT_EQ(seats(squad, {kDriverSeat, kFirstBench}), (Vehicle::SeatPairs{{a, kGunSeat}, {b, kFirstBench + 1}}));
    std::pair<Soldier*, int32_t> one{nullptr, -1};
    // Asked for one man, with station 0 excluded and 1 taken. The gun at 2 is offered although it
    // was paired with another man above, since those pairs seated nobody.
    ASSERT_TRUE(ht->assignSeat(b, {kDriverSeat}, one));
    EXPECT_EQ(one, (std::pair<Soldier*, int32_t>{b, kGunSeat}));
    // No seat is excluded this time and the driver's is free, so the refusal is due to the man
    // himself.
    EXPECT_FALSE(ht->assignSeat(fallen, {}, one));
    ht->stations[kCommanderSeat].occupant = nullptr;
}

// Two open seats for three men: the assistant, who joined last, takes the gun, the first rifleman
// the bench, and the second gets nothing.
TEST_F(SeatAssignmentTest, WhenSeatsRunShortTheAssistantLeaderBoardsFirst) {
    Team& squad = team();
    Soldier* a = member(squad, kSeatRifleman);
    Soldier* b = member(squad, kSeatRifleman);
    Soldier* assistant = member(squad, kSeatAssistant);
    std::set<int32_t> shut;
    for (int32_t i = 0; i < 13; ++i)
        if (i != kGunSeat && i != kFirstBench) shut.insert(i);
    EXPECT_EQ(seats(squad, shut), (Vehicle::SeatPairs{{assistant, kGunSeat}, {a, kFirstBench}}));
    (void)b;
    // With seats enough he waits his turn.
    shut.erase(kFirstBench + 1);
    // Station 4 is open now, which makes three seats for three men, and plain joining order
    // returns.
    EXPECT_EQ(seats(squad, shut), (Vehicle::SeatPairs{{a, kGunSeat}, {b, kFirstBench}, {assistant, kFirstBench + 1}}));
}

}  // namespace
