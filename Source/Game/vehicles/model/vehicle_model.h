// A vehicle's model: six levels of detail, each a drawn instance with the
// nodes of its locations, and the node naming every vehicle model follows:
// location nodes "hull", "turret", "mount", "weapon" with their number, seat
// frames named by the crew roles' station names, "<location> muzzle",
// "hatch" leaves, "exhaust", "firespot", "track" and "wheel" groups, and the
// frames "hatchpoint" (where a man stands in a hatch) and "groundpoint" (where
// he steps down beside the vehicle), numbered by hatch.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MeshInstance;
class Vehicle;
struct HatchRecord;
struct SeatPoint;
struct VehicleType;

constexpr int32_t kVehicleModelLevels = 6;

struct VehicleModelLevel {
    std::unique_ptr<MeshInstance> instance;
    std::vector<MeshInstance*> locationNodes;      // one per location, null when absent
    std::vector<std::vector<MeshInstance*>> hatchLeaves;  // per hatch, its leaves
    std::vector<MeshInstance*> smokeCharges;        // in firing order
    std::vector<MeshInstance*> steeredWheels;
    // The left ("track-left") and right ("track-right") tracks, whose textures run as they move.
    std::vector<MeshInstance*> trackNodes[2];
    std::vector<std::unique_ptr<MeshInstance>> detached;  // parts taken off, kept
    bool copiedFromNeighbour = false;
    bool transformsComputed = false;
    VehicleModelLevel();
    ~VehicleModelLevel();
};

// The suffix of a numbered node: the decimal of number + 1 when number is above
// 0, then the letter 'a' + letter when letter is above 0. Appends the joined
// form (name then suffix) and the spaced form (a blank before the suffix).
std::string vehicleNodeSuffix(int32_t number, int32_t letter);
void nodeNameSuffix(std::string& joined, std::string& spaced, int32_t number, int32_t letter);
// The node name of a location record: its kind's name with its number.
std::string locationNodeName(const VehicleType& type, int32_t location);
// The seat frame name of a crew position (the role's first station name).
std::string crewSeatName(const VehicleType& type, int32_t position, int32_t nameIndex);
// The same in its spaced form (the name, a blank, the suffix).
std::string crewSeatSpacedName(const VehicleType& type, int32_t position, int32_t nameIndex);

// The hatch's leaves on every level: the nodes "hatch" with the suffix
// (hatch, leaf), joined else spaced, as many as the hatch's kind has leaves
// (none for a kind that does not move); a leaf the model lacks stays null.
void setupHatchNodes(std::vector<std::unique_ptr<VehicleModelLevel>>& models, int32_t hatch, const HatchRecord& record);
// The hatch point (ground false) or ground point (ground true) of hatch
// `index`: the frame "hatchpoint" or "groundpoint" with the hatch's suffix,
// joined else spaced, in the frame of the location it lies on, whose index is
// the result. Without the frame a hatch point is zero on the hull; a ground
// point lies on the ground clear of the hull's side or end nearest the seat
// (the hull's centre without one), facing back to it.
int32_t findCrewExitPoint(const Vehicle& vehicle, bool ground, int32_t index, const SeatPoint* seat, SeatPoint& out);

// The steering angle of the steered wheels for a steering value of -1..1.
constexpr float kFullLockRadians = 0.6632251f;  // 38 degrees
inline float steeredWheelAngle(float steering) { return steering * kFullLockRadians; }

// The smoke-charge firing order: names whose sixth character is a digit first,
// names whose sixth character is "-" or "_" last, each group in descending byte order.
bool smokeChargeComesFirst(const std::string& a, const std::string& b);

// A private generator for the optional parts, so a vehicle's seed decides them
// without touching the draws of anything else: rand()'s values in [0, 1).
class VehiclePartDraws {
public:
    explicit VehiclePartDraws(uint32_t seed) : state(seed ? seed : 1u) {}
    float next() {
        state = state * 1103515245u + 12345u;
        return float((state >> 1) & 0x7FFFFFFFu) / 2147483648.0f;
    }

private:
    uint32_t state;
};

// ---- Optional parts ----
// The option group of a node: a name containing "-option" belongs to the
// group named by what precedes its last "-option"; empty for other nodes.
std::string optionGroupOf(const std::string& name);
// The order of an option group's variants: byte-wise, the shorter first on a
// common prefix.
bool compareOptionNodes(const std::string& a, const std::string& b);
// Of every option group the vehicle keeps one variant, chosen by its seed
// (the same seed, the same variants) and the same on every level. Every
// option node of the finest level draws, in tree order, whether its group
// already has a draw or not.
void chooseOptionVariants(std::vector<std::unique_ptr<VehicleModelLevel>>& levels, uint32_t seed);
// Small parts: nodes named from "mudguard", "gear", "command", "hitbox",
// "ammo", "interior", "slat", "era" or "smoke".
bool isSmallPartName(const std::string& name);
// The coarsest level sheds the small parts (a model of fewer than three
// levels keeps them).
void stripSmallParts(std::vector<std::unique_ptr<VehicleModelLevel>>& levels);
// Takes the node off the level wherever it hangs (kept among the level's
// detached parts); false when the node is the root or not in the level.
bool detachLevelNode(VehicleModelLevel& level, MeshInstance* node);

// The levels a model name has: level k is the model name with "-lod-k" for k
// of 1 and above; missing levels are filled from their neighbours. Fills
// `models` (six levels, none empty when any model exists); false when no level
// of the model exists.
bool loadVehicleModelLevels(std::vector<std::unique_ptr<VehicleModelLevel>>& models, const std::string& modelName,
                            bool (*hasModel)(const std::string&));
