/*
 * Checks both directions of a soldier's journal: which changes he posts and how often, and what
 * replayed records do to him. A hand-set clock and a small world decide the pace, and a recording
 * journal collects what is posted, so a test sets mode, side or sight, moves the clock, calls a
 * posting method and looks at the lists. The clock, world and journal are installed globally, so
 * the fixture puts them in place before a soldier is made and takes them out afterwards. Replay
 * tests go the other way, calling the apply methods directly and reading the soldier's fields.
 */
#include <gtest/gtest.h>

#include "core/io/stream.h"
#include "core/time/periodic_timer.h"
#include "soldiers/journal/soldier_journal.h"
#include "soldiers/journal/soldier_posting.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "units/unit.h"

namespace {

// Time in milliseconds, kept outside the fixture because the clock is installed as a free
// function. It moves only when a test changes it, so intervals can be checked to the millisecond.
uint32_t soldierPostingTestNow = 0;
uint32_t soldierPostingTestClock() { return soldierPostingTestNow; }

class SoldierPostingTestWorld : public SoldierWorld {
public:
    uint32_t playMode() const override { return mode; }
    uint32_t localSide() const override { return 0; }
    bool isSpottedByOtherSide(const Soldier&) const override { return spotted; }
    Vehicle* vehicleOfCarrier(WorldObject* c) const override {
        return c == &vehicleBody ? reinterpret_cast<Vehicle*>(c) : nullptr;  // only compared
    }
    // Reverses the cast in vehicleOfCarrier, so a carrier turned into a vehicle and back is
    // vehicleBody again.
    WorldObject* vehicleWorldPart(Vehicle* v) const override { return reinterpret_cast<WorldObject*>(v); }
    bool vehicleStationShelters(const Vehicle*, const Soldier&, bool) const override { return shelters; }
    // Ids run from 1 to 4, one above the index, which leaves 0 for no weapon. A null pointer
    // matches none of the four and also gives 0.
    uint32_t weaponId(const Weapon* w) const override {
        for (uint32_t i = 0; i < 4; ++i)
            if (w == weapon(i)) return i + 1;
        return 0;
    }
    Weapon* findWeapon(uint32_t id) const override { return id >= 1 && id <= 4 ? weapon(id - 1) : nullptr; }
    // Only the fourth weapon, id 4, is vehicle-mounted; the replay test relies on it.
    bool weaponVehicleMounted(const Weapon* w) const override { return w == weapon(3); }
    // Expects one of the four weapons, whose ids 1 to 4 become slots 0 to 3.
    void setWeaponOwner(Weapon* w, Soldier* s) override { owners[weaponId(w) - 1] = s; }
    // Joining and leaving are only counted; the team itself is left as it was.
    void addToTeam(Team&, Soldier&) override { ++teamAdds; }
    void removeFromTeam(Team&, Soldier&) override { ++teamRemovals; }

    // A weapon is just the address of one byte, good for comparing and never to be read as a
    // Weapon. The cast drops const because a const method hands out a mutable pointer.
    Weapon* weapon(uint32_t i) const { return reinterpret_cast<Weapon*>(const_cast<char*>(&weaponBytes[i])); }
    uint32_t mode = 0;
    bool spotted = false, shelters = false;
    WorldObject vehicleBody;
    char weaponBytes[4] = {};
    Soldier* owners[4] = {};
    int teamAdds = 0, teamRemovals = 0;
};

// Keeps the values a test looks at and only counts the rest. The soldier's id is ignored, so
// records of several soldiers end up in the same lists.
class SoldierPostingTestJournal : public SoldierJournal {
public:
    void position(uint16_t, const Vec3& p) override { positions.push_back(p); }
    void heading(uint16_t, float) override { ++headings; }
    void heldItem(uint16_t, uint16_t) override { ++heldItems; }
    void state(uint16_t, uint32_t s) override { states.push_back(s); }
    void posture(uint16_t, uint32_t) override { ++postures; }
    void wound(uint16_t, uint32_t, uint32_t) override { ++wounds; }
    void carrier(uint16_t, Vehicle*) override { ++carriers; }
    void team(uint16_t, Team* t) override { teams.push_back(t); }
    void fullState(uint16_t, MemoryStream& s) override { fullStateBytes.push_back(s.size()); }
    void weapons(uint16_t, const uint16_t ids[3], uint32_t timeMs) override {
        // The ids are copied out, since the array belongs to the caller.
        weaponRecords.push_back({ids[0], ids[1], ids[2], timeMs});
    }
    struct Weapons {
        uint16_t a, b, c;
        uint32_t time;
    };
    std::vector<Vec3> positions;
    std::vector<uint32_t> states;
    std::vector<Team*> teams;
    std::vector<uint32_t> fullStateBytes;
    std::vector<Weapons> weaponRecords;
    int headings = 0, heldItems = 0, postures = 0, wounds = 0, carriers = 0;
};

class SoldierPostingTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearAllIdRegistries();
        // Set before any soldier exists, so that the timers he starts read the test's time.
        periodicTimerClock = soldierPostingTestClock;
        soldierPostingTestNow = 100000;
        installSoldierWorld(&world);
        installSoldierJournal(&journal);
    }
    // Soldiers are locals of the test body and are already gone here, so nothing posts after the
    // journal is removed.
    void TearDown() override {
        installSoldierJournal(nullptr);
        installSoldierWorld(nullptr);
        periodicTimerClock = nullptr;
        clearAllIdRegistries();
    }
    std::unique_ptr<Soldier> make(uint32_t side) {
        SoldierUnitData unit;
        unit.side = side;
        auto s = Soldier::create(1, 0, 0, unit, nullptr);
        // Away from the origin, which a first record would take for the last one posted.
        s->WorldObject::position = Vec3(30.0f, 40.0f, 0.0f);
        return s;
    }
    SoldierPostingTestWorld world;
    SoldierPostingTestJournal journal;
};

