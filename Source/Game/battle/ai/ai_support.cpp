/*
 * Turns a side's planned support orders into fire missions, and holds the intensity table and
 * formulas for fire support. carryOutAiOrderList gathers the side's usable sources, records how
 * soon each can fire, and walks them from earliest to latest; each source is given at most one
 * order. An order's budget shrinks with every source that takes it, and the order leaves the list
 * once nothing is left. The world supplies the sources, teams and random draws, and takes the
 * finished missions.
 */
#include "battle/ai/ai_support.h"

#include <algorithm>
#include <cmath>

#include "battle/ai/ai_group.h"
#include "battle/ai/ai_plan.h"
#include "battle/ai/ai_world.h"
#include "core/math/random.h"
#include "map/battle_map.h"
#include "map/sight/target_ref.h"
#include "weapons/support/fire_mission.h"
#include "weapons/support/support_asset.h"

// Indexed by intensity. The middle number weights an order's budget, so intensity 3 lies between 0
// and 1 rather than below 2.
const std::array<AiIntensityRow, 4> aiIntensityTable = {{
    {0, 1.0f, 1},
    {1, 0.5f, 2},
    {2, 0.25f, 3},
    {3, 0.65f, 4},
}};

// An intensity outside 0 to 3 falls back to row 0, so callers need not check it.
const AiIntensityRow& aiIntensityRow(int32_t intensity) {
    return aiIntensityTable[intensity >= 0 && intensity < 4 ? size_t(intensity) : 0u];
}

int32_t aiIntensityValue(const AiPlanOrder& order) { return aiIntensityRow(order.intensity).priority; }

// The threshold falls as the mission runs and with more sources: one source starts at 0.00009 and
// ends near 0.00000004. A mission length or source count of 0 counts as 1, which avoids a division
// by zero.
float aiFireSupportThreshold(uint32_t seconds, uint32_t missionMinutes, uint32_t sources) {
    const float length = float(std::max(1u, missionMinutes)) * 60.0f;
    const float base = std::min(1.0f, float(seconds) / length);
    const float n = float(std::max(1u, sources));
    return std::pow(1.0f / n, 0.4f) * 9e-5f * std::exp(-7.6253f * std::pow(base, 1.7302f));
}

// The polynomial's value is rounded and mapped to 104 to 108. With a score of 0, a delay of 0
// gives about 4.2 and code 108, and 900 seconds give about 2.0 and code 106.
uint32_t aiFireMissionLengthCode(float delay, float score) {
    const double d = std::clamp(double(delay), 0.0, 900.0);
    const double v = std::clamp(double(score), 0.0, 0.0025);
    const double p = 4.2000213 - 282.40082 * v + 80958.96 * v * v + 7.377178e-5 * d + 3.5829906 * d * v -
                     2907.0232 * d * v * v - 8.292374e-6 * d * d - 0.027297316 * d * d * v +
                     13.354769 * d * d * v * v + 6.104831e-9 * d * d * d + 1.83382e-5 * d * d * d * v -
                     0.008617288 * d * d * d * v * v;
    const int32_t k = int32_t(std::trunc(p + 0.5));
    if (k < 0) return 104;
    if (k >= 5) return 108;
    return 104u + uint32_t(k);
}

// The square root makes the budget grow slower than the area: at intensity 1 and factor 1, 100
// cells give 5 and 400 cells give 10.
float computeBudget(int32_t intensity, uint32_t cells, float factor) {
    return aiIntensityRow(intensity).budgetFactor * std::sqrt(float(cells)) * factor;
}

// Counts how far all four straight arms stay inside the area; diagonals are not tested. The middle
// of a 3 x 3 block gives 1, its corner 0, a cell outside -1.
int32_t aiCellExtent(const CellSet& area, int32_t x, int32_t y) {
    if (!area.cells.count({x, y})) return -1;
    int32_t k = 0;
    // An area of at most n cells cannot reach further than n steps.
    const int32_t limit = int32_t(area.cells.size());
    while (k < limit) {
        const int32_t j = k + 1;
        if (!area.cells.count({x, y + j}) || !area.cells.count({x, y - j}) || !area.cells.count({x + j, y}) ||
            !area.cells.count({x - j, y}))
            break;
        k = j;
    }
    return k;
}

// The best of eleven random cells by extent, which favours the inside of the area over its edge
// but keeps some chance. Ties keep the earlier draw; an empty area leaves out untouched.
bool aiPickAimCell(const CellSet& area, const std::function<float()>& draw01, AiAimCell& out) {
    if (area.cells.empty()) return false;
    for (int32_t i = 0; i < 11; ++i) {
        const auto cell = area.randomCell(draw01());
        const int32_t extent = aiCellExtent(area, cell.first, cell.second);
        if (i == 0 || extent > out.extent) {
            out.cell = cell;
            out.extent = extent;
        }
    }
    return true;
}

// ---- Planned support orders ----

std::array<uint32_t, 3> aiOrderLengthCodes(int32_t q) {
    // The caller picks entry 0 normally, 1 when little budget is left and 2 for intensity 3.
    if (q < 121) return {106, 107, 105};
    if (q <= 420) return {105, 106, 105};
    if (q < 661) return {104, 105, 105};
    return {104, 104, 104};
}

