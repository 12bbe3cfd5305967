/*
 * Routes the engine's OpenGL calls through a table of function pointers and builds the shared
 * drawing helpers on it. Switches that change often go through glStateCache, which drops calls
 * that would change nothing and holds true only while changes are made through these functions. On
 * top of that sit flat 2D shapes, marker solids, conversion between world and window coordinates,
 * fog, and texture creation with optional size reduction. Marker drawing also suspends the scene
 * lights it gets from renderHost and resumes them afterwards.
 */
#include "engine/render/render_state.h"

#include <GL/glew.h>
#include <GL/glu.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/math/matrix.h"
#include "engine/render/graphics_caps.h"
#include "engine/render/light_state.h"
#include "engine/render/render_host.h"
#include "engine/render/shadow_map.h"

// ---- The driver table --------------------------------------------------------
// GLEW's entry points are pointers filled when the context starts, so the
// extension calls are wrapped rather than taken by address.
namespace {
void drvEnable(unsigned c) { glEnable(c); }
void drvDisable(unsigned c) { glDisable(c); }
unsigned char drvIsEnabled(unsigned c) { return glIsEnabled(c); }
void drvEnableClientState(unsigned a) { glEnableClientState(a); }
void drvDisableClientState(unsigned a) { glDisableClientState(a); }
void drvGetIntegerv(unsigned p, int* o) { glGetIntegerv(p, o); }
void drvGetDoublev(unsigned p, double* o) { glGetDoublev(p, o); }
void drvLightfv(unsigned l, unsigned p, const float* v) { glLightfv(l, p, v); }
void drvLightf(unsigned l, unsigned p, float v) { glLightf(l, p, v); }
void drvLightModelfv(unsigned p, const float* v) { glLightModelfv(p, v); }
void drvDepthMask(unsigned char on) { glDepthMask(on); }
void drvCullFace(unsigned f) { glCullFace(f); }
// An entry point the driver lacks is a null pointer in GLEW; the wrapper then does nothing, so
// callers need no test of their own. The other guarded wrappers below follow the same pattern
// unless they have a substitute.
void drvActiveTexture(unsigned u) {
    if (glActiveTexture) glActiveTexture(u);
}
void drvViewport(int x, int y, int w, int h) { glViewport(x, y, w, h); }
void drvShadeModel(unsigned m) { glShadeModel(m); }
void drvMatrixMode(unsigned m) { glMatrixMode(m); }
void drvLoadIdentity() { glLoadIdentity(); }
void drvOrtho(double l, double r, double b, double t, double n, double f) { glOrtho(l, r, b, t, n, f); }
void drvTranslatef(float x, float y, float z) { glTranslatef(x, y, z); }
void drvScalef(float x, float y, float z) { glScalef(x, y, z); }
void drvPushMatrix() { glPushMatrix(); }
void drvPopMatrix() { glPopMatrix(); }
void drvMultMatrixf(const float* m) { glMultMatrixf(m); }
void drvColor4f(float r, float g, float b, float a) { glColor4f(r, g, b, a); }
void drvBlendColor(float r, float g, float b, float a) {
    if (glBlendColor) glBlendColor(r, g, b, a);
}
void drvBlendFunc(unsigned s, unsigned d) { glBlendFunc(s, d); }
void drvBegin(unsigned m) { glBegin(m); }
void drvEnd() { glEnd(); }
void drvVertex2f(float x, float y) { glVertex2f(x, y); }
void drvVertex2i(int x, int y) { glVertex2i(x, y); }
void drvVertex3f(float x, float y, float z) { glVertex3f(x, y, z); }
void drvTexCoord2f(float s, float t) { glTexCoord2f(s, t); }
void drvRecti(int x0, int y0, int x1, int y1) { glRecti(x0, y0, x1, y1); }
void drvPointSize(float s) { glPointSize(s); }
void drvFogi(unsigned p, int v) { glFogi(p, v); }
void drvFogf(unsigned p, float v) { glFogf(p, v); }
void drvFogfv(unsigned p, const float* v) { glFogfv(p, v); }
void drvHint(unsigned t, unsigned m) { glHint(t, m); }
void drvGenTextures(int n, unsigned* ids) { glGenTextures(n, ids); }
void drvBindTexture(unsigned t, unsigned id) { glBindTexture(t, id); }
void drvTexParameteri(unsigned t, unsigned p, int v) { glTexParameteri(t, p, v); }
void drvTexParameterf(unsigned t, unsigned p, float v) { glTexParameterf(t, p, v); }
void drvTexImage2D(unsigned t, int level, int internalFormat, int w, int h, int border,
                   unsigned format, unsigned type, const void* pixels) {
    glTexImage2D(t, level, internalFormat, w, h, border, format, type, pixels);
}
void drvSwapInterval(int interval) { SDL_GL_SetSwapInterval(interval); }
void drvLoadMatrixf(const float* m) { glLoadMatrixf(m); }
void drvGetFloatv(unsigned p, float* o) { glGetFloatv(p, o); }
void drvColorMask(unsigned char r, unsigned char g, unsigned char b, unsigned char a) { glColorMask(r, g, b, a); }
void drvAlphaFunc(unsigned f, float ref) { glAlphaFunc(f, ref); }
void drvTexGeni(unsigned c, unsigned p, int v) { glTexGeni(c, p, v); }
void drvTexGenfv(unsigned c, unsigned p, const float* v) { glTexGenfv(c, p, v); }
void drvTexEnvi(unsigned t, unsigned p, int v) { glTexEnvi(t, p, v); }
void drvTexEnvfv(unsigned t, unsigned p, const float* v) { glTexEnvfv(t, p, v); }
void drvClear(unsigned mask) { glClear(mask); }
void drvCopyTexSubImage2D(unsigned t, int level, int xo, int yo, int x, int y, int w, int h) {
    glCopyTexSubImage2D(t, level, xo, yo, x, y, w, h);
}
void drvBindFramebuffer(unsigned t, unsigned id) {
    if (glBindFramebufferEXT) glBindFramebufferEXT(t, id);
}
void drvDrawArrays(unsigned m, int first, int count) { glDrawArrays(m, first, count); }
void drvVertexPointer(int n, unsigned t, int stride, const void* p) { glVertexPointer(n, t, stride, p); }
void drvNormalPointer(unsigned t, int stride, const void* p) { glNormalPointer(t, stride, p); }
void drvColorPointer(int n, unsigned t, int stride, const void* p) { glColorPointer(n, t, stride, p); }
void drvTexCoordPointer(int n, unsigned t, int stride, const void* p) { glTexCoordPointer(n, t, stride, p); }
void drvClientActiveTexture(unsigned u) {
    if (glClientActiveTexture) glClientActiveTexture(u);
}
unsigned drvGenLists(int range) { return glGenLists(range); }
void drvNewList(unsigned list, unsigned mode) { glNewList(list, mode); }
void drvEndList() { glEndList(); }
void drvCallList(unsigned list) { glCallList(list); }
void drvDeleteLists(unsigned list, int range) { glDeleteLists(list, range); }
void drvNormal3b(signed char x, signed char y, signed char z) { glNormal3b(x, y, z); }
// Without multitexturing, coordinates for unit 0 still go through the plain call and those for
// other units are dropped.
void drvMultiTexCoord2f(unsigned u, float s, float t) {
    if (glMultiTexCoord2f) glMultiTexCoord2f(u, s, t);
    else if (u == GL_TEXTURE0) glTexCoord2f(s, t);
}
void drvColorMaterial(unsigned face, unsigned mode) { glColorMaterial(face, mode); }
void drvDeleteTextures(int n, const unsigned* ids) { glDeleteTextures(n, ids); }
// The index range a..b is merely a hint to the driver, so plain glDrawElements draws the same
// thing without it.
void drvDrawRangeElements(unsigned m, unsigned a, unsigned b, int n, unsigned t, const void* i) {
    if (glDrawRangeElements) glDrawRangeElements(m, a, b, n, t, i);
    else glDrawElements(m, n, t, i);
}
void drvPolygonOffset(float f, float u) { glPolygonOffset(f, u); }
void drvRotatef(float a, float x, float y, float z) { glRotatef(a, x, y, z); }
void drvNormal3f(float x, float y, float z) { glNormal3f(x, y, z); }
void drvPushAttrib(unsigned mask) { glPushAttrib(mask); }
void drvPopAttrib() { glPopAttrib(); }
void drvMaterialf(unsigned face, unsigned p, float v) { glMaterialf(face, p, v); }
void drvMaterialfv(unsigned face, unsigned p, const float* v) { glMaterialfv(face, p, v); }
void drvUseProgram(unsigned program) {
    if (glUseProgram) glUseProgram(program);
}
// Reports -1, OpenGL's own answer for an unknown name; the glUniform calls ignore that location,
// so callers can go on without a special case.
int drvGetUniformLocation(unsigned program, const char* name) {
    return glGetUniformLocation ? glGetUniformLocation(program, name) : -1;
}
int drvGetAttribLocation(unsigned program, const char* name) {
    return glGetAttribLocation ? glGetAttribLocation(program, name) : -1;
}
void drvUniform1i(int location, int v) {
    if (glUniform1i) glUniform1i(location, v);
}
void drvUniform1f(int location, float v) {
    if (glUniform1f) glUniform1f(location, v);
}
void drvUniform4f(int location, float x, float y, float z, float w) {
    if (glUniform4f) glUniform4f(location, x, y, z, w);
}
void drvUniformMatrix4fv(int location, int count, unsigned char transpose, const float* m) {
    if (glUniformMatrix4fv) glUniformMatrix4fv(location, count, transpose, m);
}
void drvTexParameterfv(unsigned t, unsigned p, const float* v) { glTexParameterfv(t, p, v); }
// Without the extension the ids are set to 0 so that the caller does not read uninitialised
// values. The max keeps a negative n from producing a backwards range.
void drvGenFramebuffers(int n, unsigned* ids) {
    if (glGenFramebuffersEXT) glGenFramebuffersEXT(n, ids);
    else std::fill(ids, ids + std::max(n, 0), 0u);
}
void drvDeleteFramebuffers(int n, const unsigned* ids) {
    if (glDeleteFramebuffersEXT) glDeleteFramebuffersEXT(n, ids);
}
void drvFramebufferTexture2D(unsigned t, unsigned attachment, unsigned texTarget, unsigned texture, int level) {
    if (glFramebufferTexture2DEXT) glFramebufferTexture2DEXT(t, attachment, texTarget, texture, level);
}
// 0 differs from GL_FRAMEBUFFER_COMPLETE_EXT, so a caller that compares with it sees an unusable
// framebuffer when the extension is absent.
unsigned drvCheckFramebufferStatus(unsigned t) {
    return glCheckFramebufferStatusEXT ? glCheckFramebufferStatusEXT(t) : 0u;
}
void drvDrawBuffer(unsigned mode) { glDrawBuffer(mode); }
void drvReadBuffer(unsigned mode) { glReadBuffer(mode); }
void drvPixelStorei(unsigned p, int v) { glPixelStorei(p, v); }
void drvReadPixels(int x, int y, int w, int h, unsigned format, unsigned type, void* pixels) {
    glReadPixels(x, y, w, h, format, type, pixels);
}
void drvFinish() { glFinish(); }
void drvSelectBuffer(int size, unsigned* buffer) { glSelectBuffer(size, buffer); }
int drvRenderMode(unsigned mode) { return glRenderMode(mode); }
void drvInitNames() { glInitNames(); }
void drvPushName(unsigned name) { glPushName(name); }
void drvLoadName(unsigned name) { glLoadName(name); }
void drvBindBuffer(unsigned target, unsigned id) {
    if (glBindBuffer) glBindBuffer(target, id);
}
void drvDrawElements(unsigned mode, int count, unsigned type, const void* indices) {
    glDrawElements(mode, count, type, indices);
}
void drvPushClientAttrib(unsigned mask) { glPushClientAttrib(mask); }
void drvPopClientAttrib() { glPopClientAttrib(); }
void drvUniform2f(int location, float x, float y) {
    if (glUniform2f) glUniform2f(location, x, y);
}
void drvUniform3f(int location, float x, float y, float z) {
    if (glUniform3f) glUniform3f(location, x, y, z);
}
void drvRasterPos2i(int x, int y) { glRasterPos2i(x, y); }
void drvRasterPos3f(float x, float y, float z) { glRasterPos3f(x, y, z); }
void drvBitmap(int w, int h, float xorig, float yorig, float xmove, float ymove, const unsigned char* bits) {
    glBitmap(w, h, xorig, yorig, xmove, ymove, bits);
}
void drvDrawPixels(int w, int h, unsigned format, unsigned type, const void* pixels) {
    glDrawPixels(w, h, format, type, pixels);
}
void drvPixelTransferf(unsigned pname, float value) { glPixelTransferf(pname, value); }
}  // namespace

