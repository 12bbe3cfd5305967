#pragma once
// Render-state helpers shared by every drawing part: a cache of OpenGL state so
// that repeated enables are skipped, face culling, texture units, 2D primitives
// in window pixels, points, two untextured 3D markers, projection between world
// and window coordinates, fog, vertical sync, texture creation with detail
// reduction, and the half-size image filter.
//
// Every OpenGL call of these helpers (and of the light state and the widget
// toolkit) goes through `glCalls`, a table of function pointers that starts out
// calling the driver. Tests replace entries to count or record calls without a
// driver. The header is free of OpenGL headers; the types are the plain C types
// behind GLenum (unsigned), GLint (int), GLfloat, GLdouble and GLboolean.

#include <cstdint>
#include <vector>

struct Matrix4x3;
class Widget;

struct GlCalls {
    void (*enable)(unsigned cap);
    void (*disable)(unsigned cap);
    unsigned char (*isEnabled)(unsigned cap);
    void (*enableClientState)(unsigned array);
    void (*disableClientState)(unsigned array);
    void (*getIntegerv)(unsigned pname, int* out);
    void (*getDoublev)(unsigned pname, double* out);
    void (*lightfv)(unsigned light, unsigned pname, const float* values);
    void (*lightf)(unsigned light, unsigned pname, float value);
    void (*lightModelfv)(unsigned pname, const float* values);
    void (*depthMask)(unsigned char on);
    void (*cullFace)(unsigned face);
    void (*activeTexture)(unsigned unit);
    void (*viewport)(int x, int y, int w, int h);
    void (*shadeModel)(unsigned mode);
    void (*matrixMode)(unsigned mode);
    void (*loadIdentity)();
    void (*ortho)(double l, double r, double b, double t, double n, double f);
    void (*translatef)(float x, float y, float z);
    void (*scalef)(float x, float y, float z);
    void (*pushMatrix)();
    void (*popMatrix)();
    void (*multMatrixf)(const float* m);
    void (*color4f)(float r, float g, float b, float a);
    void (*blendColor)(float r, float g, float b, float a);
    void (*blendFunc)(unsigned src, unsigned dst);
    void (*begin)(unsigned mode);
    void (*end)();
    void (*vertex2f)(float x, float y);
    void (*vertex2i)(int x, int y);
    void (*vertex3f)(float x, float y, float z);
    void (*texCoord2f)(float s, float t);
    void (*recti)(int x0, int y0, int x1, int y1);
    void (*pointSize)(float size);
    void (*fogi)(unsigned pname, int value);
    void (*fogf)(unsigned pname, float value);
    void (*fogfv)(unsigned pname, const float* values);
    void (*hint)(unsigned target, unsigned mode);
    void (*genTextures)(int n, unsigned* ids);
    void (*bindTexture)(unsigned target, unsigned id);
    void (*texParameteri)(unsigned target, unsigned pname, int value);
    void (*texParameterf)(unsigned target, unsigned pname, float value);
    void (*texImage2D)(unsigned target, int level, int internalFormat, int w, int h, int border,
                       unsigned format, unsigned type, const void* pixels);
    void (*swapInterval)(int interval);
    // The shadow map's share.
    void (*loadMatrixf)(const float* m);
    void (*getFloatv)(unsigned pname, float* out);
    void (*colorMask)(unsigned char r, unsigned char g, unsigned char b, unsigned char a);
    void (*alphaFunc)(unsigned func, float ref);
    void (*texGeni)(unsigned coord, unsigned pname, int value);
    void (*texGenfv)(unsigned coord, unsigned pname, const float* values);
    void (*texEnvi)(unsigned target, unsigned pname, int value);
    void (*texEnvfv)(unsigned target, unsigned pname, const float* values);
    void (*clear)(unsigned mask);
    void (*copyTexSubImage2D)(unsigned target, int level, int xoff, int yoff, int x, int y, int w, int h);
    void (*bindFramebuffer)(unsigned target, unsigned id);
    // Vertex arrays, display lists and the rest of the terrain's share.
    void (*drawArrays)(unsigned mode, int first, int count);
    void (*vertexPointer)(int size, unsigned type, int stride, const void* pointer);
    void (*normalPointer)(unsigned type, int stride, const void* pointer);
    void (*colorPointer)(int size, unsigned type, int stride, const void* pointer);
    void (*texCoordPointer)(int size, unsigned type, int stride, const void* pointer);
    void (*clientActiveTexture)(unsigned unit);
    unsigned (*genLists)(int range);
    void (*newList)(unsigned list, unsigned mode);
    void (*endList)();
    void (*callList)(unsigned list);
    void (*deleteLists)(unsigned list, int range);
    void (*normal3b)(signed char x, signed char y, signed char z);
    void (*multiTexCoord2f)(unsigned unit, float s, float t);
    void (*colorMaterial)(unsigned face, unsigned mode);
    void (*deleteTextures)(int n, const unsigned* ids);
    void (*drawRangeElements)(unsigned mode, unsigned start, unsigned end, int count, unsigned type,
                              const void* indices);
    void (*polygonOffset)(float factor, float units);
    // The rest of the scene's share: sky, water, weather, models, the shadow
    // map's framebuffer, picking and the flare's depth read.
    void (*rotatef)(float angle, float x, float y, float z);
    void (*normal3f)(float x, float y, float z);
    void (*pushAttrib)(unsigned mask);
    void (*popAttrib)();
    void (*materialf)(unsigned face, unsigned pname, float value);
    void (*materialfv)(unsigned face, unsigned pname, const float* values);
    void (*useProgram)(unsigned program);
    int (*getUniformLocation)(unsigned program, const char* name);
    int (*getAttribLocation)(unsigned program, const char* name);
    void (*uniform1i)(int location, int value);
    void (*uniform1f)(int location, float value);
    void (*uniform4f)(int location, float x, float y, float z, float w);
    void (*uniformMatrix4fv)(int location, int count, unsigned char transpose, const float* m);
    void (*texParameterfv)(unsigned target, unsigned pname, const float* values);
    void (*genFramebuffers)(int n, unsigned* ids);
    void (*deleteFramebuffers)(int n, const unsigned* ids);
    void (*framebufferTexture2D)(unsigned target, unsigned attachment, unsigned texTarget, unsigned texture,
                                 int level);
    unsigned (*checkFramebufferStatus)(unsigned target);
    void (*drawBuffer)(unsigned mode);
    void (*readBuffer)(unsigned mode);
    void (*pixelStorei)(unsigned pname, int value);
    void (*readPixels)(int x, int y, int w, int h, unsigned format, unsigned type, void* pixels);
    void (*finish)();
    void (*selectBuffer)(int size, unsigned* buffer);
    int (*renderMode)(unsigned mode);
    void (*initNames)();
    void (*pushName)(unsigned name);
    void (*loadName)(unsigned name);
    // The fire effect's share.
    void (*bindBuffer)(unsigned target, unsigned id);
    void (*drawElements)(unsigned mode, int count, unsigned type, const void* indices);
    void (*pushClientAttrib)(unsigned mask);
    void (*popClientAttrib)();
    void (*uniform2f)(int location, float x, float y);
    void (*uniform3f)(int location, float x, float y, float z);
    // The interface's pictures and bitmap text, drawn at the raster position.
    void (*rasterPos2i)(int x, int y);
    void (*rasterPos3f)(float x, float y, float z);
    void (*bitmap)(int w, int h, float xorig, float yorig, float xmove, float ymove, const unsigned char* bits);
    void (*drawPixels)(int w, int h, unsigned format, unsigned type, const void* pixels);
    void (*pixelTransferf)(unsigned pname, float value);
};

