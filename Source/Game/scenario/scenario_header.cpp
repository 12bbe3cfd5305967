/*
 * Writes and reads the scenario header field by field in one fixed order. write puts out the
 * descriptive part through writeBase, then the mission start, weather, map size and force ids, in
 * the newest layout. read takes the same path back through readBase and readMissionStart, with
 * version gates for older layouts. Nothing marks the fields in the stream, so a change of order on
 * one side needs the same change on the other.
 */
#include "scenario/scenario_header.h"

#include "core/io/stream.h"
#include "map/record_io.h"
#include "scenario/force_table.h"

using namespace recordio;

namespace {

bool inRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

}  // namespace

void writeMissionStart(Stream& s, int32_t month, int32_t year, int32_t region, int32_t day, int32_t timeOfDay,
                       int32_t gameLength) {
    put8(s, month);
    put16(s, year);
    put8(s, region);
    put8(s, day);
    put16(s, timeOfDay);
    put16(s, gameLength);
}

// The members of MissionStart are references, so the const out still carries the results into the
// caller's own variables. A short stream can leave some of them already changed.
bool readMissionStart(Stream& s, int32_t v, const MissionStart& out) {
    if (v >= 46) {
        if (!getS8(s, out.month) || !getS16(s, out.year) || !getS8(s, out.region)) return false;
    } else {
        int32_t stored = 0;
        if (!getS16(s, stored)) return false;
        // A stored 2 becomes month 6, and a stored 8 becomes month 12.
        out.month = stored + 4;
        out.year = 2008;
        out.region = 0;
    }
    return getS8(s, out.day) && getS16(s, out.timeOfDay) && getS16(s, out.gameLength);
}

void ScenarioHeader::writeBase(Stream& s) const {
    put8(s, battleEnvironment);
    put8(s, battleType);
    put8(s, generalTimeOfDay);
    put8(s, scenarioSize);
    s.writeString(title);
    s.writeString(description);
    // A picture that is absent, not loaded or without pixels is stored as size 0, which readBase
    // takes as no picture.
    if (previewImage && previewImage->loaded && previewImage->pixels) {
        const std::vector<uint8_t> bmp = encodeBmp(*previewImage);
        put32(s, uint32_t(bmp.size()));
        s.write(bmp.data(), uint32_t(bmp.size()));
    } else {
        put32(s, 0);
    }
    s.writeString(extraText);
    // Marks that a keyword list follows, even an empty one; readBase skips the list when the
    // marker is 0.
    put8(s, 1);
    s.writeStringList(keywords);
}

HeaderReadResult ScenarioHeader::readBase(Stream& s, int32_t dataVersion, bool currentLayout) {
    // A stream in the newest layout passes every version gate.
    const int32_t v = currentLayout ? kScenarioDataVersion : dataVersion;
    if (!getS8(s, battleEnvironment) || !getS8(s, battleType) || !getS8(s, generalTimeOfDay) ||
        !getS8(s, scenarioSize) || !s.readString(title) || !s.readString(description))
        return HeaderReadResult::ShortStream;
    uint32_t imageSize = 0;
    if (!getU32(s, imageSize)) return HeaderReadResult::ShortStream;
    previewImage.reset();
    if (imageSize != 0) {
        // The picture's size is bounded by the bytes the header still holds.
        if (imageSize > s.remaining()) return HeaderReadResult::ShortStream;
        std::vector<uint8_t> bytes(imageSize);
        if (s.read(bytes.data(), imageSize) != imageSize) return HeaderReadResult::ShortStream;
        auto image = std::make_unique<Image>();
        // A picture that does not decode is dropped without failing the header. Its bytes have
        // left the stream by then, so the extra text is still read from the right place.
        if (image->decodeBmp(bytes.data(), bytes.size())) previewImage = std::move(image);
    }
    if (!s.readString(extraText)) return HeaderReadResult::ShortStream;
    keywords.clear();
    if (v >= 127) {
        uint8_t marker = 0;
        if (!getU8(s, marker)) return HeaderReadResult::ShortStream;
        if (marker != 0 && !s.readStringList(keywords)) return HeaderReadResult::ShortStream;
    }
    // Only negative values are refused here; no upper bound is set.
    if (battleEnvironment < 0 || battleType < 0 || generalTimeOfDay < 0 || scenarioSize < 0)
        return HeaderReadResult::BadValue;
    return HeaderReadResult::Ok;
}

void ScenarioHeader::write(Stream& s) const {
    writeBase(s);
    writeMissionStart(s, month, year, region, day, timeOfDay, gameLength);
    put8(s, weather);
    put8(s, temperature);
    put8(s, groundCondition);
    put8(s, sideChoice);
    put16(s, mapWidth);
    put16(s, mapHeight);
    // Files store the rows' force ids.
    put8(s, forceIdOfRow(forceRow[0]));
    put8(s, forceIdOfRow(forceRow[1]));
}

HeaderReadResult ScenarioHeader::read(Stream& s, int32_t dataVersion, bool currentLayout, bool keepForceIds) {
    const HeaderReadResult base = readBase(s, dataVersion, currentLayout);
    const int32_t v = currentLayout ? kScenarioDataVersion : dataVersion;
    if (base != HeaderReadResult::Ok) return base;
    if (!readMissionStart(s, v, MissionStart{month, year, region, day, timeOfDay, gameLength}) ||
        !getS8(s, weather) || !getS8(s, temperature) || !getS8(s, groundCondition))
        return HeaderReadResult::ShortStream;
    // Below version 119, values from 5 up move by one: a stored 5 becomes 6 while 4 stays 4. The
    // range check comes after the shift, so a stored 8 becomes 9 and is refused.
    if (v < 119 && groundCondition >= 5) ++groundCondition;
    int32_t ids[2] = {};
    if (!getS8(s, sideChoice) || !getS16(s, mapWidth) || !getS16(s, mapHeight) || !getS8(s, ids[0]) ||
        !getS8(s, ids[1]))
        return HeaderReadResult::ShortStream;
    for (int k = 0; k < 2; ++k) forceRow[k] = keepForceIds ? ids[k] : forceRowFromFile(ids[k], v);
    // The date, the times and the map size are stored as read (a file below
    // version 46 may well hold month 12); what would index a table is refused.
    if (!inRange(region, 0, 1) || !inRange(weather, 0, 16) || !inRange(temperature, 0, 6) ||
        !inRange(groundCondition, 0, 8) || !inRange(sideChoice, 0, 2))
        return HeaderReadResult::BadValue;
    return HeaderReadResult::Ok;
}
