#include "frontend/load_game_screen.h"

LoadGameScreen::LoadGameScreen(Widget* parent, uint32_t mode, int32_t a, int32_t b)
    : Widget(parent, 0, 0, -1, -1, false, true, true), listMode(mode), listArgA(a), listArgB(b) {}

// The file list comes with the front-end screens; until then it is empty.
bool LoadGameScreen::selectedFile(FilePath&) const { return false; }
const void* LoadGameScreen::selectedEntry() const { return nullptr; }
bool LoadGameScreen::keyPressed(int32_t, bool, bool) { return false; }
void LoadGameScreen::scrollList(int32_t) {}
