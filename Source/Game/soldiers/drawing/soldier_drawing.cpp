// Drawing a soldier: the figure at its level of detail with the uniform's
// textures, the weapon in his hands, his equipment at its nodes, binoculars,
// and the ground marker of a selected unit; and what the weapon's drawing
// asks of the figure.
#include "soldiers/drawing/soldier_drawing.h"

#include <algorithm>
#include <cmath>

#include "core/io/resource_manager.h"
#include "engine/models/model_instance.h"
#include "engine/world/camera.h"
#include "engine/world/world_object.h"
#include "soldiers/figure/figure_tables.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"
#include "units/team/team.h"
#include "units/unit.h"

namespace {

// Upper distance limits of mesh levels 0 to 5. soldierMeshLevel takes the first limit that exceeds
// the distance, so the values must ascend, and a soldier at exactly 14 is already at level 1.
constexpr float kFigureDetailNormal[6] = {14, 30, 60, 120, 190, 1200};
// A distance is never below -1, so the alternate pass starts at level 2: a soldier at 10 gets
// level 2 here and level 0 from the normal table.
constexpr float kFigureDetailAlternate[6] = {-1, -1, 12, 25, 55, 250};
constexpr float kAnimationDetail[7] = {17, 25, 30, 70, 250, 350, 800};

// The binoculars the battle shows in a soldier's hands.
const char* const kBinocularsModel = "binoculars";

// A rigid model with its textures loaded.
std::unique_ptr<MeshInstance> loadDrawnModel(const std::string& name) {
    auto m = std::make_unique<MeshInstance>();
    m->loadModel(name, true);
    int32_t group = -2;
    m->reskinRecursive(group, 1, 1);
    return m;
}

// A figure without the named node goes without the model. The optional local pose is given in the
// node's own space, so it stands left of the node transform in the product; swapping the two would
// turn and shift the model about the wrong axes.
void drawModelAtNode(SkinnedMeshInstance& figure, MeshInstance& model, const std::string& node, float alpha,
                     const Matrix4x3* local = nullptr) {
    Matrix4x3 m;
    if (!figure.accumulateNodeTransform(node, m)) return;
    if (local) m = *local * m;
    // Model instances are kept from frame to frame, so the mark of the previous transform is
    // cleared before this frame's is applied.
    model.hasTransform = 0;
    model.applyTransform(m);
    model.draw(Vec3(m.m[9], m.m[10], m.m[11]), alpha);
}

// A slung weapon hangs across the back, muzzle up over the left shoulder.
Matrix4x3 slungWeaponPose() {
    Matrix4x3 upright, across;
    upright.setRotationY(-1.2f);
    across.setRotationX(0.35f);
    Matrix4x3 m = upright * across;
    // Element 10 is the second component of the translation that drawModelAtNode reads from
    // elements 9 to 11. It is set after the product, so neither rotation turns it.
    m.m[10] = 0.04f;  // clear of the pack
    return m;
}

// The model of a weapon, loaded once and again only when the weapon changes.
MeshInstance* weaponModelFor(std::unique_ptr<MeshInstance>& slot, std::string& slotName, const std::string& model) {
    // The slot owns the model, and the returned pointer holds until the slot loads another name.
    // An empty name yields nothing but leaves the slot filled, so going back to the former weapon
    // needs no new load.
    if (model.empty()) return nullptr;
    if (!slot || slotName != model) {
        slot = loadDrawnModel(model);
        slotName = model;
    }
    return slot.get();
}

// Whether the pass being drawn cannot see the soldier standing there; false
// without a camera whose frustum is known.
bool outsidePassView(const Vec3& standingPoint) {
    const Camera* camera = currentPassCamera();
    if (!camera || !camera->frustumValid) return false;
    return !camera->sphereInFrustum(soldierDrawnSphere(standingPoint));
}

}  // namespace

bool slungWeaponShown(const SlungWeaponFacts& f) {
    if (!f.exists) return false;
    if (f.alternatePass && f.meshLevel >= 2) return false;
    // The two coarsest levels go without the slung weapon: with six levels it shows at 0 to 3 and
    // not at 4 or 5. A figure with a single level is exempt, or it would never show one. Adding 2
    // on the left avoids an unsigned wrap for small counts.
    if (f.meshLevelCount != 1 && f.meshLevel + 2 >= f.meshLevelCount) return false;
    if (f.deployedOrMounted || f.handsHoldVariantSmallArm) return false;
    if (f.state == 90 || f.state == 93) return false;
    // A rider shows the weapon only at a station that shelters him. In his own squad's vehicle he
    // must besides be in state 82 or 83, or dismounting.
    if (f.riding) {
        if (!f.stationShelters) return false;
        if (f.vehicleIsHisSquads && f.state != 82 && f.state != 83 && !f.dismounting) return false;
    }
    return true;
}

