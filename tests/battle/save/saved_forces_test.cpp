// The saved battle keeps its forces: rifle teams of both sides on the village,
// one walking while both fire, are saved after two computed turns; the battle
// read back into a new battle computes a third turn to the same state as the
// battle never saved, the saved bytes read and written again are the same,
// and a section cut or damaged inside its forces is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "../battle_test_support.h"
#include "battle/ai/ai_group.h"
#include "battle/ai/ai_player.h"
#include "battle/forces/battle_force_maker.h"
#include "battle/forces/battle_force_worlds.h"
#include "battle/phase_table.h"
#include "battle/turns/state_fingerprint.h"
#include "engine/animation/animation_channels.h"
#include "engine/engine_test_clock.h"
#include "map/battle_map.h"
#include "scenario/mission_data.h"
#include "scenario/scenario_battle.h"
#include "soldiers/figure/figure_tables.h"
#include "soldiers/soldier.h"
#include "structures/flavor_object.h"
#include "units/tables/team_types.h"
#include "units/team/team.h"
#include "vehicles/damage/armour_penetration.h"
#include "vehicles/vehicle.h"
#include "weapons/ballistics/range_table.h"
#include "weapons/weapon/small_arms.h"

namespace {

constexpr uint32_t kSavedForcesStepMs = 50;
// A bolt-action rifle of the weapon table, and the rounds each man carries.
constexpr uint32_t kSavedForcesRifleRow = 80;
constexpr int32_t kSavedForcesRounds = 60;
constexpr float kSavedForcesRange = 250.0f;
constexpr uint32_t kSavedForcesSeed = 3;
// The system generator's state before the turn after the save: the same for
// the battle never saved and the one read back.
constexpr unsigned kSavedForcesThirdTurnDraws = 17;

std::vector<uint8_t> savedForcesSection(Battle& b) {
    MemoryStream s(1 << 20);
    b.writeState(s);
    return std::vector<uint8_t>(s.data(), s.data() + s.size());
}

BattleStateResult readSavedForcesSection(Battle& b, const std::vector<uint8_t>& bytes) {
    MemoryStream s(uint32_t(bytes.size() + 1));
    s.write(bytes.data(), uint32_t(bytes.size()));
    s.rewind();
    return b.readState(s, kBattleStateVersion);
}

// Open ground around a point: no building, wall or water within 6 m.
bool savedForcesOpenAround(const Battle& b, const Vec3& p) {
    const BattleMap& map = *b.map;
    const int32_t cx = BattleMap::roundToTile(p.x), cy = BattleMap::roundToTile(p.y);
    for (int32_t y = cy - 6; y <= cy + 6; ++y)
        for (int32_t x = cx - 6; x <= cx + 6; ++x) {
            if (!map.tileInside(x, y) || !map.cellGrid.cellAtTile(x, y).isPassable(map, 0)) return false;
            for (const Building* building : b.buildings)
                if (building->containsPoint(float(x), float(y))) return false;
        }
    return true;
}

// Two points 250 m apart on open ground, east and west of each other.
bool savedForcesGround(const Battle& b, Vec3& from, Vec3& to) {
    const float sizeX = float(b.map->tileRowLength), sizeY = float(b.map->tileRows);
    for (float cy = 140.0f; cy < sizeY - 140.0f; cy += 40.0f)
        for (float cx = 140.0f; cx < sizeX - 140.0f; cx += 40.0f) {
            from = Vec3(cx - kSavedForcesRange * 0.5f, cy, 0.0f);
            to = Vec3(cx + kSavedForcesRange * 0.5f, cy, 0.0f);
            if (savedForcesOpenAround(b, from) && savedForcesOpenAround(b, to) &&
                savedForcesOpenAround(b, from + Vec3(0.0f, 40.0f, 0.0f)))
                return true;
        }
    return false;
}

// What the fingerprint leaves out that the turn after the save must agree on
// too: each man's state, posture, wounds, last shot and rounds left.
std::string savedForcesMen(const Battle& b) {
    std::string out;
    for (const Soldier* s : b.primarySoldiers) {
        const Weapon* w = s->primaryWeapon;
        out += std::to_string(s->id) + ":" + std::to_string(s->state) + "/" + std::to_string(s->posture) + "/" +
               std::to_string(s->woundLevel) + "/" + std::to_string(s->lastFireTime) + "/" +
               std::to_string(w ? w->roundsLoaded : -1) + "/" +
               std::to_string(s->ammunition.count(w ? w->loadedOrDefaultType() : 0)) + " ";
    }
    return out;
}

class SavedForcesTest : public battletest::RiflemanBattleFixture {
protected:
    static void SetUpTestSuite() { precomputeRangeTablesAt(true, 0); }
    static void TearDownTestSuite() { resetWeaponRangeTables(); }

