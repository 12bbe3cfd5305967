#include "battle/ai/ai_tables.h"

#include <algorithm>
#include <cmath>

const std::array<AiPostureRow, kAiPostureCount> aiPostureTable = {{
    {0, 0.0f, 0, 0.95f, 0.95f, 1.0f, 0.5f},
    {1, 0.0f, 0, 1.2f, 1.6f, 0.4f, 0.65f},
    {2, 0.0f, 0, 1.8f, 2.2f, 0.15f, 0.8f},
    {3, 1000.0f, 0, 3.9f, 3.2f, 0.0f, 0.0f},
    {4, 600.0f, 0, 3.9f, 3.2f, 0.0f, 0.0f},
    {5, 300.0f, 0, 3.9f, 3.2f, 0.0f, 0.0f},
    {6, 150.0f, 0, 3.9f, 3.2f, 0.0f, 0.0f},
    {7, 75.0f, 0, 3.9f, 3.2f, 0.0f, 0.0f},
    {8, 1000.0f, 1, 3.9f, 3.2f, 0.0f, 0.0f},
    {9, 600.0f, 1, 3.9f, 3.2f, 0.0f, 0.0f},
    {10, 300.0f, 1, 3.9f, 3.2f, 0.0f, 0.0f},
    {11, 150.0f, 1, 3.9f, 3.2f, 0.0f, 0.0f},
    {12, 75.0f, 1, 3.9f, 3.2f, 0.0f, 0.0f},
    {13, 0.0f, 0, 5.5f, 5.5f, 0.0f, 0.0f},
}};

const std::array<AiWaveRow, kAiSpeedCount> aiWaveTable = {{
    {0, 0, 0.10f, 0.30f},
    {1, 1, 0.15f, 0.35f},
    {2, 2, 0.25f, 0.40f},
    {3, 3, 0.40f, 0.40f},
    {4, 4, 1.00f, 0.00f},
}};

const AiPostureRow& aiPostureRow(int32_t posture) {
    return aiPostureTable[posture >= 0 && uint32_t(posture) < kAiPostureCount ? uint32_t(posture) : 1u];
}

const AiWaveRow& aiWaveRow(int32_t speed) {
    return aiWaveTable[speed >= 0 && uint32_t(speed) < kAiSpeedCount ? uint32_t(speed) : 2u];
}

AiWaves aiWaveSizes(int32_t speed, int32_t tasks, int32_t idle, int32_t busy) {
    const AiWaveRow& row = aiWaveRow(speed);
    const float n = float(tasks + idle + busy);
    AiWaves w;
    w.first = int32_t(row.firstWave * n + 0.35f);
    w.second = int32_t(row.secondWave * n + 0.65f);
    if (busy > 0) {
        // Units still moving from the last launch hold the first places.
        if (w.first >= busy) {
            w.first -= busy;
        } else {
            w.second = std::max(w.first - busy + w.second, 0);
            w.first = 0;
        }
    } else if (w.first == 0 && w.second == 0) {
        w.second = 1;
    }
    return w;
}

bool aiShareSuffices(float share, uint32_t s, uint32_t start, uint32_t end) {
    if (s < start) return false;
    if (s < end) {
        if (start >= end) return share >= 0.7f;
        // From 0.9 at the earliest start down to 0.7 at the latest time.
        const float threshold = 0.2f * (float(s) - float(end)) / (float(start) - float(end)) + 0.7f;
        return share >= threshold;
    }
    const int64_t d = int64_t(s) - int64_t(end);
    if (d <= 120) return share >= 0.7f - 0.0016666666f * float(d);
    if (d <= 300) return share >= 0.5f - 0.0025f * float(d - 120);
    return share >= 0.05f;
}

bool aiConcedes(float keptOwn, float keptOpponent) {
    return keptOpponent >= (16.7f * keptOwn - 0.18f) * keptOwn + 0.001f;
}

float aiFootBoundScore(float e, bool continuousMode) {
    if (continuousMode) {
        if (e <= 50.0f) return ((1.6666667e-05f * e - 0.001f) * e + 0.028333332f) * e;
        return std::pow(e, -0.000550914f * e) * 1.091513f + 0.01898352f;
    }
    if (e <= 100.0f) return ((2.0833334e-06f * e - 0.00025f) * e + 0.014166666f) * e;
    const float p = std::pow(e, -3.7202986f);
    return 0.97301914f * p / (p + 5.0865064e-10f) + 0.042650711f;
}

float aiVehicleBoundScore(float e) {
    const float x = std::min(800.0f, e);
    return ((((5.519376e-14f * x - 1.6148220e-10f) * x + 1.7626959e-07f) * x - 8.602628e-05f) * x + 0.016114080f) * x;
}
