// A burning vehicle's fire spots in a saved battle: when each was lit and goes
// out, where it burns, whether it smokes and when it last puffed. The
// vehicle's own record says only that it burns, and reading it lights the
// fire anew from now; a loaded battle would then smoke at other moments than
// the one never saved.
#pragma once

#include <cstdint>

class Stream;
class Vehicle;

// Bytes of one spot in the saved form.
constexpr uint32_t kSavedFireSpotBytes = 4 + 4 + 4 + 3 * 4 + 4 + 1 + 4;
// More spots than any fire lays; a larger count is damage.
constexpr uint32_t kMostSavedFireSpots = 256;

// A u32 count, then the spots.
void writeVehicleFireSpots(Stream& s, const Vehicle& v);
// Replaces the vehicle's spots with those read. False, the spots as they were,
// when cut short, for a count beyond kMostSavedFireSpots or beyond the bytes
// left, a location outside the vehicle's, a smoke kind other than none or
// black, or a value that is no number.
bool readVehicleFireSpots(Stream& s, Vehicle& v);
