/*
 * Keeps the state a crew-served weapon has on the battlefield: whether it is on the map, what is
 * being done with it and how it is laid. The battle is reached through crewServedWorld(), which
 * answers even when none is installed. Light pieces switch between packed and deployed, while
 * heavy ones normally stay on the map and switch between Ready and Limbered. The state leaves in
 * two forms, the saved block and the shorter replication record, and both are checked on the way
 * back in.
 */
#include "weapons/crew_served/deployed_weapon.h"

#include <cmath>

#include "core/io/stream.h"
#include "core/math/small_math.h"
#include "engine/models/model_instance.h"
#include "map/cells/map_cell.h"
#include "weapons/crew_served/crew_served_world.h"
#include "weapons/weapon/weapon.h"

namespace {
class QuietCrewServedWorld : public CrewServedWorld {};
QuietCrewServedWorld quietCrewServedWorld;
CrewServedWorld* installedCrewServedWorld = nullptr;

// The recoil springs: k 40 per s^2, 11.5 per mille of velocity lost per ms.
constexpr float kRecoilSpringK = 40.0f;
constexpr float kRecoilSpringDamping = 11.5f;
// The factories' bounding radius is this share of the model's.
constexpr float kPartBoundsScale = 1.3f;
}  // namespace

// The pointer is borrowed, and null brings back the quiet world. A world must be uninstalled
// before it is destroyed, because even a weapon's destructor calls into it.
void installCrewServedWorld(CrewServedWorld* world) { installedCrewServedWorld = world; }
CrewServedWorld& crewServedWorld() { return installedCrewServedWorld ? *installedCrewServedWorld : quietCrewServedWorld; }

DeployedWeapon::DeployedWeapon() : DeployedWeaponCombatantPart(CombatantKind::DeployedWeapon, 0, 0) {}

// The weapon must be fully built, since its weight and model are read here. Only the low three
// bits of combatantValue are kept, so 13 becomes 5.
DeployedWeapon::DeployedWeapon(Weapon& w, uint32_t side_, uint32_t force_, uint32_t branch_, int8_t formationNumber,
                               uint32_t combatantValue)
    : DeployedWeaponCombatantPart(CombatantKind::DeployedWeapon, 0, int8_t(combatantValue & 7u)), weapon(&w) {
    FormationTag::side = side_;
    force = force_;
    branch = branch_;
    formationA = uint8_t(formationNumber);
    formationB = 0;
    soldierId = 0;
    deployed = isHeavy();
    resetAim();
    if (w.model) {
        if (const ModelBounds* b = w.model->bounds()) {
            localCentre = b->sphere.centre;
            bounds.radius = kPartBoundsScale * b->sphere.radius;
        }
    }
    updateBounds();
    // Has to follow resetAim, which would turn Limbered back into Ready.
    if (formationNumber != 0 && w.weight(false) >= kLimberingWeightKg && !w.isAntiAircraft())
        state_ = DeployedWeaponState::Limbered;
    startTimers();
}

namespace {
// Called as an argument of the delegated constructor, which takes the tag out of the stream before
// any base is built from the data behind it.
FormationTag readPartTag(Stream& s, uint32_t dataVersion, bool& ok) {
    FormationTag tag;
    if (!tag.read(s, dataVersion)) ok = false;
    return tag;
}
}  // namespace

DeployedWeapon::DeployedWeapon(Weapon& w, Stream& s, uint32_t dataVersion, bool& ok)
    : DeployedWeapon(w, readPartTag(s, dataVersion, ok), s, dataVersion, ok) {}

DeployedWeapon::DeployedWeapon(Weapon& w, const FormationTag& tag, Stream& s, uint32_t dataVersion, bool& ok)
    : DeployedWeaponCombatantPart(CombatantKind::DeployedWeapon, s, dataVersion), FormationTag(tag), weapon(&w) {
    // A failed part still goes through startTimers and joins a list; its destructor takes it out
    // again.
    if (!recordComplete) ok = false;
    if (ok) readBlock(s, dataVersion, ok);
    startTimers();
}

