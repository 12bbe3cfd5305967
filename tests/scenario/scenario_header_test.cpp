#include <gtest/gtest.h>

#include "core/io/stream.h"
#include "map/record_io.h"
#include "scenario/force_table.h"
#include "scenario/scenario_header.h"

using namespace recordio;

namespace {

// The descriptor of an old file: no preview image, no keyword marker unless asked.
void writeOldDescriptor(Stream& s, bool keywordMarker, uint8_t marker) {
    const uint8_t enums[4] = {3, 5, 1, 2};
    s.write(enums, 4);
    s.writeString("Old");
    s.writeString("An old battle");
    put32(s, 0);
    s.writeString("");
    if (keywordMarker) put8(s, marker);
}

// The summary of an old file, with the single date value before version 46.
void writeOldSummary(Stream& s, bool oneDateValue, int32_t ground, int32_t oneDate = 3) {
    if (oneDateValue) {
        put16(s, oneDate);
    } else {
        put8(s, 7);
        put16(s, 1944);
        put8(s, 1);
    }
    put8(s, 12);     // day
    put16(s, 600);   // time of day
    put16(s, 45);    // length
    put8(s, 2);      // weather
    put8(s, 4);      // temperature
    put8(s, ground);
    put8(s, 1);      // side choice
    put16(s, 1024);
    put16(s, 800);
    put8(s, 9);
    put8(s, 2);
}

}  // namespace

TEST(ScenarioHeaderRecord, RoundTripAtTheCurrentVersion) {
    ScenarioHeader a;
    a.battleType = 4;
    a.battleEnvironment = 1;
    a.title = "Crossroads";
    a.description = "Hold the village.";
    a.extraText = "extra";
    a.keywords = {"village", "farmland"};
    const uint32_t pixels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
    a.previewImage = std::make_unique<Image>();
    a.previewImage->setPixels(2, 2, pixels, 0);
    a.previewImage->loaded = 1;
    a.region = 1;
    a.year = 1944;
    a.month = 8;
    a.day = 25;
    a.timeOfDay = 700;
    a.gameLength = 60;
    a.weather = 4;
    a.temperature = 2;
    a.groundCondition = 7;
    a.sideChoice = 1;
    a.mapWidth = 1024;
    a.mapHeight = 512;
    a.forceRow[0] = 3;
    a.forceRow[1] = 10;
    MemoryStream s(1024);
    a.write(s);
    // Environment comes before battle type in the stream.
    EXPECT_EQ(s.data()[0], 1);
    EXPECT_EQ(s.data()[1], 4);
    s.seek(0, kSeekStart);
    ScenarioHeader b;
    ASSERT_EQ(b.read(s, kScenarioDataVersion, false, false), HeaderReadResult::Ok);
    EXPECT_EQ(b.battleType, 4);
    EXPECT_EQ(b.battleEnvironment, 1);
    EXPECT_EQ(b.title, "Crossroads");
    EXPECT_EQ(b.extraText, "extra");
    EXPECT_EQ(b.keywords, a.keywords);
    ASSERT_NE(b.previewImage, nullptr);
    EXPECT_EQ(b.previewImage->width, 2);
    EXPECT_EQ(b.region, 1);
    EXPECT_EQ(b.year, 1944);
    EXPECT_EQ(b.month, 8);
    EXPECT_EQ(b.day, 25);
    EXPECT_EQ(b.timeOfDay, 700);
    EXPECT_EQ(b.gameLength, 60);
    EXPECT_EQ(b.weather, 4);
    EXPECT_EQ(b.groundCondition, 7);
    EXPECT_EQ(b.mapWidth, 1024);
    EXPECT_EQ(b.forceRow[0], 3);
    EXPECT_EQ(b.forceRow[1], 10);
    EXPECT_EQ(s.remaining(), 0u);
    // The file holds the rows' force ids, not the rows.
    EXPECT_EQ(s.data()[s.size() - 2], 10) << "new zealand";
    EXPECT_EQ(s.data()[s.size() - 1], 4) << "ss";
}

