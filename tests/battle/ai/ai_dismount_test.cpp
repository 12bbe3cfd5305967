// Passengers leave their vehicle when the group's step says so: the unit that
// controls the vehicle arrives, its passengers get out, and those of the group
// settle in turn, or go on with the moves they already have.
#include <gtest/gtest.h>

#include <vector>

#include "ai_test_world.h"
#include "battle/ai/ai_tables.h"

namespace {

class DismountWorld : public aitest::AiTestWorld {
public:
    void dismountOnArrival(Unit& u, std::vector<Unit*>& left) override {
        ++asked;
        if (&u == carrier) left = passengers;
    }
    Unit* carrier = nullptr;
    std::vector<Unit*> passengers;
    int asked = 0;
};

class AiDismount : public ::testing::Test {
protected:
    void SetUp() override {
        world.finish();
        carrier = &world.addUnit(0, 0, 2, 2);
        seated = &world.addUnit(0, 0, 2, 2);
        moving = &world.addUnit(0, 0, 2, 2);
        world.carrier = carrier;
        world.passengers = {seated, moving};
        world.of(*moving).waypoints.push_back(Waypoint{});
        AiGroup& g = world.group(0, 0);
        for (Unit* u : {carrier, seated, moving}) g.addUnit(u);
        step.posture = kAiHoldFirePosture;
    }
    DismountWorld world;
    Unit* carrier = nullptr;
    Unit* seated = nullptr;
    Unit* moving = nullptr;
    AiPlan step;
};

TEST_F(AiDismount, OnArrivalThePassengersLeaveAndSettleOrGoOnFreeToFire) {
    step.dismount = 1;
    AiGroup& g = world.group(0, 0);
    g.findMember(seated)->destination = &world.cell(3, 3);
    g.settleMember(*g.findMember(carrier), step, nullptr);
    EXPECT_EQ(world.asked, 1) << "only the arriving unit's vehicle is emptied";
    EXPECT_EQ(g.findMember(seated)->destination, nullptr) << "the passenger settled";
    EXPECT_TRUE(world.of(*seated).noTarget) << "with the step's hold-fire posture";
    EXPECT_FALSE(world.of(*moving).noTarget) << "the one on its way may fire";
    EXPECT_GE(world.of(*moving).commandsCleared, 1u);
}

TEST_F(AiDismount, WithoutTheStepsFlagNobodyGetsOut) {
    AiGroup& g = world.group(0, 0);
    g.settleMember(*g.findMember(carrier), step, nullptr);
    EXPECT_EQ(world.asked, 0);
}

}  // namespace
