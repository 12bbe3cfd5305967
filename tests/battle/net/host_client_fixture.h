// Two copies of a network battle in one test: the host's, whose journal
// batches go through their stream form as the network carries them, and the
// client's, which receives and plays them. The effects read the battle's
// clock, as in the game.
#pragma once

#include <vector>

#include "../battle_test_support.h"
#include "core/io/codec.h"
#include "core/io/stream.h"
#include "engine/engine_test_clock.h"
#include "journal/event_journal.h"

namespace battletest {

class HostClientFixture : public BattleFixture {
protected:
    static constexpr uint32_t kHostRow = 49;
    static constexpr uint32_t kClientRow = 50;

    enginetest::TestClock clock;
    std::vector<std::vector<uint8_t>> batches;

    void SetUp() override {
        BattleFixture::SetUp();
        engineClock.gameTime = [] { return battleEnv().gameTime(); };
        env.mode = 4;
    }
    // The host's or the client's copy, in its network battle row.
    Battle& networkCopy(bool hosting) {
        env.host = hosting;
        env.client = !hosting;
        return make(hosting ? kHostRow : kClientRow);
    }
    // The host's batch of its step at the current time, in its stream form.
    void sendBatch() {
        MemoryStream out(4096);
        const uint32_t now = env.gameTime();
        journalFixedTime = now;
        writeU8(out, uint8_t(now >> 16));
        writeU16(out, uint16_t(now & 0xFFFF));
        ASSERT_TRUE(EventJournal::writeCurrent(out));
        journalFixedTime = kNoFixedTime;
        EventJournal::clearCurrent();
        batches.emplace_back(out.data(), out.data() + out.size());
    }
    void receive(Battle& b, const std::vector<uint8_t>& batch) {
        MemoryStream in(uint32_t(batch.size() + 16));
        in.write(batch.data(), uint32_t(batch.size()));
        in.seek(0, kSeekStart);
        b.receiveJournalBatch(in, false);
    }
};

}  // namespace battletest
