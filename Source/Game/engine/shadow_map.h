#pragma once
// The part of the shadow-map renderer that other drawing code reads: whether
// it is in use, the render mode of the pass being drawn, its light camera and
// the additive lighting pass.
#include <cstdint>

#include "engine/camera.h"
#include "engine/view_state.h"

// What the shadow mapper is doing in the frame.
enum class ShadowMapState : uint8_t { Idle = 0, DepthPass = 1, Ready = 2 };

class ShadowMap {
public:
    ShadowMap() { lightCamera.setFov(30.0f); }

    uint8_t active = 0;  // the shadow mapper is in use
    ShadowMapState state = ShadowMapState::Idle;
    RenderMode renderMode = RenderMode::Normal;
    uint8_t additivePassActive = 0;  // drawing leaves alpha test and blending on
    PerspectiveCamera lightCamera;
    uint8_t lightCameraEnabled = 0;

    // Texture unit 1 on, unit 0 selected, alpha test and additive blending
    // (one, one) on, fog off; the end undoes it.
    void beginAdditivePass();
    void endAdditivePass();

private:
    uint8_t fogWasOn = 0;
};
