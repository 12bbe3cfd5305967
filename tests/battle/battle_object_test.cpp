// The battle object: what construction sets up, the registration move rule and
// its notifications, and the teardown.
#include "battle_test_support.h"
#include "battle/end/casualty_markers.h"

#include "soldiers/soldier.h"
#include "structures/field_works.h"
#include "units/formation.h"
#include "units/id_registry.h"
#include "vehicles/vehicle.h"
#include "weapons/item.h"
#include "weapons/projectile.h"
#include "weapons/support_asset.h"

using namespace battletest;

namespace {

// Objects that log what the battle asks of them and when they are deleted.
std::vector<std::string> objectEvents;

// The destructor and the three forget hooks append to objectEvents, so a test can compare the
// exact order in which squads are told and freed.
struct LoggingSquad : Squad {
    std::string name;
    explicit LoggingSquad(std::string n) : name(std::move(n)) {}
    ~LoggingSquad() override { objectEvents.push_back("delete " + name); }
    // The static cast holds only while the squad leaving play is itself a LoggingSquad; a plain
    // Squad or a Team has no such name to read.
    void forgetSquad(Unit* u) override { objectEvents.push_back(name + " forgets unit " + static_cast<LoggingSquad*>(u)->name); }
    void forgetVehicle(Vehicle*) override { objectEvents.push_back(name + " forgets vehicle"); }
    void forgetSoldier(Soldier*) override { objectEvents.push_back(name + " forgets soldier"); }
};

// The empty overrides make the class concrete without side effects, so the move-rule test sees
// nothing but the list handling.
struct PlainEntity : GameEntity {
    PlainEntity() : GameEntity(0, 0) {}
    void onStateChanged(int32_t, int32_t) override {}
    void update(uint32_t) override {}
    void dropCellRange(uint32_t, uint32_t, bool) override {}
};

struct LoggingAsset : SupportAsset {
    std::string name;
    void dropReferencesTo(Unit*) override { objectEvents.push_back(name + " drops"); }
};
struct LoggingBattery : SupportUnit {
    // The asset carries the same name because the two log different things: "battery drops" comes
    // from the asset, "delete battery" from the unit that holds it.
    explicit LoggingBattery(std::string n) : name(std::move(n)) { asset.name = name; }
    std::string name;
    LoggingAsset asset;
    SupportAsset& supportAsset() override { return asset; }
    ~LoggingBattery() override { objectEvents.push_back("delete " + name); }
};
struct LoggingFormation : Formation {
    ~LoggingFormation() override { objectEvents.push_back("delete formation"); }
};

class BattleObjectTest : public BattleFixture {
protected:
    void SetUp() override {
        BattleFixture::SetUp();
        // The log is a global that outlives a test, and a battle torn down after a test body still
        // adds deletions to it. Without the clear, the exact comparisons would see entries of an
        // earlier test.
        objectEvents.clear();
    }
};

TEST_F(BattleObjectTest, ConstructionResetsRegistriesAndSizesThePools) {
    // The registries are dirtied first so that a reset can be seen: one entry must vanish, and the
    // counter that has issued two ids must be back at 1.
    unitRegistry.add(5, nullptr);
    iedRegistry.issueId();
    iedRegistry.issueId();
    Battle& b = make(kStartPlaceholderRow);
    EXPECT_EQ(battleInstance, &b);
    EXPECT_EQ(unitRegistry.size(), 0u);
    EXPECT_EQ(iedRegistry.peekNextId(), 1u);
    struct PoolSize {
        const char* name;
        BlockPool* pool;
        uint32_t perBlock, blocks;
    } pools[] = {
        {"projectiles", b.projectilePool.get(), 131, 4},
        {"grenades", b.grenadePool.get(), 38, 1},
        {"casualty markers", b.casualtyMarkerPool.get(), 23, 2},
        {"ground markers", b.groundMarkers->pool.get(), 36, 1},
        {"beams", b.beams->pool.get(), 22, 2},
        {"wide beams", b.wideBeams->pool.get(), 24, 1},
        {"3D markers", b.markers3d->pool.get(), 36, 1},
        {"sprite markers", b.spriteMarkers->pool.get(), 37, 1},
        {"casings", b.casingPool.get(), 78, 1},
        {"replay projectiles", b.replayProjectilePool.get(), 128, 4},
        {"replay grenades", b.replayGrenadePool.get(), 39, 1},
    };
    for (const PoolSize& p : pools) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(p.pool->perBlock(), p.perBlock);
        EXPECT_EQ(p.pool->blockCount(), p.blocks);
    }
    EXPECT_EQ(b.lodParameters[0], 30.0f);
    EXPECT_EQ(b.lodParameters[1], 1.0f);
    EXPECT_EQ(b.lodParameters[2], 1.0f);
    EXPECT_EQ(env.gameTime(), 1u);  // the clock restarts at 0, stored as 1
    EXPECT_EQ(b.aiTurnTimers[0].periodMs, 60000u);
    // The due time is counted from the clock's starting value of 1, so 60001 is the latest one
    // that passes: 60001 - 1 = 60000, one full period.
    EXPECT_LE(b.aiTurnTimers[0].dueMs - 1, 60000u);
    EXPECT_EQ(b.detailTimer.periodMs, 1000u);
}

