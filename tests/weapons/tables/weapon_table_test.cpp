// The weapon, ammunition and small tables: lookups by row, id, date and variant.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "weapons/ammunition_table.h"
#include "weapons/tables/gun_classes.h"
#include "weapons/tables/weapon_table.h"

// Id and row number agree for 0, 98 and 435, so these cases only show the mapping in both
// directions. The id 123456 belongs to no row and comes back as 1, so a caller cannot tell it from
// a genuine row 1.
TEST(WeaponTables, AmmunitionIdLookupsKeepTheEmptyRowAndSendUnknownIdsToRowOne) {
    EXPECT_EQ(ammunitionIndexById(0), 0u);
    EXPECT_EQ(ammunitionIndexById(98), 98u);
    EXPECT_EQ(ammunitionIndexById(123456), 1u);
    EXPECT_EQ(ammunitionIdByIndex(435), 435u);
}

TEST(WeaponTables, AmmunitionForDateFollowsTheSubstitutes) {
    struct Case {
        uint32_t type;
        // The year has to weigh before the month: December 1943 still gives 97 although 12 is more
        // than 4, and January 1945 gives 98 although 1 is less than 4.
        int32_t month, year;
        uint32_t expected;
    } cases[] = {
        {98, 3, 1944, 97},  // a month before the round exists
        {98, 4, 1944, 98},  // the month it exists
        {98, 12, 1943, 97},
        {98, 1, 1945, 98},
        {2, 1, 1939, 2},    // a type without a date
        {0, 1, 1939, 0},
    };
    for (const Case& c : cases) {
        // ammunitionForDate replaces its first argument in place, so it works on a copy and c.type
        // still names the case in the failure message.
        uint32_t type = c.type;
        ammunitionForDate(type, c.month, c.year);
        EXPECT_EQ(type, c.expected) << c.type << " " << c.month << "/" << c.year;
    }
}

TEST(WeaponTables, VariantNumbersResolveToTheirRows) {
    struct Case {
        // The type goes in, and base and variant are what the call must leave behind: 142 becomes
        // row 16 with variant 11, while a plain row such as 80 stays 80 with variant 0.
        uint32_t type, base, variant;
    } cases[] = {{142, 16, 11}, {143, 13, 10}, {144, 4, 12}, {145, 80, 93}, {80, 80, 0}, {141, 141, 0}, {147, 147, 0}};
    for (const Case& c : cases) {
        // Variant starts at 99, which no case expects, so a call that left it unwritten for a
        // plain row would fail here.
        uint32_t type = c.type, variant = 99;
        resolveWeaponVariant(type, variant);
        EXPECT_EQ(type, c.base) << c.type;
        EXPECT_EQ(variant, c.variant) << c.type;
    }
}

TEST(WeaponTables, TellingRowsOfTheWeaponTable) {
    const WeaponRow& mg = weaponTableRow(6);
    EXPECT_EQ(mg.weaponKind, 9u);
    EXPECT_TRUE(mg.crewServed);
    EXPECT_EQ(mg.crewLayout, 1u);
    EXPECT_EQ(mg.requiredParts[0], 2u);
    EXPECT_EQ(mg.setupCode, 2u);
    EXPECT_EQ(mg.maximumRange, 2000.0f);
    EXPECT_EQ(mg.handlingCodes[1][2], 0u);
    const WeaponRow& quad = weaponTableRow(8);
    // The four flags are checked as one, so a failure does not say which of them is off.
    EXPECT_TRUE(quad.antiAircraft && quad.crewServed && quad.turretFlag && quad.limberable);
    EXPECT_EQ(quad.crewLayout, 12u);
    EXPECT_EQ(quad.highestElevationDeg, 90.0f);
    EXPECT_EQ(quad.traverseLimitDeg, 25.0f);
    EXPECT_EQ(quad.loadsCarried, 4);
    EXPECT_TRUE(weaponIsAntiAircraft(8));
    EXPECT_FALSE(weaponIsAntiAircraft(6));
    EXPECT_EQ(weaponTableRow(24).weaponKind, 11u);
    // 43.6 has no exact float form, hence the tolerant comparison; the whole-number ranges can be
    // compared exactly.
    EXPECT_FLOAT_EQ(weaponTableRow(24).maximumRange, 43.6f);
    EXPECT_EQ(weaponTableRow(25).weightKg, 9999.0f);
    EXPECT_EQ(weaponTableRow(25).barrelCalibres, 54);
    // The row holds a model number that leads into a second table. Wrapping the name in
    // std::string makes this a comparison of text rather than of addresses.
    EXPECT_EQ(std::string(weaponModel(weaponTableRow(1).model).modelName), "m1 carbine");
    EXPECT_EQ(std::string(weaponModel(weaponTableRow(140).model).modelName), "cannone da 90-53");
    // A row number outside the table gives a row numbered 0, which is how a caller can recognise a
    // failed lookup.
    EXPECT_EQ(weaponTableRow(5000).rowNumber, 0u);
}

