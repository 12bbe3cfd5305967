// Vehicle model levels and node naming.
#include "vehicles/model/vehicle_model.h"

#include "engine/models/model_instance.h"
#include "soldiers/tables/soldier_tables.h"
#include "vehicles/types/vehicle_type.h"

// Loads a model's levels of detail and builds the node names by which their parts are found.
// loadVehicleModelLevels first keeps the levels that load from their own files, then fills each
// gap by loading a neighbour's file again, so success leaves no level empty. The naming functions
// all take their numbering from vehicleNodeSuffix, and those for locations and seats return an
// empty name when the index is out of range.
VehicleModelLevel::VehicleModelLevel() = default;
// Defined here, where MeshInstance is a complete type: the header only declares it, and unique_ptr
// cannot destroy an incomplete type.
VehicleModelLevel::~VehicleModelLevel() = default;

// Number 0 and letter 0 add nothing, so (0, 0) gives "", (1, 0) gives "2", (0, 1) gives "b" and
// (2, 1) gives "3b".
std::string vehicleNodeSuffix(int32_t number, int32_t letter) {
    std::string suffix;
    if (number > 0) suffix += std::to_string(number + 1);
    if (letter > 0) suffix += char('a' + letter);
    return suffix;
}

void nodeNameSuffix(std::string& joined, std::string& spaced, int32_t number, int32_t letter) {
    const std::string suffix = vehicleNodeSuffix(number, letter);
    joined += suffix;
    // The blank is added even when the suffix is empty, so number 0 turns "hatch" into "hatch" and
    // "hatch ".
    spaced += ' ';
    spaced += suffix;
}

std::string locationNodeName(const VehicleType& type, int32_t location) {
    if (location < 0 || uint32_t(location) >= kMaxLocations) return {};
    const LocationRecord& r = type.locations[size_t(location)];
    return std::string(locationKindName(r.kind)) + vehicleNodeSuffix(r.number, 0);
}

std::string crewSeatName(const VehicleType& type, int32_t position, int32_t nameIndex) {
    if (position < 0 || uint32_t(position) >= kMaxCrewPositions || nameIndex < 0 || nameIndex > 2) return {};
    const CrewPositionRecord& c = type.crew[size_t(position)];
    const std::string base = soldierRoleRow(c.role).locationNames[nameIndex];
    // Returning before the suffix is added keeps a bare "2" from being taken for a name; scanModel
    // stops trying names at an empty one.
    if (base.empty()) return {};
    return base + vehicleNodeSuffix(c.number, 0);
}

std::string crewSeatSpacedName(const VehicleType& type, int32_t position, int32_t nameIndex) {
    if (position < 0 || uint32_t(position) >= kMaxCrewPositions || nameIndex < 0 || nameIndex > 2) return {};
    const CrewPositionRecord& c = type.crew[size_t(position)];
    std::string joined = soldierRoleRow(c.role).locationNames[nameIndex];
    if (joined.empty()) return {};
    std::string spaced = joined;
    nodeNameSuffix(joined, spaced, c.number, 0);
    return spaced;
}

bool loadVehicleModelLevels(std::vector<std::unique_ptr<VehicleModelLevel>>& models, const std::string& modelName,
                            bool (*hasModel)(const std::string&)) {
    models.clear();
    models.resize(kVehicleModelLevels);
    std::vector<std::string> names(kVehicleModelLevels);
    bool any = false;
    int32_t highest = -1;
    for (int32_t k = 0; k < kVehicleModelLevels; ++k) {
        names[size_t(k)] = modelName;
        appendLodSuffix(names[size_t(k)], k);
        if (!hasModel(names[size_t(k)])) continue;
        auto level = std::make_unique<VehicleModelLevel>();
        level->instance = std::make_unique<MeshInstance>();
        level->instance->loadModel(names[size_t(k)], false);
        // A file that is present but yields no model is treated as a gap and filled below.
        if (!level->instance->current()) continue;
        models[size_t(k)] = std::move(level);
        any = true;
        highest = k;
    }
    if (!any) return false;
    // Each filled level loads an instance of its own, so its nodes can be posed apart from the
    // neighbour's.
    auto loadAs = [&](int32_t level, int32_t from) {
        auto l = std::make_unique<VehicleModelLevel>();
        l->instance = std::make_unique<MeshInstance>();
        l->instance->loadModel(names[size_t(from)], false);
        l->copiedFromNeighbour = from != level;
        models[size_t(level)] = std::move(l);
    };
    // If level 5 is filled, highest is 5, so an empty level 4 takes the file of level 5 even when
    // level 3 is as near.
    if (!models[5]) loadAs(5, highest);
    else if (!models[4]) loadAs(4, highest);
    // The remaining gaps copy the nearest filled level below, else above.
    for (int32_t k = 0; k < kVehicleModelLevels; ++k) {
        if (models[size_t(k)]) continue;
        int32_t from = -1;
        // Copies are skipped as sources, so distance is measured to levels with their own file,
        // and a tie goes to the lower index. With files for 0 and 3, level 1 takes 0 and level 2
        // takes 3.
        for (int32_t d = 1; d < kVehicleModelLevels && from < 0; ++d) {
            if (k - d >= 0 && models[size_t(k - d)] && !models[size_t(k - d)]->copiedFromNeighbour) from = k - d;
            else if (k + d < kVehicleModelLevels && models[size_t(k + d)] && !models[size_t(k + d)]->copiedFromNeighbour)
                from = k + d;
        }
        if (from < 0) from = highest;
        // The neighbour's own file (a copy keeps the neighbour's level name).
        int32_t file = from;
        while (file > 0 && !hasModel(names[size_t(file)])) --file;
        loadAs(k, hasModel(names[size_t(file)]) ? file : highest);
        models[size_t(k)]->copiedFromNeighbour = true;
    }
    return true;
}
