// The units' journal records in a battle: every report a squad or team makes
// reaches the journal as its record, stamped with the game time and naming the
// unit, and the record read back on a battle holding the same units (a replay,
// a loaded turn, the joining copy of a network game) sets what it carries.
#include "../battle_test_support.h"
#include "../net/host_batch.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "battle/forces/battle_force_maker.h"
#include "battle/phase_table.h"
#include "journal/event_journal.h"
#include "journal/records/unit/team_records.h"
#include "journal/records/unit/unit_records.h"
#include "units/id_registry.h"
#include "units/squad/squad.h"
#include "units/squad/squad_states.h"
#include "units/team/team_states.h"
#include "units/tables/squad_types.h"
#include "units/team/team.h"

using namespace battletest;

namespace {

constexpr uint32_t kPostedAt = 12340;

// What a battle of the tests holds: a squad of two rifle teams of side 0 and a
// rifle team of side 1, made in the same order on every battle, so that each
// has the same identifier on each.
struct Forces {
    Squad* squad = nullptr;
    Team* first = nullptr;
    Team* second = nullptr;
    Team* enemy = nullptr;
    Team* spare = nullptr;  // of side 0, in no squad
};

class BattleUnitRecordsTest : public WithRiflemanTables<BattleFixture> {
protected:
    void SetUp() override {
        WithRiflemanTables::SetUp();
        installSquadTypeTable(riflemanSquadTypes());
        env.mode = env.stored = 1;
    }
    void TearDown() override {
        WithRiflemanTables::TearDown();
        installSquadTypeTable({});
    }
    Forces makeForces(Battle& b) {
        Forces f;
        Unit* squad = b.forceMaker->makeSquad(1.0f, kRiflemanSquadRow, 2, rifleTeamSpec(0));
        f.squad = squad ? squad->asSquad() : nullptr;
        if (f.squad && f.squad->teams.size() == 2) {
            f.first = f.squad->teams[0];
            f.second = f.squad->teams[1];
        }
        f.enemy = b.forceMaker->makeTeam(1.0f, kRiflemanTeamRow, 5, rifleTeamSpec(1));
        f.spare = b.forceMaker->makeTeam(1.0f, kRiflemanTeamRow, 9, rifleTeamSpec(0));
        return f;
    }
    static std::vector<uint16_t> soldierIds(const Team& t) {
        std::vector<uint16_t> ids;
        for (const Soldier* s : t.soldiers) ids.push_back(idToWire(s->id));
        return ids;
    }
};

struct RecordCase {
    const char* name;
    uint8_t type;
    // The subject of the record among the forces.
    std::function<const Unit*(const Forces&)> subject;
    // Changes the units on the battle that posts, and has them report it.
    std::function<void(Forces&)> report;
    // What the record must have set on the battle that reads it (the posting
    // battle is gone by then).
    std::function<void(const Forces& read)> check;
};

TEST_F(BattleUnitRecordsTest, EveryReportReachesTheJournalAndSetsItsFieldOnTheBattleThatReadsIt) {
    const Vec3 seenAt(420.0f, 380.0f, 0.0f);
    const RecordCase cases[] = {
        {"active", UnitActiveRecord::kType, [](const Forces& f) { return f.squad; },
         [](Forces& f) { f.squad->setActive(false); },
         [](const Forces& r) { EXPECT_EQ(r.squad->active, 0); }},
        {"condition", UnitTypeRecord::kType, [](const Forces& f) { return f.first; },
         [](Forces& f) {
             f.first->ownConditionLevel = 3;
             f.first->postChangeReports(kPostedAt);
         },
         [](const Forces& r) { EXPECT_EQ(r.first->ownConditionLevel, 3u); }},
        {"command", UnitCommandRecord::kType, [](const Forces& f) { return f.first; },
         [](Forces& f) {
             f.first->command = UnitCommand::face(1.25f);
             f.first->postChangeReports(kPostedAt);
         },
         [](const Forces& r) {
             EXPECT_EQ(r.first->command.kind, UnitCommand::face(1.25f).kind);
             EXPECT_FLOAT_EQ(r.first->command.angle, 1.25f);
         }},
        {"situation", UnitStatusRecord::kType, [](const Forces& f) { return f.second; },
         [](Forces& f) {
             f.second->situation = UnitSituation::unpacked(0xB5);
             f.second->postChangeReports(kPostedAt);
         },
         [](const Forces& r) { EXPECT_EQ(r.second->situation.packed(), 0xB5); }},
        {"start delay", UnitStartDelayRecord::kType, [](const Forces& f) { return f.second; },
         [](Forces& f) {
             f.second->ownStartDelay = 45000;
             f.second->postChangeReports(kPostedAt);
         },
         [](const Forces& r) { EXPECT_EQ(r.second->ownStartDelay, 45000); }},
        {"squad's teams", SquadTeamsRecord::kType, [](const Forces& f) { return f.squad; },
         [](Forces& f) { f.squad->addTeam(f.spare); },
         [](const Forces& r) {
             ASSERT_EQ(r.squad->teams.size(), 3u);
             EXPECT_EQ(r.squad->teams[0], r.first);
             EXPECT_EQ(r.squad->teams[1], r.second);
             EXPECT_EQ(r.squad->teams[2], r.spare);
         }},
        {"squad's state", SquadStateRecord::kType, [](const Forces& f) { return f.squad; },
         [](Forces& f) {
             f.squad->teams.pop_back();
             f.squad->postStateRecord();
         },
         [](const Forces& r) {
             ASSERT_EQ(r.squad->teams.size(), 1u);
             EXPECT_EQ(r.squad->teams[0], r.first);
         }},
        {"team's parent", TeamParentRecord::kType, [](const Forces& f) { return f.second; },
         [](Forces& f) {
             f.second->parentSquad = nullptr;
             f.second->postSquadRecord();
         },
         [](const Forces& r) { EXPECT_EQ(r.second->parentSquad, nullptr); }},
        {"team's members", TeamSoldiersRecord::kType, [](const Forces& f) { return f.first; },
         [](Forces& f) {
             f.first->soldiers.push_back(f.second->soldiers.back());
             f.second->soldiers.pop_back();
             f.first->postMemberRecord();
         },
         [](const Forces& r) {
             ASSERT_EQ(r.first->soldiers.size(), kRiflemanTeamSize + 1);
             EXPECT_EQ(r.first->soldiers.back(), r.second->soldiers.back());
         }},
        {"team's contacts", TeamContactsRecord::kType, [](const Forces& f) { return f.first; },
         [](Forces& f) {
             f.first->contacts.insert(f.enemy->soldiers[1]);
             f.first->postContactsRecord();
         },
         [](const Forces& r) {
             ASSERT_EQ(r.first->contacts.size(), 1u);
             EXPECT_EQ(*r.first->contacts.begin(), static_cast<Combatant*>(r.enemy->soldiers[1]));
         }},
        {"team's sightings", TeamContactPositionsRecord::kType, [](const Forces& f) { return f.first; },
         [seenAt](Forces& f) {
             f.first->sightings[f.enemy->soldiers[2]] = Sighting{seenAt, 8000};
             f.first->postSightingsRecord();
         },
         [seenAt](const Forces& r) {
             ASSERT_EQ(r.first->sightings.size(), 1u);
             const auto& [who, seen] = *r.first->sightings.begin();
             EXPECT_EQ(who, static_cast<Combatant*>(r.enemy->soldiers[2]));
             EXPECT_EQ(seen.time, 8000u);
             EXPECT_NEAR(seen.position.x, seenAt.x, 0.2f);
             EXPECT_NEAR(seen.position.y, seenAt.y, 0.2f);
         }},
        {"team's state", TeamStateRecord::kType, [](const Forces& f) { return f.spare; },
         [](Forces& f) {
             f.spare->ownConditionLevel = 5;
             f.spare->postStateRecord();
         },
         [](const Forces& r) { EXPECT_EQ(r.spare->ownConditionLevel, 5u); }},
        {"team's pressure", TeamEventQueueRecord::kType, [](const Forces& f) { return f.second; },
         [](Forces& f) {
             f.second->pressureEvents.windowMs = 22000;
             f.second->pressureEvents.push(6.5f, 9000);
             f.second->postPressureRecord();
         },
         [](const Forces& r) {
             const PressureQueue& q = r.second->pressureEvents;
             EXPECT_EQ(q.windowMs, 22000u);
             EXPECT_EQ(q.lastEventTime, 9000u);
             ASSERT_EQ(q.events.size(), 1u);
             EXPECT_EQ(q.events.front(), (PressureEvent{6.5f, 9000}));
         }},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        Battle& posting = make(kContinuousRow);
        ASSERT_TRUE(EventJournal::mayPost());
        Forces posted = makeForces(posting);
        ASSERT_TRUE(posted.squad && posted.first && posted.second && posted.enemy && posted.spare);
        const uint16_t subject = idToWire(c.subject(posted)->id);
        EventJournal::clearCurrent();
        env.setGameTime(kPostedAt);
        c.report(posted);
        const auto it = std::find_if(currentEventQueue.begin(), currentEventQueue.end(),
                                     [&c](const RecordPtr& r) { return r->type() == c.type; });
        ASSERT_NE(it, currentEventQueue.end()) << "no record of type " << int(c.type);
        const auto* record = dynamic_cast<const IdentifiedEventRecord*>(it->get());
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->subjectId, subject);
        EXPECT_EQ(record->time, kPostedAt);
        // The record as a saved turn carries it; the reader must take every byte.
        MemoryStream stored(256);
        record->write(stored);
        const std::vector<uint8_t> bytes(stored.data(), stored.data() + stored.size());
        // The identifiers the checks compare are those of the battle that posted.
        const std::vector<uint16_t> postedMembers = soldierIds(*posted.first);
        EventJournal::clearCurrent();
        discard();

        Battle& reading = make(kContinuousRow);
        Forces read = makeForces(reading);
        ASSERT_TRUE(read.squad && read.first && read.second && read.enemy && read.spare);
        ASSERT_EQ(idToWire(c.subject(read)->id), subject) << "the second battle's units are not the same";
        stored.rewind();
        uint8_t type = 0;
        ASSERT_TRUE(readU8(stored, type));
        RecordPtr again(EventJournal::createRecord(stored, type));
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(stored.remaining(), 0u);
        MemoryStream rewritten(256);
        again->write(rewritten);
        EXPECT_EQ(std::vector<uint8_t>(rewritten.data(), rewritten.data() + rewritten.size()), bytes);
        again->apply(again->time, again->time);
        if (c.type == TeamSoldiersRecord::kType) EXPECT_EQ(soldierIds(*read.first), postedMembers);
        c.check(read);
        discard();
    }
}

