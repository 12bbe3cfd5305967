// OpenGL version, vendor, limits and extension flags, probed once at start-up.
#pragma once

#include <cstdint>
#include <string>

// Everything the 3D engine needs to know about the driver. All fields stay 0 or
// false until the probe runs, and stay so when the OpenGL version is below 1.2.
struct GraphicsCaps {
    int32_t glVersion = 0;           // major x 10000 + minor x 100 + release
    int32_t glVendor = 0;            // 2 "ATI...", 1 "NVIDIA...", 0 anything else
    int32_t maxTextureSize = 0;      // GL_MAX_TEXTURE_SIZE
    int32_t maxLights = 0;           // GL_MAX_LIGHTS
    int32_t textureUnits = 0;        // usable texture units
    int32_t maxElementsIndices = 0;  // GL_MAX_ELEMENTS_INDICES, >= 1024, multiple of 3
    bool hasFragmentShader = false;
    bool hasVertexShader = false;
    bool hasGpuShader4 = false;
    bool hasS3tc = false;
    bool hasTextureCompression = false;
    bool isAtiX1x00 = false;  // renderer is an X1600, X1900 or X1950
    bool hasFramebufferObject = false;
    bool hasMultisample = false;
    bool hasMultisampleFilterHint = false;
    bool hasAnisotropic = false;
    float maxAnisotropy = 0.0f;  // 0 without anisotropic filtering
    bool hasTextureRectangle = false;
    bool hasNonPowerOfTwo = false;
    bool hasGenerateMipmap = false;
    bool hasShadowTextures = false;  // GL_ARB_shadow and GL_ARB_depth_texture
    bool hasDepthClamp = false;
    bool hasCrossbar = false;
    bool hasShadowAmbient = false;  // always false after the probe
};

// The process-wide capabilities, filled by probeGraphicsCaps() at start-up.
extern GraphicsCaps graphicsCaps;

// What the probe reads from the driver; split out so that the decisions can be
// checked without an OpenGL context.
struct GraphicsProbeInput {
    std::string version;     // GL_VERSION
    std::string vendor;      // GL_VENDOR
    std::string renderer;    // GL_RENDERER
    std::string extensions;  // extension names separated by blanks
    int32_t maxTextureSize = 0;
    int32_t maxLights = 0;
    int32_t maxTextureUnits = 0;  // GL_MAX_TEXTURE_UNITS as the driver reports it
    int32_t maxElementsIndices = 0;
    float maxAnisotropy = 0.0f;  // GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT
};

// "2.1 Mesa 23.2.1" -> 20102: leading digits before the first ".", between the
// first and the second ".", and after the second "."; a missing part counts 0.
int32_t parseGlVersion(const char* version);

// 2 when the vendor text begins with "ATI", 1 with "NVIDIA", else 0.
int32_t vendorCode(const char* vendor);

// Whole-name test of one extension in a blank-separated list.
bool hasExtension(const std::string& extensions, const char* name);

// The capabilities a driver with these answers has (no OpenGL calls).
GraphicsCaps computeGraphicsCaps(const GraphicsProbeInput& input);

// Reads the current context's strings and limits (falling back to
// glGetStringi where GL_EXTENSIONS is not available as one string).
GraphicsProbeInput readGraphicsProbeInput();

// Probes the current context into `out`; from version 1.2 on also sets the
// default OpenGL state and clears both buffers. Returns the version found.
int32_t probeGraphicsCaps(GraphicsCaps& out);

// The default state the engine relies on (client arrays, blending, alpha test,
// depth function, culling, hints).
void applyDefaultGlState(const GraphicsCaps& caps);
