// The rating of a group of soldier types: pooled equipment handed to every
// type's rating, ratings summed, mobility and cap the group's lowest.
#include <gtest/gtest.h>

#include <vector>

#include "units/supply/ammo_tally.h"
#include "units/tables/team_types.h"
#include "units/tables/unit_rating.h"

namespace {

// Type t carries 10 * t rounds of ammunition type t and of type 100; it rates
// (t, 2t, 3t) with mobility 1 / t and cap 100 - t.
std::vector<UnitRatingAmmunition> ratingTestSeenAmmunition;
UnitRatingInputs ratingTestSeenInputs;

void ratingTestEquipment(uint32_t type, uint32_t, uint32_t, uint32_t, AmmoTally& out) {
    out.add(type, int32_t(10 * type));
    out.add(100, int32_t(10 * type));
}

void ratingTestRating(uint32_t type, const UnitRatingInputs& in, const UnitRatingAmmunition& ammunition,
                      UnitRatingOutputs& out) {
    ratingTestSeenAmmunition.push_back(ammunition);
    ratingTestSeenInputs = in;
    out.ratingA = float(type);
    out.ratingB = float(2 * type);
    out.ratingC = float(3 * type);
    out.mobility = 1.0f / float(type);
    out.cap = 100 - type;
}

class UnitRatingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ratingTestSeenAmmunition.clear();
        soldierTypeRatingFacts.equipment = ratingTestEquipment;
        soldierTypeRatingFacts.rating = ratingTestRating;
    }
    void TearDown() override {
        soldierTypeRatingFacts = SoldierTypeRatingFacts{};
        installTeamTypeTable({});
    }
};

TEST_F(UnitRatingTest, GroupsCombineTheirTypesRatings) {
    struct Case {
        std::vector<uint32_t> types;
        float a, b, c, mobility;
        uint32_t cap;
        UnitRatingAmmunition pooled;
    };
    const Case cases[] = {
        {{}, 0, 0, 0, 1.0f, 100, {}},
        {{4}, 4, 8, 12, 0.25f, 96, {{4, 40}, {100, 40}}},
        {{5, 2, 5}, 12, 24, 36, 0.2f, 95, {{2, 20}, {5, 100}, {100, 120}}},
    };
    UnitRatingInputs in;
    in.nation = 3;
    in.year = 1943;
    for (const Case& c : cases) {
        ratingTestSeenAmmunition.clear();
        UnitRatingOutputs out;
        out.ratingA = 77.0f;  // outputs start afresh
        unitGroupRating(c.types, in, out);
        SCOPED_TRACE(c.types.size());
        EXPECT_FLOAT_EQ(out.ratingA, c.a);
        EXPECT_FLOAT_EQ(out.ratingB, c.b);
        EXPECT_FLOAT_EQ(out.ratingC, c.c);
        EXPECT_FLOAT_EQ(out.mobility, c.mobility);
        EXPECT_EQ(out.cap, c.cap);
        // Every type is rated with the whole group's ammunition, in type order.
        ASSERT_EQ(ratingTestSeenAmmunition.size(), c.types.size());
        for (const UnitRatingAmmunition& seen : ratingTestSeenAmmunition) EXPECT_EQ(seen, c.pooled);
    }
    EXPECT_EQ(ratingTestSeenInputs.nation, 3u);
    EXPECT_EQ(ratingTestSeenInputs.year, 1943u);
}

TEST_F(UnitRatingTest, WithoutTheSoldierTypesHooksTypesRateNothing) {
    soldierTypeRatingFacts = SoldierTypeRatingFacts{};
    UnitRatingOutputs out;
    unitGroupRating({3, 4}, UnitRatingInputs{}, out);
    EXPECT_EQ(out.ratingA, 0.0f);
    EXPECT_EQ(out.mobility, 1.0f);
    EXPECT_EQ(out.cap, 100u);
}

TEST_F(UnitRatingTest, TeamTypeRatesItsFilledSlots) {
    std::vector<TeamTypeRow> rows(2);
    rows[1].c[0] = 1;
    rows[1].c[1] = 7;
    rows[1].c[7] = 2;   // slot 0
    rows[1].c[9] = 3;   // slot 1
    installTeamTypeTable(rows);
    UnitRatingOutputs out;
    teamTypeRating(1, UnitRatingInputs{}, out);
    EXPECT_FLOAT_EQ(out.ratingA, 5.0f);
    EXPECT_FLOAT_EQ(out.mobility, 1.0f / 3.0f);
    EXPECT_EQ(out.cap, 97u);
    teamTypeRating(0, UnitRatingInputs{}, out);  // the empty row
    EXPECT_EQ(out.ratingA, 0.0f);
    EXPECT_EQ(out.cap, 100u);
}

}  // namespace
