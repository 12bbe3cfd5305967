// The pictures of the screens outside a battle: list, progress, save and
// network screen backgrounds, their buttons in the named styles, the list's
// selector ring and delete mark, progress bars and the popup frame pieces.
#pragma once

#include <string>
#include <vector>

#include "images.h"

namespace datagen {

// A button face of one style: brass rim, gradient body (upside down when
// pressed) and a highlight line unless pressed.
Canvas styledButton(int w, int h, Rgba top, Rgba bottom, Rgba rim, bool pressed);

struct ButtonColours {
    Rgba top, bottom;
};
// A named button style with its " rollover", " down" and " dim" faces.
void addButtonStyle(std::vector<NamedPicture>& out, const std::string& name, int w, int h, ButtonColours normal,
                    ButtonColours bright);

std::vector<NamedPicture> frontEndScreenPictures();

}  // namespace datagen
