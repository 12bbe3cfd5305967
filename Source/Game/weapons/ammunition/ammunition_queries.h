// Ammunition described for the player and matched to targets and weapons, and
// the fall of a shell or bomb delivered from off the map.
#pragma once

#include <cstdint>
#include <string>

#include "core/math/vec3.h"

class TextDatabase;
struct AmmunitionRow;
struct TargetRef;

// The calibre and its unit ("metric units" 1): 20 mm and up without decimals,
// 10 to 19 mm with one (".0" dropped), below 10 mm with two (trailing zeros dropped).
void calibreText(const AmmunitionRow& row, const TextDatabase& texts, std::string& text);
// Appends the description of a round: level 0 full, 1 medium, 2 and above short.
void describeAmmunition(const AmmunitionRow& row, uint32_t level, const TextDatabase& texts, std::string& text);

// What the target test needs of the world; the battle installs it.
class AmmunitionTargetWorld {
public:
    virtual ~AmmunitionTargetWorld() = default;
    // The target is a soldier inside a vehicle of a type that cannot move.
    virtual bool soldierInStaticVehicle(const TargetRef&) const { return false; }
    // The point lies in a building storey's cell.
    virtual bool pointInBuildingStorey(const Vec3&) const { return false; }
};
extern AmmunitionTargetWorld* ammunitionTargetWorld;

// Whether the round may be fired at the target at that point as area fire.
bool ammunitionSuitsTarget(const AmmunitionRow& row, const TargetRef& target, const Vec3& point);
// A launched warhead (class 6..14) that some weapon row lists.
bool isLaunchedByWeapon(uint32_t type);

// Fastest fall answered: a round the air does not slow falls no faster.
constexpr float kFastestFall = 1000.0f;
struct FallOfRound {
    Vec3 velocity;        // m/s, at the angle below the horizontal
    float height = 0.0f;  // above the target, where the falling round is followed from
    uint32_t type = 0;    // the row that falls (a carrier's submunition)
};
// The terminal fall of a round at `angle` radians below the horizontal. A
// carrier falls as its submunition from 150 m; a chain of carriers is followed
// at most four deep. False for a type that is not a row.
bool terminalFallVelocity(uint32_t type, FallOfRound& out, float angle);
