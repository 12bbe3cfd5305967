/*
 * Runs the automatic force buyer against a small invented set of tables and prices, so that the
 * sums can be checked by hand. The fixture swaps the global organisation, team and squad tables
 * for its own before each test and puts the old ones back afterwards. A test fills an
 * AutoPickRequest, passes it to autoPickForces with the price source, then inspects both the
 * returned report and the records written to the output vector. The pruning and sorting steps are
 * also called directly on record trees built by hand. The record registry is shared state and is
 * reset between purchases.
 */
#include "scenario/forces/computer_pick.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "record_signature.h"
#include "scenario/content_modules.h"
#include "scenario/forces/new_records.h"
#include "scenario/forces/organisation_tables.h"
#include "scenario/forces/roster_cost.h"
#include "units/tables/squad_types.h"
#include "units/tables/team_types.h"

namespace {

// Prices per (kind, row); team row 8 is an observer; vehicle row 12 has no armour, 13 does not move.
class PickSource : public TableElementSource {
public:
    std::map<std::pair<uint32_t, uint32_t>, int32_t> prices{
        {{kElementTeam, 1}, 30}, {{kElementSquad, 1}, 80}, {{kElementTeam, 8}, 20}, {{kElementVehicle, 11}, 200},
        {{kElementVehicle, 12}, 60}, {{kElementVehicle, 13}, 90}};
    ElementRatings rateType(uint32_t kind, uint32_t row, uint32_t, uint32_t, int32_t, int32_t,
                            uint32_t) const override {
        ElementRatings r;
        auto it = prices.find({kind, row});
        // The half point puts the rating in the middle of a whole price: 30 becomes 30.5 / 90, so
        // scaling by 90 and cutting the fraction gives 30 again even if float rounding is slightly
        // off. A type missing from the map rates 0.
        r.r1 = it == prices.end() ? 0.0f : (float(it->second) + 0.5f) / 90.0f;
        return r;
    }
    bool typeHasSpotter(uint32_t kind, uint32_t row, uint32_t) const override { return kind == kElementTeam && row == 8; }
    bool typeHasHeavyWeapon(uint32_t, uint32_t, uint32_t) const override { return false; }
    bool vehicleHasHullArmour(uint32_t row) const override { return row != 12; }
    bool vehicleMoves(uint32_t row) const override { return row != 13; }
    // The two parts add up to the 150 that the battery templates below count on.
    void supportPriceValues(uint32_t, uint32_t, float& a, float& b) const override { a = 100, b = 50; }
};

// Holds the tables, the saved originals and the price source that the tests share. The same source
// prices the purchase and the later recount, so the two totals are comparable.
class ComputerPick : public ::testing::Test {
protected:
    void SetUp() override {
        // The tables are global to the process, so copies are kept here for TearDown; without them
        // later tests would run on these invented rows.
        saved = organisationTables();
        savedTeams = teamTypeTable();
        savedSquads = squadTypeTable();
        OrganisationTables t;
        t.templates.resize(kTemplateRowCount);
        t.optionGroups.resize(kOptionGroupRowCount);
        auto put = [&](uint32_t row, uint32_t echelon, std::vector<TemplateChild> children) {
            // The second field is the template's id, 100 above its row, and the lists further down
            // refer to templates by that id: entry(105) means row 5. The children are copied into
            // the leading slots and the remaining slots keep their defaults.
            t.templates[row] = FormationTemplateRow{row, 100 + row, echelon, {1071, 481, 0, 0, 1}, 80, {}, {}};
            for (size_t i = 0; i < children.size(); ++i) t.templates[row].children[i] = children[i];
        };
        // A platoon is one team at 30 and three squads at 80, which makes 270; the company on the
        // next row is one team and three such platoons, 30 + 3 * 270 = 840.
        put(5, 6, {{1, kElementTeam, 1, 0, 0}, {3, kElementSquad, 1, 0, 0}});          // platoon: 270
        put(6, 7, {{1, kElementTeam, 1, 0, 0}, {3, kElementFormation, 5, 0, 0}});      // company: 840
        put(9, 0, {{4, kElementMinefield, 2, 0, 0}, {5, kElementFortification, 4, 0, 0}});  // 125
        put(10, 4, {{1, kElementArtillery, 1, 0, 0}});                                 // a battery: 150
        put(12, 4, {{1, kElementTeam, 8, 0, 0}, {1, kElementArtillery, 1, 0, 0}});     // observer and battery
        put(11, 6, {{1, kElementVehicle, 11, 0, 0}, {1, kElementVehicle, 11, 0, 0}});  // two tanks
        auto entry = [](uint32_t id) {
            FormationListEntry e;
            e.templateId = id;
            return e;
        };
        // The second field separates the kinds of purchase: ordinary formations under 1, tanks
        // under 4, batteries under 7 and field works under 9. Row 12 stands among the ordinary
        // formations on purpose, so that a test can show its observer keeps it from being bought
        // there.
        t.lists.push_back(FormationList{9, 1, {entry(105), entry(106), entry(112)}});
        t.lists.push_back(FormationList{9, 4, {entry(111)}});
        t.lists.push_back(FormationList{9, 7, {entry(110)}});
        t.lists.push_back(FormationList{9, 9, {entry(109)}});
        installOrganisationTables(t);
        std::vector<TeamTypeRow> teams(10);
        for (uint32_t i = 0; i < teams.size(); ++i) teams[i].c[0] = int32_t(i), teams[i].c[1] = int32_t(i), teams[i].c[3] = 300 + i;
        installTeamTypeTable(teams);
        std::vector<SquadTypeRow> squads(3);
        // Every squad row names team row 1 as its first team, a row that exists in the team table
        // installed just above.
        for (uint32_t i = 0; i < squads.size(); ++i) squads[i].index = i, squads[i].typeId = i, squads[i].teamTypes[0] = 1;
        installSquadTypeTable(squads);
        initContentModules();
        // Prices worked out under the previous tables must not survive into this test, so the
        // cache is emptied once the new tables are in place.
        resetTypeCostCache();
        RosterRecordRegistry::instance().reset();
    }
    void TearDown() override {
        // Records and cached prices go first, while the tables they were made from are still
        // installed; then the originals return.
        RosterRecordRegistry::instance().reset();
        resetTypeCostCache();
        installOrganisationTables(saved);
        installTeamTypeTable(savedTeams);
        installSquadTypeTable(savedSquads);
    }
    // Prices the bought records again from scratch, independently of the pointsSpent figure in the
    // report, so a wrong figure there cannot hide an overspend.
    int32_t outputPrice(const std::vector<std::unique_ptr<RosterRecord>>& out) {
        PriceContext c;
        c.source = &source;
        int32_t total = 0;
        for (const auto& r : out) total += rosterRecordCost(*r, true, c).price;
        return total;
    }
    // Looks at top-level records only and skips removed ones; a formation nested inside another is
    // not found.
    bool holdsTemplate(const std::vector<std::unique_ptr<RosterRecord>>& out, uint32_t row) {
        for (const auto& r : out)
            if (r->kind == kElementFormation && r->typeRow == row && !r->removed) return true;
        return false;
    }
    OrganisationTables saved;
    std::vector<TeamTypeRow> savedTeams;
    std::vector<SquadTypeRow> savedSquads;
    PickSource source;
};

// The expected curve stays at 0.001 up to a ratio of 0.1, so the weight does not fall to zero, and
// stops at 1.1 from a ratio of 2 on. Between 1 and 2 it gains only 0.1 in all, hence 1.05 at 1.5.
TEST_F(ComputerPick, TheWeightCurveRisesWithTheMoneyLeft) {
    struct Case { float ratio, weight; };
    const Case cases[] = {{0.0f, 0.001f}, {0.1f, 0.001f}, {0.2f, 0.1005f}, {0.8f, 0.9f}, {1.0f, 1.0f}, {1.5f, 1.05f},
                          {2.0f, 1.1f}, {9.0f, 1.1f}};
    for (const Case& c : cases) EXPECT_NEAR(pickWeightCurve(c.ratio), c.weight, 1e-4f) << c.ratio;
}

// The limit is exclusive: 999 is small, 1000 is not. No output vector is set here, so the report
// alone carries the answer. The global flag must be down again after the call, or it would colour
// whatever runs next.
TEST_F(ComputerPick, ABudgetBelowAThousandIsASmallBattle) {
    AutoPickRequest q;
    q.pointsBudget = 999;
    EXPECT_TRUE(autoPickForces(q, source).smallBattle);
    EXPECT_FALSE(smallBattleFlag);  // cleared again at the end
    q.pointsBudget = 1000;
    EXPECT_FALSE(autoPickForces(q, source).smallBattle);
}

TEST_F(ComputerPick, NothingIsBoughtWithoutMoney) {
    std::vector<std::unique_ptr<RosterRecord>> out;
    AutoPickRequest q;
    q.pointsBudget = 0;
    q.output = &out;
    const AutoPickReport r = autoPickForces(q, source);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(r.pointsSpent, 0);
}

TEST_F(ComputerPick, PurchasesStayWithinTheBudget) {
    for (int32_t budget : {300, 900, 1500, 3000}) {
        for (int trial = 0; trial < 5; ++trial) {
            // Each trial starts from an empty registry, so records of an earlier purchase cannot
            // mix with this one.
            RosterRecordRegistry::instance().reset();
            std::vector<std::unique_ptr<RosterRecord>> out;
            AutoPickRequest q;
            q.pointsBudget = budget;
            q.output = &out;
            const AutoPickReport r = autoPickForces(q, source);
            EXPECT_LE(r.pointsSpent, budget);
            EXPECT_LE(outputPrice(out), budget) << budget;
            // The lower bounds loosen with the budget: from 1500 at least half must be spent, from
            // 900 something must be bought, and at 300 an empty force passes as well.
            if (budget >= 1500) {
                EXPECT_GE(r.pointsSpent, budget / 2) << budget;
            }
            if (budget >= 900) {
                EXPECT_FALSE(out.empty()) << budget;
            }
        }
    }
}

// Whether a side defends depends on battle type and side together: side 0 defends in type 0 but
// side 1 does not, and in type 3 neither does. Only the defender may end up with template 9, the
// field works.
TEST_F(ComputerPick, ADefenderDigsInAndAMeetingDoesNot) {
    struct Case { int32_t battleType; uint32_t side; bool defender; };
    const Case cases[] = {{0, 0, true}, {2, 0, true}, {4, 1, true}, {3, 0, false}, {3, 1, false}, {0, 1, false},
                          {5, 0, false}};
    for (const Case& c : cases) {
        RosterRecordRegistry::instance().reset();
        std::vector<std::unique_ptr<RosterRecord>> out;
        AutoPickRequest q;
        q.battleType = c.battleType;
        q.side = c.side;
        q.pointsBudget = 1500;
        // Every case gets this money, enough for the 125 points of template 9, so an attacker
        // without works has declined them rather than run short.
        q.fortificationBudget = 150;
        q.output = &out;
        const AutoPickReport r = autoPickForces(q, source);
        EXPECT_EQ(r.defender, c.defender) << c.battleType << "/" << c.side;
        EXPECT_EQ(holdsTemplate(out, 9), c.defender) << c.battleType << "/" << c.side;
        EXPECT_EQ(r.fortificationPoints > 0, c.defender);
    }
}

// The force a seed buys for side 1 of a 1500-point attack with support and
// fortifications; the system generator is stirred first and must not reach it.
RecordSignature pickWithSeed(const PickSource& source, uint32_t seed, uint32_t side = 1) {
    RosterRecordRegistry::instance().reset();
    std::srand(seed ^ 0x5bd1e995u);
    for (int i = 0; i < 3; ++i) (void)std::rand();
    std::vector<std::unique_ptr<RosterRecord>> out;
    AutoPickRequest q;
    q.seed = seed;
    q.side = side;
    // Type 4 makes side 1 the defender, as the cases of the previous test show, so the default
    // side also spends its fortification budget and the signature covers that choice too.
    q.battleType = 4;
    q.pointsBudget = 1500;
    q.supportBudget = 300;
    q.fortificationBudget = 150;
    q.output = &out;
    autoPickForces(q, source);
    RecordSignature signature;
    // The signature is taken while the records still exist, which lets two forces be compared
    // after both vectors are gone.
    for (auto& r : out) appendSignature(*r, signature);
    return signature;
}

// The seeds include 0, the top bit alone and all bits set, values that a careless conversion could
// fold together. Each new force is compared with all earlier ones, so six seeds give fifteen
// pairs.
TEST_F(ComputerPick, TheSameSeedBuysTheSameForceAndAnotherSeedAnother) {
    const uint32_t seeds[] = {0u, 1u, 2u, 31337u, 0x80000000u, 0xFFFFFFFFu};
    std::vector<RecordSignature> picked;
    for (uint32_t seed : seeds) {
        const RecordSignature first = pickWithSeed(source, seed);
        ASSERT_FALSE(first.empty()) << seed;
        EXPECT_EQ(pickWithSeed(source, seed), first) << seed;
        // One signature is stored per seed in order, so picked[i] belongs to seeds[i] and the
        // message names the right pair.
        for (size_t i = 0; i < picked.size(); ++i) EXPECT_NE(picked[i], first) << seed << " against " << seeds[i];
        picked.push_back(first);
    }
    EXPECT_NE(pickWithSeed(source, 1, 0), pickWithSeed(source, 1, 1)) << "the two sides draw apart";
}

TEST_F(ComputerPick, WithoutAirTheArtilleryTakesTheWholeSupportBudgetAndAnObserverFollows) {
    std::vector<std::unique_ptr<RosterRecord>> out;
    AutoPickRequest q;
    q.daylight = false;
    q.pointsBudget = 1500;
    q.supportBudget = 200;  // one battery of 150 (less for poor gunners) fits, a second does not
    q.output = &out;
    const AutoPickReport r = autoPickForces(q, source);
    EXPECT_TRUE(holdsTemplate(out, 10));
    EXPECT_FALSE(holdsTemplate(out, 12)) << "a formation with a spotter is no formation buy";
    // The lower bound is 100 rather than 150 because poor gunners make the battery cheaper; two
    // batteries above 100 each would exceed the 200 allowed.
    EXPECT_GT(r.supportPoints, 100);
    EXPECT_LE(r.supportPoints, 200);
    int32_t batteries = 0;
    for (auto& f : out) batteries += (f->kind == kElementFormation && f->typeRow == 10) ? 1 : 0;
    EXPECT_EQ(batteries, 1);
    std::vector<RosterRecord*> all;
    // The observer may sit inside a bought formation instead of at the top level, so the whole
    // tree of every record is searched.
    for (auto& f : out) f->collectTree(all);
    int32_t observers = 0;
    for (const RosterRecord* x : all) observers += (x->kind == kElementTeam && x->typeRow == 8) ? 1 : 0;
    EXPECT_GE(observers, 1) << "the guns need an observer";
}

// An unarmoured vehicle (row 12) is cut from an attack but stays in a meeting; one that cannot
// move (row 13) is cut from an attack but stays with a defender. Cut vehicles are marked as
// removed and remain in the children list, which is why children[1] can still be read after
// pruning.
TEST_F(ComputerPick, VehiclesAreKeptOnlyWhereTheyCanServe) {
    struct Case { uint32_t row; bool defender, meeting, kept; };
    const Case cases[] = {{11, false, false, true}, {12, false, false, false}, {12, false, true, true},
                          {13, false, false, false}, {13, true, false, true}};
    for (const Case& c : cases) {
        RosterRecord f;
        f.kind = kElementFormation;
        f.typeRow = 11;
        for (int i = 0; i < 3; ++i) {
            f.children.push_back(std::make_unique<RosterRecord>());
            f.children.back()->kind = kElementVehicle;
            // The first vehicle is always the sound tank. When the other two are cut, one element
            // of three is left, and that is the case in which the formation itself must go.
            f.children.back()->typeRow = i == 0 ? 11 : c.row;
        }
        pruneFormationForPick(f, c.defender, c.meeting, source);
        EXPECT_EQ(f.children[1]->removed == 0, c.kept) << c.row << " " << c.defender << " " << c.meeting;
        EXPECT_EQ(f.removed == 0, c.kept) << "a formation left with one of its elements goes too";
    }
}

// A company that lost 2 of 3 or 3 of 5 platoons is dropped, while one that lost 2 of 5 stays. The
// case with a single untouched platoon shows that having few platoons is no reason by itself. The
// function returns true when the formation is dropped.
TEST_F(ComputerPick, AFormationMostlyCutAwayIsDropped) {
    struct Case { int32_t formations, removed; bool dropped; };
    const Case cases[] = {{3, 0, false}, {3, 3, true}, {3, 2, true}, {5, 3, true}, {5, 2, false}, {1, 0, false}};
    for (const Case& c : cases) {
        RosterRecord company;
        company.kind = kElementFormation;
        company.typeRow = 6;
        company.children.push_back(std::make_unique<RosterRecord>());
        company.children.back()->kind = kElementTeam;
        company.children.back()->typeRow = 1;
        for (int32_t i = 0; i < c.formations; ++i) {
            company.children.push_back(std::make_unique<RosterRecord>());
            RosterRecord& p = *company.children.back();
            p.kind = kElementFormation;
            p.typeRow = 5;
            // The losses are marked before pruning begins. The surviving platoons have three
            // squads each, so they give no cause to be cut themselves.
            p.removed = i < c.removed ? 1 : 0;
            for (int k = 0; k < 3; ++k) {
                p.children.push_back(std::make_unique<RosterRecord>());
                p.children.back()->kind = kElementSquad;
                p.children.back()->typeRow = 1;
            }
        }
        EXPECT_EQ(pruneFormationForPick(company, false, false, source), c.dropped)
            << c.formations << " less " << c.removed;
    }
}

// Subformations are sorted by what they hold: squads only, vehicles only, or both. The exact
// comparison of the lists also proves that the removed platoon, which has a squad and would
// otherwise count as infantry, appears nowhere.
TEST_F(ComputerPick, UnitsJoinFormationsOfTheirKind) {
    RosterRecord company;
    company.kind = kElementFormation;
    // The returned reference stays valid while more children are added, because the vector holds
    // pointers and the records themselves do not move when it grows.
    auto add = [](RosterRecord& parent, uint32_t kind) -> RosterRecord& {
        parent.children.push_back(std::make_unique<RosterRecord>());
        parent.children.back()->kind = kind;
        parent.children.back()->parent = &parent;
        return *parent.children.back();
    };
    RosterRecord& platoon = add(company, kElementFormation);
    add(platoon, kElementSquad);
    RosterRecord& tanks = add(company, kElementFormation);
    add(tanks, kElementVehicle);
    RosterRecord& mixed = add(company, kElementFormation);
    add(mixed, kElementSquad);
    add(mixed, kElementVehicle);
    RosterRecord& gone = add(company, kElementFormation);
    add(gone, kElementSquad);
    gone.removed = 1;
    std::vector<RosterRecord*> infantry, vehicles, both;
    classifyFormationsForAttachment(company, infantry, vehicles, both);
    EXPECT_EQ(infantry, std::vector<RosterRecord*>{&platoon});
    EXPECT_EQ(vehicles, std::vector<RosterRecord*>{&tanks});
    EXPECT_EQ(both, std::vector<RosterRecord*>{&mixed});
}

}  // namespace
