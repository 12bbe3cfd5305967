/*
 * Checks how a vehicle's display name is put together from numbered texts, a headquarters mark and
 * a name of its own. The fixture makes a generated text database the active one, and the tests
 * edit the medium tank's row in the shared type table. Both are global, so TearDown has to put
 * them back or later tests would see them. An expected string such as "n10 n11" shows which index
 * each part was read from.
 */
#include <gtest/gtest.h>

#include <string>

#include "../vehicle_test_support.h"
#include "core/text/text_database.h"
#include "vehicles/names/vehicle_names.h"

namespace {

using namespace vehicle_test;

// Name texts "n0", "n1", ... so that a text shows the index it came from.
class VehicleNames : public ::testing::Test {
protected:
    void SetUp() override {
        std::string table = "name\n";
        for (int i = 0; i < 1000; ++i) table += "<E>n" + std::to_string(i) + "\n";
        table += "headquarters\n<E>HQ\n";
        ASSERT_TRUE(texts.loadText(table.data(), uint32_t(table.size())));
        previous = activeTextDatabase;
        activeTextDatabase = &texts;
        // Copied by value, so the tests may overwrite the table's row and TearDown can still
        // restore it.
        row = mutableVehicleTypeTable()[kMediumTankRow];
    }
    void TearDown() override {
        mutableVehicleTypeTable()[kMediumTankRow] = row;
        activeTextDatabase = previous;
    }
    static std::string named(int32_t kind, int32_t unitNumber, bool hq, const std::string* name, bool shortForm) {
        std::string out;
        formatVehicleName(kMediumTankRow, out, kind, unitNumber, hq, name, shortForm, 1, 3);
        return out;
    }
    TextDatabase texts;
    TextDatabase* previous = nullptr;
    VehicleType row;
};

TEST_F(VehicleNames, KindsCombineTheTexts) {
    VehicleType& t = mutableVehicleTypeTable()[kMediumTankRow];
    t.nameBase = 10;
    t.nameVariant = 11;
    t.nameBracketed = 12;
    t.nameLong = 20;
    t.nameShort = 21;
    const std::string cobra = "Cobra";
    struct Case {
        int32_t kind, unitNumber;
        bool hq;
        const std::string* name;
        bool shortForm;
        const char* expect;
    };
    // A name of its own brings a trailing space, which is why kind 5 shows two spaces before the
    // bracket. Without such a name, kinds 2 and 5 fall back on the long text n20.
    const Case cases[] = {
        {0, 0, false, nullptr, false, "n10 n11 (n12) n20"},
        {0, 0, false, nullptr, true, "n10 (n12) n21"},
        {1, 0, false, nullptr, false, "n10 n11 (n12)"},
        {2, 0, true, &cobra, false, "HQ Cobra "},
        {2, 0, true, nullptr, false, "HQ n20"},
        {3, 0, false, &cobra, false, "Cobra "},
        {5, 0, false, &cobra, false, "Cobra  (n10 n11 (n12))"},
        {5, 0, false, nullptr, false, "n20 (n10 n11 (n12))"},
        {6, 0, false, nullptr, true, "n21"},
    };
    for (const Case& c : cases) EXPECT_EQ(named(c.kind, c.unitNumber, c.hq, c.name, c.shortForm), c.expect) << c.kind;
}

TEST_F(VehicleNames, ATypeWithoutVariantOrBracketsShowsItsBaseName) {
    VehicleType& t = mutableVehicleTypeTable()[kMediumTankRow];
    t.nameBase = 10;
    // Zero means the part is absent. The table does hold an "n0", so a missing check for zero
    // would show up in the result.
    t.nameVariant = 0;
    t.nameBracketed = 0;
    t.nameLong = 0;
    for (bool shortForm : {false, true}) {
        std::string out;
        vehicleTypeName(out, shortForm, t);
        EXPECT_EQ(out, "n10");
    }
    // Kind 5 with nothing before it: the type name without brackets.
    EXPECT_EQ(named(5, 0, false, nullptr, false), "n10");
}

TEST_F(VehicleNames, AVehicleWithoutAUnitNamesItsType) {
    VehicleScene scene;
    VehicleType& t = mutableVehicleTypeTable()[kMediumTankRow];
    t.nameBase = 10;
    t.nameVariant = 0;
    t.nameBracketed = 0;
    auto v = makeVehicle(kMediumTankRow);
    for (int32_t kind : {0, 1, 5, 6}) {
        std::string out;
        v->describe(out, kind, false);
        EXPECT_EQ(out, "n10") << kind;
    }
    // Kind 2 has no type name to fall back on, so without a unit the text stays empty.
    std::string none;
    v->describe(none, 2, false);
    EXPECT_EQ(none, "");
}

}  // namespace
