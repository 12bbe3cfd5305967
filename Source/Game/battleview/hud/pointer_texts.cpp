/*
 * Turns the current interaction mode into one row number with a single switch and keeps no state.
 */
#include "battleview/hud/pointer_texts.h"

using namespace pointer_text;

int32_t pointerTextForMode(uint32_t interactionMode, int32_t movementCode, int32_t supportShape, bool onMap) {
    if (!onMap) return kNone;
    switch (interactionMode) {
        case 1:
            // Code 1 gives row 0 and code 11 row 10; anything else must not spill into the later
            // rows.
            return movementCode >= 1 && movementCode <= kMovementCount ? kFirstMovement + movementCode - 1 : kNone;
        case 2: return kFireHere;
        case 3: return kCoverArc;
        case 4: return kCoverArmourArc;
        case 5: return supportShape == 88 ? kSupportLine : supportShape == 87 ? kSupportArea : kSupportPoint;
        case 6: return kFaceThisWay;
        case 11: return kDropWaypoint;
        default: return kNone;
    }
}
