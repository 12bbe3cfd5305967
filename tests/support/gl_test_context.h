// One hidden SDL window with an OpenGL compatibility context for every test (or
// benchmark) of one program that needs real drawing; run under Xvfb with Mesa's
// software renderer when headless. Without a display the context is simply
// missing, so that such tests can skip (REQUIRE_GL_CONTEXT()).
//
// Also here: a fresh window and context of one's own (GlWindow, for measuring
// what making one costs), the interface's 2D drawing set-up over the shared
// window, and pixel read-back from its back buffer.
#pragma once

#include <GL/glew.h>
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/render/graphics_caps.h"
#include "engine/render/render_state.h"

namespace gltest {

constexpr int kDefaultWidth = 1024;
constexpr int kDefaultHeight = 768;

// A hidden window with its own compatibility context (24-bit colour with alpha,
// 24-bit depth, double-buffered), current once open, with GLEW's entry points
// loaded.
struct GlWindow {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    int width = 0, height = 0;

    // False, with nothing left open, without a display or when any step fails.
    bool open(int w, int h, const char* title = "brov gl test") {
        close();
        if (!std::getenv("DISPLAY")) return false;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
        window = SDL_CreateWindow(title, 0, 0, w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window) context = SDL_GL_CreateContext(window);
        if (!context || SDL_GL_MakeCurrent(window, context) != 0) {
            close();
            return false;
        }
        glewExperimental = GL_TRUE;
        if (glewInit() != GLEW_OK) {
            close();
            return false;
        }
        width = w;
        height = h;
        return true;
    }
    void close() {
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        context = nullptr;
        window = nullptr;
        width = height = 0;
    }
    // Other code of the same program (a game view, a second window) may have
    // made its own context current meanwhile.
    bool makeCurrent() const { return context && SDL_GL_MakeCurrent(window, context) == 0; }
};

// The program's shared window, made on the first call at that call's size
// (later sizes are ignored) and made current on every call. Its context is
// null without a display.
inline GlWindow& glTestContext(int width = kDefaultWidth, int height = kDefaultHeight) {
    static GlWindow shared;
    static bool tried = false;
    if (!tried) {
        tried = true;
        shared.open(width, height);
    }
    shared.makeCurrent();
    return shared;
}

inline bool glContextAvailable() { return glTestContext().context != nullptr; }

// The shared context, current, with the process-wide graphics capabilities
// probed from it once: the drawing code chooses its texture paths from them.
inline bool ensureContext() {
    static bool probed = false;
    GlWindow& gl = glTestContext();
    if (!gl.context) return false;
    if (!probed) {
        probed = true;
        probeGraphicsCaps(graphicsCaps);
    }
    return gl.makeCurrent();
}

// The interface's 2D drawing mode over the whole shared window (one unit per
// pixel, origin at the lower left), cleared to the colour.
inline void begin2D(float r = 0.0f, float g = 0.0f, float b = 0.0f) {
    ensureContext();
    const GlWindow& gl = glTestContext();
    glViewport(0, 0, gl.width, gl.height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, gl.width, 0, gl.height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.375f, 0.375f, 0.0f);
    glColor4f(1, 1, 1, 1);
    glDisable(GL_TEXTURE_2D);
    glStateCache.texture2DOn = 0;
    glDisable(GL_DEPTH_TEST);
    glStateCache.depthTestOn = 0;
    glDisable(GL_ALPHA_TEST);
    glStateCache.alphaTestOn = 0;
    glAlphaFunc(GL_GREATER, 0.0f);
    glDisable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glStateCache.currentViewport[0] = 0;
    glStateCache.currentViewport[1] = 0;
    glStateCache.currentViewport[2] = gl.width;
    glStateCache.currentViewport[3] = gl.height;
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Reads a rectangle of the back buffer (window coordinates, origin lower left)
// as 0xRRGGBB values, row by row from the bottom.
inline std::vector<uint32_t> readRgb(int x, int y, int w, int h) {
    std::vector<uint32_t> px(size_t(w) * size_t(h), 0);
    if (px.empty()) return px;
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(x, y, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, px.data());
    for (uint32_t& p : px) p &= 0xFFFFFFu;
    return px;
}

// Red, green and blue of one back-buffer pixel as 0xRRGGBB.
inline uint32_t rgbAt(int x, int y) { return readRgb(x, y, 1, 1)[0]; }

// Whether any pixel of the rectangle has the colour (0xRRGGBB).
inline bool anyPixel(int x, int y, int w, int h, uint32_t rgb) {
    for (uint32_t p : readRgb(x, y, w, h))
        if (p == rgb) return true;
    return false;
}

// Starts a frame of a 3D drawing test: the whole window as the viewport (and in the state
// cache), cleared to black, no lighting or culling, depth tested and written, alpha and blend
// functions as the game's drawing expects them.
inline void beginSceneFrame(int width, int height) {
    glViewport(0, 0, width, height);
    glStateCache.currentViewport[2] = width;
    glStateCache.currentViewport[3] = height;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glStateCache.depthWriteOn = 1;
    glAlphaFunc(GL_GREATER, 0.0f);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// A flat untextured square of ground at z = 0, reaching `half` metres from the origin
// each way, in one colour; texturing is back on afterwards.
inline void drawGroundQuad(float half, unsigned char r, unsigned char g, unsigned char b) {
    setTexture2D(false);
    glColor3ub(r, g, b);
    glBegin(GL_QUADS);
    glVertex3f(-half, -half, 0);
    glVertex3f(half, -half, 0);
    glVertex3f(half, half, 0);
    glVertex3f(-half, half, 0);
    glEnd();
    glColor3f(1, 1, 1);
    setTexture2D(true);
}

}  // namespace gltest

#define REQUIRE_GL_CONTEXT() \
    if (!gltest::ensureContext()) GTEST_SKIP() << "no display for an OpenGL context"