namespace {

constexpr uint32_t kAiNoTeamSeconds = 999999;
constexpr uint32_t kAiLongestRequestSeconds = 1800;

AiOrderSource makeSourceRecord(AiWorld& world, SupportAsset& source, const std::vector<AiSupportTeam>& teams) {
    AiOrderSource rec;
    rec.source = &source;
    uint32_t best = kAiNoTeamSeconds;
    for (const AiSupportTeam& t : teams) {
        const uint32_t s = source.responseTime(t.team, 0, false, false, false);
        if (s < best) {
            best = s;
            rec.requester = t.team;
        }
    }
    // The cap also covers a source for which no team gave a time: 999999 becomes 1800.
    const double m = double(std::min(best, kAiLongestRequestSeconds));
    // A packed piece answers later by the time its crew needs to set it up
    // (none for batteries, aircraft and pieces already set up).
    const double t = double(source.estimateDelay(false, 0, nullptr, nullptr)) + m + double(source.setupTime());
    // Only a sorting key, and it can be negative: t of 300 with dispersion 10 gives 420, or 170
    // for an aircraft.
    const double arrival = t + 12.0 * double(source.dispersion()) - (source.isAircraft() ? 250.0 : 0.0);
    rec.arrival = int32_t(std::trunc(arrival));
    // Drawn into variables first, as the order in which call arguments are evaluated is not fixed.
    const float u1 = world.random01(), u2 = world.random01();
    rec.lengthCodes = aiOrderLengthCodes(int32_t(std::trunc(t * double(randomFactorOf(0.3f, u1, u2)))));
    return rec;
}

Vec3 aiAreaCentroid(AiWorld& world, const CellSet& area) {
    Vec3 c;
    if (BattleMap* map = world.map()) {
        area.centroid(*map, c);
        return c;
    }
    for (const auto& [x, y] : area.cells) c = c + Vec3(8.0f * float(x), 8.0f * float(y), 0.0f);
    return area.cells.empty() ? c : c / float(area.cells.size());
}

bool aiIsFullSource(const SupportAsset& s) {
    return !s.isAircraft() && (s.stockFraction(1) > 0.0f || s.stockFraction(2) > 0.0f);
}

}  // namespace

void carryOutAiOrderList(AiWorld& world, AiOrderList& list) {
    const uint32_t side = uint32_t(list.side);
    std::vector<AiSupportTeam> teams;
    world.collectSupportTeams(side, teams);
    std::vector<SupportAsset*> sources;
    world.collectSupportSources(side, sources);
    std::vector<AiOrderSource> records;
    for (SupportAsset* s : sources)
        if (s && s->ownerSide() == side && !s->isDestroyed() && s->hasRoundsLeft())
            records.push_back(makeSourceRecord(world, *s, teams));
    if (records.empty()) {
        list.orders.clear();
        return;
    }
    for (AiPlanOrder& order : list.orders) {
        const float u1 = world.random01(), u2 = world.random01();
        order.budget = computeBudget(order.intensity, order.area.count(), randomFactorOf(0.3f, u1, u2));
    }
    std::sort(records.begin(), records.end(),
              [](const AiOrderSource& a, const AiOrderSource& b) { return a.arrival < b.arrival; });
    auto draw = [&world] { return world.random01(); };
    for (const AiOrderSource& rec : records) {
        if (list.orders.empty()) break;
        SupportAsset& source = *rec.source;
        const bool full = aiIsFullSource(source);
        // Repeats only after dropping an order with an empty area; otherwise the source leaves
        // with one order or none.
        for (;;) {
            // Full sources take the largest budget first; the others leave the
            // heaviest orders (intensity 3) to the full ones.
            auto weight = [full](const AiPlanOrder& o) { return full || o.intensity != 3 ? o.budget : 0.0f; };
            std::vector<size_t> order(list.orders.size());
            for (size_t i = 0; i < order.size(); ++i) order[i] = i;
            std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
                return weight(list.orders[a]) > weight(list.orders[b]);
            });
            int64_t taken = -1;
            for (size_t i : order) {
                const AiPlanOrder& o = list.orders[i];
                if (o.intensity == 3 && !full) continue;
                if (!world.supportReaches(source, aiAreaCentroid(world, o.area))) continue;
                taken = int64_t(i);
                break;
            }
            if (taken < 0) break;
            AiPlanOrder& o = list.orders[size_t(taken)];
            AiAimCell aim;
            if (!aiPickAimCell(o.area, draw, aim)) {
                list.orders.erase(list.orders.begin() + taken);
                if (list.orders.empty()) break;
                continue;
            }
            const float w = 2.0f * world.supportEffect(source, 0) *
                            (source.isAircraft() ? 2.0f : float(source.pieceCount()));
            // Read before the budget is lowered: with w at 4, a budget of 2 lies below 2.4 and
            // takes entry 1, while 3 takes entry 0.
            const size_t lengthIndex = o.intensity == 3 ? 2 : o.budget < 0.6f * w ? 1 : 0;
            o.budget -= w;
            if (rec.requester) {
                FireMission m;
                m.clear();
                const Vec3 point = aiCellReferencePoint(aim.cell.first, aim.cell.second, 20.0f);
                m.target.kind = kTargetCell;
                m.target.target = world.cellNumberAt(point);
                if (BattleMap* map = world.map()) m.target.pickAimOffset(*map, nullptr);
                m.shape = TargetShape(aim.missionKind());
                m.radius = aim.missionKind() == 87 ? aim.radius() : 0.0f;
                m.requester = rec.requester;
                m.pieces = source.isAircraft() ? 1u : source.pieceCount();
                m.kind = uint32_t(aiIntensityValue(o));
                // Nobody ends a planned barrage by hand: never an endless one.
                setMissionLength(m, std::max(105u, rec.lengthCodes[lengthIndex]), world.random01(), 0.0f);
                world.callMission(source, m);
            }
            // What is left stays for the next source. o refers into the vector, so nothing may use
            // it after the erase.
            if (o.budget <= 0.0f) list.orders.erase(list.orders.begin() + taken);
            break;
        }
    }
}
