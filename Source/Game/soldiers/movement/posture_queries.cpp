/*
 * Decides firing posture and cover level from plain numbers, and keeps the three sources through
 * which soldiers ask about weapons, vehicles and blasts. Postures count downward from 0 standing
 * to 2 prone, so taking the smaller of two postures raises the man. chooseFiringPosture first
 * settles the ground, then lets the weapon overrule the result.
 */
#include "soldiers/movement/posture_queries.h"

#include <algorithm>

namespace {

// Null until something is installed. The pointers are only stored, never deleted, so an installed
// source has to outlive its use.
const WeaponPostureSource* installedWeaponPostureSource = nullptr;
const RidingExposureSource* installedRidingExposureSource = nullptr;
const BlastShelterSource* installedBlastShelterSource = nullptr;

// Scores of the postures a weapon cannot fire from: the lowest of them wins a
// tie among the hopeless, the cap marks prone as out of the question.
constexpr int32_t kCannotFireScore[3] = {8999, 8998, 8997};
// Low enough that a braced posture below cover (-4 + 100 = 96) still beats one that cannot fire,
// yet loses to an awkward one within cover (2).
constexpr int32_t kBracedScore = -4;
constexpr int32_t kBelowCoverPenalty = 100;
constexpr int32_t kPostureScoreCap = 9999;

}  // namespace

void installWeaponPostureSource(const WeaponPostureSource* source) { installedWeaponPostureSource = source; }
const WeaponPostureSource* weaponPostureSource() { return installedWeaponPostureSource; }
void installRidingExposureSource(const RidingExposureSource* source) { installedRidingExposureSource = source; }
const RidingExposureSource* ridingExposureSource() { return installedRidingExposureSource; }
void installBlastShelterSource(const BlastShelterSource* source) { installedBlastShelterSource = source; }
const BlastShelterSource* blastShelterSource() { return installedBlastShelterSource; }

// With feet at 10 m and ground at 10.5 m the eye must pass 10.65: prone reaches 10.35, kneeling
// 11.25, so the answer is 1.
uint32_t lowestClearingPosture(float feetHeight, float highestGroundAhead) {
    const float top = highestGroundAhead + kFiringClearance;
    if (feetHeight + kProneEyeHeight > top) return 2;
    if (feetHeight + kKneelingEyeHeight > top) return 1;
    return 0;
}

uint32_t chooseFiringPosture(const FiringPostureInput& in) {
    const uint32_t desired = std::min<uint32_t>(in.desired, 2);
    if (!in.hasWeapon) return desired;
    uint32_t p = desired;
    uint32_t terrainBound = 2;  // no terrain limit unless the ground was scanned
    if (in.checkTerrain) {
        const uint32_t b = std::min(in.coverLevel, desired);
        if (b == 0) {
            p = 0;
            if (!in.checkWeapon) return 0;
        } else {
            terrainBound = lowestClearingPosture(in.feetHeight, in.highestGroundAhead);
            // A bound of 0 also covers ground that not even a standing man sees over; standing up
            // gains nothing there, so he keeps b.
            if (terrainBound == 0)
                p = in.feetHeight + kStandingEyeHeight > in.highestGroundAhead + kFiringClearance ? 0 : b;
            else
                p = b > terrainBound ? terrainBound : b;
        }
    }
    if (!in.checkWeapon) return p;
    // The weapon is content with this posture, so the scoring below runs only for classes 2 and
    // up.
    if (in.fireClass[p] < 2) return p;
    const uint32_t bound = std::min(terrainBound, in.checkTerrain ? in.coverLevel : 2u);
    int32_t score[3];
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t cls = in.fireClass[k];
        score[k] = cls == 1 ? kBracedScore : cls == 3 ? kCannotFireScore[k] : int32_t(cls);
        if (k > bound) score[k] += kBelowCoverPenalty;
    }
    score[2] = std::min(score[2], kPostureScoreCap);
    // Standing must beat both others outright, and prone wins a tie with kneeling. Classes 1, 1, 3
    // score -4, -4, 8997 and give kneeling; three times 3 gives prone.
    if (score[0] < score[1] && score[0] < score[2]) return 0;
    if (score[2] > score[1]) return 1;
    if (score[2] < kPostureScoreCap) return 2;
    return p;
}

// The better of tile and edge counts. Neighbouring tiles matter only when both leave him exposed,
// and can improve that to 1 but never to 0.
uint32_t coverLevelOf(const CoverNeighbourhood& n) {
    const uint32_t level = std::min(n.tileExposure, n.edgeExposure);
    if (level != 2) return level;
    if (n.aheadInside && n.aheadCovers) return 1;
    if (!n.behindInside || !n.behindCovers) return 2;
    return 1;
}
