/*
 * Makes, ages, saves and restores the battle's fires and smoke puffs. A fire grows, burns until
 * its end time and sends up smoke through smokeFrom. Puffs share the drift, wander and sizing
 * steps of GrowingPuff, and each kind adds its own curves of size and opacity. New puffs go
 * through the make functions, which give them to the host and, when it keeps a journal, post a
 * record of the puff as made; applyPuffRecord turns such a record into a puff again. Writers and
 * readers of the stream have to agree on field order and width.
 */
#include "engine/effects/particles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/io/stream.h"
#include "engine/world/view_state.h"

namespace {

constexpr float kDegree = 3.14159265f / 180.0f;

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Writes the value's bytes as they lie in memory, so the argument's type sets the width of the
// field. Changing a member's type changes the saved layout and shifts everything after it.
template <class T>
void put(Stream& s, T value) {
    s.write(&value, sizeof value);
}

void putVec(Stream& s, const Vec3& v) {
    put(s, v.x);
    put(s, v.y);
    put(s, v.z);
}

// Reads fixed-size fields one after another; once one is cut short every
// later read fails too.
class FieldReader {
public:
    explicit FieldReader(Stream& s) : s_(s) {}
    // After a failure this returns without touching the stream, and the value means nothing;
    // callers read a whole group and then ask ok() once.
    template <class T>
    T get() {
        T value{};
        if (ok_ && s_.read(&value, sizeof value) != sizeof value) ok_ = false;
        return value;
    }
    Vec3 vec() {
        // Declared one after another so that x, y and z are read in that order. As constructor
        // arguments their order of evaluation would not be fixed.
        const float x = get<float>(), y = get<float>(), z = get<float>();
        return Vec3(x, y, z);
    }
    bool ok() const { return ok_; }

private:
    Stream& s_;
    bool ok_ = true;
};

}  // namespace

// ---- Fires -----------------------------------------------------------------------

FireSprite::FireSprite(EffectHost& host_, uint32_t growMs_, uint32_t smokeKind_, const Vec3& position_,
                       bool registered_, const Vec3* extent, bool allowLong, float width_, float height_)
    : AnimatedSprite(SpriteFacing::TowardViewer, host_.sheet(uint32_t(EffectSheet::Flame)), 0, 0, true, extent,
                     host_.random01() < 0.5f, false, width_ * 0.001f, height_ * 0.001f, &host_),
      host(host_),
      growMs(growMs_),
      width(width_),
      height(height_),
      smokeKind(smokeKind_),
      registered(registered_ ? 1 : 0) {
    // A random speed around 24 frames a second, so that fires side by side
    // do not flicker in step.
    const uint32_t count = frames ? uint32_t(frames->size()) : 39u;
    // Without frames the count is 39: base is 1625 * 0.9 = 1462.5 ms, and the duration falls
    // between about 1219 and 1755 ms.
    const float r = 1.0f + host.random01() * 0.2f;
    const float base = float(count * 1000 / 24) * 0.9f;
    durationMs = uint32_t(host.random01() < 0.5f ? base * r : base / r);
    msPerFrame = count ? float(durationMs) / float(count) : float(durationMs);
    // Sets the animation clock back by a random part of one cycle, so that fires lit together
    // start on different frames.
    frameClockStart = timeStamp - uint32_t(host.random01() * float(durationMs));
    lastSmokeMs = timeStamp;
    // A smoking fire that may burn long lasts 25 to 30 whole minutes, others 10 to 25. The draw is
    // cut to an integer before it is turned into milliseconds.
    if (smokeKind != 0 && allowLong)
        endMs = timeStamp + (25 + uint32_t(host.random01() * 6.0f)) * 60000u;
    else
        endMs = timeStamp + (10 + uint32_t(host.random01() * 16.0f)) * 60000u;
    position = position_;
    updateBounds();
}

