// The sighting pass over a flat field: who stands in the team's cell is
// spotted at once, a stone wall hides, a concealed enemy is noted but not made a
// contact, one's own side is known at a look, a lost enemy leaves a report that
// stays recent for a minute, and a team with nobody left to look forgets. Over
// a few hundred seeded trials the share of spottings by range, posture,
// movement and cover follows the detection chance. The ground under a man
// (the floor of a wood, the trees of his cell) hides him: the battle tells
// him what it is, and he is spotted less often there than in the open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include "../battle_test_support.h"
#include "battle/combat/battle_combat_worlds.h"
#include "battle/fog/battle_sight_line.h"
#include "battle/fog/team_spotting.h"
#include "journal/battle_environment.h"
#include "map/battle_map.h"
#include "map/sky/sky_box.h"
#include "map/map_random.h"
#include "map/obstacles/linear_obstacle.h"
#include "map/obstacles/map_trees.h"
#include "map/terrain/terrain_types.h"
#include "map/build/map_records.h"
#include "soldiers/combat/soldier_concealment.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/object/vision_devices.h"
#include "soldiers/states/soldier_states.h"
#include "weapons/vision/sighting.h"
#include "structures/fieldworks/trench.h"
#include "structures/flavor_object.h"
#include "support/test_soldier.h"
#include "units/team/team.h"
#include "units/team/team_contact_refresh.h"

using namespace battletest;

namespace {

// A battle row of the phase table (kind 2): enemies may be spotted.
constexpr uint32_t kSpottingBattleRow = 5;
constexpr float kSpottingFieldPi = 3.14159265358979f;
// Stone wall and hedge pieces.
constexpr uint32_t kStoneWallKind = 1, kHedgeKind = 6;
// The field work that does not itself block sight.
constexpr int32_t kFoxholeType = 52;
// The floor of a wood: vegetation 0.3 m high seen through at 0.8, cover class
// 6 (0.35 standing, 0.6 kneeling and lying).
constexpr uint32_t kForestFloor = 75;
// An all-round night sight: vision kind 3, sight class 5, which ignores the light.
constexpr uint32_t kNightSightDevice = 80;

class TeamSpottingTest : public BattleFixture {
protected:
    void SetUp() override {
        BattleFixture::SetUp();
        Battle& b = make(kSpottingBattleRow);
        map = new BattleMap(48, 48, nullptr);  // 768 m a side, flat; the battle takes it
        for (int32_t cy = 0; cy < map->cellRows; ++cy)
            for (int32_t cx = 0; cx < map->cellsPerRow; ++cx) map->fillSquare(cx, cy, kTerrainDirt);
        ASSERT_EQ(b.map, map);
        team = std::make_unique<Team>();
        team->tag.side = 0;
        observer = makeTestSoldier(0, 0);
        enemy = makeTestSoldier(1, 0);
        observer->team = team.get();
        team->soldiers.push_back(observer.get());
        place(*observer, Vec3(200.0f, 60.0f, 0.0f));
        observer->setHeading(kSpottingFieldPi / 2);  // looking up the field (+y)
        place(*enemy, Vec3(200.0f, 260.0f, 0.0f));
        b.primarySoldiers = {observer.get(), enemy.get()};
        spotting = std::make_unique<TeamSpotting>(b);
        // The pass as it is meant to be: each man through his own sights.
        spotting->ownOptics = true;
    }
    void TearDown() override {
        spotting.reset();
        // The test owns its soldiers and team: the battle's lists let them go
        // before its teardown, which would delete what they hold.
        if (battle) {
            battle->primarySoldiers.clear();
            battle->primaryTeams.clear();
            battle->primaryEntities.clear();
            battle->secondaryEntities.clear();
        }
        team->soldiers.clear();
        BattleFixture::TearDown();
    }
    static void place(Soldier& s, const Vec3& at) {
        s.WorldObject::position = at;
        s.updateBounds();
    }
    // A straight run of pieces across the field (along x) centred on (x, y).
    void addRun(uint32_t kind, float x, float y, int pieces) {
        for (int i = -pieces / 2; i <= pieces / 2; ++i)
            map->obstacles.push_back(std::make_unique<LinearObstacle>(
                0, 0, kind, 1, false, 0, Vec3(x + float(i) * LinearObstacle::kSubSquare, y, 0), 1, random));
        map->finishObstacles();
        battle->resetSightCache(false);
    }
    std::vector<ObserverRecord> observers() {
        std::vector<ObserverRecord> out;
        spotting->collectObservers(*team, out);
        return out;
    }
    SpotResult spotOnce(bool known = false, bool recent = false) {
        std::vector<ObserverRecord> obs = observers();
        return spotting->spotCombatant(obs, obs.front().position, *enemy, known, recent, true);
    }
    // One full pass of the team's refresh.
    void pass(bool incremental = false) {
        std::vector<ObserverRecord> obs = observers();
        spotting->updateTeamContacts(obs, incremental, team->contacts, team->sightings);
    }

