// A covered arc: the unit engages only targets whose bearing lies within the
// arc and whose distance is within a range that varies linearly from one edge
// of the arc to the other.
#pragma once

#include <cstdint>

#include "core/math/vec3.h"

class Combatant;
class Stream;

struct TargetArc {
    float centreBearing = 0.0f;          // radians, 0..2 pi
    float halfWidth = 0.0f;              // radians
    float rangeCounterClockwise = 0.0f;  // metres at centre + halfWidth
    float rangeClockwise = 0.0f;         // metres at centre - halfWidth
    uint8_t armouredOnly = 0;            // only armoured vehicles are accepted

    static constexpr uint32_t kRecordBytes = 17;
    // Files of this data version and older carry no flag byte.
    static constexpr uint32_t kLastVersionWithoutFlag = 112;

    // The bearing difference from the centre, wrapped once into [-pi, pi], lies
    // within the half width.
    bool containsBearing(float bearing) const;
    // The shooter's unit is in the given condition level (its first factor widens
    // the arc in one draw out of 20000).
    bool acceptsTarget(const Vec3& shooter, uint32_t conditionLevel, const Combatant& target) const;

    void write(Stream& s) const;
    // False when the stream ends first or a value is not a usable arc (not
    // finite, a negative width or range): such a record leaves the arc as it was.
    bool read(Stream& s, uint32_t dataVersion);
    bool isUsable() const;
};
