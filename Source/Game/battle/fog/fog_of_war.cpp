// The fog's answers, worked afresh at every call: the phase and the viewer's
// switches first, the teams' knowledge only when they leave the answer open.
#include "battle/fog/fog_of_war.h"

#include <algorithm>

#include "battle/battle.h"
#include "battle/fog/side_knowledge.h"
#include "battle/fog/sighting_model.h"
#include "battle/fog/team_spotting.h"
#include "battle/phase_table.h"
#include "structures/fieldworks/fortification.h"
#include "soldiers/soldier.h"
#include "units/combat/combatant.h"
#include "units/team/team.h"
#include "units/unit_environment.h"
#include "vehicles/vehicle.h"
#include "weapons/crew_served/deployed_weapon.h"

namespace {

constexpr int32_t kFogEditorPreviewKind = 0;
constexpr int32_t kFogBattleKind = 2;

FogViewer& installedFogViewer() {
    static FogViewer viewer;
    return viewer;
}

bool everythingShown(const Battle& battle) {
    return battle.phaseRow().kind == kFogEditorPreviewKind || battle.endOfBattleWindow != nullptr ||
           fogViewer().showAll;
}

// Whether the team knows the object, with the local side taken as `localSide`:
// a contact of its own, or one of its side's own objects where that side does
// not track them (the viewer's switch, or a computer side in a game on one
// computer); a team without members knows nothing.
bool teamKnowsOf(const Team& team, Combatant& c, uint32_t localSide) {
    const bool known = team.contacts.count(&c) != 0 ||
                       (c.side() == team.tag.side &&
                        (fogViewer().ownSideAlwaysKnown || (team.tag.side != localSide && unitEnv().playMode() < 2)));
    return known && someMemberInAction(team);
}

bool someTeamOfSideKnows(const Battle& battle, Combatant& c, uint32_t side, uint32_t localSide) {
    // teamKnowsOf for each team of the side, with what is the same for all of
    // them asked once: the fog asks it for every object every frame.
    const bool ownUntracked = c.side() == side && (fogViewer().ownSideAlwaysKnown ||
                                                   (side != localSide && unitEnv().playMode() < 2));
    if (!ownUntracked) return fogSideKnowledge().someTeamKnows(battle, c, side, false);
    for (const Team* t : battle.primaryTeams)
        if (t && t->tag.side == side && someMemberInAction(*t)) return true;
    return false;
}

// Whether the side opposite `localSide` knows the object.
bool spottedBySideOpposite(const Battle& battle, Combatant& c, uint32_t localSide) {
    if (everythingShown(battle)) return true;
    if (c.side() != localSide &&
        (fogViewer().ownSideAlwaysKnown || unitEnv().playMode() < 2 || battle.phaseRow().allShown != 0))
        return true;
    // teamKnowsOf for the teams of the other sides: an object of a team's own
    // side would be known to it untracked only under the switches answered
    // above, so its contacts alone decide.
    return fogSideKnowledge().someTeamKnows(battle, c, localSide, true);
}

bool inGroupSelection(const FogViewer& v, const ForceMember* m) { return m && v.groupSelection.count(m) != 0; }

// The object as the drag box picks it: a vehicle itself or the squad of one of
// its crew, the squad (or team without one) of a soldier or of a weapon's
// operator.
bool unitInGroupSelection(const FogViewer& v, Combatant& c) {
    if (Vehicle* vehicle = c.asVehicle()) {
        if (inGroupSelection(v, static_cast<const ForceMember*>(vehicle))) return true;
        for (const CrewStation& station : vehicle->stations)
            if (station.occupant && station.occupant->team &&
                inGroupSelection(v, station.occupant->team->squadOrSelf()))
                return true;
        return false;
    }
    Unit* u = c.unit();
    return u && inGroupSelection(v, u->squadOrSelf());
}

}  // namespace

FogViewer& fogViewer() { return installedFogViewer(); }

bool isVisibleToViewingSide(const Battle& battle, Combatant& c) {
    if (everythingShown(battle)) return true;
    const FogViewer& viewer = fogViewer();
    const uint32_t local = unitEnv().localSide();
    Unit* selected = viewer.selectedUnit;
    if (c.side() == local) {
        if (!selected || viewer.ownSideAlwaysKnown || viewer.dragBoxDrawn || battle.phaseRow().allShown != 0)
            return true;
        if (unitInGroupSelection(viewer, c)) return true;
    }
    if (selected && !viewer.ignoreSelectedUnitKnowledge) return selected->canSee(&c, nullptr);
    return someTeamOfSideKnows(battle, c, local, local);
}