    // A rifle team of the side at the point, every man with a loaded rifle of
    // the battle's kit and rounds to reload it.
    Team* placeRifleTeam(Battle& b, uint32_t side, const Vec3& at, float facing, int32_t number) {
        Team* team = battletest::placeRifleTeam(b, battletest::rifleTeamSpec(side), number, at, facing);
        if (team) battletest::armRifles(b, *team, {kSavedForcesRifleRow, true, kSavedForcesRounds, 2u});
        return team;
    }

    // The village with a rifle team of each side in sight of the other and a
    // second team of side 0 ordered 60 m north; in the orders phase.
    bool startFight(Battle& b) {
        env.mode = env.stored = 1;
        std::srand(11);
        env.setGameTime(1000);
        clock.gameTime = 1000;
        if (!startVillage(b)) return false;
        b.seedRandom(kSavedForcesSeed);
        Vec3 from, to;
        if (!savedForcesGround(b, from, to)) return false;
        if (!placeRifleTeam(b, 0, from, 0.0f, 7) || !placeRifleTeam(b, 1, to, 3.14159265f, 8)) return false;
        Team* walker = placeRifleTeam(b, 0, from + Vec3(0.0f, 40.0f, 0.0f), 0.0f, 9);
        if (!walker) return false;
        const Vec3 goal = from + Vec3(20.0f, 100.0f, 0.0f);
        EntityOrder move;
        move.init(1, b.map->cellGrid.cellAtTile(BattleMap::roundToTile(goal.x), BattleMap::roundToTile(goal.y)).number,
                  -1.0f);
        walker->queueOrder(move);
        return true;
    }

    // A computed minute replayed frame by frame, and back to the orders.
    void playTurn(Battle& b) {
        clock.gameTime = env.gameTime();
        b.endPhase(false);
        for (int frame = 0; frame < 2000 && env.gameClockRunning(); ++frame) {
            env.setGameTime(env.gameTime() + kSavedForcesStepMs);
            clock.advance(kSavedForcesStepMs);
            b.update(kSavedForcesStepMs);
            b.afterDrawStep(false);
        }
        b.endPhase(false);
    }

