// A table over another that mixes every call (which entry, its plain
// arguments, the first floats of an array argument (as many as every call of the
// entry passes), and at each draw the
// matrices in force) into one running hash, and counts the calls of each
// entry: two runs whose hashes agree sent the same calls in the same order
// with the same values. The addresses of vertex data are left out (they
// differ from run to run).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/gl_counting_table.h"

namespace gltest {

struct StreamHash {
    uint64_t hash = 1469598103934665603ull;
    uint64_t counts[128] = {};
    uint64_t entryHashes[128] = {};
    const char* names[128] = {};
    int entry = 0;
    void mixBytes(const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        uint64_t& e = entryHashes[entry];
        for (size_t i = 0; i < n; ++i) {
            hash = (hash ^ b[i]) * 1099511628211ull;
            e = (e ^ b[i]) * 1099511628211ull;
        }
    }
};
inline StreamHash streamHash;

template <int Floats, class T>
inline void mixArgument(T v) {
    if constexpr (std::is_arithmetic_v<T>) {
        streamHash.mixBytes(&v, sizeof v);
    } else if constexpr (std::is_same_v<T, const float*>) {
        if (v) streamHash.mixBytes(v, Floats * sizeof(float));
    } else if constexpr (std::is_same_v<T, const char*>) {
        if (v) streamHash.mixBytes(v, std::strlen(v));
    }
}

inline void mixMatrices() {
    for (auto& s : matrices.stacks) streamHash.mixBytes(s.back().data(), 16 * sizeof(float));
}

template <int N, bool Draw, int Floats, class R, class... A>
struct Wrapped {
    static inline R (*inner)(A...) = nullptr;
    static R call(A... a) {
        ++streamHash.counts[N];
        const int n = N;
        streamHash.entry = N;
        streamHash.mixBytes(&n, sizeof n);
        (mixArgument<Floats>(a), ...);
        if constexpr (Draw) mixMatrices();
        return inner(a...);
    }
};
template <int N, bool Draw, int Floats = 1, class R, class... A>
inline void wrapEntry(R (*&entry)(A...), const char* name) {
    Wrapped<N, Draw, Floats, R, A...>::inner = entry;
    entry = &Wrapped<N, Draw, Floats, R, A...>::call;
    streamHash.names[N] = name;
}

// The counting table with every entry mixed into streamHash.
inline GlCalls hashingCalls() {
    GlCalls t = countingCalls();
    wrapEntry<0, false>(t.enable, "enable");
    wrapEntry<1, false>(t.disable, "disable");
    wrapEntry<2, false>(t.isEnabled, "isEnabled");
    wrapEntry<3, false>(t.enableClientState, "enableClientState");
    wrapEntry<4, false>(t.disableClientState, "disableClientState");
    wrapEntry<5, false>(t.getIntegerv, "getIntegerv");
    wrapEntry<6, false>(t.getDoublev, "getDoublev");
    wrapEntry<7, false, 3>(t.lightfv, "lightfv");
    wrapEntry<8, false>(t.lightf, "lightf");
    wrapEntry<9, false, 3>(t.lightModelfv, "lightModelfv");
    wrapEntry<10, false>(t.depthMask, "depthMask");
    wrapEntry<11, false>(t.cullFace, "cullFace");
    wrapEntry<12, false>(t.activeTexture, "activeTexture");
    wrapEntry<13, false>(t.viewport, "viewport");
    wrapEntry<14, false>(t.shadeModel, "shadeModel");
    wrapEntry<15, false>(t.matrixMode, "matrixMode");
    wrapEntry<16, false>(t.loadIdentity, "loadIdentity");
    wrapEntry<17, false>(t.ortho, "ortho");
    wrapEntry<18, false>(t.translatef, "translatef");
    wrapEntry<19, false>(t.scalef, "scalef");
    wrapEntry<20, false>(t.pushMatrix, "pushMatrix");
    wrapEntry<21, false>(t.popMatrix, "popMatrix");
    wrapEntry<22, false, 16>(t.multMatrixf, "multMatrixf");
    wrapEntry<23, false>(t.color4f, "color4f");
    wrapEntry<24, false>(t.blendColor, "blendColor");
    wrapEntry<25, false>(t.blendFunc, "blendFunc");
    wrapEntry<26, true>(t.begin, "begin");
    wrapEntry<27, false>(t.end, "end");
    wrapEntry<28, false>(t.vertex2f, "vertex2f");
    wrapEntry<29, false>(t.vertex2i, "vertex2i");
    wrapEntry<30, false>(t.vertex3f, "vertex3f");
    wrapEntry<31, false>(t.texCoord2f, "texCoord2f");
    wrapEntry<32, true>(t.recti, "recti");
    wrapEntry<33, false>(t.pointSize, "pointSize");
    wrapEntry<34, false>(t.fogi, "fogi");
    wrapEntry<35, false>(t.fogf, "fogf");
    wrapEntry<36, false, 3>(t.fogfv, "fogfv");
    wrapEntry<37, false>(t.hint, "hint");
    wrapEntry<38, false>(t.genTextures, "genTextures");
    wrapEntry<39, false>(t.bindTexture, "bindTexture");
    wrapEntry<40, false>(t.texParameteri, "texParameteri");
    wrapEntry<41, false>(t.texParameterf, "texParameterf");
    wrapEntry<42, false>(t.texImage2D, "texImage2D");
    wrapEntry<43, false>(t.swapInterval, "swapInterval");
    wrapEntry<44, false, 16>(t.loadMatrixf, "loadMatrixf");
    wrapEntry<45, false>(t.getFloatv, "getFloatv");
    wrapEntry<46, false>(t.colorMask, "colorMask");
    wrapEntry<47, false>(t.alphaFunc, "alphaFunc");
    wrapEntry<48, false>(t.texGeni, "texGeni");
    wrapEntry<49, false, 3>(t.texGenfv, "texGenfv");
    wrapEntry<50, false>(t.texEnvi, "texEnvi");
    wrapEntry<51, false>(t.texEnvfv, "texEnvfv");
    wrapEntry<52, true>(t.clear, "clear");
    wrapEntry<53, false>(t.copyTexSubImage2D, "copyTexSubImage2D");
    wrapEntry<54, false>(t.bindFramebuffer, "bindFramebuffer");
    wrapEntry<55, true>(t.drawArrays, "drawArrays");
    wrapEntry<56, false>(t.vertexPointer, "vertexPointer");
    wrapEntry<57, false>(t.normalPointer, "normalPointer");
    wrapEntry<58, false>(t.colorPointer, "colorPointer");
    wrapEntry<59, false>(t.texCoordPointer, "texCoordPointer");
    wrapEntry<60, false>(t.clientActiveTexture, "clientActiveTexture");
    wrapEntry<61, false>(t.genLists, "genLists");
    wrapEntry<62, false>(t.newList, "newList");
    wrapEntry<63, false>(t.endList, "endList");
    wrapEntry<64, true>(t.callList, "callList");
    wrapEntry<65, false>(t.deleteLists, "deleteLists");
    wrapEntry<66, false>(t.normal3b, "normal3b");
    wrapEntry<67, false>(t.multiTexCoord2f, "multiTexCoord2f");
    wrapEntry<68, false>(t.colorMaterial, "colorMaterial");
    wrapEntry<69, false>(t.deleteTextures, "deleteTextures");
    wrapEntry<70, true>(t.drawRangeElements, "drawRangeElements");
    wrapEntry<71, false>(t.polygonOffset, "polygonOffset");
    wrapEntry<72, false>(t.rotatef, "rotatef");
    wrapEntry<73, false>(t.normal3f, "normal3f");
    wrapEntry<74, false>(t.pushAttrib, "pushAttrib");
    wrapEntry<75, false>(t.popAttrib, "popAttrib");
    wrapEntry<76, false>(t.materialf, "materialf");
    wrapEntry<77, false, 3>(t.materialfv, "materialfv");
    wrapEntry<78, false>(t.useProgram, "useProgram");
    wrapEntry<79, false>(t.getUniformLocation, "getUniformLocation");
    wrapEntry<80, false>(t.getAttribLocation, "getAttribLocation");
    wrapEntry<81, false>(t.uniform1i, "uniform1i");
    wrapEntry<82, false>(t.uniform1f, "uniform1f");
    wrapEntry<83, false>(t.uniform4f, "uniform4f");
    wrapEntry<84, false, 16>(t.uniformMatrix4fv, "uniformMatrix4fv");
    wrapEntry<85, false, 3>(t.texParameterfv, "texParameterfv");
    wrapEntry<86, false>(t.genFramebuffers, "genFramebuffers");
    wrapEntry<87, false>(t.deleteFramebuffers, "deleteFramebuffers");
    wrapEntry<88, false>(t.framebufferTexture2D, "framebufferTexture2D");
    wrapEntry<89, false>(t.checkFramebufferStatus, "checkFramebufferStatus");
    wrapEntry<90, false>(t.drawBuffer, "drawBuffer");
    wrapEntry<91, false>(t.readBuffer, "readBuffer");
    wrapEntry<92, false>(t.pixelStorei, "pixelStorei");
    wrapEntry<93, false>(t.readPixels, "readPixels");
    wrapEntry<94, false>(t.finish, "finish");
    wrapEntry<95, false>(t.selectBuffer, "selectBuffer");
    wrapEntry<96, false>(t.renderMode, "renderMode");
    wrapEntry<97, false>(t.initNames, "initNames");
    wrapEntry<98, false>(t.pushName, "pushName");
    wrapEntry<99, false>(t.loadName, "loadName");
    wrapEntry<100, false>(t.bindBuffer, "bindBuffer");
    wrapEntry<101, true>(t.drawElements, "drawElements");
    wrapEntry<102, false>(t.pushClientAttrib, "pushClientAttrib");
    wrapEntry<103, false>(t.popClientAttrib, "popClientAttrib");
    wrapEntry<104, false>(t.uniform2f, "uniform2f");
    wrapEntry<105, false>(t.uniform3f, "uniform3f");
    wrapEntry<106, false>(t.rasterPos2i, "rasterPos2i");
    wrapEntry<107, false>(t.rasterPos3f, "rasterPos3f");
    wrapEntry<108, true>(t.bitmap, "bitmap");
    wrapEntry<109, true>(t.drawPixels, "drawPixels");
    wrapEntry<110, false>(t.pixelTransferf, "pixelTransferf");
    return t;
}

}  // namespace gltest