TEST_F(BattleObjectTest, ComputerSideStartsReadyToEndOnlyAgainstTheComputer) {
    struct Case {
        // In modes 0 and 1 the side that is not the local one starts at 1; in modes 2, 3 and 4
        // both start at 0. Mode 1 with local side 1, for example, expects {1, 0}.
        uint32_t mode, local, side0, side1;
    } cases[] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 1, 0}, {2, 0, 0, 0}, {3, 1, 0, 0}, {4, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " local " << c.local);
        // Mode and side must be set before make, because the handshake state is checked straight
        // after construction with no further step in between.
        env.mode = c.mode;
        env.side = c.local;
        Battle& b = make(kStartPlaceholderRow);
        EXPECT_EQ(b.handshakeState[0], c.side0);
        EXPECT_EQ(b.handshakeState[1], c.side1);
    }
}

TEST_F(BattleObjectTest, TimersJoinTheirListsAndLeaveWithTheBattle) {
    // The timer lists are global and may already hold entries, so the test compares against these
    // baselines instead of fixed sizes.
    const size_t gameTimers = periodicTimerList.size();
    const size_t wallTimers = wallClockTimerList.size();
    make(kStartPlaceholderRow);
    EXPECT_EQ(periodicTimerList.size(), gameTimers + 7);  // five battle timers and two computer turns
    EXPECT_EQ(wallClockTimerList.size(), wallTimers + 3);  // two view timers and the detail timer
    discard();
    EXPECT_EQ(periodicTimerList.size(), gameTimers);
    EXPECT_EQ(wallClockTimerList.size(), wallTimers);
}

TEST_F(BattleObjectTest, NetworkBattleTellsThePeerItIsBuilt) {
    // The mode has to be in place before the battle is built: nothing but the construction runs
    // before the sent messages are counted.
    env.mode = 4;
    make(kStartPlaceholderRow);
    ASSERT_EQ(env.sent.size(), 1u);
    EXPECT_EQ(env.sent[0].code, 17);
    EXPECT_TRUE(env.sent[0].urgent);
}

