/*
 * Works out the wound level and shock one Explosion leaves on one soldier. effectOnSoldier drops
 * men out of range, lets soldierExposure turn geometry, cover and buildings into a distance factor
 * and a fragment reach and count, and feeds these to runBlastPass, which draws blast wounds, sets
 * shock and then tries the fragments. A man hurt behind or inside a shelter can get a second pass
 * with reduced figures. Both passes start from the caller's seed.
 */
#include "weapons/blast/soldier_blast.h"

#include <algorithm>
#include <cmath>

#include "map/map_random.h"
#include "map/terrain/terrain_types.h"

BlastExposureWorld* blastExposureWorld = nullptr;

namespace {
BlastExposureWorld fallbackExposureWorld;
const BlastExposureWorld& exposureWorld() { return blastExposureWorld ? *blastExposureWorld : fallbackExposureWorld; }

constexpr float kBlastPi = 3.14159265f;
// Far more fragments than any casing throws: the count is capped so hostile
// figures cannot hold the fragment loop.
constexpr float kLargestFragmentCount = 1e6f;
// The cover draws come from a stream of their own, so both passes of one test
// draw the same numbers for the wound levels and fragments.
constexpr uint32_t kCoverDrawSeedMix = 0x5BD1E995u;

float aimHeightForPosture(uint32_t posture) {
    if (posture == 1) return 1.0f;
    if (posture == 2) return 0.2f;
    return 1.4f;
}

// The angle a lies between the line to the burst and the horizontal, 0 to pi/2. A standing man's
// factor falls from about 1.0 for a level burst to 0.18 for one overhead, while a prone man's
// rises from 0.36 to 1.47.
float fragmentPostureFactor(uint32_t posture, float a) {
    if (posture == 1) return ((0.06880279f * a - 0.46318039f) * a + 0.24585591f) * a + 0.68014288f;
    if (posture == 2) return ((-0.1045261f * a - 0.091267377f) * a + 1.107942f) * a + 0.36f;
    return 1.0030911f - 38.583317f * std::exp(-4.8153853f * std::pow(a, -0.49641386f));
}

int32_t storeyOfHeight(const BlastBuilding& b, float z) {
    const float h = b.storeyHeight();
    if (!(h > 0.0f)) return 0;
    // The added 0.01 keeps a man on a floor from dropping a storey through rounding: 2.99 m up
    // with 3 m storeys gives 1.007, so storey 1.
    return int32_t((z - b.baseHeight()) / h + 0.01f);
}

struct BlastPassResult {
    BlastEffect effect;
    bool passedSegmentTests = false;
};

// One pass of the soldier test: the blast levels and shock, then the fragments.
BlastPassResult runBlastPass(const Explosion& e, const BlastTarget& s, const BlastExposure& x, float dEff,
                             uint32_t seed, bool testSegments) {
    BlastPassResult out;
    MapRandom draws(seed);
    const float m = x.distanceFactor * dEff;
    const float d35 = e.distance(Explosion::D35), d50 = e.distance(Explosion::D50);
    // D50 lies nearer than D35, so the ratio runs from 0 at D35 to 1 at D50 and acts as the chance
    // of the wound. With D35 = 6, D50 = 4 and m = 5 it is 0.5. The tests for the lower levels work
    // alike.
    if ((m - d35) / (d50 - d35) > draws.fraction()) {
        out.effect.woundLevel = 3;
        out.effect.shock = 100;
        return out;
    }
    const float d10 = e.distance(Explosion::D10), d25 = e.distance(Explosion::D25);
    const float d3b = e.distance(Explosion::D3b), d20 = e.distance(Explosion::D20);
    if ((m - d10) / (d25 - d10) > draws.fraction())
        out.effect.woundLevel = 2;
    else if ((m - d3b) / (d20 - d3b) > draws.fraction())
        out.effect.woundLevel = 1;
    const float d04 = e.distance(Explosion::D04), d3 = e.distance(Explosion::D3);
    if (m < d04) {
        const double ratio = double((m - d04) / (d3 - d04));
        const double raw = ratio > 0.0 ? 100.0 * std::pow(ratio, 1.7) : 0.0;
        // Shock grows from 1 at D04 to 100 at D3; halfway between them 0.5 to the power 1.7 gives
        // 30.
        out.effect.shock = int32_t(std::clamp(raw, 1.0, 100.0));
    } else {
        out.effect.shock = m < e.distance(Explosion::D0004) ? 1 : 0;
    }

    if (!(x.fragmentReach > dEff)) return out;
    if (testSegments) {
        const BlastExposureWorld& world = exposureWorld();
        const bool steepAirBurst = e.aboveGround && x.angleFromVertical < 1.0471975f;
        MapRandom coverDraws(seed ^ kCoverDrawSeedMix);
        UniformFrom<MapRandom> pathDraws(coverDraws);
        if (!steepAirBurst && world.treesOrCoverOnSegment(x.segmentFrom, x.segmentTo, pathDraws)) return out;
        if (coverDraws.fraction() < world.coverStopChance(x.segmentFrom, x.segmentTo, s)) return out;
    }
    out.passedSegmentTests = true;
    // The soldier's share of a hemisphere of fragments.
    const float q = std::min(0.4f, 3.5f / std::max(1e-5f, 2.0f * kBlastPi * dEff * dEff));
    float n = std::min(kLargestFragmentCount, x.fragmentCount);
    if (!(n > 0.0f)) n = 0.0f;
    // This follows the expected hits, not the drawn ones: 20 fragments at 5 m, where q is about
    // 0.022, give a shock of 35 even if they all miss.
    const double hitShock = std::min(100.0, std::floor(double(n) * 80.0 * double(q)));
    out.effect.shock = std::max(out.effect.shock, int32_t(hitShock));
    // One draw turns the fraction of n into a chance: with n = 2.3 two fragments are certain to be
    // tried, and a third in about three cases of ten.
    const float u0 = draws.fraction();
    while (n > u0 && out.effect.woundLevel < 3) {
        float taken = 1.0f, chance = q;
        // Far from the burst one draw stands for 10 or 100 fragments with the chance scaled to
        // match, which shortens the loop; a batch gives at most one hit. At 20 m q is about
        // 0.0014, so 50 fragments take five hit draws.
        if (q < 0.0005f && n >= 100.0f) {
            taken = 100.0f;
            chance = 100.0f * q;
        } else if (q < 0.005f && n >= 10.0f) {
            taken = 10.0f;
            chance = 10.0f * q;
        }
        n -= taken;
        if (draws.fraction() < chance)
            out.effect.woundLevel =
                std::max(out.effect.woundLevel, fragmentWoundLevel(s.protectionClass, draws.fraction()));
    }
    return out;
}
}  // namespace

