// Ammunition descriptions, the area-fire target test, launched rounds and the
// fall of support rounds.
#include <gtest/gtest.h>

#include <cmath>

#include "core/text/text_database.h"
#include "map/sight/target_ref.h"
#include "weapons/ammunition/ammunition_queries.h"
#include "weapons/ammunition_table.h"
#include "weapons/ballistics/drag.h"

namespace {

// Checks the texts made for ammunition rows, which kinds suit area fire, which rounds count as
// launched by a weapon, and how support rounds come down. The text tests share one small database,
// built on first use, and feed it hand-made rows or altered copies of table rows. The fall tests
// read the real table, so their expected figures are computed from the same row.
TextDatabase& describeTexts() {
    static TextDatabase texts = [] {
        TextDatabase t;
        // Variants are numbered in order, so every number up to the last is given.
        t.beginEntry("name");
        for (int32_t n = 1; n <= 2144; ++n) {
            // Only the five numbers the tests expect get a word of their own; the rest read
            // "other", so a lookup under a wrong number shows up in the text.
            const char* word = n == 1 ? "Rifle ball" : n == 2 ? "Shell" : n == 457 ? "rocket" : n == 570 ? "bomb"
                             : n == 2144 ? "missile" : "other";
            t.addText("", word, n);
        }
        t.commitEntry();
        t.beginEntry("metric units");
        t.addText("", "mm", 1);
        t.addText("", "kg", 2);
        t.commitEntry();
        return t;
    }();
    return texts;
}

// Fields not set here keep their defaults; a test that wants a name, mass or nominal calibre adds
// it afterwards.
AmmunitionRow describedRow(float calibre, uint32_t shape, uint32_t kind) {
    AmmunitionRow r;
    r.rowNumber = 300;
    r.calibreMm = calibre;
    r.dragShape = shape;
    r.projectileKind = kind;
    return r;
}

}  // namespace

TEST(AmmunitionQueries, CalibreTexts) {
    struct Case {
        float calibre;
        const char* text;
    } cases[] = {{12.7f, "12.7mm"}, {12.0f, "12mm"}, {20.0f, "20mm"}, {7.92f, "7.92mm"},
                 {9.0f, "9mm"},     {7.5f, "7.5mm"}, {105.0f, "105mm"}, {19.0f, "19mm"}};
    for (const Case& c : cases) {
        std::string text;
        calibreText(describedRow(c.calibre, 2, 0), describeTexts(), text);
        EXPECT_EQ(text, c.text) << c.calibre;
    }
    AmmunitionRow nominal = describedRow(76.2f, 2, 0);
    // The nominal calibre, where given, is printed in place of the measured one: 75 and not 76.2.
    nominal.nominalCalibreMm = 75.0f;
    std::string text;
    calibreText(nominal, describeTexts(), text);
    EXPECT_EQ(text, "75mm");
}

TEST(AmmunitionQueries, Descriptions) {
    std::string text;
    AmmunitionRow named = describedRow(7.62f, 1, 0);
    named.nameNumber = 1;
    describeAmmunition(named, 2, describeTexts(), text);
    EXPECT_EQ(text, "Rifle ball");
    AmmunitionRow bomb = describedRow(500.0f, 4, 4);
    bomb.massKg = 226.8f;
    text.clear();
    // Detail level 1 puts the mass in front, rounded to whole kilograms (226.8 becomes 227); level
    // 2 leaves the bare word.
    describeAmmunition(bomb, 1, describeTexts(), text);
    EXPECT_EQ(text, "227kg bomb");
    text.clear();
    describeAmmunition(bomb, 2, describeTexts(), text);
    EXPECT_EQ(text, "bomb");
    AmmunitionRow second = describedRow(75.0f, 2, 0);
    second.secondNameNumber = 2;
    text.clear();
    describeAmmunition(second, 0, describeTexts(), text);
    EXPECT_EQ(text, "Shell 75mm");
    text.clear();
    describeAmmunition(describedRow(88.0f, 6, 0), 1, describeTexts(), text);
    EXPECT_EQ(text, "88mm");
    AmmunitionRow rocket = ammunitionTableRow(30);
    // Clearing the name in this copy makes the description fall back on calibre and sort of round.
    rocket.nameNumber = 0;
    text.clear();
    describeAmmunition(rocket, 1, describeTexts(), text);
    EXPECT_EQ(text, "60mm rocket");
}

TEST(AmmunitionQueries, AreaFireOnlyForTheAreaKindsAndNotAtVehicles) {
    TargetRef soldier, vehicle;
    soldier.kind = 1;
    vehicle.kind = 2;
    for (uint32_t kind = 0; kind < 40; ++kind) {
        AmmunitionRow r = describedRow(81.0f, 7, kind);
        const bool area = kind == 5 || kind == 6 || kind == 35 || kind == 39;
        EXPECT_EQ(ammunitionSuitsTarget(r, soldier, Vec3()), area) << kind;
        // Vehicles are refused for all 40 kinds, including the four that suit a soldier.
        EXPECT_FALSE(ammunitionSuitsTarget(r, vehicle, Vec3())) << kind;
    }
}

TEST(AmmunitionQueries, LaunchedRoundsThatSomeWeaponFires) {
    EXPECT_FALSE(isLaunchedByWeapon(2));   // a bullet
    EXPECT_FALSE(isLaunchedByWeapon(30));  // a launched rocket, but no weapon row lists it
}

TEST(AmmunitionQueries, TerminalFall) {
    FallOfRound fall;
    ASSERT_TRUE(terminalFallVelocity(40, fall, 1.2f));
    const AmmunitionRow& bomb = ammunitionTableRow(40);
    // This is the speed at which drag, growing with the square of speed, balances gravity. The
    // height expected below is 2.1 times its vertical part, about 1.96 * v at an angle of 1.2.
    const float v = std::sqrt(0.0098f / (dragCoefficient(bomb.dragShape, 1.0f, 0.0f) * bomb.dragLoad));
    EXPECT_NEAR(fall.velocity.length(), v, v * 1e-5);
    EXPECT_NEAR(fall.height, 2.1f * v * std::sin(1.2f), 1e-2);
    EXPECT_EQ(fall.type, 40u);
    // A carrier falls as its submunition from 150 m.
    ASSERT_TRUE(terminalFallVelocity(435, fall, 1.2f));
    EXPECT_EQ(fall.type, 543u);
    EXPECT_EQ(fall.height, 150.0f);
    // A round the air does not slow falls at the fastest speed answered, not for ever.
    ASSERT_TRUE(terminalFallVelocity(60, fall, 1.5707964f));
    // The angle is a right angle, so the whole speed lies along negative z and that component
    // alone can be compared with the limit.
    EXPECT_FLOAT_EQ(-fall.velocity.z, kFastestFall);
    EXPECT_TRUE(std::isfinite(fall.height));
    EXPECT_FALSE(terminalFallVelocity(200, fall, 1.0f));
}
