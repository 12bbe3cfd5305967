// The battle's part in drawing its view: the first frame's set-up of the sky
// and the shadows, and what every frame renews before the scene is drawn.
#include <algorithm>
#include <cmath>

#include "battle/battle.h"
#include "engine/world/camera.h"
#include "engine/world/view_state.h"
#include "journal/battle_environment.h"
#include "map/sky/sky_box.h"
#include "ui/widget.h"

namespace {

// The detail factor never lets objects shrink below two thirds of their
// reference distances, however wide the view.
constexpr float kLeastDetailFactor = 0.667f;

}  // namespace

void Battle::firstFrameSetup() {
    if (!map || firstFrameDone) return;
    firstFrameDone = 1;
    const BattleEnvironment& env = battleEnv();
    shadowsEnabled = updateSkyLighting(env.brightNightsSwitch(), groundCoverClass >= 1, env.shadowsSwitch()) ? 1 : 0;
    viewState.shadowsOn = shadowsEnabled;
}

void Battle::prepareView() {
    if (!map) return;
    const BattleEnvironment& env = battleEnv();
    // The sky's light moves with the clock: shadows follow it frame by frame.
    if (sky)
        shadowsEnabled =
            updateSkyLighting(env.brightNightsSwitch(), groundCoverClass >= 1, env.shadowsSwitch()) ? 1 : 0;
    // Debris and fog darken with the sky's light.
    if (sky) view.weather.ambientLight = std::clamp(sky->sceneLight, 0.0f, 1.0f);
    // The engine's drawing (the bump-mapping shader) reads the flag from the view state.
    viewState.shadowsOn = shadowsEnabled;
    if (const Camera* camera = currentCamera())
        updateClutterDistanceScale(camera->fovX, gameScreen ? gameScreen->width : env.screenWidth());
}

void Battle::updateClutterDistanceScale(float fovXDegrees, int32_t viewWidth) {
    // The zoom converts camera distances to those of the reference view (30.3
    // pixels per degree); the detail scale lets more or less show.
    const float zoom = fovXDegrees * 1152.0f / (static_cast<float>(std::max(viewWidth, 1)) * 38.0f);
    const float s = detailScale;
    const float factor = s < 0.6f ? zoom * 20.54f * std::exp(-4.0f * s) : zoom * 10.0f * std::exp(-2.8f * s);
    lodParameters[1] = zoom;
    lodParameters[2] = std::max(factor, kLeastDetailFactor);
    clutterDistanceScale = lodParameters[2];
}
