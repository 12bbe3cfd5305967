// Drawing what a fallen building leaves: heaps of broken masonry and the wall
// slabs tumbling down, as flat triangles shaded in their own colours like the
// buildings themselves; and the blocks the bridges are drawn of.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/matrix.h"
#include "core/math/vec3.h"
#include "structures/buildings/building_mesh.h"

class RubbleField;

struct ShadeColour {
    uint8_t r = 0, g = 0, b = 0;
};
// A block of the half sizes on its own axes, placed by the transform, each
// face shaded by the fixed light.
void appendShadedBlock(std::vector<BuildingVertex>& out, const Matrix4x3& place, const Vec3& half, ShadeColour c);
// The field's piles and falling wall pieces as one mesh (made anew each call).
void buildRubbleMesh(const RubbleField& field, std::vector<BuildingVertex>& out);
void drawRubbleField(const RubbleField& field);
