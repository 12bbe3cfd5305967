// A launcher fired inside a house: the blast behind it presses the men of the
// firer's storey within 8 m, and nobody on another storey or outside.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "../battle_test_support.h"
#include "battle/services/battle_weapon_world.h"
#include "soldiers/soldier.h"
#include "structures/building.h"
#include "support/test_soldier.h"
#include "units/team/team.h"

using namespace battletest;

namespace {

class BattleBackblastTest : public BattleWithDataFixture {
protected:
    void TearDown() override {
        if (battle) {
            battle->primarySoldiers.clear();
            // The test's teams are its own, not the battle's to delete.
            auto& entities = battle->primaryEntities;
            for (auto& t : teams) entities.erase(std::remove(entities.begin(), entities.end(), t.get()), entities.end());
        }
        for (auto& s : men) s->team = nullptr;
        // A team leaves the battle's list as it goes: before the battle does.
        teams.clear();
        BattleWithDataFixture::TearDown();
    }
    // A man of his own team at the point.
    Soldier* manAt(const Vec3& p) {
        men.push_back(makeTestSoldier(0, uint32_t(men.size())));
        teams.push_back(std::make_unique<Team>());
        Soldier* s = men.back().get();
        s->WorldObject::position = p;
        s->team = teams.back().get();
        teams.back()->soldiers.push_back(s);
        return s;
    }
    std::vector<std::unique_ptr<Team>> teams;
    std::vector<std::unique_ptr<Soldier>> men;
};

TEST_F(BattleBackblastTest, OnlyTheMenOfTheFirersStoreyNearTheBlastFeelIt) {
    Battle& b = make(kStartPlaceholderRow);
    ASSERT_TRUE(setUpVillage(b));
    ASSERT_FALSE(b.standingBuildings.empty());
    const Building* house = nullptr;
    for (const Building* h : b.standingBuildings)
        if (h->storeys.size() >= 2 && h->storeyAtHeight(false, h->baseHeight() + 0.1f) == 0) {
            house = h;
            break;
        }
    ASSERT_NE(house, nullptr) << "a house of two storeys";
    const Vec3 floor(house->position.x, house->position.y, house->baseHeight() + 0.1f);
    Soldier* firer = manAt(floor);
    Soldier* mate = manAt(floor + Vec3(1.0f, 1.0f, 0.0f));
    Soldier* above = manAt(floor + Vec3(0.0f, 0.0f, house->storeyHeight));
    Soldier* outside = manAt(Vec3(house->position.x + 30.0f, house->position.y, house->baseHeight()));
    b.primarySoldiers.clear();
    for (auto& s : men) b.primarySoldiers.push_back(s.get());
    ASSERT_TRUE(firer->isSheltered(false)) << "the firer stands in a storey of the house";
    const Vec3 behind = floor + Vec3(-1.5f, 0.0f, 1.0f);
    b.weaponServices->noticeBackBlast(0, behind, *firer);
    for (auto& t : teams) EXPECT_TRUE(t->pressureEvents.events.empty()) << "no back-blast";
    b.weaponServices->noticeBackBlast(2, behind, *firer);
    EXPECT_FALSE(firer->team->pressureEvents.events.empty());
    EXPECT_FALSE(mate->team->pressureEvents.events.empty());
    EXPECT_TRUE(above->team->pressureEvents.events.empty()) << "another storey";
    EXPECT_TRUE(outside->team->pressureEvents.events.empty()) << "outside the house";
    EXPECT_EQ(above->woundLevel, 0u);
    EXPECT_EQ(outside->woundLevel, 0u);
}

}  // namespace
