// Where a crew member stands at his piece, and which render pass a soldier's
// figure is drawn in.
#include "battle/links/soldier_team_links.h"

#include "engine/world/view_state.h"
#include "weapons/weapon/weapon.h"

SoldierWorld::CrewPositionRecord LinkedSoldierWorld::weaponCrewPosition(const Weapon* w, uint32_t role) const {
    CrewPositionRecord record;
    // A role the layout has no place for serves nothing at the piece.
    if (!w || role >= w->crewPositionCount()) return record;
    const CrewPositionEntry& entry = w->crewPosition(role);
    record.positionFlag = entry.flagA != 0;
    record.stance = entry.headingDeg < 0.0f ? -1 : entry.headingDeg > 0.0f ? 1 : 0;
    return record;
}

bool LinkedSoldierWorld::isAlternatePass() const { return currentRenderMode() == RenderMode::ShadowPass; }
