// A trench dug on the village map at the end of the deployment hides the men
// in it: sight lines from the open ground around to a man lying on its floor
// meet its parapet, and a watching team's sighting passes make him out far
// less often than a man lying in the open beside the trench.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "battle/battle_test_support.h"
#include "battle/fog/battle_sight_line.h"
#include "battle/fog/team_spotting.h"
#include "battle/forces/battle_force_maker.h"
#include "battle/links/field_works_battle_host.h"
#include "engine/engine_test_clock.h"
#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"
#include "soldiers/figure/figure_tables.h"
#include "soldiers/soldier.h"
#include "structures/building.h"
#include "structures/fieldworks/fortification.h"
#include "structures/fieldworks/trench.h"
#include "units/tables/team_types.h"
#include "units/team/team.h"

namespace {

using battletest::openGroundAround;
constexpr battletest::OpenGround kCoverGround = battletest::OpenGround::Walkable;

constexpr uint32_t kCoverSeed = 3;
constexpr float kCoverWatchRange = 100.0f;
// The man beside the trench lies this far along its line, clear of its ends.
constexpr float kCoverBesideOffset = 16.0f;
constexpr uint32_t kCoverPasses = 200;
constexpr uint32_t kProneClass = 0, kKneelingClass = 1, kStandingEyeClass = 2;

Vec3 coverOnGround(const Battle& b, Vec3 p) {
    p.z = b.map->groundHeightAt(p.x, p.y);
    return p;
}

struct CoverCount {
    uint32_t inTrench = 0, beside = 0;
};

class TrenchCoverVillage : public battletest::RiflemanBattleFixture {
protected:
    Team* team(Battle& b, uint32_t side, const Vec3& at, int32_t number) {
        return battletest::placeRifleTeam(b, battletest::rifleTeamSpec(side), number, at);
    }

    // Open ground wide enough for a trench with a man beside it and watchers
    // on both sides of it.
    static bool trenchGround(const Battle& b, Vec3& at) {
        const float sizeX = float(b.map->tileRowLength), sizeY = float(b.map->tileRows);
        for (float cy = 140.0f; cy < sizeY - 140.0f; cy += 16.0f)
            for (float cx = 140.0f; cx < sizeX - 140.0f; cx += 16.0f) {
                at = Vec3(cx, cy, 0.0f);
                if (!openGroundAround(b, at, 22, kCoverGround)) continue;
                const Vec3 north = at + Vec3(0.0f, kCoverWatchRange, 0.0f);
                const Vec3 south = at - Vec3(0.0f, kCoverWatchRange, 0.0f);
                if (openGroundAround(b, north, 3, kCoverGround) && openGroundAround(b, south, 3, kCoverGround))
                    return true;
            }
        return false;
    }

    enginetest::TestClock clock;
};

TEST_F(TrenchCoverVillage, MenInATrenchAreSeenLessThanMenBesideIt) {
    env.setGameTime(1000);
    clock.gameTime = 1000;
    Battle& b = make(kStartPlaceholderRow);
    if (!startVillage(b)) GTEST_SKIP() << "no village map in the data";
    b.seedRandom(kCoverSeed);
    Vec3 site;
    ASSERT_TRUE(trenchGround(b, site)) << "open ground for a trench on the village map";
    FieldWorkTag owner;
    owner.side = 1;  // the lying man's side dug it
    Fortification* works = b.forceMaker->makeFortification(kFortTrench, owner, site, 0.0f);
    ASSERT_NE(works, nullptr);
    ASSERT_EQ(b.trenches.size(), 1u) << "the battle keeps the trench its fortification made";
    Trench* trench = b.trenches[0];
    stampBattleFortifications(b);
    EXPECT_TRUE(b.fortifications.empty()) << "stamped and gone";
    ASSERT_EQ(b.trenches.size(), 1u) << "the trench stays dug";
    ASSERT_EQ(trench->variant, 0u);
    ASSERT_EQ(trench->quarterTurns, 0u) << "a lone trench runs along x";

    // A man on the trench's floor and one in the open beside it.
    const Vec3 inTrench = coverOnGround(b, trench->WorldObject::position);
    const Vec3 beside = coverOnGround(b, inTrench + Vec3(kCoverBesideOffset, 0.0f, 0.0f));

    // Sight lines from standing eyes on the open ground across the trench
    // (bearings every 10 degrees within 50 of either side of its line).
    std::vector<Vec3> watchers;
    for (int32_t degrees = 40; degrees <= 140; degrees += 10)
        for (float sideSign : {1.0f, -1.0f}) {
            const float a = float(degrees) * 3.14159265f / 180.0f;
            const Vec3 w = inTrench + Vec3(std::cos(a), sideSign * std::sin(a), 0.0f) * kCoverWatchRange;
            if (openGroundAround(b, w, 1, kCoverGround)) watchers.push_back(coverOnGround(b, w));
        }
    ASSERT_GE(watchers.size(), 10u);
    CoverCount prone, kneeling;
    for (const Vec3& w : watchers) {
        prone.inTrench += battleSightLine(b, w, kStandingEyeClass, inTrench, kProneClass, 0) ? 1u : 0u;
        prone.beside += battleSightLine(b, w, kStandingEyeClass, beside, kProneClass, 0) ? 1u : 0u;
        kneeling.inTrench += battleSightLine(b, w, kStandingEyeClass, inTrench, kKneelingClass, 0) ? 1u : 0u;
        kneeling.beside += battleSightLine(b, w, kStandingEyeClass, beside, kKneelingClass, 0) ? 1u : 0u;
    }
    std::printf("sight lines from %zu points 100 m off: lying %u in the trench, %u beside it; kneeling %u, %u\n",
                watchers.size(), prone.inTrench, prone.beside, kneeling.inTrench, kneeling.beside);
    EXPECT_EQ(prone.beside, uint32_t(watchers.size())) << "open ground hides nobody";
    EXPECT_LT(prone.inTrench, prone.beside / 4) << "the parapet hides a man lying on the floor";
    EXPECT_LE(kneeling.inTrench, kneeling.beside);

    // A watching team's sighting passes, seeded, at a man lying in each place.
    Team* watching = team(b, 0, watchers.front(), 9);
    Team* enemy = team(b, 1, inTrench, 7);
    ASSERT_TRUE(watching && enemy);
    b.phase = kContinuousRow;
    Soldier* man = enemy->soldiers.front();
    for (size_t k = 1; k < enemy->soldiers.size(); ++k)
        enemy->soldiers[k]->WorldObject::position = coverOnGround(b, inTrench + Vec3(0.0f, -60.0f - float(k), 0.0f));
    for (Soldier* s : watching->soldiers) {
        s->WorldObject::position = watchers.front();
        s->posture = 0;
    }
    TeamSpotting spotting(b);
    CoverCount spotted;
    for (int place = 0; place < 2; ++place) {
        man->WorldObject::position = place == 0 ? inTrench : beside;
        man->posture = 2;
        std::srand(19);
        for (uint32_t pass = 0; pass < kCoverPasses; ++pass) {
            watching->contacts.clear();
            watching->sightings.clear();
            man->concealment = 0;
            spotting.spot(*watching, false);
            if (watching->contacts.count(man)) ++(place == 0 ? spotted.inTrench : spotted.beside);
        }
    }
    std::printf("sighting passes at a man lying 100 m off: %u of %u made him out in the trench, %u beside it\n",
                spotted.inTrench, kCoverPasses, spotted.beside);
    EXPECT_GT(spotted.beside, 0u) << "a man lying in the open is made out now and then";
    EXPECT_LT(spotted.inTrench, spotted.beside);
}

}  // namespace
