// What the battle answers its soldiers about the world around them: a man
// lying wounded on the village is found by a comrade at rest, who goes to his
// side and tends him, but never through a floor of a house; a man carrying a
// mortar and its rounds weighs what he carries, and a piece set up leaves his
// back; a gunner's place and his piece's traverse come from the weapon's own
// rows, and a piece turned on its mount is manned anew; grenades and weapon
// parts handed over belong to the man who took them; who plays, the phase and
// the mission's date are the battle's; a house's upper storey hides a man and
// the rifle he fired shows him by its signature.
#include <gtest/gtest.h>

#include <algorithm>
#include "core/time/game_timer.h"
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "battle/forces/battle_force_worlds.h"
#include "battle/battle_test_support.h"
#include "battle/combat/battle_combat_worlds.h"
#include "engine/engine_test_clock.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "core/time/periodic_timer.h"
#include "soldiers/combat/soldier_concealment.h"
#include "soldiers/combat/soldier_hits.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"
#include "soldiers/tables/soldier_tables.h"
#include "structures/building.h"
#include "units/team/team.h"
#include "units/team/team_world.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/vehicle.h"
#include "weapons/crew_served/deployed_weapon.h"
#include "weapons/items/grenade.h"
#include "weapons/tables/mortar_table.h"
#include "weapons/tables/weapon_table.h"
#include "weapons/weapon/weapon.h"