// The end is exclusive: setting endMs to the current time puts the fire out at once, which burn()
// relies on.
bool FireSprite::isActive() const {
    const uint32_t now = gameTimeNow();
    return timeStamp <= now && now + 1 <= endMs;
}

void FireSprite::draw(float alpha) {
    if (isActive()) AnimatedSprite::draw(alpha);
}

// The position is the sprite's centre, so it rises by half of the added height: growing from
// height 1 to 2 lifts it by 0.5. The bounds are updated last because they follow the position.
void FireSprite::setSize(float w, float h) {
    const float oldHalf = halfHeight;
    halfWidth = w * 0.5f;
    halfHeight = h * 0.5f;
    resetBounds();
    // The flame's base stays where it was.
    position.z += halfHeight - oldHalf;
    updateBounds();
}

void FireSprite::burn() {
    const uint32_t now = gameTimeNow();
    if (!grown) {
        // At least 1 ms, so the first step has a size above zero. A growMs of 0 or 1 goes straight
        // to full size.
        const uint32_t elapsed = std::max<uint32_t>(now - timeStamp, 1);
        if (elapsed < growMs) {
            const float f = float(elapsed) / float(growMs);
            setSize(width * f, height * f);
        } else {
            setSize(width, height);
            grown = 1;
        }
    }
    // Fires already past their end are left out, otherwise endMs would be moved later to now. The
    // host is asked for support only when the base is more than 0.05 off the ground.
    if (registered && now < endMs) {
        // The flame's base, not its centre, tells whether it stands on the ground.
        const float g = host.groundHeightAt(position.x, position.y);
        if (std::fabs(position.z - halfHeight - g) > 0.05f && !host.supportsFire(position)) endMs = now;
    }
}

void FireSprite::update() {
    // Runs before the smoke because it may put the fire out, and a fire that has just gone out
    // must not smoke.
    burn();
    const uint32_t now = gameTimeNow();
    if (isActive()) smokeFrom(host, smokeKind, position, lastSmokeMs, now);
}

uint32_t smokeIntervalMs(uint32_t smokeKind) {
    switch (SmokeKind(smokeKind)) {
        case SmokeKind::Black: return 500;
        case SmokeKind::DenseGray: return 1000;
        default: return 1500;
    }
}

// lastSmokeMs belongs to the caller and changes only when a puff is made. Black smoke last sent at
// 10000 is due again at 10500. Nothing is drawn from the host's generator until a puff is due.
bool smokeFrom(EffectHost& host, uint32_t smokeKind, const Vec3& centre, uint32_t& lastSmokeMs, uint32_t now) {
    if (smokeKind == uint32_t(SmokeKind::None) || now < lastSmokeMs + smokeIntervalMs(smokeKind)) return false;
    Vec3 p = centre;
    p.x += host.random01() * 0.28f - 0.14f;
    p.y += host.random01() * 0.28f - 0.14f;
    p.z += host.random01() * 0.14f - 0.07f;
    const Vec3 up(0.0f, 0.0f, 1.0f);
    if (smokeKind == uint32_t(SmokeKind::Black))
        makeBlackSmoke(host, p, &up, 0.9f);
    else
        makeGraySmoke(host, p, &up, smokeKind == uint32_t(SmokeKind::DenseGray) ? 0.4f : 0.2f);
    // However many intervals passed, one puff: the next is due an interval from now.
    lastSmokeMs = now;
    return true;
}

// Sets the size for the fire's age without moving it, unlike setSize: the saved position already
// includes the lift gained while growing, and a second lift would raise the flame off its base. A
// stamp still in the future leaves the starting size.
void FireSprite::restoreGrowth(uint32_t now) {
    if (now < timeStamp) return;
    const uint32_t elapsed = std::max<uint32_t>(now - timeStamp, 1);
    const float f = elapsed < growMs ? float(elapsed) / float(growMs) : 1.0f;
    grown = elapsed < growMs ? 0 : 1;
    halfWidth = width * f * 0.5f;
    halfHeight = height * f * 0.5f;
    resetBounds();
    updateBounds();
}

