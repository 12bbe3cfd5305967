// The team's crew-served weapon: forming the crew round it, deciding whether
// to set it up or pack it before a move, spreading its parts over the members
// when packed, keeping an operator on a served object, and handing weapons on
// when a carrier drops out.
#include <algorithm>
#include <cmath>

#include "units/team/team.h"
#include "units/unit_environment.h"

namespace {
// Manages the one crew-served weapon a team works with, from crew roles to packing and passing it
// on. `assignCrew` gives each member a role number, which `holder` and `gunner` later read back
// through the soldier facts; 99 means no role, and packing resets everyone to it.
// `deployReadiness` and `packAdvice` only answer a code from 0 to 2 and change nothing.
// `rotateOperator` looks after a served object separately, while `handOverWeapons` moves a leaving
// member's equipment and marks the crew for reassignment.
constexpr uint32_t kNoCrewRole = 99;
constexpr uint32_t kHolderPosition = 2;
constexpr uint32_t kLeaderPosition = 3;
constexpr float kNobodyPicksUp = 99999.0f;
constexpr float kOperatorReach = 4.0f;

// States 90 and 93 are those the member code names surrendering and surrendered; such soldiers may
// be in action yet cannot crew a weapon.
bool crewMemberFit(const SoldierFacts& f) { return f.inAction && f.state != 90 && f.state != 93; }
}  // namespace

// Fills `crew` by position and returns the weapon. When it returns null, `crew` is left as it was,
// though the roles have already been reset.
Weapon* Team::assignCrew(std::vector<Soldier*>& crew, bool onlyIfDeployed) {
    TeamWorld& world = teamWorld();
    // A copy, because members are struck off as they get a position while `soldiers` must stay
    // whole.
    std::vector<Soldier*> candidates = soldiers;
    for (Soldier* s : candidates) world.setCrewRole(s, kNoCrewRole);
    Soldier* holding = nullptr;
    Weapon* w = nullptr;
    for (Soldier* s : soldiers) {
        if (!unitEnv().soldierInAction(s)) continue;
        if ((w = world.crewServedWeaponOf(s))) {
            holding = s;
            break;
        }
    }
    if (!w) return nullptr;
    if (onlyIfDeployed && !world.crewWeaponFacts(w).deployed) {
        // The carrier of an undeployed weapon keeps role 0 and the others none; `holder` accepts
        // both values.
        world.setCrewRole(holding, 0);
        return nullptr;
    }
    // Never more positions than members, so the second pass has somebody for each position the
    // first one leaves open.
    const uint32_t n = std::min<uint32_t>(world.crewWeaponFacts(w).crewSize, uint32_t(soldiers.size()));
    crew.assign(n, nullptr);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t kind = world.crewPositionKind(w, i);
        // Kind 0 ends the positions tied to a particular person; the rest are filled by score.
        if (kind == 0) break;
        Soldier* taken = kind == kHolderPosition ? holding : kind == kLeaderPosition ? speakerSoldier(0, 1) : nullptr;
        auto it = std::find(candidates.begin(), candidates.end(), taken);
        // Someone already placed is no longer a candidate. If the leader also holds the weapon and
        // has the holder's position, the leader's position stays open for the scoring pass.
        if (!taken || it == candidates.end()) continue;
        world.setCrewRole(taken, i);
        crew[i] = taken;
        candidates.erase(it);
    }
    std::vector<std::pair<uint32_t, Soldier*>> scored;
    for (Soldier* s : candidates) scored.emplace_back(world.crewScore(s), s);
    // Ascending, since members are taken from the back. Scores of 5, 9 and 9 for A, B and C place
    // C first, then B, then A: the later member wins a tie.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (uint32_t i = 0; i < n && !scored.empty(); ++i) {
        if (crew[i]) continue;
        crew[i] = scored.back().second;
        scored.pop_back();
        world.setCrewRole(crew[i], i);
    }
    return w;
}

