// The battle's control panel: its two backgrounds (local and network play),
// the orange caption and high-level buttons, the command-group selectors, the
// go button and its blinking face, the replay buttons and the pause, halt and
// evade buttons, each button with its " rollover", " down" and " dim" faces.
#pragma once

#include <vector>

#include "images.h"

namespace datagen {

constexpr int kControlPanelWidth = 320, kControlPanelHeight = 164;

std::vector<NamedPicture> controlPanelPictures();

}  // namespace datagen