TEST(ScenarioHeaderRecord, OldVersions) {
    struct Case {
        int32_t version;
        bool oneDate, marker;
        int32_t ground, expectedGround, expectedYear, expectedMonth, expectedRegion;
    };
    const Case cases[] = {
        {45, true, false, 4, 4, 2008, 7, 0},   // one date value: month + 4
        {118, false, false, 6, 7, 1944, 7, 1},  // snow rows moved up by one
        {118, false, false, 4, 4, 1944, 7, 1},
        {126, false, false, 6, 6, 1944, 7, 1},  // no keyword marker yet
        {127, false, true, 6, 6, 1944, 7, 1},   // marker 0: no list
    };
    for (const Case& c : cases) {
        MemoryStream s(256);
        writeOldDescriptor(s, c.marker, 0);
        writeOldSummary(s, c.oneDate, c.ground);
        s.seek(0, kSeekStart);
        ScenarioHeader h;
        ASSERT_EQ(h.read(s, c.version, false, false), HeaderReadResult::Ok) << c.version;
        EXPECT_EQ(h.groundCondition, c.expectedGround) << c.version;
        EXPECT_EQ(h.year, c.expectedYear) << c.version;
        EXPECT_EQ(h.month, c.expectedMonth) << c.version;
        EXPECT_EQ(h.region, c.expectedRegion) << c.version;
        EXPECT_TRUE(h.keywords.empty());
        EXPECT_EQ(h.previewImage, nullptr);
        EXPECT_EQ(s.remaining(), 0u) << c.version;
    }
}

TEST(ScenarioHeaderRecord, ForceIdsAndBadInput) {
    MemoryStream s(256);
    writeOldDescriptor(s, true, 0);
    writeOldSummary(s, false, 2);
    s.data()[s.size() - 2] = 40;  // a force id no row carries
    s.seek(0, kSeekStart);
    ScenarioHeader h;
    ASSERT_EQ(h.read(s, 150, false, false), HeaderReadResult::Ok);
    EXPECT_EQ(h.forceRow[0], 1);
    EXPECT_EQ(h.forceRow[1], 9) << "id 2 is the german row";
    s.seek(0, kSeekStart);
    ASSERT_EQ(h.read(s, 150, false, true), HeaderReadResult::Ok);
    EXPECT_EQ(h.forceRow[0], 40);

    // Each cut of the stream is a short stream.
    for (uint32_t keep = 1; keep < s.size(); keep += 3) {
        s.seek(0, kSeekStart);
        MemoryStream cut(s, keep);
        ScenarioHeader c;
        EXPECT_EQ(c.read(cut, 150, false, false), HeaderReadResult::ShortStream) << keep;
    }
    // Values outside their tables.
    struct Field {
        uint32_t offsetFromEnd;
        uint8_t value;
    };
    // Region, weather, temperature, ground and force names would index a table.
    const Field bad[] = {{16, 2}, {10, 17}, {9, 7}, {8, 9}, {7, 3}};
    for (const Field& f : bad) {
        MemoryStream t(256);
        writeOldDescriptor(t, true, 0);
        writeOldSummary(t, false, 2);
        t.data()[t.size() - f.offsetFromEnd] = f.value;
        t.seek(0, kSeekStart);
        ScenarioHeader c;
        EXPECT_EQ(c.read(t, 150, false, false), HeaderReadResult::BadValue) << f.offsetFromEnd;
    }
    // A preview image larger than the bytes left.
    MemoryStream big(64);
    const uint8_t enums[4] = {0, 0, 0, 0};
    big.write(enums, 4);
    big.writeString("");
    big.writeString("");
    put32(big, 1u << 30);
    big.writeZeros(16);
    big.seek(0, kSeekStart);
    EXPECT_EQ(h.read(big, 155, false, false), HeaderReadResult::ShortStream);
}

