// The plan records a scenario carries for the computer player: their sizes,
// a round trip, the inherited destinations, what the readers refuse, and the
// layouts of older files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/ai/ai_plan.h"
#include "core/io/stream.h"

namespace {

// Builds a step the readers accept, for tests to write as it is or to spoil in one field. The
// destination is a row of distinct cells (0,3), (1,3) and so on, and the target area always adds
// one more, so aiSampleStep(3) puts four cells into a record. No trigger is set here; a test that
// needs one fills in waitsForTrigger and trigger itself.
AiPlan aiSampleStep(uint32_t cells) {
    AiPlan p;
    for (uint32_t i = 0; i < cells; ++i) p.destination.cells.insert({int32_t(i), 3});
    p.targetArea.cells.insert({7, 8});
    p.facingMode = 1;
    p.facingX = 12;
    p.facingY = 13;
    p.speed = 3;
    p.posture = 6;
    p.buildingOccupation = 1;
    p.dismount = 1;
    p.earliestStart = 90;
    p.latestTime = 240;
    return p;
}

// Pins the stored size, so a field added to or dropped from the writer shows up here. The 44 bytes
// are 15 for dismount, speed, occupation, posture and the two times, 2 trigger flags, 8 for the
// destination's id and count, 9 for the target area with its marker, and 10 for the facing with
// its marker.
TEST(AiPlanRecord, AStepIsFortyFourBytesPlusEightPerCellAndFiveMoreWithATrigger) {
    MemoryStream s(256);
    writeAiPlan(s, AiPlan());
    EXPECT_EQ(s.size(), 44u);
    // Emptied before each write, so that size() counts a single record.
    s.clear();
    AiPlan p = aiSampleStep(3);
    writeAiPlan(s, p);
    // Three destination cells and one target cell at two 32-bit coordinates each: 44 + 32 = 76
    // bytes.
    EXPECT_EQ(s.size(), 44u + 8u * 4u);
    s.clear();
    p.waitsForTrigger = 1;
    // The values are isObjective, index and step, so this waits on objective 4. They take 1 + 2 +
    // 2 bytes and are stored only while waitsForTrigger is set.
    p.trigger = {1, 4, 0};
    writeAiPlan(s, p);
    EXPECT_EQ(s.size(), 49u + 8u * 4u);

    s.rewind();
    AiPlan back;
    ASSERT_EQ(readAiPlan(s, back), AiPlanReadResult::Ok);
    EXPECT_EQ(back.destination.cells, p.destination.cells);
    EXPECT_EQ(back.targetArea.cells, p.targetArea.cells);
    EXPECT_EQ(back.facingX, 12);
    EXPECT_EQ(back.posture, 6);
    EXPECT_EQ(back.speed, 3);
    EXPECT_EQ(back.latestTime, 240u);
    EXPECT_EQ(back.trigger.index, 4);
    EXPECT_EQ(back.trigger.isObjective, 1);
    // Nothing may be left over, or the next record in a file would be read from the wrong byte.
    EXPECT_EQ(s.remaining(), 0u);
}

// Only step 1 has a destination. After the round trip steps 2 and 3 carry its two cells, while
// step 0 has no earlier step to take one from.
TEST(AiPlanRecord, StepsWithoutADestinationGoOnToTheLastOneGiven) {
    std::vector<AiPlan> steps(4);
    steps[1] = aiSampleStep(2);
    MemoryStream s(512);
    writeAiPlanSteps(s, steps);
    s.rewind();
    std::vector<AiPlan> back;
    ASSERT_EQ(readAiPlanSteps(s, back), AiPlanReadResult::Ok);
    ASSERT_EQ(back.size(), 4u);
    EXPECT_TRUE(back[0].destination.cells.empty()) << "an empty first step stays empty";
    EXPECT_EQ(back[2].destination.cells, steps[1].destination.cells);
    EXPECT_EQ(back[3].destination.cells, steps[1].destination.cells);
}

struct AiBadStep {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*spoil)(AiPlan&);
};

