// A battle under test: a test environment installed, the clocks the timers read,
// and a Battle built and torn down around each test.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../journal/journal_test_support.h"
#include "battle/battle.h"
#include "battle/forces/battle_force_maker.h"
#include "battle/forces/battle_force_worlds.h"
#include "battle/phase_table.h"
#include "core/math/vec3.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/terrain/terrain_types.h"
#include "structures/building.h"
#include "core/io/resource_manager.h"
#include "core/io/stream.h"
#include "engine/engine_test_clock.h"
#include "engine/world/view_state.h"
#include "scenario/mission_data.h"
#include "scenario/scenario_battle.h"
#include "soldiers/figure/default_figure_tables.h"
#include "soldiers/figure/figure_tables.h"
#include "soldiers/soldier.h"
#include "support/gl_test_context.h"
#include "ui/widget.h"
#include "units/tables/squad_types.h"
#include "units/tables/team_types.h"
#include "units/team/team.h"
#include "weapons/support/artillery_battery.h"
#include "weapons/weapon/small_arms.h"

namespace battletest {

// The engine's clock read from the battle's, as the game runs it (the effects
// and sprites then live on the battle's game time), for the guard's life.
struct BattleEngineClock {
    EngineClock saved = engineClock;
    BattleEngineClock() {
        engineClock = {[] { return battleEnv().gameTime(); }, [] { return battleEnv().gameDeltaMs(); },
                       [] { return battleEnv().wallClock(); }, [] { return battleEnv().frameDeltaMs(); }};
    }
    ~BattleEngineClock() { engineClock = saved; }
    BattleEngineClock(const BattleEngineClock&) = delete;
    BattleEngineClock& operator=(const BattleEngineClock&) = delete;
};

class BattleFixture : public journaltest::EnvironmentFixture {
protected:
    std::unique_ptr<Battle> battle;
    void SetUp() override {
        EnvironmentFixture::SetUp();
        std::srand(7);
    }
    void TearDown() override {
        discard();
        // A battle's teardown closes its screen, which became the widgets' root;
        // outside the game's frame loop nothing deletes a closed root, and the
        // next test would build its screens under it.
        if (Widget* root = Widget::root(); root && root->closed) delete root;
        EnvironmentFixture::TearDown();
    }
    Battle& make(uint32_t phase) {
        discard();
        battle = std::make_unique<Battle>(phase);
        return *battle;
    }
    // A copy of a network battle in its battle row, in the first minute of play
    // with its game clock running; `appliedPauseMode` as the minute's restart left it.
    Battle& makeNetworkCopy(bool hosting, uint32_t appliedPauseMode) {
        env.host = hosting;
        env.client = !hosting;
        env.side = hosting ? 0 : 1;
        Battle& b = make(hosting ? kNetworkHostRow : kNetworkClientRow);
        b.turnStart = 1;
        b.turnEnd = b.nextMinute = 60000;
        b.appliedPauseMode = appliedPauseMode;
        env.setGameClockRunning(true);
        return b;
    }
    void discard() {
        if (!battle) return;
        battle->destroy();
        battle.reset();
        battleInstance = nullptr;
    }
    // What `draws` gives of three battles seeded `seed`, `seed` and `otherSeed`,
    // each made after the system generator was left in another state: a battle
    // drawing only from its seeded generators gives the first two alike.
    template <class Draws>
    auto runsOfSeeds(uint32_t seed, uint32_t otherSeed, Draws draws)
        -> std::array<decltype(draws(std::declval<Battle&>())), 3> {
        std::array<decltype(draws(std::declval<Battle&>())), 3> runs;
        const uint32_t seeds[3] = {seed, seed, otherSeed};
        for (int i = 0; i < 3; ++i) {
            std::srand(unsigned(i) * 31u + 5u);
            for (int k = 0; k < i * 17; ++k) (void)std::rand();
            Battle& b = make(1);
            b.seedRandom(seeds[i]);
            runs[size_t(i)] = draws(b);
            discard();
        }
        return runs;
    }
};

// A battle over the real driver with the data set's pictures at hand (skipped
// without a display).
class BattleWithDataFixture : public BattleFixture {
protected:
    void SetUp() override {
        BattleFixture::SetUp();
        REQUIRE_GL_CONTEXT();
        resources = std::make_unique<ResourceManager>();
        resources->scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
    }
    void TearDown() override {
        BattleFixture::TearDown();
        resources.reset();
    }
    // The data set's scenario of the map `mapName` set up in the battle (map seed
    // 5), not yet started; false without the data or when the scenario is refused.
    static bool setUpScenario(Battle& b, const std::string& mapName) {
        std::ifstream in(std::string(BROV_BINARY_DIR) + "/Data/maps/" + mapName + ".btt", std::ios::binary);
        if (!in) return false;
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        MemoryStream file(uint32_t(bytes.size()));
        file.write(bytes.data(), uint32_t(bytes.size()));
        file.rewind();
        MissionData mission;
        return setUpBattleFromScenario(b, file, 5, mission) == ScenarioBattleResult::Ok && b.map;
    }
    // The village scenario set up, not yet started.
    static bool setUpVillage(Battle& b) { return setUpScenario(b, "village farmland"); }
    // The village scenario set up and started; false without the data.
    static bool startVillage(Battle& b) {
        if (!setUpVillage(b)) return false;
        b.startFromScenario(false);
        return true;
    }
    // A vehicle of the type row for the side's force 1, without a crew, as the
    // force maker makes one for a roster; null when it is not made.
    static Vehicle* makeForceVehicle(Battle& b, uint32_t typeRow, uint32_t side) {
        UnitSpec spec;
        spec.side = side;
        spec.force = 1;
        return b.forceMaker->makeVehicle(typeRow, 0, 1, 0, false, spec, 3);
    }
    std::unique_ptr<ResourceManager> resources;
};

// A team type table whose row 1 is a rifle team: a leader (soldier type 2,
// rank 6) and three riflemen (type 1, ranks 3, 2, 2).
inline constexpr uint32_t kRiflemanTeamRow = 1, kRiflemanTeamSize = 4;
inline std::vector<TeamTypeRow> riflemanTeamTypes() {
    std::vector<TeamTypeRow> rows(2);
    rows[kRiflemanTeamRow].c[0] = 1;
    rows[kRiflemanTeamRow].c[1] = 40;
    const uint32_t types[kRiflemanTeamSize] = {2, 1, 1, 1};
    const int32_t ranks[kRiflemanTeamSize] = {6, 3, 2, 2};
    for (uint32_t k = 0; k < kRiflemanTeamSize; ++k) {
        rows[kRiflemanTeamRow].c[7 + 2 * k] = int32_t(types[k]);
        rows[kRiflemanTeamRow].c[8 + 2 * k] = ranks[k];
    }
    return rows;
}

// A regular unit of the side (force 1, quality 3), as the rifle teams of the
// battle tests are made.
inline UnitSpec rifleTeamSpec(uint32_t side) {
    UnitSpec spec;
    spec.side = side;
    spec.force = 1;
    spec.quality[0] = 3;
    return spec;
}

// A rifle team of the battle's making standing at the point; null when the
// battle cannot make it.
inline Team* placeRifleTeam(Battle& b, const UnitSpec& spec, int32_t number, const Vec3& at, float facing = 0.0f) {
    Team* team = b.forceMaker->makeTeam(1.0f, kRiflemanTeamRow, number, spec);
    if (team) b.forceMaker->placeUnit(*team, at, facing);
    return team;
}

// The team closes up about the man in `keep`'s place, a pace or two apart,
// all in his map cell: its men at rest then stand in their team's cell and
// have no walk back to it. False when the cell has no room for them all.
inline bool closeUpInOneCell(Battle& b, Team& team, size_t keep = 0) {
    if (keep >= team.soldiers.size()) return false;
    const Vec3 centre = team.soldiers[keep]->WorldObject::position;
    const uint32_t cell = b.map->cellAt(Vec3(centre.x, centre.y, 0.0f)).number;
    size_t next = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            if (next == keep) ++next;
            if (next >= team.soldiers.size()) return true;
            Vec3 p = centre + Vec3(float(dx), float(dy), 0.0f);
            if ((dx == 0 && dy == 0) || b.map->cellAt(Vec3(p.x, p.y, 0.0f)).number != cell) continue;
            p.z = b.map->groundHeightAt(p.x, p.y);
            Soldier* m = team.soldiers[next++];
            m->WorldObject::position = p;
            m->updateBounds();
        }
    if (next == keep) ++next;
    return next >= team.soldiers.size();
}

