// The battle's network messages on a battle of its own: the state sync's
// sections and the phases it moves, the journal batches a client plays, and
// the reinforcement times, each with what a broken or hostile message does.
#include <gtest/gtest.h>

#include <vector>

#include "app/game_app.h"
#include "battle/battle_test_support.h"
#include "battle/net/host_batch.h"
#include "battle/net/battle_net_limits.h"
#include "battle/net/journal_batch_checks.h"
#include "battle/net/state_sync.h"
#include "core/io/codec.h"
#include "core/io/stream.h"
#include "engine/effects/effect_host.h"
#include "frontend/results/battle_evaluation.h"
#include "scenario/game_files.h"
#include "journal/puff_records.h"
#include "net/net_messages.h"
#include "weapons/crew_served/crew_served_test_support.h"

namespace {

class NetBattleMessages : public battletest::BattleFixture {
protected:
    static MemoryStream compressed(MemoryStream& body) {
        MemoryStream packed(256);
        compressStream(packed, body);
        packed.seek(0, kSeekStart);
        return MemoryStream(packed, packed.size());
    }
    static MemoryStream bytes(const std::vector<uint8_t>& b) {
        MemoryStream s(uint32_t(b.size()) + 1);
        s.write(b.data(), uint32_t(b.size()));
        s.seek(0, kSeekStart);
        return MemoryStream(s, s.size());
    }
};

// Thirteen counted sections of 0 and the fortification section's closing 0.
TEST_F(NetBattleMessages, ASideWithoutObjectsSendsEmptySectionsAndTheFortificationEnd) {
    Battle& b = make(40);
    MemoryStream body(64);
    writeStateSyncBody(b, 0, body);
    ASSERT_EQ(body.size(), 14u * 2);
    for (uint32_t i = 0; i < body.size(); ++i) EXPECT_EQ(body.data()[i], 0) << i;
    body.seek(0, kSeekStart);
    const StateSyncApplied read = applyStateSyncBody(b, body, 1);
    EXPECT_TRUE(read.complete);
    EXPECT_EQ(read.applied + read.foreign + read.unread, 0u);
}

// The waiting rows of the network start go on when the other copy's state
// arrives (40 -> 43, 44 -> 47); any other start row ends; message 9 does as an
// empty message 8. In the rows of the running battle a sync is out of place:
// ending the phase there at the peer's word is refused.
TEST_F(NetBattleMessages, AStateSyncMovesTheNetworkStartRowsAndNothingElse) {
    struct Case {
        uint32_t from, to;
    };
    for (bool withPayload : {true, false}) {
        for (const Case c : {Case{40, 43}, Case{44, 47}, Case{42, 49}, Case{49, 49}, Case{50, 50}, Case{10, 10}}) {
            Battle& b = make(c.from);
            env.mode = 4;
            MemoryStream body(64);
            writeStateSyncBody(b, 1, body);
            MemoryStream payload = compressed(body);
            b.receiveStateSync(withPayload ? &payload : nullptr);
            EXPECT_EQ(b.phase, c.to) << "from row " << c.from << (withPayload ? " (message 8)" : " (message 9)");
            discard();
        }
    }
}

// The crew-served pieces' state travels in the last two sections: the
// sender's own piece takes it, another side's piece named in it never does.
// Before, both sections were always sent empty.
TEST_F(NetBattleMessages, ACrewServedPiecesStateTravelsToItsOwnSidesPieceOnly) {
    Battle& b = make(40);
    crewtest::PieceUnderTest ours({.weightKg = 1500.0f}, 0, 1);
    crewtest::PieceUnderTest theirs({.weightKg = 1500.0f}, 0, 0);
    b.primaryWeapons = {&ours};
    b.secondaryWeapons = {&theirs};
    ours.traverse = 0.25f;
    theirs.traverse = 0.5f;
    MemoryStream fromSide1(512), fromSide0(512);
    writeStateSyncBody(b, 1, fromSide1);
    writeStateSyncBody(b, 0, fromSide0);
    ours.traverse = 0.0f;
    theirs.traverse = 0.0f;

    fromSide1.seek(0, kSeekStart);
    StateSyncApplied read = applyStateSyncBody(b, fromSide1, 1);
    EXPECT_TRUE(read.complete);
    EXPECT_EQ(read.applied, 1u);
    EXPECT_EQ(ours.traverse, 0.25f);
    // Side 0's piece, sent as if side 1 commanded it.
    fromSide0.seek(0, kSeekStart);
    read = applyStateSyncBody(b, fromSide0, 1);
    EXPECT_TRUE(read.complete);
    EXPECT_EQ(read.applied, 0u);
    EXPECT_EQ(read.foreign, 1u);
    EXPECT_EQ(theirs.traverse, 0.0f);
    // The battle does not own these pieces.
    b.primaryWeapons.clear();
    b.secondaryWeapons.clear();
}

TEST_F(NetBattleMessages, FortificationPositionsOutsideTheListAreRefusedAndABrokenLengthStopsTheRead) {
    Battle& b = make(40);
    const std::vector<uint8_t> head(11 * 2, 0);  // sections 1..11 empty
    // Position 1 and 65535 in a battle without fortifications, each with a
    // 4-byte record, then the end and the two weapon sections.
    std::vector<uint8_t> body = head;
    for (uint16_t position : {uint16_t(1), uint16_t(65535)}) {
        body.insert(body.end(), {uint8_t(position), uint8_t(position >> 8), 4, 0, 0, 0, 9, 9, 9, 9});
    }
    body.insert(body.end(), {0, 0, 0, 0, 0, 0});
    MemoryStream s = bytes(body);
    const StateSyncApplied read = applyStateSyncBody(b, s, 1);
    EXPECT_TRUE(read.complete);
    EXPECT_EQ(read.foreign, 2u);
    EXPECT_EQ(read.applied, 0u);

    // A record length beyond the bytes left, and a section count above the limit.
    std::vector<uint8_t> cut = {1, 0, 0xFF, 0xFF, 0, 0, 1, 2};
    MemoryStream c = bytes(cut);
    EXPECT_FALSE(applyStateSyncBody(b, c, 1).complete);
    std::vector<uint8_t> many = {0x00, 0x80};
    MemoryStream m = bytes(many);
    EXPECT_FALSE(applyStateSyncBody(b, m, 1).complete);
}

TEST_F(NetBattleMessages, AnOversizedOrDamagedSyncIsNotAppliedButTheStartGoesOn) {
    Battle& b = make(40);
    env.mode = 4;
    // Zeros that unpack beyond the limit: the unpacking stops at it.
    MemoryStream big(kStateSyncDecodedLimit + 1024);
    std::vector<uint8_t> zeros(1u << 16, 0);
    while (big.size() <= kStateSyncDecodedLimit) big.write(zeros.data(), uint32_t(zeros.size()));
    MemoryStream payload = compressed(big);
    EXPECT_LT(payload.size(), 1u << 20);
    b.receiveStateSync(&payload);
    EXPECT_EQ(b.phase, 43u);
    MemoryStream junk = bytes({1, 2, 3, 4, 5, 6, 7});
    Battle& b2 = make(44);
    b2.receiveStateSync(&junk);
    EXPECT_EQ(b2.phase, 47u);
}

// Message 7 carries no count: as many times as both the message and the
// schedule hold; later entries keep their own time.
TEST_F(NetBattleMessages, ReinforcementTimesFillAsManyEntriesAsBothHold) {
    struct Case {
        std::vector<uint32_t> times;
        std::vector<uint32_t> expected;
    };
    const std::vector<Case> cases = {
        {{100, 200, 300}, {100, 200, 300}},
        {{100}, {100, 20, 30}},
        {{100, 200, 300, 400, 500}, {100, 200, 300}},
        {{}, {10, 20, 30}},
    };
    for (const Case& c : cases) {
        Battle& b = make(49);
        b.mission.reinforcements = {{10, 1, 1, ""}, {20, 1, 2, ""}, {30, 0, 1, ""}};
        MemoryStream payload(64);
        for (uint32_t t : c.times) writeU32(payload, t);
        payload.seek(0, kSeekStart);
        b.receiveReinforcementTimes(payload);
        std::vector<uint32_t> got;
        for (const BattleReinforcement& e : b.mission.reinforcements) got.push_back(e.arrivalSeconds);
        EXPECT_EQ(got, c.expected) << c.times.size() << " times";
        discard();
    }
}

TEST_F(NetBattleMessages, TheHostAnswersWithEveryArrivalTimeAndNothingForAnEmptySchedule) {
    Battle& b = make(49);
    env.sent.clear();
    b.sendReinforcementTimes();
    EXPECT_TRUE(env.sent.empty());
    b.mission.reinforcements = {{70, 1, 1, ""}, {0x01020304, 0, 2, ""}};
    b.sendReinforcementTimes();
    ASSERT_EQ(env.sent.size(), 1u);
    EXPECT_EQ(env.sent[0].code, 7);
    EXPECT_TRUE(env.sent[0].urgent);
    EXPECT_EQ(env.sent[0].payload, (std::vector<uint8_t>{70, 0, 0, 0, 4, 3, 2, 1}));
}

class NetJournalBatches : public NetBattleMessages {
protected:
    journaltest::TestRecordTypes types;

