/*
 * Sends a ForcesBlock through a memory stream and checks what the reader brings back, what it
 * fills in for itself and what it refuses. The stream tests write a block, rewind and read into an
 * empty one, whose first roster must still be empty after a failed read. The last test skips the
 * stream and hands a block to a dry run, which keeps the entities it was asked to create.
 */
#include "scenario/forces/forces_block.h"

#include <gtest/gtest.h>

#include "core/io/stream.h"
#include "scenario/forces/organisation_tables.h"
#include "scenario/forces/roster_dry_run.h"

namespace {

class ForcesBlockFile : public ::testing::Test {
protected:
    void SetUp() override { RosterRecordRegistry::instance().reset(); }
    void TearDown() override { RosterRecordRegistry::instance().reset(); }
};

ForcesBlock sampleBlock() {
    ForcesBlock b;
    b.placementCounter = 17;
    for (uint32_t side = 0; side < 2; ++side) {
        auto team = std::make_unique<RosterRecord>();
        team->kind = kElementTeam;
        team->typeRow = 1;
        // The sides differ in nation and in x, so a swap of the two would show.
        team->nation = side == 0 ? 0 : 9;
        team->placement.x = 100.0f + float(side);
        b.rosters[side].push_back(std::move(team));
    }
    // No arrival time is set here, so the reader has to draw one; the next reinforcement carries
    // 4242, which must come back untouched.
    b.reinforcements.emplace_back(1, 2, 3, 1, "Relief column");
    b.reinforcements.emplace_back(0, 1, 13, 0, "Armour");
    b.reinforcements.back().arrivalSeconds = 4242;
    return b;
}

TEST_F(ForcesBlockFile, TheBlockRoundTripsAndDrawsMissingArrivalTimes) {
    MemoryStream s(512);
    sampleBlock().write(s);
    s.rewind();
    ForcesBlock back;
    ASSERT_TRUE(back.read(s, kRosterDataVersion, 0.5f).ok());
    EXPECT_EQ(back.placementCounter, 17u);
    ASSERT_EQ(back.rosters[1].size(), 1u);
    EXPECT_EQ(back.rosters[1][0]->nation, 9u);
    ASSERT_EQ(back.reinforcements.size(), 2u);
    EXPECT_EQ(back.reinforcements[0].label, "Relief column");
    EXPECT_EQ(back.reinforcements[0].arrivalSeconds, 1200u + 150u);  // choice 3: 20 minutes, half a 5-minute span
    EXPECT_EQ(back.reinforcements[1].arrivalSeconds, 4242u);
    EXPECT_EQ(s.remaining(), 0u);
}

TEST_F(ForcesBlockFile, ArrivalChoicesFromTwelveOnCountQuarterHours) {
    ForcesBlock b;
    b.reinforcements.emplace_back(0, 1, 13, 0, "");
    MemoryStream s(64);
    b.write(s);
    s.rewind();
    ForcesBlock back;
    ASSERT_TRUE(back.read(s, kRosterDataVersion, 0.0f).ok());
    // That is 11700 - 6300 = 5400 seconds, and a draw of 0.0 adds nothing to it.
    EXPECT_EQ(back.reinforcements[0].arrivalSeconds, 900u * 13 - 6300u);
}

TEST_F(ForcesBlockFile, DamagedBlocksAreRefusedWhole) {
    MemoryStream good(512);
    sampleBlock().write(good);
    // The cut starts at 0, an empty stream, and stays below the full size, so no pass holds a
    // complete block.
    for (uint32_t cut = 0; cut < good.size(); cut += 3) {
        MemoryStream s(512);
        s.write(good.data(), cut);
        s.rewind();
        ForcesBlock back;
        EXPECT_FALSE(back.read(s, kRosterDataVersion).ok()) << cut;
        EXPECT_TRUE(back.rosters[0].empty());
    }
    ForcesBlock badGroup = sampleBlock();
    // The rosters are sound here, so finding roster 0 empty shows that one bad reinforcement drops
    // them too.
    badGroup.reinforcements[0].group = 8;
    MemoryStream s(512);
    badGroup.write(s);
    s.rewind();
    ForcesBlock back;
    EXPECT_EQ(back.read(s, kRosterDataVersion).error, RosterReadError::BadValue);
    EXPECT_TRUE(back.rosters[0].empty());
}

TEST_F(ForcesBlockFile, BothSidesComeToTheBattle) {
    ForcesBlock b = sampleBlock();
    RosterDryRun dryRun;
    createScenarioForces(dryRun, b);
    ASSERT_EQ(dryRun.entities.size(), 2u);
    EXPECT_EQ(dryRun.entities[0].side, 0u);
    EXPECT_EQ(dryRun.entities[1].side, 1u);
    EXPECT_FLOAT_EQ(dryRun.entities[1].position.x, 101.0f);
}

}  // namespace
