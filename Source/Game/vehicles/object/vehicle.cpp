// The vehicle object: construction from a roster entry, the creation states,
// destruction and the small state queries.
#include "core/census/census.h"
#include "vehicles/vehicle.h"

#include <algorithm>
#include <utility>
#include <cmath>
#include <cstdlib>

#include "core/math/random.h"
#include "core/math/small_math.h"
#include "engine/models/model_instance.h"
#include "vehicles/gunnery/vehicle_dischargers.h"
#include "vehicles/model/vehicle_model.h"
#include "vehicles/object/vehicle_world.h"
#include "soldiers/soldier.h"
#include "units/unit.h"
#include "weapons/weapon/weapon.h"

// Must be set before vehicles are built: while it is null, setUpComponents leaves the weapon
// components without an object.
VehicleWeaponFactory vehicleWeaponFactory = nullptr;

namespace {

VehicleWorld quietVehicleWorld;
// Never null, because installing null brings back the quiet world; vehicleWorld() can therefore
// dereference it unchecked. The installed world is not owned here and has to outlive its use.
VehicleWorld* installedVehicleWorld = &quietVehicleWorld;

constexpr float kVehicleDegToRad = 0.017453292f;
constexpr float kLoadFactors[5] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f};

// Charge-store rows a discharger's system reference names.
struct ChargeStoreRow {
    uint32_t storeKey;
    uint32_t multiplier;
    uint32_t count;
};
// Multiplier times count is the most one component takes from its store. The first three rows take
// up to 4, 3 and 2 from store 9; a row with 9999 takes whatever is left, up to that number.
constexpr ChargeStoreRow kChargeStoreRows[7] = {
    {9, 1, 4}, {9, 1, 3}, {9, 1, 2}, {9, 9999, 1}, {12, 9999, 1}, {10, 9999, 1}, {11, 9999, 1},
};

// Persistent grenade identifiers of the charge-store key rows 0..14.
constexpr uint16_t kChargeStoreIds[15] = {0, 29, 10, 26, 11, 3, 30, 28, 21, 22, 17, 18, 15, 16, 20};

// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
int32_t roundHalfUp(float v) { return int32_t(std::floor(v + 0.5f)); }

// A type of 0 ends the list early. Seven rounds at factor 0.6 make 4.2 and load 4, while one round
// at 0.2 rounds to nothing and is not entered in the tally.
void loadVehicleList(AmmoTally& tally, const AmmoLoadList& list, float factor) {
    for (const AmmoLoadEntry& e : list) {
        if (e.type == 0) break;
        const int32_t rounds = roundHalfUp(float(e.rounds) * factor);
        if (rounds > 0 && AmmoTally::isValidType(e.type)) tally.add(e.type, rounds);
    }
}

}  // namespace

uint32_t VehicleWorld::soldierId(const Soldier* soldier) const { return soldier ? idToWire(soldier->id) : 0; }
// Only the low 16 bits of the identifier are used for the search.
Soldier* VehicleWorld::findSoldier(uint32_t id) const { return soldierRegistry.find(idFromWire(uint16_t(id))); }

void installVehicleWorld(VehicleWorld* world) { installedVehicleWorld = world ? world : &quietVehicleWorld; }
VehicleWorld& vehicleWorld() { return *installedVehicleWorld; }
uint32_t vehicleNow() { return periodicTimerNow(); }

uint16_t chargeStoreIdOfRow(int32_t row) { return row >= 0 && row < 15 ? kChargeStoreIds[row] : 0; }
// An unknown identifier yields row 1, not an error mark, so the caller cannot tell it from
// identifier 29, which really sits in that row.
int32_t chargeStoreRowOfId(uint16_t id) {
    for (int32_t row = 0; row < 15; ++row)
        if (kChargeStoreIds[row] == id) return row;
    return 1;
}

// Rows past the table read as row 0, whereas setUpComponents gives a component with such a
// reference no charges at all.
uint32_t chargeStoreKeyOf(uint32_t chargeStoreRow) { return kChargeStoreRows[chargeStoreRow < 7 ? chargeStoreRow : 0].storeKey; }