// Filled by position, so the order has to match the fields of GlCalls exactly. Two neighbours with
// the same signature, such as drvEnable and drvDisable, could be swapped without an error from the
// compiler; add a new entry at the same place in both lists.
const GlCalls glDriverCalls = {
    drvEnable,        drvDisable,       drvIsEnabled,      drvEnableClientState,
    drvDisableClientState, drvGetIntegerv, drvGetDoublev,  drvLightfv,
    drvLightf,        drvLightModelfv,  drvDepthMask,      drvCullFace,
    drvActiveTexture, drvViewport,      drvShadeModel,     drvMatrixMode,
    drvLoadIdentity,  drvOrtho,         drvTranslatef,     drvScalef,
    drvPushMatrix,    drvPopMatrix,     drvMultMatrixf,    drvColor4f,
    drvBlendColor,    drvBlendFunc,     drvBegin,          drvEnd,
    drvVertex2f,      drvVertex2i,      drvVertex3f,       drvTexCoord2f,
    drvRecti,         drvPointSize,     drvFogi,           drvFogf,
    drvFogfv,         drvHint,          drvGenTextures,    drvBindTexture,
    drvTexParameteri, drvTexParameterf, drvTexImage2D,     drvSwapInterval,
    drvLoadMatrixf,   drvGetFloatv,     drvColorMask,      drvAlphaFunc,
    drvTexGeni,       drvTexGenfv,      drvTexEnvi,        drvTexEnvfv,
    drvClear,         drvCopyTexSubImage2D, drvBindFramebuffer,
    drvDrawArrays,    drvVertexPointer, drvNormalPointer,  drvColorPointer,
    drvTexCoordPointer, drvClientActiveTexture, drvGenLists, drvNewList,
    drvEndList,       drvCallList,      drvDeleteLists,    drvNormal3b,
    drvMultiTexCoord2f, drvColorMaterial, drvDeleteTextures, drvDrawRangeElements,
    drvPolygonOffset,
    drvRotatef,       drvNormal3f,      drvPushAttrib,     drvPopAttrib,
    drvMaterialf,     drvMaterialfv,    drvUseProgram,     drvGetUniformLocation,
    drvGetAttribLocation, drvUniform1i, drvUniform1f,      drvUniform4f,
    drvUniformMatrix4fv, drvTexParameterfv, drvGenFramebuffers, drvDeleteFramebuffers,
    drvFramebufferTexture2D, drvCheckFramebufferStatus, drvDrawBuffer, drvReadBuffer,
    drvPixelStorei,   drvReadPixels,    drvFinish,         drvSelectBuffer,
    drvRenderMode,    drvInitNames,     drvPushName,       drvLoadName,
    drvBindBuffer,    drvDrawElements,  drvPushClientAttrib, drvPopClientAttrib,
    drvUniform2f,     drvUniform3f,
    drvRasterPos2i,   drvRasterPos3f,   drvBitmap,         drvDrawPixels,
    drvPixelTransferf,
};

