#pragma once
// The model cache: model files are read once into node lists that every
// instance of the model shares. The cache lives beside the resource manager
// (one per manager, ModelCache::of) and asks it for the files' bytes; it owns
// the nodes, which live until clear() or the manager's end. Lists are keyed
// by the resolved name with its extension, so a rigid list is never handed to
// the skinned loader nor the other way round. A file that fails the reader's
// checks is reported once on standard error and replaced by the stand-in.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/io/resource_manager.h"
#include "engine/models/model_node.h"

class ModelCache final : public ResourceCache {
public:
    explicit ModelCache(ResourceManager& resources);
    ~ModelCache() override;

    // The cache kept beside this manager.
    static ModelCache& of(ResourceManager& resources) { return resources.cache<ModelCache>(); }

    // The root of the rigid model name.mdr; with nullIfMissing null when the
    // file is missing, empty or refused (nothing cached), else a placeholder
    // triangle stands in.
    ModelNode* loadModel(const std::string& name, bool nullIfMissing);
    // The node called nodeName of the skinned model name.mds (its first node
    // when nodeName is null or names none); an empty skinned node stands in as
    // above.
    ModelNode* loadSkinnedModel(const std::string& name, const char* nodeName, bool nullIfMissing);
    // Reads a file without caching it; false when missing, empty or refused.
    bool readModelFile(const std::string& name, ModelNodeList& nodes);
    bool readSkinnedModelFile(const std::string& name, ModelNodeList& nodes);

    // Drops every list; only while no instance uses cached nodes.
    void clear() { lists.clear(); }
    bool empty() const { return lists.empty(); }
    size_t size() const { return lists.size(); }
    // The list cached under a resolved name with its extension, or null.
    const ModelNodeList* cached(const std::string& key) const;

private:
    bool readFile(const std::string& name, const char* extension, bool skinned, ModelNodeList& nodes);
    ModelNodeList& store(const std::string& key, ModelNodeList nodes);

    ResourceManager& resources;
    std::map<std::string, ModelNodeList> lists;
};
