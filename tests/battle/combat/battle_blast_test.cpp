// The battle's blast pass: trees fall by the blast they take and leave the
// records a replay needs; in the village a bomb bursting beside a tank wears
// its running gear through the vehicle's own blast damage, a mine under a
// tank knocks it out and leaves it unable to move, and a big charge fells the
// tree beside it and hurts the man standing in the open there.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "battle/battle_test_support.h"
#include "battle/combat/battle_blast.h"
#include "battle/combat/battle_combat_worlds.h"
#include "battle/end/casualty_markers.h"
#include "battle/forces/battle_force_maker.h"
#include "engine/engine_test_clock.h"
#include "map/battle_map.h"
#include "map/obstacles/map_trees.h"
#include "map/terrain/terrain_types.h"
#include "soldiers/figure/figure_tables.h"
#include "soldiers/soldier.h"
#include "structures/building.h"
#include "structures/fieldworks/minefield.h"
#include "units/tables/team_types.h"
#include "units/team/team.h"
#include "units/unit.h"
#include "vehicles/vehicle.h"
#include "weapons/blast/blast_pressure.h"
#include "weapons/blast/explosion.h"

namespace {

using battletest::openGroundAround;
constexpr battletest::OpenGround kBlastGround = battletest::OpenGround::Dry;

// ---- Trees, without a battle ----

// A standing tree of the first kind, its foot at the point, 6 m of trunk.
std::unique_ptr<MapTree> standingTreeAt(const Vec3& at) {
    auto tree = std::make_unique<MapTree>();
    tree->kind = resolveTreeKind(0);
    tree->position = at;
    tree->trunkHeight = 6.0f;
    return tree;
}

// Sets just the place and the charge's mass; the other fields keep the values the constructor
// gives them. The tree tests hand this straight to blastTrees, with no detonation and no battle.
Explosion chargeAt(const Vec3& at, float kg) {
    Explosion e;
    e.position = at;
    e.chargeMass = kg;
    return e;
}

// Share of a full fall per unit of blast: the reciprocal of the kind's toughness, so a toughness
// of 4 lets a blast amount of 2 move the tree by 0.5. The toughness must not be zero.
float treeFallRate(const MapTree& tree) { return 1.0f / treeKindTable[resolveTreeKind(tree.kind)].toughness; }

TEST(BattleBlastTrees, ABlastThatFellsATreeInOneStepLeavesItsTileAndTwoRecords) {
    auto treeOwned = standingTreeAt(Vec3(100.4f, 50.7f, 0.0f));
    MapTree& tree = *treeOwned;
    const Explosion e = chargeAt(Vec3(101.0f, 50.7f, 0.4f), 5.0f);
    // The distance is 0.6 m because 101.0 - 100.4 = 0.6 along x, y is equal, and the charge's
    // height of 0.4 m lies on the 6 m trunk. Below 1.0 the tree would stop part way down, and the
    // checks on the tile and the records would fail for a reason of their own.
    ASSERT_GE(treeBlastAmount(5.0f, 0.6f) * treeFallRate(tree), 1.0f) << "the charge is big enough to fell it";
    // The caller keeps this set between blasts. It is how the pass knows that a tree already has
    // its turn-start record, so the same set must go into later calls of the same turn.
    std::set<std::pair<float, float>> recorded;
    const TreeBlastResult r = blastTrees({&tree}, e, true, true, recorded);
    EXPECT_FLOAT_EQ(tree.fallFraction, 1.0f);
    ASSERT_EQ(r.felledTiles.size(), 1u);
    // The y of 50.7 tells truncation from rounding: truncated it gives 50, rounded it would give
    // 51.
    EXPECT_EQ(r.felledTiles[0], std::make_pair(100, 50)) << "the tile under the trunk point, truncated";
    // The order counts: the record of the current fall comes first, the turn-start one second.
    ASSERT_EQ(r.posts.size(), 2u);
    EXPECT_FLOAT_EQ(r.posts[0].fall, 1.0f);
    EXPECT_FALSE(r.posts[0].atTurnStart);
    EXPECT_FLOAT_EQ(r.posts[1].fall, 0.0f) << "the turn's replay finds it standing";
    EXPECT_TRUE(r.posts[1].atTurnStart);

    // Down already: nothing changes and nothing is posted.
    const TreeBlastResult again = blastTrees({&tree}, e, true, true, recorded);
    EXPECT_TRUE(again.posts.empty());
    EXPECT_TRUE(again.felledTiles.empty());
}

// Two blasts from the same spot share one set of recorded trees. The first posts both kinds of
// record, the second finds the tree in the set and posts its new fall alone.
TEST(BattleBlastTrees, ASecondBlastInTheTurnPostsOnlyTheCurrentFall) {
    auto treeOwned = standingTreeAt(Vec3(20.0f, 20.0f, 0.0f));
    MapTree& tree = *treeOwned;
    // A small charge at a distance where each blast moves the fall a few steps.
    const float kg = 0.5f;
    // Walks outward in quarter metres until one blast moves the tree by 0.3 or less. Two such
    // blasts then add up to 0.6 at most, so the second still finds a standing tree to move.
    float d = 1.0f;
    while (treeBlastAmount(kg, d) * treeFallRate(tree) > 0.3f) d += 0.25f;
    // The lower bound guards against a last step that overshoots to where the blast hardly moves
    // the tree, which would leave the comparisons below nothing to measure.
    ASSERT_GT(treeBlastAmount(kg, d) * treeFallRate(tree), 0.05f);
    // At 1 m up, the charge is level with a point on the trunk, so its distance to the tree is
    // exactly the d found above.
    const Explosion e = chargeAt(Vec3(20.0f + d, 20.0f, 1.0f), kg);
    std::set<std::pair<float, float>> recorded;
    const TreeBlastResult first = blastTrees({&tree}, e, true, true, recorded);
    EXPECT_EQ(first.posts.size(), 2u);
    // Copied now because blastTrees changes the tree in place, and the second blast must be seen
    // to add to this value.
    const float between = tree.fallFraction;
    EXPECT_GT(between, 0.0f);
    EXPECT_LT(between, 1.0f);
    const TreeBlastResult second = blastTrees({&tree}, e, true, true, recorded);
    ASSERT_EQ(second.posts.size(), 1u);
    EXPECT_FALSE(second.posts[0].atTurnStart);
    EXPECT_FLOAT_EQ(second.posts[0].fall, tree.fallFraction);
    EXPECT_GT(tree.fallFraction, between);
}

// Runs the four combinations of the two flags. The first flag gates both records; the second adds
// the turn-start record only where the first allows posting, hence 2, 1, 0 and 0.
TEST(BattleBlastTrees, RecordsFollowThePostingRuleAndThePlayMode) {
    struct Case {
        bool mayPost, turnStartRecords;
        size_t posts;
    } cases[] = {{true, true, 2}, {true, false, 1}, {false, true, 0}, {false, false, 0}};
    for (const Case& c : cases) {
        auto treeOwned = standingTreeAt(Vec3(10.0f, 10.0f, 0.0f));
        MapTree& tree = *treeOwned;
        // The tree and the set are new in each round. A set kept from the first case would hold
        // this position already and suppress the turn-start record.
        std::set<std::pair<float, float>> recorded;
        const TreeBlastResult r = blastTrees({&tree}, chargeAt(Vec3(10.5f, 10.0f, 0.4f), 5.0f), c.mayPost,
                                             c.turnStartRecords, recorded);
        EXPECT_EQ(r.posts.size(), c.posts) << c.mayPost << " " << c.turnStartRecords;
        EXPECT_FLOAT_EQ(tree.fallFraction, 1.0f) << "the tree falls whatever is recorded";
    }
}

TEST(BattleBlastTrees, ATreeJustBeyondTheReachOfTheBlastIsLeftStanding) {
    const float kg = 2.0f;
    // The distance at which this charge's pressure has dropped to 0.2, taken as the limit of the
    // pass. The trees stand half a metre to either side of it, so a shift of the limit by more
    // than that fails one of the checks.
    const float reach = blastDistanceForPressure(kg, 0.2f);
    auto beyondOwned = standingTreeAt(Vec3(reach + 0.5f, 0.0f, 0.0f));
    MapTree& beyond = *beyondOwned;
    auto withinOwned = standingTreeAt(Vec3(reach - 0.5f, 0.0f, 0.0f));
    MapTree& within = *withinOwned;
    std::set<std::pair<float, float>> recorded;
    const TreeBlastResult r = blastTrees({&beyond, &within}, chargeAt(Vec3(0.0f, 0.0f, 0.4f), kg), true, true,
                                         recorded);
    EXPECT_FLOAT_EQ(beyond.fallFraction, 0.0f);
    EXPECT_GT(within.fallFraction, 0.0f) << "the pass does reach a tree just inside";
    // Counts the trees whose fall changed, not the trees handed in: two went in and one moved.
    EXPECT_EQ(r.treesMoved, 1u);
}

TEST(BattleBlastTrees, ATrunkIsStruckAtTheHeightNearestTheCharge) {
    // A charge high above a tree meets its trunk top, not its foot.
    auto treeOwned = standingTreeAt(Vec3(0.0f, 0.0f, 0.0f));
    MapTree& tree = *treeOwned;
    const float kg = 1.0f;
    // The charge is level with the top of the 6 m trunk and 1 m to the side, so the nearest point
    // is 1 m away. Measured to the foot it would be about 6.1 m, the root of 1 + 36, and the fall
    // would be far smaller.
    const Explosion high = chargeAt(Vec3(1.0f, 0.0f, 6.0f), kg);
    std::set<std::pair<float, float>> recorded;
    blastTrees({&tree}, high, false, false, recorded);
    // The expected fall is capped at 1, since a strong blast can yield more than a whole fall.
    // Both flags were false above, so this also shows that the fall does not depend on posting.
    EXPECT_NEAR(tree.fallFraction, std::min(1.0f, treeBlastAmount(kg, 1.0f) * treeFallRate(tree)), 1e-5f);
}

// ---- In the village ----
// (the fallen leave markers that rise over them, fade in, stay and expire)

constexpr uint32_t kBlastSeed = 11;
constexpr uint32_t kBlastTankRow = 1;  // a medium tank
constexpr uint32_t kBlastAtFieldType = 2;
// A light mortar bomb: its filler and its body.
constexpr float kMortarChargeKg = 0.7f, kMortarCasingKg = 3.5f;

class BattleBlastVillage : public battletest::RiflemanBattleFixture {
protected:
    // Makes the battle that the village tests run in, or returns null when the village cannot be
    // started, on which each test skips. Environment and test clock are set to the same time
    // before the battle is made.
    Battle* village() {
        env.setGameTime(1000);
        clock.gameTime = 1000;
        Battle& b = make(kStartPlaceholderRow);
        if (!startVillage(b)) return nullptr;
        // Seeded after the village has started, so the draws that follow begin from the same state
        // however many the start itself used.
        b.seedRandom(kBlastSeed);
        b.phase = kContinuousRow;
        return &b;
    }