TEST(WeaponTables, EveryWeaponRowIsComplete) {
    std::set<uint32_t> ids;
    // Counting starts at 1 because row number 0 is the mark of a failed lookup.
    for (uint32_t row = 1; row < kWeaponRows; ++row) {
        const WeaponRow& w = weaponTableRow(row);
        EXPECT_EQ(w.rowNumber, row);
        EXPECT_NE(weaponModel(w.model).modelName[0], '\0') << row;
        EXPECT_GT(weaponAmmunitionCount(w), 0u) << row;
        for (uint32_t i = 0; i < weaponAmmunitionCount(w); ++i)
            EXPECT_TRUE(ammunitionLaunchable(w.ammunitionList[i].ammunitionType)) << row << " entry " << i;
        // insert reports false for an id already in the set. Ids must be unique, or the way back
        // from id to row on the next line could not hold for both rows.
        EXPECT_TRUE(ids.insert(w.weaponId).second) << row;
        EXPECT_EQ(weaponRowById(w.weaponId), row);
    }
    EXPECT_EQ(weaponRowById(0), 1u);  // an unknown id gives row 1
}

TEST(WeaponTables, AmmunitionListEndsAtTheFirstEmptyTypeAndZeroLimitMeansTheMaximum) {
    // This is a copy, so the entry added below does not touch the shared table.
    WeaponRow w = weaponTableRow(26);
    EXPECT_EQ(weaponAmmunitionCount(w), 3u);
    // Counting stops at entry 3, the first with type 0, so filling entry 4 leaves the count at 3.
    // Entries must therefore stand without gaps.
    w.ammunitionList[4] = AmmunitionEntry{2, 800, 0};  // beyond the end marker
    EXPECT_EQ(weaponAmmunitionCount(w), 3u);
    EXPECT_EQ(weaponEntryRange(w, w.ammunitionList[0]), 1500.0f);
    EXPECT_EQ(weaponEntryRange(w, w.ammunitionList[2]), 300.0f);
    // A limit of 4,000 is cut to the weapon's own 1,500. An entry can shorten the weapon's range,
    // as the 300 above does, but not extend it.
    AmmunitionEntry beyond{16, 800, 4000};
    EXPECT_EQ(weaponEntryRange(w, beyond), 1500.0f);
}

