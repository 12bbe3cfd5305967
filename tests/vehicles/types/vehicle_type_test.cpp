/*
 * Checks the vehicle type table in two ways: the real rows are read through the lookup functions,
 * and small hand-made tables are run through resolveVehicleTypeInheritance. A row with a parent
 * takes over the parent's data, then applies its own changes, and keeps its own row and
 * identifier. A parent of 0 means there is nothing left to inherit, so it serves both as the mark
 * of a root row and as the sign that a row has been resolved. The hand-made tables are filled in
 * first and resolved once, after which the tests read the results.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vehicles/types/vehicle_type.h"
#include "vehicles/vehicle.h"

namespace {

// The fallbacks differ from lookup to lookup: an unknown type gives row 1, a missing component -1
// and an unmatched location 0. A caller can't test them all for one common failure value.
TEST(VehicleTypeTable, LookupsAnswerTheirFallbacks) {
    EXPECT_EQ(vehicleTypeRowOf(vehicleTypeId(5)), 5u);
    EXPECT_EQ(vehicleTypeRowOf(999), 1u);  // a removed type loads as row 1
    EXPECT_EQ(vehicleTypeRowOf(1), 1u);
    EXPECT_EQ(componentIndex(1, 77, 0, 0), -1);
    EXPECT_EQ(componentIndex(1, 77, 0, 3), 2);
    EXPECT_EQ(componentIndex(1, 103, 0, 0), int32_t(componentCount(vehicleTypeRow(1))) - 1);
    EXPECT_EQ(crewPositionIndex(1, {23, 0}, 0), 3);  // the driver
    EXPECT_EQ(crewPositionIndex(1, {23, 5}, 2), -2);
    EXPECT_EQ(locationIndex(1, {2, 0}), 1);
    EXPECT_EQ(locationIndex(1, {2, 7}), 0);
}

// Row 0 is left out. Looking every identifier up again proves them unique, because two rows
// sharing one would get the same answer and one of them would fail.
TEST(VehicleTypeTable, EveryRowHasAModelAndAUniqueIdentifier) {
    for (uint32_t row = 1; row < kVehicleTypeRows; ++row) {
        const VehicleType& t = vehicleTypeRow(row);
        SCOPED_TRACE(row);
        EXPECT_EQ(t.row, row);
        EXPECT_NE(t.modelName[0], 0);
        EXPECT_EQ(t.parent, 0u);  // every parent resolved
        EXPECT_EQ(vehicleTypeRowOf(t.identifier), row);
        EXPECT_GE(locationCount(t), 1u);
        EXPECT_EQ(t.locations[0].kind, uint32_t(LocationKind::Hull));
    }
}

TEST(VehicleTypeTable, InheritedRowsTakeTheParentsModelAndKeepTheirIdentity) {
    EXPECT_STREQ(vehicleTypeRow(39).modelName, vehicleTypeRow(38).modelName);
    EXPECT_EQ(vehicleTypeRow(39).identifier, 1039u);
    // 58 inherits from 57, which inherits from 52.
    EXPECT_STREQ(vehicleTypeRow(58).modelName, "m3-halftrack-50cal");
    EXPECT_EQ(vehicleTypeRow(58).nameVariant, 158u);
    EXPECT_FLOAT_EQ(vehicleTypeRow(76).weight, 1.3f);
    EXPECT_EQ(vehicleTypeRow(44).carried[0].rounds, 600);
}

// A top speed of 0 does not make a type static: the dump has it and is still refused. The flag
// pointer may be left out, as in the call for the tank.
TEST(VehicleTypeTable, StaticTypesAndTheAmmunitionDump) {
    bool emplacement = false;
    Vehicle dump;
    dump.type = &vehicleTypeRow(kAmmoDumpRow);
    EXPECT_EQ(dump.type->maxSpeed, 0.0f);
    EXPECT_FALSE(dump.isStaticType(&emplacement));
    Vehicle bunker;
    bunker.type = &vehicleTypeRow(246);
    EXPECT_TRUE(bunker.isStaticType(&emplacement));
    EXPECT_TRUE(emplacement);
    Vehicle tank;
    tank.type = &vehicleTypeRow(1);
    EXPECT_FALSE(tank.isStaticType());
}

// A small table: row 1 a root with a full carried list, the others variants.
std::array<VehicleType, kVehicleTypeRows> inheritanceTable() {
    // Value initialisation zeroes every row, so parents are 0 and no change flag is set until a
    // test sets it. Identifiers of 5000 plus the row show whether a copy from the parent overwrote
    // a row's identity.
    std::array<VehicleType, kVehicleTypeRows> table{};
    for (uint32_t row = 0; row < kVehicleTypeRows; ++row) {
        table[row].row = row;
        table[row].identifier = 5000 + row;
    }
    VehicleType& root = table[1];
    std::strcpy(root.modelName, "root");
    root.weight = 30.0f;
    // Only slot 0 is taken, so slot 1 is the first free one for additions.
    root.carried[0] = {3, 100};
    root.reserve[0] = {6, 50};
    root.carriedItems[0] = {0, 4, 2};
    return table;
}

// Row 2 can't be copied from row 3 until row 3 has been filled from row 1, or it would miss the
// weight of 30 and the added ammunition. Going through the rows once in order would meet row 2 too
// early.
TEST(VehicleTypeInheritance, AGrandchildIsResolvedAfterItsParent) {
    auto table = inheritanceTable();
    table[2].parent = 3;  // before its parent in row order: resolved a pass later
    std::strcpy(table[2].changes.modelName, "grandchild");
    table[3].parent = 1;
    table[3].changes.carriedAdditions[0] = {7, 20};
    resolveVehicleTypeInheritance(table);
    EXPECT_EQ(table[2].parent, 0u);
    EXPECT_EQ(table[2].row, 2u);
    EXPECT_EQ(table[2].identifier, 5002u);
    EXPECT_STREQ(table[2].modelName, "grandchild");
    EXPECT_FLOAT_EQ(table[2].weight, 30.0f);
    // The parent's addition came with the copy of the resolved parent.
    EXPECT_EQ(table[2].carried[1].type, 7u);
    EXPECT_STREQ(table[3].modelName, "root");
}

// A count of 0 in the first addition ends the whole list, so type 8 behind it is not added either.
// Otherwise additions go behind the root's type 3, giving 3, 7, 8. Emptying happens before adding,
// which is why it makes room even in a full list.
TEST(VehicleTypeInheritance, ListAdditionsFollowTheirRules) {
    struct Case {
        const char* what;
        std::array<AmmoLoadEntry, 6> additions;
        bool fullList;
        bool empty;
        std::array<uint32_t, 3> expectTypes;
    };
    const Case cases[] = {
        {"first addition without a count adds nothing", {{{7, 0}, {8, 10}}}, false, false, {3, 0, 0}},
        {"additions fill from the first free slot", {{{7, 5}, {8, 10}}}, false, false, {3, 7, 8}},
        {"a full list stays full", {{{7, 5}}}, true, false, {9, 9, 9}},
        {"emptying first makes room", {{{7, 5}}}, true, true, {7, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto table = inheritanceTable();
        if (c.fullList)
            for (AmmoLoadEntry& e : table[1].carried) e = {9, 1};
        table[2].parent = 1;
        table[2].changes.carriedAdditions = c.additions;
        table[2].changes.emptyCarried = c.empty ? 1 : 0;
        resolveVehicleTypeInheritance(table);
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(table[2].carried[i].type, c.expectTypes[i]) << i;
        // The flag that empties the ammunition also leaves no carried items from the parent.
        if (c.empty) {
            EXPECT_EQ(table[2].carriedItems[0].count, 0);
        }
    }
}

// Rows 5 and 6 each wait for the other, so neither ever becomes ready and the resolver must still
// end. A parent other than 0 afterwards therefore means that nothing was inherited, as the empty
// model name of row 7 shows.
TEST(VehicleTypeInheritance, CyclesAndMarkedRowsStayAsTheyAre) {
    auto table = inheritanceTable();
    table[5].parent = 6;
    table[6].parent = 5;
    table[7].parent = 1;
    table[7].noInheritance = 1;
    resolveVehicleTypeInheritance(table);  // ends
    EXPECT_EQ(table[5].parent, 6u);
    EXPECT_EQ(table[6].parent, 5u);
    EXPECT_EQ(table[7].parent, 1u);
    EXPECT_EQ(table[7].modelName[0], 0);
}

// A changed value counts only when the flag of its block is set: both rows ask for a weight of 5,
// but row 2 keeps the inherited 30.
TEST(VehicleTypeInheritance, ReplacementBlocksApplyOnlyWithTheirFlags) {
    auto table = inheritanceTable();
    table[2].parent = 1;
    table[2].changes.weight = 5.0f;  // no flag: ignored
    table[3].parent = 1;
    table[3].changes.replaceMobility = 1;
    table[3].changes.weight = 5.0f;
    resolveVehicleTypeInheritance(table);
    EXPECT_FLOAT_EQ(table[2].weight, 30.0f);
    EXPECT_FLOAT_EQ(table[3].weight, 5.0f);
}

}  // namespace
