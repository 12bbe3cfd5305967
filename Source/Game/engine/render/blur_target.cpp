/*
 * Creates a colour texture and depth buffer to render into, and later draws that texture to the
 * window with a shader program. The program handle doubles as the on switch: init leaves it set
 * only when every step succeeded, and toggle moves it aside without freeing the other objects.
 * Capturing and drawing switch between the framebuffer and the window, and each switch also sets
 * the matching viewport.
 */
#include "engine/render/blur_target.h"

#include <GL/glew.h>

#include <cstdio>

#include "engine/render/graphics_caps.h"
#include "engine/render/render_host.h"
#include "engine/render/render_state.h"

std::unique_ptr<BlurTarget> blurTarget;

// Begins with a comment sign, so a marked shader line is inert until the marker is replaced by
// nothing.
const char* const kRectangleMarker = "//#RECTANGLE#";

// Chooses a printf format by status and fills in the file name. Two cases return directly because
// their text takes no name.
std::string framebufferStatusMessage(uint32_t status, const std::string& fragmentFile) {
    const char* format = nullptr;
    switch (status) {
        case GL_FRAMEBUFFER_COMPLETE_EXT: return std::string();
        case 0x8CD6: format = "Error!  %s missing a required image/buffer attachment!\n"; break;
        case 0x8CD7: format = "Error!  %s has no images/buffers attached!\n"; break;
        case 0x8CD8: format = "Error!  %s has an image/buffer attached in multiple locations!\n"; break;
        case 0x8CD9: format = "Error!  %s has mismatched image/buffer dimensions!\n"; break;
        case 0x8CDA: format = "Error!  %s's colorbuffer attachments have different types!\n"; break;
        case 0x8CDB: format = "Error!  %s trying to draw to non-attached color buffer!\n"; break;
        case 0x8CDC: format = "Error!  %s trying to read from a non-attached color buffer!\n"; break;
        case 0x8CDD: format = "Error!  %s format is not supported by current graphics card/driver!\n"; break;
        case 0x8CDE: return "Error!  Non-framebuffer passed to glCheckFramebufferStatusEXT()!\n";
        default: format = "*UNKNOWN ERROR* reported from glCheckFramebufferStatusEXT() for %s!\n"; break;
    }
    // The first call writes nothing and only measures the text without its terminator; a negative
    // result is treated as length 0.
    const int n = std::snprintf(nullptr, 0, format, fragmentFile.c_str());
    std::string out(size_t(n > 0 ? n : 0), '\0');
    // The extra 1 is room for the terminator, which falls on the string's own closing null.
    std::snprintf(out.data(), out.size() + 1, format, fragmentFile.c_str());
    return out;
}

BlurTarget::BlurTarget(int32_t x_, int32_t y_, int32_t width_, int32_t height_) {
    inUse = 0;
    // The widget's rectangle is held in 16 bits.
    x = int16_t(x_);
    y = int16_t(y_);
    width = int16_t(width_);
    height = int16_t(height_);
    // The size is tested after narrowing to 16 bits: a width of 40000 has become -25536 by now and
    // gets no target.
    if (shadersAvailable() && graphicsCaps.hasFramebufferObject && graphicsCaps.hasGpuShader4 && width > 0 &&
        height > 0)
        init("blur_shader.vert", "blur_shader.frag");
}

// The parked handle has to return to program before releaseProgram runs, or the program of a
// switched-off blur could no longer be reached.
BlurTarget::~BlurTarget() {
    if (!program && parkedProgram) program = parkedProgram;  // switched off: its objects are still there
    releaseTargets();
    releaseProgram();
}

// Tests each handle, so it also works on a half-built target, and zeroes them all, so a second
// call deletes nothing.
void BlurTarget::releaseTargets() {
    if (framebuffer && glDeleteFramebuffersEXT) glDeleteFramebuffersEXT(1, &framebuffer);
    if (depthRenderbuffer && glDeleteRenderbuffersEXT) glDeleteRenderbuffersEXT(1, &depthRenderbuffer);
    if (colourTexture) glDeleteTextures(1, &colourTexture);
    if (quadList) glDeleteLists(quadList, 1);
    framebuffer = depthRenderbuffer = colourTexture = quadList = 0;
}

// Records the viewport in the state cache as well, so that readers of the cache see the one really
// set.
void BlurTarget::setViewport(int32_t vx, int32_t vy, int32_t vw, int32_t vh) {
    glViewport(vx, vy, vw, vh);
    glStateCache.currentViewport[0] = vx;
    glStateCache.currentViewport[1] = vy;
    glStateCache.currentViewport[2] = vw;
    glStateCache.currentViewport[3] = vh;
}

