// Squads over the team test world: their teams are real teams whose soldiers
// are tokens, and the squad types name the test's team types.
#pragma once

#include <algorithm>
#include <vector>

#include "../team/team_test_support.h"
#include "units/squad/squad.h"
#include "units/squad/squad_states.h"
#include "units/tables/squad_types.h"

namespace squadtest {

using namespace teamtest;

// Rows: 1 (id 2) two teams of type 2 (four slots each); 2 (id 5) three
// teams 2, 1, 3; 3 (id 9) like 1 but breaks up at the start; 4 (id 12) two
// ammunition-bearer teams.
inline constexpr uint32_t kTwoTeamRow = 1, kThreeTeamRow = 2, kSplitAtStartRow = 3, kBearerRow = 4;
inline std::vector<SquadTypeRow> squadTestTypes() {
    std::vector<SquadTypeRow> rows(5);
    rows[1] = SquadTypeRow{1, 2, 2076, 2305, 0, 0, 0, {2, 2, 0}};
    rows[2] = SquadTypeRow{2, 5, 1071, 2305, 0, 0, 0, {2, 1, 3}};
    rows[3] = SquadTypeRow{3, 9, 1071, 2305, 0, 0, 1, {2, 2, 0}};
    rows[4] = SquadTypeRow{4, 12, 1921, 2167, 0, 0, 0, {5, 5, 0}};
    return rows;
}

// Soldiers who join a team leave the one they were in, as real soldiers do.
class SquadTestWorld : public FakeTeamWorld {
public:
    using FakeTeamWorld::FakeTeamWorld;
    void joinTeam(Soldier* s, Team* t, bool silent) override {
        if (Team* old = const_cast<Team*>(env.soldiers[s].team); old && old != t) {
            env.soldiers[s].team = nullptr;
            old->removeSoldier(s);
        }
        FakeTeamWorld::joinTeam(s, t, silent);
    }
    std::map<const Soldier*, std::map<uint32_t, int32_t>> tallies, loaded;
    void soldierTakeAllAmmunition(Soldier* s, AmmoTally& pool) override {
        for (const auto& [type, n] : tallies[s]) pool.add(type, n);
        tallies[s].clear();
    }
    bool soldierWeaponUsesAmmunition(Soldier* s, uint32_t type, int32_t& rounds) const override {
        rounds = 0;
        auto it = loaded.find(s);
        if (it == loaded.end() || !it->second.count(type)) return false;
        rounds = it->second.at(type);
        return true;
    }
    void soldierAddAmmunition(Soldier* s, uint32_t type, int32_t rounds) override { tallies[s][type] += rounds; }
    int32_t soldierGiveRounds(Soldier* s, uint32_t& type, const TallyWeapon*, int32_t count) override {
        auto it = tallies.find(s);
        if (it == tallies.end() || !it->second.count(type)) return 0;
        int32_t& have = it->second[type];
        const int32_t n = std::max(0, std::min(have, count));
        have -= n;
        return n;
    }
};

struct SquadTestScope {
    unittest::UnitTestScope unitScope;
    TeamTestEnv env;
    SquadTestWorld world{env};
    SquadTestScope() {
        installUnitEnvironment(&env);
        installTeamWorld(&world);
        installTeamTypeTable(teamTestTypes());
        installSquadTypeTable(squadTestTypes());
    }
    ~SquadTestScope() {
        installTeamWorld(nullptr);
        installTeamTypeTable({});
        installSquadTypeTable({});
        installUnitEnvironment(nullptr);
    }
};

class SquadFixture : public ::testing::Test {
protected:
    SquadTestScope scope;
    SquadTestWorld& world = scope.world;
    TeamTestEnv& env = scope.env;
    SoldierFacts& facts(Soldier* s) { return env.soldiers[s]; }

    // A team of the squad's side with n token soldiers (no type, built empty).
    Team* teamWith(uint32_t n, uint32_t number, uint32_t side = 0) {
        teams.push_back(std::make_unique<Team>(0, number, specOfSide(side), 0.0f));
        Team* t = teams.back().get();
        t->active = 1;
        for (uint32_t i = 0; i < n; ++i) {
            Soldier* s = world.makeSoldier(i, 1, side);
            world.joinTeam(s, t, false);
        }
        return t;
    }
    // A squad of no type holding teams of the sizes.
    Squad& squadOf(std::vector<uint32_t> sizes) {
        squads.push_back(std::make_unique<Squad>());
        Squad& q = *squads.back();
        uint32_t number = 1;
        for (uint32_t n : sizes) teamWith(n, number++)->joinSquad(&q, false);
        return q;
    }
    // Squads go before the teams they list.
    void TearDown() override {
        squads.clear();
        teams.clear();
    }
    std::vector<std::unique_ptr<Team>> teams;
    std::vector<std::unique_ptr<Squad>> squads;
};

}  // namespace squadtest
