// The battle camera's near and far distances, its pitch within limits, the zoom,
// the camera shake events, the explosions' debris and the replay seeks.
#include <algorithm>
#include <cmath>

#include "battle/battle.h"
#include "battle/phase_table.h"
#include "core/math/quaternion.h"
#include "core/time/clock.h"
#include "engine/effects/sprite.h"
#include "engine/world/camera.h"
#include "engine/world/view_state.h"
#include "journal/battle_environment.h"
#include "map/obstacles/map_trees.h"
#include "map/terrain/terrain_types.h"
#include "structures/bridge.h"
#include "structures/building.h"

namespace {

// Fits the current camera's near and far distances to the ground and objects around it, and
// handles the events that move or shake that camera. updateCameraDistances starts from a generous
// near distance and each later step can only lower it; the result is kept in fittedCamera, so an
// unchanged camera is fitted again only when its period runs out. Pitch and zoom change the
// camera, which the next fit notices by comparison. Shake events are posted for the journal first,
// then filtered by option and side. Replay seeks move the battle and its clock together.
constexpr float kNearCeiling = 1900.0f;
constexpr float kDegrees = 57.29578f;
constexpr float kRadiansPerDegree = 0.017453292f;

// The camera state the distances were last fitted for.
struct FittedCameraState {
    // A position no camera is expected to hold, so the first comparison fails and the first call
    // fits.
    Vec3 position{1e7f, 1e7f, 1e7f}, forward, up;
    float fovY = 0, fovX = 0, nearDistance = 0, farDistance = 0;
    bool perspective = true;
    // Compares values exactly, not which camera it is: the slightest move, or a near or far
    // distance written elsewhere, forces a new fit.
    bool same(const Camera& c) const {
        return c.position == position && c.forward == forward && c.up == up && c.fovY == fovY && c.fovX == fovX &&
               c.nearDistance == nearDistance && c.farDistance == farDistance && c.isPerspective() == perspective;
    }
    void store(const Camera& c) {
        position = c.position;
        forward = c.forward;
        up = c.up;
        fovY = c.fovY;
        fovX = c.fovX;
        nearDistance = c.nearDistance;
        farDistance = c.farDistance;
        perspective = c.isPerspective();
    }
};
FittedCameraState fittedCamera;

// Three planes 1.2 m outside the view's bottom and sides: a point counts as in
// view when it is in front of all three.
struct NearViewPlanes {
    // Unit normals pointing into the view; normal.dot(p) + d is the signed distance from the
    // plane, negative outside.
    Vec3 normals[3];
    float d[3];
    bool holds(const Vec3& p) const {
        for (int i = 0; i < 3; ++i)
            if (normals[i].dot(p) + d[i] < 0.0f) return false;
        return true;
    }
};

// There is no top plane, so points above the picture still count as in view. Zero-length vectors
// are left as they are rather than divided by zero.
NearViewPlanes nearViewPlanes(const Camera& c) {
    NearViewPlanes planes;
    Vec3 f = c.forward;
    const float fl = f.length();
    if (fl > 0.0f) f = f * (1.0f / fl);
    Vec3 bottom = f;
    // Turned by 90 degrees less half the field of view, forward becomes perpendicular to the
    // lowest view ray: with fovY 40 the ray lies 20 degrees below forward and the normal 70 above
    // it.
    bottom.rotateElevation((90.0f - c.fovY * 0.5f) * kRadiansPerDegree);
    Vec3 up = c.up;
    const float ul = up.length();
    if (ul > 0.0f) up = up * (1.0f / ul);
    const float sides[2] = {(c.fovX * 0.5f - 90.0f) * kRadiansPerDegree, (90.0f - c.fovX * 0.5f) * kRadiansPerDegree};
    Vec3 normals[3] = {bottom, f, f};
    for (int i = 0; i < 2; ++i) normals[i + 1] = f.rotatedBy(Quaternion::fromAxisAngle(up, sides[i]));
    for (int i = 0; i < 3; ++i) {
        planes.normals[i] = normals[i];
        // Each plane passes 1.2 m behind the camera along its normal, so the camera itself scores
        // +1.2 and a point up to 1.2 m outside the edge still passes.
        const Vec3 through = c.position - normals[i] * 1.2f;
        planes.d[i] = -normals[i].dot(through);
    }
    return planes;
}

// The near-distance candidate of a list of sample points: the nearest in view,
// weighted toward the view's edge; 1e20 when none is in view.
float weightedNearestSq(const Camera& c, const NearViewPlanes& planes, const std::vector<Vec3>& points) {
    float best = 1e20f;
    for (const Vec3& p : points) {
        const Vec3 d = p - c.position;
        const float dsq = d.dot(d);
        // The angle weight is at least 1, so a point whose plain squared distance already reaches
        // best cannot improve it; the cheap test spares the plane and angle work.
        if (dsq >= best || !planes.holds(p)) continue;
        // The weight applies to the square: a point 10 m away and 45 degrees off gives 100 x
        // 1.25^4 = 244, as if it stood 15.6 m away.
        best = std::min(best, dsq * nearAngleWeight(c.forward.angleTo(d)));
    }
    return best;
}

// A monotonic clock, separate from the game time that the replay seeks set.
uint32_t wallClockMs() { return monotonicMs(); }

}  // namespace

