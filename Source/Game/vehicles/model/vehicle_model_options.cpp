// The interchangeable variants of a vehicle's model (one kept per vehicle by
// its seed) and the small parts the coarsest level sheds.
#include <algorithm>
#include <map>

#include "engine/models/model_instance.h"
#include "engine/models/model_node.h"
#include "vehicles/model/vehicle_model.h"

namespace {

const std::string& nodeName(const MeshInstance* n) {
    static const std::string none;
    return n && n->baseNode ? n->baseNode->name : none;
}

// The option nodes of a level by group (groups in name order), each in tree order.
std::map<std::string, std::vector<MeshInstance*>> optionNodesByGroup(VehicleModelLevel& level) {
    std::vector<MeshInstance*> nodes;
    level.instance->collectNodes(nodes, nullptr);
    std::map<std::string, std::vector<MeshInstance*>> groups;
    for (MeshInstance* n : nodes) {
        if (n == level.instance.get()) continue;
        const std::string group = optionGroupOf(nodeName(n));
        if (!group.empty()) groups[group].push_back(n);
    }
    return groups;
}

// Whether `node` hangs in the subtree; a variant inside another variant that
// went already went with it.
bool holds(const MeshInstance& root, const MeshInstance* node) {
    std::vector<const MeshInstance*> stack{&root};
    while (!stack.empty()) {
        const MeshInstance* n = stack.back();
        stack.pop_back();
        if (n == node) return true;
        for (const auto& c : n->children) stack.push_back(c.get());
    }
    return false;
}

}  // namespace

std::string optionGroupOf(const std::string& name) {
    const size_t at = name.rfind("-option");
    return at == std::string::npos ? std::string() : name.substr(0, at);
}

bool compareOptionNodes(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

bool detachLevelNode(VehicleModelLevel& level, MeshInstance* node) {
    if (!level.instance || !node || node == level.instance.get()) return false;
    std::vector<MeshInstance*> stack{level.instance.get()};
    while (!stack.empty()) {
        MeshInstance* parent = stack.back();
        stack.pop_back();
        for (const auto& c : parent->children) {
            if (c.get() != node) {
                stack.push_back(c.get());
                continue;
            }
            std::unique_ptr<MeshInstance> taken;
            if (!parent->removeChild(node, false, &taken) || !taken) return false;
            level.detached.push_back(std::move(taken));
            return true;
        }
    }
    return false;
}

void chooseOptionVariants(std::vector<std::unique_ptr<VehicleModelLevel>>& levels, uint32_t seed) {
    if (levels.empty() || !levels[0] || !levels[0]->instance) return;
    // A private generator: the vehicle's seed decides its variants and no
    // other draw of the battle moves.
    VehiclePartDraws draws(seed);
    std::map<std::string, float> chosen;
    std::vector<MeshInstance*> nodes;
    levels[0]->instance->collectNodes(nodes, nullptr);
    for (MeshInstance* n : nodes) {
        const std::string group = optionGroupOf(nodeName(n));
        if (group.empty()) continue;
        const float r = draws.next();
        chosen.emplace(group, r);
    }
    for (auto& level : levels) {
        if (!level || !level->instance) continue;
        for (auto& [group, variants] : optionNodesByGroup(*level)) {
            const auto draw = chosen.find(group);
            if (draw == chosen.end()) continue;
            std::stable_sort(variants.begin(), variants.end(), [](const MeshInstance* a, const MeshInstance* b) {
                return compareOptionNodes(nodeName(a), nodeName(b));
            });
            const int32_t count = int32_t(variants.size());
            const int32_t keep = std::clamp(int32_t(float(count) * draw->second), 0, count - 1);
            for (int32_t i = 0; i < count; ++i)
                if (i != keep && holds(*level->instance, variants[size_t(i)]))
                    detachLevelNode(*level, variants[size_t(i)]);
        }
    }
}

bool isSmallPartName(const std::string& name) {
    static const char* const kWords[] = {"mudguard", "gear", "command", "hitbox", "ammo",
                                         "interior", "slat", "era", "smoke"};
    for (const char* word : kWords)
        if (name.rfind(word, 0) == 0) return true;
    return false;
}

void stripSmallParts(std::vector<std::unique_ptr<VehicleModelLevel>>& levels) {
    // Levels filled in from a neighbour do not count: a model made with two
    // levels keeps its small parts however far it is seen.
    const auto made = std::count_if(levels.begin(), levels.end(), [](const std::unique_ptr<VehicleModelLevel>& l) {
        return l && l->instance && !l->copiedFromNeighbour;
    });
    if (made < 3 || !levels.back() || !levels.back()->instance) return;
    VehicleModelLevel& last = *levels.back();
    std::vector<MeshInstance*> nodes;
    last.instance->collectNodes(nodes, nullptr);
    // collectNodes lists a parent before its children: a small part inside
    // another goes with it.
    for (MeshInstance* n : nodes)
        if (n != last.instance.get() && isSmallPartName(nodeName(n)) && holds(*last.instance, n))
            detachLevelNode(last, n);
}
