// The OpenGL table of the texture fuzz targets: texture ids are handed out
// without a driver, binding and parameters go nowhere, and the upload goes to
// the target's own checker, which reads every byte it is given.
#pragma once

#include "engine/render/render_state.h"

namespace fuzzsupport {

using TexImage2D = void (*)(unsigned target, int level, int internalFormat, int w, int h, int border,
                            unsigned format, unsigned type, const void* pixels);

inline void installTextureSink(TexImage2D upload) {
    GlCalls t = glDriverCalls;
    t.genTextures = [](int n, unsigned* ids) {
        for (int i = 0; i < n; ++i) ids[i] = 1u + unsigned(i);
    };
    t.bindTexture = [](unsigned, unsigned) {};
    t.texParameteri = [](unsigned, unsigned, int) {};
    t.texParameterf = [](unsigned, unsigned, float) {};
    t.texImage2D = upload;
    glCalls = t;
}

}  // namespace fuzzsupport
