// The vehicle's seats as a whole: finding and testing a man's station, the
// occupants as lists, the census of seats, the replayed station values, and
// the choice of seats for a unit getting aboard.
#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "soldiers/soldier.h"
#include "soldiers/tables/soldier_tables.h"
#include "units/unit.h"
#include "vehicles/crew/vehicle_threat_mode.h"
#include "vehicles/vehicle.h"

namespace {

// Crew ranks (the role row's station kind) above this are crew seats proper.
constexpr uint32_t kSeatCrewRankTop = 2;
// The roles the seat choice knows by number: the rifleman (the passenger
// role), the leader placed first when seats run short, and the spare man.
constexpr uint32_t kSeatRoleRifleman = 1;
constexpr uint32_t kSeatRoleLeader = 4;
constexpr uint32_t kSeatRoleSpare = 26;

bool seatHolderInAction(const Soldier* s) { return s && s->timeOutOfAction == 0; }

bool seatUnitCounts(const Unit& unit, const Soldier* soldier) {
    std::vector<Soldier*> members;
    unit.collectMembers(members, true);
    return std::find(members.begin(), members.end(), soldier) != members.end();
}

const CrewPositionRecord& seatPosition(const Vehicle& v, const CrewStation& st) {
    return v.type->crew[st.position < kMaxCrewPositions ? st.position : 0];
}

uint32_t seatCrewRank(uint32_t role) { return soldierRoleRow(role).stationKind; }

// Whether the role leads (its role class is not 0): such seats go to such men first.
bool seatRoleLeads(uint32_t role) { return soldierRoleRow(role).roleClass != 0; }

struct FreeSeat {
    int32_t station = 0;
    uint32_t role = 0;
};

// The seat choice over the two station lists and the candidates; each
// assignment takes the candidate and the seat off their lists.
class SeatChooser {
public:
    SeatChooser(std::vector<FreeSeat>& seats, std::vector<Soldier*>& candidates, Vehicle::SeatPairs& out)
        : seats_(seats), candidates_(candidates), out_(out) {}

    // By the seat's own role first (not the rifleman's seat, which anyone fills).
    void byRole() {
        for (size_t i = 0; i < seats_.size();) {
            if (seats_[i].role == kSeatRoleRifleman || !take(i, [&](const Soldier* s) { return s->role() == seats_[i].role; }))
                ++i;
        }
    }
    // Seats of leading roles to men of leading roles.
    void fillRemainingSeats() {
        for (size_t i = 0; i < seats_.size();) {
            if (!seatRoleLeads(seats_[i].role) || !take(i, [](const Soldier* s) { return seatRoleLeads(s->role()); }))
                ++i;
        }
    }
    // Whatever is left, the spare man's and the riflemen's seats last.
    void anyone() {
        pass([](uint32_t role) { return role != kSeatRoleSpare && role != kSeatRoleRifleman; });
        pass([](uint32_t role) { return role != kSeatRoleSpare; });
        pass([](uint32_t) { return true; });
    }

private:
    template <class Accepts>
    void pass(Accepts seatAccepts) {
        for (size_t i = 0; i < seats_.size();) {
            if (!seatAccepts(seats_[i].role) || !take(i, [](const Soldier*) { return true; })) ++i;
        }
    }
    // Gives seat i to the first candidate who fits; true when it was taken
    // (the seat left the list, so i now names the next one).
    template <class Fits>
    bool take(size_t i, Fits fits) {
        for (size_t c = 0; c < candidates_.size(); ++c) {
            if (!fits(candidates_[c])) continue;
            out_.emplace_back(candidates_[c], seats_[i].station);
            candidates_.erase(candidates_.begin() + std::ptrdiff_t(c));
            seats_.erase(seats_.begin() + std::ptrdiff_t(i));
            return true;
        }
        return false;
    }

