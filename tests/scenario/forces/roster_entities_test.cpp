/*
 * Checks how createSideEntities turns a side's record trees into formations, units, vehicles and
 * obstacles, and how assignInfantryToTransports seats men beforehand. RecordingBattle stands in
 * for the battle: its create calls hand out Fake objects disguised as entities, and later calls
 * write their effect into those fakes or into a log. A test builds records with formationRecord
 * and add, runs the builder, then looks the fakes up by name in order of creation. Records that
 * refer to a vehicle do so by id, so a test that builds such a side must first enter the vehicle
 * in RosterRecordRegistry. The fixture replaces the organisation and squad tables and empties the
 * registry around every test.
 */
#include "scenario/forces/roster_entities.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "scenario/forces/organisation_tables.h"
#include "units/tables/squad_types.h"
#include "units/tables/team_types.h"

namespace {

// A recording battle: every entity is a numbered fake, every call a line.
class RecordingBattle : public RosterEntityFactory {
public:
    // One type serves for every kind of entity, so a field has meaning only for some of them:
    // teams for squads, assets for formations, crew for vehicles, riding for units aboard one.
    struct Fake {
        std::string what;
        uint32_t side = 0, typeRow = 0, branch = 0;
        float strength = 0;
        int32_t firstDraw = 0;  // the first draw after creation: shows the record's seed
        Fake* formation = nullptr;
        Fake* parent = nullptr;
        Vec3 at{0, 0, 0};
        bool hasSoldiers = true, removed = false, supplyLoad = false, empty = false, outOfPlay = false;
        Fake* crew = nullptr;
        Fake* riding = nullptr;
        std::vector<Fake*> teams;
        std::vector<Fake*> assets;
    };
    // Held by pointer because the builder, the records and other fakes keep addresses of fakes
    // while this vector grows.
    std::vector<std::unique_ptr<Fake>> fakes;
    std::vector<std::string> log;
    uint32_t disabledBranch = 99;
    bool takeSupplies = false;
    // Lets the battle report another owner than the one the vehicle was created for; at -1 the
    // fake's own side is reported.
    int32_t vehiclesOfSide = -1;  // every vehicle made for this side instead, when set

    // Formations come with no EntityParams, so p may be null, and side and branch then keep their
    // zeros.
    Fake* make(const std::string& what, uint32_t typeRow, const EntityParams* p) {
        fakes.push_back(std::make_unique<Fake>());
        Fake* f = fakes.back().get();
        f->what = what;
        f->typeRow = typeRow;
        if (p != nullptr) f->side = p->side, f->branch = p->branch;
        // Taken inside the create call, this draw exposes the generator state the builder left for
        // the entity. Each fake uses up one draw, so a squad with its three teams uses four.
        f->firstDraw = std::rand();
        log.push_back("create " + what + " " + std::to_string(typeRow));
        return f;
    }
    // These casts undo the ones made in the create calls. A Unit, Vehicle or Formation handed out
    // here is really the address of a Fake, so it must not be used as a real entity anywhere.
    static Fake& fake(Unit& u) { return *reinterpret_cast<Fake*>(&u); }
    static Fake& fake(Vehicle& v) { return *reinterpret_cast<Fake*>(&v); }
    static Fake& fake(Formation& v) { return *reinterpret_cast<Fake*>(&v); }
    // The name has to match exactly, so "team" does not find a "squad team" or a "crew". Results
    // come in order of creation, which the tests rely on when they index them, and removed fakes
    // are still included.
    std::vector<Fake*> all(const std::string& what) const {
        std::vector<Fake*> out;
        for (const auto& f : fakes)
            if (f->what == what) out.push_back(f.get());
        return out;
    }

