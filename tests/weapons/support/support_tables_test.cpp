// Support tables: piece and battery lookups by row and id, support levels and
// response minutes by force class and echelon.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "weapons/ammunition_table.h"
#include "weapons/support/support_ammunition.h"
#include "weapons/support/support_tables.h"
#include "weapons/tables/weapon_table.h"

TEST(SupportTables, PieceRowsCarryTheirIdsAndTellingFigures) {
    // Rows and ids are separate numberings, so a value of one must not be passed as the other: row
    // 6 has id 20, and row 50 has id 40.
    EXPECT_EQ(pieceIdByRow(1), 14u);
    EXPECT_EQ(pieceIdByRow(63), 104u);
    EXPECT_EQ(pieceRowById(20), 6u);
    EXPECT_EQ(pieceRowById(40), 50u);
    EXPECT_EQ(pieceRowById(999), 1u);  // unknown ids read as the first row
    const ArtilleryPieceRow& calliope = artilleryPieceRow(16);
    EXPECT_STREQ(calliope.name, "t34 calliope");
    EXPECT_EQ(calliope.tubes, 60u);
    EXPECT_EQ(calliope.rippleMs, 100u);
    EXPECT_EQ(calliope.maxRange, 3657u);
    const ArtilleryPieceRow& ship = artilleryPieceRow(31);
    EXPECT_STREQ(ship.name, "battleship");
    EXPECT_EQ(ship.id, 74u);
    EXPECT_EQ(ship.maxRange, 0u);
    EXPECT_EQ(ship.basicLoad[0].ammunitionRow, 451u);
    EXPECT_EQ(ship.basicLoad[0].roundsPerPiece, 64u);
    // Two rows share this name, so a name alone does not identify a piece; the id does.
    EXPECT_STREQ(artilleryPieceRow(50).name, "nebelwerfer");
    EXPECT_STREQ(artilleryPieceRow(53).name, "nebelwerfer");
    EXPECT_STREQ(artilleryPieceRow(54).name, "m35-81mm");
    // A row past the table reads as the empty row with id 0, unlike an unknown id, which falls
    // back to row 1.
    EXPECT_EQ(artilleryPieceRow(500).id, 0u);
    std::set<uint32_t> ids;
    for (uint32_t r = 1; r < kArtilleryPieceRows; ++r) ids.insert(pieceIdByRow(r));
    // A set drops duplicates, so a size one below the row count (row 0 is left out) proves that
    // the ids are all different. Otherwise the lookup by id could not reach one of the rows.
    EXPECT_EQ(ids.size(), kArtilleryPieceRows - 1);
}

TEST(SupportTables, ShipAndSalvoRows) {
    // Rows 16 and 19 lie right beside 17 and 18, so a range widened by one at either end fails
    // here.
    for (uint32_t r : {17u, 18u, 27u, 32u}) EXPECT_TRUE(isShipPieceRow(r)) << r;
    for (uint32_t r : {16u, 19u, 50u}) EXPECT_FALSE(isShipPieceRow(r)) << r;
    // The two groups overlap: 18, 27 and 32 are in both, while 50 is a salvo piece but no ship.
    // The rows expected to be false sit next to the edges, such as 13 beside 14 and 33 beside 32.
    for (uint32_t r : {14u, 18u, 27u, 32u, 50u, 53u}) EXPECT_TRUE(isSalvoPieceRow(r)) << r;
    for (uint32_t r : {1u, 13u, 19u, 33u, 54u}) EXPECT_FALSE(isSalvoPieceRow(r)) << r;
}

TEST(SupportTables, BatteryRowsOfTheExamples) {
    struct Case {
        uint32_t row, id, piece, count, echelon;
    };
    // The fourth case reads: battery row 64 has id 34 and fields six of piece row 50 at echelon
    // 12.
    for (const Case& c : {Case{1, 38, 1, 3, 8}, Case{11, 44, 9, 4, 11}, Case{38, 87, 31, 1, 14}, Case{64, 34, 50, 6, 12}}) {
        const BatteryRow& b = batteryRow(c.row);
        EXPECT_EQ(b.id, c.id) << c.row;
        EXPECT_EQ(b.pieceRow, c.piece) << c.row;
        EXPECT_EQ(b.pieceCount, c.count) << c.row;
        EXPECT_EQ(b.echelon, c.echelon) << c.row;
        EXPECT_EQ(batteryRowById(c.id), c.row);
    }
    EXPECT_EQ(batteryIdByRow(77), 110u);
    // As with pieces, an unknown battery id reads as row 1, so a caller cannot tell it from a real
    // hit by the result.
    EXPECT_EQ(batteryRowById(5000), 1u);
    EXPECT_STREQ(artilleryPieceRow(batteryRow(11).pieceRow).name, "m1 howitzer 155mm");
}

TEST(SupportTables, LevelsAndResponseMinutesClampIntoTheTable) {
    EXPECT_EQ(supportLevelFor(0, 14), 1u);
    EXPECT_EQ(supportLevelFor(3, 10), 4u);
    EXPECT_EQ(supportLevelFor(3, 9), 3u);
    EXPECT_EQ(supportLevelFor(5, 8), 4u);
    EXPECT_EQ(supportLevelFor(9, 2), 4u);  // class 5, echelon 8
    EXPECT_FLOAT_EQ(responseMinutesFor(2, 10), 2.75f);
    // Echelon 99 is pulled back to the last column of the table rather than read past its end.
    EXPECT_FLOAT_EQ(responseMinutesFor(5, 99), 120.0f);
    // Echelon 8 keeps the table's minutes; from 9 the minutes stretch unless mode 4.
    EXPECT_EQ(batteryResponseSeconds(1, 8, 2), 60u);
    EXPECT_EQ(batteryResponseSeconds(1, 9, 4), 90u);
    // The 1.5 is the table's minutes, as the 90 seconds of mode 4 show, and the sum is 60 x (2.1 +
    // 2.0) = 246. It is written as a float expression because the conversion cuts off the
    // fraction: a result a hair below 246 becomes 245.
    EXPECT_EQ(batteryResponseSeconds(1, 9, 2), uint32_t(60.0f * (1.4f * 1.5f + 2.0f)));
    EXPECT_TRUE(batteryNeedsHighLevel(3, 11));
    EXPECT_FALSE(batteryNeedsHighLevel(0, 11));
}