// Kept beside the rows the vehicles take their charges by.
ChargeStoreFacts chargeStoreFacts(uint32_t chargeStoreRow) {
    const ChargeStoreRow& r = kChargeStoreRows[chargeStoreRow < 7 ? chargeStoreRow : 0];
    return {r.storeKey, r.multiplier, r.count};
}

// Columns past the last count as the full load.
float ammunitionLoadFactor(uint32_t column) { return kLoadFactors[column < 5 ? column : 4]; }

// Points at type row 0 so that type is never null, but runs none of the set-up steps: stations,
// components and hatches are not built here.
Vehicle::Vehicle()
    : GameTimer(15000), Combatant(CombatantKind::Vehicle, 0, 0), ForceMember(FormationTag{}, ForceMemberKind::Vehicle),
      type(&vehicleTypeRow(0)) {}

// The order of the steps matters. Ammunition and charge stores are filled first because the
// components draw their charges from them, the identifier is issued before the carried record
// copies it, and the creation state comes last because it damages components and opens hatches
// that must already exist. The combatant state is chosen in the initialiser list, so the
// ammunition dump's row has to be picked there as well as in the body.
Vehicle::Vehicle(uint32_t typeRow, uint32_t /*crewTeamType*/, uint32_t /*crewRank*/, uint32_t state,
                 uint8_t commandFlag, const VehicleRosterEntry& entry, CampaignVehicleRecord* carried,
                 bool keepMobility)
    : GameTimer(15000),
      Combatant(CombatantKind::Vehicle,
                vehicleTypeRow(state == uint32_t(CreationState::AmmoDump) ? kAmmoDumpRow : typeRow).combatantState,
                0),
      ForceMember(entry.identity, ForceMemberKind::Vehicle), type(&vehicleTypeRow(typeRow)) {
    tag.soldierId = 0;
    // An empty roster name leaves the optional unset, which describe() passes on as no name.
    if (!entry.name.empty()) name = entry.name;
    clearForConstruction();
    creationState = state;
    commandVehicle = commandFlag;
    loadAmmunition(entry.ammunitionColumn);
    // The load was taken from the requested type's lists, so it is cleared once the dump's type is
    // in place. The carried rounds are kept.
    if (creationState == uint32_t(CreationState::AmmoDump)) {
        type = &vehicleTypeRow(kAmmoDumpRow);
        stowedAmmo.clear();
        reserveAmmo.clear();
        chargeStores.clear();
    }
    setUpModelAndSystems(true, entry.loadOut, entry.quality);
    vehicleWorld().placeVehicleInList(true, this);
    applyModelParts();
    idHandle.issue(this);
    if (carried) carried->vehicleId = idHandle.id;
    applyCreationState(carried, keepMobility);
}

Vehicle::~Vehicle() {
    fireSpots.clear();
    models.clear();
}

void Vehicle::clearForConstruction() {
    speedFactor = 1.0f;
    // From the battle's draws, not the clock: two copies of a battle build
    // their vehicles alike.
    seed = battleSeed();
    seed2 = battleSeed();
    lastHit = LastHitRecord{};
    lastHit.time = vehicleNow();
}

void Vehicle::loadAmmunition(uint32_t column) {
    const float listFactor = ammunitionLoadFactor(column);
    // The rack is filled one step better than the other lists: column 1 gives 0.4 for reserve and
    // carried rounds but 0.6 for the rack. From column 4 on, both factors are 1.0.
    const float rackFactor = ammunitionLoadFactor(std::min<uint32_t>(column < 5 ? column + 1 : 4, 4));
    stowedAmmo.clear();
    reserveAmmo.clear();
    carriedAmmo.clear();
    loadVehicleList(stowedAmmo, type->rack, rackFactor);
    loadVehicleList(reserveAmmo, type->reserve, listFactor);
    loadVehicleList(carriedAmmo, type->carried, listFactor);
    chargeStores.clear();
    // Keys from 15 up lie outside the identifier table and leave the vehicle without a store.
    if (type->chargeStoreCount > 0 && type->chargeStoreKey < 15)
        chargeStores[int32_t(type->chargeStoreKey)] = type->chargeStoreCount;
}

