// The soldier–team links: a real team of real soldiers built from a team type
// row, members joining and leaving through the links, and the facts the team
// reads matching its soldiers.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "battle/links/soldier_team_links.h"
#include "core/time/periodic_timer.h"
#include "soldiers/figure/figure_tables.h"
#include "soldiers/soldier.h"
#include "units/id_registry.h"
#include "units/tables/team_types.h"
#include "weapons/items/grenade.h"
#include "weapons/weapon/table_weapon.h"

namespace {

uint32_t linksTestNow = 0;
uint32_t linksTestClock() { return linksTestNow; }

constexpr uint32_t kLinksRiflemanType = 1, kLinksLeaderType = 2, kLinksGunnerType = 3;
constexpr uint32_t kLinksFullTeamRow = 1;
constexpr uint32_t kLinksSide = 1;

// Row 1: seven slots, the leader in slot 1 so that the member order differs
// from the slot order; ranks 3, 6, 3, 2, 2, 2, 1.
std::vector<TeamTypeRow> linksTeamTypes() {
    std::vector<TeamTypeRow> rows(2);
    rows[1].c[0] = 1;
    rows[1].c[1] = 40;
    const uint32_t types[kTeamTypeSlots] = {kLinksRiflemanType, kLinksLeaderType, kLinksGunnerType, kLinksRiflemanType,
                                            kLinksRiflemanType, kLinksRiflemanType, kLinksRiflemanType};
    const int32_t ranks[kTeamTypeSlots] = {3, 6, 3, 2, 2, 2, 1};
    for (uint32_t k = 0; k < kTeamTypeSlots; ++k) {
        rows[1].c[7 + 2 * k] = int32_t(types[k]);
        rows[1].c[8 + 2 * k] = ranks[k];
    }
    return rows;
}

class SoldierTeamLinksTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearAllIdRegistries();
        linksTestNow = 50000;
        periodicTimerClock = linksTestClock;
        // Soldier type rows name their roles: 1 a rifleman, 2 a leader, 7 a machine gunner.
        tables.soldierTypes = {{}, {1, 0, 0, 0, 1, 0}, {2, 0, 0, 0, 2, 0}, {7, 0, 0, 0, 3, 0}};
        installSoldierFigureTables(&tables);
        installTeamTypeTable(linksTeamTypes());
        links = std::make_unique<SoldierTeamLinks>();
        spec.side = kLinksSide;
        spec.force = 1;
        spec.quality[0] = 3;  // experience
        spec.quality[1] = 4;  // motivation
        spec.quality[3] = 1;  // fitness
    }
    void TearDown() override {
        team.reset();
        other.reset();
        links.reset();
        installTeamTypeTable({});
        installSoldierFigureTables(nullptr);
        periodicTimerClock = nullptr;
        clearAllIdRegistries();
    }
    void buildTeam() { team = std::make_unique<Team>(kLinksFullTeamRow, 1, spec, 1.0f); }
    // A soldier made outside any team (a newcomer), kept by the links.
    Soldier* newcomer(uint32_t side, uint32_t slot) {
        SoldierUnitData data;
        data.side = side;
        std::unique_ptr<Soldier> s = Soldier::create(kLinksRiflemanType, 2, slot, data, nullptr);
        Soldier* raw = s.get();
        links->teams.adoptSoldier(std::move(s));
        return raw;
    }
    Soldier* memberInSlot(uint32_t slot) const {
        for (Soldier* s : team->soldiers)
            if (s->slotIndex() == slot) return s;
        return nullptr;
    }

    SoldierFigureTables tables;
    std::unique_ptr<SoldierTeamLinks> links;
    UnitSpec spec;
    // Teams go before the links that keep their soldiers.
    std::unique_ptr<Team> team, other;
};

