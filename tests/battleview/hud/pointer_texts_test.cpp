// The pointer's text names what a click will do in each point-order mode.
#include "battleview/hud/pointer_texts.h"

#include <gtest/gtest.h>

namespace {

using namespace pointer_text;

TEST(PointerTexts, EachPointOrderModeNamesItsClickAndOtherModesNothing) {
    struct Case {
        uint32_t mode;
        int32_t movement, shape;
        bool onMap;
        int32_t text;
    } cases[] = {
        {1, 1, 0, true, 0},             // the first movement command
        {1, 11, 0, true, 10},           // the last
        {1, 0, 0, true, kNone},         // no movement chosen
        {1, 12, 0, true, kNone},
        {2, 0, 0, true, kFireHere},
        {3, 0, 0, true, kCoverArc},
        {4, 0, 0, true, kCoverArmourArc},
        {5, 0, 88, true, kSupportLine},
        {5, 0, 87, true, kSupportArea},
        {5, 0, 86, true, kSupportPoint},
        {6, 0, 0, true, kFaceThisWay},
        {11, 0, 0, true, kDropWaypoint},
        {2, 0, 0, false, kNone},        // off the map a click orders nothing
        {0, 1, 0, true, kNone},
        {7, 0, 0, true, kNone},
        {9, 0, 0, true, kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " movement " << c.movement << " shape " << c.shape);
        const int32_t text = pointerTextForMode(c.mode, c.movement, c.shape, c.onMap);
        EXPECT_EQ(text, c.text);
        EXPECT_TRUE(text == kNone || (text >= 0 && text < kCount)) << "a row of the table";
    }
}

}  // namespace