// A writable copy: entries can be replaced here while glDriverCalls keeps the real ones to return
// to.
GlCalls glCalls = glDriverCalls;
GlStateCache glStateCache;
RenderHost* renderHost = nullptr;
// While this is 0, projectionInputs does not read the matrices from OpenGL.
uint64_t viewDrawCounter = 0;

// Multiplies onto whichever matrix mode is current, so the placement acts before the transform
// already loaded there.
void multiplyMatrix(const Matrix4x3& placement) {
    float g[16];
    placement.toGl(g);
    glCalls.multMatrixf(g);
}

// ---- Cache-aware switches ----------------------------------------------------

void setDepthTest(bool on) {
    // The pattern of the four switches below: compare with the cache, record, then send. Code that
    // changes the same state directly through glCalls has to bring the cache field into line, or a
    // later call here may be skipped although it is needed.
    if (glStateCache.depthTestOn == (on ? 1 : 0)) return;
    glStateCache.depthTestOn = on ? 1 : 0;
    if (on) glCalls.enable(GL_DEPTH_TEST);
    else glCalls.disable(GL_DEPTH_TEST);
}

void setDepthWrite(bool on) {
    if (glStateCache.depthWriteOn == (on ? 1 : 0)) return;
    glStateCache.depthWriteOn = on ? 1 : 0;
    glCalls.depthMask(on ? GL_TRUE : GL_FALSE);
}

void setAlphaTest(bool on) {
    if (glStateCache.alphaTestOn == (on ? 1 : 0)) return;
    glStateCache.alphaTestOn = on ? 1 : 0;
    if (on) glCalls.enable(GL_ALPHA_TEST);
    else glCalls.disable(GL_ALPHA_TEST);
}

void setTexture2D(bool on) {
    if (glStateCache.texture2DOn == (on ? 1 : 0)) return;
    glStateCache.texture2DOn = on ? 1 : 0;
    if (on) glCalls.enable(GL_TEXTURE_2D);
    else glCalls.disable(GL_TEXTURE_2D);
}

