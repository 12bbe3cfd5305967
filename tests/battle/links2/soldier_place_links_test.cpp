// The battle answers where a crew member stands at his piece and which render
// pass his figure is drawn in.
#include <gtest/gtest.h>

#include "battle/links/soldier_team_links.h"
#include "engine/render/shadow_map.h"
#include "engine/world/view_state.h"
#include "weapons/tables/weapon_table.h"
#include "weapons/weapon/small_arms.h"

namespace {

// The first crew-served weapon row whose layout has a place with the gunner
// flag beside one without; 0 when none.
uint32_t crewRowWithAGunnerPlace() {
    for (uint32_t r = 1; r < kWeaponRows; ++r) {
        const WeaponRow& row = weaponTableRow(r);
        if (!row.crewServed || row.weightKg >= 9999.0f) continue;
        const SmallArms w(r, nullptr, 0, 1);
        bool flagged = false, plain = false;
        for (uint32_t i = 0; i < w.crewPositionCount(); ++i)
            (w.crewPosition(i).flagA ? flagged : plain) = true;
        if (flagged && plain) return r;
    }
    return 0;
}

}  // namespace

TEST(SoldierPlaceLinks, ACrewRoleGetsItsPlacesGunnerFlagAndStanceFromTheLayout) {
    const LinkedSoldierWorld world;
    const uint32_t row = crewRowWithAGunnerPlace();
    ASSERT_NE(row, 0u) << "no crew-served row has a gunner place";
    const SmallArms weapon(row, nullptr, 0, 1);
    bool anyFlag = false;
    for (uint32_t role = 0; role < weapon.crewPositionCount(); ++role) {
        const CrewPositionEntry& entry = weapon.crewPosition(role);
        const SoldierWorld::CrewPositionRecord record = world.weaponCrewPosition(&weapon, role);
        EXPECT_EQ(record.positionFlag, entry.flagA != 0) << "row " << row << " role " << role;
        EXPECT_EQ(record.stance < 0, entry.headingDeg < 0.0f) << "row " << row << " role " << role;
        anyFlag = anyFlag || record.positionFlag;
    }
    EXPECT_TRUE(anyFlag) << "order 22 would never find a place of its own";
    // Roles past the layout, and no weapon, serve nothing.
    EXPECT_FALSE(world.weaponCrewPosition(&weapon, weapon.crewPositionCount()).positionFlag);
    EXPECT_FALSE(world.weaponCrewPosition(&weapon, 99).positionFlag);
    EXPECT_FALSE(world.weaponCrewPosition(nullptr, 0).positionFlag);
}

TEST(SoldierPlaceLinks, FiguresKnowWhenTheShadowPassDrawsThem) {
    const LinkedSoldierWorld world;
    EXPECT_FALSE(world.isAlternatePass()) << "no shadow map: the ordinary pass";
    ShadowMap shadows;
    viewState.shadowMap = &shadows;
    struct Case {
        RenderMode mode;
        bool alternate;
    } cases[] = {{RenderMode::Normal, false}, {RenderMode::ShadowPass, true}, {RenderMode::AdditiveLighting, false}};
    for (const Case& c : cases) {
        shadows.renderMode = c.mode;
        EXPECT_EQ(world.isAlternatePass(), c.alternate) << int(c.mode);
    }
    viewState.shadowMap = nullptr;
}
