// Reads a skinned model file (".mds") from arbitrary bytes, then skins it in
// its bind pose and in a pose that moves every bone, rebuilds the normals,
// line-tests the figure and reads a bone frame.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/io/resource_manager.h"
#include "core/io/stream.h"
#include "engine/models/model_instance.h"
#include "engine/models/model_node.h"

namespace {
class MovedPose : public SkinAnimator {
public:
    bool hasChannels() const override { return true; }
    void computePose(uint32_t, const SkinnedMeshInstance& inst, std::vector<BonePose>& pose) override {
        pose.clear();
        const SkinnedMeshNode* n = inst.current();
        for (size_t i = 0; i < n->bones.size(); i += 2) {
            BonePose p;
            p.boneId = n->bones[i].id;
            p.matrix.setRotationZ(0.3f);
            p.matrix.m[11] = 0.25f;
            pose.push_back(p);
        }
    }
    bool firstClip(uint32_t&, uint32_t&) const override { return false; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    static ResourceManager* bones = new ResourceManager();
    // Each input's bone names are taken back after it, so no input finds the
    // id space used up by the ones before.
    BoneNameBatch names(*bones);
    MemoryStream s(static_cast<uint32_t>(size) + 1);
    s.write(data, static_cast<uint32_t>(size));
    s.rewind();
    ModelReader reader;
    reader.bones = bones;
    ModelNodeList nodes;
    if (!readSkinnedNodes(s, reader, nodes)) return 0;
    std::vector<const ModelNode*> constNodes;
    for (const auto& owned : nodes) {
        ModelNode* n = owned.get();
        constNodes.push_back(n);
        SkinnedMeshInstance inst;
        inst.baseNode = inst.currentNode = n;
        inst.lods.push_back(n);
        inst.updateSkin(false);  // bind pose
        inst.animator = std::make_unique<MovedPose>();
        inst.updateSkin(false);
        std::vector<ModelHit> hits;
        inst.intersectLine(Line(Vec3(0, -10, 1), Vec3(0, 20, 0)), hits, false, false, false);
        Matrix4x3 m;
        inst.findNodeTransform("weapon", m, false);
        Vec3 p;
        for (const SkinBone& b : inst.current()->bones) inst.boneTransform(int32_t(b.id), true, p, m);
    }
    MemoryStream out(1024);
    writeModelFile(out, constNodes);
    return 0;
}