bool isSpottedByOtherSide(const Battle& battle, Combatant& c) {
    return spottedBySideOpposite(battle, c, unitEnv().localSide());
}

bool isKnownToSide(const Battle& battle, Combatant& c, uint32_t side) {
    if (side > 1) return true;
    const uint32_t local = unitEnv().localSide();
    // The side's knowledge is what the side opposite "local" knows, with local
    // taken as the other side when side is the local one.
    return spottedBySideOpposite(battle, c, side != local ? local : 1 - side);
}

uint32_t compareSideVisibility(const Battle& battle, Combatant* c) {
    if (!c) return kBothSidesOrNeither;
    const bool sideZeroKnows = spottedBySideOpposite(battle, *c, 1);
    const bool sideOneKnows = spottedBySideOpposite(battle, *c, 0);
    if (sideZeroKnows == sideOneKnows) return kBothSidesOrNeither;
    return sideZeroKnows ? 0 : 1;
}

bool lastKnownPositionOf(const Battle& battle, Combatant& c, Sighting& out) {
    out = Sighting{};
    const FogViewer& viewer = fogViewer();
    if (viewer.reportsFromSelectedUnit && viewer.selectedUnit) {
        viewer.selectedUnit->canSee(&c, &out);
        return out.time != 0;
    }
    const uint32_t local = unitEnv().localSide();
    for (const Team* t : battle.primaryTeams) {
        if (!t || t->tag.side != local) continue;
        if (teamKnowsOf(*t, c, local)) continue;
        auto it = t->sightings.find(&c);
        if (it != t->sightings.end() && it->second.time > out.time) out = it->second;
    }
    return out.time != 0;
}

void teamEnemySoldierContacts(const Battle& battle, const Soldier& soldier, std::vector<Soldier*>& out) {
    out.clear();
    const Team* team = soldier.team;
    if (!team || team->contacts.empty()) return;
    // The team's few enemy soldiers are gathered from its contacts first (in
    // the order of their addresses); the battle's list is then walked only to
    // keep its order (which the target choice's ties depend on), comparing
    // pointers until all are found.
    const uint32_t side = soldier.side();
    thread_local std::vector<const Combatant*> wanted;
    wanted.clear();
    for (const Combatant* c : team->contacts.byAddress()) {
        const Soldier* other = c ? c->asSoldier() : nullptr;
        if (other && other != &soldier && other->side() != side && other->isInAction()) wanted.push_back(c);
    }
    if (wanted.empty()) return;
    size_t left = wanted.size();
    for (Soldier* other : battle.primarySoldiers) {
        if (!other) continue;
        if (!std::binary_search(wanted.begin(), wanted.end(), static_cast<const Combatant*>(other))) continue;
        out.push_back(other);
        if (--left == 0) break;
    }
}

void reportToSide(const Battle& battle, uint32_t side, Combatant& object, bool onlyReachable) {
    if (object.side() == side) {
        const bool tracked = battle.phaseRow().kind == kFogBattleKind && !fogViewer().ownSideAlwaysKnown &&
                             (side == unitEnv().localSide() || unitEnv().playMode() >= 2);
        if (!tracked) return;
    }
    for (Team* t : battle.primaryTeams) {
        if (!t || t->tag.side != side) continue;
        if (onlyReachable) {
            uint8_t status[4];
            t->statusFlags(status);
            if (status[2] == 0) continue;
        }
        t->recordSighting(&object);
    }
}

void revealIntelligence(Battle& battle, uint32_t intelligenceSide, int32_t percent) {
    if (intelligenceSide > 1) return;
    const uint32_t other = 1 - intelligenceSide;
    const float share = float(std::clamp(percent, 0, 100)) * 0.01f;
    for (Soldier* s : battle.primarySoldiers) {
        if (!s || s->isInsideVehicle() || s->side() != other) continue;
        const uint32_t teamSize = s->team ? s->team->memberCount(true) : 1;
        if (intelligenceSoldierChance(share, teamSize) > spottingDraw())
            reportToSide(battle, intelligenceSide, *s, false);
    }
    for (Vehicle* v : battle.primaryVehicles)
        if (v && v->side() == other && share > spottingDraw()) reportToSide(battle, intelligenceSide, *v, false);
    // The crew-served pieces set up on the map are reported like vehicles.
    for (DeployedWeapon* w : battle.primaryWeapons)
        if (w && w->side() == other && share > spottingDraw()) reportToSide(battle, intelligenceSide, *w, false);
    for (Fortification* f : battle.fortifications)
        if (f && f->side() != intelligenceSide && share > spottingDraw()) f->reveal();
}