    enginetest::TestClock clock;
};

TEST_F(SavedForcesTest, ABattleSavedAfterTwoTurnsOfFireComputesTheThirdAsTheOneNeverSaved) {
    Battle& once = make(kStartPlaceholderRow);
    if (!startFight(once)) GTEST_SKIP() << "no village map or no open ground in the data";
    const std::vector<Vec3> startPositions = [&] {
        std::vector<Vec3> p;
        for (const Soldier* s : once.primarySoldiers) p.push_back(s->WorldObject::position);
        return p;
    }();
    for (int turn = 0; turn < 2; ++turn) playTurn(once);
    // The two turns were a fight: shots were fired and the walking team moved.
    uint32_t fired = 0;
    for (const Soldier* s : once.primarySoldiers)
        if (s->lastFireTime != 0) ++fired;
    EXPECT_GT(fired, 0u) << "someone fired";
    float walked = 0.0f;
    for (size_t i = 0; i < startPositions.size() && i < once.primarySoldiers.size(); ++i)
        walked = std::max(walked, (once.primarySoldiers[i]->WorldObject::position - startPositions[i]).length());
    EXPECT_GT(walked, 5.0f) << "someone walked";

    const uint32_t clockAtSave = env.gameTime();
    const std::vector<uint8_t> saved = savedForcesSection(once);
    std::srand(kSavedForcesThirdTurnDraws);
    playTurn(once);
    const BattleFingerprint expected = battleStateFingerprint(once);
    const std::string expectedMen = savedForcesMen(once);
    const size_t soldiers = once.primarySoldiers.size();
    ASSERT_GT(soldiers, 0u);

    Battle& loaded = make(kStartPlaceholderRow);
    ASSERT_EQ(readSavedForcesSection(loaded, saved), BattleStateResult::Ok);
    EXPECT_EQ(loaded.primarySoldiers.size(), soldiers);
    EXPECT_EQ(loaded.primaryTeams.size(), 3u);
    for (const Team* t : loaded.primaryTeams)
        for (const Soldier* s : t->soldiers) EXPECT_EQ(s->team, t) << "each man knows his team";
    EXPECT_EQ(savedForcesSection(loaded), saved)
        << "read and written again, the same bytes, the flavor objects' orientations to the bit";
    dressSavedBattle(loaded, missionOfSavedBattle(loaded.mission));
    env.setGameTime(clockAtSave);
    loaded.finishLoading(false, false);
    std::srand(kSavedForcesThirdTurnDraws);
    playTurn(loaded);
    const BattleFingerprint after = battleStateFingerprint(loaded);
    EXPECT_EQ(after, expected) << after.describe() << " / " << expected.describe();
    EXPECT_EQ(savedForcesMen(loaded), expectedMen);
}

TEST_F(SavedForcesTest, ForcesCutShortOrDamagedAreRefusedAndTheBattleFreesWhatWasRead) {
    Battle& b = make(kStartPlaceholderRow);
    if (!startFight(b)) GTEST_SKIP() << "no village map or no open ground in the data";
    const std::vector<uint8_t> saved = savedForcesSection(b);
    // The forces lie in the last part of the section: cuts there are refused.
    const size_t tail = saved.size() / 3;
    for (size_t cut = saved.size() - tail; cut < saved.size(); cut += tail / 17 + 1) {
        SCOPED_TRACE(cut);
        const std::vector<uint8_t> shorter(saved.begin(), saved.begin() + long(cut));
        EXPECT_NE(readSavedForcesSection(make(kStartPlaceholderRow), shorter), BattleStateResult::Ok);
    }
}

// A battle without a map in the orders row: a rifle team of each side with
// their rifles, and the computer's group holding side 1's team with two plan
// steps still queued.
class SmallSavedForcesTest : public SavedForcesTest {
protected:
    Battle& makeSmallForces() {
        Battle& b = make(10);
        env.setGameTime(120000);
        b.seedRandom(kSavedForcesSeed);
        b.armGameClockTimers();
        for (uint32_t side = 0; side < 2; ++side) {
            Team* t = b.forceMaker->makeTeam(1.0f, battletest::kRiflemanTeamRow, 7 + int32_t(side),
                                             battletest::rifleTeamSpec(side));
            if (!t) return b;
            battletest::armRifles(b, *t, {kSavedForcesRifleRow, false, 0, std::nullopt});
        }
        AiPlayer& ai = b.ensureComputerPlayer();
        AiPlan step;
        step.speed = 3;
        ai.queues.push(1, 2, step);
        step.latestTime = 300;
        ai.queues.push(1, 2, step);
        ai.queues.push(1, 2, step);
        AiGroup& group = ai.groupFor(1, 2);  // takes the first step
        group.addUnit(b.primaryTeams.back());
        group.replanStamp = 110000;
        return b;
    }
    // A battle without a map in the orders row holding a medium tank of side 1
    // with its crew team; null when the tank is not made.
    Vehicle* makeTankBattle(int32_t crewQuality) {
        constexpr uint32_t kMediumTankRow = 1;
        Battle& b = make(10);
        env.setGameTime(120000);
        b.seedRandom(kSavedForcesSeed);
        b.armGameClockTimers();
        UnitSpec spec;
        spec.side = 1;
        spec.force = 1;
        if (crewQuality >= 0) spec.quality[0] = uint32_t(crewQuality);
        return b.forceMaker->makeVehicle(kMediumTankRow, battletest::kRiflemanTeamRow, 20, 3, false, spec, 3);
    }
    // The battle's state written at the version and read into a new battle;
    // `left` is what the reading left of the written bytes.
    BattleStateResult writtenAndRead(int32_t version, Battle*& read, uint32_t& left) {
        MemoryStream s(1 << 20);
        battle->writeState(s, version);
        s.rewind();
        read = &make(kStartPlaceholderRow);
        const BattleStateResult result = read->readState(s, version);
        left = s.remaining();
        return result;
    }
};

TEST_F(SmallSavedForcesTest, TeamsSoldiersTheirKitAndTheComputersGroupComeBackWithTheirIdsAndLinks) {
    Battle& b = makeSmallForces();
    ASSERT_EQ(b.primaryTeams.size(), 2u);
    std::vector<uint64_t> teamIds, soldierIds;
    for (const Team* t : b.primaryTeams) teamIds.push_back(t->id);
    for (const Soldier* s : b.primarySoldiers) soldierIds.push_back(s->id);
    b.mission.intelligencePercent = 40;
    const std::vector<uint8_t> saved = savedForcesSection(b);

    Battle& read = make(kStartPlaceholderRow);
    ASSERT_EQ(readSavedForcesSection(read, saved), BattleStateResult::Ok);
    EXPECT_EQ(read.mission.intelligencePercent, 40);
    ASSERT_EQ(read.primaryTeams.size(), teamIds.size());
    ASSERT_EQ(read.primarySoldiers.size(), soldierIds.size());
    for (size_t i = 0; i < teamIds.size(); ++i) EXPECT_EQ(read.primaryTeams[i]->id, teamIds[i]);
    for (size_t i = 0; i < soldierIds.size(); ++i) {
        const Soldier* s = read.primarySoldiers[i];
        EXPECT_EQ(s->id, soldierIds[i]);
        ASSERT_NE(s->team, nullptr);
        EXPECT_TRUE(s->team->hasSoldier(s)) << "soldier and team name each other";
        ASSERT_NE(s->primaryWeapon, nullptr) << "his rifle came back with him";
        EXPECT_EQ(s->primaryWeapon->owner, s);
    }
    ASSERT_NE(read.computerPlayer, nullptr);
    AiGroup* group = read.computerPlayer->existingGroup(1, 2);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->stepIndex, 0);
    EXPECT_EQ(group->step.speed, 3);
    EXPECT_EQ(group->replanStamp, 110000u);
    ASSERT_EQ(group->members.size(), 1u);
    EXPECT_EQ(group->members[0].unit, read.primaryTeams.back());
    const AiPlan* next = read.computerPlayer->queues.peekNext(1, 2);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->latestTime, 300u);
    EXPECT_EQ(savedForcesSection(read), saved) << "read and written again, the same bytes";
}

