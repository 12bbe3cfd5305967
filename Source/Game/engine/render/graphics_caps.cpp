/*
 * Turns the driver's answers into capability flags and limits, and puts OpenGL into its starting
 * state. The probe reads the version alone first and stops below 1.2; otherwise it gathers the raw
 * answers, derives the capabilities from them and applies the default state those allow. A context
 * must be current for all but the parsing and deciding functions. Versions are packed into one
 * integer, so 1.4 is compared as 10400.
 */
#include "engine/render/graphics_caps.h"

#include <GL/glew.h>

#include <cstdlib>
#include <cstring>

#include "engine/render/render_state.h"

GraphicsCaps graphicsCaps;

namespace {

// Stops at the first character that is not a digit or at the end pointer; text without leading
// digits gives 0.
int32_t leadingNumber(const char* text, const char* end) {
    int32_t value = 0;
    while (text < end && *text >= '0' && *text <= '9') {
        value = value * 10 + (*text - '0');
        if (value > 99999) break;  // a version part, never this long
        ++text;
    }
    return value;
}

// glGetString returns null on failure, and a std::string must not be built from null.
const char* stringOrEmpty(GLenum name) {
    const GLubyte* s = glGetString(name);
    return s ? reinterpret_cast<const char*>(s) : "";
}

// A query the context does not know leaves the value untouched, so the result is then 0.
int32_t readInteger(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

}  // namespace

int32_t parseGlVersion(const char* version) {
    if (!version) return 0;
    const char* end = version + std::strlen(version);
    const char* firstDot = std::strchr(version, '.');
    int32_t major = leadingNumber(version, firstDot ? firstDot : end);
    int32_t minor = 0, release = 0;
    if (firstDot) {
        const char* secondDot = std::strchr(firstDot + 1, '.');
        minor = leadingNumber(firstDot + 1, secondDot ? secondDot : end);
        // The second dot may lie in the driver's own text: "1.4 (2.1 Mesa)" gives release 1 and so
        // 10401. Major and minor are not affected.
        if (secondDot) release = leadingNumber(secondDot + 1, end);
    }
    return major * 10000 + minor * 100 + release;
}

int32_t vendorCode(const char* vendor) {
    if (!vendor) return 0;
    if (std::strncmp(vendor, "ATI", 3) == 0) return 2;
    if (std::strncmp(vendor, "NVIDIA", 6) == 0) return 1;
    return 0;
}

bool hasExtension(const std::string& extensions, const char* name) {
    size_t length = std::strlen(name);
    // An empty name would be found at every position without moving the search on, and the loop
    // could run forever.
    if (length == 0) return false;
    size_t pos = 0;
    // A hit may be part of a longer name: GL_ARB_shadow is found inside GL_ARB_shadow_ambient,
    // fails the end test at the underscore, and the search goes on behind it.
    while ((pos = extensions.find(name, pos)) != std::string::npos) {
        bool startOk = pos == 0 || extensions[pos - 1] == ' ';
        size_t after = pos + length;
        bool endOk = after == extensions.size() || extensions[after] == ' ';
        if (startOk && endOk) return true;
        pos = after;
    }
    return false;
}

GraphicsCaps computeGraphicsCaps(const GraphicsProbeInput& in) {
    GraphicsCaps caps;
    caps.glVersion = parseGlVersion(in.version.c_str());
    // Below 1.2 only the version is filled in; flags and limits keep their defaults.
    if (caps.glVersion < 10200) return caps;

    const std::string& ext = in.extensions;
    caps.hasFragmentShader = hasExtension(ext, "GL_ARB_fragment_shader");
    caps.hasVertexShader = hasExtension(ext, "GL_ARB_vertex_shader");
    caps.hasGpuShader4 = hasExtension(ext, "GL_EXT_gpu_shader4");
    caps.hasS3tc = hasExtension(ext, "GL_EXT_texture_compression_s3tc");
    caps.hasTextureCompression = hasExtension(ext, "GL_ARB_texture_compression");
    caps.hasFramebufferObject = hasExtension(ext, "GL_EXT_framebuffer_object");
    caps.hasMultisample = hasExtension(ext, "GL_ARB_multisample");
    caps.hasMultisampleFilterHint = hasExtension(ext, "GL_NV_multisample_filter_hint");
    caps.hasAnisotropic = hasExtension(ext, "GL_EXT_texture_filter_anisotropic");
    caps.hasTextureRectangle = hasExtension(ext, "GL_NV_texture_rectangle") ||
                               hasExtension(ext, "GL_EXT_texture_rectangle") ||
                               hasExtension(ext, "GL_ARB_texture_rectangle");
    caps.hasNonPowerOfTwo = hasExtension(ext, "GL_ARB_texture_non_power_of_two");
    // Some features count as present either through the core version or through their older
    // extension. Automatic mipmaps and the crossbar are both core from 1.4.
    caps.hasGenerateMipmap = caps.glVersion >= 10400 || hasExtension(ext, "GL_SGIS_generate_mipmap");
    // Both are needed: one stores depth in a texture, the other compares against it when sampling.
    caps.hasShadowTextures = hasExtension(ext, "GL_ARB_shadow") && hasExtension(ext, "GL_ARB_depth_texture");
    caps.hasDepthClamp = hasExtension(ext, "GL_NV_depth_clamp");
    caps.hasCrossbar = caps.glVersion >= 10400 || hasExtension(ext, "GL_ARB_texture_env_crossbar");

    caps.maxTextureSize = in.maxTextureSize;
    caps.isAtiX1x00 = in.renderer.find("X1600") != std::string::npos ||
                      in.renderer.find("X1900") != std::string::npos ||
                      in.renderer.find("X1950") != std::string::npos;
    caps.glVendor = vendorCode(in.vendor.c_str());
    caps.maxLights = in.maxLights;
    caps.maxAnisotropy = caps.hasAnisotropic ? in.maxAnisotropy : 0.0f;
    // Raised to 1024 if smaller, then cut down to whole triangles: an answer of 1000 ends as 1023,
    // and 4096 as 4095.
    int32_t indices = in.maxElementsIndices < 1024 ? 1024 : in.maxElementsIndices;
    caps.maxElementsIndices = indices - indices % 3;

    int32_t units = 0;
    if (caps.glVersion >= 10201 || hasExtension(ext, "GL_ARB_multitexture")) units = in.maxTextureUnits;
    // Two units are usable only with the combine modes, core from 1.3, and three or more only with
    // the crossbar. A 1.3 driver that reports 8 units without the crossbar gets 2; a 1.2.1 driver
    // without combine gets 1.
    if (units <= 0) {
        units = 1;
    } else if (units >= 2 && !hasExtension(ext, "GL_EXT_texture_env_combine") &&
               !hasExtension(ext, "GL_ARB_texture_env_combine") && caps.glVersion < 10300) {
        units = 1;
    } else if (units >= 3 && !caps.hasCrossbar) {
        units = 2;
    }
    caps.textureUnits = units;
    caps.hasShadowAmbient = false;
    return caps;
}

GraphicsProbeInput readGraphicsProbeInput() {
    GraphicsProbeInput in;
    in.version = stringOrEmpty(GL_VERSION);
    in.vendor = stringOrEmpty(GL_VENDOR);
    in.renderer = stringOrEmpty(GL_RENDERER);
    const GLubyte* all = glGetString(GL_EXTENSIONS);
    if (all) {
        in.extensions = reinterpret_cast<const char*>(all);
    } else {
        // A core-profile context lists its extensions one by one.
        while (glGetError() != GL_NO_ERROR) {
        }
        // Stays 0 where the context does not know this query, and the list is then empty.
        GLint count = 0;
        glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        if (glGetStringi) {
            for (GLint i = 0; i < count; ++i) {
                const GLubyte* name = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
                if (!name) continue;
                if (!in.extensions.empty()) in.extensions += ' ';
                in.extensions += reinterpret_cast<const char*>(name);
            }
        }
    }
    in.extensions += ' ';
    in.maxTextureSize = readInteger(GL_MAX_TEXTURE_SIZE);
    in.maxLights = readInteger(GL_MAX_LIGHTS);
    in.maxElementsIndices = readInteger(GL_MAX_ELEMENTS_INDICES);
    in.maxTextureUnits = readInteger(GL_MAX_TEXTURE_UNITS);
    // The limit is asked for only when the extension is listed, since the query is an error
    // otherwise.
    if (hasExtension(in.extensions, "GL_EXT_texture_filter_anisotropic")) {
        GLfloat value = 0.0f;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &value);
        in.maxAnisotropy = value;
    }
    // Queries a context does not know leave errors behind; the frame's
    // out-of-memory check must not see them.
    while (glGetError() != GL_NO_ERROR) {
    }
    return in;
}

