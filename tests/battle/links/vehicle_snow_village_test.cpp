// A tank on the village map under the mission's snow, headless: on snowed
// tiles the battle answers the same cover depth to men and to vehicles, a
// tank sinks by it times its ground pressure over 7 and men hear snow under
// their feet; bare ground sinks nothing. And the smoke, dust and foam a tank
// gives off are seen by the side that alone knows of it.
#include <gtest/gtest.h>

#include "battle/fog/fog_of_war.h"
#include "battle/links/vehicle_village_drive.h"
#include "soldiers/object/soldier_world.h"
#include "vehicles/movement/vehicle_mobility.h"

using namespace villagedrive;

namespace {

// An open tile of the village (no water, no house, off the decks), with open
// ground for some metres round it.
bool openPatch(Battle& b, Vec3& at) {
    const BattleMap& map = *b.map;
    for (int32_t y = 30; y + 30 < map.tileRows; y += 6)
        for (int32_t x = 30; x + 30 < map.tileRowLength; x += 6) {
            bool open = true;
            for (int32_t dy = -8; dy <= 8 && open; ++dy)
                for (int32_t dx = -8; dx <= 8 && open; ++dx) {
                    const TerrainType& row = terrainTypeTable[map.terrainAt(x + dx, y + dy)];
                    open = row.openGround && !row.water && tileMovementCost(map.tile(x + dx, y + dy), 2) < 40;
                }
            at = Vec3(float(x), float(y), 0.0f);
            if (open && !onAnyDeck(b, at) && !b.map->cellAt(at).isBridgeCell()) return true;
        }
    return false;
}

TEST_F(VehicleVillageDrive, SnowSinksMenAndTanksOnTheSnowedTilesAlone) {
    Battle& b = make(kStartPlaceholderRow);
    if (!startVillage(b)) GTEST_SKIP() << "no village map in the data";
    Vec3 at;
    ASSERT_TRUE(openPatch(b, at)) << "no open ground in the village";
    const Vec3 bare = at + Vec3(20.0f, 0.0f, 0.0f);
    // The patch snowed over (dirt snow); the ground 20 m east stays as it was.
    for (int32_t dy = -6; dy <= 6; ++dy)
        for (int32_t dx = -6; dx <= 6; ++dx) b.map->setTerrain(int32_t(at.x) + dx, int32_t(at.y) + dy, 47);
    ASSERT_FALSE(isSoftGroundCover(b.map->terrainAt(int32_t(bare.x), int32_t(bare.y))));
    Vehicle* tank = crewedTank(b, at, 0.0f);
    ASSERT_NE(tank, nullptr);
    const float pressure = tank->type->groundPressure;

    struct Case {
        int32_t coverClass;
        float depth;
    };
    for (const Case& c : {Case{0, 0.0f}, Case{1, 0.05f}, Case{2, 0.10f}, Case{3, 0.17f}}) {
        SCOPED_TRACE(c.coverClass);
        b.groundCoverClass = c.coverClass;
        EXPECT_FLOAT_EQ(soldierWorld().groundCoverDepth(), c.depth);
        EXPECT_FLOAT_EQ(vehicleMoveWorld().groundCoverDepth(), c.depth) << "the same depth for vehicles";
        tank->placeAt(at, false, 0.0f);
        EXPECT_FLOAT_EQ(tank->sinkDepth(), c.depth * pressure / 7.0f);
        EXPECT_NEAR(tank->WorldObject::position.z, b.map->groundHeightAt(at.x, at.y) - tank->sinkDepth(), 1e-3f);
        tank->placeAt(bare, false, 0.0f);
        EXPECT_EQ(tank->sinkDepth(), 0.0f) << "bare ground";
    }
    EXPECT_EQ(soldierWorld().terrainKindAt(at.x, at.y), int32_t(kSoftCoverTerrainKind)) << "snow underfoot";
    EXPECT_EQ(soldierWorld().terrainKindAt(bare.x, bare.y), int32_t(kOrdinaryTerrainKind));
    EXPECT_EQ(soldierWorld().terrainKindAt(-5.0f, at.y), -1) << "off the map";
    b.groundCoverClass = 0;
}

TEST_F(VehicleVillageDrive, WhatATankGivesOffIsSeenByTheSideThatAloneKnowsOfIt) {
    Battle& b = make(kStartPlaceholderRow);
    if (!startVillage(b)) GTEST_SKIP() << "no village map in the data";
    Vec3 at;
    ASSERT_TRUE(openPatch(b, at));
    Vehicle* tank = crewedTank(b, at, 0.0f);
    ASSERT_NE(tank, nullptr);
    const uint32_t own = tank->side(), other = 1 - own;
    Team* enemy = b.forceMaker->makeTeam(1.0f, battletest::kRiflemanTeamRow, 5, battletest::rifleTeamSpec(other));
    ASSERT_NE(enemy, nullptr);
    enemy->contacts.erase(tank);
    const uint32_t unseen = vehicleMoveWorld().sidesSeeingEffectsOf(*tank);
    EXPECT_EQ(unseen, compareSideVisibility(b, tank));
    EXPECT_EQ(unseen, own) << "the enemy has not spotted it: its own side alone sees its smoke";
    enemy->contacts.insert(tank);
    EXPECT_EQ(vehicleMoveWorld().sidesSeeingEffectsOf(*tank), kBothSidesOrNeither) << "spotted: both sides see it";
    enemy->contacts.erase(tank);
}

}  // namespace