TEST_F(SmallSavedForcesTest, ForcesAndPlansOutOfRangeAreRefusedWithTheirReason) {
    const std::vector<uint8_t> saved = savedForcesSection(makeSmallForces());
    ASSERT_EQ(readSavedForcesSection(make(kStartPlaceholderRow), saved), BattleStateResult::Ok);
    // The computer player's block comes before the four generator states, the
    // (here empty) field works and crew-served lists, seven counts, and the empty
    // support (the registry's next id and four counts) and smoke (the stream's
    // state and a count), and a network copy's pause and set-up flags: its last
    // group's last member names a cell (followed by the group's searches: none
    // running, a count of 0), and a map-less battle has none.
    std::vector<uint8_t> bad = saved;
    const size_t generators = 4 * 4, emptyWorks = 7 * 4, emptySupport = 5 * 4 + 2 * 4, noSearches = 1 + 4,
                 networkPause = 1 + 4 + 1;
    const size_t lastCell = bad.size() - networkPause - emptySupport - emptyWorks - generators - noSearches - 4;
    bad[lastCell] = 5;
    EXPECT_EQ(readSavedForcesSection(make(kStartPlaceholderRow), bad), BattleStateResult::BadComputerPlayer);
    // An intelligence share above 100 percent: it follows what the section of
    // the older layout held, and the two sides' map edges the newer layout
    // keeps with the mission before it.
    Battle& again = makeSmallForces();
    MemoryStream older(1 << 20);
    again.writeState(older, kBattleStateExtrasVersion);
    const size_t sideDirectionBytes = std::size(again.mission.sideDirection);
    const size_t percentAt = older.size() + sideDirectionBytes;
    bad = savedForcesSection(again);
    ASSERT_EQ(bad[percentAt], 0u);
    bad[percentAt] = 101;
    EXPECT_EQ(readSavedForcesSection(make(kStartPlaceholderRow), bad), BattleStateResult::BadMission);
    // Every cut inside the forces is refused.
    for (size_t cut = saved.size() - 1; cut > saved.size() - 4000 && cut > 0; cut -= 97) {
        SCOPED_TRACE(cut);
        EXPECT_NE(readSavedForcesSection(make(kStartPlaceholderRow),
                                         std::vector<uint8_t>(saved.begin(), saved.begin() + long(cut))),
                  BattleStateResult::Ok);
    }
}

