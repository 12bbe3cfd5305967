// A squad's team list and a team's members, contacts and contact positions
// through the journal's queue form: they round-trip, apply twice to the same
// lists, resolve only registered objects, read the older layouts by version
// and refuse counts longer than their bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "journal/journal_test_support.h"
#include "journal/records/unit/team_records.h"
#include "journal/records/unit/unit_records.h"
#include "soldiers/soldier.h"
#include "support/test_soldier.h"
#include "units/id_registry.h"
#include "units/unit.h"

namespace {

// Each link replaces its list instead of adding to it, so the lists show the latest call, while
// calls tells whether a link was reached at all.
struct TeamListsSeen {
    static inline std::vector<Team*> squadTeams;
    static inline std::vector<Soldier*> soldiers;
    static inline ContactIdLists contacts;
    static inline ContactPositionLists positions;
    static inline int calls = 0;
};

// Units are built anew for each test after the base SetUp and bring their own ids, while the
// soldiers are registered by hand. The four links stand in for the real setters, so a test sees
// what a record hands over without depending on how a team stores it.
class TeamRecords : public journaltest::EnvironmentFixture {
protected:
    std::unique_ptr<Squad> squad;
    std::unique_ptr<Team> team, otherTeam;
    std::unique_ptr<Soldier> riflemanSoldier = makeTestSoldier(), gunnerSoldier = makeTestSoldier();
    Soldier& rifleman = *riflemanSoldier;
    Soldier& gunner = *gunnerSoldier;
    static constexpr uint64_t kRiflemanId = 31, kGunnerId = 32;