void Battle::updateCameraDistances() {
    Camera* cam = currentCamera();
    if (!cam || !map) return;
    Camera& c = *cam;
    const uint32_t now = wallClockMs();
    // The signed difference survives the counter's wrap: with due at 5 and now at 0xFFFFFFF0 it is
    // -21, not yet due. A period of 0 leaves only camera changes to trigger a fit.
    const bool due = view.nearPlanePeriodMs != 0 && static_cast<int32_t>(now - view.nearPlaneDueMs) >= 0;
    if (fittedCamera.same(c) && !due) return;
    if (due) view.nearPlaneDueMs = now + view.nearPlanePeriodMs;

    // The ground under the camera (water counts 1.5 m higher) and 2 m around it.
    auto groundAt = [&](float x, float y) { return map->heightAt(x, y); };
    float g = groundAt(c.position.x, c.position.y);
    const int32_t tx = BattleMap::roundToTile(c.position.x), ty = BattleMap::roundToTile(c.position.y);
    if (map->tileInside(tx, ty) && map->terrainAt(tx, ty) == kTerrainWater) g += 1.5f;
    g = std::max({g, groundAt(c.position.x + 2, c.position.y), groundAt(c.position.x - 2, c.position.y),
                  groundAt(c.position.x, c.position.y + 2), groundAt(c.position.x, c.position.y - 2)});
    // Depends on z itself, not on the height above ground: z = 1000 gives 5000 m, z = 5000 gives
    // 6000 m.
    const float far = farDistanceForHeight(c.position.z);
    if (c.farDistance != far) {
        c.farDistance = far;
        c.frustumValid = 0;
    }
    const float h = c.position.z - g;
    const float elevation = c.forward.elevation();
    // With shadows switched off this short distance stands and the object tests are skipped; the
    // ground tests and caps below may still lower it.
    float n = 2.5f;
    if (battleEnv().shadowsSwitch()) {
        n = c.isPerspective() ? nearDistanceFromGround(elevation, c.fovY, h, kNearCeiling) : 0.5f * h;
        // Soldiers, then vehicles, buildings, smoke, trees and bridges, each
        // only while n is above its floor.
        [&] {
            const bool sharpShadows = viewState.shadowMap != nullptr;
            const NearViewPlanes planes = nearViewPlanes(c);
            std::vector<Vec3> points;
            // Takes a squared distance; 1e20 means nothing was found and n stays. With 2.5
            // subtracted and a floor of 3, a soldier at 10 m allows 7.5, while one at 4 m gives
            // 1.5, raised to 3.
            auto lowerBy = [&](float bestSq, float subtracted, float floor) {
                if (bestSq >= 1e20f) return;
                n = std::min(n, std::max(std::sqrt(bestSq) - subtracted, floor));
            };
            const float soldierFloor = sharpShadows ? 2.5f : 3.0f, vehicleFloor = sharpShadows ? 2.7f : 3.0f;
            for (int32_t kind = 0; kind < 2; ++kind) {
                const float floor = kind == 0 ? soldierFloor : vehicleFloor;
                // Returns leave only this lambda, ending all remaining object tests; the ground
                // tests after it still run.
                if (n <= floor) return;
                points.clear();
                if (battleForceDrawHooks.nearSamplePoints) battleForceDrawHooks.nearSamplePoints(*this, kind, points);
                lowerBy(weightedNearestSq(c, planes, points), kind == 0 ? 2.5f : 9.0f, floor);
            }
            if (n <= 4.0f) return;
            {
                float best = 1e20f;
                for (const Building* b : buildings) {
                    float minX, minY, maxX, maxY;
                    b->footprintBounds(minX, minY, maxX, maxY);
                    // Clamping the camera's position to the footprint, and below to the building's
                    // height, gives the nearest point of its box. No view plane is tested, so
                    // buildings behind the camera count too.
                    const float cx = std::clamp(c.position.x, minX, maxX), cy = std::clamp(c.position.y, minY, maxY);
                    const float top = b->storeyHeight * float(b->storeyCount());
                    const float dx = cx - c.position.x, dy = cy - c.position.y;
                    // A perspective camera's n is at most 1900 here, so a building beyond 1930 m,
                    // even less the 3 m subtracted, could not lower it.
                    if (dx * dx + dy * dy > (kNearCeiling + 30.0f) * (kNearCeiling + 30.0f)) continue;
                    const float cz = std::clamp(c.position.z, b->baseHeight(), b->baseHeight() + top);
                    const float dz = cz - c.position.z;
                    float v = dx * dx + dy * dy + dz * dz;
                    const float t = h - top;
                    if (t > 0.0f) v += t;
                    best = std::min(best, v);
                }
                lowerBy(best, 3.0f, 4.0f);
            }
            {
                const float smokeFloor = sharpShadows ? 5.0f : 6.0f;
                if (n <= smokeFloor) return;
                float best = 1e20f;
                for (const PuffSprite* puff : obscurants) {
                    const Vec3 d = puff->position - c.position;
                    // A puff is treated as reaching 4 m from its centre; inside that the distance
                    // is 0 and the floor decides.
                    const float e = std::max(d.length() - 4.0f, 0.0f);
                    const float esq = e * e;
                    if (esq >= best || !planes.holds(puff->position)) continue;
                    best = std::min(best, esq * nearAngleWeight(c.forward.angleTo(d)));
                }
                lowerBy(best, 0.0f, smokeFloor);
            }
            if (n <= 6.0f) return;
            points.clear();
            for (const auto& tree : map->trees) {
                // Two samples per tree, low and at 2 m, so that either can be the one in view.
                points.push_back(tree->position + Vec3(0, 0, 0.5f));
                points.push_back(tree->position + Vec3(0, 0, 2.0f));
            }
            lowerBy(weightedNearestSq(c, planes, points), 5.0f, 6.0f);
            for (const Bridge* bridge : bridges)
                n = std::min(n, std::max(3.0f, (bridge->position - c.position).length() - bridge->bounds.radius));
        }();
    }
    // The ground close in front of a low camera.
    if (c.isPerspective() && h < 40.0f) {
        float theta = std::atan2(c.forward.y, c.forward.x);
        if (c.forward.x == 0.0f && c.forward.y == 0.0f) theta = 0.0f;
        if (theta < 0.0f) theta += 6.2831855f;
        const float alpha = c.fovX * 0.5f * kRadiansPerDegree;
        // Dividing by the cosine puts the wedge's far edge at n along the heading: n = 40 with
        // fovX 60 gives corners 46.2 m away. The scan is held to 60 m ahead to bound its cost.
        const float r = std::min(n, 60.0f) / std::cos(alpha);
        const float ax = c.position.x + r * std::cos(theta + alpha), ay = c.position.y + r * std::sin(theta + alpha);
        const float bx = c.position.x + r * std::cos(theta - alpha), by = c.position.y + r * std::sin(theta - alpha);
        // The whole-metre box around the camera and both corners, with at least 1 m on each side
        // of the camera.
        const int32_t x0 = int32_t(std::min({ax, bx, c.position.x - 1.0f}));
        const int32_t x1 = int32_t(std::max({ax, bx, c.position.x + 1.0f}) + 0.99f);
        const int32_t y0 = int32_t(std::min({ay, by, c.position.y - 1.0f}));
        const int32_t y1 = int32_t(std::max({ay, by, c.position.y + 1.0f}) + 0.99f);
        // The view's lower edge less a margin of 10 degrees: at elevation -10 with fovY 30, ground
        // lower than -35 degrees is passed over.
        const float low = elevation - (c.fovY * 0.5f + 10.0f) * kRadiansPerDegree;
        for (int32_t x = x0; x <= x1; ++x)
            for (int32_t y = y0; y <= y1; ++y) {
                const float dx = float(x) - c.position.x, dy = float(y) - c.position.y;
                const float d = std::sqrt(dx * dx + dy * dy);
                if (d <= 0.01f) continue;
                const float z = map->heightAt(float(x), float(y));
                if (std::atan2(z - c.position.z, d) <= low) continue;
                float off = theta - std::atan2(dy, dx);
                // Theta runs from 0 to 2 pi but atan2 from -pi to pi. The remainder brings a
                // heading of 350 degrees and a point at -5 from 355 apart to -5.
                off = std::remainder(off, 6.2831855f);
                if (std::fabs(off) > alpha) continue;
                const float v = std::sqrt(d * d + (z - c.position.z) * (z - c.position.z)) * std::cos(off);
                // Keeps a tenth in hand without going under 0.5 m, unless n was already lower: v =
                // 2 gives 1.8, v = 0.3 gives 0.5.
                if (v < n) n = std::max(0.9f * v, std::min(n, 0.5f));
            }
    }
    // Long views: the ground seen along the lowest rays.
    if (n >= 60.0f && c.frustumValid) {
        // The corners are usable only while the frustum is valid; a far distance changed above has
        // just cleared it, and this step is then skipped.
        const Vec3& a = c.corners[Camera::NearBottomLeft];
        const Vec3& b = c.corners[Camera::NearBottomRight];
        for (float t : {0.0f, 0.5f, 1.0f}) {
            Vec3 dir = a + (b - a) * t - c.position;
            const float l = dir.length();
            if (l <= 0.0f) continue;
            dir = dir * (49999.0f / l);
            Vec3 hit;
            if (map->intersectSegment(Line(c.position, dir), hit, false))
                n = std::min(n, 0.75f * (hit - c.position).length());
        }
    }
    n = std::min(n, nearDistancePitchCap(elevation * kDegrees));
    if (view.weather.rainLevel > 0 || view.weather.snowLevel >= 1) n = std::min(n, 200.0f);
    // The frustum is invalidated only on a real change, so a standing camera keeps its own.
    if (c.nearDistance != n) {
        c.nearDistance = n;
        c.frustumValid = 0;
    }
    // Stored after both distances are written; otherwise this fit's own changes would look like a
    // camera move on the next call.
    fittedCamera.store(c);
}