// What a soldier's record packs or leaves out comes back whole with the
// section: his animation request (a fade the record keeps in steps of 8 ms, a
// target it rounds), the ammunition and score of a target gone, his last step
// and the times of his shots. The older layout reads the record's own values.
TEST_F(SmallSavedForcesTest, ASoldierKeepsWhatHisRecordPacksWhole) {
    Battle& b = makeSmallForces();
    ASSERT_FALSE(b.primarySoldiers.empty());
    Soldier& man = *b.primarySoldiers.front();
    man.animation = AnimationRequest::action(kAnimAction, 5, 2, 250);
    man.animation.target = Vec3(123.4567f, 89.0123f, 40.0004f);
    man.target = TargetRef{kTargetNothing};
    man.targetAmmoType = 2;
    man.engagementScore = 0.654544f;
    man.figureDelta = 50;
    man.shotHistory = {ShotRecord{Vec3(1, 2, 3), Vec3(4, 5, 6), 0.5f, 118350},
                       ShotRecord{Vec3(1, 2, 3), Vec3(7, 8, 9), 0.75f, 119850}};
    const uint64_t manId = man.id;
    const AnimationRequest request = man.animation;
    // His figure plays the request's clip, begun before the save.
    man.playAnimationRequest(true);
    AnimationChannel* clip = man.animator ? man.skeleton().primary.front() : nullptr;
    ASSERT_NE(clip, nullptr) << "the figure plays a clip";
    clip->startMs = clip->stateMs = 119500;
    const std::vector<uint8_t> saved = savedForcesSection(b);

    Battle& read = make(kStartPlaceholderRow);
    ASSERT_EQ(readSavedForcesSection(read, saved), BattleStateResult::Ok);
    const Soldier* back = soldierRegistry.find(manId);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->animation, request);
    EXPECT_EQ(back->targetAmmoType, 2u);
    EXPECT_EQ(back->engagementScore, 0.654544f);
    EXPECT_EQ(back->figureDelta, 50u);
    ASSERT_EQ(back->shotHistory.size(), 2u);
    EXPECT_EQ(back->shotHistory[0].timeMs, 118350u);
    EXPECT_EQ(back->shotHistory[1].timeMs, 119850u);
    Soldier* backMan = soldierRegistry.find(manId);
    const AnimationChannel* clipBack = backMan->animator ? backMan->skeleton().primary.front() : nullptr;
    ASSERT_NE(clipBack, nullptr) << "the figure plays its clip again";
    EXPECT_EQ(clipBack->startMs, 119500u) << "from where it was when saved";
    EXPECT_EQ(savedForcesSection(read), saved) << "read and written again, the same bytes";

    // Written and read at the layout before: what the record keeps.
    Battle& older = makeSmallForces();
    Soldier& olderMan = *older.primarySoldiers.front();
    olderMan.animation = request;
    olderMan.targetAmmoType = 2;
    olderMan.target = TargetRef{kTargetNothing};
    const uint64_t olderId = olderMan.id;
    MemoryStream s(1 << 20);
    older.writeState(s, kBattleExactResumeVersion);
    s.rewind();
    Battle& readOlder = make(kStartPlaceholderRow);
    ASSERT_EQ(readOlder.readState(s, kBattleExactResumeVersion), BattleStateResult::Ok);
    EXPECT_EQ(s.remaining(), 0u) << "every byte was read";
    const Soldier* olderBack = soldierRegistry.find(olderId);
    ASSERT_NE(olderBack, nullptr);
    EXPECT_EQ(olderBack->animation.fadeMs(), 248u) << "the record's steps of 8 ms";
    EXPECT_EQ(olderBack->targetAmmoType, 0u);
}

// A man who set off for his gun's gunner's place keeps the time he did: loaded,
// he waits out the rest of his 5 s as the one never saved does, instead of
// setting off again at once. The layout before reads no walk.
TEST_F(SmallSavedForcesTest, ASoldierKeepsTheTimeOfHisLastWalkToTheGunnersPlace) {
    for (int32_t version : {kBattleStateVersion, kBattleSideDirectionVersion}) {
        SCOPED_TRACE(version);
        Battle& b = makeSmallForces();
        ASSERT_FALSE(b.primarySoldiers.empty());
        Soldier& man = *b.primarySoldiers.front();
        man.gunnerMoveTime = 117250;
        const uint64_t manId = man.id;
        Battle* read = nullptr;
        uint32_t left = 0;
        ASSERT_EQ(writtenAndRead(version, read, left), BattleStateResult::Ok);
        EXPECT_EQ(left, 0u) << "every byte was read";
        const Soldier* back = soldierRegistry.find(manId);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->gunnerMoveTime, version >= kBattleGunnerMoveVersion ? 117250u : 0u);
    }
    Battle& b = makeSmallForces();
    b.primarySoldiers.front()->gunnerMoveTime = 117250;
    const std::vector<uint8_t> saved = savedForcesSection(b);
    Battle& read = make(kStartPlaceholderRow);
    ASSERT_EQ(readSavedForcesSection(read, saved), BattleStateResult::Ok);
    EXPECT_EQ(savedForcesSection(read), saved) << "read and written again, the same bytes";
}

// A vehicle on the move keeps what its record leaves out: the speed of its
// tracks, the hull's tilt (the speed it makes climbing follows it) and what it
// keeps while it drives. The older layout reads none of it.
TEST_F(SmallSavedForcesTest, ADrivingVehicleKeepsItsTracksTiltAndMotion) {
    for (int32_t version : {kBattleStateVersion, kBattleExactResumeVersion}) {
        SCOPED_TRACE(version);
        Vehicle* tank = makeTankBattle(-1);
        ASSERT_NE(tank, nullptr);
        Battle& b = *battle;
        tank->trackSpeed = 4.4074092f;
        tank->tilt.pitch = 0.0312f;
        tank->tilt.roll = -0.0101f;
        tank->motion.engineLoad = 0.61f;
        tank->motion.smoothedEngineLoad = 0.57f;
        tank->motion.giveWayUntil = 121500;
        tank->motion.movedThisTick = true;
        tank->motion.bogDistance = 0.37f;
        tank->motion.dustAccumulator = 8123.5f;
        tank->motion.lastTracks = {0.22f, 0.23f};
        tank->motion.totalTrackTravel[0] = 812.5f;
        MemoryStream s(1 << 20);
        b.writeState(s, version);
        s.rewind();
        Battle& read = make(kStartPlaceholderRow);
        ASSERT_EQ(read.readState(s, version), BattleStateResult::Ok);
        EXPECT_EQ(s.remaining(), 0u) << "every byte was read";
        ASSERT_EQ(read.primaryVehicles.size(), 1u);
        const Vehicle& v = *read.primaryVehicles[0];
        if (version == kBattleExactResumeVersion) {
            EXPECT_EQ(v.trackSpeed, 0.0f);
            EXPECT_EQ(v.tilt.pitch, kTiltUnset);
            continue;
        }
        EXPECT_EQ(v.trackSpeed, 4.4074092f);
        EXPECT_EQ(v.tilt.pitch, 0.0312f);
        EXPECT_EQ(v.tilt.roll, -0.0101f);
        EXPECT_EQ(v.motion.engineLoad, 0.61f);
        EXPECT_EQ(v.motion.smoothedEngineLoad, 0.57f);
        EXPECT_EQ(v.motion.giveWayUntil, 121500u);
        EXPECT_TRUE(v.motion.movedThisTick);
        EXPECT_EQ(v.motion.bogDistance, 0.37f);
        EXPECT_EQ(v.motion.dustAccumulator, 8123.5f);
        EXPECT_EQ(v.motion.lastTracks.second, 0.23f);
        EXPECT_EQ(v.motion.totalTrackTravel[0], 812.5f);
    }
}

