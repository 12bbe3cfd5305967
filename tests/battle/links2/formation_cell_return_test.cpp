// A man at rest outside his team's cell walks back to it, except one standing
// in the open beside a house (within 5 m of its footprint) whose team's spot
// lies less than 20 m off: he keeps the house's cover. On the village, by its
// real houses.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "battle/battle_test_support.h"
#include "map/battle_map.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "structures/building.h"
#include "units/team/team.h"

namespace {

class FormationCellReturnTest : public battletest::DefaultKitRiflemenFixture {
protected:
    Vec3 ground(float x, float y) const { return Vec3(x, y, battle->map->groundHeightAt(x, y)); }
    uint32_t cellOf(const Vec3& p) const { return soldierWorld().cellAt(p.x, p.y); }
    bool nearAnyHouse(const Vec3& p, float metres) const { return battle->isBuildingWithin(p, metres); }
    // Where the man stands and where his team does.
    struct Ground {
        Vec3 besideHouse;  // in the open, 1 to 4 m off a house's footprint
        Vec3 team;         // 8 to 14 m off, in another cell, in the open away from houses
        Vec3 open;         // 8 m or more from any house, in neither of those cells
    };
    bool findGround(Ground& out) const {
        for (const Building* h : battle->standingBuildings) {
            const Vec3 c = h->footprintBox.centre();
            for (int a = 0; a < 16; ++a) {
                const float ang = float(a) * 0.3926991f;
                const Vec3 dir(std::cos(ang), std::sin(ang), 0.0f);
                // Walk out from the house's middle to the first point 2 to 4 m off it.
                Vec3 p;
                bool found = false;
                for (float r = 1.0f; r < 60.0f && !found; r += 0.5f) {
                    p = ground(c.x + dir.x * r, c.y + dir.y * r);
                    const float d = h->footprintBox.distanceTo(p);
                    found = d >= 2.0f && d <= 4.0f && !soldierWorld().buildingAt(p.x, p.y, p.z);
                }
                if (!found) continue;
                for (float r = 8.0f; r <= 14.0f; r += 2.0f)
                    for (int b = 0; b < 16; ++b) {
                        const float bang = float(b) * 0.3926991f;
                        const Vec3 q = ground(p.x + std::cos(bang) * r, p.y + std::sin(bang) * r);
                        if (cellOf(q) == cellOf(p) || nearAnyHouse(q, 8.0f)) continue;
                        // The open point: farther out beyond the team, off every house.
                        for (float s = 30.0f; s <= 90.0f; s += 10.0f) {
                            const Vec3 o = ground(q.x + std::cos(bang) * s, q.y + std::sin(bang) * s);
                            if (nearAnyHouse(o, 8.0f) || cellOf(o) == cellOf(q) || cellOf(o) == cellOf(p)) continue;
                            out = {p, q, o};
                            return true;
                        }
                    }
            }
        }
        return false;
    }
};

TEST_F(FormationCellReturnTest, AManBesideAHouseNearHisTeamsSpotStaysElseHeWalksBack) {
    Battle& b = make(kStartPlaceholderRow);
    if (!startVillage(b)) GTEST_SKIP() << "no village map in the data";
    Ground g;
    ASSERT_TRUE(findGround(g)) << "the village has a house with open ground beside it";
    Team* team = battletest::placeRifleTeam(b, battletest::rifleTeamSpec(0), 9, g.team);
    ASSERT_NE(team, nullptr);
    ASSERT_EQ(team->soldiers.size(), battletest::kRiflemanTeamSize);
    Soldier* s = team->soldiers.back();
    const Vec3 home = s->WorldObject::position;
    const uint32_t teamCell = team->cell();
    ASSERT_EQ(teamCell, cellOf(g.team)) << "the team stands in the cell it was placed in";

    struct Case {
        const char* where;
        Vec3 at;
        bool walks;
    };
    const Case cases[] = {
        {"in his team's cell", home, false},
        {"in the open beside a house, his team's spot near", g.besideHouse, false},
        {"in the open far from any house", g.open, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        s->moveQueue.clear();
        s->setState(1);
        s->WorldObject::position = c.at;
        s->updateBounds();
        ASSERT_EQ(team->cell(), teamCell) << "one man away does not move his team's cell";
        EXPECT_EQ(s->moveToFormationCell(), c.walks);
    }
    // Beside the house with his team gone far off, the house does not hold him.
    for (Soldier* m : team->soldiers)
        if (m != s) {
            m->WorldObject::position = g.open;
            m->updateBounds();
        }
    s->moveQueue.clear();
    s->setState(1);
    s->WorldObject::position = g.besideHouse;
    s->updateBounds();
    ASSERT_EQ(team->cell(), cellOf(g.open));
    EXPECT_TRUE(s->moveToFormationCell()) << "his team's spot lies farther than 20 m";
}

}  // namespace
