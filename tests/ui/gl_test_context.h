// A hidden SDL window with an OpenGL compatibility context, shared by every
// test of one program that needs real drawing (run under Xvfb with Mesa's
// software renderer). glContextAvailable() answers false when no display
// exists, so that such tests can skip.
#pragma once

#include <GL/glew.h>
#include <SDL2/SDL.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace gltest {

struct GlTestContext {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    int width = 0, height = 0;
};

// Creates the context once, at the given size (the first call's size wins).
inline GlTestContext& glTestContext(int width = 1024, int height = 768) {
    static GlTestContext ctx;
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (std::getenv("DISPLAY") && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
            SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
            SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
            SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
            SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
            SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
            ctx.window = SDL_CreateWindow("brov gl test", 0, 0, width, height,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
            if (ctx.window) ctx.context = SDL_GL_CreateContext(ctx.window);
            if (ctx.context) {
                SDL_GL_MakeCurrent(ctx.window, ctx.context);
                glewExperimental = GL_TRUE;
                glewInit();
                ctx.width = width;
                ctx.height = height;
            }
        }
    }
    if (ctx.context) SDL_GL_MakeCurrent(ctx.window, ctx.context);
    return ctx;
}

inline bool glContextAvailable() { return glTestContext().context != nullptr; }

// Reads one pixel of the back buffer (window coordinates, origin lower left)
// as 0xRRGGBB.
inline uint32_t readPixel(int x, int y) {
    unsigned char rgba[4] = {0, 0, 0, 0};
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | uint32_t(rgba[2]);
}

// Whether any pixel of the rectangle has the colour (0xRRGGBB).
inline bool anyPixel(int x, int y, int w, int h, uint32_t rgb) {
    std::vector<unsigned char> px(size_t(w) * size_t(h) * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    for (size_t i = 0; i < px.size(); i += 4)
        if ((uint32_t(px[i]) << 16 | uint32_t(px[i + 1]) << 8 | uint32_t(px[i + 2])) == rgb) return true;
    return false;
}

}  // namespace gltest
