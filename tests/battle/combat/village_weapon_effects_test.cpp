// What the weapons do to the village itself: a rifle ball through a hedge
// goes on slowed and a wall stops it (a gun's solid shot goes through),
// because the round asks the battle's obstacle pieces on its step; a grenade
// thrown into a house goes off inside it; a mortar bomb digs its crater into
// the map, posts the crater and its explosion to the journals, and wounds
// standing men around it more often than men lying at the same distance.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "battle/battle_test_support.h"
#include "battle/combat/battle_combat_worlds.h"
#include "engine/world/view_state.h"
#include "map/battle_map.h"
#include "map/obstacles/linear_obstacle.h"
#include "map/tiles/map_edits.h"
#include "soldiers/soldier.h"
#include "structures/building.h"
#include "support/explosion_journal.h"
#include "support/test_soldier.h"
#include "weapons/ammunition_table.h"
#include "weapons/blast/explosion.h"
#include "weapons/grenades/thrown_grenade.h"
#include "weapons/items/grenade.h"
#include "weapons/projectile.h"
#include "weapons/weapon_random.h"

namespace {

using battletest::OpenGround;
using battletest::openGroundAround;

// Fires rounds, grenades and bombs in a seeded village and checks what they do to hedges, walls, a
// house, the ground and men. The fixture points the shared engine clock at the battle's
// environment, and frames() moves game time on and steps the projectiles together. The hedge and
// wall test instead sets each round just before a piece and steps it once by hand, reading the hit
// it records. Soldiers belong to the test bodies while the battle holds bare pointers to them, so
// its list is emptied before the battle is torn down.
constexpr uint32_t kVillageEffectsSeed = 23;
// Serves both as the game delta and as the amount game time advances per frame, so the two agree.
constexpr uint32_t kVillageEffectsFrameMs = 20;
constexpr uint32_t kRifleBall = 3;     // 7.92 mm ball
constexpr uint32_t kMortarBomb = 40;   // 81 mm bomb
constexpr float kBallSpeed = 760.0f;

// Takes the point by value and replaces its height alone; the caller's point is untouched.
Vec3 onGround(const Battle& b, Vec3 p) {
    p.z = b.map->groundHeightAt(p.x, p.y);
    return p;
}

// The map's journal a test listens to for the crater (the explosion record
// goes to the shared explosion journal).
struct ListeningMapJournal : MapEditJournal {
    // Position and diameter of each crater, in the order posted, so back() is the latest.
    std::vector<std::pair<Vec3, float>> craters;
    bool recordsEdits() const override { return true; }
    bool writesRestores() const override { return false; }
    void postTileTerrain(int32_t, int32_t, uint32_t) override {}
    void postTileRestore(const TileRestore&) override {}
    void postCrater(const Vec3& at, float diameter) override { craters.emplace_back(at, diameter); }
};

class VillageWeaponEffects : public battletest::RiflemanBattleFixture {
protected:
    void SetUp() override {
        // Saved before anything can return early: TearDown runs even when SetUp skips, and would
        // otherwise put an empty clock in place.
        savedClock = engineClock;
        RiflemanBattleFixture::SetUp();
        // A skip in the base SetUp returns from that function only, so it has to be asked for
        // here.
        if (IsSkipped()) return;
        engineClock = {[] { return battleEnv().gameTime(); }, [] { return battleEnv().gameDeltaMs(); },
                       [] { return battleEnv().wallClock(); }, [] { return battleEnv().frameDeltaMs(); }};
    }
    void TearDown() override {
        // By now the soldiers owned by the test body are destroyed, and the list may still point
        // at them. It is cleared without touching them, before the base class takes the battle
        // down.
        if (battle) battle->primarySoldiers.clear();
        RiflemanBattleFixture::TearDown();
        engineClock = savedClock;
    }
    Battle* village() {
        Battle* b = startSeededVillage(kVillageEffectsSeed);
        if (b) {
            env.setGameDelta(kVillageEffectsFrameMs);
            // A fixed seed makes the weapon draws, and so the counts of hits and wounds, start
            // alike in each test.
            seedWeaponRandom(kVillageEffectsSeed);
        }
        return b;
    }
    void frames(Battle& b, int n) {
        for (int i = 0; i < n; ++i) {
            // Time moves before the step, so the projectiles are stepped at the new time. Twenty
            // frames make 400 ms.
            env.setGameTime(env.gameTime() + kVillageEffectsFrameMs);
            b.projectileStep();
        }
    }

