// The dischargers' fan and the smoke orders each kind of discharger answers.
#include <gtest/gtest.h>

#include <vector>

#include "units/orders/waypoint.h"
#include "vehicles/gunnery/vehicle_dischargers.h"

namespace {

constexpr float kDischargerDeg = 0.017453292f;

// The loop reads one entry of degrees for each grenade, so the list must hold at least n of them.
struct DischargerFanCase {
    int32_t n;
    std::vector<float> degrees;  // grenade i's bearing about the salvo's
};

// The expected offsets follow ((n - 1) / 2 - i) * 6 degrees: in a salvo of four, grenade 0 leaves
// at +9 and grenade 3 at -9. The salvo's bearing is 1 radian rather than 0, so a fan that dropped
// the bearing would fail.
TEST(VehicleDischargers, ASalvoLeavesInAFanSixDegreesApartCentredOnItsBearing) {
    for (const DischargerFanCase& c : {DischargerFanCase{1, {0.0f}}, DischargerFanCase{2, {3.0f, -3.0f}}, DischargerFanCase{3, {6.0f, 0.0f, -6.0f}},
                             DischargerFanCase{4, {9.0f, 3.0f, -3.0f, -9.0f}}})
        for (int32_t i = 0; i < c.n; ++i)
            EXPECT_NEAR(dischargerFanBearing(1.0f, c.n, i), 1.0f + c.degrees[size_t(i)] * kDischargerDeg, 1e-5f) << c.n << " " << i;
}

// An angle of -1 stands for an order without a bearing; row picks the discharger's entry in the
// table.
struct DischargerOrderCase {
    const char* name;
    uint32_t kind;
    float angle;
    uint32_t row;
    uint32_t grenade;  // 0: the discharger does not answer
};

// Order kind, bearing and row decide together: row 0 answers a plain smoke order with grenade 9,
// but gives 0 once the same order carries a bearing.
TEST(VehicleDischargers, EachDischargerAnswersTheOrdersItsGrenadesSuit) {
    const DischargerOrderCase cases[] = {
        {"smoke order, smoke row", kCommandSmoke, -1.0f, 0, 9},
        {"smoke order with a bearing", kCommandSmoke, 1.0f, 0, 0},
        {"close defence, smoke row without an alternate", kCommandSmokeHere, 1.0f, 0, 0},
        {"close defence, smoke row with an alternate", kCommandSmokeHere, 1.0f, 4, 13},
        {"smoke order, the flame row 6", kCommandSmoke, -1.0f, 6, 11},
        {"no smoke order", kCommandNone, -1.0f, 0, 0},
        {"a row outside the table reads row 0", kCommandSmoke, -1.0f, 99, 9},
    };
    for (const DischargerOrderCase& c : cases) {
        UnitCommand command;
        command.kind = c.kind;
        command.angle = c.angle;
        EXPECT_EQ(dischargerGrenadeFor(command, c.row), c.grenade) << c.name;
    }
}

// Rows run from 0 to 6, so row 7 is the first past the end and must read as row 0, with 4 grenades
// a salvo.
TEST(VehicleDischargers, TheTableHoldsItsSevenKinds) {
    EXPECT_EQ(smokeDischargerRow(0).perSalvo, 4u);
    EXPECT_EQ(smokeDischargerRow(3).intervalMs, 5000u);
    EXPECT_EQ(smokeDischargerRow(4).aimed, 1u);
    EXPECT_FLOAT_EQ(smokeDischargerRow(5).launchSpeed, 18.0f);
    EXPECT_EQ(smokeDischargerRow(6).soundCue, 0u);
    EXPECT_EQ(smokeDischargerRow(7).perSalvo, smokeDischargerRow(0).perSalvo);
}

}  // namespace