FireState FireSprite::state() const {
    // The values follow the field order of FireState. The position is the present centre, at
    // whatever height growth has brought it to.
    return {uint16_t(smokeKind), growMs, lastSmokeMs, timeStamp, endMs, width, height, position, axis};
}

void writeFireState(Stream& s, const FireState& fire) {
    put(s, fire.smokeKind);
    put(s, fire.growMs);
    put(s, fire.lastSmokeMs);
    put(s, fire.stamp);
    put(s, fire.endMs);
    put(s, fire.width);
    put(s, fire.height);
    putVec(s, fire.position);
    putVec(s, fire.extent);
}

// Takes 50 bytes, in the order writeFireState puts them. On false the fire may be partly filled
// and must not be used.
bool readFireState(Stream& s, FireState& fire) {
    FieldReader in(s);
    fire.smokeKind = in.get<uint16_t>();
    fire.growMs = in.get<uint32_t>();
    fire.lastSmokeMs = in.get<uint32_t>();
    fire.stamp = in.get<uint32_t>();
    fire.endMs = in.get<uint32_t>();
    fire.width = in.get<float>();
    fire.height = in.get<float>();
    fire.position = in.vec();
    fire.extent = in.vec();
    return in.ok() && std::isfinite(fire.width) && std::isfinite(fire.height) && finite(fire.position) &&
           finite(fire.extent);
}

void FireSprite::write(Stream& s) const { writeFireState(s, state()); }

// The registered flag decides the owner and also whether burn() checks the ground: a fire kept by
// the caller does not go out for lack of support.
FireSprite* makeFire(EffectHost& host, uint32_t growMs, uint32_t smokeKind, const Vec3& position, bool registered,
                     const Vec3* extent, bool allowLong, float width, float height) {
    auto fire = std::make_unique<FireSprite>(host, growMs, smokeKind, position, registered, extent, allowLong,
                                             width, height);
    FireSprite* raw = fire.get();
    if (registered) host.adoptFire(std::move(fire));
    else fire.release();  // an unregistered fire belongs to the caller (a vehicle's fire spot)
    return raw;
}

FireSprite* remakeFire(EffectHost& host, const FireState& f, RemadeFire how) {
    auto fire = std::make_unique<FireSprite>(host, f.growMs, f.smokeKind, f.position, true, &f.extent, false, f.width,
                                             f.height);
    // The constructor rolled an end time of its own; the state's times replace it. The stamp must
    // be set before restoreGrowth, which measures the age from it. A fire not restored here starts
    // tiny, and burn() lifts its centre as it grows.
    fire->setTime(f.stamp);
    fire->endMs = f.endMs;
    fire->lastSmokeMs = f.lastSmokeMs;
    if (how == RemadeFire::GrownByNow) fire->restoreGrowth(gameTimeNow());
    FireSprite* raw = fire.get();
    host.adoptFire(std::move(fire));
    return raw;
}

FireSprite* readFireSprite(EffectHost& host, Stream& s) {
    FireState fire;
    // Null means that the data was cut short or held a value that is not finite; no fire has been
    // made then.
    return readFireState(s, fire) ? remakeFire(host, fire, RemadeFire::GrownByNow) : nullptr;
}

// ---- Growing puffs ------------------------------------------------------------------

