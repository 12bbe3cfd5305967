#include "battle/turns/turn_snapshot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "battle/battle.h"
#include "battle/battle_effects.h"
#include "battle/save/smoke_state.h"
#include "core/io/stream.h"
#include "engine/effects/particles.h"
#include "journal/battle_environment.h"
#include "soldiers/soldier.h"
#include "structures/building.h"
#include "structures/fieldworks/ied.h"
#include "vehicles/journal/vehicle_journal.h"
#include "vehicles/vehicle.h"

namespace {
// Most obscurants a snapshot may announce: far more than a battle's smoke.
constexpr uint32_t kSnapshotLargestObscurants = 1u << 16;

// The kinds whose state writers are still to come hold no elements yet; their
// counts keep the snapshot's layout.
void writeEmptySnapshotSection(Stream& s) { writeU16(s, 0); }

bool skipEmptySnapshotSection(Stream& s) {
    uint16_t count = 0;
    return readU16(s, count) && count == 0;
}

// A man carried off the field during the turn comes back into the fight as
// the snapshot is read, at the end of the soldiers' list. The lists take
// again the order the turn began with: every soldier's turn in a step, the
// casualty a comrade finds first and the state's fingerprint follow it.
// Soldiers the snapshot does not name keep their order after those it does.
void restoreSoldierListsOrder(Battle& battle, const std::vector<const Soldier*>& snapshotOrder) {
    std::unordered_map<const Soldier*, size_t> rank;
    rank.reserve(snapshotOrder.size());
    for (size_t i = 0; i < snapshotOrder.size(); ++i) rank.emplace(snapshotOrder[i], i);
    auto rankOf = [&rank](const Soldier* s) {
        const auto it = rank.find(s);
        return it == rank.end() ? SIZE_MAX : it->second;
    };
    for (std::vector<Soldier*>* list : {&battle.primarySoldiers, &battle.secondarySoldiers})
        std::stable_sort(list->begin(), list->end(),
                         [&rankOf](const Soldier* a, const Soldier* b) { return rankOf(a) < rankOf(b); });
}

}  // namespace

void writeTurnSnapshot(const Battle& battle, Stream& s) {
    const BattleEnvironment& env = battleEnv();
    uint32_t puffs = 0;
    for (const PuffSprite* p : battle.obscurants)
        if (dynamic_cast<const GrowingPuff*>(p)) ++puffs;
    writeU32(s, puffs);
    for (const PuffSprite* p : battle.obscurants)
        if (const auto* g = dynamic_cast<const GrowingPuff*>(p)) {
            g->write(s);
            writePuffMotion(s, *g);
        }
    // Where the puffs' own stream stands: the replay draws on from there.
    writeU32(s, battle.effects ? battle.effects->smokeRandomState() : 0);
    writeU16(s, uint16_t(battle.buildings.size()));
    for (const Building* b : battle.buildings) b->writeSnapshot(s);
    // Every soldier, the primary list first: where each stands, faces and how
    // his figure moves when the turn begins, so that a replay walks him from there.
    writeU16(s, uint16_t(battle.primarySoldiers.size() + battle.secondarySoldiers.size()));
    for (const std::vector<Soldier*>* list : {&battle.primarySoldiers, &battle.secondarySoldiers})
        for (const Soldier* soldier : *list) soldier->writeState(s);
    writeU16(s, uint16_t(battle.primaryIeds.size()));
    for (const Ied* ied : battle.primaryIeds) ied->writeState(s, env.playMode(), kNewestDataVersion);
    for (int section = 0; section < 3; ++section) writeEmptySnapshotSection(s);  // weapons, squads, teams
    // Every vehicle in the battle or out of it: where it stands and how its
    // hull and guns lie when the turn begins. A vehicle posts its motion only
    // while it moves, so one that waits before it drives would otherwise stand
    // where the turn left it until its first record.
    // One without an identifier could not be found again: it is left out.
    std::vector<const Vehicle*> vehicles;
    for (const std::vector<Vehicle*>* list : {&battle.primaryVehicles, &battle.secondaryVehicles})
        for (const Vehicle* vehicle : *list)
            if (vehicle && vehicle->wireId() != 0) vehicles.push_back(vehicle);
    writeU16(s, uint16_t(vehicles.size()));
    for (const Vehicle* vehicle : vehicles) writeVehiclePlacement(*vehicle, s);
}

bool readTurnSnapshot(Battle& battle, Stream& s) {
    const BattleEnvironment& env = battleEnv();
    uint32_t puffs = 0;
    if (!readU32(s, puffs) || puffs > kSnapshotLargestObscurants) return false;
    for (uint32_t i = 0; i < puffs; ++i) {
        if (!effectHost) return false;
        // The puff joins the battle's obscurants as it is made.
        GrowingPuff* puff = readParticleEffect(*effectHost, s, kNewestDataVersion);
        if (!puff || !readPuffMotion(s, *puff)) return false;
    }
    // Making the puffs drew from the stream; it goes on from where the turn began.
    uint32_t smokeDraws = 0;
    if (!readU32(s, smokeDraws)) return false;
    if (battle.effects) battle.effects->setSmokeRandomState(smokeDraws);
    uint16_t count = 0;
    if (!readU16(s, count)) return false;
    for (uint16_t i = 0; i < count; ++i)
        if (!readBuildingSnapshot(s, battle.buildings)) return false;
    if (!readU16(s, count)) return false;
    std::vector<const Soldier*> soldiersInOrder;
    soldiersInOrder.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        Soldier* soldier = Soldier::readStateById(s, Soldier::kNewestDataVersion);
        if (!soldier) return false;
        soldiersInOrder.push_back(soldier);
    }
    restoreSoldierListsOrder(battle, soldiersInOrder);
    if (!readU16(s, count)) return false;
    for (uint16_t i = 0; i < count; ++i)
        if (!readIedStateById(s, env.playMode(), kNewestDataVersion)) return false;
    for (int section = 0; section < 3; ++section)
        if (!skipEmptySnapshotSection(s)) return false;
    if (!readU16(s, count)) return false;
    for (uint16_t i = 0; i < count; ++i)
        if (!readVehiclePlacement(s)) return false;
    return true;
}
