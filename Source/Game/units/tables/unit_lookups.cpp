/*
 * Answers questions about uniforms, forces and unit names from fixed tables, keeping no state of
 * its own beyond one display switch. Uniform searches test rows by force, branch, region and date
 * window. The quality draws go from force and branch to a distribution row and then to a weighted
 * pick, either random or the fixed middle value. Unit names are put together by style from
 * database texts, and the same force rows decide how their numbers are written. Forces and
 * branches out of range read a default entry in the quality draws and in the names.
 */
#include "units/tables/unit_lookups.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <vector>

#include "core/math/random.h"
#include "core/text/text_database.h"

bool showUnitDesignations = true;

namespace {
constexpr uint32_t kAnyBranch = 0, kAlsoAnyBranch = 11, kAnyRegion = 3;
constexpr DateWindow kAlways{1, 0, 12, 0};
}  // namespace

// Row 0 is neutral; rows 23 and 24 are reached only when named. Our rows beyond
// the telling ones (1, 2, 15) give each nation a summer and a winter variant
// and carry the resource tags of the special formations.
const UniformVariantRow uniformVariantTable[kUniformVariantCount] = {
    {0, 0, 0, 0, 0, 0, 0, kAlways, 3, 0, 0, 0, ""},
    {1, 1, 3001, 9, 0, 0, 0, {10, 0, 2, 0}, 3, 0, 0, 1, ""},
    {2, 22, 3002, 9, 0, 0, 0, {10, 1944, 2, 1945}, 3, 0, 0, 1, ""},
    {3, 3, 3003, 11, 0, 0, 0, kAlways, 3, 0, 0, 1, "fielddivision"},
    {4, 4, 3004, 9, 6, 0, 0, kAlways, 3, 0, 0, 1, "gebirgsjager"},
    {5, 15, 3005, 0, 0, 0, 0, {11, 0, 3, 0}, 3, 0, 0, 1, ""},
    {6, 6, 3006, 1, 0, 0, 0, {11, 0, 3, 0}, 3, 0, 0, 1, ""},
    {7, 7, 3007, 1, 4, 0, 0, kAlways, 3, 0, 0, 1, "armd-eng"},
    {8, 8, 3008, 2, 0, 0, 0, {11, 0, 3, 0}, 3, 0, 0, 1, ""},
    {9, 9, 3009, 3, 0, 0, 0, {6, 0, 9, 0}, 3, 0, 0, 1, ""},
    {10, 10, 3010, 4, 0, 0, 0, {11, 0, 3, 0}, 3, 0, 0, 1, ""},
    {11, 11, 3011, 5, 0, 0, 0, kAlways, 3, 0, 0, 1, "ffd"},
    {12, 12, 3012, 6, 0, 0, 0, {6, 0, 9, 0}, 3, 0, 0, 1, ""},
    {13, 13, 3013, 7, 0, 0, 0, {5, 0, 9, 0}, 3, 0, 0, 1, ""},
    {14, 14, 3014, 8, 0, 0, 0, kAlways, 3, 0, 0, 1, "sikh"},
    {15, 5, 3015, 1, 1, 3, 4, {5, 0, 8, 0}, 3, 0, 0, 1, ""},
    {16, 16, 3016, 10, 0, 0, 0, {10, 0, 3, 0}, 3, 0, 0, 1, ""},
    {17, 17, 3017, 10, 0, 0, 0, {6, 1944, 12, 1945}, 3, 0, 0, 1, ""},
    {18, 18, 3018, 11, 0, 0, 0, {10, 0, 3, 0}, 3, 0, 0, 1, ""},
    {19, 19, 3019, 12, 0, 0, 0, {11, 0, 3, 0}, 3, 0, 0, 1, ""},
    {20, 20, 3020, 12, 0, 0, 0, {5, 0, 9, 0}, 3, 0, 0, 1, ""},
    {21, 21, 3021, 0, 0, 0, 0, {6, 1944, 12, 1945}, 3, 0, 0, 1, ""},
    {22, 2, 3022, 0, 4, 0, 0, kAlways, 3, 0, 0, 1, ""},
    {23, 23, 3023, 0, 5, 0, 0, kAlways, 3, 0, 0, 0, "82nd"},
    {24, 24, 3024, 0, 5, 0, 0, kAlways, 3, 0, 0, 0, "101st"},
    {25, 25, 3025, 9, 4, 0, 0, kAlways, 3, 0, 0, 1, ""},
    {26, 26, 3026, 9, 0, 0, 0, {5, 0, 9, 0}, 1, 2, 0, 1, ""},
    {27, 27, 3027, 0, 0, 0, 0, {5, 0, 9, 0}, 1, 2, 0, 1, ""},
    {28, 28, 3028, 1, 0, 0, 0, {5, 0, 9, 0}, 1, 2, 0, 1, ""},
    {29, 29, 3029, 2, 0, 0, 0, {5, 0, 9, 0}, 1, 2, 0, 1, ""},
    {30, 30, 3030, 3, 0, 0, 0, {10, 0, 4, 0}, 3, 0, 0, 1, ""},
    {31, 31, 3031, 4, 0, 0, 0, {5, 0, 9, 0}, 1, 2, 0, 1, ""},
    {32, 32, 3032, 5, 0, 0, 0, {11, 0, 3, 0}, 3, 0, 0, 1, ""},
    {33, 33, 3033, 6, 0, 0, 0, {11, 0, 3, 0}, 3, 0, 0, 1, ""},
    {34, 34, 3034, 7, 0, 0, 0, {10, 0, 4, 0}, 3, 0, 0, 1, ""},
    {35, 35, 3035, 8, 0, 0, 0, {11, 0, 2, 0}, 3, 0, 0, 1, ""},
    {36, 36, 3036, 10, 5, 0, 0, kAlways, 3, 0, 0, 1, ""},
    {37, 37, 3037, 12, 5, 0, 0, kAlways, 3, 0, 0, 1, ""},
};

