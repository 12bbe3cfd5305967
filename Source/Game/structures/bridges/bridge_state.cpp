// A bridge's deck heights, route keys, blast damage and saved record.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/io/read_checks.h"
#include "core/io/stream.h"
#include "core/math/random.h"
#include "map/battle_map.h"
#include "structures/bridge.h"

namespace {

// Handed to the pressure function as its minDistance argument.
constexpr float kBridgeBlastMinDistance = 6.0f;
constexpr float kDeckAboveGroundForOwnRule = 1.5f;

// Draws from 0 to 2^31 - 1 land between 0 and 1; the very highest round up to exactly 1.0 as a
// float.
float bridgeRandom01() { return float(double(battleRand()) / 2147483648.0); }

}  // namespace

// Turns the offset from the bridge's centre by -yaw and compares it with half the length and half
// the width, so u and v are centred here, unlike the corner-based x and y of localToWorld. The
// point's z changes on success alone.
bool Bridge::deckHeightAt(Vec3& point, bool force) const {
    if (destroyed) return false;
    const float dx = point.x - position.x, dy = point.y - position.y;
    const float c = std::cos(yaw), s = std::sin(yaw);
    const float u = c * dx + s * dy, v = -s * dx + c * dy;
    if (std::fabs(u) > row().length * 0.5f || std::fabs(v) > row().width * 0.5f) return false;
    const float h = deckLevel;
    // Nothing is cached: every query weighs the deck against the ground itself.
    if (!force && currentMap) {
        const float g = currentMap->groundHeightAt(point.x, point.y);
        // Applies to decks 1.5 m or more from the ground. With ground at 0 and the deck at 5, a
        // point at z 3 is on the deck, one at z 2 is under it, and the tie at 2.5 counts as under.
        if (std::fabs(h - g) >= kDeckAboveGroundForOwnRule && !(std::fabs(point.z - g) > std::fabs(point.z - h)))
            return false;
    }
    point.z = h;
    return true;
}

