/*
 * Turns a range table's aim solution into a hit chance and a range error. The chance weighs the
 * target's angular size against the dispersion through a fitted curve. The range error comes from
 * probing the table at longer ranges and rescaling the step a fixed number of times.
 */
#include "weapons/ballistics/hit_chance.h"

#include <algorithm>
#include <cmath>

#include "weapons/ballistics/range_table.h"

float hitShare(float x) {
    if (!(x > 0.0f)) return 0.0f;
    if (x >= 1.0f) return 1.0f;
    return x * (1.4191712f + x * (-16.164227f + x * (95.226616f + x * (-201.19165f + x * (180.94966f - 59.243595f * x)))));
}

float estimateHitChance(const RangeTable& table, float R, float h, float w, float v, float s) {
    // Each retry raises the height by half; past 100 m the target counts as unhittable,
    // so the chain of retries ends.
    float divisor = 1.0f;
    for (;;) {
        float q = 0.0f;
        uint32_t t = 0;
        if (!(R > 0.0f) || !table.lookup(&q, &t, nullptr, nullptr, R, h)) return 0.0f;
        w = std::max(w, 0.01f);
        v = std::max(v, 0.01f);
        const float T = float(t) / 1000.0f;
        const float g = 2.0f * 4.903325f * T * T;
        const float p = g > 0.0f ? v / g : 1e9f;
        // A slope too steep for the target's height is retried with a taller target, and the
        // chance is divided by the same factor: one retry turns 2 m into 3 m and divides by 1.5.
        if (h / R > 0.8f * p) {
            if (v > 100.0f) return 0.0f;
            v *= 1.5f;
            divisor *= 1.5f;
            continue;
        }
        const float sd = s > 1e-9f ? s : 1e-9f;
        const float Y = (p - h / R) * q, A = std::atan2(w / 2.0f, R);
        // The weights sum to 1, and each min lets the tighter of height and width limit its share.
        const float chance =
            0.125f * hitShare(Y / sd) + 0.125f * hitShare(A / sd) +
            0.25f * (std::min(hitShare(2.0f * Y / sd), hitShare(1.1547005591040844f * A / sd)) +
                     std::min(hitShare(1.4142135f * Y / sd), hitShare(1.4142135f * A / sd)) +
                     std::min(hitShare(1.1547005591040844f * Y / sd), hitShare(2.0f * A / sd)));
        return chance / divisor;
    }
}

float rangeErrorBracket(const RangeTable& table, float R, float h, float size) {
    const float z = 0.3756f * size;
    float first = 0.0f;
    if (!table.lookup(&first, nullptr, nullptr, nullptr, R, h)) return 30.0f;
    auto change = [&](float x, float& out) {
        float a = 0.0f;
        if (!table.lookup(&a, nullptr, nullptr, nullptr, R + x, h)) return false;
        out = std::fabs(a - first);
        return true;
    };
    float x = 30.0f, d = 0.0f;
    if (!change(x, d)) return x;
    // Scales the step towards a change of z, at most doubling it: a change of twice z cuts 30 m to
    // 15 m. A near-zero change skips the division.
    x = d < 1e-5f ? 45.0f : 30.0f * std::min(2.0f, z / d);
    for (int round = 0; round < 2; ++round) {
        if (!change(x, d)) return x;
        x = d < 1e-5f ? x + 15.0f : x * std::min(2.0f, z / d);
    }
    return x;
}