void Battle::pitchCamera(float delta) {
    Camera* c = currentCamera();
    if (!c) return;
    const float h = map ? c->position.z - map->heightAt(c->position.x, c->position.y) : c->position.z;
    // The lower limit depends on the height above ground, so it is worked out anew for each pitch.
    // The up vector is reset afterwards, to suit the new forward.
    c->pitchBy(delta, lowestCameraElevation(h), kHighestCameraElevation);
    c->resetUp();
    if (c->forward.elevation() > 0.0f) {
        view.elevationReadout.set(1500, wallClockMs());
        // Starting one read-out ends the other, so the two never show together; setCameraZoom does
        // the reverse.
        view.zoomReadout.end();
    }
}

float Battle::cameraElevationDegrees() const {
    const Camera* c = currentCamera();
    return c ? c->forward.elevation() * kDegrees : 0.0f;
}

void Battle::setCameraZoom(float fromZoom, float toZoom) {
    Camera* c = currentCamera();
    if (!c || toZoom <= 0.0f) return;
    // Zooming from 1 to 2 asks for half the angle, 30 degrees becoming 15.
    c->setFovY(c->fovY * fromZoom / toZoom);
    view.zoomReadout.set(2000, wallClockMs());
    view.elevationReadout.end();
}

// ---- Shake ----