// Locations come first because the stations write their index into them and the components mark
// them armed. The hatches come last because they copy the seat points that scanModel() provides.
void Vehicle::setUpModelAndSystems(bool createObjects, uint32_t loadOut, uint32_t quality) {
    hasSlatArmour = hasReactiveArmour = hasChargeStore = spareFlag = commanderMissing = 0;
    wheelClearance = 0.0f;
    tilt = VehicleTilt{};
    checkTimer.periodMs = 8000;
    // The start is moved back by 0 to 8000 ms so that vehicles built at the same moment do not all
    // run their check together. The draw comes from the battle's random sequence, so adding or
    // moving one shifts the draws that follow.
    checkTimer.startMs = vehicleNow() - uint32_t(battleRand() % 8001);
    checkTimer.dueMs = checkTimer.startMs + checkTimer.scaledPeriod();
    // Runs from 0 at weight 30 and above to 1 at weight 4 and below. A weight of 17 gives 0.5, and
    // so 3.1 as the second sway value.
    const float weightTerm = std::clamp((type->weight - 30.0f) / -26.0f, 0.0f, 1.0f);
    sway.set(33.0f, 2.9f + 0.4f * weightTerm);
    sway.reset();
    setUpLocations();
    setUpStations();
    setUpComponents(createObjects, loadOut, quality);
    // The model gives the seats their points, then the hatches theirs.
    scanModel();
    setUpHatches();
}

void Vehicle::setUpLocations() {
    const uint32_t n = locationCount(*type);
    const bool stiff = suspensionClassRow(type->suspensionClass).stiff != 0;
    locations.assign(n, VehicleLocationState{});
    for (uint32_t i = 0; i < n; ++i) {
        const LocationRecord& r = type->locations[i];
        VehicleLocationState& l = locations[i];
        l.index = int32_t(i);
        l.traverse = r.arcCentre * kVehicleDegToRad;
        wrapAngle(l.traverse);
        const float c = r.elevationCentre;
        // Picks a resting elevation that is level or slightly raised if the arc allows it. With
        // centre 10 and half range 10, the first try gives 5 degrees. With centre 0 and half range
        // 20, both tries fall below zero and the last line gives 0. With centre -10 and half range
        // 5, even the top of the arc is below level, so the result is that top, -5.
        const float h = std::max(0.0f, r.elevationHalfRange);
        float e = c - h / 2.0f;
        if (e < 0.0f) e = c - h / 4.0f;
        if (e < 0.0f) e = std::min(c + h, 0.0f);
        l.elevation = e * kVehicleDegToRad;
        wrapAngleSigned(l.elevation);
        if (stiff) l.recoil.set(60.0f, 18.0f);
        else l.recoil.set(40.0f, 11.5f);
    }
}

void Vehicle::setUpStations() {
    const uint32_t n = crewPositionCount(*type);
    stations.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        const CrewPositionRecord& p = type->crew[i];
        CrewStation& s = stations[i];
        s.position = uint8_t(i);
        s.location = uint8_t(locationIndex(type->row, p.location));
        // Without a second location of its own a station repeats the first, so the index can be
        // used without a further test.
        s.secondLocation = p.secondLocation.kind != 0 ? uint8_t(locationIndex(type->row, p.secondLocation)) : s.location;
        s.visibility = vehicleWorld().playMode() == 4 ? 2 : 0;
        s.empty();
    }
    // Each location's controlling station is its gunner's.
    for (uint32_t i = 0; i < locations.size(); ++i) {
        const CrewPositionKey g = type->locations[i].gunner;
        // Role 0 means the location has no gunner, and its station keeps the value it was created
        // with.
        if (g.role == 0) continue;
        const int32_t st = crewPositionIndex(type->row, g, 1);
        locations[i].station = st >= 0 ? st : -1;
    }
}

