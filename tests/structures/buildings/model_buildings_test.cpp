// Catalogue houses drawn from their own models: the names the orientation
// gives their walls, every catalogue model's nodes and far form, the model
// turned onto the footprint at each rotation, what the draw plan keeps of it
// near and far and in the shadow pass, and the data's models and pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "map/build/map_records.h"
#include "structures/building.h"
#include "structures/buildings/building_draw_plan.h"
#include "structures/buildings/building_mesh.h"
#include "structures/buildings/model_buildings.h"
#include "structures/default_data.h"

namespace {

// Builds the house by way of a placed building and its map record, so the rotation and the damage
// state pass through the same conversion as a record's would. The state is therefore known before
// the house is constructed.
std::unique_ptr<Building> catalogueHouse(int32_t id, int32_t rotation, uint32_t state = 0) {
    PlacedBuilding placed(10, 10, rotation, id);
    placed.damageState = int32_t(state);
    BuildingMapRecord record;
    placed.toMapRecord(record, 0, 0, 0);
    return std::make_unique<Building>(record, 0);
}

// A run counts vertices, three to a triangle. A side of -2 takes the runs of any side.
size_t trianglesOf(const BuildingMesh& mesh, MeshPiece piece, int32_t side = -2) {
    size_t n = 0;
    for (const BuildingMeshRun& r : mesh.runs)
        if (r.piece == piece && (side == -2 || r.side == side)) n += r.count / 3;
    return n;
}

}  // namespace

TEST(ModelBuildings, NamesFollowTheModelAndTheOrientation) {
    struct Case {
        uint32_t orientation, side;
        int32_t storey;
        const char* name;
    };
    // Orientations work in pairs, so 7 names walls as 6 does and 1 as 0. In the order front,
    // right, rear, left, orientation 6 starts side 0 at the front, 4 at the right, 2 at the rear
    // and 0 at the left. The sides go on from there and wrap: at orientation 0, side 1 is the
    // front again.
    const Case cases[] = {
        {6, 0, 0, "wall-front-level 0"}, {6, 1, 0, "wall-right-level 0"}, {6, 3, 2, "wall-left-level 2"},
        {0, 0, 1, "wall-left-level 1"},  {0, 1, 0, "wall-front-level 0"}, {2, 0, 0, "wall-rear-level 0"},
        {4, 0, 0, "wall-right-level 0"}, {7, 0, 0, "wall-front-level 0"}, {1, 1, 0, "wall-front-level 0"},
    };
    for (const Case& c : cases) EXPECT_EQ(modelWallNodeName(c.orientation, c.side, c.storey), c.name);
    EXPECT_EQ(buildingModelName(12), "building012");
    EXPECT_EQ(buildingFarModelName(203), "building203-lod-1");
    // The variant is added in two digits when a model number follows "building" directly, also
    // with a part such as "-roof" behind it. "floor" and "buildingA12" have no such number and
    // keep their names whatever the variant.
    EXPECT_EQ(modelTextureName("building012", 3), "building012 (03)");
    EXPECT_EQ(modelTextureName("building012-roof", 1), "building012-roof (01)");
    EXPECT_EQ(modelTextureName("floor", 1), "floor");
    EXPECT_EQ(modelTextureName("buildingA12", 1), "buildingA12");
    // A model with a base wears its base's pictures.
    EXPECT_EQ(buildingWallTexture(6), "building000");
    EXPECT_EQ(buildingWallTexture(7), "building007");
    // One model for each of the 36 rows of the model index.
    EXPECT_EQ(catalogueModelIds().size(), 36u);
}

