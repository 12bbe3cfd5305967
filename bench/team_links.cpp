// A team of ten built as a battle builds it: the team of a seven-slot type row
// creates its soldiers (figure, uniform, kit, weapons, animation set) and
// joins them through the soldier–team links, and three more soldiers join it,
// over the default data's soldier model and clips.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "battle/links/soldier_team_links.h"
#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "core/time/periodic_timer.h"
#include "engine/animation/animation_clip.h"
#include "soldiers/animation/animation_sets.h"
#include "soldiers/figure/figure_tables.h"
#include "soldiers/soldier.h"
#include "units/id_registry.h"
#include "units/tables/team_types.h"

namespace {

// Nothing here advances this clock, so timers see the same instant throughout the build.
uint32_t teamLinksBenchClock = 1000;
uint32_t teamLinksBenchNow() { return teamLinksBenchClock; }

class TeamLinksBenchSoldierWorld : public LinkedSoldierWorld {
public:
    // The leading :: picks the free function; without it the name would find this member, which
    // takes no cache.
    AnimationSet* resolveAnimationSet(uint32_t row) override { return ::resolveAnimationSet(cache, row); }
    AnimationSetCache cache;
};

// The constructor installs pointers to this object's own members, so the object must outlive every
// use of the tables and worlds.
struct TeamLinksBenchData {
    TeamLinksBenchData() {
        installAnimationClipHooks();
        resources.scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
        // Row 0 is left blank. The team row's slots and the extra soldiers refer to rows 1 and 2
        // by number.
        tables.soldierTypes = {{}, {2, 0, 1, 1, 1, 0}, {1, 0, 1, 1, 2, 0}};
        tables.loadouts.resize(2);
        tables.loadouts[1].defaultLoads = 4;
        tables.loadouts[1].grenadeCountA = 2;
        tables.kits.resize(2);
        tables.kits[1].ammoType = {5, 6, 0};
        // Counts pair with the types above by position: 60 of type 5, 20 of type 6, and the third
        // place empty.
        tables.kits[1].ammoCount = {60, 20, 0};
        tables.uniformChoices = {{{1, kNationAny, kBranchAny, 0, 0}}};
        tables.uniforms.resize(2);
        tables.uniforms[1].id = 1;
        tables.figureVariants = {{"soldier", ""}};
        installSoldierFigureTables(&tables);
        // Row 1: a leader and six riflemen.
        std::vector<TeamTypeRow> rows(2);
        rows[1].c[0] = 1;
        rows[1].c[1] = 10;
        for (uint32_t k = 0; k < kTeamTypeSlots; ++k) {
            // Slot 0 gets the pair 1 and 6 in c[7] and c[8]; each later slot gets 2 and 2, slot 1
            // in c[9] and c[10].
            rows[1].c[7 + 2 * k] = k == 0 ? 1 : 2;
            rows[1].c[8 + 2 * k] = k == 0 ? 6 : 2;
        }
        installTeamTypeTable(rows);
        installSoldierWorld(&soldiers);
        installTeamWorld(&teams);
        installUnitEnvironment(&units);
        periodicTimerClock = teamLinksBenchNow;
        spec.side = 1;
        spec.force = 1;
        spec.quality[0] = 2;
        spec.quality[6] = 4;
    }
    bool hasFigure() const { return resources.hasSkinnedModel("soldier"); }
    ResourceManager resources;
    SoldierFigureTables tables;
    TeamLinksBenchSoldierWorld soldiers;
    LinkedTeamWorld teams;
    LinkedUnitEnvironment units;
    UnitSpec spec;
};

TeamLinksBenchData& teamLinksBenchData() {
    // Built on the first call and kept until the program ends, so the folder scan and table setup
    // run once, however often the benchmark function is entered.
    static TeamLinksBenchData data;
    return data;
}

// The Team constructor fills the seven slots of type row 1 through the installed team world, and
// the loop adds three more to make ten. The caller must destroy the team before releasing the
// soldiers, which belong to the team world and not to the team.
std::unique_ptr<Team> buildTeamOfTen(TeamLinksBenchData& d) {
    auto team = std::make_unique<Team>(1, 1, d.spec, 1.0f);
    const SoldierUnitData unitData = soldierUnitDataOf(d.spec);
    for (uint32_t k = 0; k < 3; ++k) {
        // Numbering goes on after the row's own slots, so with seven of them the extra soldiers
        // take 7, 8 and 9 and clash with none.
        std::unique_ptr<Soldier> s = Soldier::create(2, 2, kTeamTypeSlots + k, unitData, nullptr);
        // The plain pointer is taken first because s is null once ownership has moved to the team
        // world.
        Soldier* joining = s.get();
        d.teams.adoptSoldier(std::move(s));
        teamWorld().joinTeam(joining, team.get(), false);
    }
    return team;
}

void BM_TeamOfTenBuiltThroughTheLinks(benchmark::State& state) {
    TeamLinksBenchData& d = teamLinksBenchData();
    if (!d.hasFigure()) {
        state.SkipWithError("no soldier model in the data");
        return;
    }
    // Warm: the model and the animation sets are loaded once per battle.
    {
        auto warm = buildTeamOfTen(d);
        warm.reset();
        d.teams.releaseSoldiers();
    }
    size_t members = 0;
    for (auto _ : state) {
        auto team = buildTeamOfTen(d);
        members = team->soldiers.size();
        benchmark::DoNotOptimize(team->soldiers.back());
        state.PauseTiming();
        // Teardown runs with the timer paused and in this order: the team, which points to the
        // soldiers, then the soldiers, then the registries, so the next pass starts with no ids
        // left over.
        team.reset();
        d.teams.releaseSoldiers();
        clearAllIdRegistries();
        state.ResumeTiming();
    }
    // Reads ten when the seven created soldiers and the three joined ones are all in the team.
    state.counters["members"] = double(members);
}
BENCHMARK(BM_TeamOfTenBuiltThroughTheLinks)->Unit(benchmark::kMicrosecond);

}  // namespace
