/*
 * Tallies battle events into rows keyed by turn and side, each row mapping names to figures. note
 * and sample pass through counting() and noteOutsideRecording skips that check; all three end in
 * add, which updates the count's figure and, given a detail, a second one. totals merges a side's
 * rows across turns.
 */
#include "core/census/census.h"

#include <algorithm>

BattleCensus* activeCensus = nullptr;

namespace {

// Indexed by the CensusCount value, so names must stay in the enum's order. A missing last name
// would leave a null pointer, from which add would build a string.
constexpr const char* kCountNames[kCensusCounts] = {
    "rounds_fired",
    "bursts",
    "bursts_3_or_more",
    "automatic_single_rounds",
    "shots_at_vehicles_by_infantry",
    "grenades_thrown",
    "vehicle_hits",
    "vehicles_immobilised",
    "vehicles_knocked_out",
    "vehicles_burning",
    "crews_bailed_out",
    "hatches_closed",
    "smoke_discharged",
    "withdrawals",
    "vehicle_damage_records",
    "fire_missions_called",
    "mission_call_to_first_adjusting_s",
    "mission_call_to_effect_s",
    "support_rounds_landed",
    "air_bursts",
    "aircraft_passes",
    "mines_set_off",
    "ieds_set_off",
    "pinned_team_steps",
    "pinned_tests",
    "men_out_of_action",
    "men_tired",
    "reinforcements_arrived",
    "building_damage",
    "bridge_damage",
    "voice_lines",
};

}  // namespace

const char* censusCountName(CensusCount count) {
    const uint32_t i = uint32_t(count);
    return i < kCensusCounts ? kCountNames[i] : "unknown";
}

void CensusFigure::addSample(double value) {
    // The first sample sets both bounds; otherwise the initial 0 would remain as the least.
    // Samples 5 and 3 give least 3, most 5, sum 8, count 2.
    if (count == 0) {
        least = most = value;
    } else {
        least = std::min(least, value);
        most = std::max(most, value);
    }
    ++count;
    sum += value;
    sampled = true;
}

void CensusFigure::merge(const CensusFigure& other) {
    // Empty figures are skipped on either side, so their zero bounds never mix with real ones.
    if (other.count == 0) return;
    if (count == 0) {
        *this = other;
        return;
    }
    count += other.count;
    sum += other.sum;
    least = std::min(least, other.least);
    most = std::max(most, other.most);
    sampled = sampled || other.sampled;
}

void BattleCensus::add(CensusCount count, uint32_t side, std::string_view detail, bool sampled, double value,
                       uint64_t amount) {
    // Checked before the map is indexed, so a rejected event leaves no empty row behind.
    if (side >= kSides || uint32_t(count) >= kCensusCounts) return;
    CensusRow& row = rows[CensusTurnSide{currentTurn(), side}];
    const std::string name = censusCountName(count);
    auto addTo = [&](CensusFigure& f) {
        if (sampled) f.addSample(value);
        else f.addCount(amount);
    };
    // Three rounds with detail "mg" add 3 to "rounds_fired" and 3 to "rounds_fired.mg". Summing
    // all the figures of a row would therefore count them twice.
    addTo(row[name]);
    if (!detail.empty()) addTo(row[name + "." + std::string(detail)]);
}

void BattleCensus::note(CensusCount count, uint32_t side, std::string_view detail, uint64_t amount) {
    if (counting()) add(count, side, detail, false, 0.0, amount);
}

void BattleCensus::sample(CensusCount count, uint32_t side, std::string_view detail, double value) {
    // The amount is ignored for samples: each call counts as one.
    if (counting()) add(count, side, detail, true, value, 1);
}

void BattleCensus::noteOutsideRecording(CensusCount count, uint32_t side, std::string_view detail, uint64_t amount) {
    add(count, side, detail, false, 0.0, amount);
}

CensusRow BattleCensus::totals(uint32_t side) const {
    CensusRow sum;
    for (const auto& [key, row] : rows) {
        // Rows are sorted by turn first, so one side's rows are not adjacent and the whole map is
        // walked.
        if (key.side != side) continue;
        for (const auto& [name, figure] : row) sum[name].merge(figure);
    }
    return sum;
}

CensusFigure BattleCensus::figureOf(const CensusRow& row, const std::string& name) {
    // find rather than indexing, which would insert the missing name and cannot be used on a const
    // row.
    const auto found = row.find(name);
    return found == row.end() ? CensusFigure{} : found->second;
}
