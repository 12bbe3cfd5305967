// The end of a battle: the casualty counters of each side from its soldiers and
// vehicles, the weights and turn points, the results block that carries who put
// whom out of action, the statistics a unit earned, the ratios, and the ways a
// battle ends (time, agreement, concession) with its window.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "battle/ai/ai_player.h"
#include "battle/ai/battle_ai_world.h"
#include "battle/battle_test_support.h"
#include "battle/end/battle_statistics.h"
#include "battle/end/casualty_counts.h"
#include "battle/end/end_of_battle.h"
#include "battle/end/result_queries.h"
#include "core/io/stream.h"
#include "soldiers/combat/soldier_hits.h"
#include "soldiers/states/soldier_states.h"
#include "support/test_soldier.h"
#include "ui/widget.h"
#include "units/team/team.h"
#include "vehicles/types/vehicle_type.h"
#include "vehicles/vehicle.h"

namespace {

// A light tank (armoured hull with a turret, 12 t) and a truck (soft, 5 t).
VehicleType endTestTankType() {
    VehicleType t;
    t.row = 7;
    // The identifier, not the row, is the key under which vehicle statistics are kept: a lost tank
    // appears as {107, 1} in the tests below.
    t.identifier = 107;
    t.weight = 12.0f;
    // The hull plate and hull location set the tank apart from the truck, which leaves both at
    // their defaults and is classed as soft. The turret location then separates counter class 2
    // from class 3.
    t.plates[0].locationKind = uint32_t(LocationKind::Hull);
    t.locations[0].kind = uint32_t(LocationKind::Hull);
    t.locations[1].kind = uint32_t(LocationKind::Turret);
    return t;
}
VehicleType endTestTruckType() {
    VehicleType t;
    t.row = 9;
    t.identifier = 109;
    t.weight = 5.0f;
    return t;
}

// Holds raw-pointer lists in step with their owners. Soldiers belong to the fixture through
// unique_ptr, while vehicles and teams belong to the battle once they are in its lists. The two
// vehicle types are members because a vehicle keeps only the address of its type.
class BattleEndTest : public battletest::BattleFixture {
protected:
    // A test that builds no battle leaves the pointer null, hence the check. The lists are emptied
    // before the base class takes the battle down, so that no soldier is deleted twice.
    void TearDown() override {
        if (battle) {
            // The soldiers are the test's; the battle deletes only its vehicles.
            battle->primarySoldiers.clear();
            battle->secondarySoldiers.clear();
            battle->waitingSoldiers.clear();
        }
        // The hooks are global. Without this reset the lambdas set by the window test would still
        // be called by whichever test runs next.
        endOfBattleHooks = EndOfBattleHooks();
        BattleFixture::TearDown();
    }
    // Returns a pointer that stays valid as more soldiers are added: growth of the vector moves
    // the unique_ptrs, not the soldiers. The flag picks which of the battle's two lists he joins;
    // the waiting list has to be filled by hand.
    Soldier* addSoldier(uint32_t side, uint32_t wound, bool secondary = false) {
        soldiers.push_back(makeTestSoldier(side, uint32_t(soldiers.size() % 7)));
        Soldier* s = soldiers.back().get();
        s->woundLevel = wound;
        // A serious or worse wound also needs a time out of action, so that the soldier looks like
        // one who fell during the battle and not merely like one with a high wound level.
        if (wound >= kWoundSerious) s->timeOutOfAction = 5000;
        (secondary ? battle->secondarySoldiers : battle->primarySoldiers).push_back(s);
        return s;
    }
    // The battle takes ownership of the vehicle through its primary list. The type is stored by
    // address, so the caller's VehicleType must outlive the vehicle's use. The id is issued here
    // because the results block names vehicles by id.
    Vehicle* addVehicle(uint32_t side, const VehicleType& type, uint32_t condition, CreationState created) {
        auto* v = new Vehicle();
        v->type = &type;
        v->tag.side = side;
        v->condition = condition;
        v->creationState = uint32_t(created);
        v->idHandle.issue(v);
        battle->primaryVehicles.push_back(v);
        return v;
    }
    std::vector<std::unique_ptr<Soldier>> soldiers;
    VehicleType tankType = endTestTankType();
    VehicleType truckType = endTestTruckType();
};

// ---- Weights and turn points ----

TEST(CasualtyWeights, EachCounterWeighsAsTheTableSaysAndTheUnhurtWeighNothing) {
    struct Case {
        CasualtyCounts counts;
        uint32_t losses;
    };
    // The first seven rows isolate one counter apiece, so a wrong weight shows up alone. The last
    // row checks the sum: 2 x 25 + 20 + 30 + 90 = 190, with the three unhurt adding nothing.
    const Case cases[] = {
        {{1, 0, 0, 0, 0, 0, 0, 0}, 25},  {{0, 1, 0, 0, 0, 0, 0, 0}, 20},   {{0, 0, 1, 0, 0, 0, 0, 0}, 30},
        {{0, 0, 0, 1, 0, 0, 0, 0}, 650}, {{0, 0, 0, 0, 1, 0, 0, 0}, 200},  {{0, 0, 0, 0, 0, 1, 0, 0}, 90},
        {{0, 0, 0, 0, 0, 0, 1, 0}, 1000}, {{0, 0, 0, 0, 0, 0, 0, 9}, 0},   {{2, 1, 1, 0, 0, 1, 0, 3}, 190},
    };
    for (const Case& c : cases) EXPECT_EQ(weightedLosses(c.counts), c.losses);
}

TEST(TurnPoints, TheSideThatLostLessScoresThreeEqualLossesTwoEachAndNoLossesNothing) {
    struct Case {
        uint32_t loss0, loss1, points0, points1;
    };
    // The margin does not matter: 0 against 1 scores 3 to 1 just as 20 against 25 does. Four
    // points are shared out whenever anybody lost something, and the 0 to 0 row is the exception
    // that gives none.
    const Case cases[] = {
        {0, 0, 0, 0}, {25, 25, 2, 2}, {20, 25, 3, 1}, {650, 90, 1, 3}, {0, 1, 3, 1}, {1, 0, 1, 3},
    };
    for (const Case& c : cases) {
        const TurnPoints p = turnPointsFor(c.loss0, c.loss1);
        EXPECT_EQ(p.side[0], c.points0) << c.loss0 << " against " << c.loss1;
        EXPECT_EQ(p.side[1], c.points1) << c.loss0 << " against " << c.loss1;
    }
}

TEST(VehicleLossClasses, TurretedArmourIsATankOtherArmourArmourTheRestSoftAndTheDumpNothing) {
    const VehicleType tank = endTestTankType();
    VehicleType carrier = tank;
    // Clearing the turret location moves the copy from counter class 2 to 3. The new weight of 30
    // moves it independently from weight class 3 to 5, so the two classes are seen not to depend
    // on each other.
    carrier.locations[1].kind = 0;
    carrier.weight = 30.0f;
    const VehicleType truck = endTestTruckType();
    VehicleType dump;
    dump.row = kAmmoDumpRow;
    EXPECT_EQ(vehicleLossClass(tank).counterClass, 2u);
    EXPECT_EQ(vehicleLossClass(tank).weightClass, 3u);
    EXPECT_EQ(vehicleLossClass(carrier).counterClass, 3u);
    EXPECT_EQ(vehicleLossClass(carrier).weightClass, 5u);
    EXPECT_EQ(vehicleLossClass(truck).counterClass, 4u);
    EXPECT_EQ(vehicleLossClass(truck).weightClass, 2u);
    EXPECT_EQ(vehicleLossClass(dump).counterClass, 0u);
    EXPECT_FALSE(vehicleLossClass(dump).inheritsKiller);
    // The second argument selects the alternative weight, which differs by row: row 8 weighs 15
    // normally and 8 in the alternative, and a crew weapon's alternative weight is 0.
    EXPECT_EQ(forceWeight(kSoldierWeightRow, false), 1u);
    EXPECT_EQ(forceWeight(kCrewWeaponWeightRow, true), 0u);
    EXPECT_EQ(forceWeight(8, false), 15u);
    EXPECT_EQ(forceWeight(8, true), 8u);
}

// ---- Counting ----

TEST_F(BattleEndTest, EverySoldierCountsOnceOnHisSideByWoundAndFlight) {
    make(5);
    addSoldier(0, kWoundNone);
    addSoldier(0, kWoundLight);
    addSoldier(0, kWoundGrave, true);
    addSoldier(0, kWoundSerious);
    Soldier* routed = addSoldier(1, kWoundLight);
    routed->fallenFlag = 1;
    routed->timeOutOfAction = 100;
    // A grave wound counts as killed even when he also ran.
    Soldier* dead = addSoldier(1, kWoundGrave);
    dead->fallenFlag = 1;
    // A soldier on the waiting list is counted too. He is added by hand and turns up in side 1's
    // last counter, the unhurt.
    soldiers.push_back(makeTestSoldier(1, 3));
    battle->waitingSoldiers.push_back(soldiers.back().get());
    CasualtyCounts sides[2];
    battle->countCasualties(sides, true);
    // The light wound shares the last counter with the unhurt man, which makes 2 there. The grave
    // case comes from the secondary list, so both lists must be walked for the killed counter to
    // reach 1.
    EXPECT_EQ(sides[0], (CasualtyCounts{1, 1, 0, 0, 0, 0, 0, 2}));
    EXPECT_EQ(sides[1], (CasualtyCounts{1, 0, 1, 0, 0, 0, 0, 1}));
}

// An exact count leaves badly wounded men as they are; an inexact one draws for those still active
// and moves some of them to the killed. The tests elsewhere in this file ask for the exact count
// so that their numbers are fixed.
TEST_F(BattleEndTest, ABadlyWoundedSoldierStillActiveIsKilledOneTimeInFourOnlyInAnInexactCount) {
    make(5);
    constexpr int kWoundedCount = 240;
    for (int i = 0; i < kWoundedCount; ++i) addSoldier(i % 2, kWoundSerious);
    // No longer active (carried off): never drawn.
    for (int i = 0; i < 20; ++i) addSoldier(0, kWoundSerious)->active = 0;
    CasualtyCounts exact[2], first[2], second[2];
    battle->countCasualties(exact, true);
    EXPECT_EQ(exact[0].killed + exact[1].killed, 0u);
    EXPECT_EQ(exact[0].badlyWounded + exact[1].badlyWounded, uint32_t(kWoundedCount + 20));
    battle->countCasualties(first, false);
    const uint32_t killed = first[0].killed + first[1].killed;
    // One in four of 240 is 60 expected deaths. The bounds, about 36 and 84, leave more than three
    // standard deviations on either side, so the check tolerates the spread of the draw but not a
    // different chance.
    EXPECT_GE(killed, uint32_t(kWoundedCount * 0.15));
    EXPECT_LE(killed, uint32_t(kWoundedCount * 0.35));
    // The draw only moves men between two counters: killed and badly wounded still add up to the
    // 260 who were added, the 20 inactive ones included.
    EXPECT_EQ(killed + first[0].badlyWounded + first[1].badlyWounded, uint32_t(kWoundedCount + 20));
    // The draw is seeded by the battle's lists: the same battle counts alike.
    battle->countCasualties(second, false);
    EXPECT_EQ(first[0], second[0]);
    EXPECT_EQ(first[1], second[1]);
}

// Two fields decide a loss: the condition at the end and the state in which the vehicle was
// created. Conditions 2 and 3 count here and 1 does not, while a vehicle created as a wreck is
// left out whatever its condition.
TEST_F(BattleEndTest, LostVehiclesCountByClassWhenTheyCameToTheBattleIntact) {
    make(5);
    addVehicle(0, tankType, 3, CreationState::Ready);
    addVehicle(0, tankType, 2, CreationState::Immobilised);
    addVehicle(0, tankType, 1, CreationState::Ready);         // bailing out, crew survives: not lost
    addVehicle(1, truckType, 3, CreationState::Ready);
    addVehicle(1, truckType, 3, CreationState::Wreck);        // placed as a wreck: no loss of this battle
    CasualtyCounts sides[2];
    battle->countCasualties(sides, true);
    EXPECT_EQ(sides[0].vehiclesClass2, 2u);
    EXPECT_EQ(sides[1].vehiclesClass4, 1u);
    // Two tanks at 650 each make 1300, which ties the class 2 counter to its weight.
    EXPECT_EQ(weightedLosses(sides[0]), 1300u);
}

// A vehicle its crew left is put down, when the casualties are counted, to
// whoever put its crew out, never to a man of its crew.
TEST_F(BattleEndTest, CountingCasualtiesCreditsAnAbandonedVehicleToWhoeverPutItsCrewOut) {
    make(5);
    Soldier* shooter = addSoldier(0, kWoundNone);
    Soldier* crewman = addSoldier(1, kWoundGrave, true);
    const uint32_t shooterId = uint32_t(shooter->SoldierIdHandle::id);
    // The crewman's tag holds the id of whoever put him out of action. This is the link the count
    // follows from the empty vehicle, through its crew unit, to the shooter.
    crewman->tag.soldierId = shooterId;
    // Units enter the battle's lists as they are made; the battle deletes them.
    Team& crew = *new Team();
    crewman->firstTeam = &crew;
    VehicleType lostType = tankType;
    // The flag is set on a copy, so the fixture's shared tank type stays as it was for the rest of
    // the test.
    lostType.controllerFlag = 1;
    Vehicle* v = addVehicle(1, lostType, 3, CreationState::Ready);
    v->crewUnit = &crew;
    // Same type, condition and crew as the first vehicle; the owner unit set below is the single
    // difference, so it alone explains why this one gets no killer.
    Vehicle* owned = addVehicle(1, lostType, 3, CreationState::Ready);
    owned->crewUnit = &crew;
    Team& owner = *new Team();
    owned->ownerUnit = &owner;
    CasualtyCounts sides[2];
    // Counting has a side effect here: besides filling the counters it writes the killer's id into
    // the abandoned vehicle's tag.
    battle->countCasualties(sides, true);
    EXPECT_EQ(v->tag.soldierId, shooterId);
    EXPECT_NE(v->tag.soldierId, uint32_t(crewman->SoldierIdHandle::id));
    EXPECT_EQ(owned->tag.soldierId, 0u) << "a vehicle its owner still holds is credited by its own knock-out";
    // The cross links are cut before teardown, when the battle deletes its vehicles and units
    // while the soldier still belongs to the fixture. A link left in place could lead to an object
    // already gone.
    v->crewUnit = owned->crewUnit = nullptr;
    owned->ownerUnit = nullptr;
    crewman->firstTeam = nullptr;
}

// ---- The results block ----

TEST_F(BattleEndTest, TheResultsBlockRoundTripsBitExactAndRestoresEveryKiller) {
    make(5);
    Soldier* a = addSoldier(0, kWoundNone);
    Soldier* b = addSoldier(1, kWoundGrave);
    Soldier* c = addSoldier(1, kWoundSerious, true);
    addSoldier(1, kWoundNone);  // nobody's victim: not written
    // Both victims and the vehicle name the same killer, one victim from each soldier list, so the
    // block must gather its entries from both lists and from the vehicles.
    b->tag.soldierId = uint32_t(a->SoldierIdHandle::id);
    c->tag.soldierId = uint32_t(a->SoldierIdHandle::id);
    Vehicle* v = addVehicle(1, tankType, 3, CreationState::Ready);
    v->tag.soldierId = uint32_t(a->SoldierIdHandle::id);
    MemoryStream first(256);
    battle->writeResults(first);
    // Two soldiers, one vehicle, no weapons, no aircraft: 4 count words and 3 entries.
    EXPECT_EQ(first.size(), 4u * 2u + 3u * 4u);
    // The killers are wiped so that the checks after reading can pass only if the block itself
    // puts them back.
    b->tag.soldierId = c->tag.soldierId = v->tag.soldierId = 0;
    first.rewind();
    ASSERT_TRUE(battle->readResults(first));
    EXPECT_EQ(b->tag.soldierId, uint32_t(a->SoldierIdHandle::id));
    EXPECT_EQ(c->tag.soldierId, uint32_t(a->SoldierIdHandle::id));
    EXPECT_EQ(v->tag.soldierId, uint32_t(a->SoldierIdHandle::id));
    MemoryStream second(256);
    battle->writeResults(second);
    ASSERT_EQ(second.size(), first.size());
    // Writing again after reading must give the same bytes, which also catches a change in the
    // order of entries that the per-object checks would miss.
    EXPECT_TRUE(std::equal(first.data(), first.data() + first.size(), second.data()));
}

// The words form a count followed by pairs of victim id and killer id, then the counts of the
// three remaining sections. Reading applies entries as it goes, so a failed read can still have
// changed the battle.
TEST_F(BattleEndTest, AResultsBlockFromAPeerSkipsUnknownObjectsAndStopsWhereItIsCutShort) {
    make(5);
    Soldier* a = addSoldier(0, kWoundNone);
    Soldier* b = addSoldier(1, kWoundGrave);
    const uint16_t aId = uint16_t(a->SoldierIdHandle::id), bId = uint16_t(b->SoldierIdHandle::id);
    struct Case {
        const char* what;
        std::vector<uint16_t> words;
        bool ok;
        uint32_t killerOfB;
    };
    // In the first row the count 3 covers three pairs: victim 999 is unknown, killer 40000 is out
    // of range, and the pair bId, aId takes effect. The two cut-short rows report failure yet keep
    // their one good entry.
    const Case cases[] = {
        {"unknown soldier and a killer beyond the wire range skipped",
         {3, 999, aId, bId, 40000, bId, aId, 0, 0, 0},
         true,
         aId},
        {"a count far beyond the bytes", {65535, bId, aId}, false, aId},
        {"sections missing", {1, bId, aId}, false, aId},
        {"empty", {}, false, 0},
    };
    for (const Case& c : cases) {
        // Reset for each row, since a killer left over from the row before would make a block that
        // restored nothing look right.
        b->tag.soldierId = 0;
        MemoryStream s(64);
        for (uint16_t w : c.words) writeU16(s, w);
        s.rewind();
        EXPECT_EQ(battle->readResults(s), c.ok) << c.what;
        EXPECT_EQ(b->tag.soldierId, c.killerOfB) << c.what;
    }
}

// ---- Statistics ----

TEST_F(BattleEndTest, StatisticsCountHitAndBrokenSoldiersAndVehiclesByType) {
    make(5);
    BattleStatistics stats;
    stats.addSoldier(*addSoldier(1, kWoundGrave));
    stats.addSoldier(*addSoldier(1, kWoundSerious));
    // A light wound alone adds to neither total; the same wound with the fallen flag, added next,
    // counts as broken. Hence 2 hit and 1 broken from four soldiers.
    stats.addSoldier(*addSoldier(1, kWoundLight));
    Soldier* ran = addSoldier(1, kWoundLight);
    ran->fallenFlag = 1;
    stats.addSoldier(*ran);
    stats.addVehicle(*addVehicle(1, tankType, 3, CreationState::Ready));
    VehicleType dump;
    // The ammunition dump is recognised by its row and must leave no entry in the vehicle map,
    // even at a condition that counts as a loss for a tank.
    dump.row = kAmmoDumpRow;
    stats.addVehicle(*addVehicle(1, dump, 3, CreationState::Ready));
    EXPECT_EQ(stats.soldiersHit, 2u);
    EXPECT_EQ(stats.soldiersBroken, 1u);
    EXPECT_EQ(stats.vehicles, (std::map<int32_t, int32_t>{{107, 1}}));
}

// Credit runs from the victim's tag to the soldier with that id and on to his team. A loss on the
// killer's own side and a vehicle still intact are passed over even when they name him.
TEST_F(BattleEndTest, AUnitIsCreditedWithTheEnemyLossesItsOwnSoldiersCaused) {
    make(5);
    // Units enter the battle's lists as they are made; the battle deletes them.
    Team& ours = *new Team();
    Team& theirs = *new Team();
    Soldier* shooter = addSoldier(0, kWoundNone);
    Soldier* neighbour = addSoldier(0, kWoundNone);
    shooter->team = &ours;
    // This second unit is held by another side 0 soldier, so the test separates two units of one
    // side, not two enemies.
    neighbour->team = &theirs;
    const uint32_t shooterId = uint32_t(shooter->SoldierIdHandle::id);
    addSoldier(1, kWoundGrave, true)->tag.soldierId = shooterId;
    Soldier* ran = addSoldier(1, kWoundLight);
    ran->fallenFlag = 1;
    ran->tag.soldierId = shooterId;
    addSoldier(1, kWoundSerious)->tag.soldierId = uint32_t(neighbour->SoldierIdHandle::id);
    addSoldier(0, kWoundGrave)->tag.soldierId = shooterId;  // his own side: no credit
    addVehicle(1, tankType, 3, CreationState::Ready)->tag.soldierId = shooterId;
    addVehicle(1, truckType, 0, CreationState::Ready)->tag.soldierId = shooterId;  // still intact
    BattleStatistics stats;
    battle->tallyKillsByUnit(ours, stats);
    // Of the four soldiers who carry a killer, the grave one is the hit and the runner the broken
    // one. The serious one belongs to the neighbour's unit and the last is a man of side 0.
    EXPECT_EQ(stats.soldiersHit, 1u);
    EXPECT_EQ(stats.soldiersBroken, 1u);
    EXPECT_EQ(stats.vehicles, (std::map<int32_t, int32_t>{{107, 1}}));
    BattleStatistics others;
    battle->tallyKillsByUnit(theirs, others);
    EXPECT_EQ(others.soldiersHit, 1u);
    EXPECT_TRUE(others.vehicles.empty());
    // Both teams are deleted with the battle, while the soldiers live on in the fixture, so the
    // pointers are cleared first.
    shooter->team = neighbour->team = nullptr;
}

// Adding sums equal keys and inserts new ones: 107 goes from 1 to 3, and 109 appears with 1. The
// weapon entry, present on one side only, and the aircraft entry from the other are carried
// through the round trip.
TEST(BattleStatisticsBlock, AddMergesEntriesOfTheSameKeyAndTheBlockRoundTrips) {
    BattleStatistics a, b;
    a.soldiersHit = 3;
    a.vehicles[107] = 1;
    a.weapons[{2, 15}] = 1;
    b.soldiersHit = 2;
    b.soldiersBroken = 4;
    b.vehicles[107] = 2;
    b.vehicles[109] = 1;
    b.aircraft[5] = 1;
    a.add(b);
    EXPECT_EQ(a.soldiersHit, 5u);
    EXPECT_EQ(a.soldiersBroken, 4u);
    EXPECT_EQ(a.vehicles, (std::map<int32_t, int32_t>{{107, 3}, {109, 1}}));
    MemoryStream s(128);
    a.write(s);
    // 2 + 2, vehicles 2 + 2 x 4, weapons 2 + 5, aircraft 2 + 4.
    EXPECT_EQ(s.size(), 4u + 10u + 7u + 6u);
    s.rewind();
    BattleStatistics back;
    ASSERT_TRUE(back.read(s, 3));
    EXPECT_EQ(back, a);
}

// The second argument of read is the block's version. Version 3 brings the aircraft section;
// version 2 leaves it empty even though this stream does contain one.
TEST(BattleStatisticsBlock, AnOldBlockHasNoAircraftAndAShortOneLeavesNothing) {
    BattleStatistics a;
    a.soldiersHit = 1;
    a.vehicles[3] = 2;
    a.aircraft[5] = 1;
    MemoryStream s(64);
    a.write(s);
    s.rewind();
    BattleStatistics old;
    ASSERT_TRUE(old.read(s, 2));
    EXPECT_TRUE(old.aircraft.empty());
    EXPECT_EQ(old.vehicles, a.vehicles);
    MemoryStream cut(64);
    writeU16(cut, 1);
    writeU16(cut, 0);
    writeU16(cut, 500);  // 500 vehicle entries announced, none there
    cut.rewind();
    BattleStatistics none;
    // A stale value that a failed read must clear. The result has to equal a fresh object, so
    // neither this 9 nor the 1 already read from the stream may remain.
    none.soldiersHit = 9;
    EXPECT_FALSE(none.read(cut, 3));
    EXPECT_EQ(none, BattleStatistics());
}

// ---- Ratios ----

TEST_F(BattleEndTest, TheCasualtyRatioWeighsSoldiersAndVehiclesAndIsWholeForTheSidesOwnView) {
    make(5);
    addSoldier(1, kWoundNone);
    addSoldier(1, kWoundNone);
    addSoldier(1, kWoundSerious);
    addSoldier(1, kWoundGrave, true);
    addSoldier(0, kWoundGrave);
    // The second argument is the viewer. View 2 sees the true share, 2 lost of 4; a side looking
    // at itself, as in the next check, gets 1 whatever it lost.
    EXPECT_FLOAT_EQ(battle->casualtyRatio(1, 2, false), 0.5f);
    EXPECT_FLOAT_EQ(battle->casualtyRatio(1, 1, false), 1.0f);
    EXPECT_FLOAT_EQ(battle->casualtyRatio(0, 1, false), 1.0f);
    // A lost tank (weight class 3: 5, alternative 3) on top of two soldiers lost of four.
    addVehicle(1, tankType, 3, CreationState::Ready);
    // The tank counts in both halves of the fraction: (2 + 5) / (4 + 5) = 7/9. With the
    // alternative weight it is (2 + 3) / (4 + 3) = 5/7.
    EXPECT_FLOAT_EQ(battle->casualtyRatio(1, 2, false), 7.0f / 9.0f);
    EXPECT_FLOAT_EQ(battle->casualtyRatio(1, 2, true), 5.0f / 7.0f);
    EXPECT_FLOAT_EQ(battle->casualtyRatio(1, 0, false), 7.0f / 9.0f);
    // A side with nothing has lost nothing.
    battle->primarySoldiers.clear();
    battle->secondarySoldiers.clear();
    // Clearing the list takes the vehicles away from the battle that would have deleted them, so
    // they are deleted here first.
    for (Vehicle* v : battle->primaryVehicles) delete v;
    battle->primaryVehicles.clear();
    // With no force at all the total weight is zero, and the answer must be 0 and not the result
    // of a division by zero.
    EXPECT_FLOAT_EQ(battle->casualtyRatio(1, 2, false), 0.0f);
}

// A computer side weighs what it has kept as the end of the battle does, its
// lost vehicles included. Counting only its men still in action, a side that
// had lost its tanks and half its men thought it had kept half its force and
// fought on.
TEST_F(BattleEndTest, TheComputerSideReckonsWhatItKeptAsTheEndWeighsIt) {
    make(5);
    addSoldier(0, kWoundNone);
    addSoldier(1, kWoundNone);
    addSoldier(1, kWoundNone);
    addSoldier(1, kWoundSerious);
    addSoldier(1, kWoundGrave, true);
    addVehicle(1, tankType, 3, CreationState::Ready);
    AiPlayer& player = battle->ensureComputerPlayer();
    BattleAiWorld world(*battle, player);
    // The alternative weight is used: one tank gives 1 - (2 + 3) / (4 + 3) = 2/7, about 0.29. With
    // the second tank below it becomes 1 - 8/10 = 0.2, which falls under the quarter that keeps
    // the side fighting.
    EXPECT_FLOAT_EQ(world.keptShare(1), 2.0f / 7.0f);
    EXPECT_FLOAT_EQ(world.keptShare(0), 1.0f);
    EXPECT_FALSE(player.wantsToEndBattle(1)) << "more than a quarter kept: it fights on";
    addVehicle(1, tankType, 3, CreationState::Ready);
    EXPECT_FLOAT_EQ(world.keptShare(1), 0.2f);
    EXPECT_TRUE(player.wantsToEndBattle(1)) << "a fifth kept against a whole enemy: it gives up";
    EXPECT_FALSE(player.wantsToEndBattle(0));
}

TEST(ObjectiveDamage, WeighedRatioAndTheStatesOfPreserveAndDestroy) {
    ObjectiveDamage d;
    d.cells = 2;
    d.buildingWeight = 1.0f;
    d.buildingDamage = 0.5f;
    EXPECT_FLOAT_EQ(objectiveDamageRatio(d), 125.0f / 290.0f);
    ObjectiveDamage nothing;
    // Crater depth with no cells and no building weight set must give 0, so an objective with
    // nothing to weigh is not reported as damaged.
    nothing.craterDepth = 3.0f;
    EXPECT_FLOAT_EQ(objectiveDamageRatio(nothing), 0.0f);
    struct Case {
        float ratio;
        uint32_t destroy, preserve;
    };
    // Values just under and at a limit show that a limit belongs to the upper step: 0.049 still
    // preserves fully and 0.05 does not. The first destroy limit is held here only to somewhere
    // above 0.15 and up to 0.5.
    const Case cases[] = {{0.0f, 0, 2}, {0.049f, 0, 2}, {0.05f, 0, 1}, {0.149f, 0, 1}, {0.15f, 0, 0},
                          {0.5f, 1, 0}, {0.749f, 1, 0}, {0.75f, 2, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(destroyStatus(c.ratio), c.destroy) << c.ratio;
        EXPECT_EQ(preserveStatus(c.ratio), c.preserve) << c.ratio;
    }
}

TEST_F(BattleEndTest, AnOccupyObjectiveGoesToTheSideAloneInItsCells) {
    make(5);
    const std::set<std::pair<uint32_t, uint32_t>> cells = {{10, 10}, {11, 10}};
    ObjectiveView o{kObjectiveOccupy, &cells, false};
    // Empty cells achieve nothing: a soldier of the side has to stand in them, not merely no
    // enemy.
    EXPECT_EQ(objectiveStatus(*battle, 0, o, 2), kObjectiveFailed);
    Soldier* own = addSoldier(0, kWoundNone);
    // A cell edge of 8 fits these positions: 85/8 and 81/8 fall in cell 10, 10, and the enemy's
    // 90/8 and 87/8 in cell 11, 10. Standing in different cells of the objective is still enough
    // to contest it.
    own->WorldObject::position = Vec3(85.0f, 81.0f, 0.0f);
    EXPECT_EQ(objectiveStatus(*battle, 0, o, 2), kObjectiveAchieved);
    Soldier* enemy = addSoldier(1, kWoundNone);
    enemy->WorldObject::position = Vec3(90.0f, 87.0f, 0.0f);
    EXPECT_EQ(objectiveStatus(*battle, 0, o, 2), kObjectiveFailed);
    // An enemy who gives himself up holds nothing.
    enemy->state = kStateSurrendered;
    EXPECT_EQ(objectiveStatus(*battle, 0, o, 2), kObjectiveAchieved);
    // The sides' own views, and what is not in play.
    EXPECT_EQ(objectiveStatus(*battle, 0, o, 0), kObjectiveFailed);
    // The men have not moved between these checks. View 0 reports failure and view 1 success for
    // the same cells, so a status means little without the viewer it was asked for.
    EXPECT_EQ(objectiveStatus(*battle, 0, o, 1), kObjectiveAchieved);
    const std::set<std::pair<uint32_t, uint32_t>> none;
    EXPECT_EQ(objectiveStatus(*battle, 0, ObjectiveView{kObjectiveOccupy, &none, false}, 2), kObjectiveNotInPlay);
    EXPECT_EQ(objectiveStatus(*battle, 0, ObjectiveView{kObjectiveExitZone, &cells, false}, 2), kObjectiveNotInPlay);
    // For an event objective the last field of the view decides when asked neutrally, and the men
    // in the cells do not. The next check shows view 1 answering achieved even with that field
    // false.
    EXPECT_EQ(objectiveStatus(*battle, 0, ObjectiveView{kObjectiveEvent, &cells, true}, 2), kObjectiveAchieved);
    EXPECT_EQ(objectiveStatus(*battle, 0, ObjectiveView{kObjectiveEvent, &cells, false}, 1), kObjectiveAchieved);
}

TEST_F(BattleEndTest, AForceGroupIsJudgedByTheShareOfItsMembersLost) {
    make(5);
    for (int i = 0; i < 10; ++i) {
        Soldier* s = addSoldier(1, i < 7 ? kWoundGrave : kWoundNone);
        // Group numbers on soldiers start at 1 while the status function takes an index from 0, so
        // number 3 is asked for as index 2.
        s->groupNumber = 3;  // group index 2
    }
    // A casualty that must not count: were he included, the share would be 8/11 instead of 7/10.
    addSoldier(1, kWoundGrave)->groupNumber = 1;  // another group
    float ratio = 0.0f;
    // Kind 1 squares the share: 0.7^2 = 0.49.
    EXPECT_EQ(forceGroupStatus(*battle, 1, 2, 1, false, 2, ratio), kObjectivePartly);
    EXPECT_NEAR(ratio, 0.49f, 1e-5f);
    // Kind 0 raises it to the power 1.15.
    EXPECT_EQ(forceGroupStatus(*battle, 1, 2, 0, false, 2, ratio), kObjectivePartly);
    // About 0.66, against 0.49 for kind 1: the same seven losses of ten weigh more heavily in kind
    // 0.
    EXPECT_NEAR(ratio, std::pow(0.7f, 1.15f), 1e-5f);
    // The side's own view without an exit zone: whole.
    EXPECT_EQ(forceGroupStatus(*battle, 1, 2, 1, false, 1, ratio), kObjectiveAchieved);
    EXPECT_FLOAT_EQ(ratio, 1.0f);
    // A group with no members is not in play.
    EXPECT_EQ(forceGroupStatus(*battle, 1, 5, 1, false, 2, ratio), kObjectiveNotInPlay);
    // The ratio is written even when the group is not in play, so the 1 left by the call before
    // does not survive.
    EXPECT_FLOAT_EQ(ratio, 0.0f);
}

// ---- Ending ----

TEST_F(BattleEndTest, TheBattleIsOverWhenTheTimeWithItsExtraTimeRunsOutButNotInTheSetUp) {
    env.mode = 0;
    Battle& b = make(5);
    // Both handshake states are cleared so that the clock alone can end the battle.
    b.handshakeState[0] = b.handshakeState[1] = 0;
    b.mission.lengthMinutes = 2;
    b.mission.extraTimeMinutes = 1;
    // Game time is in milliseconds: (2 + 1) x 60000 = 180000. One second earlier the battle goes
    // on, and exactly at the limit it is over.
    env.setGameTime(179000);
    EXPECT_FALSE(b.isEndAgreed());
    env.setGameTime(180000);
    EXPECT_TRUE(b.isEndAgreed());
    b.phase = 1;  // a set-up row: the clock has not started
    EXPECT_FALSE(b.isEndAgreed());
}

TEST_F(BattleEndTest, HandshakeStatesEndTheBattleByConcessionOrAgreementOfBoth) {
    Battle& b = make(5);
    struct Case {
        uint32_t s0, s1;
        bool over;
    };
    // State 2, a concession, ends the battle from either side alone, while state 1, an agreement,
    // needs both. States 4 and 5 are the waiting forms of the two in a turn-file game and do not
    // count yet.
    const Case cases[] = {{0, 0, false}, {1, 0, false}, {1, 1, true}, {2, 0, true}, {0, 2, true},
                          {3, 3, false}, {4, 1, false}, {5, 0, false}};
    for (const Case& c : cases) {
        b.handshakeState[0] = c.s0;
        b.handshakeState[1] = c.s1;
        EXPECT_EQ(b.isEndAgreed(), c.over) << c.s0 << ", " << c.s1;
    }
}

TEST_F(BattleEndTest, AgreeingAgainstTheComputerEndsTheBattleAtOnce) {
    env.mode = 1;
    Battle& b = make(10);
    b.handshakeState[0] = b.handshakeState[1] = 0;
    // Against the computer one call sets both sides' states to 1, which meets the rule that both
    // must agree, and the end follows within the same call.
    b.agreeToEnd();
    EXPECT_EQ(b.handshakeState[0], 1u);
    EXPECT_EQ(b.handshakeState[1], 1u);
    EXPECT_EQ(b.battleEnded, 1);
    EXPECT_FALSE(env.gameClockRunning());
}

// Side 0's choice passes through stages: agreeing gives 4, conceding replaces it with 5, entering
// the opponent's orders row 36 turns that into 2, and entering row 30 again ends the battle.
TEST_F(BattleEndTest, ATurnFileAgreementWaitsForTheOpponentsNextOrdersPhase) {
    env.mode = 3;
    Battle& b = make(30);  // side 0's orders row of the turn-file game
    b.handshakeState[0] = b.handshakeState[1] = 0;
    b.agreeToEnd();
    EXPECT_EQ(b.handshakeState[0], 4u);
    EXPECT_EQ(b.battleEnded, 0);
    b.concede(0);
    EXPECT_EQ(b.handshakeState[0], 5u);
    EXPECT_FALSE(b.isEndAgreed());
    // The opponent's next orders phase: the concession holds from there on...
    b.phase = 36;
    b.enterPhase(false);
    EXPECT_EQ(b.handshakeState[0], 2u);
    // The state is already 2, which isEndAgreed accepts, yet entering this row does not end the
    // battle. The end is left to the next orders row.
    EXPECT_EQ(b.battleEnded, 0);
    // ...and the orders phase after it ends the battle.
    b.phase = 30;
    b.enterPhase(false);
    EXPECT_EQ(b.battleEnded, 1);
}

TEST_F(BattleEndTest, AnAgreementOfOneTurnFileSideBecomesOneAtTheNextOrdersPhase) {
    env.mode = 3;
    Battle& b = make(30);
    b.handshakeState[0] = 4;
    b.handshakeState[1] = 0;
    b.phase = 36;
    b.enterPhase(false);
    EXPECT_EQ(b.handshakeState[0], 1u);
    // The agreement now holds as state 1, but the other side is still at 0, and an agreement needs
    // both.
    EXPECT_EQ(b.battleEnded, 0);
}

TEST_F(BattleEndTest, TheComputersConcessionEndsTheBattle) {
    env.mode = 1;
    Battle& b = make(10);
    // Outside a turn-file game a concession takes effect as state 2 at once, without the waiting
    // state 5.
    b.concede(1);
    EXPECT_EQ(b.handshakeState[1], 2u);
    EXPECT_EQ(b.battleEnded, 1);
}

TEST_F(BattleEndTest, AJoiningPlayerSendsItsChoicesAndWaitsForTheHostsResults) {
    env.mode = 4;
    env.client = true;
    Battle& b = make(50);
    // Building the battle may already have sent messages, so the list is cleared for the count of
    // three to cover just the calls below.
    env.sent.clear();
    b.agreeToEnd();
    b.concede(0);
    b.withdrawFromEnd();
    ASSERT_EQ(env.sent.size(), 3u);
    EXPECT_EQ(env.sent[0].code, kMessageAgreeToEnd);
    EXPECT_EQ(env.sent[1].code, kMessageConcede);
    EXPECT_EQ(env.sent[2].code, kMessageWithdrawFromEnd);
    // The joining player's own state stays untouched: the calls turn into messages, and the same
    // holds for the end itself, which does nothing until results are handed in.
    EXPECT_EQ(b.handshakeState[0], 0u);
    b.endBattle();
    EXPECT_EQ(b.battleEnded, 0);
    // An empty stream is enough: what lets a joining player's battle end is that results were
    // passed, not what they hold.
    MemoryStream results(16);
    b.endBattle(&results);
    EXPECT_EQ(b.battleEnded, 1);
}

TEST_F(BattleEndTest, WhoeverIsGivingHimselfUpAtTheEndHasSurrendered) {
    env.mode = 0;
    Battle& b = make(5);
    Soldier* giving = addSoldier(1, kWoundNone);
    // Giving himself up is a state in progress. Ending the battle must complete it before the
    // casualties are counted, or he would still pass for a man in action.
    giving->state = kStateSurrendering;
    Soldier* fighting = addSoldier(1, kWoundNone);
    b.endBattle();
    EXPECT_FALSE(giving->isInAction());
    EXPECT_TRUE(isRoutedOrSurrendered(*giving));
    EXPECT_TRUE(fighting->isInAction());
    CasualtyCounts sides[2];
    b.countCasualties(sides, true);
    EXPECT_EQ(sides[1].routedOrSurrendered, 1u);
}

// The hook lambdas in the window test capture nothing, so they report what they were called with
// through these globals.
Battle* endTestWindowBattle = nullptr;
Stream* endTestWindowResults = nullptr;
int endTestLeaves = 0;

// The root widget stands in for the screen and lives on the test's stack, so the battle's pointers
// to it and to the window are cleared before the test returns.
TEST_F(BattleEndTest, TheWindowOpensOnceOverTheScreenAndItsWayOnFollowsTheRow) {
    env.mode = 0;
    Battle& b = make(5);
    Widget root(nullptr, 0, 0, 1024, 768, false, true, false);
    b.screenRoot = &root;
    endTestWindowBattle = nullptr;
    endTestLeaves = 0;
    endOfBattleHooks.openWindow = [](Battle& battle, Widget* parent, Stream* results) {
        endTestWindowBattle = &battle;
        endTestWindowResults = results;
        return new Widget(parent, 0, 0, 10, 10, false, true, false);
    };
    endOfBattleHooks.leaveBattle = [] { ++endTestLeaves; };
    b.endBattle();
    EXPECT_EQ(endTestWindowBattle, &b);
    EXPECT_EQ(endTestWindowResults, nullptr);
    ASSERT_NE(b.endOfBattleWindow, nullptr);
    Widget* window = b.endOfBattleWindow;
    // A second end must neither open another window nor replace the first; the pointer saved above
    // shows that it is the same one.
    b.endBattle();
    EXPECT_EQ(b.endOfBattleWindow, window);
    EXPECT_FALSE(b.canIssueOrders());
    // The continuous row leaves the battle.
    b.closeEndWindow();
    EXPECT_EQ(endTestLeaves, 1);
    b.screenRoot = nullptr;
    b.endOfBattleWindow = nullptr;
}

TEST_F(BattleEndTest, AHotSeatSwapHandsOverTheSideAndTheCameras) {
    env.mode = 2;
    env.side = 0;
    Battle& b = make(13);
    b.view.mainCamera.position = Vec3(1, 2, 3);
    b.view.otherCamera.position = Vec3(7, 8, 9);
    b.phase = 14;  // side 1's set-up row
    b.enterPhase(false);
    EXPECT_EQ(env.side, 1u);
    // The camera contents change places while the view keeps pointing at the main camera. The
    // incoming side therefore finds its own position there, and the outgoing side's is kept in the
    // other camera for the next swap.
    EXPECT_EQ(b.view.mainCamera.position, Vec3(7, 8, 9));
    EXPECT_EQ(b.view.otherCamera.position, Vec3(1, 2, 3));
    EXPECT_EQ(b.view.current, &b.view.mainCamera);
}

}  // namespace