// A gunner half-way through laying his gun keeps his step and his aim point:
// loaded, he goes on from there rather than starting to lay anew (which drew
// the weapon's generator a step early and parted the loaded battle from the
// one never saved). Older versions leave the station ready; a damaged step or
// point refuses the section.
TEST_F(SmallSavedForcesTest, ACrewStationKeepsItsStepInWorkingTheGunAndItsAimPoint) {
    for (int32_t version : {kBattleStateVersion, kBattleSoldierDetailVersion}) {
        SCOPED_TRACE(version);
        Vehicle* tank = makeTankBattle(-1);
        ASSERT_NE(tank, nullptr);
        ASSERT_FALSE(tank->stations.empty());
        tank->stations[0].crewState = 61;  // elevating
        tank->stations[0].aimPoint = Vec3(412.25f, 377.5f, 41.125f);
        Battle* read = nullptr;
        uint32_t left = 0;
        ASSERT_EQ(writtenAndRead(version, read, left), BattleStateResult::Ok);
        EXPECT_EQ(left, 0u) << "every byte was read";
        ASSERT_EQ(read->primaryVehicles.size(), 1u);
        const CrewStation& st = read->primaryVehicles[0]->stations[0];
        if (version == kBattleSoldierDetailVersion) {
            EXPECT_EQ(st.crewState, 51u) << "ready, as before the step was kept";
            continue;
        }
        EXPECT_EQ(st.crewState, 61u);
        EXPECT_EQ(st.aimPoint.x, 412.25f);
        EXPECT_EQ(st.aimPoint.y, 377.5f);
        EXPECT_EQ(st.aimPoint.z, 41.125f);
    }
    struct Damage {
        const char* what;
        uint32_t crewState;
        float aimX;
    } const cases[] = {{"a step below the gunnery's", 7, 1.0f},
                       {"a step above the gunnery's", 100, 1.0f},
                       {"an aim point that is no number", 51, std::numeric_limits<float>::quiet_NaN()},
                       {"an aim point at infinity", 51, std::numeric_limits<float>::infinity()}};
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        Vehicle* tank = makeTankBattle(-1);
        ASSERT_NE(tank, nullptr);
        tank->stations[0].crewState = d.crewState;
        tank->stations[0].aimPoint.x = d.aimX;
        Battle* read = nullptr;
        uint32_t left = 0;
        EXPECT_NE(writtenAndRead(kBattleStateVersion, read, left), BattleStateResult::Ok);
    }
}

