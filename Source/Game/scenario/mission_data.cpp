/*
 * Keeps one mission as integers that index static weather, temperature and ground tables, and
 * moves it to and from a binary block. MissionData::write and read must agree field by field,
 * because the block carries no tags; write emits the newest layout while read also follows older
 * versions. read refuses row numbers outside the tables, and the getters fall back to row 0. A
 * saved battle wraps the same block in a sub-stream and takes back only part of it. During a
 * battle updateGroundCondition steps the ground row along, timed by the two change times the block
 * holds.
 */
#include "scenario/mission_data.h"

#include <algorithm>

#include "battle/fog/sighting_model.h"
#include "core/io/stream.h"
#include "map/map_random.h"
#include "map/terrain/terrain_types.h"
#include "map/record_io.h"
#include "scenario/content_modules.h"
#include "scenario/scenario_header.h"

using namespace recordio;

// clang-format off
const std::array<RegionRow, 2> regionTable = {{
    {1158, "", 9, 6, 1943, 17, 7, 1943, 40.83f, 1.0f, 0, 6, 0},
    {1818, "north", 25, 7, 1944, 8, 4, 1945, 44.0f, 1.0f, 1, 6, 2},
}};

// The first column picks the entry of factorByTemperature, so the four warmest rows share one
// ground factor. MissionData::read checks rows against fixed limits (0 to 6 here), which must
// follow when a table grows.
const std::array<TemperatureRow, 7> temperatureTable = {{
    {0, 97}, {0, 85}, {0, 73}, {0, 54}, {1, 35}, {1, 17}, {2, -5},
}};

// Visibilities in metres.
const std::array<WeatherRow, 17> weatherTable = {{
    {20000, 0, 0, 0, 1.0f, 0.0f, 1.0f, 1.0f, 0, 0, 0, 1, 0},
    {3000, 0, 0, 0, 1.0f, 0.25f, 0.8f, 0.95f, 1, 0, 0, 1, 0},
    {1200, 1, 0, 0, 1.0f, 0.5f, 0.6f, 0.9f, 2, 0, 0, 1, 0},
    {20000, 0, 0, 0, 1.0f, 1.0f, 0.5f, 0.95f, 0, 0, 0, 1, 0},
    {6000, 0, 2, 0, 0.8f, 1.0f, 0.4f, 0.8f, 0, 3, 0, 1, 0},
    {2000, 4, 3, 0, 0.55f, 1.0f, 0.3f, 0.6f, 3, 9, 0, 1, 0},
    {900, 6, 4, 0, 0.3f, 1.0f, 0.2f, 0.4f, 3, 27, 0, 1, 0},
    {2000, 0, 0, 0, 1.0f, 1.0f, 0.4f, 0.8f, 3, 0, 0, 1, 0},
    {2000, 4, 2, 0, 0.8f, 1.0f, 0.3f, 0.75f, 3, 3, 0, 1, 0},
    {900, 0, 0, 0, 1.0f, 1.0f, 0.3f, 0.7f, 4, 0, 0, 1, 0},
    {900, 4, 2, 0, 0.8f, 1.0f, 0.2f, 0.65f, 4, 4, 0, 1, 0},
    {500, 9, 0, 0, 0.9f, 1.0f, 0.1f, 0.6f, 4, 1, 0, 1, 18},
    {200, 11, 0, 0, 0.8f, 1.0f, 0.05f, 0.5f, 4, 2, 0, 1, 18},
    {15000, 0, 0, 1, 1.0f, 1.0f, 0.5f, 0.95f, 0, 0, 0, 1, 18},
    {2500, 13, 0, 2, 0.9f, 1.0f, 0.4f, 0.85f, 5, 0, 3, 1, 18},
    {1200, 14, 0, 3, 0.7f, 1.0f, 0.2f, 0.7f, 5, 0, 9, 1, 18},
    {400, 16, 0, 4, 0.5f, 1.0f, 0.1f, 0.5f, 6, 0, 27, 1, 18},
}};