// Frees the results of an earlier call, then checks sources, texture target and entry points
// before it creates anything. A failure at any stage leaves the blur without targets.
void BlurTarget::init(const std::string& vertexFile, const std::string& fragmentFile) {
    releaseTargets();
    releaseProgram();
    std::string vs, fs;
    if (!findShaderSources(vertexFile, fragmentFile, true, vs, fs, false)) return;
    if (graphicsCaps.hasNonPowerOfTwo)
        textureTarget = GL_TEXTURE_2D;
    else if (graphicsCaps.hasTextureRectangle)
        textureTarget = GL_TEXTURE_RECTANGLE_ARB;
    else
        return;
    if (!glGenFramebuffersEXT || !glGenRenderbuffersEXT) return;
    // A rectangle texture needs its own sampler and texel-sized steps.
    if (textureTarget != GL_TEXTURE_2D) replaceShaderText(kRectangleMarker, "", vs, fs);
    if (!buildProgram(vs, fs, "blur")) return;
    // A location of -1 means the program has no such active uniform; draw skips it.
    sceneLocation = uniformLocation("RTScene");
    widthLocation = uniformLocation("rt_w");
    heightLocation = uniformLocation("rt_h");

    glGenFramebuffersEXT(1, &framebuffer);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    glEnable(textureTarget);
    glGenTextures(1, &colourTexture);
    glBindTexture(textureTarget, colourTexture);
    glTexParameteri(textureTarget, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(textureTarget, GL_TEXTURE_WRAP_T, GL_CLAMP);
    // The default minification filter reads mipmaps. This texture has a single level and would
    // count as incomplete with it.
    glTexParameteri(textureTarget, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(textureTarget, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The null pointer reserves storage without filling it; the pixels come from a capture.
    glTexImage2D(textureTarget, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, textureTarget, colourTexture, 0);
    glBindTexture(textureTarget, 0);
    glDisable(textureTarget);
    // The glDisable above went past the state cache, so its flag is corrected by hand.
    if (textureTarget == GL_TEXTURE_2D) glStateCache.texture2DOn = 0;

    glGenRenderbuffersEXT(1, &depthRenderbuffer);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, depthRenderbuffer);
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT, width, height);
    bufferWidth = width;
    bufferHeight = height;
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, textureTarget, colourTexture, 0);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, depthRenderbuffer);

    // The status has to be read while the framebuffer is still bound. Both bindings are then reset
    // before the result is judged, so a failure also leaves the window as the drawing target.
    const GLenum status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
        std::fputs(framebufferStatusMessage(status, fragmentFile).c_str(), stdout);
        releaseTargets();
        releaseProgram();
        return;
    }

    // The screen quad; a rectangle texture is addressed in texels.
    const float s = textureTarget == GL_TEXTURE_2D ? 1.0f : float(width);
    const float t = textureTarget == GL_TEXTURE_2D ? 1.0f : float(height);
    // The list fixes the corners and texture extents at this size. For 1024 by 768 the far corner
    // is texel (1024, 768) on a rectangle texture and (1, 1) on a 2D one. The corners use the same
    // four values as the projection in draw, so the two must change together for the quad to fill
    // the viewport.
    quadList = glGenLists(1);
    glNewList(quadList, GL_COMPILE);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(float(x), float(y), -1.0f);
    glTexCoord2f(s, 0.0f);
    glVertex3f(float(width), float(y), -1.0f);
    glTexCoord2f(s, t);
    glVertex3f(float(width), float(height), -1.0f);
    glTexCoord2f(0.0f, t);
    glVertex3f(float(x), float(height), -1.0f);
    glEnd();
    glEndList();
}

void BlurTarget::beginCapture() {
    if (!program) return;
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    setViewport(0, 0, width, height);
}

void BlurTarget::endCapture() {
    if (!program) return;
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    setViewport(x, y, width, height);
}

// Unlike beginCapture it does not clear, so what the scene has drawn so far is kept.
void BlurTarget::resumeCapture() {
    if (!program) return;
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    setViewport(0, 0, width, height);
}

// With both handles 0, after a failed init, neither branch applies and the blur stays off.
void BlurTarget::toggle() {
    if (program) {
        parkedProgram = program;
        program = 0;
    } else if (parkedProgram) {
        program = parkedProgram;
        parkedProgram = 0;
    }
}

// Also ends the capture by binding the window again, so endCapture need not come first.
void BlurTarget::draw() {
    if (!program) return;
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    setViewport(x, y, width, height);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (renderHost)
        renderHost->leaveScene();
    else
        glDisable(GL_LIGHTING);
    // Set before the attribute push below, so white is still the current colour after draw
    // returns.
    glColor3f(1.0f, 1.0f, 1.0f);

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(double(x), double(width), double(y), double(height), -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // With x and y at 0 one unit is one pixel, so this shifts the quad by 0.375 of a pixel, off
    // the pixel boundaries.
    glTranslatef(0.375f, 0.375f, 0.0f);

    glPushAttrib(GL_CURRENT_BIT);
    const bool rectangle = textureTarget != GL_TEXTURE_2D;
    if (rectangle) glEnable(textureTarget);
    glBindTexture(textureTarget, colourTexture);
    glUseProgram(program);
    inUse = 1;
    // The sampler is pointed at texture unit 0, so that unit must be the active one when the
    // texture is bound above.
    if (sceneLocation >= 0) glUniform1i(sceneLocation, 0);
    if (widthLocation >= 0) glUniform1f(widthLocation, float(bufferWidth));
    if (heightLocation >= 0) glUniform1f(heightLocation, float(bufferHeight));
    glCallList(quadList);
    glUseProgram(0);
    inUse = 0;
    if (rectangle) {
        glBindTexture(textureTarget, 0);
        glDisable(textureTarget);
    }
    glPopAttrib();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

// The first call already switches the blur on. Later calls ignore the rectangle, so they do not
// resize an existing target.
void toggleBlurTarget(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!blurTarget) {
        blurTarget = std::make_unique<BlurTarget>(x, y, width, height);
        return;
    }
    blurTarget->toggle();
}
