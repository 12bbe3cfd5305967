/*
 * Makes the short-lived sprites of a weapon firing, and works a rocket's flame and smoke. The make
 * functions hand a star, blast or fire to the host's flash list; after that, update resizes it by
 * the share of its life still to come, and currentAlpha gives the light of fires and explosion
 * flashes. A rocket flame joins no list here: drawFlame shows it and emitExhaust lays its smoke as
 * moving puffs. Both take the age from the flame's time stamp and the nozzle from exhaustPoint,
 * and the emitted flags carry over which slots are used up.
 */
#include "engine/effects/muzzle_flash.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/models/model_instance.h"
#include "engine/effects/particles.h"
#include "engine/world/view_state.h"

namespace {

template <class Effect>
Effect* adoptFlash(EffectHost& host, std::unique_ptr<Effect> effect) {
    // Taken before the move empties the unique_ptr. The host owns the effect from then on, so the
    // pointer is good only while its list keeps the effect.
    Effect* raw = effect.get();
    host.adoptFlash(std::move(effect));
    return raw;
}

// Light of a flash: a triangle over the first `window` of its life, peaking at
// its middle, times its glow and area.
float triangleLight(const PuffSprite& p, float window) {
    if (!p.alive()) return 0.0f;
    const uint32_t span = p.lifeEnd - p.lifeStart;
    if (!span) return 0.0f;
    const float a = float(gameTimeNow() - p.lifeStart) / float(span);
    if (!(a < window)) return 0.0f;
    // With a window of 0.45 this peaks at 0.225 and gives 0.45 - 0.3 = 0.15 at a = 0.3. The window
    // sets the height too, so a wider one is brighter as well as longer.
    const float t = a <= window * 0.5f ? a : window - a;
    return t * p.alpha * p.halfWidth * p.halfHeight;
}

}  // namespace

// Signed 64-bit arithmetic lets the result fall below 0 after the end instead of wrapping: a life
// from 100 to 160 gives 0.5 at 130 and about -0.17 at 170. An empty life gives 0, which the update
// methods treat as over.
float remainingFraction(const PuffSprite& p) {
    const uint32_t span = p.lifeEnd - p.lifeStart;
    if (!span) return 0.0f;
    return float(int64_t(p.lifeEnd) - int64_t(gameTimeNow())) / float(span);
}

MuzzleFlashStar::MuzzleFlashStar(EffectHost& host, const Vec3& position_, const Vec3& direction, uint32_t sheet,
                                 float size_)
    : PuffSprite(SpriteFacing::OwnOrientation, host.sheet(sheet), true, 60, 0, size_, size_, 1.0f, 0.0f, 0.0f, &host),
      size(size_) {
    position = position_;
    updateBounds();
    randomiseAxis(&host);
    orientation = Quaternion::fromTwoVectors(Vec3(1.0f, 0.0f, 0.0f), direction);
}

// Shrinks in step with the life left: size 2 at half life gives a half width of 0.5 and a radius
// of 0.71. That is the square's half diagonal, so the bound covers the star at any turn.
void MuzzleFlashStar::update(int32_t) {
    const float f = remainingFraction(*this);
    if (!(f > 0.0f)) return;
    halfWidth = halfHeight = f * size * 0.5f;
    bounds.radius = std::sqrt(2.0f) * halfWidth;
    updateBounds();
}

MuzzleFlashBlast::MuzzleFlashBlast(EffectHost& host, const Vec3& position_, const Vec3& direction, uint32_t sheet,
                                   float size_)
    : PuffSprite(SpriteFacing::AboutAxis, host.sheet(sheet), true, 60, 0, size_ * 0.15f, size_, 50.0f, 0.0f, 0.0f,
                 &host),
      size(size_),
      base(position_) {
    axis = direction;
    placeOnAxis(base);
}

// Width stays 15% of the length. The blast is placed again from its fixed muzzle point once the
// new half height is known.
void MuzzleFlashBlast::update(int32_t) {
    const float f = remainingFraction(*this);
    if (!(f > 0.0f)) return;
    halfWidth = f * size * 0.15f * 0.5f;
    halfHeight = f * size * 0.5f;
    bounds.radius = std::sqrt(halfWidth * halfWidth + halfHeight * halfHeight);
    placeOnAxis(base);
}

// Starts at a fifth of full size, which is what the curve in update gives with the whole life left
// (1.8 - 1.6 = 0.2).
MuzzleFire::MuzzleFire(EffectHost& host, const Vec3& position_, uint32_t lifeMs, uint32_t delayMs, uint32_t sheet,
                       float size_)
    : PuffSprite(SpriteFacing::TowardViewer, host.sheet(sheet), true, lifeMs, delayMs, size_ * 0.2f, size_ * 0.2f,
                 200.0f, 0.0f, 0.0f, &host),
      size(size_) {
    fade = 0.5f;
    position = position_;
    updateBounds();
    randomiseAxis(&host);
}

