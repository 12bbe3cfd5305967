#include "battle/ai/ai_world.h"

#include "soldiers/states/soldier_states.h"
#include "units/orders/order_kinds.h"
#include "units/unit.h"
#include "weapons/support/support_asset.h"

bool AiWorld::isActive(const Unit& u) const { return u.isActive(); }
bool AiWorld::canAct(const Unit& u) const { return u.canAct(true); }
uint32_t AiWorld::cellOf(const Unit& u) const { return u.cell(); }
bool AiWorld::hasOrders(const Unit& u) const { return u.hasOrders(); }
Vehicle* AiWorld::vehicleOf(const Unit& u) const { return u.vehicle; }

uint32_t AiWorld::fatigueLimitOfKind(uint32_t kind) const {
    return speedClassRow(orderKindRow(kind).speedClass).fatigueLimit;
}

void AiWorld::appendWaypoint(Unit& u, const Waypoint& w) { u.appendWaypoint(w); }
void AiWorld::clearCommand(Unit& u) { u.clearCommand(); }
void AiWorld::setNoTarget(Unit& u, bool on) { u.setHoldFireFlag(on); }
void AiWorld::setSecondOrderFlag(Unit& u, bool on) {
    uint8_t& flag = u.waypoints.empty() ? u.ownDeployWeapon : u.waypoints.back().deployWeapon;
    flag = on ? 1 : 0;
}
void AiWorld::coverArc(Unit& u, const TargetArc& arc) { u.setCoveredArc(arc); }
void AiWorld::face(Unit& u, const Vec3& point) { u.orderFace(point); }
void AiWorld::fireAtArea(Unit& u, const Vec3& point, bool flag, uint32_t seconds) {
    u.targetArea(point, flag, false, false, seconds);
}
void AiWorld::placeUnit(Unit& u, const Vec3& point, float heading) {
    u.placeAt(point, false);
    if (heading >= 0.0f) u.faceHeading(heading);
}

void AiWorld::callMission(SupportAsset& source, const FireMission& mission) { source.assignMission(mission, false, 0); }
