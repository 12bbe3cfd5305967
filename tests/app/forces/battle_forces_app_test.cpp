// The village scenario started through the application holds its forces: both
// sides' teams with their soldiers, the attacker's tanks with their crews and
// the defender's minefields and fortifications, every one in its side's set-up
// zone; the battle still reaches its orders phase, and a soldier who moves
// changes the battle's fingerprint.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <vector>

#include "app/app_test_support.h"
#include "app/village_app_game.h"
#include "app/core_system.h"
#include "app/frame_step.h"
#include "app/game_app.h"
#include "app/shell_state.h"
#include "battle/battle.h"
#include "battle/view/battle_view.h"
#include "battle/turns/state_fingerprint.h"
#include "engine/images/image.h"
#include "engine/world/camera.h"
#include "core/io/resource_manager.h"
#include "engine/render/graphics_caps.h"
#include "map/battle_map.h"
#include "soldiers/movement/seat_pose.h"
#include "soldiers/soldier.h"
#include "structures/fieldworks/fortification.h"
#include "structures/fieldworks/minefield.h"
#include "support/gl_test_context.h"
#include "units/team/team.h"
#include "vehicles/vehicle.h"

namespace {

constexpr int kForcesShotWidth = 1024, kForcesShotHeight = 768;

class AppBattleForces : public apptest::VillageAppGame {
protected:
    void SetUp() override { makeGame(kForcesShotWidth, kForcesShotHeight, "brov battle forces"); }
    Battle* startVillage() { return startVillageBattle(); }
    bool inSideZone(Battle& b, const Vec3& p, uint32_t side) {
        if (p.x < 0 || p.y < 0 || p.x >= b.map->mapWidth || p.y >= b.map->mapHeight) return false;
        return b.map->zoneOfCell(b.map->cellAt(p), side) != 0;
    }
    // The player ends the deployment (the computer's ends at once), the turn
    // plays out, and the battle comes back to orders.
    void reachOrders(Battle& b) {
        EXPECT_EQ(b.phase, 6u);
        b.endPhase(false);
        for (int i = 0; i < 5 && coreSystem->gameClockRunning; ++i) {
            coreSystem->gameTimeMs = std::max(coreSystem->gameTimeMs, b.turnEnd);
            frameStep();
        }
        ASSERT_EQ(battleInstance, &b);
        b.endPhase(false);
        EXPECT_EQ(b.phase, 10u);
        frameStep();
    }
    // The share of the battle view's pixels (below the command strip, above the
    // river) that are plain white: no ground texture or blend of them is, but a
    // patch drawn with a missing texture is.
    static double whiteGroundShare() {
        constexpr int kGroundTop = 170, kGroundBottom = 590;  // rows from the top
        const std::vector<uint32_t> px = gltest::readRgb(0, kForcesShotHeight - kGroundBottom, kForcesShotWidth,
                                                         kGroundBottom - kGroundTop);
        size_t white = 0;
        for (uint32_t c : px)
            if (((c >> 16) & 255u) >= 245u && ((c >> 8) & 255u) >= 245u && (c & 255u) >= 245u) ++white;
        return double(white) / double(std::max<size_t>(px.size(), 1));
    }
    void writeShot(const char* name) { apptest::writeAppShot(name, kForcesShotWidth, kForcesShotHeight); }

