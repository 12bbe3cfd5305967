// Reads a side's roster, or with the first byte's top bit a scenario's whole
// forces block, from arbitrary bytes (the first byte's low bits pick the data
// version), prices it and builds its entities in a dry run; a roster that reads
// must write and read back at today's version.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/io/stream.h"
#include "scenario/content_modules.h"
#include "scenario/forces/forces_block.h"
#include "scenario/forces/organisation_tables.h"
#include "scenario/forces/roster_cost.h"
#include "scenario/forces/roster_dry_run.h"
#include "scenario/forces/roster_entities.h"
#include "scenario/forces/roster_record.h"

namespace {

constexpr int32_t kRosterFuzzVersions[16] = {20, 49, 57, 60, 74, 75, 80, 86, 99, 106, 108, 114, 116, 127, 131, 155};

// Templates 1 (id 1, a platoon: a team and two option groups) and 2 (id 2, a
// company of two platoons); group 1 (id 1) offers a team or a vehicle.
void installRosterFuzzTables() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    initContentModules();
    OrganisationTables t;
    t.templates.resize(kTemplateRowCount);
    t.optionGroups.resize(kOptionGroupRowCount);
    t.templates[1] = FormationTemplateRow{1, 1, 6, {}, 80, {}, {}};
    t.templates[1].children[0] = {1, kElementTeam, 1, 0, 0};
    t.templates[1].children[1] = {2, kElementOptionGroup, 1, 0, 0};
    t.templates[2] = FormationTemplateRow{2, 2, 7, {}, 60, {}, {}};
    t.templates[2].children[0] = {2, kElementFormation, 1, 0, 0};
    t.optionGroups[1] = OptionGroupRow{1, 1, 0, 0, {}};
    t.optionGroups[1].options[0] = {kElementTeam, 1, 5, 2, 0};
    t.optionGroups[1].options[1] = {kElementVehicle, 3, 6, 2, 0};
    installOrganisationTables(std::move(t));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    installRosterFuzzTables();
    RosterRecordRegistry::instance().reset();
    const int32_t version = kRosterFuzzVersions[data[0] & 15];
    MemoryStream s(static_cast<uint32_t>(size));
    s.write(data + 1, static_cast<uint32_t>(size - 1));
    s.rewind();
    if (data[0] & 128) {
        ForcesBlock block;
        if (!block.read(s, version, 0.5f).ok()) {
            if (!block.rosters[0].empty() || !block.rosters[1].empty() || !block.reinforcements.empty()) std::abort();
            return 0;
        }
        RosterDryRun dryRun;
        createScenarioForces(dryRun, block);
        MemoryStream again(1024);
        block.write(again);
        again.rewind();
        ForcesBlock back;
        if (!back.read(again, kRosterDataVersion).ok() || back.reinforcements.size() != block.reinforcements.size())
            std::abort();
        RosterRecordRegistry::instance().reset();
        return 0;
    }
    std::vector<std::unique_ptr<RosterRecord>> records;
    if (!readRosterRecordList(s, records, nullptr, version).ok()) {
        if (!records.empty()) std::abort();  // a refused roster leaves nothing behind
        return 0;
    }
    PriceContext context;
    resetTypeCostCache();
    for (const auto& r : records) {
        const ElementCost cost = rosterRecordCost(*r, (data[0] & 16) != 0, context);
        if (cost.price < 0) std::abort();
    }
    RosterDryRun dryRun;
    createSideEntities(dryRun, (data[0] >> 5) & 1, records, (data[0] & 64) != 0);

    MemoryStream again(1024);
    writeRosterRecordList(records, again);
    again.rewind();
    std::vector<std::unique_ptr<RosterRecord>> back;
    if (!readRosterRecordList(again, back, nullptr, kRosterDataVersion).ok() || back.size() != records.size())
        std::abort();
    RosterRecordRegistry::instance().reset();
    return 0;
}
