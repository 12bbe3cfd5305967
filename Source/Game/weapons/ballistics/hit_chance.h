// Estimates for the fire decision and the effectiveness ratings, from a range
// table's aim solution: the chance of hitting a target of a size, and how far
// a range error may go before the aim moves by the target's size.
#pragma once

#include <cstdint>

class RangeTable;

// The cumulative share P'(x): 0 at or below 0, 1 at or above 1, a fitted
// polynomial between.
float hitShare(float x);
// Chance of hitting a target w wide and v high at range R, height difference
// h, with dispersion s (radians); 0 when the table has no solution.
float estimateHitChance(const RangeTable& table, float range, float heightDifference, float width, float height,
                        float dispersion);
// The range step (m) over which the aim solution moves by 0.3756 x size.
float rangeErrorBracket(const RangeTable& table, float range, float heightDifference, float size);
inline double hitChanceScale(double x) { return x * 477.76321291923523; }
