// Squads in the state sync of a network battle: each record travels behind
// its length, so one the receiver must refuse (it names a team, a unit nobody
// knows, or the other side's squad) is passed over whole and the sender's own
// squad after it still takes its state.
#include "../battle_test_support.h"

#include <vector>

#include "battle/forces/battle_force_maker.h"
#include "battle/net/state_sync.h"
#include "core/io/stream.h"
#include "units/id_registry.h"
#include "units/squad/squad.h"
#include "units/tables/squad_types.h"
#include "units/team/team.h"

using namespace battletest;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesWritten(MemoryStream& s) { return Bytes(s.data(), s.data() + s.size()); }

Bytes recordOf(const Squad& q) {
    MemoryStream s(256);
    q.writeRecord(s);
    return bytesWritten(s);
}

// The record with its leading identifier replaced.
Bytes naming(Bytes record, uint16_t wire) {
    record[0] = uint8_t(wire);
    record[1] = uint8_t(wire >> 8);
    return record;
}

// A body whose sections are all empty but the first squad section, which
// holds the given records, each behind its length.
Bytes squadsBody(const std::vector<Bytes>& squads) {
    MemoryStream body(1024);
    writeU16(body, 0);  // IEDs
    writeU16(body, 0);  // formations
    writeU16(body, uint16_t(squads.size()));
    for (const Bytes& r : squads) {
        writeU32(body, uint32_t(r.size()));
        body.write(r.data(), uint32_t(r.size()));
    }
    for (int n = 4; n <= 11; ++n) writeU16(body, 0);
    writeU16(body, 0);  // no fortification: the terminating position
    writeU16(body, 0);
    writeU16(body, 0);
    return bytesWritten(body);
}

class VillageSquadSync : public WithRiflemanTables<BattleWithDataFixture> {
protected:
    void SetUp() override {
        WithRiflemanTables::SetUp();
        if (IsSkipped()) return;
        installSquadTypeTable(riflemanSquadTypes());
    }
    void TearDown() override {
        WithRiflemanTables::TearDown();  // the battle goes first
        installSquadTypeTable({});
    }
    Squad* makeSquad(Battle& b, uint32_t side, int32_t number) {
        Unit* u = b.forceMaker->makeSquad(1.0f, kRiflemanSquadRow, number, rifleTeamSpec(side));
        Squad* q = u ? u->asSquad() : nullptr;
        return q && !q->teams.empty() && q->teams[0] ? q : nullptr;
    }
};

TEST_F(VillageSquadSync, ARefusedSquadRecordIsPassedOverAndTheSendersSquadAfterItTakesItsState) {
    Battle& b = make(kStartPlaceholderRow);
    if (!startVillage(b)) GTEST_SKIP() << "no village map in the data";
    Squad* sender = makeSquad(b, 1, 3);
    Squad* other = makeSquad(b, 0, 4);
    ASSERT_NE(sender, nullptr);
    ASSERT_NE(other, nullptr);

    // The sender's copy had its squad waiting 45 s; this copy still has 0.
    sender->ownStartDelay = 45000;
    const Bytes sent = recordOf(*sender);
    sender->ownStartDelay = 0;
    other->ownStartDelay = 33000;
    const Bytes ofOther = recordOf(*other);
    other->ownStartDelay = 0;
    const Bytes ofTeam = naming(sent, idToWire(sender->teams[0]->id));
    uint16_t unknownWire = 0x0177;
    while (unitRegistry.find(idFromWire(unknownWire))) ++unknownWire;
    const Bytes ofNobody = naming(sent, unknownWire);

    const Bytes bytes = squadsBody({ofTeam, ofNobody, ofOther, sent});
    MemoryStream body(uint32_t(bytes.size() + 1));
    body.write(bytes.data(), uint32_t(bytes.size()));
    body.seek(0, kSeekStart);
    const StateSyncApplied read = applyStateSyncBody(b, body, 1);

    EXPECT_TRUE(read.complete);
    EXPECT_EQ(read.foreign, 3u) << "a team's id, an unknown id and the other side's squad";
    EXPECT_EQ(read.unread, 0u);
    EXPECT_EQ(read.applied, 1u);
    EXPECT_EQ(sender->startDelay(), 45000);
    EXPECT_EQ(other->startDelay(), 0) << "the other side's squad is not the sender's to set";
    EXPECT_EQ(recordOf(*sender), sent);
}

}  // namespace
