// The small questions about a vehicle's state: its turret, its mounts and their
// crews, its stabilisation and the disturbance of its guns' aim.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "soldiers/soldier.h"
#include "units/squad/squad.h"
#include "units/team/team.h"
#include "units/unit.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/vehicle.h"
#include "weapons/weapon/weapon.h"

namespace {

// Answers questions about a live vehicle by joining its component, station and location arrays
// with the records of its type row. Most answers rest on two tests: whether a component works, and
// whether the stations behind its crew keys hold fit, seated men. Mount readiness feeds the mix of
// ready calibres, and readiness of the hull's station feeds the aim disturbance. Nearly all of it
// only reads state; crediting a knock-out writes the vehicle's tag. The table below is read by
// position, so each row must stand at the index given by its first figure.
constexpr StabilisationRow kStabilisationRows[kStabilisationClasses] = {
    {0, {1.0f, 1.0f, 1.8f, 1.0f, 1.0f, 1.0f}, 0, 1.0f},      {1, {1.0f, 1.0f, 1.5f, 0.2f, 1.0f, 1.0f}, 0, 1.04f},
    {2, {0.75f, 0.8f, 0.25f, 0.2f, 0.5f, 0.7f}, 0, 1.2f},    {3, {0.75f, 0.7f, 0.7f, 0.2f, 0.7f, 0.3f}, 1, 1.2f},
    {4, {0.7f, 0.5f, 0.4f, 0.2f, 0.6f, 0.2f}, 1, 1.3f},      {5, {0.85f, 0.6f, 1.0f, 0.2f, 0.5f, 0.1f}, 1, 1.3f},
    {6, {0.6f, 0.3f, 0.1f, 0.2f, 0.5f, 0.1f}, 1, 1.4f},      {7, {0.5f, 0.25f, 0.05f, 0.2f, 0.4f, 0.08f}, 1, 1.5f},
    {8, {0.5f, 0.25f, 0.05f, 0.1f, 0.3f, 0.05f}, 1, 1.6f},   {9, {0.7f, 0.5f, 0.4f, 0.2f, 0.6f, 0.2f}, 0, 1.3f},
    {10, {0.4f, 0.18f, 0.035f, 0.07f, 0.2f, 0.04f}, 1, 1.7f}, {11, {0.3f, 0.11f, 0.02f, 0.04f, 0.1f, 0.03f}, 1, 1.9f},
    {12, {0.2f, 0.05f, 0.01f, 0.01f, 0.05f, 0.02f}, 1, 2.1f},
};

constexpr uint32_t kStabiliserCategory = 6, kSightCategory = 7;

// 0.8 degree: the least wobble of a gun on a vehicle that is moving.
constexpr float kLeastAimWobble = 0.013962634f;

// The heights (m) a vehicle is covered to when the sight line to it is
// blocked at each eye-height class, from the highest class down.
constexpr uint32_t kCoverClasses[4] = {3, 2, 1, 0};
// Paired by index with the classes above, so both lists must keep the same descending order.
constexpr float kCoverHeights[4] = {2.55f, 2.1f, 1.6f, 1.25f};
// The share of its height a vehicle shows to no one in particular.
constexpr float kUnseenVisibleShare = 0.65f;
// A shot at the top of the vehicle is laid this far below it.
constexpr float kTopMargin = 0.1f;
// Where a shot at an emplacement is laid at the least: its loophole, lower in
// an emplacement mount dug into the ground.
constexpr float kEmplacementAimHeight = 1.4f, kDugInEmplacementAimHeight = 0.98f;
constexpr uint32_t kEmplacementTargetClass = 9, kAmmoDumpTargetClass = 10;

// A missing station or an empty one counts as unmanned, so callers may pass a failed station
// lookup straight in.
bool stationManned(const CrewStation* s) {
    return s && s->occupant && s->posture == kPostureSeated && vehicleWorld().soldierAlive(s->occupant) &&
           vehicleWorld().soldierAction(s->occupant) != 90 && vehicleWorld().soldierAction(s->occupant) != 93;
}

}  // namespace

