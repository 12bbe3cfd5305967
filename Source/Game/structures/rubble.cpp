/*
 * Creates, moves, saves and loads the rubble of fallen buildings. spreadOnLevel lays piles through
 * create, which hands out ids from counter, while spawnCollapseDebris and launch fill the two
 * lists of moving pieces. advance then steps both lists from lastAdvance to the given time, and a
 * wall piece that meets the ground calls wallDebrisImpact for dust and shake. Random values come
 * from world.draws(), one shared sequence, so adding, dropping or moving a draw changes the values
 * that later code receives.
 */
#include "structures/rubble.h"

#include <algorithm>
#include <cmath>

#include "core/io/stream.h"
#include "core/math/spin.h"
#include "structures/building.h"

namespace {

constexpr float kRubblePi = 3.14159265f;
constexpr float kGravityPerMs = -0.0098f;  // m/s gained per ms at 9.8 m/s^2
constexpr uint32_t kWallKindBlown = 30;

float uniform(RubbleWorld& w, float lo, float hi) { return lo + w.draws().next01() * (hi - lo); }

// 1 + uniform [0, spread), or its reciprocal with an even chance.
float spreadFactor(RubbleWorld& w, float lo, float hi) {
    // lo must be above 0 because the value may be inverted. With 1.0 and 1.5 the result lies
    // between about 0.67 and 1.5, as likely to shrink as to grow.
    const float k = uniform(w, lo, hi);
    return w.draws().next01() < 0.5f ? k : 1.0f / k;
}

}  // namespace

RubbleDrawn rubbleDrawnAt(float scaledDistance) {
    // The negated test also hides a pile whose distance is not a number. The limits belong to the
    // farther class: 1800 is Hidden and 300 is Plain.
    if (!(scaledDistance < Rubble::kDrawDistance)) return RubbleDrawn::Hidden;
    return scaledDistance >= Rubble::kDetailDistance ? RubbleDrawn::Plain : RubbleDrawn::Detailed;
}

// ---- Wall pieces ----

void WallDebrisPiece::init(std::string modelName, uint32_t override, const Vec3& at, int32_t storey,
                           const Quaternion& facing, bool whole, float dustSize, float height, RubbleWorld& world) {
    model = std::move(modelName);
    textureOverride = override;
    // Each piece waits up to 1.5 s before it falls, so the walls of one building do not all drop
    // together.
    startTime = world.nowMs() + uint32_t(world.draws().next01() * 1500.0f);
    gravityFactor = 0.4f + uniform(world, 0.0f, 0.35f);
    velocity = Vec3(0.0f, 0.0f, 0.0f);
    const float turn = uniform(world, -0.0349066f, 0.0349066f);
    const float pitch = uniform(world, 0.0f, 0.2792527f);
    // The turn is at most 2 degrees either way about the vertical, and the pitch runs from 0 to 16
    // degrees about the x axis.
    spin = Quaternion::fromAxisAngle(Vec3(0.0f, 0.0f, 1.0f), turn) * Quaternion::fromAxisAngle(Vec3(1.0f, 0.0f, 0.0f), pitch);
    orientation = facing;
    wholePart = whole ? 1 : 0;
    size = dustSize;
    storeyHeight = height;
    position = at;
    // A piece that is not whole is raised to its own storey: storey 2 of 3 m storeys starts 6 m
    // above the point given.
    if (!whole) position.z += float(storey) * height;
    active = 1;
    landed = 0;
}

bool WallDebrisPiece::update(uint32_t now, uint32_t previous, RubbleWorld& world) {
    if (!active) return false;
    // The spin runs even before startTime, so a waiting piece already tilts in place. The test
    // keeps the unsigned difference from wrapping.
    if (now > previous) integrateSpin(orientation, spin, 1000, now - previous);
    if (startTime >= now) return true;
    // The step in which the fall begins counts only from startTime: a start at 1020 in a step from
    // 1000 to 1050 gives 30 ms.
    const uint32_t t0 = std::max(startTime, previous);
    const float dt = float(now - t0);
    const bool moved = dt > 0.0f;
    // Velocity is changed before position, so the path depends on the step length. At
    // gravityFactor 0.5 a 50 ms step adds -0.245 m/s, and from rest the piece drops about 0.012 m.
    velocity.z += gravityFactor * kGravityPerMs * dt;
    position.x += velocity.x * dt / 1000.0f;
    position.y += velocity.y * dt / 1000.0f;
    position.z += velocity.z * dt / 1000.0f;
    const float g = world.groundHeight(position.x, position.y);
    // The landed flag lets the impact happen once, although the piece goes on sinking and meets
    // this test again in later steps.
    if (moved && !landed && g > position.z && position.z > g - 90.0f) {
        wallDebrisImpact(position, velocity, size, world);
        landed = 1;
    }
    // A landed piece is not stopped; it slides on through the ground and is given up at 20 m
    // below. The false result makes advance erase it.
    if (position.z < g - 20.0f) {
        active = 0;
        return false;
    }
    return true;
}

