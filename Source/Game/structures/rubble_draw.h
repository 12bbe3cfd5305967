// Drawing what a fallen building leaves: heaps of broken masonry and the wall
// slabs tumbling down, as flat triangles shaded in their own colours like the
// buildings themselves; and the blocks the bridges are drawn of.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/math/matrix.h"
#include "core/math/vec3.h"
#include "structures/buildings/building_mesh.h"
#include "structures/rubble.h"

class RubbleField;
struct WallDebrisPiece;

struct ShadeColour {
    uint8_t r = 0, g = 0, b = 0;
};
// A block of the half sizes on its own axes, placed by the transform, each
// face shaded by the fixed light.
void appendShadedBlock(std::vector<BuildingVertex>& out, const Matrix4x3& place, const Vec3& half, ShadeColour c);
// How the viewer sees a thing of the field with the bounding sphere given:
// hidden (out of view or too far), plain or with its detail. None: every
// thing with its detail.
using RubbleSight = std::function<RubbleDrawn(const Vec3& centre, float radius)>;
// The field's piles and falling wall pieces as one mesh (made anew each call).
void buildRubbleMesh(const RubbleField& field, std::vector<BuildingVertex>& out, const RubbleSight& sight = {});
void drawRubbleField(const RubbleField& field, const RubbleSight& sight = {});
// The sphere a falling wall piece stays within.
float wallPieceRadius(const WallDebrisPiece& piece);
