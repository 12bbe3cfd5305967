// What a benchmark on the village battle needs about it: the battle's
// environment and clock, the range tables, the data set's resources, and the
// village scenario set up and started as a battle (seed 99).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "battle/battle.h"
#include "battle/phase_table.h"
#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "core/io/stream.h"
#include "core/time/periodic_timer.h"
#include "engine/engine_test_clock.h"
#include "journal/journal_test_support.h"
#include "scenario/mission_data.h"
#include "scenario/scenario_battle.h"
#include "support/gl_test_context.h"
#include "support/village_map.h"
#include "weapons/ballistics/range_table.h"
#include "weapons/support/support_ammunition.h"

namespace villagebench {

struct VillageBench {
    journaltest::TestEnvironment env;
    enginetest::TestClock clock;
    std::unique_ptr<ResourceManager> resources;
    std::unique_ptr<Battle> battle;

    // The environment, clocks, tables and resources in place; false without
    // an OpenGL context.
    bool prepare() {
        if (!gltest::glTestContext().context) return false;
        installBattleEnvironment(&env);
        static journaltest::TestEnvironment* current = nullptr;
        current = &env;
        periodicTimerClock = [] { return current->gameTime(); };
        // As a battle the menus start: every range table built before its first frame.
        precomputeRangeTablesAt(true, 0);
        precomputeSupportRangeTables(true);
        resources = std::make_unique<ResourceManager>();
        resources->scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
        return true;
    }

    // The village scenario set up and started in a new battle; false without
    // the map in the data or when the scenario is refused.
    bool startVillage() {
        const std::vector<char>& bytes = villagemap::fileBytes(BROV_BINARY_DIR);
        if (bytes.empty()) return false;
        MemoryStream file(uint32_t(bytes.size()));
        file.write(bytes.data(), uint32_t(bytes.size()));
        file.rewind();
        battle = std::make_unique<Battle>(kStartPlaceholderRow);
        MissionData mission;
        if (setUpBattleFromScenario(*battle, file, 5, mission) != ScenarioBattleResult::Ok || !battle->map) return false;
        battle->startFromScenario(false);
        battle->seedRandom(99);
        return true;
    }
};

}  // namespace villagebench
