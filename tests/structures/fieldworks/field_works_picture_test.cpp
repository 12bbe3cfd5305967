// A trench line with sandbags, wire and a minefield sign drawn from the
// generated models with the real driver (Mesa under Xvfb); the picture goes to
// the test output folder. Also the trench's surface grid sampled from its
// model, which the ground height follows inside the trench.
#include <GL/glew.h>

#include "field_works_fixture.h"

#include <filesystem>

#include "core/io/resource_manager.h"
#include "engine/images/image.h"
#include "engine/models/mesh_renderer.h"
#include "engine/models/model_instance.h"
#include "engine/world/camera.h"
#include "engine/world/view_state.h"
#include "support/gl_test_context.h"

using namespace fieldtest;

namespace {

namespace fs = std::filesystem;

class FieldWorksPicture : public FieldWorksTest {
protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        FieldWorksTest::SetUp();
        resources = std::make_unique<ResourceManager>();
        resources->scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
        if (!resources->hasModel("trench 1")) GTEST_SKIP() << "the data has no trench models";
        viewState = ViewState();
        const gltest::GlWindow& gl = gltest::glTestContext();
        width = gl.width;
        height = gl.height;
    }
    void TearDown() override {
        fields.clear();
        FieldWorksTest::TearDown();
        viewState = savedView;
        resources.reset();
    }
    void beginScene() {
        gltest::beginSceneFrame(width, height);
        glClearColor(0.55f, 0.68f, 0.85f, 1.0f);  // sky
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        setTexture2D(true);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        camera.position = Vec3(28, -2, 12);
        camera.lookAt(Vec3(28, 30, 0));
        camera.farDistance = 300.0f;
        camera.setFovY(45.0f);
        camera.applyProjection(true);
        viewState.camera = &camera;
    }
    // The map's ground as flat-shaded metre squares at their heights.
    void drawGround() {
        setTexture2D(false);
        glBegin(GL_QUADS);
        for (int32_t y = 0; y + 1 < map->tileRows; ++y)
            for (int32_t x = 0; x + 1 < map->tileRowLength; ++x) {
                const unsigned char shade = (x + y) % 2 ? 104 : 112;
                glColor3ub(shade - 30, shade, 60);
                glVertex3f(float(x), float(y), map->sampleHeight(x, y));
                glVertex3f(float(x + 1), float(y), map->sampleHeight(x + 1, y));
                glVertex3f(float(x + 1), float(y + 1), map->sampleHeight(x + 1, y + 1));
                glVertex3f(float(x), float(y + 1), map->sampleHeight(x, y + 1));
            }
        glEnd();
        glColor3ub(255, 255, 255);
        setTexture2D(true);
    }
    void endScene(const std::string& name) {
        flushBatchedNodes();
        std::vector<uint32_t> pixels = gltest::readRgb(0, 0, width, height);
        for (uint32_t& p : pixels) p |= 0xFF000000u;
        const fs::path out = fs::path(BROV_BINARY_DIR) / "test-output" / "structures";
        fs::create_directories(out);
        EXPECT_TRUE(writeBmpFile((out / (name + ".bmp")).string(), width, height, pixels.data(), false));
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        setTexture2D(false);
    }
    uint32_t colourAt(const Vec3& p) {
        int32_t x = 0, y = 0;
        EXPECT_TRUE(camera.worldToWindow(width, height, p, x, y, false));
        return gltest::rgbAt(x, y);
    }

    int width = 0, height = 0;
    std::unique_ptr<ResourceManager> resources;
    ViewState savedView = viewState;
    PerspectiveCamera camera;
    std::vector<std::unique_ptr<Minefield>> fields;
};

int redOf(uint32_t c) { return int(c >> 16 & 0xFF); }
int greenOf(uint32_t c) { return int(c >> 8 & 0xFF); }
int blueOf(uint32_t c) { return int(c & 0xFF); }

}  // namespace