// A hull rocking on its springs and a gun running back after its shot go on
// springing from where they stood, and a crewman's wait keeps its whole timer:
// loaded with its sway at rest, the hull stood posed a hair apart, a round
// glanced off it at another angle and parted the loaded battle from the one
// never saved. The older layout reads the springs at rest; a spring that is no
// number, or a wait of no rate, refuses the section.
TEST_F(SmallSavedForcesTest, AVehiclesSwayRecoilAndCrewWaitsGoOnAsTheyStood) {
    const Quaternion sway = Quaternion::fromAxisAngle(Vec3(1.0f, 0.0f, 0.0f), 0.0123f);
    const Quaternion spin = Quaternion::fromAxisAngle(Vec3(0.0f, 1.0f, 0.0f), -0.0456f);
    for (int32_t version : {kBattleStateVersion, kBattleCrewStationVersion}) {
        SCOPED_TRACE(version);
        Vehicle* tank = makeTankBattle(-1);
        ASSERT_NE(tank, nullptr);
        ASSERT_GE(tank->locations.size(), 2u);
        ASSERT_FALSE(tank->stations.empty());
        tank->sway.value = sway;
        tank->sway.velocity = spin;
        tank->locations[1].recoil.value = 0.3125f;
        tank->locations[1].recoil.velocity = -2.75f;
        PeriodicTimer& wait = tank->stations[0].transition;
        wait.enabled = 1;
        wait.periodMs = 1085;
        wait.startMs = 58915;  // the wait began before the turn's last frames
        wait.dueMs = 60000;
        tank->threatReactionHold = 71250;  // smoke laid: no new reaction before then
        tank->stations[0].moveShare = 0.375f;  // a man on his way to another seat
        Battle* read = nullptr;
        uint32_t left = 0;
        ASSERT_EQ(writtenAndRead(version, read, left), BattleStateResult::Ok);
        EXPECT_EQ(left, 0u) << "every byte was read";
        ASSERT_EQ(read->primaryVehicles.size(), 1u);
        const Vehicle& v = *read->primaryVehicles[0];
        if (version == kBattleCrewStationVersion) {
            EXPECT_EQ(v.sway.value.w, 1.0f) << "at rest, as before the springs were kept";
            EXPECT_EQ(v.locations[1].recoil.value, 0.0f);
            continue;
        }
        EXPECT_EQ(v.sway.value.w, sway.w);
        EXPECT_EQ(v.sway.value.x, sway.x);
        EXPECT_EQ(v.sway.velocity.w, spin.w);
        EXPECT_EQ(v.sway.velocity.y, spin.y);
        EXPECT_EQ(v.locations[1].recoil.value, 0.3125f);
        EXPECT_EQ(v.locations[1].recoil.velocity, -2.75f);
        EXPECT_EQ(v.stations[0].transition.startMs, 58915u);
        EXPECT_EQ(v.stations[0].transition.dueMs, 60000u);
        EXPECT_EQ(v.stations[0].transition.periodMs, 1085u);
        EXPECT_EQ(v.stations[0].transition.enabled, 1u);
        EXPECT_EQ(v.threatReactionHold, 71250u);
        EXPECT_EQ(v.stations[0].moveShare, 0.375f);
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Damage {
        const char* what;
        float swayX, recoil, rate, moveShare;
    } const cases[] = {{"a sway that is no number", nan, 0.0f, 1.0f, 0.0f},
                       {"a recoil at infinity", 0.0f, inf, 1.0f, 0.0f},
                       {"a wait of no rate", 0.0f, 0.0f, 0.0f, 0.0f},
                       {"a seat move past its end", 0.0f, 0.0f, 1.0f, 1.5f},
                       {"a seat move that is no number", 0.0f, 0.0f, 1.0f, nan}};
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        Vehicle* tank = makeTankBattle(-1);
        ASSERT_NE(tank, nullptr);
        tank->sway.value.x = d.swayX;
        tank->locations[1].recoil.velocity = d.recoil;
        tank->stations[0].transition.rate = d.rate;
        tank->stations[0].moveShare = d.moveShare;
        Battle* read = nullptr;
        uint32_t left = 0;
        EXPECT_NE(writtenAndRead(kBattleStateVersion, read, left), BattleStateResult::Ok);
    }
}

// The intelligence share the battle keeps is the share of the other side the
// reveal shows, after a save as before: none at 0 percent, every man at 100.
TEST_F(SmallSavedForcesTest, TheIntelligenceRevealShowsTheKeptShareOfTheOtherSide) {
    for (int32_t percent : {0, 100}) {
        SCOPED_TRACE(percent);
        Battle& b = makeSmallForces();
        b.intelligenceSide = 0;
        b.mission.intelligencePercent = percent;
        const std::vector<uint8_t> saved = savedForcesSection(b);
        Battle& read = make(kStartPlaceholderRow);
        ASSERT_EQ(readSavedForcesSection(read, saved), BattleStateResult::Ok);
        ASSERT_EQ(read.primaryTeams.size(), 2u);
        Team& own = *read.primaryTeams[0];
        ASSERT_EQ(own.tag.side, 0u);
        own.sightings.clear();
        // The deployment row whose entry reveals to side 0.
        read.phase = 4;
        read.enterPhase(false);
        EXPECT_EQ(own.sightings.size(), percent == 0 ? 0u : size_t(battletest::kRiflemanTeamSize));
    }
}

