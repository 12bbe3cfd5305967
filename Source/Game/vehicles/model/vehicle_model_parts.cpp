// The parts a vehicle may or may not carry, its hit boxes and its smoke charges.
#include <algorithm>
#include <cstring>
#include <set>

#include "engine/models/model_instance.h"
#include "engine/models/model_node.h"
#include "vehicles/journal/vehicle_journal.h"
#include "vehicles/model/vehicle_model.h"
#include "vehicles/vehicle.h"

namespace {

bool partNameBegins(const MeshInstance* n, const char* word) {
    return n && n->baseNode && n->baseNode->name.rfind(word, 0) == 0;
}

// Ranks a name by the character after its first five: "smoke3" gives 0, "smoke" or "smokeA" gives
// 1, and "smoke-left" or "smoke_2" gives 2.
int32_t smokeChargeGroup(const std::string& name) {
    if (name.size() < 6) return 1;
    const char c = name[5];
    if (c >= '0' && c <= '9') return 0;
    if (c == '-' || c == '_') return 2;
    return 1;
}

// Detaches the node of the name from the level, keeping it.
void detachVehiclePart(VehicleModelLevel& level, const std::string& name) {
    MeshInstance* node = level.instance->findNode(name);
    if (!detachLevelNode(level, node)) return;
    // The node lives on in level.detached, but it must leave this list, because setChargeNodes
    // counts the list and loops until it is short enough.
    level.smokeCharges.erase(std::remove(level.smokeCharges.begin(), level.smokeCharges.end(), node),
                             level.smokeCharges.end());
}

}  // namespace

// Lower groups come first, and within a group names run in descending byte order: "smoke9",
// "smoke10", "smoke1", then "smoke-left". Since setChargeNodes trims from the back, "smoke-left"
// goes first and "smoke9" last.
bool smokeChargeComesFirst(const std::string& a, const std::string& b) {
    const int32_t ga = smokeChargeGroup(a), gb = smokeChargeGroup(b);
    if (ga != gb) return ga < gb;
    return std::strcmp(a.c_str(), b.c_str()) > 0;
}

void Vehicle::removePartEverywhere(const std::string& part) {
    for (auto& level : models)
        if (level) detachVehiclePart(*level, part);
    // Recorded even if no level had the part, so that applyModelParts can take it off again.
    removedParts.insert(part);
}

// Only takes nodes away: a count above what a level holds changes nothing, and a negative one
// counts as zero.
void Vehicle::setChargeNodes(int32_t count) {
    for (auto& level : models) {
        if (!level) continue;
        while (int32_t(level->smokeCharges.size()) > std::max(0, count))
            detachVehiclePart(*level, level->smokeCharges.back()->baseNode->name);
    }
}

void Vehicle::applyModelParts(bool announce) {
    if (models.empty()) return;
    for (auto& level : models) {
        std::vector<MeshInstance*> smoke;
        level->instance->collectNodes(smoke, "smoke");
        std::sort(smoke.begin(), smoke.end(), [](const MeshInstance* a, const MeshInstance* b) {
            return smokeChargeComesFirst(a->baseNode->name, b->baseNode->name);
        });
        level->smokeCharges = smoke;
    }
    int32_t charges = 0;
    for (size_t i = 0; i < components.size(); ++i)
        if (vehicleSystemRow(type->components[i].systemCode).category == 5) charges += int32_t(components[i].charges);
    setChargeNodes(charges);
    if (announce) {
        VehicleRecord record;
        record.kind = VehicleRecordKind::Charges;
        record.word16 = uint16_t(charges);
        postRecord(record);
    }

    // The optional parts, by the vehicle's own seed.
    VehiclePartDraws draws(seed);
    // Drawn once for the whole vehicle: when p exceeds it, every mudguard and non-permanent skirt
    // goes; otherwise each is tried against q on its own.
    const float u1 = draws.next();
    const float p = type->vehicleLossChance, q = type->partLossChance;
    // Nodes that passed their draws, so a restarted walk does not roll them again.
    std::set<const MeshInstance*> kept;
    bool removed = true;
    while (removed) {
        removed = false;
        std::vector<MeshInstance*> nodes;
        models[0]->instance->collectNodes(nodes, nullptr);
        for (MeshInstance* n : nodes) {
            if (n == models[0]->instance.get() || kept.count(n)) continue;
            bool drop = false;
            const float u = draws.next();
            // The order of these tests fixes how many draws a node uses. With p at or below u1, a
            // plain node takes three; with p above it, one. Testing names first would change the
            // outcome for a given seed.
            if (u > 0.33f && partNameBegins(n, "gear")) drop = true;
            else if (!commandVehicle && partNameBegins(n, "command")) drop = true;
            else if ((p > u1 || q > draws.next()) && partNameBegins(n, "mudguard")) drop = true;
            else if ((p > u1 || q > draws.next()) && partNameBegins(n, "skirt") && !partNameBegins(n, "skirt-permanent"))
                drop = true;
            if (!drop) {
                kept.insert(n);
                continue;
            }
            const std::string name = n->baseNode->name;
            // Draws are made on the first level only and applied by name to all, so the levels
            // agree. These losses do not enter removedParts.
            for (auto& level : models) detachVehiclePart(*level, name);
            removed = true;
            // The collected list may still hold children that left with the dropped node.
            break;  // the walk starts again from the first node
        }
    }
    // Hit boxes are never drawn.
    for (auto& level : models) {
        std::vector<MeshInstance*> boxes;
        level->instance->collectNodes(boxes, "hitbox");
        for (MeshInstance* box : boxes) detachVehiclePart(*level, box->baseNode->name);
    }
    // Walks a copy because removePartEverywhere inserts into removedParts itself.
    for (const std::string& part : std::set<std::string>(removedParts)) removePartEverywhere(part);
}
