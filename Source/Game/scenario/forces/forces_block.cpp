/*
 * Stores and restores the forces block: a placement counter, two roster lists and a counted list
 * of reinforcement entries. Writing and reading go through these in the same order, so a change to
 * one must be matched in the other. The restored rosters are what createScenarioForces turns into
 * entities.
 */
#include "scenario/forces/forces_block.h"

#include "core/io/stream.h"
#include "scenario/forces/roster_entities.h"

namespace {
// Seven groups a side: a block with more entries than that is damaged.
constexpr uint32_t kMaxReinforcementEntries = 14;
}  // namespace

void ForcesBlock::write(Stream& s) const {
    writeU32(s, placementCounter);
    for (const auto& roster : rosters) writeRosterRecordList(roster, s);
    writeU32(s, uint32_t(reinforcements.size()));
    for (const ReinforcementEntry& e : reinforcements) e.write(s);
}

RosterReadResult ForcesBlock::read(Stream& s, int32_t dataVersion, float uniform) {
    // Each failure leaves through here, so a half-read roster or entry list never reaches the
    // caller.
    auto refuse = [&](RosterReadResult r) {
        for (auto& roster : rosters) roster.clear();
        reinforcements.clear();
        return r;
    };
    for (auto& roster : rosters) roster.clear();
    reinforcements.clear();
    if (!readU32(s, placementCounter)) return refuse({RosterReadError::ShortData, "the forces block is cut short"});
    for (auto& roster : rosters) {
        RosterReadResult r = readRosterRecordList(s, roster, nullptr, dataVersion);
        if (!r.ok()) return refuse(r);
    }
    uint32_t count = 0;
    if (!readU32(s, count)) return refuse({RosterReadError::ShortData, "the forces block is cut short"});
    // Checked before the resize, so a damaged count cannot ask for a huge allocation.
    if (count > kMaxReinforcementEntries)
        return refuse({RosterReadError::BadValue, "the forces block lists more reinforcement groups than sides have"});
    reinforcements.resize(count);
    for (ReinforcementEntry& e : reinforcements) {
        if (!e.readStored(s)) return refuse({RosterReadError::ShortData, "the forces block is cut short"});
        if (e.side < 0 || e.side > 1 || e.group < 1 || e.group > 7)
            return refuse({RosterReadError::BadValue, "a reinforcement group of the forces block is out of range"});
        // Arrival is settled only once side and group are known to be in range.
        e.settleArrival(uniform);
    }
    return {};
}

void createScenarioForces(RosterEntityFactory& factory, ForcesBlock& forces) {
    for (uint32_t side = 0; side < 2; ++side) createSideEntities(factory, side, forces.rosters[side], false);
}