void MuzzleFire::update(int32_t) {
    const float f = remainingFraction(*this);
    if (!(f > 0.0f)) return;
    // Swells to full size in the first half of its life, then shrinks to 0.7.
    const float g = f >= 0.5f ? 1.8f - 1.6f * f : f >= 0.4f ? 1.0f : 0.7f + 0.75f * f;
    halfWidth = halfHeight = g * size * 0.5f;
    bounds.radius = std::sqrt(2.0f) * halfWidth;
    updateBounds();
}

// A 200 ms fire gives light for its first 90 ms only. The sprite is still swelling then, which
// pulls the brightest moment a little past the middle of the window.
float MuzzleFire::currentAlpha() const { return triangleLight(*this, 0.45f); }

float ExplosionFlash::currentAlpha() const { return triangleLight(*this, 0.6f); }

MuzzleFlashStar* makeMuzzleFlashStar(EffectHost& host, const Vec3& position, const Vec3& direction, uint32_t sheet,
                                     float size) {
    return adoptFlash(host, std::make_unique<MuzzleFlashStar>(host, position, direction, sheet, size));
}

MuzzleFlashBlast* makeMuzzleFlashBlast(EffectHost& host, const Vec3& position, const Vec3& direction,
                                       uint32_t sheet, float size) {
    return adoptFlash(host, std::make_unique<MuzzleFlashBlast>(host, position, direction, sheet, size));
}

MuzzleFire* makeMuzzleFire(EffectHost& host, const Vec3& position, uint32_t lifeMs, uint32_t delayMs,
                           uint32_t sheet, float size) {
    return adoptFlash(host, std::make_unique<MuzzleFire>(host, position, lifeMs, delayMs, sheet, size));
}

// ---- Rocket flame -------------------------------------------------------------------

RocketFlame::RocketFlame(EffectHost& host_, const RocketFlameRow* row_, bool preset)
    : AnimatedSprite(SpriteFacing::AboutAxis, host_.sheet(uint32_t(EffectSheet::RocketFlame)), 1000, 0, false,
                     nullptr, host_.random01() < 0.5f, true, 0.001f, 0.001f),
      host(host_),
      row(row_),
      looks(&host_) {
    // A nonzero preset marks every slot as already laid, so the flame emits no exhaust.
    if (preset && row)
        for (uint8_t& e : emitted) e = row->exhaustPreset;
}

namespace {
uint32_t mixedLookSeed(uint32_t seed) {
    const uint32_t s = seed * 2654435761u ^ 0x9E3779B9u;
    return s != 0 ? s : 1u;
}
// The mirroring is needed while the base class is constructed, before ownLooks exists, so it comes
// from the seed alone. Seed 0 gives about 0.618, hence false.
bool firstLookDraw(uint32_t seed) { return (mixedLookSeed(seed) >> 8) * (1.0f / 16777216.0f) < 0.5f; }
}  // namespace

RocketFlame::RocketFlame(EffectHost& host_, const RocketFlameRow* row_, bool preset, uint32_t lookSeed)
    : AnimatedSprite(SpriteFacing::AboutAxis, host_.sheet(uint32_t(EffectSheet::RocketFlame)), 1000, 0, false,
                     nullptr, firstLookDraw(lookSeed), true, 0.001f, 0.001f),
      host(host_),
      row(row_),
      looks(&ownLooks) {
    // The same value that settled the mirroring; random01 steps it before use, so the flicker
    // starts with the next number. looks points into this object, so the flame must stay where it
    // was constructed.
    ownLooks.state = mixedLookSeed(lookSeed);
    if (preset && row)
        for (uint8_t& e : emitted) e = row->exhaustPreset;
}

float RocketFlame::LookDraws::random01() {
    // Relies on unsigned wrap-around. The low bits of such a generator repeat quickly and are
    // dropped; the 24 bits left fit a float exactly, so the result stays below 1.
    state = state * 1664525u + 1013904223u;
    return float(state >> 8) * (1.0f / 16777216.0f);
}

// With a delay of 500, a first burn to 2000 and a second from 3000 to 5000, the flame burns at
// ages 501 to 1999 and 3001 to 4999. The second burn counts only when the first has an end.
bool RocketFlame::burningAt(uint32_t age) const {
    if (!row) return false;
    if (age <= row->ignitionDelayMs && row->ignitionDelayMs != 1) return false;
    if (row->firstBurnEndMs != 0 && age >= row->firstBurnEndMs)
        return row->secondBurnStartMs != 0 && age > row->secondBurnStartMs &&
               (row->secondBurnEndMs == 0 || age < row->secondBurnEndMs);
    return true;
}

bool RocketFlame::exhaustPoint(ModelInstance* model, const ExhaustSource& projectile, Vec3& base,
                               Vec3& extent) const {
    Vec3 nodePosition, nodeAxis(1.0f, 0.0f, 0.0f);
    if (model && model->nodeLocation("exhaust", nodePosition, nodeAxis, false)) {
        base = projectile.position + nodePosition.rotatedBy(projectile.orientation);
        extent = nodeAxis.rotatedBy(projectile.orientation);
        return true;
    }
    // No exhaust node: the flame trails from the projectile's centre.
    base = projectile.position;
    extent = -Vec3(1.0f, 0.0f, 0.0f).rotatedBy(projectile.orientation);
    return false;
}