namespace {
// The first five figures pick rows in the weight tables below, and the last two are the letters
// and digits flags. Here leadership uses row 1, while experience, motivation and fitness use row
// 2.
constexpr ForceBranchQuality kUsual{1, 2, 2, 2, 4, 1, 0};
constexpr ForceBranchQuality kElite{2, 3, 3, 2, 4, 1, 0};
constexpr ForceBranchQuality kUsualDigits{1, 2, 2, 2, 4, 0, 1};
constexpr ForceBranchQuality kEliteDigits{2, 3, 3, 2, 4, 0, 1};
constexpr ForceBranchQuality kGroundTroops{0, 1, 2, 2, 3, 0, 1};
constexpr ForceBranchQuality kItalian{0, 2, 1, 2, 4, 0, 1};
}  // namespace

// Side, module, model nation and branches 1..9 of the thirteen forces in the
// force table's order. Branch 5 is an elite arm everywhere.
const ForceLookupRow forceLookupTable[kForceLookupCount] = {
    {0, 0, "usa", {kUsual, kUsual, kUsual, kUsual, kElite, kUsual, kUsual, kUsual, kUsual}},
    {0, 0, "british", {kUsual, kUsual, kUsual, kUsual, kElite, kUsual, kUsual, kUsual, kUsual}},
    {0, 0, "british", {kUsual, kUsual, kUsual, kUsual, kElite, kUsual, kUsual, kUsual, kUsual}},
    {0, 0, "british", {kUsual, kUsual, kUsual, kUsual, kElite, kUsual, kUsual, kUsual, kUsual}},
    {0, 0, "british", {kUsual, kUsual, kUsual, kUsual, kElite, kUsual, kUsual, kUsual, kUsual}},
    {0, 0, "usa", {kUsual, kUsual, kUsual, kUsual, kElite, kUsual, kUsual, kUsual, kUsual}},
    {0, 0, "usa", {kUsual, kUsual, kUsual, kUsual, kElite, kUsual, kUsual, kUsual, kUsual}},
    {0, 0, "british", {kUsual, kUsual, kUsual, kUsual, kElite, kUsual, kUsual, kUsual, kUsual}},
    {0, 0, "british", {kUsual, kUsual, kUsual, kUsual, kElite, kUsual, kUsual, kUsual, kUsual}},
    {1, 0, "german", {kUsualDigits, kUsualDigits, kUsualDigits, kUsualDigits, kEliteDigits, kUsualDigits,
                      kUsualDigits, kUsualDigits, kUsualDigits}},
    {1, 0, "german", {kEliteDigits, kUsualDigits, kEliteDigits, kEliteDigits, kEliteDigits, kUsualDigits,
                      kUsualDigits, kUsualDigits, kUsualDigits}},
    {1, 0, "german", {kGroundTroops, kUsualDigits, kUsualDigits, kUsualDigits, kEliteDigits, kUsualDigits,
                      kUsualDigits, kUsualDigits, kUsualDigits}},
    {1, 0, "italian", {kItalian, kItalian, kItalian, kItalian, kItalian, kItalian, kItalian, kItalian, kItalian}},
};

