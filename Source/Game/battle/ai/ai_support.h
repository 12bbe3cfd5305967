// The computer player's fire-support arithmetic: how good a fire mission must
// be before a group calls it, how long a called mission lasts, and how a
// planned support order's budget and aim are set.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <utility>

struct CellSet;

// The least score a group's best fire option needs at `seconds` of game time in
// a mission of `missionMinutes`, with `sources` free support sources: choosy at
// the start and with few sources, about 2,000 times less so at the end.
float aiFireSupportThreshold(uint32_t seconds, uint32_t missionMinutes, uint32_t sources);

// The length code of a called mission (104 the longest .. 108 the shortest)
// from its delay in seconds and its score.
uint32_t aiFireMissionLengthCode(float delaySeconds, float score);

// One row per intensity of a planned support order.
struct AiIntensityRow {
    int32_t intensity;
    float budgetFactor;
    int32_t priority;
};
extern const std::array<AiIntensityRow, 4> aiIntensityTable;
// An unknown intensity is treated as intensity 0.
const AiIntensityRow& aiIntensityRow(int32_t intensity);
// The mission kind a planned order is fired with: the rate of fire and the
// rounds its intensity asks for (1 the heaviest, 4 smoke).
struct AiPlanOrder;
int32_t aiIntensityValue(const AiPlanOrder& order);
// The mission kind of a mission a group calls on what its side sees.
inline constexpr uint32_t kAiCalledMissionKind = 1;

// A planned order's budget over an area of `cells` cells; `factor` is the
// order's random factor (0.3 spread).
float computeBudget(int32_t intensity, uint32_t cells, float factor);

// How far the area reaches around the cell in a plus shape: the largest k such
// that every cell up to k steps away along both axes is in the area.
int32_t aiCellExtent(const CellSet& area, int32_t x, int32_t y);

// The aim of a planned order: of eleven random cells of the area, the one of
// the largest extent (the first of equals). draw01 gives uniform draws in
// [0, 1). False for an empty area.
struct AiAimCell {
    std::pair<int32_t, int32_t> cell;
    int32_t extent = 0;
    // A point mission for extent 0, else an area mission of 8 m per step of extent.
    uint32_t missionKind() const { return extent == 0 ? 86u : 87u; }
    float radius() const { return 8.0f * float(extent); }
};
bool aiPickAimCell(const CellSet& area, const std::function<float()>& draw01, AiAimCell& out);

// ---- Planned support orders ----
class AiWorld;
class SupportAsset;
class Unit;
struct AiOrderList;

// A source as the planned orders see it: when its rounds could arrive, the
// team of the side it answers soonest, and the three length codes it fires
// (quick sources fire longer missions).
struct AiOrderSource {
    SupportAsset* source = nullptr;
    int32_t arrival = 0;  // seconds
    Unit* requester = nullptr;
    std::array<uint32_t, 3> lengthCodes{104, 104, 104};
};
// The length codes of a source whose rounds take q seconds (its time already
// stretched by the random factor).
std::array<uint32_t, 3> aiOrderLengthCodes(int32_t q);

// Shares the side's planned support orders out among its sources as the
// battle leaves its first orders or set-up phase: the source that can
// deliver soonest first takes the most important order it can reach and
// fires at the spot of its area that gives the widest pattern, using up part
// of the order's budget. Orders whose budget is spent or whose area is empty
// leave the list; a side without sources loses its list.
void carryOutAiOrderList(AiWorld& world, AiOrderList& list);
