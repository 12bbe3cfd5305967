// The battle screen's layout and the projectile spawn with submunitions.
#include "battle_test_support.h"

#include <cmath>
#include <map>

#include "ui/widget.h"
#include "weapons/projectile.h"

using namespace battletest;

namespace {

TEST(BattleScreenLayout, FillersFlankTheStripOnWideScreens) {
    const BattleScreenLayout wide = battleScreenLayout(1280, 800);
    EXPECT_TRUE(wide.fillers);
    // The strip is 1024 wide, so 1280 - 1024 = 256 pixels are left over, 128 on either side, and
    // the right filler starts at 128 + 1024 = 1152.
    EXPECT_EQ(wide.leftFiller, (ScreenRect{0, 0, 128, 155}));
    EXPECT_EQ(wide.rightFiller, (ScreenRect{1152, 0, 128, 155}));
    EXPECT_EQ(wide.hudStrip, (ScreenRect{128, 0, 1024, 164}));
    // The view begins at 155 and takes the remaining 800 - 155 = 645 rows. The strip is 164 high,
    // so it overlaps the top 9 rows of the view.
    EXPECT_EQ(wide.gameScreen, (ScreenRect{0, 155, 1280, 645}));
    // One spare pixel at 1025 is not yet enough for fillers, and a screen narrower than the strip
    // gets none either.
    for (int w : {1023, 1024, 1025}) EXPECT_FALSE(battleScreenLayout(w, 768).fillers) << w;
    EXPECT_EQ(battleScreenLayout(1024, 768).hudStrip, (ScreenRect{0, 0, 1024, 164}));
}

// Ammunition rows of the test: 1 a plain shell, 2 a cluster shell of 88 shells
// of type 1, 3 and 4 carriers of each other, 5 a carrier of itself, 6 a carrier
// of 3 carriers of 10 shells of type 8, whose kind bursts in the air at 3 m.
AmmunitionRow carrierOf(uint32_t sub, uint32_t count) {
    AmmunitionRow r;
    r.projectileKind = 37;  // the carrier kind
    // In a carrier's row the two motor fields are not times: the first holds the type of the
    // shells inside and the second their number.
    r.motorStartMs = sub;
    r.motorEndMs = count;
    return r;
}

AmmunitionRow airBurstShell() {
    AmmunitionRow r;
    r.projectileKind = 35;  // bursts in the air at 3 m
    return r;
}

const AmmunitionRow* testRows(uint32_t type) {
    // The rows are static because callers receive pointers to them, which must stay valid after
    // the function returns.
    static const AmmunitionRow plain, cluster = carrierOf(1, 88), loopA = carrierOf(4, 2),
                                      loopB = carrierOf(3, 2), self = carrierOf(5, 2),
                                      outer = carrierOf(7, 3), inner = carrierOf(8, 10),
                                      burst = airBurstShell();
    switch (type) {
        case 1: return &plain;
        case 2: return &cluster;
        case 3: return &loopA;
        case 4: return &loopB;
        case 5: return &self;
        case 6: return &outer;
        case 7: return &inner;
        case 8: return &burst;
        default: return nullptr;
    }
}

class SpawnTest : public BattleFixture {
protected:
    void SetUp() override {
        BattleFixture::SetUp();
        ammunitionRow = testRows;
    }
    void TearDown() override {
        // The lookup is a global function pointer, so it must be set back here or later tests
        // would read these eight rows in place of the real table.
        ammunitionRow = launchableAmmunitionRow;
        BattleFixture::TearDown();
    }
};

TEST_F(SpawnTest, ClusterShellDispersesAroundOneCentre) {
    Battle& b = make(kContinuousRow);
    const Vec3 burst(500, 600, 80), carrierVelocity(100, 0, -50);
    ASSERT_TRUE(b.spawnProjectile(2, burst, carrierVelocity, nullptr, 1, nullptr, 4, 0.3f, 9.0f));
    ASSERT_EQ(b.projectiles.size(), 88u);
    // The scatter is drawn once for the whole load, so the first shell's position serves as the
    // centre that the other 87 must match exactly.
    const Vec3 centre = b.projectiles[0]->position;
    const float dx = centre.x - burst.x, dy = centre.y - burst.y;
    EXPECT_LE(std::sqrt(dx * dx + dy * dy), 40.0f);
    EXPECT_EQ(centre.z, burst.z);
    for (const Projectile* p : b.projectiles) {
        EXPECT_EQ(p->ammunitionType, 1u);
        EXPECT_EQ(p->position.x, centre.x);
        EXPECT_EQ(p->position.y, centre.y);
        // Taking the carrier's velocity away leaves the shell's own dispersal speed. A shell
        // flying at (110, 0, -50) would have (10, 0, 0) left, a speed of 10, inside the range of 7
        // to 37. The small tolerance absorbs rounding in the subtraction.
        const Vec3 own = p->velocity - carrierVelocity;
        const float s = std::sqrt(own.x * own.x + own.y * own.y + own.z * own.z);
        EXPECT_GE(s, 7.0f - 1e-3f);
        EXPECT_LT(s, 37.0f + 1e-3f);
        // The shells keep the nation passed in, 4, but not the carrier's other settings: flag 1,
        // spread 0.3 and fuse 9 all become 0.
        EXPECT_EQ(p->flag, 0);
        EXPECT_EQ(p->nation, 4u);
        EXPECT_EQ(p->spread, 0.0f);
        EXPECT_EQ(p->fuse, 0.0f);
    }
}

TEST_F(SpawnTest, NestedCarriersDisperseAgainWithTheFuseOfTheirKind) {
    Battle& b = make(kContinuousRow);
    ASSERT_TRUE(b.spawnProjectile(6, Vec3(0, 0, 50), Vec3(), nullptr, 0, nullptr, 1, 0, 0));
    // Type 6 releases 3 carriers of type 7 with 10 shells each, 3 * 10 = 30; the carriers
    // themselves do not stay in the list.
    ASSERT_EQ(b.projectiles.size(), 30u);
    // Exact floats work as keys because shells of one inner carrier share an identical position,
    // so the map ends with one entry for each of the three carriers.
    std::map<std::pair<float, float>, int> centres;
    for (const Projectile* p : b.projectiles) {
        EXPECT_EQ(p->fuse, 3.0f);
        ++centres[{p->position.x, p->position.y}];
    }
    EXPECT_EQ(centres.size(), 3u);
}

TEST_F(SpawnTest, CarrierCyclesAndUnknownTypesAreRefused) {
    Battle& b = make(kContinuousRow);
    EXPECT_FALSE(b.spawnProjectile(5, Vec3(), Vec3(), nullptr, 0, nullptr, 0, 0, 0));
    // Type 3 carries 4 and 4 carries 3 again, so the cycle shows only at the second level;
    // checking a row against itself would catch type 5 but not this one.
    EXPECT_FALSE(b.spawnProjectile(3, Vec3(), Vec3(), nullptr, 0, nullptr, 0, 0, 0));
    EXPECT_FALSE(b.spawnProjectile(99, Vec3(), Vec3(), nullptr, 0, nullptr, 0, 0, 0));
    EXPECT_TRUE(b.projectiles.empty());
    // A plain shell takes flag and fuse straight from the call, unlike the shells released by a
    // carrier.
    EXPECT_TRUE(b.spawnProjectile(1, Vec3(1, 2, 3), Vec3(4, 5, 6), nullptr, 7, nullptr, 8, 0.5f, 1.5f));
    ASSERT_EQ(b.projectiles.size(), 1u);
    EXPECT_EQ(b.projectiles[0]->flag, 7);
    EXPECT_EQ(b.projectiles[0]->fuse, 1.5f);
}

class WideEnvironment : public journaltest::TestEnvironment {
public:
    // It starts at a value other than 0, so the 0 expected after the panel closes proves that the
    // mode was really set.
    uint32_t interaction = 9;
    int screenWidth() const override { return 1280; }
    int screenHeight() const override { return 800; }
    void setInteractionMode(uint32_t mode) override { interaction = mode; }
};

TEST(BattleScreen, BuildsTheLayoutAndOpensAndClosesTheSupportPanel) {
    WideEnvironment env;
    installBattleEnvironment(&env);
    auto* base = new Widget(nullptr, 0, 0, 1280, 800, false, true, false);
    {
        // The inner block makes the battle end before the base widget is deleted and the
        // environment is uninstalled.
        Battle b(kContinuousRow);
        b.buildScreen(base);
        ASSERT_NE(b.screenRoot, nullptr);
        EXPECT_FALSE(b.screenRoot->visible) << "shown by the first step after drawing";
        auto rect = [](Widget* w) { return ScreenRect{w->x, w->y, w->width, w->height}; };
        EXPECT_EQ(rect(b.gameScreen), (ScreenRect{0, 155, 1280, 645}));
        EXPECT_EQ(rect(b.hudStrip), (ScreenRect{128, 0, 1024, 164}));
        EXPECT_EQ(b.screenRoot->children.size(), 4u);  // view, two fillers, strip
        EXPECT_EQ(b.hudStrip->children.size(), 4u);    // the four panels
        EXPECT_FALSE(b.isSupportPanelOpen());
        b.afterDrawStep(false);
        EXPECT_TRUE(b.screenRoot->visible);

        b.openSupportPanel(72);
        EXPECT_TRUE(b.supportPanel->visible);
        EXPECT_FALSE(b.gameScreen->enabled);
        EXPECT_FALSE(b.controlPanel->enabled);
        EXPECT_TRUE(b.closeSupportPanelIfOpen());
        EXPECT_FALSE(b.supportPanel->visible);
        EXPECT_TRUE(b.gameScreen->enabled);
        EXPECT_TRUE(b.unitViewPanel->enabled);
        EXPECT_EQ(env.interaction, 0u);
        // The return value tells whether a panel was closed, so a second call with nothing open
        // answers false.
        EXPECT_FALSE(b.closeSupportPanelIfOpen());
        // Nothing opens over the end-of-battle window.
        b.endOfBattleWindow = b.hudStrip;
        b.openSupportPanel(73);
        EXPECT_FALSE(b.isSupportPanelOpen());
        // The strip was lent as the window just to make the pointer non-null; it is taken back so
        // that teardown does not meet it in that role.
        b.endOfBattleWindow = nullptr;
        b.destroy();
    }
    battleInstance = nullptr;
    delete base;
    installBattleEnvironment(nullptr);
}

}  // namespace