void wallDebrisImpact(const Vec3& point, const Vec3& velocity, float size, RubbleWorld& world) {
    // The impact factor is 1 at rest and grows by 0.08 for each m/s, so 10 m/s gives 1.8. It
    // scales drift, growth, opacity and shake.
    const float f = 1.0f + velocity.length() * 0.08f;
    Vec3 at = point;
    at.x += uniform(world, -2.0f, 2.0f);
    at.y += uniform(world, -2.0f, 2.0f);
    at.z = world.groundHeight(at.x, at.y);
    const float s = 0.15f * size;
    const uint32_t sheet = world.draws().next01() < 0.85f ? 13u : 11u;
    const uint32_t life = 70000u + 10u * uint32_t(world.draws().next01() * 6000.0f);
    auto drift = [&](float spread) { return (world.draws().next01() * 2.0f * spread - spread) * f; };
    const float dx = drift(s), dy = drift(s);
    const Vec3 d(dx, dy, world.draws().next01() * 0.5f * f);
    const float grown = (4.0f + 2.0f * f) * size * spreadFactor(world, 1.0f, 1.2f);
    // As f is at least 1, the opacity starts at 0.4 or more; from f = 3, a speed of 25 m/s, it is
    // held at 1.
    const float opacity = std::min(1.0f, 0.3f * f + 0.1f + uniform(world, 0.0f, 0.1f));
    world.dustPuff(sheet, at, d, life, grown, grown, opacity);
    world.cameraShake(at, 2.0f * f);
}

// ---- Launched pieces ----

bool FallingDebris::beginMove(float ms, const RubbleWorld& world) {
    // The ground is tested before the move, so a piece carried below ground by one step is lifted
    // onto it by the next call, which also ends its motion.
    const float ground = world.groundHeight(position.x, position.y);
    if (ground > position.z) {
        landed = 1;
        position.z = ground;
        velocity = Vec3(0.0f, 0.0f, 0.0f);
        return false;
    }
    velocity.z += ms * kGravityPerMs;
    position = position + velocity * (ms / 1000.0f);
    return true;
}

// ---- The field ----

uint16_t RubbleField::create(const Vec3& at, bool settle, std::optional<uint16_t> id, std::optional<float> yaw) {
    if (piles_.size() >= kMostPiles) return 0;
    // Id 0 is refused because it is the failure result and names no pile. These checks come before
    // the yaw draw, so a refused pile uses up no random value.
    if (id && (*id == 0 || find(*id))) return 0;
    if (!id && counter == 0) return 0;  // every id is spent
    Rubble r;
    r.yaw = yaw ? *yaw : uniform(world, 0.0f, 2.0f * kRubblePi);
    r.settle = settle ? 1 : 0;
    r.position = at;
    if (settle) {
        // The samples lie on whole metres around the rounded point: x = 10.4 is sampled at 8 to
        // 12. Only the height is changed; the pile keeps its exact x and y.
        const float X = std::round(at.x), Y = std::round(at.y);
        float lowest = 1e20f;
        for (int i = -2; i <= 2; ++i)
            for (int j = -2; j <= 2; ++j) lowest = std::min(lowest, world.groundHeight(X + float(i), Y + float(j)));
        r.position.z = lowest;
    }
    if (id) {
        r.id = *id;
        // A given id of 40 moves a counter of 12 to 41, while an id of 5 leaves it at 12.
        if (r.id >= counter) counter = uint16_t(r.id + 1);  // wraps to 0: spent
    } else {
        r.id = counter++;
        // The record carries the position after settling. A pile made with a given id posts none.
        if (world.recordsJournal()) world.postRubbleCreated(r.id, r.position, settle, r.yaw);
    }
    piles_.push_back(r);
    return r.id;
}

bool RubbleField::remove(uint16_t id) {
    auto it = std::find_if(piles_.begin(), piles_.end(), [id](const Rubble& r) { return r.id == id; });
    if (id == 0 || it == piles_.end()) return false;
    piles_.erase(it);
    return true;
}

// The pointer leads into the piles_ vector, so it must not be kept across create, remove, clear or
// load.
const Rubble* RubbleField::find(uint16_t id) const {
    for (const Rubble& r : piles_)
        if (r.id == id) return &r;
    return nullptr;
}

