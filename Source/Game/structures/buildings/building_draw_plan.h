// What of a house is drawn from where it is seen: the far house as its simple
// model, the walls' detail by distance, the rooms when they are worth seeing,
// and a house a man of ours stands in opened so the player sees him: the
// storeys over his hidden with the roof, and the walls of his storey that
// face the camera left out. The plan is made for each draw from the view and
// the building's marks; the mesh's runs are kept or left out by it.
#pragma once

#include <cstdint>

#include "core/math/vec3.h"
#include "structures/buildings/building_mesh.h"

class Building;

// How much of a standing wall is drawn.
enum class WallMode : uint8_t {
    Full,   // its face, openings, trim and inner face
    Face,   // its face with doors and windows, no trim and nothing inside
    Shell,  // one flat quad with its outside picture
};

// Main: the opaque scene; Transparent: the blended pass after it, where an
// opened house is drawn again whole and faint over what the opaque pass left
// out of it.
enum class BuildingPass : uint8_t { Main, ShadowCaster, Picking, Transparent };

// Where the house is seen from.
struct BuildingView {
    bool cameraKnown = false;  // without a camera the house is drawn whole, as from near
    Vec3 eye;                  // the battle camera's position
    float detailScale = 1.0f;  // the battle's level-of-detail scale on distances
    BuildingPass pass = BuildingPass::Main;
};

struct BuildingDrawPlan {
    bool distant = false;           // only the simple far model: shells, roof and ruins
    bool farModel = false;          // the far model is the house's own far form (model buildings)
    bool silhouette = false;        // the plain faces that cast the house's shadow
    WallMode walls = WallMode::Full;
    bool details = true;            // trim round the openings
    bool balconies = true;
    bool rooms = true;              // floors, ceilings and the walls' inner faces
    bool roof = true;
    bool roofInside = true;
    int32_t topStorey = 127;        // the highest storey drawn (those above are hidden)
    int32_t openStorey = -1;        // the storey opened to the camera, -1 none
    uint8_t cutSides = 0;           // its walls left out, a bit per side
    uint64_t openDoors = 0;         // a bit per storey x 4 + side whose door stands open
    uint32_t openWindows = 0;       // a bit per storey whose windows are open
};

// The distances the plan works by (metres, scaled by the detail scale unless
// said otherwise).
constexpr float kDistantNear = 40.0f;         // never distant this close (unscaled)
constexpr float kDistantIntact = 250.0f;      // an intact house goes distant beyond this
constexpr float kDistantDamaged = 450.0f;     // a damaged one beyond this
constexpr float kWallFaceBeyond = 90.0f;      // walls lose their trim and insides
constexpr float kWallShellBeyond = 800.0f;    // walls become flat quads
constexpr float kDetailWithin = 200.0f;       // trim drawn within (20 m for shadows)
constexpr float kShadowDetailWithin = 20.0f;
constexpr float kBalconyWithin = 325.0f;
constexpr float kRoomsWithin = 150.0f;        // rooms seen through the openings
constexpr float kDamagedRoomsWithin = 750.0f; // through a breach or broken roof

// Whether the far model stands in; `wasDistant` the answer of the last frame,
// so a house at the limit does not flicker between the two.
bool buildingUsesDistantModel(const Building& b, float scaledDistance, float unscaledDistance, bool wasDistant);
// The plan for one draw.
BuildingDrawPlan planBuildingDraw(const Building& b, const BuildingView& view);
// The see-through mark: an opened house, or one the camera stands in, within
// this (scaled) distance is drawn again faint in the blended pass.
constexpr float kSeeThroughWithin = 300.0f;
bool buildingSeenThrough(const Building& b, const BuildingView& view);
// The alpha the blended pass draws a see-through house with.
constexpr float kSeeThroughAlpha = 0.4f;
// Whether the plan keeps a run of the mesh.
bool planKeepsRun(const BuildingDrawPlan& plan, const BuildingMeshRun& run);

// The view the battle draws houses from this frame, set as it starts its
// scene passes; tests set their own.
void setBuildingView(const BuildingView& view);
const BuildingView& buildingView();