// A tank with its crew team in its stations comes back under its id, owned by
// the same team, each crewman seated in it.
TEST_F(SmallSavedForcesTest, AVehicleComesBackWithItsCrewSeatedInIt) {
    Vehicle* tank = makeTankBattle(3);
    ASSERT_NE(tank, nullptr);
    Battle& b = *battle;
    ASSERT_NE(tank->ownerUnit, nullptr);
    const uint64_t crewId = tank->ownerUnit->id;
    const uint16_t tankId = tank->wireId();
    uint32_t seated = 0;
    for (const Soldier* s : b.primarySoldiers)
        if (s->vehicle() == tank) ++seated;
    ASSERT_GT(seated, 0u) << "the crew sits in its tank";
    const std::vector<uint8_t> saved = savedForcesSection(b);

    Battle& read = make(kStartPlaceholderRow);
    ASSERT_EQ(readSavedForcesSection(read, saved), BattleStateResult::Ok);
    ASSERT_EQ(read.primaryVehicles.size(), 1u);
    Vehicle* v = read.primaryVehicles[0];
    EXPECT_EQ(v->wireId(), tankId);
    ASSERT_NE(v->ownerUnit, nullptr);
    EXPECT_EQ(v->ownerUnit->id, crewId);
    uint32_t seatedAgain = 0;
    for (const Soldier* s : read.primarySoldiers)
        if (s->vehicle() == v) ++seatedAgain;
    EXPECT_EQ(seatedAgain, seated);
}

// A team's contacts and sightings name soldiers, vehicles and crew-served
// pieces alike: a vehicle seen before the save is still known after the load.
TEST_F(SmallSavedForcesTest, ATeamKeepsTheVehicleItHasSeenAcrossALoad) {
    constexpr uint32_t kMediumTankRow = 1;
    Battle& b = make(10);
    env.setGameTime(120000);
    b.seedRandom(kSavedForcesSeed);
    b.armGameClockTimers();
    UnitSpec ourSpec, theirSpec;
    ourSpec.side = 0;
    theirSpec.side = 1;
    ourSpec.force = theirSpec.force = 1;
    Vehicle* ours = b.forceMaker->makeVehicle(kMediumTankRow, battletest::kRiflemanTeamRow, 20, 3, false, ourSpec, 3);
    Vehicle* theirs = b.forceMaker->makeVehicle(kMediumTankRow, battletest::kRiflemanTeamRow, 21, 3, false, theirSpec, 3);
    ASSERT_NE(ours, nullptr);
    ASSERT_NE(theirs, nullptr);
    auto* watcher = dynamic_cast<Team*>(ours->ownerUnit);
    ASSERT_NE(watcher, nullptr);
    const Sighting seen{Vec3(310.0f, 420.0f, 12.5f), 118000};
    watcher->contacts.insert(theirs);
    watcher->sightings[theirs] = seen;
    const uint64_t watcherId = watcher->id;
    const uint16_t theirId = theirs->wireId();
    const std::vector<uint8_t> saved = savedForcesSection(b);

    Battle& read = make(kStartPlaceholderRow);
    ASSERT_EQ(readSavedForcesSection(read, saved), BattleStateResult::Ok);
    Team* again = nullptr;
    for (Team* t : read.primaryTeams)
        if (t->id == watcherId) again = t;
    ASSERT_NE(again, nullptr);
    Vehicle* seenAgain = nullptr;
    for (Vehicle* v : read.primaryVehicles)
        if (v->wireId() == theirId) seenAgain = v;
    ASSERT_NE(seenAgain, nullptr);
    EXPECT_EQ(again->contacts.size(), 1u);
    EXPECT_EQ(again->contacts.count(seenAgain), 1u) << "the tank seen is still a contact";
    const auto sighting = again->sightings.find(seenAgain);
    ASSERT_NE(sighting, again->sightings.end()) << "and still where it was seen";
    EXPECT_EQ(sighting->second, seen);
}

}  // namespace

namespace {

// A shot at the tank brought its next threat reaction forward, and hits on
// vehicles have drawn from their generator: the battle read back reacts and
// draws on as the one never saved; an older layout holds neither.
TEST_F(SmallSavedForcesTest, AVehicleKeepsItsThreatReactionBroughtForwardAndTheHitsKeepTheirDraws) {
    for (int32_t version : {kBattleStateVersion, kBattleVehicleResumeVersion - 1}) {
        SCOPED_TRACE(version);
        Vehicle* tank = makeTankBattle(-1);
        ASSERT_NE(tank, nullptr);
        tank->threatReactionDue = 121250;
        vehicleDamageRandom().setState(0x1234567u);
        MemoryStream s(1 << 20);
        battle->writeState(s, version);
        s.rewind();
        vehicleDamageRandom().setState(0x7654321u);  // drawn on after the save
        Battle* read = &make(kStartPlaceholderRow);
        ASSERT_EQ(read->readState(s, version), BattleStateResult::Ok);
        EXPECT_EQ(s.remaining(), 0u) << "every byte was read";
        ASSERT_EQ(read->primaryVehicles.size(), 1u);
        const bool holds = version >= kBattleVehicleResumeVersion;
        EXPECT_EQ(read->primaryVehicles[0]->threatReactionDue, holds ? 121250u : 0u);
        if (holds) EXPECT_EQ(vehicleDamageRandom().state(), 0x1234567u);
    }
}

}  // namespace
