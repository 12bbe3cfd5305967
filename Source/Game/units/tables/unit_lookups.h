// Small stateless lookups over the static tables that units, soldiers, rosters
// and the editor share: date windows, the uniform variant of a unit, the
// default nation of a side, ammunition dump models, the quality draws that
// give units their leadership, experience, motivation, fitness and supply,
// values that change at a date, and unit names.
#pragma once

#include <cstdint>
#include <string>

struct DateWindow {
    int32_t startMonth = 0, startYear = 0, endMonth = 0, endYear = 0;  // start year < 1: every year
    bool contains(int32_t month, int32_t year) const;
};

struct UniformVariantRow {
    uint32_t index;
    uint32_t id;        // what rosters and files store
    uint32_t nameText;
    uint32_t force;
    uint32_t branch;    // 0 or 11: any branch
    uint32_t branch2, branch3;
    DateWindow window;
    uint32_t region;    // 3: any region
    uint32_t region2, region3;
    uint32_t selectable;
    char tag[32];
};
constexpr uint32_t kUniformVariantCount = 38;
extern const UniformVariantRow uniformVariantTable[kUniformVariantCount];

bool uniformVariantMatches(uint32_t row, uint32_t force, uint32_t branch, int32_t month, int32_t year, uint32_t region);
uint32_t findUniformVariant(uint32_t force, uint32_t branch, int32_t month, int32_t year, uint32_t region,
                            uint32_t preferred, uint32_t secondPreferred);
uint32_t uniformVariantIndexOfId(uint32_t id);

// What these lookups read of a nation force's row and its nine branches.
struct ForceBranchQuality {
    uint32_t leadership, experience, motivation, fitness, supply;  // distribution rows
    uint8_t letters;  // formations of echelon 7 are numbered with letters
    uint8_t digits;   // formations are numbered with digits instead of ordinal words
};
struct ForceLookupRow {
    uint32_t side;
    uint32_t moduleCode;       // 0: needs no add-on module
    const char* modelNation;   // "usa", "british", "german", "italian"
    ForceBranchQuality branches[9];  // branches 1..9
};
constexpr uint32_t kForceLookupCount = 13;
extern const ForceLookupRow forceLookupTable[kForceLookupCount];

uint32_t firstNationOfSide(uint32_t side);
std::string ammoDumpModelName(uint32_t force, bool heavy);

int32_t drawLeadership(uint32_t force, uint32_t branch, bool random);
int32_t drawExperience(uint32_t force, uint32_t branch, bool random);
int32_t drawMotivation(uint32_t force, uint32_t branch, bool random);
int32_t drawFitness(uint32_t force, uint32_t branch, bool random);
int32_t drawSupply(uint32_t force, uint32_t branch, bool random);

// Earlier value, switch month, switch year, later value.
struct DatedValue {
    int32_t earlier = 0, month = 0, year = 0, later = 0;
    int32_t valueAt(int32_t atMonth, int32_t atYear) const;
};

// Name text index, kind word index, designation number, letter and text.
struct UnitNameRecord {
    uint32_t nameText = 0;
    uint32_t kindWord = 0;
    int16_t number = 0;
    int8_t letter = 0;
    uint32_t designationText = 0;
    bool operator<(const UnitNameRecord& o) const;
};

// Whether names carry the designation suffix (a view clears it for a while).
extern bool showUnitDesignations;

// Style 4 uses the alternative of some kind words.
uint32_t alternativeKindWord(uint32_t kindWord);
void appendFormationNumber(std::string& out, uint32_t number, bool asLetter, uint32_t force, uint32_t branch);
void formatUnitName(const UnitNameRecord& record, std::string& out, uint32_t echelon, uint32_t style, uint32_t number,
                    bool splitPrefix, bool noNumber, const std::string* customName, uint32_t force, uint32_t branch);
