// The mouse event codes of the widget toolkit and the application handler.
#pragma once

#include <cstdint>

// Widgets receive codes 1 and 8 too.
enum MouseEventCode : int32_t {
    kMouseMove = 0,
    kMouseLeave = 1,
    kMouseLeftDown = 2,
    kMouseDoubleClick = 3,
    kMouseLeftUp = 4,
    kMouseRightDown = 5,
    kMouseRightUp = 6,
    kMouseLeftOutside = 7,
    kMouseRightOutside = 8,
};
