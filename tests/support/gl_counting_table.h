// A recording table for the render-state helpers' OpenGL calls that only
// counts them: the engine's own CPU time per frame without a driver. The matrix
// calls keep their own stacks (so that the frustum the engine reads back is the
// camera's), the queries and the makers of names answer as a driver would.
#pragma once

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "engine/render/render_state.h"

namespace gltest {

inline uint64_t callCount = 0;

// A recording table's matrix stacks, so that the frustum the engine reads back
// is the camera's own: the modelview, projection and texture stacks.
struct MatrixStacks {
    std::vector<std::array<float, 16>> stacks[3];
    int mode = 0;
    MatrixStacks() {
        for (auto& s : stacks) s.assign(1, identity());
    }
    static std::array<float, 16> identity() {
        std::array<float, 16> m{};
        m[0] = m[5] = m[10] = m[15] = 1.0f;
        return m;
    }
    std::array<float, 16>& top() { return stacks[mode].back(); }
    void multiply(const float* b) {
        const std::array<float, 16> a = top();
        std::array<float, 16>& c = top();
        for (int col = 0; col < 4; ++col)
            for (int row = 0; row < 4; ++row)
                c[col * 4 + row] = a[row] * b[col * 4] + a[4 + row] * b[col * 4 + 1] + a[8 + row] * b[col * 4 + 2] +
                                   a[12 + row] * b[col * 4 + 3];
    }
};
inline MatrixStacks matrices;

// Every entry of the table counts its call and does nothing else ...
template <class R, class... A>
struct Counted {
    static R call(A...) {
        ++callCount;
        return R();
    }
};
template <class R, class... A>
inline void counted(R (*&entry)(A...)) {
    entry = &Counted<R, A...>::call;
}

// ... except the matrix calls, which keep the stacks, and the queries and the
// makers of names, which answer as a driver would.
inline GlCalls countingCalls() {
    GlCalls t{};
    counted(t.enable), counted(t.disable), counted(t.isEnabled), counted(t.enableClientState);
    counted(t.disableClientState), counted(t.lightfv), counted(t.lightf), counted(t.lightModelfv);
    counted(t.depthMask), counted(t.cullFace), counted(t.activeTexture), counted(t.viewport);
    counted(t.shadeModel), counted(t.ortho), counted(t.color4f), counted(t.blendColor), counted(t.blendFunc);
    counted(t.begin), counted(t.end), counted(t.vertex2f), counted(t.vertex2i), counted(t.vertex3f);
    counted(t.texCoord2f), counted(t.recti), counted(t.pointSize), counted(t.fogi), counted(t.fogf);
    counted(t.fogfv), counted(t.hint), counted(t.bindTexture), counted(t.texParameteri), counted(t.texParameterf);
    counted(t.texImage2D), counted(t.swapInterval), counted(t.colorMask), counted(t.alphaFunc), counted(t.texGeni);
    counted(t.texGenfv), counted(t.texEnvi), counted(t.texEnvfv), counted(t.clear), counted(t.copyTexSubImage2D);
    counted(t.bindFramebuffer), counted(t.drawArrays), counted(t.vertexPointer), counted(t.normalPointer);
    counted(t.colorPointer), counted(t.texCoordPointer), counted(t.clientActiveTexture), counted(t.newList);
    counted(t.endList), counted(t.callList), counted(t.deleteLists), counted(t.normal3b), counted(t.multiTexCoord2f);
    counted(t.colorMaterial), counted(t.deleteTextures), counted(t.drawRangeElements), counted(t.polygonOffset);
    counted(t.normal3f), counted(t.pushAttrib), counted(t.popAttrib), counted(t.materialf), counted(t.materialfv);
    counted(t.useProgram), counted(t.uniform1i), counted(t.uniform1f), counted(t.uniform4f);
    counted(t.uniformMatrix4fv), counted(t.texParameterfv), counted(t.deleteFramebuffers);
    counted(t.framebufferTexture2D), counted(t.drawBuffer), counted(t.readBuffer), counted(t.pixelStorei);
    counted(t.readPixels), counted(t.finish), counted(t.selectBuffer), counted(t.renderMode), counted(t.initNames);
    counted(t.pushName), counted(t.loadName), counted(t.bindBuffer), counted(t.drawElements);
    counted(t.pushClientAttrib), counted(t.popClientAttrib), counted(t.uniform2f), counted(t.uniform3f);
    counted(t.rasterPos2i), counted(t.rasterPos3f), counted(t.bitmap), counted(t.drawPixels);
    counted(t.pixelTransferf);
    t.matrixMode = [](unsigned m) {
        ++callCount;
        matrices.mode = m == GL_PROJECTION ? 1 : m == GL_TEXTURE ? 2 : 0;
    };
    t.loadIdentity = [] { ++callCount, matrices.top() = MatrixStacks::identity(); };
    t.pushMatrix = [] {
        ++callCount;
        auto& s = matrices.stacks[matrices.mode];
        s.push_back(s.back());
    };
    t.popMatrix = [] {
        ++callCount;
        auto& s = matrices.stacks[matrices.mode];
        if (s.size() > 1) s.pop_back();
    };
    t.multMatrixf = [](const float* m) { ++callCount, matrices.multiply(m); };
    t.loadMatrixf = [](const float* m) { ++callCount, std::copy(m, m + 16, matrices.top().begin()); };
    t.translatef = [](float x, float y, float z) {
        std::array<float, 16> m = MatrixStacks::identity();
        m[12] = x, m[13] = y, m[14] = z;
        ++callCount, matrices.multiply(m.data());
    };
    t.scalef = [](float x, float y, float z) {
        std::array<float, 16> m = MatrixStacks::identity();
        m[0] = x, m[5] = y, m[10] = z;
        ++callCount, matrices.multiply(m.data());
    };
    t.rotatef = [](float angle, float x, float y, float z) {
        const float l = std::sqrt(x * x + y * y + z * z);
        if (l > 0.0f) x /= l, y /= l, z /= l;
        const float a = angle * 3.14159265f / 180.0f, c = std::cos(a), s = std::sin(a), k = 1.0f - c;
        const float m[16] = {x * x * k + c,     y * x * k + z * s, x * z * k - y * s, 0.0f,
                             x * y * k - z * s, y * y * k + c,     y * z * k + x * s, 0.0f,
                             x * z * k + y * s, y * z * k - x * s, z * z * k + c,     0.0f,
                             0.0f,              0.0f,              0.0f,              1.0f};
        ++callCount, matrices.multiply(m);
    };
    t.getFloatv = [](unsigned p, float* o) {
        ++callCount;
        const int k = p == GL_PROJECTION_MATRIX ? 1 : p == GL_TEXTURE_MATRIX ? 2 : 0;
        std::copy(matrices.stacks[k].back().begin(), matrices.stacks[k].back().end(), o);
    };
    t.getDoublev = [](unsigned p, double* o) {
        ++callCount;
        const int k = p == GL_PROJECTION_MATRIX ? 1 : p == GL_TEXTURE_MATRIX ? 2 : 0;
        std::copy(matrices.stacks[k].back().begin(), matrices.stacks[k].back().end(), o);
    };
    t.getIntegerv = [](unsigned p, int* o) {
        ++callCount;
        if (p == GL_VIEWPORT) o[0] = o[1] = 0, o[2] = 1280, o[3] = 800;
        else o[0] = p == GL_CULL_FACE_MODE ? GL_BACK : p == GL_MAX_TEXTURE_SIZE ? 2048 : 0;
    };
    t.genTextures = [](int n, unsigned* ids) {
        static unsigned next = 1;
        ++callCount;
        for (int i = 0; i < n; ++i) ids[i] = next++;
    };
    t.genFramebuffers = [](int n, unsigned* ids) {
        static unsigned next = 1;
        ++callCount;
        for (int i = 0; i < n; ++i) ids[i] = next++;
    };
    t.checkFramebufferStatus = [](unsigned) -> unsigned { return ++callCount, GL_FRAMEBUFFER_COMPLETE_EXT; };
    t.genLists = [](int) -> unsigned {
        static unsigned next = 1;
        return ++callCount, next++;
    };
    t.getUniformLocation = t.getAttribLocation = [](unsigned, const char*) { return ++callCount, 0; };
    return t;
}

// Whether every entry of a table is filled (a new entry nobody counts would
// otherwise reach the driver unseen, or nothing at all).
inline bool everyEntrySet(const GlCalls& t) {
    static_assert(sizeof(GlCalls) % sizeof(void (*)()) == 0, "the table holds function pointers only");
    void (*entries[sizeof(GlCalls) / sizeof(void (*)())])();
    std::memcpy(entries, &t, sizeof t);
    return std::all_of(std::begin(entries), std::end(entries), [](void (*e)()) { return e != nullptr; });
}

}  // namespace gltest
