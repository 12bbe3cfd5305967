// Objects settling onto ground that has changed under them: a crater's men,
// pieces and flavor objects near the blast, or everything once the sides'
// field works are dug in at the end of a deployment.
#include <set>

#include "battle/battle.h"
#include "soldiers/soldier.h"
#include "structures/flavor_object.h"
#include "weapons/crew_served/deployed_weapon.h"

namespace {

bool withinRadius(const Vec3* point, float radius, const Vec3& at) {
    if (!point) return true;
    const Vec3 d = at - *point;
    return d.x * d.x + d.y * d.y + d.z * d.z <= radius * radius;
}

// The flavor objects whose pose at the turn's start is already in the journal:
// a new turn (or another battle) starts the set afresh, so that each object's
// old pose is posted once a turn.
struct FlavorObjectsResettledThisTurn {
    const Battle* battle = nullptr;
    uint32_t turnStart = 0;
    std::set<const FlavorObject*> objects;
};

std::set<const FlavorObject*>& flavorObjectsResettledFor(const Battle& battle) {
    static FlavorObjectsResettledThisTurn resettled;
    if (resettled.battle != &battle || resettled.turnStart != battle.turnStart) {
        resettled.battle = &battle;
        resettled.turnStart = battle.turnStart;
        resettled.objects.clear();
    }
    return resettled.objects;
}

}  // namespace

void Battle::resettleObjectsNear(const Vec3* point, float radius) {
    for (Soldier* s : primarySoldiers)
        if (s && withinRadius(point, radius, s->WorldObject::position)) s->settleOnGround();
    for (DeployedWeapon* w : primaryWeapons)
        if (w && withinRadius(point, radius, w->place())) w->dropToGround();
    std::set<const FlavorObject*>& resettled = flavorObjectsResettledFor(*this);
    for (FlavorObject* f : flavorObjects)
        if (f && withinRadius(point, radius, f->WorldObject::position)) f->resettle(turnStart, resettled);
}