// Row 0 is on foot and row 1 riding under shelter. The columns run from play outside the network,
// through the other side's soldier and a local one in sight, to a local one nobody sees, who posts
// least often.
TEST(SoldierPostingTableTest, PositionIntervalsAndWeaponStamp) {
    const uint32_t onFoot[4] = {100, 400, 800, 3000};
    const uint32_t riding[4] = {0, 0, 0, 500};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(positionPostIntervals[0][c], onFoot[c]);
        EXPECT_EQ(positionPostIntervals[1][c], riding[c]);
    }
    // The stamp is one millisecond early, but 120000 itself is kept: 120500 gives 120499, while
    // 120000 and 120001 both give 120000.
    EXPECT_EQ(weaponsRecordTime(120000), 120000u);
    EXPECT_EQ(weaponsRecordTime(120001), 120000u);
    EXPECT_EQ(weaponsRecordTime(120500), 120499u);
}

TEST_F(SoldierPostingTest, PositionPacedByModeSideSightAndShelter) {
    struct Case {
        uint32_t mode, side;
        bool spotted, riding;
        uint32_t interval;
    };
    const Case cases[] = {
        {0, 0, false, false, 100}, {4, 1, false, false, 400}, {4, 0, true, false, 800}, {4, 0, false, false, 3000},
        {0, 0, false, true, 0},    {4, 1, false, true, 0},    {4, 0, false, true, 500},
    };
    for (const Case& c : cases) {
        world.mode = c.mode;
        world.spotted = c.spotted;
        world.shelters = c.riding;
        // A new soldier for each row, so his first post is due at once whatever the row before did
        // to the clock.
        auto s = make(c.side);
        if (c.riding) s->carrier = &world.vehicleBody;
        journal.positions.clear();
        s->postPositionIfDue();
        ASSERT_EQ(journal.positions.size(), 1u);
        // A real move, so that the second post depends on the interval alone.
        s->WorldObject::position.x += 1.0f;
        // An interval of 0 has no earlier moment to test, and interval - 1 would wrap. The second
        // post must then come without the clock moving.
        if (c.interval > 0) {
            soldierPostingTestNow += c.interval - 1;
            s->postPositionIfDue();
            EXPECT_EQ(journal.positions.size(), 1u) << c.mode << " " << c.side << " " << c.riding;
            soldierPostingTestNow += 1;
        }
        s->postPositionIfDue();
        EXPECT_EQ(journal.positions.size(), 2u) << c.mode << " " << c.side << " " << c.riding;
    }
}

TEST_F(SoldierPostingTest, StoppedSoldierPostsItsRestingPointOnceMore) {
    auto s = make(0);
    s->postPositionIfDue();
    s->WorldObject::position = Vec3(5, 5, 0);
    soldierPostingTestNow += 100;
    s->postPositionIfDue();  // moved
    ASSERT_EQ(journal.positions.size(), 2u);
    for (int step = 0; step < 10; ++step) {
        // The steps match the 100 ms interval on foot, so each one is due. The silence after the
        // first comes from standing still, not from pacing.
        soldierPostingTestNow += 100;
        s->postPositionIfDue();
    }
    ASSERT_EQ(journal.positions.size(), 3u);  // the resting point once more, then nothing
    EXPECT_EQ(journal.positions[2], Vec3(5, 5, 0));
}

