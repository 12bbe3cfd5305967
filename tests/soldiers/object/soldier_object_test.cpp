#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "core/text/text_database.h"
#include "core/time/periodic_timer.h"
#include "soldiers/journal/soldier_journal.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "units/unit.h"

namespace {

// Time as the timers see it, in milliseconds. It moves only when a test assigns it, so due times
// can be compared exactly.
uint32_t soldierObjectTestNow = 0;
uint32_t soldierObjectTestClock() { return soldierObjectTestNow; }

// A world with a nation whose name list exists (row 1) and one without (row 2),
// soldier types by role, and a vehicle whose world part carries soldiers.
class SoldierObjectTestWorld : public SoldierWorld {
public:
    // The fixture creates type 5, which leaves firstGearFlag at 0; only type 7 would set it.
    SoldierTypeColumns soldierType(uint32_t type) const override {
        SoldierTypeColumns f;
        f.role = type;  // the type row names its role directly here
        f.firstGearFlag = type == 7 ? 1 : 0;
        return f;
    }
    // The code "us" matches the header of the table loaded in SetUp, while "zz" matches nothing
    // there. Nation 1 therefore draws a listed name and nation 2 falls back.
    NationFacts nation(uint32_t n) const override {
        NationFacts f;
        f.nameListCode = n == 1 ? "us" : "zz";
        f.variantTag = n == 1 ? "american" : "";
        return f;
    }
    // A slope in both axes, so a height taken at the wrong x or y shows up. At x = 4, y = 10 the
    // ground is 0.5 * 4 + 10 = 12.
    float groundHeight(float x, float y) const override { return 0.5f * x + y; }
    // Keeps the calls in order, so a test can check both the number of list moves and their
    // sequence.
    void placeSoldierInList(bool primary, Soldier* s) override { listMoves.push_back({primary, s}); }
    Vehicle* vehicleOfCarrier(WorldObject* carrier) const override {
        return carrier == &vehicleBody ? vehicle : nullptr;
    }
    Combatant* vehicleCombatant(Vehicle* v) const override { return v == vehicle ? vehicleFighter : nullptr; }
    // One fixed answer for whatever weapon is passed. The pointer is not read, which lets a test
    // hand in an address that is no weapon at all.
    float weaponSignature(const Weapon*) const override { return 7.0f; }

    struct ListMove {
        bool primary;
        Soldier* soldier;
    };
    std::vector<ListMove> listMoves;
    WorldObject vehicleBody;
    Vehicle* vehicle = reinterpret_cast<Vehicle*>(&vehicleBody);  // only compared
    // Null until a test sets it, so a test about riding must assign it before it asks for the
    // combatant part.
    Combatant* vehicleFighter = nullptr;
};

class SoldierObjectTestJournal : public SoldierJournal {
public:
    bool recording() const override { return records; }
    void soldierRemoved(uint16_t id) override { removed.push_back(id); }
    // Set to false to stand for a journal that is playing back instead of recording.
    bool records = true;
    std::vector<uint16_t> removed;
};

// The world and the texts are members, so they outlive the soldiers that a test body holds in
// locals.
class SoldierObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Ids are handed out from process-wide registries. Without this, the ids in one test would
        // depend on the tests run before it, and the checks for ids 1 and 2 would fail.
        clearAllIdRegistries();
        installSoldierWorld(&world);
        periodicTimerClock = soldierObjectTestClock;
        // Larger than the 60000 ms sync period, so a start time up to one period back does not
        // wrap below zero.
        soldierObjectTestNow = 100000;
        // The header line names the list by the nation's code and the <E> lines are its entries.
        const std::string table = "soldier names us\n<E>Adams\n<E>Baker\n<E>Clark\n";
        ASSERT_TRUE(texts.loadText(table.data(), uint32_t(table.size())));
        previousTexts = activeTextDatabase;
        activeTextDatabase = &texts;
        // A fixed seed makes the draws taken from std::rand repeat from run to run, so a failure
        // can be reproduced.
        std::srand(12345);
    }
    // Runs after the test body, when its soldiers are already destroyed; their destructors still
    // found the world and the registries in place.
    void TearDown() override {
        activeTextDatabase = previousTexts;
        periodicTimerClock = nullptr;
        installSoldierWorld(nullptr);
        // A test's journal is a local object that is gone by now, so the global pointer must not
        // outlast it.
        installSoldierJournal(nullptr);
        clearAllIdRegistries();
    }
    std::unique_ptr<Soldier> make(uint32_t slot, const std::string& leaderName = "", uint32_t nation = 1,
                                  RosterSoldierRecord* roster = nullptr) {
        // The values are mostly different from each other, so a field copied into the wrong place
        // fails the identity test.
        SoldierUnitData unit;
        unit.side = 1;
        unit.nation = nation;
        unit.branch = 3;
        unit.formationA = 2;
        unit.formationB = 5;
        unit.level = 4;
        unit.leaderName = leaderName;
        // Type 5 and rank 3 come first; the roster record may be null, and then the soldier is
        // built from the unit data alone.
        return Soldier::create(5, 3, slot, unit, roster);
    }

    SoldierObjectTestWorld world;
    TextDatabase texts;
    TextDatabase* previousTexts = nullptr;
};

