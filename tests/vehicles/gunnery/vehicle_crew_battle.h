// What the battle tests of vehicle crews share: the village map started and
// seeded, soldier types whose roles match the seats of a medium tank, a
// half-track and an assault gun, a team type of each vehicle's crew, and two
// open points at a range that see each other over the ground.
#pragma once

#include <cmath>
#include <set>
#include <vector>

#include "battle/battle_test_support.h"
#include "map/battle_map.h"
#include "map/sight/line_of_sight.h"
#include "units/tables/team_types.h"
#include "vehicles/vehicle.h"
#include "weapons/weapon/weapon.h"

namespace crewbattle {

constexpr float kCrewPi = 3.14159265f;
// Rows of the vehicle table: a medium tank (turret gun, coaxial and bow
// machine guns), a half-track (a heavy machine gun on a ring mount) and an
// assault gun (a gun in the hull, 10 degrees either way).
constexpr uint32_t kMediumTankRow = 1;
constexpr uint32_t kHalftrackRow = 52;
constexpr uint32_t kAssaultGunRow = 163;
// Team types of their crews (the fixture's).
constexpr uint32_t kTankCrewRow = 2, kHalftrackCrewRow = 3, kAssaultGunCrewRow = 4;

// The crews: soldier types whose roles match the seats they take (commander,
// gunner, loader, driver, bow gunner; the half-track's commander and machine
// gunner), and a team type of each vehicle's crew.
class VehicleCrewBattle : public battletest::RiflemanBattleFixture {
protected:
    void SetUp() override {
        battletest::RiflemanBattleFixture::SetUp();
        if (IsSkipped()) return;
        // Soldier types 3..9 by role.
        const uint32_t roles[] = {16, 18, 21, 23, 24, 17, 20};
        for (uint32_t role : roles) {
            const int32_t type = int32_t(tables.soldierTypes.size());
            tables.soldierTypes.push_back({role, 0, 0, 0, type, 0});
        }
        installSoldierFigureTables(&tables);
        std::vector<TeamTypeRow> rows = battletest::riflemanTeamTypes();
        rows.resize(kAssaultGunCrewRow + 1);
        const auto crew = [&rows](uint32_t row, std::vector<int32_t> types) {
            rows[row].c[0] = 1;
            rows[row].c[1] = int32_t(40 + row);
            for (size_t k = 0; k < types.size(); ++k) {
                rows[row].c[7 + 2 * k] = types[k];
                rows[row].c[8 + 2 * k] = k == 0 ? 6 : 3;
            }
        };
        crew(kTankCrewRow, {3, 4, 5, 6, 7});
        crew(kHalftrackCrewRow, {8, 9, 6});
        crew(kAssaultGunCrewRow, {3, 4, 5, 6});
        installTeamTypeTable(rows);
    }
    static bool sightOver(Battle& b, const Vec3& from, const Vec3& to) {
        return lineOfSightUncached(*b.map, nullptr, from + Vec3(0, 0, 2.2f), to + Vec3(0, 0, 1.0f), true, false,
                                   false, 2);
    }
    // Two open points `range` apart that see each other over the ground.
    static bool openPair(Battle& b, float range, Vec3& from, Vec3& to) {
        return battletest::findPointPair(b, range, from, to, [&b](const Vec3& f, const Vec3& t) {
            const auto rule = battletest::OpenGround::WalkableAndDrivable;
            return battletest::openGroundAround(b, f, 8, rule) && battletest::openGroundAround(b, t, 5, rule) &&
                   sightOver(b, f, t) && sightOver(b, t, f);
        });
    }
    // Takes away the rounds of the mounts `pick` chooses: loaded, racked and carried.
    template <class Pick>
    static void unload(Vehicle& v, Pick pick) {
        for (VehicleComponentState& c : v.components)
            if (c.object && pick(*c.object)) {
                for (AmmoTally* tally : {&v.stowedAmmo, &v.carriedAmmo}) {
                    std::set<uint32_t> types;
                    c.object->collectAmmunitionTypes(types);
                    for (uint32_t type : types) tally->take(type, tally->count(type));
                }
                c.object->roundsLoaded = 0;
            }
    }
    // One step of the battle and its clocks.
    void stepBattle(Battle& b, uint32_t ms) {
        env.setGameTime(env.gameTime() + ms);
        clock.advance(ms);
        b.update(ms);
        if (timerQueue) timerQueue->runFor(0);
    }
    enginetest::TestClock clock;
};

}  // namespace crewbattle
