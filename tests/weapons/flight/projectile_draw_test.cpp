// What live play shows of a round in flight: a round whose firer the player
// does not see shows only close to a target he does see; silent rounds and
// flame jets show no tracer. Whether a beam was drawn is read from the round's
// beam, which is made at the first frame that draws one.
#include <gtest/gtest.h>

#include <memory>

#include "engine/effects/beam.h"
#include "engine/engine_test_clock.h"
#include "support/test_soldier.h"
#include "units/id_registry.h"
#include "weapons/ammunition_table.h"
#include "weapons/ballistics/drag.h"
#include "weapons/projectile.h"
#include "weapons/tables/weapon_table.h"
#include "weapons/weapon_random.h"

namespace {

// A fog of war in two switches.
struct FoggedWorld : ProjectileWorld {
    bool firerSeen = true;
    bool targetSeen = true;
    bool firerShownToPlayer(const Soldier&) const override { return firerSeen; }
    bool targetShownToPlayer(const WorldObject&) const override { return targetSeen; }
};

struct DrawnTarget : WorldObject {
    ObjectKind kind() const override { return ObjectKind::Soldier; }
};

AmmunitionRow drawTestRow(uint32_t warhead) {
    AmmunitionRow r;
    r.rowNumber = 1;
    r.ammunitionId = 1;
    r.calibreMm = 7.62f;
    r.dragDiameterMm = 7.62f;
    r.massKg = 0.01f;
    r.dragShape = kDraglessShape;
    r.warhead = warhead;
    r.dragLoad = ammunitionDragLoad(r);
    return r;
}

// Rows: 1 a plain bullet, 3 a silent round.
const AmmunitionRow* projectileDrawRows(uint32_t type) {
    static const AmmunitionRow bullet = drawTestRow(0), silent = drawTestRow(kSilentWarhead);
    switch (type) {
        case 1: return &bullet;
        case 3: return &silent;
        default: return nullptr;
    }
}

class ProjectileDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearAllIdRegistries();
        ammunitionRow = projectileDrawRows;
        projectileWorld = &world;
        seedWeaponRandom(3);
        clock.gameTime = 1000;
        firer = makeTestSoldier(0);
    }
    void TearDown() override {
        firer.reset();
        ammunitionRow = launchableAmmunitionRow;
        projectileWorld = nullptr;
        clearAllIdRegistries();
    }
    // A round of the given row from the firer toward the target, `away` metres short of it.
    std::unique_ptr<Projectile> roundNear(uint32_t type, uint32_t targetKind, float away) {
        auto p = std::make_unique<Projectile>();
        target.position = Vec3(200.0f, 0.0f, 1.0f);
        p->launch(type, Vec3(0.0f, 0.0f, 1.0f), Vec3(800.0f, 0.0f, 0.0f), &target, 1, firer.get(), 13, 0.0f, 0.0f);
        p->targetRef.kind = targetKind;
        p->target = &target;
        p->position = Vec3(200.0f - away, 0.0f, 1.0f);
        return p;
    }

    enginetest::TestClock clock;
    FoggedWorld world;
    DrawnTarget target;
    std::unique_ptr<Soldier> firer;
};

}  // namespace

TEST_F(ProjectileDrawTest, ARoundOfAnUnseenFirerShowsOnlyNearATargetThePlayerSees) {
    struct Case {
        const char* what;
        bool firerSeen, targetSeen;
        uint32_t targetKind;
        float away;
        bool drawn;
    };
    const Case cases[] = {
        {"a firer the player sees", true, false, 1, 150.0f, true},
        {"an unseen firer, a seen soldier 40 m on", false, true, 1, 40.0f, true},
        {"an unseen firer, a seen vehicle 49 m on", false, true, 2, 49.0f, true},
        {"an unseen firer, a seen soldier 60 m on", false, true, 1, 60.0f, false},
        {"an unseen firer, an unseen soldier close by", false, false, 1, 10.0f, false},
        {"an unseen firer, a cell aimed at", false, true, 3, 10.0f, false},
        {"an unseen firer, the kind always shown", false, false, 6, 150.0f, true},
    };
    for (const Case& c : cases) {
        world.firerSeen = c.firerSeen;
        world.targetSeen = c.targetSeen;
        auto p = roundNear(1, c.targetKind, c.away);
        p->draw(1.0f);
        EXPECT_EQ(p->tracerBeam != nullptr, c.drawn) << c.what;
    }
}

TEST_F(ProjectileDrawTest, ASilentRoundAndAFinishedOneShowNothing) {
    auto silent = roundNear(3, 1, 10.0f);
    silent->draw(1.0f);
    EXPECT_EQ(silent->tracerBeam, nullptr);
    auto spent = roundNear(1, 1, 10.0f);
    spent->finished = 1;
    spent->draw(1.0f);
    EXPECT_EQ(spent->tracerBeam, nullptr);
}

TEST_F(ProjectileDrawTest, TheTracerReachesBackTwiceItsTrailTimeAtTheRoundsSpeed) {
    auto p = roundNear(1, 1, 100.0f);
    p->draw(1.0f);
    ASSERT_NE(p->tracerBeam, nullptr);
    // From the muzzle 100 m back, the trail reaches back twice 800 m/s x its trail time.
    EXPECT_NEAR(p->tracerBeam->drawnAxis().length() * 2.0f, 2.0f * 800.0f * kTracerTrailSeconds, 0.01f);
    EXPECT_FLOAT_EQ(p->tracerBeam->halfWidth, p->beamHalfWidth);
}