TEST(SupportTables, LinkFactors) {
    const float expected[5] = {1.0f, 0.9f, 0.85f, 0.7f, 0.6f};
    for (uint32_t r = 0; r < 5; ++r) EXPECT_FLOAT_EQ(linkLevelFactor(r), expected[r]);
    // A level past the five entries gives the full factor 1.0; it is not clamped to the last
    // entry, 0.6.
    EXPECT_FLOAT_EQ(linkLevelFactor(7), 1.0f);
}

TEST(SupportAmmunition, TellingRowsOfTheAircraftWeapons) {
    const SupportAmmunitionRow& mg = supportAmmunitionRow(1);
    EXPECT_EQ(mg.kind, SupportWeaponKind::Gun);
    EXPECT_EQ(mg.ammunition, 4u);  // the .303 ball of the four-gun fighters
    EXPECT_FLOAT_EQ(ammunitionTableRow(mg.ammunition).calibreMm, 7.7f);
    EXPECT_EQ(mg.rate, 1900u);
    EXPECT_EQ(mg.roundsPerPass, 200u);
    const SupportAmmunitionRow& heavyBomb = supportAmmunitionRow(24);
    EXPECT_EQ(heavyBomb.kind, SupportWeaponKind::Bomb);
    EXPECT_EQ(heavyBomb.shelterRating, 3u);
    EXPECT_EQ(heavyBomb.firstCue, 112u);
    EXPECT_EQ(heavyBomb.lastCue, 115u);
    const SupportAmmunitionRow& fastRocket = supportAmmunitionRow(26);
    EXPECT_FLOAT_EQ(fastRocket.speed, 2890.0139f);
    EXPECT_EQ(fastRocket.roundsPerPass, 3u);
    EXPECT_EQ(supportAmmunitionRow(99).index, 0u);
}

TEST(SupportAmmunition, RangeTablesBuildOnceEachPacedOrAllAtOnce) {
    // The range tables are shared by the whole process, so an earlier test may have left some
    // built; the counts below hold only from an empty start.
    resetSupportRangeTables();
    EXPECT_EQ(supportRangeTable(3), nullptr);
    // With false, each call builds one more table and returns how many exist so far; with true, it
    // builds all that remain, up to 28.
    EXPECT_EQ(precomputeSupportRangeTables(false), 1u);
    EXPECT_EQ(precomputeSupportRangeTables(false), 2u);
    EXPECT_EQ(precomputeSupportRangeTables(true), 28u);
    const RangeTable* built = supportRangeTable(3);
    EXPECT_NE(built, nullptr);
    // A second full call does nothing.
    EXPECT_EQ(precomputeSupportRangeTables(true), 28u);
    // The same pointer as before shows that the table was kept and not built a second time.
    EXPECT_EQ(supportRangeTable(3), built);
    resetSupportRangeTables();
}

// A piece a crew serves on the map is a towed gun of the weapon table that
// fires the piece's own calibre; the search finds the piece from the gun and
// nothing from a gun that only fires direct.
TEST(SupportTables, EveryPieceACrewServesOnTheMapIsATowedGunOfItsOwnCalibre) {
    uint32_t served = 0;
    for (uint32_t row = 1; row < kArtilleryPieceRows; ++row) {
        const ArtilleryPieceRow& piece = artilleryTypeTable[row];
        if (piece.weaponRow == 0) continue;
        SCOPED_TRACE(piece.name);
        ++served;
        const WeaponRow& gun = weaponTableRow(piece.weaponRow);
        EXPECT_EQ(gun.rowNumber, piece.weaponRow);
        EXPECT_TRUE(gun.crewServed) << "a crew serves it";
        EXPECT_LT(gun.weightKg, 9999.0f) << "it stands on the ground, not on a vehicle";
        const float calibre = ammunitionTableRow(gun.ammunitionList[0].ammunitionType).calibreMm;
        EXPECT_FLOAT_EQ(calibre, ammunitionTableRow(piece.basicLoad[0].ammunitionRow).calibreMm);
        // The way back from gun to piece returns the lowest row, so this also fails if two pieces
        // name the same gun.
        EXPECT_EQ(pieceRowForWeapon(piece.weaponRow), row) << "the first row that names the gun";
    }
    // Pieces without a gun on the map are skipped above, so this keeps the loop from passing with
    // nothing checked.
    EXPECT_GE(served, 7u);
    struct Case {
        const char* what;
        uint32_t weaponRow;
        bool piece;
    };
    // The last two cases check that row 0 and a row far outside the table give "no piece" like any
    // direct-fire weapon.
    for (const Case& c : {Case{"a light infantry gun", 107, true}, Case{"a 105 mm howitzer", 31, true},
                          Case{"an anti-tank gun", 114, false}, Case{"a rifle", 3, false},
                          Case{"no weapon", 0, false}, Case{"a row past the table", 100000, false}})
        EXPECT_EQ(pieceRowForWeapon(c.weaponRow) != 0, c.piece) << c.what;
    EXPECT_EQ(pieceRowForLauncher(0), 0u);
}
