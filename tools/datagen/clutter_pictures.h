// The pictures of what grows on the ground near the camera: grass, flowers,
// rocks, brush, crops, reeds and rubble, each standing on the picture's bottom
// edge with transparent air around it, so that the game draws it on an upright
// quad with an alpha test.
#pragma once

#include <vector>

#include "images.h"

namespace datagen {

// One picture per clutter texture name the map's clutter kinds load.
std::vector<NamedPicture> clutterPictures();

}  // namespace datagen
