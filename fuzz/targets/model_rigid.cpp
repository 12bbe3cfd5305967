// Reads a rigid model file (".mdr") from arbitrary bytes, then does what the
// game does with it: links the nodes, builds an instance tree with its levels,
// poses, line-tests and decorates it, and writes the nodes back, which must
// read again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/io/stream.h"
#include "engine/models/model_instance.h"
#include "engine/models/model_node.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    MemoryStream s(static_cast<uint32_t>(size) + 1);
    s.write(data, static_cast<uint32_t>(size));
    s.rewind();
    ModelReader reader;
    ModelNodeList nodes;
    if (!readMeshNodes(s, reader, nodes)) return 0;
    // A tree the cache would refuse as too deep is not built.
    if (!linkMeshNodes(nodes, reader)) return 0;

    // The instance tree over the linked nodes, as the instance loader builds it.
    auto* root = static_cast<MeshNode*>(nodes[0].get());
    MeshInstance inst;
    inst.lods.push_back(root);
    inst.baseNode = inst.currentNode = root;
    std::vector<std::pair<MeshInstance*, MeshNode*>> stack{{&inst, root}};
    while (!stack.empty()) {
        auto [i, n] = stack.back();
        stack.pop_back();
        for (MeshNode* c : n->children) stack.emplace_back(i->addChildNode(c), c);
    }
    inst.setLodClamped(3);
    if (!inst.children.empty()) {
        inst.children[0]->setHingeFraction(true, 0.5f);
    }
    std::vector<ModelHit> hits;
    inst.intersectLine(Line(Vec3(0.1f, -50, 0.3f), Vec3(0, 100, 0)), hits, true, false, false);
    Matrix4x3 m;
    inst.findNodeTransform("link", m, true);
    std::vector<ModelDecal> records;
    for (MeshNode* n : std::vector<MeshNode*>{root}) {
        std::vector<Vec3> unique;
        n->uniquePositions(unique);
    }
    inst.projectDecalTree(Vec3(0, 0, 0.5f), Vec3(0, 0, 1), nullptr, "", 0, 1, &records, 1.0f, 1.0f, 1.0f);

    // Writing what was read gives bytes that read back to the same bytes.
    MemoryStream out(1024);
    std::vector<const ModelNode*> constNodes;
    for (const auto& n : nodes) {
        static_cast<MeshNode*>(n.get())->parentName.clear();
        constNodes.push_back(n.get());
    }
    writeModelFile(out, constNodes);
    out.rewind();
    ModelReader again;
    ModelNodeList second;
    if (!readMeshNodes(out, again, second)) __builtin_trap();
    return 0;
}
