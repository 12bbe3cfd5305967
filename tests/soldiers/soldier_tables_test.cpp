/*
 * Pins single cells of the soldier level and role tables, so that an edited row or a shifted
 * column shows as a failing test. Level cells are read by level and column, whole or as floats,
 * and role rows by index. Both lookups must also answer for an index beyond their table, with 0 or
 * with the first row.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "soldiers/tables/soldier_tables.h"

namespace {

TEST(SoldierTablesTest, LevelTableColumns) {
    EXPECT_EQ(soldierLevelWhole(0, kLevelReactionTimeMs), 6000u);
    EXPECT_EQ(soldierLevelWhole(5, kLevelReactionTimeMs), 1750u);
    EXPECT_FLOAT_EQ(soldierLevelValue(5, kLevelSustainedRate), 1.0001f);
    EXPECT_EQ(soldierLevelWhole(2, kLevelPressureWindowMs), 30000u);
    EXPECT_FLOAT_EQ(soldierLevelValue(3, 28), -0.1f);
    EXPECT_FLOAT_EQ(soldierLevelValue(1, kLevelFireThreshold), 1.6f);
    EXPECT_FLOAT_EQ(soldierLevelValue(4, 36), 0.94f);
    for (uint32_t level = 0; level < kSoldierLevelCount; ++level) EXPECT_EQ(soldierLevelWhole(level, 0), level);
    // Motivation m reads column m + 1.
    EXPECT_FLOAT_EQ(soldierShockFactor(0, 0), 3.0f);
    EXPECT_FLOAT_EQ(soldierShockFactor(0, 5), 0.6f);
    // A damaged level or column does not read past the table.
    EXPECT_EQ(soldierLevelWhole(9, 99), 0u);
}

TEST(SoldierTablesTest, RoleTags) {
    for (uint32_t role = 0; role < kSoldierRoleCount; ++role) {
        const char* expected = (role == 2 || role == 16) ? "co" : (role == 3 || role == 4) ? "xo" : "";
        EXPECT_STREQ(soldierRoleRow(role).tag, expected) << role;
        EXPECT_EQ(soldierRoleRow(role).index, role);
    }
    EXPECT_EQ(soldierRoleRow(14).firstLinkLevel, 4u);
    EXPECT_EQ(soldierRoleRow(15).secondLinkLevel, 4u);
    EXPECT_STREQ(soldierRoleRow(24).locationNames[2], "radiooperator");
    EXPECT_EQ(soldierRoleRow(23).driver, 1);
    EXPECT_EQ(soldierRoleRow(23).stationKind, 6u);
    // No row carries index 40, so the lookup falls back to row 0; comparing addresses proves it is
    // the table's own row and not a copy.
    EXPECT_EQ(&soldierRoleRow(40), &soldierRoleTable[0]);
}

}  // namespace