    // Finds the first open spot on a 16 m grid, row by row, at least 60 m from the map's edges. On
    // a map 200 m long the tries along that side are 60, 76, 92, 108 and 124. A side of 120 m or
    // less gives no tries and the result is false. The point is overwritten at each try, so it
    // means something only when the result is true.
    static bool openGround(const Battle& b, int32_t reach, Vec3& at) {
        const float sizeX = float(b.map->tileRowLength), sizeY = float(b.map->tileRows);
        for (float cy = 60.0f; cy < sizeY - 60.0f; cy += 16.0f)
            for (float cx = 60.0f; cx < sizeX - 60.0f; cx += 16.0f) {
                at = Vec3(cx, cy, 0.0f);
                if (!openGroundAround(b, at, reach, kBlastGround)) continue;
                // The search runs with a height of zero; only the accepted spot gets the height of
                // its ground.
                at.z = b.map->groundHeightAt(at.x, at.y);
                return true;
            }
        return false;
    }

    // Makes a tank of side 1 and places it at the point. The result is null when the maker yields
    // no vehicle, so callers check it before use.
    Vehicle* tankAt(Battle& b, const Vec3& at) {
        UnitSpec spec;
        spec.side = 1;
        spec.force = 1;
        spec.quality[0] = 3;
        Vehicle* tank = b.forceMaker->makeVehicle(kBlastTankRow, 0, 3, 3, false, spec, 3);
        if (tank) tank->placeAt(at, false, 0.0f);
        return tank;
    }

