// The textures laid onto the ground as decals: the road, railroad, highway and
// stream overlays of the map squares, and the crater mark. Each overlay texture
// covers one 8 m square (128 x 128 texels, 16 per metre) and shows its feature
// with transparent ground around it; features leave the square at the middle of
// an edge or at a corner with the same width, so neighbouring squares join.
//
// The letter of an overlay names its shape by the directions its arms take from
// the square's centre (north at the top of the picture):
//   a N-S straight      b NE-SW diagonal     c S-E corner        d N-S-E junction
//   e S-NE slight bend  f N-S-E-W crossing   g S dead end        h SW-SE corner
//   i N-S-NE fork       j N-SW slight bend   k W-NE slight bend  l N-SE slight bend
//   m E-SW slight bend
#pragma once

#include <string>
#include <vector>

#include "images.h"

namespace datagen {

// Every overlay decal name the map's overlay catalogue lays ("paved road 1a" ..
// "highway 3j", "railroad a" .., "stream a" ..) and "crater".
std::vector<NamedPicture> groundDecalPictures();

}  // namespace datagen
