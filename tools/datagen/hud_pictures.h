// The battle HUD's pictures in the main menu's look (dark olive plates, brass
// rims): the compass, the unit and soldier view backgrounds, portraits per
// nation and branch, rank insignia and branch emblems, attribute pulses and
// bonus marks, command-link and chain-of-command icons, the suppression meter,
// special equipment, the support buttons, the detail panel's tabs, icons,
// ratings and condition dots, and the weapon slots of the soldier view.
#pragma once

#include <string>
#include <vector>

#include "images.h"

namespace datagen {

std::vector<NamedPicture> hudPictures();
// The texts the HUD's panels and dialogs read, as a text table to append.
std::string hudTexts();

}  // namespace datagen