TEST_F(SoldierObjectTest, NameFromLeaderListOrAbc) {
    struct Case {
        uint32_t slot;
        const char* leaderName;
        uint32_t nation;
        bool fromList;     // a name of the nation's list
        const char* exact; // or exactly this
    };
    const Case cases[] = {
        {0, "Sgt Miller", 1, false, "Sgt Miller"},  // the team's first soldier takes the leader's name
        {0, "", 1, true, nullptr},                   // an empty leader name draws one
        {1, "Sgt Miller", 1, true, nullptr},         // other slots never take the leader's name
        {2, "", 2, false, "Abc"},                    // a nation without a name list
    };
    // Any of the three may be drawn, so the test asks for membership and does not tie itself to a
    // particular random sequence.
    const std::set<std::string> list = {"Adams", "Baker", "Clark"};
    for (const Case& c : cases) {
        auto s = make(c.slot, c.leaderName, c.nation);
        if (c.fromList) EXPECT_TRUE(list.count(s->name)) << c.slot << " " << s->name;
        else EXPECT_EQ(s->name, c.exact) << c.slot;
    }
}

TEST_F(SoldierObjectTest, ConstructionDefaultsAndIdentity) {
    auto s = make(3);
    // Number and slotIndex() both give the slot passed to make(), here 3, not the soldier's id.
    EXPECT_EQ(s->number, 3u);  // the slot in the team
    EXPECT_EQ(s->slotIndex(), 3u);
    EXPECT_EQ(s->state, 1);
    EXPECT_EQ(s->tag.side, 1u);
    EXPECT_EQ(s->tag.force, 1u);
    EXPECT_EQ(s->tag.branch, 3u);
    EXPECT_EQ(s->tag.formationA, 2);
    EXPECT_EQ(s->tag.formationB, 5);
    // The tag's soldier id stays 0 after creation even though the soldier has an id of his own.
    EXPECT_EQ(s->tag.soldierId, 0u);
    EXPECT_EQ(s->getRank(), 3);
    EXPECT_EQ(s->soldierType, 5u);
    EXPECT_EQ(s->level, 4u);
    EXPECT_EQ(s->crewRole, Soldier::kNoCrewRole);
    EXPECT_EQ(s->seatIndex, -1);
    EXPECT_EQ(s->flagC, 1);
    EXPECT_EQ(s->pendingState, 1u);
    EXPECT_EQ(s->target.kind, uint32_t(kTargetNoneWanted));
    // An unset destination is held as -99 on all three axes, not as the origin, which is a place a
    // soldier could really be sent.
    EXPECT_EQ(s->destination, Vec3(-99.0f, -99.0f, -99.0f));
    EXPECT_EQ(s->removalDelay, 9000u);
    EXPECT_FLOAT_EQ(s->rangeFactor, 1.0f);
    EXPECT_LE(s->appearanceSeed, Soldier::kMaxAppearanceSeed);
    EXPECT_EQ(s->kind(), ObjectKind::Soldier);
    // Both base classes have a member of this name, so the combatant's must be qualified; the
    // unqualified kind() above is the object's.
    EXPECT_EQ(s->Combatant::kind, CombatantKind::Soldier);
    EXPECT_TRUE(s->isSoldier());
    EXPECT_EQ(s->asSoldier(), s.get());
    ASSERT_EQ(s->variantTags.size(), 1u);
    EXPECT_EQ(s->variantTags[0], "american");
    // Placed on the ground within the first 20 m.
    const Vec3 p = s->position;
    EXPECT_GE(p.x, 0.0f);
    EXPECT_LT(p.x, 20.0f);
    EXPECT_FLOAT_EQ(p.z, 0.5f * p.x + p.y);
    EXPECT_FLOAT_EQ(s->bounds.radius, Soldier::kBoundsRadius);
    // Asked through the combatant base, the position must be the one the world object holds; two
    // differing answers would split aiming from drawing.
    EXPECT_EQ(static_cast<Combatant&>(*s).position(), p);
}

