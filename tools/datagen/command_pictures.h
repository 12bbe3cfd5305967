// The battle's command buttons: "command 0" .. "command 9", each a dark olive
// plate with a brass rim and a small sign at its left end (the label is drawn
// beside it by the button), with its " rollover", " down" and " dim" faces.
#pragma once

#include <vector>

#include "images.h"

namespace datagen {

constexpr int kCommandButtonWidth = 76, kCommandButtonHeight = 32;

std::vector<NamedPicture> commandButtonPictures();

}  // namespace datagen