namespace {

// A puff's looks (its mirroring and the axis it turns about) follow from where
// and when it is made: a replay, which makes it again from its record, gives it
// the same looks, and no generator that shapes the battle is drawn for them.
class PuffLookDraws : public SpriteRandom {
public:
    // Hashes the exact bits of the position and the time, so the slightest difference gives other
    // looks, while two puffs made at the same spot in the same millisecond look alike.
    PuffLookDraws(const Vec3& at, uint32_t time) {
        uint32_t h = 2166136261u;
        auto mix = [&h](uint32_t v) {
            for (int i = 0; i < 4; ++i) {
                h ^= (v >> (8 * i)) & 0xFFu;
                h *= 16777619u;
            }
        };
        for (float f : {at.x, at.y, at.z}) {
            uint32_t b = 0;
            std::memcpy(&b, &f, sizeof b);
            mix(b);
        }
        mix(time);
        // The shifts in random01 turn a zero state into zero for good, so zero is replaced.
        state = h != 0 ? h : 0x2545F491u;
    }
    float random01() override {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return float(state >> 8) * (1.0f / 16777216.0f);
    }
    // Lets the constructor below pass a temporary by pointer. The temporary lasts only until the
    // base class is constructed, so the pointer must not be kept.
    SpriteRandom* self() { return this; }

private:
    uint32_t state;
};

}  // namespace

GrowingPuff::GrowingPuff(EffectHost& host_, const Vec3& position_, uint32_t sheet_, uint32_t lifeMs,
                         bool blocksSight_, bool blocksSightAlways_, uint32_t delayMs, float opacity_, float drag_,
                         float lift)
    : PuffSprite(SpriteFacing::TowardViewer, host_.sheet(sheet_), false, lifeMs, delayMs, 0.01f, 0.01f, 0.0f, drag_,
                 lift, PuffLookDraws(position_, gameTimeNow()).self()),
      host(host_),
      opacity(opacity_),
      sheet(uint8_t(sheet_)),
      blocksSightAlways(blocksSightAlways_ ? 1 : 0),
      blocksSight(blocksSight_ ? 1 : 0) {
    position = position_;
    updateBounds();
    refreshBrightness();
}

// Maps ambient light from 0..1 to 0.2..1, so smoke is still visible in the dark: 0.5 gives 0.6.
void GrowingPuff::refreshBrightness() { setBrightness(host.ambientLightFactor() * 0.8f + 0.2f); }

// Pulls the velocity toward the wind in steps of at most 100 ms, so one long frame ends close to
// where several short ones would. At a rate of 4e-6 a full step closes 0.04% of the gap. The
// target has no vertical part, so the pull also slows any rise.
void GrowingPuff::drift(int32_t dtMs, float rate) {
    if (dtMs <= 0) return;
    float strength, dx, dy;
    host.wind(strength, dx, dy);
    const Vec3 target(0.7f * strength * dx, 0.7f * strength * dy, 0.0f);
    for (int32_t left = dtMs; left > 0;) {
        const int32_t c = std::min(left, 100);
        left -= c;
        const float k = std::clamp(float(c) * rate, 0.0f, 1.0f);
        velocity += (target - velocity) * k;
    }
}

// One draw per started step: 250 ms in steps of 100 turns three times, by 100, 100 and 50 ms'
// worth. The number of draws from the smoke stream thus depends on dtMs and stepMs.
void GrowingPuff::wander(int32_t dtMs, int32_t stepMs, float degreesPerMs) {
    for (int32_t left = dtMs; left > 0;) {
        const int32_t c = std::min(left, stepMs);
        left -= c;
        // The turn's direction comes from the battle's smoke stream, like every
        // draw that moves smoke (smoke hides soldiers from each other).
        velocity.deflectToward(host.smokeRandom().random01() * 2.0f * 3.14159265f, float(c) * degreesPerMs * kDegree);
    }
}

void GrowingPuff::setSquareSize(float size) {
    halfWidth = halfHeight = size * 0.5f;
    localCentre = Vec3();
    bounds.radius = std::sqrt(2.0f) * size * 0.5f;
    updateBounds();
    ++revision;
}

// Life and delay are stored as lengths, not as clock times. The blocksSight byte has to stay last,
// because readParticleEffect expects it only from data version 23 on and older data ends before
// it.
void GrowingPuff::writeCommon(Stream& s, uint8_t type) const {
    put(s, type);
    put(s, lifeEnd - lifeStart);
    put(s, timeStamp);
    put(s, lifeStart - timeStamp);
    put(s, drag / 1e-5f);
    put(s, sink / 0.0098f);
    put(s, blocksSightAlways);
    put(s, sheet);
    put(s, opacity);
    putVec(s, position);
    putVec(s, velocity);
    put(s, blocksSight);
}

