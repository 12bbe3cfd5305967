/*
 * Fills a popup menu with the texts of one key, then hangs it on a selector beside a label. The
 * caller gets only the selector back, so the label cannot be reached through the result.
 */
#include "frontend/common/labelled_selector.h"

#include "frontend/common/screen_parts.h"
#include "frontend/front_end_host.h"
#include "ui/framed_popup.h"
#include "ui/text_widgets.h"

FramedPopupSelector* addLabelledSelector(int popupWidth, Widget* parent, int labelX, int selectorX, int y,
                                         int labelWidth, const char* textKey, int textIndex, const char* itemsKey,
                                         bool hidden, int command) {
    TextLabel* label = addScreenLabel(parent, labelX, y - 4, labelWidth, 24, frontEndText(textKey, textIndex), -1, 28);
    auto* menu = new FramedPopupMenu(3, popupWidth, false);
    const int32_t count = frontEndTextCount(itemsKey);
    for (int32_t i = 0; i < count; ++i) {
        // Items after the gap sit one place earlier than their text index: text 3 becomes the
        // third item.
        if (i == 2 && command == 366) continue;
        new FramedPopupMenuItem(menu, frontEndText(itemsKey, i), command, true, false);
    }
    auto* selector = new FramedPopupSelector(menu, parent, selectorX, y, 0, false);
    if (hidden) {
        label->setVisible(false);
        selector->setVisible(false);
    }
    return selector;
}
