// Rounds and blasts reach the crew-served pieces set up on the battle's map:
// an enemy round crossing a piece stops on it (and may knock it out), a round
// of the piece's own side passes it in daylight, a round that stopped short
// of it or passes beside it leaves it alone, and a burst beside it knocks it
// out unless it comes from its own side.
#include <gtest/gtest.h>

#include <memory>

#include "battle/battle.h"
#include "battle/battle_test_support.h"
#include "battle/combat/battle_blast.h"
#include "battle/combat/battle_vehicle_hits.h"
#include "support/test_soldier.h"
#include "weapons/blast/explosion.h"
#include "weapons/crew_served/crew_served_weapons.h"
#include "weapons/crew_served/deployed_weapon.h"
#include "weapons/impact/hit_scene.h"
#include "weapons/projectile.h"
#include "weapons/weapon/weapon.h"
#include "weapons/weapon_random.h"

namespace {

constexpr uint32_t kHitsTripodGunRow = 20;
constexpr uint32_t kHitsRifleBall = 3;  // 760 m/s
constexpr uint32_t kHitsPieceSide = 1;
const Vec3 kHitsPieceAt(50.0f, 50.0f, 0.0f);

class BattleCrewServedHits : public battletest::BattleFixture {
protected:
    void SetUp() override {
        BattleFixture::SetUp();
        b = &make(0);
        seedWeaponRandom(3);
        EquipmentOwnerTag tag;
        tag.nation = 1;
        tag.side = kHitsPieceSide;
        gun = createWeapon(kHitsTripodGunRow, tag, 2, nullptr);
        ASSERT_NE(gun, nullptr);
        piece = gun->worldPart();
        ASSERT_NE(piece, nullptr);
        gun->deploy();
        ASSERT_NE(std::find(b->primaryWeapons.begin(), b->primaryWeapons.end(), piece), b->primaryWeapons.end());
        piece->place() = kHitsPieceAt;
        // Without the game's data the piece has no model: a sphere stands for it.
        if (!gun->model) piece->bounds.radius = 0.6f;
        piece->updateBounds();
    }
    void TearDown() override {
        gun.reset();
        BattleFixture::TearDown();
    }
    // A rifle ball flying along +x half a metre up, its step this frame from
    // fromX to toX along the line y = kHitsPieceAt.y + offsetY, fired by the man.
    std::unique_ptr<Projectile> ball(float fromX, float toX, float offsetY = 0.0f, Soldier* firer = nullptr) {
        auto p = std::make_unique<Projectile>();
        const Vec3 from(fromX, kHitsPieceAt.y + offsetY, kHitsPieceAt.z + 0.5f);
        p->launch(kHitsRifleBall, from, Vec3(760.0f, 0.0f, 0.0f), nullptr, 1, firer, 13, 0.0f, 0.0f);
        p->velocity = Vec3(760.0f, 0.0f, 0.0f);
        p->previousPosition = from;
        p->WorldObject::position = Vec3(toX, from.y, from.z);
        return p;
    }

    Battle* b = nullptr;
    std::unique_ptr<Weapon> gun;
    DeployedWeapon* piece = nullptr;
};

TEST_F(BattleCrewServedHits, AnEnemyRoundCrossingThePieceStopsOnIt) {
    auto round = ball(45.0f, 55.0f);
    EXPECT_TRUE(strikeCrewServedOnStep(*b, *round));
    EXPECT_EQ(round->hit.kind, uint32_t(ProjectileHit::Stop));
    EXPECT_EQ(round->hit.detail, uint32_t(kHitDetailVehicle));
    EXPECT_EQ(round->hit.object, static_cast<WorldObject*>(piece));
    EXPECT_NEAR(round->hit.point.x, kHitsPieceAt.x, piece->bounds.radius + 0.01f);
    EXPECT_EQ(round->WorldObject::position, round->hit.point) << "it rests where it struck";
}

TEST_F(BattleCrewServedHits, ARoundThatStoppedShortOrPassesBesideLeavesThePieceAlone) {
    struct Case {
        const char* what;
        float offsetY;
        bool stoppedShort;
    } cases[] = {{"beside it", 3.0f, false}, {"stopped 2 m short of it", 0.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto round = ball(45.0f, 55.0f, c.offsetY);
        if (c.stoppedShort) {
            round->hit.kind = ProjectileHit::Stop;
            round->hit.detail = kHitDetailGround;
            round->hit.point = Vec3(kHitsPieceAt.x - 2.0f, kHitsPieceAt.y, kHitsPieceAt.z + 0.5f);
        }
        EXPECT_FALSE(strikeCrewServedOnStep(*b, *round));
        EXPECT_NE(round->hit.detail, uint32_t(kHitDetailVehicle));
        EXPECT_TRUE(piece->isInAction());
    }
}

TEST_F(BattleCrewServedHits, InDaylightARoundOfThePiecesOwnSidePassesItAnEnemysDoesNot) {
    for (uint32_t side : {kHitsPieceSide, 1u - kHitsPieceSide}) {
        std::unique_ptr<Soldier> firer = makeTestSoldier(side, 3);
        firer->WorldObject::position = Vec3(30.0f, kHitsPieceAt.y, 0.0f);
        firer->updateBounds();
        auto round = ball(45.0f, 55.0f, 0.0f, firer.get());
        EXPECT_EQ(strikeCrewServedOnStep(*b, *round), side != kHitsPieceSide) << "firer of side " << side;
    }
}

TEST_F(BattleCrewServedHits, RoundsStrikingThePieceKnockItOutInTheEnd) {
    // A heavy enough strike: many balls across the light piece until one knocks it out.
    int strikes = 0;
    while (piece->isInAction() && strikes < 400) {
        auto round = ball(45.0f, 55.0f);
        ASSERT_TRUE(strikeCrewServedOnStep(*b, *round));
        ++strikes;
    }
    EXPECT_FALSE(piece->isInAction()) << "rounds striking it knock it out in the end";
    EXPECT_EQ(piece->state(), DeployedWeaponState::KnockedOut);
}

TEST_F(BattleCrewServedHits, ABurstBesideThePieceKnocksItOutUnlessItsOwnSideIsSpared) {
    Explosion e;
    e.position = kHitsPieceAt + Vec3(1.5f, 0.0f, 0.4f);
    e.chargeMass = 5.0f;
    Explosion::computeBlastDistances(e);
    resolveBattleBlast(*b, e, kHitsPieceSide, nullptr);
    EXPECT_TRUE(piece->isInAction()) << "its own side's burst spares it";
    Explosion far = e;
    far.position = kHitsPieceAt + Vec3(300.0f, 0.0f, 0.4f);
    resolveBattleBlast(*b, far, 2, nullptr);
    EXPECT_TRUE(piece->isInAction()) << "too far to harm it";
    resolveBattleBlast(*b, e, 2, nullptr);
    EXPECT_EQ(piece->state(), DeployedWeaponState::KnockedOut);
}

}  // namespace
