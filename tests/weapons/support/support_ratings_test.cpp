// Purchase ratings of batteries and aircraft, and the descriptions the roster,
// the editor and the support cards show.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "core/text/text_database.h"
#include "weapons/ammunition/ammunition_choice.h"
#include "weapons/ammunition_table.h"
#include "weapons/support/aircraft_rules.h"
#include "weapons/support/support_ratings.h"
#include "weapons/support/support_tables.h"

namespace {

// A text table with the "name" texts at their numbers, the metric units and
// the aircraft purposes.
TextDatabase makeTexts(const std::vector<std::pair<int, std::string>>& names) {
    // The row numbers from the tables index this list directly and unchecked, so each one passed
    // in must stay below 2700.
    std::vector<std::string> numbered(2700);
    for (const auto& [n, t] : names) numbered[size_t(n)] = t;
    std::string text = "name\n";
    // A text is found by its position among the <E> entries, so unused numbers are written as
    // empty entries too; leaving them out would shift the later names to wrong numbers.
    for (const std::string& t : numbered) text += "<E>" + t + "\n";
    // The purposes are read in pairs: purpose 1 takes entries 2 and 3 and gives "Light bomber
    // Level", while the fighter-bomber's second entry is empty and must add nothing.
    text += "\nmetric units\n<E>m\n<E>mm\n\naircraft purpose\n<E>Fighter-bomber\n<E>\n<E>Light bomber\n<E>Level\n";
    TextDatabase texts;
    // ASSERT_TRUE needs a function returning void, so a failed load is only recorded here and the
    // texts are returned all the same.
    EXPECT_TRUE(texts.loadText(text.data(), uint32_t(text.size())));
    return texts;
}

// Row 0 is the empty row, so the search starts at 1 and 0 can mean "not found". Names may repeat
// in the table (rows 50 and 53 are both "nebelwerfer"); the first match wins.
uint32_t pieceRowNamed(const char* name) {
    for (uint32_t r = 1; r < kArtilleryPieceRows; ++r)
        if (std::string(artilleryPieceRow(r).name) == name) return r;
    return 0;
}

// Several batteries may use the same piece; the lowest row is returned, so the piece counts the
// tests expect depend on the order of the battery table.
uint32_t batteryOfPiece(uint32_t piece) {
    for (uint32_t r = 1; r < kBatteryRows; ++r)
        if (batteryRow(r).pieceRow == piece) return r;
    return 0;
}

}  // namespace

TEST(SupportRatings, ThreeLightMortarsRateByTheirAreaEffectAndRate) {
    // Class 7 spreads 40 m, so the area is R = 208 x 40^0.3 = 629 m across; e
    // is the round's area rating over it. Three pieces weigh
    // 8.3103 / (7.3215^2 + 34.7543) + 0.91696 = 1.01101 each, and the rate
    // 4 x (0.2 x 30 + 0.8 x 18) = 81.6 weighs 85.4728 x 3396.46 / 225640.4 = 1.28659.
    const uint32_t piece = pieceRowNamed("m2 mortar");
    const uint32_t round = artilleryPieceRow(piece).basicLoad[0].ammunitionRow;
    // The constants below are worked out for this round and this load only, so the test stops if
    // the mortar is given another one.
    ASSERT_EQ(round, 162u);
    const AmmunitionRow& row = ammunitionTableRow(round);
    const float e = supportValue(round, 208.0f * std::pow(40.0f, 0.3f), blastRadius(row), fragmentValue(row));
    // With e at zero, both sides of the next comparison could be zero and it would pass without
    // checking a single weight.
    ASSERT_GT(e, 0.0f);
    const SupportRating r = rateBattery(piece, 3);
    // The factors are three pieces, 45 rounds each, e, the weight for the count, the weight for
    // the rate and 0.24, which comes to about 42.14 x e. The tolerance is a thousandth of the
    // rating, since its size follows e.
    EXPECT_NEAR(r.b, 3.0f * 45.0f * e * 1.01101f * 1.28659f * 0.24f, 1e-3f * r.b);
    EXPECT_NEAR(r.a, 0.2f * r.b, 1e-5f);
    const SupportRating row1 = rateBatteryRow(batteryOfPiece(piece));
    EXPECT_FLOAT_EQ(row1.b, r.b) << "battery row 1 is three of them";
}

TEST(SupportRatings, MorePiecesAreWorthMoreButEachLess) {
    for (uint32_t piece : {1u, 6u, 16u, 31u, 50u}) {
        // These start values make the first count check only that one piece rates above zero and
        // below 1e9; from two pieces on, each count is held against the one before.
        float last = 0.0f, lastEach = 1e9f;
        for (uint32_t n = 1; n <= 8; ++n) {
            const SupportRating r = rateBattery(piece, n);
            EXPECT_GT(r.b, last) << "piece " << piece << " count " << n;
            // The weight per piece falls as the count grows: by the formula worked out for the
            // mortars it is 1.04871 for one piece and 1.01101 for three. Three together still
            // count 3.03 against 1.05, so the total rises while each share shrinks.
            EXPECT_LT(r.b / float(n), lastEach) << "piece " << piece << " count " << n;
            EXPECT_NEAR(r.a, 0.2f * r.b, 1e-4f * r.b);
            last = r.b;
            lastEach = r.b / float(n);
        }
    }
}

