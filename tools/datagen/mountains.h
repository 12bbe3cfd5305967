// The mountain panoramas on the sky's horizon: for each haze level four
// quarters ("... north", "... east", "... south", "... west") cut from one
// strip that runs clockwise round the horizon, so that neighbouring quarters
// meet without a seam. Each quarter shows several ranges behind one another,
// the farther ones higher, paler and bluer, fading into the haze of the air
// between; above the farthest ridge the picture is transparent.
#pragma once

#include <vector>

#include "images.h"

namespace datagen {

constexpr int kMountainWidth = 512;   // one quarter of the horizon
constexpr int kMountainHeight = 128;  // the lowest eight degrees or so above it

std::vector<NamedPicture> mountainPictures();

}  // namespace datagen