TEST_F(BattleObjectTest, MoveRuleIsIdempotentAndKeepsOrder) {
    Battle& b = make(kStartPlaceholderRow);
    PlainEntity e[4];
    for (PlainEntity& x : e) b.placeUnitInList(true, &x);
    // Placing an entity where it already is must leave its position alone; removing and appending
    // it again would give 0, 2, 3, 1 here.
    b.placeUnitInList(true, &e[1]);
    EXPECT_EQ(b.primaryEntities, (std::vector<GameEntity*>{&e[0], &e[1], &e[2], &e[3]}));
    b.placeUnitInList(false, &e[1]);
    b.placeUnitInList(false, &e[1]);
    EXPECT_EQ(b.primaryEntities, (std::vector<GameEntity*>{&e[0], &e[2], &e[3]}));
    EXPECT_EQ(b.secondaryEntities, (std::vector<GameEntity*>{&e[1]}));
    // An entity that comes back is appended and does not regain its old slot: number 1 now stands
    // behind number 3.
    b.placeUnitInList(true, &e[1]);
    EXPECT_EQ(b.primaryEntities, (std::vector<GameEntity*>{&e[0], &e[2], &e[3], &e[1]}));
    EXPECT_TRUE(b.secondaryEntities.empty());
    // setActive moves an entity through the battle.
    e[2].setActive(false);
    EXPECT_EQ(b.secondaryEntities, (std::vector<GameEntity*>{&e[2]}));
    // The entities live on this function's stack and die before the battle does, while the battle
    // deletes what its lists still hold. Both lists must therefore be emptied here.
    b.primaryEntities.clear();
    b.secondaryEntities.clear();
}

TEST_F(BattleObjectTest, SquadLeavingPlayIsForgottenEverywhere) {
    Battle& b = make(kStartPlaceholderRow);
    auto* a = new LoggingSquad("a");
    auto* c = new LoggingSquad("c");
    auto* gone = new LoggingSquad("gone");
    b.placeUnitInList(true, a);
    b.placeUnitInList(false, c);
    b.placeUnitInList(true, gone);
    auto* battery = new LoggingBattery("battery");
    b.registerSupportAsset(battery);
    // The second registration must be ignored, or the battery would be told twice when the squad
    // leaves.
    b.registerSupportAsset(battery);
    EXPECT_EQ(b.primaryBatteries.size(), 1u);
    b.followedUnit = gone;
    b.placeSquadInList(true, gone);
    EXPECT_TRUE(objectEvents.empty()) << "a move to the primary list notifies nobody";
    b.placeSquadInList(false, gone);
    // The primary list is told first, then the secondary one, then the batteries. The leaving
    // squad is among those told, in its primary place between the other two.
    EXPECT_EQ(objectEvents, (std::vector<std::string>{"a forgets unit gone", "gone forgets unit gone", "c forgets unit gone",
                                                "battery drops"}));
    EXPECT_EQ(b.followedUnit, nullptr);
    objectEvents.clear();
    // A squad that has already left is not announced again; the notifications belong to the change
    // from primary to secondary, not to the call.
    b.placeSquadInList(false, gone);
    EXPECT_TRUE(objectEvents.empty());
    Vehicle v;
    b.placeVehicleInList(true, &v);
    EXPECT_TRUE(b.isVehicleActive(&v));
    b.placeVehicleInList(false, &v);
    EXPECT_FALSE(b.isVehicleActive(&v));
    // The squad that left still comes before "c", so placeSquadInList did not move it between the
    // entity lists: it is still in the primary one.
    EXPECT_EQ(objectEvents, (std::vector<std::string>{"a forgets vehicle", "gone forgets vehicle", "c forgets vehicle"}));
    // The vehicle is a local variable, so its pointer must be out of the battle before this
    // function returns.
    b.secondaryVehicles.clear();
}

TEST_F(BattleObjectTest, FindTeamWithParentAnswersOnlyForSquads) {
    Battle& b = make(kStartPlaceholderRow);
    Squad squad;
    // Teams enter the battle's entity lists when built: the battle owns them.
    Team* t1 = new Team(1, 1, UnitSpec{}, 0.0f);
    Team* t2 = new Team(1, 2, UnitSpec{}, 0.0f);
    t2->parentSquad = &squad;
    b.placeTeamInList(true, t1);
    b.placeTeamInList(true, t2);
    EXPECT_EQ(b.findTeamWithParent(&squad), t2);
    EXPECT_EQ(b.findTeamWithParent(t1), nullptr);
    // A null query must not match a team such as the first one, which was given no parent squad.
    EXPECT_EQ(b.findTeamWithParent(nullptr), nullptr);
}

