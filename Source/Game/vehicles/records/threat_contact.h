// One remembered threat of a vehicle: who hit it or fired at it, from where,
// how dangerous that was and how well the vehicle could answer. The vehicle's
// saved record carries a list of them; the saved form keeps the position only
// for a threat that was seen, and names the source by its identifier until
// every object of the saved game exists again.
#pragma once

#include <cstdint>

#include "core/math/vec3.h"
#include "map/sight/target_ref.h"

class Stream;

// Where a saved source came from: what its kind byte (less one) names.
enum class ThreatSourceKind : uint8_t { Soldier = 0, Vehicle = 1, CrewWeapon = 2 };

struct ThreatContact {
    // The threatening soldier, vehicle or crew-served weapon (kind nothing when
    // none); between reading and resolveTarget it holds the stored identifier.
    TargetRef target;
    uint32_t time = 0;     // game time (ms) of the record; the vehicle's record keeps it
    float bearing = 0.0f;  // world bearing from the vehicle, radians in [0, 2 pi)
    int32_t level = 0;     // how dangerous the source is at its range
    int32_t answer = 0;    // how well the vehicle's own weapons reach it
    bool seen = false;     // the position is valid
    Vec3 position;

    // Files from these data versions hold the seen flag with the position, and the source.
    static constexpr uint32_t kSeenVersion = 6;
    static constexpr uint32_t kSourceVersion = 7;

    enum class ReadResult : uint8_t { Ok, Truncated, UnknownSourceKind };

    // Bearing, level and answer (as i8, clamped), seen flag, the position when
    // seen, source kind + 1 (0 none) and the source's identifier. The time is
    // not part of this form.
    void write(Stream& s) const;
    // Reads the form of a file of that data version; what the version does not
    // hold is left clear. A bearing or position that is not a finite number
    // reads as 0 (an unseen position).
    ReadResult read(Stream& s, uint32_t dataVersion);
    // Once every object exists: the stored identifier becomes the object, or no
    // source when the identifier is 0 or names nothing.
    void resolveTarget();
};

// A reference read from a save holds its object's stored identifier; this
// turns it into the object, or into no target when the object is gone. Cell
// targets keep their number.
void resolveSavedTarget(TargetRef& target);
