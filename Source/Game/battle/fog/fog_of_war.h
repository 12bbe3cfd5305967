// The fog of war: what each side knows of the other turned into answers for
// the rest of the program. Whether an object is shown to the player at the
// controls (hidden ones are neither drawn nor picked), whether the side
// opposite him knows it, which side alone knows it (the visibility code of
// effects and sounds), and where his side last had word of an object it no
// longer sees. The answers come from the teams' contacts and reports, which
// the sighting pass keeps (battle/fog/team_spotting.h).
#pragma once

#include <cstdint>
#include <set>
#include <vector>

class Battle;
class Combatant;
class ForceMember;
class Soldier;
class Unit;
struct Sighting;

// What the player at the controls has set that the fog reads: the difficulty's
// switches, his selected unit and his drag-box selection. The application
// fills it; the defaults track no own objects and show nothing unknown.
struct FogViewer {
    // Everything is shown (the easiest difficulty's switch).
    bool showAll = false;
    // A side's own objects are always known to it (every difficulty but the
    // hardest, which tracks them like enemies).
    bool ownSideAlwaysKnown = true;
    // The selected unit's knowledge is not what the screen shows.
    bool ignoreSelectedUnitKnowledge = false;
    // Last-known reports come from the selected unit when one is selected.
    bool reportsFromSelectedUnit = true;
    Unit* selectedUnit = nullptr;  // the selected own live unit
    bool dragBoxDrawn = false;
    // The units and vehicles picked with the drag box (their ForceMember parts).
    std::set<const ForceMember*> groupSelection;
};
FogViewer& fogViewer();

// Visibility code of an object known to one side only: that side; 2 when both
// or neither know it, or for no object.
inline constexpr uint32_t kBothSidesOrNeither = 2;

bool isVisibleToViewingSide(const Battle& battle, Combatant& c);
bool isSpottedByOtherSide(const Battle& battle, Combatant& c);
bool isKnownToSide(const Battle& battle, Combatant& c, uint32_t side);
uint32_t compareSideVisibility(const Battle& battle, Combatant* c);
// Whether the player's side holds a report of the object it does not see now:
// out receives the latest one (time 0 when none).
bool lastKnownPositionOf(const Battle& battle, Combatant& c, Sighting& out);
// How old a report is at the game time now (ms); a report of time 0 is none.
inline uint32_t reportAge(uint32_t reportTime, uint32_t now) { return now >= reportTime ? now - reportTime : 0; }

// The enemy soldiers in action that the soldier's team has as contacts, in the
// battle's list order (so that both copies of a network game see them alike):
// the men the soldier knows of and may choose to fire at.
void teamEnemySoldierContacts(const Battle& battle, const Soldier& soldier, std::vector<Soldier*>& out);

// An object reported to a side: every team of the side records where it is now
// (onlyReachable leaves out the teams that no word reaches). One's own objects
// are reported only in a battle phase, where own objects are tracked, to a
// side a player commands.
void reportToSide(const Battle& battle, uint32_t side, Combatant& object, bool onlyReachable);
// The pre-battle intelligence: the mission's intelligence side (2 none) learns
// of a share (percent, 0 to 100) of the other side's soldiers, vehicles and
// crew-served pieces, whole teams with that chance, and sees that share of the
// field works of sides not its own. Draws from the battle's generator, one per object of the
// right side.
void revealIntelligence(Battle& battle, uint32_t intelligenceSide, int32_t percent);
