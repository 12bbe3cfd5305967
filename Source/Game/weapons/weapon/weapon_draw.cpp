// A weapon's drawn model: its named nodes, the limbered model, the weapon in
// its owner's hands or on the back, and the loaded round at the muzzle.
#include <cmath>
#include <vector>

#include "engine/models/model_instance.h"
#include "weapons/tables/weapon_table.h"
#include "weapons/weapon/weapon.h"
#include "weapons/weapon/weapon_world.h"

namespace {
// Round models drawn at the muzzle of a held weapon (rifle grenades, rockets,
// bombs sticking out of the bore); 14 and 15 only in the hands that fire them.
bool drawnAtMuzzle(uint32_t roundModel) {
    switch (roundModel) {
        case 2: case 3: case 4: case 5: case 9: case 13: case 17: return true;
        default: return false;
    }
}
bool drawnAtMuzzleWhenHeld(uint32_t roundModel) { return roundModel == 14 || roundModel == 15; }

// The small-arms row whose round sits 9 cm back in the bore.
constexpr uint32_t kRecessedRoundRow = 11;

void hideNodeOnce(MeshInstance* node) {
    if (node) node->skipSelfOnce = node->skipChildrenOnce = 1;
}

// Gives null both for a null model and for a model of another kind, so callers need a single test.
MeshInstance* meshOf(ModelInstance* model) { return dynamic_cast<MeshInstance*>(model); }
}  // namespace

// The node pointers point into the model just built, so they are looked up again on each call. The
// limbered pair is cleared before the early return; without a limbered model setLimbered then does
// nothing.
void Weapon::createModel() {
    Item::createModel();
    MeshInstance* mesh = meshOf(model.get());
    clipNode = mesh ? mesh->findNode("clip") : nullptr;
    hatchNode = mesh ? mesh->findNode("hatch") : nullptr;
    baseNode = mesh ? mesh->findNode("base") : nullptr;
    bipodNode = mesh ? mesh->findNode("bipod") : nullptr;
    bipodUpNode = mesh ? mesh->findNode("bipod up") : nullptr;
    weaponNode = mesh ? mesh->findNode("weapon") : nullptr;
    deployedOnlyNode = mesh ? mesh->findNode("deployedonly") : nullptr;
    limberedSwap.reset();
    limberedModel = nullptr;
    std::string name;
    if (!itemServices || !modelName(name) || name.empty()) return;
    limberedSwap = itemServices->loadItemModel(name + "-limbered", nation);
    limberedModel = limberedSwap.get();
}

// limberedModel marks which instance is the limbered one, whichever of the two owners holds it at
// the moment. A swap happens only when it is on the wrong side, so calling this twice with the
// same value is harmless. The cached nodes keep pointing into the unlimbered model, which stays
// alive in limberedSwap.
void Weapon::setLimbered(bool limbered) {
    if (!limberedModel) return;
    const bool swapNeeded = limbered ? limberedSwap.get() == limberedModel : model.get() == limberedModel;
    if (swapNeeded) std::swap(model, limberedSwap);
}

// Answers 0 beyond the last distance band (index 6 and up), 1 for band 5 and 2 for the nearer
// ones; drawHeld goes on only for 2.
int32_t Weapon::lodForOwner(const Vec3& point, int32_t& lod) {
    lod = currentWeaponWorld().lodIndexAt(point);
    if (model && lod < 6) model->setLodClamped(lod);
    if (lod >= 6) return 0;
    return lod == 5 ? 1 : 2;
}

void Weapon::applyHoldPose(const HoldPose& pose) {
    if (pose.clipOut) hideNodeOnce(clipNode);
    if (hatchNode && pose.hatchAngle != 0.0f) {
        hatchNode->transform.setRotationY(pose.hatchAngle);
        hatchNode->hasTransform = 1;
    }
}

// The hatch turn is stored in the node itself and applyHoldPose skips an angle of 0, so without
// this reset an opened hatch would stay open in later draws.
void Weapon::endHoldPose() {
    if (hatchNode) {
        hatchNode->transform.setIdentity();
        hatchNode->hasTransform = 0;
    }
}

void Weapon::drawHeld(bool flag, Soldier* soldier, float alpha) {
    if (!isDeployed() && !canMove()) return;
    if (!owner) {
        if (!soldier) return;
        setOwner(soldier);
    }
    if (!model) return;
    WeaponWorld& world = currentWeaponWorld();
    Vec3 at;
    Quaternion turn = Quaternion::identity();
    world.ownerFrame(*owner, at, turn);
    int32_t lod = 0;
    // Leaves before any node is hidden or turned, so there is nothing to undo.
    if (lodForOwner(at, lod) < 2) return;

    hideNodeOnce(baseNode);
    hideNodeOnce(deployedOnlyNode);
    // Just one of the two bipod nodes is left to draw: "bipod" for posture code 2, "bipod up" for
    // every other code.
    hideNodeOnce(world.postureCode(*owner) == kPostureBipodDown ? bipodUpNode : bipodNode);
    const HoldPose pose = holdInfo();
    applyHoldPose(pose);
    ModelInstance* posed = weaponNode ? static_cast<ModelInstance*>(weaponNode) : model.get();
    const bool drawn = world.poseFromSkeleton(*owner, *posed, flag, alpha, 0);
    if (drawn) {
        const uint32_t type = loadedType;
        // An empty or out-of-range type gets class 0, which neither muzzle test accepts, so the
        // table is not read outside its rows and no round is drawn.
        const uint32_t roundClass =
            type >= 1 && type < kAmmunitionRows ? ammunitionTableRow(type).roundModel : 0;
        const bool show = roundsLoaded >= 1 && (drawnAtMuzzle(roundClass) ||
                                                (drawnAtMuzzleWhenHeld(roundClass) && world.isHeldWeapon(*owner, *this)));
        Vec3 muzzle, direction(1.0f, 0.0f, 0.0f);
        bool framed = false;
        if (show) {
            ModelInstance* frameModel = !isDeployed() && weaponNode ? static_cast<ModelInstance*>(weaponNode) : model.get();
            framed = frameModel->findNodeFrame("muzzle", muzzle, direction, false);
        }
        if (framed) {
            // Made by the first draw that needs it and kept for later ones; fire() moves it into
            // the shot unless the round is a shell or is made of pellets.
            if (!roundModel) roundModel = createRoundModel(type, false);
            if (MeshInstance* round = meshOf(roundModel.get())) {
                std::vector<MeshInstance*> fins;
                round->collectNodes(fins, "fin");
                for (MeshInstance* fin : fins) hideNodeOnce(fin);
            }
            if (roundModel) {
                if (family() == WeaponFamily::SmallArms && tableRow() == kRecessedRoundRow) muzzle -= direction * 0.09f;
                const float l = direction.length();
                // A direction of zero length falls back to +x instead of dividing by zero.
                const Vec3 axis = l > 0.0f ? direction * (1.0f / l) : Vec3(1.0f, 0.0f, 0.0f);
                roundModel->transform.setRotationTranslation(Quaternion::fromTwoVectors(Vec3(1.0f, 0.0f, 0.0f), axis),
                                                             muzzle);
                roundModel->hasTransform = 1;
                roundModel->draw(muzzle, alpha);
            }
        }
    }
    endHoldPose();
}

void Weapon::drawOnBack(float alpha) {
    // Bone 0 means "in the hands" to poseFromSkeleton, so a weapon whose back bone was not found
    // must stop here. prepareCarry sets the bone.
    if (backBone == 0 || !owner || !model) return;
    currentWeaponWorld().poseFromSkeleton(*owner, *model, false, alpha, backBone);
}
