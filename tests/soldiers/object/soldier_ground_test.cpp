// Soldiers on foot stand lower in deep ground cover, but not in buildings, on
// bridges or riding.
#include <gtest/gtest.h>

#include "core/time/periodic_timer.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"

namespace {

// Answers the soldier's questions about the ground from plain fields, so a case can change one
// condition at a time. The defaults, 0.3 m of cover on terrain 4 at height 2.0, describe a soldier
// who sinks.
class DeepCoverWorld : public SoldierWorld {
public:
    float depth = 0.3f;
    int32_t terrain = 4;
    bool onBridge = false, inStorey = false;
    float groundHeight(float, float) const override { return 2.0f; }
    float groundCoverDepth() const override { return depth; }
    int32_t terrainKindAt(float, float) const override { return terrain; }
    bool bridgeAt(float, float, float) const override { return onBridge; }
    bool inBuildingStoreyCell(const Soldier&) const override { return inStorey; }
};

// The first case sinks him to 2.0 - 0.3 = 1.7; each later case changes one condition, which alone
// must keep him at 2.0.
TEST(SoldierGroundTest, DeepCoverLowersASoldierOnFootOnlyOnItsGround) {
    clearAllIdRegistries();
    DeepCoverWorld world;
    installSoldierWorld(&world);
    {
        auto s = Soldier::create(1, 3, 1, SoldierUnitData{}, nullptr);
        EXPECT_FLOAT_EQ(s->WorldObject::position.z, 1.7f);  // placed and sunk on creation
        struct Case {
            const char* name;
            float depth;
            int32_t terrain;
            bool bridge, storey, riding;
            float z;
        };
        WorldObject vehicleBody;
        const Case cases[] = {
            {"deep cover", 0.3f, 4, false, false, false, 1.7f},
            {"no cover", 0.0f, 4, false, false, false, 2.0f},
            {"other ground", 0.3f, 3, false, false, false, 2.0f},
            {"on a bridge", 0.3f, 4, true, false, false, 2.0f},
            {"in a building", 0.3f, 4, false, true, false, 2.0f},
            {"riding", 0.3f, 4, false, false, true, 2.0f},
        };
        for (const Case& c : cases) {
            world.depth = c.depth;
            world.terrain = c.terrain;
            world.onBridge = c.bridge;
            world.inStorey = c.storey;
            s->carrier = c.riding ? &vehicleBody : nullptr;
            // sinkIntoGround writes its result into the position, so without this reset the 1.7 of
            // an earlier case could carry over.
            s->WorldObject::position.z = 2.0f;
            s->sinkIntoGround();
            EXPECT_FLOAT_EQ(s->WorldObject::position.z, c.z) << c.name;
        }
        // The riding case comes last and leaves carrier pointing at vehicleBody, which is
        // destroyed before the soldier because it was declared after him.
        s->carrier = nullptr;
    }
    // The world is a local object, so it is uninstalled before it goes out of scope.
    installSoldierWorld(nullptr);
    clearAllIdRegistries();
}

}  // namespace