TEST_F(SoldierPostingTest, FirstStepPostsEveryAttributeThenOnlyChanges) {
    auto s = make(0);
    s->postJournalChanges();
    EXPECT_EQ(journal.positions.size(), 1u);
    EXPECT_EQ(journal.headings, 1);
    EXPECT_EQ(journal.weaponRecords.size(), 1u);
    EXPECT_EQ(journal.heldItems, 1);
    EXPECT_EQ(journal.states.size(), 1u);
    EXPECT_EQ(journal.wounds, 1);
    EXPECT_EQ(journal.carriers, 1);
    EXPECT_EQ(journal.postures, 0);  // never outside network play
    EXPECT_TRUE(journal.fullStateBytes.empty());
    soldierPostingTestNow += 1000;
    s->postJournalChanges();
    EXPECT_EQ(journal.weaponRecords.size(), 1u);
    EXPECT_EQ(journal.states.size(), 1u);
    EXPECT_EQ(journal.wounds, 1);
    // Only the primary weapon's change posts the three slots.
    s->secondaryWeapon = world.weapon(1);
    s->postJournalChanges();
    EXPECT_EQ(journal.weaponRecords.size(), 1u);
    s->primaryWeapon = world.weapon(0);
    // Just past the two-minute mark, so the record's time of 120000 shows that the stamp went
    // through weaponsRecordTime and is not the raw clock.
    soldierPostingTestNow = 120001;
    s->postJournalChanges();
    ASSERT_EQ(journal.weaponRecords.size(), 2u);
    EXPECT_EQ(journal.weaponRecords[1].a, 1);
    // The second weapon, taken up without a record of its own, goes out with the primary one's
    // change.
    EXPECT_EQ(journal.weaponRecords[1].b, 2);
    EXPECT_EQ(journal.weaponRecords[1].time, 120000u);
    // The wound level is unchanged, so the time out of action alone is enough for a new wound
    // record.
    s->timeOutOfAction = 5;
    s->postJournalChanges();
    EXPECT_EQ(journal.wounds, 2);
}

TEST_F(SoldierPostingTest, HeadingPacing) {
    struct Case {
        uint32_t mode, side;
        bool spotted;
        uint32_t interval;
    };
    const Case cases[] = {{0, 0, false, 40}, {4, 1, false, 100}, {4, 0, true, 300}, {4, 0, false, 6000}};
    for (const Case& c : cases) {
        world.mode = c.mode;
        world.spotted = c.spotted;
        auto s = make(c.side);
        s->postJournalChanges();
        // The first step posts the heading at once, so the count starts again before the turn
        // under test.
        journal.headings = 0;
        s->setHeading(1.0f);
        // The turn is held back, not lost: it is silent at interval - 1 and posted one millisecond
        // later without turning again.
        soldierPostingTestNow += c.interval - 1;
        s->postJournalChanges();
        EXPECT_EQ(journal.headings, 0) << c.interval;
        soldierPostingTestNow += 1;
        s->postJournalChanges();
        EXPECT_EQ(journal.headings, 1) << c.interval;
    }
}

TEST_F(SoldierPostingTest, NetworkPlayPostsPostureAndFullStateButNotLocalStates) {
    world.mode = 4;
    auto local = make(0);
    auto remote = make(1);
    local->postJournalChanges();
    remote->postJournalChanges();
    EXPECT_EQ(journal.states.size(), 1u);  // the other side's soldier only
    EXPECT_EQ(journal.postures, 2);
    local->posture = 2;
    soldierPostingTestNow += 2999;
    local->postJournalChanges();
    EXPECT_EQ(journal.postures, 2);  // a local soldier waits 3 s between posture records
    soldierPostingTestNow += 1;
    local->postJournalChanges();
    EXPECT_EQ(journal.postures, 3);
    // A local soldier's state change stays out of the journal in network play, so the count
    // remains at the remote soldier's one record.
    local->GameEntity::setState(12);
    local->postJournalChanges();
    EXPECT_EQ(journal.states.size(), 1u);
    // The full state comes with the minute timer.
    journal.fullStateBytes.clear();
    // Read from the timer, because the test does not fix when the first one falls due. One
    // millisecond before it nothing may be posted.
    const uint32_t due = local->syncTimer.dueMs;
    soldierPostingTestNow = due - 1;
    local->postJournalChanges();
    EXPECT_TRUE(journal.fullStateBytes.empty());
    soldierPostingTestNow = due;
    local->postJournalChanges();
    ASSERT_EQ(journal.fullStateBytes.size(), 1u);
    EXPECT_GT(journal.fullStateBytes[0], 20u);
    // The next full state is counted from the due time, 60000 ms on.
    EXPECT_EQ(local->syncTimer.dueMs, due + 60000);
}

