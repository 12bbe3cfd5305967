// The load-game screen: lists scenarios, campaigns, saved games or maps by list
// mode. Only the shape the game application relies on exists so far.
#pragma once

#include <cstdint>

#include "ui/widget.h"

struct FilePath;

class LoadGameScreen : public Widget {
public:
    LoadGameScreen(Widget* parent, uint32_t listMode, int32_t a, int32_t b);

    // The chosen file; false when the list is empty.
    bool selectedFile(FilePath& out) const;
    // The chosen entry (its scenario summary), or null.
    const void* selectedEntry() const;
    bool keyPressed(int32_t key, bool numpad, bool repeat);
    void scrollList(int32_t delta);

    uint32_t listMode = 0;
    int32_t listArgA = 0, listArgB = 0;
};