namespace {

constexpr uint32_t kAnswersSeed = 5;
// A machine gun on a tripod, a rifle and a light mortar of the weapon tables.
constexpr uint32_t kAnswersTripodGunRow = 20;
constexpr uint32_t kAnswersRifleRow = 80;
constexpr uint32_t kAnswersMortarRow = 3;
constexpr uint32_t kAnswersTripodItem = 4;
constexpr int32_t kAnswersMortarRounds = 12;
constexpr uint32_t kAnswersStartMs = 30000;
// A casualty is sought only once he has lain longer than this.
constexpr uint32_t kCasualtyLainMs = 10000;
// A comrade at rest goes once the pressure of the man's fall has eased.
constexpr uint32_t kTendWithinMs = 120000;
constexpr uint32_t kAnswersStepMs = 50;
// A phase that plays a computed turn back.
constexpr uint32_t kAnswersReplayRow = 12;
constexpr float kRadiansPerDegree = std::numbers::pi_v<float> / 180.0f;

// The battle with the default soldier kit: every rifleman carries his rifle,
// its loads and his grenades.
class BattleSoldierAnswersTest : public battletest::DefaultKitRiflemenFixture {
protected:
    // The village started and seeded at a game time past the first quiet
    // seconds; null without the data.
    Battle* startVillageAt(uint32_t seed) {
        std::srand(11);
        env.setGameTime(kAnswersStartMs);
        enginetest::TestClock::gameTime = kAnswersStartMs;
        Battle& b = make(kStartPlaceholderRow);
        if (!startVillage(b)) return nullptr;
        std::srand(11);
        b.seedRandom(seed);
        // The comrades' tending is what these tests look at; the battle keeps it off in play.
        if (auto* world = dynamic_cast<BattleSoldierWorld*>(&soldierWorld())) world->tendsCasualties = true;
        return &b;
    }
    // A rifle team of side 0 on open ground of the village; null without the data.
    Team* villageTeam() {
        Battle* b = startVillageAt(kAnswersSeed);
        if (!b) return nullptr;
        Vec3 from, to;
        if (!battletest::findPointPair(*b, 20.0f, from, to, [b](const Vec3& p, const Vec3&) {
                return battletest::openGroundAround(*b, p, 6, battletest::OpenGround::Walkable);
            }))
            return nullptr;
        return battletest::placeRifleTeam(*b, battletest::rifleTeamSpec(0), 9, from);
    }
    Soldier* findCasualty(const Soldier& asker, const Team* unit, bool randomPick = false) {
        bool valuable = false;
        return soldierWorld().findCasualtyToAid(asker.tag.side, unit, asker.WorldObject::position, randomPick,
                                                valuable);
    }
};

TEST_F(BattleSoldierAnswersTest, AManLyingWoundedIsFoundOnceHeHasLainAWhileAndAComradeGoesToTendHim) {
    Team* team = villageTeam();
    if (!team) GTEST_SKIP() << "no village map in the data";
    ASSERT_GE(team->soldiers.size(), 3u);
    // The team closes up in one cell: a comrade walks to a man's side only
    // within his own cell, and one at rest outside his team's cell goes back
    // to it, so a man fallen in another cell than his team's is left there.
    ASSERT_TRUE(battletest::closeUpInOneCell(*battle, *team)) << "the team has room in one cell";
    Soldier* wounded = team->soldiers.back();
    Soldier* comrade = team->soldiers[1];
    takeHit(*wounded, kWoundGrave, nullptr, true, battle->combatWorlds->hits);
    ASSERT_FALSE(wounded->isInAction());
    ASSERT_TRUE(wounded->active) << "he lies where he fell";

    EXPECT_EQ(findCasualty(*comrade, team), nullptr) << "just fallen: nobody goes yet";
    env.setGameTime(kAnswersStartMs + kCasualtyLainMs + 2);
    EXPECT_EQ(findCasualty(*comrade, team), wounded);
    EXPECT_EQ(findCasualty(*comrade, team, true), wounded) << "a drawn pick has only him to choose";
    // The other side does not look after him.
    Soldier* enemyAsker = comrade;
    enemyAsker->tag.side = 1;
    EXPECT_EQ(findCasualty(*enemyAsker, team), nullptr);
    enemyAsker->tag.side = 0;

    // The battle runs on: once the fight about them has calmed, a comrade at
    // rest goes to his side and kneels to tend him.
    battle->phase = kContinuousRow;
    enginetest::TestClock clock;
    Soldier* tender = nullptr;
    bool knelt = false;
    for (uint32_t t = 0; t < kTendWithinMs && !knelt; t += kAnswersStepMs) {
        env.setGameTime(env.gameTime() + kAnswersStepMs);
        clock.advance(kAnswersStepMs);
        battle->update(kAnswersStepMs);
        if (timerQueue) timerQueue->runFor(0);
        for (Soldier* s : team->soldiers)
            if (s != wounded && s->aidedSoldier == wounded) {
                tender = s;
                knelt = knelt || s->state == int32_t(kStateAttending);
            }
    }
    ASSERT_NE(tender, nullptr) << "nobody went to the wounded man";
    EXPECT_TRUE(knelt) << "his comrade did not kneel at his side";
    EXPECT_LE((tender->WorldObject::position - wounded->WorldObject::position).length(), 2.0f);
    // While he is tended nobody else is sent to him.
    for (Soldier* s : team->soldiers)
        if (s != wounded && s != tender && s->isInAction()) {
            EXPECT_EQ(findCasualty(*s, team), nullptr);
        }
}

TEST_F(BattleSoldierAnswersTest, NobodyIsSoughtThroughTheFloorOfAHouse) {
    Battle* b = startVillageAt(kAnswersSeed);
    if (!b) GTEST_SKIP() << "no village map in the data";
    Building* house = battletest::firstTwoStoreyHouse(*b);
    if (!house) GTEST_SKIP() << "no two-storey house on the village";
    const Vec3 ground(house->position.x, house->position.y, house->baseHeight() + 0.05f);
    const Vec3 upstairs = ground + Vec3(0.0f, 0.0f, house->storeyHeight);
    Team* team = battletest::placeRifleTeam(*b, battletest::rifleTeamSpec(0), 3, ground);
    ASSERT_NE(team, nullptr);
    ASSERT_GE(team->soldiers.size(), 3u);
    const MapCell& groundCell = b->map->cellAt(ground);
    const MapCell& upperCell = b->map->cellAt(upstairs);
    if (!groundCell.isStoreyCell() || !upperCell.isStoreyCell() || &groundCell == &upperCell)
        GTEST_SKIP() << "the house's middle is no storey cell";

    Soldier* wounded = team->soldiers[0];
    Soldier* below = team->soldiers[1];
    Soldier* above = team->soldiers[2];
    wounded->WorldObject::position = upstairs;
    below->WorldObject::position = ground + Vec3(0.5f, 0.0f, 0.0f);
    above->WorldObject::position = upstairs + Vec3(0.5f, 0.0f, 0.0f);
    takeHit(*wounded, kWoundGrave, nullptr, true, b->combatWorlds->hits);
    ASSERT_FALSE(wounded->isInAction());
    wounded->WorldObject::position = upstairs;
    env.setGameTime(kAnswersStartMs + kCasualtyLainMs + 2);

    EXPECT_TRUE(soldierWorld().inBuildingStoreyCell(*above));
    EXPECT_EQ(findCasualty(*above, team), wounded) << "on his own floor";
    EXPECT_EQ(findCasualty(*below, team), nullptr) << "a storey lies between them";
    // Out in the open beside the house, the man upstairs is not found either.
    Vec3 outside = ground;
    for (float d = 1.0f; d < 12.0f && b->map->cellAt(outside).isStoreyCell(); d += 0.5f)
        outside = Vec3(ground.x + d, ground.y, 0.0f);
    outside.z = b->map->groundHeightAt(outside.x, outside.y);
    if (b->map->cellAt(outside).isStoreyCell()) return;
    below->WorldObject::position = outside;
    EXPECT_FALSE(soldierWorld().inBuildingStoreyCell(*below));
    EXPECT_EQ(findCasualty(*below, team), nullptr);
}

// A man upstairs in a house is hidden but for a fifth of his range, one on
// the ground floor only at long range; the rifle he fired shows him by its own
// signature for 21 s after the shot.
TEST_F(BattleSoldierAnswersTest, AHouseHidesAManUpstairsAndHisRifleShowsHimWhenHeFires) {
    Battle* b = startVillageAt(kAnswersSeed);
    if (!b) GTEST_SKIP() << "no village map in the data";
    Building* house = battletest::firstTwoStoreyHouse(*b);
    if (!house) GTEST_SKIP() << "no two-storey house on the village";
    const Vec3 ground(house->position.x, house->position.y, house->baseHeight() + 0.05f);
    const Vec3 upstairs = ground + Vec3(0.0f, 0.0f, house->storeyHeight);
    Team* team = battletest::placeRifleTeam(*b, battletest::rifleTeamSpec(0), 3, ground);
    ASSERT_NE(team, nullptr);
    const MapCell& groundCell = b->map->cellAt(ground);
    const MapCell& upperCell = b->map->cellAt(upstairs);
    if (!groundCell.isStoreyCell() || !upperCell.isStoreyCell() || &groundCell == &upperCell)
        GTEST_SKIP() << "the house's middle is no storey cell";
    Soldier& s = *team->soldiers[0];
    s.posture = 0;
    s.state = 0;
    s.moveQueue.clear();
    const auto ask = [&s] {
        SoldierConcealmentInputs in;
        soldierWorld().groundConcealment(s, in);
        return in;
    };

    s.WorldObject::position = upstairs;
    SoldierConcealmentInputs in = ask();
    EXPECT_TRUE(in.upperStoreyCell);
    EXPECT_FALSE(in.groundStoreyBuildingCell);
    EXPECT_NEAR(s.sightingRange(), 750.0f * 0.2f * soldierLevelValue(s.level, kLevelConcealment) + 15.0f, 0.01f);
    s.WorldObject::position = ground;
    in = ask();
    EXPECT_FALSE(in.upperStoreyCell);
    EXPECT_TRUE(in.groundStoreyBuildingCell);
    const float groundRange = s.sightingRange();

    // The signature of a rifle he fires is the weapon's own.
    Weapon* rifle = soldierWorld().createWeapon(kAnswersRifleRow, s, 5);
    ASSERT_NE(rifle, nullptr);
    const float signature = soldierWorld().weaponSignature(rifle);
    EXPECT_EQ(signature, rifle->fireSignature());
    EXPECT_GT(signature, 0.0f);
    env.setGameTime(kAnswersStartMs + 60000);
    const uint32_t now = periodicTimerNow();
    ASSERT_EQ(now, kAnswersStartMs + 60000) << "the soldiers read the battle's clock";
    s.lastFiredWeapon = rifle;
    struct FireCase {
        uint32_t msAgo;
        float added;
    };
    for (const FireCase c : {FireCase{5000, signature}, FireCase{21000, signature}, FireCase{30000, 0.0f}}) {
        s.lastFireTime = now - c.msAgo;
        EXPECT_NEAR(s.sightingRange(), groundRange + c.added, 0.01f) << "fired " << c.msAgo << " ms ago";
    }
}

TEST_F(BattleSoldierAnswersTest, TheSpotBesideACasualtyIsTakenWhileAnotherManStandsOnIt) {
    Team* team = villageTeam();
    if (!team) GTEST_SKIP() << "no village map in the data";
    Soldier* standing = team->soldiers[0];
    Soldier* asking = team->soldiers[1];
    const Vec3 spot = standing->WorldObject::position;
    EXPECT_TRUE(soldierWorld().routeNodeTaken(spot, *asking));
    EXPECT_FALSE(soldierWorld().routeNodeTaken(spot, *standing)) << "his own spot is free to him";
    EXPECT_FALSE(soldierWorld().routeNodeTaken(spot + Vec3(9.0f, 9.0f, 0.0f), *asking));
}

TEST_F(BattleSoldierAnswersTest, AManCarryingAMortarAndItsRoundsWeighsThemUntilThePieceIsSetUp) {
    Team* team = villageTeam();
    if (!team) GTEST_SKIP() << "no village map in the data";
    Soldier* s = team->soldiers[1];
    const float armed = s->carriedLoad(false);
    // His rifle with its load and his rounds at least.
    const float rifle = s->primaryWeapon ? s->primaryWeapon->weight(true) : 0.0f;
    EXPECT_GE(armed, rifle + s->ammunition.totalWeight() - 1e-3f);
    EXPECT_GT(armed, 0.0f);

    Weapon* mortar = soldierWorld().createMortar(kAnswersMortarRow, *s);
    ASSERT_NE(mortar, nullptr);
    s->secondaryWeapon = s->primaryWeapon;
    s->primaryWeapon = mortar;
    mortar->setOwner(s);
    const float roundsBefore = s->ammunition.totalWeight();
    s->ammunition.add(mortar->defaultAmmunitionType(), kAnswersMortarRounds);
    const float rounds = s->ammunition.totalWeight() - roundsBefore;
    ASSERT_GT(rounds, 0.0f) << "mortar rounds weigh something";
    ASSERT_GT(mortar->weight(true), 0.0f);

    const float laden = s->carriedLoad(false);
    EXPECT_NEAR(laden, armed + mortar->weight(true) + rounds, 1e-3f);
    EXPECT_NEAR(s->carriedLoad(true), std::max(laden - 10.0f, 0.0f), 1e-3f) << "10 kg are carried freely";

    // Set up on the ground, the piece is no longer on his back; its rounds are.
    teamWorld().setDeployed(mortar, true);
    ASSERT_TRUE(mortar->isDeployed());
    EXPECT_NEAR(s->carriedLoad(false), armed + rounds, 1e-3f);
}

TEST_F(BattleSoldierAnswersTest, AGunnersPlaceAndHisPiecesTraverseComeFromTheWeaponsRows) {
    Team* team = villageTeam();
    if (!team) GTEST_SKIP() << "no village map in the data";
    Soldier& s = *team->soldiers[1];
    SoldierWorld& world = soldierWorld();
    Weapon* gun = world.createWeapon(kAnswersTripodGunRow, s, 5);
    Weapon* mortar = world.createMortar(kAnswersMortarRow, s);
    Weapon* rifle = world.createWeapon(kAnswersRifleRow, s, 5);
    ASSERT_NE(gun, nullptr);
    ASSERT_NE(mortar, nullptr);
    ASSERT_NE(rifle, nullptr);

    struct Case {
        const char* name;
        Weapon* weapon;
        uint32_t layout;
        float limitDeg;  // the row's value; 0 gives 20 degrees
    };
    const Case cases[] = {
        {"tripod gun", gun, weaponTableRow(kAnswersTripodGunRow).crewLayout,
         weaponTableRow(kAnswersTripodGunRow).traverseLimitDeg},
        {"mortar", mortar, mortarTableRow(kAnswersMortarRow).crewLayout,
         mortarTableRow(kAnswersMortarRow).traverseLimitDeg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float offset = -1.0f;
        ASSERT_TRUE(world.weaponGunnerOffset(c.weapon, offset));
        float expected = crewLayout(c.layout).positions[0].headingDeg * kRadiansPerDegree;
        if (expected < 0.0f) expected += 2.0f * std::numbers::pi_v<float>;
        EXPECT_NEAR(offset, expected, 1e-4f);
        const float limit = c.limitDeg > 0.0f ? c.limitDeg * kRadiansPerDegree : 20.0f * kRadiansPerDegree;
        EXPECT_NEAR(world.weaponTraverseLimit(c.weapon), limit, 1e-4f);
        EXPECT_LT(world.weaponTraverseLimit(c.weapon), std::numbers::pi_v<float>) << "a mounted piece does not swing round";
    }
    float offset = 0.0f;
    EXPECT_FALSE(world.weaponGunnerOffset(rifle, offset)) << "a rifle has no crew place";
    EXPECT_FALSE(world.weaponGunnerOffset(nullptr, offset));
}

TEST_F(BattleSoldierAnswersTest, APieceTurnedOnItsMountTurnsAndItsCrewAreSentToTheirPlaces) {
    Team* team = villageTeam();
    if (!team) GTEST_SKIP() << "no village map in the data";
    Soldier& gunner = *team->soldiers[1];
    SoldierWorld& world = soldierWorld();
    EXPECT_FALSE(world.teamHasUsableWeapon(*team)) << "riflemen serve no piece";
    Weapon* gun = world.createWeapon(kAnswersTripodGunRow, gunner, 5);
    ASSERT_NE(gun, nullptr);
    DeployedWeapon* part = gun->worldPart();
    ASSERT_NE(part, nullptr);
    gunner.secondaryWeapon = gunner.primaryWeapon;
    gunner.primaryWeapon = gun;
    gun->setOwner(&gunner);
    EXPECT_TRUE(world.teamHasUsableWeapon(*team));
    CarriedItem* tripod = world.createCarriedItem(kAnswersTripodItem, *team->soldiers[2]);
    ASSERT_NE(tripod, nullptr);
    team->soldiers[2]->carriedItems.push_back(tripod);
    teamWorld().setUpCrewServedWeapon(&gunner, *team);
    ASSERT_TRUE(gun->isDeployed());
    ASSERT_EQ(part->state(), DeployedWeaponState::Ready);
    for (Soldier* s : team->soldiers) s->queuedOrder = EntityOrder{};

    const float behind = gunner.heading() + std::numbers::pi_v<float>;
    world.turnCrewWeapon(*team, gun, behind);
    EXPECT_EQ(part->state(), DeployedWeaponState::Turning) << "a target behind turns the piece on its carriage";
    int sent = 0;
    for (Soldier* s : team->soldiers) sent += s->queuedOrder.kind == 20 ? 1 : 0;
    EXPECT_GE(sent, 1) << "the crew are sent to their places about it";
}

TEST_F(BattleSoldierAnswersTest, GrenadesAndPartsHandedOverBelongToTheManWhoTookThem) {
    Team* team = villageTeam();
    if (!team) GTEST_SKIP() << "no village map in the data";
    Soldier* giver = team->soldiers[1];
    Soldier* taker = team->soldiers[2];
    SoldierWorld& world = soldierWorld();
    CarriedItem* part = world.createCarriedItem(kAnswersTripodItem, *giver);
    ASSERT_NE(part, nullptr);
    giver->carriedItems.push_back(part);
    // A hand grenade and a smoke grenade of the table.
    uint32_t handRow = 0, smokeRow = 0;
    for (uint32_t row = 1; row < kGrenadeRows; ++row) {
        if (!handRow && grenadeRow(row).smoke == 0) handRow = row;
        if (!smokeRow && grenadeRow(row).smoke != 0) smokeRow = row;
    }
    ASSERT_NE(handRow, 0u);
    ASSERT_NE(smokeRow, 0u);
    std::vector<Grenade*> grenades;
    for (uint32_t row : {handRow, smokeRow}) {
        Grenade* g = world.createGrenade(row, *giver);
        ASSERT_NE(g, nullptr) << row;
        giver->items.push_back(g);
        grenades.push_back(g);
    }
    for (Grenade* g : grenades) ASSERT_EQ(g->owner, giver);
    ASSERT_LT(giver->carriedLoad(false), 75.0f) << "he is not too laden to hand things over";

    giver->transferEquipment(taker, false);
    EXPECT_EQ(part->owner, taker);
    EXPECT_NE(std::find(taker->carriedItems.begin(), taker->carriedItems.end(), part), taker->carriedItems.end());
    for (Grenade* g : grenades) {
        EXPECT_EQ(g->owner, taker);
        // Smoke goes among the grenades laid where they fall, the rest among those thrown.
        const std::vector<Grenade*>& list = grenadeRow(g->type).smoke != 0 ? taker->grenades : taker->items;
        EXPECT_NE(std::find(list.begin(), list.end(), g), list.end());
    }
    EXPECT_FALSE(world.grenadeIsAimless(nullptr));
}

}  // namespace

namespace {

// Who plays, the phase and the mission's date reach the soldiers from the
// battle and the game application, not the stand-in answers of no battle.
TEST_F(BattleSoldierAnswersTest, SoldiersReadTheClockThePhaseAndTheMissionsDateFromTheBattle) {
    Battle& b = make(kStartPlaceholderRow);
    SoldierWorld& world = soldierWorld();
    env.setGameClockRunning(false);
    EXPECT_FALSE(world.gameClockRunning());
    env.setGameClockRunning(true);
    EXPECT_TRUE(world.gameClockRunning());

    b.mission.year = 1945;
    b.mission.month = 3;
    EXPECT_EQ(world.battleYear(), 1945);
    EXPECT_EQ(world.battleMonth(), 3);

    for (uint32_t row : {kStartPlaceholderRow, kContinuousRow}) {
        b.phase = row;
        EXPECT_EQ(world.phaseReplayKind(), 0u) << "row " << row << " is computed, not replayed";
    }
    b.phase = kAnswersReplayRow;
    EXPECT_EQ(world.phaseReplayKind(), 1u);

    // The battle's rows (continuous play, an orders phase, a computed minute)
    // are execution phases; deployment and the start's placeholder are not.
    struct PhaseCase {
        uint32_t row;
        bool execution;
    };
    for (const PhaseCase c : {PhaseCase{kContinuousRow, true}, PhaseCase{10, true}, PhaseCase{11, true},
                              PhaseCase{1, false}, PhaseCase{kStartPlaceholderRow, false}}) {
        b.phase = c.row;
        EXPECT_EQ(world.isExecutionPhase(), c.execution) << "row " << c.row;
    }
}

TEST_F(BattleSoldierAnswersTest, ARidersStationTestIsTheVehiclesAndDeploymentIsASetUpPhase) {
    Battle& b = make(kStartPlaceholderRow);
    SoldierWorld& world = soldierWorld();
    Vehicle vehicle;
    SoldierUnitData data;
    std::unique_ptr<Soldier> rider(Soldier::create(5, 3, 71, data, nullptr));
    // Aboard without a station of his own he shows outside; out of action he does not.
    for (bool flag : {false, true}) {
        rider->timeOutOfAction = 0;
        EXPECT_TRUE(world.vehicleStationShelters(&vehicle, *rider, flag)) << flag;
        EXPECT_EQ(world.vehicleStationShelters(&vehicle, *rider, flag), vehicle.stationShelters(rider.get(), flag));
        rider->timeOutOfAction = 100;
        EXPECT_FALSE(world.vehicleStationShelters(&vehicle, *rider, flag)) << flag;
        EXPECT_FALSE(world.vehicleStationShelters(nullptr, *rider, flag));
    }
    b.phase = 1;
    EXPECT_TRUE(vehicleWorld().setUpPhase()) << "deployment";
    b.phase = kContinuousRow;
    EXPECT_FALSE(vehicleWorld().setUpPhase());
}

}  // namespace
