// A row of a settings screen: a label and a popup selector whose items are the
// texts of a text key.
#pragma once

#include <string>

class FramedPopupSelector;
class Widget;

// The label at (labelX, y - 4), labelWidth x 24, and the selector at
// (selectorX, y) with one item per text of itemsKey, each sending command;
// entry 2 of the key is left out when command is 366 (the play-mode menu).
// With hidden set, both are made invisible.
FramedPopupSelector* addLabelledSelector(int popupWidth, Widget* parent, int labelX, int selectorX, int y,
                                         int labelWidth, const char* textKey, int textIndex, const char* itemsKey,
                                         bool hidden, int command);
