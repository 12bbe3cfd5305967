// The fires' lights at night: the battle's fires, its burning vehicles, the
// burning rounds in flight and the lights offered by rocket flames are scored against the camera, and the
// brightest take the fixed-function lights left after the sun and the fill
// light, as warm point lights that fall off with distance.
#include <algorithm>
#include <cmath>

#include "battle/view/battle_view_contacts.h"

#include "battle/battle.h"
#include "battle/battle_effects.h"
#include "battle/view/battle_view_culling.h"
#include "core/math/random.h"
#include "core/time/clock.h"
#include "engine/effects/particles.h"
#include "engine/render/light_state.h"
#include "engine/world/camera.h"
#include "engine/world/view_state.h"
#include "vehicles/types/vehicle_type.h"
#include "vehicles/vehicle.h"

namespace {

// Light 0 is the sun or moon, light 1 the fill light.
constexpr int32_t kSkyLights = 2;
// A fire's light by the height its flame has grown to: a 3 m fire lights as
// a burning vehicle does at a fifth of its strength.
constexpr float kFireLightPerMetre = 4.0f;
constexpr float kLeastFireLight = 0.001f;
constexpr float kFlickerRange = 140.0f;
// A burning round in flight lights as a small fire.
constexpr float kBurningRoundLight = 5.0f;

// The lights offered since the last collection (one battle is drawn at a time).
std::vector<NightLightCandidate>& offeredLights() {
    static std::vector<NightLightCandidate> list;
    return list;
}

float fireLightIntensity(const FireSprite& fire) {
    return fire.isActive() ? kFireLightPerMetre * 2.0f * std::max(fire.halfHeight, 0.0f) : 0.0f;
}

}  // namespace

float nightFactor(float ambientLightFactor) {
    if (ambientLightFactor <= 0.2f) return 1.0f;
    return std::max(0.0f, (ambientLightFactor - 1.0f) / -0.8f);
}

float burningVehicleLightIntensity(float burning, float night, float distance, float pulse, float flicker) {
    float intensity = (0.5f * burning + 0.5f) * night * 60.0f;
    if (distance < kFlickerRange) intensity *= 0.44f * (1.0f + 0.28f * pulse - 0.14f) + 0.56f * flicker;
    return intensity;
}

void nightLightColour(float intensity, float rgb[3]) {
    const float c = std::min(1.0f, 0.17f * intensity);
    rgb[0] = c;
    rgb[1] = c * 220.0f / 255.0f;
    rgb[2] = c * 163.0f / 255.0f;
}

void keepBestNightLights(std::vector<NightLightCandidate>& candidates, int32_t free) {
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const NightLightCandidate& a, const NightLightCandidate& b) { return a.score > b.score; });
    if (int32_t(candidates.size()) > std::max(free, 0)) candidates.resize(size_t(std::max(free, 0)));
}

bool scoreLightCandidate(NightLightCandidate& candidate, const Camera& camera) {
    // The light reaches 200 m for every unit of intensity: it counts while that
    // ball touches the view.
    if (classifySphereInView(Sphere(candidate.position, 200.0f * candidate.intensity), camera) == 0) return false;
    candidate.score = nightLightScore(candidate.intensity, (candidate.position - camera.position).length());
    return true;
}

std::vector<Vec3>& fireLitProjectiles() {
    static std::vector<Vec3> list;
    return list;
}

bool addPointLight(const Battle& battle, const Vec3& position, float intensity) {
    const Camera* camera = battle.currentCamera();
    if (!camera) return false;
    NightLightCandidate c{position, intensity, 0.0f};
    if (!scoreLightCandidate(c, *camera)) return false;
    offeredLights().push_back(c);
    return true;
}

void collectPointLights(Battle& battle) {
    std::vector<NightLightCandidate>& candidates = offeredLights();
    LightState* lights = viewState.lights;
    const Camera* camera = battle.currentCamera();
    const float ambient = battle.view.weather.ambientLight;
    // The fires' lights of the last frame go out before this frame's are lit,
    // so that a fire that went out or left the view leaves no light behind.
    if (lights && lights->count > kSkyLights) {
        if (lights->applied) lights->apply(true, kSkyLights, false);
        else lights->count = kSkyLights;
    }
    const int32_t active = lights ? std::min(lights->count, kSkyLights) : 0;
    const int32_t free = std::min(kLightTableSize, lightLimit()) - active;
    if (!lights || !camera || free <= 0 || ambient >= 1.0f) {
        candidates.clear();
        return;
    }
    const float night = nightFactor(ambient);
    auto offer = [&](const Vec3& at, float intensity) {
        NightLightCandidate c{at, intensity, 0.0f};
        if (scoreLightCandidate(c, *camera)) candidates.push_back(c);
    };
    if (battle.effects)
        for (const auto& fire : battle.effects->fires) {
            const float intensity = fire ? fireLightIntensity(*fire) : 0.0f;
            if (intensity * night > kLeastFireLight) offer(fire->position, intensity);
        }
    for (Vehicle* v : battle.primaryVehicles) {
        float burning = 0.0f;
        if (!v || !v->isBurning(&burning)) continue;
        const Vec3 at = v->WorldObject::position + Vec3(0.0f, 0.0f, (v->type ? v->type->height : 0.0f) + 0.5f);
        const float d = (at - camera->position).length();
        // The flicker is the picture's alone: the battle's generators stay untouched.
        const float flicker = d < kFlickerRange ? randomFactor(0.14f * (d - kFlickerRange) / -kFlickerRange) : 1.0f;
        offer(at, burningVehicleLightIntensity(burning, night, d, clockPulse(2500, 1.0f), flicker));
    }
    // The burning rounds the last frame drew.
    for (const Vec3& at : fireLitProjectiles()) offer(at, night * kBurningRoundLight);
    keepBestNightLights(candidates, free);
    for (size_t k = 0; k < candidates.size(); ++k) {
        const int32_t index = active + int32_t(k);
        float rgb[3];
        nightLightColour(candidates[k].intensity, rgb);
        lights->setAttenuation(index, 0.02f, 0.0008f);
        lights->setColour(index, rgb);
        const Vec3& p = candidates[k].position;
        lights->setPosition(index, false, p.x, p.y, p.z);
    }
    if (!candidates.empty()) lights->apply(true, active + int32_t(candidates.size()), true);
    candidates.clear();
}
