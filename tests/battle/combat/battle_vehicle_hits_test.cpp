// The battle's rounds strike its vehicles: a shot at a tank's front stops on
// its armour or glances off it, a shot at its side goes in and hurts it, and a
// round that misses flies on to whatever lies beyond. A glancing round goes on
// from the face it glanced off to another part of the tank or away from it.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "battle/battle_test_support.h"
#include "battle/combat/battle_combat_worlds.h"
#include "battle/combat/battle_vehicle_hits.h"
#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "vehicles/damage/armour_penetration.h"
#include "vehicles/vehicle.h"
#include "weapons/projectile.h"
#include "weapons/weapon_random.h"

namespace {

// The 57 mm solid shot.
constexpr uint32_t kVehicleHitShot = 20;
constexpr uint32_t kVehicleHitWeaponSeed = 2;

class BattleVehicleHits : public battletest::BattleFixture {
protected:
    void SetUp() override {
        BattleFixture::SetUp();
        resources = std::make_unique<ResourceManager>();
        resources->scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
        tank = newTank();
        seedVehicleDamageRandom(5);
        // The rounds' own draws (penetration, ricochet) start alike whatever
        // test ran before: for some of them the front shot's glance rises into
        // the gun above the glacis, and the alert then names the gun.
        seedWeaponRandom(kVehicleHitWeaponSeed);
    }
    void TearDown() override {
        if (battle) battle->primaryVehicles.clear();
        tank.reset();
        BattleFixture::TearDown();
        resources.reset();
    }
    static std::unique_ptr<Vehicle> newTank() {
        VehicleRosterEntry entry;
        entry.identity.side = 1;
        auto v = std::make_unique<Vehicle>(1u, 0, 0, 3, 0, entry, nullptr, false);
        v->WorldObject::position = Vec3(100.0f, 100.0f, 0.0f);
        v->updateBounds();
        return v;
    }
    // An unhurt tank for the next shot of a table.
    void renewTank(Battle& b) {
        b.primaryVehicles.clear();
        // The earlier rounds aimed at the old tank go back to the pool.
        for (Projectile* p : b.projectiles) b.projectilePool->destroy(p);
        b.projectiles.clear();
        tank = newTank();
        b.primaryVehicles = {tank.get()};
    }
    // Fires from `from` along `direction` at 690 m/s and flies the round
    // until it ends or has flown 60 m.
    Projectile* fireAt(Battle& b, const Vec3& from, const Vec3& direction) {
        if (!b.spawnProjectile(kVehicleHitShot, from, direction * 690.0f, tank.get(), 0, nullptr, 13, 0.0f, 0.0f))
            return nullptr;
        Projectile& round = *b.projectiles.back();
        for (int step = 0; step < 20 && !round.finished; ++step) {
            round.previousPosition = round.WorldObject::position;
            round.beginMove(5);
            resolveRoundHits(b);
            if ((round.WorldObject::position - from).length() > 60.0f) break;
        }
        return &round;
    }
    // The side of the face struck at `point` the round came from.
    static Vec3 outwardNormal(const VehicleIntersection& point) {
        const Vec3 n = point.worldNormal.normalizedClamped();
        return n.dot(point.worldDirection) > 0.0f ? n * -1.0f : n;
    }

    // The first point a shot along `direction` from `from` meets, and what
    // the tank made of it: when the round glanced, its new flight and the
    // points of the tank along it.
    struct FirstContact {
        bool met = false;
        HitStep result = HitStep::Stops;
        VehicleIntersection struck;
        Vec3 velocity;
        std::vector<VehicleIntersection> path;
    };
    FirstContact strikeOnce(Battle& b, const Vec3& from, const Vec3& direction) {
        FirstContact c;
        if (!b.spawnProjectile(kVehicleHitShot, from, direction * 690.0f, tank.get(), 0, nullptr, 13, 0.0f, 0.0f))
            return c;
        Projectile& round = *b.projectiles.back();
        if (!tank->acceptsRoundContact(Line(from, direction * 60.0f))) return c;
        c.met = true;
        c.struck = tank->intersections.front();
        VehicleHitRecord hit;
        hit.projectile = &round;
        hit.ricochetBudget = 2;
        struckLocationSet().clear();
        c.result = tank->applyHitAtPoint(c.struck, hit, tank->intersections.size() > 1);
        c.velocity = round.velocity;
        if (c.result == HitStep::Deflected) c.path = tank->intersections;
        tank->intersections.clear();
        round.finished = true;
        return c;
    }

    void expectHitEndsSoundly(Battle& b, const Vec3& from, const Vec3& direction, uint32_t seed);

