// The state fingerprint's parts on the village battle as the game starts it
// from its scenario: each piece of state changed alone (a man's fatigue, a
// tank's component, hatch, station and seat, a wall, a
// crew-served gun, a team and a squad) changes its own part and no other, and
// a change below the part's step changes nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/village_app_game.h"
#include "battle/battle.h"
#include "battle/turns/state_fingerprint.h"
#include "soldiers/soldier.h"
#include "structures/building.h"
#include "units/squad/squad.h"
#include "units/team/team.h"
#include "vehicles/vehicle.h"
#include "weapons/crew_served/deployed_weapon.h"

namespace {

// Starts the village battle, picks one sample of each kind of object and runs a table of small
// changes against them. A case takes a fingerprint, changes the state, takes a second fingerprint
// and puts the state back before comparing. The cases share one live battle, so a change that was
// not undone would carry over into the baseline of the next case. The helper functions choose
// objects that have the members the table reaches into.
constexpr int kPartsShotWidth = 640, kPartsShotHeight = 480;

class FingerprintPartsApp : public apptest::VillageAppGame {
protected:
    // Makes the application alone; the test starts the battle itself, so it can check the result
    // and report the last file error.
    void SetUp() override { makeGame(kPartsShotWidth, kPartsShotHeight, "brov fingerprint parts"); }
};

// The first vehicle with a hatch and two stations, one of them manned.
Vehicle* crewedVehicle(Battle& b) {
    for (Vehicle* v : b.primaryVehicles) {
        // The cases take the front hatch and the front component and exchange the men of two
        // stations, so a vehicle lacking one of these is passed over.
        if (v->hatches.empty() || v->stations.size() < 2 || v->components.empty()) continue;
        for (const CrewStation& st : v->stations)
            if (st.occupant) return v;
    }
    return nullptr;
}

// The first building with at least one storey, since the wall case reaches through the front
// storey; null when no building has one.
Building* storeyedBuilding(Battle& b) {
    for (Building* building : b.buildings)
        if (!building->storeys.empty()) return building;
    return nullptr;
}

TEST_F(FingerprintPartsApp, EachPieceOfStateChangesItsOwnPartOnly) {
    ASSERT_NE(gameApp, nullptr);
    Battle* started = startVillageBattle();
    ASSERT_NE(started, nullptr) << gameApp->files.lastFileError;
    Battle& b = *started;
    ASSERT_FALSE(b.primarySoldiers.empty());
    Vehicle* tank = crewedVehicle(b);
    ASSERT_NE(tank, nullptr) << "the village's tanks come with hatches and crews";
    Building* house = storeyedBuilding(b);
    ASSERT_NE(house, nullptr);
    // The crews set their guns and mortars up once the battle runs: after the
    // first minute each piece is on the map.
    reachOrders();
    // The tank and the house were picked before the orders phase was reached, so their pointers
    // hold only while the same battle is still the current one.
    ASSERT_EQ(battleInstance, &b);
    DeployedWeapon* piece = nullptr;
    // The lists are tried in this order and the first that is not empty supplies the piece; once
    // it is set, the later lists are skipped.
    for (const auto* list : {&b.primaryWeapons, &b.secondaryWeapons, &b.waitingWeapons})
        if (!piece && !list->empty()) piece = list->front();
    ASSERT_NE(piece, nullptr) << "the village's guns and mortars stand on the map";
    ASSERT_FALSE(b.primaryTeams.empty());
    DeployedWeapon& gun = *piece;
    Team& team = *b.primaryTeams.front();
    // A squad when the scenario has one at the start (the village's teams
    // stand alone until they split or join).
    Squad* squad = b.primarySquads.empty() ? nullptr : b.primarySquads.front();
    Soldier& man = *b.primarySoldiers.front();
    // Two different station indices for the seat exchange. With the first man in station 0 or 2
    // the other is 1; with him in station 1 the other becomes 0. The search has no bound of its
    // own: it relies on a manned station, which crewedVehicle looked for.
    size_t manned = 0, other = 1;
    while (!tank->stations[manned].occupant) ++manned;
    if (other == manned) other = 0;

    // One row of the table. The member pointer names the fingerprint part expected to differ, so a
    // single loop can check, mask and compare any part.
    struct Case {
        const char* what;
        std::function<void()> change, undo;
        uint64_t BattleFingerprint::*part;  // null: no part changes
    };
    // Starting values for the undo steps. Writing a saved float back restores it exactly, while
    // adding and then subtracting an amount could leave a rounding difference.
    const int32_t fatigue = man.fatigue;
    const float componentDamage = tank->components.front().damage;
    const float speed = tank->speedFactor;
    const uint32_t condition = tank->condition;
    const HatchMotion hatch = tank->hatches.front().state;
    const int32_t mode = tank->stations[manned].mode;
    Soldier* seated = tank->stations[manned].occupant;
    // May be null, as just one manned station is required; the exchange then moves the man into an
    // empty seat.
    Soldier* otherSeated = tank->stations[other].occupant;
    const float wallDamage = house->storeys.front().walls.front().damage;
    const DeployedWeaponState gunState = gun.state();
    const float gunTraverse = gun.traverse;
    const uint32_t teamLevel = team.ownConditionLevel;
    // The 0 is a mere placeholder: without a squad, no case reads it.
    const uint32_t squadCommand = squad ? squad->command.kind : 0;
    // The lambdas capture the locals by reference, so these must outlive the loop below. Toggled
    // values depend on the current one to make the change real: mode 1 becomes 2 and any other
    // mode becomes 1. The last two rows add 0.0001 where earlier rows add 0.25 and 0.1, and expect
    // no difference.
    std::vector<Case> cases = {
        {"a man tires", [&] { man.fatigue += 60000; }, [&] { man.fatigue = fatigue; }, &BattleFingerprint::fatigue},
        {"a tank's component is hit", [&] { tank->components.front().damage += 0.25f; },
         [&] { tank->components.front().damage = componentDamage; }, &BattleFingerprint::vehicles},
        {"a tank slows from its damage", [&] { tank->speedFactor = speed * 0.5f; },
         [&] { tank->speedFactor = speed; }, &BattleFingerprint::vehicles},
        {"a tank is knocked out", [&] { tank->condition = uint32_t(VehicleCondition::KnockedOut); },
         [&] { tank->condition = condition; }, &BattleFingerprint::vehicles},
        {"a tank burns", [&] { tank->fireSpots.push_back(FireSpot{1000, 90000, 0, Vec3(0.5f, 0.0f, 1.5f)}); },
         [&] { tank->fireSpots.pop_back(); }, &BattleFingerprint::vehicles},
        {"a reactive block goes off", [&] { tank->spentBlocks.insert("block_front_3"); },
         [&] { tank->spentBlocks.erase("block_front_3"); }, &BattleFingerprint::vehicles},
        {"a hatch moves",
         [&] { tank->hatches.front().state = hatch == HatchMotion::Open ? HatchMotion::Closed : HatchMotion::Open; },
         [&] { tank->hatches.front().state = hatch; }, &BattleFingerprint::hatches},
        {"a crewman rises in his hatch", [&] { tank->stations[manned].setMode(mode == 1 ? 2 : 1); },
         [&] { tank->stations[manned].mode = mode; }, &BattleFingerprint::hatches},
        {"two crewmen change seats",
         [&] {
             // Just the stations' pointers are exchanged; the men's own positions are not written,
             // so the positions part must stay equal.
             tank->stations[manned].occupant = otherSeated;
             tank->stations[other].occupant = seated;
         },
         [&] {
             tank->stations[manned].occupant = seated;
             tank->stations[other].occupant = otherSeated;
         },
         &BattleFingerprint::seats},
        {"a wall is cracked", [&] { house->storeys.front().walls.front().damage += 0.3f; },
         [&] { house->storeys.front().walls.front().damage = wallDamage; }, &BattleFingerprint::buildings},
        {"a gun is abandoned", [&] { gun.setState(DeployedWeaponState::Abandoned); }, [&] { gun.setState(gunState); },
         &BattleFingerprint::weapons},
        {"a gun traverses", [&] { gun.traverse += 0.1f; }, [&] { gun.traverse = gunTraverse; },
         &BattleFingerprint::weapons},
        {"a team's condition worsens", [&] { team.ownConditionLevel = teamLevel + 1; },
         [&] { team.ownConditionLevel = teamLevel; }, &BattleFingerprint::units},
        {"a man steps aside", [&] { man.WorldObject::position.x += 1.0f; },
         [&] { man.WorldObject::position.x -= 1.0f; }, &BattleFingerprint::positions},
        {"a component's damage below the step", [&] { tank->components.front().damage += 0.0001f; },
         [&] { tank->components.front().damage = componentDamage; }, nullptr},
        {"a gun's traverse below the step", [&] { gun.traverse += 0.0001f; }, [&] { gun.traverse = gunTraverse; },
         nullptr},
    };
    if (squad)
        cases.push_back({"a squad is given a command", [&] { squad->command.kind = squadCommand + 1; },
                         [&] { squad->command.kind = squadCommand; }, &BattleFingerprint::units});
    for (const Case& c : cases) {
        // Taken afresh for each case, so a case is measured against the state just before its own
        // change.
        const BattleFingerprint before = battleStateFingerprint(b);
        c.change();
        const BattleFingerprint after = battleStateFingerprint(b);
        // Undone before any check; the checks do not stop the test, so the remaining cases still
        // run from the restored state.
        c.undo();
        EXPECT_EQ(battleStateFingerprint(b), before) << c.what << ": undone, the state is as before";
        BattleFingerprint others = after;
        if (c.part) {
            EXPECT_NE(after.*c.part, before.*c.part) << c.what;
            // Masks the expected difference. For the cracked wall, the buildings part is copied
            // back from before, so any inequality left comes from another part. With a null part
            // nothing is masked and the whole fingerprint must be equal.
            others.*c.part = before.*c.part;
        }
        EXPECT_EQ(others, before) << c.what << ": only its part changes\n"
                                  << after.describe() << "\n" << before.describe();
    }
}

}  // namespace