// The date, the times and the map size are stored as they were read; before,
// each of these was refused as a bad value.
TEST(ScenarioHeaderRecord, DatesTimesAndSizesAreStoredAsRead) {
    struct Case {
        uint32_t offsetFromEnd;
        uint8_t value;
        int32_t ScenarioHeader::*field;
        int32_t expected;
    };
    const Case cases[] = {
        {19, 12, &ScenarioHeader::month, 12},
        {19, 0xF0, &ScenarioHeader::month, -16},
        {15, 0, &ScenarioHeader::day, 0},
        {15, 77, &ScenarioHeader::day, 77},
        {17, 0x80, &ScenarioHeader::year, int16_t(0x8000 | (1944 & 0xFF))},
        {13, 0x7F, &ScenarioHeader::timeOfDay, 0x7F00 | (600 & 0xFF)},
        {11, 0xFF, &ScenarioHeader::gameLength, int16_t(0xFF00 | 45)},
        {5, 0x7F, &ScenarioHeader::mapWidth, 0x7F00 | (1024 & 0xFF)},
        {3, 0xFF, &ScenarioHeader::mapHeight, int16_t(0xFF00 | (800 & 0xFF))},
    };
    for (const Case& c : cases) {
        MemoryStream t(256);
        writeOldDescriptor(t, true, 0);
        writeOldSummary(t, false, 2);
        t.data()[t.size() - c.offsetFromEnd] = c.value;
        t.seek(0, kSeekStart);
        ScenarioHeader h;
        EXPECT_EQ(h.read(t, 150, false, false), HeaderReadResult::Ok) << c.offsetFromEnd;
        EXPECT_EQ(h.*c.field, c.expected) << c.offsetFromEnd;
    }
    // A file below version 46 holds one date value: 8 and more make month 12 and more.
    for (int32_t stored : {8, 20}) {
        MemoryStream t(256);
        writeOldDescriptor(t, false, 0);
        writeOldSummary(t, true, 2, stored);
        t.seek(0, kSeekStart);
        ScenarioHeader h;
        EXPECT_EQ(h.read(t, 45, false, false), HeaderReadResult::Ok) << stored;
        EXPECT_EQ(h.month, stored + 4);
        EXPECT_EQ(h.year, 2008);
    }
}

// The stored force value becomes a row of the force table: today's ids from
// version 120 on, the older numberings before (before, every value was taken
// for a row at every version).
TEST(ScenarioHeaderRecord, ForceIdsAreTranslatedByTheFilesNumbering) {
    struct Case {
        int32_t version;
        int32_t stored;
        int32_t row;
    };
    const Case cases[] = {
        {155, 1, 0},   {155, 3, 1},   {155, 14, 8},  {155, 2, 9},   {155, 9, 12},  {155, 6, 1},  {155, 0, 1},
        {120, 14, 8},  {120, 6, 1},   {119, 4, 11},  {119, 1, 9},   {119, 8, 3},   {119, 9, 9},  {119, 40, 12},
        {118, 1, 9},   {118, 3, 12},  {118, 4, 4},   {112, 2, 11},  {111, 4, 5},   {110, 2, 11}, {110, 5, 6},
        {100, 12, 12}, {100, 11, 12}, {100, 0, 0},   {100, -3, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(forceRowFromFile(c.stored, c.version), c.row) << "version " << c.version << " value " << c.stored;
        MemoryStream t(256);
        const bool keywordMarker = c.version >= 127;
        writeOldDescriptor(t, keywordMarker, 0);
        writeOldSummary(t, false, 2);
        t.data()[t.size() - 2] = static_cast<uint8_t>(c.stored);
        t.seek(0, kSeekStart);
        ScenarioHeader h;
        ASSERT_EQ(h.read(t, c.version, false, false), HeaderReadResult::Ok) << c.version;
        EXPECT_EQ(h.forceRow[0], c.row) << "version " << c.version << " value " << c.stored;
    }
    // Every row goes out as its id and comes back as itself.
    for (int32_t row = 0; row < int32_t(kForceRowCount); ++row)
        EXPECT_EQ(forceRowOfId(forceIdOfRow(row)), row) << row;
    EXPECT_EQ(forceIdOfRow(13), 15);  // soviet
    EXPECT_EQ(forceIdOfRow(int32_t(kForceRowCount)), 0);
    EXPECT_EQ(forceRowOfId(0), 1);
}
