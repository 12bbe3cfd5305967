// What the battle asks a vehicle about its systems, its rounds, its seats,
// its worth as a target and how far it can be seen.
#include <algorithm>
#include <cmath>

#include "core/math/random.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/terrain/terrain_types.h"
#include "soldiers/soldier.h"
#include "soldiers/tables/soldier_tables.h"
#include "units/unit.h"
#include "vehicles/crew/crew_station.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/vehicle.h"
#include "weapons/weapon/weapon.h"

namespace {

bool occupantSeatedAndAlive(const CrewStation& s) {
    return s.occupant && s.posture == kPostureSeated && vehicleWorld().soldierAlive(s.occupant);
}

}  // namespace

// An index outside the list counts as working, so a system the type does not have never blocks
// anything. Dependencies are followed one level deep: the needed component's own damage is tested,
// not what it depends on in turn. A key of code 0 ends the list.
bool Vehicle::isComponentWorking(int32_t index) const {
    if (index < 0 || size_t(index) >= components.size()) return true;
    const VehicleComponentState& c = components[size_t(index)];
    if (c.damage >= 1.0f || c.disabled != 0) return false;
    for (const ComponentKey& key : type->components[size_t(index)].dependencies) {
        if (key.code == 0) break;
        const int32_t needed = std::max(0, componentIndex(type->row, key.code, key.instance, 0));
        if (size_t(needed) >= components.size()) continue;
        const VehicleComponentState& d = components[size_t(needed)];
        if (d.damage >= 1.0f || d.disabled != 0) return false;
    }
    return true;
}

// A key that matches no position falls back to the first station, so null comes back only when the
// vehicle has no stations.
const CrewStation* Vehicle::stationForKey(CrewPositionKey key) const {
    if (stations.empty()) return nullptr;
    const int32_t position = crewPositionIndex(type->row, key, 0);
    return &stations[size_t(position > 0 && size_t(position) < stations.size() ? position : 0)];
}

// What usable means depends on the usage of the system's category. With reloadMode above 0, usage
// 4 asks whether the weapon could be loaded rather than fired. Since requireCrew is applied at the
// end, it affects only usages 4 and 5; the other branches return before it.
bool Vehicle::isComponentUsable(int32_t index, int32_t reloadMode, bool noMountTest, bool requireCrew,
                                bool fireTest) const {
    if (!isComponentWorking(index)) return false;
    // Needed although the call above has passed, because isComponentWorking() answers true for an
    // index outside the list.
    if (index < 0 || size_t(index) >= components.size()) return false;
    const ComponentRecord& r = type->components[size_t(index)];
    const VehicleComponentState& c = components[size_t(index)];
    const uint32_t usage = systemCategoryRow(vehicleSystemRow(r.systemCode).category).usage;
    const CrewStation* operatorStation = stationForKey(r.operatorKey);
    const auto crewed = [&] { return operatorStation && occupantSeatedAndAlive(*operatorStation); };
    bool usable = false;
    switch (usage) {
    case 0:
        return !noMountTest;
    case 1:
        if (!crewed()) return false;
        // Operator mode 3 accepts the station in whatever mode it is.
        return r.operatorMode == 3 || int32_t(r.operatorMode) == operatorStation->mode;
    case 2:
    case 6:
        return c.charges > 0;
    case 4: {
        const Weapon* w = c.object;
        if (reloadMode > 0) {
            if (!w || w->roundsLoaded > 0) return false;
            // Refused only when there is nothing at all to load: any round in the rack or among
            // the carried ones is enough, whatever its type.
            if (!hasAmmunitionType(w->loadedType ? w->loadedType : 0, false) && stowedAmmo.empty() && carriedAmmo.empty())
                return false;
            if (reloadMode < 2) return true;
            const CrewStation* loader = stationForKey(r.loaderKey);
            // From reload mode 2 on, the answer is true only when no living loader is seated, so
            // it picks out weapons that nobody is there to load.
            if (!loader || !loader->occupant || loader->posture != kPostureSeated) return true;
            return !vehicleWorld().soldierAlive(loader->occupant);
        }
        if (workingTool) return false;
        usable = w && w->roundsLoaded > 0;  // the weapon's readiness: rounds in it
        (void)fireTest;
        break;
    }
    case 5:
        usable = c.object && (!stowedAmmo.empty() || !carriedAmmo.empty() || c.object->roundsLoaded > 0);
        break;
    default:
        return false;
    }
    if (usable && requireCrew) return crewed();
    return usable;
}

