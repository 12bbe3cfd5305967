// What the engine's drawing code needs from whoever drives the frames. The core
// system implements it and installs itself in `renderHost` for its lifetime;
// without a host (tests, tools) the engine takes a size of 0, no frame being
// drawn, no scene lights, no texture reduction and no multisampling.
#pragma once

#include <cstdint>

class LightState;
class Vec3;

class RenderHost {
public:
    // Rendering size in pixels.
    virtual int32_t renderWidth() const = 0;
    virtual int32_t renderHeight() const = 0;
    // A frame is being drawn.
    virtual bool drawingFrame() const = 0;
    // The light state of the scene; null for none.
    virtual LightState* sceneLights() = 0;
    // Lighting off and no camera applied: what a new viewport starts from.
    virtual void leaveScene() = 0;
    // Number of texture detail levels the texture loader drops.
    virtual int32_t textureReduction() const = 0;
    // Whether 3D views draw with multisampling (where the driver has it).
    virtual bool multisampleEnabled() const = 0;
    // The lens flare: a world point queued as one of this frame's flare
    // samples, the Sun's window position, and the flare pictures loaded (true)
    // or released (false).
    virtual void addLensFlareSource(const Vec3& position) = 0;
    virtual void setSunScreenPosition(int32_t x, int32_t y) = 0;
    virtual void loadLensFlareTextures(bool load) = 0;
    // Frames per second measured over about the last ms milliseconds; 0 when
    // unknown.
    virtual float framesPerSecondOver(uint32_t ms) const {
        (void)ms;
        return 0.0f;
    }

protected:
    ~RenderHost() = default;
};

extern RenderHost* renderHost;

// The frame rate the effects advance their clocks by: the host's over the last
// half second, or 60 when there is none yet (no host, no frames measured), so
// that a clock never steps by an infinite amount.
inline float effectFramesPerSecond() {
    const float fps = renderHost ? renderHost->framesPerSecondOver(500) : 0.0f;
    return fps > 0.0f && fps < 1e6f ? fps : 60.0f;
}
