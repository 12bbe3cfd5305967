// What a hit on a tank sounds like: a round glancing off the armour rings by
// the energy it keeps, and the first plate a round goes through by the energy
// it strikes with, both by the plate's surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "../vehicle_test_support.h"
#include "support/default_data_models.h"
#include "vehicles/damage/armour_penetration.h"
#include "vehicles/damage/vehicle_damage_world.h"
#include "weapons/ammunition_table.h"
#include "weapons/impact/impact_effects.h"
#include "weapons/penetration.h"
#include "weapons/projectile.h"
#include "weapons/weapon_random.h"

namespace {

using namespace vehicle_test;

// The 57 mm solid shot.
constexpr uint32_t kHeardShot = 20;
constexpr float kHeardShotSpeed = 690.0f;

struct HeardWorld : VehicleDamageWorld {
    std::vector<int32_t> cues;
    void playSound(int32_t cue, const Vec3&) override { cues.push_back(cue); }
    void detonateAt(const Vec3&, Soldier*, uint32_t, float, float, Vehicle*) override {}
};

class VehicleHitSounds : public DefaultDataSuite {
protected:
    void SetUp() override { installVehicleDamageWorld(&world); }
    void TearDown() override { installVehicleDamageWorld(nullptr); }

    // One shot at a fresh tank; the round's mass and its speed after the contact.
    struct Shot {
        float massKg = 0.0f, speedAfter = 0.0f;
    };
    Shot shoot(const Vec3& target, const Vec3& direction, uint32_t seed) {
        world.cues.clear();
        tank = makeVehicle(kMediumTankRow);
        tank->ownerUnit = nullptr;
        seedVehicleDamageRandom(seed);
        seedWeaponRandom(seed);
        Projectile round;
        round.ammunitionType = kHeardShot;
        round.ammo = &ammunitionTableRow(kHeardShot);
        round.launchPoint = target - direction * 500.0f;
        round.WorldObject::position = target - direction * 6.0f;
        round.velocity = direction * kHeardShotSpeed;
        if (tank->acceptsRoundContact(Line(round.WorldObject::position, direction * 12.0f))) {
            bool continues = false;
            tank->onProjectileContact(round, continues);
        }
        return {round.ammo->massKg, round.velocity.length()};
    }
    uint32_t surfaceOf(uint32_t face) const {
        const ArmourPlate plate = findPlate(*tank->type, {uint32_t(LocationKind::Hull), 0}, face, 0);
        return armourMaterial(plate.material).impactSurface;
    }

    VehicleScene scene;
    HeardWorld world;
    std::unique_ptr<Vehicle> tank;
};

bool isGlanceCue(int32_t cue) { return cue >= 87 && cue <= 93; }

TEST_F(VehicleHitSounds, AHeavyShotGlancingOffTheFrontRingsByTheEnergyItKeeps) {
    int glances = 0;
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(seed);
        const Shot shot = shoot(Vec3(0.0f, 0.6f, 1.2f), Vec3(-1.0f, 0.0f, 0.0f), seed);
        for (int32_t cue : world.cues) {
            if (!isGlanceCue(cue)) continue;
            ++glances;
            // Steel rings; a 57 mm shot keeps more than the lightest ring's
            // energy even after the glance has taken most of its speed.
            EXPECT_GT(cue, 90);
            EXPECT_LE(cue, int32_t(impactSoundCue(surfaceOf(kFaceFront), shot.massKg, kHeardShotSpeed, 1.0f)));
        }
    }
    EXPECT_GT(glances, 0);
}

TEST_F(VehicleHitSounds, TheFirstPlateAShotGoesThroughSoundsByItsStrikingEnergy) {
    int pierced = 0;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        const Shot shot = shoot(Vec3(0.0f, 0.0f, 1.0f), Vec3(0.0f, -1.0f, 0.0f), seed);
        if (tank->alert.level < 9) continue;
        ++pierced;
        ASSERT_FALSE(world.cues.empty());
        const int32_t cue = world.cues.front();
        const uint32_t surface = surfaceOf(kFaceLeft);
        EXPECT_GE(cue, int32_t(penetrationSoundCue(surface, shot.massKg, shot.speedAfter, 0.0f)));
        EXPECT_LE(cue, int32_t(penetrationSoundCue(surface, shot.massKg, kHeardShotSpeed, 1.0f)));
    }
    EXPECT_GT(pierced, 6);
}

}  // namespace
