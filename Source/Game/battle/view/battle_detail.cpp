// The adaptive detail of the battle view and the models' choice of a level of
// detail by distance.
#include "battle/view/battle_detail.h"

#include <algorithm>
#include <cmath>

#include "battle/battle.h"
#include "engine/render/shadow_map.h"
#include "engine/world/camera.h"
#include "engine/world/view_state.h"
#include "journal/battle_environment.h"
#include "map/battle_map.h"
#include "map/sky/sky_box.h"
#include "ui/widget.h"

namespace {

// The detail table, one row per rendering setting: the frame rate aimed at,
// the base factor and the ground detail distance.
constexpr DetailScaleRow kDetailRows[8] = {
    {60, 0.45f, 5}, {50, 0.6f, 7}, {45, 0.8f, 9}, {40, 1.0f, 10}, {35, 1.25f, 15}, {30, 1.75f, 20}, {30, 2.5f, 30},
    {25, 3.5f, 60},
};

// A camera this high sees the shadows of a wide area.
constexpr float kHighCamera = 30.0f;
// Nothing of the shadows is narrowed at an eye height below this.
constexpr float kEyeHeight = 1.7f;

const DetailScaleRow& detailRow(uint32_t setting) { return kDetailRows[std::min<uint32_t>(setting, 7)]; }

}  // namespace

float detailBaseFactor(float rowBaseFactor, float areaKm2) {
    if (areaKm2 < 0.75f) return rowBaseFactor;
    return rowBaseFactor * std::max(1.16f * std::exp(-0.2f * areaKm2), 0.65f);
}

float nextDetailScale(float fps, float slowFps, float scale, float targetFps, float baseFactor) {
    const float s = scale;
    const float t = std::max(targetFps, 1.0f);
    const float a = std::sqrt(std::max(fps * baseFactor * s / t, 0.0f));
    const float b = std::sqrt(std::max(slowFps * baseFactor * s / t, 0.0f));
    const float desired = fps >= 0.85f * t ? std::max(s, b) : (s > a ? a : b);
    const float m = std::min(fps, slowFps);
    // A fast machine never loses detail: the scale may only grow.
    const float floor = m > 60.0f ? 1.002f * s : kLeastDetailScale;
    float next = s;
    if (m < t || desired > s) {
        if (desired > 1.9f * s) {
            next = s + (desired - s) * 0.02f;
        } else if (desired < s / 1.2f) {
            // Down by 2% of the gap at 40 frames a second, the whole gap at 10.
            next = s + (desired - s) * (1.0f - 0.98f * std::clamp((fps - 10.0f) / 30.0f, 0.0f, 1.0f));
        }
    }
    return std::min(std::max(next, floor), kGreatestDetailScale);
}

float detailDistanceFor(float rowDistance, float scale) {
    if (scale >= 0.5f) return rowDistance;
    const float k = 2.0f * scale;
    return rowDistance * k * k * k;
}

float terrainDetailToleranceFor(float scale) {
    return scale < 1.0f ? 0.55f * 7.0f * std::exp(-1.946f * scale) : 0.55f * 4.023f * std::exp(-1.392f * scale);
}

float shadowRangeFor(float scale, float cameraHeight, float viewLightAngle, bool plainGraphicsMode) {
    const float s = scale, h = cameraHeight;
    float far = ((-13.239f * s + 208.22f) * s + 25.794f) * 1.3f * (h >= kHighCamera ? 1.9f : 1.0f + 0.03f * h);
    if (plainGraphicsMode) return far;
    float limit = 60.0f;
    // A light nearly across the view stretches the shadows: keep them nearer.
    if (far > 60.0f && viewLightAngle > 70.0f && viewLightAngle <= 110.0f)
        limit = std::fabs(viewLightAngle - 90.0f) / 20.0f * 35.0f + 25.0f;
    const float t = h - kEyeHeight < 8.0f ? (h - kEyeHeight) * 0.125f : 1.0f;
    return (far - limit) * t + limit;
}

int32_t lodIndexFor(uint32_t count, const float* thresholds, float x, bool bump, bool pickingOrShadowPass,
                    bool coarse, uint32_t renderingSetting) {
    uint32_t i = 0;
    while (i < count && !(thresholds[i] >= x)) ++i;
    if (i < count && bump && pickingOrShadowPass) i = (i == 0 && count >= 2) ? 2 : i + 1;
    if (coarse) {
        if (i == 0 && renderingSetting < 2) i = 1;
        if (renderingSetting <= 1) i = std::min(i + 1, count);
    }
    return int32_t(i);
}

void Battle::adaptDetail() {
    BattleEnvironment& env = battleEnv();
    const float fps = env.framesPerSecond(4);
    const float slowFps = env.framesPerSecondOver(10000);
    const DetailScaleRow& row = detailRow(env.renderingSetting());
    lodParameters[0] = fps;
    const float area = map ? float(map->tileRowLength) * float(map->tileRows) * 1e-6f : 0.0f;
    const float base = detailBaseFactor(row.baseFactor, area);
    // Before any frame was timed there is no rate to follow: the scale stays.
    const bool measured = fps > 0.0f && slowFps > 0.0f;
    const float s = measured ? nextDetailScale(fps, slowFps, detailScale, row.targetFps, base) : detailScale;
    detailScale = s;
    env.setDetailDistance(detailDistanceFor(row.detailDistance, s));
    if (map) map->setDetailTolerance(terrainDetailToleranceFor(s));

    const Camera* camera = currentCamera();
    if (camera) updateClutterDistanceScale(camera->fovX, gameScreen ? gameScreen->width : env.screenWidth());

    if (!sceneDirty || !camera || !viewState.shadowMap) return;
    const float ground = map ? map->groundHeightAt(camera->position.x, camera->position.y) : 0.0f;
    const float h = camera->position.z - ground;
    float angle = 0.0f;
    Vec3 light;
    if (sky && sky->lightDirection(light)) {
        const float lengths = camera->forward.length() * light.length();
        if (lengths > 0.0f)
            angle = std::acos(std::clamp(camera->forward.dot(light) / lengths, -1.0f, 1.0f)) * 57.29578f;
    }
    viewState.shadowMap->setExtent(shadowRangeFor(s, h, angle, env.plainGraphicsMode()), 38.0f);
}

int32_t Battle::lodIndexForDistance(uint32_t count, const float* thresholds, const Vec3& point, bool bump,
                                    bool coarse, float* outScaled, float minScale) const {
    const Camera* camera = currentCamera();
    const Vec3 from = camera ? camera->position : Vec3{};
    const float d = (point - from).length() * lodParameters[1];
    const float x = d / std::max(minScale, detailScale);
    const bool coarserPass = viewState.selectionPicking != 0 || currentRenderMode() == RenderMode::ShadowPass;
    if (outScaled) *outScaled = x;
    return lodIndexFor(count, thresholds, x, bump, coarserPass, coarse, coarse ? battleEnv().renderingSetting() : 0);
}