    Team* teamAt(Battle& b, uint32_t side, const Vec3& at, int32_t number) {
        return battletest::placeRifleTeam(b, battletest::rifleTeamSpec(side), number, at);
    }

    enginetest::TestClock clock;
};

TEST_F(BattleBlastVillage, ABombBurstingBesideATankWearsItsRunningGear) {
    Battle* b = village();
    if (!b) GTEST_SKIP() << "no village map in the data";
    Vec3 at;
    ASSERT_TRUE(openGround(*b, 8, at));
    Vehicle* tank = tankAt(*b, at);
    ASSERT_NE(tank, nullptr);
    // Kept for comparison, since the test asks only that the blast lowers the factor, not by how
    // much.
    const float before = tank->speedFactor;
    // Beside the hull, half a metre off its side.
    Vec3 burst = tank->WorldObject::position + Vec3(0.0f, 0.5f * tank->type->width + 0.5f, 0.0f);
    // The height is taken under the burst, not under the tank, so that on sloping ground the bomb
    // still goes off at the surface.
    burst.z = b->map->groundHeightAt(burst.x, burst.y);
    Explosion e;
    // The last two arguments are the casing's mass and then the charge's. Both are floats, so
    // swapping them would compile and give a bomb of 3.5 kg filler.
    detonate(e, burst, true, false, ExplosionKind::Choose, nullptr, 2, 0, nullptr, kMortarCasingKg, kMortarChargeKg);
    std::printf("speed factor %.3f -> %.3f, condition %u\n", before, tank->speedFactor, tank->condition);
    EXPECT_LT(tank->speedFactor, before) << "the blast reached the tank's running gear";
    EXPECT_EQ(tank->condition, 0u) << "a light bomb does not knock a medium tank out";
}

TEST_F(BattleBlastVillage, AMineUnderATankKnocksItOutAndLeavesItUnableToMove) {
    Battle* b = village();
    if (!b) GTEST_SKIP() << "no village map in the data";
    Vec3 at;
    ASSERT_TRUE(openGround(*b, 8, at));
    // The field belongs to side 0 and the tank to side 1, so the mine is an enemy one to the tank.
    FieldWorkTag owner;
    owner.side = 0;
    Minefield* field = b->forceMaker->makeMinefield(kBlastAtFieldType, owner, at.x, at.y);
    ASSERT_NE(field, nullptr);
    Vehicle* tank = tankAt(*b, at);
    ASSERT_NE(tank, nullptr);
    // Shows that the tank could move beforehand, so the status of 2 further down is the mine's
    // doing.
    ASSERT_EQ(tank->mobilityStatus(), 0u);
    // An anti-tank mine goes off under it.
    field->detonateMine(1, tank->WorldObject::position, tank->side(), false, tank);
    std::printf("speed factor %.3f, condition %u, mobility %u\n", tank->speedFactor, tank->condition,
                tank->mobilityStatus());
    EXPECT_EQ(tank->speedFactor, 0.0f) << "its running gear is broken";
    EXPECT_EQ(tank->mobilityStatus(), 2u);
    EXPECT_NE(tank->condition, 0u) << "a charge at its belly knocks it out";
}

TEST_F(BattleBlastVillage, ABigChargeFellsTheTreeBesideItAndHurtsTheManInTheOpen) {
    Battle* b = village();
    if (!b) GTEST_SKIP() << "no village map in the data";
    MapTree* tree = nullptr;
    // Takes the first tree that still stands, has open ground around it and is of a kind with a
    // toughness above zero. One already falling would not show that this charge felled it.
    for (const auto& t : b->map->trees)
        if (t && t->fallFraction == 0.0f && openGroundAround(*b, t->position, 3, kBlastGround) &&
            treeKindTable[resolveTreeKind(t->kind)].toughness > 0.0f) {
            tree = t.get();
            break;
        }
    if (!tree) GTEST_SKIP() << "no tree in the open";
    const Vec3 foot = tree->position;
    Team* men = teamAt(*b, 1, foot + Vec3(2.0f, 0.0f, 0.0f), 5);
    ASSERT_NE(men, nullptr);
    // The men are all put on one point, 2 m from the trunk. The charge goes off 1 m from the trunk
    // on the same line, so tree and men are each about 1 m from it.
    for (Soldier* s : men->soldiers) {
        s->WorldObject::position = foot + Vec3(2.0f, 0.0f, 0.0f);
        s->WorldObject::position.z = b->map->groundHeightAt(foot.x + 2.0f, foot.y);
    }
    Vec3 burst = foot + Vec3(1.0f, 0.0f, 0.0f);
    burst.z = b->map->groundHeightAt(burst.x, burst.y);
    Explosion e;
    detonate(e, burst, true, false, ExplosionKind::Choose, nullptr, 2, 0, nullptr, 8.0f, 8.0f);
    EXPECT_FLOAT_EQ(tree->fallFraction, 1.0f);
    const Vec3 p(foot.x, foot.y, 0.0f);
    // Felling also changes the map: the tile under the tree's foot takes the felled-tree terrain.
    EXPECT_EQ(b->map->terrainAt(int32_t(std::floor(p.x)), int32_t(std::floor(p.y))), kFelledTreeTerrain);
    uint32_t hurt = 0;
    for (const Soldier* s : men->soldiers)
        if (s->woundLevel > 0 || !s->isInAction()) ++hurt;
    EXPECT_EQ(hurt, men->soldiers.size()) << "8 kg a metre off leaves nobody standing unhurt";
}

TEST_F(BattleBlastVillage, TheFallenOfTheViewingSideLeaveMarkersThatFadeInStayAndExpire) {
    Battle* b = village();
    if (!b) GTEST_SKIP() << "no village map in the data";
    Vec3 at;
    ASSERT_TRUE(openGround(*b, 8, at));
    Team* own = teamAt(*b, 0, at, 5);
    Team* enemy = teamAt(*b, 1, at + Vec3(0.0f, 3.0f, 0.0f), 6);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(enemy, nullptr);
    // The two teams stand 3 m apart and the charge goes off midway, so both are 1.5 m from it and
    // differ only in side.
    for (Soldier* s : enemy->soldiers) s->WorldObject::position = at + Vec3(0.0f, 3.0f, 0.0f);
    for (Soldier* s : own->soldiers) s->WorldObject::position = at;
    ASSERT_TRUE(b->casualtyMarkers.empty());
    // The game time is not advanced before the detonation, so this is also the time at which the
    // losses are stamped and the markers' ages begin.
    const uint32_t born = env.gameTime();
    Explosion e;
    detonate(e, at + Vec3(0.0f, 1.5f, 0.0f), true, false, ExplosionKind::Choose, nullptr, 2, 0, nullptr, 10.0f, 10.0f);
    size_t fallenOwn = 0, fallenEnemy = 0;
    for (const Soldier* s : own->soldiers) fallenOwn += s->isInAction() ? 0 : 1;
    for (const Soldier* s : enemy->soldiers) fallenEnemy += s->isInAction() ? 0 : 1;
    std::printf("fallen: %zu own, %zu enemy; %zu markers\n", fallenOwn, fallenEnemy, b->casualtyMarkers.size());
    ASSERT_GT(fallenOwn, 0u);
    // Needed for the marker count below to prove something: with no enemy fallen, it would match
    // even if both sides were given markers.
    ASSERT_GT(fallenEnemy, 0u);
    EXPECT_EQ(b->casualtyMarkers.size(), fallenOwn) << "only the men the viewing side sees get a marker";
    EXPECT_EQ(enemy->lastCasualtyTime, born) << "an unseen loss still stamps its unit";
    EXPECT_EQ(own->lastCasualtyTime, born);

    CasualtyMarker& m = *b->casualtyMarkers.front();
    ASSERT_NE(m.soldier, nullptr);
    EXPECT_EQ(m.cause, 0u);
    EXPECT_EQ(m.pictureName, "goaway casualty");
    EXPECT_FLOAT_EQ(m.halfWidth, 0.6f);
    EXPECT_NEAR(m.heightAboveGround, 0.6f, 0.05f) << "a man on the ground: half the marker's size above it";
    // The expected life of a marker in ms after its making: invisible up to 1600, full by 3800,
    // gone at 9000. The middle of the rise is (2700 - 1600) / (3800 - 1600) = 0.5. At exactly 9000
    // it is faded out but not yet expired; one ms later it is.
    struct Step {
        uint32_t age;
        float fade;
        bool expired;
    } steps[] = {{1600, 0.0f, false}, {2700, 0.5f, false}, {3800, 1.0f, false},
                 {6800, 1.0f, false}, {9000, 0.0f, false}, {9001, 0.0f, true}};
    for (const Step& st : steps) {
        // The time is passed in directly, so the marker ages while the battle's own clock stands
        // still.
        m.update(born + st.age, b->map);
        EXPECT_NEAR(m.fade, st.fade, 1e-4f) << st.age;
        EXPECT_EQ(m.finished != 0, st.expired) << st.age;
        EXPECT_EQ(m.drawnAlpha(1.0f) > 0.0f, st.fade > 0.0f);
    }
    // It follows its man at the height it took.
    m.finished = 0;
    // The last step of the table left the marker finished, hence the reset before this. The man is
    // moved sideways only and his height is left as it was, so the marker's new height has to come
    // from the map.
    m.soldier->WorldObject::position = m.soldier->WorldObject::position + Vec3(4.0f, -3.0f, 0.0f);
    m.update(born + 3000, b->map);
    const Vec3& p = m.soldier->WorldObject::position;
    EXPECT_FLOAT_EQ(m.position.x, p.x);
    EXPECT_FLOAT_EQ(m.position.y, p.y);
    EXPECT_NEAR(m.position.z, b->map->groundHeightAt(p.x, p.y) + m.heightAboveGround, 1e-3f);
    // A clock set back before its making expires it.
    m.update(born - 1, b->map);
    // The flag was cleared above and an age of 3000 is well within the marker's life, so it is
    // this last update that sets it.
    EXPECT_NE(m.finished, 0);
}

TEST_F(BattleBlastVillage, AHouseBetweenShieldsTheMenBehindItWhileThoseInTheOpenAreHurt) {
    Battle* b = village();
    if (!b) GTEST_SKIP() << "no village map in the data";
    // A house with open ground on both sides along x.
    const Building* house = nullptr;
    Vec3 nearSide, farSide;
    for (const Building* candidate : b->standingBuildings) {
        // Probes outward from the centre of the footprint in quarter metres, both ways along x,
        // until a point is no longer in the building. This finds the real walls on that line
        // rather than the edges of the box.
        const Vec3 c = candidate->footprintBox.centre();
        float east = 0.0f, west = 0.0f;
        while (east < 40.0f && candidate->containsPoint(c.x + east, c.y)) east += 0.25f;
        while (west < 40.0f && candidate->containsPoint(c.x - west, c.y)) west += 0.25f;
        // Reaching 40 m means no wall was found on that side, so the building is passed over.
        if (east >= 40.0f || west >= 40.0f) continue;
        // With a centre at x = 100 and walls 5 m to either side, the burst is at 92 and the
        // sheltered men at 106, 14 m apart. The men in the open then stand at 92 - 14 = 78,
        // equally far from the burst.
        nearSide = Vec3(c.x - west - 3.0f, c.y, 0.0f);
        farSide = Vec3(c.x + east + 1.0f, c.y, 0.0f);
        if (!openGroundAround(*b, nearSide, 1, kBlastGround) || !openGroundAround(*b, farSide, 1, kBlastGround))
            continue;
        if (!openGroundAround(*b, nearSide - (farSide - nearSide), 1, kBlastGround)) continue;
        house = candidate;
        break;
    }
    if (!house) GTEST_SKIP() << "no house standing in the open";
    const Vec3 openSide = nearSide - (farSide - nearSide);  // as far off, nothing between
    Team* behind = teamAt(*b, 1, farSide, 5);
    Team* open = teamAt(*b, 1, openSide, 6);
    ASSERT_NE(behind, nullptr);
    ASSERT_NE(open, nullptr);
    // Lines the men up along y, 0.4 m apart, starting 0.6 m to one side: four men stand at -0.6,
    // -0.2, 0.2 and 0.6. Each gets the height of his own ground.
    const auto standAt = [&](Team& t, const Vec3& at) {
        for (size_t k = 0; k < t.soldiers.size(); ++k) {
            Vec3 p = at + Vec3(0.0f, float(k) * 0.4f - 0.6f, 0.0f);
            p.z = b->map->groundHeightAt(p.x, p.y);
            t.soldiers[k]->WorldObject::position = p;
        }
    };
    standAt(*behind, farSide);
    standAt(*open, openSide);
    Vec3 burst = nearSide;
    burst.z = b->map->groundHeightAt(burst.x, burst.y);
    uint32_t hurtBehind = 0, hurtOpen = 0;
    // A few bombs, so that the open side's luck does not decide.
    for (int i = 0; i < 4; ++i) {
        Explosion e;
        // Three times the light bomb: 10.5 kg of casing and 2.1 kg of charge, with a new Explosion
        // for each of the four.
        detonate(e, burst, true, false, ExplosionKind::Choose, nullptr, 2, 0, nullptr, 3.0f * kMortarCasingKg,
                 3.0f * kMortarChargeKg);
    }
    // Counted once after the last bomb, so a man hit several times counts as one.
    for (const Soldier* s : behind->soldiers) hurtBehind += (s->woundLevel > 0 || !s->isInAction()) ? 1 : 0;
    for (const Soldier* s : open->soldiers) hurtOpen += (s->woundLevel > 0 || !s->isInAction()) ? 1 : 0;
    std::printf("%.1f m off: %u of %zu hurt behind the house, %u of %zu in the open\n",
                (farSide - nearSide).length(), hurtBehind, behind->soldiers.size(), hurtOpen, open->soldiers.size());
    // The control for the check after it: if nobody in the open were hurt, unhurt men behind the
    // house would prove nothing about its walls.
    EXPECT_GT(hurtOpen, 0u);
    EXPECT_EQ(hurtBehind, 0u) << "the house's walls stand between";
}

}  // namespace
