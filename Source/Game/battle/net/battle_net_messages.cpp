// The battle's half of the network messages: the state sync at the end of the
// network deployment, the journal batches the client plays and the
// reinforcement times the client asks for.
#include <algorithm>
#include <cstdio>

#include "battle/battle.h"
#include "battle/net/battle_net_limits.h"
#include "battle/net/journal_batch_checks.h"
#include "battle/net/state_sync.h"
#include "battle/phase_table.h"
#include "battle/turns/soldier_gear_records.h"
#include "core/io/codec.h"
#include "core/io/stream.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"
#include "soldiers/soldier.h"
#include "units/squad/squad.h"
#include "units/team/team.h"

namespace {
constexpr uint16_t kStateSyncMessage = 8;
constexpr uint16_t kReinforcementTimesMessage = 7;

// Unpacked batches go here; it lives as long as the program.
MemoryStream& receivedBatchStream() {
    static MemoryStream stream(16384);
    return stream;
}

// Batches dropped whole, over the program's life (one battle per process).
uint32_t refusedBatches = 0;

void refuseJournalBatch(BatchVerdict why, uint32_t record) {
    // Logged in full for the first few, then once in a hundred, so that a
    // stream of forged batches cannot flood the log as well.
    ++refusedBatches;
    if (refusedBatches <= 8 || refusedBatches % 100 == 0)
        std::fprintf(stderr, "Network: a journal batch was dropped whole (record %u: %s); %u dropped so far\n", record,
                     batchVerdictText(why), refusedBatches);
}
}  // namespace

uint32_t refusedJournalBatchCount() { return refusedBatches; }

void Battle::sendStateSync() {
    BattleEnvironment& env = battleEnv();
    MemoryStream body(16384);
    MemoryStream message(16384);
    writeStateSyncBody(*this, env.localSide(), body);
    compressStream(message, body);
    env.sendNetMessage(kStateSyncMessage, &message, false);
}

void Battle::receiveStateSync(MemoryStream* payload) {
    // A state sync belongs to the network start sequence; in any other row it
    // would end the running phase at the peer's word, so it is dropped there.
    if (phase < kFirstNetworkStartRow || phase > kLastNetworkStartRow) {
        std::fprintf(stderr, "Network: a state sync outside the network start was dropped\n");
        return;
    }
    if (payload) {
        const uint32_t sender = 1u - (battleEnv().localSide() & 1u);
        MemoryStream body(16384);
        if (!decompressStream(body, *payload, kStateSyncDecodedLimit)) {
            std::fprintf(stderr, "Network: the other player's state could not be unpacked\n");
        } else {
            const StateSyncApplied applied = applyStateSyncBody(*this, body, sender);
            if (!applied.complete || applied.foreign > 0)
                std::fprintf(stderr, "Network: state of the other player: %u applied, %u refused, %u unread%s\n",
                             applied.applied, applied.foreign, applied.unread,
                             applied.complete ? "" : ", broken off");
        }
    }
    // The other copy has left its deployment: a waiting row goes on to the row
    // after it, any other row ends.
    if (phase == 44) {
        phase = 47;
        enterPhase(false);
    } else if (phase == 40) {
        phase = 43;
        enterPhase(false);
    } else {
        endPhase(true);
    }
}

void Battle::receiveJournalBatch(MemoryStream& payload, bool compressed) {
    BattleEnvironment& env = battleEnv();
    Stream* in = &payload;
    if (compressed) {
        MemoryStream& unpacked = receivedBatchStream();
        unpacked.clear();
        if (!decompressStream(unpacked, payload, kJournalBatchDecodedLimit))
            return refuseJournalBatch(BatchVerdict::kBroken, 0);
        unpacked.seek(0, kSeekStart);
        in = &unpacked;
    }
    uint8_t high = 0;
    uint16_t low = 0;
    if (!readU8(*in, high) || !readU16(*in, low)) return refuseJournalBatch(BatchVerdict::kBroken, 0);
    const uint32_t batchTime = (uint32_t(high) << 16) | low;
    // The records are read aside and checked before any joins the queue: a
    // batch is one step of the host's battle, taken whole or not at all.
    RecordQueue batch;
    journalFixedTime = batchTime;
    const bool read = EventJournal::readQueue(*in, batch) && in->remaining() == 0;
    journalFixedTime = kNoFixedTime;
    if (!read) return refuseJournalBatch(BatchVerdict::kBroken, uint32_t(batch.size()));
    const BatchCheck check = checkJournalBatch(batch, map);
    if (check.verdict != BatchVerdict::kWhole) return refuseJournalBatch(check.verdict, check.record);
    lastBatchArrival = env.gameTime();
    lastBatchTime = batchTime;
    // Every batch is one step of the host's battle, empty or not.
    hostSteps.announce(lastBatchTime);
    // Every record of the batch happens at the batch time; they join the queue
    // behind those already there.
    for (RecordPtr& r : batch) currentEventQueue.push_back(std::move(r));
    if (env.storedPlayMode() == 6 && env.hasClientConnection() && env.playMode() == 4 && phase == 49) phase = 50;
}

void Battle::flushJournalBeforePause() {
    // A soldier's changes are posted once a step, at its start: those made
    // later in the step (a hit, a dive for cover) would otherwise wait for the
    // first step after the pause.
    if (EventJournal::mayPost()) {
        for (Soldier* s : primarySoldiers) {
            s->postJournalChanges();
            // Positions are paced (a hidden man's up to 3 s apart): one still
            // walking would stand, there, where the guess from his last two
            // points puts him, not where he stopped for the pause here.
            if (!s->carrier && s->WorldObject::position != s->posting.lastPostedPosition) s->postPositionRecord();
        }
        // A soldier's weapons record goes out by itself only when his primary
        // weapon changes (one handed a fallen mate's machine gun into his
        // second slot would hold it here and not there), and the host's own
        // men's rounds only with their paced full state (a mortar crew's
        // rounds laid by its piece would still weigh on them there, and an
        // order given there would have them walk, not run). At the pause
        // every man's weapons and rounds are told, as at a turn's start and end.
        postEverySoldiersGear(*this);
        // The other copy learns a squad's or team's state from its record,
        // posted otherwise about once a minute: at the pause it must see each
        // unit doing what it does here, as the orders given there start from it.
        for (const auto* list : {&primarySquads, &secondarySquads})
            for (Squad* q : *list) q->postStateRecord();
        for (const auto* list : {&primaryTeams, &secondaryTeams})
            for (Team* t : *list) t->postStateRecord();
    }
    if (!currentEventQueue.empty()) sendJournalBatch();
}

void Battle::sendReinforcementTimes() {
    const std::vector<BattleReinforcement>& schedule = mission.reinforcements;
    if (schedule.empty()) return;
    MemoryStream out(16384);
    for (const BattleReinforcement& entry : schedule) writeU32(out, entry.arrivalSeconds);
    battleEnv().sendNetMessage(kReinforcementTimesMessage, &out, true);
}

void Battle::receiveReinforcementTimes(MemoryStream& payload) {
    std::vector<BattleReinforcement>& schedule = mission.reinforcements;
    // No count travels: as many times as both the message and the schedule
    // hold; entries past the message keep their own times.
    const size_t n = std::min<size_t>(payload.remaining() / 4, schedule.size());
    for (size_t i = 0; i < n; ++i) {
        uint32_t seconds = 0;
        if (!readU32(payload, seconds)) break;
        schedule[i].arrivalSeconds = seconds;
    }
}