// A start delay record sets the field and nothing else: a squad or team on
// its way keeps its waypoints and its state. The order operation that sets a
// delay (a delay of 0 clears the route, a moving squad stops) ran where the
// record was posted; run again on a replay it took a waiting crew's route.
TEST_F(BattleUnitRecordsTest, AStartDelayRecordSetsTheDelayAndLeavesTheRouteAlone) {
    make(kContinuousRow);
    Forces f = makeForces(*battle);
    ASSERT_TRUE(f.squad && f.second);
    struct Subject {
        const char* name;
        Unit* unit;
        int32_t movingState;
    };
    for (const Subject& subject :
         {Subject{"squad", f.squad, kSquadMoving}, Subject{"team", f.second, kTeamStateMovingToSpots}}) {
        SCOPED_TRACE(subject.name);
        Unit& u = *subject.unit;
        u.pushWaypoint(Waypoint::toCell(1, 1234));
        u.ownStartDelay = 5000;
        u.setState(subject.movingState);
        for (const int32_t delay : {0, 20000}) {
            UnitStartDelayRecord record;
            record.subjectId = idToWire(u.id);
            record.delayMs = delay;
            record.apply(0, 0);
            EXPECT_EQ(u.ownStartDelay, delay);
            ASSERT_EQ(u.waypoints.size(), 1u) << "after a delay of " << delay;
            EXPECT_EQ(u.waypoints.front().cell, 1234u);
            EXPECT_EQ(u.state, subject.movingState);
        }
    }
}

