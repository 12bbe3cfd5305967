// What grows on the ground: the clutter kinds (texture, draw range, height,
// width, how much the wind bends them, how deep a snow cover they still show
// through) and the clutter profiles a terrain type names, each a short list of
// kinds with the share of half-metre points each takes.
#pragma once

#include <array>
#include <cstdint>

struct ClutterKind {
    uint32_t number;
    const char* name;  // texture name; empty for kind 0
    float drawRange;   // metres
    float minHeight;
    float maxHeight;
    float width;
    float sway;         // wind scale
    int32_t snowLimit;  // the largest ground cover class at which the kind still shows on snowed ground
};
constexpr uint32_t kClutterKindCount = 42;
extern const std::array<ClutterKind, kClutterKindCount> clutterKindTable;

// Kinds that show only to a quarter of their range except at the points that say otherwise.
bool isShortRangeClutter(uint32_t kind);
// Kinds the wind bends (everything but rocks and rubble).
bool isSwayingClutter(uint32_t kind);

struct ClutterProfile {
    uint32_t row;
    struct Pair {
        uint32_t kind;    // 0 ends the list
        float weight;     // as listed
        float cumulative; // the weights of this pair and those before it
    };
    std::array<Pair, 7> pairs;
    // The share of points that grow anything: the cumulative weight of the last pair.
    float total() const { return pairs[6].cumulative; }
};
constexpr uint32_t kClutterProfileCount = 34;
// The profile that stands for the square's profile from before snow covered it.
constexpr uint32_t kSnowedClutterProfile = 32;
const std::array<ClutterProfile, kClutterProfileCount>& clutterProfileTable();
// The kind a point with the value u grows under the profile; 0 for a bare point.
// Asked once per half-metre point of every area near the camera, so it is inline.
inline uint32_t clutterKindForValue(const ClutterProfile& profile, float u) {
    if (u >= profile.total()) return 0;
    for (const ClutterProfile::Pair& p : profile.pairs)
        if (u < p.cumulative) return p.kind;
    return 0;
}

// The farthest a kind shows: its range (a quarter of it for short-range kinds
// at points that do not show them fully) over the distance scale, never past 400 m.
float clutterDrawRange(uint32_t kind, bool fullRange, float distanceScale);
// How much of its height a plant keeps at the distance: all of it up to 85 % of
// its range, then shrinking to nothing at the range's end.
float clutterSizeFactor(float distance, float range);