    // What a rifle ball's 5 ms steps across the middle of straight pieces of
    // the kinds make of it: passes, stops and ricochets on the piece, and the
    // largest speed a passing ball keeps (as a share of its speed).
    struct PieceShots {
        // Shots that meet nothing on the piece are in shots but in none of the three outcomes, so
        // those need not add up to it.
        int pieces = 0, shots = 0, passed = 0, stopped = 0, glanced = 0;
        // The starting values give way to the first passing ball. With no pass they stay 0 and 1,
        // and a test for "slowed" would hold by itself, which is why the tests check the count of
        // passes too.
        float mostKept = 0.0f, leastKept = 1.0f;
    };
    PieceShots shootAcrossPieces(Battle& b, bool (*kindWanted)(const LinearObstacle&), uint32_t type = kRifleBall,
                                  float speed = kBallSpeed) {
        PieceShots out;
        if (b.combatWorlds) b.combatWorlds->hitScene.followMap();
        for (const std::unique_ptr<LinearObstacle>& piece : b.map->obstacles) {
            // Pieces are counted after the size checks below, so unsuitable ones do not use up the
            // six. At twelve shots each, that is at most 72 shots.
            if (out.pieces >= 6) break;
            if (!piece || piece->destroyed || !kindWanted(*piece)) continue;
            const OrientedBox& box = piece->box;
            // The box's axes lie as its points fell: the one nearest the
            // vertical is the height, the longer of the others the run.
            const float lengths[3] = {box.lengthX, box.lengthY, box.lengthZ};
            int up = 0;
            for (int k = 1; k < 3; ++k)
                if (std::fabs(box.axis(k).z) > std::fabs(box.axis(up).z)) up = k;
            // The two remaining axes in cyclic order: with up at 1, a is 2 and c is 0.
            const int a = (up + 1) % 3, c = (up + 2) % 3;
            const int along = lengths[a] >= lengths[c] ? a : c, acrossAxis = along == a ? c : a;
            const float thickness = lengths[acrossAxis];
            // The limit on thickness also keeps the step's ends outside the piece: half of 1.5 m
            // is 0.75 m, well within the 1.9 m on either side.
            if (lengths[along] < 2.0f || thickness > 1.5f || lengths[up] < 0.5f) continue;
            Vec3 across = box.axis(acrossAxis);
            across.z = 0.0f;
            // Flattening a leaning axis shortens it; this drops those too short to give a
            // direction and guards the division below.
            if (across.length() < 0.5f) continue;
            across = across * (1.0f / across.length());
            // Square across the middle of the piece, halfway up.
            const Vec3 centre = box.centre();
            ++out.pieces;
            for (int shot = 0; shot < 12; ++shot) {
                if (!b.spawnProjectile(type, centre - across * 30.0f, across * speed, nullptr, 0, nullptr, 13, 0.0f, 0.0f))
                    continue;
                // Relies on a successful spawn adding the round at the back of the list. No battle
                // frame runs inside these loops, so the reference stays good until the shot is
                // read.
                Projectile& round = *b.projectiles.back();
                // The 5 ms step that crosses the piece.
                round.previousPosition = centre - across * 1.9f;
                // The ends lie 3.8 m apart, which is what 760 m/s covers in 5 ms. The 30 m start
                // given to the spawn no longer matters.
                round.WorldObject::position = centre + across * 1.9f;
                round.velocity = across * speed;
                // Emptied so that what is read after the step comes from this step.
                round.hit.clear();
                round.step();
                ++out.shots;
                // Measures the hit's distance from the piece's middle plane along the line of
                // flight. For a piece 0.5 m thick, hits within 0.55 m count; something struck
                // farther off is not taken for the piece.
                const bool onPiece = round.hit.kind != ProjectileHit::None &&
                                     std::fabs((round.hit.point - centre).dot(across)) < thickness * 0.5f + 0.3f;
                if (onPiece) {
                    if (round.hit.kind == ProjectileHit::PassedThrough) {
                        ++out.passed;
                        // A ball leaving at 608 m/s of its 760 would have kept 0.8.
                        const float kept = round.passVelocity.length() / speed;
                        out.mostKept = std::max(out.mostKept, kept);
                        out.leastKept = std::min(out.leastKept, kept);
                        EXPECT_GT(round.passVelocity.dot(across), 0.0f) << "it goes on the way it flew";
                    } else if (round.hit.kind == ProjectileHit::Ricochet) {
                        ++out.glanced;
                    } else if (round.hit.kind == ProjectileHit::Stop) {
                        ++out.stopped;
                    }
                }
                round.finished = 1;
            }
        }
        // Marks the rounds finished before a battle frame runs, so none of the test's shots enters
        // that frame as a live one. The frame also moves game time on by 20 ms.
        for (Projectile* p : b.projectiles) p->finished = 1;
        frames(b, 1);
        return out;
    }
    EngineClock savedClock{};
};

TEST_F(VillageWeaponEffects, ARifleBallThroughAHedgeGoesOnSlowedAWallStopsItAndAGunsShotPiercesTheWall) {
    Battle* b = village();
    if (!b) GTEST_SKIP() << "no village";
    const PieceShots hedges = shootAcrossPieces(*b, [](const LinearObstacle& p) { return p.isHedgerow(); });
    std::printf("hedges: %d pieces, %d shots: %d passed (kept %.2f..%.2f of the speed), %d stopped, %d glanced\n",
                hedges.pieces, hedges.shots, hedges.passed, hedges.leastKept, hedges.mostKept, hedges.stopped,
                hedges.glanced);
    ASSERT_GT(hedges.pieces, 0) << "the village has hedges";
    EXPECT_GT(hedges.passed, 0) << "rifle balls go through hedges";
    EXPECT_LT(hedges.mostKept, 0.95f) << "and are slowed by them";
    EXPECT_GT(hedges.leastKept, 0.0f);

    const PieceShots walls = shootAcrossPieces(*b, [](const LinearObstacle& p) { return p.isWall(); });
    std::printf("walls: %d pieces, %d shots: %d passed, %d stopped, %d glanced\n", walls.pieces, walls.shots,
                walls.passed, walls.stopped, walls.glanced);
    // Comes after the hedge checks, so those have been made even where the rest is skipped.
    if (walls.pieces == 0) GTEST_SKIP() << "no wall on the village tall enough to shoot across";
    EXPECT_GT(walls.stopped + walls.glanced, 0) << "the wall is met";
    EXPECT_EQ(walls.passed, 0) << "a rifle ball does not go through a wall";

    // A gun's solid shot pierces what the ball could not, by the same tables.
    uint32_t shotType = 0;
    // Row 0 stands for "none found", so the search starts at 1 and ends at the first row that
    // fits.
    for (uint32_t t = 1; t < kAmmunitionRows && shotType == 0; ++t) {
        if (!ammunitionLaunchable(t)) continue;
        const AmmunitionRow& row = ammunitionTableRow(t);
        if (row.calibreMm >= 57.0f && row.fillerKg <= 0.0f && row.massKg >= 2.5f && row.warhead == 0) shotType = t;
    }
    ASSERT_NE(shotType, 0u) << "a solid shot in the ammunition table";
    // The same choice of pieces as for the ball, with only the round's type and speed changed.
    const PieceShots shot = shootAcrossPieces(*b, [](const LinearObstacle& p) { return p.isWall(); }, shotType, 850.0f);
    std::printf("walls against a %.0f mm solid shot (type %u): %d shots: %d passed (kept %.2f..%.2f), %d stopped, "
                "%d glanced\n",
                ammunitionTableRow(shotType).calibreMm, shotType, shot.shots, shot.passed, shot.leastKept, shot.mostKept,
                shot.stopped, shot.glanced);
    EXPECT_GT(shot.passed, 0) << "a solid shot goes through the wall";
    EXPECT_LT(shot.mostKept, 1.0f);
}

TEST_F(VillageWeaponEffects, AGrenadeThrownIntoAHouseGoesOffInsideIt) {
    Battle* b = village();
    if (!b) GTEST_SKIP() << "no village";
    uint32_t row = 0;
    for (uint32_t r = 1; r < kGrenadeRows && row == 0; ++r)
        if (grenadeTable[r].smoke == 0 && grenadeTable[r].fillerKg > 0.0f && grenadeTable[r].throwDistance >= 25.0f &&
            !grenadeDoesNotDetonate(r))
            row = r;
    ASSERT_NE(row, 0u) << "a hand grenade row";
    // A house with open ground 12 m before one of its walls.
    Building* house = nullptr;
    Vec3 from, target;
    for (Building* candidate : b->standingBuildings) {
        if (candidate->storeyCountValue < 1) continue;
        const Vec3 centre = candidate->WorldObject::position;
        // The middle of the wall between the first two corners; the direction from the centre to
        // it points out of the house.
        const Vec3 front = (candidate->corners[0] + candidate->corners[1]) * 0.5f;
        Vec3 out(front.x - centre.x, front.y - centre.y, 0.0f);
        const float half = out.length();
        // Written as a negation so that a length that is not a number is refused too, before the
        // division.
        if (!(half > 2.0f)) continue;
        out = out * (1.0f / half);
        // The distance to the wall plus 12 m: a wall 5 m from the centre puts the thrower 17 m
        // from it.
        const Vec3 stand = onGround(*b, centre + out * (half + 12.0f));
        if (!openGroundAround(*b, stand, 1, OpenGround::Walkable)) continue;
        house = candidate;
        from = stand;
        target = onGround(*b, centre);
        break;
    }
    ASSERT_NE(house, nullptr) << "a house with open ground before it";
    std::unique_ptr<Soldier> thrower = makeTestSoldier(0, 0);
    thrower->WorldObject::position = from;
    thrower->updateBounds();
    // Replaces the whole list, leaving the thrower as the one man in it.
    b->primarySoldiers = {thrower.get()};
    int insideTheHouse = 0;
    const int throws = 6;
    for (int i = 0; i < throws; ++i) {
        ThrownGrenade* g = b->grenadePool->create();
        g->throwAt(thrower.get(), 0, from + Vec3(0.0f, 0.0f, 1.5f), target, row, false);
        b->thrownGrenades.push_back(g);
        Vec3 last = g->position;
        for (int tick = 0; tick < 600 && !b->thrownGrenades.empty(); ++tick) {
            // Read before the step, because once the grenade goes off it is no longer in the list
            // to ask. The point is thus where it was at the start of its last frame. The 600 ticks
            // allow 12 seconds of flight.
            last = b->thrownGrenades.front()->position;
            frames(*b, 1);
        }
        ASSERT_TRUE(b->thrownGrenades.empty()) << "the grenade went off";
        // Being within the walls seen from above is not enough; the height must also be no more
        // than half a metre under the floor.
        if (house->containsPoint(false, last.x, last.y) && last.z >= house->baseHeight() - 0.5f) ++insideTheHouse;
        std::printf("throw %d: went off at (%.1f, %.1f, %.1f), the house's floor at %.1f\n", i, last.x, last.y, last.z,
                    house->baseHeight());
    }
    EXPECT_EQ(insideTheHouse, throws) << "thrown into the house, it goes off inside it";
}

TEST_F(VillageWeaponEffects, AMortarBombDigsItsCraterPostsItAndWoundsStandingMenMoreThanLyingOnes) {
    Battle* b = village();
    if (!b) GTEST_SKIP() << "no village";
    Vec3 at;
    bool found = false;
    // Both loops test found, so the search stops with the first open point still in at.
    for (float y = 150.0f; y < float(b->map->tileRows) - 150.0f && !found; y += 25.0f)
        for (float x = 150.0f; x < float(b->map->tileRowLength) - 150.0f && !found; x += 25.0f) {
            at = Vec3(x, y, 0.0f);
            found = openGroundAround(*b, at, 16, OpenGround::Walkable);
        }
    ASSERT_TRUE(found) << "open ground on the village";
    at = onGround(*b, at);
    b->phase = kContinuousRow;
    testsupport::ExplosionJournal weapons;
    ListeningMapJournal edits;
    WeaponJournal* savedWeapons = weaponJournal;
    MapEditJournal* savedEdits = mapEditJournal();
    weaponJournal = &weapons;
    setMapEditJournal(&edits);

    // Twelve men on a ring 7 m about the burst, every other one lying.
    std::vector<std::unique_ptr<Soldier>> men;
    for (int i = 0; i < 12; ++i) men.push_back(makeTestSoldier(1, uint32_t(10 + i)));
    // Taken from a man fresh from the maker, to put the men back to it before each burst.
    const int32_t inAction = men[0]->GameEntity::state;
    int standingHit = 0, lyingHit = 0;
    const int bursts = 8;
    for (int burst = 0; burst < bursts; ++burst) {
        // Shifts the bursts over a small grid with 0.3 m steps: burst 5 falls 0.6 m along x and
        // 0.3 m along y.
        const Vec3 point = at + Vec3(float(burst % 3) * 0.3f, float(burst / 3) * 0.3f, 0.0f);
        b->primarySoldiers.clear();
        for (size_t i = 0; i < men.size(); ++i) {
            Soldier& s = *men[i];
            // Men stand 30 degrees apart, and each burst turns the ring by 0.37 of that, about 11
            // degrees, so they are not hit from the same bearings each time.
            const float a = 6.2831853f * (float(i) + 0.37f * float(burst)) / float(men.size());
            s.WorldObject::position = onGround(*b, point + Vec3(std::cos(a) * 7.0f, std::sin(a) * 7.0f, 0.0f));
            s.posture = i % 2 == 0 ? 0u : 2u;
            // Wounds and state are put back so that each burst counts afresh; eight bursts give at
            // most 48 hits for either posture.
            s.woundLevel = kWoundNone;
            s.timeOutOfAction = 0;
            s.fallenFlag = 0;
            s.GameEntity::state = inAction;
            s.updateBounds();
            b->primarySoldiers.push_back(&s);
        }
        const float groundBefore = b->map->groundHeightAt(point.x, point.y);
        const size_t explosionsBefore = weapons.explosions.size(), cratersBefore = edits.craters.size();
        // From 6 m up at 150 m/s the bomb needs about 40 ms to come down, two of the twenty frames
        // run next.
        ASSERT_TRUE(b->spawnProjectile(kMortarBomb, point + Vec3(0.0f, 0.0f, 6.0f), Vec3(0.0f, 0.0f, -150.0f), nullptr,
                                       0, nullptr, 13, 0.0f, 0.0f));
        frames(*b, 20);
        ASSERT_EQ(weapons.explosions.size(), explosionsBefore + 1) << "the burst's explosion record";
        EXPECT_NEAR(weapons.explosions.back().position.x, point.x, 0.5f);
        EXPECT_GT(weapons.explosions.back().craterRadius, 0.0f);
        // The crater is checked on the first burst alone; later ones fall within a metre of it, on
        // ground already dug.
        if (burst == 0) {
            ASSERT_EQ(edits.craters.size(), cratersBefore + 1) << "the map's crater record";
            EXPECT_NEAR(edits.craters.back().first.y, point.y, 0.5f);
            EXPECT_LT(b->map->groundHeightAt(point.x, point.y), groundBefore - 0.05f) << "the crater is dug";
        }
        // The parity matches the postures given above, even for standing. A man both wounded and
        // out of action counts once per burst.
        for (size_t i = 0; i < men.size(); ++i)
            if (men[i]->woundLevel > kWoundNone || !men[i]->isInAction()) ++(i % 2 == 0 ? standingHit : lyingHit);
    }
    weaponJournal = savedWeapons;
    setMapEditJournal(savedEdits);
    b->primarySoldiers.clear();
    std::printf("%d bursts 7 m from six standing and six lying men: %d standing and %d lying wounded\n", bursts,
                standingHit, lyingHit);
    EXPECT_GT(standingHit, 0) << "the burst wounds men 7 m away";
    EXPECT_GT(standingHit, lyingHit) << "lying down shelters a man from the burst";
}

}  // namespace
