// Which notes a waypoint's leg carries: facing, setting up, holding fire,
// boarding a vehicle and getting out of another's.
#include <gtest/gtest.h>

#include "battleview/overlays/unit_path.h"
#include "units/orders/waypoint.h"

namespace {

// The own vehicle decides the two vehicle notes. A leg to something other than a cell carries the
// boarding note, except when the unit sits in its own vehicle, which then just drives there.
// Getting out needs three facts together: a cell as target, the first leg, and a ride in another's
// vehicle.
TEST(WaypointNoteFlags, EachNoteFollowsItsOwnFact) {
    struct Case {
        const char* what;
        uint32_t commandKind;
        uint8_t setUp, holdFire, isCell;
        bool firstLeg, aboard, ownVehicle;
        uint8_t flags;
    } cases[] = {
        {"a plain move", 1, 0, 0, 1, true, false, false, 0},
        {"facing on arrival", 2, 0, 0, 1, false, false, false, kNoteFace},
        {"setting the weapon up", 1, 1, 0, 1, false, false, false, kNoteSetUpWeapon},
        {"holding fire", 1, 0, 1, 1, false, false, false, kNoteHoldFire},
        {"boarding on foot", 1, 0, 0, 0, false, false, false, kNoteBoard},
        {"boarding from another's vehicle", 1, 0, 0, 0, true, true, false, kNoteBoard},
        {"the own vehicle drives, nobody boards", 1, 0, 0, 0, true, true, true, 0},
        {"riding another's vehicle, the first leg gets out", 1, 0, 0, 1, true, true, false, kNoteGetOut},
        {"a later leg does not", 1, 0, 0, 1, false, true, false, 0},
        {"the own vehicle's first leg stays aboard", 1, 0, 0, 1, true, true, true, 0},
        {"all at once", 2, 1, 1, 0, false, false, false,
         uint8_t(kNoteFace | kNoteSetUpWeapon | kNoteHoldFire | kNoteBoard)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Waypoint w;
        w.command.kind = c.commandKind;
        w.deployWeapon = c.setUp;
        w.holdFire = c.holdFire;
        w.isCell = c.isCell;
        // The whole mask is compared, so a note too many fails as surely as a missing one. The row
        // that boards from another's vehicle relies on this: its first leg must hold kNoteBoard
        // without kNoteGetOut.
        EXPECT_EQ(waypointNoteFlags(w, c.firstLeg, c.aboard, c.ownVehicle), c.flags);
    }
}

}  // namespace
