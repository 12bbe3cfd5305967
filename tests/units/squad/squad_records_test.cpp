// The squad's saved-game and synchronisation records.
#include <gtest/gtest.h>

#include "squad_test_support.h"

using namespace squadtest;

namespace {

// The tests write squads into a MemoryStream and, for the most part, rewind it and read them back.
// Two record forms are covered: the full one of write and the reading constructor, which holds
// teams as identifiers until resolveIds turns them into pointers, and the one of writeRecord and
// readRecord, which updates a squad that already exists. Damaged, foreign or shortened input must
// be reported through a return value or squadRecordComplete.
class SquadRecordsTest : public SquadFixture {};

constexpr uint32_t kSquadTestVersion = 155;

TEST_F(SquadRecordsTest, TheSavedRecordRoundTripsBitExact) {
    Squad q(kThreeTeamRow, 3, specOfSide(1), 1.0f);
    // Neither the order nor the number of teams matches the squad's own list, so a queue merely
    // rebuilt from teams would fail the comparison.
    q.leapfrogQueue = {q.teams[2], q.teams[0]};
    q.setState(kSquadBounding);
    MemoryStream first(256);
    q.write(first);
    const std::vector<uint8_t> bytes = bytesOf(first);

    first.rewind();
    Squad loaded(first, kSquadTestVersion);
    ASSERT_TRUE(loaded.squadRecordComplete);
    loaded.resolveIds();
    EXPECT_EQ(loaded.squadType, kThreeTeamRow);
    EXPECT_EQ(loaded.teams, q.teams);
    EXPECT_EQ(loaded.leapfrogQueue, q.leapfrogQueue);
    MemoryStream second(256);
    loaded.write(second);
    // Equal bytes also cover what the checks above do not name, such as the state.
    EXPECT_EQ(bytesOf(second), bytes);
}

TEST_F(SquadRecordsTest, TheSyncRecordRoundTripsAndNamesItsTeams) {
    Squad& q = squadOf({2, 3});
    MemoryStream out(128);
    q.writeRecord(out);
    const std::vector<uint8_t> bytes = bytesOf(out);
    const std::vector<Team*> listed = q.teams;
    // Emptying the list proves that the teams found afterwards came from the record. readRecord is
    // given no squad and has to find this one by the identifier in the record.
    q.teams.clear();
    out.rewind();
    ASSERT_TRUE(Squad::readRecord(out, kSquadTestVersion));
    EXPECT_EQ(q.teams, listed);
    MemoryStream again(128);
    q.writeRecord(again);
    EXPECT_EQ(bytesOf(again), bytes);
}

TEST_F(SquadRecordsTest, ARecordOfAnUnknownUnitOrOfATeamIsRefusedUntouched) {
    Squad& q = squadOf({2, 3});
    MemoryStream out(128);
    q.writeRecord(out);
    std::vector<uint8_t> bytes = bytesOf(out);
    // The identifier of a team instead of the squad.
    const uint16_t teamId = idToWire(q.teams[0]->id);
    std::vector<uint8_t> ofTeam = bytes;
    // The identifier fills the first two bytes, low byte first: 0x0123 would be stored as 0x23,
    // 0x01.
    ofTeam[0] = uint8_t(teamId);
    ofTeam[1] = uint8_t(teamId >> 8);
    std::vector<uint8_t> unknown = bytes;
    unknown[0] = 0x77;
    unknown[1] = 0x01;
    for (const std::vector<uint8_t>& record : {ofTeam, unknown}) {
        MemoryStream in(uint32_t(record.size()));
        in.write(record.data(), uint32_t(record.size()));
        in.rewind();
        EXPECT_FALSE(Squad::readRecord(in, kSquadTestVersion));
    }
    EXPECT_EQ(q.teams.size(), 2u);
    EXPECT_EQ(q.teams[0]->soldiers.size(), 2u);
}

TEST_F(SquadRecordsTest, ResolvingKeepsNullEntriesAndDropsWhatIsNoTeam) {
    Squad& q = squadOf({1, 1});
    Squad& other = squadOf({1, 1});
    Squad loaded;
    // Zero is an empty slot and stays as null, while a squad's identifier, an unregistered number
    // and kNoId vanish, so six entries become three.
    loaded.storedTeamIds = {q.teams[0]->id, 0, other.id, 9999, kNoId, q.teams[1]->id};
    loaded.resolveIds();
    EXPECT_EQ(loaded.teams, (std::vector<Team*>{q.teams[0], nullptr, q.teams[1]}));
}

TEST_F(SquadRecordsTest, ACutShortRecordLoadsIncomplete) {
    Squad q(kTwoTeamRow, 3, specOfSide(1), 1.0f);
    MemoryStream full(256);
    q.write(full);
    const std::vector<uint8_t> bytes = bytesOf(full);
    for (size_t cut : {bytes.size() - 1, bytes.size() - 3}) {
        MemoryStream in{uint32_t(cut)};
        in.write(bytes.data(), uint32_t(cut));
        in.rewind();
        Squad loaded(in, kSquadTestVersion);
        EXPECT_FALSE(loaded.squadRecordComplete) << cut;
    }
}

TEST_F(SquadRecordsTest, TeamListRecordsAreCountedBytes) {
    Squad& q = squadOf({1, 1, 1});
    MemoryStream out(16);
    Squad::writeTeamIdList({q.teams[0], nullptr, q.teams[2]}, out);
    const std::vector<uint8_t> b = bytesOf(out);
    // One count byte and two bytes for each entry give 1 + 3 * 2 = 7; the null entry still takes
    // its two.
    ASSERT_EQ(b.size(), 7u);
    EXPECT_EQ(b[0], 3);
    EXPECT_EQ(b[3] | (b[4] << 8), 0);
    EXPECT_EQ(uint16_t(b[1] | (b[2] << 8)), idToWire(q.teams[0]->id));
}

}  // namespace