    // Zero marks a branch the nation does not field; any other value would do for the rest.
    uint32_t branchEnableWord(uint32_t, uint32_t branch) const override { return branch == disabledBranch ? 0 : 2; }
    Formation* createFormation(const FormationSpec& spec) override {
        Fake* f = make("formation", spec.templateRow, nullptr);
        f->side = spec.side;
        return reinterpret_cast<Formation*>(f);
    }
    void setFormationParent(Formation& child, Formation& parent) override { fake(child).parent = &fake(parent); }
    // The static_cast works only on the address of a Fake, which is what the create calls
    // returning void* hand out.
    void addSupportAsset(Formation& formation, void* asset) override {
        fake(formation).assets.push_back(static_cast<Fake*>(asset));
    }
    bool formationsTakeSupplyVehicles(uint32_t) const override { return takeSupplies; }
    void shareAmmunitionFrom(Formation&, Vehicle&) override { log.push_back("share ammunition"); }
    // Makes three teams whatever the squad's type row says, numbered 0 to 2. The eight men in the
    // squad table matter for seating and not here.
    Unit* createSquad(float strength, uint32_t typeRow, int32_t, const EntityParams& p) override {
        Fake* s = make("squad", typeRow, &p);
        s->strength = strength;
        for (int i = 0; i < 3; ++i) s->teams.push_back(make("squad team", uint32_t(i), &p));
        return reinterpret_cast<Unit*>(s);
    }
    Unit* createTeam(float strength, uint32_t typeRow, int32_t, const EntityParams& p) override {
        Fake* t = make("team", typeRow, &p);
        t->strength = strength;
        return reinterpret_cast<Unit*>(t);
    }
    // Row 271 plays the supply load. It counts as empty when it has no crew team, so a test
    // chooses between loaded and empty through crewTeam.
    Vehicle* createVehicle(uint32_t typeRow, uint32_t crewTeam, int32_t, int32_t, bool,
                           const EntityParams& p) override {
        Fake* v = make("vehicle", typeRow, &p);
        v->supplyLoad = typeRow == 271;
        v->empty = typeRow == 271 && crewTeam == 0;
        if (crewTeam != 0) v->crew = make("crew", crewTeam, &p);
        return reinterpret_cast<Vehicle*>(v);
    }
    void* createMinefield(uint32_t typeRow, const EntityParams& p, float x, float y) override {
        Fake* m = make("minefield", typeRow, &p);
        m->at = Vec3(x, y, 0);
        return m;
    }
    void* createIed(uint32_t typeRow, const EntityParams& p, const Vec3& at) override {
        Fake* m = make("ied", typeRow, &p);
        m->at = at;
        return m;
    }
    void* createBattery(float strength, uint32_t typeRow, bool, const EntityParams& p) override {
        Fake* b = make("battery", typeRow, &p);
        b->strength = strength;
        return b;
    }
    void* createAircraft(uint32_t typeRow, int32_t, const EntityParams& p) override { return make("aircraft", typeRow, &p); }
    void* createFortification(float, uint32_t kind, const EntityParams& p, const Vec3& at) override {
        Fake* f = make("fortification", kind, &p);
        f->at = at;
        return f;
    }
    bool unitHasSoldiers(Unit& u) const override { return fake(u).hasSoldiers; }
    uint32_t unitSide(Unit& u) const override { return fake(u).side; }
    Vec3 unitCentroid(Unit& u) const override { return fake(u).at; }
    void setLeaderRank(Unit&, int32_t) override {}
    void joinFormation(Unit& u, Formation& f) override { fake(u).formation = &fake(f); }
    void setHoldFire(Unit&, bool) override {}
    void setOrderFlag(Unit&, bool) override {}
    void orderMove(Unit& u, const Vec3& at, float) override { fake(u).at = at; }
    std::vector<Unit*> squadTeams(Unit& squad) override {
        std::vector<Unit*> out;
        for (Fake* t : fake(squad).teams) out.push_back(reinterpret_cast<Unit*>(t));
        return out;
    }
    // Codes from 3 up name a team by index, so code 5 gives index 2. Below 3 the unsigned
    // subtraction wraps to a huge number, fails the size check and gives null, so code 2 has to be
    // resolved through squadTeams.
    Unit* squadTeamForSetupCode(Unit& squad, uint8_t code) override {
        auto& teams = fake(squad).teams;
        return code - 3u < teams.size() ? reinterpret_cast<Unit*>(teams[code - 3u]) : nullptr;
    }
    void setTeamMode(Unit&, int32_t) override {}
    Unit* vehicleCrew(Vehicle& v) override { return reinterpret_cast<Unit*>(fake(v).crew); }
    uint32_t vehicleSide(Vehicle& v) const override {
        return vehiclesOfSide >= 0 ? uint32_t(vehiclesOfSide) : fake(v).side;
    }
    bool vehicleOutOfPlay(Vehicle& v) const override { return fake(v).outOfPlay; }
    bool isSupplyLoad(Vehicle& v) const override { return fake(v).supplyLoad; }
    bool carriesNothing(Vehicle& v) const override { return fake(v).empty; }
    // Leaves both vehicles unchanged; the log is the one trace of a hand-over.
    void handOverLoad(Vehicle&, Vehicle&) override { log.push_back("hand over load"); }
    // Marks the fake instead of deleting it, so that pointers to it stay valid and a test can
    // still ask about it.
    void removeFromBattle(Vehicle& v) override { fake(v).removed = true; }
    void stowEquipmentIn(Unit&, Vehicle&) override {}
    void placeVehicle(Vehicle& v, const Vec3& at, float) override { fake(v).at = at; }
    // Boarding succeeds here without conditions, so a unit whose riding is still null was never
    // sent aboard by the builder.
    bool boardVehicle(Unit& u, Vehicle& v) override {
        fake(u).riding = &fake(v);
        return true;
    }
    // The height of 1 differs from the 2 that groundHeight gives, so an entity's z tells which of
    // the two calls placed it.
    Vec3 resolvePlacement(const RosterPlacement& p) override { return Vec3(p.x, p.y, 1.0f); }
    float groundHeight(float, float) const override { return 2.0f; }
    // Row 11 is the one transport with seats; other vehicle rows carry nobody.
    uint32_t vehicleSeats(uint32_t typeRow, uint32_t) const override { return typeRow == 11 ? 10 : 0; }
    float vehicleLoadCapacity(uint32_t) const override { return 500.0f; }
    uint32_t teamSoldiers(uint32_t teamTypeRow) const override { return teamTypeRow; }  // row n has n men
    float teamLoad(uint32_t teamTypeRow, uint32_t) const override { return teamTypeRow == 9 ? 300.0f : 0.0f; }
    void afterSideSetup(uint32_t side) override { log.push_back("after side " + std::to_string(side)); }
};

using Records = std::vector<std::unique_ptr<RosterRecord>>;

// Nation and branch are copied at the time of the call, so they must be set on the parent before
// its children are added. The returned reference stays valid when more children follow, since the
// vector holds pointers to the records.
RosterRecord& add(RosterRecord& parent, uint32_t kind, uint32_t row, float x = 0, float y = 0) {
    parent.children.push_back(std::make_unique<RosterRecord>());
    RosterRecord& r = *parent.children.back();
    r.parent = &parent;
    r.kind = kind;
    r.typeRow = row;
    r.placement.x = x;
    r.placement.y = y;
    r.nation = parent.nation;
    r.branch = parent.branch;
    return r;
}

// Branch 1 passes to the children through add, because it is set before any of them exists.
std::unique_ptr<RosterRecord> formationRecord(uint32_t templateRow) {
    auto r = std::make_unique<RosterRecord>();
    r->kind = kElementFormation;
    r->typeRow = templateRow;
    r->branch = 1;
    return r;
}

// Saves copies of both global tables, since installing the small ones replaces them for the whole
// test program.
class RosterEntities : public ::testing::Test {
protected:
    void SetUp() override {
        saved = organisationTables();
        savedSquads = squadTypeTable();
        OrganisationTables t;
        t.templates.resize(kTemplateRowCount);
        t.optionGroups.resize(kOptionGroupRowCount);
        t.templates[5] = FormationTemplateRow{5, 105, 6, {}, 80, {}, {}};   // a platoon
        t.templates[6] = FormationTemplateRow{6, 106, 7, {}, 80, {}, {}};   // a company
        t.templates[9] = FormationTemplateRow{9, 109, 0, {}, 15, {}, {}};   // obstacles
        installOrganisationTables(t);
        std::vector<SquadTypeRow> squads(3);
        // The last three numbers are team rows. With teamSoldiers giving n men for row n, 4 + 4 +
        // 0 makes the eight men.
        squads[1] = SquadTypeRow{1, 1, 0, 0, 0, 0, 0, {4, 4, 0}};  // eight men
        installSquadTypeTable(squads);
        // Ids live in one shared registry, so an id entered by another test could otherwise lead a
        // unit to the wrong record.
        RosterRecordRegistry::instance().reset();
    }
    void TearDown() override {
        RosterRecordRegistry::instance().reset();
        installOrganisationTables(saved);
        installSquadTypeTable(savedSquads);
    }
    OrganisationTables saved;
    std::vector<SquadTypeRow> savedSquads;
    RecordingBattle battle;
};

TEST_F(RosterEntities, ACompanyBecomesFormationsWithTheirUnits) {
    Records side;
    side.push_back(formationRecord(6));
    RosterRecord& company = *side[0];
    add(company, kElementTeam, 3, 50, 60);
    RosterRecord& platoon = add(company, kElementFormation, 5);
    add(platoon, kElementSquad, 1, 70, 80);
    add(platoon, kElementArtillery, 2);
    createSideEntities(battle, 1, side, false);

    const auto formations = battle.all("formation");
    ASSERT_EQ(formations.size(), 2u);
    // Creation order puts the company first, so formations[0] is the parent and formations[1] the
    // nested platoon.
    EXPECT_EQ(formations[1]->parent, formations[0]);
    const auto teams = battle.all("team");
    ASSERT_EQ(teams.size(), 1u);
    EXPECT_EQ(teams[0]->formation, formations[0]);
    EXPECT_FLOAT_EQ(teams[0]->at.x, 50.0f);
    EXPECT_EQ(teams[0]->side, 1u);
    const auto squads = battle.all("squad");
    ASSERT_EQ(squads.size(), 1u);
    EXPECT_EQ(squads[0]->formation, formations[1]);
    EXPECT_FLOAT_EQ(squads[0]->at.y, 80.0f);
    ASSERT_EQ(formations[1]->assets.size(), 1u);
    // A battery does not join a formation as a unit does; it is attached to it as a support asset.
    EXPECT_EQ(formations[1]->assets[0]->what, "battery");
    // The record keeps the address of the entity made from it, which is how a riding unit can
    // later find its vehicle.
    EXPECT_EQ(company.children[0]->createdEntity, teams[0]);
    // The closing call must come after everything has been created, so it is the last line of the
    // log.
    EXPECT_EQ(battle.log.back(), "after side 1");
}

TEST_F(RosterEntities, RemovedRecordsAndEmptyFormationsMakeNothing) {
    Records side;
    side.push_back(formationRecord(5));
    // Two separate cases: the first formation is live but has no live children, the second is
    // itself removed and takes its live team with it.
    add(*side[0], kElementTeam, 3).removed = 1;
    add(*side[0], kElementSquad, 1).removed = 1;
    side.push_back(formationRecord(6));
    side[1]->removed = 1;
    add(*side[1], kElementTeam, 3);
    createSideEntities(battle, 0, side, false);
    EXPECT_TRUE(battle.all("formation").empty());
    EXPECT_TRUE(battle.all("team").empty());
    EXPECT_TRUE(battle.all("squad").empty());
}

TEST_F(RosterEntities, ObstaclesOfAnEchelonZeroTemplateStandWithoutAFormation) {
    Records side;
    side.push_back(formationRecord(9));
    add(*side[0], kElementMinefield, 2, 100, 200);
    add(*side[0], kElementFortification, 4, 30, 40);
    add(*side[0], kElementIed, 0, 5, 6);
    // A battery needs a formation to be attached to, so under this template it is left out while
    // the obstacles are still made.
    add(*side[0], kElementArtillery, 1);  // no formation to answer to
    createSideEntities(battle, 0, side, false);
    EXPECT_TRUE(battle.all("formation").empty());
    ASSERT_EQ(battle.all("minefield").size(), 1u);
    EXPECT_FLOAT_EQ(battle.all("minefield")[0]->at.y, 200.0f);
    EXPECT_EQ(battle.all("fortification").size(), 1u);
    // A z of 2 shows that the height came from groundHeight and not from resolvePlacement, which
    // would have given 1.
    EXPECT_FLOAT_EQ(battle.all("ied")[0]->at.z, 2.0f);  // on the ground there
    EXPECT_TRUE(battle.all("battery").empty());
}

TEST_F(RosterEntities, HeadcountSetsTheStrengthFraction) {
    const float expected[] = {0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f};
    // Each step of headcount adds a tenth to a base of one half: headcount 2 gives 0.5 + 2 x 0.1 =
    // 0.7.
    for (int32_t h = 0; h <= 5; ++h) EXPECT_FLOAT_EQ(strengthForHeadcount(h), expected[h]);
    Records side;
    // A side may hold a unit at its top level, with no formation above it.
    side.push_back(std::make_unique<RosterRecord>());
    side[0]->kind = kElementSquad;
    side[0]->typeRow = 1;
    side[0]->quality.headcount = 2;
    createSideEntities(battle, 0, side, false);
    EXPECT_FLOAT_EQ(battle.all("squad")[0]->strength, 0.7f);
}

TEST_F(RosterEntities, TheSameRosterMakesTheSameDraws) {
    // Builds fresh records on each run, since a build writes into them, for example the created
    // entity. The result is the first draw of each team in order of creation.
    auto build = [&](RecordingBattle& b) {
        Records side;
        side.push_back(formationRecord(5));
        add(*side[0], kElementTeam, 3).seed = 11;
        add(*side[0], kElementTeam, 4).seed = 12;
        // The generator is seeded after the records are made, right before the build, so nothing
        // done while setting up the roster can shift the draws.
        std::srand(777);
        createSideEntities(b, 0, side, false);
        std::vector<int32_t> draws;
        for (auto* t : b.all("team")) draws.push_back(t->firstDraw);
        return draws;
    };
    RecordingBattle other;
    const auto first = build(battle);
    std::srand(4242);  // whatever came before
    EXPECT_EQ(build(other), first);
}

TEST_F(RosterEntities, UnitsRideTheirVehicleOrWalkToWhereItWasToStand) {
    Records side;
    side.push_back(formationRecord(5));
    RosterRecord& carrier = add(*side[0], kElementVehicle, 11, 300, 310);
    carrier.id = 50;
    // The rider names its vehicle by id in auxB, so the vehicle record must be in the registry
    // before the side is built.
    RosterRecordRegistry::instance().enter(50, carrier);
    RosterRecord& gone = add(*side[0], kElementVehicle, 11, 400, 410);
    gone.id = 51;
    // The removed vehicle is registered as well: no entity comes of it, but its placement is still
    // needed for the unit that was to ride in it.
    gone.removed = 1;
    RosterRecordRegistry::instance().enter(51, gone);
    RosterRecord& rider = add(*side[0], kElementTeam, 3, 1, 1);
    // Mode 2 means riding, with auxB as the vehicle's id. The rider's own position of 1, 1 is then
    // not used, as the stranded team ending at 400, 410 shows.
    rider.placement.mode = 2;
    rider.placement.auxB = 50;
    RosterRecord& stranded = add(*side[0], kElementTeam, 4, 1, 1);
    stranded.placement.mode = 2;
    stranded.placement.auxB = 51;
    createSideEntities(battle, 0, side, false);
    const auto teams = battle.all("team");
    ASSERT_EQ(teams.size(), 2u);
    EXPECT_EQ(teams[0]->riding, static_cast<RecordingBattle::Fake*>(carrier.createdEntity));
    EXPECT_EQ(teams[1]->riding, nullptr);
    EXPECT_FLOAT_EQ(teams[1]->at.x, 400.0f);
    EXPECT_FLOAT_EQ(teams[1]->at.y, 410.0f);
}

TEST_F(RosterEntities, AVehicleOfTheOtherSideTakesNobodyAboard) {
    Records side;
    side.push_back(formationRecord(5));
    RosterRecord& carrier = add(*side[0], kElementVehicle, 11, 300, 310);
    carrier.id = 60;
    RosterRecordRegistry::instance().enter(60, carrier);
    RosterRecord& rider = add(*side[0], kElementTeam, 3);
    rider.placement.mode = 2;
    rider.placement.auxB = 60;
    // The vehicle is created for side 0 but reports side 1, so the team finds it by id and is
    // still refused.
    battle.vehiclesOfSide = 1;
    createSideEntities(battle, 0, side, false);
    const auto* team = battle.all("team")[0];
    EXPECT_EQ(team->riding, nullptr);
    // The refused team goes to where the vehicle stands, as if the vehicle had not been made.
    EXPECT_FLOAT_EQ(team->at.x, 300.0f);
}

TEST_F(RosterEntities, SupplyLoadsOfAFormationBecomeOneAndEmptyOnesGo) {
    Records side;
    side.push_back(formationRecord(5));
    add(*side[0], kElementTeam, 3);
    add(*side[0], kElementVehicle, 271).crewTeam = 7;  // loaded
    add(*side[0], kElementVehicle, 271).crewTeam = 7;  // loaded
    add(*side[0], kElementVehicle, 271);               // empty
    // Without this answer the formation would not accept supply vehicles, and the sharing at the
    // end depends on it.
    battle.takeSupplies = true;
    createSideEntities(battle, 0, side, false);
    const auto vehicles = battle.all("vehicle");
    // The fake crews are named "crew", so three fakes are found here and not five.
    ASSERT_EQ(vehicles.size(), 3u);
    EXPECT_TRUE(vehicles[1]->removed);  // handed its load over
    EXPECT_TRUE(vehicles[2]->removed);  // carried nothing
    EXPECT_TRUE(vehicles[0]->removed);  // shared out to the formation
    // Two loaded vehicles need one hand-over, from the second to the first. The empty one goes
    // without any, and the merged load is then shared out once.
    EXPECT_EQ(std::count(battle.log.begin(), battle.log.end(), "hand over load"), 1);
    EXPECT_EQ(std::count(battle.log.begin(), battle.log.end(), "share ammunition"), 1);
}

TEST_F(RosterEntities, NewFormationsSeatTheirInfantryInTheirTransports) {
    auto platoon = formationRecord(5);
    // Seating applies to formations marked as new, and the call clears the mark when it is done.
    platoon->newFlag = 1;
    RosterRecord& halftrack = add(*platoon, kElementVehicle, 11);  // ten seats
    halftrack.id = 70;
    RosterRecord& squad = add(*platoon, kElementSquad, 1);         // eight men
    RosterRecord& pair = add(*platoon, kElementTeam, 2);           // two men
    RosterRecord& three = add(*platoon, kElementTeam, 3);          // no seats left
    RosterRecord& gun = add(*platoon, kElementTeam, 9);            // nine men: too many
    // Works on records alone, before any entity exists. Of ten seats the squad takes 8 and the
    // pair 2, which leaves 0 for the three men and for the nine of the gun.
    assignInfantryToTransports(battle, *platoon);
    EXPECT_EQ(platoon->newFlag, 0);
    EXPECT_EQ(squad.placement.mode, 2u);
    // The seat is stored as the vehicle's id, the same form that createSideEntities later reads to
    // put the unit aboard.
    EXPECT_EQ(squad.placement.auxB, 70u);
    EXPECT_EQ(pair.placement.mode, 2u);
    EXPECT_EQ(three.placement.mode, 0u);
    EXPECT_EQ(gun.placement.mode, 0u);
    // Only once: a formation no longer new is left as it is.
    three.placement.mode = 0;
    // Undoes the seating by hand, so that a second pass over the formation would show up as mode 2
    // again.
    squad.placement.mode = 0;
    assignInfantryToTransports(battle, *platoon);
    EXPECT_EQ(squad.placement.mode, 0u);
}

TEST_F(RosterEntities, SquadSetupOrdersSendTeamsToTheirOwnPlaces) {
    Records side;
    side.push_back(std::make_unique<RosterRecord>());
    RosterRecord& squad = *side[0];
    squad.kind = kElementSquad;
    squad.typeRow = 1;
    squad.placement.x = 10;
    // The count says how many entries of setupOrders are in use, so it must be kept in step with
    // the entries filled in below.
    squad.setupOrderCount = 2;
    // The third value of the placement is x, here 20, and the number after the placement is the
    // code that picks the team.
    squad.setupOrders[0] = SetupOrder{RosterPlacement{0, 0, 20, 0, 0, 0, 1}, 2};
    squad.setupOrders[1] = SetupOrder{RosterPlacement{0, 0, 30, 0, 0, 0, 1}, 5};
    createSideEntities(battle, 0, side, false);
    const auto teams = battle.all("squad team");
    ASSERT_EQ(teams.size(), 3u);
    EXPECT_FLOAT_EQ(teams[1]->at.x, 20.0f);  // code 2: the second team
    EXPECT_FLOAT_EQ(teams[2]->at.x, 30.0f);  // code 5: the team that code names
    // Moving the squad fake does not move its teams, so a value of 10 here means that the builder
    // ordered this team to the squad's place itself.
    EXPECT_FLOAT_EQ(teams[0]->at.x, 10.0f);  // the rest keeps the squad's place
}

TEST_F(RosterEntities, ABranchTheNationDoesNotFieldFallsBackToTheFirstItDoes) {
    Records side;
    side.push_back(std::make_unique<RosterRecord>());
    side[0]->kind = kElementTeam;
    side[0]->typeRow = 3;
    side[0]->branch = 4;
    // Branch 4 answers 0 and the others 2, so a search from the start stops at branch 0.
    battle.disabledBranch = 4;
    createSideEntities(battle, 0, side, false);
    EXPECT_EQ(battle.all("team")[0]->branch, 0u);
}

TEST_F(RosterEntities, MarkAllSetsGroupByteOneOnTheWholeTree) {
    Records side;
    side.push_back(formationRecord(5));
    add(*side[0], kElementTeam, 3);
    createSideEntities(battle, 0, side, true);
    // Checked on the child and not on the root, which shows that the mark reaches down the tree.
    EXPECT_EQ(side[0]->children[0]->groupBytes[1], 1);
}

}  // namespace