// Needs at least OpenGL 1.2, because the separate specular colour belongs to that version.
// Multisample settings are touched only when the capabilities report them.
void applyDefaultGlState(const GraphicsCaps& caps) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_FOG_COORDINATE_ARRAY);
    glDisable(GL_DITHER);
    if (caps.hasMultisample) glDisable(GL_MULTISAMPLE);
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    glDisable(GL_ALPHA_TEST);
    // Mirrors the glDisable above; the two must agree for code that consults the variable instead
    // of OpenGL.
    alphaTestEnabled = 0;
    glAlphaFunc(GL_GREATER, 0.0f);
    glDisable(GL_BLEND);
    // The blend function is set while blending is off, so a later glEnable is enough to get
    // ordinary alpha blending.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    glHint(GL_GENERATE_MIPMAP_HINT, GL_NICEST);
    if (caps.hasMultisampleFilterHint) glHint(GL_MULTISAMPLE_FILTER_HINT_NV, GL_FASTEST);
    glFrontFace(GL_CCW);
}

// Resets the output first, so a failed probe leaves no values from an earlier one.
int32_t probeGraphicsCaps(GraphicsCaps& out) {
    out = GraphicsCaps();
    out.glVersion = parseGlVersion(stringOrEmpty(GL_VERSION));
    if (out.glVersion < 10200) return out.glVersion;
    out = computeGraphicsCaps(readGraphicsProbeInput());
    applyDefaultGlState(out);
    // Drawing to both buffers lets one clear wipe the visible image too; afterwards only the back
    // buffer is drawn to.
    glDrawBuffer(GL_FRONT_AND_BACK);
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawBuffer(GL_BACK);
    // Also removes errors from default settings the driver does not know, such as the mipmap hint
    // on versions before 1.4.
    while (glGetError() != GL_NO_ERROR) {
    }
    return out.glVersion;
}