// Components are served in the order of the type's table, and each one reduces the store for those
// after it. With 6 charges in store 9, two components of row 0 get 4 and 2; the store is then
// erased and a third gets none.
void Vehicle::setUpComponents(bool createObjects, uint32_t loadOut, uint32_t quality) {
    const uint32_t n = componentCount(*type);
    components.assign(n, VehicleComponentState{});
    for (uint32_t i = 0; i < n; ++i) {
        const ComponentRecord& r = type->components[i];
        const VehicleSystemRow& system = vehicleSystemRow(r.systemCode);
        const StorageKind storage = componentStorageKind(*type, i);
        VehicleComponentState& c = components[i];
        if (storage == StorageKind::LauncherCharges) hasChargeStore = 1;
        if (storage == StorageKind::Weapon || storage == StorageKind::Launcher || storage == StorageKind::Mortar) {
            const int32_t loc = locationIndex(type->row, r.location);
            // The location counts as armed even when no weapon object is made, so this does not
            // depend on createObjects or the factory.
            if (loc >= 0 && size_t(loc) < locations.size()) locations[size_t(loc)].armed = 1;
            if (createObjects && vehicleWeaponFactory) c.object = vehicleWeaponFactory(*this, i, system, loadOut, quality);
        } else if (storage == StorageKind::Charges && system.reference < 7) {
            const ChargeStoreRow& row = kChargeStoreRows[system.reference];
            auto store = chargeStores.find(int32_t(row.storeKey));
            if (store != chargeStores.end()) {
                // The product is formed in 64 bits before it is limited to what the store still
                // holds.
                const int32_t take = int32_t(std::min<int64_t>(int64_t(row.multiplier) * row.count, store->second));
                c.charges = uint32_t(std::max(0, take));
                store->second -= take;
                if (store->second <= 0) chargeStores.erase(store);
            }
        }
    }
}

void Vehicle::setUpHatches() {
    const uint32_t n = hatchCount(*type);
    hatches.assign(n, HatchState{});
    // Each model level needs one leaf entry per hatch before setupHatchNodes runs in the loop
    // below. Levels without a model are passed over.
    for (auto& level : models)
        if (level) level->hatchLeaves.assign(n, {});
    for (uint32_t i = 0; i < n; ++i) {
        const HatchRecord& r = type->hatches[i];
        HatchState& h = hatches[i];
        h.index = int8_t(i);
        h.state = HatchMotion::Closed;
        h.startTime = 0;
        // Kind 1 gets neither a hatch point nor a ground point, though its model nodes are still
        // set up.
        if (r.kind != 1) {
            if (r.crew.role == 0) {
                // A hatch no one sits under carries its own point on the model.
                h.location = uint8_t(findCrewExitPoint(*this, false, int32_t(i), nullptr, h.hatchPoint));
            } else {
                // A hatch whose crew position is not found takes the first station's seat.
                const int32_t st = std::max(0, crewPositionIndex(type->row, r.crew, 0));
                if (size_t(st) < stations.size()) {
                    h.location = stations[size_t(st)].location;
                    h.hatchPoint = stations[size_t(st)].modeSeat(stations[size_t(st)].mode);
                }
            }
            findCrewExitPoint(*this, true, int32_t(i), &h.hatchPoint, h.groundPoint);
        }
        setupHatchNodes(models, int32_t(i), r);
    }
}

// Turns the freshly built vehicle into the state the battle starts it in. It relies on components
// and hatches being complete, and only the default branch reads the carried record.
void Vehicle::applyCreationState(CampaignVehicleRecord* carried, bool keepMobility) {
    switch (CreationState(creationState)) {
    case CreationState::Immobilised: {
        // Either the zero factor or the full damage below is enough for mobilityStatus() to report
        // 2 on a type that can move.
        speedFactor = 0.0f;
        const int32_t drive = componentIndex(type->row, 103, 0, 0);
        if (drive >= 0 && size_t(drive) < components.size()) components[size_t(drive)].damage = 1.0f;
        break;
    }
    case CreationState::Wreck:
        knockOutCrewRandomly(0.6f);
        break;
    case CreationState::BurningWreck:
        // Seed 0 makes the fire use the vehicle's own seed, so the same battle draws lay the same
        // fire.
        startFire(0);
        knockOutCrewRandomly(0.35f);
        break;
    default:
        // With keepMobility the factor stays at the 1.0 set during construction, and the loop
        // below skips the drive's damage for the same reason; the damage to the other components
        // is still carried over.
        if (carried && carried->hasState && !keepMobility) {
            speedFactor = std::clamp(carried->speedFactor, 0.0f, 1.0f);
        }
        if (carried && carried->hasState) {
            const int32_t drive = componentIndex(type->row, 103, 0, 0);
            // Bounded by both lists, so a record with fewer entries leaves the remaining
            // components undamaged.
            for (size_t i = 0; i < components.size() && i < carried->componentDamage.size(); ++i) {
                if (keepMobility && int32_t(i) == drive) continue;
                components[i].damage = carried->componentDamage[i];
            }
        }
        break;
    }
    // A wreck starts with its racks empty.
    if (creationState == uint32_t(CreationState::BurningWreck)) {
        // Only the burning state reaches this; a plain Wreck keeps its rounds.
        stowedAmmo.clear();
        reserveAmmo.clear();
        carriedAmmo.clear();
    }
}

