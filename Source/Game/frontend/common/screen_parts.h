// Pieces every screen outside a battle builds from: its buttons in the few
// named styles, and labels in the application's font slots.
#pragma once

#include <cstdint>
#include <string>

class ImageButton;
class TextLabel;
class Widget;

enum class ButtonKind : uint8_t { Medium, Small, LargeOrange, Huge };

// A button of the style with its label; `isDefault` makes Return press it.
ImageButton* addScreenButton(Widget* parent, ButtonKind kind, int x, int y, int command, const std::string& label,
                             bool isDefault = false);
// A label of the text in a font slot; align -1 left, 0 centred, 1 right.
TextLabel* addScreenLabel(Widget* parent, int x, int y, int width, int height, const std::string& text, int align,
                          int fontSlot, const float* rgb = nullptr);
