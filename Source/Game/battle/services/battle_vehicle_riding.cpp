#include "battle/services/battle_vehicle_riding.h"

#include <algorithm>
#include <cmath>

#include "battle/battle.h"
#include "battle/links/vehicle_drive_links.h"
#include "battle/net/hand_over.h"
#include "soldiers/soldier.h"
#include "units/id_registry.h"
#include "units/squad/squad.h"
#include "units/supply/ammo_tally.h"
#include "units/team/team.h"
#include "vehicles/damage/vehicle_stowage.h"
#include "vehicles/vehicle.h"
#include "weapons/ammunition_table.h"
#include "weapons/items/grenade.h"
#include "weapons/weapon/weapon.h"

namespace {

// Supplies are drawn from vehicles and dumps this close to the asking team.
constexpr float kSupplyReach = 22.627417f;
// Riders step down this far behind the hull and this far apart.
constexpr float kStepDownBehind = 1.5f;
constexpr float kStepDownSpacing = 1.2f;
// An entry of the list is ammunition (kind 0) or a stowed weapon.
constexpr uint32_t kSupplyAmmunition = 0, kSupplyWeapon = 1;

bool seatIsCrewSeat(const Vehicle& v, const CrewStation& st) {
    return st.position < kMaxCrewPositions && v.type->crew[st.position].crewFlag != 0;
}

bool seatTaken(const CrewStation& st) { return st.occupant && st.occupant->timeOutOfAction == 0; }

float horizontalDistance(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

bool vehicleOfSide(const Vehicle& v, uint32_t side) { return v.side() == side && v.condition == 0; }

// The unit's men in action, most room first (members in their order on equal room).
std::vector<Soldier*> membersByRoom(Unit& unit) {
    std::vector<Soldier*> members;
    unit.collectMembers(members, true);
    members.erase(std::remove_if(members.begin(), members.end(),
                                 [](const Soldier* s) { return !s || s->timeOutOfAction != 0; }),
                  members.end());
    std::stable_sort(members.begin(), members.end(), [](const Soldier* a, const Soldier* b) {
        return soldierSpareCarryKg(*a) > soldierSpareCarryKg(*b);
    });
    return members;
}

// The most rounds one hand-over moves (what its message can carry).
constexpr int32_t kMostRoundsAtOnce = 0xFFFF;

// An ammunition entry names its vehicle by identifier, a weapon entry the
// weapon: a stale entry finds nothing.
Vehicle* vehicleOfEntry(const Battle& b, const SupplyEntry& e, Weapon*& item) {
    item = nullptr;
    if (e.detail == 0) return nullptr;
    if (e.kind == kSupplyAmmunition) return vehicleRegistry.find(e.detail);
    item = dynamic_cast<Weapon*>(weaponRegistry.find(e.detail));
    if (!item) return nullptr;
    for (Vehicle* v : b.primaryVehicles)
        if (v && std::find(v->carriedItems.begin(), v->carriedItems.end(), item) != v->carriedItems.end()) return v;
    return nullptr;
}

}  // namespace

float soldierCarriedLoadKg(const Soldier& s) {
    float kg = 0.0f;
    for (const Weapon* w : {s.primaryWeapon, s.secondaryWeapon, s.thirdWeapon})
        if (w && !w->vehicle && !w->isDeployed()) kg += w->weight(true);
    for (const std::vector<Grenade*>* list : {&s.items, &s.grenades})
        for (const Grenade* g : *list)
            if (g) kg += g->weight(true);
    for (const CarriedItem* c : s.carriedItems)
        if (c) kg += c->weight(true);
    return kg + s.ammunition.totalWeight();
}

float soldierSpareCarryKg(const Soldier& s) {
    if (s.timeOutOfAction != 0) return 0.0f;
    return std::max(kSoldierCarryLimitKg - soldierCarriedLoadKg(s), 0.0f);
}

uint32_t vehicleFreeSeatCount(const Vehicle& v, bool withCrewSeats) {
    uint32_t n = 0;
    for (const CrewStation& st : v.stations)
        if (!seatTaken(st) && (withCrewSeats || !seatIsCrewSeat(v, st))) ++n;
    return n;
}

bool vehicleReadyForBoarding(const Vehicle& v) { return v.condition == 0 && vehicleStandsStill(v); }

bool unitCommandsVehicle(const Vehicle& v, const Unit& u) {
    if (!v.ownerUnit) return false;
    if (v.ownerUnit == &u) return true;
    // A squad commands what its teams own.
    const auto* squad = dynamic_cast<const Squad*>(&u);
    return squad && squad->containsUnit(v.ownerUnit, false);
}

uint32_t seatTeamAboard(Vehicle& v, Team& team, const std::set<int32_t>& leftOut) {
    Unit& unit = *team.squadOrSelf();
    const bool commands = unitCommandsVehicle(v, unit) || !v.ownerUnit;
    std::vector<bool> taken(v.stations.size());
    for (size_t i = 0; i < v.stations.size(); ++i)
        taken[i] = seatTaken(v.stations[i]) || leftOut.count(int32_t(i)) != 0;
    const auto freeSeat = [&](bool crewSeats) -> int32_t {
        for (size_t i = 0; i < v.stations.size(); ++i)
            if (!taken[i] && seatIsCrewSeat(v, v.stations[i]) == crewSeats) return int32_t(i);
        return -1;
    };
    uint32_t seated = 0;
    for (Soldier* s : std::vector<Soldier*>(team.soldiers)) {
        if (!s || s->timeOutOfAction != 0 || s->carrier) continue;
        int32_t seat = freeSeat(false);
        if (seat < 0 && commands) seat = freeSeat(true);
        if (seat < 0) continue;
        taken[size_t(seat)] = true;
        CrewStation& st = v.stations[size_t(seat)];
        // A fallen man's seat goes to the newcomer.
        st.seat(s, v, 0);
        s->seatIndex = -1;
        s->carrier = static_cast<WorldObject*>(&v);
        teamWorld().stopSoldierMoving(s);
        keepRiderAboard(*s);
        ++seated;
    }
    if (seated > 0 && !v.ownerUnit) {
        v.condition = 0;
        v.ownerUnit = &unit;
        v.postOwnerRecord();
    }
    return seated;
}

bool setRiderDown(Soldier& s) {
    Vehicle* v = s.vehicle();
    if (!s.carrier) return false;
    s.carrier = nullptr;
    s.seatIndex = -1;
    if (!v) return true;
    size_t place = 0;
    for (CrewStation& st : v->stations) {
        if (st.occupant == &s) {
            st.empty();
            break;
        }
        ++place;
    }
    // He stands behind the hull, his seat's place along a line across it.
    const float h = v->heading();
    const Vec3 back(-std::cos(h), -std::sin(h), 0.0f), across(-std::sin(h), std::cos(h), 0.0f);
    const float row = float(place % 8) - 3.5f;
    const Vec3 at = v->WorldObject::position + back * (0.5f * v->type->hullLength + kStepDownBehind) +
                    across * (row * kStepDownSpacing);
    teamWorld().placeSoldierAt(&s, Vec3(at.x, at.y, 0.0f), true);
    s.animationSetStale = 1;
    return true;
}

Vehicle* nearestDumpWithin(const Battle& b, uint32_t side, const Vec3& point, float radius) {
    Vehicle* best = nullptr;
    float nearest = radius;
    for (Vehicle* v : b.primaryVehicles) {
        if (!v || !v->isType271() || !vehicleOfSide(*v, side)) continue;
        const float d = horizontalDistance(v->WorldObject::position, point);
        if (d <= nearest) {
            nearest = d;
            best = v;
        }
    }
    return best;
}

void collectSupplyVehiclesNear(const Battle& b, const Vec3& point, uint32_t side, std::vector<Vehicle*>& out) {
    out.clear();
    std::vector<std::pair<float, Vehicle*>> found;
    for (Vehicle* v : b.primaryVehicles) {
        if (!v || !vehicleOfSide(*v, side) || !hasStowage(*v)) continue;
        const float d = horizontalDistance(v->WorldObject::position, point);
        if (d <= kSupplyReach) found.emplace_back(d, v);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& c) { return a.first < c.first; });
    for (const auto& [d, v] : found) out.push_back(v);
}