    apptest::TempUserFolder user;
};

TEST_F(AppBattleForces, TheVillageStartsWithBothSidesForcesInTheirZones) {
    ASSERT_NE(gameApp, nullptr);
    Battle* started = startVillage();
    ASSERT_NE(started, nullptr) << gameApp->files.lastFileError;
    Battle& b = *started;
    ASSERT_NE(b.map, nullptr);

    // Every soldier belongs to exactly one listed team, which lists him.
    std::map<const Soldier*, const Team*> teamOfSoldier;
    uint32_t soldiersBySide[2] = {0, 0};
    for (const Team* t : b.primaryTeams) {
        ASSERT_LT(t->tag.side, 2u);
        EXPECT_FALSE(t->soldiers.empty()) << "a team of the scenario without soldiers";
        for (const Soldier* s : t->soldiers) {
            EXPECT_TRUE(teamOfSoldier.emplace(s, t).second) << "a soldier listed by two teams";
            EXPECT_EQ(s->team, t);
            ++soldiersBySide[t->tag.side];
        }
    }
    EXPECT_EQ(teamOfSoldier.size(), b.primarySoldiers.size()) << "the battle lists exactly the teams' soldiers";
    for (const Soldier* s : b.primarySoldiers) EXPECT_TRUE(teamOfSoldier.count(s));
    EXPECT_GE(soldiersBySide[0], 50u) << "a company attacks";
    EXPECT_GE(soldiersBySide[1], 40u) << "a company defends";

    // The attacker's two tanks; the defender has none.
    uint32_t vehiclesBySide[2] = {0, 0};
    for (const Vehicle* v : b.primaryVehicles) {
        ASSERT_LT(v->tag.side, 2u);
        ++vehiclesBySide[v->tag.side];
        EXPECT_TRUE(inSideZone(b, v->WorldObject::position, v->tag.side))
            << "vehicle at " << v->WorldObject::position.x << ", " << v->WorldObject::position.y;
    }
    EXPECT_EQ(vehiclesBySide[0], 2u);
    EXPECT_EQ(vehiclesBySide[1], 0u);

    // The defender's obstacles: four minefields and ten fortifications in his zone.
    EXPECT_EQ(b.minefields.size(), 4u);
    for (const Minefield* m : b.minefields) {
        EXPECT_EQ(m->tag.side, 1u);
        EXPECT_TRUE(inSideZone(b, m->position, 1)) << "minefield at " << m->position.x << ", " << m->position.y;
    }
    EXPECT_EQ(b.fortifications.size(), 10u);
    for (const Fortification* f : b.fortifications) {
        EXPECT_EQ(f->tag.side, 1u);
        EXPECT_TRUE(inSideZone(b, f->position, 1)) << "fortification at " << f->position.x << ", " << f->position.y;
    }

    // Everyone stands in his side's set-up zone, on the ground.
    for (const auto& [s, t] : teamOfSoldier) {
        const Vec3 p = s->WorldObject::position;
        EXPECT_TRUE(inSideZone(b, p, t->tag.side)) << "side " << t->tag.side << " at " << p.x << ", " << p.y;
        // A man aboard sits in his seat in the hull, above the ground.
        const Vehicle* v = s->vehicle();
        if (const CrewStation* st = v ? v->stationOf(s) : nullptr) {
            const Vec3 seat = placeSeat(st->modeSeat(0).position, st->modeSeat(0).heading, v->WorldObject::position,
                                        v->WorldObject::orientation).position;
            EXPECT_LT((p - seat).length(), 0.01f) << "a man aboard sits in his seat";
        } else {
            // Aboard with no station he rides at the hull's place, settled on
            // the slope under its tracks rather than on the point below its centre.
            EXPECT_NEAR(p.z, b.map->groundHeightAt(p.x, p.y), s->isInsideVehicle() ? 0.1f : 0.01f);
        }
    }
}

TEST_F(AppBattleForces, TheVillageWithItsForcesReachesOrdersAndASoldiersStepChangesTheFingerprint) {
    ASSERT_NE(gameApp, nullptr);
    Battle* started = startVillage();
    ASSERT_NE(started, nullptr) << gameApp->files.lastFileError;
    Battle& b = *started;
    ASSERT_FALSE(b.primarySoldiers.empty());
    reachOrders(b);
    if (HasFatalFailure()) return;
    writeShot("village_forces_orders.bmp");
    EXPECT_LT(whiteGroundShare(), 0.002) << "the village's ground draws white";

    const BattleFingerprint before = battleStateFingerprint(b);
    EXPECT_EQ(battleStateFingerprint(b), before) << "the fingerprint reads the same state the same";
    Soldier& walker = *b.primarySoldiers.front();
    walker.WorldObject::position.x += 1.0f;
    const BattleFingerprint after = battleStateFingerprint(b);
    EXPECT_NE(after.positions, before.positions) << after.describe();
    EXPECT_EQ(after.postures, before.postures);
}

// The tanks are drawn: seen from close by, a frame of the battle draws each
// of them with its models (a vehicle without models is passed over).
TEST_F(AppBattleForces, TheTanksAreDrawnWithTheirModels) {
    ASSERT_NE(gameApp, nullptr);
    Battle* started = startVillage();
    ASSERT_NE(started, nullptr) << gameApp->files.lastFileError;
    Battle& b = *started;
    ASSERT_EQ(b.primaryVehicles.size(), 2u);
    const Vec3 at = b.primaryVehicles.front()->WorldObject::position;
    Camera& camera = *b.currentCamera();
    camera.setPosition(at.x - 18.0f, at.y - 18.0f, at.z + 9.0f);
    camera.lookAt(at);
    for (Vehicle* v : b.primaryVehicles) v->wasDrawn = 0;
    frameStep();
    writeShot("village_forces_tanks.bmp");
    for (const Vehicle* v : b.primaryVehicles) {
        EXPECT_FALSE(v->models.empty()) << v->type->modelName << " without its models";
        EXPECT_EQ(v->wasDrawn, 1) << "a tank in view was not drawn";
    }
}

}  // namespace
