// A deployed machine gun, a mortar and an anti-tank gun, each posed by its
// world part (the gun traversed and elevated) with its crew beside it,
// written to the test output for a look.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/engine_test_clock.h"
#include "engine/models/mesh_renderer.h"
#include "engine/models/model_instance.h"
#include "support/model_scene.h"
#include "units/id_registry.h"
#include "weapons/crew_served/crew_served_weapons.h"

namespace {

class CrewServedPicture : public ModelSceneTest {
protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        clearAllIdRegistries();
        openScene(Vec3(0.5f, -8.0f, 2.2f), Vec3(0.5f, 0.0f, 0.5f), 100.0f);
        clearToSky(0.55f, 0.65f, 0.8f);
    }
    void TearDown() override {
        ModelSceneTest::TearDown();
        clearAllIdRegistries();
    }
    static std::unique_ptr<MeshInstance> loadPieceModel(const std::string& name) {
        auto m = std::make_unique<MeshInstance>();
        m->loadModel(name, true);
        int32_t group = -2;
        m->reskinRecursive(group, 1, 1);
        return m;
    }
    // A crew member standing at a point, facing along a heading.
    void drawCrewman(const Vec3& at, float heading) {
        auto figure = std::make_unique<SkinnedMeshInstance>();
        figure->loadSkinned("soldier", nullptr);
        ASSERT_NE(figure->current(), nullptr);
        for (uint32_t g = 0; g < figure->current()->materialGroups.size(); ++g)
            figure->pickGroupVariant(g, 1, 1, nullptr);
        Matrix4x3 t;
        t.setRotationTranslation(Quaternion::fromEulerAngles(0.0f, 0.0f, heading), at);
        figure->applyTransform(t);
        figure->draw(at, 1.0f);
        crew.push_back(std::move(figure));
    }
    enginetest::TestClock clock;
    std::vector<std::unique_ptr<SkinnedMeshInstance>> crew;
};

}  // namespace

TEST_F(CrewServedPicture, PiecesStandPosedWithTheirCrews) {
    EquipmentOwnerTag tag;
    tag.nation = 1;
    struct Piece {
        std::unique_ptr<Weapon> weapon;
        const char* model;
        Vec3 at;
        float heading, traverse, elevation;
    };
    std::vector<Piece> pieces;
    pieces.push_back({createWeapon(20, tag, 2, nullptr), "m1919a4", Vec3(-3.0f, 0.0f, 0.0f), 0.5f, 0.3f, 0.1f});
    pieces.push_back({createMortar(1, tag, nullptr), "m2 mortar", Vec3(0.5f, 0.0f, 0.0f), 0.2f, 0.0f, 0.0f});
    pieces.push_back({createWeapon(30, tag, 2, nullptr), "57mmmk1", Vec3(4.0f, 1.5f, 0.0f), 0.6f, -0.2f, 0.15f});
    for (Piece& p : pieces) {
        DeployedWeapon* part = p.weapon->worldPart();
        ASSERT_NE(part, nullptr) << p.model;
        p.weapon->model = loadPieceModel(p.model);
        ASSERT_NE(static_cast<MeshInstance*>(p.weapon->model.get())->current(), nullptr) << p.model;
        p.weapon->deploy();
        part->place() = p.at;
        part->orientation = Quaternion::fromEulerAngles(0.0f, 0.0f, p.heading);
        part->traverse = p.traverse;
        if (p.elevation != 0.0f) part->elevation = p.elevation;
        part->poseModel();
        p.weapon->model->draw(p.at, 1.0f);
        // The gunner kneels behind the piece, the loader beside him.
        const Vec3 behind = Vec3(-1.1f, 0.0f, 0.0f).rotatedBy(part->orientation);
        const Vec3 beside = Vec3(-0.6f, 0.9f, 0.0f).rotatedBy(part->orientation);
        drawCrewman(p.at + behind, p.heading);
        drawCrewman(p.at + beside, p.heading);
    }
    flushBatchedNodes();
    writePicture("weapons", "crew_served_pieces");
    // The anti-tank gun's shield stands at its position, above the ground.
    EXPECT_NE(colourAt(Vec3(4.0f, 1.5f, 0.9f)), colourAt(Vec3(0.5f, 0.0f, 3.0f)));
}
