// The battle view's contact icons and night lights: the operations the scene
// passes call, and what they ask of the game application above.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/vec3.h"

class Battle;
class Camera;
class WorldObject;

// What the contact icons ask of the application (null: the defaults given).
struct ContactViewHost {
    // OptionsRecord::contactIcons: the floating contact icons are drawn (null: drawn).
    bool (*contactIconsShown)() = nullptr;
    // The difficulty's switch: hidden enemies are marked where last seen
    // (null: marked, as on the four easier levels).
    bool (*marksHiddenContacts)() = nullptr;
    // A contact icon was clicked: the application's command 118 (null: nothing).
    void (*contactPicked)() = nullptr;
};
extern ContactViewHost contactViewHost;

// The contact markers of this frame drawn as icons over the battlefield.
void drawContactIcons(Battle& battle);
// The contact icons the last frame showed, for the pointer to pick.
std::vector<WorldObject*> shownContactIcons(const Battle& battle);

// ---- Night lights ----

// A light a fire offers at night, scored against the camera when offered.
struct NightLightCandidate {
    Vec3 position;
    float intensity = 0.0f;
    float score = 0.0f;
};

// The fires' lights at night: the battle's fires, its burning vehicles and
// the lights offered since the last call; the brightest the camera sees take
// the fixed-function lights after the sun and the fill light.
void collectPointLights(Battle& battle);
// Offers a night light (rocket exhausts and the like) to the next collection;
// false when the camera does not see it.
bool addPointLight(const Battle& battle, const Vec3& position, float intensity);
// Where the burning rounds the last colour pass drew stood: the next frame's
// night lights shine from there. Positions, not the rounds, since a round may
// land and be gone before the next frame's lights are set.
std::vector<Vec3>& fireLitProjectiles();
// Whether the camera sees the light's reach (200 m per unit of intensity);
// sets the score then.
bool scoreLightCandidate(NightLightCandidate& candidate, const Camera& camera);

// How dark it is for the fires' lights: 1 at an ambient factor of 0.2 and
// below, falling to 0 in full daylight.
float nightFactor(float ambientLightFactor);
// A burning vehicle's light: (0.5 i + 0.5) x night x 60, flickering within
// 140 m of the camera by the pulse (0..1) and the flicker draw (about 1).
float burningVehicleLightIntensity(float burning, float night, float distance, float pulse, float flicker);
// Score of a candidate the camera sees: intensity / (distance + 5).
inline float nightLightScore(float intensity, float distance) { return intensity / (distance + 5.0f); }
// A fire's light colour: warm white, c = min(1, 0.17 x intensity).
void nightLightColour(float intensity, float rgb[3]);
// The best candidates (highest score first, ties in offer order), at most free.
void keepBestNightLights(std::vector<NightLightCandidate>& candidates, int32_t free);
