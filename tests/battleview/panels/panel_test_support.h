// The village with a rifle squad of two teams of four made in it, for the
// panel tests that read a unit's men, ammunition and casualties.
#pragma once

#include <gtest/gtest.h>

#include "../../battle/battle_test_support.h"
#include "battle/forces/battle_force_maker.h"
#include "core/math/uniform_source.h"
#include "soldiers/combat/soldier_hits.h"
#include "soldiers/figure/default_figure_tables.h"
#include "soldiers/figure/figure_tables.h"
#include "soldiers/soldier.h"
#include "units/squad/squad.h"
#include "units/tables/squad_types.h"
#include "units/tables/team_types.h"
#include "units/team/team.h"

namespace paneltest {

inline constexpr uint32_t kPanelSquadRow = battletest::kRiflemanSquadRow;

// A hit's world without a battle's: fixed draws, nothing else happens.
class FixedPanelDraws : public UniformSource {
public:
    float next01() override { return 0.9f; }
};
class PanelHitWorld : public SoldierHitWorld {
public:
    UniformSource& draws() override { return fixed; }
    FixedPanelDraws fixed;
};

class PanelVillageFixture : public battletest::DefaultKitRiflemenFixture {
protected:
    void SetUp() override {
        DefaultKitRiflemenFixture::SetUp();
        if (IsSkipped()) return;
        installSquadTypeTable(battletest::riflemanSquadTypes());
    }
    void TearDown() override {
        DefaultKitRiflemenFixture::TearDown();
        installSquadTypeTable({});
    }
    // The village started with a squad of side 0 in it; null without the data.
    Squad* villageSquad() {
        Battle& b = make(kStartPlaceholderRow);
        if (!startVillage(b)) return nullptr;
        UnitSpec spec;
        spec.side = 0;
        spec.force = 0;
        spec.branch = 1;
        spec.quality[0] = 3;
        spec.quality[6] = 4;
        Unit* unit = b.forceMaker->makeSquad(1.0f, kPanelSquadRow, 3, spec);
        if (!unit) return nullptr;
        const Vec3 centre(float(b.map->tileRowLength) / 2.0f, float(b.map->tileRows) / 2.0f, 0.0f);
        b.forceMaker->placeUnit(*unit, centre, 0.0f);
        return unit->asSquad();
    }
};

}  // namespace paneltest