TEST_F(SoldierObjectTest, IdsStartAtOneAreConsecutiveAndLeaveWithTheSoldier) {
    auto a = make(0);
    auto b = make(1);
    EXPECT_EQ(a->id, 1u);  // 0 would name no soldier in files and messages
    EXPECT_EQ(b->id, 2u);
    EXPECT_EQ(soldierRegistry.find(1), a.get());
    EXPECT_EQ(soldierRegistry.find(2), b.get());
    // Destroying the soldier must take his id out of the registry, or a lookup would return a
    // dangling pointer.
    a.reset();
    EXPECT_EQ(soldierRegistry.find(1), nullptr);
    // After a load whose highest soldier id is 57, new soldiers come after it.
    soldierRegistry.noteLoadedId(57);
    auto c = make(2);
    // The next id follows the highest one noted, 57 + 1 = 58. It neither fills the free id 1 nor
    // continues from 2.
    EXPECT_EQ(c->id, 58u);
}

// The record works both ways: creation reads the name, seed, leadership, wounds and fatigue from
// it and writes the new soldier's id back into it.
TEST_F(SoldierObjectTest, RosterRecordGetsTheIdAndGivesNameSeedLeadershipWounds) {
    RosterSoldierRecord roster;
    roster.name = "Pvt Ryan";
    roster.appearanceSeed = 1234;
    roster.leadership = 9;  // out of range in the record: clamped
    roster.setsWoundLevel = true;
    roster.woundLevel = 2;
    roster.setsFatigue = true;
    roster.fatigue = -40;  // fatigue never below 0
    auto s = make(0, "Sgt Miller", 1, &roster);
    EXPECT_EQ(roster.soldierId, uint32_t(s->id));
    EXPECT_EQ(s->name, "Pvt Ryan");
    EXPECT_EQ(s->appearanceSeed, 1234u);
    // Leadership runs from -2 to 2, so the 9 becomes 2.
    EXPECT_EQ(s->leadership, 2);
    EXPECT_EQ(s->woundLevel, 2u);
    EXPECT_EQ(s->fatigue, 0);

    // A default record sets no wound level and has an empty name. The name then falls through to
    // the leader's, which applies because this is slot 0.
    RosterSoldierRecord nameless;
    auto t = make(0, "Sgt Miller", 1, &nameless);
    EXPECT_EQ(nameless.soldierId, uint32_t(t->id));
    EXPECT_EQ(t->name, "Sgt Miller");
    EXPECT_EQ(t->woundLevel, 0u);
}