TEST_F(FieldWorksPicture, TheTrenchSurfaceComesFromItsModel) {
    Fortification& f = host.fortify(kFortTrench, 0, Vec3(28, 36, 0));
    ASSERT_NE(f.trench, nullptr);
    ASSERT_NE(f.trench->model, nullptr);
    const Trench& t = *f.trench;
    // Straight along x: the floor in the middle rows at the trench's base, the
    // parapet's crest above a kneeling man's chest at the rim, nothing beyond it.
    float floor = 0.0f, rim = 0.0f;
    ASSERT_TRUE(t.surfaceHeightAt(-0.5f, 0.5f, floor));
    ASSERT_TRUE(t.surfaceHeightAt(-0.5f, 2.5f, rim));
    EXPECT_NEAR(floor, t.position.z, 0.2f);
    EXPECT_GT(rim - floor, 1.0f);
    EXPECT_EQ(t.surface[4][0], Trench::kNoSurface);
    // Once dug in, the map's ground inside the trench follows the model.
    std::set<uint32_t> changed;
    f.stampOnMap(changed);
    EXPECT_NEAR(map->groundHeightAt(t.position.x - 0.5f, t.position.y + 2.5f), rim, 0.05f);
    EXPECT_NEAR(map->groundHeightAt(t.position.x - 0.5f, t.position.y + 0.5f), floor, 0.05f);
}

TEST_F(FieldWorksPicture, ATrenchLineWithSandbagsWireAndAMinefieldSign) {
    // Three trench squares along y = 36, sandbags before the middle one, a
    // belt of wire before them and a minefield beyond the wire.
    for (float x : {20.0f, 28.0f, 36.0f}) host.fortify(kFortTrench, 0, Vec3(x, 36, 0));
    host.fortify(kFortSandbags, 0, Vec3(28, 28, 0), -1.5707964f);
    for (float x : {12.0f, 20.0f, 28.0f, 36.0f, 44.0f}) host.fortify(kFortWire, 0, Vec3(x, 20, 0), 0.0f);
    connectFortification(nullptr);
    FieldWorkTag tag;
    fields.push_back(std::make_unique<Minefield>(1, tag));
    Minefield& mines = *fields.back();
    mines.moveToCell(28, 12);
    mines.position = Vec3(28, 13, 0);
    // A second field beside it whose mines are all gone: its sign says so.
    fields.push_back(std::make_unique<Minefield>(1, tag));
    Minefield& cleared = *fields.back();
    cleared.moveToCell(36, 12);
    cleared.position = Vec3(36, 13, 0);
    cleared.apMines = cleared.atMines = cleared.largeCharges = 0;
    cleared.fieldState = MinefieldState::Cleared;
    cleared.updateSign();
    // Stamping digs the trenches; the others stand as fortifications.
    std::set<uint32_t> changed;
    for (Fortification* f : host.fortificationList)
        if (f->kind == kFortTrench) f->stampOnMap(changed);

    beginScene();
    drawGround();
    for (Fortification* f : host.fortificationList) f->draw(1.0f);
    mines.draw(1.0f);
    cleared.draw(1.0f);
    endScene("trench_line");

    EXPECT_EQ(mines.signTexture, "mines active");
    const uint32_t sign = colourAt(Vec3(28, 13, 1.05f));
    EXPECT_GT(redOf(sign), 2 * greenOf(sign));  // the red board of an active field
    EXPECT_EQ(cleared.signTexture, "mines cleared");
    const uint32_t clearedSign = colourAt(Vec3(36, 13, 1.05f));
    EXPECT_GT(greenOf(clearedSign), redOf(clearedSign) + 30);  // the green board of a cleared one
    const uint32_t parapet = colourAt(Vec3(27.5f, 33.0f, 1.1f));
    EXPECT_GT(redOf(parapet), greenOf(parapet));  // earth, not the grass or the sky
    const uint32_t sky = gltest::rgbAt(width / 2, height - 4);
    EXPECT_GT(blueOf(sky), redOf(sky));
}
