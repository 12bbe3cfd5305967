#pragma once
// Beams: textured ribbons between two points that turn their flat side toward
// the camera (the battle view's lines and the glowing trails of shells,
// bullets and rockets). TracerBeam draws the trail of a moving object no longer
// than the distance it covers in its trail time.
//
// A beam reuses the sprite's fields: position is its middle (a tracer's head),
// axis the half extent from the middle to the far end, halfWidth its half width.
#include <string>

#include "engine/effects/sprite.h"

class BeamSprite : public SpriteObject {
public:
    static constexpr float kMaxCapFraction = 0.4999999f;

    // Share of the texture's length given to each rounded end cap; 0 selects
    // the plain layout.
    float capFraction = 0.0f;

    BeamSprite(const std::string& textureName, bool additive, float capFraction);

    // Places the beam between two points; a null point keeps that end.
    void setEnds(const Vec3* start, const Vec3* end);
    // The beam runs from tail to the position; with no tail, from where the
    // object was a step ago (or back along its velocity).
    void setTail(const Vec3* tail);
    // position - 2 x axis.
    Vec3 tailPoint() const;
    // The capsule the beam is hit as.
    Capsule hitCapsule() const;
    // The six strip corners for a viewer at eye: the tail's cap tip and sides,
    // then the head's sides and cap tip.
    void stripCorners(const Vec3& eye, Vec3 out[6]) const;

    void draw(float alpha) override;
    bool isVisibleTo(const Camera& camera) override;
    bool lineHits(const Line& line, HitList& hits) override;
    bool boundsHitByLine(const Line& line) override;
    bool allowsTextureReduction() const override;
};

class TracerBeam : public BeamSprite {
public:
    float trailTime = 0.0f;  // seconds

    using BeamSprite::BeamSprite;

    // The half extent drawn now: axis, shortened to trailTime x speed.
    Vec3 drawnAxis() const;
    void draw(float alpha) override;
};
