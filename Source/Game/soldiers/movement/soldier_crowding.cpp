// What the battle reads of a soldier when men crowd each other: who gives way
// to whom, whether his state holds him on his spot, and the two shapes his
// body takes, walking and standing still.
#include <algorithm>

#include "soldiers/movement/posture_queries.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"

namespace {

// The classes of the priority score, highest first (the slot index is added).
constexpr int32_t kPriorityOutOfFight = 100;
constexpr int32_t kPriorityDeployedWeapon = 700;
constexpr int32_t kPriorityCrewWeapon = 600;
constexpr int32_t kPriorityTending = 500;
constexpr int32_t kPriorityCrew = 400;
constexpr int32_t kPriorityNeedsAssistant = 300;
constexpr int32_t kPriorityServing = 200;

}  // namespace

int32_t Soldier::priorityScore() const {
    const SoldierWorld& world = soldierWorld();
    const auto deployed = [&world](const Weapon* w) { return w && world.weaponDeployed(w); };
    int32_t base = 0;
    if (!isInAction() || state == kStateSurrendering || state == kStateSurrendered) base = kPriorityOutOfFight;
    else if (deployed(primaryWeapon) || deployed(secondaryWeapon) || deployed(thirdWeapon)) base = kPriorityDeployedWeapon;
    else if (crewServedWeapon()) base = kPriorityCrewWeapon;
    else if (aidedSoldier) base = kPriorityTending;
    else if (crewRole != kNoCrewRole) base = kPriorityCrew;
    else if (primaryWeapon && world.weaponNeedsAssistant(primaryWeapon)) base = kPriorityNeedsAssistant;
    else if (servedSoldier) base = kPriorityServing;
    return base + int32_t(slotIndex());
}

bool Soldier::isStationaryState() const { return soldierStateRow(state).has(kStateOwnSpot); }

Capsule Soldier::bodyCapsule() const {
    // The core runs from the centre of the lowest sphere to the eye, never
    // shorter than nothing: a prone man is a ball at his feet.
    const Vec3 feet = WorldObject::position;
    const float low = kCrowdingRadius;
    const float high = std::max(eyeHeightOfPosture(posture), low);
    return Capsule(feet + Vec3(0.0f, 0.0f, low), Vec3(0.0f, 0.0f, high - low), kCrowdingRadius);
}

Sphere Soldier::standingSphere() const { return Sphere(WorldObject::position, kCrowdingRadius); }