TEST_F(SoldierPostingTest, JoiningAndLeavingTeams) {
    auto s = make(0);
    Team a, b, enemy;
    // The soldier is on side 0, so this team must refuse him.
    enemy.tag.side = 1;
    s->joinTeam(&a, false);
    // A join posts leaving first, as a null team, and then the new team, even when he had none
    // before.
    ASSERT_EQ(journal.teams.size(), 2u);
    EXPECT_EQ(journal.teams[0], nullptr);
    EXPECT_EQ(journal.teams[1], &a);
    EXPECT_EQ(s->firstTeam, &a);
    EXPECT_EQ(world.teamAdds, 1);
    s->joinTeam(&a, false);      // already there
    s->joinTeam(&enemy, false);  // the other side's
    EXPECT_EQ(journal.teams.size(), 2u);
    // The true flag keeps the world from being told of the arrival, though the old team still
    // loses him. firstTeam stays with the first team he ever joined.
    s->joinTeam(&b, true);
    EXPECT_EQ(world.teamRemovals, 1);
    EXPECT_EQ(world.teamAdds, 1);  // silent
    EXPECT_EQ(s->team, &b);
    EXPECT_EQ(s->firstTeam, &a);
    s->leaveTeam();
    EXPECT_EQ(s->team, nullptr);
    EXPECT_EQ(journal.teams.back(), nullptr);
    // Two records for each join that took effect and one for leaving make 2 + 2 + 1 = 5; the two
    // refused joins posted nothing.
    EXPECT_EQ(journal.teams.size(), 5u);
}

TEST_F(SoldierPostingTest, ReplayedRecordsActOnTheSoldier) {
    auto s = make(0);
    s->applyPositionRecord(Vec3(1, 2, 3), 500);
    // The second record pushes the first into the previous sample, position and time together.
    s->applyPositionRecord(Vec3(4, 5, 6), 600);
    EXPECT_EQ(s->WorldObject::position, Vec3(4, 5, 6));
    EXPECT_EQ(s->samplePosition, Vec3(4, 5, 6));
    EXPECT_EQ(s->previousSamplePosition, Vec3(1, 2, 3));
    EXPECT_EQ(s->previousSampleTimeMs, 500u);

    s->GameEntity::setState(12);
    s->applyStateRecord(41);
    EXPECT_EQ(s->state, 41);
    s->applyStateRecord(250);  // not a state
    EXPECT_EQ(s->state, 41);
    // A posture out of range is ignored like the bad state above, whereas the wound level below is
    // cut down to 3 and its time still taken.
    s->applyPostureRecord(9);
    EXPECT_EQ(s->posture, 0u);
    s->applyWoundRecord(7, 900);
    EXPECT_EQ(s->woundLevel, 3u);
    EXPECT_EQ(s->timeOutOfAction, 900u);

    // Weapons: the dropped one loses its owner unless vehicle-mounted; the new ones get him.
    s->primaryWeapon = world.weapon(0);
    s->secondaryWeapon = world.weapon(3);
    world.owners[0] = world.owners[3] = s.get();
    // Ids, not indexes: 3 puts weapon(2) in the primary slot, 0 empties the second and 2 puts
    // weapon(1) in the third. Weapons 0 and 3 are dropped, and only the mounted one, weapon(3),
    // keeps its owner.
    const uint16_t ids[3] = {3, 0, 2};
    s->applyWeaponsRecord(ids);
    EXPECT_EQ(s->primaryWeapon, world.weapon(2));
    EXPECT_EQ(s->secondaryWeapon, nullptr);
    EXPECT_EQ(s->thirdWeapon, world.weapon(1));
    EXPECT_EQ(world.owners[0], nullptr);
    EXPECT_EQ(world.owners[3], s.get());
    EXPECT_EQ(world.owners[2], s.get());
    EXPECT_EQ(world.owners[1], s.get());
    EXPECT_EQ(s->animationSetStale, 1);

    s->applyCarrierRecord(reinterpret_cast<Vehicle*>(&world.vehicleBody));
    EXPECT_EQ(s->carrier, &world.vehicleBody);
    s->applyCarrierRecord(nullptr);
    EXPECT_EQ(s->carrier, nullptr);

    // A replayed animation request plays without being posted again.
    int posted = 0;
    // Overrides only the animation call, so a repost is the one thing that can raise the count.
    struct CountingJournal : SoldierJournal {
        int* count;
        void animationRequest(uint16_t, const AnimationRequest&, uint32_t, bool) override { ++*count; }
    } counting;
    counting.count = &posted;
    installSoldierJournal(&counting);
    s->applyAnimationRecord(AnimationRequest::action(kAnimAction, 19, 1, 250), 1);
    EXPECT_EQ(posted, 0);
    EXPECT_EQ(s->animation.words[0], 19u);
    EXPECT_EQ(s->posture, 1u);
    // The counting journal is destroyed before the soldier at the end of this test, so the
    // fixture's journal must be back in place by then.
    installSoldierJournal(&journal);
}

}  // namespace
