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
void BattleFieldWorksHost::postFlavorRevealed(const FlavorRevealedRecord& r) { postFlavorRevealedRecord(r); }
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

void installBattleFieldWorksHost(BattleFieldWorksHost& host) {
    // A host of its own installed before the battle (a test's) stays.
    if (typeid(fieldWorksHost()) != typeid(FieldWorksHost)) return;
    setFieldWorksHost(&host);
}

void removeBattleFieldWorksHost(BattleFieldWorksHost& host) {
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
