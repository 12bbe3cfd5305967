// The choices a unit marker makes in each frame: how high it floats, how it is
// tinted and which of its two icon pictures it shows (the blinks), and how
// markers that overlap on the screen are lifted apart.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/math/vec3.h"

// A member counts as just hit for this long (game-clock ms) after it lost a soldier.
inline constexpr uint32_t kRecentCasualtyMs = 6000;

// The marker's rise above its point: up to the tallest map object within
// 15 m (raisedZ), never more than 7 % of its distance from the camera.
float markerRise(float cameraDistance, float pointZ, float raisedZ);

// A loss is recent while under kRecentCasualtyMs old (0 is never); the other
// side's losses show only when the difficulty lets enemy units be inspected.
bool isRecentCasualty(uint32_t msSinceLastCasualty, bool otherSide, bool inspectEnemyUnits);

// What dims a marker: the selection and the marked member, whose side each is,
// and who sees whom (a unit by its contacts, anything else by line of sight).
struct MarkerSightFacts {
    bool hasSelection = false;
    bool selectionOwn = false;  // of the local side
    bool selectionIsUnit = false;
    bool targetOwn = false;
    bool targetIsUnit = false;
    bool sameFormation = false;        // both units, in one formation
    bool selectionSeesTarget = false;  // the own selection sees the enemy member
    bool targetSeesSelection = false;  // the own member sees the selected enemy
};
// An own selection dims the own members outside its formation and the enemies
// it cannot see; an enemy selection dims the own members that cannot see it.
bool markerDimmed(const MarkerSightFacts& facts);

// Half bright when dimmed, unless just hit or in the selection's group.
float markerTint(bool dimmed, bool recent, bool inGroup);

// The icon variant (1 or 2): a just-hit member blinks fast, the selected one
// (or a team whose support asset is chosen) slowly, the group shows the
// second picture, everyone else the first. wallMs is the wall clock.
uint32_t markerVariant(bool recent, bool highlighted, bool inGroup, uint32_t wallMs);

// One marker on the screen: its world position, the height of its member
// before raising, its screen point, and its member's place in a fixed order.
struct MarkerScreenRecord {
    Vec3 position;
    float baseHeight = 0.0f;
    float sx = 0.0f;
    float sy = 0.0f;
    uintptr_t orderKey = 0;
};

// Projects a world point; false when it lands outside the game screen.
using MarkerProjection = std::function<bool(const Vec3& world, float& sx, float& sy)>;

inline constexpr float kDeclutterDistance = 20.0f;  // pixels, inclusive
inline constexpr float kDeclutterLift = 1.0f;       // metres per step
inline constexpr uint32_t kDeclutterPassLimit = 15;

// Lifts markers that overlap on the screen apart: in each pass every ordered
// pair within kDeclutterDistance lifts one of the two by kDeclutterLift when
// it still lands on the screen; passes repeat while one lifted, up to the
// limit. Answers the number of passes run.
uint32_t declutterMarkers(std::vector<MarkerScreenRecord>& records, const MarkerProjection& project);