// Rounds in reserveAmmo do not count here.
bool Vehicle::hasAmmunitionType(uint32_t ammunitionType, bool skipStowed) const {
    return (!skipStowed && stowedAmmo.count(ammunitionType) > 0) || carriedAmmo.count(ammunitionType) > 0;
}

// Undoes the sharing out in setUpComponents(): components holding 4 and 2 charges of store 9 put 6
// back. The index operator creates the store again if it was erased when it ran empty.
void Vehicle::unloadChargesIntoStores() {
    for (size_t i = 0; i < components.size(); ++i) {
        const VehicleSystemRow& system = vehicleSystemRow(type->components[i].systemCode);
        if (system.category != 5 || components[i].charges == 0) continue;
        const int32_t key = int32_t(chargeStoreKeyOf(system.reference));
        chargeStores[key] += int32_t(components[i].charges);
        components[i].charges = 0;
    }
}

// Fire and condition 3 are plain to everyone. Condition 2 is known only to the vehicle's own side,
// to side 2, or to all when the world reveals everything.
bool Vehicle::isKnockedOutFor(uint32_t forSide) const {
    if (isBurning()) return true;
    if (condition <= 1) return false;
    if (condition == 3) return true;
    return tag.side == forSide || forSide == 2 || vehicleWorld().revealsEverything();
}

bool Vehicle::isAbandonedFor(uint32_t forSide) const {
    if (isBurning()) return true;
    if (!abandoned) return false;
    return tag.side == forSide || forSide == 2 || vehicleWorld().revealsEverything();
}

bool Vehicle::isTargetFor(uint32_t forSide, bool randomTest, uint32_t firerLevel) const {
    if (tag.side == forSide && forSide != 2) return false;
    if (isBurning()) return false;
    if (condition >= 2) {
        if (condition == 3 || tag.side == forSide || forSide == 2 || vehicleWorld().revealsEverything()) return false;
    }
    if (!randomTest || condition != 2) return true;
    // Reached only for condition 2 that the asking side cannot see. A level value of 0.3 leaves
    // the vehicle a target in about 70 of 100 tests. Each test uses up a battle draw, so repeated
    // calls may differ and also move the sequence on.
    const float p = soldierLevelValue(firerLevel, kLevelMisidentification);
    return float(battleRand()) / 2147483648.0f >= p;
}

// Both the vehicle's own route and its owner's waypoints must be empty; without an owner the route
// alone decides.
bool Vehicle::isQuiet() const {
    if (!route.empty()) return false;
    if (!ownerUnit) return true;
    return ownerUnit->waypoints.empty();
}

float Vehicle::exposureArea() const {
    const bool quiet = isQuiet();
    // A quiet vehicle starts from 125, a moving one from 200 plus up to its drive effort times
    // 100, so effort 0.5 gives 250. Weight 30 leaves this unchanged and weight 60 raises it by
    // about 23 percent. Cover halves the area only while the vehicle is quiet.
    float base = quiet ? 125.0f : (driveEffort > 0.0f ? 200.0f + 100.0f * driveEffort : 200.0f);
    base *= std::pow(type->weight / 30.0f, 0.3f);
    if (quiet && ownerUnit && vehicleWorld().unitInCover(ownerUnit)) base *= 0.5f;
    return base;
}

