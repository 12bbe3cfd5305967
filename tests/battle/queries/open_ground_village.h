// The village started and seeded, with a point of open ground on it away from
// every vehicle, and vehicles set down where a test wants them.
#pragma once

#include <cmath>

#include "battle/battle_test_support.h"
#include "battle/forces/battle_force_maker.h"
#include "map/battle_map.h"
#include "vehicles/vehicle.h"

namespace battletest {

class OpenGroundVillageFixture : public RiflemanBattleFixture {
protected:
    // The village started with the seed and a point of open ground with 12 m
    // of it all round and no vehicle within 60 m, at whole metres (so that
    // points a whole number of metres away lie at exactly that distance);
    // null without the data.
    Battle* villageWithOpenGround(uint32_t seed, Vec3& at) {
        Battle* b = startSeededVillage(seed);
        if (!b) return nullptr;
        Vec3 other;
        const bool found = findPointPair(*b, 30.0f, at, other, [b](const Vec3& p, const Vec3&) {
            if (!openGroundAround(*b, p, 12, OpenGround::WalkableAndDrivable)) return false;
            for (const Vehicle* v : b->primaryVehicles)
                if (v && flatDistance(v->WorldObject::position, p) < 60.0f) return false;
            return true;
        });
        if (!found) return nullptr;
        at = Vec3(std::round(at.x), std::round(at.y), b->map->groundHeightAt(std::round(at.x), std::round(at.y)));
        return b;
    }
    // A vehicle of the row for the side, set down at the point.
    static Vehicle* vehicleAt(Battle& b, uint32_t row, uint32_t side, const Vec3& at, float heading = 0.0f) {
        UnitSpec spec = rifleTeamSpec(side);
        Vehicle* v = b.forceMaker->makeVehicle(row, 0, 5, 3, false, spec, 3);
        if (v) b.forceMaker->placeVehicle(*v, at, heading);
        return v;
    }
};

}  // namespace battletest
