// Vehicle hits: one 57 mm shot on a crewless medium tank, from the contact
// test through the model, the plate, the penetration test and the damage.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/io/resource_manager.h"
#include "core/time/periodic_timer.h"
#include "units/id_registry.h"
#include "vehicles/damage/armour_penetration.h"
#include "vehicles/damage/vehicle_damage_world.h"
#include "vehicles/vehicle.h"
#include "weapons/ammunition_table.h"
#include "weapons/projectile.h"

namespace {

// Each pass of the timed loop sets a fresh round in front of one tank, runs the contact test and,
// on contact, the hit itself, then resets the tank for the next pass. The timer clock stands still
// and the damage world swallows detonations. Both are globals, installed before the tank is built
// and withdrawn after it is destroyed.
uint32_t hitBenchClockMs = 10000;
uint32_t hitBenchClock() { return hitBenchClockMs; }

struct QuietHitBenchWorld : VehicleDamageWorld {
    void detonateAt(const Vec3&, Soldier*, uint32_t, float, float, Vehicle*) override {}
};

void BM_ResolveOneHitOnATank(benchmark::State& state) {
    clearAllIdRegistries();
    periodicTimerClock = hitBenchClock;
    ResourceManager resources;
    resources.scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
    QuietHitBenchWorld world;
    installVehicleDamageWorld(&world);
    VehicleRosterEntry entry;
    entry.identity.side = 1;
    auto tank = std::make_unique<Vehicle>(1u, 0, 0, 3, 0, entry, nullptr, false);
    if (tank->models.empty()) {
        state.SkipWithError("the default data has no vehicle models");
        installVehicleDamageWorld(nullptr);
        return;
    }
    seedVehicleDamageRandom(3);
    const Vec3 direction(-1.0f, 0.0f, 0.0f);
    uint64_t shots = 0, pierced = 0;
    for (auto _ : state) {
        // Side to side across the front, at three heights.
        const float y = -1.0f + 0.25f * float(shots % 9);
        // Three divides nine, so height and side offset repeat together every nine shots: shot 4
        // has y = 0.0 and z = 1.3, and so has shot 13.
        const float z = 0.7f + 0.6f * float(shots % 3);
        Projectile round;
        round.ammunitionType = 20;
        round.ammo = &ammunitionTableRow(20);
        round.launchPoint = Vec3(500.0f, y, z);
        // Set down at x = 6 with its full speed, so no flight from the launch point at x = 500 is
        // timed.
        round.WorldObject::position = Vec3(6.0f, y, z);
        round.velocity = direction * 690.0f;
        bool continues = false;
        if (tank->acceptsRoundContact(Line(round.WorldObject::position, direction * 12.0f)))
            tank->onProjectileContact(round, continues);
        // Read before the reset below, which clears the alert after each shot, so the level seen
        // here was raised by this one.
        pierced += tank->alert.level >= 9;
        // The tank stands ready for the next shot.
        tank->alert = VehicleAlert{};
        tank->condition = 0;
        tank->fireSpots.clear();
        tank->decals.clear();
        // Damage left on a component would carry over and make a result depend on the shots before
        // it.
        for (VehicleComponentState& c : tank->components) c.damage = 0.0f;
        ++shots;
    }
    state.counters["pierced"] = double(pierced) / double(shots ? shots : 1);
    tank.reset();
    installVehicleDamageWorld(nullptr);
    periodicTimerClock = nullptr;
    clearAllIdRegistries();
}
BENCHMARK(BM_ResolveOneHitOnATank)->Unit(benchmark::kMicrosecond);

}  // namespace