    void SetUp() override {
        EnvironmentFixture::SetUp();
        // Tests that write the current layout rely on this version, and OlderFilesReadTheirLayouts
        // replaces it for each of its cases.
        env.setLoadedDataVersion(kNewestDataVersion);
        squad = std::make_unique<Squad>();
        team = std::make_unique<Team>();
        otherTeam = std::make_unique<Team>();
        soldierRegistry.add(kRiflemanId, &rifleman);
        soldierRegistry.add(kGunnerId, &gunner);
        TeamListsSeen::squadTeams.clear();
        TeamListsSeen::soldiers.clear();
        TeamListsSeen::contacts = {};
        TeamListsSeen::positions = {};
        TeamListsSeen::calls = 0;
        // Receives resolved objects, not ids, so what is stored here shows which ids the record
        // could find.
        teamRecordLinks.setSquadTeams = [](Squad&, const std::vector<Team*>& t) {
            TeamListsSeen::squadTeams = t;
            ++TeamListsSeen::calls;
        };
        teamRecordLinks.setTeamSoldiers = [](Team&, const std::vector<Soldier*>& s) {
            TeamListsSeen::soldiers = s;
            ++TeamListsSeen::calls;
        };
        // Contacts arrive as plain ids and are not resolved to objects on the way.
        teamRecordLinks.setTeamContacts = [](Team&, const ContactIdLists& c) {
            TeamListsSeen::contacts = c;
            ++TeamListsSeen::calls;
        };
        teamRecordLinks.setTeamContactPositions = [](Team&, const ContactPositionLists& p) {
            TeamListsSeen::positions = p;
            ++TeamListsSeen::calls;
        };
    }
    void TearDown() override {
        teamRecordLinks = TeamRecordLinks();
        // The registry keeps bare pointers to the soldiers, so the ids are taken out while the
        // soldiers still exist.
        soldierRegistry.remove(kRiflemanId);
        soldierRegistry.remove(kGunnerId);
        // The units go before the base TearDown, in the reverse order of their building up.
        otherTeam.reset();
        team.reset();
        squad.reset();
        EnvironmentFixture::TearDown();
    }
    // Records carry unit ids as 16-bit words, so an id is narrowed the same way before it is put
    // into one.
    static uint16_t wire(const Unit& u) { return uint16_t(u.id); }
    template <class T>
    static T* teamRecord(uint16_t id) {
        return journaltest::newRecordAt<T>(7000, id);
    }
    // One record's bytes after a queue count of 1: type, time 0, then fields.
    static void queueOfOne(MemoryStream& s, uint8_t type, const std::function<void(Stream&)>& fields) {
        writeU32(s, 1);
        writeValues(s, type, uint8_t(0), uint16_t(0));
        // The callback starts with the subject id, since only the count, type and time have been
        // written so far.
        fields(s);
        s.rewind();
    }
};

TEST_F(TeamRecords, EveryTypeRoundTripsAndAppliesTwiceToTheSameLists) {
    auto* teams = teamRecord<SquadTeamsRecord>(wire(*squad));
    // An unknown team is left out of the list, so these three ids arrive at the link as two teams.
    teams->teamIds = {wire(*team), 0x4FF, wire(*otherTeam)};  // the middle one is not registered
    auto* members = teamRecord<TeamSoldiersRecord>(wire(*team));
    // Members behave differently from teams: 0 and the unknown 999 keep their places as null
    // pointers, so four ids give four entries.
    members->soldierIds = {uint16_t(kGunnerId), 0, 999, uint16_t(kRiflemanId)};
    auto* contacts = teamRecord<TeamContactsRecord>(wire(*team));
    // Three lists of different lengths, so that a count applied to the wrong list would show.
    contacts->contacts.ids = {{{5, 6}, {7}, {8, 9, 10}}};
    auto* positions = teamRecord<TeamContactPositionsRecord>(wire(*team));
    positions->positions.entries[0] = {{5, {{1200.0f, 3400.0f, 2.0f}, 60000}}};
    // List 1 is left empty on purpose, which checks that an empty list in the middle keeps its
    // place and does not shift list 2.
    positions->positions.entries[2] = {{8, {{10.0f, 7990.0f, 0.0f}, 4}}, {9, {{0.0f, 0.0f, 0.0f}, 58000}}};
    RecordQueue back = journaltest::roundTripQueue({teams, members, contacts, positions});

    for (const RecordPtr& r : back) r->apply(r->time, r->time);
    // Copies of the first pass, needed because the second pass overwrites the statics.
    const std::vector<Team*> teamsOnce = TeamListsSeen::squadTeams;
    const std::vector<Soldier*> soldiersOnce = TeamListsSeen::soldiers;
    const ContactIdLists contactsOnce = TeamListsSeen::contacts;
    const ContactPositionLists positionsOnce = TeamListsSeen::positions;
    for (const RecordPtr& r : back) r->apply(r->time, r->time);
    // Four records applied in two passes make 8 calls, so no record was dropped on either pass.
    EXPECT_EQ(TeamListsSeen::calls, 8);
    EXPECT_EQ(TeamListsSeen::squadTeams, teamsOnce);
    EXPECT_EQ(TeamListsSeen::soldiers, soldiersOnce);
    EXPECT_EQ(TeamListsSeen::contacts, contactsOnce);
    EXPECT_EQ(TeamListsSeen::positions, positionsOnce);

    EXPECT_EQ(TeamListsSeen::squadTeams, (std::vector<Team*>{team.get(), otherTeam.get()}));
    EXPECT_EQ(TeamListsSeen::soldiers, (std::vector<Soldier*>{&gunner, nullptr, nullptr, &rifleman}));
    // Applying looks the ids up without changing the record, so even the unknown 999 is still
    // there to be written again.
    EXPECT_EQ(static_cast<TeamSoldiersRecord&>(*back[1]).soldierIds, (std::vector<uint16_t>{32, 0, 999, 31}));
    EXPECT_EQ(TeamListsSeen::contacts.ids[2], (std::vector<uint16_t>{8, 9, 10}));
    const auto& seen = TeamListsSeen::positions.entries;
    ASSERT_EQ(seen[0].size(), 1u);
    ASSERT_EQ(seen[2].size(), 2u);
    EXPECT_TRUE(seen[1].empty());
    // Positions are packed and come back only near their value, hence the tolerance, while the
    // times below must match exactly.
    EXPECT_NEAR(seen[0][0].seen.position.x, 1200.0f, 0.2f);
    EXPECT_NEAR(seen[0][0].seen.position.y, 3400.0f, 0.2f);
    EXPECT_NEAR(seen[0][0].seen.position.z, 2.0f, 0.2f);
    EXPECT_EQ(seen[0][0].seen.time, 60000u);
    EXPECT_NEAR(seen[2][0].seen.position.y, 7990.0f, 0.2f);
    EXPECT_EQ(seen[2][0].seen.time, 4u);
    EXPECT_EQ(seen[2][1].seen.time, 58000u);
}

TEST_F(TeamRecords, RecordsOfMissingOrWrongUnitsChangeNothing) {
    auto* teamsOfTeam = teamRecord<SquadTeamsRecord>(wire(*team));  // a team has no teams
    teamsOfTeam->teamIds = {wire(*otherTeam)};
    // The id belongs to a registered unit, but to a squad. Finding the id is not enough; the unit
    // must also be of the kind the record is for.
    auto* membersOfSquad = teamRecord<TeamSoldiersRecord>(wire(*squad));
    membersOfSquad->soldierIds = {uint16_t(kGunnerId)};
    auto* contactsOfNobody = teamRecord<TeamContactsRecord>(0);
    contactsOfNobody->contacts.ids[1] = {4};
    // An id that no unit in this test has, unlike the 0 above, which names no unit at all.
    auto* positionsOfGone = teamRecord<TeamContactPositionsRecord>(uint16_t(wire(*otherTeam) + 40));
    RecordQueue back = journaltest::roundTripQueue({teamsOfTeam, membersOfSquad, contactsOfNobody, positionsOfGone});
    for (const RecordPtr& r : back) r->apply(0, 0);
    EXPECT_EQ(TeamListsSeen::calls, 0);
}

TEST_F(TeamRecords, OlderFilesReadTheirLayouts) {
    struct Case {
        const char* what;
        uint32_t version;
        // Writes the position and time in the form of the case's version, and is used only for the
        // record that carries positions.
        std::function<void(Stream&)> positionEntry;  // one soldier entry after its id
        bool weaponList;
        float x, y;
        uint32_t time;
    };
    // The three versions cover raw floats without a weapon list, raw floats with it, and packed
    // fields with it. The first time, 123457, is not a multiple of 4 and so shows that raw times
    // are kept whole.
    const Case cases[] = {
        {"raw floats before packing", 37,
         [](Stream& s) { writeValues(s, 5000.0f, 6000.0f, 1.0f, uint32_t(123457)); }, false, 5000.0f, 6000.0f,
         123457},
        {"raw floats with the weapon list", 91,
         [](Stream& s) { writeValues(s, 5000.0f, 6000.0f, 1.0f, uint32_t(0)); }, true, 5000.0f, 6000.0f, 1},
        {"12-bit coordinates over 4 km", 130,
         [](Stream& s) {
             // 12 bits over -1 to 4000 give steps of 4001 / 4095, about 0.98, so rounding stays
             // well inside the tolerance of 1 used below.
             s.writeQuantized(12, 1000.0f, -1.0f, 4000.0f);
             s.writeQuantized(12, 3000.0f, -1.0f, 4000.0f);
             s.writeQuantized(8, 1.0f, -1.0f, 30.0f);
             // Packed time counts in units of 4, so 2500 is expected back as 10000.
             s.writeBits(2500, 24);
             // 12 + 12 + 8 + 24 bits make 56, exactly 7 bytes.
             s.flushBits(7);
         },
         true, 1000.0f, 3000.0f, 10000},
    };
    for (const Case& c : cases) {
        env.setLoadedDataVersion(c.version);
        const uint16_t teamId = wire(*team);
        // Both record types share this frame of vehicles, soldiers and perhaps weapons, each with
        // a 16-bit count in front. They differ only in whether a position follows the contact's
        // id.
        auto listsWithOneSoldier = [&](Stream& s, bool withPosition) {
            writeU16(s, teamId);
            writeU16(s, 0);  // vehicles
            writeU16(s, 1);  // soldiers
            writeU16(s, 44);
            if (withPosition) c.positionEntry(s);
            // Version 37 has no third count at all. A reader that expected one there would run out
            // of bytes, and one that ignored it in the later versions would leave 2 bytes over.
            if (c.weaponList) writeU16(s, 0);
        };
        MemoryStream ids(256);
        queueOfOne(ids, TeamContactsRecord::kType, [&](Stream& s) { listsWithOneSoldier(s, false); });
        RecordQueue back;
        ASSERT_TRUE(EventJournal::readQueue(ids, back)) << c.what;
        EXPECT_EQ(ids.remaining(), 0u) << c.what;
        // Soldiers are the second list in the stream and therefore index 1.
        EXPECT_EQ(static_cast<TeamContactsRecord&>(*back.front()).contacts.ids[1], std::vector<uint16_t>{44})
            << c.what;
        MemoryStream positions(256);
        queueOfOne(positions, TeamContactPositionsRecord::kType, [&](Stream& s) { listsWithOneSoldier(s, true); });
        // Emptied so that front() below is the record of the second stream.
        back.clear();
        ASSERT_TRUE(EventJournal::readQueue(positions, back)) << c.what;
        EXPECT_EQ(positions.remaining(), 0u) << c.what;
        const auto& entries = static_cast<TeamContactPositionsRecord&>(*back.front()).positions.entries[1];
        ASSERT_EQ(entries.size(), 1u) << c.what;
        EXPECT_EQ(entries[0].id, 44) << c.what;
        EXPECT_NEAR(entries[0].seen.position.x, c.x, 1.0f) << c.what;
        EXPECT_NEAR(entries[0].seen.position.y, c.y, 1.0f) << c.what;
        // In the case of version 91 a stored time of 0 is expected back as 1, so a sighting read
        // from such a file does not carry time 0.
        EXPECT_EQ(entries[0].seen.time, c.time) << c.what;
    }
}

TEST_F(TeamRecords, CountsLongerThanTheirBytesDoNotRead) {
    struct Case {
        const char* what;
        uint8_t type;
        std::function<void(Stream&)> fields;
    };
    // Every case has a sound head and subject id and fails in its counts. The squad claims 3 teams
    // with bytes for one, the team claims 200 soldiers with none, and the last case stops after
    // two of the three counts that the newest version needs.
    const Case cases[] = {
        {"a squad's teams", SquadTeamsRecord::kType, [](Stream& s) { writeValues(s, uint16_t(1), uint8_t(3), uint16_t(2)); }},
        {"a team's soldiers", TeamSoldiersRecord::kType, [](Stream& s) { writeValues(s, uint16_t(2), uint8_t(200)); }},
        {"contacts", TeamContactsRecord::kType,
         [](Stream& s) { writeValues(s, uint16_t(2), uint16_t(0), uint16_t(60000), uint16_t(1)); }},
        {"contact positions", TeamContactPositionsRecord::kType,
         [](Stream& s) { writeValues(s, uint16_t(2), uint16_t(2), uint16_t(9), uint32_t(0), uint32_t(0)); }},
        {"the weapon list missing", TeamContactsRecord::kType,
         [](Stream& s) { writeValues(s, uint16_t(2), uint16_t(0), uint16_t(0)); }},
    };
    for (const Case& c : cases) {
        MemoryStream s(256);
        queueOfOne(s, c.type, c.fields);
        RecordQueue back;
        EXPECT_FALSE(EventJournal::readQueue(s, back)) << c.what;
        // A record that fails halfway must not be left in the queue, where it could be applied
        // with partial lists.
        EXPECT_TRUE(back.empty()) << c.what;
    }
}

TEST_F(TeamRecords, TheTeamsChangeReportsBecomeTheirRecords) {
    MemoryStream members(8);
    // A change report holds only the fields. The team's id is passed beside it, so it is not part
    // of these bytes.
    writeValues(members, uint8_t(2), uint16_t(kRiflemanId), uint16_t(kGunnerId));
    // The stream is handed over without a rewind, so the function itself has to start from the
    // first byte. The returned record belongs to the caller.
    std::unique_ptr<EventRecord> r(unitRecordFromPayload(TeamSoldiersRecord::kType, wire(*team), members));
    ASSERT_NE(r, nullptr);
    r->apply(0, 0);
    EXPECT_EQ(TeamListsSeen::soldiers, (std::vector<Soldier*>{&rifleman, &gunner}));

    ContactPositionLists lists;
    lists.entries[1] = {{44, {{300.0f, 400.0f, 0.0f}, 8000}}};
    MemoryStream sightings(32);
    // The lists write themselves in the form that the record reads, which lets a report and a
    // journal file share one layout.
    lists.write(sightings);
    // reset frees the members record before the pointer takes the new one.
    r.reset(unitRecordFromPayload(TeamContactPositionsRecord::kType, wire(*team), sightings));
    ASSERT_NE(r, nullptr);
    r->apply(0, 0);
    ASSERT_EQ(TeamListsSeen::positions.entries[1].size(), 1u);
    EXPECT_EQ(TeamListsSeen::positions.entries[1][0].seen.time, 8000u);
}

}  // namespace
