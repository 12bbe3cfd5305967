/*
 * Keeps a weapon's loaded ammunition, loose parts and vehicle link, and moves them to and from
 * saved games and the weapon journal. Loading takes two steps: the record constructor holds the
 * vehicle and part ids, then resolveLinks turns them into pointers once the other items can be
 * found. Loading or unloading a round changes the type, count and drawn round together and then
 * posts a journal record, which playback applies without posting again. Questions that depend on
 * the kind of weapon go to virtual methods such as defaultAmmunitionType and requiredPartTypes.
 */
#include "weapons/weapon/weapon.h"

#include <cmath>

#include "core/io/stream.h"
#include "engine/models/model_instance.h"
#include "weapons/items/grenade.h"
#include "weapons/tables/weapon_table.h"
#include "weapons/weapon_journal.h"

namespace {
// Row 0 stands for no ammunition and the markers 551 and 552 lie past the table, so all three fail
// here.
bool isAmmunitionRow(uint32_t type) { return type >= 1 && type < kAmmunitionRows; }
}  // namespace

bool readWeaponRecord(WeaponRecord& r, Stream& s, uint32_t dataVersion) {
    if (!readU16(s, r.ownerId)) return false;
    r.nation = 0;
    // Data older than kItemNationVersion has no nation byte; reading one would shift every later
    // field, so the nation stays 0.
    if (dataVersion >= kItemNationVersion && !readU8(s, r.nation)) return false;
    // One byte holds both the round model flag (1 bit) and the surface class (7 bits); the writer
    // packs them in the same order.
    if (!s.loadBits(1)) return false;
    r.hasRoundModel = s.readBits(1) != 0;
    r.surfaceClass = uint8_t(s.readBits(7));
    uint8_t count = 0;
    if (!readU16(s, r.weaponId) || !readU16(s, r.vehicleId) || !readU16(s, r.ammunitionId) ||
        !readU16(s, r.roundsLoaded) || !readU16(s, r.reserve16) || !readU8(s, count))
        return false;
    // The count is a byte, so the list is bounded; still check the bytes are there.
    if (s.remaining() < uint32_t(count) * 2) return false;
    r.partIds.assign(count, 0);
    for (uint16_t& id : r.partIds)
        if (!readU16(s, id)) return false;
    return true;
}

void writeWeaponRecord(const WeaponRecord& r, Stream& s) {
    writeU16(s, r.ownerId);
    writeU8(s, r.nation);
    s.writeBits(r.hasRoundModel, 1);
    s.writeBits(r.surfaceClass & 127u, 7);
    s.flushBits(1);
    writeU16(s, r.weaponId);
    writeU16(s, r.vehicleId);
    writeU16(s, r.ammunitionId);
    writeU16(s, r.roundsLoaded);
    writeU16(s, r.reserve16);
    // The count is stored in one byte, so parts past the 255th are not written.
    const size_t n = r.partIds.size() < 255 ? r.partIds.size() : 255;
    writeU8(s, uint8_t(n));
    for (size_t i = 0; i < n; ++i) writeU16(s, r.partIds[i]);
}

Weapon::Weapon(uint32_t nationRow, Vehicle* mountedIn) : Item(nationRow), vehicle(mountedIn) {
    idHandle.issue(weaponRegistry, this);
}

Weapon::Weapon(const WeaponRecord& r, uint32_t) : Item(r.nation) {
    ownerId = r.ownerId;
    idHandle.adopt(weaponRegistry, this, r.weaponId);
    vehicleId = r.vehicleId;
    loadedType = r.ammunitionId == 0 ? 0 : ammunitionIndexById(r.ammunitionId);
    roundsLoaded = r.roundsLoaded;
    reserve16 = r.reserve16;
    surfaceClass = r.surfaceClass;
    partIds = r.partIds;
    // Null slots stand in for the parts until resolveLinks replaces the list.
    parts.assign(partIds.size(), nullptr);
    if (r.hasRoundModel) roundModel = createRoundModel(loadedType, false);
}

Weapon::~Weapon() = default;

// Runs from the derived constructor because virtual calls made in the base constructor would not
// reach the derived overrides. A mounted weapon gets no model of its own here.
void Weapon::finishConstruction() {
    if (vehicle) return;
    createModel();
    prepareCarry();
}


