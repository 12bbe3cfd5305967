// What the player at the screen holds that the units of a battle ask about:
// the selection and its selected waypoint, and the difficulty row's leave to
// give orders while the clock is stopped. The battle view puts its answers in
// place; without them nothing is selected and orders are allowed.
#pragma once

#include <cstdint>

class ForceMember;
class Unit;

class BattlePlayerHook {
public:
    virtual ~BattlePlayerHook() = default;
    // The waypoint selected on the game screen; -1 none.
    virtual int32_t selectedWaypointIndex() const { return -1; }
    virtual void setSelectedWaypointIndex(int32_t) {}
    // The selected unit (null when the selection is not a unit).
    virtual const Unit* selectedUnit() const { return nullptr; }
    // A force member leaving play leaves the selection, so it never dangles.
    virtual void forgetSelected(const ForceMember*) {}
    // Orders may be given while the game clock is stopped.
    virtual bool ordersWhilePaused() const { return true; }
    // The player clicked the unit in the 3D view (a team of a squad reports its squad).
    virtual void unitClicked(Unit&) {}
};

// The installed hook; never null (a default one stands in).
BattlePlayerHook& battlePlayerHook();
// Installs a hook (null restores the default); the caller keeps it alive.
void installBattlePlayerHook(BattlePlayerHook* hook);