// Thresholds are compared with seconds times the weather's rate: row 0 under a rain rate of 3
// passes 1080 after 361 seconds and becomes row 1. The zero thresholds of rows 4, 5, 7 and 8 are
// not compared, since updateGroundCondition skips those rows.
const std::array<GroundConditionRow, 9> groundConditionTable = {{
    {0, {0.5f, 0.7f, 1.0f}, 1.0f, 1.7f, 1080, 1, 48600, 6, 0, 0.0f, 0, 0},
    {0, {0.4f, 0.65f, 0.85f}, 1.0f, 1.0f, 8100, 2, 48600, 6, 0, 0.0f, 0, 0},
    {1, {0.2f, 0.3f, 0.4f}, 1.0f, 0.7f, 32400, 3, 56700, 6, 0, 0.1f, 0, 0},
    {2, {0.1f, 0.2f, 0.3f}, 1.0f, 0.4f, 129600, 4, 72900, 6, 0, 0.4f, 0, 0},
    {2, {0.0f, 0.07f, 0.15f}, 1.0f, 0.4f, 0, 4, 0, 4, 0, 1.0f, 0, 0},
    {2, {0.1f, 0.65f, 0.8f}, 0.85f, 0.8f, 0, 5, 0, 5, 0, 0.3f, 1, 2},
    {2, {0.1f, 0.65f, 0.8f}, 1.0f, 0.6f, 0, 6, 97200, 7, 1, 0.2f, 1, 2},
    {2, {0.05f, 0.65f, 0.9f}, 0.7f, 0.5f, 0, 7, 0, 7, 2, 0.0f, 1, 2},
    {2, {0.0f, 0.65f, 1.0f}, 0.3f, 0.4f, 0, 8, 0, 8, 3, 0.0f, 1, 2},
}};
// clang-format on

namespace {

// Returns a reference into the table itself. The sign is tested before the cast, so -1 gives row 0
// just as 17 does in the weather table.
template <class Table>
const typename Table::value_type& rowOf(const Table& t, int32_t row) {
    return t[row >= 0 && size_t(row) < t.size() ? size_t(row) : 0];
}

bool inRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

// Objective cells are 8 m map cells of the world grid.
constexpr uint32_t kCellGrid = 1000;

}  // namespace

// ---- Objectives ----

void MissionObjective::write(Stream& s) const {
    put8(s, kind);
    put8(s, knowledge);
    put16(s, points);
    s.writeString(name);
    put32(s, areaKey);
    put32(s, uint32_t(area.size()));
    // The set is ordered, so the same cells give the same bytes whatever order they were added in.
    for (const auto& [x, y] : area) {
        put32(s, x);
        put32(s, y);
    }
    // The byte exists only under this condition, and read has to repeat it exactly or everything
    // after this objective shifts by one byte.
    if ((kind == 3 || kind >= 5) && !area.empty()) put8(s, achieved);
}

// Fills the object as it goes, so a false return leaves it partly overwritten.
bool MissionObjective::read(Stream& s, int32_t v) {
    uint32_t count = 0;
    if (!getS8(s, kind) || !getS8(s, knowledge) || !getS16(s, points) || !s.readString(name) ||
        !getU32(s, areaKey) || !getU32(s, count))
        return false;
    area.clear();
    // A cell takes 8 bytes, so a damaged count is refused before the loop starts: with 20 bytes
    // left, a count of 3 fails against 2.
    if (count > s.remaining() / 8) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t x = 0, y = 0;
        if (!getU32(s, x) || !getU32(s, y) || x >= kCellGrid || y >= kCellGrid) return false;
        area.insert({x, y});
    }
    achieved = 0;
    // Up to version 40 the byte follows kind 3 even when there are no cells, and no other kind has
    // it; later versions use the condition in write.
    const bool hasAchieved = v <= 40 ? kind == 3 : ((kind == 3 || kind >= 5) && count > 0);
    if (hasAchieved && !getU8(s, achieved)) return false;
    // From kind 5 on the stored knowledge is overridden: neither side knows of the objective.
    if (kind >= 5) knowledge = 3;
    return true;
}

