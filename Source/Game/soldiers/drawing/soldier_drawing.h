// How much detail a soldier's figure is drawn and animated with at a distance.
#pragma once

#include <cstdint>

#include "core/math/shape.h"
#include "core/math/vec3.h"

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

// What decides whether a soldier's secondary weapon is drawn slung on him.
struct SlungWeaponFacts {
    bool exists = false;
    bool alternatePass = false;
    uint32_t meshLevel = 0;            // the level in use
    uint32_t meshLevelCount = 1;
    bool deployedOrMounted = false;    // set up, or on a vehicle mount
    bool handsHoldVariantSmallArm = false;  // a slot holds an unmounted small arm of a variant other than 0
    int32_t state = 0;
    bool riding = false;
    bool stationShelters = false;      // his station covers him
    bool vehicleIsHisSquads = false;   // the vehicle belongs to his squad (or team)
    bool dismounting = false;          // his team is getting off
};
// Far levels, a surrendering soldier, a weapon in use elsewhere and riders in
// the open or in their own squad's vehicle show no slung weapon.
bool slungWeaponShown(const SlungWeaponFacts& f);

// What a soldier shows in his hands besides his weapon.
enum class HandHeld : uint32_t { Nothing = 0, Item, CrewWeapon, Binoculars };
// A held item first; else, serving at the team's weapon (states 46 and 95), the
// team's crew-served weapon; else the binoculars while he uses them.
HandHeld handHeldShown(bool hasHeldItem, int32_t state, bool teamHasCrewWeaponModel, bool usingBinoculars);

// The sphere a soldier's figure and everything drawn with him (the weapon in
// his hands or slung, his kit, binoculars, a crew weapon he carries) stay
// within in every pose, about the point he stands on: standing with arms
// raised, kneeling, prone with the weapon forward, tilted with the ground.
// The figure keeps within 1.5 m of the centre; the weapon node within 2.2 m
// (a crew pose lays it low in front of him), plus the length of the weapon.
// Drawing only; the battle's own bounds are the soldier's.
constexpr float kSoldierDrawnCentreHeight = 0.9f;
constexpr float kSoldierDrawnRadius = 3.5f;
inline Sphere soldierDrawnSphere(const Vec3& standingPoint) {
    return Sphere(standingPoint + Vec3(0.0f, 0.0f, kSoldierDrawnCentreHeight), kSoldierDrawnRadius);
}