// A class past the table falls back to row 0 rather than reading beyond the end.
const StabilisationRow& stabilisationRow(uint32_t cls) {
    return kStabilisationRows[cls < kStabilisationClasses ? cls : 0];
}

// The location list ends at the first entry of kind 0. Only turret number 0 is accepted; without
// one the answer is -1, which callers must test before using it as an index.
int32_t turretLocationIndex(uint32_t typeRow) {
    const VehicleType& t = vehicleTypeRow(typeRow);
    for (uint32_t i = 0; i < kMaxLocations; ++i) {
        if (t.locations[i].kind == 0) return -1;
        if (t.locations[i].kind == uint32_t(LocationKind::Turret) && t.locations[i].number == 0) return int32_t(i);
    }
    return -1;
}

float Vehicle::turretHeading() const {
    const int32_t turret = turretLocationIndex(type->row);
    return turret < 0 ? WorldObject::heading() : locationHeading(turret, false);
}

Weapon* Vehicle::firstComponentObject() const {
    for (const VehicleComponentState& c : components)
        if (c.object) return c.object;
    return nullptr;
}

// Only keys with a role are checked, so a mount that names no crew counts as crewed. A key with a
// role but no station to match fails the mount.
bool Vehicle::isMountCrewed(int32_t component, bool skipOperator) const {
    if (component < 0 || size_t(component) >= components.size()) return false;
    const ComponentRecord& r = type->components[size_t(component)];
    for (const CrewPositionKey* key : {skipOperator ? nullptr : &r.operatorKey, &r.loaderKey, &r.thirdKey}) {
        if (!key || key->role == 0) continue;
        if (!stationManned(stationForKey(*key))) return false;
    }
    return true;
}

bool Vehicle::hasCarriedLoad() const { return !carriedItems.empty() || !carriedItemIds.empty() || !carriedAmmo.empty(); }

// The first fit sight in component order decides, not the best one. The answer 0 means either that
// no sight is fit or that the fit one has reference 0.
int32_t Vehicle::sightClass(bool workingOnly) const {
    for (size_t i = 0; i < components.size(); ++i) {
        const VehicleSystemRow& system = vehicleSystemRow(type->components[i].systemCode);
        if (system.category != kSightCategory) continue;
        const bool fit = workingOnly ? isComponentWorking(int32_t(i)) : isComponentUsable(int32_t(i), 0, false, false, false);
        if (fit) return int32_t(system.reference);
    }
    return 0;
}

// Without a weapon, the first usable stabiliser on the vehicle gives the class. With one, only a
// stabiliser among that weapon's own dependencies counts, so a stabiliser serving another gun does
// not help it.
uint32_t Vehicle::stabilisationClass(const Weapon* weapon) const {
    if (!weapon) {
        for (size_t i = 0; i < components.size(); ++i) {
            const VehicleSystemRow& system = vehicleSystemRow(type->components[i].systemCode);
            if (system.category == kStabiliserCategory && isComponentUsable(int32_t(i), 0, false, false, false))
                return system.reference;
        }
        return 0;
    }
    for (size_t i = 0; i < components.size(); ++i) {
        if (components[i].object != weapon) continue;
        for (const ComponentKey& key : type->components[i].dependencies) {
            if (key.code == 0) break;
            if (vehicleSystemRow(key.code).category != kStabiliserCategory) continue;
            // The dependency names a system by code and instance, so it must be turned into a
            // component index before its state can be checked. The first stabiliser listed settles
            // the answer: if it is absent or unusable the class is 0, and later keys are not
            // tried.
            const int32_t needed = componentIndex(type->row, key.code, key.instance, 0);
            if (needed < 0 || size_t(needed) >= components.size()) return 0;
            return isComponentUsable(needed, 0, false, false, false) ? vehicleSystemRow(key.code).reference : 0;
        }
        return 0;
    }
    return 0;
}

