// The blinking ground markers laid under soldiers, vehicles, weapons, mines and
// fortifications: "base green" (own and unseen), "base yellow", "base red" and
// "base dark red", each a soft ring with a lighter rim on a clear ground, so
// that the marker tints the terrain under the object without hiding it.
#pragma once

#include <vector>

#include "images.h"

namespace datagen {

constexpr int kGroundMarkerSize = 64;

std::vector<NamedPicture> groundMarkerPictures();

}  // namespace datagen