// Outside a recording phase the units report nothing.
TEST_F(BattleUnitRecordsTest, AReportOutsideTheRecordingRuleIsNotPosted) {
    constexpr uint32_t kRowThatDoesNotRecord = 11;
    ASSERT_EQ(phaseTable[kRowThatDoesNotRecord].records, 0);
    make(kRowThatDoesNotRecord);
    ASSERT_FALSE(EventJournal::mayPost());
    Forces f = makeForces(*battle);
    ASSERT_TRUE(f.first);
    EventJournal::clearCurrent();
    f.first->postMemberRecord();
    f.first->postPressureRecord();
    f.first->ownConditionLevel = 3;
    f.first->postChangeReports(kPostedAt);
    EXPECT_TRUE(currentEventQueue.empty());
}

// A change made soon after the last report waits for its pacing; the turn's
// end posts it all the same, or the replay would leave the unit with the
// value reported before it.
TEST_F(BattleUnitRecordsTest, AChangeTheReportsPacingHoldsBackIsPostedAtTheTurnsEnd) {
    make(kContinuousRow);
    Forces f = makeForces(*battle);
    ASSERT_TRUE(f.first);
    f.first->ownConditionLevel = 2;
    f.first->situation = UnitSituation::unpacked(0x15);
    f.first->postChangeReports(kPostedAt);
    EventJournal::clearCurrent();
    f.first->ownConditionLevel = 4;
    f.first->situation = UnitSituation::unpacked(0x2A);
    f.first->postChangeReports(kPostedAt + 100);
    EXPECT_TRUE(currentEventQueue.empty()) << "the pacing let a change through at once";
    f.first->postChangeReports(kPostedAt + 100, Unit::ReportPacing::AllPending);
    std::vector<uint8_t> types;
    for (const RecordPtr& r : currentEventQueue) types.push_back(r->type());
    EXPECT_EQ(types, (std::vector<uint8_t>{UnitTypeRecord::kType, UnitStatusRecord::kType}));
    EventJournal::clearCurrent();
    f.first->postChangeReports(kPostedAt + 200, Unit::ReportPacing::AllPending);
    EXPECT_TRUE(currentEventQueue.empty()) << "a change was posted twice";
}

