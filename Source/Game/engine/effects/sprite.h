#pragma once
// Sprites: textured quads placed in the 3D world (markers, labels, fire,
// smoke, dust, explosions, muzzle flashes). They are world objects, so they
// are culled, drawn and picked like everything else, but have no model: a
// sprite is a rectangle of a given size that turns toward the viewer in one of
// four ways. AnimatedSprite shows the frames of a shared frame list over a
// duration; PuffSprite adds a life window, its own drift, spin and opacity and
// is the base of the effect particles.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/images/image.h"
#include "engine/models/material.h"
#include "engine/world/world_object.h"

// How a sprite's quad turns.
enum class SpriteFacing : uint32_t {
    ScreenPlane = 0,     // in the screen plane
    TowardViewer = 1,    // its normal points at the viewer (the light in the shadow pass)
    AboutAxis = 2,       // turns about its fixed axis toward the viewer
    OwnOrientation = 3,  // keeps the object's orientation, both sides drawn
};

// The frame textures of a sprite sheet, shared by every animated sprite of a
// kind and owned by the battle.
using FrameList = std::vector<std::unique_ptr<TextureRef>>;

// Fills frames with count textures: baseName alone for one frame, else
// baseName followed by 001, 002, ...
void loadFrameList(FrameList& frames, const std::string& baseName, uint32_t count, uint32_t mipMode);
// Releases every frame's texture, last first, and empties the list.
void destroyFrameList(FrameList& frames);

// Where a sprite draws the looks it picks at random (mirroring, its axis, where
// a looping animation starts). The battle's effects pass its seeded generator,
// so the host, the client and a reload show the same puffs; a sprite given
// none draws from the system generator.
class SpriteRandom {
public:
    virtual ~SpriteRandom() = default;
    // A uniform value in [0, 1).
    virtual float random01() = 0;
};

class SpriteObject;
// Orders sprites for blended drawing: farthest from eye first (ties keep
// their order).
void sortBackToFront(std::vector<SpriteObject*>& sprites, const Vec3& eye);

class SpriteObject : public WorldObject {
public:
    SpriteFacing facing;
    float halfWidth = 0.0f, halfHeight = 0.0f;
    Vec3 axis{0.0f, 0.0f, 1.0f};  // the quad's up, or the axis it turns about
    TextureRef texture;
    MaterialState material;
    uint8_t mirrored = 0;  // texture mirrored left to right
    uint8_t additive = 0;  // blended with one and one minus source alpha
    uint8_t tinted = 0;
    float tint[3] = {1.0f, 1.0f, 1.0f};

    // axis may be null for (0, 0, 1); an empty name loads no texture.
    SpriteObject(SpriteFacing facing, const std::string& textureName, const Vec3* axis, bool mirrored, bool additive,
                 float width, float height);
    ~SpriteObject() override;

    void draw(float alpha) override;
    // Whether the texture may be loaded with the resource manager's reduction.
    virtual bool allowsTextureReduction() const;

    void setTexture(const std::string& name, uint32_t mipMode, bool alphaTestOnly);
    // White switches the tint off.
    void setColour(const float rgb[3]);
    // 1 or more switches the tint off; below, a grey of max(level, 0).
    void setBrightness(float level);
    // Each component of axis in [-1, 1), from random (null: the system generator).
    void randomiseAxis(SpriteRandom* random = nullptr);
    // Width size (aspect kept), held so that it subtends between minDegrees and
    // maxDegrees at the current camera.
    void fitAngularSize(float size, float minDegrees, float maxDegrees);
    // Puts the middle of the quad's lower edge at base.
    void placeOnAxis(const Vec3& base);
    // The quad's frame for the current pass.
    void quadBasis(Vec3& normal, Vec3& right, Vec3& up) const;
    // Corners c1..c4 of the quad for a basis.
    void quadCorners(const Vec3& right, const Vec3& up, Vec3 out[4]) const;

protected:
    // Radius from the half sizes, centre on the position.
    void resetBounds();
    // Binds the texture and switches alpha test and blending for the blend
    // need; returns the need.
    uint32_t beginTexturedDraw(float alpha);
    void endTexturedDraw(uint32_t need);
};

class AnimatedSprite : public SpriteObject {
public:
    const FrameList* frames = nullptr;  // not owned
    uint32_t durationMs = 0;
    uint32_t frameClockStart = 0;
    float msPerFrame = 0.0f;
    uint8_t looping = 0;

    AnimatedSprite(SpriteFacing facing, const FrameList* frames, uint32_t durationMs, uint32_t delayMs, bool looping,
                   const Vec3* axis, bool mirrored, bool additive, float width, float height,
                   SpriteRandom* random = nullptr);
    ~AnimatedSprite() override;

    void draw(float alpha) override;
    void setTime(uint32_t ms) override;
    // The frame shown now (a clock start in the future restarts the clock);
    // -1 without frames.
    int32_t currentFrame();
};

class PuffSprite : public AnimatedSprite {
public:
    float fade = 1.0f;
    uint32_t lifeStart = 0, lifeEnd = 0;
    float drag = 0.0f;  // argument x 1e-5
    float sink = 0.0f;  // argument x 0.0098: 1 is gravity, negative rises
    float alpha = 1.0f;

    PuffSprite(SpriteFacing facing, const FrameList* frames, bool additive, uint32_t lifetimeMs, uint32_t delayMs,
               float width, float height, float alpha, float drag, float sink, SpriteRandom* random = nullptr);
    ~PuffSprite() override;

    // Raised whenever any puff is made, moved, resized, retimed or goes: a view
    // kept of the puffs (the sight lines' smoke) still holds while it stands.
    static uint64_t revision;

    // 0 outside the life window; inside, alpha x fade x halfWidth x halfHeight.
    virtual float currentAlpha() const;
    // Called at the end of every advance inside the life window.
    virtual void update(int32_t dtMs);

    void draw(float alpha) override;
    void setTime(uint32_t ms) override;
    // The puff's own motion step (puffs are not moved by the motion step).
    void advance(int32_t dtMs);
    bool alive() const;
};
