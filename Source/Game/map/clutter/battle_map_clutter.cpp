// What grows on the battle map's ground near the camera: for every half-metre
// point of a visible area, the kind the tile's terrain grows there (chosen by the
// terrain's fixed placement table, so nothing is drawn at random per frame),
// sized and faded by distance, bent by the wind, lit or in the shade of the
// objects toward the sun, as a camera-facing quad in the frame's batch.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <set>
#include <unordered_map>
#include <vector>

#include "engine/world/camera.h"
#include "engine/world/view_state.h"
#include "map/battle_map.h"
#include "map/clutter/clutter_kinds.h"
#include "map/clutter/clutter_sway.h"
#include "map/sight/line_of_sight.h"
#include "map/terrain/terrain_types.h"
#include "map/sky/wind_model.h"

namespace {

constexpr float kClutterRangeLimit = 400.0f;
// A point whose distance over the ground reaches its range by more than the
// rounding of the squares lies out of range whatever its height.
constexpr float kGroundDistanceMargin = 1.0001f;

// How far the wind moves the top corners of a plant of the given height
// standing at (x, y): the top swings on a circle around the foot, leaning by
// the wind and dropping as it leans. A gust past the plant's own height lays
// it flat instead of leaving the circle.
Vec3 clutterSwayShift(const WindModel& wind, float scale, float h, float x, float y) {
    float outX = 0.0f, outY = 0.0f;
    const float g = wind.windAt(outX, outY, scale, x, y, 1.0f);
    const double lean = double(g) * double(g) / (4.0 * double(h) * double(h));
    const float f = static_cast<float>(std::sqrt(std::max(0.0, 1.0 - lean)));
    return Vec3(outX * f, outY * f, -g * g * 0.5f / h);
}

// A quad the wind bends: where it is in the batch, where it stands, and its
// top corners before the wind.
struct SwayRecord {
    uint32_t entry = 0;     // index into the batch's entries
    uint32_t quad = 0;      // index into the entry's lit or shadowed list
    uint8_t shadowed = 0;   // which of the two
    float x = 0.0f, y = 0.0f;
    float scale = 0.0f;     // the plant's height times its kind's sway
    float height = 0.0f;
    Vec3 top[2];
};

// The wind's state as the bend reads it, compared by bits.
struct WindState {
    const WindModel* wind = nullptr;
    uint32_t bits[4] = {0, 0, 0, 0};
    static WindState of(const WindModel* w) {
        WindState s;
        s.wind = w;
        if (!w) return s;
        const float values[4] = {w->phase, w->strength, w->downwindX, w->downwindY};
        std::memcpy(s.bits, values, sizeof s.bits);
        return s;
    }
    bool operator==(const WindState& o) const {
        return wind == o.wind && std::memcmp(bits, o.bits, sizeof bits) == 0;
    }
};

struct KeptSway {
    const BattleMap* owner = nullptr;
    WindState bentFor;
    std::vector<SwayRecord> quads;
};
// By batch: each terrain patch keeps one batch for its life.
std::unordered_map<const ClutterBatch*, KeptSway> keptSway;

}  // namespace

void swayKeptClutter(ClutterBatch& batch) {
    const auto it = keptSway.find(&batch);
    if (it == keptSway.end() || it->second.quads.empty()) return;
    MapHost* host = mapHost();
    const WindModel* wind = host ? host->windModel() : nullptr;
    // A wind that came or went is a change of the placement's key: such a
    // batch was placed anew, not kept.
    if (!wind) return;
    KeptSway& kept = it->second;
    const WindState now = WindState::of(wind);
    if (kept.bentFor == now) return;
    for (const SwayRecord& r : kept.quads) {
        ClutterBatch::Entry& e = batch.entries()[r.entry];
        ClutterQuad& q = (r.shadowed ? e.shadowed : e.lit)[r.quad];
        const Vec3 shift = clutterSwayShift(*wind, r.scale, r.height, r.x, r.y);
        q.corners[2].position = r.top[0] + shift;
        q.corners[3].position = r.top[1] + shift;
    }
    kept.bentFor = now;
}