float effectiveBlastDistance(float d) {
    const double dd = d;
    // Between about 3 m and 9 m a man counts as farther away than he is: 4 m becomes 6.26 m and 8
    // m becomes 8.69 m. The curve nearly meets the true distance at both ends.
    if (dd > 3.03 && dd < 8.99) return 6.2557f * std::pow(d - 3.0f, 0.20412f);
    return d;
}

uint32_t fragmentWoundLevel(uint32_t protectionClass, float u) {
    static const float kFragmentWoundThresholds[5][3] = {
        {0.0f, 0.45f, 0.836f},      // no protection: never unhurt
        {0.021f, 0.479f, 0.85f},
        {0.182f, 0.693f, 0.914f},
        {0.261f, 0.757f, 0.934f},
        {0.39f, 0.877f, 0.971f},
    };
    // The thresholds are cumulative: class 2 with u = 0.5 is past 0.182 but under 0.693, so level
    // 1. A class beyond the table uses the unprotected row.
    const float* row = kFragmentWoundThresholds[protectionClass < 5 ? protectionClass : 0];
    for (uint32_t level = 0; level < 3; ++level)
        if (u < row[level]) return level;
    return 3;
}

BlastExposure soldierExposure(const Explosion& e, const BlastTarget& s) {
    const BlastExposureWorld& world = exposureWorld();
    BlastExposure x;
    const Vec3 P = s.position;
    const Vec3 aim = P + Vec3(0.0f, 0.0f, aimHeightForPosture(s.posture));
    x.segmentFrom = e.position;
    x.segmentTo = aim;
    Vec3 direction = aim - e.position;
    if (direction.isZero()) direction = Vec3(0.001f, 0.0f, 0.0f);
    x.angleFromVertical = direction.angleTo(Vec3(0.0f, 0.0f, -1.0f));
    const float theta = x.angleFromVertical;

    const BlastBuilding* soldierBuilding = world.buildingWithStoreyAt(P);
    const int32_t explosionCell = e.building ? e.building->cellAtHeight(e.position.z) : -1;
    int32_t soldierCell = -1;
    float roofBottom = -1e24f;
    bool high = false;
    if (soldierBuilding) {
        soldierCell = soldierBuilding->cellAtHeight(P.z);
        high = e.position.z - 0.9f * soldierBuilding->storeyHeight() > P.z;
        roofBottom = soldierBuilding->roofBottom();
    }
    // A man at or above the roof's bottom, with the burst more than 0.9 storey over him, is not
    // blocked by his own roof, and the building factors further down treat him as outdoors.
    const bool roofSheltered = roofBottom <= P.z && high;

    bool blocked = false;
    const bool contactInHisBuilding = e.contact && e.building && e.building == soldierBuilding;
    if (!contactInHisBuilding) {
        blocked = (roofBottom > P.z && high) ||
                  (e.building && e.building == soldierBuilding && explosionCell != soldierCell) ||
                  world.segmentBlockedByBuilding(x.segmentFrom, x.segmentTo, soldierCell, !roofSheltered) ||
                  world.segmentClearanceThroughObjects(x.segmentFrom, x.segmentTo) <= 0.5f ||
                  world.segmentMeetsTrench(x.segmentFrom, x.segmentTo) ||
                  world.segmentMeetsBridge(x.segmentFrom, x.segmentTo) ||
                  world.segmentMeetsTerrain(x.segmentFrom, x.segmentTo);
    }
    // A man in a hole is safe from a ground burst beyond the hole's depth, and
    // from a nearer one unless the burst itself sits in cover.
    if (!blocked && !e.contact && !e.aboveGround && (s.state == 3 || s.state == 4)) {
        const float depth = world.digInDepth(P, s.posture);
        if (depth > 0.0f) {
            if ((aim - e.position).length() > depth)
                blocked = true;
            else if (!world.tileOffersDigInCover(e.position))
                blocked = true;
        }
    }

    // A blocked line keeps this value: the distance factor starts at 2 and, with reach and count
    // left at 0, only blast can hurt him.
    float cover = 1.0f;
    if (!blocked) {
        x.fragmentReach = e.fragmentReach;
        const float a = std::fabs(theta - kBlastPi / 2.0f);
        x.fragmentCount = e.fragmentCount * fragmentPostureFactor(s.posture, a);
        const Vec3 unit = direction.normalizedClamped();
        const int32_t ix = int32_t(unit.x * 1000.0f), iy = int32_t(unit.y * 1000.0f);
        // Horizontal parts under a thousandth truncate to 0 and leave no octant to ask for, so a
        // burst straight above or below meets no terrain cover.
        if (e.contact || (ix == 0 && iy == 0)) {
            cover = 0.0f;
        } else {
            cover = world.terrainCover(octantOfVector(ix, iy), s.posture, P);
            // Cover fades as the burst rises: full when level, about 0.87 of it at 15 degrees up,
            // none from 45 degrees.
            if (theta < kBlastPi / 2.0f) cover *= std::cos(std::min(kBlastPi / 2.0f, kBlastPi - 2.0f * theta));
            cover = std::max(0.0f, 1.111f * cover - 0.111f);
        }
    }
    if (s.carried) {
        x.fragmentCount *= 0.25f;
        if (!e.contact) cover = std::max(cover, 0.5f);
    }
    x.distanceFactor = 1.0f + cover;

    const BlastBuilding* his = roofSheltered ? nullptr : soldierBuilding;
    const bool explosionInside = e.building != nullptr, soldierInside = his != nullptr;
    if (explosionInside != soldierInside) {
        x.fragmentReach *= 0.7f;
        x.fragmentCount *= 0.1f;
        x.distanceFactor *= 1.5f;
    } else if (explosionInside) {
        const bool sameStorey = e.building == his && storeyOfHeight(*his, e.position.z) == storeyOfHeight(*his, P.z);
        if (sameStorey) {
            x.fragmentReach *= 0.75f;
            x.fragmentCount *= 0.6f;
            // Blast on a shared storey acts as if nearer: 5 m without cover counts as 4 m.
            x.distanceFactor /= 1.25f;
        } else {
            x.fragmentReach *= 0.5f;
            x.fragmentCount *= 0.03f;
            x.distanceFactor *= 1.8f;
        }
    }
    return x;
}

