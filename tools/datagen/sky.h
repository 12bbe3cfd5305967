// The sky's pictures, drawn procedurally and consistent with each other: the
// dome gradients with their haze variants, the cloud layers, the distant ground
// and the eight Moon phases.
#pragma once

#include <vector>

#include "images.h"

namespace datagen {

std::vector<NamedPicture> skyPictures();

}  // namespace datagen