TEST(SupportRatings, ThePiecesRateIsCappedAndAPieceWithoutRoundsRatesNothing) {
    // A light cruiser's twelve guns would give a rate of 12 x 4 x (1.6 + 3.2)
    // = 230.4: it counts as 100, which weighs 103.8728 x 3396.46 / 271384.6 =
    // 1.30001 instead of the 1.33 or so a rate of 230 would give.
    const uint32_t cruiser = pieceRowNamed("light cruiser");
    const ArtilleryPieceRow& capped = artilleryPieceRow(cruiser);
    // The figures come from the table, so this guards the premise: at a rate of 100 or less the
    // cap would play no part and the constant 1.30001 below would not fit.
    ASSERT_GT(float(capped.tubes) * 4.0f * (0.2f * capped.maxRate + 0.8f * capped.sustainedRate), 100.0f);
    const uint32_t round = capped.basicLoad[0].ammunitionRow;
    const AmmunitionRow& row = ammunitionTableRow(round);
    const float e = supportValue(round, 208.0f * std::pow(pieceClassRow(capped.pieceClass).dispersion, 0.3f),
                                 blastRadius(row), fragmentValue(row));
    // The squared term is the piece count plus 4.3215356, here for one piece; the three mortars
    // above have 7.3215 in its place. It gives 1.04871.
    const float perPiece = 8.310323715f / (5.3215356f * 5.3215356f + 34.754314f) + 0.916957438f;
    const SupportRating r = rateBattery(cruiser, 1);
    EXPECT_NEAR(r.b, float(capped.basicLoad[0].roundsPerPiece) * e * perPiece * 1.30001f * 0.24f, 1e-3f * r.b);
    EXPECT_EQ(rateBattery(0, 4).b, 0.0f);
    EXPECT_EQ(rateBattery(0, 4).a, 0.0f);
    EXPECT_EQ(rateBattery(999, 4).b, 0.0f) << "a row outside the table is the empty row";
}

TEST(SupportRatings, AircraftCurvesOfResponseAndTurnaround) {
    struct Case {
        float x, response, turnaround;
    };
    // Up to 300 the response points lie on 1.5 - x / 600, for example 1.5 - 60 / 600 = 1.4. Beyond
    // that the fall is gentler, 0.06 from 300 to 360, and at 900 the weight is still 0.7. The
    // turnaround weight stays at 0.75 from 300 on.
    for (const Case& c : {Case{0, 1.5f, 1.3f}, Case{60, 1.4f, 1.167f}, Case{240, 1.1f, 0.875f},
                          Case{300, 1.0f, 0.75f}, Case{360, 0.94f, 0.75f}, Case{900, 0.7f, 0.75f}}) {
        EXPECT_NEAR(aircraftResponseWeight(c.x), c.response, 1e-4f) << c.x;
        EXPECT_NEAR(aircraftTurnaroundWeight(c.x), c.turnaround, 1e-4f) << c.x;
    }
}

TEST(SupportRatings, RoundRatingsByKind) {
    // Row 5 is a gun, row 20 a bomb: a gun starts from 0.06 hard and 0.3 soft,
    // a bomb from no hard value; both add their area effect.
    const SupportRoundRating gun = rateSupportRound(5);
    EXPECT_GE(gun.hard, 0.06f);
    EXPECT_GE(gun.soft, 0.0f);
    EXPECT_LE(gun.soft, 0.3f);
    const SupportRoundRating bomb = rateSupportRound(20);
    // A bomb starts without a hard value, so anything above zero here must come from its area
    // effect.
    EXPECT_GT(bomb.hard, 0.0f);
    EXPECT_GE(bomb.soft, 0.0f);
    const SupportRoundRating none = rateSupportRound(0);
    EXPECT_EQ(none.hard, 0.06f) << "row 0 is an empty gun row: only its base figures";
}

TEST(SupportRatings, AnAircraftWithBombsRatesAboveTheSameGunsAlone) {
    // Rows 1 and 2: the same guns, row 2 with two bombs as well.
    const SupportRating guns = rateAircraft(1);
    const SupportRating bombs = rateAircraft(2);
    // Without this check, two aircraft compared below could differ only because the guns had rated
    // nothing at all.
    EXPECT_GT(guns.a + guns.b, 0.0f);
    EXPECT_GT(bombs.b, guns.b);
    EXPECT_GE(bombs.a, guns.a);
    EXPECT_EQ(rateAircraft(0).a, 0.0f) << "no loads, no rating";
    EXPECT_EQ(rateAircraft(0).b, 0.0f);
}

