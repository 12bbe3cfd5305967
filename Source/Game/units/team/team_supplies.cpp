// The team's ammunition search over its members, its formation's soldiers,
// nearby vehicles and the nearest ammunition dump, the operations built on
// it, and what the team totals and hands out of its members' kit.
#include "units/team/team_supplies.h"

#include <algorithm>

#include "units/team/team.h"
#include "units/unit_environment.h"

namespace {
float supplyDistanceSquared(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// A request without a point reaches nobody by distance; only sources that need no distance check
// can still answer it.
bool withinSupplyReach(const SupplyRequest& r, const Vec3& at) {
    return r.point && supplyDistanceSquared(*r.point, at) <= SupplyRequest::kReachSquared;
}

void appendUsable(const AmmoTally& stock, const TallyWeapon& w, AmmoTally& out) {
    for (const auto& [type, rounds] : stock.byType())
        if (AmmoTally::usable(w, type)) out.add(type, rounds);
}
}  // namespace

// Puts the request to one soldier. True means the request is settled and the scan can stop;
// counting and gathering return false throughout, because they need every source.
bool Team::answerFromSoldier(SupplyRequest& r, Soldier* s) {
    TeamWorld& world = teamWorld();
    const TallyWeapon* w = r.weapon ? world.tallyWeapon(r.weapon) : nullptr;
    switch (r.kind) {
    case SupplyKind::HoldsType:
        if (!world.soldierHasAmmunitionType(s, r.ammunitionType)) return false;
        r.result = 1;
        return true;
    case SupplyKind::CountRounds:
        if (w) r.result += int32_t(world.soldierRoundsUsableBy(s, *w));
        return false;
    case SupplyKind::GatherTally:
        if (w) world.soldierCollectUsable(s, *w, r.tally);
        return false;
    case SupplyKind::TakeForWeapon:
    case SupplyKind::TakeOfType: {
        uint32_t type = r.ammunitionType;
        const int32_t taken =
            world.soldierGiveRounds(s, type, r.kind == SupplyKind::TakeForWeapon ? w : nullptr, r.wanted);
        // With 60 wanted and 25 given, the result rises to 25 and 35 are still wanted from the
        // next soldier.
        r.result += taken;
        r.wanted -= taken;
        // A request for the first usable type is pinned to the type that the first giver supplied,
        // so that later sources add the same type and the rounds taken are not mixed.
        if (taken > 0 && r.ammunitionType == AmmoTally::kFirstUsableType && AmmoTally::isValidType(type))
            r.ammunitionType = type;
        return r.wanted < 1;
    }
    }
    return false;
}

// Moves rounds from a vehicle straight to the receiver and lowers the number still wanted. The
// result is not raised, so the count that takeAmmunitionFor hands back covers only rounds given by
// soldiers. Without a known weapon or a receiver nothing is taken.
bool Team::takeFromVehicle(SupplyRequest& r, Vehicle* v) {
    TeamWorld& world = teamWorld();
    const TallyWeapon* w = r.weapon ? world.tallyWeapon(r.weapon) : nullptr;
    if (!w || !r.receiver) return false;
    // The stock is a local tally: taking from it only settles the type and the number. The vehicle
    // itself is charged by takeAmmunitionFromSource below.
    AmmoTally stock = world.vehicleCarriedStock(v);
    int32_t n = r.wanted;
    const uint32_t t = stock.takeForLoading(r.ammunitionType, w, n);
    n = std::min(n, r.wanted);
    if (n > 0) {
        r.wanted -= n;
        if (r.ammunitionType == AmmoTally::kFirstUsableType && AmmoTally::isValidType(t)) r.ammunitionType = t;
        world.takeAmmunitionFromSource(r.receiver, v, r.ammunitionType, n);
    }
    return r.wanted < 1;
}

// The vehicle's side of answerFromSoldier, with the same meaning of the return value. Taking for a
// weapon goes through takeFromVehicle, the path that is also used for a dump.
bool Team::answerFromVehicle(SupplyRequest& r, Vehicle* v) {
    TeamWorld& world = teamWorld();
    const TallyWeapon* w = r.weapon ? world.tallyWeapon(r.weapon) : nullptr;
    switch (r.kind) {
    case SupplyKind::HoldsType:
        // The last argument tells the check whether the vehicle belongs to someone other than this
        // team.
        if (!world.vehicleHasAmmunitionType(v, r.ammunitionType, !world.vehicleOwnedBy(v, this))) return false;
        r.result = 1;
        return true;
    case SupplyKind::CountRounds:
        if (w) r.result += int32_t(world.vehicleCarriedStock(v).countUsable(*w));
        return false;
    case SupplyKind::GatherTally:
        if (w) appendUsable(world.vehicleCarriedStock(v), *w, r.tally);
        return false;
    case SupplyKind::TakeForWeapon:
        return takeFromVehicle(r, v);
    case SupplyKind::TakeOfType: {
        if (!r.receiver) return false;
        // No more than the vehicle carries and no more than is still wanted: 40 aboard and 25
        // wanted moves 25 and settles the request.
        const int32_t take = std::min(world.vehicleCarriedStock(v).count(r.ammunitionType), r.wanted);
        if (take > 0) {
            r.wanted -= take;
            world.takeAmmunitionFromSource(r.receiver, v, r.ammunitionType, take);
        }
        return r.wanted < 1;
    }
    }
    return false;
}

// With distanceForAll false, as for the team's own members, a soldier in action is asked wherever
// he stands. In all other cases he must be within reach of the point, and a casualty is asked only
// if the request includes those out of action.
bool Team::scanSoldiers(SupplyRequest& r, const std::vector<Soldier*>& list, bool distanceForAll) {
    for (Soldier* s : list) {
        const SoldierFacts f = unitEnv().soldierFacts(s);
        bool taken = f.inAction && !distanceForAll;
        if (!taken && (f.inAction || r.includeOutOfAction)) taken = withinSupplyReach(r, f.position);
        if (taken && answerFromSoldier(r, s)) return true;
    }
    return false;
}

bool Team::scanVehicles(SupplyRequest& r) {
    if (!r.point) return false;
    std::vector<Vehicle*> nearby;
    teamWorld().collectSupplyVehicles(*r.point, tag.side, nearby);
    for (Vehicle* v : nearby)
        if (answerFromVehicle(r, v)) return true;
    return false;
}

Vehicle* Team::nearbyAmmunitionDump() const {
    // A team riding in a vehicle does not draw on a dump.
    if (ridingVehicle(nullptr)) return nullptr;
    Vec3 at;
    position(at, true);
    return teamWorld().nearestAmmunitionDump(tag.side, at, SupplyRequest::kReach);
}

// Puts one request to the sources in a fixed order: the dump, then the formation's soldiers for a
// crew-served weapon, the team's own members, the formation again and last the nearby vehicles. A
// taking request stops at the first source that completes it. Without allowWide only the dump and
// the members are asked.
void Team::scanForSupplies(SupplyRequest& r) {
    TeamWorld& world = teamWorld();
    // A team in a squad is listed in a formation through its squad, so the formation must be read
    // from there.
    const Unit* owner = parentSquad ? static_cast<const Unit*>(parentSquad) : this;
    const Formation* f = owner->formation;
    const bool gatherFromVehicles = r.kind == SupplyKind::GatherTally && r.vehicleOnly;
    // Only taking for a weapon and the vehicle-only gathering go to the dump directly; other
    // requests start with the members.
    const bool direct = r.kind == SupplyKind::TakeForWeapon || gatherFromVehicles;
    bool done = false;
    std::vector<Soldier*> others;
    if (direct && r.weapon) {
        if (Vehicle* dump = nearbyAmmunitionDump()) {
            if (r.kind == SupplyKind::TakeForWeapon) {
                done = takeFromVehicle(r, dump);
            } else if (const TallyWeapon* w = world.tallyWeapon(r.weapon)) {
                appendUsable(world.vehicleCarriedStock(dump), *w, r.tally);
            }
        }
        if (f && !done && r.allowWide && world.weaponIsCrewServed(r.weapon)) {
            world.formationSoldiers(f, this, true, others);
            done = scanSoldiers(r, others, true);
        }
    }
    // Vehicle-only gathering ends with the block above and leaves out the team's own members and
    // the nearby vehicles.
    if (!gatherFromVehicles && !done) {
        done = scanSoldiers(r, soldiers, false);
        if (!done && r.allowWide) {
            if (f) {
                world.formationSoldiers(f, this, false, others);
                done = scanSoldiers(r, others, true);
            }
            if (!f || !done) scanVehicles(r);
        }
    }
    // The rounds loaded in the weapon are in no one's carried stock, so they are added separately,
    // once, after the scan.
    if (r.kind == SupplyKind::GatherTally && r.addLoaded && r.weapon && !r.vehicleOnly) {
        if (const TallyWeapon* w = world.tallyWeapon(r.weapon))
            if (AmmoTally::isValidType(w->loadedType()) && w->loadedRounds() > 0)
                r.tally.add(w->loadedType(), w->loadedRounds());
    }
}

// On entry count is the number wanted, on return the number taken from soldiers. The type returned
// may differ from the one asked for, because asking for the first usable type lets the first giver
// decide it. A null weapon takes by type alone, and a null point rules out formation soldiers and
// nearby vehicles.
uint32_t Team::takeAmmunitionFor(uint32_t type, Weapon* weapon, const Vec3* point, bool allowWide, Soldier* receiver,
                                 int32_t& count) {
    SupplyRequest r;
    r.kind = weapon ? SupplyKind::TakeForWeapon : SupplyKind::TakeOfType;
    r.allowWide = allowWide ? 1 : 0;
    r.point = point;
    r.weapon = weapon;
    r.wanted = count;
    r.ammunitionType = type;
    r.receiver = receiver;
    scanForSupplies(r);
    count = r.result;
    return r.ammunitionType >= 1 ? r.ammunitionType : 0;
}

// Reach is measured from the weapon, not from the team. A weapon without a position counts as
// having no rounds. The rounds loaded in it are not added here, unlike in gatherAmmoFor.
int32_t Team::countRoundsFor(Weapon* weapon) {
    Vec3 at;
    if (!weapon || !teamWorld().weaponPosition(weapon, at)) return 0;
    SupplyRequest r;
    r.kind = SupplyKind::CountRounds;
    r.allowWide = 1;
    r.point = &at;
    r.weapon = weapon;
    r.ammunitionType = AmmoTally::kFirstUsableType;
    scanForSupplies(r);
    return r.result;
}

// The result is cleared before the checks, so a null weapon or one without a position gives an
// empty tally and not the caller's old one.
void Team::gatherAmmoFor(bool allowWide, bool addLoaded, bool includeOutOfAction, bool vehicleOnly, Weapon* weapon,
                         AmmoTally& out) {
    out.clear();
    Vec3 at;
    if (!weapon || !teamWorld().weaponPosition(weapon, at)) return;
    SupplyRequest r;
    r.kind = SupplyKind::GatherTally;
    r.allowWide = allowWide ? 1 : 0;
    r.addLoaded = addLoaded ? 1 : 0;
    r.includeOutOfAction = includeOutOfAction ? 1 : 0;
    r.vehicleOnly = vehicleOnly ? 1 : 0;
    r.point = &at;
    r.weapon = weapon;
    scanForSupplies(r);
    out = r.tally;
}

// Distances are measured from the team's centroid with flag set, otherwise from its position.
// Members in action count at any distance.
bool Team::holdsAmmunitionType(uint32_t type, bool flag) {
    Vec3 at;
    if (flag) centroid(at);
    else position(at, false);
    SupplyRequest r;
    r.kind = SupplyKind::HoldsType;
    r.allowWide = 1;
    r.point = &at;
    r.ammunitionType = type;
    scanForSupplies(r);
    return r.result >= 1;
}

// ---- Totals and hand-outs ----

void Team::ammunition(AmmoTally& out, uint32_t& itemCount, uint32_t& grenadeCount) const {
    out.clear();
    itemCount = grenadeCount = 0;
    for (Soldier* s : soldiers) {
        if (!unitEnv().soldierInAction(s)) continue;
        AmmoTally own;
        uint32_t items = 0, grenades = 0;
        teamWorld().soldierAmmunition(s, own, items, grenades);
        out.merge(own);
        itemCount += items;
        grenadeCount += grenades;
    }
}

uint32_t Team::grenadeCount() const {
    AmmoTally rounds;
    uint32_t items = 0, grenades = 0;
    ammunition(rounds, items, grenades);
    return grenades;
}

// With clear false the counts are added to what the caller passes in, which allows a sum over
// several teams. The array must hold 16 entries.
void Team::countEquipment(uint32_t counts[16], bool clear) const {
    if (clear) std::fill(counts, counts + 16, 0u);
    for (Soldier* s : soldiers)
        if (unitEnv().soldierInAction(s)) teamWorld().soldierCountEquipment(s, counts);
}

// The start value 2 is also the ceiling: a team with nobody in action gives 2, and so does one
// whose members all have higher classes.
uint32_t Team::minVisionClass() const {
    uint32_t lowest = 2;
    for (Soldier* s : soldiers) {
        const SoldierFacts f = unitEnv().soldierFacts(s);
        if (f.inAction) lowest = std::min(lowest, f.visionClass);
    }
    return lowest;
}

// Spare capacity is judged by the lightest load carried, and on a tie the earlier member wins. If
// nobody is in action the first member is returned, so null comes back only for a team without
// members.
Soldier* Team::soldierWithMostSpareCapacity() const {
    Soldier* best = nullptr;
    float lightest = 0.0f;
    for (Soldier* s : soldiers) {
        const SoldierFacts f = unitEnv().soldierFacts(s);
        if (f.inAction && (!best || f.carriedLoadKg < lightest)) {
            best = s;
            lightest = f.carriedLoadKg;
        }
    }
    if (!best && !soldiers.empty()) best = soldiers.front();
    return best;
}

void Team::giveAmmunition(uint32_t type, int32_t rounds) {
    if (Soldier* s = soldierWithMostSpareCapacity()) teamWorld().soldierAddAmmunition(s, type, rounds);
}

// Empties the members one after another in list order until count is met, without spreading the
// loss. If the team holds too little, out simply receives fewer items than asked, so callers must
// look at how many were added.
void Team::takeItems(uint32_t count, std::vector<Item*>& out, bool grenades) {
    for (Soldier* s : soldiers)
        while (count > 0) {
            Item* item = teamWorld().soldierPopItem(s, grenades);
            if (!item) break;
            --count;
            out.push_back(item);
        }
}

void Team::stowItems(std::vector<Item*>& items) {
    while (!items.empty()) {
        // Chosen anew for each item, because every item handed over can change who carries the
        // least.
        Soldier* s = soldierWithMostSpareCapacity();
        // Without members the remaining items stay in the list, still in the caller's hands.
        if (!s) return;
        teamWorld().soldierAddGrenadeOrItem(s, items.back());
        items.pop_back();
    }
}