TEST(ModelBuildings, EveryCatalogueModelHasItsWallsLevelsRoofAndFarForm) {
    std::set<BuildingModelKind> kinds;
    for (int32_t id : catalogueModelIds()) {
        SCOPED_TRACE(buildingModelName(id));
        // The second argument chooses the far form. Both are made in code here, so this test needs
        // no data set.
        const BuildingModel model = makeBuildingModel(id, false), far = makeBuildingModel(id, true);
        const BuildingCatalogueRow& row = buildingCatalogueRow(buildingCatalogueRowOf(id));
        for (int32_t s = 0; s < int32_t(row.levelCount); ++s) {
            EXPECT_NE(model.find(modelLevelNodeName(s)), nullptr);
            for (uint32_t k = 0; k < 4; ++k) {
                const std::string wall = std::string("wall-") + modelSideName(k) + "-level " + std::to_string(s);
                // Has to stop the test when the wall is absent, because the next line reads
                // through the pointer.
                ASSERT_NE(model.find(wall), nullptr) << wall;
                EXPECT_FALSE(model.find(wall)->triangles.empty());
                // The inner face and the damaged form hang under their wall as child nodes. The
                // names repeat from wall to wall, so they are looked for among one wall's children
                // and not in the whole model.
                std::set<std::string> children;
                for (const BuildingModelNode* c : model.childrenOf(wall)) children.insert(c->name);
                EXPECT_TRUE(children.count("wall-interior") && children.count("damaged-wall")) << wall;
            }
        }
        // Levels count from 0, so a model of three levels ends at level 2 and must have no level
        // 3.
        EXPECT_EQ(model.find(modelLevelNodeName(int32_t(row.levelCount))), nullptr) << "no level beyond the storeys";
        std::set<std::string> roof;
        for (const BuildingModelNode* c : model.childrenOf("roof")) roof.insert(c->name);
        EXPECT_TRUE(roof.count("damaged-roof") && roof.count("roof-interior"));
        const BuildingModelKind kind = buildingModelKindOf(id);
        // Gathers the kinds met over the whole catalogue; the count after the loop then shows that
        // no kind is left without a model.
        kinds.insert(kind);
        // Checks both directions: a church has a tower under its roof, and a model of another kind
        // has none.
        EXPECT_EQ(roof.count("tower") != 0, kind == BuildingModelKind::Church);
        // The far form is a fraction of the model.
        EXPECT_GT(far.triangleCount(), 10u);
        // The far form must have less than a third of the full model's triangles, and more than 10
        // so that it is not empty or a bare box side.
        EXPECT_LT(far.triangleCount() * 3, model.triangleCount());
    }
    EXPECT_EQ(kinds.size(), size_t(BuildingModelKind::Count)) << "barns, churches, sheds, farmhouses and workshops";
}

// Each wall node of the model ends up on its own side of the footprint at
// every rotation the map can place the house in.
TEST(ModelBuildings, TheModelIsTurnedOntoItsFootprintAtEveryRotation) {
    for (int32_t id : {1, 2, 100, 203}) {
        for (int32_t rotation = 0; rotation < 4; ++rotation) {
            SCOPED_TRACE(buildingModelName(id) + " rotation " + std::to_string(rotation));
            const auto b = catalogueHouse(id, rotation);
            ASSERT_TRUE(b->isModelBuilding());
            // The reference is to the house's own mesh, so the house has to stay alive through the
            // checks below.
            const BuildingMesh& mesh = b->mesh();
            EXPECT_EQ(trianglesOf(mesh, MeshPiece::Shell), 0u) << "a model building has no facade shells";
            EXPECT_GT(trianglesOf(mesh, MeshPiece::Far), 0u);
            EXPECT_GT(trianglesOf(mesh, MeshPiece::Roof), 0u);
            EXPECT_GT(trianglesOf(mesh, MeshPiece::Floor), 0u);
            EXPECT_GT(trianglesOf(mesh, MeshPiece::Silhouette), 0u);
            for (int32_t side = 0; side < 4; ++side) {
                EXPECT_GT(trianglesOf(mesh, MeshPiece::WallFace, side), 0u) << side;
                // The greatest distance of a wall vertex from the plane of its side, in front or
                // behind. Up to 0.6 m leaves room for the wall's relief; a model turned the wrong
                // way would put its walls metres away.
                float worst = 0.0f;
                for (const BuildingMeshRun& r : mesh.runs) {
                    if (r.piece != MeshPiece::WallFace || r.side != side) continue;
                    for (uint32_t i = r.first; i < r.first + r.count; ++i) {
                        const BuildingVertex& v = mesh.triangles[i];
                        worst = std::max(worst, std::fabs(b->wallPlanes[size_t(side)].signedDistance(Vec3(v.x, v.y, v.z))));
                    }
                }
                EXPECT_LT(worst, 0.6f) << "side " << side << ": its wall lies in its plane";
            }
        }
    }
}

