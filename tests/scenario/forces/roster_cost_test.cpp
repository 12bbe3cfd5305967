/*
 * Checks what elementCost and rosterRecordCost charge for single types, option groups and whole
 * record trees. PricedTypes feeds them ratings and availability levels from two maps, so a test
 * picks the price and rarity of a row itself; one test swaps in defaultElementSource() instead.
 * The fixture installs a small set of organisation tables before a test and puts the previous ones
 * back afterwards. Type costs are cached between calls, so a test that changes the level of a type
 * it has already priced must call resetTypeCostCache() before asking again.
 */
#include "scenario/forces/roster_cost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "scenario/content_modules.h"
#include "scenario/forces/organisation_tables.h"
#include "vehicles/rating/vehicle_type_rating.h"

namespace {

// Rated prices by (kind, row): the ratings give price = 60 x 1.5 x r1.
class PricedTypes : public TableElementSource {
public:
    std::map<std::pair<uint32_t, uint32_t>, float> r1;
    std::map<std::pair<uint32_t, uint32_t>, int32_t> levels;
    // Fills in r1 alone and ignores the arguments after the row, so a type rates the same whatever
    // the date or nation. A type that was never priced rates 0.
    ElementRatings rateType(uint32_t kind, uint32_t row, uint32_t, uint32_t, int32_t, int32_t,
                            uint32_t) const override {
        ElementRatings r;
        auto it = r1.find({kind, row});
        r.r1 = it == r1.end() ? 0.0f : it->second;
        return r;
    }
    // A type without an entry gets level 7, which the rarity cases below show to be available at
    // no rarity cost. A test therefore sets just the levels it is about.
    int32_t level(uint32_t kind, uint32_t row) const {
        auto it = levels.find({kind, row});
        return it == levels.end() ? 7 : it->second;
    }
    // The literals 4, 5 and 6 have to equal the element constants for vehicle, squad and team.
    // Tests enter levels under those constants, as with kElementTeam, and a mismatch would miss
    // the entry and quietly answer 7.
    int32_t vehicleAvailability(uint32_t row, int32_t, int32_t, uint32_t) const override { return level(4, row); }
    int32_t squadAvailability(uint32_t row, int32_t, int32_t, uint32_t) const override { return level(5, row); }
    int32_t teamAvailability(uint32_t row, int32_t, int32_t, uint32_t) const override { return level(6, row); }
    // Half a point more than the price, so that the truncation lands on it.
    void price(uint32_t kind, uint32_t row, int32_t points) { r1[{kind, row}] = (float(points) + 0.5f) / 90.0f; }
};

// Qualities that leave a price unscaled: with them the team entered at 40 points costs exactly 40.
QualityBlock neutralQuality() {
    QualityBlock q;
    q.experience = 2, q.motivation = 2, q.fitness = 2, q.leadership = 0;
    return q;
}

class RosterCost : public ::testing::Test {
protected:
    void SetUp() override {
        // Costs cached by an earlier test would otherwise answer for the same rows here, before
        // this test's source is ever asked.
        resetTypeCostCache();
        saved = organisationTables();
        OrganisationTables t;
        // Rows are reached by their number, so the tables need their full length before rows 5 and
        // 3 can be written.
        t.templates.resize(kTemplateRowCount);
        t.optionGroups.resize(kOptionGroupRowCount);
        // Template 5: two squads of row 1; group 3: team 1 or team 2.
        t.templates[5] = FormationTemplateRow{5, 105, 6, {}, 80, {}, {}};
        t.templates[5].children[0] = {2, kElementSquad, 1, 0, 0};
        t.optionGroups[3] = OptionGroupRow{3, 33, 0, 0, {}};
        t.optionGroups[3].options[0] = {kElementTeam, 1, 0, 2, 0};
        t.optionGroups[3].options[1] = {kElementTeam, 2, 0, 2, 0};
        installOrganisationTables(t);
        initContentModules();
        // For 100 points r1 becomes 100.5 / 90, and 60 x 1.5 x r1 gives 100.5, which truncates to
        // 100.
        source.price(kElementSquad, 1, 100);
        source.price(kElementTeam, 1, 40);
        source.price(kElementTeam, 2, 55);
        source.price(kElementTeam, 3, 100);
        source.price(kElementVehicle, 7, 200);
        context.source = &source;
    }
    void TearDown() override {
        // The cache goes together with the tables, so that no price worked out from these rows
        // outlives them.
        resetTypeCostCache();
        installOrganisationTables(saved);
    }
    OrganisationTables saved;
    PricedTypes source;
    PriceContext context;
};

TEST_F(RosterCost, QualityFactorsScaleThePriceOfMen) {
    QualityBlock best = neutralQuality();
    best.experience = 5, best.motivation = 5, best.leadership = 2, best.fitness = 2;
    EXPECT_NEAR(infantryQualityFactor(best), 1.872f, 1e-5f);
    source.price(kElementTeam, 4, 100);
    // The base price is truncated before the quality factor applies: 100.5 becomes 100, and 100 x
    // 1.872 = 187.2 gives 187. Scaling the untruncated 100.5 would give 188.
    EXPECT_EQ(elementCost(kElementTeam, 4, false, 0, 1, 0, best, context).price, 187);  // 187.2 truncated
    // A level outside the table has no effect on the price instead of reading past its end.
    EXPECT_FLOAT_EQ(experienceFactor(9), 1.0f);
    EXPECT_FLOAT_EQ(fitnessFactor(0), 0.92f);
}

TEST_F(RosterCost, ATypeRatedAtNothingStillCostsAPoint) {
    EXPECT_EQ(elementCost(kElementTeam, 9, false, 0, 1, 0, neutralQuality(), context).price, 1);
}

TEST_F(RosterCost, AVehiclePaysAFifthOfItsCrew) {
    // The crew is team row 3 at 100 points, and a fifth of that is 20, so 200 + 20 = 220. Crew row
    // 0 means no crew and adds nothing.
    EXPECT_EQ(elementCost(kElementVehicle, 7, false, 0, 4, 3, neutralQuality(), context).price, 220);
    EXPECT_EQ(elementCost(kElementVehicle, 7, false, 0, 4, 0, neutralQuality(), context).price, 200);
}

// The game's own tables price a vehicle type from its rating: firepower,
// protection and mobility weighed into points, the class code as the
// percentage. A medium tank costs more than a lorry.
TEST_F(RosterCost, TheTablesPriceAVehicleFromItsTypeRating) {
    constexpr uint32_t kMediumTankRow = 1, kTruckRow = 85;
    context.source = &defaultElementSource();
    context.month = 6, context.year = 1944;
    for (const uint32_t row : {kMediumTankRow, kTruckRow}) {
        SCOPED_TRACE(row);
        float a = 0, p = 0, protection = 0, mobility = 0;
        uint32_t classCode = 0;
        rateVehicleType(row, 6, 1944, &a, &p, &protection, &mobility, &classCode);
        // Repeats the pricing formula by hand, including the truncation and the floor of one
        // point, so a change to any weight in the pricing has to be made here as well.
        const int32_t points =
            std::max(1, int32_t(std::trunc(60.0f * (1.5f * a + 0.5f * p + 0.08f * protection + 0.09f * mobility))));
        const ElementCost cost = elementCost(kElementVehicle, row, false, 0, 4, 0, neutralQuality(), context);
        EXPECT_EQ(cost.price, points);
        EXPECT_EQ(cost.percentage, int32_t(classCode));
    }
    const int32_t tank = elementCost(kElementVehicle, kMediumTankRow, false, 0, 4, 0, neutralQuality(), context).price;
    const int32_t truck = elementCost(kElementVehicle, kTruckRow, false, 0, 4, 0, neutralQuality(), context).price;
    std::printf("medium tank %d points, lorry %d points\n", tank, truck);
    EXPECT_GT(tank, 2 * truck);
}

TEST_F(RosterCost, RarityCostFollowsAvailabilityAndSetting) {
    struct Case { int32_t level, setting, multiplier; bool available; };
    // Level 0 is the unavailable case and still carries a cost: 999 x 40 = 39960. Level 4 at
    // setting 0 gives 7 x 40 = 280.
    const Case cases[] = {{1, 2, 10, true}, {7, 0, 0, true}, {7, 3, 0, true}, {0, 1, 999, false}, {4, 0, 7, true}};
    for (const Case& c : cases) {
        resetTypeCostCache();
        source.levels[{kElementTeam, 1}] = c.level;
        context.raritySetting = c.setting;
        const ElementCost cost = elementCost(kElementTeam, 1, false, 0, 1, 0, neutralQuality(), context);
        EXPECT_EQ(cost.rarityCost, c.multiplier * 40) << c.level << "/" << c.setting;
        EXPECT_EQ(cost.available, c.available) << c.level;
    }
}

TEST_F(RosterCost, AnOptionGroupCostsItsCheapestUsableOption) {
    // The options cost 40 and 55. The group takes the lower one and reports that the price varies,
    // because the usable options differ.
    const ElementCost cost = elementCost(kElementOptionGroup, 3, false, 0, 1, 0, neutralQuality(), context);
    EXPECT_EQ(cost.price, 40);
    EXPECT_TRUE(cost.priceVaries);
    EXPECT_TRUE(cost.available);
    source.levels[{kElementTeam, 1}] = 0;  // the cheap one is not available
    resetTypeCostCache();
    const ElementCost dear = elementCost(kElementOptionGroup, 3, false, 0, 1, 0, neutralQuality(), context);
    EXPECT_EQ(dear.price, 55);
    // With one usable option left there is nothing to vary between.
    EXPECT_FALSE(dear.priceVaries);
    source.levels[{kElementTeam, 2}] = 0;
    resetTypeCostCache();
    // With no usable option the group gets a prohibitive price rather than 0, which would make it
    // look free.
    EXPECT_EQ(elementCost(kElementOptionGroup, 3, false, 0, 1, 0, neutralQuality(), context).price, 999999);
}

// The caller owns the record. The parent is a plain pointer, so the parent record must stay at its
// address while the child is in use.
std::unique_ptr<RosterRecord> squadRecord(RosterRecord* parent) {
    auto s = std::make_unique<RosterRecord>();
    s->kind = kElementSquad;
    s->typeRow = 1;
    s->branch = 1;
    s->quality = neutralQuality();
    s->parent = parent;
    return s;
}

TEST_F(RosterCost, ATopInfantryFormationPaysTheSurchargeOnlyAtTheTop) {
    auto platoon = std::make_unique<RosterRecord>();
    platoon->kind = kElementFormation;
    platoon->typeRow = 5;
    platoon->branch = 1;
    platoon->children.push_back(squadRecord(platoon.get()));
    platoon->children.push_back(squadRecord(platoon.get()));
    // Two squads make 200, and the infantry branch at the top adds 50.
    EXPECT_EQ(rosterRecordCost(*platoon, true, context).price, 250);

    RosterRecord company;
    company.kind = kElementFormation;
    company.typeRow = 5;
    company.branch = 7;  // artillery: no surcharge
    // Moving the unique_ptr leaves the platoon at its address, so its squads' parent pointers stay
    // valid. The platoon now has a parent, so its own surcharge drops out and 200 remains.
    platoon->parent = &company;
    company.children.push_back(std::move(platoon));
    EXPECT_EQ(rosterRecordCost(company, true, context).price, 200);
    company.children[0]->children[1]->removed = 1;
    EXPECT_EQ(rosterRecordCost(company, true, context).price, 100);
}

TEST_F(RosterCost, ALabelledRecordCostsFifteenMoreWithoutRarityOnIt) {
    context.raritySetting = 0;
    source.levels[{kElementTeam, 1}] = 4;  // x7
    RosterRecord plain;
    plain.kind = kElementTeam;
    plain.typeRow = 1;
    plain.quality = neutralQuality();
    plain.rarityLevel = 7;
    RosterRecord labelled;
    // The label is set after the copy; the other way round assignFields could overwrite it.
    labelled.assignFields(plain);
    labelled.labelFromTable = 1;
    const ElementCost a = rosterRecordCost(plain, true, context), b = rosterRecordCost(labelled, true, context);
    EXPECT_EQ(b.price, a.price + 15);
    EXPECT_EQ(a.rarityCost, 7 * 40);
    // Rarity is reckoned on the 40 points of the type: 7 x 40 = 280, not 7 x 55 = 385.
    EXPECT_EQ(b.rarityCost, a.rarityCost);
}

TEST_F(RosterCost, ATopRecordPaysAtLeastTheRarityOfItsOwnLevel) {
    RosterRecord team;
    team.kind = kElementTeam;
    team.typeRow = 1;
    team.quality = neutralQuality();
    team.rarityLevel = 2;  // x50 at setting 0, though the type itself is free
    // The type's level 7 gives a multiplier of 0 and the record's level 2 gives 50. The larger one
    // counts, so the result is 2000.
    EXPECT_EQ(rosterRecordCost(team, true, context).rarityCost, 50 * 40);
}

TEST_F(RosterCost, ObstaclesAndSupportHaveFixedPrices) {
    struct Case { uint32_t kind, row; int32_t price; };
    const Case cases[] = {{kElementMinefield, 2, 25}, {kElementMinefield, 9, 0}, {kElementFortification, 5, 40},
                          {kElementFortification, 7, 30}, {kElementIed, 0, 0}, {kElementArtillery, 1, 120}};
    // PricedTypes has no entry for these kinds, so the expected prices do not come from its
    // ratings. A row without a price costs 0 here, not the one point of an unrated team.
    for (const Case& c : cases)
        EXPECT_EQ(elementCost(c.kind, c.row, false, 0, 1, 0, neutralQuality(), context).price, c.price) << c.kind;
}

}  // namespace
