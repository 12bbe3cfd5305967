// The battle's effect textures: the sprite sheets of fire, smoke, dust,
// explosions, muzzle flashes and rocket flames, the fire balls' colour
// gradient and their noise texture.
#pragma once

#include <vector>

#include "images.h"

namespace datagen {

std::vector<NamedPicture> effectPictures();

}  // namespace datagen
