// A house of the village falls on the men inside: those upstairs come down
// with the floors gravely hurt, those on the ground floor by chance, and the
// ground is strewn with rubble whose records rebuild it in a replay.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "battle/battle_test_support.h"
#include "battle/links/structure_rubble_links.h"
#include "battle/services/battle_structure_events.h"
#include "core/io/stream.h"
#include "journal/event_journal.h"
#include "journal/records/hazard/hazard_records.h"
#include "journal/records/map/structure_records.h"
#include "map/battle_map.h"
#include "soldiers/combat/soldier_hits.h"
#include "soldiers/soldier.h"
#include "structures/building.h"
#include "units/team/team.h"

namespace {

constexpr uint32_t kCollapseSeed = 23;

// Carries the results of one run out of the helper, so that they can be compared after another
// battle has been started.
struct CollapseOutcome {
    std::vector<uint32_t> wounds;  // upstairs men first, then the ground floor's, then the far team's
    std::vector<Rubble> piles;
    uint32_t buildingIndex = 0;
    uint32_t oldState = 0;
    uint32_t wallPieces = 0;
};

class BuildingCollapseTest : public battletest::RiflemanBattleFixture {
protected:

    // Two men upstairs and two on the ground floor of the house, a second team
    // 100 m off; then blasts until it falls.
    bool collapseWithMenInside(uint32_t seed, CollapseOutcome& out) {
        // Returns false when the village, the house or a team is not to be had, or when the house
        // still stands after the last blast. `out` is complete only when the result is true.
        Battle* b = startSeededVillage(seed);
        if (!b) return false;
        Building* house = battletest::firstTwoStoreyHouse(*b);
        if (!house) return false;
        Vec3 centre = house->position;
        centre.z = house->baseHeight();
        Team* inside = battletest::placeRifleTeam(*b, battletest::rifleTeamSpec(0), 3, centre);
        Vec3 far = centre + Vec3(100, 0, 0);
        far.z = b->map->groundHeightAt(far.x, far.y);
        Team* away = battletest::placeRifleTeam(*b, battletest::rifleTeamSpec(0), 4, far);
        // Exactly four men are required because the tests read wounds by fixed index: 0 and 1
        // upstairs, 2 and 3 on the ground floor, 4 to 7 the far team.
        if (!inside || !away || inside->soldiers.size() != 4) return false;
        for (size_t i = 0; i < inside->soldiers.size(); ++i) {
            Soldier& s = *inside->soldiers[i];
            // Gives -0.5 for even i and +0.5 for odd i, so the two men of each storey stand on
            // opposite sides of the centre.
            const float dx = (float(i % 2) - 0.5f);
            // Men 0 and 1 are raised by one storey height, and all four stand 0.05 above their
            // floor.
            s.WorldObject::position = Vec3(centre.x + dx, centre.y + dx, house->baseHeight() + 0.05f +
                                                                        (i < 2 ? house->storeyHeight : 0.0f));
        }
        BuildingBlast hit;
        hit.point = centre + Vec3(0, 0, 1.2f);
        hit.chargeKg = 2.2f;
        // Index and state are taken before the first blast, because the replay test needs the
        // state the house had before it fell.
        out.buildingIndex = house->index;
        out.oldState = house->state;
        // The cap of 20 blasts keeps the loop finite if the house never becomes rubble; the check
        // below then reports failure.
        for (int n = 0; n < 20 && !house->isRubble(); ++n)
            house->applyBlastDamage(hit, 1.0f, 0.15f * house->strength, *b->structureEvents);
        if (!house->isRubble()) return false;
        for (Soldier* s : inside->soldiers) out.wounds.push_back(s->woundLevel);
        for (Soldier* s : away->soldiers) out.wounds.push_back(s->woundLevel);
        out.piles = b->structureEvents->rubble().piles();
        out.wallPieces = uint32_t(b->structureEvents->rubble().wallPieces().size());
        return true;
    }
};

}  // namespace