void RocketFlame::drawFlame(ModelInstance* model, const ExhaustSource& projectile) {
    // Also guards the row, which is read unchecked below: without one burningAt is false.
    if (!burningAt(gameTimeNow() - timeStamp)) return;
    const float r = 1.0f + looks->random01() * 0.1f;
    // Multiplying or dividing by the same factor makes the flicker even in ratio: a length of 2
    // varies from about 1.82 to 2.2.
    const float length = looks->random01() < 0.5f ? row->flameLength * r : row->flameLength / r;
    halfHeight = length * 0.5f;
    halfWidth = row->flameWidth * 0.5f;
    Vec3 base;
    // Writes the direction straight into the sprite's axis. Axis and half height must be set
    // before placeOnAxis, and the light uses the position after it.
    exhaustPoint(model, projectile, base, axis);
    placeOnAxis(base);
    AnimatedSprite::draw(1.0f);
    host.addLight(position, halfWidth * halfHeight * 100.0f);
}

int RocketFlame::emitExhaust(ModelInstance* model, const ExhaustSource& projectile, const ExhaustFirer* firer) {
    if (!row) return 0;
    const uint32_t age = gameTimeNow() - timeStamp;
    bool havePoint = false;
    Vec3 base, e;
    int made = 0;
    for (int k = 0; k < kSlots; ++k) {
        const RocketFlameRow::Exhaust& slot = row->exhaust[k];
        // A kind-0 slot ends the list for good, also on later calls.
        if (slot.kind == 0) {
            emitted[k] = 1;
            break;
        }
        if (emitted[k]) continue;
        // A slot not yet due ends the scan, so slots have to be listed by rising start time.
        if (age < slot.startMs) break;
        // Marked before the firer is checked: without a firer a one-time slot is used up and lays
        // nothing.
        if (slot.kind >= 1 && slot.kind <= 5) emitted[k] = 1;
        if (slot.kind == 6 || slot.kind > 7) continue;
        if (!havePoint) {
            exhaustPoint(model, projectile, base, e);
            havePoint = true;
        }
        if (!firer) continue;
        // Sets the puff back to where the nozzle was when the slot fell due: 30 ms late at a speed
        // of 200 per second is 6 back.
        const Vec3 p = base - projectile.velocity * (float(age - slot.startMs) / 1000.0f);
        const GameEntity* owner = firer->combatant;
        const float L = e.length();
        const Vec3 along = L > 0.0f ? e * (1.0f / L) : Vec3();
        switch (slot.kind) {
            case 1:
                makeMovingPuff(host, p, 12, 1600, 1, nullptr, owner, false, false, 0, 1.5f, 1.0f);
                break;
            case 2: {
                const Vec3 v = along * (1.35f * 0.75f);
                makeMovingPuff(host, p + along * 1.35f, 12, 1700, 3, &v, owner, false, false, 0, 2.2f, 1.0f);
                break;
            }
            case 3:
                makeMovingPuff(host, p, 11, 2400, 1, nullptr, owner, false, false, 0, 1.5f, 0.4f);
                break;
            case 4:
                makeMovingPuff(host, p + along * 2.5f, 13, 20000, 1, nullptr, owner, true, false, 0, 4.5f, 1.0f);
                break;
            case 5: {
                Vec3 q = p + along * 2.5f;
                q.z = firer->height + 0.4f;
                makeMovingPuff(host, q, 13, 16000, 1, nullptr, owner, true, false, 0, 4.5f, 0.55f);
                break;
            }
            case 7: {
                // A trail over the way flown this frame, a puff every 1.8 m.
                const Vec3 d = projectile.velocity * (float(gameDeltaNow()) / 1000.0f);
                // Rounds up: 4 m gives int(2.22 + 0.99) = 3 puffs, 1.33 m apart.
                const int n = int(d.length() / 1.8f + 0.99f);
                if (n < 1) break;
                const Vec3 step = d * (1.0f / float(n));
                // Starts at the nozzle's place one frame ago and ends a step short of base, where
                // the next frame's trail takes over.
                Vec3 at = base - d;
                const GameEntity* trailOwner = age < 900 ? owner : nullptr;
                for (int i = 0; i < n; ++i) {
                    const Vec3 v(host.random01() * 0.1f - 0.05f, host.random01() * 0.1f - 0.05f,
                                 -0.2f * host.random01() - 0.15f);
                    const Vec3 jitter(host.random01() * 0.4f - 0.2f, host.random01() * 0.4f - 0.2f,
                                      host.random01() * 0.4f - 0.2f);
                    makeMovingPuff(host, at + jitter, 12, 11000, 0, &v, trailOwner, false, false, 0,
                                   host.random01() + 3.1f, 0.65f);
                    ++made;
                    at += step;
                }
                // The loop has counted its own puffs, so the count after the switch is skipped.
                continue;
            }
            default: break;
        }
        ++made;
    }
    return made;
}