// The soldier types rifle teams are made of: 1, a rifleman, and 2, a leader,
// each with a figure of his own.
inline SoldierFigureTables riflemanFigureTables() {
    SoldierFigureTables tables;
    tables.soldierTypes = {{}, {1, 0, 0, 0, 1, 0}, {2, 0, 0, 0, 2, 0}};
    return tables;
}

// A squad type table whose row 1 is a rifle squad of two rifle teams.
inline constexpr uint32_t kRiflemanSquadRow = 1;
inline std::vector<SquadTypeRow> riflemanSquadTypes() {
    std::vector<SquadTypeRow> rows(2);
    rows[kRiflemanSquadRow] = SquadTypeRow{1, 2, 2076, 2305, 0, 0, 0, {kRiflemanTeamRow, kRiflemanTeamRow, 0}};
    return rows;
}

// The fixture `Base` with the tables its tests make soldiers and teams from
// installed for each test, and taken away only after the test's battle has
// gone (its teams read them to the end): the soldier tables `tables`
// (riflemanFigureTables) and the team types `teamTypes` (riflemanTeamTypes). A
// fixture that needs other tables sets them in its constructor.
template <class Base>
class WithRiflemanTables : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        if (this->IsSkipped()) return;
        installSoldierFigureTables(&tables);
        installTeamTypeTable(teamTypes);
    }
    void TearDown() override {
        Base::TearDown();  // the battle goes first
        installTeamTypeTable({});
        installSoldierFigureTables(nullptr);
    }
    SoldierFigureTables tables = riflemanFigureTables();
    std::vector<TeamTypeRow> teamTypes = riflemanTeamTypes();
};