// The host splits a team off a squad: the joining copy, which runs no unit of
// the host's, must see each team with the host's men after the batch.
class NetworkTeamSplitTest : public BattleUnitRecordsTest {
protected:
    void SetUp() override {
        BattleUnitRecordsTest::SetUp();
        env.mode = 4;
        env.stored = 6;
    }
    Battle& copyAt(bool hosting) { return makeNetworkCopy(hosting, kPauseNone); }
};

TEST_F(NetworkTeamSplitTest, ATeamSplitOffTheSquadReachesTheJoiningCopy) {
    Battle& host = copyAt(true);
    Forces hosted = makeForces(host);
    ASSERT_TRUE(hosted.squad && hosted.first && hosted.second);
    env.setGameTime(20000);
    ASSERT_TRUE(EventJournal::mayPost());
    EventJournal::clearCurrent();
    const std::vector<uint16_t> before = soldierIds(*hosted.first);
    // Two men split off into the second team.
    constexpr uint32_t kTwoMenSplitOff = 4;
    ASSERT_NE(hosted.squad->reorganise(kTwoMenSplitOff, false), nullptr);
    const std::vector<uint16_t> firstMen = soldierIds(*hosted.first), secondMen = soldierIds(*hosted.second);
    ASSERT_NE(firstMen, before) << "the split moved no one";
    ASSERT_TRUE(std::any_of(currentEventQueue.begin(), currentEventQueue.end(),
                            [](const RecordPtr& r) { return r->type() == TeamSoldiersRecord::kType; }));
    MemoryStream batch = hostBatchAt(20000);
    discard();

    Battle& client = copyAt(false);
    Forces joined = makeForces(client);
    ASSERT_TRUE(joined.first && joined.second);
    ASSERT_EQ(soldierIds(*joined.first), before);
    env.setGameTime(20000);
    client.receiveJournalBatch(batch, false);
    for (int frame = 0; frame < 4 && !currentEventQueue.empty(); ++frame) {
        env.setGameTime(env.gameTime() + 20);
        env.setGameDelta(20);
        client.update(20);
        client.afterDrawStep(false);
    }
    EXPECT_EQ(soldierIds(*joined.first), firstMen);
    EXPECT_EQ(soldierIds(*joined.second), secondMen);
}

}  // namespace
