// A house damaged on the network host is damaged alike on the client: the
// host's blasts post the building's records, which the client plays from
// their stream form. The walls blown out and the damage state are the same
// on both (the fractions of damage travel packed, and only at a wall's first
// crack in a network game).
#include <gtest/gtest.h>

#include <vector>

#include "battle/battle_test_support.h"
#include "battle/services/battle_structure_events.h"
#include "core/io/stream.h"
#include "journal/event_journal.h"
#include "journal/records/map/structure_records.h"
#include "structures/building.h"

namespace {

constexpr uint32_t kDamagedVillageSeed = 23;
constexpr uint32_t kDamagingHostRow = 49;

// The state, then each storey's blown-wall flag and its walls' openings.
std::vector<int> houseDamageStateOf(const Building& house) {
    std::vector<int> out{int(house.state)};
    for (const Building::Storey& storey : house.storeys) {
        out.push_back(storey.hasBlownWall);
        for (const Building::Wall& wall : storey.walls) out.push_back(wall.opened);
    }
    return out;
}

class BuildingSyncTest : public battletest::RiflemanBattleFixture {
protected:
    static Building* twoStoreyHouse(Battle& b) {
        for (Building* h : b.standingBuildings)
            if (h->storeyCountValue >= 2 && !h->isModelBuilding() && h->storeys.size() >= 2) return h;
        return nullptr;
    }
};

TEST_F(BuildingSyncTest, TheHostsBlastsOpenTheSameWallsOnTheClient) {
    Battle* host = startSeededVillage(kDamagedVillageSeed);
    if (!host || !twoStoreyHouse(*host)) GTEST_SKIP() << "no village with a two-storey house";
    host->phase = kDamagingHostRow;
    env.host = true;
    env.mode = 4;
    ASSERT_TRUE(EventJournal::mayPost());
    EventJournal::clearCurrent();
    Building& house = *twoStoreyHouse(*host);
    const uint32_t index = house.index;
    const std::vector<int> before = houseDamageStateOf(house);
    BuildingBlast hit;
    hit.point = house.position + Vec3(0, 0, house.baseHeight() - house.position.z + 1.2f);
    hit.chargeKg = 2.2f;
    for (int n = 0; n < 4 && !house.isRubble(); ++n)
        house.applyBlastDamage(hit, 1.0f, 0.15f * house.strength, *host->structureEvents);
    ASSERT_FALSE(house.isRubble());
    const std::vector<int> damaged = houseDamageStateOf(house);
    ASSERT_NE(damaged, before) << "the blasts opened a wall";
    MemoryStream sent(1024);
    journalFixedTime = 1000;
    ASSERT_TRUE(EventJournal::writeCurrent(sent));
    journalFixedTime = kNoFixedTime;

    env.host = false;
    env.client = true;
    Battle* client = startSeededVillage(kDamagedVillageSeed);
    ASSERT_NE(client, nullptr);
    ASSERT_EQ(houseDamageStateOf(*client->buildings[index]), before);
    sent.seek(0, kSeekStart);
    journalFixedTime = 1000;
    ASSERT_TRUE(EventJournal::readCurrent(sent, true));
    journalFixedTime = kNoFixedTime;
    for (auto& r : currentEventQueue) r->apply(r->time, r->time);
    EXPECT_EQ(houseDamageStateOf(*client->buildings[index]), damaged);
}

}  // namespace
