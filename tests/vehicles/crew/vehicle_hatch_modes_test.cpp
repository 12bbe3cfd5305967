// The modes a crewman heads to by his seat's hatch kind: a commander's seat
// riding opened up goes head out and stays there, from standing out he comes
// back to head out, and a change of two modes goes through the middle one.
#include <gtest/gtest.h>

#include "../vehicle_test_support.h"

namespace {

using namespace vehicle_test;

struct HatchModeCase {
    int32_t from;
    int32_t wanted;
    int32_t firstStep;  // -1: he keeps his mode
    uint32_t ms;        // the change's time
};

class VehicleHatchModes : public ::testing::Test {
protected:
    VehicleScene scene;
};

TEST_F(VehicleHatchModes, ACommandersSeatRidingOpenedUpGoesHeadOut) {
    auto v = makeVehicle(kMediumTankRow);
    CrewStation* commander = nullptr;
    for (CrewStation& s : v->stations)
        if (v->type->crew[s.position].seatKind == 6) commander = &s;
    ASSERT_NE(commander, nullptr) << "the medium tank's commander sits in a seat of hatch kind 6";
    // An empty seat weighs by the open set: 0.14, 0.18, 0.14 for modes 0, 1, 2.
    ASSERT_FALSE(v->stationRestricted(*commander));
    const std::array<float, 3> w = v->hatchModeWeights(*commander);
    EXPECT_FLOAT_EQ(w[0], 0.14f);
    EXPECT_FLOAT_EQ(w[1], 0.18f);
    EXPECT_FLOAT_EQ(w[2], 0.14f);
    const HatchModeCase cases[] = {
        {0, 1, 1, 1100},  // his hatch shut: it opens first
        {1, 1, -1, 0},    // his own mode at 0.17 still beats 0.14
        {2, 1, 1, 400},   // down one mode
    };
    for (const HatchModeCase& c : cases) {
        commander->setMode(c.from);
        commander->hasTask = 0;
        EXPECT_EQ(v->wantedHatchMode(*commander), c.wanted) << c.from;
        const uint32_t state = v->hatchModeTask(*commander);
        if (c.firstStep < 0) {
            EXPECT_EQ(state, 0u) << c.from;
            continue;
        }
        EXPECT_EQ(state, 73u) << c.from;
        EXPECT_EQ(commander->task.targetMode, c.firstStep) << c.from;
        EXPECT_EQ(commander->transition.periodMs, c.ms) << c.from;
        v->finishHatchChange(*commander);
        EXPECT_EQ(commander->mode, c.firstStep) << c.from;
    }
}

TEST_F(VehicleHatchModes, AChangeOfTwoModesGoesThroughTheMiddleOne) {
    auto v = makeVehicle(kMediumTankRow);
    // A driver's seat (kind 1) wants mode 0 in either set: from standing out
    // (2) he first goes to head out (1), then inside.
    CrewStation* driver = nullptr;
    for (CrewStation& s : v->stations)
        if (v->type->crew[s.position].seatKind == 1) driver = &s;
    ASSERT_NE(driver, nullptr);
    driver->setMode(2);
    ASSERT_EQ(v->wantedHatchMode(*driver), 0);
    ASSERT_EQ(v->hatchModeTask(*driver), 73u);
    EXPECT_EQ(driver->task.targetMode, 1);
    v->finishHatchChange(*driver);
    ASSERT_EQ(v->hatchModeTask(*driver), 73u);
    EXPECT_EQ(driver->task.targetMode, 0);
    EXPECT_EQ(driver->transition.periodMs, 400u);
    v->finishHatchChange(*driver);
    EXPECT_EQ(driver->mode, 0);
    EXPECT_EQ(v->hatchModeTask(*driver), 0u) << "inside he stays";
}

}  // namespace