TEST(SupportDescriptions, BatteriesInFullAndShort) {
    const uint32_t mortar = pieceRowNamed("m2 mortar");
    const uint32_t sp = pieceRowNamed("m7-late");
    const ArtilleryPieceRow& m = artilleryPieceRow(mortar);
    const ArtilleryPieceRow& s = artilleryPieceRow(sp);
    ASSERT_NE(m.nameText, 0u);
    ASSERT_NE(m.kindText, 0u);
    // Text number 0 means "no text": the mortar's bracket closes right after its name, while the
    // self-propelled mount reads "M7 Priest SP".
    EXPECT_EQ(m.suffixText, 0u);
    EXPECT_NE(s.suffixText, 0u) << "a self-propelled mount carries a suffix";
    TextDatabase texts = makeTexts({{int(m.nameText), "M2 60mm"},
                                    {int(m.kindText), "Light Mortar"},
                                    {int(s.nameText), "M7 Priest"},
                                    {int(s.kindText), "Howitzer"},
                                    {int(s.suffixText), "SP"}});
    struct Case {
        uint32_t battery;
        bool shortForm;
        const char* text;
    };
    // The counts 3 and 4 in the expected texts are not given by the test; they are the piece
    // counts of the first battery row that uses each piece.
    const uint32_t mortars = batteryOfPiece(mortar), priests = batteryOfPiece(sp);
    for (const Case& c : {Case{mortars, false, "3 x 60mm Light Mortar (M2 60mm)"}, Case{mortars, true, "3 x Light Mortar"},
                          Case{priests, false, "4 x 105mm Howitzer (M7 Priest SP)"}, Case{priests, true, "4 x Howitzer"}}) {
        std::string out = "> ";
        describeBattery(c.battery, c.shortForm, texts, out);
        EXPECT_EQ(out, std::string("> ") + c.text) << "appends to what is there";
    }
}

TEST(SupportDescriptions, AircraftInFullAndShort) {
    const AirframeRow& bomber = airframeRow(aircraftTypeRow(1).airframe);
    // The purpose picks the pair of texts, so the expected "Light bomber Level" holds only for
    // purpose 1.
    ASSERT_EQ(bomber.purpose, 1u);
    ASSERT_NE(bomber.variantText, 0u);
    const AirframeRow& p47 = airframeRow(5);
    EXPECT_EQ(p47.variantText, 0u);
    uint32_t p47Type = 0;
    // Descriptions go by aircraft type, so the airframe has to be traced back to a type that uses
    // it. The loop ends at the first match, and 0 is left if there is none.
    for (uint32_t r = 1; r < kAircraftTypeRows && !p47Type; ++r)
        if (aircraftTypeRow(r).airframe == 5) p47Type = r;
    ASSERT_NE(p47Type, 0u);
    TextDatabase texts = makeTexts({{int(bomber.nameText), "A-20"},
                                    {int(bomber.variantText), "G"},
                                    {int(p47.nameText), "P-47"}});
    struct Case {
        uint32_t type;
        bool shortForm;
        const char* text;
    };
    // The P-47 covers the empty parts: neither its missing variant nor its empty second purpose
    // text may leave a stray space.
    for (const Case& c : {Case{1, false, "A-20 G (Light bomber Level)"}, Case{1, true, "Light bomber Level"},
                          Case{p47Type, false, "P-47 (Fighter-bomber)"}, Case{p47Type, true, "Fighter-bomber"}}) {
        std::string out;
        describeAircraft(c.type, c.shortForm, texts, out);
        EXPECT_EQ(out, c.text);
    }
}

TEST(SupportDescriptions, TheDefaultDataNamesEveryPieceAndAirframe) {
    const std::string data = std::string(BROV_BINARY_DIR) + "/Data";
    if (!std::filesystem::exists(data)) GTEST_SKIP() << "the default data is not built";
    ResourceManager resources;
    resources.scanFolder(FilePath(data, true));
    TextDatabase texts;
    ASSERT_TRUE(texts.load("strings", resources));
    auto named = [&](uint32_t n) {
        const std::string& t = texts.lookup("name", int32_t(n));
        return n == 0 || (!t.empty() && t != texts.missingText());
    };
    for (uint32_t r = 1; r < kArtilleryPieceRows; ++r) {
        const ArtilleryPieceRow& p = artilleryPieceRow(r);
        EXPECT_TRUE(named(p.nameText) && named(p.kindText) && named(p.suffixText)) << p.name;
    }
    for (uint32_t r = 1; r < kAirframeRows; ++r) {
        const AirframeRow& a = airframeRow(r);
        EXPECT_TRUE(named(a.nameText) && named(a.variantText)) << a.modelName;
    }
    std::string out;
    // The real strings must give the same sentence as the small table made by makeTexts, which
    // ties the invented texts above to the default data.
    describeBattery(1, false, texts, out);
    EXPECT_EQ(out, "3 x 60mm Light Mortar (M2 60mm)");
}
