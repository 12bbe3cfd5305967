#pragma once
// What the engine asks of the ground under the cameras: the terrain height at a
// map point and the spacing of the terrain's height samples. The battle map's
// terrain answers it.

class GroundHeightField {
public:
    virtual ~GroundHeightField() = default;
    // Height in metres at (x, y).
    virtual float heightAt(float x, float y) const = 0;
    // Metres between neighbouring height samples.
    virtual float sampleSpacing() const = 0;
};