// Call once, after the saved items are registered: it consumes vehicleId and partIds, so a second
// call would find neither and clear the vehicle and parts. Ids that match no carried item are
// dropped, which can leave parts shorter than the saved list.
void Weapon::resolveLinks() {
    Item::resolveLinks();
    vehicle = vehicleId == 0 || !itemServices ? nullptr : itemServices->findVehicle(vehicleId);
    vehicleId = 0;
    std::vector<CarriedItem*> found;
    for (uint16_t id : partIds) {
        Item* item = id == 0 ? nullptr : carriedItemRegistry.find(id);
        if (auto* part = dynamic_cast<CarriedItem*>(item)) found.push_back(part);
    }
    parts = std::move(found);
    partIds.clear();
}

// Ids are taken from the live pointers, not from the load-time fields; a missing owner, vehicle or
// part is written as 0.
void Weapon::writeWeaponRecord(Stream& stream) const {
    WeaponRecord r;
    r.ownerId = uint16_t(owner && itemServices ? itemServices->soldierId(*owner) : 0);
    r.nation = uint8_t(nation);
    r.hasRoundModel = roundModel != nullptr;
    r.surfaceClass = uint8_t(surfaceClass & 127u);
    r.weaponId = idHandle.wire();
    r.vehicleId = uint16_t(vehicle && itemServices ? itemServices->vehicleId(*vehicle) : 0);
    r.ammunitionId = uint16_t(ammunitionIdByIndex(loadedType));
    r.roundsLoaded = uint16_t(roundsLoaded);
    r.reserve16 = reserve16;
    for (const CarriedItem* part : parts) r.partIds.push_back(part ? part->idHandle.wire() : 0);
    ::writeWeaponRecord(r, stream);
}

uint32_t Weapon::stabilisationClass() const {
    return vehicle && itemServices ? itemServices->vehicleStabilisationClass(*vehicle, *this) : 0;
}

// ---- Ammunition ----

uint32_t Weapon::resolveAmmunitionType(uint32_t& type) const {
    // With 551 and nothing loaded the default is used; with 551 and type 12 loaded the result is
    // 12. A plain type passes through unchecked, even 0.
    if (type == kDefaultAmmunition || (type == kLoadedAmmunition && !isAmmunitionRow(loadedType)))
        type = defaultAmmunitionType();
    else if (type == kLoadedAmmunition)
        type = loadedType;
    return type;
}

const AmmunitionRow& Weapon::ammunitionRow(uint32_t type) const {
    resolveAmmunitionType(type);
    // Catches plain types outside the table, which the marker rule leaves alone, before they index
    // it.
    if (!isAmmunitionRow(type)) type = defaultAmmunitionType();
    return ammunitionTableRow(type);
}

// Replaces the load rather than adding to it, so rounds still in the weapon must be unloaded first
// to be kept.
void Weapon::loadAmmunition(uint32_t type, int32_t rounds) {
    loadedType = type;
    roundsLoaded = rounds;
    roundModel = createRoundModel(type, false);
    postAmmunitionRecord();
}

void Weapon::unloadAmmunition(uint32_t& type, int32_t& rounds) {
    type = loadedType;
    rounds = roundsLoaded;
    loadedType = 0;
    roundsLoaded = 0;
    roundModel.reset();
    // Posted after the fields are cleared, since the record copies them; playback accepts its type
    // 0 as an empty weapon.
    postAmmunitionRecord();
}

int32_t WeaponRounds::ammunitionIndexOf(uint32_t type) const { return weapon.ammunitionIndex(type); }
int32_t WeaponRounds::roundsPerLoad() const { return weapon.roundsPerLoad(); }
uint32_t WeaponRounds::loadedType() const { return weapon.loadedType; }
int32_t WeaponRounds::loadedRounds() const { return weapon.roundsLoaded; }
void WeaponRounds::loadAmmunition(uint32_t type, int32_t rounds) { weapon.loadAmmunition(type, rounds); }
// Only the count is returned, so a caller that needs the type must ask loadedType before
// unloading.
int32_t WeaponRounds::unloadAmmunition() {
    uint32_t type = 0;
    int32_t rounds = 0;
    weapon.unloadAmmunition(type, rounds);
    return rounds;
}

void Weapon::replaceRoundModel() { roundModel = createRoundModel(loadedType, false); }

std::unique_ptr<ModelInstance> Weapon::createRoundModel(uint32_t type, bool skipShells) const {
    if (!isAmmunitionRow(type)) return nullptr;
    const uint32_t m = ammunitionTableRow(type).roundModel;
    if (m == 0 || m >= kRoundModelRows || (skipShells && roundModelIsShell(m)) || !itemServices) return nullptr;
    return itemServices->loadItemModel(roundModelName(m), nation);
}

