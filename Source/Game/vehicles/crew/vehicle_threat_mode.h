// The vehicle's threat mode: where it stands in taking on or letting off its
// men. 0 nothing under way; 1 a unit has just boarded; 2 a dismount was
// ordered (the vehicle comes to a stop); 3 the men climb out. The mode holds
// the driver and the turret still, keeps the crew of a unit that is getting
// out from taking up new work, and in mode 3 sends them out of their seats.
#pragma once

#include <cstdint>

class CrewStation;
class Vehicle;

struct ThreatModeRow {
    bool noDriveOrTraverse = false;  // the driver turns no hull, the hull and turret take no traverse
    bool holdCrew = false;           // the crew of a dismounting unit takes up no task
    bool bailOut = false;            // the crew of a dismounting unit climbs out
    bool stopped = false;            // a standing vehicle lets passengers board
    bool react = false;              // the vehicle reacts to its threats
    bool waivesSeatCheck = false;    // a unit boards without counting free seats (its men are leaving)
    uint32_t next = 0;               // the mode its transfer step moves on to
};
// Rows 0..3; any other mode reads row 0.
const ThreatModeRow& threatModeRow(uint32_t mode);

// Whether the station's occupant belongs to a unit (or squad) that is
// getting out of its vehicle.
bool occupantUnitDismounting(const CrewStation& s);

// Whether a crewman in the crew state may be taken from it to get out: he
// sits idle in his seat or is already on his way in or out of it; one who
// aims, lays, fires, traverses or waits out a step finishes it first.
bool crewStateAllowsLeaving(uint32_t crewState);

// Whether the station's crewman drops his work for the dismount: a dismount
// is under way (modes 2 and 3), his unit is the one getting out, and his
// state lets him go.
bool leavesWorkForDismount(const Vehicle& v, const CrewStation& s);

// A unit has finished boarding the vehicle: mode 1.
void setThreatMode1(Vehicle& v);

// A dismount ordered: the vehicle forgets its threat contacts and comes to
// mode 2, unless its men are already climbing out (3).
void clearThreatContacts(Vehicle& v);

// One step of the transfer: mode 1 waits while men are still walking to
// their seats, then shuts the hatches and ends at 0; mode 2 waits for the
// vehicle to stand still and for every crewman of the dismounting unit to be
// free to leave, opens its doors while anyone able is aboard and goes on to
// 3; mode 3 waits while any able crewman of a dismounting unit is still
// aboard, then shuts the hatches of an owned vehicle and ends at 0.
void stepCrewTransfer(Vehicle& v);
