#pragma once
// One OpenGL compatibility context per test program (a small SDL window), with
// the capabilities probed and the 2D window coordinates the interface draws in:
// one unit per pixel, origin at the lower left. Tests read pixels back from the
// back buffer. Without a display the tests that need it skip.

#include <GL/glew.h>
#include <SDL2/SDL.h>

#include <cstdint>
#include <cstdlib>

#include "app/graphics_caps.h"
#include "engine/render_state.h"

namespace gltest {

constexpr int kWidth = 128;
constexpr int kHeight = 96;

struct Context {
    int state = 0;  // 0 untried, 1 ready, 2 unavailable
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
};
inline Context& context() {
    static Context c;
    return c;
}

// Creates the context once and makes it current (other tests of the same
// program may have made their own current meanwhile).
inline bool ensureContext() {
    Context& c = context();
    if (c.state == 1) return SDL_GL_MakeCurrent(c.window, c.context) == 0;
    if (c.state == 2) return false;
    int& state = c.state;
    state = 2;
    if (!std::getenv("DISPLAY")) return false;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_Window* window = SDL_CreateWindow("brov engine test", 0, 0, kWidth, kHeight,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) return false;
    SDL_GLContext glContext = SDL_GL_CreateContext(window);
    if (!glContext) return false;
    c.window = window;
    c.context = glContext;
    SDL_GL_MakeCurrent(window, glContext);
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK) return false;
    probeGraphicsCaps(graphicsCaps);
    state = 1;
    return true;
}

// The interface's 2D drawing mode over the whole test window, cleared to `clear`.
inline void begin2D(float r = 0.0f, float g = 0.0f, float b = 0.0f) {
    ensureContext();
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth, 0, kHeight, -1, 1);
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
    glStateCache.currentViewport[2] = kWidth;
    glStateCache.currentViewport[3] = kHeight;
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Red, green and blue of a window pixel as 0xRRGGBB.
inline uint32_t rgbAt(int x, int y) {
    glFinish();
    uint32_t p = 0;
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(x, y, 1, 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &p);
    return p & 0xFFFFFFu;
}

}  // namespace gltest

#define REQUIRE_GL_CONTEXT() \
    if (!gltest::ensureContext()) GTEST_SKIP() << "no display for an OpenGL context"
