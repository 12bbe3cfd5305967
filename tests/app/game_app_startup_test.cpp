// The whole start-up of the game application against the generated default
// data: nothing it asks for may be missing, and the main menu stands as built.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/core_system.h"
#include "app/frame_step.h"
#include "app/game_app.h"
#include "core/io/resource_manager.h"
#include "map/obstacles/linear_obstacle.h"
#include "core/text/text_database.h"
#include "engine/images/font.h"
#include "engine/images/image.h"
#include "support/default_data_names.h"
#include "engine/models/model_instance.h"
#include "map/battle_map.h"
#include "map/clutter/clutter_kinds.h"
#include "map/build/flavor_types.h"
#include "map/terrain/ground_textures.h"
#include "map/obstacles/map_trees.h"
#include "map/terrain/terrain_types.h"
#include "app/view_hooks.h"
#include "ui/image_button.h"
#include "ui/text_widgets.h"

namespace {

class GameAppStartUp : public ::testing::Test {
protected:
    // The swap intervals the start-up set, in order.
    static std::vector<int>& swapIntervals() {
        static std::vector<int> calls;
        return calls;
    }
    void SetUp() override {
        if (!apptest::sharedGlContext()) GTEST_SKIP() << "no OpenGL context";
        if (!std::filesystem::exists(BROV_BINARY_DIR "/Data/harrowmere v100a.brz"))
            GTEST_SKIP() << "the default data is not built (target game_data)";
        savedBase = baseFolder;
        started = true;
        baseFolder = FilePath(BROV_BINARY_DIR, true);
        resetShellState();
        displayWidth = 1024;
        displayHeight = 768;
        new CoreSystem();
        coreSystem->resourceManager.setRecordMissing(true);
        GameApp::recordMissingTexts = true;
        swapIntervals().clear();
        const ViewHooks saved = viewHooks;
        viewHooks.setSwapInterval = [](bool on) { swapIntervals().push_back(on ? 1 : 0); };
        new GameApp();
        viewHooks = saved;
        GameApp::recordMissingTexts = false;
        // Two frames draw the menu (anything loaded while drawing is checked too).
        frameStep();
        frameStep();
    }
    void TearDown() override {
        if (!started) return;  // skipped
        delete appHandler;
        delete coreSystem;
        resetShellState();
        baseFolder = savedBase;
    }
    apptest::TempUserFolder user;
    FilePath savedBase;
    bool started = false;
};

// Loading runs with the swap interval 1; the player's vertical-sync choice (off by
// default) applies once the main menu stands.
TEST_F(GameAppStartUp, SwapIntervalIsOneWhileLoadingThenTheOption) {
    EXPECT_EQ(swapIntervals(), (std::vector<int>{1, gameApp->options.verticalSync ? 1 : 0}));
    EXPECT_FALSE(gameApp->options.verticalSync);
}

TEST_F(GameAppStartUp, NothingTheStartUpAsksForIsMissing) {
    // No name is optional here: the menu, its fonts and cursors, and the text
    // tables must all come from the default data.
    std::string names;
    for (const auto& n : coreSystem->resourceManager.missingNames()) names += "\"" + n + "\" ";
    EXPECT_TRUE(coreSystem->resourceManager.missingNames().empty()) << "missing data files: " << names;
    std::string keys;
    for (const auto& t : coreSystem->textDatabase->missingTexts())
        keys += "\"" + t.key + "\" " + std::to_string(t.number) + "; ";
    EXPECT_TRUE(coreSystem->textDatabase->missingTexts().empty()) << "missing texts: " << keys;

    // The recording was on all along: a miss now is noted.
    coreSystem->textDatabase->lookup("no such key");
    EXPECT_EQ(coreSystem->textDatabase->missingTexts().size(), 1u);
    FilePath none;
    coreSystem->resourceManager.locate("no such file.bmp", none);
    EXPECT_EQ(coreSystem->resourceManager.missingNames().size(), 1u);
}

// What the battle loads later from the same data: the water's maps, the
// ground decal textures and the ground clutter's pictures. Asked for with the recording on, none may be missing.
TEST_F(GameAppStartUp, BattleTexturesAreInTheData) {
    FilePath found;
    for (const std::string& name : testsupport::waterMapFiles()) coreSystem->resourceManager.locate(name, found);
    for (const std::string& name : testsupport::groundDecalTextures())
        coreSystem->resourceManager.locate(name + ".bmp", found);
    // The walls', hedges' and fences' textures and models, every name a piece asks for.
    for (const LinearObstacleType& t : linearObstacleTypeTable) {
        const std::string texture = t.textureBase, model = t.modelBase;
        if (!texture.empty()) {
            coreSystem->resourceManager.locate(texture + " model.bmp", found);
            coreSystem->resourceManager.locate(texture + " model " + t.topSuffix + ".bmp", found);
        }
        if (model.empty()) continue;
        for (int v = 1; v <= 3; ++v)
            for (const char* run : {"-straight-", "-straight-wide-"})
                coreSystem->resourceManager.locate(model + run + std::to_string(v) + ".mdr", found);
        for (const char* shape : {"corner", "corner-wide", "bend", "bend-mirror", "t", "t-wide", "x", "x-wide", "stub",
                                  "stub-wide"})
            coreSystem->resourceManager.locate(model + "-" + shape + ".mdr", found);
    }
    for (const ClutterKind& k : clutterKindTable)
        if (k.name[0] != 0) coreSystem->resourceManager.locate(std::string(k.name) + ".bmp", found);
    // Every flavor object's first model, and every grapevine variant the vineyards draw from.
    for (uint32_t t = 0; t < kFlavorTypeCount; ++t)
        coreSystem->resourceManager.locate(flavorModelName(t, 0) + ".mdr", found);
    for (int32_t v = 0; v < 3; ++v) coreSystem->resourceManager.locate(flavorModelName(kGrapevineType, v) + ".mdr", found);
    std::string names;
    for (const auto& n : coreSystem->resourceManager.missingNames()) names += "\"" + n + "\" ";
    EXPECT_TRUE(coreSystem->resourceManager.missingNames().empty()) << "missing data files: " << names;
}

// What a battle map loads when it is built: every ground texture, the overview's
// small pictures, the cloud shadows and the tree models with their detail levels.
TEST_F(GameAppStartUp, EveryGroundTextureAndTreeModelOfTheMapIsInTheData) {
    ASSERT_NE(gameApp, nullptr);
    ResourceManager& rm = coreSystem->resourceManager;
    FilePath found;
    for (uint32_t row = 0; row < kGroundTextureCount; ++row) {
        rm.locate(std::string(groundTextureTable[row].name) + ".bmp", found);
        if (row < 41) rm.locate(miniGroundTextureName(row) + ".bmp", found);
    }
    rm.locate("alpha clouds2.bmp", found);
    for (const TreeKind& k : treeKindTable)
        for (int32_t lod = 0; lod < 3; ++lod) {
            std::string name = k.name;
            appendLodSuffix(name, lod);
            rm.locate(name + ".mdr", found);
        }
    std::string names;
    for (const auto& n : rm.missingNames()) names += "\"" + n + "\" ";
    EXPECT_TRUE(rm.missingNames().empty()) << "missing data files: " << names;

    // The overview of a small map shows its grounds in their colours.
    BattleMap map(4, 4, nullptr);
    for (int32_t y = 0; y < map.tileRows; ++y)
        for (int32_t x = 0; x < map.tileRowLength; ++x)
            map.setTerrain(x, y, x < 20 ? uint32_t(kTerrainWater) : y < 30 ? uint32_t(kTerrainGrass) : y < 36 ? 5u : uint32_t(kTerrainDirt));
    const OverviewSize size = overviewTextureSize(map.samplesX, map.samplesY, false, 0);
    const std::vector<uint32_t> px = map.overviewPixels(size);
    auto channel = [&](int32_t x, int32_t y, int c) { return (px[size_t(y * size.width + x)] >> (8 * c)) & 255u; };
    EXPECT_GT(channel(5, 5, 0), channel(5, 5, 2)) << "water is blue";
    EXPECT_GT(channel(40, 10, 1), channel(40, 10, 2)) << "grass is green";
    EXPECT_GT(channel(40, 50, 2), channel(40, 50, 0)) << "dirt is brown";
    const std::filesystem::path out = std::filesystem::path(BROV_BINARY_DIR) / "test-output" / "map";
    std::filesystem::create_directories(out);
    EXPECT_TRUE(writeBmpFile((out / "overview.bmp").string(), size.width, size.height, px.data(), false));
    EXPECT_TRUE(rm.missingNames().empty());
}

TEST_F(GameAppStartUp, TheOverviewWorkedOnThreadsIsThePlainLoopsPicture) {
    // The picture sampled tile by tile from the small pictures, then smoothed
    // pass after pass, as one thread would make it; against the map's own,
    // whose rows are shared out among threads. Sizes of many rows, odd widths,
    // steps over the tiles and several passes; mixed grounds in bands and specks.
    ASSERT_NE(gameApp, nullptr);
    BattleMap map(6, 5, nullptr);
    const uint32_t kinds[] = {kTerrainWater, kTerrainGrass, 5u, kTerrainDirt, 12u, 30u, 63u};
    for (int32_t y = 0; y < map.tileRows; ++y)
        for (int32_t x = 0; x < map.tileRowLength; ++x)
            map.setTerrain(x, y, kinds[size_t((x / 7 + y / 5 + (x * y) % 3) % 7)]);
    OverviewSize sizes[3];
    sizes[0] = overviewTextureSize(map.samplesX, map.samplesY, false, 0);
    sizes[1].width = 301, sizes[1].height = 517, sizes[1].smoothingPasses = 3;
    sizes[2].width = 97, sizes[2].height = 700, sizes[2].stepX = 2, sizes[2].stepY = 3, sizes[2].smoothingPasses = 2;
    for (const OverviewSize& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height << " / " << size.smoothingPasses);
        std::vector<uint32_t> a(size_t(size.width) * size_t(size.height)), b;
        std::vector<std::unique_ptr<Image>> minis(kGroundTextureCount);
        for (int32_t py = 0; py < size.height; ++py)
            for (int32_t px = 0; px < size.width; ++px) {
                const int32_t tx = px * size.stepX, ty = py * size.stepY;
                const uint32_t row =
                    std::min(map.tileInside(tx, ty) ? groundTextureOfTerrain(map.terrainAt(tx, ty)) : 0u,
                             kGroundTextureCount - 1);
                auto& held = minis[row];
                if (!held) held = std::make_unique<Image>(miniGroundTextureName(row));
                const Image& mini = *held;
                uint32_t pixel = 0xFF000000u;
                if (mini.pixels && mini.width > 0 && mini.height > 0)
                    pixel = mini.pixels[size_t(py % mini.height) * size_t(mini.width) + size_t(px % mini.width)];
                a[size_t(py) * size_t(size.width) + size_t(px)] = pixel;
            }
        for (int32_t pass = 0; pass < size.smoothingPasses; ++pass) {
            smoothOverviewPass(a, b, size.width, size.height);
            a.swap(b);
        }
        EXPECT_TRUE(map.overviewPixels(size) == a);
    }
}