// Equal distances keep the lower cell number, and a bridge without cells answers 0.
int32_t Bridge::cellAtLocal(float x, float y) const {
    int32_t best = 0;
    float bestDist = 1e30f;
    for (int32_t i = 0; i < cellCount; ++i) {
        float cx = 0.0f, cy = 0.0f;
        cellCentre(uint32_t(i), cx, cy);
        const float d = (cx - x) * (cx - x) + (cy - y) * (cy - y);
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return best;
}

// Fractions are cut off, not rounded: bridge 3 at (12.7, 4.2) on a deck longer than 12 m gives
// 0xC0303004.
uint32_t Bridge::routeKey(float x, float y) const {
    const int32_t maxX = std::min(int32_t(row().length), 1023), maxY = std::min(int32_t(row().width), 1023);
    const uint32_t kx = uint32_t(std::clamp(int32_t(x), 0, maxX)) & 0x3FF;
    const uint32_t ky = uint32_t(std::clamp(int32_t(y), 0, maxY)) & 0x3FF;
    return 0xC0000000u | ((index & 0x3FFu) << 20) | (kx << 10) | ky;
}

// Picks the deck end nearer the cell. On a 24 m deck, a cell at refX 4 gives x 1 on the deck and
// bank point 0 when inside, else 0 and -1; a cell at refX 20 gives 23 and 24, else 24 and 25.
void Bridge::routeKeysAt(bool inside, const MapCell& cell, uint32_t& bridgeKey, uint32_t& tileKey) const {
    const float L = row().length;
    const int32_t Lr = int32_t(L + 0.5f);
    const int32_t ax = cell.refX, ay = cell.refY;
    const bool nearStart = L / 2 > float(ax);
    const int32_t bx = nearStart ? (inside ? 1 : 0) : (inside ? Lr - 1 : Lr);
    bridgeKey = routeKey(float(bx), float(ay));
    float p = nearStart ? 0.0f : float(Lr);
    if (!inside) p += nearStart ? -1.0f : 1.0f;
    // The point beyond the deck's end is on the bank: no clamping into the deck.
    const float cx = p - L * 0.5f, cy = float(ay) - row().width * 0.5f;
    const float c = std::cos(yaw), s = std::sin(yaw);
    const float wx = position.x + c * cx - s * cy, wy = position.y + s * cx + c * cy;
    // Adding 0.5 rounds to the nearest tile. Negative values become 0, since a negative y would
    // otherwise spill into the x bits above bit 15.
    tileKey = (uint32_t(std::max(int32_t(wx + 0.5f), 0)) << 15) | uint32_t(std::max(int32_t(wy + 0.5f), 0));
}

// Measures the blast from the nearest of several points on the deck's centre line, then hands the
// damage to applyBlastDamage.
void Bridge::applyBlast(const Vec3& point, float chargeKg, BlastPressure pressure, BridgeEvents& events) {
    if (destroyed || indestructible() || !pressure) return;
    const float length = row().length;
    // At least two points, so that step does not divide by zero. A 24 m deck gets four, at 0, 8,
    // 16 and 24 m.
    const int32_t n = std::max(int32_t(length / 6.0f), 2);
    const float step = length / float(n - 1);
    float d = 1e20f;
    for (int32_t i = 0; i < n; ++i) {
        const Vec3 q = localToWorld(float(i) * step, row().width / 2);
        d = std::min(d, (q - point).length());
    }
    // The power makes damage grow faster than pressure: twice the pressure does about three times
    // the damage.
    applyBlastDamage(point, 0.06f * std::pow(pressure(chargeKg, d, kBridgeBlastMinDistance), 1.6f), events);
}

void Bridge::applyBlastDamage(const Vec3& point, float damageValue, BridgeEvents& events) {
    // Written as a negated comparison so that a NaN is turned away too and cannot enter the
    // running total.
    if (destroyed || indestructible() || !(damageValue > 0.0f)) return;
    damage += damageValue;
    if (damage < row().strength) return;
    // Set before the events go out, so listeners already find the deck gone and further damage
    // returns at the top.
    destroyed = 1;
    // Its cells leave the route graph; the battle tells its units.
    if (currentMap) currentMap->unlinkBridgeCells(*this);
    events.bridgeDestroyed(*this);
    events.destructionCue(position);
    const uint32_t puffs = uint32_t(std::ceil(2.0f * row().length));
    const Vec3 toCentre = bounds.centre - point;
    for (uint32_t i = 0; i < puffs; ++i) {
        // One draw places the puff on the line from the blast to the bridge's centre; the next
        // three scatter it by up to 2 m on each axis.
        const float t = bridgeRandom01();
        const Vec3 at = point + toCentre * t +
                        Vec3(bridgeRandom01() * 4 - 2, bridgeRandom01() * 4 - 2, bridgeRandom01() * 4 - 2);
        const Vec3 velocity(bridgeRandom01() * 2 - 1, bridgeRandom01() * 2 - 1, -2.0f * bridgeRandom01());
        const uint32_t sheet = (battleRand() & 1) ? 11u : ((battleRand() & 1) ? 12u : 13u);
        // A strength of 100 gives 30000 ms.
        events.destructionPuff(at, velocity, sheet, uint32_t(row().strength * 200.0f) + 10000u);
    }
    if (events.recordsJournal()) {
        events.postBridgeRecord(uint16_t(index), true, false);
        if (events.replaysFromTurnStart()) events.postBridgeRecord(uint16_t(index), false, true);
    }
}

// Must stay in step with readBridgeRecord: the flag first, then the index, two bytes in all.
void writeBridgeRecord(Stream& s, uint16_t index, bool destroyed) {
    s.writeBits(destroyed ? 1u : 0u, 1);
    s.writeBits(index & 0x7FFFu, 15);
    s.flushBits(2);
}

// On a short stream both outputs keep their old values.
bool readBridgeRecord(Stream& s, uint16_t& index, bool& destroyed) {
    if (!s.loadBits(2)) return false;
    destroyed = s.readBits(1) != 0;
    index = uint16_t(s.readBits(15));
    return true;
}

// The field order is the one load reads. Yaw is not written here, and the tile sets are left out.
void Bridge::save(Stream& s) const {
    WorldObject::save(s);
    writeU16(s, uint16_t(index));
    writeU32(s, uint32_t(firstCell));
    writeU16(s, uint16_t(cellCount));
    writeU16(s, uint16_t(kind));
    writeU8(s, destroyed);
    writeF32(s, damage);
    writeF32(s, deckLevel);
}

// Data versions 75, 83 and 96 changed the layout, so each check below decides how many bytes are
// taken.
std::unique_ptr<Bridge> Bridge::load(Stream& s, int32_t dataVersion) {
    std::unique_ptr<Bridge> b(new Bridge());
    if (!b->WorldObject::load(s)) return nullptr;
    uint16_t idx = 0, cells = 0, k = 0;
    uint8_t gone = 0;
    int32_t first = -1;
    if (!readU16(s, idx)) return nullptr;
    if (dataVersion >= 96) {
        uint32_t f = 0;
        if (!readU32(s, f)) return nullptr;
        first = int32_t(f);
    } else {
        uint16_t f = 0;
        if (!readU16(s, f)) return nullptr;
        first = f;
    }
    if (!readU16(s, cells) || !readU16(s, k) || !readU8(s, gone)) return nullptr;
    // Must come before row() is used below, as row() indexes the table with kind unchecked.
    if (k >= kBridgeKindCount || idx >= kMaxBridges) return nullptr;
    b->index = idx;
    b->kind = k;
    b->destroyed = gone != 0 ? 1 : 0;
    if (dataVersion >= 75) {
        if (!readF32(s, b->damage)) return nullptr;
        // With a NaN total the test against strength would fail, and the next blast of any size
        // would bring the bridge down.
        if (!std::isfinite(b->damage)) {
            refuseRecord("a bridge's damage is no number");
            return nullptr;
        }
    } else {
        // Records without a damage field get a total that agrees with their destroyed flag.
        b->damage = b->destroyed ? b->row().strength + 1.0f : 0.0f;
    }
    if (dataVersion >= 83) {
        if (!readF32(s, b->deckLevel)) return nullptr;
        // -1 marks a deck at its kind's own level.
        if (!finiteIn(b->deckLevel, -kWorldCoordinateLimit, kWorldCoordinateLimit)) {
            refuseRecord("a bridge's deck level is out of range");
            return nullptr;
        }
    } else {
        b->deckLevel = -1.0f;
    }
    // The deck's cells follow from its kind; a record that says otherwise is refused.
    b->cellCount = int32_t(std::max(b->laneCount() * b->segmentsPerLane(), 1u));
    if (cells != b->cellCount || first < -1) return nullptr;
    b->firstCell = first;
    // Derived from the loaded base object, because the record holds no yaw.
    b->yaw = b->heading();
    return b;
}