// Side length at an age in ms: 0.15 at the start, about 2.06 at 10 s and 12.05 at 30 s.
float smokeSizeAt(uint32_t t) {
    const float tf = float(t);
    return (1.027e-8f * tf + 8.867e-5f) * tf + 0.15f;
}

namespace {

// A zero vector has no direction to keep and is left as it is.
void scaleTo(Vec3& v, float length) {
    const float l = v.length();
    if (l > 0.0f) v = v * (length / l);
}

}  // namespace

BlackSmokePuff::BlackSmokePuff(EffectHost& host_, const Vec3& position_, const Vec3* velocity_, float opacity_)
    : GrowingPuff(host_, position_, uint32_t(EffectSheet::SmokeBlack), 30000, false, false, 0, opacity_, 0.0f, 0.0f) {
    velocity = velocity_ ? *velocity_ : Vec3(0.0f, 0.0f, 1.0f);
}

// Opacity falls from full to 45% at 15 s and to about 0 at 30 s, when the life ends. Scaling comes
// last, so drift and wander only turn the puff; its speed follows from its size, 0.09 at first and
// about 1.24 at 10 s.
void BlackSmokePuff::update(int32_t dtMs) {
    drift(dtMs, 1.6e-6f);
    const uint32_t t = gameTimeNow() - timeStamp;
    const float s = smokeSizeAt(t);
    setSquareSize(s);
    const float tf = float(t);
    fade = ((2.222e-10f * tf - 4e-5f) * tf + 1.0f) * opacity;
    wander(dtMs, 100, 1.0f / 600.0f);
    scaleTo(velocity, 0.6f * s);
}

void BlackSmokePuff::write(Stream& s) const { writeCommon(s, 0); }

GraySmokePuff::GraySmokePuff(EffectHost& host_, const Vec3& position_, const Vec3* velocity_, float opacity_)
    : GrowingPuff(host_, position_, uint32_t(EffectSheet::SmokeGray), 20000, false, false, 0, opacity_, 0.0f, 0.0f) {
    velocity = velocity_ ? *velocity_ : Vec3(0.0f, 0.0f, 1.0f);
}

void GraySmokePuff::update(int32_t dtMs) {
    if (sizeFactor <= 0.0f) {
        // Puffs at different places differ in size; a puff keeps its own.
        double whole;
        // Taken once, on the first update, because the position changes afterwards. At (1, 1, 0)
        // the sum is 19.9, and the fraction 0.9 gives 0.333. A negative sum has a negative
        // fraction, yet the factor stays above 0.01, so it cannot be mistaken for unset.
        const double f = std::modf(7.6 * position.x + 12.3 * position.y + 29.7 * position.z, &whole);
        sizeFactor = float(f) * 0.17f + 0.18f;
    }
    drift(dtMs, 1e-6f);
    const uint32_t t = gameTimeNow() - timeStamp;
    const float size = smokeSizeAt(t) * sizeFactor;
    setSquareSize(size);
    const float tf = float(t);
    // Falls to about 52% at 10 s and still stands near 9% when the 20 s life ends.
    fade = ((2.222e-10f * tf - 5e-5f) * tf + 1.0f) * opacity;
    wander(dtMs, 200, 1.0f / 50.0f);
    scaleTo(velocity, 0.15f * size);
}

void GraySmokePuff::write(Stream& s) const { writeCommon(s, 2); }

