#pragma once
// The transparency list: objects that must be drawn blended queue themselves
// while the scene is drawn and are drawn after it, farthest first, with depth
// writes off, so that nearer glass, smoke and fading bodies blend over what lies
// behind them.
#include <cstdint>
#include <vector>

class WorldObject;

struct TransparencyEntry {
    WorldObject* object = nullptr;  // not owned
    float distanceSq = 0.0f;        // from the current camera when queued
    float alpha = 1.0f;             // handed to the object's draw
};

// The queued objects of the current frame.
extern std::vector<TransparencyEntry> transparencyList;

// Queues the object for the blended pass; ignored while picking, while the
// shadow map's depth pass runs and while the list itself is being drawn.
void queueTransparentObject(WorldObject* object, float alpha);
// Draws the queued objects farthest first and empties the list. Depth writes
// are off while they draw and are put back afterwards; the depth test stays.
void drawTransparencyList();