TEST(ModelBuildings, TheDamageStatesShowTheBrokenRoofTheStubsAndTheRubble) {
    const auto intact = catalogueHouse(1, 0);  // three storeys
    // The checks below rest on three storeys: with fewer, the fallen house could not show that the
    // upper ones are gone.
    ASSERT_EQ(intact->storeyCountValue, 3);
    // The slopes' height summed over their corners: a broken roof's end short of the ridge.
    auto roofHeight = [](const BuildingMesh& mesh) {
        float sum = 0.0f;
        for (const BuildingMeshRun& r : mesh.runs)
            if (r.piece == MeshPiece::Roof)
                for (uint32_t i = r.first; i < r.first + r.count; ++i) sum += mesh.triangles[i].z;
        return sum;
    };
    const auto roofHit = catalogueHouse(1, 0, 1);
    EXPECT_GT(trianglesOf(roofHit->mesh(), MeshPiece::Roof), 0u);
    EXPECT_LT(roofHeight(roofHit->mesh()), roofHeight(intact->mesh()) - 1.0f) << "the broken roof";
    auto fallen = catalogueHouse(1, 0);
    // Here the state is set on the finished house, before its mesh is first asked for, whereas the
    // house with the broken roof got its state from the record.
    fallen->state = 3;
    const BuildingMesh& m = fallen->mesh();
    EXPECT_EQ(trianglesOf(m, MeshPiece::Roof), 0u);
    EXPECT_GT(trianglesOf(m, MeshPiece::Ruin), 0u) << "the fallen storey's stubs and open floor";
    // Storeys count from 0, so a wall run that still stands must be of storey 0.
    for (const BuildingMeshRun& r : m.runs)
        if (r.piece == MeshPiece::WallFace) EXPECT_LT(r.storey, 1) << "only the ground storey stands";
    BuildingDamageEvents quiet;
    auto breached = catalogueHouse(1, 0);
    // The number is copied out before the wall is blown out, as the mesh asked for afterwards is
    // that of the changed house. The bound of before + 1 lets the count fall or stay the same, but
    // not grow.
    const size_t before = trianglesOf(breached->mesh(), MeshPiece::Window, 0);
    breached->blowOutWall(0, 0, false, quiet);
    EXPECT_LT(trianglesOf(breached->mesh(), MeshPiece::Window, 0), before + 1);
    const auto rubble = catalogueHouse(1, 0, 4);
    // State 4 is rubble from the start: ruin pieces take the place of the walls, with no wall face
    // left.
    EXPECT_GT(trianglesOf(rubble->mesh(), MeshPiece::Ruin), 0u);
    EXPECT_EQ(trianglesOf(rubble->mesh(), MeshPiece::WallFace), 0u);
}

TEST(ModelBuildings, ThePlanDrawsTheFarFormAloneFromAfarAndTheWallsWholeNear) {
    const auto b = catalogueHouse(3, 0);
    // Moves the camera straight out along x from the house's position, so the number given is the
    // distance itself.
    auto viewAt = [&](float metres, BuildingPass pass) {
        BuildingView v;
        v.cameraKnown = true;
        v.eye = b->position + Vec3(metres, 0.0f, 0.0f);
        v.pass = pass;
        return v;
    };
    // True as soon as the plan keeps one run of the piece. A false therefore means that none of
    // its runs is drawn.
    auto kept = [&](const BuildingDrawPlan& plan, MeshPiece piece) {
        for (const BuildingMeshRun& r : b->mesh().runs)
            if (r.piece == piece && planKeepsRun(plan, r)) return true;
        return false;
    };
    // At 400 m the far form replaces the house: if roof or walls were kept as well, two shapes
    // would be drawn in the same place.
    const BuildingDrawPlan far = planBuildingDraw(*b, viewAt(400.0f, BuildingPass::Main));
    EXPECT_TRUE(far.distant);
    EXPECT_TRUE(kept(far, MeshPiece::Far));
    EXPECT_FALSE(kept(far, MeshPiece::Roof)) << "the far form has its own roof";
    EXPECT_FALSE(kept(far, MeshPiece::WallFace));
    // Beyond 90 m a model building's walls stay its model's (no facade shells).
    const BuildingDrawPlan mid = planBuildingDraw(*b, viewAt(150.0f, BuildingPass::Main));
    EXPECT_FALSE(mid.distant);
    EXPECT_EQ(mid.walls, WallMode::Full);
    EXPECT_TRUE(kept(mid, MeshPiece::WallFace));
    EXPECT_FALSE(kept(mid, MeshPiece::Far));
    EXPECT_FALSE(kept(mid, MeshPiece::Silhouette));
    // Silhouette and wall faces are both kept here, unlike a facade house, whose shadow pass
    // leaves out the wall faces and draws its flat shells.
    const BuildingDrawPlan shadow = planBuildingDraw(*b, viewAt(60.0f, BuildingPass::ShadowCaster));
    EXPECT_TRUE(kept(shadow, MeshPiece::Silhouette));
    EXPECT_TRUE(kept(shadow, MeshPiece::WallFace)) << "a model building's walls cast their own shadow";
}