// Values go into locals first, so a cut-short or damaged block leaves the part's state and angles
// untouched. The order must match save().
void DeployedWeapon::readBlock(Stream& s, uint32_t dataVersion, bool& ok) {
    uint8_t onMap = 0, savedState = 0;
    float angles[5] = {};
    uint32_t left = 0, period = 0;
    if (!WorldObject::load(s) || !readU8(s, onMap) || !readU8(s, savedState) ||
        !readValues(s, angles[0], angles[1], angles[2], angles[3], angles[4]) || !readU32(s, left) ||
        !readU32(s, period)) {
        ok = false;
        return;
    }
    // Files before kMovementFlagsVersion lack these two bytes, and both flags then load as false.
    uint8_t moved = 0, turned = 0;
    if (dataVersion >= kMovementFlagsVersion && !(readU8(s, moved) && readU8(s, turned))) {
        ok = false;
        return;
    }
    for (float a : angles)
        if (!std::isfinite(a)) ok = false;
    if (savedState > kLargestDeployedWeaponState) ok = false;
    if (!ok) return;
    deployed = onMap != 0;
    state_ = DeployedWeaponState(savedState);
    traverse = angles[0];
    elevation = angles[1];
    traverseToGo = angles[2];
    elevationToGo = angles[3];
    turnToGo = angles[4];
    movedInPlay = moved != 0;
    turnedInPlace = turned != 0;
    // The fire timer runs on from the time it had left.
    const uint32_t now = periodicTimerNow();
    fireTimer.periodMs = period;
    fireTimer.startMs = now - period;
    fireTimer.dueMs = now + left;
}

void DeployedWeapon::save(Stream& s) const {
    static_cast<const FormationTag&>(*this).write(s);
    Combatant::write(s);
    WorldObject::save(s);
    writeU8(s, deployed ? 1 : 0);
    writeU8(s, uint8_t(state_));
    writeValues(s, traverse, elevation, traverseToGo, elevationToGo, turnToGo);
    // The signed view of the difference survives the clock's wrap: due 10 with now 4294967290
    // gives 16 ms left. A timer due at 5200 and saved at 5000 stores 200, and readBlock makes it
    // due 200 ms after loading.
    const uint32_t now = periodicTimerNow();
    // Time left is never negative: a due time already past is saved as 0.
    const uint32_t left = fireTimer.periodMs != 0 && int32_t(fireTimer.dueMs - now) > 0 ? fireTimer.dueMs - now : 0;
    writeU32(s, left);
    writeU32(s, fireTimer.periodMs);
    writeU8(s, movedInPlay ? 1 : 0);
    writeU8(s, turnedInPlace ? 1 : 0);
}

DeployedWeapon::~DeployedWeapon() {
    if (weapon) crewServedWorld().forgetWeapon(this);
}

// Called last by both constructors, because the list is chosen by deployed, which must be settled
// by then. The fire timer is left out, as readBlock may already have set it running. The random
// phase spreads the abandon checks of pieces created together.
void DeployedWeapon::startTimers() {
    for (DampedSpring& s : recoilSprings) s.set(kRecoilSpringK, kRecoilSpringDamping);
    abandonTimer.setPeriodRandomPhase(kAbandonCheckPeriodMs);
    crewServedWorld().placeWeaponInList(deployed, this);
}

bool DeployedWeapon::isInAction() const {
    return state_ != DeployedWeaponState::Abandoned && state_ != DeployedWeaponState::KnockedOut;
}

bool DeployedWeapon::isHeavy() const { return int32_t(weapon->weight(false)) > kLightWeaponLimitKg; }

Soldier* DeployedWeapon::owner() const { return weapon ? weapon->owner : nullptr; }

uint16_t DeployedWeapon::wireId() const { return weapon ? weapon->idHandle.wire() : 0; }

// An abandoned or knocked-out piece only loses its pending movement; its state and angles stay, so
// a reset cannot bring it back into service.
void DeployedWeapon::resetAim() {
    traverseToGo = elevationToGo = turnToGo = 0.0f;
    if (!isInAction()) return;
    state_ = DeployedWeaponState::Ready;
    traverse = 0.0f;
    elevation = 0.0f;
}

void DeployedWeapon::postStateRecord() {
    CrewServedWorld& world = crewServedWorld();
    if (!world.journalRecords()) return;
    world.postState(wireId(), uint8_t(state_), deployed);
    posted.state = state_;
    posted.statePosted = true;
}

