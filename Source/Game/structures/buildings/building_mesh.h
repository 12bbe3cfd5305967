// A building's drawn shape, put together from its parts: each facade wall from
// its wall model (windows, long windows and doors set back into the wall, glass
// and door leaves at the back of each opening; a blown-out wall the blown-out
// wall's holes), balconies from theirs, a storey that has partly fallen from
// its replacement walls, a gabled roof from the roof model (broken for the
// damaged states), parapets, open floors and a heap of rubble for a collapsed
// house. Each surface wears the data's picture for the building's facade style
// (stone, brick, plaster) and roof; without the pictures the surfaces are
// shaded in the style's colours. The mesh is made again only when the
// building's look changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/math/vec3.h"

class Building;

struct BuildingVertex {
    float x, y, z;
    float nx, ny, nz;
    uint8_t r, g, b, a;
    float u = 0.0f, v = 0.0f;
};

// The surfaces a house is dressed in, each with a picture of its own.
enum class BuildingSurface : uint8_t {
    Plain,  // shaded in its colour only: cracks
    ExteriorSingle,
    ExteriorBottom,
    ExteriorMiddle,
    ExteriorTop,
    Interior,
    Detail,
    Door,
    Window,
    WindowUpstairs,
    LongWindow,
    LongWindowUpstairs,
    Balcony,
    Roof,
    RoofDamaged,
    Floor,
    Ceiling,
    GroundRubble,
    RubbleWallDetail,  // the broken edges of a blown-out or fallen wall
    Count
};

enum class FacadeStyle : uint32_t { Stone = 0, Brick = 1, Plaster = 2 };
FacadeStyle facadeStyleOf(int32_t facade);

// Which piece of the house a run of the mesh belongs to, so that the drawing
// can leave pieces out by distance and by what the player must see inside.
enum class MeshPiece : uint8_t {
    WallFace,      // a wall's outside face with its reveals and cracks
    Door,          // the door leaves of a wall
    Window,        // the glass of a wall's windows
    WallDetail,    // the trim round openings and under the eaves
    WallInside,    // a wall's inner face, seen from the rooms
    Balcony,
    Shell,         // a wall seen from afar: one flat quad with its outside picture
    Floor,         // a storey's floor and ceiling
    Roof,          // the slopes, gables, flat roof and parapet
    RoofInside,    // the attic's ceiling under the slopes
    Ruin,          // what is left of a fallen storey or a collapsed house
    Far,           // a model building's far form, drawn alone from afar
    Silhouette,    // plain faces standing in for the house's mass in the shadow map
    Count
};

// A run of the mesh's vertices drawn with one picture (none: colours only),
// all of one piece of one storey's wall on one side (-1: the whole house).
struct BuildingMeshRun {
    std::string texture;
    uint32_t first = 0, count = 0;
    MeshPiece piece = MeshPiece::WallFace;
    int8_t storey = -1;
    int8_t side = -1;
};

struct BuildingMesh {
    std::vector<BuildingVertex> triangles;  // three vertices a triangle
    std::vector<BuildingMeshRun> runs;      // the triangles by picture, in order
    uint64_t signature = 0;                 // the look it was made for
    uint32_t openings = 0;                  // windows, doors and holes cut
    uint32_t panes = 0;                     // glass and door leaves set back
};

// The facade whose pictures a building wears ("facadeN-..."): a facade
// building's own, a model building's by its model.
int32_t facadePictureNumber(const Building& b);
// The style (1 stone, 2 brick, 3 plaster) whose colours shade a building drawn
// without pictures: the facades take the three styles in turn.
int32_t facadeStyleNumber(const Building& b);
// The roof texture group ("roofG") of a building: its roof style's, or for the
// flat styles without one the facade's number.
uint32_t roofTextureGroup(const Building& b);
// The picture a surface of the building wears; the upstairs windows only when
// the data has them (else the ground floor's); empty for Plain.
std::string buildingSurfaceTexture(const Building& b, BuildingSurface s);
// Every picture a facade style and a roof group need, for the data's checks.
std::vector<std::string> facadeTextureNames(int32_t style, uint32_t roofGroup);
// Whether the current data has the pictures of the building's facade style.
bool buildingTexturesAvailable(const Building& b);

// What decides the look: state, levels, wall kinds, balconies and cracks, base
// height, and whether the pictures are worn.
uint64_t buildingLookSignature(const Building& b);
// How bright the scene's light is, 1 by day: the shaded colours are made for
// daylight, so the drawing darkens them by this at dusk and at night.
void setStructureLightLevel(float level);
float structureLightLevel();
// Draws flat triangles shaded by their own colours, both sides of every face
// (the light is in the colours).
void drawShadedTriangles(const std::vector<BuildingVertex>& triangles);
// Draws the mesh run by run, each with its picture over the shaded colours.
void drawBuildingMesh(const BuildingMesh& mesh);
struct BuildingDrawPlan;
// Draws the runs the plan keeps, runs of one picture that lie together in one call.
void drawBuildingMesh(const BuildingMesh& mesh, const BuildingDrawPlan& plan, float alpha = 1.0f);
// Hands each standing house of the list to the blended pass at the
// see-through alpha and empties the list.
void queueSeeThroughBuildings(std::vector<Building*>& buildings);
// Makes the mesh anew from the building.
void buildBuildingMesh(const Building& b, BuildingMesh& out);
// The height the shadow silhouette reaches above the sea: just under the
// roof's top in states 0 and 1, the state's top otherwise; it starts 1 m
// under the base.
float silhouetteTop(const Building& b);
// The silhouette's corners at the ground, in order: the twelve points of the
// outline (each corner and the points 30 % along its sides from both ends)
// and the four of the inner outline (each corner pulled 1.5 % towards both
// neighbouring corners).
std::vector<Vec3> silhouetteOutline(const Building& b);
