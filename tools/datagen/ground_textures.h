// The ground textures the terrain is painted with, drawn procedurally: every row
// of the map's ground texture table (tileable, in one palette with each other and
// with the sky's distant ground) and the small "mini " pictures of the base rows
// that the map's overview samples at one pixel per metre.
#pragma once

#include <vector>

#include "images.h"

namespace datagen {

std::vector<NamedPicture> groundTexturePictures();

}  // namespace datagen