// The order of the tests is the priority: a held item hides the crew weapon, and both hide the
// binoculars.
HandHeld handHeldShown(bool hasHeldItem, int32_t state, bool teamHasCrewWeaponModel, bool usingBinoculars) {
    if (hasHeldItem) return HandHeld::Item;
    if ((state == 46 || state == 95) && teamHasCrewWeaponModel) return HandHeld::CrewWeapon;
    if (usingBinoculars) return HandHeld::Binoculars;
    return HandHeld::Nothing;
}

// Returns 0 to 5, or 6 when the soldier is beyond the last limit, which draw reads as no figure at
// all. At 100 in the normal pass the limits 14, 30 and 60 are passed and 120 is not, giving level
// 3.
uint32_t soldierMeshLevel(float distance, bool alternatePass, uint32_t displayOption) {
    const float* table = alternatePass ? kFigureDetailAlternate : kFigureDetailNormal;
    for (uint32_t i = 0; i < 6; ++i) {
        float limit = table[i];
        // The display option moves just the last normal limit: at 700 a soldier is at level 5 by
        // default and at 6 with option 2.
        if (!alternatePass && i == 5) limit = displayOption == 2 ? 600.0f : 1200.0f;
        if (distance < limit) return i;
    }
    return 6;
}

SoldierAnimationDetail soldierAnimationDetail(float distance, float fps, bool clockRunning) {
    SoldierAnimationDetail d;
    if (!clockRunning) return d;
    uint32_t k = 0;
    while (k < 7 && distance >= kAnimationDetail[k]) ++k;
    // Each threshold reached takes one off 7, down to a floor of 3. At 40 three are reached,
    // giving 4; from 70 on the result stays 3.
    d.skeletonDetail = uint32_t(std::max(7 - int32_t(k), 3));
    if (distance <= 100.0f) {
        d.pacing = 1;
    } else {
        // The interval shrinks with the frame rate, so the pause between updates stays about the
        // same in time. At distance 200 and 60 frames per second x is 1580 and the pacing 26. The
        // slope meets the cap of 3900 exactly at 600, and a zero frame rate falls back to 1.
        const float x = distance < 600.0f ? distance * 5.8f + 420.0f : 3900.0f;
        d.pacing = fps > 0.0f ? std::max(1u, uint32_t(x / fps)) : 1u;
    }
    return d;
}

// The model is loaded later by dressFigure; until then, or when the resources lack it, draw passes
// the attachment over.
FigureAttachment::FigureAttachment(uint32_t row) : equipmentRow(row) {}
FigureAttachment::~FigureAttachment() = default;

void Soldier::assembleFigure() {
    visibilityCacheTime = -1;
    leadOffset = Vec3();
    recoilDrift = Vec3();
    clipBlend = 0.0f;
    lastAnimationPost = 0;
    gunnerMoveTime = 0;
    dressFigure();
}

// Textures and models are picked between the push and the pop of the soldier's variant tags. The
// two must stay paired, so a return added in between would leave his tags in force for whatever is
// loaded next.
void Soldier::dressFigure() {
    SoldierWorld& world = soldierWorld();
    const SoldierFigureTables& tables = soldierFigureTables();
    const UniformRow& uniform = tables.uniform(uniformRow);
    const FigureVariantRow& variant = tables.figureVariant(uniform.figureVariant);
    ResourceManager* resources = ResourceManager::current();
    if (resources) resources->pushVariantLevelWith(variantTags);
    if (const SkinnedMeshNode* node = mesh.current()) {
        // The skin name is joined from the nation's name, an optional suffix and a fixed ending:
        // "a" with suffix "b" becomes "a-b-soldier-skin".
        std::string skin = world.nation(tag.force).skinName;
        if (!variant.skinSuffix.empty()) skin += "-" + variant.skinSuffix;
        skin += "-soldier-skin";
        // One seed serves all material groups and comes from the soldier himself, so dressing him
        // again asks for the same variants.
        const int32_t seed = int32_t(appearanceSeed) + 1;
        // The index is lowered inside the condition, which lets an unsigned counter run down to 0
        // and skips a mesh without groups.
        for (uint32_t g = uint32_t(node->materialGroups.size()); g-- > 0;) {
            const std::string& placeholder = node->materialGroups[g].textureName;
            const std::string& texture = placeholder == "placeholder skin"      ? skin
                                         : placeholder == "placeholder boots"   ? uniform.bootsTexture
                                         : placeholder == "placeholder headset" ? uniform.headsetTexture
                                                                                : uniform.uniformTexture;
            if (!texture.empty()) mesh.pickGroupVariant(g, 1, seed, texture.c_str());
        }
    }
    for (auto& a : attachments) {
        const EquipmentRow& item = tables.equipmentRow(a->equipmentRow);
        // Node number 0 or one outside the table means the item hangs at a node named like its
        // model.
        a->nodeName = item.attachmentNode != 0 && item.attachmentNode < kAttachmentNodeCount
                          ? attachmentNodeNames[item.attachmentNode]
                          : item.model;
        if (item.model.empty() || !resources || !resources->hasModel(item.model)) continue;
        a->model = loadDrawnModel(item.model);
        if (a->nodeName == "headgear" && !uniform.helmetTexture.empty()) a->model->setTexture(0, uniform.helmetTexture);
        if (a->nodeName == "chinstrap" && !uniform.chinstrapTexture.empty())
            a->model->setTexture(0, uniform.chinstrapTexture);
    }
    if (resources) resources->popVariantLevel();
}