int32_t Vehicle::countCrewPositions(bool withCommandSeats, bool withOccupied) const {
    int32_t n = 0;
    for (size_t i = 0; i < stations.size(); ++i) {
        const CrewPositionRecord& p = type->crew[stations[i].position];
        // The filter on seats applies only when the type has the controller flag and a crew unit
        // is present; otherwise each seat counts.
        const bool counted = withCommandSeats || !type->controllerFlag || !crewUnit || p.crewFlag ||
                             soldierRoleRow(p.role).roleClass < 3;
        if (counted && (withOccupied || !stations[i].occupant)) ++n;
    }
    return n;
}

// Take a type with the controller flag, 3 crew seats, 1 other seat of class 2 and 6 of class 5.
// Kinds 0 to 4 then give 10, 9, 6, 4 and 1. Without the flag each seat counts as crew, so kinds 2
// and 4 give 0. Other kinds give 0 as well.
int32_t vehicleTypeSeatCount(uint32_t row, int32_t kind) {
    const VehicleType& t = vehicleTypeRow(row);
    const int32_t positions = int32_t(crewPositionCount(t));
    int32_t n = 0;
    for (int32_t i = 0; i < positions; ++i) {
        const CrewPositionRecord& p = t.crew[size_t(i)];
        const uint32_t level = soldierRoleRow(p.role).roleClass;
        const bool notCrew = t.controllerFlag && !p.crewFlag;
        switch (kind) {
        case 0:
            ++n;
            break;
        case 1:
            n += notCrew ? (level > 2 ? 1 : 0) : 1;
            break;
        case 3:
            n += notCrew ? (level <= 2 ? 1 : 0) : 1;
            break;
        case 2:
            n += (!t.controllerFlag || p.crewFlag || level < 3) ? 0 : 1;
            break;
        case 4:
            n += (!t.controllerFlag || p.crewFlag || level >= 3) ? 0 : 1;
            break;
        default:
            break;
        }
    }
    return n;
}

namespace {

// What a burning vehicle's range and signature become: it is seen from anywhere.
constexpr float kBurningSightingRange = 99999.0f;
// The part of the range no terrain hides, in the plain and the weather's form.
constexpr float kUnhiddenPart = 0.4f;
constexpr float kUnhiddenPartInWeather = 0.1f;

}  // namespace

// The range is both input and result: the caller passes the open-ground value and gets it back
// reduced by terrain and raised by recent fire. A burning vehicle overwrites both values and skips
// the rest.
void Vehicle::concealment(bool weather, float& range, float& outExtra) const {
    if (isBurning()) {
        range = outExtra = kBurningSightingRange;
        return;
    }
    const float k = weather ? kUnhiddenPartInWeather : kUnhiddenPart;
    if (BattleMap* map = currentMap) {
        const MapCell& cell = map->cellAt(WorldObject::position);
        // With a terrain value of 0.5 the plain form keeps 0.6 x 0.5 + 0.4 = 0.7 of the range and
        // the weather form 0.55. Without a map the range is not reduced.
        range *= (1.0f - k) * terrainConcealment(cell.terrainRow(*map)) + k;
    }
    // A crew or passenger who fired lately gives the vehicle away by his weapon.
    const uint32_t now = vehicleNow();
    // The strongest signature among the occupants counts, not their sum. It is added after the
    // terrain factor, so vegetation does not lessen it.
    outExtra = 0.0f;
    for (const CrewStation& s : stations)
        if (s.occupant) outExtra = std::max(outExtra, s.occupant->recentFireSignature(now));
    range += outExtra;
}

float Vehicle::sightingRange() const {
    // The small exponent flattens differences in size: doubling the product raises the range by
    // only about 32 percent.
    float r = std::pow((type->length + type->width) * type->height * 0.043f, 0.4f) * 4500.0f;
    float extra = 0.0f;
    concealment(false, r, extra);
    return r + 30.0f;
}