    // A batch of `records` position records at the time, as the host writes it.
    static MemoryStream batchAt(uint32_t time, uint16_t records) {
        for (uint16_t i = 0; i < records; ++i) journaltest::postPosition(time, uint16_t(i + 1));
        return queueAsBatch(time);
    }
    // The journal's current queue as a batch at the time, the queue emptied.
    static MemoryStream queueAsBatch(uint32_t time) { return battletest::hostBatchAt(time); }
};

TEST_F(NetJournalBatches, EveryRecordTakesTheBatchTimeAndJoinsTheQueueBehindThoseThere) {
    for (bool packed : {false, true}) {
        Battle& b = make(kNetworkClientRow);
        env.mode = 4;
        env.client = true;
        env.setGameTime(5000);
        MemoryStream plain = batchAt(0x0123AB, packed ? 30 : 3);
        journaltest::postPosition(77, 99);
        MemoryStream payload = packed ? compressed(plain) : MemoryStream(plain, plain.size());
        b.receiveJournalBatch(payload, packed);
        ASSERT_EQ(currentEventQueue.size(), packed ? 31u : 4u);
        EXPECT_EQ(currentEventQueue.front()->time, 77u);
        for (size_t i = 1; i < currentEventQueue.size(); ++i) EXPECT_EQ(currentEventQueue[i]->time, 0x0123ABu);
        EXPECT_EQ(b.lastBatchTime, 0x0123ABu);
        EXPECT_EQ(b.lastBatchArrival, 5000u);
        EventJournal::clearCurrent();
        discard();
    }
}

TEST_F(NetJournalBatches, TheFirstBatchOfAContinuousGameLetsTheWaitingClientRun) {
    struct Case {
        uint32_t stored, row, expected;
    };
    for (const Case c : {Case{6, 49, 50}, Case{4, 49, 49}, Case{6, 50, 50}}) {
        Battle& b = make(c.row);
        env.mode = 4;
        env.stored = c.stored;
        env.client = true;
        MemoryStream payload = batchAt(100, 1);
        b.receiveJournalBatch(payload, false);
        EXPECT_EQ(b.phase, c.expected) << "stored mode " << c.stored << ", row " << c.row;
        EventJournal::clearCurrent();
        discard();
    }
}

TEST_F(NetJournalBatches, ABatchThatUnpacksBeyondItsLimitOrIsDamagedAddsNothing) {
    Battle& b = make(kNetworkClientRow);
    env.mode = 4;
    env.client = true;
    MemoryStream big(kJournalBatchDecodedLimit + (1u << 16));
    std::vector<uint8_t> zeros(1u << 16, 0);
    while (big.size() <= kJournalBatchDecodedLimit) big.write(zeros.data(), uint32_t(zeros.size()));
    MemoryStream payload = compressed(big);
    b.lastBatchTime = 42;
    b.receiveJournalBatch(payload, true);
    EXPECT_TRUE(currentEventQueue.empty());
    EXPECT_EQ(b.lastBatchTime, 42u);
    MemoryStream junk = bytes({9, 9, 9, 9, 9, 9, 9, 9});
    b.receiveJournalBatch(junk, true);
    EXPECT_TRUE(currentEventQueue.empty());
    EXPECT_EQ(b.lastBatchTime, 42u);
}

// The game application passes the session's battle messages on to the battle:
// the other copy's state, the host's phase end, the reinforcement times asked
// for and sent, and a journal batch.
TEST_F(NetJournalBatches, TheGameApplicationHandsTheBattleMessagesToTheBattle) {
    GameApp app{GameApp::FieldsOnly{}};
    // The battle answers to the test's environment, not the application's.
    installBattleEnvironment(&env);
    app.files.localSide = 1;
    Battle& b = make(40);
    env.mode = 4;
    MemoryStream none(8);
    app.session.dispatchNetMessage(kNetStateSyncEmpty, none);
    EXPECT_EQ(b.phase, 43u);

    b.phase = 42;
    app.session.dispatchNetMessage(kNetEndPhase, none);
    EXPECT_EQ(b.phase, uint32_t(phaseTable[42].next));

    b.mission.reinforcements = {{10, 1, 1, ""}, {20, 0, 1, ""}};
    env.sent.clear();
    app.session.dispatchNetMessage(kNetAskReinforcementTimes, none);
    ASSERT_EQ(env.sent.size(), 1u);
    EXPECT_EQ(env.sent[0].code, kNetReinforcementTimes);
    MemoryStream times(8);
    writeU32(times, 300);
    writeU32(times, 400);
    times.seek(0, kSeekStart);
    app.session.dispatchNetMessage(kNetReinforcementTimes, times);
    EXPECT_EQ(b.mission.reinforcements[1].arrivalSeconds, 400u);

    MemoryStream batch = batchAt(0x10000, 2);
    app.session.dispatchNetMessage(kNetJournalBatch, batch);
    EXPECT_EQ(currentEventQueue.size(), 2u);
    EXPECT_EQ(b.lastBatchTime, 0x10000u);
    EventJournal::clearCurrent();
}

}  // namespace

