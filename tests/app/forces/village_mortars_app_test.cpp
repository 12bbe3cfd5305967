// The village's mortar teams, started as the game starts the scenario: each
// side's mortar man carries his mortar and its rounds, the team completes the
// tube's parts and serves it as a support asset of its own. Played by the
// computer on both sides, the mortars are set up and fire; a mission a rifle
// team of the attacker calls on its side's mortar team is fired by the crew
// and its rounds burst around the point called.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <vector>

#include "app/app_test_support.h"
#include "app/village_app_game.h"
#include "app/core_system.h"
#include "app/frame_step.h"
#include "app/game_app.h"
#include "battle/ai/ai_player.h"
#include "battle/ai/battle_ai_world.h"
#include "battle/battle.h"
#include "battle/support/team_fire_control.h"
#include "journal/event_journal.h"
#include "journal/records/effect/effect_records.h"
#include "journal/records/projectile/projectile_records.h"
#include "map/battle_map.h"
#include "soldiers/soldier.h"
#include "units/team/team.h"
#include "weapons/items/grenade.h"
#include "weapons/support/fire_mission.h"
#include "weapons/support/fire_timing.h"
#include "weapons/support/support_asset.h"
#include "weapons/weapon/weapon.h"

namespace {

// The adjusting rounds of a mission fall this near its point (the caller's
// error in placing them allowed for).
constexpr float kNearMission = 100.0f;
// The cell's aim point and the slope of the ground move a burst a little more.
constexpr float kMissionAimSlack = 15.0f;

struct VillageMortarTeam {
    Team* team = nullptr;
    Weapon* mortar = nullptr;
    TeamFireControl* control = nullptr;
};

std::vector<VillageMortarTeam> villageMortarTeams(const Battle& battle, uint32_t side) {
    std::vector<VillageMortarTeam> out;
    for (Team* t : battle.primaryTeams) {
        if (!t || t->tag.side != side) continue;
        Weapon* w = t->crewServedWeapon();
        if (!w || w->family() != WeaponFamily::Mortar) continue;
        out.push_back({t, w, dynamic_cast<TeamFireControl*>(t->supportAsset.get())});
    }
    return out;
}

// What a computed minute's journal holds of the mortars' rounds.
struct MortarMinute {
    uint32_t launches[2] = {0, 0};       // rounds of each side's mortars leaving the tube
    std::vector<Vec3> bursts;            // every explosion of the minute
};

class VillageMortars : public apptest::VillageAppGame {
protected:
    void SetUp() override {
        makeGame(640, 480, "brov village mortars");
        if (!started) return;
        battle = startVillageBattle();
    }
    // The side whose mortars fire this ammunition, -1 none.
    int32_t sideOfRound(uint32_t ammunitionType) const {
        for (uint32_t side = 0; side < 2; ++side)
            for (const VillageMortarTeam& m : villageMortarTeams(*battle, side))
                if (m.mortar->ammunitionIndex(ammunitionType) >= 0) return int32_t(side);
        return -1;
    }
    // Computes a minute and ends its replay; what the journal told of it.
    MortarMinute playMinute() {
        MortarMinute minute;
        battle->endPhase(false);
        for (const RecordPtr& r : currentEventQueue) {
            if (r->time < battle->turnStart || r->time > battle->turnEnd) continue;
            if (r->type() == ProjectileLaunchJournalRecord::kType) {
                const auto& launch = static_cast<const ProjectileLaunchJournalRecord&>(*r);
                const int32_t side = sideOfRound(launch.ammunitionType);
                if (side >= 0) ++minute.launches[side];
            } else if (r->type() == ExplosionEffectsRecord::kType) {
                minute.bursts.push_back(static_cast<const ExplosionEffectsRecord&>(*r).explosion.position);
            }
        }
        for (int i = 0; i < 5 && coreSystem->gameClockRunning; ++i) {
            coreSystem->gameTimeMs = std::max(coreSystem->gameTimeMs, battle->turnEnd);
            frameStep();
        }
        battle->endPhase(false);
        return minute;
    }
    // The rounds the enemy of the side holds for his mortars, in the tubes
    // and in the men's pouches; taken away when asked, so that his indirect
    // fire cannot reach a crew behind the side's lines.
    int64_t enemysMortarRounds(uint32_t side, bool take) {
        const std::vector<VillageMortarTeam> enemy = villageMortarTeams(*battle, 1 - side);
        int64_t held = 0;
        for (const VillageMortarTeam& m : enemy) {
            held += m.mortar->roundsLoaded;
            uint32_t type = 0;
            int32_t rounds = 0;
            if (take) m.mortar->unloadAmmunition(type, rounds);
        }
        const auto forAMortar = [&](uint32_t type) {
            return std::any_of(enemy.begin(), enemy.end(),
                               [&](const VillageMortarTeam& m) { return m.mortar->ammunitionIndex(type) >= 0; });
        };
        for (Team* t : battle->primaryTeams) {
            if (!t || t->tag.side == side) continue;
            for (Soldier* s : t->soldiers) {
                const std::vector<std::pair<uint32_t, int32_t>> tally(s->ammunition.byType().begin(),
                                                                      s->ammunition.byType().end());
                for (const auto& [type, count] : tally) {
                    if (!forAMortar(type)) continue;
                    held += count;
                    if (take) s->ammunition.take(type, count);
                }
            }
        }
        return held;
    }
    // The crew's men still in action.
    static uint32_t menInAction(const Team& team) {
        return uint32_t(std::count_if(team.soldiers.begin(), team.soldiers.end(),
                                      [](const Soldier* s) { return s && s->isInAction(); }));
    }

