// A vehicle reports the row of the contact class table it is marked and named
// under: the markers, the contact fog and the laying time all read that row.
#include <gtest/gtest.h>

#include <string>

#include "units/tables/contact_classes.h"
#include "vehicles/damage/armour_tables.h"
#include "vehicles/types/vehicle_type.h"
#include "vehicles/vehicle.h"

namespace {

struct KindCase {
    uint32_t row;
    const char* contactName;
    uint32_t group;     // 2 tanks, 3 other armour, 4 soft vehicles, 5 works
    uint32_t fogClass;  // what an unidentified contact of it shows as
};

class VehicleKindCodes : public ::testing::TestWithParam<KindCase> {};

TEST_P(VehicleKindCodes, NameTheContactClassTheVehicleIsMarkedUnder) {
    const KindCase& c = GetParam();
    const VehicleType& t = vehicleTypeRow(c.row);
    const ContactClassRow& contact = contactClassRow(t.kindCode);
    EXPECT_EQ(std::string(contact.name), c.contactName);
    EXPECT_EQ(contactClassGroup(t.kindCode), c.group);
    EXPECT_EQ(contact.fogClass, c.fogClass);
}

INSTANTIATE_TEST_SUITE_P(Rows, VehicleKindCodes,
                         ::testing::Values(KindCase{1, "tank", 2, 45},            // m4-75-early
                                           KindCase{49, "light armor", 3, 44},    // m2 half-track
                                           KindCase{104, "armored_car", 3, 44},   // staghound
                                           KindCase{70, "vehicle", 4, 43},        // jeep
                                           KindCase{85, "truck", 4, 43},          // gmc-cckw
                                           KindCase{246, "bunker", 5, 40},        // emplacement
                                           KindCase{kAmmoDumpRow, "defensive", 5, 40}));

// No vehicle passes for a man, a gun crew or an unidentified contact.
TEST(VehicleKindCodes, EveryRowNamesAVehicleOrWorksClass) {
    for (uint32_t row = 1; row < kVehicleTypeRows; ++row) {
        const VehicleType& t = vehicleTypeRow(row);
        SCOPED_TRACE(row);
        ASSERT_LT(t.kindCode, kContactClassCount);
        const uint32_t group = contactClassGroup(t.kindCode);
        EXPECT_GE(group, 2u);
        EXPECT_LE(group, 5u);
    }
}

}  // namespace