void Soldier::draw(float alpha) {
    // In a replay he is drawn where its playback has carried him.
    const ShownPose shown(*this);
    SoldierWorld& world = soldierWorld();
    const bool picking = world.isPickingPass();
    if (picking && !isVisibleToPlayer()) return;
    const float d = world.cameraDistance(WorldObject::position);
    const uint32_t level = soldierMeshLevel(d, false, world.displayOption());
    // Level 6 means too far to draw, yet a picking pass still draws the figure; the level is then
    // clamped to 5, the coarsest one.
    const bool drawFigure = level < 6 || picking;
    if (drawFigure) {
        mesh.setLodClamped(int32_t(std::min(level, 5u)));
        SoldierAnimationDetail detail;
        // The first figure drawn after a load, and any drawn while the clock stands, uses the
        // default detail. The flag is used up here, so it outlasts frames in which the soldier is
        // too far away to be drawn.
        if (loadedFromSave || !world.gameClockRunning()) loadedFromSave = 0;
        else detail = soldierAnimationDetail(d, world.frameRate(), true);
        skeletonDetail = detail.skeletonDetail;
        animationPacing = detail.pacing;
        const bool seen = picking || !outsidePassView(WorldObject::position);
        if (!seen) {
            // Not skinned nor drawn; the figure's animation still moves on as
            // when drawn, so nothing the battle reads of it depends on where
            // the camera looks.
            mesh.animateUndrawn();
        } else {
            applyDisplayPose();
            mesh.draw(WorldObject::position, alpha);
            // The weapon in hand, unless it is set up or mounted, or put away for a seat.
            if (primaryWeapon && !world.weaponDeployed(primaryWeapon) && !world.weaponVehicleMounted(primaryWeapon) &&
                state != 46 && state != 95 && !(state == 52 && world.weaponIsPistol(primaryWeapon))) {
                // Held, slung and crew weapons each have their own slot; sharing one would reload
                // models whenever two different weapons are drawn in the same frame.
                if (MeshInstance* m = weaponModelFor(heldWeaponModel, heldWeaponModelName, world.weaponModelName(primaryWeapon)))
                    drawModelAtNode(mesh, *m, "weapon", alpha);
            }
            // The level comes from the mesh itself, and a negative index is raised to 0 first,
            // since as an unsigned number it would be huge and hide the weapon.
            if (slungWeaponShown(slungWeaponFacts(uint32_t(std::max(0, mesh.lodIndex()))))) {
                if (MeshInstance* m = weaponModelFor(slungWeaponModel, slungWeaponModelName, world.weaponModelName(secondaryWeapon))) {
                    const Matrix4x3 pose = slungWeaponPose();
                    drawModelAtNode(mesh, *m, "storage-back", alpha, &pose);
                }
            }
            for (const auto& a : attachments)
                if (a->model) drawModelAtNode(mesh, *a->model, a->nodeName, alpha);
            // Only a soldier at a crew post with empty hands can show his team's
            // crew weapon: the team's weapons are searched for its model only then.
            const bool atCrewPost = heldItem == nullptr && (state == 46 || state == 95);
            const std::string crewModel =
                atCrewPost && team ? world.teamCrewWeaponModelName(*team) : std::string();
            const bool usingBinoculars = animation.category == kAnimAction && animation.words[0] == 18;
            switch (handHeldShown(heldItem != nullptr, state, !crewModel.empty(), usingBinoculars)) {
                case HandHeld::CrewWeapon:
                    if (MeshInstance* m = weaponModelFor(crewWeaponModel, crewWeaponModelName, crewModel))
                        drawModelAtNode(mesh, *m, "weapon", alpha);
                    break;
                case HandHeld::Binoculars:
                    if (!binocularsModel) binocularsModel = loadDrawnModel(kBinocularsModel);
                    drawModelAtNode(mesh, *binocularsModel, "binoculars", alpha);
                    break;
                case HandHeld::Item:  // the grenade draws itself in the weapons floor's pass
                case HandHeld::Nothing: break;
            }
        }
    }
    if (!picking) {
        // Set in each pass but picking, even when the figure was too far away or out of view. The
        // ground marker likewise does not depend on the figure, but a rider gets none.
        wasDrawn = 1;
        Unit* u = unit();
        if (u && !carrier && world.unitMarked(u)) world.placeGroundMarker(*this);
    }
    // Reached on the undrawn path too, where applyDisplayPose was not called.
    if (drawFigure) restoreDisplayPose();
}