void MissionNoteRecord::write(Stream& s) const {
    put8(s, type);
    put8(s, knowledge);
    put16(s, points);
    s.writeString(name);
}

bool MissionNoteRecord::read(Stream& s) {
    return getS8(s, type) && getS8(s, knowledge) && getS16(s, points) && s.readString(name);
}

// ---- The mission block ----

void MissionData::write(Stream& s, int8_t sideSwap) const {
    // The order of the calls from here on is the file layout; a new field needs a version test in
    // read.
    writeMissionStart(s, month, year, region, day, timeOfDay, gameLength);
    put16(s, extraTimeBound);
    put8(s, weather);
    put8(s, windStrength);
    put8(s, windDirection);
    put8(s, temperature);
    put8(s, groundCondition);
    put8(s, civilianDensity);
    put8(s, sideChoice);
    put8(s, intelLevel);
    put8(s, opforChoice);
    put32(s, rainChangeTime);
    put32(s, snowChangeTime);
    put8(s, sideSwap);
    // Filler that read skips by the same count.
    s.writeZeros(39);
    // Stored inverted: 1 in memory is 0 in the file. read turns 0 back into 1 and any other byte
    // into 0.
    put8(s, 1 - fireMissionLos[0]);
    put8(s, 1 - fireMissionLos[1]);
    // Both sides' thresholds come first, then both sides' points: 28 values of 16 bits.
    for (const auto* block : {parameterThreshold, parameterPoints})
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < 7; ++i) put16(s, block[side][i]);
    for (const auto& side : objectives)
        for (const MissionObjective& o : side) o.write(s);
    for (const auto& side : unitObjectives)
        for (const MissionNoteRecord& o : side) o.write(s);
    put8(s, sideDirection[0]);
    put8(s, sideDirection[1]);
    put8(s, electronicWarfare[0]);
    put8(s, electronicWarfare[1]);
}

// Fields are set while reading, so after any result but Ok the object holds a mixture. A caller
// that must keep its old mission reads into a temporary, as readSavedMissionScoring does.
MissionReadResult MissionData::read(Stream& s, int32_t v, bool currentLayout, MapRandom* extraTimeRandom,
                                    int8_t* sideSwapOut) {
    constexpr MissionReadResult kShort = MissionReadResult::ShortStream;
    if (!readMissionStart(s, v, MissionStart{month, year, region, day, timeOfDay, gameLength}) ||
        !getS16(s, extraTimeBound) || !getS8(s, weather) || !getS8(s, windStrength) || !getS8(s, windDirection) ||
        !getS8(s, temperature) || !getS8(s, groundCondition))
        return kShort;
    // Below version 119 the rows from 5 on were numbered one lower: a stored 5 becomes 6. A stored
    // 8 becomes 9 and is refused by the range check at the end.
    if (v < 119 && groundCondition >= 5) ++groundCondition;
    if (!getS8(s, civilianDensity) || !getS8(s, sideChoice) || !getU8(s, intelLevel)) return kShort;
    if (v > 0 && !getS8(s, opforChoice)) return kShort;
    if (!getU32(s, rainChangeTime) || !getU32(s, snowChangeTime)) return kShort;
    // Read even when the caller does not ask for it, since the stream must move past the byte.
    int32_t swap = 0;
    if (!getS8(s, swap)) return kShort;
    if (sideSwapOut) *sideSwapOut = int8_t(swap);
    // Covers the 39 filler bytes and the two flags behind them, so the seek stays within the
    // stream.
    if (s.remaining() < 39 + 2) return kShort;
    s.seek(39, kSeekCurrent);
    for (uint8_t& los : fireMissionLos) {
        uint8_t b = 0;
        if (!getU8(s, b)) return kShort;
        los = b == 0 ? 1 : 0;
    }
    for (auto* block : {parameterThreshold, parameterPoints})
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < 7; ++i) {
                int32_t value = 0;
                if (!getS16(s, value)) return kShort;
                block[side][i] = int16_t(value);
            }
    // Older files hold 8 objectives a side. currentLayout overrides the version for the counts and
    // for the last two bytes, but not for the other version tests.
    const int perSide = (v >= 127 || currentLayout) ? 15 : 8;
    for (auto& side : objectives) {
        for (int i = 0; i < perSide; ++i)
            if (!side[i].read(s, v)) return kShort;
        // Clears the slots the file does not fill, so a reused object keeps no objectives of an
        // earlier mission.
        for (int i = perSide; i < 15; ++i) side[i] = MissionObjective{};
    }
    for (auto& side : unitObjectives)
        for (MissionNoteRecord& o : side)
            if (!o.read(s)) return kShort;
    if (!getS8(s, sideDirection[0]) || !getS8(s, sideDirection[1])) return kShort;
    // With a bound of zero no number is taken, which leaves the seeded sequence where it was.
    if (extraTimeRandom && extraTimeBound > 0) {
        const uint32_t r = extraTimeRandom->next();
        // Scales a number below 2^31 to 0 up to and including the bound: with a bound of 5, 2^30
        // gives 0.5 * 6 = 3. The drawn time replaces the bound in the same field.
        extraTimeBound = int32_t(double(r) / 2147483648.0 * double(extraTimeBound + 1));
    }
    if (v >= 133 || currentLayout) {
        if (!getS8(s, electronicWarfare[0]) || !getS8(s, electronicWarfare[1])) return kShort;
    } else {
        electronicWarfare[0] = electronicWarfare[1] = 0;
    }
    // The date, the times and the lengths are stored as read (a file below
    // version 46 may well hold month 12); what would index a table is refused.
    if (!inRange(region, 0, 1) || !inRange(weather, 0, 16) || !inRange(temperature, 0, 6) ||
        !inRange(groundCondition, 0, 8) || !inRange(sideChoice, 0, 2) || !inRange(sideDirection[0], 0, 7) ||
        !inRange(sideDirection[1], 0, 7) || !inRange(windDirection, 0, 7))
        return MissionReadResult::BadValue;
    return MissionReadResult::Ok;
}

