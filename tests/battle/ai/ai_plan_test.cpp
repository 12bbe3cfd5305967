// The plan records a scenario carries for the computer player: their sizes,
// a round trip, the inherited destinations, and what the readers refuse.
#include <gtest/gtest.h>

#include "battle/ai/ai_plan.h"
#include "core/io/stream.h"

namespace {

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

TEST(AiPlanRecord, AStepIsFortyFourBytesPlusEightPerCellAndFiveMoreWithATrigger) {
    MemoryStream s(256);
    writeAiPlan(s, AiPlan());
    EXPECT_EQ(s.size(), 44u);
    s.clear();
    AiPlan p = aiSampleStep(3);
    writeAiPlan(s, p);
    EXPECT_EQ(s.size(), 44u + 8u * 4u);
    s.clear();
    p.waitsForTrigger = 1;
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
    EXPECT_EQ(s.remaining(), 0u);
}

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
    void (*spoil)(AiPlan&);
};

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
        AiPlan p = aiSampleStep(1);
        c.spoil(p);
        MemoryStream s(128);
        writeAiPlan(s, p);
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
        for (uint32_t cut = 0; cut < whole; ++cut) {
            MemoryStream part(64);
            part.write(s.data(), cut);
            part.rewind();
            AiPlan back;
            EXPECT_NE(readAiPlan(part, back), AiPlanReadResult::Ok) << "cut at " << cut;
        }
    }
}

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
    EXPECT_FALSE(queues.popNext(1, 0, step, removed));
    EXPECT_TRUE(removed);
    EXPECT_EQ(step.destination.cells.size(), 1u);
    ASSERT_NE(queues.peekNext(1, 0), nullptr);
    EXPECT_TRUE(queues.popNext(1, 0, step, removed));
    EXPECT_TRUE(queues.popNext(1, 1, step, removed)) << "a group without steps";
    EXPECT_FALSE(removed);
    EXPECT_EQ(queues.peekNext(1, 2)->destination.cells.size(), 3u);
}

}  // namespace