// Expects f in 0..1. The power curves run from 0 to 1, faster at first the smaller the exponent:
// at f = 0.1 kind 1 has reached 0.68 and kind 4 only 0.19. Kind 3 starts at 0.1 and ends near 1.
// Kinds 0, 2 and 4 hold 0.8 until 0.4 and then fall in a straight line; the others hold 1 until
// 0.3. Both fades end at about 0.
void movingPuffCurves(uint32_t growthKind, float f, float& growth, float& fade) {
    bool curveA = true;
    switch (growthKind) {
        case 0: growth = std::pow(f, 0.22f); break;
        case 2: growth = std::pow(f, 0.3f); break;
        case 3:
            growth = ((1.385f * f - 3.403f) * f + 2.917f) * f + 0.1f;
            curveA = false;
            break;
        case 4: growth = std::pow(f, 0.72f); break;
        default:
            growth = std::pow(f, 0.17f);
            curveA = false;
            break;
    }
    if (curveA)
        fade = f <= 0.4f ? 0.8f : 0.8f * (1.6667f - 1.6667f * f);
    else
        fade = f <= 0.3f ? 1.0f : (-0.8163f * f - 0.3673f) * f + 1.184f;
}

MovingPuff::MovingPuff(EffectHost& host_, const Vec3& position_, uint32_t sheet_, uint32_t lifeMs,
                       uint32_t growthKind_, const Vec3* velocity_, uint32_t side_, bool blocksSight_,
                       bool blocksSightAlways_, uint32_t delayMs, float maxSize_, float opacity_)
    : GrowingPuff(host_, position_, sheet_, lifeMs, blocksSight_, blocksSightAlways_, delayMs, opacity_, 0.0f, 0.0f),
      maxSize(maxSize_),
      growthKind(growthKind_),
      side(side_) {
    if (velocity_) velocity = *velocity_;
}

void MovingPuff::update(int32_t dtMs) {
    drift(dtMs, 4e-6f);
    const uint32_t span = lifeEnd - lifeStart;
    // The signed cast makes the time before a delayed start negative, and the clamp turns that
    // into 0. A puff without a life counts as finished.
    const float f = span ? float(int32_t(gameTimeNow() - lifeStart)) / float(span) : 1.0f;
    float g, curve;
    movingPuffCurves(growthKind, std::clamp(f, 0.0f, 1.0f), g, curve);
    setSquareSize(maxSize * g);
    fade = curve * opacity;
}

// Side 2 is shown to everyone. The test covers drawing only: update runs in full for a puff the
// local side does not see.
void MovingPuff::draw(float alphaFactor) {
    if (side == 2 || side == host.localSide()) GrowingPuff::draw(alphaFactor);
}

// The side byte goes last because the reader expects it only from data version 38 on.
void MovingPuff::write(Stream& s) const {
    writeCommon(s, 1);
    put(s, maxSize);
    put(s, uint8_t(growthKind));
    put(s, uint8_t(side));
}

// ---- Making, journal and records ------------------------------------------------------

namespace {

// Filled from the finished puff and not from the caller's arguments, so defaults chosen by the
// constructor, such as the upward velocity, are in the record.
PuffRecord smokeRecord(uint8_t type, const GrowingPuff& p) {
    PuffRecord r;
    r.type = type;
    r.time = p.timeStamp;
    r.position = p.position;
    r.velocity = p.velocity;
    r.opacity = p.opacity;
    return r;
}

PuffRecord movingRecord(const MovingPuff& p, uint32_t side) {
    PuffRecord r = smokeRecord(PuffRecord::MovingPuff, p);
    r.side = side;
    r.sheet = p.sheet;
    r.lifeMs = p.lifeEnd - p.lifeStart;
    r.maxSize = p.maxSize;
    r.growthKind = p.growthKind;
    r.delayMs = p.lifeStart - p.timeStamp;
    r.blocksSightAlways = p.blocksSightAlways;
    r.blocksSight = p.blocksSight;
    return r;
}

template <class Puff>
Puff* adopt(EffectHost& host, std::unique_ptr<Puff> puff) {
    Puff* raw = puff.get();
    host.adoptPuff(std::move(puff));
    return raw;
}

}  // namespace

