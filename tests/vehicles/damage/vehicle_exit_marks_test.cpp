// Where a round that went through a turret leaves it: the marks go on every
// part of the turret along its way out, the gun and its mount included, and on
// nothing that belongs to another location.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "../vehicle_test_support.h"
#include "support/default_data_models.h"
#include "vehicles/damage/armour_penetration.h"
#include "vehicles/damage/vehicle_damage_world.h"
#include "vehicles/model/vehicle_model.h"
#include "weapons/ammunition_table.h"
#include "weapons/projectile.h"

namespace {

using namespace vehicle_test;

constexpr uint32_t kExitMarkShot = 20;  // 57 mm solid shot

struct QuietWorld : VehicleDamageWorld {
    void detonateAt(const Vec3&, Soldier*, uint32_t, float, float, Vehicle*) override {}
};

class VehicleExitMarks : public DefaultDataSuite {
protected:
    void SetUp() override {
        installVehicleDamageWorld(&world);
        tank = makeVehicle(kMediumTankRow);
        tank->ownerUnit = nullptr;
        for (uint32_t i = 0; i < locationCount(*tank->type); ++i) {
            const uint32_t kind = tank->type->locations[i].kind;
            if (kind == uint32_t(LocationKind::Turret)) turret = int32_t(i);
            if (kind == uint32_t(LocationKind::Weapon) && weapon < 0) weapon = int32_t(i);
        }
    }
    void TearDown() override { installVehicleDamageWorld(nullptr); }

    // The height at which a level line along the tank's axis first meets the
    // main gun from in front; 0 when none does.
    float gunHeight() {
        for (float z = 0.5f; z < 4.0f; z += 0.02f) {
            if (!tank->acceptsRoundContact(Line(Vec3(20.0f, 0.01f, z), Vec3(-40.0f, 0.0f, 0.0f)))) continue;
            const int32_t first = tank->locationOfNode(tank->intersections.front().node);
            tank->intersections.clear();
            if (first == weapon) return z;
        }
        return 0.0f;
    }

    QuietWorld world;
    VehicleScene scene;
    std::unique_ptr<Vehicle> tank;
    int32_t turret = -1, weapon = -1;
};

TEST_F(VehicleExitMarks, AShotOutThroughTheTurretFrontMarksTheGunAndItsMountToo) {
    ASSERT_GE(turret, 0);
    ASSERT_GE(weapon, 0);
    const float z = gunHeight();
    ASSERT_GT(z, 0.0f);
    // From behind, level with the gun: in through the turret's rear.
    ASSERT_TRUE(tank->acceptsRoundContact(Line(Vec3(-20.0f, 0.01f, z), Vec3(40.0f, 0.0f, 0.0f))));
    VehicleIntersection entry = tank->intersections.front();
    tank->intersections.clear();
    ASSERT_EQ(tank->locationOfNode(entry.node), turret);

    Projectile round;
    round.ammunitionType = kExitMarkShot;
    round.ammo = &ammunitionTableRow(kExitMarkShot);
    round.WorldObject::position = entry.worldPoint;
    round.velocity = Vec3(690.0f, 0.0f, 0.0f);
    VehicleHitRecord hit;
    hit.projectile = &round;
    hit.penetrationFactor = 1000.0f;  // nothing holds it on the way out
    PlateContext ctx;
    ctx.location = turret;
    ctx.face = kFaceRear;
    tank->decals.clear();
    ASSERT_TRUE(tank->exitTest(entry, ctx, hit));

    std::set<std::string> marked;
    for (const ModelDecal& d : tank->decals) marked.insert(d.nodeName);
    const VehicleType& t = *tank->type;
    const int32_t mount = locationIndex(t.row, t.locations[size_t(weapon)].parent);
    EXPECT_TRUE(marked.count(locationNodeName(t, turret)));
    EXPECT_TRUE(marked.count(locationNodeName(t, weapon)));
    EXPECT_TRUE(marked.count(locationNodeName(t, mount)));
    EXPECT_FALSE(marked.count(locationNodeName(t, 0)));  // the hull is another location
}

}  // namespace