    std::vector<FreeSeat>& seats_;
    std::vector<Soldier*>& candidates_;
    Vehicle::SeatPairs& out_;
};

// Steps by role, by leadership, then anyone over the first list; the
// commanding unit's men left over then take the second list too.
void chooseSeatsFrom(std::vector<FreeSeat>& first, std::vector<FreeSeat>& second, std::vector<Soldier*>& men,
                bool isCommand, Vehicle::SeatPairs& pairs) {
    SeatChooser chooser(first, men, pairs);
    chooser.byRole();
    chooser.fillRemainingSeats();
    chooser.anyone();
    if (isCommand && !men.empty() && !second.empty()) {
        first.insert(first.end(), second.begin(), second.end());
        second.clear();
        chooser.fillRemainingSeats();
        chooser.anyone();
    }
}

}  // namespace

bool Vehicle::isStationFree(int32_t index) const {
    if (index < 0 || size_t(index) >= stations.size()) return false;
    return stations[size_t(index)].occupant == nullptr;
}

bool Vehicle::stationShelters(const Soldier* soldier, bool flag) const {
    if (!soldier || !seatHolderInAction(soldier)) return false;
    const CrewStation* st = stationOf(soldier);
    if (!st) return true;
    return st->exposesOccupant(*this, flag);
}

bool Vehicle::canOccupantAct(const Soldier* soldier, bool flag) const {
    const CrewStation* st = stationOf(soldier);
    return st && st->isAvailable(flag);
}

uint32_t Vehicle::stationRoleOf(const Soldier* soldier) const {
    const CrewStation* st = stationOf(soldier);
    return st ? seatPosition(*this, *st).role : 0;
}

void Vehicle::collectOccupants(std::vector<Soldier*>& out, bool includeCasualties) const {
    out.clear();
    for (const CrewStation& st : stations)
        if (st.occupant && (includeCasualties || seatHolderInAction(st.occupant))) out.push_back(st.occupant);
}

void Vehicle::copyVehicleFlagToOccupantUnits(const Unit* from) const {
    if (!from) return;
    for (const CrewStation& st : stations) {
        Unit* unit = st.occupant ? st.occupant->unit() : nullptr;
        if (unit && unit != from) unit->copyVehicleFlag(*from);
    }
}

void Vehicle::collectOccupantCombatants(std::vector<Combatant*>& out, bool shelteredOnly) const {
    out.clear();
    for (const CrewStation& st : stations) {
        if (!st.occupant) continue;
        if (shelteredOnly && (!seatHolderInAction(st.occupant) || !st.exposesOccupant(*this, false))) continue;
        out.push_back(static_cast<Combatant*>(st.occupant));
    }
}

void Vehicle::setStationNetworkFlag(int32_t index, uint8_t value) {
    if (index < 0 || size_t(index) >= stations.size()) return;
    stations[size_t(index)].visibility = uint32_t(value) + 1u;
}

void Vehicle::setStationOccupant(int32_t index, Soldier* soldier) {
    if (index < 0 || size_t(index) >= stations.size()) return;
    stations[size_t(index)].occupant = soldier;
}

void Vehicle::countStations(std::array<uint32_t, 8>& counters) const {
    counters.fill(0);
    const auto byType = [](const Soldier& s) -> size_t { return s.soldierType == 0 ? 0 : (s.soldierType == 1 ? 1 : 2); };
    for (const CrewStation& st : stations) {
        if (st.occupant) {
            const bool owners = ownerUnit && seatUnitCounts(*ownerUnit, st.occupant);
            ++counters[(owners ? 0 : 4) + byType(*st.occupant)];
        } else {
            ++counters[seatCrewRank(seatPosition(*this, st).role) > kSeatCrewRankTop ? 3 : 7];
        }
    }
}

bool Vehicle::hasRestrictedOccupant() const {
    for (const CrewStation& st : stations) {
        if (st.posture != kPostureSeated || !seatHolderInAction(st.occupant) || occupantUnitDismounting(st)) continue;
        const CrewSeatKindRow& row = crewSeatKindRow(seatPosition(*this, st).seatKind);
        for (size_t m = 0; m < 3; ++m)
            if (row.modeWeights[m] != row.modeWeights[m + 3]) return true;
    }
    return false;
}