bool vehicleFiresAmmunitionType(const Vehicle& v, uint32_t type) {
    for (size_t i = 0; i < v.components.size(); ++i) {
        const Weapon* w = v.components[i].object;
        if (!w || !v.isComponentWorking(int32_t(i))) continue;
        const TallyWeapon* tally = teamWorld().tallyWeapon(w);
        if (tally && tally->ammunitionIndexOf(type) >= 0) return true;
    }
    return false;
}

bool listVehicleSupplies(const Vehicle& v, float unitSpareKg, float soldierSpareKg, std::vector<SupplyEntry>& out) {
    out.clear();
    std::vector<StowedItemView> items;
    for (Weapon* w : v.carriedItems) {
        if (!w) continue;
        StowedItemView view;
        view.item = w;
        view.weightKg = w->weight(true);
        items.push_back(view);
    }
    std::vector<TakeListEntry> list;
    listTakeable(items, v.carriedAmmo, false, unitSpareKg, soldierSpareKg, list);
    for (const TakeListEntry& e : list) {
        SupplyEntry s;
        s.kind = e.wholeItem ? kSupplyWeapon : kSupplyAmmunition;
        s.ammunitionType = e.ammunitionType;
        s.rounds = e.rounds;
        s.detail = e.wholeItem ? (e.item ? e.item->id() : 0) : v.id();
        out.push_back(s);
    }
    return !out.empty();
}

bool handOverSupply(Battle& b, const SupplyEntry& entry, Unit& unit) {
    Weapon* item = nullptr;
    Vehicle* v = vehicleOfEntry(b, entry, item);
    if (!v) return false;
    const std::vector<Soldier*> men = membersByRoom(unit);
    if (item) {
        const float kg = item->weight(true);
        for (Soldier* s : men)
            if (soldierSpareCarryKg(*s) >= kg && takeWeaponFromSource(b, *s, *v, *item) == HandOverResult::Applied)
                return true;
        return false;
    }
    if (!AmmoTally::isValidType(entry.ammunitionType) || entry.rounds < 1) return false;
    const float roundKg = std::max(ammunitionTableRow(entry.ammunitionType).massKg, 1e-6f);
    int32_t left = entry.rounds;
    bool any = false;
    for (Soldier* s : men) {
        if (left < 1) break;
        const float room = soldierSpareCarryKg(*s);
        const int32_t fits = int32_t(std::min(std::floor(room / roundKg), float(std::min(left, kMostRoundsAtOnce))));
        if (fits < 1) continue;
        const int32_t before = v->carriedAmmo.count(entry.ammunitionType);
        if (takeAmmunitionFromSource(b, *s, *v, entry.ammunitionType, fits) != HandOverResult::Applied) break;
        const int32_t given = before - v->carriedAmmo.count(entry.ammunitionType);
        left -= given;
        any = any || given > 0;
    }
    return any;
}
