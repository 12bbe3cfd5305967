// Replaces the render-state helpers' OpenGL table with recorders, so that tests
// can see which calls were sent without a driver. Every call is logged as a
// short text ("enable 0xb50", "lightfv 0x4000 0x1201"); queries answer from
// settable values.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "engine/render/render_state.h"

namespace gltest {

struct GlRecorder {
    static std::vector<std::string>& log() {
        static std::vector<std::string> entries;
        return entries;
    }
    // Answers of the queries.
    static unsigned char& enabledAnswer() {
        static unsigned char v = 0;
        return v;
    }
    static int& cullFaceModeAnswer() {
        static int v = 0x0405;
        return v;
    }
    static double* matrixAnswer() {
        static double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        return m;
    }

    static std::string hex(unsigned v) {
        char b[16];
        std::snprintf(b, sizeof b, "0x%x", v);
        return b;
    }
    static void add(const std::string& s) { log().push_back(s); }

    GlRecorder() {
        log().clear();
        GlCalls t = glDriverCalls;
        t.enable = [](unsigned c) { add("enable " + hex(c)); };
        t.disable = [](unsigned c) { add("disable " + hex(c)); };
        t.isEnabled = [](unsigned c) -> unsigned char {
            add("isEnabled " + hex(c));
            return enabledAnswer();
        };
        t.enableClientState = [](unsigned a) { add("enableClientState " + hex(a)); };
        t.disableClientState = [](unsigned a) { add("disableClientState " + hex(a)); };
        t.getIntegerv = [](unsigned p, int* o) {
            add("getIntegerv " + hex(p));
            if (p == 0x0B45) *o = cullFaceModeAnswer();  // GL_CULL_FACE_MODE
            if (p == 0x0BA2) o[0] = o[1] = 0, o[2] = 640, o[3] = 480;  // GL_VIEWPORT
        };
        t.getDoublev = [](unsigned p, double* o) {
            add("getDoublev " + hex(p));
            for (int i = 0; i < 16; ++i) o[i] = matrixAnswer()[i];
        };
        t.lightfv = [](unsigned l, unsigned p, const float*) { add("lightfv " + hex(l) + " " + hex(p)); };
        t.lightf = [](unsigned l, unsigned p, float) { add("lightf " + hex(l) + " " + hex(p)); };
        t.lightModelfv = [](unsigned p, const float* v) {
            add("lightModelfv " + hex(p) + " " + std::to_string(v[0]) + " " + std::to_string(v[1]) + " " +
                std::to_string(v[2]));
        };
        t.depthMask = [](unsigned char on) { add("depthMask " + std::to_string(on)); };
        t.cullFace = [](unsigned f) { add("cullFace " + hex(f)); };
        t.activeTexture = [](unsigned u) { add("activeTexture " + hex(u)); };
        t.viewport = [](int x, int y, int w, int h) {
            add("viewport " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
                std::to_string(h));
        };
        t.shadeModel = [](unsigned m) { add("shadeModel " + hex(m)); };
        t.matrixMode = [](unsigned m) { add("matrixMode " + hex(m)); };
        t.loadIdentity = [] { add("loadIdentity"); };
        t.ortho = [](double, double, double, double, double, double) { add("ortho"); };
        t.translatef = [](float, float, float) { add("translatef"); };
        t.scalef = [](float, float, float) { add("scalef"); };
        t.pushMatrix = [] { add("pushMatrix"); };
        t.popMatrix = [] { add("popMatrix"); };
        t.multMatrixf = [](const float*) { add("multMatrixf"); };
        t.color4f = [](float r, float g, float b, float a) {
            add("color4f " + std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) + " " +
                std::to_string(a));
        };
        t.blendColor = [](float r, float, float, float) { add("blendColor " + std::to_string(r)); };
        t.blendFunc = [](unsigned s, unsigned d) { add("blendFunc " + hex(s) + " " + hex(d)); };
        t.begin = [](unsigned m) { add("begin " + hex(m)); };
        t.end = [] { add("end"); };
        t.vertex2f = [](float x, float y) { add("vertex2f " + std::to_string(x) + " " + std::to_string(y)); };
        t.vertex2i = [](int x, int y) { add("vertex2i " + std::to_string(x) + " " + std::to_string(y)); };
        t.vertex3f = [](float, float, float) { add("vertex3f"); };
        t.texCoord2f = [](float, float) { add("texCoord2f"); };
        t.recti = [](int x0, int y0, int x1, int y1) {
            add("recti " + std::to_string(x0) + " " + std::to_string(y0) + " " + std::to_string(x1) + " " +
                std::to_string(y1));
        };
        t.pointSize = [](float) { add("pointSize"); };
        t.fogi = [](unsigned p, int v) { add("fogi " + hex(p) + " " + hex(unsigned(v))); };
        t.fogf = [](unsigned p, float) { add("fogf " + hex(p)); };
        t.fogfv = [](unsigned p, const float*) { add("fogfv " + hex(p)); };
        t.hint = [](unsigned, unsigned) { add("hint"); };
        t.genTextures = [](int n, unsigned* ids) {
            add("genTextures");
            for (int i = 0; i < n; ++i) ids[i] = 7u + unsigned(i);
        };
        t.bindTexture = [](unsigned, unsigned id) { add("bindTexture " + std::to_string(id)); };
        t.texParameteri = [](unsigned, unsigned p, int v) { add("texParameteri " + hex(p) + " " + hex(unsigned(v))); };
        t.texParameterf = [](unsigned, unsigned p, float) { add("texParameterf " + hex(p)); };
        t.texImage2D = [](unsigned, int level, int, int w, int h, int, unsigned, unsigned, const void*) {
            add("texImage2D " + std::to_string(level) + " " + std::to_string(w) + "x" + std::to_string(h));
        };
        t.swapInterval = [](int i) { add("swapInterval " + std::to_string(i)); };
        t.loadMatrixf = [](const float*) { add("loadMatrixf"); };
        t.getFloatv = [](unsigned p, float* o) {
            add("getFloatv " + hex(p));
            for (int i = 0; i < 16; ++i) o[i] = float(matrixAnswer()[i]);
        };
        t.colorMask = [](unsigned char r, unsigned char, unsigned char, unsigned char) {
            add("colorMask " + std::to_string(r));
        };
        t.alphaFunc = [](unsigned f, float) { add("alphaFunc " + hex(f)); };
        t.texGeni = [](unsigned c, unsigned p, int v) { add("texGeni " + hex(c) + " " + hex(p) + " " + hex(unsigned(v))); };
        t.texGenfv = [](unsigned c, unsigned p, const float*) { add("texGenfv " + hex(c) + " " + hex(p)); };
        t.texEnvi = [](unsigned, unsigned p, int v) { add("texEnvi " + hex(p) + " " + hex(unsigned(v))); };
        t.texEnvfv = [](unsigned, unsigned p, const float*) { add("texEnvfv " + hex(p)); };
        t.clear = [](unsigned m) { add("clear " + hex(m)); };
        t.copyTexSubImage2D = [](unsigned, int, int, int, int, int, int w, int h) {
            add("copyTexSubImage2D " + std::to_string(w) + "x" + std::to_string(h));
        };
        t.bindFramebuffer = [](unsigned, unsigned id) { add("bindFramebuffer " + std::to_string(id)); };
        t.drawArrays = [](unsigned m, int first, int count) {
            add("drawArrays " + hex(m) + " " + std::to_string(first) + " " + std::to_string(count));
        };
        t.vertexPointer = [](int, unsigned, int, const void*) { add("vertexPointer"); };
        t.normalPointer = [](unsigned, int, const void*) { add("normalPointer"); };
        t.colorPointer = [](int, unsigned, int, const void*) { add("colorPointer"); };
        t.texCoordPointer = [](int, unsigned, int, const void*) { add("texCoordPointer"); };
        t.clientActiveTexture = [](unsigned u) { add("clientActiveTexture " + hex(u)); };
        t.genLists = [](int) -> unsigned {
            add("genLists");
            return 5u;
        };
        t.newList = [](unsigned l, unsigned) { add("newList " + std::to_string(l)); };
        t.endList = [] { add("endList"); };
        t.callList = [](unsigned l) { add("callList " + std::to_string(l)); };
        t.deleteLists = [](unsigned l, int) { add("deleteLists " + std::to_string(l)); };
        t.normal3b = [](signed char, signed char, signed char) { add("normal3b"); };
        t.multiTexCoord2f = [](unsigned u, float, float) { add("multiTexCoord2f " + hex(u)); };
        t.colorMaterial = [](unsigned, unsigned m) { add("colorMaterial " + hex(m)); };
        t.deleteTextures = [](int n, const unsigned*) { add("deleteTextures " + std::to_string(n)); };
        t.normal3f = [](float, float, float) { add("normal3f"); };
        t.rotatef = [](float, float, float, float) { add("rotatef"); };
        t.pushAttrib = [](unsigned m) { add("pushAttrib " + hex(m)); };
        t.popAttrib = [] { add("popAttrib"); };
        glCalls = t;
    }
    ~GlRecorder() { glCalls = glDriverCalls; }

    void clear() { log().clear(); }
    const std::vector<std::string>& calls() const { return log(); }
    // Number of logged calls starting with the prefix.
    size_t count(const std::string& prefix) const {
        size_t n = 0;
        for (const auto& c : log())
            if (c.compare(0, prefix.size(), prefix) == 0) ++n;
        return n;
    }
    // The logged calls starting with the prefix.
    std::vector<std::string> only(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& c : log())
            if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
        return out;
    }
};

}  // namespace gltest
