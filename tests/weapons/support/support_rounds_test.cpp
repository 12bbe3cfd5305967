// The rounds off-map support fires: every ammunition row a battery's basic load
// or an aircraft's load names is a round the flight model can launch, it is
// the round of the piece that fires it, and its fall reaches the ground.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "weapons/ammunition_table.h"
#include "weapons/support/aircraft_rules.h"
#include "weapons/support/support_ammunition.h"
#include "weapons/support/support_tables.h"
#include "weapons/support/volley.h"

namespace {

std::set<uint32_t> basicLoadRows() {
    std::set<uint32_t> rows;
    for (const ArtilleryPieceRow& piece : artilleryTypeTable)
        for (const BasicLoadEntry& e : piece.basicLoad)
            if (e.ammunitionRow != 0 && e.roundsPerPiece != 0) rows.insert(e.ammunitionRow);
    return rows;
}

// Bombs and rockets an aircraft drops or fires (its guns' bullets may be plain small arms).
std::set<uint32_t> aircraftOrdnanceRows(bool gunsToo) {
    std::set<uint32_t> rows;
    for (const AircraftTypeRow& type : aircraftTypeTable)
        for (const AircraftLoad& load : type.loads) {
            if (load.supportRow == 0 || load.rounds == 0) continue;
            const SupportAmmunitionRow& weapon = supportAmmunitionRow(load.supportRow);
            if (gunsToo || weapon.kind != SupportWeaponKind::Gun) rows.insert(weapon.ammunition);
        }
    return rows;
}

}  // namespace

TEST(SupportRounds, EveryRowABatteryOrAnAircraftFiresIsFilled) {
    std::set<uint32_t> withKind = basicLoadRows();
    const std::set<uint32_t> ordnance = aircraftOrdnanceRows(false);
    withKind.insert(ordnance.begin(), ordnance.end());
    ASSERT_GT(withKind.size(), 40u);
    for (uint32_t type : withKind) {
        const AmmunitionRow& r = ammunitionTableRow(type);
        EXPECT_TRUE(ammunitionLaunchable(type)) << type;
        EXPECT_NE(r.projectileKind, 0u) << type;
        EXPECT_GT(r.calibreMm, 0.0f) << type;
        EXPECT_GT(r.massKg, 0.0f) << type;
        EXPECT_EQ(r.ammunitionClass, 5u) << type;
        EXPECT_EQ(r.rowNumber, type);
    }
    for (uint32_t type : aircraftOrdnanceRows(true)) {
        EXPECT_TRUE(ammunitionLaunchable(type)) << type;
        EXPECT_GT(ammunitionTableRow(type).calibreMm, 0.0f) << type;
    }
}

TEST(SupportRounds, ABombFallsAsABomb) {
    // Bombs are told apart by their drag shape (their descriptions give the mass).
    for (const SupportAmmunitionRow& w : supportAmmunitionTable)
        if (w.kind == SupportWeaponKind::Bomb) {
            const AmmunitionRow& r = ammunitionTableRow(w.ammunition);
            EXPECT_EQ(r.dragShape, 4u) << w.ammunition;
            EXPECT_GT(r.fillerKg, 0.2f * r.massKg) << w.ammunition;
        }
}

TEST(SupportRounds, EachPieceFiresItsOwnCalibre) {
    struct Case {
        const char* piece;
        float calibre;
    };
    for (const Case& c : {Case{"m2a1 howitzer 105mm", 105.0f}, Case{"m1 howitzer 155mm", 155.0f},
                          Case{"m1 howitzer 8in", 203.0f}, Case{"m1 howitzer 240mm", 240.0f},
                          Case{"m2 mortar 4.2in", 107.0f}, Case{"25 pdr", 87.6f}, Case{"lefh18", 105.0f},
                          Case{"sfh18", 149.0f}, Case{"destroyer", 127.0f}, Case{"battleship", 406.0f},
                          Case{"t34 calliope", 114.0f}, Case{"breda47-32", 47.0f}}) {
        bool found = false;
        for (const ArtilleryPieceRow& piece : artilleryTypeTable) {
            if (std::string(piece.name) != c.piece) continue;
            found = true;
            for (const BasicLoadEntry& e : piece.basicLoad) {
                if (e.ammunitionRow == 0) continue;
                EXPECT_FLOAT_EQ(ammunitionTableRow(e.ammunitionRow).calibreMm, c.calibre)
                    << c.piece << " row " << e.ammunitionRow;
            }
        }
        EXPECT_TRUE(found) << c.piece;
    }
}

