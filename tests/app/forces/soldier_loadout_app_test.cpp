// The village started through the application answers what its soldiers carry
// and how they move with it: a rifle team's soldier types have equipment and a
// rating in the roster, and a rifleman ordered to move walks at the marching
// speed of the walking speed class, played from his rifle's clips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/app_test_support.h"
#include "app/village_app_game.h"
#include "app/core_system.h"
#include "app/frame_step.h"
#include "app/game_app.h"
#include "battle/battle.h"
#include "battle/links/soldier_loadout_links.h"
#include "core/time/clock.h"
#include "map/battle_map.h"
#include "soldiers/animation/animation_sets.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"
#include "units/supply/ammo_tally.h"
#include "units/tables/team_types.h"
#include "units/tables/unit_rating.h"
#include "units/team/team.h"
#include "weapons/ratings/effectiveness.h"
#include "weapons/weapon/weapon.h"

namespace {

constexpr int kLoadoutShotWidth = 640, kLoadoutShotHeight = 480;
constexpr uint32_t kLoadoutFrameMs = 50;
// The movement command that walks, its order kind and speed class.
constexpr int32_t kLoadoutWalkCommand = 3;
constexpr uint32_t kLoadoutWalkOrder = 5;
constexpr uint32_t kLoadoutWalkSpeedClass = 4;
// The rifle's weapon animation set.
constexpr uint32_t kLoadoutRifleSet = 9;

// A soldier whose weapon in hand is a rifle (not crew-served).
bool loadoutIsRifleman(const Soldier& s) {
    return s.primaryWeapon && !s.primaryWeapon->isCrewServed() &&
           weaponAnimationSetRowOf(*s.primaryWeapon) == kLoadoutRifleSet;
}

// The first team of the side on foot, without a heavy weapon, of at least
// three riflemen (its leader may carry a machine pistol).
Team* loadoutRifleTeam(Battle& b, uint32_t side) {
    for (Team* t : b.primaryTeams) {
        if (t->tag.side != side || t->vehicle || t->heavyWeapon() || !t->canAct(true)) continue;
        if (std::count_if(t->soldiers.begin(), t->soldiers.end(),
                          [](const Soldier* s) { return loadoutIsRifleman(*s); }) >= 3)
            return t;
    }
    return nullptr;
}

Soldier* loadoutFirstRifleman(const Team& t) {
    for (Soldier* s : t.soldiers)
        if (loadoutIsRifleman(*s)) return s;
    return nullptr;
}

class AppSoldierLoadouts : public apptest::VillageAppGame {
protected:
    void SetUp() override { makeGame(kLoadoutShotWidth, kLoadoutShotHeight, "brov soldier loadouts"); }
    apptest::TempUserFolder user;
};

TEST_F(AppSoldierLoadouts, ARifleTeamsSoldierTypesHaveEquipmentAndARating) {
    ASSERT_NE(gameApp, nullptr);
    Battle* b = startVillageBattle();
    ASSERT_NE(b, nullptr) << gameApp->files.lastFileError;
    const Team* team = loadoutRifleTeam(*b, gameApp->files.localSide);
    ASSERT_NE(team, nullptr) << "no rifle team in the village";
    std::vector<uint32_t> types;
    teamTypeSoldierTypes(uint32_t(team->teamType), types, false);
    ASSERT_FALSE(types.empty());

    // The ammunition a rifleman's type starts with: at least his rifle's load.
    ASSERT_NE(soldierTypeRatingFacts.equipment, nullptr) << "no soldier type equipment installed";
    const Soldier& rifleman = *loadoutFirstRifleman(*team);
    AmmoTally tally;
    soldierTypeRatingFacts.equipment(rifleman.soldierType, 0, 6, 1944, tally);
    EXPECT_GT(tally.total(), 0) << "soldier type " << rifleman.soldierType << " starts without ammunition";
    EXPECT_GE(tally.count(rifleman.primaryWeapon->defaultAmmunitionType()), rifleman.primaryWeapon->roundsPerLoad());

    // The team type's rating in the roster, and each soldier type's.
    UnitRatingOutputs teamRating;
    teamTypeRating(uint32_t(team->teamType), UnitRatingInputs{}, teamRating);
    EXPECT_GT(teamRating.ratingC, 0.0f);
    ASSERT_NE(soldierTypeRatingFacts.rating, nullptr);
    for (uint32_t type : types) {
        UnitRatingOutputs one;
        soldierTypeRatingFacts.rating(type, UnitRatingInputs{}, {}, one);
        EXPECT_GT(one.ratingC, 0.0f) << "soldier type " << type;
        EXPECT_GT(one.mobility, 0.0f) << "soldier type " << type;
    }
}

// A rifle team rates against men and a little against armour: its riflemen's
// rifles answer the rating with their effectiveness.
TEST_F(AppSoldierLoadouts, ARifleTeamRatesAgainstMenAndArmourInTheBattle) {
    ASSERT_NE(gameApp, nullptr);
    Battle* b = startVillageBattle();
    ASSERT_NE(b, nullptr) << gameApp->files.lastFileError;
    const Team* team = loadoutRifleTeam(*b, gameApp->files.localSide);
    ASSERT_NE(team, nullptr) << "no rifle team in the village";
    const uint32_t teamType = uint32_t(team->teamType);
    UnitRatingOutputs battleRating;
    teamTypeRating(teamType, UnitRatingInputs{}, battleRating);
    EXPECT_GT(battleRating.ratingA, 0.0f);
    EXPECT_GT(battleRating.ratingB, 0.0f);

    // A rifleman's type rates at least what his rifle does against men with
    // the rounds he carries.
    const Soldier& rifleman = *loadoutFirstRifleman(*team);
    const uint32_t rifleRow = rifleman.primaryWeapon->tableRow();
    const RatedAmmunition rounds{{rifleman.primaryWeapon->defaultAmmunitionType(), 100}};
    const EffectivenessFigures rifle = weaponEffectiveness(rifleRow, &rounds, 6, 1944);
    EXPECT_GT(rifle.antiPersonnel, 0.0f) << "weapon row " << rifleRow;
    UnitRatingOutputs one;
    soldierTypeRatingFacts.rating(rifleman.soldierType, UnitRatingInputs{}, {}, one);
    EXPECT_GE(one.ratingB, rifle.antiPersonnel) << "soldier type " << rifleman.soldierType;
    EXPECT_GT(one.ratingA, 0.0f) << "soldier type " << rifleman.soldierType;

}

// Continuous play: the player's rifle team is ordered to walk some 60 m and a
// rifleman's pace is measured in full stride.
TEST_F(AppSoldierLoadouts, ARiflemanOrderedToMoveWalksAtTheWalkingClassSpeed) {
    ASSERT_NE(gameApp, nullptr);
    gameApp->options.playMode = 1;
    gameApp->files.filePath = FilePath(apptest::kVillageScenario);
    gameApp->session.startCommand = 327;
    gameApp->session.startState = 5;
    frameStep();
    Battle* battle = battleInstance;
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    Team* team = loadoutRifleTeam(*battle, gameApp->files.localSide);
    ASSERT_NE(team, nullptr) << "no rifle team in the village";
    // Nobody fires: the walk is measured, not a fight.
    for (Team* t : battle->primaryTeams) {
        t->setHoldFireFlag(true);
        if (t->tag.side == gameApp->files.localSide) continue;
        for (Soldier* s : t->soldiers) {
            s->primaryWeapon = s->secondaryWeapon = s->thirdWeapon = nullptr;
            s->grenades.clear();
        }
    }
    Soldier* walker = loadoutFirstRifleman(*team);
    PickResult pick;
    pick.kind = 2;
    pick.groundHit = 1;
    pick.secondPointValid = 1;
    pick.point = pick.secondPoint = walker->WorldObject::position;
    pick.object = walker;
    gameApp->onPick(pick);
    ASSERT_EQ(gameApp->selectionSet.selection, static_cast<ForceMember*>(team));
    gameApp->handleCommand(kLoadoutWalkCommand);

    // A point some 60 m away, along the set-up zone rather than toward the enemy.
    const Vec3 from = walker->WorldObject::position;
    const Vec3 middle(battle->map->mapWidth * 0.5f, battle->map->mapHeight * 0.5f, 0.0f);
    Vec3 target;
    bool found = false;
    for (int turn = 0; turn < 12 && !found; ++turn) {
        const float a = std::atan2(middle.y - from.y, middle.x - from.x) + 1.5707963f + float(turn) * 0.5f;
        target = Vec3(from.x + std::cos(a) * 60.0f, from.y + std::sin(a) * 60.0f, 0.0f);
        target.z = battle->map->groundHeightAt(target.x, target.y);
        gameApp->lastPick.groundHit = 1;
        gameApp->lastPick.point = target;
        found = gameApp->evaluateMovePick(false) == 1;
    }
    ASSERT_TRUE(found) << "no ground to walk to";
    pick.object = nullptr;
    pick.point = pick.secondPoint = target;
    gameApp->onPick(pick);
    ASSERT_FALSE(team->waypoints.empty());
    ASSERT_EQ(team->waypoints.front().kind, kLoadoutWalkOrder);
    ASSERT_EQ(walker->speedClass(false), kLoadoutWalkSpeedClass);
    gameApp->mouseEvent(5, 320, 240);
    gameApp->mouseEvent(6, 320, 240);

    // Play in 50 ms frames until the rifleman has walked for eight seconds of
    // game time (he takes the order on his reaction timer, after the team has
    // planned its route, so the start comes some seconds later); the pace is
    // the best over any two seconds (the start, the turns and the stop are
    // slower).
    struct Fix {
        uint32_t ms;
        Vec3 at;
    };
    std::vector<Fix> track{{coreSystem->gameTimeMs, walker->WorldObject::position}};
    uint32_t startedMs = 0;
    bool started = false;
    while (!started || track.back().ms - startedMs < 8000) {
        ASSERT_LT(track.back().ms - track.front().ms, 60000u) << "the rifleman never walked off";
        coreSystem->nowMs = monotonicMs() - kLoadoutFrameMs;
        frameStep();
        ASSERT_EQ(battleInstance, battle);
        ASSERT_GE(coreSystem->gameTimeMs, track.back().ms) << "the game clock runs";
        track.push_back({coreSystem->gameTimeMs, walker->WorldObject::position});
        if (!started && std::hypot(track.back().at.x - from.x, track.back().at.y - from.y) > 0.01f) {
            started = true;
            startedMs = track.back().ms;
        }
    }
    float best = 0.0f;
    for (size_t i = 0, j = 0; j < track.size(); ++j) {
        while (track[j].ms - track[i].ms > 2000) ++i;
        if (track[j].ms - track[i].ms < 2000) continue;
        float d = 0.0f;
        for (size_t k = i + 1; k <= j; ++k)
            d += std::hypot(track[k].at.x - track[k - 1].at.x, track[k].at.y - track[k - 1].at.y);
        best = std::max(best, d * 1000.0f / float(track[j].ms - track[i].ms));
    }
    const float expected = speedClassRow(kLoadoutWalkSpeedClass).speed2;
    EXPECT_NEAR(best, expected, expected * 0.05f) << "a rifleman's walking pace";
    ASSERT_NE(walker->animationSet, nullptr) << "the rifleman has no clips";
    EXPECT_EQ(walker->animationSet->row, int64_t(kLoadoutRifleSet));
}

}  // namespace