namespace {

// A client plays the host's smoke: each puff a batch names is made once and
// the playback ends with the queue empty. Before, a puff the playback made was
// recorded again behind the record being played, which made it again, without
// end (the client's memory ran out within a minute of network play).
TEST_F(NetJournalBatches, AClientPlaysTheHostsPuffsOnceAndItsQueueEmpties) {
    Battle& b = make(kNetworkClientRow);
    env.mode = 4;
    env.client = true;
    env.setGameTime(1000);
    PuffRecord puff;
    puff.type = PuffRecord::MovingPuff;
    puff.sheet = 1;
    puff.growthKind = 1;
    puff.lifeMs = 5000;
    puff.maxSize = 4.0f;
    puff.opacity = 0.5f;
    puff.position = Vec3(100.0f, 100.0f, 0.0f);
    const size_t before = b.effectSprites.size() + b.obscurants.size();
    for (int i = 0; i < 3; ++i) EventJournal::post(makePuffEventRecord(puff).release());
    MemoryStream payload = queueAsBatch(1200);
    b.receiveJournalBatch(payload, false);
    ASSERT_EQ(currentEventQueue.size(), 3u);
    env.setGameTime(1250);
    b.playJournalUntil(1250, false);
    EXPECT_TRUE(currentEventQueue.empty());
    EXPECT_EQ(b.effectSprites.size() + b.obscurants.size(), before + 3);
    EventJournal::clearCurrent();
    discard();
}

}  // namespace

