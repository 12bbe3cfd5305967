// Fog of war and team spotting for two companies: 150 soldiers a side in teams
// of four, facing each other across 300 to 500 m of rolling ground with woods.
// One pass is every team's contact refresh (full or incremental) and the fog's
// answer for every soldier, as the screen asks it each frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "battle/battle.h"
#include "core/math/random.h"
#include "battle/fog/fog_of_war.h"
#include "battle/fog/team_spotting.h"
#include "journal/battle_environment.h"
#include "map/battle_map.h"
#include "map/sight_fixture.h"
#include "soldiers/soldier.h"
#include "units/team/team.h"

namespace {

constexpr uint32_t kFogBenchSoldiersPerSide = 150, kFogBenchTeamSize = 4;
// A battle row of the phase table: enemies may be spotted.
constexpr uint32_t kFogBenchBattleRow = 5;

class FogBenchEnvironment : public BattleEnvironment {
public:
    uint32_t playMode() const override { return 2; }  // two players: both sides track everything
    uint32_t localSide() const override { return 0; }
};

struct FogBattle {
    FogBenchEnvironment env;
    sightfix::SightMap ground = sightfix::makeSightMap(48, 7);  // 768 m
    std::unique_ptr<Battle> battle;
    std::vector<Team*> teams;
    std::unique_ptr<TeamSpotting> spotting;

    FogBattle() {
        installBattleEnvironment(&env);
        env.setGameTime(60000);
        battle = std::make_unique<Battle>(kFogBenchBattleRow);
        battle->map = ground.map.get();
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::vector<Soldier*> soldiers;
        for (uint32_t side = 0; side < 2; ++side) {
            // Side 0 along the south, side 1 along the north, each team's men
            // within a few metres of each other.
            for (uint32_t t = 0; t * kFogBenchTeamSize < kFogBenchSoldiersPerSide; ++t) {
                Team* team = new Team();
                team->tag.side = side;
                teams.push_back(team);
                const float cx = 80.0f + 600.0f * unit(rng);
                const float cy = side == 0 ? 120.0f + 80.0f * unit(rng) : 520.0f + 120.0f * unit(rng);
                for (uint32_t k = 0; k < kFogBenchTeamSize && t * kFogBenchTeamSize + k < kFogBenchSoldiersPerSide;
                     ++k) {
                    SoldierUnitData data;
                    data.side = side;
                    Soldier* s = Soldier::create(5, 3, k, data, nullptr).release();  // the battle's lists own him
                    const float x = cx + 6.0f * unit(rng), y = cy + 6.0f * unit(rng);
                    s->WorldObject::position = Vec3(x, y, ground.map->heightAt(x, y));
                    s->setHeading(side == 0 ? 1.5708f : -1.5708f);
                    s->posture = uint32_t(rng() % 3);
                    s->updateBounds();
                    s->team = team;
                    team->soldiers.push_back(s);
                    soldiers.push_back(s);
                }
            }
        }
        battle->primarySoldiers = soldiers;
        battle->primaryTeams = teams;
        spotting = std::make_unique<TeamSpotting>(*battle);
    }
    ~FogBattle() {
        spotting.reset();
        battle->map = nullptr;  // the ground is the bench's
        battle->destroy();
        battle.reset();
        battleInstance = nullptr;
        installBattleEnvironment(nullptr);
    }
    // One pass: every team refreshes, then the fog answers for every soldier.
    uint32_t pass(bool incremental) {
        for (Team* t : teams) spotting->spot(*t, incremental);
        uint32_t shown = 0;
        for (Soldier* s : battle->primarySoldiers) shown += isVisibleToViewingSide(*battle, *s) ? 1u : 0u;
        return shown;
    }
    // A digest of what the teams know and of the next draw: the same for
    // any change that leaves the sighting's results alone.
    uint32_t knowledgeDigest() const {
        uint32_t h = 2166136261u;
        const auto mix = [&h](uint32_t v) {
            for (int k = 0; k < 4; ++k) h = (h ^ ((v >> (8 * k)) & 0xffu)) * 16777619u;
        };
        const auto bits = [](float f) {
            uint32_t u;
            std::memcpy(&u, &f, sizeof u);
            return u;
        };
        for (const Team* t : teams) {
            mix(uint32_t(t->contacts.size()));
            for (const Combatant* c : t->contacts) mix(uint32_t(c->contactOrderId()));
            for (const auto& [c, seen] : t->sightings) {
                mix(uint32_t(c->contactOrderId()));
                mix(seen.time);
                mix(bits(seen.position.x));
                mix(bits(seen.position.y));
            }
        }
        for (const Soldier* s : battle->primarySoldiers) mix(s->sightingLevel);
        mix(uint32_t(battleRand()));
        return h;
    }
    size_t contactCount() const {
        size_t n = 0;
        for (const Team* t : teams) n += t->contacts.size();
        return n;
    }
};

void BM_FogAndSpotting150Against150(benchmark::State& state) {
    // A battle of its own for the digest, three full passes and two
    // incremental ones: the timed battle starts as it always did.
    uint32_t digest = 0;
    {
        std::srand(11);
        FogBattle check;
        for (int i = 0; i < 3; ++i) check.pass(false);
        for (int i = 0; i < 2; ++i) check.pass(true);
        digest = check.knowledgeDigest();
    }
    std::srand(11);
    FogBattle fog;
    const bool incremental = state.range(0) != 0;
    // The contacts of a running battle: a few full passes first.
    for (int i = 0; i < 3; ++i) fog.pass(false);
    uint32_t shown = 0;
    for (auto _ : state) {
        shown = fog.pass(incremental);
        benchmark::DoNotOptimize(shown);
    }
    state.counters["shown_to_side_0"] = double(shown);
    state.counters["contacts"] = double(fog.contactCount());
    state.counters["knowledge_digest"] = double(digest % 1000000007u);
}
BENCHMARK(BM_FogAndSpotting150Against150)->Arg(0)->Arg(1)->ArgName("incremental")->Unit(benchmark::kMillisecond);

}  // namespace
