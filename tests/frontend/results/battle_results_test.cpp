// Scoring a battle: checks, groups, the outcome level, the casualty records'
// layouts and the end-of-battle message, refused when a peer sends values out
// of range.
#include "frontend/results/battle_results.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "core/io/codec.h"
#include "core/io/stream.h"

namespace {

// Builds a side whose whole score sits in group 0. finish() has to run after the group is filled,
// because the side's totals are derived from its groups.
SideResult sideScoring(uint32_t earned, uint32_t possible) {
    SideResult s;
    s.groups[0].earned = earned;
    s.groups[0].possible = possible;
    s.finish();
    return s;
}

TEST(BattleResults, OutcomeLevels) {
    // The ratios beside the rows come out when 10 is added to the earned points of both sides:
    // (290 + 10) / (0 + 10) = 30 and (20 + 10) / (10 + 10) = 1.5. The addition also gives a ratio
    // of 1 when neither side earned anything. e0 is side 0's earned share of its possible points,
    // 290 / 1000 = 0.29 in the fourth row, so a high ratio alone does not bring a high level.
    struct Case {
        uint32_t t0, p0, t1, p1;
        int32_t level;
    } cases[] = {
        {0, 0, 0, 0, 4},        // r = 1: a draw
        {290, 300, 0, 300, 8},  // r = 30, e0 >= 0.8
        {0, 300, 290, 300, 0},  // the mirror
        {290, 1000, 0, 300, 5},  // r = 30 but e0 = 0.29: only r >= 1.25 holds
        {20, 100, 10, 100, 5},  // r = 1.5
        {10, 100, 20, 100, 3},  // r = 0.67
        {100, 100, 60, 100, 5},  // r = 1.57: below 1.75, at least 1.25
    };
    for (const Case& c : cases)
        EXPECT_EQ(battleOutcomeLevel(sideScoring(c.t0, c.p0), sideScoring(c.t1, c.p1)), c.level)
            << c.t0 << "/" << c.p0 << " vs " << c.t1 << "/" << c.p1;
}

TEST(BattleResults, ChecksAndGroups) {
    // A partly held objective earns half its points rounded down: 101 / 2 gives 50.
    EXPECT_EQ(terrainCheck(101, kCheckPartly, "Hill").earned, 50u);
    EXPECT_EQ(terrainCheck(101, kCheckAchieved, "Hill").earned, 101u);
    EXPECT_EQ(terrainCheck(-20, kCheckAchieved, "Hill").earned, 0u) << "negative points count as 0";
    // With no points at stake the row is out of play even though its condition is met, so the
    // points are looked at before the condition.
    EXPECT_EQ(parameterCheck(0, true, "Losses").state, kCheckNotInPlay);
    EXPECT_EQ(parameterCheck(0, true, "Losses").earned, 0u);
    EXPECT_EQ(parameterCheck(50, false, "Losses").state, kCheckFailed);
    EXPECT_EQ(parameterCheck(50, true, "Losses").earned, 50u);
    // Nothing possible means not in play, a case that must be settled before any share is worked
    // out.
    EXPECT_EQ(groupState(0, 0), kCheckNotInPlay);
    // The four calls stand on both sides of each boundary: 66 of 100 still fails, 67 is partly
    // achieved, 89 still is, and 90 is achieved.
    EXPECT_EQ(groupState(66, 100), kCheckFailed);
    EXPECT_EQ(groupState(67, 100), kCheckPartly);
    EXPECT_EQ(groupState(89, 100), kCheckPartly);
    EXPECT_EQ(groupState(90, 100), kCheckAchieved);
    // A surrendered side has lost everything: its own loss row (below p) fails
    // and the other side's (at least p) is achieved for any p up to 100.
    for (int32_t p : {0, 50, 100}) {
        // At p = 100 this row compares 100 < 100 and fails, while the row below compares 100 >=
        // 100 and holds, so a total loss decides both even at the highest threshold.
        EXPECT_FALSE(parameterAchieved(3, 100.0f, p)) << p;
        EXPECT_TRUE(parameterAchieved(0, 100.0f, p)) << p;
    }
    // The first argument picks the row and with it the direction of the comparison. At equality,
    // 60 against 60, row 4 holds because it asks for at least the threshold, while row 1 fails
    // because it asks for less. Row 2 also asks for less, so 10 against 60 holds.
    EXPECT_TRUE(parameterAchieved(4, 60.0f, 60));
    EXPECT_FALSE(parameterAchieved(1, 60.0f, 60));
    EXPECT_TRUE(parameterAchieved(2, 10.0f, 60));
}

TEST(BattleResults, CasualtyLayouts) {
    CasualtyTally t;
    t.killed = 7;
    t.wounded = 3;
    t.captured = 2;
    t.tanksLost = 1;
    t.armouredLost = 2;
    t.otherVehiclesLost = 3;
    t.aircraftLost = 4;
    t.unhurt = 40;
    MemoryStream s(64);
    t.write(s);
    // The three soldier counts take four bytes each, the four vehicle and aircraft counts two
    // bytes each, and the unhurt count another four.
    EXPECT_EQ(s.size(), 12u + 8u + 4u);
    s.rewind();
    CasualtyTally back;
    ASSERT_TRUE(back.read(s, 155));
    EXPECT_EQ(back.aircraftLost, 4u);
    EXPECT_EQ(back.unhurt, 40u);
    // Before version 136 there is no aircraft count.
    MemoryStream old(64);
    BattleResultRecord plain;
    plain.killed = 5;
    plain.write(old);
    old.rewind();
    MemoryStream legacy(64);
    // The first 18 bytes are the three soldier counts (12) and three vehicle counts (6), which
    // leaves out the aircraft count that follows them. The unhurt count is then appended directly
    // after, as the older layout has it.
    legacy.copyFrom(old, 18);
    writeU32(legacy, 9);
    legacy.rewind();
    CasualtyTally fromOld;
    ASSERT_TRUE(fromOld.read(legacy, 120));
    EXPECT_EQ(fromOld.killed, 5u);
    // The field absent from the old layout reads as 0, and the 9 after it still lands in unhurt,
    // so the reader did not take two bytes too many.
    EXPECT_EQ(fromOld.aircraftLost, 0u);
    EXPECT_EQ(fromOld.unhurt, 9u);
}

BattleResultMessage sampleMessage() {
    BattleResultMessage m;
    m.level = 6;
    m.endStates[0] = 1;
    m.endStates[1] = 2;
    m.sides[0] = sideScoring(120, 150);
    // Set after sideScoring has finished the side, so the 50 points of this entry are not added to
    // the totals. They stay at 120 of 150.
    m.sides[0].terrain[3] = terrainCheck(101, kCheckPartly, "Church");
    m.sides[0].casualties.killed = 12;
    m.sides[1] = sideScoring(30, 150);
    m.sides[1].parameters[6] = parameterCheck(50, true, "Bonus");
    return m;
}

TEST(BattleResults, TheMessageReadsBackAsWritten) {
    MemoryStream payload(1024);
    writeBattleResultMessage(sampleMessage(), payload);
    // The payload is the fuzz target's seed.
    if (std::FILE* seed = std::fopen(BROV_BINARY_DIR "/test-output/battle_result_message.seed", "wb")) {
        std::fwrite(payload.data(), 1, payload.size(), seed);
        std::fclose(seed);
    }
    payload.rewind();
    BattleResultMessage back;
    ASSERT_TRUE(readBattleResultMessage(payload, back, 155));
    EXPECT_EQ(back.level, 6);
    EXPECT_EQ(back.endStates[1], 2);
    EXPECT_EQ(back.sides[0].totalEarned, 120u);
    EXPECT_EQ(back.sides[0].totalPossible, 150u) << "recomputed from the groups";
    EXPECT_EQ(back.sides[0].terrain[3].name, "Church");
    EXPECT_EQ(back.sides[0].terrain[3].earned, 50u);
    EXPECT_EQ(back.sides[0].casualties.killed, 12u);
    EXPECT_EQ(back.sides[1].parameters[6].earned, 50u);
}

TEST(BattleResults, AMessageWithValuesOutOfRangeIsRefused) {
    struct Case {
        const char* what;
        void (*spoil)(BattleResultMessage&);
    } cases[] = {
        {"level 9", [](BattleResultMessage& m) { m.level = 9; }},
        {"level -1", [](BattleResultMessage& m) { m.level = -1; }},
        {"end state 3", [](BattleResultMessage& m) { m.endStates[0] = 3; }},
        {"end state -1", [](BattleResultMessage& m) { m.endStates[1] = -1; }},
        {"entry state 3", [](BattleResultMessage& m) { m.sides[1].units[2].state = 3; }},
        {"group state 7", [](BattleResultMessage& m) { m.sides[0].groups[1].state = 7; }},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh sample, so the spoiled field is the only thing wrong with
        // the message.
        BattleResultMessage m = sampleMessage();
        c.spoil(m);
        MemoryStream payload(1024);
        writeBattleResultMessage(m, payload);
        payload.rewind();
        BattleResultMessage back;
        EXPECT_FALSE(readBattleResultMessage(payload, back, 155)) << c.what;
        // 4 is the level of a newly made message and the sample carries 6, so a 4 here shows that
        // the reader left its target alone.
        EXPECT_EQ(back.level, 4) << "nothing taken from a refused message";
    }
    // Every cut of a message is refused.
    MemoryStream whole(1024);
    writeBattleResultMessage(sampleMessage(), whole);
    // Lengths 0, 7, 14 and so on are tried, all short of the full size, so the cuts fall at
    // varying places within the fields.
    for (uint32_t n = 0; n < whole.size(); n += 7) {
        // One byte more than the cut is asked for, so the empty cut does not request a stream of
        // size 0.
        MemoryStream cut(n + 1);
        cut.write(whole.data(), n);
        cut.rewind();
        BattleResultMessage back;
        EXPECT_FALSE(readBattleResultMessage(cut, back, 155)) << n;
    }
}

}  // namespace
