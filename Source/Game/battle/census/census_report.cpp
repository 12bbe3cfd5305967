/*
 * Gathers census rows and writes them out as a Markdown table or as JSON. Rows are keyed by turn
 * and side; takeCensusRows moves them out of a battle's tally into a collection that can take
 * several battles, and both writers work from such a collection, adding the turns up by side
 * through totalsOf. The table shows totals only, the JSON the rows of each turn as well.
 */
#include "battle/census/census_report.h"

#include <cstdio>
#include <set>

namespace {

constexpr const char* kSideNames[BattleCensus::kSides] = {"side 0", "side 1", "map"};

CensusRow totalsOf(const CensusRows& rows, uint32_t side) {
    CensusRow sum;
    // Naming each count creates its figure, so a count that never occurred still appears in the
    // totals.
    for (uint32_t i = 0; i < kCensusCounts; ++i) sum[censusCountName(CensusCount(i))];
    for (const auto& [key, row] : rows) {
        if (key.side != side) continue;
        for (const auto& [name, figure] : row) sum[name].merge(figure);
    }
    return sum;
}

std::string number(double v) {
    char text[48];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

std::string figureText(const CensusFigure& f) {
    if (!f.sampled) return std::to_string(f.count);
    // Leaves before the mean divides by the count. Four samples summing to 10 with 5 the largest
    // give "4 (mean 2.5, most 5)".
    if (f.count == 0) return "0";
    return std::to_string(f.count) + " (mean " + number(f.sum / double(f.count)) + ", most " + number(f.most) + ")";
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    // Bytes are compared unsigned, so those of UTF-8 text from 0x80 up are not taken for control
    // characters and pass unchanged.
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            // Backslash, u, four digits and the terminating null take seven of the eight bytes.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(static_cast<unsigned char>(c)));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string figureJson(const CensusFigure& f) {
    if (!f.sampled) return std::to_string(f.count);
    return "{\"n\": " + std::to_string(f.count) + ", \"sum\": " + number(f.sum) + ", \"min\": " + number(f.least) +
           ", \"max\": " + number(f.most) + "}";
}

std::string rowJson(const CensusRow& row) {
    std::string out = "{";
    bool first = true;
    for (const auto& [name, figure] : row) {
        out += (first ? "" : ", ") + jsonString(name) + ": " + figureJson(figure);
        first = false;
    }
    return out + "}";
}

}  // namespace

void takeCensusRows(BattleCensus& from, CensusRows& into) {
    for (const auto& [key, row] : from.rows) {
        CensusRow& kept = into[key];
        for (const auto& [name, figure] : row) kept[name].merge(figure);
    }
    // Emptied once merged, or a second call would add the same counts again.
    from.clear();
}

std::string censusTable(const CensusRows& rows) {
    CensusRow totals[BattleCensus::kSides];
    for (uint32_t side = 0; side < BattleCensus::kSides; ++side) totals[side] = totalsOf(rows, side);
    std::string out = "| census |";
    for (const char* side : kSideNames) out += std::string(" ") + side + " |";
    out += "\n|---|---|---|---|\n";
    // The union of the sides' names, so a count only one side has still gets its row; the set also
    // puts the rows in order of name.
    std::set<std::string> names;
    for (const CensusRow& t : totals)
        for (const auto& [name, figure] : t) names.insert(name);
    for (const std::string& name : names) {
        out += "| " + name + " |";
        for (const CensusRow& t : totals) out += " " + figureText(BattleCensus::figureOf(t, name)) + " |";
        out += "\n";
    }
    return out;
}

std::string censusJson(const CensusRows& rows, const std::string& scenario, uint32_t seed) {
    std::string out = "{\"scenario\": " + jsonString(scenario) + ", \"seed\": " + std::to_string(seed) + ",\n\"rows\": [";
    bool first = true;
    for (const auto& [key, row] : rows) {
        out += std::string(first ? "\n" : ",\n") + "{\"turn\": " + std::to_string(key.turn) +
               ", \"side\": " + std::to_string(key.side) + ", \"figures\": " + rowJson(row) + "}";
        first = false;
    }
    out += "],\n\"totals\": [";
    for (uint32_t side = 0; side < BattleCensus::kSides; ++side)
        out += std::string(side ? ",\n" : "\n") + "{\"side\": " + std::to_string(side) +
               ", \"figures\": " + rowJson(totalsOf(rows, side)) + "}";
    return out + "]}\n";
}
