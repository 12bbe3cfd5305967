// The parameters of one mission: region and date, start time and length, weather,
// wind, temperature and ground, the per-side settings, the victory parameters and
// both sides' terrain and unit objectives; the static region, weather,
// temperature and ground-condition tables; the getters that sight, movement,
// aircraft and drawing ask; and the ground's change with the weather in a battle.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/math/vec3.h"

class MapRandom;

class Stream;
class ModuleRequirements;

struct RegionRow {
    int32_t nameIndex;
    const char* tag;
    int32_t startDay, startMonth, startYear;
    int32_t endDay, endMonth, endYear;
    float latitude;
    float skyParameter;
    int32_t minTemperature, maxTemperature;
    uint32_t moduleCode;
};
struct TemperatureRow {
    int32_t temperatureClass;  // 0 warm, 1 cold, 2 freezing
    int32_t degreesFahrenheit;
};
struct WeatherRow {
    float visibility;  // metres
    int32_t clearVariant;
    int32_t rainLevel;
    int32_t snowLevel;
    float effectFactor;
    float cloudCover;
    float airSpottingFactor;
    float airAttackFactor;
    uint32_t fogClass;
    int32_t rainRate;
    int32_t snowRate;
    uint8_t available;
    uint32_t moduleCode;
};
struct GroundConditionRow {
    int32_t surfaceClass;
    float factorByTemperature[3];
    float factorCap;
    float effectFactor;
    uint32_t rainThreshold;
    int32_t rainNextRow;
    uint32_t snowThreshold;
    int32_t snowNextRow;
    int32_t coverClass;
    float muddyChance;
    uint32_t module;
    uint32_t alternativeModule;
};

extern const std::array<RegionRow, 2> regionTable;
extern const std::array<TemperatureRow, 7> temperatureTable;
extern const std::array<WeatherRow, 17> weatherTable;
extern const std::array<GroundConditionRow, 9> groundConditionTable;

// A terrain objective.
class MissionObjective {
public:
    int32_t kind = 0;
    int32_t knowledge = 0;  // 0 owner, 1 opponent, 2 both, 3 neither
    int32_t points = 0;
    std::string name;
    uint32_t areaKey = 0;
    std::set<std::pair<uint32_t, uint32_t>> area;  // 8 m map cells, ordered by x, then y
    uint8_t achieved = 0;
    // Where the objective's name floats in a battle: one point per cluster of its
    // cells (built when the battle has loaded; not saved).
    std::vector<Vec3> markerPoints;

    virtual ~MissionObjective() = default;
    virtual void write(Stream& s) const;
    // False on a short stream, a cell outside the map grid or more cells than
    // the bytes left can hold.
    virtual bool read(Stream& s, int32_t dataVersion);
};

// A unit objective.
class MissionNoteRecord {
public:
    int32_t type = 0;
    int32_t knowledge = 0;
    int32_t points = 0;
    std::string name;

    virtual ~MissionNoteRecord() = default;
    virtual void write(Stream& s) const;
    virtual bool read(Stream& s);
};

enum class MissionReadResult : uint8_t { Ok = 0, ShortStream, BadValue };

class MissionData {
public:
    int32_t region = 0;
    int32_t year = 1943;
    int32_t month = 6;
    int32_t day = 9;
    int32_t timeOfDay = 660;
    int32_t gameLength = 30;
    int32_t extraTimeBound = 0;
    int32_t weather = 0;
    int32_t windStrength = 1;
    int32_t windDirection = 4;
    int32_t temperature = 3;
    int32_t groundCondition = 0;
    int32_t civilianDensity = 1;
    int32_t sideChoice = 2;
    uint8_t intelLevel = 0;
    int32_t opforChoice = 0;
    uint32_t rainChangeTime = 0;
    uint32_t snowChangeTime = 0;
    int32_t sideDirection[2] = {3, 7};
    int32_t electronicWarfare[2] = {0, 0};
    uint8_t fireMissionLos[2] = {1, 1};
    int16_t parameterThreshold[2][7] = {};
    int16_t parameterPoints[2][7] = {};
    MissionObjective objectives[2][15];
    MissionNoteRecord unitObjectives[2][7];

    // sideSwap: the application's side swap, written with the mission.
    void write(Stream& s, int8_t sideSwap = 0) const;
    // With extraTimeRandom (the battle's seeded generator) the extra time is
    // drawn below its stored bound, so host and client draw alike; sideSwapOut,
    // when not null, receives the stored side swap. Enumerations, rows and dates
    // are checked.
    MissionReadResult read(Stream& s, int32_t dataVersion, bool currentLayout, MapRandom* extraTimeRandom,
                           int8_t* sideSwapOut = nullptr);

    // ---- Getters on the mission's rows (rows out of range read as row 0) ----
    float visibility(bool clear) const;
    float visibilityRatio(bool clear) const;
    int32_t rainLevel() const;
    int32_t snowLevel() const;
    float combinedEffectFactor() const;
    // How readily impacts start fires: the weather's and the ground's factors together.
    float fireFactor() const;
    float weatherEffectFactor() const;
    float airSpottingFactor() const;
    float airAttackFactor() const;
    float cloudCover(uint32_t* fogClassOut) const;
    bool isFoggy() const;
    float groundFactor(bool capped) const;
    int32_t groundAdjustedValue(int32_t value, int32_t mode) const;
    void collectModuleRequirements(ModuleRequirements& out) const;
    // Moves every objective's cells by whole cells, dropping cells that leave the map.
    void shiftObjectives(int32_t dx, int32_t dy);
    // The ground's change with the weather; nowMs is the game clock.
    void updateGroundCondition(uint32_t nowMs);
};

// What a saved battle keeps of its mission beside the battle's own copy (the
// date, weather and lengths): the objectives with what they have achieved, the
// victory parameters and the side settings, which the results are scored by.
// Written as a flag and the mission block; none is written without a mission.
void writeSavedMissionScoring(Stream& s, const MissionData* mission);
// Takes those parts of the saved block into `into`, leaving its date, weather
// and lengths. A battle saved without a mission leaves `into` as it is. The
// block is bounded by the bytes left; false when it is cut short or damaged.
bool readSavedMissionScoring(Stream& s, int32_t dataVersion, MissionData& into);

float groundFactorFor(bool capped, int32_t groundRow, int32_t temperatureRow);
bool isWeatherAvailable(int32_t row);
bool isGroundConditionAvailable(int32_t row);
bool weatherHasPrecipitation(int32_t row);
// How far one sees (metres) under a weather row, or under its clear-weather
// variant; a row outside the table reads row 0.
float weatherVisibility(int32_t row, bool clear);
bool isNotOvercast(int32_t row);
int32_t groundCoverClass(int32_t row);
float groundCoverDepth(int32_t row);
