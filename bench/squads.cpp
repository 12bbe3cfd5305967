// The per-tick updates of a company's squads and teams: twelve squads of two
// teams of four soldiers, each squad with a bounding advance under way, as
// one 50 ms step of the battle runs them.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

#include "core/time/periodic_timer.h"
#include "units/id_registry.h"
#include "units/squad/squad.h"
#include "units/tables/squad_types.h"
#include "units/tables/team_types.h"
#include "units/unit_environment.h"

namespace {

constexpr int kBenchSquads = 12;
constexpr uint32_t kBenchStepMs = 50;

// Stands in for a soldier by its address alone. The pointer is cast to Soldier* and serves as a
// key into the facts, so nothing run here may read through it as a real Soldier.
struct BenchSoldierToken {
    char byte = 0;
};

class BenchSquadEnv : public UnitEnvironment {
public:
    std::map<const Soldier*, SoldierFacts> facts;
    int32_t phaseKind() const override { return 2; }
    // Squares of 8 by 8, numbered 100 to a row: the point (20, 9) lies in column 2 of row 1, cell
    // 102.
    uint32_t cellAt(float x, float y) const override { return uint32_t(y / 8.0f) * 100 + uint32_t(x / 8.0f); }
    SoldierFacts soldierFacts(const Soldier* s) const override {
        auto it = facts.find(s);
        return it == facts.end() ? SoldierFacts{} : it->second;
    }
};

class BenchSquadWorld : public TeamWorld {
public:
    explicit BenchSquadWorld(BenchSquadEnv& e) : env(e) {}
    BenchSquadEnv& env;
    // Each token has its own allocation, so the addresses handed out as soldiers stay valid when
    // the vector grows.
    std::vector<std::unique_ptr<BenchSoldierToken>> tokens;
    Soldier* createSoldier(Team&, uint32_t, uint32_t rank, uint32_t slot, const UnitSpec&,
                           const CampaignSoldierRecord*) override {
        tokens.push_back(std::make_unique<BenchSoldierToken>());
        Soldier* s = reinterpret_cast<Soldier*>(tokens.back().get());
        SoldierFacts& f = env.facts[s];
        f.id = soldierRegistry.issueId();
        f.rank = rank;
        f.slot = slot;
        // The count already includes the new token, so the first soldier stands at (3, 0) and the
        // 40th starts the next row at (0, 9).
        f.position = Vec3(float(tokens.size() % 40) * 3.0f, float(tokens.size() / 40) * 9.0f, 0.0f);
        return s;
    }
    void joinTeam(Soldier* s, Team* t, bool) override {
        env.facts[s].team = t;
        // Set on the first join only; a later change of team leaves it as it was.
        if (!env.facts[s].firstTeam) env.facts[s].firstTeam = t;
        t->addSoldier(s);
    }
};

uint32_t benchNow = 1000;

void BM_CompanySquadStep(benchmark::State& state) {
    // The library may call this function several times while it settles the iteration count, so
    // each call starts from empty registries and puts its own setup in place.
    clearAllIdRegistries();
    periodicTimerClock = [] { return benchNow; };
    BenchSquadEnv env;
    installUnitEnvironment(&env);
    std::vector<TeamTypeRow> teamRows(2);
    teamRows[1].c[0] = 1;
    teamRows[1].c[1] = 40;
    for (uint32_t k = 0; k < 4; ++k) {
        // Each slot is a pair of columns: slot 0 fills c[7] and c[8] with 1 and 6, slot 3 fills
        // c[13] and c[14] with 1 and 3.
        teamRows[1].c[7 + 2 * k] = 1;
        teamRows[1].c[8 + 2 * k] = int32_t(6 - k);
    }
    installTeamTypeTable(teamRows);
    std::vector<SquadTypeRow> squadRows(2);
    squadRows[1] = SquadTypeRow{1, 2, 0, 0, 0, 0, 0, {1, 1, 0}};
    installSquadTypeTable(squadRows);
    {
        // The inner block makes the world end before the environment it refers to.
        BenchSquadWorld world(env);
        installTeamWorld(&world);
        std::vector<std::unique_ptr<Squad>> squads;
        for (int i = 0; i < kBenchSquads; ++i) {
            squads.push_back(std::make_unique<Squad>(1, uint32_t(i + 1), UnitSpec{}, 1.0f));
            Waypoint w;
            w.kind = 10;
            w.isCell = 1;
            // A different goal for each squad. By the numbering in cellAt, 5000 is column 0 of row
            // 50, and the twelfth squad gets column 11 of that row.
            w.cell = 5000 + uint32_t(i);
            squads.back()->pushWaypoint(w);
        }
        for (auto _ : state) {
            // The clock moves on before the updates and by the same step they are given, so timers
            // that read it agree with the elapsed time passed in.
            benchNow += kBenchStepMs;
            for (auto& q : squads) {
                q->update(kBenchStepMs);
                // The loop runs over a copy of the list, so it stays valid if an update changes
                // the squad's teams.
                for (Team* t : std::vector<Team*>(q->teams)) t->update(kBenchStepMs);
            }
        }
        // The squads go while their world is still installed and its tokens still exist; only then
        // is the world taken out.
        squads.clear();
        installTeamWorld(nullptr);
    }
    installSquadTypeTable({});
    installTeamTypeTable({});
    installUnitEnvironment(nullptr);
    periodicTimerClock = nullptr;
    clearAllIdRegistries();
}
BENCHMARK(BM_CompanySquadStep)->Unit(benchmark::kMicrosecond);

}  // namespace