uint32_t Team::deployReadiness() const {
    if (boardingVehicle(true, nullptr)) return 0;
    const TeamWorld& world = teamWorld();
    const Weapon* w = crewServedWeapon();
    if (!w) return 0;
    const CrewWeaponFacts f = world.crewWeaponFacts(w);
    if (!f.worldPartInAction || !world.cellAllowsWeapon(cell(), w)) return 0;
    // Within a squad it is the squad's waypoints that tell whether a move is planned.
    const Unit* owner = parentSquad ? static_cast<const Unit*>(parentSquad) : this;
    if (!f.liftable) return (f.worldPartStowed && deployWeapon() && owner->waypoints.empty()) ? 2 : 0;
    if (!f.hasRequiredParts) {
        if (!deployWeapon() || !owner->waypoints.empty()) return 0;
        // Multisets, so that two members carrying the same kind of part count as two parts.
        std::multiset<uint32_t> carried, one;
        for (Soldier* s : soldiers) {
            world.carriedItemTypes(s, one);
            carried.insert(one.begin(), one.end());
        }
        return world.partsAvailableIn(w, carried) ? 2 : 0;
    }
    return f.deployed ? 0 : 1;
}

// Answers 0 when there is no weapon to pack or it is stowed already. For a liftable weapon the
// answer then depends on its pack class and the length of the planned route.
uint32_t Team::packAdvice() const {
    const TeamWorld& world = teamWorld();
    const Weapon* w = crewServedWeapon();
    if (!w) return 0;
    const CrewWeaponFacts f = world.crewWeaponFacts(w);
    if (!f.worldPartInAction || f.worldPartStowed) return 0;
    if (!f.liftable) return (waypoints.empty() || !deployWeapon()) ? 2 : 1;
    if (f.hasRequiredParts && f.needsParts) {
        const Unit* owner = parentSquad ? static_cast<const Unit*>(parentSquad) : this;
        if (owner->waypoints.empty() || f.packClass == 3 || !owner->waypoints.front().isCell) return 2;
        const float d = owner->waypointPathLength(true);
        // The pack class sets how long a route must be for the answer 2. A path of 20 gives 2 for
        // class 2, whose limit is 12, but 1 for class 1, whose limit is 35.
        if (f.packClass == 2) return d >= 12.0f ? 2 : 1;
        if (f.packClass == 1) return d >= 35.0f ? 2 : 1;
        return 0;
    }
    return f.deployed ? 1 : 0;
}

void Team::packUpWeapon(bool toIdle) {
    TeamWorld& world = teamWorld();
    Weapon* w = crewServedWeapon();
    if (w) {
        world.setDeployed(w, false);
        std::vector<Soldier*> receivers;
        collectMembers(receivers, false);
        uint32_t part = 0;
        // The receivers are checked first, so no part is taken off the weapon when nobody can
        // carry it.
        while (!receivers.empty() && world.takeLastPart(w, part)) {
            world.addCarriedItem(receivers.back(), part, tag.force);
            // The last receiver stays and takes all that remains. With members A, B and C and five
            // parts, C gets one, B one and A three.
            if (receivers.size() >= 2) receivers.pop_back();
        }
    }
    // Roles are dropped even when the team has no weapon.
    for (Soldier* s : soldiers) world.setCrewRole(s, kNoCrewRole);
    if (toIdle) setState(1);
}

void Team::packUpWeapon(bool toIdle, bool onlyLiftable) {
    // Only a weapon that cannot be lifted stops the call; a team without one still goes on to drop
    // its roles.
    if (onlyLiftable) {
        const Weapon* w = crewServedWeapon();
        if (w && !teamWorld().crewWeaponFacts(w).liftable) return;
    }
    packUpWeapon(toIdle);
}

// Accepts members in action with role 0 or none. `out` is null whenever the result is.
Soldier* Team::holder(Weapon*& out) const {
    out = nullptr;
    for (Soldier* s : soldiers) {
        const SoldierFacts f = unitEnv().soldierFacts(s);
        if (!f.inAction || (f.crewRole != kNoCrewRole && f.crewRole != 0)) continue;
        if ((out = teamWorld().crewServedWeaponOf(s))) return s;
    }
    return nullptr;
}