SlungWeaponFacts Soldier::slungWeaponFacts(uint32_t meshLevel) const {
    const SoldierWorld& world = soldierWorld();
    SlungWeaponFacts f;
    f.exists = secondaryWeapon != nullptr;
    if (!f.exists) return f;
    f.alternatePass = world.isAlternatePass();
    f.meshLevel = meshLevel;
    // A mesh without levels counts as having one, which puts it under the single-level exemption
    // in slungWeaponShown.
    f.meshLevelCount = uint32_t(std::max<size_t>(1, mesh.lods.size()));
    f.deployedOrMounted = world.weaponDeployed(secondaryWeapon) || world.weaponVehicleMounted(secondaryWeapon);
    // The slung weapon itself is among those tested; vehicle-mounted ones do not count.
    for (const Weapon* w : {primaryWeapon, secondaryWeapon, thirdWeapon})
        if (w && !world.weaponVehicleMounted(w) && world.weaponFireKind(w) == 0 && world.weaponVariant(w) != 0)
            f.handsHoldVariantSmallArm = true;
    f.state = state;
    if (carrier) {
        f.riding = true;
        Vehicle* v = world.vehicleOfCarrier(carrier);
        // If the carrier yields no vehicle this stays false, and slungWeaponShown then hides the
        // weapon.
        f.stationShelters = v && world.vehicleStationShelters(v, *this, true);
        Unit* squadOrTeam = unit();
        f.vehicleIsHisSquads = v && squadOrTeam && world.vehicleBelongsTo(v, *squadOrTeam);
        f.dismounting = team && world.teamDismounting(*team);
    }
    return f;
}

void Soldier::onPicked() {
    if (team) team->onClicked();
}

// Tells the weapon's drawing whose figure holds it and how. The mesh pointer is lent, not owned,
// and the cast lets a const soldier hand it out.
Soldier::WeaponHold Soldier::weaponHoldInfo() const {
    const SoldierWorld& world = soldierWorld();
    WeaponHold h;
    const SoldierStateRow& row = soldierStateRow(state);
    h.holdMode = row.holdMode;
    h.blend = clipBlend;
    h.mesh = const_cast<SkinnedMeshInstance*>(&mesh);
    h.point = WorldObject::position;
    if (h.holdMode != 3) {
        // During a posture transition the state to come decides as well, so a weapon about to be
        // used already counts as in use.
        h.inUse = row.has(kStateWeaponInUse) || queuedOrderIsSpecial() ||
                  (state == kStatePostureTransition && soldierStateRow(int32_t(pendingState)).has(kStateWeaponInUse));
        return h;
    }
    h.inUse = true;
    // In hold mode 3 the ammunition bearer's mesh, mode and use replace the soldier's own, while
    // point and blend remain his. Without a bearer his own mesh stays, marked in use.
    const Soldier* serving = ammunitionBearer();
    if (serving) {
        const SoldierStateRow& s = soldierStateRow(serving->state);
        h.mesh = const_cast<SkinnedMeshInstance*>(&serving->mesh);
        h.holdMode = s.holdMode;
        h.inUse = s.has(kStateWeaponInUse) || serving->queuedOrderIsSpecial();
    }
    (void)world;
    return h;
}

// Aims at the stored aimPoint, which must therefore be set before the call. kKeepPosture stands
// for the current posture, and a soldier without a primary weapon aims as with one not set up.
void Soldier::requestAimAnimation(uint32_t mode, uint32_t flag, uint32_t blendMs, uint32_t p) {
    const SoldierWorld& world = soldierWorld();
    const uint32_t usePosture = p == kKeepPosture ? posture : p;
    animation = AnimationRequest::aim(aimPoint, primaryWeapon && world.weaponDeployed(primaryWeapon), mode, flag,
                                      usePosture, blendMs);
    applyAnimationRequest(false, false, false);
}

void Soldier::requestSeatTurn(uint32_t value, uint32_t p, float angle) {
    animation = AnimationRequest::turn(kAnimBlendTurn, p == kKeepPosture ? posture : p, angle);
    // Written after the request is built and before it is applied, since applying acts on the
    // stored animation.
    animation.words[0] = value;
    applyAnimationRequest(false, false, false);
}

void Soldier::requestMoveAnimation(uint32_t kind, const Vec3& point, float angle, float blend) {
    animation = AnimationRequest::moveTo(kind, point, angle, blend);
    applyAnimationRequest(false, false, false);
}