void Battle::addCameraShake(CameraShake& shake, const Vec3& point, const WorldObject* entity, float intensity) {
    const double wide = intensity;
    if (wide < 0.0001) return;
    bool seen0 = true, seen1 = true;
    // Without an entity or a host answer, the event counts as seen by both sides.
    if (entity && battleViewHost.spottedByOpponentsOf) {
        seen0 = battleViewHost.spottedByOpponentsOf(entity, 0);
        seen1 = battleViewHost.spottedByOpponentsOf(entity, 1);
    }
    const BattleEnvironment& env = battleEnv();
    // Posted before the player's own shake option and side are looked at, so the record does not
    // depend on them. In play mode 4, intensities up to 0.04 are not posted.
    if (wide > 0.04 || env.playMode() != 4) postShakeRecord(point, seen0, seen1, intensity);
    const int32_t setting = battleViewHost.cameraShakeSetting ? battleViewHost.cameraShakeSetting() : 2;
    if (setting == 0) return;
    const uint32_t local = env.localSide();
    // A local side other than 0 or 1 feels no shake.
    if (!((local == 0 && seen0) || (local == 1 && seen1))) return;
    const Camera* c = currentCamera();
    if (!c) return;
    const Vec3 d = point - c->position;
    const float s = shakeAmountAt(intensity, std::sqrt(double(d.dot(d))), setting);
    // The strongest event wins; simultaneous shakes do not add up.
    if (s > shake.intensity) shake.intensity = s;
}