// A bad value must not stop the reader halfway: it reports BadValue only after consuming the
// record, so the stream stands at the start of whatever follows.
TEST(AiPlanRecord, ValuesOutsideTheirTablesAndUnknownTriggerTargetsAreRefused) {
    const AiBadStep cases[] = {
        {"posture 14", [](AiPlan& p) { p.posture = 14; }},
        {"speed 5", [](AiPlan& p) { p.speed = 5; }},
        {"negative speed", [](AiPlan& p) { p.speed = -1; }},
        {"occupation 4", [](AiPlan& p) { p.buildingOccupation = 4; }},
        {"facing mode 3", [](AiPlan& p) { p.facingMode = 3; }},
        {"objective 15", [](AiPlan& p) { p.waitsForTrigger = 1, p.trigger = {1, 15, 0}; }},
        {"group 16", [](AiPlan& p) { p.waitsForTrigger = 1, p.trigger = {0, 16, 0}; }},
        {"negative group", [](AiPlan& p) { p.waitsForTrigger = 1, p.trigger = {0, -2, 0}; }},
        {"negative step", [](AiPlan& p) { p.waitsForTrigger = 1, p.trigger = {0, 3, -1}; }},
    };
    for (const AiBadStep& c : cases) {
        // A fresh valid step for each case, so the one spoiled field is the sole reason for the
        // refusal.
        AiPlan p = aiSampleStep(1);
        c.spoil(p);
        MemoryStream s(128);
        writeAiPlan(s, p);
        // A marker byte right behind the record; reading it back next shows that the reader
        // stopped exactly at the record's end.
        writeU8(s, 0xEE);
        s.rewind();
        AiPlan back;
        EXPECT_EQ(readAiPlan(s, back), AiPlanReadResult::BadValue) << c.what;
        uint8_t next = 0;
        ASSERT_TRUE(readU8(s, next)) << c.what;
        EXPECT_EQ(next, 0xEE) << c.what << ": the whole record was read";
    }
}

