// The village at noon with two enemy riflemen in front of the player's camera:
// the one his side has spotted is drawn, the one it has not is not, until the
// show-all switch shows him too. The frames are compared pixel by pixel, and
// the fogged one is written to the test output for a look.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

#include "../../journal/journal_test_support.h"
#include "battle/battle.h"
#include "battle/view/battle_view.h"
#include "battle/fog/fog_of_war.h"
#include "engine/images/image.h"
#include "engine/models/model_instance.h"
#include "support/gl_test_context.h"
#include "soldiers/figure/default_figure_tables.h"
#include "soldiers/figure/figure_tables.h"
#include "soldiers/soldier.h"
#include "support/village_scene.h"
#include "units/team/team.h"

namespace {

using villagescene::SceneHost;
using villagescene::VillageScene;

using FogPictureHost = villagescene::InstalledSceneHost;

class FogPictureTest : public journaltest::EnvironmentFixture {
protected:
    void TearDown() override {
        fogViewer() = FogViewer{};
        // The test owns its soldiers and team: the battle's lists let them go.
        if (scene) {
            Battle& b = *scene->battle;
            b.primarySoldiers.clear();
            b.primaryTeams.clear();
            for (auto* list : {&b.primaryEntities, &b.secondaryEntities})
                list->erase(std::remove_if(list->begin(), list->end(),
                                           [&](GameEntity* e) { return ownEntities.count(e) != 0; }),
                            list->end());
        }
        if (team) team->soldiers.clear();
        scene.reset();
        EnvironmentFixture::TearDown();
    }
    // A rifleman of the side in the first nation's uniform that the data has a
    // figure for; null when none has.
    static std::unique_ptr<Soldier> rifleman(uint32_t side, uint32_t slot) {
        installSoldierFigureTables(&defaultSoldierFigureTables());
        for (uint32_t nation = 0; nation < 32; ++nation) {
            SoldierUnitData unit;
            unit.side = side;
            unit.nation = nation;
            std::unique_ptr<Soldier> s = Soldier::create(5, 3, slot, unit, nullptr);
            if (s && s->mesh.current()) return s;
        }
        return nullptr;
    }
    // One frame of the village and the battle's soldiers as its view draws them.
    std::vector<uint32_t> frame() {
        scene->draw(false);
        scene->camera.applyProjection(true);
        if (battleForceDrawHooks.drawSoldiers) battleForceDrawHooks.drawSoldiers(*scene->battle, 0);
        flushBatchedNodes();
        glFinish();
        return gltest::readRgb(0, 0, villagescene::kWidth, villagescene::kHeight);
    }
    // How many pixels differ between two frames, in the left and right halves.
    static void differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int& left, int& right) {
        left = right = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
            if (a[i] == b[i]) continue;
            if (int(i % villagescene::kWidth) < villagescene::kWidth / 2) ++left;
            else ++right;
        }
    }
    void writePicture(const std::vector<uint32_t>& px, const char* name) {
        const std::filesystem::path out = std::filesystem::path(BROV_BINARY_DIR) / "test-output" / "battle";
        std::filesystem::create_directories(out);
        // The read-back rows run from the bottom up, as the file keeps them.
        EXPECT_TRUE(writeBmpFile((out / name).string(), villagescene::kWidth, villagescene::kHeight, px.data(), false));
    }

    std::unique_ptr<VillageScene> scene;
    std::unique_ptr<Team> team;
    std::unique_ptr<Soldier> hidden, seen, watcher;
    std::set<GameEntity*> ownEntities;
};

TEST_F(FogPictureTest, TheSpottedEnemyIsDrawnAndTheHiddenOneIsNot) {
    REQUIRE_GL_CONTEXT();
    FogPictureHost guard;
    gltest::beginSceneFrame(villagescene::kWidth, villagescene::kHeight);
    scene = VillageScene::make();
    if (!scene) GTEST_SKIP() << "the default data has no village scenario";
    Battle& b = *scene->battle;
    ASSERT_EQ(env.side, 0u) << "the player at the controls plays side 0";
    // The camera looks along its heading; the riflemen stand 12 m ahead, one
    // to the left (hidden) and one to the right (spotted) of the view's middle.
    scene->draw(false);
    const Vec3 eye = scene->camera.position;
    const float h = scene->heading;
    const Vec3 ahead(std::cos(h), std::sin(h), 0.0f), leftward(-std::sin(h), std::cos(h), 0.0f);
    hidden = rifleman(1, 0);
    seen = rifleman(1, 1);
    watcher = rifleman(0, 0);
    ASSERT_TRUE(hidden && seen && watcher) << "no nation's uniform has a figure in the data";
    const auto stand = [&](Soldier& s, const Vec3& at) {
        s.WorldObject::position = Vec3(at.x, at.y, b.map->groundHeightAt(at.x, at.y));
        s.setHeading(h + 3.14159265f);
        s.updateBounds();
    };
    stand(*hidden, eye + ahead * 12.0f + leftward * 2.5f);
    stand(*seen, eye + ahead * 12.0f - leftward * 2.5f);
    stand(*watcher, eye - ahead * 3.0f);  // behind the camera
    team = std::make_unique<Team>();
    team->tag.side = 0;
    ownEntities = {hidden.get(), seen.get(), watcher.get(), team.get()};
    team->soldiers.push_back(watcher.get());
    watcher->team = team.get();
    team->contacts.insert(seen.get());
    b.primaryTeams = {team.get()};

    b.primarySoldiers.clear();
    const std::vector<uint32_t> empty = frame();
    b.primarySoldiers = {watcher.get(), hidden.get(), seen.get()};
    ASSERT_TRUE(isVisibleToViewingSide(b, *seen));
    ASSERT_FALSE(isVisibleToViewingSide(b, *hidden));
    ASSERT_NE(battleForceDrawHooks.drawSoldiers, nullptr) << "the battle draws its soldiers";
    seen->wasDrawn = hidden->wasDrawn = 0;
    const std::vector<uint32_t> fogged = frame();
    EXPECT_EQ(seen->wasDrawn, 1);
    EXPECT_EQ(hidden->wasDrawn, 0);
    writePicture(fogged, "fog_of_war_village.bmp");
    fogViewer().showAll = true;
    const std::vector<uint32_t> everything = frame();
    writePicture(everything, "fog_of_war_village_all_shown.bmp");

    int left = 0, right = 0;
    differing(empty, fogged, left, right);
    EXPECT_GT(right, 200) << "the spotted rifleman is drawn";
    EXPECT_LT(left, 20) << "nothing is drawn where the hidden one stands";
    differing(fogged, everything, left, right);
    EXPECT_GT(left, 200) << "shown, the hidden rifleman would have been drawn there";
    EXPECT_LT(right, 20);
}

}  // namespace