void Battle::addFiringShake(CameraShake& shake, const Vec3& point, const WorldObject* firer, float mass,
                            float speed) {
    addCameraShake(shake, point, firer, firingShakeIntensity(mass, speed));
}

void Battle::addVehicleMotionShake(CameraShake& shake, const Vec3& point, const WorldObject* vehicle, float factor,
                                   float speed) {
    addCameraShake(shake, point, vehicle, vehicleMotionShakeIntensity(factor, speed));
}

void Battle::postShakeRecord(const Vec3& point, bool seenBySide0, bool seenBySide1, float intensity) {
    // The journal's shake record comes with the journal's record set; until
    // then a replay does not shake.
    if (battleViewHost.postShakeRecord) battleViewHost.postShakeRecord(point, seenBySide0, seenBySide1, intensity);
}

// ---- Debris and replay ----

void Battle::spawnDebrisBurst(int32_t kind, const Vec3& at, float size) {
    // The burst is given the ambient light that prepareView last took from the sky.
    auto burst = std::make_unique<DebrisBurst>(kind, at, size, view.weather.ambientLight);
    view.explosionEffects.push_back(std::move(burst));
}

void Battle::replayFromTurnStart() {
    // Outside a phase of replay kind 1 the call does nothing.
    if (phaseRow().replayKind != 1) return;
    replayTo(turnStart);
    battleEnv().setGameTime(turnStart);
}

void Battle::seekReplayBy(int32_t deltaMs) {
    if (phaseRow().replayKind != 1) return;
    // Signed 64-bit arithmetic lets a seek pass below zero before clamping: 3000 - 5000 = -2000
    // becomes turnStart instead of wrapping to a huge time.
    const int64_t now = battleEnv().gameTime();
    // std::clamp needs its upper bound no lower than its lower one; when turnEnd lies before
    // turnStart, the seek lands on turnStart.
    const int64_t to = std::clamp<int64_t>(now + deltaMs, turnStart, std::max(turnStart, turnEnd));
    replayTo(uint32_t(to));
    battleEnv().setGameTime(uint32_t(to));
}
