#include "engine/models/model_cache.h"

#include <cstdio>

#include "core/io/stream.h"
#include "engine/models/model_node.h"

ModelCache::ModelCache(ResourceManager& rm) : resources(rm) {}

ModelCache::~ModelCache() = default;

const ModelNodeList* ModelCache::cached(const std::string& key) const {
    auto it = lists.find(key);
    return it == lists.end() ? nullptr : &it->second;
}

bool ModelCache::readFile(const std::string& name, const char* extension, bool skinned, ModelNodeList& nodes) {
    MemoryStream& buffer = ResourceManager::loadBuffer();
    if (!resources.readWhole(name + extension, buffer, false)) return false;
    buffer.seek(0, kSeekStart);
    ModelReader reader;
    reader.bones = &resources;
    // A refused file takes the bone names it brought back with it.
    BoneNameBatch boneNames(resources);
    // Nodes are read into a local list and moved over at the end, so a failed read leaves the
    // caller's list as it was.
    ModelNodeList read;
    bool ok = skinned ? readSkinnedNodes(buffer, reader, read) : readMeshNodes(buffer, reader, read);
    if (ok && !skinned) ok = linkMeshNodes(read, reader);
    if (!ok && reader.error != ModelReadError::None)
        std::fprintf(stderr, "Model file \"%s%s\" is damaged (%s); a stand-in is used.\n", name.c_str(), extension,
                     modelReadErrorText(reader.error));
    if (!ok) return false;
    boneNames.keep();
    for (auto& n : read) nodes.push_back(std::move(n));
    return true;
}

bool ModelCache::readModelFile(const std::string& name, ModelNodeList& nodes) {
    return readFile(name, ".mdr", false, nodes);
}

bool ModelCache::readSkinnedModelFile(const std::string& name, ModelNodeList& nodes) {
    return readFile(name, ".mds", true, nodes);
}

// Replacing a key destroys the nodes stored under it. The returned reference stays good while
// other keys are added, as a std::map does not move its entries.
ModelNodeList& ModelCache::store(const std::string& key, ModelNodeList nodes) {
    return lists.insert_or_assign(key, std::move(nodes)).first->second;
}

ModelNode* ModelCache::loadModel(const std::string& name, bool nullIfMissing) {
    std::string key;
    resources.resolveName(name + ".mdr", key, false);
    auto it = lists.find(key);
    // An empty list counts as not cached, because front() needs at least one node.
    if (it != lists.end() && !it->second.empty()) return it->second.front().get();
    ModelNodeList nodes;
    if (!readModelFile(name, nodes)) {
        // Nothing is stored on this path, so the next request tries the file again.
        if (nullIfMissing) return nullptr;
        auto placeholder = std::make_unique<MeshNode>();
        placeholder->makePlaceholder();
        nodes.clear();
        nodes.push_back(std::move(placeholder));
        ModelReader unused;
        linkMeshNodes(nodes, unused);
    }
    return store(key, std::move(nodes)).front().get();
}

ModelNode* ModelCache::loadSkinnedModel(const std::string& name, const char* nodeName, bool nullIfMissing) {
    std::string key;
    resources.resolveName(name + ".mds", key, false);
    auto it = lists.find(key);
    const ModelNodeList* list = nullptr;
    if (it != lists.end() && !it->second.empty()) {
        list = &it->second;
    } else {
        ModelNodeList nodes;
        if (!readSkinnedModelFile(name, nodes)) {
            if (nullIfMissing) return nullptr;
            nodes.clear();
            nodes.push_back(std::make_unique<SkinnedMeshNode>());
        }
        list = &store(key, std::move(nodes));
    }
    // The first node with a matching name wins; an unknown name falls through to the first node.
    if (nodeName)
        for (const auto& n : *list)
            if (n->name == nodeName) return n.get();
    return list->front().get();
}