    apptest::TempUserFolder user;
    Battle* battle = nullptr;
};

TEST_F(VillageMortars, EachSidesMortarManCarriesHisMortarAndRoundsAndTheTeamServesItAsSupport) {
    if (!started) return;
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    for (uint32_t side = 0; side < 2; ++side) {
        const std::vector<VillageMortarTeam> teams = villageMortarTeams(*battle, side);
        ASSERT_FALSE(teams.empty()) << "side " << side << " has no team with a mortar";
        for (const VillageMortarTeam& m : teams) {
            EXPECT_TRUE(m.mortar->isCrewServed());
            // The tube's parts are with the team: it can be set up.
            std::set<uint32_t> carried;
            for (const Soldier* s : m.team->soldiers)
                for (const CarriedItem* c : s->carriedItems)
                    if (c) carried.insert(c->type);
            EXPECT_TRUE(m.mortar->hasRequiredParts() || m.mortar->partsInSet(carried)) << "side " << side;
            // Its owner carries its rounds.
            const Soldier* owner = m.mortar->owner;
            ASSERT_NE(owner, nullptr);
            EXPECT_GT(owner->ammunition.count(m.mortar->defaultAmmunitionType()), 0) << "side " << side;
            ASSERT_NE(m.control, nullptr) << "side " << side << ": the team's mortar is no support asset";
            EXPECT_EQ(m.control->asset()->ownerSide(), side);
        }
    }
}

// The computer on both sides for some minutes: every side's mortars are set up
// and fire (at what their teams see, and on the missions the computer calls).
TEST_F(VillageMortars, PlayedByTheComputerBothSidesMortarsAreSetUpAndFire) {
    if (!started) return;
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    ASSERT_NE(battle->computerPlayer, nullptr);
    battle->seedRandom(7);
    enterComputerUnits(*battle, *battle->computerPlayer, true);
    uint32_t launches[2] = {0, 0};
    bool setUp[2] = {false, false};
    for (int minute = 0; minute < 8 && (launches[0] == 0 || launches[1] == 0); ++minute) {
        const MortarMinute m = playMinute();
        for (uint32_t side = 0; side < 2; ++side) {
            launches[side] += m.launches[side];
            for (const VillageMortarTeam& t : villageMortarTeams(*battle, side)) setUp[side] |= t.mortar->isDeployed();
        }
        std::printf("minute %d: mortar rounds blue %u red %u\n", minute + 1, m.launches[0], m.launches[1]);
    }
    for (uint32_t side = 0; side < 2; ++side) {
        uint32_t missionRounds = 0;
        for (const VillageMortarTeam& t : villageMortarTeams(*battle, side))
            if (t.control) missionRounds += t.control->missionRoundsFired();
        std::printf("side %u: %u mortar rounds, %u of them on missions\n", side, launches[side], missionRounds);
        EXPECT_TRUE(setUp[side]) << "side " << side << " never set a mortar up";
        EXPECT_GT(launches[side], 0u) << "side " << side << "'s mortars never fired";
    }
}

// After the set-up minute a rifle team of the player's side calls a short
// mission on its side's mortar team, as the support panel sends it, on an
// enemy team in the mortar's reach: the crew fires it in the next minutes and
// its rounds burst around the point. The enemy's mortars are left without
// rounds, so that the crew is still there to serve its piece when the mission
// comes due: the enemy's mortar fire could otherwise knock it out first on
// one course of the battle or another.
TEST_F(VillageMortars, AMissionARifleTeamCallsOnItsSidesMortarTeamIsFiredAndBurstsAroundThePoint) {
    if (!started) return;
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    reachOrders();
    const uint32_t side = gameApp->files.localSide;
    VillageMortarTeam crew;
    for (const VillageMortarTeam& m : villageMortarTeams(*battle, side))
        if (m.control && m.mortar->isDeployed() && !crew.team) crew = m;
    ASSERT_NE(crew.team, nullptr) << "no mortar of the player's side was set up in the set-up minute";
    SupportAsset& asset = *crew.control->asset();
    ASSERT_GT(enemysMortarRounds(side, true), 0) << "the enemy has no mortar rounds to take away";
    ASSERT_EQ(enemysMortarRounds(side, false), 0) << "the enemy kept mortar rounds";

    // The enemy team nearest the mortar within its reach.
    Vec3 from;
    crew.team->centroid(from);
    Vec3 point;
    float best = 1e9f;
    for (Team* t : battle->primaryTeams) {
        if (!t || t->tag.side == side || t->soldiers.empty()) continue;
        Vec3 c;
        t->centroid(c);
        const float d = std::hypot(c.x - from.x, c.y - from.y);
        if (d < best && crew.control->reaches(c)) {
            best = d;
            point = c;
        }
    }
    ASSERT_LT(best, 1e9f) << "no enemy team within the mortar's reach";
    // The caller: another team of the side that can call.
    Team* caller = nullptr;
    for (Team* t : battle->primaryTeams)
        if (t && t != crew.team && t->tag.side == side && !t->supportAsset && !t->soldiers.empty() && !caller &&
            asset.canServe(t, false))
            caller = t;
    ASSERT_NE(caller, nullptr) << "no team of the side may call the mortar";

    const FireMission mission = apptest::panelPointMission(*battle, caller, point, 1, 107);
    asset.assignMission(mission, true, 0);
    ASSERT_TRUE(asset.pending) << "the mortar took no mission";
    const uint32_t calledAt = battle->turnEnd;

    // A ranging round falls within the aim error its crew drew (one step per
    // adjusting round, fewer as rounds are observed) and the piece's scatter.
    uint32_t launches = 0, near = 0;
    int32_t errorLevel = 0;
    float nearest = 1e9f, reach = 0.0f;
    std::vector<Vec3> bursts;
    // Played until the crew has fired on the mission and a round burst near
    // the point: a round the mortar fired of its own accord may burst near the
    // enemy team before the mission's first.
    for (int minute = 0; minute < 4 && (near == 0 || crew.control->missionRoundsFired() == 0); ++minute) {
        const MortarMinute m = playMinute();
        launches += m.launches[side];
        errorLevel = std::max(errorLevel, asset.errorLevel);
        std::printf("minute %d: phase %u, %u mortar rounds (the enemy's %u), aim error level %d, %u of the crew in "
                    "action\n",
                    minute + 2, asset.firePhase, m.launches[side], m.launches[1 - side], asset.errorLevel,
                    menInAction(*crew.team));
        EXPECT_EQ(m.launches[1 - side], 0u) << "an enemy mortar fired without rounds";
        bursts.insert(bursts.end(), m.bursts.begin(), m.bursts.end());
        reach = std::max(kNearMission, aimErrorDistance(errorLevel) + asset.dispersion() + kMissionAimSlack);
        near = 0;
        for (const Vec3& b : bursts) {
            const float d = std::hypot(b.x - point.x, b.y - point.y);
            nearest = std::min(nearest, d);
            if (d < reach) ++near;
        }
    }
    std::printf("mission on a point %.0f m from the mortar, called at %u ms: %u rounds fired on it, %u mortar rounds, "
                "%u bursts within %.0f m, the nearest %.1f m off\n",
                double(best), calledAt, crew.control->missionRoundsFired(), launches, near, double(reach),
                double(nearest));
    EXPECT_GT(crew.control->missionRoundsFired(), 0u) << "the crew fired none of the mission's rounds";
    EXPECT_GT(near, 0u) << "no round burst around the point";
}

}  // namespace