TEST_F(SoldierTeamLinksTest, TeamOfTheTypeRowHoldsOneRealSoldierPerSlotLeaderFirst) {
    buildTeam();
    ASSERT_EQ(team->soldiers.size(), kTeamTypeSlots);
    EXPECT_EQ(team->nominalStrength(), kTeamTypeSlots);
    EXPECT_TRUE(team->isActive());
    // The leader (slot 1) leads the list, the others follow in slot order.
    std::vector<uint32_t> order;
    for (Soldier* s : team->soldiers) order.push_back(s->slotIndex());
    EXPECT_EQ(order, (std::vector<uint32_t>{1, 0, 2, 3, 4, 5, 6}));
    EXPECT_EQ(team->leaderSoldier(), memberInSlot(1));

    const int32_t rowRanks[kTeamTypeSlots] = {3, 6, 3, 2, 2, 2, 1};
    std::vector<uint64_t> ids;
    for (Soldier* s : team->soldiers) {
        SCOPED_TRACE(s->slotIndex());
        EXPECT_EQ(s->team, team.get());
        EXPECT_EQ(s->firstTeam, team.get());
        EXPECT_EQ(s->tag.side, kLinksSide);
        EXPECT_EQ(s->getRank(), rowRanks[s->slotIndex()]);
        EXPECT_EQ(s->level, 3u);
        EXPECT_EQ(s->motivation, 4u);
        EXPECT_EQ(s->fitness, 1u);
        EXPECT_EQ(soldierRegistry.find(s->id), s);
        ids.push_back(s->id);
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    EXPECT_EQ(links->teams.createdSoldiers().size(), kTeamTypeSlots);
}

TEST_F(SoldierTeamLinksTest, FactsTheTeamReadsAreItsSoldiers) {
    buildTeam();
    struct MemberCase {
        uint32_t slot;
        uint32_t level;
        int32_t fatigue;
        uint32_t wound;
        uint32_t outOfAction;
        Vec3 position;
    };
    const MemberCase cases[] = {
        {0, 1, 100, 0, 0, {0, 0, 0}},        {1, 5, 900, 0, 0, {10, 0, 0}},
        {2, 2, 300, 2, 0, {0, 20, 0}},       {3, 3, 5000, 1, 7000, {500, 500, 0}},
        {4, 0, 0, 0, 0, {2, 4, 6}},          {5, 4, 50, 0, 0, {4, 8, 0}},
        {6, 0, 20000, 3, 9000, {-90, 0, 0}},
    };
    Vec3 sum;
    float levelSum = 0.0f;
    uint32_t inAction = 0, unwounded = 0;
    int32_t mostFatigue = 0;
    for (const MemberCase& c : cases) {
        Soldier* s = memberInSlot(c.slot);
        ASSERT_NE(s, nullptr);
        s->level = c.level;
        s->fatigue = c.fatigue;
        s->woundLevel = c.wound;
        s->timeOutOfAction = c.outOfAction;
        s->WorldObject::position = c.position;
        if (c.wound == 0) ++unwounded;
        if (c.outOfAction != 0) continue;
        ++inAction;
        sum = Vec3(sum.x + c.position.x, sum.y + c.position.y, sum.z + c.position.z);
        levelSum += float(c.level);
        mostFatigue = std::max(mostFatigue, c.fatigue);
    }
    uint32_t counted = 0;
    // Levels 1, 5, 2, 0, 4 in action: 12 over 5, to the nearest whole level.
    EXPECT_EQ(levelSum, 12.0f);
    EXPECT_FLOAT_EQ(team->averageLevel(&counted), 2.0f);
    EXPECT_EQ(counted, inAction);
    EXPECT_EQ(team->memberCount(false), inAction);
    EXPECT_EQ(team->memberCount(true), kTeamTypeSlots);
    EXPECT_EQ(team->maxFatigue(), mostFatigue);
    EXPECT_EQ(team->unwoundedCount(), unwounded);
    Vec3 centre;
    team->centroid(centre);
    EXPECT_FLOAT_EQ(centre.x, sum.x / float(inAction));
    EXPECT_FLOAT_EQ(centre.y, sum.y / float(inAction));
    EXPECT_FLOAT_EQ(centre.z, sum.z / float(inAction));

    // Field by field for one soldier: what identifies him and what he is.
    Soldier* gunner = memberInSlot(2);
    gunner->posture = 2;
    gunner->crewRole = 1;
    const SoldierFacts f = unitEnv().soldierFacts(gunner);
    EXPECT_EQ(f.id, gunner->id);
    EXPECT_EQ(f.slot, 2u);
    EXPECT_EQ(f.rank, 3u);
    EXPECT_EQ(f.role, 7u);
    EXPECT_EQ(f.roleClass, 0u);
    EXPECT_EQ(f.team, team.get());
    EXPECT_EQ(f.exposureLevel, 0u);  // prone
    EXPECT_EQ(f.crewRole, 1u);
    EXPECT_EQ(f.woundLevel, 2u);
    EXPECT_NE(unitEnv().soldierFacts(memberInSlot(1)).roleClass, 0u);
    EXPECT_FALSE(unitEnv().soldierFacts(memberInSlot(3)).inAction);

    // Who can look round when a contact is found again: states 1 (waiting) and 2 differ.
    struct ReactCase {
        int32_t state;
        bool canReact;
    };
    for (const ReactCase& c : {ReactCase{1, true}, ReactCase{2, false}}) {
        gunner->GameEntity::state = c.state;
        EXPECT_EQ(unitEnv().soldierFacts(gunner).canReact, c.canReact) << c.state;
    }
}

// The single facts a team asks of every member many times a frame answer as
// the whole record does, member by member and without a soldier; the leader
// and the counts read from them skip the men out of action and surrendering.
TEST_F(SoldierTeamLinksTest, SingleFactsAnswerAsTheWholeRecord) {
    buildTeam();
    struct MemberCase {
        uint32_t slot;
        uint32_t outOfAction;
        int32_t state;
        Vec3 position;
    };
    // Slot 1 (the leader, first member) surrenders, slot 0 is out of action.
    const MemberCase cases[] = {{1, 0, 90, {10, 0, 0}}, {0, 4000, 1, {30, 12, 0}}, {2, 0, 93, {100, 60, 0}},
                                {3, 0, 1, {5, 5, 0}},    {4, 0, 2, {60, 90, 0}},     {5, 800, 1, {0, 0, 0}},
                                {6, 0, 1, {44, 8, 0}}};
    uint32_t inAction = 0;
    for (const MemberCase& c : cases) {
        Soldier* s = memberInSlot(c.slot);
        ASSERT_NE(s, nullptr);
        s->timeOutOfAction = c.outOfAction;
        s->GameEntity::state = c.state;
        s->WorldObject::position = c.position;
        if (c.outOfAction == 0) ++inAction;
    }
    const UnitEnvironment& env = unitEnv();
    for (Soldier* s : team->soldiers) {
        const SoldierFacts f = env.soldierFacts(s);
        EXPECT_EQ(env.soldierInAction(s), f.inAction) << s->slotIndex();
        EXPECT_EQ(env.soldierState(s), f.state) << s->slotIndex();
        EXPECT_EQ(env.soldierVehicle(s), f.vehicle) << s->slotIndex();
        EXPECT_EQ(env.soldierCell(s), f.cell) << s->slotIndex();
        EXPECT_EQ(env.soldierHasCrewServedWeapon(s), f.hasCrewServedWeapon) << s->slotIndex();
    }
    const SoldierFacts none = env.soldierFacts(nullptr);
    EXPECT_EQ(env.soldierInAction(nullptr), none.inAction);
    EXPECT_EQ(env.soldierState(nullptr), none.state);
    EXPECT_EQ(env.soldierVehicle(nullptr), none.vehicle);
    EXPECT_EQ(env.soldierCell(nullptr), none.cell);
    EXPECT_EQ(env.soldierHasCrewServedWeapon(nullptr), none.hasCrewServedWeapon);

    EXPECT_EQ(team->memberCount(false), inAction);
    EXPECT_EQ(team->memberCount(true), kTeamTypeSlots);
    std::vector<Soldier*> members;
    team->collectMembers(members, false);
    EXPECT_EQ(members.size(), inAction);
    // The first fit member in member order: neither surrendering (slots 1
    // and 2) nor out of action (slot 0).
    EXPECT_EQ(team->leaderSoldier(false), memberInSlot(3));
    // With no one fit, the first in action.
    for (uint32_t slot : {3u, 4u, 6u}) memberInSlot(slot)->GameEntity::state = 90;
    EXPECT_EQ(team->leaderSoldier(false), memberInSlot(1));
}

TEST_F(SoldierTeamLinksTest, MembersJoinAndLeaveThroughTheLinks) {
    buildTeam();
    // Three newcomers make the team ten; they join after its seven slots.
    std::vector<Soldier*> joined;
    for (uint32_t k = 0; k < 3; ++k) {
        Soldier* s = newcomer(kLinksSide, kTeamTypeSlots + k);
        teamWorld().joinTeam(s, team.get(), false);
        joined.push_back(s);
    }
    ASSERT_EQ(team->soldiers.size(), 10u);
    for (size_t i = 0; i < joined.size(); ++i) EXPECT_EQ(team->soldiers[7 + i], joined[i]);
    EXPECT_EQ(joined[0]->team, team.get());

    // A soldier of the other side is refused; a silent join does not list him.
    Soldier* enemy = newcomer(kLinksSide + 1, 0);
    teamWorld().joinTeam(enemy, team.get(), false);
    EXPECT_EQ(enemy->team, nullptr);
    EXPECT_FALSE(team->hasSoldier(enemy));
    Soldier* quiet = newcomer(kLinksSide, 5);
    teamWorld().joinTeam(quiet, team.get(), true);
    EXPECT_EQ(quiet->team, team.get());
    EXPECT_FALSE(team->hasSoldier(quiet));

    // Moving to another team leaves the first one's list.
    other = std::make_unique<Team>(0, 2, spec, 1.0f);
    teamWorld().joinTeam(joined[1], other.get(), false);
    EXPECT_FALSE(team->hasSoldier(joined[1]));
    EXPECT_TRUE(other->hasSoldier(joined[1]));
    EXPECT_EQ(joined[1]->firstTeam, team.get());

    // The last member leaving disbands the team.
    teamWorld().leaveTeam(joined[1]);
    EXPECT_EQ(joined[1]->team, nullptr);
    EXPECT_TRUE(other->soldiers.empty());
    EXPECT_FALSE(other->isActive());

    // Unregistering takes the soldier out of his team too.
    Soldier* gone = team->soldiers.front();
    teamWorld().unregisterSoldier(gone);
    EXPECT_FALSE(team->hasSoldier(gone));
    EXPECT_EQ(gone->team, nullptr);
}

TEST_F(SoldierTeamLinksTest, SoldierAsksHisTeam) {
    buildTeam();
    SoldierWorld& world = soldierWorld();
    struct RankCase {
        uint32_t slot;
        int32_t rank;
    };
    for (const RankCase& c : {RankCase{0, 3}, RankCase{1, 6}, RankCase{6, 1}, RankCase{7, 5}, RankCase{400, 5}})
        EXPECT_EQ(world.teamSlotRank(*team, c.slot), c.rank) << "slot " << c.slot;

    team->route = {4, 9, 12};
    EXPECT_EQ(world.teamRouteCells(*team), team->route);

    // A changed served object has the team assign its crews again.
    Soldier* gunner = memberInSlot(2);
    Soldier* assistant = memberInSlot(3);
    team->crewAssignmentPending = 0;
    assistant->setServedObject(gunner);
    EXPECT_EQ(team->crewAssignmentPending, 1);

    struct AssistantCase {
        uint32_t outOfAction;
        int32_t state;
        bool found;
    };
    for (const AssistantCase& c : {AssistantCase{0, 1, true}, AssistantCase{500, 1, false},
                                   AssistantCase{0, 90, false}, AssistantCase{0, 93, false}}) {
        assistant->timeOutOfAction = c.outOfAction;
        assistant->GameEntity::state = c.state;
        EXPECT_EQ(world.teamAssistantOf(*team, *gunner), c.found ? assistant : nullptr) << c.state;
    }
    EXPECT_EQ(world.teamGunner(*team), nullptr);  // no crew-served weapon without the weapons
}

TEST_F(SoldierTeamLinksTest, ContactsNameSoldiersByTheirIds) {
    buildTeam();
    TeamWorld& world = teamWorld();
    for (Soldier* s : team->soldiers) {
        Combatant* c = world.soldierCombatant(s);
        ASSERT_NE(c, nullptr);
        const uint64_t id = world.combatantId(c);
        EXPECT_EQ(id, s->id);
        EXPECT_EQ(world.combatantById(CombatantKind::Soldier, id), c);
        EXPECT_EQ(world.combatantById(CombatantKind::Vehicle, id), nullptr);
    }
    EXPECT_EQ(world.combatantById(CombatantKind::Soldier, 9999), nullptr);
    EXPECT_EQ(world.combatantId(nullptr), 0u);
}

TEST_F(SoldierTeamLinksTest, SuppliesComeFromTheSoldiersOwnKit) {
    buildTeam();
    TeamWorld& world = teamWorld();
    Soldier* s = memberInSlot(0);
    s->ammunition = AmmoTally();
    s->addAmmunition(5, 60);
    s->addAmmunition(6, 20);
    world.soldierAddAmmunition(s, 6, 10);
    struct TypeCase {
        uint32_t type;
        bool held;
    };
    for (const TypeCase& c : {TypeCase{5, true}, TypeCase{6, true}, TypeCase{7, false}, TypeCase{0, false}})
        EXPECT_EQ(world.soldierHasAmmunitionType(s, c.type), c.held) << c.type;

    Grenade first(1, 0), second(2, 0), smoke(3, 0);
    s->grenades = {&first, &second};
    s->items = {&smoke};
    AmmoTally tally;
    uint32_t items = 9, grenades = 9;
    world.soldierAmmunition(s, tally, items, grenades);
    EXPECT_EQ(tally.count(5), 60);
    EXPECT_EQ(tally.count(6), 30);
    EXPECT_EQ(items, 1u);
    EXPECT_EQ(grenades, 2u);

    // The last grenade taken up comes off first; the items are a list of their own.
    EXPECT_EQ(world.soldierPopItem(s, true), &second);
    EXPECT_EQ(world.soldierPopItem(s, true), &first);
    EXPECT_EQ(world.soldierPopItem(s, true), nullptr);
    EXPECT_EQ(world.soldierPopItem(s, false), &smoke);
    EXPECT_EQ(world.soldierPopItem(s, false), nullptr);
    s->items.clear();
    s->grenades.clear();
}

// A squad shares its pooled rounds among the men whose weapons fire them, by
// what each has loaded. The answer comes from the weapons in his hands: when
// it never held, every pooled round went to one man (two mortar crews of one
// section left one tube without a round).
TEST_F(SoldierTeamLinksTest, SoldierFiresTheRoundsHisWeaponsTake) {
    buildTeam();
    TeamWorld& world = teamWorld();
    Soldier* s = memberInSlot(0);
    Weapon* const own[3] = {s->primaryWeapon, s->secondaryWeapon, s->thirdWeapon};
    TableWeapon rifle(80, 5);  // a bolt-action rifle
    const uint32_t kRifleRound = rifle.defaultAmmunitionType();
    std::set<uint32_t> takes;
    rifle.collectAmmunitionTypes(takes);
    uint32_t kOtherRound = 1;
    while (takes.count(kOtherRound)) ++kOtherRound;
    ASSERT_NE(kRifleRound, 0u);
    struct UseCase {
        bool armed;
        uint32_t loadedType;
        int32_t loadedRounds;
        uint32_t asked;
        bool uses;
        int32_t loaded;
    };
    const UseCase cases[] = {
        {true, 0, 0, kRifleRound, true, 0},             // empty, but his weapon fires it
        {true, kRifleRound, 7, kRifleRound, true, 7},   // its loaded rounds count
        {true, kRifleRound, 7, kOtherRound, false, 0},  // a type his weapon does not take
        {false, 0, 0, kRifleRound, false, 0},           // nothing in his hands
    };
    for (const UseCase& c : cases) {
        rifle.loadedType = c.loadedType;
        rifle.roundsLoaded = c.loadedRounds;
        s->primaryWeapon = c.armed ? &rifle : nullptr;
        s->secondaryWeapon = s->thirdWeapon = nullptr;
        int32_t loaded = -1;
        EXPECT_EQ(world.soldierWeaponUsesAmmunition(s, c.asked, loaded), c.uses) << c.asked << " armed " << c.armed;
        EXPECT_EQ(loaded, c.loaded) << c.asked << " armed " << c.armed;
    }
    s->primaryWeapon = own[0];
    s->secondaryWeapon = own[1];
    s->thirdWeapon = own[2];
}

TEST_F(SoldierTeamLinksTest, AlertedSoldierReactsNow) {
    buildTeam();
    Soldier* s = memberInSlot(4);
    s->reactionTimer.periodMs = 4000;
    s->reactionTimer.restartAt(linksTestNow);
    linksTestNow += 10;
    ASSERT_FALSE(s->reactionTimer.isDue());
    teamWorld().alertSoldier(s);
    EXPECT_TRUE(s->reactionTimer.isDue());
}

TEST(SoldierUnitDataOfSpec, QualityValuesInTheSoldiersRanges) {
    struct Case {
        uint32_t quality[7];
        uint32_t level, motivation, fitness;
        int32_t leadership;
        uint32_t supply;
    };
    const Case cases[] = {
        {{3, 4, 9, 1, 2, 7, 2}, 3, 4, 1, 2, 2},
        {{9, 9, 0, 9, 7, 0, 9}, 5, 5, 2, 2, 4},
        {{0, 0, 0, 0, uint32_t(-2), 0, 0}, 0, 0, 0, -2, 0},
        {{0, 0, 0, 0, uint32_t(-9), 0, 0}, 0, 0, 0, -2, 0},
    };
    for (const Case& c : cases) {
        UnitSpec spec;
        spec.side = 1;
        spec.force = 3;
        spec.branch = 2;
        spec.formationA = 4;
        spec.formationB = -1;
        std::copy(std::begin(c.quality), std::end(c.quality), spec.quality);
        const SoldierUnitData d = soldierUnitDataOf(spec);
        SCOPED_TRACE(c.quality[0]);
        EXPECT_EQ(d.level, c.level);
        EXPECT_EQ(d.motivation, c.motivation);
        EXPECT_EQ(d.fitness, c.fitness);
        EXPECT_EQ(d.leadership, c.leadership);
        EXPECT_EQ(d.supply, c.supply);
        EXPECT_EQ(d.quality, c.quality[2]);
        EXPECT_EQ(d.side, 1u);
        EXPECT_EQ(d.nation, 3u);
        EXPECT_EQ(d.branch, 2u);
        EXPECT_EQ(d.formationA, 4);
        EXPECT_EQ(d.formationB, FormationTag::kNoFormation);
    }
}

}  // namespace
