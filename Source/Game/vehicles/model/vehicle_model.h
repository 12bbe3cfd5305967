// One level of detail of a vehicle's model: the drawn instance and the lists of
// classified nodes the posing and drawing code walks.
#pragma once

#include <memory>
#include <vector>

class ModelInstance;
class MeshNode;

struct VehicleModelLevel {
    std::unique_ptr<ModelInstance> instance;
    bool copiedFromNeighbour = false;
    bool transformsComputed = false;
};