// The roll is passed in as r, so the results are exact. In the rows that roll, the factor on r
// equals upper - typical + 1 for role classes 1 and 3, and upper - typical + 3 for class 0. The
// last row gives 2 - 1 + 3 = 4.
TEST_F(SoldierObjectTest, LeadershipBySlotAndRoleClass) {
    struct Case {
        int32_t unitValue;
        uint32_t slot, roleClass;
        int32_t typical, upper;
        float r;
        int32_t expected;
    };
    const Case cases[] = {
        {1, 0, 0, 1, 1, 0.99f, 1},    // the first soldier takes the unit's value
        {-3, 0, 0, 0, 0, 0.0f, -2},   // clamped
        {2, 1, 4, 1, 0, 0.5f, 2},     // leaders take the unit's value
        {2, 1, 2, 1, 0, 0.5f, 2},
        {2, 1, 1, 1, 1, 0.0f, 1},     // 2 - 1 - floor(0 x 1)
        {2, 1, 3, 0, 1, 0.99f, 1},    // 2 - 0 - floor(0.99 x 2)
        {1, 2, 0, 0, 0, 0.5f, 0},     // 1 - 0 - floor(0.5 x 3)
        {0, 2, 0, 1, 2, 0.99f, -2},   // 0 - 1 - floor(0.99 x 4) = -4, clamped
    };
    for (const Case& c : cases)
        EXPECT_EQ(soldierLeadership(c.unitValue, c.slot, c.roleClass, c.typical, c.upper, c.r), c.expected)
            << c.unitValue << " " << c.slot << " " << c.roleClass;
}

TEST_F(SoldierObjectTest, TimersRegisteredForLifeAndSyncPhasedWithinTheMinute) {
    // Counted as a difference, so timers that exist outside the soldier do not matter.
    const size_t before = periodicTimerList.size();
    {
        auto s = make(1);
        // Eight of its own and the combatant's concealment timer.
        EXPECT_EQ(periodicTimerList.size(), before + 9);
        EXPECT_EQ(s->syncTimer.periodMs, 60000u);
        EXPECT_LE(s->syncTimer.startMs, soldierObjectTestNow);
        // With the clock at 100000 the start lies in 40001 to 100000, so the first sync falls due
        // between 1 and 60000 ms from now. Spreading the start keeps soldiers created together
        // from all syncing at once.
        EXPECT_GT(s->syncTimer.startMs, soldierObjectTestNow - 60000);
        EXPECT_EQ(s->syncTimer.dueMs, s->syncTimer.startMs + 60000);
        EXPECT_EQ(s->idleTimer.periodMs, 2500u);
        EXPECT_EQ(s->scanTimer.periodMs, 500u);
        EXPECT_EQ(s->contactTimer.periodMs, 4000u);
        EXPECT_EQ(s->weaponSwapTimer.periodMs, 25000u);
        // Level 4 reacts within 2000 ms.
        EXPECT_GE(s->reactionTimer.periodMs, 1u);
        EXPECT_LE(s->reactionTimer.periodMs, 2000u);
    }
    // The list holds timers that live inside the soldier, so one left behind after his destruction
    // would point into freed memory.
    EXPECT_EQ(periodicTimerList.size(), before);
}

TEST_F(SoldierObjectTest, RecentFireSignatureLastsTwentyOneSeconds) {
    auto s = make(0);
    EXPECT_EQ(s->recentFireSignature(50000), 0.0f);  // never fired
    s->lastFiredWeapon = reinterpret_cast<Weapon*>(s.get());  // only passed to the world
    s->lastFireTime = 10000;
    EXPECT_EQ(s->recentFireSignature(10000), 7.0f);
    // The limit is inclusive: 31000 - 10000 = 21000 ms still counts, and one millisecond more does
    // not.
    EXPECT_EQ(s->recentFireSignature(31000), 7.0f);
    EXPECT_EQ(s->recentFireSignature(31001), 0.0f);
}

TEST_F(SoldierObjectTest, CombatantPartIsTheVehiclesWhileRiding) {
    auto s = make(0);
    auto other = make(1);
    world.vehicleFighter = other.get();  // any combatant stands for the vehicle's part
    // On foot the soldier is his own combatant part. Setting the carrier is all it takes to switch
    // the three answers, since they go through the world's vehicleOfCarrier.
    EXPECT_EQ(s->combatantPart(), s.get());
    EXPECT_EQ(s->vehicle(), nullptr);
    EXPECT_FALSE(s->isInsideVehicle());
    s->carrier = &world.vehicleBody;
    EXPECT_EQ(s->vehicle(), world.vehicle);
    EXPECT_EQ(s->combatantPart(), world.vehicleFighter);
    EXPECT_TRUE(s->isInsideVehicle());
}

