/*
 * Translates a button kind or font slot into the arguments of the widget constructors, so that
 * screens need not know image names or fonts. Both helpers create the widget under the given
 * parent and return the pointer for further changes.
 */
#include "frontend/common/screen_parts.h"

#include "frontend/front_end_host.h"
#include "ui/image_button.h"
#include "ui/text_widgets.h"

namespace {

const char* buttonImageOfKind(ButtonKind kind) {
    switch (kind) {
        case ButtonKind::Small: return "small green button";
        case ButtonKind::LargeOrange: return "large orange button";
        case ButtonKind::Huge: return "huge green button";
        // Medium comes here, as does a kind added without its own case.
        default: return "medium green button";
    }
}

}  // namespace

ImageButton* addScreenButton(Widget* parent, ButtonKind kind, int x, int y, int command, const std::string& label,
                             bool isDefault) {
    ButtonStyle style;
    style.imageName = buttonImageOfKind(kind);
    style.hasRollover = 1;
    style.hasDim = 1;
    style.label = label;
    style.normalFont = 28;
    style.rolloverFont = 28;
    style.pressedFont = 28;
    // Only the disabled state uses another font slot, which sets its label apart.
    style.disabledFont = 29;
    auto* button = new ImageButton(parent, x, y, command, style);
    if (isDefault) button->makeDefault();
    return button;
}

TextLabel* addScreenLabel(Widget* parent, int x, int y, int width, int height, const std::string& text, int align,
                          int fontSlot, const float* rgb) {
    return new TextLabel(parent, x, y, width, height, text, align, frontEndFont(fontSlot), rgb, 0, true);
}