TEST(WeaponTables, SmallTables) {
    EXPECT_EQ(weaponKind(9).defaultSustainedRate, 17u);
    EXPECT_EQ(weaponKind(99).kindNumber, 0u);
    EXPECT_EQ(std::string(roundModelName(17)), "stielgranate");
    EXPECT_EQ(std::string(roundModelName(18)), "");
    EXPECT_TRUE(roundModelIsShell(10) && roundModelIsShell(12) && !roundModelIsShell(13));
    // Asking for layout 0 gives the layout numbered 3, so the number returned can differ from the
    // number asked for.
    EXPECT_EQ(crewLayout(0).layoutNumber, 3u);
    EXPECT_EQ(crewLayout(1).positions[0].code, 2u);
    EXPECT_FLOAT_EQ(crewLayout(1).positions[2].headingDeg, -40.0f);
    EXPECT_TRUE(crewLayout(12).positions[0].useGunnerNode);
    // A record holds seven ratings, one for each range band from near to far, for one weapon class
    // against one target class.
    EXPECT_EQ(weaponClassRange(16, 0), (RangeRecord{3, 3, 3, 2, 2, 1, 1}));
    EXPECT_EQ(weaponClassRange(16, 1), (RangeRecord{1, 1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(weaponClassRange(43, 0), RangeRecord{});
    // The levels with the second means are not a simple threshold: 1 and 4 have it, 0, 2 and 5 do
    // not.
    EXPECT_FALSE(linkLevelHasMeans2(0));
    EXPECT_TRUE(linkLevelHasMeans2(1));
    EXPECT_FALSE(linkLevelHasMeans2(2));
    EXPECT_TRUE(linkLevelHasMeans2(4));
    EXPECT_FALSE(linkLevelHasMeans2(5));
    EXPECT_EQ(warheadRow(ammunitionTableRow(30).warhead).warheadClass, 6u);
    EXPECT_TRUE(isLaunchedWarheadClass(warheadRow(6).warheadClass));
    EXPECT_EQ(warheadRow(99).rowNumber, 0u);
    // A number without a choice list gives a null pointer, so callers must test it before reading
    // the list.
    EXPECT_EQ(weaponChoiceList(146), nullptr);
    ASSERT_NE(weaponChoiceList(200), nullptr);
    EXPECT_EQ(weaponChoiceList(156)->fixedMix, 1u);
    EXPECT_EQ(weaponChoiceList(147)->fixedMix, 0u);
}

TEST(WeaponTables, DragLoadsAreFilledAndGuardedAgainstNoMass) {
    const AmmunitionRow& ball = ammunitionTableRow(2);
    // Drag load is calibre squared over mass, here 58.0644 / 0.00972, or about 5,974.
    EXPECT_FLOAT_EQ(ball.dragLoad, 7.62f * 7.62f / 0.00972f);
    AmmunitionRow flame = ammunitionTableRow(60);
    flame.dragShape = 11;
    // The load is worked out afresh from the changed copy: 12,100 / 0.1 gives 121,000.
    EXPECT_FLOAT_EQ(ammunitionDragLoad(flame), 110.0f * 110.0f / 0.1f);
    AmmunitionRow massless = ball;
    // Without the guard a mass of zero would divide by zero and give infinity; the answer is 0
    // instead.
    massless.massKg = 0.0f;
    EXPECT_EQ(ammunitionDragLoad(massless), 0.0f);
    EXPECT_EQ(ammunitionTableRow(200).dragLoad, 0.0f);
}

// How the classes rate weapons against vehicles: a gun by what it pierces over
// the armour of the class, a launcher only within its reach, a rifle
// against soft vehicles (and no more than harrying armour). Target classes: 2 soft, 3 light armour, 6 medium
// tank, 8 heavy tank. Bands: 0 below 50 m, 2 to 300 m, 3 to 600 m, 4 to
// 1,200 m, 6 beyond 2,400 m.
TEST(WeaponTables, RangeRatingsAgainstVehiclesFollowPiercingAndReach) {
    // The gun classes are read from the weapon rows, so these cases hold even if the guns move to
    // other class numbers.
    const uint32_t heavyGun = weaponTableRow(67).weaponClass;   // 88 mm, the heavy tanks'
    const uint32_t mediumGun = weaponTableRow(37).weaponClass;  // 75 mm, the medium tanks'
    const uint32_t rifle = weaponTableRow(3).weaponClass;
    const uint32_t bazooka = 24, panzerfaust = 22;
    struct Case {
        const char* what;
        uint32_t weaponClass, targetClass, band;
        uint8_t rating;
    } cases[] = {
        {"88 mm against a medium tank at 450 m", heavyGun, 6, 3, 3},
        {"88 mm against a heavy tank at 450 m", heavyGun, 8, 3, 3},
        {"88 mm beyond 2,400 m", heavyGun, 6, 6, 1},
        {"75 mm against a heavy tank at 450 m", mediumGun, 8, 3, 0},
        {"75 mm against a heavy tank at 30 m", mediumGun, 8, 0, 0},
        {"75 mm against a medium tank at 450 m", mediumGun, 6, 3, 2},
        {"75 mm against a medium tank at 700 m", mediumGun, 6, 4, 1},
        {"75 mm against a half-track", mediumGun, 3, 3, 3},
        {"bazooka against a medium tank at 250 m", bazooka, 6, 2, 3},
        {"bazooka against a medium tank at 450 m", bazooka, 6, 3, 0},
        {"panzerfaust against a heavy tank at 30 m", panzerfaust, 8, 0, 3},
        {"panzerfaust at 100 m", panzerfaust, 6, 1, 0},
        {"rifle against a lorry at 100 m", rifle, 2, 1, 2},
        {"rifle against a half-track (it only harries)", rifle, 3, 0, 1},
        {"rifle against a medium tank", rifle, 6, 3, 1},
        {"rifle against a bunker", rifle, 9, 0, 0},
        {"machine gun against a half-track at 100 m", 16, 3, 1, 1},
        {"machine gun against a half-track at 450 m", 16, 3, 3, 0},
        {"machine gun against a medium tank at 30 m", 16, 6, 0, 0},
    };
    // Against a heavy tank at 450 m one gun must rate 3 and the other 0, which a shared class
    // could not give.
    EXPECT_NE(heavyGun, mediumGun);
    for (const Case& c : cases)
        EXPECT_EQ(weaponClassRange(c.weaponClass, c.targetClass)[c.band], c.rating) << c.what;
}

// A gun's class grows with what it pierces and stays within the gun classes.
TEST(WeaponTables, GunClassesGrowWithPiercing) {
    EXPECT_LT(gunWeaponClass(40.0f), gunWeaponClass(90.0f));
    EXPECT_LT(gunWeaponClass(90.0f), gunWeaponClass(185.0f));
    // Piercing below zero counts as zero, and on the next line everything from 400 up to 1,000
    // shares one class.
    EXPECT_EQ(gunWeaponClass(-5.0f), gunWeaponClass(0.0f));
    EXPECT_EQ(gunWeaponClass(1000.0f), gunWeaponClass(400.0f));
    // The class serves as a table index, so even an extreme figure must stay below kWeaponClasses.
    EXPECT_LT(gunWeaponClass(1000.0f), kWeaponClasses);
}