    std::unique_ptr<ResourceManager> resources;
    std::unique_ptr<Vehicle> tank;
};

// Where across the front the shots strike: the middle under the gun, both
// halves of the glacis and its corners.
constexpr float kFrontOffsets[] = {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f};
constexpr uint32_t kGlanceSeeds = 64;

TEST_F(BattleVehicleHits, AShotAtTheFrontStopsOnItsArmourOrGlancesOff) {
    Battle& b = make(1);
    ASSERT_FALSE(tank->models.empty());
    b.primaryVehicles = {tank.get()};
    Projectile* round = fireAt(b, Vec3(130.0f, 100.0f, 1.2f), Vec3(-1.0f, 0.0f, 0.0f));
    ASSERT_NE(round, nullptr);
    EXPECT_GE(tank->alert.level, 3);
    EXPECT_LE(tank->alert.level, 8);
    EXPECT_EQ(tank->alert.face, uint32_t(kFaceFront));
    // It did not go on through the tank.
    EXPECT_TRUE(round->finished || round->velocity.x > -600.0f);
    EXPECT_GT(round->WorldObject::position.x, 96.0f);
}

TEST_F(BattleVehicleHits, AShotAtTheSideGoesIn) {
    Battle& b = make(1);
    b.primaryVehicles = {tank.get()};
    ASSERT_NE(fireAt(b, Vec3(100.0f, 130.0f, 1.0f), Vec3(0.0f, -1.0f, 0.0f)), nullptr);
    EXPECT_GE(tank->alert.level, 9);
    EXPECT_EQ(tank->alert.face, uint32_t(kFaceLeft));
}

TEST_F(BattleVehicleHits, ARoundThatMissesTheVehicleFliesOn) {
    Battle& b = make(1);
    b.primaryVehicles = {tank.get()};
    Projectile* round = fireAt(b, Vec3(130.0f, 110.0f, 1.2f), Vec3(-1.0f, 0.0f, 0.0f));
    ASSERT_NE(round, nullptr);
    EXPECT_FALSE(round->finished);
    EXPECT_LT(round->WorldObject::position.x, 90.0f);
    EXPECT_EQ(tank->alert.level, 0);
}

// A round glancing off the front goes on from the face it glanced off, never
// back into it: its new flight leaves that face, the tank's points along the
// new flight lie off it, and each is a faced part of the armour or the gun
// and its mount (parts named without a face).
TEST_F(BattleVehicleHits, AGlanceGoesOnFromTheFaceItGlancedOff) {
    Battle& b = make(1);
    b.primaryVehicles = {tank.get()};
    int glances = 0;
    for (float dy : kFrontOffsets)
        for (uint32_t seed = 0; seed < kGlanceSeeds; ++seed) {
            SCOPED_TRACE(testing::Message() << "offset " << dy << " seed " << seed);
            renewTank(b);
            seedWeaponRandom(seed);
            seedVehicleDamageRandom(5);
            const FirstContact c = strikeOnce(b, Vec3(130.0f, 100.0f + dy, 1.2f), Vec3(-1.0f, 0.0f, 0.0f));
            ASSERT_TRUE(c.met);
            if (c.result != HitStep::Deflected) continue;
            ++glances;
            const Vec3 out = outwardNormal(c.struck);
            EXPECT_GT(c.velocity.dot(out), 0.0f) << "the glance turned back into the face";
            for (const VehicleIntersection& p : c.path) {
                if (p.node == c.struck.node) {
                    EXPECT_GT(std::fabs((p.worldPoint - c.struck.worldPoint).dot(out)), 0.01f)
                        << "the glance met the face it glanced off again";
                }
                const int32_t location = tank->locationOfNode(p.node);
                const uint32_t kind = tank->type->locations[size_t(location)].kind;
                if (kind == uint32_t(LocationKind::Hull) || kind == uint32_t(LocationKind::Turret)) {
                    PlateContext ctx;
                    ctx.location = location;
                    VehicleIntersection at = p;
                    tank->resolvePlate(true, at, ctx);
                    EXPECT_GE(ctx.face, uint32_t(kFaceFront));
                    EXPECT_LE(ctx.face, uint32_t(kFaceBottom));
                } else {
                    EXPECT_TRUE(kind == uint32_t(LocationKind::Mount) || kind == uint32_t(LocationKind::Weapon))
                        << "location kind " << kind;
                }
            }
        }
    // The glacis turns most of these shots; a table that glanced none proves nothing.
    EXPECT_GT(glances, int(std::size(kFrontOffsets) * kGlanceSeeds / 2));
}

// The whole contact, as the battle resolves it, of one shot at an unhurt
// tank: the hit is put down to a face of the armour, or to the gun or its
// mount by name (they have no face); a glancing round ends on another part or
// flies on, never stopped back on the face it glanced off.
void BattleVehicleHits::expectHitEndsSoundly(Battle& b, const Vec3& from, const Vec3& direction, uint32_t seed) {
    renewTank(b);
    if (!tank->acceptsRoundContact(Line(from, direction * 60.0f))) return;
    const Vec3 struck = tank->intersections.front().worldPoint;
    tank->intersections.clear();
    seedWeaponRandom(seed);
    seedVehicleDamageRandom(5);
    Projectile* round = fireAt(b, from, direction);
    ASSERT_NE(round, nullptr);
    ASSERT_GE(tank->alert.level, 3);
    const uint32_t part = tank->alert.part;
    if (part == uint32_t(LocationKind::Hull) || part == uint32_t(LocationKind::Turret)) {
        EXPECT_GE(tank->alert.face, uint32_t(kFaceFront));
        EXPECT_LE(tank->alert.face, uint32_t(kFaceBottom));
    } else {
        EXPECT_TRUE(part == uint32_t(LocationKind::Mount) || part == uint32_t(LocationKind::Weapon) ||
                    part == kPartRunningGear)
            << "part " << part;
    }
    if (tank->alert.ricochet && round->finished) {
        EXPECT_GT((round->WorldObject::position - struck).length(), 0.05f)
            << "the glancing round stopped on the face it glanced off";
    }
}

TEST_F(BattleVehicleHits, AGlanceOffTheFrontEndsOnAnotherPartOrLeavesTheTank) {
    Battle& b = make(1);
    for (float dy : kFrontOffsets)
        for (uint32_t seed = 0; seed < kGlanceSeeds; ++seed) {
            SCOPED_TRACE(testing::Message() << "offset " << dy << " seed " << seed);
            expectHitEndsSoundly(b, Vec3(130.0f, 100.0f + dy, 1.2f), Vec3(-1.0f, 0.0f, 0.0f), seed);
        }
}

// Shots from all round the tank, level and falling, at four heights.
TEST_F(BattleVehicleHits, HitsFromAllRoundEndSoundly) {
    Battle& b = make(1);
    for (int bearing = 0; bearing < 36; ++bearing)
        for (int height = 0; height < 4; ++height)
            for (uint32_t seed = 0; seed < 4; ++seed) {
                SCOPED_TRACE(testing::Message() << "bearing " << bearing * 10 << " height " << height << " seed " << seed);
                const float a = float(bearing) * 0.17453292f;
                const Vec3 direction(-std::cos(a), -std::sin(a), -0.05f * float(height));
                const Vec3 from = Vec3(100.0f, 100.0f, 0.9f + 0.35f * float(height)) - direction * 30.0f;
                expectHitEndsSoundly(b, from, direction, seed);
            }
}

}  // namespace