BlackSmokePuff* makeBlackSmoke(EffectHost& host, const Vec3& position, const Vec3* velocity, float opacity) {
    BlackSmokePuff* p = adopt(host, std::make_unique<BlackSmokePuff>(host, position, velocity, opacity));
    if (host.journalRecords()) host.postPuffRecord(smokeRecord(PuffRecord::BlackSmoke, *p));
    return p;
}

GraySmokePuff* makeGraySmoke(EffectHost& host, const Vec3& position, const Vec3* velocity, float opacity) {
    GraySmokePuff* p = adopt(host, std::make_unique<GraySmokePuff>(host, position, velocity, opacity));
    if (host.journalRecords()) host.postPuffRecord(smokeRecord(PuffRecord::GraySmoke, *p));
    return p;
}

namespace {

// The shared last step of every moving puff: it posts nothing and rounds nothing. The record's
// time is not used here.
MovingPuff* makeMovingPuffFrom(EffectHost& host, const PuffRecord& r) {
    return adopt(host, std::make_unique<MovingPuff>(host, r.position, r.sheet, r.lifeMs, r.growthKind, &r.velocity,
                                                    r.side, r.blocksSight != 0, r.blocksSightAlways != 0, r.delayMs,
                                                    r.maxSize, r.opacity));
}

// A moving puff made now, as its record gives it.
PuffRecord movingPuffNow(const Vec3& position, uint32_t sheet, uint32_t lifeMs, uint32_t growthKind,
                         const Vec3* velocity, uint32_t side, bool blocksSight, bool blocksSightAlways,
                         uint32_t delayMs, float maxSize, float opacity) {
    PuffRecord r;
    r.type = PuffRecord::MovingPuff;
    r.time = gameTimeNow();
    r.position = position;
    r.velocity = velocity ? *velocity : Vec3();
    r.opacity = opacity;
    r.side = side;
    r.sheet = sheet;
    r.lifeMs = lifeMs;
    r.maxSize = maxSize;
    r.growthKind = growthKind;
    r.delayMs = delayMs;
    r.blocksSightAlways = blocksSightAlways ? 1 : 0;
    r.blocksSight = blocksSight ? 1 : 0;
    return r;
}

}  // namespace

MovingPuff* makeMovingPuffForSide(EffectHost& host, const Vec3& position, uint32_t sheet, uint32_t lifeMs,
                                  uint32_t growthKind, const Vec3* velocity, uint32_t side, bool blocksSight,
                                  bool blocksSightAlways, uint32_t delayMs, float maxSize, float opacity) {
    const PuffRecord r = movingPuffNow(position, sheet, lifeMs, growthKind, velocity, side, blocksSight,
                                       blocksSightAlways, delayMs, maxSize, opacity);
    if (!host.journalRecords()) return makeMovingPuffFrom(host, r);
    // Its record packs it into a few bits: the puff here is the one every
    // copy that plays the record makes.
    MovingPuff* p = makeMovingPuffFrom(host, host.carriedPuff(r));
    host.postPuffRecord(movingRecord(*p, side));
    return p;
}

namespace {

// A puff made again as it was (a saved game's, which has drifted off the
// record's steps since it was made): exactly, and recorded as it is.
MovingPuff* remakeMovingPuff(EffectHost& host, const PuffRecord& r) {
    MovingPuff* p = makeMovingPuffFrom(host, r);
    if (host.journalRecords()) host.postPuffRecord(movingRecord(*p, r.side));
    return p;
}

// Sheet, curve and side come from outside data and must pass this before a puff is built with
// them.
bool inRange(uint32_t sheet, uint32_t growthKind, uint32_t side) {
    return sheet < kEffectSheetCount && growthKind <= MovingPuff::kMaxGrowthKind && side <= 2;
}

}  // namespace

