// The host's set-up reaches the joining copy: whichever side holds the
// intelligence and whichever copy ends its set-up first, the message that ends
// the host's set-up carries the host's state, and the joining copy takes it
// for the host's units only.
#include "../battle_test_support.h"

#include <optional>
#include <string>

#include "battle/phase_table.h"
#include "units/id_registry.h"

using namespace battletest;

namespace {

constexpr uint32_t kSetUpTestStoredMode = 6;
constexpr uint16_t kHostStateMessage = 8;
constexpr uint32_t kVillageSeed = 23;

struct StartPath {
    const char* what;
    uint32_t intelligenceSide;
    bool hostEndsFirst;
};
// The host starts in row 41 when it holds the intelligence (the joining copy
// sets up first), else in row 40 (both set up at once).
constexpr StartPath kStartPaths[] = {
    {"no intelligence, the host ends first", 2, true},
    {"no intelligence, the joining copy ends first", 2, false},
    {"the joining copy's intelligence, the host ends first", 1, true},
    {"the joining copy's intelligence, the joining copy ends first", 1, false},
    {"the host's intelligence", 0, false},
};

struct MovedSoldier {
    uint64_t id = 0;
    Vec3 at;
};

class HostSetUpTest : public RiflemanBattleFixture {
protected:
    void SetUp() override {
        RiflemanBattleFixture::SetUp();
        if (IsSkipped()) return;
        env.mode = 4;
        env.stored = kSetUpTestStoredMode;
    }

    Battle* startCopy(bool hosting, uint32_t intelligenceSide) {
        env.host = hosting;
        env.client = !hosting;
        env.side = hosting ? 0 : 1;
        // Both copies make the village alike: the same objects under the same identifiers.
        Battle* started = startSeededVillage(kVillageSeed);
        if (!started) return nullptr;
        Battle& b = *started;
        // A rifle team a side, made in the same order on both copies.
        for (uint32_t side = 0; side < 2; ++side)
            if (!placeRifleTeam(b, rifleTeamSpec(side), int32_t(7 + side), Vec3(300.0f, 200.0f + 150.0f * float(side), 0.0f)))
                return nullptr;
        b.intelligenceSide = intelligenceSide;
        b.phase = hosting ? (intelligenceSide == 0 ? 41 : 40) : (intelligenceSide == 1 ? 45 : 44);
        return &b;
    }

    static Soldier* firstSoldierOf(Battle& b, uint32_t side) {
        for (Soldier* s : b.primarySoldiers)
            if (s && s->side() == side) return s;
        return nullptr;
    }

    // The host's player sets its first soldier up elsewhere, then the host's
    // set-up rows run as the joining copy's messages move them; the payload of
    // the state message the host sent, if any. False without the village.
    bool hostSetUp(const StartPath& path, MovedSoldier& moved, std::optional<std::vector<uint8_t>>& payload) {
        Battle* b = startCopy(true, path.intelligenceSide);
        if (!b) return false;
        Soldier* s = firstSoldierOf(*b, 0);
        if (!s) return false;
        s->WorldObject::position += Vec3(6.0f, -4.0f, 0.0f);
        moved = {s->id, s->WorldObject::position};
        env.sent.clear();
        if (b->phase == 41) {
            b->receiveStateSync(nullptr);  // the joining copy's set-up ended: 41 -> 43
            b->endPhase(false);           // 43 -> 49
        } else if (path.hostEndsFirst) {
            b->endPhase(false);           // 40 -> 42
            b->receiveStateSync(nullptr);  // 42 -> 49
        } else {
            b->receiveStateSync(nullptr);  // 40 -> 43
            b->endPhase(false);           // 43 -> 49
        }
        EXPECT_EQ(b->phase, kNetworkHostRow);
        for (const auto& m : env.sent)
            if (m.code == kHostStateMessage) payload = m.payload;
        discard();
        return true;
    }
};

TEST_F(HostSetUpTest, TheHostsSetUpReachesTheJoiningCopyWhoeverHoldsTheIntelligence) {
    for (const StartPath& path : kStartPaths) {
        SCOPED_TRACE(path.what);
        MovedSoldier moved;
        std::optional<std::vector<uint8_t>> payload;
        if (!hostSetUp(path, moved, payload)) GTEST_SKIP() << "no village map in the data";
        ASSERT_TRUE(payload.has_value()) << "the host ended its set-up without its state";

        Battle* b = startCopy(false, path.intelligenceSide);
        ASSERT_NE(b, nullptr);
        Soldier* hosts = soldierRegistry.find(moved.id);
        ASSERT_NE(hosts, nullptr);
        ASSERT_NE(hosts->WorldObject::position, moved.at) << "the copies started alike";
        Soldier* own = firstSoldierOf(*b, 1);
        ASSERT_NE(own, nullptr);
        const Vec3 ownAt = own->WorldObject::position;
        MemoryStream message(uint32_t(payload->size() + 1));
        message.write(payload->data(), uint32_t(payload->size()));
        message.rewind();
        b->receiveStateSync(&message);
        EXPECT_EQ(hosts->WorldObject::position, moved.at);
        EXPECT_EQ(own->WorldObject::position, ownAt) << "the host's message moved the joining side's soldier";
        discard();
    }
}

}  // namespace