// The battle's segment query: armour answers before anything softer, a truck
// alone is a softer target, and a segment short of or beside them meets nothing.
// Asking changes nothing on the vehicles.
TEST_F(BattleVehicleHits, ASegmentQueryTellsArmourFromSofterVehicles) {
    Battle& b = make(1);
    VehicleRosterEntry entry;
    entry.identity.side = 1;
    auto truck = std::make_unique<Vehicle>(85u, 0, 0, 3, 0, entry, nullptr, false);
    truck->WorldObject::position = Vec3(100.0f, 130.0f, 0.0f);
    truck->updateBounds();
    ASSERT_TRUE(tank->isArmoured());
    ASSERT_FALSE(truck->isArmoured());
    b.primaryVehicles = {truck.get(), tank.get()};
    struct Case {
        const char* what;
        Vec3 from, along;
        SegmentBlocker expected;
    };
    const Case cases[] = {
        {"through the tank", Vec3(130.0f, 100.0f, 1.2f), Vec3(-60.0f, 0.0f, 0.0f), SegmentBlocker::Armour},
        {"through the truck", Vec3(130.0f, 130.0f, 1.2f), Vec3(-60.0f, 0.0f, 0.0f), SegmentBlocker::SoftTarget},
        {"through both", Vec3(100.0f, 160.0f, 1.2f), Vec3(0.0f, -90.0f, 0.0f), SegmentBlocker::Armour},
        {"short of the tank", Vec3(130.0f, 100.0f, 1.2f), Vec3(-20.0f, 0.0f, 0.0f), SegmentBlocker::None},
        {"beside both", Vec3(130.0f, 115.0f, 1.2f), Vec3(-60.0f, 0.0f, 0.0f), SegmentBlocker::None},
        {"over the tank", Vec3(130.0f, 100.0f, 9.0f), Vec3(-60.0f, 0.0f, 0.0f), SegmentBlocker::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(b.segmentHitsVehicleOrWeapon(Line(c.from, c.along)), c.expected) << c.what;
    float t = -1.0f;
    ASSERT_TRUE(tank->lineHitsDetailed(Line(Vec3(130.0f, 100.0f, 1.2f), Vec3(-60.0f, 0.0f, 0.0f)), &t));
    const float frontX = 130.0f - 60.0f * t;
    EXPECT_GT(frontX, 100.0f);
    EXPECT_LT(frontX, 100.0f + tank->type->length);
    EXPECT_TRUE(tank->intersections.empty());
    EXPECT_EQ(tank->alert.level, 0);
    b.primaryVehicles.clear();
}