void forgetClutterSwayOf(const BattleMap& map) {
    for (auto it = keptSway.begin(); it != keptSway.end();)
        it = it->second.owner == &map ? keptSway.erase(it) : std::next(it);
}

uint32_t BattleMap::clutterProfileAt(int32_t x, int32_t y) const {
    const uint32_t p = terrainTypeTable[terrainAt(x, y)].clutterProfile;
    if (p != kSnowedClutterProfile) return p < kClutterProfileCount ? p : 0;
    // Snowed ground keeps its square's profile from before the snow; a map
    // from an old saved game keeps none and grows nothing there.
    const int32_t sx = std::min(x / 8, cellsPerRow - 1), sy = std::min(y / 8, cellRows - 1);
    const std::size_t i = static_cast<std::size_t>(sy) * static_cast<std::size_t>(cellsPerRow) + static_cast<std::size_t>(sx);
    if (sx < 0 || sy < 0 || i >= squareClutter.size()) return 0;
    const uint32_t saved = squareClutter[i];
    return saved < kClutterProfileCount && saved != kSnowedClutterProfile ? saved : 0;
}

float BattleMap::maxClutterRange(const ClutterArea& area, int32_t x0, int32_t y0) const {
    const int32_t n = static_cast<int32_t>(static_cast<float>(area.cellsPerSide) * area.cellSize + 0.1f);
    std::set<uint32_t> profiles;
    for (int32_t tx = std::max(x0, 0); tx <= std::min(x0 + n, tileRowLength - 1); ++tx)
        for (int32_t ty = std::max(y0, 0); ty <= std::min(y0 + n, tileRows - 1); ++ty)
            profiles.insert(clutterProfileAt(tx, ty));
    float out = 0.0f;
    for (uint32_t p : profiles) {
        if (p == 0) continue;
        for (const ClutterProfile::Pair& pair : clutterProfileTable()[p].pairs) {
            if (pair.kind == 0) break;
            out = std::max(out, clutterKindTable[pair.kind].drawRange);
        }
    }
    return out;
}

bool BattleMap::clutterSquareLit(uint32_t key, const Vec3& lightDirection) const {
    const int32_t qx = static_cast<int32_t>(key >> 16), qy = static_cast<int32_t>(key & 0xFFFFu);
    const float cx = std::clamp((static_cast<float>(qx) + 0.5f) * 3.0f, 1.2f, mapWidth - 1.2f);
    const float cy = std::clamp((static_cast<float>(qy) + 0.5f) * 3.0f, 1.2f, mapHeight - 1.2f);
    float z0 = heightAt(cx, cy);
    MapHost* host = mapHost();
    if (host) {
        // A plant in a trench stands on the trench's floor.
        for (const MapTrench* t : host->trenches()) {
            const Vec3 at = t->worldPosition();
            if (std::fabs(at.x - cx) >= 5.0f || std::fabs(at.y - cy) >= 5.0f) continue;
            float h = 0.0f;
            if (t->surfaceHeightAt(cx - at.x, cy - at.y, h)) {
                z0 = std::max(z0, h);
                break;
            }
        }
    }
    const Vec3 s(cx, cy, z0);
    Vec3 entry;
    if (!mapBounds.intersectSegment(Line::fromPoints(s + lightDirection, s), entry)) return true;
    entry.x = std::clamp(entry.x, 1.2f, mapWidth - 1.2f);
    entry.y = std::clamp(entry.y, 1.2f, mapHeight - 1.2f);
    return lineOfSightUncached(*this, host ? host->sightWorld() : nullptr, s, entry, false, false, true,
                               host ? host->localSide() : 0);
}

