/*
 * Turns the player's side's last-known reports into one marker per ground square. Collection walks
 * the battle's primary lists, passes each eligible combatant through the visibility and report
 * checks, and merges what is left into the set. Nothing here empties the set, so its owner clears
 * it before a new collection. The set also needs its extent first, since a width or height of zero
 * refuses every point.
 */
#include "battle/contact_markers.h"

#include <algorithm>
#include <cmath>

#include "battle/battle.h"
#include "battle/fog/fog_of_war.h"
#include "battle/phase_table.h"
#include "journal/battle_environment.h"
#include "soldiers/soldier.h"
#include "units/combat/combatant.h"
#include "units/force_member.h"
#include "units/tables/contact_classes.h"
#include "units/team/team_records.h"
#include "vehicles/vehicle.h"
#include "weapons/crew_served/deployed_weapon.h"

namespace {

// Squares far past any map, so that no coordinate overflows the index.
constexpr float kFarthestSquare = 1.0e6f;

int32_t squareIndex(float c) {
    // Floor keeps squares even across zero: 20 m gives 2, and -3 m gives -1 where truncation would
    // give 0.
    const float s = std::floor(c / kContactSquareSize);
    // Only NaN differs from itself. The clamp comes before the cast because converting an
    // out-of-range float to an integer is undefined.
    return s == s ? int32_t(std::clamp(s, -kFarthestSquare, kFarthestSquare)) : 0;
}

}  // namespace

std::pair<int32_t, int32_t> ContactMarkerSet::squareOf(const Vec3& point) {
    return {squareIndex(point.x), squareIndex(point.y)};
}

bool ContactMarkerSet::mark(const Vec3& point, uint32_t side, uint32_t time, uint32_t force, uint32_t fogClass) {
    // Written as "inside" so that a point that is not a number falls out too.
    if (!(point.x >= 0.0f && point.y >= 0.0f && point.x < mapWidth && point.y < mapHeight)) return false;
    const auto [x, y] = squareOf(point);
    // Row first, which gives the set its iteration order; at() must build its key the same way.
    auto [it, fresh] = markers.try_emplace({y, x});
    ContactMarker& m = it->second;
    if (fresh) {
        m = ContactMarker{x, y, side, time, force, fogClass};
        return true;
    }
    m.time = std::max(m.time, time);
    // Compared as signed, so a class of 0xFFFFFFFF counts as -1 and loses to 0.
    m.fogClass = uint32_t(std::max(int32_t(m.fogClass), int32_t(fogClass)));
    return true;
}

const ContactMarker* ContactMarkerSet::at(const Vec3& point) const {
    const auto [x, y] = squareOf(point);
    auto it = markers.find({y, x});
    return it == markers.end() ? nullptr : &it->second;
}

uint32_t contactFogClassOf(uint32_t kindCode) { return contactClassRow(kindCode).fogClass; }

const ForceMember* contactOwnerOf(Combatant& c) {
    if (Vehicle* v = c.asVehicle()) return v;
    return c.unit();
}

void refreshContactMarker(const Battle& battle, Combatant& c, ContactMarkerSet& out) {
    if (c.concealment != 0) return;
    // A fallen man the side had made out for what he was leaves no marker.
    if (c.isSoldier() && !c.isInAction() && c.sightingLevel > 1) return;
    if (isVisibleToViewingSide(battle, c)) return;
    Sighting report;
    if (!lastKnownPositionOf(battle, c, report)) return;
    const ForceMember* owner = contactOwnerOf(c);
    // A combatant without an owner is still marked, under the unknown class and force 0.
    const uint32_t fogClass = contactFogClassOf(owner ? owner->kindCode() : kUnknownContactClass);
    const uint32_t force = owner ? owner->tag.force : 0;
    out.mark(report.position, c.side(), report.time, force, fogClass);
}

void collectContactMarkers(const Battle& battle, ContactMarkerSet& out) {
    const uint32_t local = battleEnv().localSide();
    const bool ownTracked = battle.phaseRow().kind == kContactBattleKind && fogViewer().selectedUnit != nullptr;
    auto refresh = [&](Combatant* c) {
        if (c && (c->side() != local || ownTracked)) refreshContactMarker(battle, *c, out);
    };
    for (Soldier* s : battle.primarySoldiers) refresh(s);
    for (Vehicle* v : battle.primaryVehicles) refresh(v);
    for (DeployedWeapon* w : battle.primaryWeapons) refresh(w);
}

float contactMarkerAlpha(uint32_t ageMs) {
    // The factor 1.1 holds full strength for about 20 seconds. At 150000 ms the result is 1.1 *
    // 0.5 = 0.55, and the floor is reached after about 369 seconds.
    return std::clamp(1.1f * std::exp(-4.62e-6f * float(ageMs)), 0.2f, 1.0f);
}
