#pragma once
// A full-screen blur of the battle view: the whole 3D scene is drawn into an
// off-screen framebuffer of the view's size, then drawn to the window as one
// textured quad through the blur program. Without framebuffer objects, the
// shader extensions or a usable texture target the program stays 0; then the
// capture and draw calls do nothing and the scene goes straight to the window.
//
// The game screen calls beginCapture before the scene and draw after it; the
// scene passes leave the capture for the shadow map's depth pass (endCapture)
// and come back to it (resumeCapture).

#include <cstdint>
#include <memory>
#include <string>

#include "engine/effects/shader_effect.h"

class BlurTarget : public ShaderEffect {
public:
    // The view's rectangle in window pixels, taken once.
    BlurTarget(int32_t x, int32_t y, int32_t width, int32_t height);
    ~BlurTarget() override;
    void init(const std::string& vertexFile, const std::string& fragmentFile) override;
    // The captured scene to the window through the blur program.
    void draw() override;

    void beginCapture();
    void endCapture();
    void resumeCapture();
    // Off (the program handle is parked) when on; on again when off.
    void toggle();

    uint32_t framebuffer = 0;
    uint32_t depthRenderbuffer = 0;
    uint32_t colourTexture = 0;
    int32_t sceneLocation = -1;
    uint32_t textureTarget = 0;  // GL_TEXTURE_2D or GL_TEXTURE_RECTANGLE_ARB
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t bufferWidth = 0, bufferHeight = 0;
    int32_t widthLocation = -1, heightLocation = -1;
    uint32_t quadList = 0;
    uint32_t parkedProgram = 0;

private:
    void releaseTargets();
    void setViewport(int32_t vx, int32_t vy, int32_t vw, int32_t vh);
};

// The line printed for a framebuffer status other than complete, naming the
// fragment source (empty for complete).
std::string framebufferStatusMessage(uint32_t status, const std::string& fragmentFile);

// The marker the blur sources put before the lines that serve a rectangle
// texture; deleted from both sources when the target is one.
extern const char* const kRectangleMarker;

// The process-wide blur target; null until first switched on.
extern std::unique_ptr<BlurTarget> blurTarget;
// The option switch: makes the blur target over the view's rectangle on first
// use; later calls switch it off and on again.
void toggleBlurTarget(int32_t x, int32_t y, int32_t width, int32_t height);
