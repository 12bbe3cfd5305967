// The network client's fires against the host's: a shell's impact lights
// fires on the host only (its draws are the battle's), and the client, which
// plays the host's journal batches, shows the same fires, grown and burning
// alike, with the smoke of the host's records and none of its own. The copy
// that started a fire makes it no second time from its record.
#include "host_client_fixture.h"

#include <vector>

#include "battle/battle_effects.h"
#include "battle/forces/battle_force_maker.h"
#include "battle/services/battle_world_services.h"
#include "core/io/stream.h"
#include "engine/effects/particles.h"
#include "engine/engine_test_clock.h"
#include "journal/event_journal.h"
#include "journal/fire_records.h"
#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"
#include "vehicles/vehicle.h"

using namespace battletest;

namespace firesync {

constexpr uint32_t kStepMs = 50;

struct FireSeen {
    FireState state;
    float halfWidth = 0.0f, halfHeight = 0.0f;
    uint8_t grown = 0;
    bool active = false;
    bool operator==(const FireSeen& o) const {
        const FireState &a = state, &b = o.state;
        return a.smokeKind == b.smokeKind && a.growMs == b.growMs && a.stamp == b.stamp && a.endMs == b.endMs &&
               a.width == b.width && a.height == b.height && a.position == b.position && halfWidth == o.halfWidth &&
               halfHeight == o.halfHeight && grown == o.grown && active == o.active;
    }
};

std::vector<FireSeen> firesOf(const Battle& b) {
    std::vector<FireSeen> out;
    for (const auto& f : b.effects->fires)
        out.push_back({f->state(), f->halfWidth, f->halfHeight, f->grown, f->isActive()});
    return out;
}

std::vector<Vec3> smokeOf(const Battle& b) {
    std::vector<Vec3> out;
    for (const PuffSprite* p : b.obscurants) out.push_back(p->position);
    return out;
}

class FireSyncTest : public HostClientFixture {
protected:
    // A copy in its network battle row over a flat field of tall dry grass
    // (every try at a fire there catches), the same wind blowing.
    Battle& copyOfBattle(bool hosting) {
        Battle& b = networkCopy(hosting);
        b.seedRandom(31);
        auto* map = new BattleMap(8, 8, nullptr);
        for (int32_t cy = 0; cy < map->cellRows; ++cy)
            for (int32_t cx = 0; cx < map->cellsPerRow; ++cx) map->fillSquare(cx, cy, kBurningGrass);
        b.fireFactor = 1.0f;
        b.effects->createWind(2, 4.0f, 77);
        return b;
    }
    static uint32_t burningGrass() {
        for (uint32_t t = 0; t < terrainTypeTable.size(); ++t)
            if (terrainTypeTable[t].fireClass == 3) return t;
        return 0;
    }
    const uint32_t kBurningGrass = burningGrass();
};

TEST_F(FireSyncTest, AFireAnImpactLitOnTheHostBurnsAlikeOnTheClient) {
    ASSERT_NE(kBurningGrass, 0u) << "a terrain whose every try catches";
    Battle& host = copyOfBattle(true);
    env.setGameTime(1000);
    ASSERT_TRUE(EventJournal::mayPost());
    // A heavy shell's burst in the field: its three tries at a fire.
    host.projectileServices->scatterFires(Vec3(64.0f, 64.0f, 0.0f), 3.0f, 4.0f);
    ASSERT_FALSE(host.effects->fires.empty());
    sendBatch();
    // Twelve seconds of the host's steps: every fire grows to its size and smokes.
    for (uint32_t t = 1000 + kStepMs; t <= 13000; t += kStepMs) {
        env.setGameTime(t);
        host.effects->stepPuffs(kStepMs);
        host.effects->step(kStepMs);
        sendBatch();
    }
    const std::vector<FireSeen> hostFires = firesOf(host);
    const std::vector<Vec3> hostSmoke = smokeOf(host);
    for (const FireSeen& f : hostFires) EXPECT_TRUE(f.grown && f.active);
    ASSERT_FALSE(hostSmoke.empty()) << "the fires smoke";

    // The client plays the batches as they come, in uneven frames.
    Battle& client = copyOfBattle(false);
    size_t next = 0;
    for (uint32_t now : {1000u, 1030u, 2400u, 2410u, 7000u, 9999u, 13000u}) {
        env.setGameTime(now);
        while (next < batches.size() && next * kStepMs + 1000 <= now) receive(client, batches[next++]);
        client.playJournalUntil(now, false);
    }
    EXPECT_EQ(firesOf(client), hostFires) << "the same fires, grown alike";
    EXPECT_EQ(smokeOf(client), hostSmoke) << "the host's smoke and none of the client's own";
}

TEST_F(FireSyncTest, TheRecordMakesAFireOnlyOnACopyThatStartedNoneAndOnlyOnce) {
    Battle& host = copyOfBattle(true);
    env.setGameTime(2000);
    ASSERT_NE(host.effects->startFireAt(Vec3(30.0f, 40.0f, 0.0f), true, 1.0f), nullptr);
    ASSERT_EQ(currentEventQueue.size(), 1u);
    EventRecord& record = *currentEventQueue.front();
    ASSERT_EQ(record.type(), FireStartedRecord::kType);
    // The host's own replay keeps its fire and makes none from the record.
    record.apply(2000, 2000);
    EXPECT_EQ(host.effects->fires.size(), 1u);
    sendBatch();

    Battle& client = copyOfBattle(false);
    env.setGameTime(2000);
    receive(client, batches.front());
    receive(client, batches.front());  // the same batch again
    client.playJournalUntil(2000, false);
    EXPECT_EQ(client.effects->fires.size(), 1u);
}

// A tank burning on both copies (its fire lit from the same seed, as the
// fire-seed record lights it): the host's spots smoke, each puff journalled;
// the client, which moves nothing by its own hand, makes none of its own and
// shows the host's, drifted alike.
TEST_F(FireSyncTest, ABurningTanksSmokeOnTheHostIsTheClientsToo) {
    auto burningTank = [](Battle& b) {
        UnitSpec spec;
        spec.side = 0;
        spec.force = 1;
        Vehicle* tank = b.forceMaker->makeVehicle(1, 0, 1, int32_t(CreationState::Ready), false, spec, 3);
        if (!tank) return tank;
        tank->placeAt(Vec3(64.0f, 64.0f, 0.0f), true, 0.3f);
        const int16_t seed = 1357;
        tank->startFireSeeded(&seed);
        return tank;
    };
    Battle& host = copyOfBattle(true);
    env.setGameTime(1000);
    Vehicle* hostTank = burningTank(host);
    ASSERT_NE(hostTank, nullptr);
    ASSERT_TRUE(hostTank->isBurning());
    ASSERT_EQ(hostTank->fireSpots.front().start, 1000u) << "lit now, by the seed";
    sendBatch();
    for (uint32_t t = 1000 + kStepMs; t <= 9000; t += kStepMs) {
        env.setGameTime(t);
        host.effects->stepPuffs(kStepMs);
        hostTank->smokeFromFires(t);  // the vehicle's step on the copy that computes
        sendBatch();
    }
    const std::vector<Vec3> hostSmoke = smokeOf(host);
    ASSERT_GE(hostSmoke.size(), 16u) << "two puffs a second at least";

    Battle& client = copyOfBattle(false);
    env.setGameTime(1000);
    Vehicle* clientTank = burningTank(client);
    ASSERT_NE(clientTank, nullptr);
    size_t next = 0;
    for (uint32_t now = 1000; now <= 9000; now += 250) {
        env.setGameTime(now);
        client.update(250);  // the client's frame moves nothing of its own
        while (next < batches.size() && next * kStepMs + 1000 <= now) receive(client, batches[next++]);
        client.playJournalUntil(now, false);
    }
    EXPECT_EQ(smokeOf(client), hostSmoke) << "the host's smoke and none of the client's own";
}

}  // namespace firesync