// No soldier is touched: the vehicle is marked abandoned and knocked out, and the chance applies
// to its hatches. At 0.6 about six in ten movable hatches are opened.
void Vehicle::knockOutCrewRandomly(float chance) {
    abandoned = 1;
    condition = uint32_t(VehicleCondition::KnockedOut);
    const uint32_t now = vehicleNow();
    for (uint32_t i = 0; i < kMaxHatches && i < hatches.size(); ++i) {
        if (!isMovableHatchKind(type->hatches[i].kind)) continue;
        // Drawn for each movable hatch before its state is looked at, so the number of draws does
        // not depend on which hatches are already open.
        const float r = float(battleRand()) / 2147483648.0f;
        if (r >= chance) continue;
        HatchState& h = hatches[i];
        if (h.state == HatchMotion::Closing || h.state == HatchMotion::Closed) {
            h.state = HatchMotion::Opening;
            h.startTime = now;
        }
    }
}

void Vehicle::startFire(uint32_t fireSeed) {
    // Spots at the vehicle's middle on the ground would burn unseen inside
    // its hull: they are laid as a lit fire lays them.
    layFireSpots(int16_t((fireSeed ? fireSeed : seed) & 0x7FFFu));
}

// Counts the spots alight at this moment instead of reading a stored flag, so the answer can
// change with the clock alone. Three burning spots give intensity 0.5, and six or more give 1.
bool Vehicle::isBurning(float* outIntensity) const {
    const uint32_t now = vehicleNow();
    uint32_t burning = 0;
    for (const FireSpot& f : fireSpots)
        if (f.burningAt(now)) ++burning;
    if (outIntensity) *outIntensity = std::min(1.0f, float(burning) / 6.0f);
    return burning > 0;
}

bool Vehicle::setHatchState(int32_t hatch, bool open) {
    if (hatch < 0 || size_t(hatch) >= hatches.size()) return false;
    if (!isMovableHatchKind(type->hatches[size_t(hatch)].kind)) return false;
    HatchState& h = hatches[size_t(hatch)];
    // A hatch in motion counts as already being where it is heading. One that is closing can thus
    // be ordered open again, while a repeated order returns false and does not restart the motion.
    const bool shut = h.state == HatchMotion::Closing || h.state == HatchMotion::Closed;
    if (open != shut) return false;
    h.state = open ? HatchMotion::Opening : HatchMotion::Closing;
    h.startTime = vehicleNow();
    if (!open) census::note(CensusCount::HatchesClosed, tag.side);
    return true;
}

bool Vehicle::isStaticType(bool* outEmplacement) const {
    if (type->maxSpeed > 0.0f || isType271()) return false;
    // Written only when the result is true, so the caller must give the flag a value beforehand.
    if (outEmplacement) *outEmplacement = type->locations[0].mountKind == kEmplacementMountKind;
    return true;
}

// 3 means the type can never move, 2 that this vehicle has lost its drive; anything else comes
// from mobilityState(). The type is tested first, so a damaged gun without an engine still reports
// 3, which describe() relies on.
uint32_t Vehicle::mobilityStatus() const {
    if (type->maxSpeed <= 0.0f || type->power <= 0.0f) return 3;
    const int32_t drive = componentIndex(type->row, 103, 0, 0);
    if (speedFactor <= 0.0f || (drive >= 0 && size_t(drive) < components.size() && components[size_t(drive)].damage >= 1.0f))
        return 2;
    return uint32_t(mobilityState());
}

// The limits belong to the upper class except the lowest one: a height of 2.18 is class 3, but
// exactly 1.4 is still class 1.
uint32_t Vehicle::sizeClass() const {
    const float h = type->sizeHeight;
    if (h >= 2.635f) return 4;
    if (h >= 2.18f) return 3;
    if (h > 1.4f) return 2;
    return 1;
}