TEST_F(BattleObjectTest, TeardownDeletesWhatTheBattleOwnsOnce) {
    Battle& b = make(kStartPlaceholderRow);
    b.placeUnitInList(true, new LoggingSquad("first"));
    b.placeUnitInList(true, new LoggingSquad("second"));
    b.registerSupportAsset(new LoggingBattery("battery"));
    auto* f = new LoggingFormation;
    b.registerFormation(f);
    b.registerFormation(f);  // held once, freed once
    auto* marker = new TrpMarker(1, Vec3(10, 20, 0));
    b.registerTargetReference(marker);
    // Building a marker already enters it with the battle, which the round-trip test below also
    // relies on, so the explicit registration is a repeat and the count stays at 1.
    EXPECT_EQ(b.trpMarkers.size(), 1u);
    b.projectilePool->create();  // in use when the pool goes
    discard();
    // Units go from the last to the first, then the batteries, then the formations. The log shows
    // one deletion for the formation although it was registered twice.
    EXPECT_EQ(objectEvents, (std::vector<std::string>{"delete second", "delete first", "delete battery", "delete formation"}));
    EXPECT_EQ(battleInstance, nullptr);
}

TEST_F(BattleObjectTest, TeardownWhileQuittingDeletesNothing) {
    // The battle is built with new instead of make because this test runs destroy and delete
    // itself, with a check after each.
    Battle* b = new Battle(kStartPlaceholderRow);
    auto* squad = new LoggingSquad("kept");
    b->placeUnitInList(true, squad);
    env.running = false;
    b->destroy();
    EXPECT_TRUE(objectEvents.empty());
    EXPECT_EQ(battleInstance, b);
    delete b;
    EXPECT_TRUE(objectEvents.empty());
    // Neither destroy nor the destructor freed the squad, so the test does. This must come after
    // the last check of the log, since the deletion is logged too.
    delete squad;
    // While quitting, destroy leaves the global pointer set, so after the delete it would dangle
    // into whatever runs next.
    battleInstance = nullptr;
}

TEST_F(BattleObjectTest, TrpMarkerSavedFormRoundTrips) {
    Battle& b = make(kStartPlaceholderRow);
    TrpMarker marker(1, Vec3(3.5f, -2, 7));
    MemoryStream s(32);
    marker.save(s);
    EXPECT_EQ(s.size(), WorldObject::kRestingRecordBytes + 1);
    s.rewind();
    TrpMarker* back = TrpMarker::read(s);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->side, 1u);
    EXPECT_EQ(back->position.y, -2.0f);
    // Reading enters the new marker with the battle, which then owns it; deleting it here as well
    // would free it twice.
    EXPECT_EQ(b.trpMarkers.back(), back);
    b.trpMarkers.erase(b.trpMarkers.begin());  // the marker on the stack is not the battle's to free
    // This stream holds a single byte, far less than a record, and the read must answer null
    // instead of a half-filled marker.
    MemoryStream shortStream(4);
    writeU8(shortStream, 1);
    shortStream.rewind();
    EXPECT_EQ(TrpMarker::read(shortStream), nullptr);
}

}  // namespace

namespace {

TEST_F(BattleObjectTest, TheMapBeingBuiltBecomesTheBattlesAndGoesWithIt) {
    Battle& b = make(kStartPlaceholderRow);
    ASSERT_NE(mapHost(), nullptr);
    auto* m = new BattleMap(2, 2, nullptr);
    mapHost()->mapRegistered(*m);
    EXPECT_EQ(b.map, m);
    // The map's grids are in place: the battle has its line-of-sight cache.
    mapHost()->resetSightCache();
    ASSERT_NE(b.lineOfSight, nullptr);
    EXPECT_EQ(b.lineOfSight->entryCount(), 0u);
    // Entering a battle row discards the deployment zones.
    m->zones[0].cells.insert({1, 1});
    // The flag is cleared first so that the 1 expected below can only have been set by enterPhase.
    b.redrawRequested = 0;
    b.phase = kContinuousRow;
    b.enterPhase(false);
    EXPECT_TRUE(m->zones.empty());
    EXPECT_EQ(b.redrawRequested, 1);
    discard();  // deletes the map (the sanitizer build would see a leak otherwise)
    EXPECT_EQ(mapHost(), nullptr);
}

}  // namespace
