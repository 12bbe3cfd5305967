// What the battle tests of vehicle crews share: the village map started and
// seeded, soldier types whose roles match the seats of a medium tank, a
// half-track and an assault gun, a team type of each vehicle's crew, and two
// open points at a range that see each other over the ground.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "battle/battle_test_support.h"
#include "battle/forces/battle_force_maker.h"
#include "battle/phase_table.h"
#include "map/battle_map.h"
#include "map/sight/line_of_sight.h"
#include "soldiers/soldier.h"
#include "units/tables/team_types.h"
#include "units/team/team.h"
#include "vehicles/vehicle.h"
#include "weapons/weapon/small_arms.h"
#include "weapons/weapon/weapon.h"

namespace crewbattle {

constexpr float kCrewPi = 3.14159265f;
constexpr float kDegree = kCrewPi / 180.0f;
// The angle between two headings (radians, 0..pi).
inline float offBy(float a, float b) {
    float d = std::fmod(std::fabs(a - b), 2.0f * kCrewPi);
    return std::min(d, 2.0f * kCrewPi - d);
}
// Rows of the vehicle table: a medium tank (turret gun, coaxial and bow
// machine guns), a half-track (a heavy machine gun on a ring mount) and an
// assault gun (a gun in the hull, 10 degrees either way).
constexpr uint32_t kMediumTankRow = 1;
constexpr uint32_t kHalftrackRow = 52;
constexpr uint32_t kAssaultGunRow = 163;
// Team types of their crews (the fixture's).
constexpr uint32_t kTankCrewRow = 2, kHalftrackCrewRow = 3, kAssaultGunCrewRow = 4;

// A crew under test and the enemy it faces (see placeCrewScene).
struct CrewScene {
    Battle* battle = nullptr;
    Vehicle* tank = nullptr;
    Vehicle* enemy = nullptr;
    float bearing = 0.0f;  // from the tank to the enemy
    std::string missing;
};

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
    // A further condition on the two points of a scene.
    using PairTest = std::function<bool(Battle&, const Vec3& from, const Vec3& to)>;
    // Two open points `range` apart that see each other over the ground (and
    // pass `also` when given).
    static bool openPair(Battle& b, float range, Vec3& from, Vec3& to, const PairTest& also = nullptr) {
        return battletest::findPointPair(b, range, from, to, [&b, &also](const Vec3& f, const Vec3& t) {
            const auto rule = battletest::OpenGround::WalkableAndDrivable;
            return battletest::openGroundAround(b, f, 8, rule) && battletest::openGroundAround(b, t, 5, rule) &&
                   sightOver(b, f, t) && sightOver(b, t, f) && (!also || also(b, f, t));
        });
    }
    // A tank of `row` with its crew (side 1) at one end of an open stretch of
    // `range` metres, its hull `hullOffset` off the bearing to the other end,
    // where a crewless enemy vehicle of `enemyRow` stands facing it; with
    // `known` the crew remembers the enemy as a shooter of this moment. The
    // battle runs continuously. Null `tank` and the missing thing on failure.
    CrewScene placeCrewScene(uint32_t seed, uint32_t row, uint32_t crewTeam, uint32_t enemyRow, float range,
                             float hullOffset, bool known, const PairTest& also = nullptr) {
        CrewScene s;
        s.battle = startSeededVillage(seed);
        if (!s.battle) return s.missing = "the village", s;
        Battle& b = *s.battle;
        Vec3 from, to;
        if (!openPair(b, range, from, to, also)) return s.missing = "open ground", s;
        s.bearing = std::atan2(to.y - from.y, to.x - from.x);
        UnitSpec spec;
        spec.side = 1;
        spec.force = 1;
        spec.quality[0] = 3;
        Vehicle* tank = b.forceMaker->makeVehicle(row, crewTeam, 31, 3, false, spec, 3);
        if (!tank || !tank->ownerUnit) return s.missing = "the tank", s;
        b.forceMaker->placeVehicle(*tank, from, s.bearing + hullOffset + 2.0f * kCrewPi);
        UnitSpec enemySpec = spec;
        enemySpec.side = 0;
        s.enemy = b.forceMaker->makeVehicle(enemyRow, 0, 32, 3, false, enemySpec, 3);
        if (!s.enemy) return s.missing = "the enemy", s;
        b.forceMaker->placeVehicle(*s.enemy, to, s.bearing + kCrewPi);
        if (known) {
            ThreatContact c;
            c.target.kind = kTargetVehicle;
            c.target.target = reinterpret_cast<uintptr_t>(s.enemy);
            c.time = vehicleNow();
            tank->threatContacts.push_back(c);
        }
        s.tank = tank;
        b.phase = kContinuousRow;
        return s;
    }
    // The crewless enemy vehicle of the scene taken away and an armed rifle
    // team (side 0) standing in its place, facing the tank, each of whose men
    // the tank remembers as a shooter of this moment. Null when none was placed.
    static Team* swapEnemyForRifleTeam(CrewScene& s, std::vector<std::unique_ptr<SmallArms>>& rifles) {
        Battle& b = *s.battle;
        const Vec3 at = s.enemy->WorldObject::position;
        b.forceMaker->removeFromBattle(*s.enemy);
        Team* team = battletest::placeRifleTeam(b, battletest::rifleTeamSpec(0), 9, at, s.bearing + kCrewPi);
        if (!team) return nullptr;
        battletest::armRifles(b, *team, {80, true, 60, 2}, &rifles);
        for (Soldier* man : team->soldiers) {
            ThreatContact c;
            c.target.kind = kTargetSoldier;
            c.target.target = reinterpret_cast<uintptr_t>(man);
            c.time = vehicleNow();
            s.tank->threatContacts.push_back(c);
        }
        return team;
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