// The data holds every catalogue model, its far form and the pictures its
// nodes wear in every variant; a catalogue house drawn with the data finds
// every picture it asks for.
TEST(ModelBuildingsData, EveryCatalogueModelItsFarFormAndPicturesAreInTheData) {
    const std::unique_ptr<ResourceManager> resources = structurestest::defaultData();
    if (!resources) GTEST_SKIP() << "the default data is not built";
    // Turned on before the first model or picture is asked for, so that failed requests made while
    // the houses build their meshes are noted too. It is turned off again at the end.
    resources->setRecordMissing(true);
    // Gathers the missing names in one text, so a single run reports the whole list instead of
    // stopping at the first.
    std::string missing;
    for (int32_t id : catalogueModelIds()) {
        for (bool far : {false, true}) {
            const std::string name = far ? buildingFarModelName(id) : buildingModelName(id);
            // An empty reference means the data lacks the model. Its name is noted and the loop
            // goes on, since there are no nodes to look at.
            const BuildingModelRef model = dataBuildingModel(name);
            if (!model) {
                missing += " \"" + name + "\"";
                continue;
            }
            EXPECT_TRUE(model->fromData);
            // Asks for each node's picture in each variant. A node whose picture has no variants,
            // such as the floor, gives the same name each time.
            for (const BuildingModelNode& n : model->nodes)
                for (int32_t v = 1; v <= kBuildingModelVariants; ++v)
                    if (!resources->hasBitmap(modelTextureName(n.texture, v)))
                        missing += " \"" + modelTextureName(n.texture, v) + "\"";
        }
        // The rotation follows from the number, so the catalogue is spread over the four
        // rotations: model 100 gets 0 and model 203 gets 3. This checks the names the finished
        // mesh uses, after the wall and variant choice, beside those of the model's nodes.
        const auto b = catalogueHouse(id, id % 4);
        for (const BuildingMeshRun& r : b->mesh().runs)
            if (!r.texture.empty() && !resources->hasBitmap(r.texture)) missing += " \"" + r.texture + "\"";
    }
    EXPECT_TRUE(missing.empty()) << "missing from the data:" << missing;
    std::string names;
    for (const auto& n : resources->missingNames()) names += " \"" + n + "\"";
    EXPECT_TRUE(resources->missingNames().empty()) << "missing data files:" << names;
    resources->setRecordMissing(false);
    // The catalogue lists each model's variants from the data's pictures; a
    // model with a base reuses its base's.
    const ModelTextureTable table = buildModelTextureTable(
        4, [&](const std::string& p, std::vector<std::string>& out) { resources->listModels(p, out); },
        [&](const std::string& p, std::vector<std::string>& out) { resources->listBitmaps(p, out); });
    // One model or more from each of the four hundreds. Model 6 has model 0 as its base, so its
    // list has to match that of model 0.
    for (int32_t id : {0, 6, 100, 203, 303}) {
        const ModelTextureVariants* entry = findModelTextureVariants(table, id);
        ASSERT_NE(entry, nullptr) << id;
        EXPECT_EQ(entry->variants, (std::vector<int32_t>{1, 2})) << id;
    }
}