TEST(SupportRounds, EveryBasicLoadRoundFallsFromAFiniteEntryHeight) {
    // The volley starts each round where it must to fall on the aim point: a row
    // without mass or drag would start it straight above the point instead.
    for (const ArtilleryPieceRow& piece : artilleryTypeTable)
        for (const BasicLoadEntry& e : piece.basicLoad) {
            if (e.ammunitionRow == 0) continue;
            const float elevation = pieceClassRow(piece.pieceClass).elevation;
            const LaunchData launch = computeLaunchData(ammunitionTableRow(e.ammunitionRow), elevation, nullptr);
            EXPECT_TRUE(std::isfinite(launch.entryHeight) && launch.entryHeight > 10.0f)
                << piece.name << " row " << e.ammunitionRow << " height " << launch.entryHeight;
            EXPECT_GT(launch.groundDistance, 1.0f) << piece.name << " row " << e.ammunitionRow;
        }
}

// The round each aircraft weapon names is one that weapon fires: machine guns
// their bullets of the gun's calibre, cannon their high-explosive shells, rockets
// a rocket of the launcher's calibre.
TEST(SupportRounds, EachAircraftWeaponNamesItsOwnRoundKindAndCalibre) {
    enum class Family { Bullet, Shell, Rocket };
    struct Case {
        uint32_t firstRow, lastRow;
        const char* weapon;
        float calibre;
        Family family;
    };
    const Case cases[] = {
        {1, 1, ".303 guns", 7.7f, Family::Bullet},
        {2, 2, "7.92 mm guns", 7.92f, Family::Bullet},
        {3, 6, ".50 guns", 12.7f, Family::Bullet},
        {7, 7, "13 mm guns (the .50 round stands in)", 12.7f, Family::Bullet},
        {8, 8, "drum-fed 20 mm cannon", 20.0f, Family::Shell},
        {9, 14, "belt-fed 20 mm cannon", 20.0f, Family::Shell},
        {15, 15, "30 mm cannon", 30.0f, Family::Shell},
        {25, 25, "5 inch rockets", 127.0f, Family::Rocket},
        {26, 26, "4.5 inch rockets", 114.0f, Family::Rocket},
        {27, 27, "5 inch rockets", 127.0f, Family::Rocket},
    };
    constexpr uint32_t kBulletKind = 0, kHighExplosiveShellKind = 1, kRocketDragShape = 8;
    for (const Case& c : cases)
        for (uint32_t row = c.firstRow; row <= c.lastRow; ++row) {
            const SupportAmmunitionRow& weapon = supportAmmunitionRow(row);
            const AmmunitionRow& round = ammunitionTableRow(weapon.ammunition);
            EXPECT_TRUE(ammunitionLaunchable(weapon.ammunition)) << c.weapon << " row " << row;
            EXPECT_FLOAT_EQ(round.calibreMm, c.calibre) << c.weapon << " row " << row;
            switch (c.family) {
                case Family::Bullet:
                    EXPECT_EQ(weapon.kind, SupportWeaponKind::Gun) << row;
                    EXPECT_EQ(round.projectileKind, kBulletKind) << c.weapon << " row " << row;
                    break;
                case Family::Shell:
                    EXPECT_EQ(weapon.kind, SupportWeaponKind::Gun) << row;
                    EXPECT_EQ(round.projectileKind, kHighExplosiveShellKind) << c.weapon << " row " << row;
                    EXPECT_GT(round.fillerKg, 0.0f) << c.weapon << " row " << row;
                    break;
                case Family::Rocket:
                    EXPECT_EQ(weapon.kind, SupportWeaponKind::Rocket) << row;
                    EXPECT_EQ(round.dragShape, kRocketDragShape) << c.weapon << " row " << row;
                    break;
            }
        }
}
