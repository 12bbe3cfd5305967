// The team detail panel: when it covers the soldier view, the headquarters
// toggles, its tabs and the unit report of a formation's headquarters.
#include <gtest/gtest.h>

#include "panel_test_support.h"
#include "battleview/hud/hud_host.h"
#include "battleview/panels/soldier_view_panel.h"
#include "battleview/panels/team_detail_panel.h"
#include "battle/forces/battle_force_maker.h"
#include "units/formation.h"
#include "units/supply/ammo_tally.h"
#include "vehicles/vehicle.h"

namespace {

Unit* detailSelected = nullptr;

class TeamDetailVillage : public paneltest::PanelVillageFixture {
protected:
    void SetUp() override {
        PanelVillageFixture::SetUp();
        savedHost = hudHost;
        detailSelected = nullptr;
        hudHost.selectedUnit = [] { return detailSelected; };
        hudHost.localSide = []() -> uint32_t { return 0; };
    }
    void TearDown() override {
        hudHost = savedHost;
        detailSelected = nullptr;
        PanelVillageFixture::TearDown();
    }
    HudHost savedHost;
};

TEST(TeamDetailList, RowsOfTenPixelsFromTheTop) {
    EXPECT_EQ(headquartersListRowAt(89), 0);
    EXPECT_EQ(headquartersListRowAt(80), 0);
    EXPECT_EQ(headquartersListRowAt(79), 1);
    EXPECT_EQ(headquartersListRowAt(0), 8);
    EXPECT_EQ(headquartersListRowAt(95), -1);
}

TEST_F(TeamDetailVillage, ASquadThatHeadsAFormationKeepsItsSoldiersUntilItsToggleIsUsed) {
    Squad* squad = villageSquad();
    if (!battle || !battle->map) GTEST_SKIP() << "the village data is not built";
    ASSERT_NE(squad, nullptr);
    Widget strip(nullptr, 0, 0, 1024, 164, false, true, false);
    auto* view = new SoldierViewPanel(&strip);
    TeamDetailPanel& panel = *view->detailPanel;

    // Nothing selected: no panel, the soldier slots stay and toggle B is hidden.
    view->onTimer();
    EXPECT_FALSE(panel.visible);
    EXPECT_TRUE(view->columns[1]->visible && view->columns[2]->visible);
    EXPECT_FALSE(panel.toggles[1]->visible);

    // A rifle squad of no formation has nothing to detail.
    detailSelected = squad;
    EXPECT_FALSE(panel.update());

    Formation platoon(0, 0, 1, 1, 1, "1st Platoon", 0, false);
    Formation section(0, 0, 1, 1, 2, "2nd Section", 0, false);
    platoon.children.push_back(&section);
    platoon.headquartersUnit = squad->subunit(0);
    platoon.members = {squad->subunit(0), squad->subunit(1)};
    squad->formation = squad->subunit(0)->formation = squad->subunit(1)->formation = &platoon;

    view->onTimer();
    EXPECT_FALSE(panel.visible) << "the squad keeps its soldiers";
    EXPECT_TRUE(panel.toggles[1]->visible) << "toggle B offers the headquarters view";
    EXPECT_FALSE(panel.toggles[0]->visible || panel.toggles[2]->visible);

    panel.toggles[1]->mouseEvent(kMouseLeftDown, 5, 5, 0);
    view->onTimer();
    EXPECT_TRUE(panel.visible);
    EXPECT_TRUE(panel.headquartersViewActive);
    EXPECT_TRUE(panel.toggles[2]->visible);
    EXPECT_FALSE(view->columns[1]->visible);

    // Tab 2 does nothing in the headquarters view; tab 1 is the formation report.
    panel.selectTab(2);
    EXPECT_EQ(panel.headquartersTab, 0);
    panel.draw();
    EXPECT_EQ(panel.listMode, 1u) << "the unit report lists the units";
    ASSERT_EQ(panel.lastReportRows.size(), 1u) << "the headquarters unit itself is left out";
    panel.selectTab(1);
    EXPECT_EQ(panel.headquartersTab, 1);
    panel.draw();
    EXPECT_EQ(panel.listMode, 2u);
    ASSERT_EQ(panel.lastReportRows.size(), 1u);
    EXPECT_EQ(panel.lastReportRows[0], "2nd Section");

    // Toggle C goes back to the soldiers.
    panel.toggles[2]->mouseEvent(kMouseLeftDown, 5, 5, 0);
    view->onTimer();
    EXPECT_FALSE(panel.visible);
    EXPECT_TRUE(view->columns[1]->visible);
    squad->formation = squad->subunit(0)->formation = squad->subunit(1)->formation = nullptr;
}

TEST_F(TeamDetailVillage, AVehicleReportsItsRoundsReadyAndCarriedAndItsProtection) {
    if (!villageSquad() || !battle || !battle->map) GTEST_SKIP() << "the village data is not built";
    UnitSpec spec;
    spec.side = 0;
    spec.force = 1;
    spec.quality[0] = 3;
    Vehicle* vehicle = battle->forceMaker->makeVehicle(1, battletest::kRiflemanTeamRow, 31, 3, false, spec, 3);
    if (!vehicle || !vehicle->ownerUnit) GTEST_SKIP() << "no vehicle type in the data";
    detailSelected = vehicle->ownerUnit;
    Widget strip(nullptr, 0, 0, 1024, 164, false, true, false);
    auto* view = new SoldierViewPanel(&strip);
    TeamDetailPanel& panel = *view->detailPanel;
    // The panel as it stands for a crew aboard its own vehicle.
    panel.unit = vehicle->ownerUnit;
    panel.vehicle = vehicle;

    // Ready and carried rounds: the racks' first, then what the crew carries.
    vehicle->stowedAmmo = AmmoTally();
    vehicle->carriedAmmo = AmmoTally();
    vehicle->stowedAmmo.add(5, 1500);
    vehicle->carriedAmmo.add(9, 40);
    for (VehicleComponentState& c : vehicle->components) c.object = nullptr;  // nothing loaded in the guns
    panel.selectTab(0);
    panel.draw();
    ASSERT_EQ(panel.lastReportRows.size(), 2u);

    // Nothing anywhere: the single grey line.
    vehicle->stowedAmmo = AmmoTally();
    vehicle->carriedAmmo = AmmoTally();
    panel.draw();
    ASSERT_EQ(panel.lastReportRows.size(), 1u);

    // Protection: bullets are stopped at least as well as missiles from every face.
    panel.selectTab(2);
    panel.draw();
    for (int face = 0; face < 4; ++face) EXPECT_LE(panel.lastProtection[size_t(face)], panel.lastProtection[size_t(12 + face)]);
    detailSelected = nullptr;
}

}  // namespace