// ---- The mission a saved battle keeps ----

void writeSavedMissionScoring(Stream& s, const MissionData* mission) {
    put8(s, mission ? 1 : 0);
    if (!mission) return;
    // The block is built in its own stream so that it can be stored as a sub-stream, which the
    // reader takes out whole before parsing.
    MemoryStream block(1024);
    mission->write(block);
    s.writeSubStream(block);
}

bool readSavedMissionScoring(Stream& s, int32_t dataVersion, MissionData& into) {
    uint8_t present = 0;
    if (!getU8(s, present) || present > 1) return false;
    // A battle saved without a mission is a success, not an error.
    if (!present) return true;
    MemoryStream block(1024);
    if (!block.readSubStream(s, false)) return false;
    block.rewind();
    // The extra time was drawn when the battle began and the battle keeps it:
    // nothing is drawn again.
    MissionData saved;
    // Reads into a local, so a damaged block leaves `into` untouched. The layout is forced to the
    // current one because write emits 15 objectives a side and the electronic warfare bytes.
    if (saved.read(block, dataVersion, true, nullptr) != MissionReadResult::Ok) return false;
    into.civilianDensity = saved.civilianDensity;
    into.opforChoice = saved.opforChoice;
    // The change times come along because updateGroundCondition measures from them; sideChoice and
    // intelLevel stay as `into` has them.
    into.rainChangeTime = saved.rainChangeTime;
    into.snowChangeTime = saved.snowChangeTime;
    for (int side = 0; side < 2; ++side) {
        into.sideDirection[side] = saved.sideDirection[side];
        into.electronicWarfare[side] = saved.electronicWarfare[side];
        into.fireMissionLos[side] = saved.fireMissionLos[side];
        for (int i = 0; i < 7; ++i) {
            into.parameterThreshold[side][i] = saved.parameterThreshold[side][i];
            into.parameterPoints[side][i] = saved.parameterPoints[side][i];
            into.unitObjectives[side][i] = saved.unitObjectives[side][i];
        }
        // Copies the whole objective, including the empty markerPoints of the one just read, so
        // marker points have to be built after this call.
        for (int i = 0; i < 15; ++i) into.objectives[side][i] = saved.objectives[side][i];
    }
    return true;
}