MovingPuff* makeMovingPuff(EffectHost& host, const Vec3& position, uint32_t sheet, uint32_t lifeMs,
                           uint32_t growthKind, const Vec3* velocity, const GameEntity* owner, bool blocksSight,
                           bool blocksSightAlways, uint32_t delayMs, float maxSize, float opacity) {
    // The owner's visibility is turned into a side at this moment. The puff keeps that side even
    // if the owner is seen or lost later.
    return makeMovingPuffForSide(host, position, sheet, lifeMs, growthKind, velocity,
                                 host.compareSideVisibility(owner), blocksSight, blocksSightAlways, delayMs, maxSize,
                                 opacity);
}

// False means that nothing was made. The record's time is not applied: the puff starts at the
// current clock, so the caller has to play the record when that time has come. A host that keeps a
// journal records the puff again.
bool applyPuffRecord(EffectHost& host, const PuffRecord& r) {
    if (!finite(r.position) || !finite(r.velocity) || !std::isfinite(r.opacity)) return false;
    switch (r.type) {
        case PuffRecord::BlackSmoke: makeBlackSmoke(host, r.position, &r.velocity, r.opacity); return true;
        case PuffRecord::GraySmoke: makeGraySmoke(host, r.position, &r.velocity, r.opacity); return true;
        case PuffRecord::MovingPuff:
            if (!inRange(r.sheet, r.growthKind, r.side) || !std::isfinite(r.maxSize)) return false;
            makeMovingPuffForSide(host, r.position, r.sheet, r.lifeMs, r.growthKind, &r.velocity, r.side,
                                  r.blocksSight != 0, r.blocksSightAlways != 0, r.delayMs, r.maxSize, r.opacity);
            return true;
        default: return false;
    }
}

// Fields are read in the order of writeCommon and MovingPuff::write. Data before version 23 counts
// as blocking sight, and data before 38 as visible to everyone. Any type other than 0 and 2 is
// read as a moving puff. The host owns the result.
GrowingPuff* readParticleEffect(EffectHost& host, Stream& s, uint32_t dataVersion) {
    FieldReader in(s);
    const uint8_t type = in.get<uint8_t>();
    const uint32_t lifeMs = in.get<uint32_t>(), stamp = in.get<uint32_t>(), delayMs = in.get<uint32_t>();
    in.get<float>();  // drag and lift: each kind has its own
    in.get<float>();
    const uint8_t blocksSightAlways = in.get<uint8_t>(), sheet = in.get<uint8_t>();
    const float opacity = in.get<float>();
    const Vec3 position = in.vec(), velocity = in.vec();
    const uint8_t blocksSight = dataVersion >= 23 ? in.get<uint8_t>() : 1;
    float maxSize = 0.0f;
    uint8_t growthKind = 0, side = 2;
    const bool moving = type != 0 && type != 2;
    if (moving) {
        maxSize = in.get<float>();
        growthKind = in.get<uint8_t>();
        if (dataVersion >= 38) side = in.get<uint8_t>();
    }
    // All checks come before anything is made, so a bad entry leaves no puff and no record behind.
    if (!in.ok() || !finite(position) || !finite(velocity) || !std::isfinite(opacity) || !std::isfinite(maxSize) ||
        !inRange(sheet, growthKind, side))
        return nullptr;
    GrowingPuff* puff;
    // Smoke takes its life and sheet from its own constructor; the stored ones are read only to
    // keep the place in the stream.
    if (type == 0) {
        puff = makeBlackSmoke(host, position, &velocity, opacity);
    } else if (type == 2) {
        puff = makeGraySmoke(host, position, &velocity, opacity);
    } else {
        MovingPuff* m = remakeMovingPuff(host, movingPuffNow(position, sheet, lifeMs, growthKind, &velocity, 2,
                                                             blocksSight != 0, blocksSightAlways != 0, delayMs,
                                                             maxSize, opacity));
        m->side = side;
        puff = m;
    }
    puff->setTime(stamp);
    // With no time to step, drift and wander do nothing, but size and opacity are set for the
    // puff's age. This must follow setTime; without it the puff would keep its tiny starting size
    // until the next update.
    puff->update(0);
    return puff;
}