// The table in use, and the driver's own table (to put entries back).
extern GlCalls glCalls;
extern const GlCalls glDriverCalls;

// Process-wide OpenGL state, kept in step by every part that changes it.
struct GlStateCache {
    uint8_t depthTestOn = 0;
    uint8_t depthWriteOn = 1;
    uint8_t alphaTestOn = 0;
    uint8_t texture2DOn = 0;
    uint8_t cullEnabled = 0;
    uint32_t cullFace = 0x0405;  // GL_BACK
    int32_t cachedCullMode = 0;  // 0 off, 1 back faces culled, 2 front faces culled
    uint8_t cullModeStale = 1;   // read back from OpenGL before the first use
    int32_t currentViewport[4] = {0, 0, 0, 0};
    uint8_t fogEnabled = 0;
    float fogDensity = 0.0f;
};
extern GlStateCache glStateCache;

// Names other parts use for three of the cached values.
inline uint8_t& alphaTestEnabled = glStateCache.alphaTestOn;
inline uint8_t& texture2DEnabled = glStateCache.texture2DOn;
inline int32_t (&viewportCache)[4] = glStateCache.currentViewport;

// Cache-aware switches: OpenGL is called only when the cached value differs.
void setDepthTest(bool on);
void setDepthWrite(bool on);
void setAlphaTest(bool on);
void setTexture2D(bool on);