// ---- Texture units and culling -----------------------------------------------

void enableTextureUnit(int unit) {
    // A unit the hardware does not have is ignored, and the active unit then stays as it was.
    // Otherwise the chosen unit remains active on return, so following texture calls go to it
    // until another is selected.
    if (unit < 0 || unit >= graphicsCaps.textureUnits) return;
    glCalls.activeTexture(GL_TEXTURE0 + unit);
    glCalls.enable(GL_TEXTURE_2D);
}

void disableTextureUnit(int unit) {
    if (unit < 0 || unit >= graphicsCaps.textureUnits) return;
    glCalls.activeTexture(GL_TEXTURE0 + unit);
    glCalls.disable(GL_TEXTURE_2D);
}

// Modes are 0 for no culling, 1 for culling back faces and 2 for front faces. OpenGL is asked only
// while cullModeStale is set, because reading state back can stall the driver; code that changes
// culling directly has to set that flag again.
int refreshCullModeCache() {
    if (glStateCache.cullModeStale) {
        int mode = 0;
        if (glCalls.isEnabled(GL_CULL_FACE)) {
            int face = GL_BACK;
            glCalls.getIntegerv(GL_CULL_FACE_MODE, &face);
            // A face other than GL_FRONT counts as back culling.
            mode = face == GL_FRONT ? 2 : 1;
        }
        glStateCache.cachedCullMode = mode;
        glStateCache.cullModeStale = 0;
    }
    return glStateCache.cachedCullMode;
}

void setCullMode(int mode) {
    // Brings the cached mode up to date first; otherwise the comparison below could skip a change
    // that is needed.
    refreshCullModeCache();
    if (glStateCache.cachedCullMode == mode) return;
    if (mode == 1 || mode == 2) {
        // Going from 1 to 2 or back changes just the face, so the enable is sent only when culling
        // was off.
        if (glStateCache.cachedCullMode == 0) glCalls.enable(GL_CULL_FACE);
        unsigned face = mode == 2 ? GL_FRONT : GL_BACK;
        glCalls.cullFace(face);
        glStateCache.cullEnabled = 1;
        glStateCache.cullFace = face;
    } else {
        glCalls.disable(GL_CULL_FACE);
        glStateCache.cullEnabled = 0;
    }
    glStateCache.cachedCullMode = mode;
}

// Width over height of OpenGL's current viewport, read back from the driver: 1920 by 1080 gives
// about 1.78. A height of 0 gives 0 instead of a division by zero, so callers have to expect that
// value. outViewport may be null, else it needs room for four ints: x, y, width, height.
float viewportAspect(int* outViewport) {
    int vp[4] = {0, 0, 0, 0};
    glCalls.getIntegerv(GL_VIEWPORT, vp);
    if (outViewport) std::memcpy(outViewport, vp, sizeof vp);
    return vp[3] != 0 ? float(vp[2]) / float(vp[3]) : 0.0f;
}

// ---- 2D primitives -----------------------------------------------------------

void drawLine2D(float x0, float y0, float x1, float y1) {
    glCalls.begin(GL_LINES);
    glCalls.vertex2f(x0, y0);
    glCalls.vertex2f(x1, y1);
    glCalls.end();
}

// w and h count pixels, so the far corners lie at x + w - 1 and y + h - 1: with x = 10 and w = 5
// the outline runs from column 10 to 14.
void drawRectOutline(int x, int y, int w, int h) {
    glCalls.begin(GL_LINE_LOOP);
    glCalls.vertex2i(x, y);
    glCalls.vertex2i(x + w - 1, y);
    glCalls.vertex2i(x + w - 1, y + h - 1);
    glCalls.vertex2i(x, y + h - 1);
    glCalls.end();
}