TEST(AiPlanRecord, CountsBeyondTheirBoundsOrTheBytesLeftAreRefusedBeforeAnythingIsMade) {
    {
        // A destination claiming a billion cells in a short record.
        MemoryStream s(64);
        // Written by hand up to the destination's count, in the order the reader expects:
        // dismount, speed, occupation, posture, the two times, the two trigger flags, then id and
        // count. The stream ends there, so not one of the claimed cells has any bytes behind it.
        writeU8(s, 0);
        writeU16(s, 2), writeU16(s, 2), writeU16(s, 1);
        writeU32(s, 0), writeU32(s, 60);
        writeU8(s, 0), writeU8(s, 0);
        writeU32(s, 0), writeU32(s, 1'000'000'000u);
        s.rewind();
        AiPlan p;
        EXPECT_EQ(readAiPlan(s, p), AiPlanReadResult::TooMany);
    }
    {
        MemoryStream s(16);
        // A count with no steps behind it; the result must be refused with the vector still empty.
        writeU32(s, 0x7FFFFFFFu);
        s.rewind();
        std::vector<AiPlan> steps;
        EXPECT_EQ(readAiPlanSteps(s, steps), AiPlanReadResult::TooMany);
        EXPECT_TRUE(steps.empty());
    }
    {
        MemoryStream s(16);
        writeU16(s, 1);
        writeU32(s, 17);  // more groups than a plan set holds
        s.rewind();
        AiPlanSet set;
        EXPECT_EQ(readAiPlanSet(s, set), AiPlanReadResult::TooMany);
    }
    {
        MemoryStream s(64);
        AiPlan p = aiSampleStep(2);
        writeAiPlan(s, p);
        const uint32_t whole = s.size();
        // Cuts the 68-byte record (44 + 3 cells of 8) at every length from 0 to 67. Which error
        // comes back is left open; it just may not be Ok.
        for (uint32_t cut = 0; cut < whole; ++cut) {
            MemoryStream part(64);
            part.write(s.data(), cut);
            part.rewind();
            AiPlan back;
            EXPECT_NE(readAiPlan(part, back), AiPlanReadResult::Ok) << "cut at " << cut;
        }
    }
}

// Group 1 is left without steps between two filled groups, so the round trip must keep group
// positions as well as contents.
TEST(AiPlanRecord, APlansBlockRoundTripsAndFillsTheGroupQueues) {
    AiPlanData data;
    AiPlanSet set;
    set.groups.resize(3);
    set.groups[0] = {aiSampleStep(1), aiSampleStep(2)};
    set.groups[2] = {aiSampleStep(3)};
    data.sets[1].push_back(set);
    MemoryStream s(1024);
    writeAiPlanData(s, data);
    s.rewind();
    AiPlanData back;
    ASSERT_EQ(readAiPlanData(s, back), AiPlanReadResult::Ok);
    ASSERT_EQ(back.sets[1].size(), 1u);
    EXPECT_TRUE(back.sets[0].empty());

    AiPlanQueues queues;
    queues.assign(1, back.sets[1][0]);
    AiPlan step;
    bool removed = false;
    // popNext returns true when the group has no further step after the call, and removed tells
    // whether a step was taken. Group 0 has two steps: the first pop gives false, the second true.
    // The empty group 1 gives true with removed false.
    EXPECT_FALSE(queues.popNext(1, 0, step, removed));
    EXPECT_TRUE(removed);
    EXPECT_EQ(step.destination.cells.size(), 1u);
    ASSERT_NE(queues.peekNext(1, 0), nullptr);
    EXPECT_TRUE(queues.popNext(1, 0, step, removed));
    EXPECT_TRUE(queues.popNext(1, 1, step, removed)) << "a group without steps";
    EXPECT_FALSE(removed);
    EXPECT_EQ(queues.peekNext(1, 2)->destination.cells.size(), 3u);
}

// A step as a file of an older layout stores it: the trigger flags and the
// trigger only with the trigger layout, the two areas behind their markers only
// with the areas layout.
void writeStepOfLayout(Stream& s, const AiPlan& p, bool withTrigger, bool withAreas) {
    writeU8(s, p.dismount);
    writeU16(s, uint16_t(p.speed));
    writeU16(s, uint16_t(p.buildingOccupation));
    writeU16(s, uint16_t(p.posture));
    writeU32(s, p.earliestStart);
    writeU32(s, p.latestTime);
    // Without this block and the areas a step without cells is 15 + 8 = 23 bytes.
    if (withTrigger) {
        writeU8(s, p.markedAsTrigger);
        writeU8(s, p.waitsForTrigger);
        // Both flags are stored whenever the layout has triggers, but the 5 bytes of the trigger
        // itself only for a step that waits.
        if (p.waitsForTrigger) {
            writeU8(s, p.trigger.isObjective);
            writeU16(s, uint16_t(p.trigger.index));
            writeU16(s, uint16_t(p.trigger.step));
        }
    }
    writeU32(s, uint32_t(p.destination.id));
    writeU32(s, uint32_t(p.destination.cells.size()));
    for (const auto& [x, y] : p.destination.cells) writeU32(s, uint32_t(x)), writeU32(s, uint32_t(y));
    if (!withAreas) return;
    // Each of the two later parts, target area and facing, is preceded by its own marker byte of
    // 1.
    writeU8(s, 1);
    writeU32(s, uint32_t(p.targetArea.id));
    writeU32(s, uint32_t(p.targetArea.cells.size()));
    for (const auto& [x, y] : p.targetArea.cells) writeU32(s, uint32_t(x)), writeU32(s, uint32_t(y));
    writeU8(s, 1);
    writeU8(s, uint8_t(p.facingMode));
    writeU32(s, uint32_t(p.facingX));
    writeU32(s, uint32_t(p.facingY));
}

struct AiLayoutCase {
    AiPlanVersions versions;
    int32_t postureRead;  // of a step stored with posture 8
    bool trigger, areas;  // the layout has them
};

TEST(AiPlanRecord, OlderFilesAreReadInTheLayoutOfTheirVersions) {
    // The rows sit on both sides of each change: 124 and 125 for the posture, 126 and 127 for the
    // trigger, 143 and 144 for the areas. Mixed pairs show which of the two versions counts.
    const AiLayoutCase cases[] = {
        {{124, 124}, 13, false, false},  // hold fire was posture 8 then
        {{124, 170}, 13, false, false},  // the file's own version decides the posture
        {{125, 125}, 8, false, false},
        {{127, 126}, 8, false, false},  // the trigger needs both versions
        {{126, 127}, 8, false, false},
        {{127, 127}, 8, true, false},
        {{144, 143}, 8, true, false},  // so do the areas
        {{143, 144}, 8, true, false},
        {{144, 144}, 8, true, true},
        {{170, 170}, 8, true, true},
    };
    for (const AiLayoutCase& c : cases) {
        const std::string what = std::to_string(c.versions.file) + "/" + std::to_string(c.versions.body);
        AiPlan stored = aiSampleStep(2);
        stored.posture = 8;
        stored.markedAsTrigger = 1;
        stored.waitsForTrigger = 1;
        stored.trigger = {0, 5, 2};
        MemoryStream s(256);
        writeStepOfLayout(s, stored, c.trigger, c.areas);
        // Catches a reader that takes the wrong layout: one expecting trigger flags in a step
        // without them would run into this byte.
        writeU8(s, 0xEE);
        s.rewind();
        // A step read in place keeps what an older layout does not hold.
        AiPlan back;
        // Values that differ from the stored step, whose target cell is (7,8) and facingX 12, so
        // the checks can tell a kept field from a read one.
        back.targetArea.cells.insert({40, 41});
        back.facingMode = 2;
        back.facingX = 99;
        // Unlike the areas and facing, the trigger flags are not kept: a layout without triggers
        // must reset both to 0, or a reused step would wait for a trigger its file never had.
        back.waitsForTrigger = 1;
        back.markedAsTrigger = 1;
        ASSERT_EQ(readAiPlan(s, back, c.versions), AiPlanReadResult::Ok) << what;
        uint8_t next = 0;
        ASSERT_TRUE(readU8(s, next)) << what;
        EXPECT_EQ(next, 0xEE) << what << ": the whole record and no more was read";
        EXPECT_EQ(back.posture, c.postureRead) << what;
        EXPECT_EQ(back.destination.cells, stored.destination.cells) << what;
        EXPECT_EQ(back.latestTime, 240u) << what;
        EXPECT_EQ(back.waitsForTrigger, c.trigger ? 1 : 0) << what;
        EXPECT_EQ(back.markedAsTrigger, c.trigger ? 1 : 0) << what;
        if (c.trigger) {
            EXPECT_EQ(back.trigger.index, 5) << what;
        }
        if (c.areas) {
            // Equality also shows that the cells read replace the old ones; (40,41) must be gone.
            EXPECT_EQ(back.targetArea.cells, stored.targetArea.cells) << what;
            EXPECT_EQ(back.facingMode, 1) << what;
            EXPECT_EQ(back.facingX, 12) << what;
        } else {
            EXPECT_EQ(back.targetArea.cells.size(), 1u) << what;
            EXPECT_TRUE(back.targetArea.cells.count({40, 41})) << what;
            EXPECT_EQ(back.facingMode, 2) << what;
            EXPECT_EQ(back.facingX, 99) << what;
        }
    }
}

// The limit on the step count has to use the smallest step of the layout being read. Here 46 bytes
// follow the count, while two steps of 44 would need 88 and the group would be wrongly refused.
TEST(AiPlanRecord, AGroupOfTheOldestStepLayoutFitsItsBytes) {
    // Two steps of the layout before triggers, without cells: 23 bytes each,
    // fewer than the newest layout's smallest step.
    const std::vector<AiPlan> steps(2);
    MemoryStream s(128);
    writeU32(s, 2);
    for (const AiPlan& p : steps) writeStepOfLayout(s, p, false, false);
    EXPECT_EQ(s.size(), 4u + 2u * 23u);
    s.rewind();
    std::vector<AiPlan> back;
    ASSERT_EQ(readAiPlanSteps(s, back, {120, 120}), AiPlanReadResult::Ok);
    EXPECT_EQ(back.size(), 2u);
    EXPECT_EQ(s.remaining(), 0u);
}

TEST(AiPlanRecord, APlansBlockOfAFileBeforeTheOrderListsLeavesTheirBytesUnread) {
    AiPlanData data;
    AiPlanOrder order;
    order.intensity = 2;
    order.area.cells.insert({3, 4});
    data.orders[1].orders.push_back(order);
    MemoryStream s(256);
    writeAiPlanData(s, data);
    const uint32_t whole = s.size();
    s.rewind();
    AiPlanData back;
    ASSERT_EQ(readAiPlanData(s, back, {1, 1}), AiPlanReadResult::Ok);
    EXPECT_TRUE(back.orders[1].orders.empty());
    // Each count is 4 bytes, and both are zero because the data holds orders but no plan sets.
    EXPECT_EQ(s.remaining(), whole - 8u) << "only the two plan-set counts were read";
    // The same bytes read again as version 2 now yield the order, so the first read skipped it
    // because of the version alone.
    s.seek(0, kSeekStart);
    ASSERT_EQ(readAiPlanData(s, back, {2, 2}), AiPlanReadResult::Ok);
    ASSERT_EQ(back.orders[1].orders.size(), 1u);
    EXPECT_EQ(back.orders[1].orders[0].intensity, 2);
}

}  // namespace