    BattleMap* map = nullptr;
    MapRandom random{3};
    std::unique_ptr<Team> team;
    std::unique_ptr<Soldier> observer, enemy;
    std::unique_ptr<TeamSpotting> spotting;
};

TEST_F(TeamSpottingTest, AnEnemyInTheTeamsCellIsSpottedAtOnceEvenBehindAWall) {
    place(*enemy, observer->WorldObject::position + Vec3(1.0f, 2.5f, 0.0f));
    addRun(kStoneWallKind, 200.0f, 61.5f, 3);
    ASSERT_EQ(&map->cellAt(enemy->WorldObject::position), &map->cellAt(observer->WorldObject::position));
    pass();
    EXPECT_EQ(team->contacts.count(enemy.get()), 1u);
    EXPECT_EQ(enemy->sightingLevel, 2u);
}

TEST_F(TeamSpottingTest, AStoneWallHidesTheEnemyLyingBehindItButNotTheOneBesideIt) {
    enemy->posture = 2;  // lying down: the wall stands above the line to him
    addRun(kStoneWallKind, 200.0f, 250.0f, 5);
    int spottedBehind = 0;
    for (int i = 0; i < 200; ++i) {
        battle->seedRandom(unsigned(100 + i));
        if (spotOnce() == SpotResult::Spotted) ++spottedBehind;
    }
    EXPECT_EQ(spottedBehind, 0);
    place(*enemy, Vec3(250.0f, 260.0f, 0.0f));
    int spottedBeside = 0;
    for (int i = 0; i < 200; ++i) {
        battle->seedRandom(unsigned(100 + i));
        if (spotOnce() == SpotResult::Spotted) ++spottedBeside;
    }
    EXPECT_GT(spottedBeside, 10) << "about one look in ten makes out a new man lying at 200 m";
}

TEST_F(TeamSpottingTest, AConcealedEnemyIsNotedButNotMadeAContact) {
    place(*enemy, observer->WorldObject::position + Vec3(2.0f, 2.0f, 0.0f));
    enemy->concealment = 1;
    pass();
    EXPECT_EQ(team->contacts.count(enemy.get()), 0u);
    EXPECT_NEAR(enemy->nearestObserverRange, std::sqrt(8.0f), 1e-4f);
    EXPECT_EQ(enemy->concealment, 1u);
}

TEST_F(TeamSpottingTest, OnesOwnSideIsKnownAtTheFirstLookWithoutBeingIdentified) {
    std::unique_ptr<Soldier> friendly = makeTestSoldier(0, 1);
    place(*friendly, enemy->WorldObject::position);
    const auto spottings = [&](Soldier& target) {
        int n = 0;
        for (int i = 0; i < 300; ++i) {
            battle->seedRandom(unsigned(13 * i + 1));
            std::vector<ObserverRecord> obs = observers();
            const bool enemySide = target.side() != 0;
            if (spotting->spotCombatant(obs, obs.front().position, target, false, false, enemySide) ==
                SpotResult::Spotted)
                ++n;
        }
        return n;
    };
    const int friendlyLooks = spottings(*friendly), enemyLooks = spottings(*enemy);
    EXPECT_GT(friendlyLooks, 0);
    EXPECT_EQ(friendlyLooks, enemyLooks) << "with every identification holding, the same looks";
    // Where identifications often fail, enemies seen are often not made out;
    // one's own always are.
    spotting->identificationFactor = 0.0f;
    EXPECT_EQ(spottings(*friendly), friendlyLooks);
    EXPECT_LT(spottings(*enemy), enemyLooks);
}

TEST_F(TeamSpottingTest, ALostEnemyLeavesAReportThatStaysRecentForAMinute) {
    team->contacts.insert(enemy.get());
    enemy->posture = 2;
    addRun(kStoneWallKind, 200.0f, 250.0f, 5);
    battleEnv().setGameTime(30000);
    pass();
    EXPECT_EQ(team->contacts.count(enemy.get()), 0u);
    ASSERT_EQ(team->sightings.count(enemy.get()), 1u);
    EXPECT_EQ(team->sightings[enemy.get()].time, 30000u);
    EXPECT_EQ(team->sightings[enemy.get()].position, enemy->WorldObject::position);
    EXPECT_EQ(enemy->sightingLevel, 1u);
    // The report keeps its time while the enemy stays out of sight: it ages.
    battleEnv().setGameTime(50000);
    place(*enemy, Vec3(204.0f, 262.0f, 0.0f));
    pass();
    EXPECT_EQ(team->sightings[enemy.get()].time, 30000u);
    // Recent for a minute after the report, no longer after.
    EXPECT_TRUE(TeamSpotting::isRecentReport(30000, 90000));
    EXPECT_FALSE(TeamSpotting::isRecentReport(30000, 90001));
    EXPECT_FALSE(TeamSpotting::isRecentReport(0, 1000)) << "time 0 is no report";
}

TEST_F(TeamSpottingTest, ATeamWithNobodyLeftToLookForgetsEverything) {
    ASSERT_NE(teamContactSpotter(), nullptr) << "the battle installs its pass";
    place(*enemy, observer->WorldObject::position + Vec3(2.0f, 0.0f, 0.0f));
    refreshTeamContacts(*team, 0, false);
    EXPECT_EQ(team->contacts.count(enemy.get()), 1u);
    team->sightings[enemy.get()] = Sighting{Vec3(1, 2, 3), 500};
    observer->timeOutOfAction = 1000;
    refreshTeamContacts(*team, 1, false);
    EXPECT_TRUE(team->contacts.empty());
    EXPECT_TRUE(team->sightings.empty());
}

// The refresh asks the reports as they stood before a pass from the changes
// the pass tells, not from a copy: every change must be told before it is
// made, whether a report is dropped (the man is seen again), overwritten (he
// is made out but not identified) or made (he is lost).
TEST_F(TeamSpottingTest, EveryChangeOfAReportIsToldBeforeItIsMade) {
    addRun(kStoneWallKind, 200.0f, 90.0f, 9);
    std::vector<std::unique_ptr<Soldier>> more;
    for (uint32_t k = 1; k < 7; ++k) {
        more.push_back(makeTestSoldier(1, k));
        battle->primarySoldiers.push_back(more.back().get());
    }
    const Vec3 spots[] = {Vec3(201.0f, 62.0f, 0.0f), Vec3(200.0f, 96.0f, 0.0f), Vec3(230.0f, 95.0f, 0.0f),
                          Vec3(200.0f, 160.0f, 0.0f), Vec3(260.0f, 120.0f, 0.0f), Vec3(202.0f, 64.0f, 0.0f),
                          Vec3(180.0f, 100.0f, 0.0f)};
    int dropped = 0, overwritten = 0, made = 0;
    for (int round = 0; round < 120; ++round) {
        battle->seedRandom(unsigned(500 + round));
        battleEnv().setGameTime(uint32_t(1000 + 700 * round));
        // Where identifications often fail, men seen are only made out, and
        // the reports of those already reported are renewed.
        spotting->identificationFactor = round % 4 < 2 ? 1.0f : 0.1f;
        for (size_t k = 0; k < more.size(); ++k) {
            place(*more[k], spots[(k + size_t(round) / 3) % std::size(spots)]);
            more[k]->posture = uint32_t((k + size_t(round)) % 3);
        }
        const CombatantMap<Sighting> before = team->sightings;
        ReportChanges changes;
        ASSERT_TRUE(spotting->spot(*team, round % 2 == 1, &changes));
        // Each object's first change tells what its report was; an object
        // with none told has it as it was.
        std::set<Combatant*> seen;
        for (const ReportChange& change : changes) {
            if (!seen.insert(change.object).second) continue;
            auto was = before.find(change.object);
            ASSERT_EQ(change.had, was != before.end()) << "round " << round;
            if (change.had) {
                EXPECT_EQ(change.before, was->second) << "round " << round;
            }
            const bool has = team->sightings.count(change.object) != 0;
            if (!change.had) ++made;
            else if (!has) ++dropped;
            else if (!(team->sightings.at(change.object) == change.before)) ++overwritten;
        }
        for (const auto& [c, report] : before)
            if (!seen.count(c)) {
                ASSERT_EQ(team->sightings.count(c), 1u) << "round " << round << ": a report dropped untold";
                EXPECT_EQ(team->sightings.at(c), report) << "round " << round << ": a report changed untold";
            }
        for (const auto& [c, report] : team->sightings)
            EXPECT_TRUE(before.count(c) || seen.count(c)) << "round " << round << ": a report made untold";
    }
    EXPECT_GT(dropped, 0);
    EXPECT_GT(overwritten, 0);
    EXPECT_GT(made, 0);
    for (const auto& s : more) std::erase(battle->primarySoldiers, s.get());
}

TEST_F(TeamSpottingTest, HiddenWorksAreFoundNearContactsAndBySightOnlyInAFullPass) {
    // A trench of the enemy's beside him (the battle owns it), and a foxhole
    // of his 50 m up the field, both hidden.
    auto* trench = new Trench(1);
    trench->WorldObject::position = enemy->WorldObject::position + Vec3(5.0f, 5.0f, 0.0f);
    battle->trenches.push_back(trench);
    FlavorObjectRecord foxhole;
    foxhole.type = kFoxholeType;
    FlavorObject* works = battle->createFlavorObject(*map, foxhole, 1, false, 200.0f, 110.0f);
    ASSERT_NE(works, nullptr);
    ASSERT_LT(works->revealedAt, 0);
    battleEnv().setGameTime(5000);
    // Incremental passes find neither by sight.
    for (int i = 0; i < 40; ++i) pass(true);
    EXPECT_EQ(trench->spottedTime, -1);
    EXPECT_LT(works->revealedAt, 0);
    // The trench is found with the enemy beside it once he is a contact.
    team->contacts.insert(enemy.get());
    pass(true);
    EXPECT_EQ(trench->spottedTime, 5000);
    // The foxhole is made out by sight in some full pass.
    int passes = 0;
    while (works->revealedAt < 0 && passes < 200) {
        pass(false);
        ++passes;
    }
    EXPECT_GE(works->revealedAt, 0) << "not found in " << passes << " full passes";
}

// ---- The chance over seeded trials ----

struct SpottingCell {
    const char* name;
    uint32_t posture;
    bool moving;
    bool behindHedge;
};

TEST_F(TeamSpottingTest, TheShareOfSpottingsFollowsTheDetectionChance) {
    constexpr int kTrials = 400;
    const float ranges[] = {50.0f, 150.0f, 300.0f, 450.0f, 600.0f};
    const SpottingCell cells[] = {
        {"standing", 0, false, false}, {"kneeling", 1, false, false}, {"prone", 2, false, false},
        {"standing, moving", 0, true, false}, {"prone, behind a hedge", 2, false, true},
    };
    // A hedge runs across the field 6 m in front of every range the cover rows use.
    for (float r : ranges) addRun(kHedgeKind, 200.0f, 60.0f + r - 6.0f, 7);
    std::printf("share of spottings (expected chance), %d seeded trials a cell\n  %-26s", kTrials, "");
    for (float r : ranges) std::printf("  %5.0f m        ", r);
    std::printf("\n");
    unsigned seed = 7919;
    for (const SpottingCell& cell : cells) {
        std::printf("  %-26s", cell.name);
        enemy->posture = cell.posture;
        enemy->moveQueue.clear();
        if (cell.moving) enemy->moveQueue.push_back(MovePoint{Vec3(300.0f, 300.0f, 0.0f)});
        for (float r : ranges) {
            // Beside the hedges, or straight behind one.
            const float x = cell.behindHedge ? 200.0f : 200.0f + 40.0f;
            place(*enemy, Vec3(x, 60.0f + r, 0.0f));
            const std::vector<ObserverRecord> obs = observers();
            const ObserverRecord& o = obs.front();
            // The chance the model gives this observer and this enemy.
            SightingQuery q;
            q.stateFlag = o.stateFlag;
            q.lowState = o.lowState;
            q.moving = o.moving;
            q.activityClass = o.activityClass;
            q.targetMoving = enemy->isMoving() ? 1 : 0;
            const Vec3 d = enemy->combatantPosition() - o.position;
            q.distance = std::sqrt(d.dot(d));
            q.bearingFactor = sightingBearingFactor(std::atan2(d.x, d.y), false, false);
            q.lightFactor = sightingLightFactor(sightClassRow(kNakedEyeSightClass), q.distance, 1.0f);
            float visibility = 1.0f;
            const bool open = battleSightLine(*battle, o.position, o.heightClass, enemy->combatantPosition(),
                                              enemy->exposureLevel(), 2, &visibility);
            q.visibility = visibility;
            q.range = std::min(o.attention * enemy->sightingRange() * visibility,
                               spotting->visualRangeForClass(kNakedEyeSightClass, false));
            const float expected = open ? q.detectionChance() : 0.0f;
            int spotted = 0;
            battle->seedRandom(seed++);
            for (int i = 0; i < kTrials; ++i)
                if (spotOnce() == SpotResult::Spotted) ++spotted;
            const float share = float(spotted) / float(kTrials);
            std::printf("  %5.3f (%5.3f)", share, expected);
            const float sigma = std::sqrt(std::max(expected * (1.0f - expected), 0.0f) / float(kTrials));
            EXPECT_NEAR(share, expected, 4.0f * sigma + 0.02f) << cell.name << " at " << r << " m";
        }
        std::printf("\n");
    }
    enemy->moveQueue.clear();
}

TEST_F(TeamSpottingTest, NearerStandingAndUncoveredEnemiesAreSpottedMoreOften) {
    addRun(kHedgeKind, 300.0f, 290.0f, 7);
    const auto share = [&](float range, uint32_t posture, float x) {
        enemy->posture = posture;
        place(*enemy, Vec3(x, 60.0f + range, 0.0f));
        int spotted = 0;
        battle->seedRandom(5u);
        for (int i = 0; i < 300; ++i)
            if (spotOnce() == SpotResult::Spotted) ++spotted;
        return spotted;
    };
    EXPECT_GT(share(150.0f, 0, 240.0f), share(450.0f, 0, 240.0f));
    EXPECT_GT(share(240.0f, 0, 240.0f), share(240.0f, 2, 240.0f));
    EXPECT_GT(share(240.0f, 2, 240.0f), share(240.0f, 2, 300.0f)) << "the hedge in front of him";
}

// ---- The ground that hides a man ----

// The battle answers the soldier with the map under him: the concealment of
// his cell's terrain, the cover of his tile for his posture and the trees of
// his cell, and open ground where nothing hides him.
TEST_F(TeamSpottingTest, TheBattleTellsTheSoldierWhatTheGroundUnderHimHides) {
    const auto ask = [&](uint32_t posture) {
        SoldierConcealmentInputs in;
        in.posture = posture;
        soldierWorld().groundConcealment(*enemy, in);
        return in;
    };
    SoldierConcealmentInputs open = ask(0);
    EXPECT_FALSE(open.upperStoreyCell);
    EXPECT_FALSE(open.groundStoreyBuildingCell);
    EXPECT_EQ(open.terrainConcealment, 1.0f);
    EXPECT_EQ(open.tileCoverValue, 0.0f);
    EXPECT_TRUE(open.treeConcealment.empty());

    const Vec3 at = enemy->WorldObject::position;
    map->fillSquare(int32_t(at.x) / 8, int32_t(at.y) / 8, kForestFloor);
    MapCell& cell = map->cellAt(at);
    MapTree tree(0, *map, 0, int32_t(at.x) + 2, int32_t(at.y) + 2);
    tree.setFallFraction(0.5f);
    cell.coverObjects[cell.coverObjectCount++] = &tree;
    const SoldierConcealmentInputs standing = ask(0), lying = ask(2);
    cell.coverObjectCount--;
    EXPECT_NEAR(standing.terrainConcealment, 0.8f, 1e-6f);
    EXPECT_NEAR(standing.tileCoverValue, 0.35f, 1e-6f);
    EXPECT_NEAR(lying.tileCoverValue, 0.6f, 1e-6f);
    ASSERT_EQ(standing.treeConcealment.size(), 1u);
    EXPECT_NEAR(standing.treeConcealment[0], tree.damageFraction(), 1e-6f);
    EXPECT_LT(tree.damageFraction(), 1.0f);
    // Standing among the trees: min(0.8, 1 - 0.8 x 0.35) x the tree.
    EXPECT_NEAR(soldierSightingRange(standing, 1.0f, open.fireSignature), 750.0f * 0.72f * tree.damageFraction() + 15.0f,
                0.01f);
}

// A man standing on the floor of a wood is seen from 555 m instead of 765 m:
// at 300 m, in the same seeded looks, he is spotted less often than in the
// open, though the low growth does not cross the line of sight to him.
TEST_F(TeamSpottingTest, AManInAWoodIsSpottedLessOftenThanOneInTheOpenAtTheSameRange) {
    constexpr int kLooks = 600;
    enemy->posture = 0;
    place(*enemy, Vec3(200.0f, 60.0f + 300.0f, 0.0f));
    const auto spottings = [&]() {
        battle->resetSightCache(false);
        int spotted = 0;
        battle->seedRandom(31u);
        for (int i = 0; i < kLooks; ++i)
            if (spotOnce() == SpotResult::Spotted) ++spotted;
        return spotted;
    };
    const float openRange = enemy->sightingRange();
    const int inOpen = spottings();
    const Vec3 at = enemy->WorldObject::position;
    map->fillSquare(int32_t(at.x) / 8, int32_t(at.y) / 8, kForestFloor);
    map->clearSquareCaches();
    const float woodRange = enemy->sightingRange();
    const int inWood = spottings();
    std::printf("standing at 300 m, %d looks: spotted %d times in the open (seen from %.0f m), %d in a wood (%.0f m)\n",
                kLooks, inOpen, openRange, inWood, woodRange);
    EXPECT_NEAR(openRange, 765.0f, 0.01f);
    EXPECT_NEAR(woodRange, 555.0f, 0.01f);
    // The same draws for both: every look that makes him out in the wood
    // makes him out in the open; about a quarter of the open's are lost.
    EXPECT_LT(float(inWood), 0.85f * float(inOpen));
    EXPECT_GT(inWood, 0);
}

// The eyes read the battle's light: on a moonless night (the naked eye
// reaches 400 m) an enemy standing 380 m off is spotted far less often than at
// noon, and one 150 m off less often too (the naked eye has only the ambient
// light at any distance).
TEST_F(TeamSpottingTest, AtNightAStandingEnemyIsSpottedFarLessOftenThanAtNoon) {
    place(*enemy, Vec3(200.0f, 60.0f + 380.0f, 0.0f));
    enemy->posture = 0;
    // A new-moon night in January from 23:00; noon comes thirteen hours on.
    battle->sky = std::make_unique<SkyBox>(2000, 1, 6, 0, 23.0f, 0.0f, 50.0f);
    const auto share = [&](uint32_t timeMs) {
        battleEnv().setGameTime(timeMs);
        int spotted = 0;
        battle->seedRandom(9u);
        for (int i = 0; i < 300; ++i)
            if (spotOnce() == SpotResult::Spotted) ++spotted;
        return spotted;
    };
    const int night = share(3600000u), noon = share(13u * 3600000u);
    std::printf("spotted at 380 m in 300 looks: %d at night, %d at noon\n", night, noon);
    EXPECT_GT(noon, 2 * night + 10);
    place(*enemy, Vec3(200.0f, 60.0f + 150.0f, 0.0f));
    const int nearNight = share(3600000u), nearNoon = share(13u * 3600000u);
    std::printf("spotted at 150 m in 300 looks: %d at night, %d at noon\n", nearNight, nearNoon);
    EXPECT_LT(nearNight + 10, nearNoon);
    battle->sky.reset();
}

// The eyes reach only as far as the mission's weather lets them: in a fog of
// 200 m an enemy standing 300 m off is never made out, while on a clear day
// the same looks find him. The enemy's own range is left as in clear weather,
// so that only the weather's reach differs.
TEST_F(TeamSpottingTest, FogHidesAnEnemyBeyondItsVisibilityWhichClearWeatherShows) {
    constexpr int32_t kClearWeather = 0, kThickFog = 12;
    place(*enemy, Vec3(200.0f, 60.0f + 300.0f, 0.0f));
    enemy->posture = 0;
    const auto spottings = [&](int32_t weather) {
        battle->mission.weather = weather;
        int spotted = 0;
        battle->seedRandom(17u);
        for (int i = 0; i < 300; ++i)
            if (spotOnce() == SpotResult::Spotted) ++spotted;
        return spotted;
    };
    const int clear = spottings(kClearWeather), fog = spottings(kThickFog);
    std::printf("standing at 300 m, 300 looks: %d spotted in clear weather, %d in a 200 m fog\n", clear, fog);
    EXPECT_NEAR(spotting->visualRangeForClass(kNakedEyeSightClass, false), 200.0f, 0.01f);
    EXPECT_GT(clear, 30);
    EXPECT_EQ(fog, 0);
    // Within the fog's reach he is found again.
    place(*enemy, Vec3(200.0f, 60.0f + 60.0f, 0.0f));
    EXPECT_GT(spottings(kThickFog), 30);
    battle->mission.weather = kClearWeather;
}

// On a clear night the naked eye sees as far as clear weather's 20 km times
// the light, 400 m on this new-moon night, and not that share of a fixed 3 km
// (60 m). Night sights see as in daylight: through a night sight (class 5) an
// enemy standing 100 m off is made out now and then, while the naked eye
// (class 0, which has only the ambient light at any distance) makes out only
// the one standing 20 m off.
TEST_F(TeamSpottingTest, OnAClearNightTheEyeReachesAsFarAsTheClearWeatherAndTheLightAllow) {
    battle->mission.weather = 0;
    place(*enemy, Vec3(200.0f, 60.0f + 100.0f, 0.0f));
    enemy->posture = 0;
    battle->sky = std::make_unique<SkyBox>(2000, 1, 6, 0, 23.0f, 0.0f, 50.0f);
    battleEnv().setGameTime(3600000u);
    const float light = battleAmbientLight(*battle);
    std::printf("ambient light at night %.4f: naked eye %.0f m, night sights %.0f m; the enemy is seen from %.0f m\n",
                light, spotting->visualRangeForClass(kNakedEyeSightClass, false),
                spotting->visualRangeForClass(5, false), enemy->sightingRange());
    ASSERT_LT(light, 0.03f) << "a fixed 3 km would reach no farther than 90 m";
    EXPECT_NEAR(spotting->visualRangeForClass(kNakedEyeSightClass, false), 20000.0f * light, 0.5f);
    EXPECT_NEAR(spotting->visualRangeForClass(5, false), 20000.0f, 0.01f);
    const auto spottings = [&] {
        int spotted = 0;
        battle->seedRandom(23u);
        for (int i = 0; i < 600; ++i)
            if (spotOnce() == SpotResult::Spotted) ++spotted;
        return spotted;
    };
    const int nakedEye = spottings();
    observer->gear.visionDevice = kNightSightDevice;
    const int nightSight = spottings();
    observer->gear.visionDevice = 0;
    place(*enemy, Vec3(200.0f, 60.0f + 20.0f, 0.0f));
    const int nakedEyeNear = spottings();
    std::printf("standing at 100 m on a clear night, 600 looks: spotted %d times by the naked eye, %d through a "
                "night sight; at 20 m %d times by the naked eye\n",
                nakedEye, nightSight, nakedEyeNear);
    EXPECT_EQ(nakedEye, 0);
    EXPECT_GT(nightSight, 0);
    EXPECT_GT(nakedEyeNear, 0);
    battle->sky.reset();
}

// The pass asks a soldier's range in the open before the ground under him: it
// is never shorter than his range, whatever hides him, and the same in the
// open when he does not fire.
TEST_F(TeamSpottingTest, ASoldiersRangeInTheOpenBoundsHisRangeOnAnyGround) {
    const Vec3 at = enemy->WorldObject::position;
    const auto check = [&](const char* ground) {
        for (uint32_t posture = 0; posture < 3; ++posture)
            for (bool moving : {false, true})
                for (int32_t state : {0, 3}) {
                    enemy->posture = posture;
                    enemy->state = state;
                    enemy->moveQueue.clear();
                    if (moving) enemy->moveQueue.push_back(MovePoint{Vec3(300.0f, 300.0f, 0.0f)});
                    EXPECT_GE(enemy->sightingRangeBound(), enemy->sightingRange())
                        << ground << ", posture " << posture << (moving ? ", moving" : "") << ", state " << state;
                }
    };
    check("open");
    enemy->posture = 0;
    enemy->state = 0;
    enemy->moveQueue.clear();
    EXPECT_EQ(enemy->sightingRangeBound(), enemy->sightingRange()) << "in the open, still and not firing";
    map->fillSquare(int32_t(at.x) / 8, int32_t(at.y) / 8, kForestFloor);
    MapCell& cell = map->cellAt(at);
    MapTree tree(0, *map, 0, int32_t(at.x) + 2, int32_t(at.y) + 2);
    cell.coverObjects[cell.coverObjectCount++] = &tree;
    check("wood");
    EXPECT_LT(enemy->sightingRange(), enemy->sightingRangeBound()) << "the wood hides him";
    cell.coverObjectCount--;
    enemy->posture = 0;
    enemy->state = 0;
    enemy->moveQueue.clear();
}

// The observer record holds one eye for each sight the man looks through
// (Soldier::collectVisionDevices, whose kits are tested with the soldier): his
// kit's device, and on foot his binoculars while his state lets him use them.
TEST_F(TeamSpottingTest, AnObserverLooksThroughEachOfHisSights) {
    int32_t glassesState = -1;
    for (int32_t st = 0; st < 100 && glassesState < 0; ++st)
        if (soldierStateRow(st).has(kStateBinoculars)) glassesState = st;
    ASSERT_GE(glassesState, 0);
    const auto devices = [&] {
        VisionDevices found;
        observer->collectVisionDevices(found);
        return std::vector<uint32_t>(found.begin(), found.end());
    };
    EXPECT_EQ(devices(), (std::vector<uint32_t>{70})) << "unarmed and without a device: his own eyes";
    observer->gear.visionDevice = kNightSightDevice;
    observer->gear.equipmentFlags[0] = 1;
    observer->state = glassesState;
    const std::vector<uint32_t> expected{71, kNightSightDevice};
    ASSERT_EQ(devices(), expected);
    // The observer record carries one eye a device, in that order.
    std::vector<ObserverRecord> obs = observers();
    ASSERT_EQ(obs.front().eyeCount, uint32_t(expected.size()));
    uint32_t i = 0;
    for (uint32_t d : expected) {
        const ObserverEye& eye = obs.front().eyes[i++];
        const ObserverEye want = observerEye(d, observer->level, SightingConditions{battleAmbientLight(*battle), 60.0f});
        EXPECT_EQ(eye.sightClass, want.sightClass) << d;
        EXPECT_EQ(eye.knownRangeFactor, want.knownRangeFactor) << d;
        EXPECT_EQ(eye.halfWidth, want.halfWidth) << d;
    }
    EXPECT_EQ(observerEye(kNightSightDevice, observer->level, SightingConditions{}).sightClass, 5u);
    observer->gear = SoldierGear{};
    observer->state = 0;
}

}  // namespace
