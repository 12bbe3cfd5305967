#include "battle/save/smoke_state.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "battle/battle.h"
#include "battle/battle_effects.h"
#include "core/io/stream.h"
#include "engine/effects/particles.h"

namespace {

bool finiteVector(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The puffs the section's puff list holds, in its order.
std::vector<GrowingPuff*> savedPuffs(const Battle& b) {
    std::vector<GrowingPuff*> puffs;
    for (PuffSprite* p : b.obscurants)
        if (auto* g = dynamic_cast<GrowingPuff*>(p)) puffs.push_back(g);
    return puffs;
}

}  // namespace

// A grey puff's size factor is 0 for a puff not stepped yet, which takes it at
// its first step, as the computation's puff does; its looks follow from where
// it was made, not where it has drifted to.
void writePuffMotion(Stream& s, const GrowingPuff& puff) {
    const auto* gray = dynamic_cast<const GraySmokePuff*>(&puff);
    writeValues(s, puff.velocity, gray ? gray->sizeFactor : 0.0f, puff.axis, puff.mirrored);
}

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

void writeSavedSmoke(const Battle& b, Stream& s) {
    writeU32(s, b.effects ? b.effects->smokeRandomState() : 0);
    const std::vector<GrowingPuff*> puffs = savedPuffs(b);
    writeU32(s, uint32_t(puffs.size()));
    for (const GrowingPuff* g : puffs) writePuffMotion(s, *g);
}

BattleStateResult readSavedSmoke(Battle& b, Stream& s) {
    using enum BattleStateResult;
    uint32_t smokeDraws = 0, count = 0;
    if (!readU32(s, smokeDraws) || !readU32(s, count)) return Truncated;
    const std::vector<GrowingPuff*> puffs = savedPuffs(b);
    if (count != puffs.size()) return BadEffect;
    for (GrowingPuff* g : puffs)
        if (!readPuffMotion(s, *g)) return BadEffect;
    // Making the puffs drew from the stream; it goes on from where the saved battle's stood.
    if (b.effects) b.effects->setSmokeRandomState(smokeDraws);
    return Ok;
}
