#include "battle/links/field_works_battle_host.h"

#include <memory>
#include <set>
#include <typeinfo>

#include "battle/battle.h"
#include "battle/phase_table.h"
#include "core/io/stream.h"
#include "core/math/shape.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"
#include "journal/records/hazard/hazard_records.h"
#include "journal/records/map/object_records.h"
#include "map/battle_map.h"
#include "structures/fieldworks/fortification.h"
#include "structures/fieldworks/ied.h"
#include "structures/fieldworks/trench.h"
#include "structures/flavor_object.h"
#include "vehicles/vehicle.h"

namespace {
// The network message that arms a charge against anything (body: u16 identifier).
constexpr uint16_t kIedArmedMessage = 26;
}  // namespace

uint32_t BattleFieldWorksHost::gameTime() const { return battleEnv().gameTime(); }

FieldPhase BattleFieldWorksHost::phase() const {
    switch (battle.phaseRow().kind) {
        case 1: return FieldPhase::Setup;
        case 2: return FieldPhase::Execution;
        default: return FieldPhase::Orders;
    }
}

uint32_t BattleFieldWorksHost::localSide() const { return battleEnv().localSide(); }
uint32_t BattleFieldWorksHost::playMode() const { return battleEnv().playMode(); }
float BattleFieldWorksHost::random01() { return battle.random.fraction(); }
bool BattleFieldWorksHost::mayPost() const { return EventJournal::mayPost(); }
void BattleFieldWorksHost::postTrenchSpotted(const TrenchSpottedRecord& r) { postTrenchSpottedRecord(r); }
void BattleFieldWorksHost::postFlavorPose(const FlavorPoseRecord& r) { postFlavorPoseRecord(r); }
void BattleFieldWorksHost::postFlavorRevealed(const FlavorRevealedRecord& r, const FlavorObject& revealed) {
    postFlavorRevealedRecord(r, &revealed);
}
void BattleFieldWorksHost::postMinefieldState(const MinefieldStateRecord& r) { postMinefieldStateRecord(r); }

bool BattleFieldWorksHost::networkActive() const {
    const BattleEnvironment& env = battleEnv();
    return (env.hasHostConnection() || env.hasClientConnection()) && battle.phaseRow().kind == 2;
}

void BattleFieldWorksHost::sendIedArmed(uint16_t id) {
    MemoryStream message(2);
    writeU16(message, id);
    battleEnv().sendNetMessage(kIedArmedMessage, &message, false);
}
std::vector<Fortification*> BattleFieldWorksHost::fortifications() const { return battle.fortifications; }

void BattleFieldWorksHost::iedListChanged(Ied* ied, bool active) { battle.placeIedInList(active, ied); }

// The battle's teardown deletes what its lists hold.
void BattleFieldWorksHost::adoptTrench(std::unique_ptr<Trench> trench) {
    if (trench) battle.registerTrench(trench.release());
}

void BattleFieldWorksHost::fortificationAdded(Fortification* f) {
    if (f) battle.registerFortification(f);
}

void BattleFieldWorksHost::addTargetReference(uint32_t side, const Vec3& at) {
    battle.registerTargetReference(std::make_unique<TrpMarker>(side, at).release());
}

// The decorations hand back the vehicle that runs them over as they were given it.
void BattleFieldWorksHost::reduceVehicleSpeed(const void* vehicle, float amount) {
    if (vehicle) static_cast<Vehicle*>(const_cast<void*>(vehicle))->reduceSpeedFactor(amount);
}

float BattleFieldWorksHost::obstacleToughness(const void* vehicle) const {
    if (!vehicle) return 1.0f;
    return vehicleMobilityRow(static_cast<const Vehicle*>(vehicle)->type->mobilityClass).obstacleToughness;
}