// The heading is written only when the answer is true; on false the caller's variable keeps its
// old value.
bool Vehicle::hullStationReady(uint32_t* plannedHeading) const {
    if (!ownerUnit || condition != 0 || locations.empty()) return false;
    const int32_t hullStation = locations[0].station;
    if (hullStation < 0 || size_t(hullStation) >= stations.size()) return false;
    const CrewStation& s = stations[size_t(hullStation)];
    if (!s.hasTask || !s.occupant || !vehicleWorld().soldierAlive(s.occupant)) return false;
    const int32_t action = vehicleWorld().soldierAction(s.occupant);
    if (action == 90 || action == 93 || s.wordA != 0 || s.wordB != 0) return false;
    if (plannedHeading) *plannedHeading = s.task.valueE;
    return true;
}

// The order matters: the first test proves that ownerUnit is not null before it is dereferenced.
bool Vehicle::readyToDriveOff() const { return hullStationReady() && ownerUnit->startDelay() == 0; }

bool Vehicle::isMountReady(int32_t component) const {
    if (component < 0 || size_t(component) >= components.size()) return false;
    const Weapon* w = components[size_t(component)].object;
    if (!w || !isComponentWorking(component)) return false;
    const ComponentRecord& r = type->components[size_t(component)];
    if (!stationManned(stationForKey(r.operatorKey))) return false;
    const bool roundInGun = w->roundsLoaded > 0;
    // Unlike in the crewed test, a key without a role counts here as nobody present, since a man
    // is needed to load.
    const auto manned = [&](const CrewPositionKey& key) { return key.role != 0 && stationManned(stationForKey(key)); };
    // An empty gun needs its loader or third man as well as the operator. With a round loaded the
    // operator alone is enough, and the ammunition check below is passed too.
    if (!manned(r.loaderKey) && !manned(r.thirdKey) && !roundInGun) return false;
    return roundInGun || hasAmmunitionType(w->loadedOrDefaultType(), false);
}

bool Vehicle::hasReadyMount() const {
    for (size_t i = 0; i < components.size(); ++i)
        if (isMountReady(int32_t(i))) return true;
    return false;
}

// Gives 0 unless both small and large calibres are mounted, 1 when they are, and 2 when at least
// one of each is ready. One ready small gun with two large ones, one of them ready, gives 2.
int32_t Vehicle::mountMix() const {
    bool small = false, large = false, readySmall = false, readyLarge = false;
    for (size_t i = 0; i < components.size(); ++i) {
        const Weapon* w = components[i].object;
        if (!w || type->components[i].excluded) continue;
        const bool isSmall = w->isSmallCalibre();
        (isSmall ? small : large) = true;
        if (isMountReady(int32_t(i))) (isSmall ? readySmall : readyLarge) = true;
    }
    if (!small || !large) return 0;
    return readySmall && readyLarge ? 2 : 1;
}

void Vehicle::sensorFlags(uint8_t out[4]) const {
    out[0] = out[1] = out[2] = out[3] = 0;
    if (condition > 1) return;
    for (size_t i = 0; i < components.size(); ++i) {
        const uint32_t code = type->components[i].systemCode;
        const bool sensor = code == 102 || (code >= 89 && code <= 92);
        if (!sensor || !isComponentUsable(int32_t(i), 0, false, true, false) || !isMountCrewed(int32_t(i), false))
            continue;
        // Code 102 sets slot 0, code 92 slot 3, and codes 89 to 91 share slot 2.
        out[code == 102 ? 0 : (code == 92 ? 3 : 2)] = 1;
    }
}

float Vehicle::componentRateFactor(const Weapon* weapon) const {
    if (!weapon) return 1.0f;
    for (size_t i = 0; i < components.size(); ++i) {
        if (components[i].object != weapon) continue;
        const ComponentRecord& r = type->components[i];
        if (r.rateValue == 0.0f) return 1.0f;
        // A recoil-free mount gives no steadying of its own.
        const float v = r.recoilFree ? 0.0f : r.rateValue;
        // Maps the rate value v onto 0.3 + 0.7v: 0.5 gives 0.65, and a recoil-free mount gives
        // 0.3. A rate value of 0 has already returned 1, whether recoil-free or not.
        return (1.0f - v) * 0.3f + v;
    }
    return 1.0f;
}

