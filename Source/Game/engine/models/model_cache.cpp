// The resource manager's model cache. Model files are read once into node
// lists that every instance of the model shares. The cache is keyed by the
// resolved name with its extension, so a rigid list is never handed to the
// skinned loader nor the other way round. A file that fails the reader's
// checks is reported once on standard error and replaced by the stand-in.
#include <cstdio>
#include <memory>

#include "core/io/resource_manager.h"
#include "core/io/stream.h"
#include "engine/models/model_node.h"

namespace {

void destroyModelNode(ModelNode* node) { delete node; }

// Reads name + extension into nodes; false when missing, empty or refused.
bool readModelBytes(ResourceManager& rm, const std::string& name, const char* extension, bool skinned,
                    std::vector<ModelNode*>& nodes) {
    MemoryStream& buffer = ResourceManager::loadBuffer();
    if (!rm.readWhole(name + extension, buffer, false)) return false;
    buffer.seek(0, kSeekStart);
    ModelReader reader;
    reader.bones = &rm;
    const bool ok = skinned ? readSkinnedNodes(buffer, reader, nodes) : readMeshNodes(buffer, reader, nodes);
    if (!ok && reader.error != ModelReadError::None)
        std::fprintf(stderr, "Model file \"%s%s\" is damaged (%s); a stand-in is used.\n", name.c_str(), extension,
                     modelReadErrorText(reader.error));
    return ok;
}

ModelList& storeList(ResourceManager& rm, const std::string& key, std::vector<ModelNode*>& nodes) {
    ModelList list;
    list.destroyNode = destroyModelNode;
    list.nodes = std::move(nodes);
    auto [it, inserted] = rm.models.insert_or_assign(key, std::move(list));
    return it->second;
}

}  // namespace

bool ResourceManager::readModelFile(const std::string& name, std::vector<ModelNode*>& nodes) {
    return readModelBytes(*this, name, ".mdr", false, nodes);
}

bool ResourceManager::readSkinnedModelFile(const std::string& name, std::vector<ModelNode*>& nodes) {
    return readModelBytes(*this, name, ".mds", true, nodes);
}

ModelNode* ResourceManager::loadModel(const std::string& name, bool nullIfMissing) {
    std::string key;
    resolveName(name + ".mdr", key, false);
    auto it = models.find(key);
    if (it != models.end() && !it->second.nodes.empty()) return it->second.nodes.front();
    std::vector<ModelNode*> nodes;
    if (!readModelFile(name, nodes)) {
        if (nullIfMissing) return nullptr;
        auto placeholder = std::make_unique<MeshNode>();
        placeholder->makePlaceholder();
        nodes.push_back(placeholder.release());
    }
    linkMeshNodes(nodes);
    return storeList(*this, key, nodes).nodes.front();
}

ModelNode* ResourceManager::loadSkinnedModel(const std::string& name, const char* nodeName, bool nullIfMissing) {
    std::string key;
    resolveName(name + ".mds", key, false);
    auto it = models.find(key);
    const std::vector<ModelNode*>* list = nullptr;
    if (it != models.end() && !it->second.nodes.empty()) {
        list = &it->second.nodes;
    } else {
        std::vector<ModelNode*> nodes;
        if (!readSkinnedModelFile(name, nodes)) {
            if (nullIfMissing) return nullptr;
            nodes.push_back(new SkinnedMeshNode());
        }
        list = &storeList(*this, key, nodes).nodes;
    }
    if (nodeName)
        for (ModelNode* n : *list)
            if (n->name == nodeName) return n;
    return list->front();
}
