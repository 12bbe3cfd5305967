// The interface pictures of the game, drawn procedurally: splash screen, buttons,
// force-choice screen, module icons, force backgrounds, lens flares, beam and cursors.
#pragma once

#include "canvas.h"

#include <string>
#include <vector>

namespace datagen {

struct NamedPicture {
    std::string name;  // resource name without ".bmp"
    Canvas picture;
    bool withAlpha;    // written as a 32-bit BMP that keeps the alpha channel
};

// Every picture the start-up and the main menu load, with the force background tags
// taken from the force-name texts.
std::vector<NamedPicture> interfacePictures(TextRenderer& text, const std::vector<std::string>& forceTags);

// Hot spots of the eleven cursors, by index, as the game application uses them.
struct CursorSpec {
    const char* name;
    int hotX, hotY;  // from the image's lower left corner, as the cursor drawing subtracts them
};
const std::vector<CursorSpec>& cursorSpecs();
constexpr int kCursorSize = 32;

}  // namespace datagen
