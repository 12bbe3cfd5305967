/*
 * Builds one richly filled mission, writes it to a memory stream and reads it back under several
 * format versions, comparing fields, leftover bytes and result codes. The builder feeds most of
 * the tests, so its values and the byte offsets used here depend on each other: a field moved in
 * the record moves the patched offsets too. A stream has one position for writing and reading, so
 * a test goes back to the start between the two. The remaining tests set fields directly to check
 * ground changes and table lookups, and the last one wraps the mission in a flagged,
 * length-prefixed block as a saved battle does.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/io/stream.h"
#include "map/map_random.h"
#include "scenario/content_modules.h"
#include "scenario/mission_data.h"

namespace {

// Date, time, weather and settings bytes, the change times, the side swap and filler.
constexpr uint32_t kLosOffset = 4 + 1 + 2 + 2 + 2 + 9 + 8 + 1 + 39;

// Values differ between neighbouring fields so that a swapped or shifted read shows up. Some are
// repeated as literals elsewhere: BadInput patches one byte of the year, time, length and extra
// time and expects the other byte from here, and the version 45 case expects ground row 6 to come
// back as 7.
std::unique_ptr<MissionData> sampleMission() {
    auto m = std::make_unique<MissionData>();
    m->region = 1;
    m->year = 1944;
    m->month = 11;
    m->day = 3;
    m->timeOfDay = 420;
    m->gameLength = 45;
    m->extraTimeBound = 10;
    m->weather = 15;
    m->groundCondition = 6;
    m->intelLevel = 200;
    m->rainChangeTime = 12345;
    m->fireMissionLos[1] = 0;
    m->parameterThreshold[1][6] = -7;
    m->parameterPoints[0][2] = 300;
    m->electronicWarfare[1] = 2;
    m->sideDirection[0] = 5;
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < 15; ++i) {
            MissionObjective& o = m->objectives[side][i];
            // Slots i and i + 7 share a kind but differ in parity, and the parity decides whether
            // cells are given below. Each kind from 0 to 6 therefore occurs both with and without
            // an area.
            o.kind = (i % 7);
            // The side is added so that mixing up the two sides changes the points: slot 3 has 30
            // on side 0 and 31 on side 1.
            o.points = 10 * i + side;
            o.name = "obj" + std::to_string(i);
            o.areaKey = uint32_t(i);
            if (i % 2) o.area = {{uint32_t(i), 4}, {uint32_t(i), 5}};
            // The achieved state is stored only beside cells at the current version, so a 1 on an
            // empty area would come back as 0 and fail the comparison. With these rules slots 3, 5
            // and 13 are achieved; slot 10 has kind 3 as well but no cells, so it stays 0.
            o.achieved = (o.kind == 3 || o.kind >= 5) && !o.area.empty() ? 1 : 0;
        }
    m->unitObjectives[1][6].name = "tank";
    m->unitObjectives[1][6].points = 99;
    return m;
}

}  // namespace

TEST(MissionDataRecord, RoundTripAtTheCurrentVersion) {
    auto a = sampleMission();
    MemoryStream s(4096);
    // The second argument is the side swap byte. It is not a field of the mission and comes back
    // through the last pointer given to read.
    a->write(s, -1);
    s.seek(0, kSeekStart);
    auto b = std::make_unique<MissionData>();
    int8_t swap = 0;
    ASSERT_EQ(b->read(s, 155, false, nullptr, &swap), MissionReadResult::Ok);
    // Nothing left over proves that read consumed exactly what write produced; a field skipped at
    // the end would otherwise go unnoticed.
    EXPECT_EQ(s.remaining(), 0u);
    EXPECT_EQ(swap, -1);
    EXPECT_EQ(b->region, 1);
    EXPECT_EQ(b->month, 11);
    EXPECT_EQ(b->extraTimeBound, 10);  // kept: no draw asked for
    EXPECT_EQ(b->intelLevel, 200);
    EXPECT_EQ(b->fireMissionLos[0], 1);
    EXPECT_EQ(b->fireMissionLos[1], 0);
    EXPECT_EQ(s.data()[kLosOffset], 0);  // inverted: 1 - 1
    EXPECT_EQ(s.data()[kLosOffset + 1], 1);
    EXPECT_EQ(b->parameterThreshold[1][6], -7);
    EXPECT_EQ(b->parameterPoints[0][2], 300);
    EXPECT_EQ(b->electronicWarfare[1], 2);
    EXPECT_EQ(b->sideDirection[0], 5);
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < 15; ++i) {
            const MissionObjective& o = b->objectives[side][i];
            EXPECT_EQ(o.name, a->objectives[side][i].name);
            EXPECT_EQ(o.area, a->objectives[side][i].area);
            EXPECT_EQ(o.achieved, a->objectives[side][i].achieved);
            // Knowledge is expected from the kind after a read: kinds 5 and 6 give 3, the lower
            // ones 0.
            EXPECT_EQ(o.knowledge, o.kind >= 5 ? 3 : 0);
        }
    EXPECT_EQ(b->unitObjectives[1][6].name, "tank");

    // The extra time is drawn below its bound from the given seeded generator:
    // one seed draws alike whatever the system generator did.
    int32_t drawn[2] = {-1, -1};
    for (int run = 0; run < 2; ++run) {
        // The system generator gets a different seed in each run (3, then 134) while MapRandom
        // starts from 77 both times, so a draw taken from std::rand could make the two results
        // differ.
        std::srand(unsigned(run) * 131u + 3u);
        MapRandom random(77);
        s.seek(0, kSeekStart);
        ASSERT_EQ(b->read(s, 155, false, &random), MissionReadResult::Ok);
        drawn[run] = b->extraTimeBound;
    }
    EXPECT_EQ(drawn[0], drawn[1]);
    EXPECT_GE(drawn[0], 0);
    EXPECT_LE(drawn[0], 10);
}

TEST(MissionDataRecord, OldVersions) {
    // Version 126: eight objectives a side; version 132: no electronic warfare.
    auto a = sampleMission();
    for (int side = 0; side < 2; ++side)
        for (int i = 8; i < 15; ++i) a->objectives[side][i] = MissionObjective{};
    MemoryStream full(4096);
    a->write(full);
    // Rebuild the stream without objectives 8..14 of each side and the last two bytes.
    MemoryStream old(4096);
    {
        // Everything ahead of the objectives: 68 bytes up to the line-of-sight flags, the 2 flags
        // and 56 bytes of victory parameters, 126 in all. That this equals the version read below
        // is a coincidence.
        const uint32_t head = kLosOffset + 2 + 4 * 14;
        full.seek(0, kSeekStart);
        full.copyTo(old, head);
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < 8; ++i) a->objectives[side][i].write(old);
        for (const auto& side : a->unitObjectives)
            for (const MissionNoteRecord& o : side) o.write(old);
        // The side directions end the record at this version; the two electronic warfare bytes
        // that follow them today are left out.
        const uint8_t dirs[2] = {uint8_t(a->sideDirection[0]), uint8_t(a->sideDirection[1])};
        old.write(dirs, 2);
    }
    old.seek(0, kSeekStart);
    auto b = std::make_unique<MissionData>();
    // Values the old stream does not carry are planted first, to show that read clears slots 8 to
    // 14 and the electronic warfare instead of keeping what the object held.
    b->objectives[0][9].name = "stale";
    b->electronicWarfare[0] = 3;
    ASSERT_EQ(b->read(old, 126, false, nullptr), MissionReadResult::Ok);
    EXPECT_EQ(old.remaining(), 0u);
    EXPECT_EQ(b->objectives[1][7].name, "obj7");
    EXPECT_EQ(b->objectives[0][9].name, "");
    EXPECT_EQ(b->electronicWarfare[0], 0);

    // Version 45: one date value; the snow rows moved up by one before 119.
    MemoryStream v45(4096);
    const uint8_t date[2] = {2, 0};
    v45.write(date, 2);
    // Skips month, year and region, 4 bytes that the single two-byte date value replaces. The rest
    // of the record, from the day on, is taken over unchanged.
    old.seek(4, kSeekStart);
    old.copyTo(v45, old.remaining());
    v45.seek(0, kSeekStart);
    // The same object is read into again. It holds region 1 and year 1944 from the read before, so
    // the 0 and 2008 below come from this read.
    ASSERT_EQ(b->read(v45, 45, false, nullptr), MissionReadResult::Ok);
    EXPECT_EQ(v45.remaining(), 0u);
    EXPECT_EQ(b->year, 2008);
    EXPECT_EQ(b->month, 6);
    EXPECT_EQ(b->region, 0);
    EXPECT_EQ(b->groundCondition, 7);
}

TEST(MissionDataRecord, ObjectiveAchievedByteByVersion) {
    MissionObjective o;
    o.kind = 3;
    MemoryStream s(64);
    o.write(s);  // no cells: no achieved byte
    const uint8_t achieved = 1;
    // The extra byte is appended by hand because write leaves it out for an empty area. Version 40
    // takes it whatever the area holds; version 41 leaves it in the stream, hence the one byte
    // remaining.
    s.write(&achieved, 1);
    s.seek(0, kSeekStart);
    MissionObjective r;
    ASSERT_TRUE(r.read(s, 40));
    EXPECT_EQ(r.achieved, 1);
    s.seek(0, kSeekStart);
    ASSERT_TRUE(r.read(s, 41));
    EXPECT_EQ(r.achieved, 0);
    EXPECT_EQ(s.remaining(), 1u);
    // A cell outside the grid and a count past the bytes left are refused.
    o.area = {{1000, 2}};
    MemoryStream t(64);
    o.write(t);
    t.seek(0, kSeekStart);
    EXPECT_FALSE(r.read(t, 155));
    MemoryStream u(64);
    // The last four bytes are the cell count, low byte first: 0x0FFFFFFF cells with nothing behind
    // them.
    const uint8_t head[] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x0F};
    u.write(head, sizeof head);
    u.seek(0, kSeekStart);
    EXPECT_FALSE(r.read(u, 155));
}

TEST(MissionDataRecord, GroundChangesWithTheWeather) {
    auto m = std::make_unique<MissionData>();
    m->weather = 6;
    m->groundCondition = 0;
    m->updateGroundCondition(40000);
    EXPECT_EQ(m->groundCondition, 0);  // 40 x 27 = 1080 is not more
    m->updateGroundCondition(41000);
    EXPECT_EQ(m->groundCondition, 1);
    // Soaking counts from the last change at 41 s, not from the start of the battle. 300 s x 27 =
    // 8100 leaves the ground alone, 301 s x 27 = 8127 moves it on to row 2.
    m->updateGroundCondition(41000 + 300000);
    EXPECT_EQ(m->groundCondition, 1);
    m->updateGroundCondition(41000 + 301000);
    EXPECT_EQ(m->groundCondition, 2);

    m->weather = 16;
    m->groundCondition = 0;
    // The rain steps above left a change time behind. With both times at 0 the next call measures
    // its full 1801 s, and the one after it 3601 s from the change.
    m->rainChangeTime = m->snowChangeTime = 0;
    m->updateGroundCondition(1801000);
    EXPECT_EQ(m->groundCondition, 6);
    m->updateGroundCondition(1801000 + 3601000);
    EXPECT_EQ(m->groundCondition, 7);
}

TEST(MissionDataRecord, Getters) {
    auto m = std::make_unique<MissionData>();
    struct Case {
        int32_t weather;
        bool foggy;
    };
    for (const Case c : {Case{1, true}, Case{0, false}, Case{3, false}}) {
        m->weather = c.weather;
        EXPECT_EQ(m->isFoggy(), c.foggy) << c.weather;
    }
    EXPECT_FLOAT_EQ(groundCoverDepth(8), 0.17f);
    EXPECT_FLOAT_EQ(groundCoverDepth(5), 0.0f);
    m->weather = 2;
    EXPECT_FLOAT_EQ(m->visibility(false), 1200.0f);
    EXPECT_FLOAT_EQ(m->visibility(true), 3000.0f);
    // 1200 out of the 20000 that weather row 0 gives below.
    EXPECT_FLOAT_EQ(m->visibilityRatio(false), 0.06f);
    // Rows out of range read as row 0 instead of past the tables.
    m->weather = 99;
    m->groundCondition = -4;
    EXPECT_FLOAT_EQ(m->visibility(false), 20000.0f);
    EXPECT_FLOAT_EQ(m->combinedEffectFactor(), 1.7f);
    // 17 and 9 are the same rows that BadInput expects read to refuse for weather and ground.
    EXPECT_FALSE(isWeatherAvailable(17));
    EXPECT_FALSE(isGroundConditionAvailable(9));
    m->groundCondition = 3;
    EXPECT_EQ(m->groundAdjustedValue(5, 2), 3);
    EXPECT_EQ(m->groundAdjustedValue(5, 1), 0);
    m->groundCondition = 1;
    EXPECT_EQ(m->groundAdjustedValue(5, 1), 5);
    m->temperature = 6;
    m->groundCondition = 7;
    EXPECT_FLOAT_EQ(m->groundFactor(false), 0.9f);
    EXPECT_FLOAT_EQ(m->groundFactor(true), 0.7f);
    ModuleRequirements req;
    m->weather = 14;
    m->collectModuleRequirements(req);
    EXPECT_FALSE(req.eitherOr.empty());
}

TEST(MissionDataRecord, BadInput) {
    auto a = sampleMission();
    MemoryStream s(4096);
    a->write(s);
    struct Field {
        uint32_t offset;
        uint8_t value;
    };
    // What would index a table is refused: region, weather, temperature, ground.
    const Field bad[] = {{3, 2}, {11, 17}, {14, 7}, {15, 9}};
    for (const Field& f : bad) {
        // Each case patches a copy. Patching the shared stream would leave the bad region in place
        // and make every later read fail.
        MemoryStream t(s, 0);
        t.data()[f.offset] = f.value;
        auto b = std::make_unique<MissionData>();
        EXPECT_EQ(b->read(t, 155, false, nullptr), MissionReadResult::BadValue) << f.offset;
    }
    // The date, the times and the lengths are stored as read (before, each was refused).
    struct Stored {
        uint32_t offset;
        uint8_t value;
        int32_t MissionData::*field;
        int32_t expected;
    };
    // Multi-byte fields are stored low byte first and the patch hits the high byte, so the low one
    // survives: 1944 is 0x0798, and 0x80 at offset 2 gives 0x8098, read as the signed value
    // -32616. In the same way a length of 45 becomes 0xFF2D, which is -211.
    const Stored stored[] = {
        {0, 12, &MissionData::month, 12},
        {0, 0xFF, &MissionData::month, -1},
        {4, 0, &MissionData::day, 0},
        {4, 40, &MissionData::day, 40},
        {2, 0x80, &MissionData::year, int16_t(0x8000 | (1944 & 0xFF))},
        {6, 0x7F, &MissionData::timeOfDay, 0x7F00 | (420 & 0xFF)},
        {8, 0xFF, &MissionData::gameLength, int16_t(0xFF00 | 45)},
        {10, 0xFF, &MissionData::extraTimeBound, int16_t(0xFF00 | 10)},
    };
    for (const Stored& f : stored) {
        MemoryStream t(s, 0);
        t.data()[f.offset] = f.value;
        auto b = std::make_unique<MissionData>();
        EXPECT_EQ(b->read(t, 155, false, nullptr), MissionReadResult::Ok) << f.offset;
        EXPECT_EQ((*b).*f.field, f.expected) << f.offset;
    }
    // Starts at 1 because a length of 0 copies the whole stream, as used above. The step of 37
    // puts cuts in the header (1, 38), the parameters (75, 112) and the objectives after them.
    for (uint32_t keep = 1; keep < s.size(); keep += 37) {
        s.seek(0, kSeekStart);
        MemoryStream cut(s, keep);
        auto b = std::make_unique<MissionData>();
        EXPECT_EQ(b->read(cut, 155, false, nullptr), MissionReadResult::ShortStream) << keep;
    }
}

// A saved battle keeps the mission's objectives and victory parameters beside
// the battle's own copy of its date and weather: they come back whole, the
// date and weather of the mission read into stay the battle's, nothing is
// drawn again, and a block cut short or flagged wrongly is refused.
TEST(SavedMissionScoring, ObjectivesAndParametersComeBackBesideTheBattlesOwnMission) {
    auto saved = sampleMission();
    saved->extraTimeBound = 0;
    MemoryStream s(4096);
    writeSavedMissionScoring(s, saved.get());
    const std::vector<uint8_t> bytes(s.data(), s.data() + s.size());

    MissionData back;
    // Both differ from the written mission's 15 and 1944, so a read that overwrote them would be
    // noticed.
    back.weather = 3;  // the battle's own, kept
    back.year = 1942;
    s.rewind();
    ASSERT_TRUE(readSavedMissionScoring(s, 163, back));
    EXPECT_EQ(s.remaining(), 0u);
    EXPECT_EQ(back.weather, 3);
    EXPECT_EQ(back.year, 1942);
    EXPECT_EQ(back.parameterThreshold[1][6], -7);
    EXPECT_EQ(back.parameterPoints[0][2], 300);
    EXPECT_EQ(back.fireMissionLos[1], 0);
    EXPECT_EQ(back.electronicWarfare[1], 2);
    EXPECT_EQ(back.sideDirection[0], 5);
    EXPECT_EQ(back.unitObjectives[1][6].points, 99);
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < 15; ++i) {
            const MissionObjective& o = back.objectives[side][i];
            EXPECT_EQ(o.kind, saved->objectives[side][i].kind);
            EXPECT_EQ(o.points, saved->objectives[side][i].points);
            EXPECT_EQ(o.area, saved->objectives[side][i].area);
            EXPECT_EQ(o.achieved, saved->objectives[side][i].achieved);
        }
    // Written again from what was read, the same bytes.
    MissionData whole = *saved;
    MemoryStream again(4096);
    writeSavedMissionScoring(again, &whole);
    EXPECT_EQ(std::vector<uint8_t>(again.data(), again.data() + again.size()), bytes);

    // No mission: a flag alone, and the mission read into is left as it was.
    MemoryStream none(8);
    writeSavedMissionScoring(none, nullptr);
    EXPECT_EQ(none.size(), 1u);
    none.rewind();
    MissionData untouched;
    untouched.parameterPoints[1][0] = 12;
    ASSERT_TRUE(readSavedMissionScoring(none, 163, untouched));
    EXPECT_EQ(untouched.parameterPoints[1][0], 12);

    struct Bad {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Bad> bad = {
        {"empty", {}},
        {"a flag that is neither", {2}},
        {"a length past the end", {1, 0xFF, 0xFF, 0xFF, 0x7F, 0}},
    };
    // The block is a flag byte, a four-byte length and the mission. The cuts end after the flag,
    // after the length, midway and one byte before the end.
    for (size_t cut : {size_t(1), size_t(5), bytes.size() / 2, bytes.size() - 1})
        bad.push_back({"cut short", std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut))});
    // A block whose own length is right but whose mission ends early.
    std::vector<uint8_t> shortBlock = {1, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    bad.push_back({"a mission cut inside its block", shortBlock});
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        // One byte more than needed keeps the capacity above zero for the empty case, and the
        // write is skipped there because an empty vector may give a null pointer.
        MemoryStream in(uint32_t(b.bytes.size() + 1));
        if (!b.bytes.empty()) in.write(b.bytes.data(), uint32_t(b.bytes.size()));
        in.rewind();
        MissionData into;
        EXPECT_FALSE(readSavedMissionScoring(in, 163, into));
    }
}