namespace {

// A batch that breaks off is dropped whole: before, the records in front of
// the break were queued and played; so is one with bytes behind its records.
TEST_F(NetJournalBatches, ABatchThatBreaksOffOrRunsOnIsDroppedWholeAndCounted) {
    Battle& b = make(kNetworkClientRow);
    env.mode = 4;
    env.client = true;
    b.lastBatchTime = 42;
    MemoryStream whole = batchAt(0x300, 3);
    const std::vector<uint8_t> bytesOfBatch(whole.data(), whole.data() + whole.size());
    struct Row {
        const char* what;
        std::vector<uint8_t> payload;
    };
    std::vector<uint8_t> cut(bytesOfBatch.begin(), bytesOfBatch.end() - 2);
    std::vector<uint8_t> longer = bytesOfBatch;
    longer.push_back(0x5A);
    std::vector<uint8_t> headerOnly(bytesOfBatch.begin(), bytesOfBatch.begin() + 2);
    const Row rows[] = {{"cut in its last record", cut}, {"a byte behind it", longer}, {"a cut time", headerOnly}};
    uint32_t refused = refusedJournalBatchCount();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        MemoryStream payload = bytes(r.payload);
        b.receiveJournalBatch(payload, false);
        EXPECT_TRUE(currentEventQueue.empty()) << "records before the break stayed";
        EXPECT_EQ(b.lastBatchTime, 42u);
        EXPECT_EQ(refusedJournalBatchCount(), ++refused);
        MemoryStream plain = bytes(r.payload);
        MemoryStream packed = compressed(plain);
        b.receiveJournalBatch(packed, true);
        EXPECT_TRUE(currentEventQueue.empty());
        EXPECT_EQ(refusedJournalBatchCount(), ++refused);
    }
    MemoryStream again = bytes(bytesOfBatch);
    b.receiveJournalBatch(again, false);
    EXPECT_EQ(currentEventQueue.size(), 3u);
    EventJournal::clearCurrent();
    discard();
}

