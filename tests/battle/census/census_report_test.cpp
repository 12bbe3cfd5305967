// The census as battle_run prints and writes it: the table and the JSON name
// every count even when 0 (a count the battle never moves must show), a
// sampled count carries its number, sum, least and most, and a scenario's
// name is written as a JSON string whatever it holds.
#include <gtest/gtest.h>

#include <string>

#include "battle/census/census_report.h"
#include "core/census/census.h"

namespace {

CensusRows twoTurns() {
    BattleCensus census;
    uint32_t turn = 1;
    static uint32_t* turnOf = nullptr;
    turnOf = &turn;
    census.turnNow = [] { return *turnOf; };
    census.note(CensusCount::RoundsFired, 0, "rifle", 7);
    census.sample(CensusCount::Bursts, 1, "mg", 4.0);
    turn = 2;
    census.sample(CensusCount::Bursts, 1, "mg", 6.0);
    census.note(CensusCount::BuildingDamage, BattleCensus::kMapSide, "collapsed", 1);
    CensusRows rows;
    takeCensusRows(census, rows);
    return rows;
}

TEST(CensusReport, TheTableNamesEveryCountAndSumsTheTurns) {
    const std::string table = censusTable(twoTurns());
    for (uint32_t i = 0; i < kCensusCounts; ++i) {
        const std::string line = std::string("| ") + censusCountName(CensusCount(i)) + " |";
        EXPECT_NE(table.find(line), std::string::npos) << line;
    }
    EXPECT_NE(table.find("| rounds_fired.rifle | 7 | 0 | 0 |"), std::string::npos) << table;
    EXPECT_NE(table.find("| bursts.mg | 0 | 2 (mean 5, most 6) | 0 |"), std::string::npos) << table;
    EXPECT_NE(table.find("| building_damage.collapsed | 0 | 0 | 1 |"), std::string::npos) << table;
}

TEST(CensusReport, TheJsonHasARowPerTurnAndSideAndTotalsNamingEveryCount) {
    const std::string json = censusJson(twoTurns(), "the \"old\" mill\\", 3);
    EXPECT_NE(json.find("\"scenario\": \"the \\\"old\\\" mill\\\\\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"seed\": 3"), std::string::npos);
    EXPECT_NE(json.find("{\"turn\": 1, \"side\": 0, \"figures\": {\"rounds_fired\": 7, \"rounds_fired.rifle\": 7}}"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("{\"turn\": 2, \"side\": 1, \"figures\": {\"bursts\": {\"n\": 1, \"sum\": 6, \"min\": 6, "
                        "\"max\": 6}"),
              std::string::npos)
        << json;
    const size_t totals = json.find("\"totals\"");
    ASSERT_NE(totals, std::string::npos);
    EXPECT_NE(json.find("\"bursts.mg\": {\"n\": 2, \"sum\": 10, \"min\": 4, \"max\": 6}", totals), std::string::npos);
    for (uint32_t i = 0; i < kCensusCounts; ++i)
        EXPECT_NE(json.find(std::string("\"") + censusCountName(CensusCount(i)) + "\"", totals), std::string::npos);
}

}  // namespace
