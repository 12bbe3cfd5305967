// The scenario header every game file carries right after its prologue: the
// descriptive part (battle type, environment, time of day, size, title,
// description, preview picture, extra text, keywords) and a summary of the
// mission (date, time, length, weather, temperature, ground, map size, forces)
// that lists and menus read without reading the whole file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/images/image.h"

class Stream;

// The newest data version; writers always write its layout.
constexpr int32_t kScenarioDataVersion = 155;

struct ScenarioDescriptor {
    int32_t battleType = 5;
    int32_t battleEnvironment = 3;
    int32_t generalTimeOfDay = 1;
    int32_t scenarioSize = 2;
    std::string title;
    std::string description;
    std::unique_ptr<Image> previewImage;  // null when none
    std::string extraText;
    std::vector<std::string> keywords;
};

enum class HeaderReadResult : uint8_t {
    Ok = 0,
    ShortStream,  // the stream ends inside the header
    BadValue,     // an enumeration or table row outside its range
};

class ScenarioHeader : public ScenarioDescriptor {
public:
    int32_t region = 0;
    int32_t year = 1943;
    int32_t month = 6;
    int32_t day = 9;
    int32_t gameLength = 30;
    int32_t timeOfDay = 660;
    int32_t weather = 0;
    int32_t temperature = 3;
    int32_t groundCondition = 0;
    int32_t sideChoice = 2;
    int32_t mapWidth = 0;  // metres
    int32_t mapHeight = 0;
    int32_t forceRow[2] = {0, 0};

    ScenarioHeader() = default;

    void writeBase(Stream& s) const;
    HeaderReadResult readBase(Stream& s, int32_t dataVersion, bool currentLayout);
    void write(Stream& s) const;
    // Reads what write wrote under the file's data version (currentLayout: the
    // stream is in the newest layout whatever the version). Unless keepForceIds,
    // the stored force ids become force rows (forceRowFromFile). A value that
    // indexes a table (region, weather, temperature, ground condition, force
    // names) is checked; the date, the times and the map size are kept as read.
    HeaderReadResult read(Stream& s, int32_t dataVersion, bool currentLayout, bool keepForceIds);
};

// The date and start of a mission as the header and the mission block both store
// them: month, year, region, day, time of day, game length. Before version 46 the
// date is one value: month = value + 4 in 2008, region 0. False on a short stream.
struct MissionStart {
    int32_t& month;
    int32_t& year;
    int32_t& region;
    int32_t& day;
    int32_t& timeOfDay;
    int32_t& gameLength;
};
void writeMissionStart(Stream& s, int32_t month, int32_t year, int32_t region, int32_t day, int32_t timeOfDay,
                       int32_t gameLength);
bool readMissionStart(Stream& s, int32_t dataVersion, const MissionStart& out);