void RubbleField::clear() {
    piles_.clear();
    pieces.clear();
    small.clear();
    counter = 1;
    lastAdvance = world.nowMs();
}

void RubbleField::spreadOnLevel(Building& b, int32_t level) {
    if (level < 0 || level >= int32_t(b.storeys.size())) return;
    // The floor is counted in 4 m bays, at least one each way. A 12 x 10 m floor gives 3 x 3 bays:
    // 13 piles on the ground, or 6 on an upper level, as the integer division rounds down.
    const int32_t w = std::max(1, int32_t(std::lround(b.widthMetres() / 4.0f)));
    const int32_t d = std::max(1, int32_t(std::lround(b.depthMetres() / 4.0f)));
    const int32_t n = level == 0 ? w * d * 3 / 2 : w * d * 3 / 4;
    const Vec3 o = b.corners[0];
    const Vec3 u = b.corners[1] - o, v = b.corners[3] - o;
    const float lu = u.length(), lv = v.length();
    // Keep 2 m from the sides of a box wider than 4 m, else the centre line.
    auto along = [&](float len) {
        // A 10 m side gives the range 0.2 to 0.8. Short sides return early, which also keeps a
        // zero length out of the division.
        if (len <= 4.0f) return 0.5f;
        const float margin = 2.0f / len;
        return uniform(world, margin, 1.0f - margin);
    };
    const float under = world.groundHeight(b.position.x, b.position.y);
    for (int32_t i = 0; i < n; ++i) {
        const float a = along(lu), c = along(lv);
        Vec3 p = o + u * a + v * c;
        p.z = level == 0 ? world.groundHeight(p.x, p.y) : under + float(level) * b.storeyHeight;
        // Settling is off because the height is already chosen; it would pull the piles of an
        // upper level down to the ground.
        const uint16_t id = create(p, false);
        b.storeys[size_t(level)].debrisIds.push_back(id);
    }
}

void RubbleField::spawnCollapseDebris(const Building& b, int32_t topStorey, bool withDust, uint32_t oldState) {
    // topStorey is an index and is itself included: with 2, storeys 0 and 1 drop plain walls and
    // storey 2 drops the broken one.
    const int32_t storeys = std::min(topStorey + 1, int32_t(b.storeys.size()));
    const float diagonal = b.isDiagonal() ? 45.0f : 0.0f;
    for (int32_t k = 0; k < 4; ++k) {
        const Vec3 a = b.corners[size_t(k)], c = b.corners[size_t((k + 1) & 3)];
        const Vec3 mid = (a + c) * 0.5f;
        // Half the side length serves as the piece's size, which sets both its impact dust and the
        // half width of the drawn slab.
        const float half = 0.5f * (c - a).length();
        const float facingDeg = float((k + 3) % 4) * 90.0f + diagonal;
        const Quaternion facing = Quaternion::fromAxisAngle(Vec3(0.0f, 0.0f, 1.0f), facingDeg * kRubblePi / 180.0f);
        for (int32_t s = 0; s < storeys; ++s) {
            if (pieces.size() >= kMostFalling) return;
            const Building::Wall& wall = b.storeys[size_t(s)].walls[size_t(k)];
            if (wall.kind == 31) continue;  // no wall, no piece
            std::string model = "wall";
            uint32_t override = 0;
            if (s < topStorey) {
                // Only model buildings get an override: 2 for a blown wall and 1 for the others.
                // The broken top storey keeps 0, as its model differs already.
                if (b.isModelBuilding()) override = wall.kind == kWallKindBlown ? 2u : 1u;
            } else {
                model = kRubbleWallModel;
            }
            WallDebrisPiece piece;
            piece.init(model, override, Vec3(mid.x, mid.y, b.baseHeight()), s, facing, false, half, b.storeyHeight, world);
            pieces.push_back(piece);
            if (!withDust) continue;
            const float t = uniform(world, 0.1f, 0.9f);
            Vec3 at = a + (c - a) * t;
            at.z = b.baseHeight() + (float(s) + world.draws().next01()) * b.storeyHeight;
            const Vec3 drift(uniform(world, -1.0f, 1.0f), uniform(world, -1.0f, 1.0f), uniform(world, -3.0f, -0.5f));
            const float pick = world.draws().next01();
            const uint32_t sheet = pick < 0.5f ? 11u : pick < 0.75f ? 12u : 13u;
            const uint32_t life = 8000u + uint32_t(world.draws().next01() * 6000.0f);
            // The growth comes to between 0.8 and 1.8 times the wall's half length.
            const float grow = 1.2f * half * spreadFactor(world, 1.0f, 1.5f);
            const float size = 0.5f * spreadFactor(world, 1.0f, 1.1f);
            world.dustPuff(sheet, at, drift, life, grow, size, 1.0f);
        }
    }
    // The roof falls only when the old state was 0. Passing the storey count as its storey puts it
    // on top of the highest wall: 3 storeys of 3 m place it 9 m above the base.
    if (oldState == 0 && pieces.size() < kMostFalling) {
        WallDebrisPiece roof;
        const Vec3 centre = (b.corners[0] + b.corners[2]) * 0.5f;
        roof.init("roof", b.isModelBuilding() ? 1u : 0u, Vec3(centre.x, centre.y, b.baseHeight()), storeys, Quaternion(),
                  false, 0.5f * (b.widthMetres() + b.depthMetres()) * 0.5f, b.storeyHeight, world);
        pieces.push_back(roof);
    }
    // The next advance steps from here. The start times hold back only the fall, so an older time
    // would turn the new pieces through a period before they existed.
    lastAdvance = world.nowMs();
}

