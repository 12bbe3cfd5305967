#include "battle/turns/turn_snapshot.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "battle/battle.h"
#include "battle/battle_effects.h"
#include "core/io/stream.h"
#include "engine/effects/particles.h"
#include "journal/battle_environment.h"
#include "soldiers/soldier.h"
#include "structures/building.h"
#include "structures/fieldworks/ied.h"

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

// What a puff's particle record leaves out and the replay needs to move it on
// and show it exactly as the computation does: the velocity as it is (reading
// the record back rescales it), a grey puff's size factor (reading takes it
// again from where the puff stands now; 0 for a puff not stepped yet, which
// takes it at its first step, as the computation's puff does) and its looks
// (which follow from where it was made, not where it has drifted to).
void writePuffMotion(Stream& s, const GrowingPuff& puff) {
    const auto* gray = dynamic_cast<const GraySmokePuff*>(&puff);
    writeValues(s, puff.velocity, gray ? gray->sizeFactor : 0.0f, puff.axis, puff.mirrored);
}

bool finiteVector(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool readPuffMotion(Stream& s, GrowingPuff& puff) {
    Vec3 velocity, axis;
    float sizeFactor = 0.0f;
    uint8_t mirrored = 0;
    if (!readValues(s, velocity, sizeFactor, axis, mirrored) || !finiteVector(velocity) ||
        !std::isfinite(sizeFactor) || !finiteVector(axis))
        return false;
    puff.axis = axis;
    puff.mirrored = mirrored != 0 ? 1 : 0;
    if (auto* gray = dynamic_cast<GraySmokePuff*>(&puff)) {
        gray->sizeFactor = std::max(sizeFactor, 0.0f);
        if (sizeFactor > 0.0f) gray->update(0);  // its size again, with its own factor
    }
    puff.velocity = velocity;
    return true;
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
    for (int section = 0; section < 4; ++section) writeEmptySnapshotSection(s);  // weapons, squads, teams, vehicles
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
    for (uint16_t i = 0; i < count; ++i)
        if (!Soldier::readStateById(s, Soldier::kNewestDataVersion)) return false;
    if (!readU16(s, count)) return false;
    for (uint16_t i = 0; i < count; ++i)
        if (!readIedStateById(s, env.playMode(), kNewestDataVersion)) return false;
    for (int section = 0; section < 4; ++section)
        if (!skipEmptySnapshotSection(s)) return false;
    return true;
}