// Distance over the ground, heights aside.
inline float flatDistance(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The middle of the battle's buildings, about which the village tests set their teams.
inline Vec3 buildingsMiddle(const Battle& b) {
    Vec3 middle;
    for (const Building* building : b.buildings)
        middle = middle + building->WorldObject::position / float(b.buildings.size());
    return middle;
}

// Where the team's men stand on average.
inline Vec3 teamMiddle(const Team& team) {
    Vec3 c;
    for (const Soldier* s : team.soldiers) c = c + s->WorldObject::position / float(team.soldiers.size());
    return c;
}

// A battery of row 1 (three mortars) of the side and force, registered with the
// battle, whose teardown deletes it.
inline ArtilleryBattery* addMortarBattery(Battle& b, uint32_t side, uint32_t force) {
    BatterySetup setup;
    setup.batteryRow = 1;
    setup.side = side;
    setup.force = force;
    auto* battery = new ArtilleryBattery(setup);
    battery->issueId();
    b.registerSupportAsset(battery);
    return battery;
}

// What every man of a team is armed with: a rifle of the row, loaded or not,
// rounds carried to reload it, and the level he fights at (none: as made).
struct RifleKit {
    uint32_t weaponRow = 0;
    bool loaded = true;
    int32_t roundsCarried = 0;
    std::optional<uint32_t> level;
};

// Arms every man of the team with the kit. The rifles are the test's (in
// `owned`, each man's primary weapon) or, without `owned`, the battle's: its
// equipment pool takes them and each man adds his to his weapons.
inline void armRifles(Battle& b, Team& team, const RifleKit& kit,
                      std::vector<std::unique_ptr<SmallArms>>* owned = nullptr) {
    for (Soldier* s : team.soldiers) {
        std::unique_ptr<SmallArms> rifle = SmallArms::ofRow(kit.weaponRow, 0, 5, nullptr);
        if (owned) rifle->owner = s;
        if (kit.loaded) rifle->loadAmmunition(rifle->defaultAmmunitionType(), std::max(rifle->roundsPerLoad(), 1));
        if (kit.roundsCarried > 0) s->ammunition.add(rifle->defaultAmmunitionType(), kit.roundsCarried);
        if (kit.level) s->level = *kit.level;
        if (owned) {
            s->primaryWeapon = rifle.get();
            owned->push_back(std::move(rifle));
        } else {
            SmallArms* kept = rifle.get();
            b.forceWorlds->soldiers.equipment.adopt(std::move(rifle));
            s->addWeapon(kept);
        }
    }
}

// Which ground a test may set its men and charges on: dry, or also walkable
// (no blocking foot cost), or also drivable (no blocking wheeled cost).
enum class OpenGround { Dry, Walkable, WalkableAndDrivable };

// Whether the tile is inside the map, of the rule's ground, with no obstacle
// piece and under no building.
inline bool openGroundTile(const Battle& b, int32_t x, int32_t y, OpenGround rule) {
    const BattleMap& map = *b.map;
    if (!map.tileInside(x, y)) return false;
    const MapTile& t = map.tile(x, y);
    if (terrainTypeTable[t.terrain].water || t.obstacleClass() != 0) return false;
    if (rule != OpenGround::Dry && tileMovementCost(t, 0) >= 9999) return false;
    if (rule == OpenGround::WalkableAndDrivable && tileMovementCost(t, 2) >= 9999) return false;
    for (const Building* building : b.buildings)
        if (building->containsPoint(float(x), float(y))) return false;
    return true;
}

// Every tile within `reach` tiles of the point is open ground of the rule.
inline bool openGroundAround(const Battle& b, const Vec3& p, int32_t reach, OpenGround rule) {
    const int32_t x = BattleMap::roundToTile(p.x), y = BattleMap::roundToTile(p.y);
    for (int32_t dy = -reach; dy <= reach; ++dy)
        for (int32_t dx = -reach; dx <= reach; ++dx)
            if (!openGroundTile(b, x + dx, y + dy, rule)) return false;
    return true;
}

// Two points `range` apart, about the map's middle ground every 30 m and turned
// every 30 degrees, each on the ground, that `accept` takes (it sees them with
// their heights); false when it takes none.
template <class Accept>
bool findPointPair(const Battle& b, float range, Vec3& from, Vec3& to, Accept accept) {
    const float sizeX = float(b.map->tileRowLength), sizeY = float(b.map->tileRows);
    for (float cy = 120.0f; cy < sizeY - 120.0f; cy += 30.0f)
        for (float cx = 120.0f; cx < sizeX - 120.0f; cx += 30.0f)
            for (int32_t degrees = 0; degrees < 180; degrees += 30) {
                const float a = float(degrees) * 3.14159265f / 180.0f;
                const Vec3 half(std::cos(a) * range * 0.5f, std::sin(a) * range * 0.5f, 0.0f);
                from = Vec3(cx, cy, 0.0f) - half;
                to = Vec3(cx, cy, 0.0f) + half;
                from.z = b.map->groundHeightAt(from.x, from.y);
                to.z = b.map->groundHeightAt(to.x, to.y);
                if (accept(from, to)) return true;
            }
    return false;
}

// The battle with the default soldier tables, whose rifleman's loadout names
// a rifle, four loads and two grenades, and the rifleman team types.
class DefaultKitRiflemenFixture : public WithRiflemanTables<BattleWithDataFixture> {
protected:
    DefaultKitRiflemenFixture() { tables = defaultSoldierFigureTables(); }
};

// A battle over the data set with the rifle team's types installed: soldier
// types 1 (rifleman) and 2 (leader) with their figures, and the team types of
// riflemanTeamTypes.
class RiflemanBattleFixture : public WithRiflemanTables<BattleWithDataFixture> {
protected:
    // The village started at game time 1000 and seeded; every such battle starts
    // from the same system draws, set again once the map's first load (which
    // fills caches with draws of its own) is done. Null without the data.
    Battle* startSeededVillage(uint32_t seed) {
        std::srand(11);
        env.setGameTime(1000);
        enginetest::TestClock::gameTime = 1000;
        Battle& b = make(kStartPlaceholderRow);
        if (!startVillage(b)) return nullptr;
        std::srand(11);
        b.seedRandom(seed);
        return &b;
    }
};

// The first standing house of two storeys built of facades, or null.
inline Building* firstTwoStoreyHouse(Battle& b) {
    for (Building* h : b.standingBuildings)
        if (h->storeyCountValue >= 2 && !h->isModelBuilding() && h->storeys.size() >= 2) return h;
    return nullptr;
}

}  // namespace battletest