TEST_F(BuildingCollapseTest, AFallingHouseHurtsThoseInsideAndLeavesRubble) {
    CollapseOutcome first;
    if (!collapseWithMenInside(kCollapseSeed, first)) GTEST_SKIP() << "no village with a two-storey house";
    ASSERT_EQ(first.wounds.size(), 8u);
    EXPECT_EQ(first.wounds[0], kWoundGrave) << "upstairs men come down with the floors";
    EXPECT_EQ(first.wounds[1], kWoundGrave);
    // Men 2 and 3 are left out because their wounds depend on chance. The comparison of the two
    // runs covers them instead.
    for (size_t i = 4; i < 8; ++i) EXPECT_EQ(first.wounds[i], kWoundNone) << "the team 100 m off is untouched";
    EXPECT_FALSE(first.piles.empty()) << "rubble lies on the ground of the house";
    EXPECT_GT(first.wallPieces, 0u) << "its walls tumble down";
    for (const Rubble& r : first.piles) EXPECT_NE(r.id, 0u);

    // The same seed, the same fall; the ground floor's luck comes from the battle's draws.
    CollapseOutcome again;
    // An assertion rather than a skip: the first run has already shown that the village and the
    // house are there.
    ASSERT_TRUE(collapseWithMenInside(kCollapseSeed, again));
    EXPECT_EQ(again.wounds, first.wounds);
    ASSERT_EQ(again.piles.size(), first.piles.size());
    for (size_t i = 0; i < first.piles.size(); ++i) {
        EXPECT_EQ(again.piles[i].position, first.piles[i].position);
        EXPECT_EQ(again.piles[i].yaw, first.piles[i].yaw);
    }
}

TEST_F(BuildingCollapseTest, TheReplayOfTheFallRebuildsTheSameRubbleAndHurtsNobodyAgain) {
    CollapseOutcome computed;
    if (!collapseWithMenInside(kCollapseSeed, computed)) GTEST_SKIP() << "no village with a two-storey house";
    ASSERT_FALSE(computed.piles.empty());
    // The records as the journal carries them: the state change, then each pile.
    MemoryStream bytes(256);
    BuildingStateJournalRecord fall;
    fall.body = {uint16_t(computed.buildingIndex), uint8_t(computed.oldState), 4, 2};
    // The fall is written ahead of the piles, and the reading below must follow the same order,
    // since the stream holds the records back to back.
    writeBuildingStateRecord(bytes, fall.body);
    for (const Rubble& r : computed.piles) {
        RubbleCreatedRecord rec;
        rec.rubbleId = r.id;
        rec.position = r.position;
        rec.yaw = r.yaw;
        rec.settle = r.settle;
        rec.write(bytes);
    }

    // A fresh copy of the battle with a man upstairs replays them.
    Battle* b = startSeededVillage(kCollapseSeed + 1);
    // This battle has a different seed, so rubble that matches the first run has to come from the
    // records and not from repeated draws.
    ASSERT_NE(b, nullptr);
    Building* house = b->buildings[computed.buildingIndex];
    Vec3 up = house->position;
    up.z = house->baseHeight() + house->storeyHeight + 0.05f;
    Team* inside = battletest::placeRifleTeam(*b, battletest::rifleTeamSpec(0), 3, up);
    ASSERT_NE(inside, nullptr);
    // Every man is moved to the same point upstairs, where the computed fall wounds gravely, so a
    // replay that hurt anyone would show.
    for (Soldier* s : inside->soldiers) s->WorldObject::position = up;

    // Writing left the stream at its end, so it is rewound before reading.
    bytes.seek(0, kSeekStart);
    BuildingStateJournalRecord replayedFall;
    ASSERT_TRUE(readBuildingStateRecord(bytes, replayedFall.body));
    replayedFall.apply(0, 0);
    EXPECT_TRUE(house->isRubble());
    // If applying the fall also made piles, the records that follow would add to them and the
    // count below would not match.
    EXPECT_TRUE(b->structureEvents->rubble().piles().empty()) << "the piles come from their own records";
    EXPECT_GT(b->structureEvents->rubble().wallPieces().size(), 0u);
    for (size_t i = 0; i < computed.piles.size(); ++i) {
        uint8_t type = 0;
        // The type byte is taken off first because createRecord is given the type separately and
        // reads on from there.
        ASSERT_TRUE(readU8(bytes, type));
        ASSERT_EQ(type, RubbleCreatedRecord::kType);
        std::unique_ptr<EventRecord> rec(EventJournal::createRecord(bytes, type));
        ASSERT_NE(rec, nullptr);
        rec->apply(0, 0);
    }
    const std::vector<Rubble>& replayed = b->structureEvents->rubble().piles();
    ASSERT_EQ(replayed.size(), computed.piles.size());
    for (size_t i = 0; i < replayed.size(); ++i) {
        // Ids must survive the replay as well as position and yaw, and the piles must come back in
        // their recorded order.
        EXPECT_EQ(replayed[i].id, computed.piles[i].id);
        EXPECT_EQ(replayed[i].position, computed.piles[i].position);
        EXPECT_EQ(replayed[i].yaw, computed.piles[i].yaw);
    }
    for (Soldier* s : inside->soldiers) EXPECT_EQ(s->woundLevel, kWoundNone) << "wounds replay from their own records";
}