TEST_F(SoldierObjectTest, ForgettingATargetMatchesKindAndObject) {
    auto s = make(0);
    auto enemy = make(1);
    // One address serves as soldier and as vehicle, so only the kind can tell the two apart in the
    // cases below.
    const uintptr_t same = reinterpret_cast<uintptr_t>(enemy.get());
    struct Case {
        uint32_t kind;
        bool forgetSoldier;
        uint32_t expectedKind;
    };
    const Case cases[] = {
        {kTargetSoldier, true, kTargetNoneWanted},
        {kTargetVehicle, true, kTargetVehicle},    // same pointer, other kind: kept
        {kTargetVehicle, false, kTargetNoneWanted},
        {kTargetSoldier, false, kTargetSoldier},
    };
    for (const Case& c : cases) {
        s->target.kind = c.kind;
        s->target.target = same;
        if (c.forgetSoldier) s->forgetSoldierTarget(enemy.get());
        else s->forgetVehicleTarget(reinterpret_cast<Vehicle*>(enemy.get()));
        EXPECT_EQ(s->target.kind, c.expectedKind) << c.kind << " " << c.forgetSoldier;
    }
    // Another object of the right kind is kept.
    s->target.kind = kTargetSoldier;
    // The target still holds the enemy's address, so forgetting a different soldier must leave it
    // alone.
    s->forgetSoldierTarget(s.get());
    EXPECT_EQ(s->target.kind, uint32_t(kTargetSoldier));
}

TEST_F(SoldierObjectTest, DeactivationMovesListsAndPostsRemovalWhileRecording) {
    auto s = make(0);
    s->setActive(false);  // not recording: nothing posted
    SoldierObjectTestJournal journal;
    installSoldierJournal(&journal);
    s->setActive(true);
    s->setActive(false);
    ASSERT_EQ(journal.removed.size(), 1u);
    // The journal takes 16-bit ids, so the soldier's wider id is narrowed for the comparison.
    EXPECT_EQ(journal.removed[0], uint16_t(s->id));
    // Three calls to setActive give three moves, with or without a journal. Creation itself adds
    // none.
    ASSERT_EQ(world.listMoves.size(), 3u);
    EXPECT_FALSE(world.listMoves[0].primary);
    EXPECT_TRUE(world.listMoves[1].primary);
    EXPECT_EQ(world.listMoves[2].soldier, s.get());
    EXPECT_EQ(s->active, 0);
}

// A journal that plays its records back deactivates the soldier through his
// own step: posting the removal then would put a record behind the one being
// played, which plays it again, without end.
TEST_F(SoldierObjectTest, DeactivationPostsNothingWhileTheJournalPlaysBack) {
    auto s = make(0);
    SoldierObjectTestJournal journal;
    journal.records = false;
    installSoldierJournal(&journal);
    s->setActive(false);
    EXPECT_TRUE(journal.removed.empty());
    EXPECT_EQ(s->active, 0);
}

TEST_F(SoldierObjectTest, TargetForOthersOnlyInActionAndNotSurrendering) {
    auto s = make(0);
    struct Case {
        int32_t state;
        uint32_t outOfAction;
        uint32_t askingSide;
        bool expected;
    };
    // The soldier is on side 1, so an asker from side 1 is refused while 0 and 2 are accepted.
    // States 90 and 93 and a nonzero out-of-action time each refuse on their own, as the other
    // values in those rows would pass.
    const Case cases[] = {
        {1, 0, 0, true}, {1, 0, 1, false}, {1, 0, 2, true}, {90, 0, 0, false}, {93, 0, 0, false}, {1, 5000, 0, false},
    };
    for (const Case& c : cases) {
        s->state = c.state;
        s->timeOutOfAction = c.outOfAction;
        EXPECT_EQ(s->isTargetFor(c.askingSide, false, 0), c.expected) << c.state << " " << c.askingSide;
    }
}

// The answer widens step by step: null without a team, the team while it has no parent squad, then
// the squad.
TEST_F(SoldierObjectTest, UnitIsTheTeamsSquadOrTheTeam) {
    auto s = make(0);
    EXPECT_EQ(s->unit(), nullptr);
    Team team;
    s->team = &team;
    EXPECT_EQ(s->unit(), &team);
    Squad squad;
    team.parentSquad = &squad;
    EXPECT_EQ(s->unit(), &squad);
}

}  // namespace