namespace {

// A team is its own; a squad holds the teams of its list.
bool unitIncludesTeam(Unit& unit, const Team* team) {
    if (!team) return false;
    if (Team* own = unit.asTeam()) return own == team;
    if (Squad* squad = unit.asSquad())
        return std::find(squad->teams.begin(), squad->teams.end(), team) != squad->teams.end();
    return false;
}

Soldier* firstListedOfUnit(Unit& unit, const std::vector<Soldier*>& soldiers) {
    for (Soldier* s : soldiers)
        if (s && unitIncludesTeam(unit, s->firstTeam)) return s;
    return nullptr;
}

}  // namespace

// The unit's own leader comes first; failing him, the earliest man in the given list who belongs
// to the unit, so the list's order matters.
Soldier* Vehicle::crewUnitLeader(const std::vector<Soldier*>& soldiers) const {
    if (!crewUnit) return nullptr;
    if (Soldier* leader = crewUnit->leaderSoldier()) return leader;
    return firstListedOfUnit(*crewUnit, soldiers);
}

void Vehicle::creditKnockOut(const std::vector<Soldier*>& soldiers) {
    // A credit already recorded is never overwritten, and nothing is credited while the vehicle
    // has an owner unit or once it has no crew unit to search.
    if (tag.soldierId != 0 || ownerUnit || !crewUnit || !type->controllerFlag) return;
    for (Soldier* s : soldiers) {
        if (!s || !unitIncludesTeam(*crewUnit, s->firstTeam)) continue;
        // The man who put this crewman out of action put the vehicle out too
        // (a crewman still unhurt credits nobody and the walk goes on).
        tag.soldierId = s->tag.soldierId;
        if (tag.soldierId != 0) return;
    }
}

float Vehicle::visibleHeightFrom(const Vec3* viewer, uint32_t viewerClass) const {
    const float visible = type->visibleHeight;
    if (!viewer) return kUnseenVisibleShare * visible;
    // How high the ground and what stands on it hide the vehicle from the
    // viewer: the highest eye class at which the sight line is blocked.
    float covered = 0.0f;
    // Classes run from the highest down, so the first blocked one gives the greatest cover and the
    // walk can stop. With a visible height of 2.4 and class 1 the first blocked, cover is 1.6, top
    // is 2.3 and the result for an ordinary vehicle is 1.95.
    for (size_t i = 0; i < std::size(kCoverClasses); ++i)
        if (!vehicleWorld().sightLineClear(WorldObject::position, kCoverClasses[i], *viewer, viewerClass)) {
            covered = kCoverHeights[i];
            break;
        }
    const float top = visible - kTopMargin;
    if (covered >= top) return top;
    bool dugIn = false;
    // The call also fills dugIn, which the return below reads, so it has to run first.
    if (isStaticType(&dugIn) &&
        (type->targetClass == kEmplacementTargetClass || type->targetClass == kAmmoDumpTargetClass))
        return std::max(covered, dugIn ? kDugInEmplacementAimHeight : kEmplacementAimHeight);
    // The middle of what shows above the cover.
    return covered + (top - covered) * 0.5f;
}

float Vehicle::aimDisturbance(uint32_t stabilisationClass, float randomShare) const {
    const Vec3& v = WorldObject::velocity;
    const bool still = v.dot(v) < 0.01f;
    // A vehicle at rest still has its aim disturbed once it is ready to drive off; otherwise rest
    // means none. The limit is on squared speed, so it stands for a speed of 0.1.
    if (still && !readyToDriveOff()) return 0.0f;
    // Rounding can push w slightly past 1, where acos would give NaN.
    const float w = std::clamp(sway.value.w, -1.0f, 1.0f);
    // Twice the arc cosine of w is the sway's rotation angle in radians. With w at 1 that is 0 and
    // the random floor takes over: a share of 0.5 gives about 0.007, which class 2 cuts to a
    // quarter.
    const float wobble = std::max(2.0f * std::acos(w), randomShare * kLeastAimWobble);
    return wobble * stabilisationRow(stabilisationClass).factors[2];
}
