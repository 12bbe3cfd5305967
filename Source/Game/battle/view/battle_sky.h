#pragma once
// The battle's sky set-up: what it needs of the mission (date, hour, region
// and weather, handed down by whoever builds the battle from the mission) and
// the cloud layers a weather gives.
#include <cstdint>

struct BattleSkySetup {
    int32_t year = 2000;
    int32_t month0 = 0;  // 0-based
    int32_t day = 1;
    int32_t timeOfDayMinutes = 720;
    float utOffset = 0.0f;  // hours, from the region
    float latitudeDegrees = 0.0f;
    uint32_t skyRow = 0;  // the weather's row of skyTable
    float cloudCover = 0.0f;
    uint32_t windDirectionCode = 0;  // 0-7, where the wind comes from
};

// The cloud layers of a weather. An overcast sky (cover exactly 1) has the
// "overcast clouds" low layer alone; otherwise the sky row decides (1 high and
// low alpha clouds, 2 high only, 0 none).
struct SkyCloudPlan {
    bool high = false;
    const char* highName = nullptr;
    float highMinutes = 0.0f;
    bool low = false;
    const char* lowName = nullptr;
    float lowMinutes = 0.0f;
    float lowRepeats = 0.0f;
    // Radians: the way the wind blows toward, the opposite of where it comes from.
    float driftAngle = 0.0f;
};
SkyCloudPlan skyCloudPlan(float cloudCover, uint32_t skyRow, uint32_t windDirectionCode);
