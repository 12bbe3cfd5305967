// The scenarios our generator writes carry forces, set-up zones, objectives and
// briefings, and every unit of them stands in its side's zone.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

#include "battle/ai/ai_plan.h"
#include "battle/links/soldier_loadout_links.h"
#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "map/build/map_block_loader.h"
#include "scenario/briefing/briefing_texts.h"
#include "scenario/content_modules.h"
#include "scenario/forces/forces_block.h"
#include "scenario/forces/organisation_tables.h"
#include "scenario/forces/roster_cost.h"
#include "scenario/forces/roster_dry_run.h"
#include "scenario/mission_data.h"
#include "scenario/scenario_file.h"
#include "soldiers/figure/default_figure_tables.h"
#include "soldiers/figure/figure_tables.h"
#include "structures/fieldworks/fortification.h"
#include "units/tables/squad_types.h"
#include "units/tables/team_types.h"
#include "units/tables/unit_rating.h"
#include "vehicles/gunnery/vehicle_air_defence.h"
#include "vehicles/types/vehicle_type.h"
#include "weapons/support/aircraft_rules.h"

namespace {

struct LoadedScenario {
    ScenarioFileParts parts;
    MissionData mission;
    BriefingTexts briefing{true};
    ForcesBlock forces;
    MapBuildInput map;
};

class DefaultScenarios : public ::testing::Test {
protected:
    void SetUp() override {
        savedOrganisation = organisationTables();
        savedTeams = teamTypeTable();
        savedSquads = squadTypeTable();
        initContentModules();
        ResourceManager resources;
        resources.scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
        ASSERT_TRUE(loadOrganisationTables(resources)) << "make the game data first";
        ASSERT_TRUE(loadTeamTypeTable(resources));
        ASSERT_TRUE(loadSquadTypeTable(resources));
        RosterRecordRegistry::instance().reset();
    }
    void TearDown() override {
        RosterRecordRegistry::instance().reset();
        installOrganisationTables(savedOrganisation);
        installTeamTypeTable(savedTeams);
        installSquadTypeTable(savedSquads);
    }
    void load(const std::string& name, LoadedScenario& out) {
        std::ifstream in(std::string(BROV_BINARY_DIR) + "/Data/maps/" + name + ".btt", std::ios::binary);
        ASSERT_TRUE(in) << name;
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        MemoryStream file(uint32_t(bytes.size()));
        file.write(bytes.data(), uint32_t(bytes.size()));
        file.rewind();
        ASSERT_TRUE(splitScenarioFile(file, out.parts)) << name;
        ASSERT_EQ(out.mission.read(*out.parts.mission, out.parts.bodyVersion, false, nullptr), MissionReadResult::Ok);
        ASSERT_EQ(out.briefing.readCompressed(*out.parts.briefing, out.parts.prologue.version), BriefingReadResult::Ok);
        const RosterReadResult forces = out.forces.read(*out.parts.forces, kRosterDataVersion);
        ASSERT_TRUE(forces.ok()) << forces.message;
        ASSERT_EQ(loadMapBlock(*out.parts.map, out.parts.bodyVersion, 1, out.map), MapBlockError::None);
    }
    OrganisationTables savedOrganisation;
    std::vector<TeamTypeRow> savedTeams;
    std::vector<SquadTypeRow> savedSquads;
};

int32_t zoneAt(const MapBuildInput& map, const Vec3& p) {
    const int32_t width = 2 * map.blocksX, height = 2 * map.blocksY;
    const int32_t i = int32_t(p.x / 8.0f), j = int32_t(p.y / 8.0f);
    if (p.x < 0 || p.y < 0 || i >= width || j >= height) return -1;
    return map.squares[size_t(j) * size_t(width) + size_t(i)].zoneKey;
}

std::map<DryRunEntity::Kind, int32_t> countBySide(const RosterDryRun& run, uint32_t side) {
    std::map<DryRunEntity::Kind, int32_t> n;
    for (const DryRunEntity& e : run.entities)
        if (e.side == side) ++n[e.kind];
    return n;
}

TEST_F(DefaultScenarios, EveryUnitStandsInItsSidesSetUpZone) {
    for (const char* name : {"village farmland", "wooded valley", "test ground", "river crossing", "armoured meeting",
                             "fortified line"}) {
        LoadedScenario s;
        load(name, s);
        RosterDryRun run;
        createScenarioForces(run, s.forces);
        int32_t placed = 0;
        for (const DryRunEntity& e : run.entities) {
            using K = DryRunEntity::Kind;
            if (e.kind == K::Formation || e.kind == K::Battery || e.kind == K::Aircraft) continue;
            ASSERT_TRUE(e.placed || e.kind == K::SquadTeam) << name;
            EXPECT_EQ(zoneAt(s.map, e.position), e.side == 0 ? 1 : 4)
                << name << ": side " << e.side << " at " << e.position.x << ", " << e.position.y;
            ++placed;
        }
        EXPECT_GT(placed, 0) << name;
    }
}

TEST_F(DefaultScenarios, TheVillageIsACompanyAttackOnACompanyDugIn) {
    LoadedScenario s;
    load("village farmland", s);
    RosterDryRun run;
    createScenarioForces(run, s.forces);
    using K = DryRunEntity::Kind;
    auto blue = countBySide(run, 0), red = countBySide(run, 1);
    EXPECT_EQ(blue[K::Vehicle], 2);                          // two tanks
    EXPECT_EQ(blue[K::Crew], 2);
    EXPECT_EQ(blue[K::Battery], 1);                          // the supporting battery
    EXPECT_GE(blue[K::Squad], 10);                           // three platoons' squads and the mortar section
    EXPECT_GE(blue[K::Formation], 6);
    EXPECT_EQ(red[K::Minefield], 4);
    EXPECT_EQ(red[K::Fortification], 10);
    EXPECT_EQ(red[K::Vehicle], 0);
    EXPECT_GE(red[K::Squad], 9);
    // The formations hang together: headquarters, three platoons and two sections under the company.
    const DryRunEntity* company = nullptr;
    int32_t underCompany = 0;
    for (const DryRunEntity& e : run.entities) {
        if (e.kind != K::Formation || e.side != 0) continue;
        if (company == nullptr) company = &e;
        else if (e.parent == company) ++underCompany;
    }
    EXPECT_EQ(underCompany, 6);
    // The forces have a price.
    PriceContext context;
    resetTypeCostCache();
    const ElementCost attack = rosterRecordCost(*s.forces.rosters[0][0], true, context);
    EXPECT_GT(attack.price, 300);
    EXPECT_TRUE(attack.available);
}

// The fortified line holds every kind of field work a side can lay, flail
// tanks, a bunker line of concrete bunkers and catalogue blockhouses, a farm of
// catalogue buildings, and a reinforcement group for each side that comes at a
// set time; the works keep arrival group 0 and the groups' members carry theirs.
TEST_F(DefaultScenarios, TheFortifiedLineHoldsItsWorksFlailsBlockhousesAndReinforcements) {
    LoadedScenario s;
    load("fortified line", s);
    RosterDryRun run;
    createScenarioForces(run, s.forces);
    using K = DryRunEntity::Kind;
    std::map<uint32_t, int32_t> works;   // fortifications of the defender by kind
    std::map<uint32_t, int32_t> vehicles[2];  // vehicles by type row
    for (const DryRunEntity& e : run.entities) {
        if (e.kind == K::Fortification && e.side == 1) ++works[e.typeRow];
        if (e.kind == K::Vehicle) ++vehicles[e.side][e.typeRow];
    }
    for (uint32_t kind : {kFortWire, kFortSandbags, kFortFoxholes, kFortHedgehogs, kFortTrench, kFortTargetMarker})
        EXPECT_GT(works[kind], 0) << "no works of kind " << kind;
    EXPECT_GE(works[kFortWire], 20) << "the wire is a line, not a post";
    EXPECT_GE(works[kFortTrench], 20);
    auto red = countBySide(run, 1), blue = countBySide(run, 0);
    EXPECT_GE(red[K::Minefield], 8);
    EXPECT_EQ(red[K::Ied], 3);
    EXPECT_EQ(blue[K::Fortification] + blue[K::Minefield] + blue[K::Ied], 0);
    // Three bunkers for the defender, flails beside the attacker's tanks: the
    // rows are the vehicle table's own bunker and flail rows.
    int32_t bunkers = 0;
    for (const auto& [row, n] : vehicles[1]) bunkers += (row >= 246 && row <= 270) ? n : 0;
    EXPECT_EQ(bunkers, 3);
    EXPECT_EQ(vehicles[0][23], 2) << "two flail tanks";
    EXPECT_GE(blue[K::Vehicle], 5);
    // A reinforcement group for each side at a set time, each with members.
    ASSERT_EQ(s.forces.reinforcements.size(), 2u);
    for (const ReinforcementEntry& e : s.forces.reinforcements) {
        EXPECT_EQ(e.group, 1);
        EXPECT_GT(e.arrivalSeconds, 0u);
        EXPECT_FALSE(e.label.empty());
        int32_t members = 0, worksInGroup = 0;
        std::vector<RosterRecord*> all;
        for (auto& root : s.forces.rosters[size_t(e.side)]) root->collectTree(all);
        for (RosterRecord* r : all) {
            if (!r->isLeaf()) continue;
            const bool work = r->kind == kElementMinefield || r->kind == kElementIed || r->kind == kElementFortification;
            if (r->groupBytes[0] == uint8_t(e.group)) (work ? worksInGroup : members) += 1;
        }
        EXPECT_GT(members, 0) << "side " << e.side;
        EXPECT_EQ(worksInGroup, 0) << "side " << e.side;
    }
    EXPECT_NE(s.forces.reinforcements[0].side, s.forces.reinforcements[1].side);
    // The blockhouses on the crest and the farm behind them are catalogue
    // buildings, and the battle starts at dawn.
    int32_t catalogue = 0, onTheCrest = 0;
    for (const auto& b : s.map.buildings) {
        if (b.catalogueId < 0) continue;
        ++catalogue;
        const float northing = 4.0f * float(b.y);
        onTheCrest += northing > 430.0f && northing < 480.0f ? 1 : 0;
    }
    EXPECT_EQ(onTheCrest, 3) << "the bunker line";
    EXPECT_GE(catalogue, 6);
    EXPECT_LT(s.mission.timeOfDay, 7 * 60);
}

// The roster alone, without a battle, rates the village's rifle teams against
// men and armour from what their weapons can do.
TEST_F(DefaultScenarios, TheVillagesRifleTeamsRateAgainstMenAndArmourInADryRun) {
    LoadedScenario s;
    load("village farmland", s);
    RosterDryRun run;
    createScenarioForces(run, s.forces);
    installSoldierFigureTables(&defaultSoldierFigureTables());
    installSoldierTypeSources(&weaponTableLoadouts());
    constexpr int32_t kRifleContactClass = 0;
    int32_t rated = 0;
    for (const DryRunEntity& e : run.entities) {
        if (e.kind != DryRunEntity::Kind::Team && e.kind != DryRunEntity::Kind::SquadTeam) continue;
        if (e.typeRow >= teamTypeTable().size() || teamTypeTable()[e.typeRow].contactClass() != kRifleContactClass)
            continue;
        UnitRatingOutputs r;
        teamTypeRating(e.typeRow, UnitRatingInputs{}, r);
        EXPECT_GT(r.ratingA, 0.0f) << "team type " << e.typeRow;
        EXPECT_GT(r.ratingB, 0.0f) << "team type " << e.typeRow;
        EXPECT_LE(r.ratingB, 7.0f) << "at most 1 a man";
        ++rated;
    }
    installSoldierTypeSources(nullptr);
    installSoldierFigureTables(nullptr);
    EXPECT_GT(rated, 0) << "the village fields no rifle team";
}

TEST_F(DefaultScenarios, TheValleyIsAMeetingOfTwoPlatoonsAndTheRangeHasNoEnemy) {
    LoadedScenario valley;
    load("wooded valley", valley);
    ASSERT_EQ(valley.forces.rosters[0].size(), 1u);
    ASSERT_EQ(valley.forces.rosters[1].size(), 1u);
    EXPECT_EQ(formationTemplate(valley.forces.rosters[0][0]->typeRow).echelon, 6u);
    EXPECT_EQ(formationTemplate(valley.forces.rosters[1][0]->typeRow).echelon, 6u);
    EXPECT_EQ(valley.forces.rosters[0][0]->nation, 1u);  // British
    EXPECT_EQ(valley.forces.rosters[1][0]->nation, 9u);  // German

    LoadedScenario range;
    load("test ground", range);
    RosterDryRun run;
    createScenarioForces(run, range.forces);
    for (const DryRunEntity& e : run.entities)
        if (e.side == 1) {
            EXPECT_EQ(e.kind, DryRunEntity::Kind::Fortification);
        }
    // The range party's plan holds: no step sends anybody anywhere.
    AiPlanData plans;
    ASSERT_EQ(readAiPlanData(*range.parts.plans, plans), AiPlanReadResult::Ok);
    ASSERT_FALSE(plans.sets[1].empty());
    for (const AiPlanSet& set : plans.sets[1])
        for (const auto& steps : set.groups)
            for (const AiPlan& step : steps) EXPECT_TRUE(step.destination.cells.empty());
}

// The river crossing brings every kind of support: a battery and on-map mortars
// on each side, a fighter-bomber on call for the attacker, and vehicles that
// fire at aircraft for the defender; tanks for the attacker.
TEST_F(DefaultScenarios, TheRiverCrossingHasSupportOnBothSidesAndFlakAgainstTheAttackersAircraft) {
    LoadedScenario s;
    load("river crossing", s);
    RosterDryRun run;
    createScenarioForces(run, s.forces);
    using K = DryRunEntity::Kind;
    auto blue = countBySide(run, 0), red = countBySide(run, 1);
    EXPECT_EQ(blue[K::Battery], 1);
    EXPECT_EQ(red[K::Battery], 1);
    EXPECT_EQ(blue[K::Aircraft], 1);
    EXPECT_EQ(red[K::Aircraft], 0);
    // A real aircraft type, with an airframe and a load to attack with.
    for (const DryRunEntity& e : run.entities)
        if (e.kind == K::Aircraft) {
            const AircraftTypeRow& type = aircraftTypeRow(e.typeRow);
            EXPECT_NE(type.id, 0u);
            EXPECT_NE(type.airframe, 0u);
            EXPECT_GT(type.loads[0].rounds, 0u);
        }
    // Someone to call them: the battery's observer on each side, and the
    // attacker's air controller beside his.
    constexpr uint32_t kObserverContactClass = 29;
    int32_t observers[2] = {0, 0};
    for (const DryRunEntity& e : run.entities)
        if (e.kind == K::Team && e.typeRow < teamTypeTable().size() &&
            uint32_t(teamTypeTable()[e.typeRow].contactClass()) == kObserverContactClass)
            ++observers[e.side];
    EXPECT_EQ(observers[0], 2);
    EXPECT_EQ(observers[1], 1);
    // Vehicles: the attacker's tanks, the defender's anti-aircraft halftracks,
    // each with a mount that fires at aircraft, and a crew in every one.
    int32_t blueTanks = 0, redFlak = 0;
    for (const DryRunEntity& e : run.entities) {
        if (e.kind != K::Vehicle) continue;
        EXPECT_NE(e.crew, nullptr);
        const VehicleType& type = vehicleTypeRow(e.typeRow);
        bool firesAtAircraft = false;
        for (const auto& c : type.components) firesAtAircraft |= c.systemCode != 0 && vehicleSystemFiresAtAircraft(c.systemCode);
        if (e.side == 0) ++blueTanks;
        if (e.side == 1 && firesAtAircraft) ++redFlak;
    }
    EXPECT_EQ(blueTanks, 3);
    EXPECT_EQ(redFlak, 2);
    // The mortars on the map: a mortar section's squad in each company.
    for (uint32_t side = 0; side < 2; ++side) {
        int32_t mortars = 0;
        for (const DryRunEntity& e : run.entities)
            if (e.side == side && e.kind == K::Squad && e.typeRow < squadTypeTable().size() &&
                squadTypeTable()[e.typeRow].nameText == 1112)
                ++mortars;
        EXPECT_GE(mortars, 1) << "side " << side;
    }
    // Winter: snow falls and lies on the ground.
    EXPECT_GT(s.mission.snowLevel(), 0);
    EXPECT_GT(groundCoverClass(s.mission.groundCondition), 0);
}

// Two armoured companies meet: on each side seven tanks, four half-tracks with
// the armoured infantry aboard, two anti-tank gun crews, and rocket launchers
// among the infantry.
TEST_F(DefaultScenarios, TheArmouredMeetingIsTwoTankCompaniesWithTheirInfantryAboard) {
    LoadedScenario s;
    load("armoured meeting", s);
    RosterDryRun run;
    createScenarioForces(run, s.forces);
    using K = DryRunEntity::Kind;
    constexpr int32_t kGunCrewContactClass = 32;
    for (uint32_t side = 0; side < 2; ++side) {
        auto n = countBySide(run, side);
        EXPECT_EQ(n[K::Vehicle], 11) << side;  // seven tanks, four half-tracks
        EXPECT_EQ(n[K::Crew], 11) << side;
        int32_t riding = 0, gunCrews = 0, launchers = 0;
        for (const DryRunEntity& e : run.entities) {
            if (e.side != side) continue;
            if ((e.kind == K::Squad || e.kind == K::Team) && e.riding != nullptr) {
                ++riding;
                EXPECT_EQ(e.riding->kind, K::Vehicle);
                EXPECT_EQ(e.riding->side, side);
                for (const DryRunEntity* t : e.teams) EXPECT_EQ(t->riding, e.riding) << "a squad's teams ride with it";
            }
            if (e.kind != K::Team && e.kind != K::SquadTeam) continue;
            if (teamTypeRow(e.typeRow).contactClass() == kGunCrewContactClass) ++gunCrews;
            // The rocket launchers the team's men carry.
            std::vector<uint32_t> types;
            teamTypeSoldierTypes(e.typeRow, types, false);
            const SoldierFigureTables& t = defaultSoldierFigureTables();
            for (uint32_t type : types) launchers += t.kit(t.soldierType(type).kit).launcherType != 0 ? 1 : 0;
        }
        EXPECT_EQ(riding, 5) << side;     // three assault squads, the anti-tank squad, the headquarters
        EXPECT_EQ(gunCrews, 2) << side;
        EXPECT_GE(launchers, 2) << side;  // a launcher in each team of the anti-tank squad
    }
    // The riders' set-up names a half-track of their own side.
    int32_t mounted = 0;
    for (uint32_t side = 0; side < 2; ++side)
        for (const auto& top : s.forces.rosters[side])
            for (const auto& c : top->children)
                if (c->placement.mode == 2) {
                    ++mounted;
                    const RosterRecord* ride = RosterRecordRegistry::instance().find(c->placement.auxB);
                    ASSERT_NE(ride, nullptr);
                    EXPECT_EQ(ride->kind, kElementVehicle);
                    EXPECT_EQ(ride->nation, top->nation);
                }
    EXPECT_EQ(mounted, 10);
}

TEST_F(DefaultScenarios, ObjectivesAndBriefingsAreThere) {
    for (const char* name : {"village farmland", "wooded valley", "test ground", "river crossing", "armoured meeting",
                             "fortified line"}) {
        LoadedScenario s;
        load(name, s);
        int32_t points = 0;
        for (const auto& o : s.mission.objectives[0]) {
            if (o.name.empty() && o.area.empty()) continue;  // an unused slot
            EXPECT_FALSE(o.name.empty()) << name;
            EXPECT_FALSE(o.area.empty()) << name;
            points += o.points;
        }
        EXPECT_GT(points, 0) << name;
        for (uint32_t side = 0; side < 2; ++side)
            for (const std::string& text : s.briefing.texts[side]) EXPECT_GT(text.size(), 3u) << name << " " << side;
        EXPECT_FALSE(s.briefing.pairs.empty()) << name;
    }
}

}  // namespace
