// Content modules: the add-on modules, engine upgrades and content packs the game knows,
// which of them are installed, and the sets of modules that files and data rows need.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>

class Stream;

enum ContentModuleKind : uint32_t {
    kModuleNone = 0,
    kModuleAddOn = 1,
    kModuleContentPack = 2,
    kModuleEngineUpgrade = 3,
};

struct ContentModule {
    char name[64];
    uint32_t kind;
    char iconKey[32];  // text-database key naming the module's icon picture, or empty
    uint32_t endDay, endMonth, endYear;  // the last playable date the module adds; 0 = none
    uint8_t installed;
};

constexpr int kContentModuleCount = 7;
extern ContentModule contentModuleTable[kContentModuleCount];

// A calendar date with a 0-based month.
struct PlayableDate {
    uint32_t day, month, year;
};
// The latest date a battle may be set on: the end date of the first region, raised by the
// end dates of the installed modules.
extern PlayableDate latestPlayableDate;

// Marks every listed module installed and raises the latest playable date; run once at
// start-up before anything reads data. Returns the number of warnings raised (none today).
int32_t initContentModules();

bool isModuleInstalled(int32_t index);
std::string moduleDisplayName(int32_t index);
// "<name> <module warning 1> <module warning 2>" for a listed module, else text 0 instead of
// the name and text 1.
void moduleWarningText(int32_t index, std::string& out);

// An encoded module byte: low nibble a module index, high nibble an alternative (0 none).
bool isModuleCodeInstalled(uint8_t code);

class ModuleRequirements {
public:
    std::set<int32_t> required;
    std::set<std::pair<int32_t, int32_t>> eitherOr;  // first < second

    void clear();
    void addCode(uint8_t code);
    void merge(const ModuleRequirements& other);
    // Drops the pairs that a required module already satisfies.
    void normalize();
    // Keeps only required content packs and no pairs (what the editor writes into files).
    void keepPacksOnly();
    // 2 required, 1 member of a pair, 0 neither.
    int32_t status(int32_t index) const;
    // The first module that is needed and not installed, or 0 when all are met. Index 0
    // (the base game) is never needed: a pair with it needs its other member.
    int32_t firstMissing() const;

    void write(Stream& stream) const;
    // False, with both sets empty, when the stream ends inside the record.
    bool read(Stream& stream);

    bool operator==(const ModuleRequirements& o) const {
        return required == o.required && eitherOr == o.eitherOr;
    }
};
