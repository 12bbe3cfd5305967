/*
 * Saves a vehicle's fire spots and reads them back in the same field order, so the writer, the
 * reader and kSavedFireSpotBytes must change together.
 */
#include "battle/save/vehicle_fire_state.h"

#include <cmath>
#include <vector>

#include "core/io/stream.h"
#include "engine/effects/particles.h"
#include "vehicles/vehicle.h"

void writeVehicleFireSpots(Stream& s, const Vehicle& v) {
    writeU32(s, uint32_t(v.fireSpots.size()));
    for (const FireSpot& f : v.fireSpots) {
        writeValues(s, f.start, f.end, f.location, f.point, f.size);
        writeU8(s, uint8_t(f.smokeKind));
        writeU32(s, f.lastSmokeMs);
    }
}

bool readVehicleFireSpots(Stream& s, Vehicle& v) {
    uint32_t count = 0;
    // The division bounds the count before the list is sized: with 100 bytes left and 33 to a
    // spot, 100 / 33 gives 3, so a count of 4 is refused.
    if (!readU32(s, count) || count > kMostSavedFireSpots || count > s.remaining() / kSavedFireSpotBytes) return false;
    std::vector<FireSpot> spots(count);
    for (FireSpot& f : spots) {
        uint8_t smoke = 0;
        if (!readValues(s, f.start, f.end, f.location, f.point, f.size, smoke, f.lastSmokeMs)) return false;
        if (f.location < 0 || uint32_t(f.location) >= kMaxLocations) return false;
        if (smoke != uint8_t(SmokeKind::None) && smoke != uint8_t(SmokeKind::Black)) return false;
        if (!std::isfinite(f.point.x) || !std::isfinite(f.point.y) || !std::isfinite(f.point.z) ||
            !std::isfinite(f.size))
            return false;
        f.smokeKind = smoke;
    }
    // Replaced only once every spot has passed, so a failed read leaves the old list whole.
    v.fireSpots = std::move(spots);
    return true;
}
