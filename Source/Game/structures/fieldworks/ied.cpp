/*
 * Runs the hidden charges from laying to explosion. The outcome field drives them: checkTrigger
 * turns an Armed charge into a Dud or into GoesOff, applyBlast turns an Armed or Dud one into
 * GoesOff, and checkTrigger then detonates a GoesOff charge and leaves it Exploded. Separately,
 * triggerRef says whether and against what the charge is armed; with kTargetNoneWanted
 * checkTrigger looks for no victims. Charges are found by identifier through iedRegistry, which
 * the roster constructor and the reader fill and the destructor empties. Time, random numbers,
 * sighting and explosions come from the FieldWorksHost. After a load, resolveLinksAfterLoad has to
 * follow once the map's objects exist.
 */
#include "structures/fieldworks/ied.h"

#include <algorithm>
#include <cmath>

#include "core/census/census.h"
#include "core/io/resource_manager.h"
#include "core/io/stream.h"
#include "core/text/text_database.h"
#include "engine/models/model_instance.h"
#include "engine/world/camera.h"
#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"
#include "structures/fieldworks/field_works_host.h"
#include "structures/fieldworks/saved_orientation.h"
#include "units/id_registry.h"

namespace {

constexpr float kIedFacingLimit = 1.3962634f;  // 80 degrees
constexpr float kIedCasingKg = 21.0f;
constexpr float kIedChargeKg = 3.1f;

bool finiteIedPoint(const Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Brings an angle into the range from -pi to pi. fmod keeps the sign of its input, so a negative
// remainder needs one more turn: -4 gives -0.858, then 5.425, and comes back as 2.283.
float wrapIedPi(float a) {
    a = std::fmod(a + 3.1415927f, 6.2831855f);
    if (a < 0.0f) a += 6.2831855f;
    return a - 3.1415927f;
}

// Whether a map point may take a hidden charge or a minefield: on the map, on
// passable open ground, not in a building, on a bridge or in water.
bool groundTakesCharge(const Vec3& point) {
    // The finite test has to come before roundToTile, since a NaN or infinite coordinate has no
    // tile.
    if (currentMap == nullptr || !finiteIedPoint(point)) return false;
    const BattleMap& map = *currentMap;
    const int32_t x = BattleMap::roundToTile(point.x), y = BattleMap::roundToTile(point.y);
    if (!map.tileInside(x, y)) return false;
    const uint32_t t = map.terrainAt(x, y);
    // The terrain number indexes the table below, so one past its last row is refused first.
    if (t >= kTerrainTypeCount) return false;
    const TerrainType& row = terrainTypeTable[t];
    if (row.buildingFloor || row.water || map.bridgeTiles.count({x, y}) != 0) return false;
    // With an empty cell grid, the terrain row and the bridge tiles decide alone.
    if (map.cellGrid.size() != 0) {
        const MapCell& c = map.cellGrid.cellAtTile(x, y);
        if (c.isStoreyCell() || c.isBridgeCell()) return false;
    }
    return row.baseCost[0] < kBlocking;
}

}  // namespace

// ---- Construction ----

Ied::Ied() { triggerRef.kind = kTargetNoneWanted; }

// Any nonzero type becomes 1. The identifier is issued before setUp hands the charge to the host,
// and trigger runs last because it may send that identifier over the network.
Ied::Ied(uint32_t iedType, const FieldWorkTag& t) : tag(t), type(iedType != 0 ? 1u : 0u) {
    triggerRef.kind = kTargetNoneWanted;
    id = iedRegistry.issueId();
    iedRegistry.add(id, this);
    setUp();
    FieldWorksHost& host = fieldWorksHost();
    position.x = float(int32_t(host.random01() * 20.0f));
    position.y = float(int32_t(host.random01() * 20.0f));
    position.z = currentMap != nullptr ? currentMap->groundHeightAt(position.x, position.y) : 0.0f;
    orientation = Quaternion::fromEulerAngles(0.0f, 0.0f, host.random01() * 6.2831855f);
    updateBounds();
    if (tag.side != host.localSide() && host.playMode() < 2) trigger();
}

Ied::~Ied() {
    // Only the object the registry holds under this identifier may remove the entry; if the number
    // leads to another charge by now, that entry stays.
    if (id != kNoId && iedRegistry.find(id) == this) iedRegistry.remove(id);
}

// Pretends the timer started a random part of a period ago, so that many charges made at once
// don't all check on the same update. At time 1200 with a step back of 300 the start is 900 and
// the first check falls due at 1400. The start stops at 0 because the times are unsigned.
void Ied::restartCheckTimer() {
    const uint32_t now = fieldWorksHost().gameTime();
    const uint32_t back = uint32_t(fieldWorksHost().random01() * float(kCheckPeriodMs));
    checkTimer.enabled = 1;
    checkTimer.rate = 1.0f;
    checkTimer.periodMs = kCheckPeriodMs;
    checkTimer.startMs = now >= back ? now - back : 0;
    checkTimer.dueMs = checkTimer.startMs + checkTimer.scaledPeriod();
}

// Shared by the roster constructor and read. read must have filled outcome and position before
// this: an exploded charge is reported to the host with false, and the bounds are centred on the
// position. Without a resource manager there is no model and the radius stays 0.5.
void Ied::setUp() {
    fieldWorksHost().iedListChanged(this, outcome != IedOutcome::Exploded);
    restartCheckTimer();
    if (ResourceManager::current() != nullptr) {
        model = std::make_unique<MeshInstance>();
        model->loadModel("ied-small", true);
        int32_t group = -2;
        model->setSkinRecursive("ied-medium", group, 1);
    }
    bounds = Sphere(position, 0.5f);
    if (model && model->bounds()) bounds.radius = std::max(0.2f, model->bounds()->sphere.radius);
    updateBounds();
}

// ---- Saved games and the state sync ----

void Ied::save(Stream& s, uint32_t dataVersion) const {
    // read takes the fields back in exactly this order. The 1 + 2 + 5 bits fill the single byte
    // that is flushed.
    tag.write(s);
    WorldObject::save(s);
    s.writeBits(detected ? 1u : 0u, 1);
    s.writeBits(uint32_t(outcome) & 3u, 2);
    // The type goes into the five bits the reader takes it from.
    s.writeBits(type & 31u, 5);
    s.flushBits(1);
    writeU16(s, idToWire(id));
    triggerRef.write(s, dataVersion);
}

// Returns null when the stream is cut or a value is refused. Registration comes after those
// checks, so a refused charge never enters the registry. A wire identifier of 0 means none: the
// charge is still returned, but unregistered.
std::unique_ptr<Ied> Ied::read(Stream& s, uint32_t dataVersion) {
    auto ied = std::make_unique<Ied>();
    uint16_t wire = 0;
    if (!ied->tag.read(s, dataVersion) || !ied->WorldObject::load(s) || !s.loadBits(1)) return nullptr;
    ied->detected = uint8_t(s.readBits(1));
    ied->outcome = IedOutcome(s.readBits(2));
    ied->type = s.readBits(5) != 0 ? 1u : 0u;
    if (!readU16(s, wire) || ied->triggerRef.read(s, dataVersion, true) != TargetReadResult::Ok) return nullptr;
    if (!finiteIedPoint(ied->position) || ied->tag.side > kLastFieldWorkSide) return nullptr;
    if (currentMap != nullptr) currentMap->clampInside(ied->position.x, ied->position.y);
    keepSavedOrientation(ied->orientation);
    if (wire != 0) {
        ied->id = idFromWire(wire);
        iedRegistry.add(ied->id, ied.get());
        iedRegistry.noteLoadedId(ied->id);
    }
    ied->setUp();
    return ied;
}

void Ied::writeState(Stream& s, uint32_t playMode, uint32_t dataVersion) const {
    writeU16(s, idToWire(id));
    if (playMode != 4) return;
    s.writeBits(detected ? 1u : 0u, 1);
    s.writeBits(uint32_t(outcome) & 3u, 2);
    // Five zero bits keep the byte in the layout save uses, where the type stands; the sync
    // doesn't carry the type, and the reader skips these bits.
    s.writeBits(0, 5);
    s.flushBits(1);
    writeF32(s, position.x);
    writeF32(s, position.y);
    writeF32(s, position.z);
    triggerRef.write(s, dataVersion);
}

bool readIedStateById(Stream& s, uint32_t playMode, uint32_t dataVersion) {
    uint16_t wire = 0;
    if (!readU16(s, wire)) return false;
    Ied* ied = wire != 0 ? iedRegistry.find(idFromWire(wire)) : nullptr;
    // Outside play mode 4 the record is the identifier alone, and its arrival only reports the
    // charge to the host's list.
    if (playMode != 4) {
        if (ied != nullptr) fieldWorksHost().iedListChanged(ied, true);
        return true;
    }
    // The whole record is read before anything is applied: a record naming no
    // charge leaves the stream at the next record all the same.
    if (!s.loadBits(1)) return false;
    const uint8_t seen = uint8_t(s.readBits(1));
    const IedOutcome outcome = IedOutcome(s.readBits(2));
    s.readBits(5);
    Vec3 p;
    TargetRef ref;
    if (!readF32(s, p.x) || !readF32(s, p.y) || !readF32(s, p.z) ||
        ref.read(s, dataVersion, true) != TargetReadResult::Ok)
        return false;
    if (!finiteIedPoint(p)) return false;
    if (ied == nullptr) return true;
    ied->detected = seen;
    ied->outcome = outcome;
    if (currentMap != nullptr) currentMap->clampInside(p.x, p.y);
    ied->position = p;
    ied->updateBounds();
    ied->triggerRef = ref;
    if (currentMap != nullptr) ied->triggerRef.resolveIds(*currentMap);
    return true;
}

// A saved target that can't be found must not stay at kTargetNothing, because that kind means
// armed against anything: a charge meant for one vehicle would then go off under any enemy. The
// earlier kind is kept so that only a target lost by resolveIds disarms the charge.
void Ied::resolveLinksAfterLoad() {
    if (currentMap != nullptr && TargetRef::isObjectKind(triggerRef.kind)) {
        const uint32_t kind = triggerRef.kind;
        triggerRef.resolveIds(*currentMap);
        // A target that is gone leaves the charge armed against it no more.
        if (triggerRef.kind == kTargetNothing && kind != kTargetNothing) triggerRef.kind = kTargetNoneWanted;
    }
}

// ---- Arming and triggering ----

void Ied::trigger() {
    FieldWorksHost& host = fieldWorksHost();
    if (host.networkActive()) host.sendIedArmed(idToWire(id));
    // A fresh reference drops any unit or vehicle chosen earlier.
    triggerRef = TargetRef();
    triggerRef.kind = kTargetNothing;
}

bool applyIedArmedMessage(uint16_t wireId, uint32_t senderSide) {
    Ied* ied = wireId != 0 ? iedRegistry.find(idFromWire(wireId)) : nullptr;
    // Only the owner may arm its charge, and only while it still waits.
    if (ied == nullptr || ied->tag.side != senderSide || ied->outcome != IedOutcome::Armed) return false;
    // The fields are set here instead of through trigger(), which would send the arming message
    // out again in a network game.
    ied->triggerRef = TargetRef();
    ied->triggerRef.kind = kTargetNothing;
    return true;
}

// The kind is forced whatever the caller's reference carried, because checkTrigger and
// triggerPoint pick their branch by it.
void Ied::setTriggerUnit(const TargetRef& unit) {
    triggerRef = unit;
    triggerRef.kind = kTargetUnit;
}

void Ied::setTriggerTarget(const TargetRef& vehicle) {
    triggerRef = vehicle;
    triggerRef.kind = kTargetVehicle;
}

bool Ied::hasUnitsNearby() const {
    if (outcome != IedOutcome::Armed) return false;
    return fieldWorksHost().hasTeamsNear(tag.side, position, kSightRadius);
}

// out is written only for result 2, and then only with a map loaded, so the caller should give it
// a value beforehand.
int32_t Ied::triggerPoint(Vec3* out) const {
    if (triggerRef.kind == kTargetNoneWanted || outcome != IedOutcome::Armed) return 0;
    if (triggerRef.kind != kTargetUnit && triggerRef.kind != kTargetVehicle) return 1;
    if (out != nullptr && currentMap != nullptr)
        triggerRef.aimPoint(*currentMap, *out, false, false, false, nullptr, 0);
    return 2;
}

// Limits only incapacitated victims that aren't crew weapons. For them the bearing from victim to
// charge must lie at least 80 degrees off their heading. With heading 0, a charge at 350 degrees
// wraps to -10 and doesn't go off, while one at 90 degrees does.
bool Ied::facingRuleHolds(const FieldWorkVictim& victim) const {
    if (!victim.incapacitated) return true;
    if (victim.kind == FieldWorkVictim::Kind::CrewWeapon) return true;
    float toward = std::atan2(position.y - victim.position.y, position.x - victim.position.x);
    if (toward < 0.0f) toward += 6.2831855f;
    return std::fabs(wrapIedPi(toward - victim.heading)) >= kIedFacingLimit;
}

bool Ied::checkTrigger() {
    FieldWorksHost& host = fieldWorksHost();
    if (outcome == IedOutcome::Armed) {
        // The timer holds back only the search for victims. A charge that a blast has set to
        // GoesOff skips this branch and explodes on the next call.
        if (!checkTimer.isDueAt(host.gameTime())) return false;
        if (triggerRef.kind != kTargetNoneWanted) {
            std::vector<FieldWorkVictim> victims;
            bool found = false;
            if (triggerRef.kind == kTargetUnit || triggerRef.kind == kTargetVehicle) {
                Vec3 centre;
                // For a chosen target the distance is measured once, to the centre the host
                // returns, and compared squared (3 m gives 9). After that, one seen member that
                // passes the facing rule is enough.
                if (host.triggerVictims(triggerRef, victims, centre) &&
                    (centre - position).lengthSquared() <= kTriggerRadius * kTriggerRadius)
                    for (const FieldWorkVictim& v : victims)
                        if (host.teamsOfSideSee(tag.side, position, kSightRadius, v) && facingRuleHolds(v)) {
                            found = true;
                            break;
                        }
            } else {
                // Armed against anything, each candidate must also be in action, a test the chosen
                // target's members don't get.
                host.collectTargetsInRadius(position, kTriggerRadius, tag.side, victims);
                for (const FieldWorkVictim& v : victims)
                    if (v.inAction && host.teamsOfSideSee(tag.side, position, kSightRadius, v) &&
                        facingRuleHolds(v)) {
                        found = true;
                        break;
                    }
            }
            // The draw is made once, when a victim is found. GoesOff carries on to the explosion
            // below in this same call, while a Dud ends the search for good.
            if (found) outcome = host.random01() < 0.1f ? IedOutcome::Dud : IedOutcome::GoesOff;
        }
    }
    checkTimer.rearmKeepingPhase();
    if (outcome != IedOutcome::GoesOff) return false;
    // Set before the detonation, so that applyBlast ignores this charge should its own explosion
    // be passed back to it.
    outcome = IedOutcome::Exploded;
    host.detonate({position, kIedCasingKg, kIedChargeKg, false, 2, nullptr});
    census::note(CensusCount::IedsSetOff, tag.side);
    return true;
}

// Only marks the charge; the explosion follows in checkTrigger. The reach is 1.1 times the crater
// radius, so a crater radius of 4 sets off charges closer than 4.4. Duds go off this way too.
void Ied::applyBlast(const FieldWorkBlast& blast) {
    if (outcome != IedOutcome::Armed && outcome != IedOutcome::Dud) return;
    if ((blast.position - position).length() < 2.2f * blast.craterRadius * 0.5f) outcome = IedOutcome::GoesOff;
}

// ---- Placement and drawing ----

bool Ied::canPlaceAt(const Vec3& point) const { return groundTakesCharge(point); }

// Without check the ground isn't tested, but a non-finite point is still refused. The height is
// read after clamping, so it belongs to the spot where the charge really lies, and it replaces the
// height passed in.
bool Ied::placeAt(const Vec3& point, bool check) {
    if (!finiteIedPoint(point) || (check && !canPlaceAt(point))) return false;
    position = point;
    if (currentMap != nullptr) {
        currentMap->clampInside(position.x, position.y);
        position.z = currentMap->groundHeightAt(position.x, position.y);
    }
    updateBounds();
    return true;
}

bool Ied::isVisible() const { return fieldWorksHost().showsHiddenOf(tag.side, detected != 0); }

void Ied::draw(float alpha) {
    (void)alpha;
    // The model pointer is null when no resource manager was there during setUp.
    drawGroundLyingModel(*this, model.get(), tag.side, detected != 0);
}

bool Ied::pickQuery(PickKey key, uint32_t& out) { return answerSideOwnedPick(key, tag.side, out); }

// Numbers count from 1 and text entries from 0, so number 1 reads entry 0.
std::string iedName(uint32_t number) {
    if (activeTextDatabase == nullptr) return std::string();
    return activeTextDatabase->lookup("ied name", int32_t(number) - 1);
}

// The name is added in either case. A state follows only for a dud or for a charge that is armed
// and waiting; an unarmed or exploded one gets the name alone.
void Ied::appendDescription(std::string& text, bool withState) const {
    text += iedName(type);
    if (!withState || activeTextDatabase == nullptr) return;
    if (outcome == IedOutcome::Dud)
        text += " " + activeTextDatabase->lookup("ied text", 0);
    else if (outcome == IedOutcome::Armed && triggerRef.kind != kTargetNoneWanted)
        text += " " + activeTextDatabase->lookup("ied text", 1);
}

// Exposed for the minefield's placement rule.
bool fieldGroundTakesCharge(const Vec3& point) { return groundTakesCharge(point); }