// Blends by one alpha for the whole shape, independent of the alpha in colours or textures: at
// 0.25 the result is a quarter source and three quarters background. The call that ends the blend
// has to get the same alpha as the one that began it, since an alpha of 1 or more returns early in
// both directions.
void setConstantAlphaBlend(bool enable, float alpha) {
    if (alpha >= 1.0f) return;
    if (enable) {
        glCalls.blendColor(alpha, alpha, alpha, alpha);
        glCalls.enable(GL_BLEND);
        glCalls.blendFunc(GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR);
    } else {
        glCalls.disable(GL_BLEND);
        // Puts back the ordinary blend function that other drawing code expects to find when it
        // enables blending.
        glCalls.blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
}

namespace {
const float kWhite[3] = {1.0f, 1.0f, 1.0f};
}

// A null rgb means white. The colour's own alpha stays 1 because the transparency comes from the
// constant blend colour. The far edges x + w and y + h are exclusive, unlike the corners of
// drawRectOutline, and the current colour is white afterwards.
void fillRect(int x, int y, int w, int h, const float* rgb, float alpha) {
    const float* c = rgb ? rgb : kWhite;
    setConstantAlphaBlend(true, alpha);
    glCalls.color4f(c[0], c[1], c[2], 1.0f);
    glCalls.recti(x, y, x + w, y + h);
    glCalls.color4f(1.0f, 1.0f, 1.0f, 1.0f);
    setConstantAlphaBlend(false, alpha);
}

// The corners go to GL_QUADS as given, so they have to run around the outline of a convex shape.
// Colour and transparency work as in fillRect.
void fillQuad2D(const int xs[4], const int ys[4], const float* rgb, float alpha) {
    const float* c = rgb ? rgb : kWhite;
    setConstantAlphaBlend(true, alpha);
    glCalls.color4f(c[0], c[1], c[2], 1.0f);
    glCalls.begin(GL_QUADS);
    for (int i = 0; i < 4; ++i) glCalls.vertex2i(xs[i], ys[i]);
    glCalls.end();
    glCalls.color4f(1.0f, 1.0f, 1.0f, 1.0f);
    setConstantAlphaBlend(false, alpha);
}

void drawPoint(bool smooth, float px, float py, float pz, float size) {
    glCalls.pointSize(size);
    if (smooth) {
        // Smooth points carry their edge coverage in alpha, so without blending they would still
        // come out as squares. Blending is off after a smooth point, and the point size stays set.
        glCalls.enable(GL_POINT_SMOOTH);
        glCalls.enable(GL_BLEND);
    }
    glCalls.begin(GL_POINTS);
    glCalls.vertex3f(px, py, pz);
    glCalls.end();
    if (smooth) {
        glCalls.disable(GL_POINT_SMOOTH);
        glCalls.disable(GL_BLEND);
    }
}

// ---- Marker shapes -----------------------------------------------------------

namespace {

// Expands a row-vector 4x3 transform to the column-major 4x4 OpenGL expects.
void expandMatrix(const float* m, float out[16]) {
    // Row r of the input becomes column r of OpenGL's matrix, which turns a row-vector transform
    // into the same column-vector one. The translation in m[9..11] lands in out[12..14], and
    // out[15] is 1.
    for (int r = 0; r < 4; ++r) {
        out[r * 4 + 0] = m[r * 3 + 0];
        out[r * 4 + 1] = m[r * 3 + 1];
        out[r * 4 + 2] = m[r * 3 + 2];
        out[r * 4 + 3] = r == 3 ? 1.0f : 0.0f;
    }
}

// Prepares for immediate-mode drawing in one colour and returns the colour to use, white for a
// null rgb. The matching endFlatShape has to get the same matrix and alpha, since these decide
// whether a matrix was pushed and blending switched on.
const float* beginFlatShape(const float* matrix, const float* rgb, float alpha) {
    const float* colour = rgb ? rgb : kWhite;
    // The shadow depth pass skips this part, and endFlatShape skips the matching part, so lights
    // and texturing stay as that pass has set them. disable keeps the lights marked as wanted,
    // which lets restore bring them back.
    if (!shadowDepthPassRunning()) {
        if (LightState* lights = renderHost ? renderHost->sceneLights() : nullptr) lights->disable();
        setTexture2D(false);
        glCalls.disableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glCalls.disableClientState(GL_VERTEX_ARRAY);
    if (matrix) {
        float m[16];
        expandMatrix(matrix, m);
        glCalls.pushMatrix();
        glCalls.multMatrixf(m);
    }
    if (alpha < 1.0f) glCalls.enable(GL_BLEND);
    return colour;
}

// Undoes beginFlatShape, but to fixed values and not to remembered ones: vertex array on, and
// outside the depth pass also texture coordinates and texturing on. Markers therefore belong in
// code that runs with these enabled.
void endFlatShape(const float* matrix, float alpha) {
    glCalls.color4f(1.0f, 1.0f, 1.0f, 1.0f);
    if (matrix) glCalls.popMatrix();
    glCalls.enableClientState(GL_VERTEX_ARRAY);
    if (!shadowDepthPassRunning()) {
        glCalls.enableClientState(GL_TEXTURE_COORD_ARRAY);
        setTexture2D(true);
        if (LightState* lights = renderHost ? renderHost->sceneLights() : nullptr) lights->restore();
    }
    if (alpha < 1.0f) glCalls.disable(GL_BLEND);
}

struct V3 {
    float x, y, z;
};

V3 normalised(V3 v) {
    float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector comes back unchanged instead of being divided by zero.
    return l > 0 ? V3{v.x / l, v.y / l, v.z / l} : v;
}

// The unit geodesic sphere: the icosahedron subdivided once.
struct Geodesic {
    // 12 corners of the icosahedron followed by one midpoint for each of its 30 edges.
    V3 vertices[42];
    int faces[20][3];       // icosahedron faces (vertex indices 0..11)
    // Symmetric in its two indices; -1 where two corners share no edge.
    int midpoint[12][12];   // index of the midpoint of each edge
    int fans[12][5];        // the five midpoints around each icosahedron vertex, in order

    Geodesic() {
        // (0, +-1, 0) and two rings of five at height +-0.4472.
        const float h = 0.4472136f, r = 0.8944272f;
        // Index 0 is the top, 1 to 5 the upper ring, 6 to 10 the lower ring and 11 the bottom.
        // With h squared 0.2 and r squared 0.8 the ring points also lie at distance 1 from the
        // centre.
        vertices[0] = {0, 1, 0};
        vertices[11] = {0, -1, 0};
        for (int i = 0; i < 5; ++i) {
            float a = float(i) * 2.0f * 3.14159265f / 5.0f;
            // The lower ring is turned by half a step, 36 degrees, so each of its points sits
            // between two upper ones.
            float b = a + 3.14159265f / 5.0f;
            vertices[1 + i] = {r * std::cos(a), h, r * std::sin(a)};
            vertices[6 + i] = {r * std::cos(b), -h, r * std::sin(b)};
        }
        int f = 0;
        for (int i = 0; i < 5; ++i) {
            // Each step adds one cap triangle at the top, two in the side band and one at the
            // bottom, 20 in all. For i = 0 they are (0,2,1), (1,2,6), (6,2,7) and (11,6,7); the
            // modulo closes the ring at i = 4. All turn the same way seen from outside, and the
            // walk that fills the fans depends on that.
            int u0 = 1 + i, u1 = 1 + (i + 1) % 5, l0 = 6 + i, l1 = 6 + (i + 1) % 5;
            int t[4][3] = {{0, u1, u0}, {u0, u1, l0}, {l0, u1, l1}, {11, l0, l1}};
            for (auto& tri : t) {
                faces[f][0] = tri[0];
                faces[f][1] = tri[1];
                faces[f][2] = tri[2];
                ++f;
            }
        }
        for (auto& row : midpoint)
            for (int& m : row) m = -1;
        int next = 12;
        for (auto& face : faces)
            for (int e = 0; e < 3; ++e) {
                int a = face[e], b = face[(e + 1) % 3];
                // Two faces share each edge; the second one finds the midpoint that the first one
                // made, so no vertex is stored twice.
                if (midpoint[a][b] >= 0) continue;
                V3 va = vertices[a], vb = vertices[b];
                // The sum of the two ends points through the middle of the edge, and normalising
                // it moves that point out to the sphere, so halving it first is unnecessary.
                vertices[next] = normalised({va.x + vb.x, va.y + vb.y, va.z + vb.z});
                midpoint[a][b] = midpoint[b][a] = next++;
            }
        // Fans: walk the faces around each vertex in order.
        for (int v = 0; v < 12; ++v) {
            int count = 0;
            int firstNeighbour = -1, neighbour = -1;
            for (auto& face : faces)
                for (int e = 0; e < 3; ++e)
                    if (face[e] == v && firstNeighbour < 0) firstNeighbour = face[(e + 1) % 3];
            // Start at the corner that follows v in the first face containing v, then step from
            // face to face. For the top vertex 0 the neighbours come out as 2, 1, 5, 4, 3, and the
            // fan stores the midpoints of the edges to them.
            neighbour = firstNeighbour;
            while (count < 5) {
                fans[v][count++] = midpoint[v][neighbour];
                // The face (v, neighbour, n2) gives the next neighbour n2.
                int n2 = -1;
                // With one winding throughout, the directed edge from v to neighbour occurs in a
                // single face, so n2 is unambiguous. A face with mixed winding would break the
                // chain and end the loop early.
                for (auto& face : faces)
                    for (int e = 0; e < 3; ++e)
                        if (face[e] == v && face[(e + 1) % 3] == neighbour) n2 = face[(e + 2) % 3];
                if (n2 < 0) break;
                neighbour = n2;
            }
        }
    }
};

// Built at the first call and shared by later ones; callers get a read-only reference.
const Geodesic& geodesic() {
    static const Geodesic g;
    return g;
}

}  // namespace

// Draws a pyramid on an equilateral base of edge s that lies below the origin in local z. h
// stretches the apex and leaves the base alone: for s = 10 and h = 1 the base is at z = -1.968 and
// the apex at 5.904, with h = 2 at 11.808.
void drawTetrahedronMarker(const float* matrix, const float* rgb, float s, float h, float alpha) {
    const float* c = beginFlatShape(matrix, rgb, alpha);
    const V3 p1{s / 2, -0.2887f * s, -0.1968f * s};
    const V3 p2{-s / 2, -0.2887f * s, -0.1968f * s};
    const V3 p3{0, 0.5774f * s, -0.1968f * s};
    const V3 p4{0, 0.0722f * s, 0.5904f * s * h};
    const V3 faces[4][3] = {{p1, p4, p2}, {p2, p4, p3}, {p3, p4, p1}, {p1, p2, p3}};
    // Lighting is off here, so slightly different shades keep the four faces apart.
    const float shades[4] = {1.0f, 0.95f, 0.9f, 0.85f};
    glCalls.begin(GL_TRIANGLES);
    for (int f = 0; f < 4; ++f) {
        glCalls.color4f(c[0] * shades[f], c[1] * shades[f], c[2] * shades[f], alpha);
        for (const V3& v : faces[f]) glCalls.vertex3f(v.x, v.y, v.z);
    }
    glCalls.end();
    endFlatShape(matrix, alpha);
}

// Draws 80 triangles: five around each of the 12 corners, as fans, and one in the middle of each
// of the 20 original faces. scale is the radius, as the stored vertices lie on the unit sphere.
// The fans are 2 % darker than the middle triangles, which makes the shape readable without
// lighting.
void drawSphereMarker(const float* matrix, const float* rgb, float scale, float alpha) {
    const float* c = beginFlatShape(matrix, rgb, alpha);
    const Geodesic& g = geodesic();
    // Needs its own push: beginFlatShape saves the modelview only when a matrix is given, and the
    // scale must not outlast the marker.
    glCalls.pushMatrix();
    glCalls.scalef(scale, scale, scale);
    glCalls.color4f(c[0] * 0.98f, c[1] * 0.98f, c[2] * 0.98f, alpha);
    for (int v = 0; v < 12; ++v) {
        glCalls.begin(GL_TRIANGLE_FAN);
        const V3& centre = g.vertices[v];
        glCalls.vertex3f(centre.x, centre.y, centre.z);
        // The sixth step repeats midpoint 0 through the modulo and so closes the fan.
        for (int k = 0; k <= 5; ++k) {
            const V3& m = g.vertices[g.fans[v][k % 5]];
            glCalls.vertex3f(m.x, m.y, m.z);
        }
        glCalls.end();
    }
    glCalls.color4f(c[0], c[1], c[2], alpha);
    glCalls.begin(GL_TRIANGLES);
    // The three edge midpoints of a face form its middle triangle, filling the gap the fans leave.
    for (const auto& face : g.faces)
        for (int e = 0; e < 3; ++e) {
            const V3& m = g.vertices[g.midpoint[face[e]][face[(e + 1) % 3]]];
            glCalls.vertex3f(m.x, m.y, m.z);
        }
    glCalls.end();
    glCalls.popMatrix();
    endFlatShape(matrix, alpha);
}

// ---- Projection --------------------------------------------------------------

namespace {
struct ProjectionCopy {
    double modelview[16] = {};
    double projection[16] = {};
};
// Separate copies, so that projecting and unprojecting each fall back on the matrices they
// themselves read last.
ProjectionCopy projectCopy, unprojectCopy;

// Takes the viewport from the cache and the matrices from OpenGL. While viewDrawCounter is 0 the
// matrices are not read and the copy keeps its content, at first zeros, with which both GLU calls
// report failure. zeroOrigin makes window coordinates relative to the viewport's corner: the
// centre of a 640 by 480 viewport at (100, 50) is then (320, 240) instead of (420, 290).
void projectionInputs(bool zeroOrigin, ProjectionCopy& copy, int vp[4]) {
    std::memcpy(vp, glStateCache.currentViewport, sizeof(int) * 4);
    if (zeroOrigin) vp[0] = vp[1] = 0;
    if (viewDrawCounter != 0) {
        glCalls.getDoublev(GL_MODELVIEW_MATRIX, copy.modelview);
        glCalls.getDoublev(GL_PROJECTION_MATRIX, copy.projection);
    }
}

// Without a host the size is 0, so projectToScreen finds no point to be on the screen.
int screenWidthNow() { return renderHost ? renderHost->renderWidth() : 0; }
int screenHeightNow() { return renderHost ? renderHost->renderHeight() : 0; }
}  // namespace

// Returns whether the point lands on the screen. If gluProject fails, the outputs are untouched;
// if the point merely falls outside, they are already written, so the return value decides whether
// they may be used. y counts upward from the bottom, as in OpenGL's windows.
bool projectToScreen(bool zeroOrigin, int& outX, int& outY, float& outDepth, float wx, float wy,
                     float wz) {
    int vp[4];
    projectionInputs(zeroOrigin, projectCopy, vp);
    double px, py, pz;
    if (gluProject(wx, wy, wz, projectCopy.modelview, projectCopy.projection, vp, &px, &py, &pz) !=
        GL_TRUE)
        return false;
    // Adding a half before the cut rounds to the nearest pixel: 99.6 gives 100.
    outX = int(px + 0.5);
    outY = int(py + 0.5);
    outDepth = float(pz);
    // Depth above 1 lies beyond the far plane; with a perspective projection, points behind the
    // eye also come out above 1.
    if (outDepth > 1.0f || outX < 0 || outY < 0) return false;
    if (outX >= screenWidthNow() || outY >= screenHeightNow()) return false;
    return true;
}

// Inverse of projectToScreen: winDepth 0 lies on the near plane and 1 on the far plane, so two
// calls with these depths give a ray through the pixel. The outputs keep their old values when the
// matrices cannot be inverted, so callers should initialise them.
void unprojectFromScreen(bool zeroOrigin, float winX, float winY, float& outX, float& outY,
                         float& outZ, float winDepth) {
    int vp[4];
    projectionInputs(zeroOrigin, unprojectCopy, vp);
    double ox, oy, oz;
    if (gluUnProject(winX, winY, winDepth, unprojectCopy.modelview, unprojectCopy.projection, vp,
                     &ox, &oy, &oz) != GL_TRUE)
        return;
    outX = float(ox);
    outY = float(oy);
    outZ = float(oz);
}

// ---- Fog and sync ------------------------------------------------------------

namespace {
// Common part of both fog kinds. The mode and its parameters are left to the caller, which has to
// send them next, since OpenGL would otherwise go on with those of the last fog.
void beginFog(const float rgb[3]) {
    glCalls.enable(GL_FOG);
    glCalls.hint(GL_FOG_HINT, GL_DONT_CARE);
    // Fog follows the fragment's depth, so vertices need no fog coordinates.
    glCalls.fogi(GL_FOG_COORDINATE_SOURCE, GL_FRAGMENT_DEPTH);
    const float colour[4] = {rgb[0], rgb[1], rgb[2], 1.0f};
    glCalls.fogfv(GL_FOG_COLOR, colour);
    glStateCache.fogEnabled = 1;
}
}  // namespace

// Fog grows evenly from none at start to full at end: with 100 and 300, a surface at distance 200
// is half fog.
void setLinearFog(const float rgb[3], float start, float end) {
    beginFog(rgb);
    glCalls.fogi(GL_FOG_MODE, GL_LINEAR);
    glCalls.fogf(GL_FOG_START, start);
    glCalls.fogf(GL_FOG_END, end);
}

// A surface keeps exp(-density * z) of its own colour, or exp(-(density * z)^2) when squared. With
// density 0.01 it keeps about 37 % at distance 100 in both cases; squared fog is thinner nearer
// than that and thicker beyond. The density is also cached, which setLinearFog does not do.
void setExponentialFog(const float rgb[3], bool squared, float density) {
    beginFog(rgb);
    glCalls.fogi(GL_FOG_MODE, squared ? GL_EXP2 : GL_EXP);
    glCalls.fogf(GL_FOG_DENSITY, density);
    glStateCache.fogDensity = density;
}

void disableFog() {
    glCalls.disable(GL_FOG);
    glStateCache.fogEnabled = 0;
}

void setVerticalSync(bool on) { glCalls.swapInterval(on ? 1 : 0); }

// ---- Textures ----------------------------------------------------------------

void halveImage(int& width, int& height, const uint32_t* src, uint32_t* dst) {
    auto avg2 = [](uint32_t a, uint32_t b) {
        uint32_t out = 0;
        for (int s = 0; s < 32; s += 8) {
            uint32_t ca = (a >> s) & 0xFF, cb = (b >> s) & 0xFF;
            // Adding 1 rounds halves up: 10 and 11 give 11. The result cannot exceed 255, so it
            // does not spill into the next channel.
            out |= ((ca + cb + 1) / 2) << s;
        }
        return out;
    };
    auto avg4 = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        uint32_t out = 0;
        for (int s = 0; s < 32; s += 8) {
            uint32_t sum = ((a >> s) & 0xFF) + ((b >> s) & 0xFF) + ((c >> s) & 0xFF) + ((d >> s) & 0xFF);
            // Adding 3 rounds each fraction up: a sum of 5 gives 2.
            out |= ((sum + 3) / 4) << s;
        }
        return out;
    };
    if (width <= 0 || height <= 0) {
        // No pixels: nothing to read or write; the empty side stays empty.
        width = width > 1 ? width / 2 : std::max(width, 0);
        height = height > 1 ? height / 2 : std::max(height, 0);
        return;
    }
    if (width < 2 && height < 2) {
        // A single pixel is copied, not halved, so further reductions still deliver a valid image
        // in dst.
        dst[0] = src[0];
        width = height = 1;
    } else if (width < 2) {
        int h = height / 2;
        // One column: the pixels lie directly one after another, so pairs of rows are neighbours
        // in memory.
        for (int i = 0; i < h; ++i) dst[i] = avg2(src[2 * i], src[2 * i + 1]);
        height = h;
    } else if (height < 2) {
        int w = width / 2;
        for (int i = 0; i < w; ++i) dst[i] = avg2(src[2 * i], src[2 * i + 1]);
        width = w;
    } else {
        int w = width / 2, h = height / 2;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                // Rows are still spaced by the old width here, which is why width and height
                // change only after the loops.
                const uint32_t* r0 = src + size_t(2 * j) * width + 2 * i;
                const uint32_t* r1 = r0 + width;
                dst[size_t(j) * w + i] = avg4(r0[0], r0[1], r1[0], r1[1]);
            }
        width = w;
        height = h;
    }
}

