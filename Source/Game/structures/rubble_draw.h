// Drawing what a fallen building leaves: heaps of broken masonry drawn with the
// data's pile model, each pile in one of its skins, and the wall slabs tumbling
// down as flat triangles shaded in their own colours; and the blocks the
// bridges are drawn of.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/math/matrix.h"
#include "core/math/vec3.h"
#include "structures/buildings/building_mesh.h"
#include "structures/rubble.h"

class MeshInstance;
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
// The skins a pile wears: the numbered variants of "rubble" and "rubble-detail"
// ("rubble", "rubble 2", ...) picked by the pile's id, so that neighbouring
// piles differ and a pile looks the same every frame and after a load. With no
// variant the plain name.
struct RubblePileSkins {
    std::string heap, detail;
};
RubblePileSkins rubblePileSkins(uint16_t pileId, int32_t heapVariants, int32_t detailVariants);
// The data's pile model dressed in the skins of this pile, shared by every
// pile of the same look; null when the current data has no pile model.
MeshInstance* rubblePileModel(uint16_t pileId);
// The falling wall pieces as one mesh (made anew each call); with piles set,
// the piles too as heaps of shaded triangles (for data without the pile model).
void buildRubbleMesh(const RubbleField& field, std::vector<BuildingVertex>& out, const RubbleSight& sight = {},
                     bool piles = true);
// The piles with the pile model (or as shaded heaps without it) and the
// falling wall pieces.
void drawRubbleField(const RubbleField& field, const RubbleSight& sight = {});
// The sphere a falling wall piece stays within.
float wallPieceRadius(const WallDebrisPiece& piece);