void RubbleField::advance(uint32_t now) {
    // A clock set back (a rewind) moves nothing; the pieces go on from there.
    uint32_t from = std::min(lastAdvance, now);
    // With nothing in flight there is nothing to step through.
    if (pieces.empty() && std::all_of(small.begin(), small.end(), [](const FallingDebris& f) { return f.landed != 0; }))
        from = now;
    while (from < now) {
        // Comparing the difference avoids a wrap of from + kStepMs near the top of the clock. A
        // gap of 120 ms is taken as 50, 50 and 20.
        const uint32_t to = now - from > kStepMs ? from + kStepMs : now;
        pieces.erase(std::remove_if(pieces.begin(), pieces.end(),
                                    [&](WallDebrisPiece& p) { return !p.update(to, from, world); }),
                     pieces.end());
        for (FallingDebris& f : small) {
            // A piece launched inside the step moves only from its launch.
            const uint32_t start = std::max(from, f.launchedAt);
            // A launch at 1030 in a step from 1000 to 1050 moves the piece by 20 ms. The
            // comparison keeps the unsigned difference from wrapping for a later launch.
            if (!f.landed && to > start) f.beginMove(float(to - start), world);
        }
        from = to;
    }
    lastAdvance = now;
}

bool RubbleField::launch(const FallingDebris& piece) {
    if (small.size() >= kMostFalling) {
        // The oldest landed case makes room; with none landed the new one is dropped.
        auto it = std::find_if(small.begin(), small.end(), [](const FallingDebris& f) { return f.landed != 0; });
        if (it == small.end()) return false;
        small.erase(it);
    }
    small.push_back(piece);
    // The launch time is set here, over whatever the caller's piece held.
    small.back().launchedAt = world.nowMs();
    return true;
}

void RubbleField::save(Stream& s) const {
    writeU32(s, uint32_t(piles_.size()));
    // The counter is saved too, so that ids of piles already removed are not handed out again
    // after a load. The order of the writes must match load.
    writeU16(s, counter);
    for (const Rubble& r : piles_) {
        writeU16(s, r.id);
        writeValue(s, r.position);
        writeF32(s, r.yaw);
        writeU8(s, r.settle);
    }
}

bool RubbleField::load(Stream& s) {
    constexpr uint32_t kPileBytes = 2 + 12 + 4 + 1;
    uint32_t count = 0;
    uint16_t next = 0;
    // The count is checked against the limit and the bytes left before memory is reserved for it:
    // 100 piles need 1900 bytes.
    if (!readU32(s, count) || !readU16(s, next) || count > kMostPiles || uint64_t(count) * kPileBytes > s.remaining())
        return false;
    std::vector<Rubble> read;
    read.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        Rubble r;
        if (!readU16(s, r.id) || !readValue(s, r.position) || !readF32(s, r.yaw) || !readU8(s, r.settle))
            return false;
        // The yaw test is written negated so that a value that is not a number fails it as well.
        if (r.id == 0 || r.settle > 1 || !std::isfinite(r.position.x) || !std::isfinite(r.position.y) ||
            !std::isfinite(r.position.z) || !(std::fabs(r.yaw) <= 2.0f * kRubblePi))
            return false;
        for (const Rubble& o : read)
            if (o.id == r.id) return false;
        read.push_back(r);
    }
    // The counter stays past every id read.
    for (const Rubble& r : read)
        if (r.id >= next && next != 0) next = uint16_t(r.id + 1);
    // The field changes only here, after every pile has passed, so an earlier false leaves it as
    // it was. Pieces in flight are not touched.
    piles_ = std::move(read);
    // A saved counter of 0 stays 0, meaning that no fresh ids are left. An id of 65535 in the list
    // also wraps it to 0.
    counter = next;
    return true;
}
