#include "structures/buildings/building_draw_plan.h"

#include <algorithm>
#include <cmath>

#include "structures/building.h"

namespace {

BuildingView currentView;

// Storeys still standing: all, one less when the top has fallen, two less
// when two have.
int32_t standingStoreys(const Building& b) {
    if (b.isRubble()) return 0;
    const int32_t lost = b.state == 2 ? 1 : b.state == 3 ? 2 : 0;
    return std::clamp(b.storeyCountValue - lost, 0, int32_t(b.storeys.size()));
}

bool hasBlownWall(const Building& b) {
    for (const Building::Storey& st : b.storeys)
        if (st.hasBlownWall) return true;
    return false;
}

// Hit hard enough that its rooms show through breaches and a broken roof.
bool lookDamaged(const Building& b) {
    return b.state > 0 || b.damageTotal >= 0.75f * b.strength || hasBlownWall(b);
}

bool isWallPiece(MeshPiece p) {
    switch (p) {
        case MeshPiece::WallFace:
        case MeshPiece::Door:
        case MeshPiece::Window:
        case MeshPiece::WallDetail:
        case MeshPiece::WallInside:
        case MeshPiece::Balcony:
        case MeshPiece::Shell: return true;
        default: return false;
    }
}

}  // namespace

bool buildingUsesDistantModel(const Building& b, float scaledDistance, float unscaledDistance, bool wasDistant) {
    if (b.cutAway || !(unscaledDistance > kDistantNear)) return false;
    const bool intact = b.state == 0 && !(b.damageTotal >= 0.75f * b.strength) && !hasBlownWall(b) &&
                        b.storeyCountValue > 0;
    const float limit = (intact ? kDistantIntact : kDistantDamaged) * (wasDistant ? 0.9f : 1.1f);
    return scaledDistance > limit;
}

BuildingDrawPlan planBuildingDraw(const Building& b, const BuildingView& view) {
    BuildingDrawPlan plan;
    const int32_t standing = standingStoreys(b);
    plan.topStorey = standing - 1;
    const float unscaled = view.cameraKnown ? (view.eye - b.position).length() : 0.0f;
    const float d = unscaled * view.detailScale;
    const bool shadow = view.pass == BuildingPass::ShadowCaster, picking = view.pass == BuildingPass::Picking;
    const bool blended = view.pass == BuildingPass::Transparent;
    const bool outside = !view.cameraKnown || !b.containsPoint(view.eye.x, view.eye.y);

    plan.farModel = b.isModelBuilding();
    plan.silhouette = shadow;
    plan.distant = view.cameraKnown && !picking && !blended &&
                   buildingUsesDistantModel(b, d, unscaled, b.usingDistantModel);
    const bool open = b.cutAway != 0;
    // A model building's walls are its model's nodes, drawn whole at every
    // distance; the blended pass draws the whole house faint.
    if (open || picking || blended || b.isModelBuilding()) plan.walls = WallMode::Full;
    else if (shadow || d > kWallShellBeyond) plan.walls = WallMode::Shell;
    else if (d > kWallFaceBeyond) plan.walls = WallMode::Face;
    plan.details = picking || d <= (shadow ? kShadowDetailWithin : kDetailWithin);
    plan.balconies = d <= kBalconyWithin;
    plan.rooms = open || d <= (lookDamaged(b) ? kDamagedRoomsWithin : kRoomsWithin);
    plan.roofInside = plan.rooms;

    // A house opened for a man of ours inside, seen from outside: his storey
    // (the highest marked) shows its rooms over the walls that face the
    // camera; the storeys over it and the roof are not drawn. Shadows keep
    // the whole house.
    if (open && outside && !shadow && !blended && standing > 0) {
        int32_t viewed = standing - 1;
        for (int32_t k = standing - 1; k >= 0; --k)
            if (b.storeys[size_t(k)].occupied) {
                viewed = k;
                break;
            }
        plan.roof = false;
        plan.topStorey = viewed;
        plan.openStorey = viewed;
        if (view.cameraKnown)
            for (uint8_t k = 0; k < 4; ++k)
                if (b.wallPlanes[k].signedDistance(view.eye) > 0.0f) plan.cutSides |= uint8_t(1u << k);
    }
    // The door leaves of open doors, and the glass of the storeys our men
    // stand on in an opened house (an unseen enemy's storey keeps its glass).
    const bool showMen = b.cutAway != 0 || b.occupied != 0;
    for (int32_t s = 0; s < standing && s < 16; ++s) {
        const Building::Storey& st = b.storeys[size_t(s)];
        for (uint32_t k = 0; k < 4; ++k)
            if (st.walls[k].opened) plan.openDoors |= uint64_t(1) << (uint32_t(s) * 4u + k);
        if (showMen && st.occupied) plan.openWindows |= 1u << uint32_t(s);
    }
    return plan;
}