namespace {
// Codes outside 1 and 2 fall back to plain repetition, which is also OpenGL's default.
int wrapMode(int code) {
    switch (code) {
        case 1: return GL_MIRRORED_REPEAT;
        case 2: return GL_CLAMP_TO_EDGE;
        default: return GL_REPEAT;
    }
}
}  // namespace

// Creates a texture either from ready-made level images or from one image in pixels; a non-empty
// levelImages takes precedence. levelsToDrop lowers the resolution in both cases, and width and
// height come back as the size actually used for level 0. The new texture is left bound.
void createTexture2D(unsigned& outId, int levelsToDrop, int wrapS, int wrapT, int internalFormat,
                     int& width, int& height, unsigned format, unsigned type, void* pixels,
                     const std::vector<const void*>* levelImages, bool buildMipmaps,
                     float anisotropy) {
    glCalls.genTextures(1, &outId);
    glCalls.bindTexture(GL_TEXTURE_2D, outId);
    glCalls.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapMode(wrapS));
    glCalls.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapMode(wrapT));
    glCalls.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (graphicsCaps.hasAnisotropic) {
        // A negative value asks for the driver's maximum, above 1 is capped at it, and 0 to 1
        // leaves the default without anisotropic filtering.
        if (anisotropy < 0.0f)
            glCalls.texParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, graphicsCaps.maxAnisotropy);
        else if (anisotropy > 1.0f)
            glCalls.texParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                                  std::min(anisotropy, graphicsCaps.maxAnisotropy));
    }
    if (levelImages && !levelImages->empty()) {
        // Mipmap filtering needs levels down to 1 by 1, otherwise OpenGL treats the texture as
        // incomplete; levelImages therefore has to hold the whole chain, largest first.
        glCalls.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        int count = int(levelImages->size());
        // Capped so that the last image is still uploaded: dropping 5 of 3 images skips 2. A
        // negative request skips none.
        int skip = std::max(0, std::min(levelsToDrop, count - 1));
        int w = width, h = height, level = 0;
        bool first = true;
        // Skipped images still halve w and h, so the sizes stay in step with the list. Dropping 2
        // from a 256 by 256 chain makes the 64 by 64 image level 0; level counts uploaded images,
        // not list positions.
        for (int i = 0; i < count; ++i) {
            if (i >= skip) {
                if (first) {
                    width = w;
                    height = h;
                    first = false;
                }
                glCalls.texImage2D(GL_TEXTURE_2D, level++, internalFormat, w, h, 0, format, type,
                                   (*levelImages)[i]);
            }
            // A side that has reached 1 stays there while the other goes on shrinking, as OpenGL
            // expects of a mipmap chain.
            if (w >= 2) w /= 2;
            if (h >= 2) h /= 2;
        }
    } else {
        // Reduction overwrites the caller's image and treats it as 32 bits per pixel, so
        // levelsToDrop has to be 0 for pixel formats of another size.
        if (levelsToDrop > 0 && width > 0 && height > 0 && (width > 1 || height > 1) && pixels) {
            // Ping-pong between the caller's pixels and a buffer sized for the
            // first reduction; the result ends in the caller's pixels.
            uint32_t* a = static_cast<uint32_t*>(pixels);
            // Later reductions are no larger than the first, so this one buffer is enough for all
            // of them.
            std::vector<uint32_t> temp(size_t(std::max(1, width / 2)) * size_t(std::max(1, height / 2)) + 1);
            uint32_t* b = temp.data();
            for (int i = 0; i < levelsToDrop; ++i) {
                halveImage(width, height, a, b);
                std::swap(a, b);
            }
            // After an odd number of reductions the result lies in temp and has to be copied back,
            // since the upload below reads from pixels.
            if (a != pixels) std::memcpy(pixels, a, size_t(width) * size_t(height) * 4);
        }
        bool autoMip = graphicsCaps.hasGenerateMipmap && buildMipmaps;
        if (autoMip) {
            // Has to be set before the upload, because it is the upload of level 0 that triggers
            // the generation. It is cleared again afterwards, so later changes to the texture do
            // not rebuild the chain.
            glCalls.texParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
            glCalls.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        } else {
            // Without further levels the default minifying filter would leave the texture
            // incomplete, so one without mipmaps is chosen.
            glCalls.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        }
        glCalls.texImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, type, pixels);
        if (autoMip) glCalls.texParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_FALSE);
    }
    // Skipped while a frame is being drawn, because it replaces the viewport, both matrices and
    // the depth switches and does not put them back. Code that draws next has to set up its view
    // first.
    if (graphicsCaps.glVendor == 2 && !(renderHost && renderHost->drawingFrame())) {
        // Make the driver take the texture now by drawing one point with it.
        glCalls.viewport(0, 0, 1, 1);
        glCalls.matrixMode(GL_PROJECTION);
        glCalls.loadIdentity();
        glCalls.matrixMode(GL_MODELVIEW);
        glCalls.loadIdentity();
        glCalls.enable(GL_TEXTURE_2D);
        // The enable above bypasses setTexture2D, so the cache is brought into line by hand.
        glStateCache.texture2DOn = 1;
        setDepthTest(false);
        setDepthWrite(false);
        glCalls.bindTexture(GL_TEXTURE_2D, outId);
        glCalls.begin(GL_POINTS);
        glCalls.texCoord2f(0, 0);
        glCalls.vertex2f(0, 0);
        glCalls.end();
    }
}
