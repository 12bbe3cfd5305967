// How much detail a soldier's figure is drawn and animated with at a distance.
#pragma once

#include <cstdint>

// The figure's mesh level 0..6 at a camera distance; 6 and up is not drawn.
// The alternate pass (render mode 1) has its own thresholds; the display option
// 2 ends the normal pass at 600 m, else at 1200 m.
uint32_t soldierMeshLevel(float distance, bool alternatePass, uint32_t displayOption);
struct SoldierAnimationDetail {
    uint32_t skeletonDetail = 7;
    uint32_t pacing = 1;
};
// Full detail while the game clock stands; then fewer bones and a slower pace
// with distance (pacing 1 up to 100 m, growing to 600 m, constant beyond).
SoldierAnimationDetail soldierAnimationDetail(float distance, float framesPerSecond, bool clockRunning);