TEST_F(GameAppStartUp, MainMenuShowsItsButtonsVersionAndIcons) {
    ASSERT_NE(gameApp, nullptr);
    Widget* root = gameApp->rootPanel;
    ASSERT_NE(root, nullptr);
    ASSERT_FALSE(root->children.empty());
    auto* splash = dynamic_cast<SplashScreen*>(root->children[0]);
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->width, 1024);
    EXPECT_EQ(splash->height, 768);
    EXPECT_NE(splash->background, nullptr);
    EXPECT_EQ(root->children.size(), 1u) << "with every archive present there is no notice";

    std::vector<ImageButton*> buttons;
    std::vector<TextLabel*> labels;
    int icons = 0;
    for (Widget* w : splash->children) {
        if (auto* b = dynamic_cast<ImageButton*>(w))
            buttons.push_back(b);
        else if (auto* l = dynamic_cast<TextLabel*>(w))
            labels.push_back(l);
        else
            ++icons;
    }
    ASSERT_EQ(buttons.size(), 8u);
    const std::string expected[8] = {"Load Scenario", "Quick Battle", "Load Campaign", "Load Saved Game",
                                     "Join Network Game", "Options", "Scenario Editor", "Quit"};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(buttons[size_t(i)]->command, int32_t(mainMenuCommands[i]));
        EXPECT_EQ(buttons[size_t(i)]->x - splash->x, (1024 - 280) / 2);
        EXPECT_EQ(buttons[size_t(i)]->y - splash->y, 425 - 31 * i);
        EXPECT_EQ(buttons[size_t(i)]->label, expected[i]);
        EXPECT_EQ(buttons[size_t(i)]->width, 280);
    }
    ASSERT_EQ(labels.size(), 4u);
    EXPECT_EQ(labels[0]->text, "v2.20");
    EXPECT_EQ(labels[1]->text, "v2.20");
    EXPECT_EQ(labels[0]->x - splash->x, 1024 - 300);
    EXPECT_EQ(labels[1]->y - splash->y, 37);
    EXPECT_EQ(icons, 4) << "the main game and the three installed modules with icons";

    for (int i = 0; i < kFontSlotCount; ++i) {
        ASSERT_NE(gameApp->fonts[i], nullptr) << i;
        EXPECT_GT(gameApp->fonts[i]->cellHeight, 0) << i;
    }
    for (int i = 0; i < kCursorCount; ++i) {
        ASSERT_NE(gameApp->cursorImages[i], nullptr) << i;
        EXPECT_EQ(gameApp->cursorImages[i]->width, 32) << cursorHotSpotTable[i].image;
    }
    int32_t hx = 0, hy = 0, index = -1;
    EXPECT_EQ(gameApp->cursorImageIndexed(hx, hy, index), gameApp->cursorImages[0]);
    EXPECT_EQ(index, 0);
}

TEST_F(GameAppStartUp, StartUpMadeTheUserFoldersAndQuitSavesThePreferences) {
    ASSERT_NE(gameApp, nullptr);
    const std::string games = user.userFolder() + "/Brov Games";
    EXPECT_EQ(gameApp->files.userFolders[0].path, games);
    for (int k : {1, 3, 4, 5, 6, 7})
        EXPECT_TRUE(std::filesystem::is_directory(gameApp->files.userFolders[size_t(k)].path)) << k;
    EXPECT_FALSE(std::filesystem::exists(games + "/Hotkeys"));
    gameApp->handleCommand(322);
    EXPECT_FALSE(runCycleSteps()) << "the program ends after the quit command";
    EXPECT_EQ(appHandler, nullptr);
    EXPECT_TRUE(std::filesystem::exists(user.userFolder() + "/Preferences.pfc"));
    EXPECT_TRUE(std::filesystem::exists(user.userFolder() + "/display size.txt"));
}

}  // namespace
