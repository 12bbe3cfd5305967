// A building's drawn shape, made from its storeys and walls: facade walls with
// their windows, long windows and doors set back into the wall (glass and door
// leaves at the back of each opening), blown-out walls as ragged holes, parapets,
// a gabled or flat roof, broken tops for the damaged states and a heap of
// rubble for a collapsed house. Colours follow the facade style (stone, brick,
// plaster). The mesh is made again only when the building's look changes.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/vec3.h"

class Building;

struct BuildingVertex {
    float x, y, z;
    float nx, ny, nz;
    uint8_t r, g, b, a;
};

enum class FacadeStyle : uint32_t { Stone = 0, Brick = 1, Plaster = 2 };
FacadeStyle facadeStyleOf(int32_t facade);

struct BuildingMesh {
    std::vector<BuildingVertex> triangles;  // three vertices a triangle
    uint64_t signature = 0;                 // the look it was made for
    uint32_t openings = 0;                  // windows, doors and holes cut
    uint32_t panes = 0;                     // glass and door leaves set back
};

// What decides the look: state, levels, wall kinds and cracks, base height.
uint64_t buildingLookSignature(const Building& b);
// Draws flat triangles shaded by their own colours, both sides of every face
// (the light is in the colours).
void drawShadedTriangles(const std::vector<BuildingVertex>& triangles);
// Makes the mesh anew from the building.
void buildBuildingMesh(const Building& b, BuildingMesh& out);