Soldier* Team::gunner() const {
    const Weapon* w = crewServedWeapon();
    if (!w) return nullptr;
    for (Soldier* s : soldiers) {
        const SoldierFacts f = unitEnv().soldierFacts(s);
        // The no-role value is ruled out first, as it is not a position the weapon could be asked
        // about.
        if (crewMemberFit(f) && f.crewRole != kNoCrewRole && teamWorld().crewPositionIsGunner(w, f.crewRole)) return s;
    }
    return nullptr;
}

// A null object would match the first fit member who serves nothing, so callers must pass a real
// one.
Soldier* Team::soldierIn(const void* object) const {
    for (Soldier* s : soldiers) {
        const SoldierFacts f = unitEnv().soldierFacts(s);
        if (f.servedObject == object && crewMemberFit(f)) return s;
    }
    return nullptr;
}

void Team::rotateOperator(const void* object) {
    if (!object || !timers[8].isDue()) return;
    timers[8].restart();
    TeamWorld& world = teamWorld();
    const Vec3 at = world.objectPosition(object);
    if (Soldier* current = soldierIn(object)) {
        const Vec3 p = unitEnv().soldierFacts(current).position;
        const float d = std::sqrt((p.x - at.x) * (p.x - at.x) + (p.y - at.y) * (p.y - at.y) + (p.z - at.z) * (p.z - at.z));
        // An operator within 4 units of the object keeps the job; one farther off is released and
        // a new choice is made.
        if (d < kOperatorReach) return;
        world.setServedObject(current, nullptr);
    }
    Soldier* best = nullptr;
    float lowest = 0.0f;
    for (Soldier* s : soldiers) {
        const SoldierFacts f = unitEnv().soldierFacts(s);
        // The served object may itself be a member, who cannot serve himself. Members busy with
        // another object are passed over.
        if (static_cast<const void*>(s) == object || !crewMemberFit(f) || f.servedObject) continue;
        const float cost = world.weaponPickupCost(s, nullptr, &at);
        if (!best || cost < lowest) {
            best = s;
            lowest = cost;
        }
    }
    if (best) world.setServedObject(best, object);
}

Soldier* Team::cheapestPickup(const Weapon* w, const Vec3* position, const Soldier* except, int32_t* outCost) const {
    Soldier* best = nullptr;
    // Also the ceiling: a member whose cost is 99999 or more is not chosen, and if all are that
    // dear the answer is null with `outCost` untouched.
    float lowest = kNobodyPicksUp;
    for (Soldier* s : soldiers) {
        if (s == except) continue;
        const float cost = teamWorld().weaponPickupCost(s, w, position);
        if (cost < lowest) {
            lowest = cost;
            best = s;
        }
    }
    if (best && outCost) *outCost = int32_t(lowest);
    return best;
}

Soldier* Team::takerFor(Soldier* leaving) const {
    const Vec3 at = unitEnv().soldierFacts(leaving).position;
    return cheapestPickup(teamWorld().weaponToPassOn(leaving), &at, leaving, nullptr);
}

void Team::handOverWeapons(Soldier* leaving) {
    TeamWorld& world = teamWorld();
    bool deployed = false;
    if (const Weapon* w = crewServedWeapon()) {
        deployed = world.crewWeaponFacts(w).deployed;
    } else {
        // Without a crew-served weapon there is something to hand over only if the leaving member
        // carries items.
        std::multiset<uint32_t> items;
        world.carriedItemTypes(leaving, items);
        if (items.empty()) return;
    }
    if (Soldier* taker = takerFor(leaving)) world.transferEquipment(leaving, taker, deployed);
    // Set even when no taker was found, because the leaving member's place in the crew must still
    // be reconsidered.
    crewAssignmentPending = 1;
}
