#pragma once
// Small value types the drawing code shares: the fixed-function material of a
// mesh node or sprite with a cache of what OpenGL last received, a texture drawn
// as a centred 2D quad of a given size, and a texture offset that drifts with
// game time.

#include <cstdint>
#include <string>

#include "engine/images/image.h"

class Stream;

class MaterialState {
public:
    float ambient[3] = {1.0f, 1.0f, 1.0f};
    float diffuse[3] = {1.0f, 1.0f, 1.0f};
    float specular[3] = {0.0f, 0.0f, 0.0f};
    float shininess = 30.0f;  // 0 to 128
    float alpha = 1.0f;       // 0 to 1, the material's opacity
    uint32_t materialGroup = 0;  // nodes sharing a group are re-textured together

    // Reads the twelve 32-bit words (eleven floats, then the group); negative
    // specular components become 0, shininess is clamped to [0, 128] and alpha
    // to [0, 1]. False when the stream ended early (the fields read so far stay).
    bool read(Stream& s);
    // Sets the material for drawing with opacity alpha x `alpha`; returns 2 when
    // that opacity is below 1 (the caller must blend), else 0.
    uint32_t apply(float alphaFactor) const;
};

// The record of what OpenGL last received through MaterialState::apply.
struct MaterialCache {
    float ambient[3] = {0, 0, 0};
    float diffuse[3] = {0, 0, 0};
    float specular[3] = {0, 0, 0};
    float shininess = 0;
    float alpha = 0;  // the effective opacity
};
extern MaterialCache materialCache;
// Number of glMaterial calls sent so far (the cache's effect can be checked).
extern uint32_t materialCallCount;

// Colour (1, 1, 1, 1) and the default material applied with alpha 1.
void resetMaterial();

// A texture drawn as a 2D quad of width x height pixels centred on a point,
// turned by `angle` (radians, counter-clockwise) and optionally mirrored.
class SizedTexture {
public:
    TextureRef texture;
    int32_t width = 0;
    int32_t height = 0;
    float angle = 0.0f;
    uint8_t flipped = 0;

    SizedTexture() = default;
    ~SizedTexture();
    SizedTexture(const SizedTexture&) = delete;
    SizedTexture& operator=(const SizedTexture&) = delete;

    // Loads at full detail, without mipmaps, clamped (clamp) or repeating; sets
    // the size, angle 0 and not flipped.
    void load(int32_t w, int32_t h, const std::string& name, bool clamp);
    // Loads without changing size, angle or flag.
    void load(const std::string& name, bool clamp);
    void draw(int32_t x, int32_t y, float alpha);
    // The quad alone, for callers that set the drawing state themselves.
    void drawGeometry(int32_t x, int32_t y);

    // Corners of the quad centred at (x, y) before turning: x0..x1, y0..y1.
    static void quadExtent(int32_t x, int32_t y, int32_t w, int32_t h, int32_t& x0, int32_t& y0,
                           int32_t& x1, int32_t& y1);

private:
    void drawQuad(int32_t x, int32_t y);
};

// A texture-coordinate offset that drifts with game time in a settable direction.
class DriftingOffset {
public:
    uint32_t startTime = 0;
    uint32_t lastTime = 0;
    float u = 0.0f;
    float v = 0.0f;
    float speed = 0.0f;  // texture units per second before scaling; 0 stops the drift
    float dirX = 1.0f;
    float dirY = 0.0f;
    float scale = 1.0f;  // 1 / period

    virtual ~DriftingOffset() = default;

    void init(bool randomStart, float period);
    void advance();
    void setDirection(float angle);
};

// The game time the drifting offsets follow: the core system's game clock by
// default; tests may install their own.
extern uint32_t (*driftingOffsetClock)();