void Weapon::postAmmunitionRecord() const {
    if (!weaponJournal || !weaponJournal->shouldRecord()) return;
    WeaponAmmunitionRecord r;
    r.weaponId = idHandle.wire();
    r.type = loadedType;
    r.rounds = roundsLoaded;
    weaponJournal->post(r);
}

// Sets the fields directly instead of calling loadAmmunition, which would post a new record during
// playback.
bool Weapon::applyAmmunitionRecord(uint32_t type, int32_t rounds) {
    if (type != 0 && !isAmmunitionRow(type)) return false;
    loadedType = type;
    roundsLoaded = rounds;
    replaceRoundModel();
    return true;
}

bool Weapon::loadedIsLaunchedWarhead() const {
    if (roundsLoaded < 1) return false;
    uint32_t type = loadedType;
    // loadedType may itself hold a marker, which must become a real row before the table lookup.
    if (type == kLoadedAmmunition || type == kDefaultAmmunition) type = defaultAmmunitionType();
    return isLaunchedWarheadClass(warheadRow(ammunitionTableRow(type).warhead).warheadClass);
}

bool Weapon::canUseLaunchedWarhead() const {
    std::set<uint32_t> types;
    collectAmmunitionTypes(types);
    for (uint32_t t : types)
        if (isLaunchedWarheadClass(warheadRow(ammunitionTableRow(t).warhead).warheadClass)) return true;
    return false;
}

// ---- Parts ----

bool Weapon::hasRequiredParts() const {
    const auto& need = requiredPartTypes();
    // The first slot decides: when it is 0 the weapon needs no parts. A mounted weapon never needs
    // them.
    if (vehicle || need[0] == 0) return true;
    auto holds = [this](uint32_t type) {
        for (const CarriedItem* p : parts)
            if (p && p->type == type) return true;
        return false;
    };
    return holds(need[0]) && (need[1] == 0 || holds(need[1]));
}

bool Weapon::needsParts() const { return !vehicle && requiredPartTypes()[0] != 0; }

void Weapon::collectPartTypes(std::set<uint32_t>& types) const {
    for (uint32_t t : requiredPartTypes())
        if (t != 0) types.insert(t);
}

// Tells whether the given types cover both slots; empty slots are skipped, so a weapon without
// required parts passes with an empty set.
bool Weapon::partsInSet(const std::set<uint32_t>& types) const {
    for (uint32_t t : requiredPartTypes())
        if (t != 0 && types.count(t) == 0) return false;
    return true;
}

CarriedItem* Weapon::takeLastPart() {
    if (parts.empty()) return nullptr;
    CarriedItem* last = parts.back();
    parts.pop_back();
    return last;
}

// ---- Sound, crew ----

uint32_t Weapon::fireSoundCue(uint32_t shots) const {
    uint32_t first = 0, second = 0;
    fireSounds(first, second);
    // Cue 21 gives 22 for two shots and 23 for three or more; other cues ignore the shot count.
    if (shots >= 2 && (first == 21 || first == 24)) return first + (shots == 2 ? 1 : 2);
    return first;
}

float Weapon::crewFraction(uint32_t memberCount) const {
    const uint32_t need = crewPositionCount();
    // Also keeps a crew of 0 from being a divisor. Three men on a weapon for four give 0.75, and
    // extra men never exceed 1.
    if (need == 0 || memberCount >= need) return 1.0f;
    return float(memberCount) / float(need);
}

// A lower code is better: the smallest over postures 0 to 2 wins.
uint32_t Weapon::bestHandlingCode(bool flag) const {
    uint32_t best = handlingCode(0, flag);
    for (uint32_t posture = 1; posture <= 2; ++posture) {
        const uint32_t c = handlingCode(posture, flag);
        if (c < best) best = c;
    }
    return best;
}

// Returns true when it has set mode to 2; otherwise mode is untouched. A carried weapon that needs
// setting up but lacks parts overrides any mode, while loading classes from 4 up replace only mode
// 0.
bool Weapon::holdMode(uint32_t& mode) const {
    if (!vehicle && !hasRequiredParts() && needsSetupToFire()) {
        mode = 2;
        return true;
    }
    if (mode == 0 && loadingClass() >= 4) {
        mode = 2;
        return true;
    }
    return false;
}

bool applyWeaponAmmunitionRecord(const WeaponAmmunitionRecord& record) {
    // Id 0 means no weapon and skips the lookup; the cast of a null or of an item that is not a
    // weapon gives null, so the record is refused.
    auto* weapon = dynamic_cast<Weapon*>(record.weaponId == 0 ? nullptr : weaponRegistry.find(record.weaponId));
    return weapon && weapon->applyAmmunitionRecord(record.type, record.rounds);
}
