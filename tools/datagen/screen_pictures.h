// The pictures of the screens outside a battle: list, progress, save and
// network screen backgrounds, their buttons in the named styles, the list's
// selector ring and delete mark, progress bars and the popup frame pieces.
#pragma once

#include <vector>

#include "images.h"

namespace datagen {

std::vector<NamedPicture> frontEndScreenPictures();

}  // namespace datagen
