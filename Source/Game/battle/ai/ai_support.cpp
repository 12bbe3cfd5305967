#include "battle/ai/ai_support.h"

#include <algorithm>
#include <cmath>

#include "map/sight/target_ref.h"

const std::array<AiIntensityRow, 4> aiIntensityTable = {{
    {0, 1.0f, 1},
    {1, 0.5f, 2},
    {2, 0.25f, 3},
    {3, 0.65f, 4},
}};

const AiIntensityRow& aiIntensityRow(int32_t intensity) {
    return aiIntensityTable[intensity >= 0 && intensity < 4 ? size_t(intensity) : 0u];
}

float aiFireSupportThreshold(uint32_t seconds, uint32_t missionMinutes, uint32_t sources) {
    const float length = float(std::max(1u, missionMinutes)) * 60.0f;
    const float base = std::min(1.0f, float(seconds) / length);
    const float n = float(std::max(1u, sources));
    return std::pow(1.0f / n, 0.4f) * 9e-5f * std::exp(-7.6253f * std::pow(base, 1.7302f));
}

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

float aiOrderBudget(int32_t intensity, uint32_t cells, float factor) {
    return aiIntensityRow(intensity).budgetFactor * std::sqrt(float(cells)) * factor;
}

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