// A yearly window compares months only, a dated one compares year and month together; both ends
// belong to the window.
bool DateWindow::contains(int32_t month, int32_t year) const {
    if (startYear < 1) {
        if (startMonth <= endMonth) return month >= startMonth && month <= endMonth;
        // The window runs over the new year: for 11 to 3, month 12 passes the first test, month 2
        // the second, and month 6 neither.
        return month >= startMonth || month <= endMonth;
    }
    // For 10/1944 to 2/1945, January 1945 passes because its year is past the start year and month
    // 1 is not after month 2 of the end year.
    const bool afterStart = year > startYear || (year == startYear && month >= startMonth);
    const bool beforeEnd = year < endYear || (year == endYear && month <= endMonth);
    return afterStart && beforeEnd;
}

bool uniformVariantMatches(uint32_t row, uint32_t force, uint32_t branch, int32_t month, int32_t year,
                           uint32_t region) {
    if (row == 0) return true;
    if (row >= kUniformVariantCount) return false;
    const UniformVariantRow& r = uniformVariantTable[row];
    if (r.force != force) return false;
    if (!(r.branch == kAnyBranch || r.branch == kAlsoAnyBranch || r.branch == branch || r.branch2 == branch ||
          r.branch3 == branch))
        return false;
    if (!(r.region == kAnyRegion || r.region == region || r.region2 == region || r.region3 == region)) return false;
    return r.window.contains(month, year);
}

// The first row that fits wins, so once both preferred rows have failed, the order of the table is
// the order of preference. For force 0, branch 1 in July 1944, row 5 fails on its November to
// March window and row 21 is returned.
uint32_t findUniformVariant(uint32_t force, uint32_t branch, int32_t month, int32_t year, uint32_t region,
                            uint32_t preferred, uint32_t secondPreferred) {
    if (preferred != 0 && uniformVariantMatches(preferred, force, branch, month, year, region)) return preferred;
    if (secondPreferred != 0 && uniformVariantMatches(secondPreferred, force, branch, month, year, region))
        return secondPreferred;
    for (uint32_t row = 1; row < kUniformVariantCount; ++row) {
        // Both rows fit force 0 with branch 5 all year; without the skip such a unit would get row
        // 23 in April 1944, when rows 5 and 21 do not apply.
        if (row == 23 || row == 24) continue;
        if (uniformVariantMatches(row, force, branch, month, year, region)) return row;
    }
    return 0;
}

// Stored ids are not row numbers: id 22 gives row 2 and id 2 gives row 22. An unknown id gives row
// 1, not the neutral row 0.
uint32_t uniformVariantIndexOfId(uint32_t id) {
    for (const UniformVariantRow& r : uniformVariantTable)
        if (r.id == id) return r.index;
    return 1;
}

// With this table side 0 gives row 0 and side 1 gives row 9; a side with no row also falls back to
// 0.
uint32_t firstNationOfSide(uint32_t side) {
    for (uint32_t row = 0; row < kForceLookupCount; ++row)
        if (forceLookupTable[row].side == side && forceLookupTable[row].moduleCode == 0) return row;
    return 0;
}

std::string ammoDumpModelName(uint32_t force, bool heavy) {
    const char* nation = forceLookupTable[force < kForceLookupCount ? force : 0].modelNation;
    return std::string("ammodump") + (heavy ? "heavy" : "light") + "-" + nation;
}

