// Building the village scenario's forces from its roster: reading the forces
// block of the file and making every entity of both sides through the set-up
// (formations, units, vehicles, obstacles and support, their places and mounts).
// The battle's own constructors are left out: a dry run stands in for them, so
// the figure is the roster's share of a battle's start. Pricing both sides is
// measured beside it.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "scenario/content_modules.h"
#include "scenario/forces/forces_block.h"
#include "scenario/forces/organisation_tables.h"
#include "scenario/forces/roster_cost.h"
#include "scenario/forces/roster_dry_run.h"
#include "scenario/scenario_file.h"
#include "units/tables/squad_types.h"
#include "units/tables/team_types.h"

namespace {

// The village file's forces block, with the tables its records name loaded.
const std::vector<uint8_t>& villageForcesBlock() {
    static std::vector<uint8_t> block = [] {
        std::vector<uint8_t> out;
        initContentModules();
        ResourceManager resources;
        resources.scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
        if (!loadOrganisationTables(resources) || !loadTeamTypeTable(resources) || !loadSquadTypeTable(resources))
            return out;
        std::ifstream in(std::string(BROV_BINARY_DIR) + "/Data/maps/village farmland.btt", std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        MemoryStream file(uint32_t(bytes.size()));
        file.write(bytes.data(), uint32_t(bytes.size()));
        file.rewind();
        ScenarioFileParts parts;
        if (!splitScenarioFile(file, parts)) return out;
        out.assign(parts.forces->data(), parts.forces->data() + parts.forces->size());
        return out;
    }();
    return block;
}

void BM_BuildVillageForcesFromRoster(benchmark::State& state) {
    const std::vector<uint8_t>& block = villageForcesBlock();
    if (block.empty()) {
        state.SkipWithError("the default data has no village scenario");
        return;
    }
    size_t entities = 0;
    for (auto _ : state) {
        RosterRecordRegistry::instance().reset();
        MemoryStream s(uint32_t(block.size()));
        s.write(block.data(), uint32_t(block.size()));
        s.rewind();
        ForcesBlock forces;
        if (!forces.read(s, kRosterDataVersion).ok()) {
            state.SkipWithError("the village's forces block was refused");
            return;
        }
        RosterDryRun run;
        createScenarioForces(run, forces);
        entities = run.entities.size();
        benchmark::DoNotOptimize(entities);
    }
    state.counters["entities"] = double(entities);
}
BENCHMARK(BM_BuildVillageForcesFromRoster)->Unit(benchmark::kMillisecond);

void BM_PriceVillageForces(benchmark::State& state) {
    const std::vector<uint8_t>& block = villageForcesBlock();
    if (block.empty()) {
        state.SkipWithError("the default data has no village scenario");
        return;
    }
    RosterRecordRegistry::instance().reset();
    MemoryStream s(uint32_t(block.size()));
    s.write(block.data(), uint32_t(block.size()));
    s.rewind();
    ForcesBlock forces;
    if (!forces.read(s, kRosterDataVersion).ok()) return;
    PriceContext context;
    for (auto _ : state) {
        resetTypeCostCache();
        int32_t points = 0;
        for (const auto& roster : forces.rosters)
            for (const auto& r : roster) points += rosterRecordCost(*r, true, context).price;
        benchmark::DoNotOptimize(points);
    }
}
BENCHMARK(BM_PriceVillageForces)->Unit(benchmark::kMicrosecond);

}  // namespace