namespace {
// The objects the records of flavor objects and trenches name by a point: the
// nearest one within reach (a record carries the point of its own object, so
// that one is nearest, at no distance). The flavor object of the point's tile
// would not do: field works stand a metre apart, several to a tile, and the
// record would change a neighbour.
constexpr float kRecordFlavorObjectReach = 10.0f;
constexpr float kRecordTrenchReach = 1.0f;

// The first of the nearest within reach, in list order.
template <class T>
T* nearestWithin(const std::vector<T*>& list, const Vec3& at, float reach) {
    T* nearest = nullptr;
    float nearestDistance = reach;
    for (T* object : list) {
        if (!object) continue;
        const float d = (object->position - at).length();
        if (d < nearestDistance || (!nearest && d <= nearestDistance)) {
            nearest = object;
            nearestDistance = d;
        }
    }
    return nearest;
}

FlavorObject* recordFlavorObjectOfBattle(const Vec3& at) {
    return battleInstance ? nearestWithin(battleInstance->flavorObjects, at, kRecordFlavorObjectReach) : nullptr;
}

// Two field works may stand at one point (a work and its cover), revealed at
// different times. A record names its object by its place among those nearest
// the point, in list order (both copies build the list alike). A record
// without one (an older layout) guesses: the one already revealed at the
// record's time (the computing copy replaying its turn keeps each as it was),
// else the first still hidden, else the first.
FlavorObject* revealedFlavorObjectOfBattle(const Vec3& at, int32_t revealedAt, uint16_t twin) {
    FlavorObject* first = recordFlavorObjectOfBattle(at);
    if (!first) return nullptr;
    const float nearest = (first->position - at).length();
    FlavorObject* hidden = nullptr;
    FlavorObject* sameTime = nullptr;
    uint32_t place = 0;
    for (FlavorObject* f : battleInstance->flavorObjects) {
        if (!f || (f->position - at).length() != nearest) continue;
        if (place++ == twin) return f;
        if (!sameTime && f->revealedAt == revealedAt) sameTime = f;
        if (!hidden && f->revealedAt < 0) hidden = f;
    }
    // A place beyond those standing there is no place: the guess stands in.
    if (sameTime) return sameTime;
    return hidden ? hidden : first;
}

// The place the poster's record gives: the revealed object's among those at
// the point; without it, the first revealed at the time. Twins revealed in
// one millisecond each keep their own place.
uint16_t flavorTwinIndexOfBattle(const FlavorObject* revealed, const Vec3& at, int32_t revealedAt) {
    FlavorObject* first = recordFlavorObjectOfBattle(at);
    if (!first) return kNoTwinIndex;
    const float nearest = (first->position - at).length();
    uint16_t place = 0;
    for (FlavorObject* f : battleInstance->flavorObjects) {
        if (!f || (f->position - at).length() != nearest) continue;
        if (revealed ? f == revealed : f->revealedAt == revealedAt) return place;
        if (++place == kNoTwinIndex) break;
    }
    return kNoTwinIndex;
}

Trench* recordTrenchOfBattle(const Vec3& at) {
    return battleInstance ? nearestWithin(battleInstance->trenches, at, kRecordTrenchReach) : nullptr;
}
}  // namespace

void installBattleFieldWorksHost(BattleFieldWorksHost& host) {
    // The journal's object records find their objects in the battle: without
    // it a replay or a network client shows no field work revealed or spotted.
    if (!objectRecordLinks.flavorObjectAt && !objectRecordLinks.trenchAt)
        objectRecordLinks = {recordFlavorObjectOfBattle, recordTrenchOfBattle, revealedFlavorObjectOfBattle,
                             flavorTwinIndexOfBattle};
    // A host of its own installed before the battle (a test's) stays.
    if (typeid(fieldWorksHost()) != typeid(FieldWorksHost)) return;
    setFieldWorksHost(&host);
}

void removeBattleFieldWorksHost(BattleFieldWorksHost& host) {
    if (objectRecordLinks.flavorObjectAt == recordFlavorObjectOfBattle) objectRecordLinks = ObjectRecordLinks();
    if (&fieldWorksHost() == &host) setFieldWorksHost(nullptr);
}

// ---- The end of the deployment and the battle's sight lines ----

void stampBattleFortifications(Battle& battle) {
    if (!battle.map) return;
    std::set<uint32_t> changed;
    // A copy: stamping places flavor objects and reference points, never
    // fortifications, but the list is emptied below all the same.
    const std::vector<Fortification*> works = battle.fortifications;
    for (Fortification* f : works)
        if (f) f->stampOnMap(changed);
    battle.fortifications.clear();
    for (Fortification* f : works) delete f;
    if (!changed.empty()) battle.map->relinkCells(changed, true);
    // Dug trenches and new objects stand in sight lines the caches answered
    // without them.
    battle.map->clearSquareCaches();
    battle.resetSightCache(true);
}

bool battleLineMeetsTrench(const Battle& battle, const Line& segment, uint32_t side) {
    const uint32_t now = battleEnv().gameTime();
    for (const Trench* t : battle.trenches) {
        if (!t) continue;
        const bool spotted = t->spottedTime >= 0 && uint32_t(t->spottedTime) <= now;
        if (side != 2 && t->side != side && !spotted) continue;
        if (t->segmentHitsModel(segment)) return true;
    }
    return false;
}