namespace {
// Each weight row adds up to 100, which the fixed draw relies on when it stops at 50. The column
// index plus the shift is the value drawn, so leadership runs from -2 to 2.
constexpr int32_t kLeadershipWeights[3][5] = {{20, 40, 30, 8, 2}, {10, 20, 40, 20, 10}, {2, 8, 30, 40, 20}};
constexpr int32_t kExperienceWeights[6][6] = {{85, 15, 0, 0, 0, 0}, {10, 75, 15, 0, 0, 0}, {0, 15, 70, 15, 0, 0},
                                              {0, 0, 20, 60, 20, 0}, {0, 0, 0, 25, 50, 25}, {0, 0, 0, 0, 25, 75}};
constexpr int32_t kMotivationWeights[6][6] = {{75, 25, 0, 0, 0, 0}, {20, 55, 25, 0, 0, 0}, {0, 25, 50, 25, 0, 0},
                                              {0, 0, 30, 40, 25, 5}, {0, 0, 0, 20, 60, 20}, {0, 0, 0, 0, 30, 70}};
constexpr int32_t kFitnessWeights[3][3] = {{65, 30, 5}, {20, 60, 20}, {0, 0, 100}};
constexpr int32_t kSupplyWeights[5][5] = {
    {85, 10, 5, 0, 0}, {10, 80, 10, 0, 0}, {0, 10, 80, 10, 0}, {0, 0, 10, 80, 10}, {0, 0, 0, 0, 100}};

// Branch 1 sits at index 0; branch 0 or one above 9 reads the entry of branch 1, and an unknown
// force reads row 0.
const ForceBranchQuality& branchQuality(uint32_t force, uint32_t branch) {
    const ForceLookupRow& row = forceLookupTable[force < kForceLookupCount ? force : 0];
    return row.branches[(branch >= 1 && branch <= 9) ? branch - 1 : 0];
}

// Without random, returns the first value at which the running sum reaches 50 and takes no random
// number. Experience row 2 runs 0, 15, 85 and so gives 2.
int32_t drawFromWeights(const int32_t* weights, int32_t count, int32_t shift, bool random) {
    std::vector<std::pair<int32_t, int32_t>> list;
    int32_t sum = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (weights[i] < 0) continue;
        list.emplace_back(i + shift, weights[i]);
        sum += weights[i];
        if (!random && sum >= 50) return i + shift;
    }
    if (list.empty()) return shift;
    // Clamping the fraction below 1 keeps r under the total, so the subtraction goes negative
    // within the list. With leadership row 1 and a fraction of 0.5, r goes 50, 40, 20, -20, which
    // picks column 2 and, with the shift, value 0.
    double r = std::clamp(double(battleRand()) / 2147483648.0, 0.0, 0.99999) * double(sum);
    for (const auto& [value, weight] : list) {
        r -= weight;
        if (r < 0.0) return value;
    }
    return list.back().first;
}

template <size_t Rows, size_t Columns>
int32_t drawRow(const int32_t (&table)[Rows][Columns], uint32_t row, int32_t shift, bool random) {
    return drawFromWeights(table[row < Rows ? row : 0], int32_t(Columns), shift, random);
}
}  // namespace

int32_t drawLeadership(uint32_t force, uint32_t branch, bool random) {
    return drawRow(kLeadershipWeights, branchQuality(force, branch).leadership, -2, random);
}
int32_t drawExperience(uint32_t force, uint32_t branch, bool random) {
    return drawRow(kExperienceWeights, branchQuality(force, branch).experience, 0, random);
}
int32_t drawMotivation(uint32_t force, uint32_t branch, bool random) {
    return drawRow(kMotivationWeights, branchQuality(force, branch).motivation, 0, random);
}
int32_t drawFitness(uint32_t force, uint32_t branch, bool random) {
    return drawRow(kFitnessWeights, branchQuality(force, branch).fitness, 0, random);
}
int32_t drawSupply(uint32_t force, uint32_t branch, bool random) {
    return drawRow(kSupplyWeights, branchQuality(force, branch).supply, 0, random);
}

// The switch month already counts as later: for 6/1944, May 1944 gives earlier and June 1944 gives
// later. With a year below 1 there is no switch and the value stays at earlier.
int32_t DatedValue::valueAt(int32_t atMonth, int32_t atYear) const {
    if (year < 1) return earlier;
    if (year < atYear) return later;
    if (year > atYear) return earlier;
    return atMonth >= month ? later : earlier;
}

// Compares field by field in the order listed, so records tie only when all five fields are equal,
// which a sorted set or map needs to keep them apart.
bool UnitNameRecord::operator<(const UnitNameRecord& o) const {
    return std::make_tuple(int32_t(nameText), int32_t(kindWord), number, letter, int32_t(designationText)) <
           std::make_tuple(int32_t(o.nameText), int32_t(o.kindWord), o.number, o.letter, int32_t(o.designationText));
}

