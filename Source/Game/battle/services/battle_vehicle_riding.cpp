#include "battle/services/battle_vehicle_riding.h"

#include <algorithm>
#include <cmath>

#include "battle/battle.h"
#include "battle/links/vehicle_drive_links.h"
#include "battle/net/hand_over.h"
#include "core/math/uniform_source.h"
#include "core/time/periodic_timer.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"
#include "units/id_registry.h"
#include "units/squad/squad.h"
#include "units/supply/ammo_tally.h"
#include "units/team/team.h"
#include "vehicles/crew/crew_poses.h"
#include "vehicles/crew/vehicle_threat_mode.h"
#include "vehicles/damage/vehicle_stowage.h"
#include "vehicles/vehicle.h"
#include "weapons/ammunition_table.h"
#include "weapons/items/grenade.h"
#include "weapons/weapon/weapon.h"

namespace {

// Supplies are drawn from vehicles and dumps this close to the asking team.
constexpr float kSupplyReach = 22.627417f;
// A man climbing out over the side without a hatch lands this far clear of the hull.
constexpr float kClearOfHull = 0.8f;
// A man walking to his seat is there within this distance of its exit point;
// a walk that ended this close to it counts as arrived too.
constexpr float kAtTheSeat = 0.5f;
constexpr float kWalkEndsNear = 2.5f;
// The start delay a vehicle's unit is held by, renewed as it runs out while
// anybody walks to a seat: it drives off at most this long after the last sat down.
constexpr int32_t kHoldForBoarderMs = 1000;
// Slower than this (m/s) the vehicle stands still enough to climb in.
constexpr float kStandingStill = 0.05f;
// Men stepping out at one exit make room for each other this far apart.
constexpr float kRoomAtExit = 0.7f;
constexpr int32_t kMostStepsAside = 8;
// Landing over the hull he steps clear of it in steps this long (m).
constexpr float kStepClear = 0.1f;
constexpr int32_t kMostStepsClear = 30;
// The soldier's record keeps the seat he walks to in five bits.
constexpr size_t kSeatsARecordNames = 31;
// The soldier's follow-up on arriving where he walked: reach his seat; and
// while he waits for the vehicle to stop: board it.
constexpr uint32_t kReachSeatFollowUp = 4, kBoardFollowUp = 5;
// The behaviour of the crew states, which the vehicle steps.
constexpr uint32_t kRidingBehaviour = 44;
// An entry of the list is ammunition (kind 0) or a stowed weapon.
constexpr uint32_t kSupplyAmmunition = 0, kSupplyWeapon = 1;

bool seatIsCrewSeat(const Vehicle& v, const CrewStation& st) {
    return st.position < kMaxCrewPositions && v.type->crew[st.position].crewFlag != 0;
}

bool seatTaken(const CrewStation& st) { return st.occupant && st.occupant->timeOutOfAction == 0; }

float horizontalDistance(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

bool withinHull(const Vehicle& v, const Vec3& p) { return pointOverHull(v, p); }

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

// The seats nobody may be given now: held by a man in action, or in spoken.
std::vector<bool> seatsSpoken(const Vehicle& v, const std::set<int32_t>& spoken) {
    std::vector<bool> taken(v.stations.size());
    for (size_t i = 0; i < v.stations.size(); ++i)
        taken[i] = seatTaken(v.stations[i]) || spoken.count(int32_t(i)) != 0 || i >= kSeatsARecordNames;
    return taken;
}

// A passenger seat that is not taken, else (for the unit that commands the
// vehicle) a crew seat; -1 without one.
int32_t freeSeatFor(const Vehicle& v, const std::vector<bool>& taken, bool crewSeatsToo) {
    for (bool crewSeats : {false, true}) {
        if (crewSeats && !crewSeatsToo) break;
        for (size_t i = 0; i < v.stations.size(); ++i)
            if (!taken[i] && seatIsCrewSeat(v, v.stations[i]) == crewSeats) return int32_t(i);
    }
    return -1;
}

// He walks to the exit point of the seat he was given.
void sendToSeat(Soldier& s, const Vehicle& v) {
    SeatExit exit;
    if (seatExitPoint(v, size_t(s.seatIndex), exit)) s.moveTo(exit.point, kReachSeatFollowUp);
}

// The seats the men of the unit are walking to, but for except's or those of
// exceptTeam's men (who are given theirs anew).
std::set<int32_t> seatsOfOtherBoarders(const Soldier* except, const Team* exceptTeam, Unit* unit) {
    std::set<int32_t> out;
    if (!unit) return out;
    std::vector<Soldier*> members;
    unit->collectMembers(members, true);
    for (const Soldier* m : members)
        if (m && m != except && (!exceptTeam || m->team != exceptTeam) && !m->carrier && m->seatIndex >= 0)
            out.insert(m->seatIndex);
    return out;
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
    return s.timeOutOfAction != 0 ? 0.0f : soldierSpareCarryKg(s, soldierCarriedLoadKg(s));
}

float soldierSpareCarryKg(const Soldier& s, float carriedKg) {
    if (s.timeOutOfAction != 0) return 0.0f;
    return std::max(kSoldierCarryLimitKg - carriedKg, 0.0f);
}

uint32_t vehicleFreeSeatCount(const Vehicle& v, bool withCrewSeats) {
    uint32_t n = 0;
    for (const CrewStation& st : v.stations)
        if (!seatTaken(st) && (withCrewSeats || !seatIsCrewSeat(v, st))) ++n;
    return n;
}

// Intact, standing, and in a threat mode that takes passengers (not while a
// dismount is ordered or its men climb out).
bool vehicleReadyForBoarding(const Vehicle& v) {
    return v.condition == 0 && threatModeRow(v.crewTransferMode).stopped && vehicleStandsStill(v);
}

uint32_t soldiersWalkingToSeats(const Battle& b, const Vehicle& v) {
    uint32_t n = 0;
    for (const Team* t : b.primaryTeams) {
        Vehicle* target = nullptr;
        if (!t || !t->boardingVehicle(true, &target) || target != &v) continue;
        for (const Soldier* s : t->soldiers)
            if (s && s->timeOutOfAction == 0 && s->seatIndex >= 0 && !s->carrier) ++n;
    }
    return n;
}

bool unitCommandsVehicle(const Vehicle& v, const Unit& u) {
    if (!v.ownerUnit) return false;
    if (v.ownerUnit == &u) return true;
    // A squad commands what its teams own.
    const auto* squad = dynamic_cast<const Squad*>(&u);
    return squad && squad->containsUnit(v.ownerUnit, false);
}

int32_t seatExitHatch(const Vehicle& v, size_t station) {
    if (station >= v.stations.size()) return -1;
    const Vec3 seat = v.stations[station].modeSeat(0).position;
    // The seat's own hatch first, else the nearest hatch that has a way out.
    int32_t exit = -1;
    float nearest = 0.0f;
    for (size_t i = 0; i < v.hatches.size() && i < v.type->hatches.size() && i < kHatchesAPostureNames; ++i) {
        const HatchRecord& r = v.type->hatches[i];
        if (r.kind == 0 || r.kind == 1) continue;
        if (r.crew.role != 0 && size_t(std::max(0, crewPositionIndex(v.type->row, r.crew, 0))) == station)
            return int32_t(i);
        const float d = horizontalDistance(v.hatches[i].hatchPoint.position, seat);
        if (exit < 0 || d < nearest) {
            exit = int32_t(i);
            nearest = d;
        }
    }
    return exit;
}

bool seatExitPoint(const Vehicle& v, size_t station, SeatExit& out) {
    if (station >= v.stations.size()) return false;
    const Vec3 seat = v.stations[station].modeSeat(0).position;
    const int32_t hatch = seatExitHatch(v, station);
    const HatchState* exit = hatch >= 0 ? &v.hatches[size_t(hatch)] : nullptr;
    Vec3 local;
    float localHeading = 0.0f;
    if (exit) {
        local = exit->groundPoint.position;
        localHeading = exit->groundPoint.heading;
    } else {
        // No hatch: over the side the seat is on.
        const float side = seat.y < 0.0f ? -1.0f : 1.0f;
        local = Vec3(seat.x, side * (0.5f * v.type->width + kClearOfHull), 0.0f);
        localHeading = -side * 1.5707963f;
    }
    const float h = v.heading();
    const float c = std::cos(h), sn = std::sin(h);
    const Vec3& at = v.WorldObject::position;
    out.point = Vec3(at.x + local.x * c - local.y * sn, at.y + local.x * sn + local.y * c, 0.0f);
    out.heading = std::fmod(localHeading + h + 12.566371f, 6.2831853f);
    return true;
}

uint32_t seatTeamAboard(Vehicle& v, Team& team, const std::set<int32_t>& leftOut) {
    Unit& unit = *team.squadOrSelf();
    const bool commands = unitCommandsVehicle(v, unit) || !v.ownerUnit;
    std::vector<bool> taken = seatsSpoken(v, leftOut);
    for (int32_t seat : seatsOfOtherBoarders(nullptr, &team, &unit))
        if (seat >= 0 && size_t(seat) < taken.size()) taken[size_t(seat)] = true;
    uint32_t given = 0;
    for (Soldier* s : std::vector<Soldier*>(team.soldiers)) {
        if (!s || s->timeOutOfAction != 0 || s->carrier) continue;
        const int32_t seat = freeSeatFor(v, taken, commands);
        if (seat < 0) continue;
        taken[size_t(seat)] = true;
        s->seatIndex = int8_t(seat);
        sendToSeat(*s, v);
        ++given;
    }
    return given;
}

uint32_t boardingRetryDelayMs(UniformSource& draws) {
    const float r = 1.0f + draws.next01();
    const bool shorter = draws.next01() < 0.5f;
    return uint32_t(shorter ? 1000.0f / r : 1000.0f * r);
}

SeatWalk walkToSeat(Soldier& s, Vehicle& v, UniformSource& draws) {
    if (s.carrier) return SeatWalk::Seated;
    const auto giveUp = [&s] {
        s.seatIndex = -1;
        teamWorld().stopSoldierMoving(&s);
        return SeatWalk::GaveUp;
    };
    const int32_t seat = s.seatIndex;
    if (s.timeOutOfAction != 0 || v.condition > 1 || seat < 0 || size_t(seat) >= v.stations.size()) return giveUp();
    // He found the vehicle moving: nothing more until his wait is over.
    const bool waiting = s.state == kStateWaitingToBoard && s.followUpAction == kBoardFollowUp;
    if (waiting && !s.actionTimer.isDue()) return SeatWalk::WaitingForVehicle;
    Unit* unit = s.team ? s.team->squadOrSelf() : nullptr;
    if (seatTaken(v.stations[size_t(seat)])) {
        // Somebody sat down there first: another free seat of the vehicle.
        const std::vector<bool> taken = seatsSpoken(v, seatsOfOtherBoarders(&s, nullptr, unit));
        const int32_t other = freeSeatFor(v, taken, unit && unitCommandsVehicle(v, *unit));
        if (other < 0) return giveUp();
        s.seatIndex = int8_t(other);
        sendToSeat(s, v);
        return SeatWalk::Walking;
    }
    SeatExit exit;
    seatExitPoint(v, size_t(seat), exit);
    const float d = horizontalDistance(s.WorldObject::position, exit.point);
    // A man waiting to board counts as on his way by his follow-up, but stands.
    const bool walking = s.isMovingByState() && s.followUpAction != kBoardFollowUp;
    if (d > kAtTheSeat && (walking || d > kWalkEndsNear)) {
        if (!walking) sendToSeat(s, v);
        // The vehicle's own unit waits for him (its start delay holds the drive).
        if (v.ownerUnit && !(unit && unitCommandsVehicle(v, *unit)) && v.ownerUnit->startDelay() == 0)
            v.ownerUnit->setStartDelay(kHoldForBoarderMs);
        return SeatWalk::Walking;
    }
    if (v.condition != 0 || v.WorldObject::velocity.length() > kStandingStill) {
        if (walking) teamWorld().stopSoldierMoving(&s);
        s.actionTimer.setPeriod(boardingRetryDelayMs(draws));
        s.actionTimer.restartAt(periodicTimerNow());
        s.setState(kStateWaitingToBoard, Soldier::kKeepPosture, kBoardFollowUp);
        return SeatWalk::WaitingForVehicle;
    }
    // Seated, he is done with boarding: he comes to rest as any man arriving.
    s.followUpAction = 0;
    // He takes the seat as a man climbing in by its hatch; the vehicle's crew
    // step brings him on to the seat itself.
    v.seatAtStation(&s, seat);
    v.unlinkSoldierWeapons(s);
    s.seatIndex = -1;
    s.carrier = static_cast<WorldObject*>(&v);
    teamWorld().stopSoldierMoving(&s);
    keepRiderAboard(s);
    if (!v.ownerUnit && unit) {
        // An empty vehicle goes to the unit that boards it.
        v.condition = 0;
        v.ownerUnit = unit;
        v.postOwnerRecord();
    }
    return SeatWalk::Seated;
}

bool pointOverHull(const Vehicle& v, const Vec3& p) {
    const float h = v.heading();
    const Vec3 d = p - v.WorldObject::position;
    const float ahead = d.x * std::cos(h) + d.y * std::sin(h);
    const float aside = -d.x * std::sin(h) + d.y * std::cos(h);
    return std::fabs(ahead) <= 0.5f * v.type->hullLength && std::fabs(aside) <= 0.5f * v.type->width;
}

bool startClimbOut(Soldier& s) {
    Vehicle* v = s.vehicle();
    // A vehicle out of action steps no crew: its men get out at once.
    if (!s.carrier || !v || v->condition != uint32_t(VehicleCondition::Intact)) return false;
    CrewStation* st = v->stationOf(&s);
    if (!st) return false;
    if (isClimbingOutPosture(st->posture)) return true;
    const int32_t hatch = seatExitHatch(*v, size_t(st - v->stations.data()));
    if (hatch < 0) return false;
    st->hasTask = 0;
    st->posture = uint8_t(kPostureOutOfHatch + hatch);
    st->wordA = 1;  // his exit is marked: the crew pose hands him its point
    return true;
}

bool setRiderDown(Soldier& s) {
    Vehicle* v = s.vehicle();
    if (!s.carrier) return false;
    s.carrier = nullptr;
    s.seatIndex = -1;
    // A climb already begun is over: he is down.
    if (s.motion.mode == kFigureMovingTo) s.motion.mode = kFigureIdle;
    // A crew state is the vehicle's to step: on foot he comes to rest.
    if (soldierStateRow(s.state).behaviour == kRidingBehaviour) s.setState(1, Soldier::kKeepPosture, Soldier::kKeepFollowUp);
    if (!v) return true;
    size_t place = v->stations.size();
    for (size_t i = 0; i < v->stations.size(); ++i)
        if (v->stations[i].occupant == &s) {
            place = i;
            break;
        }
    // Where he lands and which way he faces: through his seat's hatch the
    // crew pose hands him its exit point (on the ground beside the hull, in
    // the map, his back to the vehicle); without one, beside his seat.
    Vec3 at;
    float facing = 0.0f;
    bool onSurface = false;
    const int32_t hatch = seatExitHatch(*v, place);
    if (hatch >= 0) {
        CrewStation& st = v->stations[place];
        st.posture = uint8_t(kPostureOutOfHatch + hatch);
        st.wordA = 1;  // his exit is marked: the pose takes it and clears the mark
        const CrewPose pose = crewPoseFor(*v, st, st.crewState);
        if (pose.hasPoint && pose.pointInWorld) {
            at = pose.point;
            facing = pose.heading;
            onSurface = true;
        }
    }
    if (!onSurface) {
        SeatExit exit;
        if (!seatExitPoint(*v, place, exit)) {
            exit.point = v->WorldObject::position;
            exit.heading = v->heading();
        }
        at = exit.point;
        facing = std::fmod(exit.heading + 3.1415927f, 6.2831853f);
    }
    // The last man of the owning unit out hands the vehicle on.
    v->removeOccupant(&s, false);
    // The climb out ends against the hull (a step in from the hatch's ground
    // point): he does not stay standing in it, but steps on the way he faces,
    // away from the hull, until he is clear of it.
    const Vec3 out(std::cos(facing), std::sin(facing), 0.0f);
    for (int32_t step = 0; step < kMostStepsClear && withinHull(*v, at); ++step) {
        at = at + out * kStepClear;
        onSurface = false;
    }
    // Men of his unit already out at that exit make room: he steps on
    // outwards until he has room.
    std::vector<Soldier*> mates;
    if (s.team) s.team->squadOrSelf()->collectMembers(mates, true);
    for (int32_t step = 0; step < kMostStepsAside; ++step) {
        const bool crowded = std::any_of(mates.begin(), mates.end(), [&](const Soldier* m) {
            return m && m != &s && !m->carrier && horizontalDistance(m->WorldObject::position, at) < 0.9f * kRoomAtExit;
        });
        if (!crowded) break;
        at = at + out * kRoomAtExit;
        onSurface = false;
    }
    if (!onSurface) at.z = 0.0f;
    teamWorld().placeSoldierAt(&s, at, !onSurface);
    teamWorld().setSoldierHeading(&s, facing);
    s.animationSetStale = 1;
    return true;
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