// Count of draws of the battle's game screen; the projections read the live
// matrices only once it is above 0.
extern uint64_t viewDrawCounter;

// Multiplies the current OpenGL matrix by a placement (through the table).
void multiplyMatrix(const Matrix4x3& placement);

// Texture units.
void enableTextureUnit(int unit);
void disableTextureUnit(int unit);

// Face culling: mode 0 off, 1 back faces, 2 front faces.
int refreshCullModeCache();
void setCullMode(int mode);

// Reads GL_VIEWPORT (into outViewport when given); returns width / height.
float viewportAspect(int* outViewport = nullptr);

// 2D primitives in the current projection. A null colour means white.
void drawLine2D(float x0, float y0, float x1, float y1);
void drawRectOutline(int x, int y, int w, int h);
void fillRect(int x, int y, int w, int h, const float* rgb, float alpha);
void fillQuad2D(const int xs[4], const int ys[4], const float* rgb, float alpha);
void setConstantAlphaBlend(bool enable, float alpha);
void drawPoint(bool smooth, float px, float py, float pz, float size);

// Untextured 3D markers; matrix is a Matrix4x3 as twelve floats (row vectors:
// three axis rows, then the translation) or null.
void drawTetrahedronMarker(const float* matrix, const float* rgb, float size, float heightScale,
                           float alpha);
void drawSphereMarker(const float* matrix, const float* rgb, float scale, float alpha);

// World point to window pixels; true when the point falls on the screen.
bool projectToScreen(bool zeroOrigin, int& outX, int& outY, float& outDepth, float wx, float wy,
                     float wz);
// Window point and depth to world point; the outputs stay unchanged on failure.
void unprojectFromScreen(bool zeroOrigin, float winX, float winY, float& outX, float& outY,
                         float& outZ, float winDepth);

// Fog.
void setLinearFog(const float rgb[3], float start, float end);
void setExponentialFog(const float rgb[3], bool squared, float density);
void disableFog();

// Swap interval 1 (wait for the vertical retrace) or 0.
void setVerticalSync(bool on);

// Creates a 2D texture. levelImages, when given, are prepared mipmap images
// (32-bit pixels), largest first. Without them, levelsToDrop halvings are
// applied to pixels in place (pixels must then hold 32-bit RGBA data and be
// writable). width and height receive the size of the uploaded level 0.
void createTexture2D(unsigned& outId, int levelsToDrop, int wrapS, int wrapT, int internalFormat,
                     int& width, int& height, unsigned format, unsigned type, void* pixels,
                     const std::vector<const void*>* levelImages, bool buildMipmaps,
                     float anisotropy);

// One step of detail reduction of 32-bit pixels (four 8-bit channels, averages
// rounded up). source and destination may not overlap; destination must hold
// the halved image. A side of 1 stays 1; an image with a side of 0 has no
// pixels, so nothing is read or written (a side of 0 stays 0).
void halveImage(int& width, int& height, const uint32_t* source, uint32_t* destination);