// ---- Getters ----

float weatherVisibility(int32_t row, bool clear) {
    const WeatherRow& w = rowOf(weatherTable, row);
    // Follows the variant one step only: row 12 sees 200 m, and its clear variant, row 11, sees
    // 500 m.
    return clear ? rowOf(weatherTable, w.clearVariant).visibility : w.visibility;
}
float MissionData::visibility(bool clear) const { return weatherVisibility(weather, clear); }
namespace {
// The battle's sighting asks the weather rows through this lookup.
[[maybe_unused]] const bool weatherVisibilityInstalled = (installWeatherVisibilityLookup(&weatherVisibility), true);
}  // namespace
// Relative to the 20000 m of row 0, so 2000 m gives 0.1.
float MissionData::visibilityRatio(bool clear) const { return visibility(clear) / weatherTable[0].visibility; }
int32_t MissionData::rainLevel() const { return std::clamp(rowOf(weatherTable, weather).rainLevel, 0, 4); }
int32_t MissionData::snowLevel() const { return std::clamp(rowOf(weatherTable, weather).snowLevel, 0, 4); }
float MissionData::combinedEffectFactor() const {
    // The product can exceed 1: weather row 0 on ground row 0 gives 1.7, while weather row 5 on
    // ground row 3 gives 0.55 * 0.4 = 0.22.
    return rowOf(weatherTable, weather).effectFactor * rowOf(groundConditionTable, groundCondition).effectFactor;
}
float MissionData::fireFactor() const { return combinedEffectFactor(); }
float MissionData::weatherEffectFactor() const { return rowOf(weatherTable, weather).effectFactor; }
float MissionData::airSpottingFactor() const { return rowOf(weatherTable, weather).airSpottingFactor; }
float MissionData::airAttackFactor() const { return rowOf(weatherTable, weather).airAttackFactor; }
float MissionData::cloudCover(uint32_t* fogClassOut) const {
    const WeatherRow& w = rowOf(weatherTable, weather);
    if (fogClassOut) *fogClassOut = w.fogClass;
    return w.cloudCover;
}
bool MissionData::isFoggy() const {
    const WeatherRow& w = rowOf(weatherTable, weather);
    // Rain and snow rows count too when they carry a fog class: row 5, with class 3 and 2000 m, is
    // foggy, but row 4, with class 0, is not.
    return w.fogClass != 0 && w.visibility < 4999.0f;
}
float groundFactorFor(bool capped, int32_t groundRow, int32_t temperatureRow) {
    const GroundConditionRow& g = rowOf(groundConditionTable, groundRow);
    const int32_t c = std::clamp(rowOf(temperatureTable, temperatureRow).temperatureClass, 0, 2);
    const float f = g.factorByTemperature[c];
    // The cap bites only where it is the lower value: ground row 8 at temperature row 6 drops from
    // 1.0 to 0.3, while row 5 keeps its 0.8 under a cap of 0.85.
    return capped ? std::min(f, g.factorCap) : f;
}
float MissionData::groundFactor(bool capped) const { return groundFactorFor(capped, groundCondition, temperature); }
// Ground rows 0 and 1 leave the value alone in every mode. Elsewhere mode 2 subtracts the surface
// class, so 3 becomes 2 on row 2 and 1 on row 3, and other modes give 0.
int32_t MissionData::groundAdjustedValue(int32_t value, int32_t mode) const {
    if (groundCondition == 0 || groundCondition == 1) return value;
    if (mode != 2) return 0;
    return std::max(0, value - rowOf(groundConditionTable, groundCondition).surfaceClass);
}
void MissionData::collectModuleRequirements(ModuleRequirements& out) const {
    out.addCode(uint8_t(rowOf(weatherTable, weather).moduleCode));
    const GroundConditionRow& g = rowOf(groundConditionTable, groundCondition);
    if (groundCondition >= 5 && groundCondition <= 8) {
        // Both modules go into one byte, 1 and 2 making 18, the form the weather rows use as well.
        // Either module is enough for these rows in isGroundConditionAvailable.
        out.addCode(uint8_t((g.module << 4) | g.alternativeModule));
    } else {
        out.addCode(uint8_t(g.module));
        out.addCode(uint8_t(g.alternativeModule));
    }
}
void MissionData::shiftObjectives(int32_t dx, int32_t dy) {
    for (auto& side : objectives)
        for (MissionObjective& o : side) {
            // Set elements cannot be changed in place, so the moved cells go into a new set.
            std::set<std::pair<uint32_t, uint32_t>> moved;
            for (const auto& [x, y] : o.area) {
                // Signed 64-bit sums keep a cell that leaves on the low side negative: 2 shifted
                // by -5 is -3 and is dropped instead of wrapping. Shifting back does not restore
                // dropped cells.
                const int64_t nx = int64_t(x) + dx, ny = int64_t(y) + dy;
                if (nx >= 0 && ny >= 0 && nx < kCellGrid && ny < kCellGrid) moved.insert({uint32_t(nx), uint32_t(ny)});
            }
            o.area = std::move(moved);
        }
}
void MissionData::updateGroundCondition(uint32_t now) {
    const WeatherRow& w = rowOf(weatherTable, weather);
    if (groundCondition >= 0 && groundCondition <= 3) {
        const GroundConditionRow& g = groundConditionTable[size_t(groundCondition)];
        // Whole seconds since the last change by rain. The difference is unsigned, so `now` must
        // not lie before the stored time.
        const uint32_t elapsed = (now - rainChangeTime) / 1000;
        // The present rate is applied to the whole time since the last change, even if the weather
        // was different before. A rate of 0 never passes the threshold.
        if (uint64_t(elapsed) * uint64_t(std::max(w.rainRate, 0)) > g.rainThreshold) {
            groundCondition = g.rainNextRow;
            rainChangeTime = now;
        }
    }
    // Looks at the row the rain step may just have set, but no weather row has both rates above
    // zero, so one call changes the ground at most once.
    if ((groundCondition >= 0 && groundCondition <= 3) || groundCondition == 6) {
        const GroundConditionRow& g = groundConditionTable[size_t(groundCondition)];
        const uint32_t elapsed = (now - snowChangeTime) / 1000;
        if (uint64_t(elapsed) * uint64_t(std::max(w.snowRate, 0)) > g.snowThreshold) {
            groundCondition = g.snowNextRow;
            // Each kind of change restarts only its own clock.
            snowChangeTime = now;
        }
    }
}