bool BattleMap::addClutterInputs(ClutterFrameKey& key) const {
    key.add(currentWaterLevel);
    MapHost* host = mapHost();
    if (!host) return true;
    uint64_t stamp = 0;
    if (!host->clutterWorldStamp(stamp)) return false;
    key.add(stamp);
    key.add(host->clutterDistanceScale());
    key.add(static_cast<uint32_t>(host->groundCoverClass()));
    key.add(static_cast<uint32_t>(host->shadowsEnabled() ? 1 : 0));
    // The shade is worked out from the sight of the side that looks on.
    key.add(host->localSide());
    Vec3 facingFrom(0.0f, 0.0f, 0.0f);
    key.add(static_cast<uint32_t>(host->battleCameraPosition(facingFrom) ? 1 : 0));
    key.add(facingFrom);
    // Whether the wind blows decides which quads are kept for the wind to
    // bend; how it blows bends the kept quads and places nothing anew.
    key.add(static_cast<uint32_t>(host->windModel() ? 1 : 0));
    return true;
}

void BattleMap::updateFrame(const ClutterArea& area, ClutterBatch& batch) {
    if (!area.clutterTable || area.clutterTable->empty()) return;
    // A batch that holds nothing starts a placement: what was kept beside it
    // belongs to an earlier one.
    KeptSway* kept = nullptr;
    if (batch.empty()) {
        const auto it = keptSway.find(&batch);
        if (it != keptSway.end()) it->second.quads.clear();
    }
    MapHost* host = mapHost();
    const float scale = std::max(host ? host->clutterDistanceScale() : 1.0f, 0.667f);

    // The area gate: even the longest-ranged kind that grows here is out of reach.
    const int32_t x0 = static_cast<int32_t>(area.minX + 0.1f), y0 = static_cast<int32_t>(area.minY + 0.1f);
    float reach = -1.0f;
    float* cached = nullptr;
    if (coarseSampleCache && x0 >= 0 && y0 >= 0) {
        const uint32_t cx = static_cast<uint32_t>(x0 / 4), cy = static_cast<uint32_t>(y0 / 4);
        if (cx < coarseSampleCache->width && cy < coarseSampleCache->height)
            cached = &coarseSampleCache->values[coarseSampleCache->index(cx, cy)];
    }
    if (cached) reach = *cached;
    if (reach == -1.0f) {
        reach = maxClutterRange(area, x0, y0);
        if (cached) *cached = reach;
    }
    if (std::min(kClutterRangeLimit, area.distance * scale) > reach) return;

    const Camera* camera = viewState.appliedCamera;
    if (!camera) return;
    const int32_t cover = host ? host->groundCoverClass() : 0;
    const bool shading = area.hasLightDirection && host && host->shadowsEnabled();
    Vec3 facingFrom = camera->position;
    if (host) host->battleCameraPosition(facingFrom);
    const WindModel* wind = host ? host->windModel() : nullptr;

    // Neighbouring points mostly stand on one tile: its terrain and profile are
    // looked up once for the run of points on it.
    const std::array<ClutterProfile, kClutterProfileCount>& profiles = clutterProfileTable();
    const ClutterTable& table = *area.clutterTable;
    int32_t lastTx = INT32_MIN, lastTy = INT32_MIN;
    uint32_t terrain = 0, profile = 0;
    bool snowed = false;
    for (int32_t i = 0; i < area.cellsPerSide; ++i) {
        // One column of the placement table per i; its rows wrap as j walks on.
        const ClutterCell* column = &clutterCellAt(table, area.firstCellX + i, 0);
        int32_t row = ((area.firstCellY % kClutterTableSide) + kClutterTableSide) % kClutterTableSide;
        for (int32_t j = 0; j < area.cellsPerSide; ++j, row = row + 1 == kClutterTableSide ? 0 : row + 1) {
            const ClutterCell& cell = column[row];
            const float x = area.minX + static_cast<float>(i) * area.cellSize + cell.a;
            const float y = area.minY + static_cast<float>(j) * area.cellSize + cell.b;
            const int32_t tx = static_cast<int32_t>(x + 0.5f), ty = static_cast<int32_t>(y + 0.5f);
            if (tx != lastTx || ty != lastTy) {
                if (!tileInside(tx, ty)) continue;
                lastTx = tx;
                lastTy = ty;
                terrain = terrainAt(tx, ty);
                snowed = terrainTypeTable[terrain].clutterProfile == kSnowedClutterProfile;
                profile = clutterProfileAt(tx, ty);
            }
            if (profile == 0) continue;
            const uint32_t kindIndex = clutterKindForValue(profiles[profile], cell.u);
            if (kindIndex == 0) continue;
            const ClutterKind& kind = clutterKindTable[kindIndex];
            if (snowed && cover > kind.snowLimit) continue;

            // Most points of an area that passed the gate lie beyond their own
            // kind's range: the distance over the ground, never more than the
            // true one, turns them away before the ground height is looked up.
            const float range = clutterDrawRange(kindIndex, cell.flagB != 0, scale);
            const float gx = x - area.cameraPosition.x, gy = y - area.cameraPosition.y;
            if (gx * gx + gy * gy > range * range * kGroundDistanceMargin) continue;
            const float z = terrainTypeTable[terrain].water ? currentWaterLevel - 0.02f : heightAt(x, y);
            const Vec3 p(x, y, z);
            const float d = (p - area.cameraPosition).length();
            if (d >= range) continue;

            // Plants past 85 % of their range shrink toward nothing at its end.
            const float alpha = clutterSizeFactor(d, range);
            const float h = (kind.minHeight + (kind.maxHeight - kind.minHeight) * cell.v) * alpha;
            const float w = kind.width * 0.5f;

            const Sphere bound(Vec3(x, y, z + h * 0.5f), std::max(h * 0.5f, w));
            if (!intersects(bound, camera->boundingSphere)) continue;
            bool outside = false;
            for (int32_t k = 0; k < camera->planeCount && !outside; ++k)
                outside = camera->planes[k].signedDistance(bound.centre) < -bound.radius;
            if (outside) continue;

            bool lit = true;
            if (shading) {
                const uint32_t key = (static_cast<uint32_t>(static_cast<int32_t>(x) / 3) << 16) |
                                     (static_cast<uint32_t>(static_cast<int32_t>(y) / 3) & 0xFFFFu);
                if (objectSquareHits.count(key)) {
                    lit = true;
                } else if (objectSquareMisses.count(key)) {
                    lit = false;
                } else {
                    lit = clutterSquareLit(key, area.lightDirection);
                    (lit ? objectSquareHits : objectSquareMisses).insert(key);
                }
            }

            // The quad faces the camera; half the points mirror their picture.
            Vec3 forward = cell.flagA ? facingFrom - p : p - facingFrom;
            Vec3 up(0.0f, 0.0f, 1.0f), side;
            orthonormalizeFrame(forward, up, side);
            const Vec3 s = side * w, u = up * h;
            ClutterQuad q;
            q.corners[0] = {p - s, 0.0f, 0.0f};
            q.corners[1] = {p + s, 1.0f, 0.0f};
            q.corners[2] = {p + s + u, 1.0f, 1.0f};
            q.corners[3] = {p - s + u, 0.0f, 1.0f};

            if (!clutterTextureTried[kindIndex]) {
                clutterTextureTried[kindIndex] = 1;
                clutterTextures[kindIndex].load(kind.name, 1, 2, 2, false, 0.0f);
            }
            ClutterBatch::Entry& e = batch.entryFor(clutterTextures[kindIndex]);
            std::vector<ClutterQuad>& list = lit ? e.lit : e.shadowed;
            if (wind && isSwayingClutter(kindIndex) && h > 0.0f) {
                if (!kept) {
                    kept = &keptSway[&batch];
                    kept->owner = this;
                    kept->bentFor = WindState::of(wind);
                }
                SwayRecord r;
                r.entry = static_cast<uint32_t>(&e - batch.entries().data());
                r.quad = static_cast<uint32_t>(list.size());
                r.shadowed = lit ? 0 : 1;
                r.x = x;
                r.y = y;
                r.scale = h * kind.sway;
                r.height = h;
                r.top[0] = q.corners[2].position;
                r.top[1] = q.corners[3].position;
                const Vec3 shift = clutterSwayShift(*wind, r.scale, h, x, y);
                q.corners[2].position = r.top[0] + shift;
                q.corners[3].position = r.top[1] + shift;
                kept->quads.push_back(r);
            }
            list.push_back(q);
        }
    }
}