bool Vehicle::unitMansWeapon(const Unit* unit) const {
    if (!unit) return false;
    for (const CrewStation& st : stations) {
        if (!st.occupant || !seatUnitCounts(*unit, st.occupant)) continue;
        const CrewPositionRecord& p = seatPosition(*this, st);
        for (size_t i = 0; i < components.size() && i < kMaxComponents; ++i) {
            const CrewPositionKey& op = type->components[i].operatorKey;
            if (components[i].object && op.role != 0 && op.role == p.role && op.number == p.number) return true;
        }
    }
    return false;
}

void Vehicle::assignSeats(const Unit* unit, const std::set<int32_t>& exclusion,
                          const std::vector<Soldier*>& candidates, SeatPairs& pairs) const {
    std::vector<Soldier*> men;
    for (Soldier* s : candidates)
        if (seatHolderInAction(s) && !s->carrier && !isSeated(s) && std::find(men.begin(), men.end(), s) == men.end())
            men.push_back(s);
    if (men.empty()) return;
    const bool controllerMode = type->controllerFlag != 0 && crewUnit != nullptr;
    const bool isCommand = isControlledBy(unit);
    std::vector<FreeSeat> first, second;
    for (size_t i = 0; i < stations.size(); ++i) {
        const CrewStation& st = stations[i];
        if (st.occupant || exclusion.count(int32_t(i))) continue;
        const CrewPositionRecord& p = seatPosition(*this, st);
        const bool crewSeat = seatCrewRank(p.role) > kSeatCrewRankTop;
        if (!controllerMode || crewSeat == isCommand)
            first.push_back({int32_t(i), p.role});
        else if (isCommand && !crewSeatKindRow(p.seatKind).fixedFacing)
            second.push_back({int32_t(i), p.role});
    }
    // When the seats run short the unit's leader gets aboard before the rest:
    // the choice made for him alone, and his seat taken off the lists.
    if (men.size() >= 2 && men.size() > first.size() + second.size()) {
        auto leader = std::find_if(men.begin(), men.end(), [](const Soldier* s) { return s->role() == kSeatRoleLeader; });
        if (leader != men.end()) {
            std::vector<Soldier*> alone{*leader};
            men.erase(leader);
            std::vector<FreeSeat> firstCopy = first, secondCopy = second;
            const size_t before = pairs.size();
            chooseSeatsFrom(firstCopy, secondCopy, alone, isCommand, pairs);
            if (pairs.size() > before) {
                const int32_t taken = pairs.back().second;
                const auto same = [taken](const FreeSeat& f) { return f.station == taken; };
                first.erase(std::remove_if(first.begin(), first.end(), same), first.end());
                second.erase(std::remove_if(second.begin(), second.end(), same), second.end());
            }
        }
    }
    chooseSeatsFrom(first, second, men, isCommand, pairs);
}

void Vehicle::assignUnitSeats(const Unit* unit, const std::set<int32_t>& exclusion, SeatPairs& pairs) const {
    if (!unit) return;
    std::vector<Soldier*> members;
    unit->collectMembers(members, true);
    assignSeats(unit, exclusion, members, pairs);
}

bool Vehicle::assignSeat(Soldier* soldier, const std::set<int32_t>& exclusion, std::pair<Soldier*, int32_t>& out) const {
    if (!soldier) return false;
    SeatPairs pairs;
    assignSeats(soldier->unit(), exclusion, {soldier}, pairs);
    if (pairs.empty()) return false;
    out = pairs.front();
    return true;
}

bool Vehicle::isStoppedInMode() const {
    const Vec3& v = WorldObject::velocity;
    return threatModeRow(crewTransferMode).stopped && v.x == 0.0f && v.y == 0.0f && v.z == 0.0f && condition == 0;
}

bool Vehicle::threatModeBailsOut() const { return threatModeRow(crewTransferMode).bailOut; }