// ---- Table queries ----

bool isWeatherAvailable(int32_t row) {
    // Tested here because rowOf would answer for row 0 and report a row that does not exist as
    // available.
    if (row < 0 || size_t(row) >= weatherTable.size()) return false;
    const WeatherRow& w = weatherTable[size_t(row)];
    if (w.available == 0) return false;
    return w.moduleCode == 0 || isModuleCodeInstalled(uint8_t(w.moduleCode));
}
bool isGroundConditionAvailable(int32_t row) {
    if (row >= 0 && row <= 4) return true;
    if (row < 0 || size_t(row) >= groundConditionTable.size()) return false;
    const GroundConditionRow& g = groundConditionTable[size_t(row)];
    if (isModuleInstalled(int32_t(g.module))) return true;
    return row >= 5 && row <= 8 && isModuleInstalled(int32_t(g.alternativeModule));
}
bool weatherHasPrecipitation(int32_t row) {
    const WeatherRow& w = rowOf(weatherTable, row);
    return w.rainLevel > 0 || w.snowLevel > 0;
}
// Only weather rows 0 to 2 lie below full cover; row 3 is overcast although one sees as far as in
// row 0.
bool isNotOvercast(int32_t row) { return rowOf(weatherTable, row).cloudCover < 1.0f; }
int32_t groundCoverClass(int32_t row) { return rowOf(groundConditionTable, row).coverClass; }
float groundCoverDepth(int32_t row) { return groundCoverDepthOfClass(groundCoverClass(row)); }