// The alternative text sits right after the listed word: 481 becomes 482, while an unlisted 500
// stays 500.
uint32_t alternativeKindWord(uint32_t kindWord) {
    static constexpr uint32_t kWithAlternative[] = {481, 487, 739, 839, 1028, 1928, 2030, 2167, 2305, 2307, 2461, 2489};
    for (uint32_t k : kWithAlternative)
        if (k == kindWord) return kindWord + 1;
    return kindWord;
}

namespace {
std::string unitNameText(const char* key, uint32_t index) {
    if (!activeTextDatabase) return std::string();
    return activeTextDatabase->lookup(key, int32_t(index));
}

bool wordsReversed() {
    return activeTextDatabase && activeTextDatabase->lookup("language reverses words", 0, true) == "yes";
}

// Number 12, letter A and a designation text give " 12A [text]"; a record with none of the three
// adds nothing, not even the space.
void appendDesignation(const UnitNameRecord& r, std::string& out) {
    if (!showUnitDesignations || (r.number == 0 && r.letter == 0 && r.designationText == 0)) return;
    out += ' ';
    if (r.number != 0) out += std::to_string(r.number);
    if (r.letter != 0) out += char(r.letter);
    if (r.designationText != 0) {
        if (r.number != 0) out += ' ';
        out += '[' + unitNameText("name", r.designationText) + ']';
    }
}

void appendNumberedName(const UnitNameRecord& r, std::string& out, uint32_t echelon, uint32_t number,
                        const std::string* customName, const std::string& kindWord, bool splitPrefix, uint32_t force,
                        uint32_t branch) {
    // A custom name replaces the kind word as well as the number, and only from echelon 3 up.
    if (echelon >= 3 && customName) {
        out += *customName;
        return;
    }
    bool written = false;
    if (number != 0) {
        // splitPrefix forces a letter at any echelon; otherwise only echelon 7 of a branch with
        // the letters flag gets one.
        const bool letter = splitPrefix || (echelon == 7 && branchQuality(force, branch).letters);
        appendFormationNumber(out, number, letter, force, branch);
        written = true;
    } else if (echelon >= 4) {
        out += unitNameText("name", r.nameText);
        written = true;
    }
    if (written) out += ' ';
    out += kindWord;
}
}  // namespace

void appendFormationNumber(std::string& out, uint32_t number, bool asLetter, uint32_t force, uint32_t branch) {
    if (asLetter) {
        char c = char(64 + number);
        if (c >= 'J') ++c;  // "J" is never used
        out += c;
        return;
    }
    if (branchQuality(force, branch).digits) {
        out += std::to_string(number);
    } else if (number >= 1 && number <= 29) {
        // Entries 0 to 28 are whole ordinals for 1 to 29; entry 29 is the ending put after the
        // digits of other numbers, so 101 becomes "101" plus that ending.
        out += unitNameText("ordinalnumbers", number - 1);
    } else {
        out += std::to_string(number) + unitNameText("ordinalnumbers", 29);
    }
}

// Appends to out without clearing it. Style 1 gives the name text and designation, styles 2 to 4
// the numbered name, and style 5 the numbered name with the name text in brackets. Other styles,
// and style 5 with number 0, join name text and kind word.
void formatUnitName(const UnitNameRecord& r, std::string& out, uint32_t echelon, uint32_t style, uint32_t number,
                    bool splitPrefix, bool noNumber, const std::string* customName, uint32_t force, uint32_t branch) {
    const std::string kindWord = unitNameText("name", style == 4 ? alternativeKindWord(r.kindWord) : r.kindWord);
    if (style == 1) {
        out += unitNameText("name", r.nameText);
        appendDesignation(r, out);
    } else if (style == 2 && number == 0 && !noNumber) {
        // Passing echelon 0 and number 0 leaves the kind word alone, since a custom name needs
        // echelon 3 and a name text echelon 4.
        appendNumberedName(r, out, 0, 0, customName, kindWord, splitPrefix, force, branch);
    } else if (style >= 2 && style <= 4) {
        appendNumberedName(r, out, echelon, number, customName, kindWord, splitPrefix, force, branch);
    } else if (style == 5 && number != 0) {
        appendNumberedName(r, out, echelon, number, customName, kindWord, splitPrefix, force, branch);
        out += " (" + unitNameText("name", r.nameText);
        appendDesignation(r, out);
        out += ')';
    } else {
        const std::string nameText = unitNameText("name", r.nameText);
        out += wordsReversed() ? kindWord + ' ' + nameText : nameText + ' ' + kindWord;
        if (style != 6) appendDesignation(r, out);
    }
}