bool planKeepsRun(const BuildingDrawPlan& plan, const BuildingMeshRun& run) {
    if (run.piece == MeshPiece::Silhouette) return plan.silhouette;
    if (plan.distant && plan.farModel) return run.piece == MeshPiece::Far || run.piece == MeshPiece::Ruin;
    if (plan.distant)
        return run.piece == MeshPiece::Shell || run.piece == MeshPiece::Roof || run.piece == MeshPiece::Ruin;
    if (run.piece == MeshPiece::Far) return false;
    // The stubs of the first fallen storey stand over the top one drawn,
    // unless the house is opened below them.
    const bool stubs = run.piece == MeshPiece::Ruin && run.storey == plan.topStorey + 1 && plan.openStorey < 0;
    if (run.storey > plan.topStorey && !stubs) return false;
    if (run.storey >= 0 && run.storey == plan.openStorey && run.side >= 0 && isWallPiece(run.piece) &&
        ((plan.cutSides >> run.side) & 1u))
        return false;
    const bool standingWalls = plan.walls != WallMode::Shell;
    const uint32_t storey = run.storey >= 0 ? uint32_t(run.storey) : 0u;
    switch (run.piece) {
        case MeshPiece::WallFace: return standingWalls;
        case MeshPiece::Shell: return !standingWalls;
        case MeshPiece::Door: {
            const bool open = run.side >= 0 && storey < 16 &&
                              ((plan.openDoors >> (storey * 4u + uint32_t(run.side))) & 1u) != 0;
            return standingWalls && !open;
        }
        case MeshPiece::Window: return standingWalls && !(storey < 32 && ((plan.openWindows >> storey) & 1u));
        case MeshPiece::WallDetail: return plan.walls == WallMode::Full && plan.details;
        case MeshPiece::WallInside: return plan.walls == WallMode::Full && plan.rooms;
        case MeshPiece::Balcony: return standingWalls && plan.balconies;
        case MeshPiece::Floor: return plan.rooms;
        case MeshPiece::Roof: return plan.roof;
        case MeshPiece::RoofInside: return plan.roof && plan.roofInside;
        case MeshPiece::Ruin: return true;
        case MeshPiece::Far:
        case MeshPiece::Silhouette: return false;
        case MeshPiece::Count: break;
    }
    return false;
}

bool buildingSeenThrough(const Building& b, const BuildingView& view) {
    if (b.isRubble() || !view.cameraKnown) return false;
    const float d = (view.eye - b.position).length() * view.detailScale;
    if (!(d < kSeeThroughWithin)) return false;
    const bool inside = b.containsPoint(view.eye.x, view.eye.y) && view.eye.z < b.topHeight(true, true) &&
                        view.eye.z > b.baseHeight();
    return b.cutAway != 0 || inside;
}

void setBuildingView(const BuildingView& view) { currentView = view; }
const BuildingView& buildingView() { return currentView; }