BlastEffect effectOnSoldier(const Explosion& e, const BlastTarget& s, uint32_t seed) {
    const float d = (e.position - s.position).length();
    const float dEff = effectiveBlastDistance(d);
    // The 1.25 undoes the smallest distance factor soldierExposure can give, 1 / 1.25 = 0.8 on a
    // shared storey, so no man dropped here could still fall within D0004.
    if (!(std::max(1.25f * e.distance(Explosion::D0004), e.fragmentReach) > dEff)) return {};

    BlastExposure x = soldierExposure(e, s);
    const BlastPassResult first = runBlastPass(e, s, x, dEff, seed, true);
    BlastEffect result = first.effect;
    if (result.woundLevel == 0 && (result.shock == 0 || !s.carried)) return result;

    // The second pass draws the same numbers as the first; only the shelter's factors differ.
    auto secondPass = [&](BlastExposure sheltered) {
        // The second pass makes no segment queries and takes over the first one's verdict:
        // fragments that trees or cover stopped stay stopped.
        if (!first.passedSegmentTests) sheltered.fragmentReach = 0.0f;
        return runBlastPass(e, s, sheltered, dEff, seed, false).effect;
    };
    switch (s.shelter) {
        case BlastTarget::Shelter::SoftCover:
            if (e.contact) return result;
            x.distanceFactor *= 1.3f;
            x.fragmentReach *= 0.4f;
            x.fragmentCount *= 0.2f;
            return secondPass(x);
        case BlastTarget::Shelter::ArmouredCover:
            x.fragmentReach = 0.0f;
            x.fragmentCount = 0.0f;
            if (!s.carried) {
                x.distanceFactor *= 1.3f;
                return secondPass(x);
            }
            // A carried man whose station is closed, or whose vehicle reports an exposure of 0,
            // takes nothing; otherwise he takes the blast without the 1.3 that men behind armour
            // get.
            if (s.keptInsideVehicle) return {};
            if (s.hasVehicle && !(exposureWorld().occupantExposure(s, e) != 0.0f)) return {};
            return secondPass(x);
        case BlastTarget::Shelter::Open:
        default:
            return result;
    }
}
