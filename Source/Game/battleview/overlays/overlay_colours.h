// The colours and line widths the order overlays draw with: one table of
// sixteen rows that every overlay names by number (row N is also the colour of
// the command button "command N"), the row of a waypoint's path by its order
// kind, and the look of a line from a unit to its target.
#pragma once

#include <array>
#include <cstdint>

#include "core/math/vec3.h"

struct OverlayColour {
    float r, g, b;
};

inline constexpr uint32_t kOverlayColourRows = 16;
extern const std::array<OverlayColour, kOverlayColourRows> overlayColourTable;

// The colour row of the path leading to a waypoint of order kind k: the row of
// the command that gives that kind (9, grey, for a kind no command gives).
uint32_t pathColourRowOfOrderKind(uint32_t orderKind);

// A target line's colour row and width (m) by the command's kind and its flag byte.
struct CommandLineStyle {
    uint32_t colourRow;
    float width;
};
CommandLineStyle commandLineStyle(uint32_t commandKind, bool flagSet);

// The colour row of a support disc or band: pale when highlighted, artillery
// green (base 0) or air blue (base 1) otherwise.
constexpr uint32_t supportColourRow(uint32_t base, bool highlighted) { return highlighted ? base + 11 : 4 * base + 1; }

// The colour of an arc of fire: magenta for the second kind of arc, amber for
// the first; the preview while it is placed is brighter.
OverlayColour arcMarkerColour(bool flagSet, bool preview);

// The far end of a facing line: 16 m from the point at the angle (radians).
Vec3 facingLineEnd(const Vec3& from, float angle);

// The rings of a ground sector: one for every started 2.5 m of its larger
// radius, at most 100.
uint32_t sectorRingCount(float radiusAtMin, float radiusAtMax);

// The height class raises of the line-of-sight preview (m); class -1 raises nothing.
float eyeHeightOfClass(int32_t heightClass);

// The point where the preview's sight line is blocked: the block point B on
// the line from S (raised to z0) to the target T (raised 0.35 m), with B's
// height taken along that line by horizontal distance.
Vec3 sightBlockPoint(const Vec3& s, float z0, const Vec3& t, const Vec3& block);