float Vehicle::sightingRange() const { return sightingRange(1.0f, nullptr); }

float Vehicle::weatherSightingRange() const { return weatherSightingRange(nullptr); }

// Rounds already loaded in the weapons and the charges in the stores are not included.
uint32_t Vehicle::carriedItemCount() const {
    return uint32_t(stowedAmmo.total() + reserveAmmo.total() + carriedAmmo.total());
}

void Vehicle::placeAt(const Vec3& point, bool check) {
    // A refused point leaves the vehicle where it was, and the caller is not told.
    if (check && !canPlaceAt(point)) return;
    WorldObject::position = point;
    updateBounds();
}

bool Vehicle::canPlaceAt(const Vec3& point) const { return point.x >= 0.0f && point.y >= 0.0f; }

void Vehicle::removeFromBattle(bool silent) { vehicleWorld().placeVehicleInList(silent, this); }

bool Vehicle::isSeated(const Soldier* soldier) const {
    for (const CrewStation& s : stations)
        if (soldier && s.occupant == soldier) return true;
    return false;
}

CrewStation* Vehicle::stationOf(const Soldier* soldier) {
    return const_cast<CrewStation*>(std::as_const(*this).stationOf(soldier));
}

const CrewStation* Vehicle::stationOf(const Soldier* soldier) const {
    for (const CrewStation& s : stations)
        if (soldier && s.occupant == soldier) return &s;
    return nullptr;
}

// Hands the occupant every weapon whose operator key matches his position in both role and number.
// Components without an object or without an operator are passed over.
void Vehicle::assignStationWeapons(CrewStation& station) {
    if (!station.occupant) return;
    const CrewPositionRecord& p = type->crew[station.position];
    for (size_t i = 0; i < components.size(); ++i) {
        const ComponentRecord& r = type->components[i];
        if (!components[i].object || r.operatorKey.role == 0) continue;
        if (r.operatorKey.role == p.role && r.operatorKey.number == p.number)
            vehicleWorld().soldierTakesWeapon(station.occupant, components[i].object);
    }
}

// Only plans the seating and changes nothing on the vehicle. Men out of action, men with a carrier
// and men already seated are neither placed nor counted as left over. The lists are filled even
// when the result is false, and boardUnit() uses them when it is forced.
bool Vehicle::chooseStations(Unit* unit, std::vector<std::pair<Soldier*, int32_t>>& pairs,
                             std::vector<Soldier*>& leftOver) const {
    pairs.clear();
    leftOver.clear();
    if (!unit) return false;
    assignUnitSeats(unit, {}, pairs);
    std::vector<Soldier*> members;
    unit->collectMembers(members, true);
    for (Soldier* soldier : members) {
        if (!soldier || soldier->timeOutOfAction != 0 || soldier->carrier || isSeated(soldier)) continue;
        const bool placed =
            std::any_of(pairs.begin(), pairs.end(), [soldier](const auto& p) { return p.first == soldier; });
        if (!placed) leftOver.push_back(soldier);
    }
    return leftOver.empty();
}

bool Vehicle::boardUnit(Unit* unit, bool force) {
    std::vector<std::pair<Soldier*, int32_t>> pairs;
    std::vector<Soldier*> leftOver;
    if (!chooseStations(unit, pairs, leftOver)) {
        // Without force, a single man lacking a seat stops the whole unit before anyone has moved.
        if (!force) return false;
        for (Soldier* s : leftOver) vehicleWorld().removeSoldierFromBattle(s);
    }
    for (const auto& [soldier, index] : pairs) {
        stations[size_t(index)].seat(soldier, *this, 0);
        unlinkSoldierWeapons(*soldier);
    }
    // The first unit to board becomes the owner and resets the condition; a later unit rides along
    // without changing either.
    if (!ownerUnit && unit) {
        condition = 0;
        ownerUnit = unit;
        postOwnerRecord();
    }
    // The call flips the flag, so a unit already counted as aboard must be left out or it would be
    // switched back.
    if (unit && !vehicleWorld().unitCountsAboard(unit)) unit->toggleVehicleFlag();
    return true;
}