// A light piece goes onto the map and into its list. A heavy one only leaves Limbered, so a call
// in another state does nothing, and without a crew it becomes Ready where it stands.
void DeployedWeapon::deploy() {
    if (!isHeavy()) {
        if (deployed) return;
        resetAim();
        deployed = true;
        crewServedWorld().placeWeaponInList(true, this);
        postStateRecord();
        return;
    }
    if (state_ != DeployedWeaponState::Limbered) return;
    resetAim();
    Soldier* crew = owner();
    if (!crew) return;
    Vec3 at;
    float heading_ = 0.0f;
    // The piece is moved only when its crew stands in another map cell; inside the same cell it
    // keeps its exact place.
    if (crewServedWorld().soldierFrame(*crew, at, heading_) && crewServedWorld().cellAt(at) != mapCell()) {
        place() = at;
        updateBounds();
        followCrew(999999);
    }
}

void DeployedWeapon::pack(bool force_) {
    // Unforced, a heavy piece is only limbered and stays on the map, and a heavy anti-aircraft one
    // is left as it is. Forced, it is packed like a light one.
    if (!force_ && isHeavy()) {
        if (isInAction() && !weapon->isAntiAircraft()) {
            resetAim();
            state_ = DeployedWeaponState::Limbered;
        }
        return;
    }
    if (!deployed) return;
    // Packed, the piece leaves the list the battle steps: its last laying
    // goes into the journal now, past the angles' pacing (the crew may have
    // moved it in the step its own was posted), or its replay would keep the
    // angles posted before.
    if (crewServedWorld().journalRecords()) {
        posted.traverseTime = posted.elevationTime = posted.orientationTime = 0;
        postJournal();
    }
    deployed = false;
    crewServedWorld().placeWeaponInList(false, this);
    postStateRecord();
}

// Returns whether the piece is still in action: false after abandoning, or if it was already
// abandoned or knocked out. A limbered piece stays limbered when let go, while one that was laying
// or under a fire order returns to Ready.
bool DeployedWeapon::detachFromOwner(bool abandon) {
    traverseToGo = elevationToGo = turnToGo = 0.0f;
    weapon->clearOwner();
    if (isInAction()) {
        if (abandon) {
            state_ = DeployedWeaponState::Abandoned;
            slump();
        } else if (state_ != DeployedWeaponState::Limbered) {
            state_ = DeployedWeaponState::Ready;
        }
    }
    return isInAction();
}

// ---- Combatant answers ----

bool DeployedWeapon::isInsideVehicle() const {
    Soldier* crew = owner();
    return crew && crewServedWorld().soldierVehicle(*crew) != nullptr;
}

bool DeployedWeapon::isLocalPlayerSide() const { return crewServedWorld().isLocalPlayerSide(FormationTag::side); }

// A null answer is not kept, so a piece outside the cells asks again on each call. The comparison
// is exact, so even the smallest move makes the cache stale.
MapCell* DeployedWeapon::mapCell() {
    // The cell is kept while the piece stands exactly where it was asked for.
    if (cellCache && cellCacheFor.x == place().x && cellCacheFor.y == place().y && cellCacheFor.z == place().z)
        return cellCache;
    cellCacheFor = place();
    cellCache = crewServedWorld().cellAt(place());
    return cellCache;
}

uint32_t DeployedWeapon::mapCellIndex() {
    const MapCell* cell = mapCell();
    return cell ? cell->number : 0;
}

bool DeployedWeapon::isVisibleToPlayer() const {
    return deployed && crewServedWorld().isVisibleToViewingSide(*this);
}

uint32_t DeployedWeapon::exposureLevel() const { return weapon ? weapon->mountCode() : 0; }

bool DeployedWeapon::isTargetFor(uint32_t side_, bool flag, uint32_t weaponRow) const {
    return Combatant::isTargetFor(side_, flag, weaponRow) && deployed && isInAction() && owner() != nullptr;
}

// The current crew's side goes before the piece's own tag, so a piece served by the other side
// counts as theirs. An unhandled key returns false and leaves out untouched.
bool DeployedWeapon::pickQuery(PickKey key, uint32_t& out) {
    switch (key) {
        case PickKey::CanPick: return true;
        case PickKey::FormationTag: {
            Soldier* crew = owner();
            out = crew ? crewServedWorld().soldierSide(*crew) : FormationTag::side;
            return true;
        }
        case PickKey::HeightClass: out = 1; return true;
        default: return false;
    }
}

// ---- Replication ----

void DeployedWeapon::writeState(Stream& s) const {
    writeU16(s, wireId());
    s.writeBits(uint32_t(state_) & 0x7Fu, 7);
    s.writeBits(deployed ? 1u : 0u, 1);
    s.flushBits();
    writeF32(s, traverse);
    writeF32(s, elevation);
    writeValue(s, place());
    writeValue(s, orientation);
    Soldier* crew = owner();
    writeU16(s, crew ? uint16_t(crewServedWorld().soldierId(*crew)) : 0);
}

