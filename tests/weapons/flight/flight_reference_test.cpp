// The frame-by-frame flight against a fine integration of the same drag law.
#include <gtest/gtest.h>

#include "units/id_registry.h"
#include "weapons/flight/flight_helpers.h"

namespace {

struct ReferenceRound {
    const char* what;
    uint32_t type;
    float speed;
    float elevationDeg;
};

const ReferenceRound kReferenceRounds[] = {
    {"rifle ball", 2, 853.0f, 3.0f},
    {"machine-gun round", 3, 755.0f, 8.0f},
    {"75 mm shell", 22, 463.0f, 15.0f},
    {"mortar bomb", 40, 211.0f, 45.0f},
    {"rocket with motor", 46, 40.0f, 20.0f},
};

}  // namespace

class FlightReference : public ::testing::TestWithParam<uint32_t> {
protected:
    void TearDown() override { clearAllIdRegistries(); }
};

// Frames of 5 ms, of the battle's 1/65 s frame and of a computed turn's 50 ms step.
TEST_P(FlightReference, FramesAgreeWithAFineIntegrationWithinHalfAPercent) {
    const uint32_t dt = GetParam();
    for (const ReferenceRound& r : kReferenceRounds) {
        const flighttest::Landing game = flighttest::flyUntilLanding(r.type, r.speed, r.elevationDeg, dt);
        const flighttest::Landing reference = flighttest::referenceLanding(r.type, r.speed, r.elevationDeg);
        ASSERT_TRUE(game.landed && reference.landed) << r.what;
        EXPECT_NEAR(game.range, reference.range, 0.005 * reference.range) << r.what << " at " << dt << " ms";
        EXPECT_NEAR(game.timeMs, reference.timeMs, 0.005 * reference.timeMs) << r.what << " at " << dt << " ms";
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, FlightReference, ::testing::Values(5u, 15u, 50u, 12u));
