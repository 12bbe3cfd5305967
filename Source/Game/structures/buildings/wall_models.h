// The parts a facade house is put together from: one wall model per wall,
// named by the wall's length and kind ("8-space door window"), with its child
// nodes for the inner face, the trim, the door and the window; a replacement
// wall ("8-rubble-wall-1") for a storey that has partly fallen; and a balcony
// model ("8-balcony-3"). The data's model files hold them; the shapes they are
// made from are made here too, so that a house without the data still stands.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/vec3.h"

class Building;

// The nodes of a wall model; the wall itself is the root.
enum class WallNode : uint8_t { Wall, WallInterior, Detail, Door, DoorInterior, Window, WindowInterior, Count };
// The node's name in the model file ("wall" for the root).
const char* wallNodeName(WallNode node);

struct WallModelTriangle {
    std::array<Vec3, 3> p;
    std::array<float, 6> uv{};
    float shade = 1.0f;  // how much darker than its node's colour, for houses drawn without pictures
};

// A wall model in the wall's own frame: x outward from the wall's face, y
// along the wall from its middle (the wall runs from -length/2 to +length/2),
// z up from the storey's floor. Each node's triangles, counter-clockwise seen
// from the side they face.
struct WallModel {
    std::string name;
    std::array<std::vector<WallModelTriangle>, size_t(WallNode::Count)> nodes;
    bool fromData = false;     // read from the data's model file
    bool glazingBars = false;  // made here with bars in its windows
    bool has(WallNode n) const { return !nodes[size_t(n)].empty(); }
    // The openings cut (windows, doors, holes) and the panes behind them
    // (glass and door leaves): one quad each at the back of the opening.
    uint32_t openings() const;
    uint32_t panes() const;
};
using WallModelRef = std::shared_ptr<const WallModel>;

// A building's roof models, whole and damaged.
struct RoofParts {
    WallModelRef roof, damagedRoof;
    bool quarterTurn = false;  // the model is the twin footprint's, turned onto this one
};

// ---- Names ----
// The size prefix of a side of the building: "11-" or "17-" on the 45-degree
// footprints, else four times the side's length in 4 m units ("8-").
std::string wallSizePrefix(const Building& b, uint32_t side);
// The wall model of a wall of the kind: the prefix and the kind's name.
std::string wallModelName(const std::string& prefix, uint32_t kind);
std::string rubbleWallModelName(const std::string& prefix);
std::string balconyModelName(const std::string& prefix, uint32_t balcony);
// The length in metres of a wall of the prefix's models.
float wallLengthOfPrefix(const std::string& prefix);
// Every size prefix the footprints use.
std::vector<std::string> wallSizePrefixes();
// Every model name a facade house can ask for: each prefix's walls of every
// kind with parts, its replacement wall and its ten balconies, and the ten
// variants of the windows' and doors' detail.
std::vector<std::string> facadeModelNames();

// ---- Shapes ----
// What the models of the data hold. glazingBars adds a cross of bars to the
// windows, for houses drawn without the pictures (which have their own).
WallModel makeWallModel(float length, float height, uint32_t kind, bool glazingBars);
// A storey's wall broken off at about half its height, ragged along the top.
WallModel makeRubbleWallModel(float length, float height);
// A slab on brackets with a balustrade along its edge and ends, before the
// middle of the wall; its balustrade in the Wall node, slab in Detail.
WallModel makeBalconyModel(float length);

// The further detail before an opening, by variant 1..10, centred on the
// opening (model y 0) on a storey of the height: a window's shutters, sill,
// flower box or hood; a door's step, canopy or lamp. The painted parts (the
// shutters, the box, the lamp) in the Wall node, the stone ones in Detail.
WallModel makeDetailModel(uint32_t variant, bool door, float storeyHeight);
// "detail-3-window", "detail-3-door".
std::string detailModelName(uint32_t variant, bool door);
// A wall's windows and doors that take a detail: the opening's middle along
// the wall (metres from its start) and whether it is a door.
struct WallDetailPlace {
    float along;
    bool door;
};
std::vector<WallDetailPlace> wallDetailPlaces(uint32_t kind, float length, float height);

// A gabled roof over a footprint of width (x) by depth (y) metres centred on
// the model's origin, its eaves at z 0 and its ridge rise above them along the
// longer sides; broken, its slopes end short of the ridge over the open attic.
// The slopes are the root (the roof), the gable ends the "gable" node and the
// attic's ceiling "roof-interior": stored as the Wall, Detail and WallInterior
// nodes.
WallModel makeRoofModel(float width, float depth, float rise, bool broken);
// The roof model's size prefix for a footprint of those 4 m units ("8x12-"),
// the 45-degree footprints by their diagonal.
std::string roofSizePrefix(uint32_t widthUnits, uint32_t depthUnits, bool diagonal);
std::string roofModelName(const std::string& prefix, uint32_t modelNumber, bool damaged);
// Every roof model the roof styles with a model number ask for, whole and damaged.
std::vector<std::string> roofModelNames();

// ---- The data's models ----
class MeshNode;
// The triangles of a model file's mesh node with their picture coordinates;
// a triangle naming a vertex the node lacks is left out.
void appendMeshTriangles(const MeshNode& mesh, std::vector<WallModelTriangle>& out);
// The model of that name read from the current data, null when the data has
// none; read once and shared by every wall that uses it.
WallModelRef dataWallModel(const std::string& name);
