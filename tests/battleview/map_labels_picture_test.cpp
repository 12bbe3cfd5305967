// The village's place names in the battle's own frame: the map's labels, lifted
// over the forge's roof and the bridge's deck, are written into the 3D view by
// the battle view's label drawing in the game's first font. The frame is
// compared with one drawn without the labels and written to the test output
// for a look.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../journal/journal_test_support.h"
#include "battle/battle.h"
#include "battle/start/map_label_lift.h"
#include "battleview/map_label_drawing.h"
#include "engine/images/font.h"
#include "engine/images/image.h"
#include "structures/bridge.h"
#include "structures/building.h"
#include "support/gl_test_context.h"
#include "support/village_scene.h"
#include "ui/widget.h"
#include "units/id_registry.h"

namespace {

using villagescene::BattlePassView;
using villagescene::VillageScene;

Font* labelFont = nullptr;

class MapLabelsPicture : public journaltest::EnvironmentFixture {
protected:
    void TearDown() override {
        setMapLabelPainter(nullptr);
        uiHooks.font = savedFont;
        if (labelFont) labelFont->release();
        delete labelFont;
        labelFont = nullptr;
        view.reset();
        scene.reset();
        clearAllIdRegistries();
    }
    std::vector<uint32_t> frame() { return villagescene::drawBattleCameraFrame(*scene->battle, *view); }
    const MapLabel* label(const std::string& text) const {
        for (const auto& l : scene->battle->map->labels)
            if (l->text == text) return l.get();
        return nullptr;
    }
    Font* (*savedFont)(int) = uiHooks.font;
    std::unique_ptr<VillageScene> scene;
    std::unique_ptr<BattlePassView> view;
};

TEST_F(MapLabelsPicture, TheVillagesPlaceNamesStandOverItsHousesBridgeAndFields) {
    REQUIRE_GL_CONTEXT();
    villagescene::InstalledSceneHost guard;
    gltest::beginSceneFrame(villagescene::kWidth, villagescene::kHeight);
    scene = VillageScene::make();
    if (!scene) GTEST_SKIP() << "the default data has no village scenario";
    Battle& b = *scene->battle;
    BattleMap& map = *b.map;
    ASSERT_GE(map.labels.size(), 6u) << "the village map names its places";

    // Made on the ground, then lifted as the battle's start lifts them.
    const MapLabel* forge = label("The Old Forge");
    const MapLabel* bridge = label("Hollin Bridge");
    const MapLabel* cross = label("Hollin Cross");
    ASSERT_TRUE(forge && bridge && cross);
    const float forgeGround = forge->position.z;
    EXPECT_FLOAT_EQ(forgeGround, map.groundHeightAt(forge->position.x, forge->position.y) + 4.0f);
    liftBattleMapLabels(b);
    EXPECT_GT(forge->position.z, forgeGround + 2.0f) << "the forge's label stands over its roof";
    float highestRoof = -1e9f;
    for (const Building* h : b.standingBuildings)
        if (h->containsPoint(false, forge->position.x, forge->position.y))
            highestRoof = std::max(highestRoof, h->topHeight(true, true));
    EXPECT_FLOAT_EQ(forge->position.z, highestRoof + 4.0f);
    float deck = 0.0f;
    bool onDeck = false;
    for (const Bridge* r : b.bridges) {
        Vec3 p = bridge->position;
        if (r->deckHeightAt(p, true)) {
            deck = p.z;
            onDeck = true;
        }
    }
    ASSERT_TRUE(onDeck) << "the bridge's label is over its deck";
    EXPECT_GE(bridge->position.z, deck + 3.0f);

    // The game's first font, as the application's font table gives it.
    labelFont = new Font();
    labelFont->load("font monaco 12", nullptr);
    ASSERT_GT(labelFont->cellHeight, 0) << "the data has the label font";
    uiHooks.font = [](int slot) -> Font* { return slot == kMapLabelFontSlot ? labelFont : nullptr; };

    view = std::make_unique<BattlePassView>(villagescene::kWidth, villagescene::kHeight, b);
    // The battle's camera 200 m south-west of the crossroads and 90 m up,
    // looking over the bridge to the village.
    PerspectiveCamera& camera = b.view.mainCamera;
    const Vec3 target(cross->position.x + 10.0f, cross->position.y - 60.0f, cross->position.z - 4.0f);
    camera.position = target + Vec3(-110.0f, -190.0f, 90.0f);
    camera.nearDistance = 0.5f;
    camera.farDistance = 6000.0f;
    camera.setFovY(45.0f);
    camera.lookAt(target);
    camera.frustumValid = 0;
    b.view.current = &camera;

    // The first frame settles the ground's levels of detail.
    setMapLabelPainter(nullptr);
    frame();
    const std::vector<uint32_t> bare = frame();
    installMapLabelDrawing();
    const std::vector<uint32_t> named = frame();
    EXPECT_EQ(cross->wasDrawn, 1);
    EXPECT_EQ(forge->wasDrawn, 1);
    EXPECT_EQ(bridge->wasDrawn, 1);

    // The text is all that changed, and it lies where the labels project.
    int changed = 0;
    for (size_t i = 0; i < named.size(); ++i) changed += (bare[i] & 0xFFFFFF) != (named[i] & 0xFFFFFF);
    EXPECT_GT(changed, 300) << "the names are written";
    EXPECT_LT(changed, 40000) << "only the names are written";
    for (const MapLabel* l : {cross, forge, bridge}) {
        int px = 0, py = 0;
        float depth = 0.0f;
        camera.applyProjection(true);
        projectToScreen(false, px, py, depth, l->position.x, l->position.y, l->position.z);
        int near = 0;
        for (int y = std::max(py - 12, 0); y < std::min(py + 12, villagescene::kHeight); ++y)
            for (int x = std::max(px - 60, 0); x < std::min(px + 60, villagescene::kWidth); ++x) {
                const size_t i = size_t(y) * villagescene::kWidth + size_t(x);
                near += (bare[i] & 0xFFFFFF) != (named[i] & 0xFFFFFF);
            }
        EXPECT_GT(near, 20) << l->text << " is written at its point (" << px << ", " << py << ")";
    }

    const std::filesystem::path out = std::filesystem::path(BROV_BINARY_DIR) / "test-output" / "battleview";
    std::filesystem::create_directories(out);
    std::vector<uint32_t> pixels = named;
    for (uint32_t& p : pixels) p |= 0xFF000000u;
    EXPECT_TRUE(writeBmpFile((out / "village_place_names.bmp").string(), villagescene::kWidth,
                             villagescene::kHeight, pixels.data(), false));

}

}  // namespace