bool readDeployedWeaponSync(Stream& s, DeployedWeaponSyncRecord& r) {
    uint8_t packed = 0;
    if (!readU16(s, r.weaponId) || !readU8(s, packed)) return false;
    // State and flag share one byte, the flag lowest: state 2 on the map arrives as 5, which
    // splits into 5 >> 1 = 2 and 5 & 1 = 1.
    r.state = uint8_t(packed >> 1);
    r.deployed = (packed & 1u) != 0;
    return readF32(s, r.traverse) && readF32(s, r.elevation) && readValue(s, r.position) &&
           readValue(s, r.orientation) && readU16(s, r.ownerId);
}

DeployedWeapon* weaponByIdWorldPart(uint64_t id) {
    if (id == 0 || id == kNoItemId) return nullptr;
    Item* item = weaponRegistry.find(id);
    auto* w = dynamic_cast<Weapon*>(item);
    return w ? w->worldPart() : nullptr;
}

namespace {
// Seven bits can carry numbers up to 127, so the state is held to the largest known one before
// apply casts it.
bool syncValuesAreSound(const DeployedWeaponSyncRecord& r) {
    const float values[] = {r.traverse,      r.elevation,     r.position.x,    r.position.y,   r.position.z,
                            r.orientation.w, r.orientation.x, r.orientation.y, r.orientation.z};
    for (float v : values)
        if (!std::isfinite(v)) return false;
    return r.state <= kLargestDeployedWeaponState;
}
}  // namespace

// Applies a record to its weapon; the friend keeps the part's own fields private.
class DeployedWeaponSync {
public:
    // deploy() and the packing branches run first for their effects on lists and journal; since
    // they reset angles and state, the record's values are written after them. A limbered heavy
    // piece on the map is thus briefly Ready before the record's state puts it back.
    static void apply(DeployedWeapon& w, const DeployedWeaponSyncRecord& r) {
        if (r.deployed) {
            w.deploy();
        } else if (!w.isHeavy()) {
            if (w.deployed) {
                w.deployed = false;
                crewServedWorld().placeWeaponInList(false, &w);
                w.postStateRecord();
            }
        } else if (w.isInAction() && !w.weapon->isAntiAircraft()) {
            w.resetAim();
            w.state_ = DeployedWeaponState::Limbered;
        }
        w.state_ = DeployedWeaponState(r.state);
        w.traverse = r.traverse;
        w.elevation = r.elevation;
        w.place() = r.position;
        w.updateBounds();
        w.orientation = r.orientation;
        w.updateBounds();
        Soldier* crew = r.ownerId == 0 ? nullptr : crewServedWorld().findSoldier(r.ownerId);
        if (crew)
            w.weapon->setOwner(crew);
        else
            w.weapon->clearOwner();
    }
};

// The whole record is read before anything is rejected, so after a refusal the stream stands at
// the next record. CutShort is the one result after which reading cannot go on.
SyncApply applyDeployedWeaponSync(Stream& s, uint32_t senderSide) {
    DeployedWeaponSyncRecord r;
    if (!readDeployedWeaponSync(s, r)) return SyncApply::CutShort;
    if (!syncValuesAreSound(r)) return SyncApply::BadValues;
    DeployedWeapon* w = weaponByIdWorldPart(r.weaponId);
    if (!w) return SyncApply::UnknownWeapon;
    if (w->side() != senderSide) return SyncApply::OtherSide;
    DeployedWeaponSync::apply(*w, r);
    return SyncApply::Applied;
}

// Records refused for their values, weapon or side are skipped and the rest still apply. If the
// second group turns out damaged, the first one stays applied.
bool applyDeployedWeaponSyncGroups(Stream& s, uint32_t senderSide) {
    // Two groups: the weapons on the map, then the packed ones.
    for (int group = 0; group < 2; ++group) {
        uint16_t count = 0;
        if (!readU16(s, count)) return false;
        // A count the bytes left cannot hold is a damaged message.
        if (uint64_t(count) * DeployedWeapon::kSyncRecordBytes > s.remaining()) return false;
        for (uint16_t i = 0; i < count; ++i)
            if (applyDeployedWeaponSync(s, senderSide) == SyncApply::CutShort) return false;
    }
    return true;
}