// Message 14 ends a joining player's battle only when it reads: before, random
// bytes ended it with empty figures.
TEST_F(NetJournalBatches, ResultsThatDoNotReadLeaveTheClientsBattleRunning) {
    GameApp app{GameApp::FieldsOnly{}};
    installBattleEnvironment(&env);
    Battle& b = make(kNetworkClientRow);
    env.mode = 4;
    env.client = true;
    auto resultsOf = [&](int32_t level, int32_t state) {
        BattleResultMessage m;
        m.level = level;
        m.endStates[1] = state;
        MemoryStream payload(256);
        writeBattleResultsWithBlock(m, b, payload);
        payload.seek(0, kSeekStart);
        return MemoryStream(payload, payload.size());
    };
    struct Row {
        const char* what;
        MemoryStream payload;
    };
    Row rows[] = {
        {"random bytes", bytes({0x13, 0x37, 0xC0, 0xDE, 0x00, 0xFF, 0x42, 0x99, 0x01})},
        {"level 9", resultsOf(9, 0)},
        {"level -1", resultsOf(-1, 0)},
        {"end state 3", resultsOf(4, 3)},
        {"nothing", bytes({})},
    };
    uint32_t refused = 0;
    for (Row& r : rows) {
        SCOPED_TRACE(r.what);
        app.session.dispatchNetMessage(kNetResults, r.payload);
        EXPECT_EQ(b.battleEnded, 0) << "the battle ended on results that do not read";
        EXPECT_EQ(app.refusedResultMessages, ++refused);
    }
    MemoryStream good = resultsOf(4, 2);
    app.session.dispatchNetMessage(kNetResults, good);
    EXPECT_EQ(b.battleEnded, 1);
    EXPECT_EQ(app.refusedResultMessages, refused);
    discard();
}

// A battle state that does not read is named by the file it came in.
TEST_F(NetJournalBatches, ARefusedBattleStateNamesTheTurnFileItCameIn) {
    GameApp app{GameApp::FieldsOnly{}};
    installBattleEnvironment(&env);
    for (uint32_t kind : {uint32_t(kFileTurn), uint32_t(kFileSavedBattle)}) {
        SCOPED_TRACE(kind);
        app.files.bodyKind = kind;
        MemoryStream junk = bytes({1, 2, 3});
        EXPECT_FALSE(static_cast<GameFileHost&>(app).readBattleState(junk, kNetworkClientRow));
        const std::string expected =
            kind == kFileTurn ? "the turn file cannot be loaded" : "the saved battle cannot be loaded";
        EXPECT_EQ(app.files.lastFileError.rfind(expected, 0), 0u) << app.files.lastFileError;
        static_cast<NetSessionHost&>(app).deleteBattle();
    }
}

}  // namespace
