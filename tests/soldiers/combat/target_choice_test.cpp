/*
 * Drives a soldier's choice of whom to fire at, and with what, through worlds whose answers are
 * set by hand. chooseFireTarget takes contacts from the world, narrows them to candidates and puts
 * these to rateFire weapon by weapon, with grenades and an aircraft as further means; the outcome
 * is read from the EngagementChoice. engageTarget is driven the same way for a target already
 * given and leaves its result on the soldier. The worlds remember what they were asked, so a test
 * that reads this record after several choices clears it in between.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "soldiers/combat/target_choice.h"
#include "support/test_soldier.h"

namespace {

// Hands out the given draws in turn, then `rest`.
class ScriptedChoiceDraws : public UniformSource {
public:
    std::vector<float> values;
    float rest = 0.0f;
    // The position in `values` carries over from one choice to the next. With `values` left empty
    // every draw gives `rest`, which makes a chance independent of how many draws came before it.
    size_t next = 0;
    float next01() override { return next < values.size() ? values[next++] : rest; }
};

// Weapons stand for themselves by address; the fire decision's answer is set
// per weapon, and the candidates it was asked about are kept.
class FakeChoiceWorld : public TargetChoiceWorld {
public:
    std::vector<TargetContact> teamContacts;
    ChoiceWeapon weapons[2];
    std::map<const Weapon*, std::pair<FireResult, FireChoice>> answers;
    // One entry for each call of rateFire, in the order of the calls, so its size tells how many
    // weapons were asked about. It is mutable because the world's methods are const.
    mutable std::vector<std::vector<TargetRef>> asked;
    bool arc = false;
    bool misid = false;
    float light = 1.0f;
    bool aircraft = false;
    float aircraftDistance = 0.0f;
    uint32_t grenadeItems = 0, genericGrenades = 0;
    float throwDistance = 30.0f;
    mutable ScriptedChoiceDraws scripted;

    void contacts(const Soldier&, std::vector<TargetContact>& out) const override { out = teamContacts; }
    bool coveredArcActive(const Soldier&) const override { return arc; }
    bool misidentificationEnabled() const override { return misid; }
    float lightFactor() const override { return light; }
    void visionDeviceRanges(const Soldier&, float& r1, float& r2) const override {
        r1 = 50.0f;
        r2 = 400.0f;
    }
    // The index goes straight into the two weapons, 0 the primary and 1 the secondary; no other
    // index may be asked for.
    ChoiceWeapon weapon(const Soldier&, uint32_t index, bool) const override { return weapons[index]; }
    FireResult rateFire(const FireQuery& query, FireChoice& out) const override {
        // Copied before the answer is looked up, so a weapon without an answer still leaves its
        // candidates on record. The arc and contact tests rely on this, as they set no answers at
        // all.
        asked.push_back(*query.candidates);
        auto it = answers.find(query.weapon);
        if (it == answers.end()) return FireResult::None;
        out = it->second.second;
        return it->second.first;
    }
    bool spottingAircraft(const Soldier&, const ChoiceWeapon&, TargetRef& out, float& distance,
                          uint32_t& type) const override {
        // On false the outputs stay as the caller had them; only a true return fills in kind,
        // target, distance and type.
        if (!aircraft) return false;
        out.kind = kTargetAircraft;
        out.target = 99;
        distance = aircraftDistance;
        type = 4;
        return true;
    }
    // Both grenade counts start at 0, so grenades stay out of a test unless it sets one of them.
    uint32_t grenadeItemCount(const Soldier&) const override { return grenadeItems; }
    uint32_t lastGrenadeItemRow(const Soldier&) const override { return 3; }
    uint32_t genericGrenadeCount(const Soldier&) const override { return genericGrenades; }
    float grenadeThrowDistance(uint32_t, uint32_t) const override { return throwDistance; }
    // Hands out the mutable member itself and not a copy, so the draws advance from call to call
    // although the method is const.
    UniformSource& draws() const override { return scripted; }
};

// Makes a distinct address for each n without any weapon behind it. It may be compared or used as
// a map key but never dereferenced, and n must not be 0, which would give a null weapon.
Weapon* fakeChoiceWeapon(uintptr_t n) { return reinterpret_cast<Weapon*>(n * 16); }

// Side 1 makes the contact an enemy, against the 0 that a test gives a friendly. The vehicle flag
// follows the kind so that the two cannot disagree; whatever else a test needs, such as armour or
// a building, it sets on the returned contact.
TargetContact enemyAt(uintptr_t id, Vec3 position, uint32_t kind = kTargetSoldier) {
    TargetContact c;
    c.ref.kind = kind;
    c.ref.target = id;
    c.position = position;
    c.side = 1;
    c.vehicle = kind == kTargetVehicle;
    return c;
}

// A soldier at the origin with two ready weapons and no contacts. Since he stands at zero, the x
// of a contact placed on that axis is also its distance from him.
struct TargetChoiceRig {
    std::unique_ptr<Soldier> soldier = makeTestSoldier(0);
    FakeChoiceWorld world;
    TargetChoiceRequest request;
    TargetChoiceRig() {
        soldier->WorldObject::position = Vec3(0.0f, 0.0f, 0.0f);
        world.weapons[0] = ChoiceWeapon{fakeChoiceWeapon(1), true, false, 1};
        world.weapons[1] = ChoiceWeapon{fakeChoiceWeapon(2), true, false, 1};
        request.situation = 1;
    }
    // Sets what rateFire returns for weapon 0 or 1. The entry is keyed by the weapon's address, so
    // a second call for the same weapon replaces the first, and a weapon never given an answer
    // rates as None.
    void answer(uint32_t weapon, FireResult result, uintptr_t target, float score) {
        FireChoice c;
        c.target.kind = kTargetSoldier;
        c.target.target = target;
        c.ammunitionType = 1;
        c.score = score;
        world.answers[world.weapons[weapon].weapon] = {result, c};
    }
};

TEST(TargetChoiceTest, NoContactsNoTargetUnlessAnAircraftIsInReach) {
    TargetChoiceRig rig;
    EngagementChoice out;
    EXPECT_EQ(chooseFireTarget(*rig.soldier, rig.world, rig.request, out), TargetChoiceResult::None);
    rig.world.aircraft = true;
    rig.world.aircraftDistance = 800.0f;
    ASSERT_EQ(chooseFireTarget(*rig.soldier, rig.world, rig.request, out), TargetChoiceResult::Visible);
    EXPECT_EQ(out.choice.target.kind, uint32_t(kTargetAircraft));
    // The aircraft's score comes from the choice itself, since rateFire has no answer set here: at
    // 800 m it must be 0.82.
    EXPECT_NEAR(out.choice.score, 0.82f, 1e-6f);
    EXPECT_EQ(out.attackMeans, AttackMeans::Primary);
}

// An aircraft overhead is taken only when nothing on the ground is seen to
// fire at, however poor the ground shot, and only with a weapon that can be
// raised at the sky (fire category other than 0).
TEST(TargetChoiceTest, AnAircraftWaitsBehindAnyVisibleGroundTarget) {
    struct Case {
        const char* name;
        bool groundTarget;
        uint32_t fireCategory;
        uint32_t expectedKind;  // kTargetNoneWanted: nothing chosen
    } cases[] = {
        {"aircraft only", false, 1, kTargetAircraft},
        {"a poor ground shot first", true, 1, kTargetSoldier},
        {"weapon not for the sky", false, 0, kTargetNoneWanted},
    };
    for (const Case& c : cases) {
        TargetChoiceRig rig;
        // Both weapons get the category, because one weapon fit for the sky would be enough to
        // take the aircraft and spoil the last case.
        rig.world.weapons[0].fireCategory = rig.world.weapons[1].fireCategory = c.fireCategory;
        rig.world.aircraft = true;
        rig.world.aircraftDistance = 300.0f;
        if (c.groundTarget) {
            rig.world.teamContacts.push_back(enemyAt(1, Vec3(100.0f, 0.0f, 0.0f)));
            // Only the primary gets an answer, and a score of just 0.05. The ground target must
            // win by the order in which targets are considered and not by its score.
            rig.answer(0, FireResult::Visible, 1, 0.05f);
        }
        EngagementChoice out;
        const TargetChoiceResult r = chooseFireTarget(*rig.soldier, rig.world, rig.request, out);
        if (c.expectedKind == kTargetNoneWanted) {
            // No target is expected here, so the checks of the chosen kind below do not apply.
            EXPECT_EQ(r, TargetChoiceResult::None) << c.name;
            continue;
        }
        ASSERT_EQ(r, TargetChoiceResult::Visible) << c.name;
        EXPECT_EQ(out.choice.target.kind, c.expectedKind) << c.name;
    }
}

TEST(TargetChoiceTest, EqualScoresGoToThePrimary) {
    TargetChoiceRig rig;
    rig.world.teamContacts.push_back(enemyAt(1, Vec3(100.0f, 0.0f, 0.0f)));
    // With 0.6 against 0.6 the secondary must not displace the primary; it has to score strictly
    // more, as the 0.61 set further down does.
    rig.answer(0, FireResult::Visible, 1, 0.6f);
    rig.answer(1, FireResult::Visible, 1, 0.6f);
    EngagementChoice out;
    ASSERT_EQ(chooseFireTarget(*rig.soldier, rig.world, rig.request, out), TargetChoiceResult::Visible);
    EXPECT_EQ(out.attackMeans, AttackMeans::Primary);
    rig.answer(1, FireResult::Visible, 1, 0.61f);
    ASSERT_EQ(chooseFireTarget(*rig.soldier, rig.world, rig.request, out), TargetChoiceResult::Visible);
    EXPECT_EQ(out.attackMeans, AttackMeans::Secondary);
    // A visible choice beats a better hidden one.
    rig.answer(0, FireResult::HiddenOnly, 1, 0.9f);
    ASSERT_EQ(chooseFireTarget(*rig.soldier, rig.world, rig.request, out), TargetChoiceResult::Visible);
    EXPECT_EQ(out.attackMeans, AttackMeans::Secondary);
    // With its answer erased the secondary rates as None, so the primary's hidden 0.9 is the only
    // result left and may now be returned.
    rig.world.answers.erase(rig.world.weapons[1].weapon);
    ASSERT_EQ(chooseFireTarget(*rig.soldier, rig.world, rig.request, out), TargetChoiceResult::HiddenOnly);
    EXPECT_FLOAT_EQ(out.choice.score, 0.9f);
}

// Calls keepBetterEngagement directly, with separate slots for the best visible and the best
// hidden choice. The result decides which slot is touched, and the flag after the fire choice says
// that a posture change is needed.
TEST(TargetChoiceTest, PostureChangeCostsAVisibleScorePointZeroFive) {
    EngagementChoice visible, hidden;
    FireChoice c;
    c.score = 0.5f;
    keepBetterEngagement(FireResult::Visible, c, true, AttackMeans::Primary, visible, hidden);
    EXPECT_NEAR(visible.choice.score, 0.45f, 1e-6f);
    // A fresh slot is needed, as `visible` already holds 0.45 and would keep it against a lower
    // score. Here 0.02 - 0.05 would be -0.03, and the score has to stop at 0.
    EngagementChoice low, unused;
    c.score = 0.02f;
    keepBetterEngagement(FireResult::Visible, c, true, AttackMeans::Primary, low, unused);
    EXPECT_EQ(low.choice.score, 0.0f);
    // Hidden scores keep their value.
    keepBetterEngagement(FireResult::HiddenOnly, c, true, AttackMeans::Secondary, visible, hidden);
    // The posture flag was set for this call too, yet 0.02 arrives as it was. Nothing is
    // subtracted, so an exact comparison holds.
    EXPECT_EQ(hidden.choice.score, 0.02f);
    EXPECT_EQ(hidden.attackMeans, AttackMeans::Secondary);
}

TEST(TargetChoiceTest, ArcHalfWidthLimitsTheCandidates) {
    TargetChoiceRig rig;
    // This contact lies 100 m away at 0.6 rad from the x axis, just outside a half width of 0.5
    // rad, while the second lies on the axis itself.
    rig.world.teamContacts.push_back(enemyAt(1, Vec3(std::cos(0.6f) * 100.0f, std::sin(0.6f) * 100.0f, 0.0f)));
    rig.world.teamContacts.push_back(enemyAt(2, Vec3(100.0f, 0.0f, 0.0f)));
    rig.request.arcHalfWidth = 0.5f;
    EngagementChoice out;
    chooseFireTarget(*rig.soldier, rig.world, rig.request, out);
    // The size of the record proves that one weapon was asked, and the entry in it that contact 2
    // alone passed the arc.
    ASSERT_EQ(rig.world.asked.size(), 1u);  // the secondary is not asked with an arc
    ASSERT_EQ(rig.world.asked[0].size(), 1u);
    EXPECT_EQ(rig.world.asked[0][0].target, 2u);
    rig.world.asked.clear();
    // A half width of 0 means no limit and not an arc of no width: both weapons are asked again,
    // each about both contacts.
    rig.request.arcHalfWidth = 0.0f;
    chooseFireTarget(*rig.soldier, rig.world, rig.request, out);
    ASSERT_EQ(rig.world.asked.size(), 2u);
    EXPECT_EQ(rig.world.asked[0].size(), 2u);
    // With the whole circle open, the unit's covered arc decides (situation 9).
    rig.world.asked.clear();
    rig.world.arc = true;
    // The unit's arc is not worked out from positions here. The contact carries the verdict, and
    // it counts only while the world reports a covered arc and the situation respects it.
    rig.world.teamContacts[0].acceptedByArc = false;
    rig.request.situation = kFireSituationLevelRuleEager;
    chooseFireTarget(*rig.soldier, rig.world, rig.request, out);
    ASSERT_FALSE(rig.world.asked.empty());
    EXPECT_EQ(rig.world.asked[0].size(), 1u);
    // ... but not in a situation that does not respect it.
    rig.world.asked.clear();
    // The unit's arc is still active and contact 1 still refused by it; only the situation has
    // changed, and both contacts come back.
    rig.request.situation = 1;
    chooseFireTarget(*rig.soldier, rig.world, rig.request, out);
    EXPECT_EQ(rig.world.asked[0].size(), 2u);
}

TEST(TargetChoiceTest, StaticUnmannedVehicleOnlyWhileItIsTheCurrentTarget) {
    TargetChoiceRig rig;
    TargetContact wreck = enemyAt(5, Vec3(200.0f, 0.0f, 0.0f), kTargetVehicle);
    wreck.staticUnmanned = true;
    rig.world.teamContacts.push_back(wreck);
    EngagementChoice out;
    chooseFireTarget(*rig.soldier, rig.world, rig.request, out);
    // Either outcome will do: the decision is not asked at all, or is asked with an empty list.
    // The empty() test comes first so that asked[0] is not read from an empty record.
    EXPECT_TRUE(rig.world.asked.empty() || rig.world.asked[0].empty());
    rig.world.asked.clear();
    // The request points at the local `wreck`, while the world holds a copy of it, so the current
    // target must be recognised by what the reference contains and not by its address. `wreck` has
    // to outlive the choice.
    rig.request.currentTarget = &wreck.ref;
    chooseFireTarget(*rig.soldier, rig.world, rig.request, out);
    ASSERT_FALSE(rig.world.asked.empty());
    EXPECT_EQ(rig.world.asked[0].size(), 1u);
}

TEST(TargetChoiceTest, FriendliesAreNeverTakenForEnemiesInDaylight) {
    TargetChoiceRig rig;
    rig.world.teamContacts.push_back(enemyAt(1, Vec3(300.0f, 0.0f, 0.0f)));
    TargetContact friendly = enemyAt(2, Vec3(280.0f, 5.0f, 0.0f));
    // These three fields together make him one of the soldier's own side, so that he can become a
    // candidate only by being mistaken.
    friendly.side = 0;
    friendly.targetForUs = false;
    friendly.livingFriendly = true;
    // A friendly far beyond the device's range, right next to the enemy: in
    // the dark and with every draw at 0 he is taken for one.
    friendly.position = Vec3(900.0f, 0.0f, 0.0f);
    // The enemy was already copied into the world, so it is moved there. It now stands 5 m from
    // the friendly, and both are far past the 400 m that visionDeviceRanges reports.
    rig.world.teamContacts[0].position = Vec3(905.0f, 0.0f, 0.0f);
    rig.world.teamContacts.push_back(friendly);
    rig.world.misid = true;
    rig.world.light = 0.1f;
    rig.soldier->level = 0;
    EngagementChoice out;
    chooseFireTarget(*rig.soldier, rig.world, rig.request, out);
    ASSERT_FALSE(rig.world.asked.empty());
    // Two candidates mean that the friendly was let in beside the enemy. In the checks that
    // follow, 1 means that the enemy alone remains.
    EXPECT_EQ(rig.world.asked[0].size(), 2u);
    // All else stays as in the dark, with draws still at 0, so light alone keeps him out; 0.4 is
    // already enough.
    for (float light : {0.4f, 0.9f}) {
        rig.world.asked.clear();
        rig.world.light = light;
        chooseFireTarget(*rig.soldier, rig.world, rig.request, out);
        EXPECT_EQ(rig.world.asked[0].size(), 1u) << light;
    }
    rig.world.asked.clear();
    rig.world.light = 0.1f;
    // Back in the dark, where he was mistaken before, the world's switch must by itself rule the
    // mistake out.
    rig.world.misid = false;
    chooseFireTarget(*rig.soldier, rig.world, rig.request, out);
    EXPECT_EQ(rig.world.asked[0].size(), 1u);
}

TEST(TargetChoiceTest, GrenadeTargetsByDistanceAndKind) {
    struct Case {
        const char* name;
        float distance;
        uint32_t kind;
        bool immobile;
        bool chosen;
    };
    // The limits depend on the kind of target. 7 m is too near for a soldier in the open and 12 m
    // is not; a vehicle is taken at 14 m but not at 17 m, though the throw reaches 30 m, and not
    // at all once immobile.
    const Case cases[] = {
        {"soldier at 7 m in the open", 7.0f, kTargetSoldier, false, false},
        {"soldier at 12 m", 12.0f, kTargetSoldier, false, true},
        {"vehicle at 14 m", 14.0f, kTargetVehicle, false, true},
        {"immobile vehicle at 14 m", 14.0f, kTargetVehicle, true, false},
        {"vehicle at 17 m", 17.0f, kTargetVehicle, false, false},
    };
    for (const Case& c : cases) {
        TargetChoiceRig rig;
        // With neither weapon ready and no aircraft set, a Visible result can come from a grenade
        // alone.
        rig.world.weapons[0].ready = false;
        rig.world.weapons[1].ready = false;
        rig.world.genericGrenades = 2;
        rig.world.scripted.rest = 0.0f;  // every chance taken
        TargetContact contact = enemyAt(1, Vec3(c.distance, 0.0f, 0.0f), c.kind);
        contact.immobile = c.immobile;
        rig.world.teamContacts.push_back(contact);
        EngagementChoice out;
        const TargetChoiceResult r = chooseFireTarget(*rig.soldier, rig.world, rig.request, out);
        EXPECT_EQ(r == TargetChoiceResult::Visible, c.chosen) << c.name;
        if (c.chosen) {
            EXPECT_EQ(out.attackMeans, AttackMeans::GenericGrenade) << c.name;
            // A grenade carries no ammunition type of a weapon, hence 0.
            EXPECT_EQ(out.choice.ammunitionType, 0u) << c.name;
        }
    }
}

// grenadeCanTake is given neither the soldier nor his position, so the contacts may stay at the
// default place: distance and buildings come from `reach`, and the distance in it is squared.
TEST(TargetChoiceTest, GrenadeRulesInBuildings) {
    GrenadeReach reach;
    // 30 x 0.6 = 18 m, so every distance tried below is within the throw and a refusal must come
    // from the building rules.
    reach.throwRange = 30.0f * 0.6f;
    reach.fromBuilding = true;
    reach.soldierBuilding = 3;
    TargetContact c = enemyAt(1, Vec3());
    c.building = 3;
    reach.distanceSq = 5.0f * 5.0f;  // close, but in a building: allowed
    EXPECT_TRUE(grenadeCanTake(c, reach));
    reach.distanceSq = 11.0f * 11.0f;  // beyond 10 m into a building
    EXPECT_FALSE(grenadeCanTake(c, reach));
    c.building = 4;  // another building
    // 9 m is inside the 10 m limit, so only the change from building 3 to building 4 can refuse
    // this one.
    reach.distanceSq = 9.0f * 9.0f;
    EXPECT_FALSE(grenadeCanTake(c, reach));
    TargetContact car = enemyAt(2, Vec3(), kTargetVehicle);
    reach.distanceSq = 10.0f * 10.0f;
    EXPECT_FALSE(grenadeCanTake(car, reach));
    // The distance stays at 10 m; the vehicle's own flag turns the answer.
    car.admitsGrenadesFromBuildings = true;
    EXPECT_TRUE(grenadeCanTake(car, reach));
}

TEST(TargetChoiceTest, SmallRulesOfTheChoice) {
    EXPECT_FLOAT_EQ(grenadeSearchChance(13), 0.2f);
    EXPECT_FLOAT_EQ(grenadeSearchChance(14), 0.1f);
    EXPECT_FLOAT_EQ(grenadeSearchChance(15), 0.05f);
    EXPECT_FLOAT_EQ(grenadeSearchChance(8), 0.4f);

    TargetContact tank = enemyAt(1, Vec3(), kTargetVehicle);
    tank.armoured = true;
    EXPECT_NEAR(grenadeVehicleChance(tank, 2, 2), 0.5f * 1.0f, 1e-6f);  // level table row 2
    tank.speed = 5.0f;
    // In numbers 0.3 x 0.2 = 0.06: the moving tank has 0.2 taken from the base of 0.5 before the
    // level factor, here 0.2 for row 0, is applied.
    EXPECT_NEAR(grenadeVehicleChance(tank, 0, 0), (0.5f - 0.2f) * 0.2f, 1e-6f);

    // Both ranges are 100 here, so a fade between them would divide by zero; beyond them the
    // result must be the given floor of 0.2.
    EXPECT_FLOAT_EQ(misidentificationVisibility(300.0f, 100.0f, 100.0f, 0.2f), 0.2f);
    EXPECT_FLOAT_EQ(misidentificationVisibility(50.0f, 100.0f, 400.0f, 0.2f), 1.0f);
    // Between the ranges it falls in a straight line: (400 - 350) / (400 - 100) = 0.167, which is
    // above the floor of 0.05 and so stands.
    EXPECT_FLOAT_EQ(misidentificationVisibility(350.0f, 100.0f, 400.0f, 0.05f), 50.0f / 300.0f);
    EXPECT_FLOAT_EQ(misidentificationChance(0.2f, 3, 0), 0.0f);
    EXPECT_NEAR(misidentificationChance(0.1f, 3, 1), 0.5f * 0.4f, 1e-6f);
    EXPECT_FLOAT_EQ(misidentificationPick(100.0f, 200.0f), 0.0f);
    EXPECT_NEAR(misidentificationPick(750.0f, 250.0f), 0.25f, 1e-6f);

    // One entry for each posture, where 3 bars it.
    const uint32_t proneOnly[3] = {3, 3, 1};
    const uint32_t notKneeling[3] = {1, 3, 1};
    const uint32_t never[3] = {3, 3, 3};
    EXPECT_EQ(firingPosture(0, proneOnly), 2);
    // Kneeling is wanted but barred while standing and lying are both open, and standing is
    // chosen. A wanted posture that is open is kept, as the next line shows.
    EXPECT_EQ(firingPosture(1, notKneeling), 0);
    EXPECT_EQ(firingPosture(2, notKneeling), 2);
    // The result is signed because -1 says that no posture allows the shot; it must be checked
    // before it is used as an index.
    EXPECT_EQ(firingPosture(0, never), -1);

    // The magnitude does not grow with the argument, as 7 gives less than 3 does, so a value for
    // another argument cannot be read off from its neighbours.
    EXPECT_EQ(weaponReachMagnitude(3), 100.0f);
    EXPECT_EQ(weaponReachMagnitude(9), 10000.0f);
    EXPECT_EQ(weaponReachMagnitude(25), 1000000.0f);
    EXPECT_EQ(weaponReachMagnitude(7), 1.0f);
}

}  // namespace

namespace {

// The given-target path: each weapon's shot score is set by hand.
class FakeEngageWorld : public FakeChoiceWorld {
public:
    float distance = 100.0f;
    bool inBuilding = false;
    // A negative score means that the weapon cannot take the target at all; 0 would count as a
    // valid, if worthless, shot.
    float scores[2] = {-1.0f, -1.0f};
    mutable int offsetsPicked = 0;
    float targetDistance(const Soldier&, const TargetRef&) const override { return distance; }
    bool targetInBuildingCell(const TargetRef&) const override { return inBuilding; }
    bool rateWeaponShot(const Soldier&, const ChoiceWeapon& w, const TargetRef&, bool, int32_t, bool, float,
                        uint32_t& type, float& score) const override {
        // Tells the weapons apart by address and takes whatever is not the primary for the
        // secondary. The types 10 and 11 then show in the result whose ammunition was chosen.
        const uint32_t index = w.weapon == weapons[0].weapon ? 0 : 1;
        if (scores[index] < 0.0f) return false;
        type = 10 + index;
        score = scores[index];
        return true;
    }
    void pickCellAimOffset(const Soldier&, TargetRef&) const override { ++offsetsPicked; }
};

TEST(EngageTargetTest, TheBetterWeaponTakesTheOrderedTarget) {
    std::unique_ptr<Soldier> soldier = makeTestSoldier(0);
    FakeEngageWorld world;
    world.weapons[0] = ChoiceWeapon{fakeChoiceWeapon(1), true, false, 1};
    world.weapons[1] = ChoiceWeapon{fakeChoiceWeapon(2), true, false, 1};
    world.scripted.rest = 0.9f;
    TargetRef cell;
    cell.kind = kTargetAreaCell;
    cell.target = 77;
    // Both scores are still -1, so the order is refused and the soldier must be left without a
    // target.
    EXPECT_FALSE(engageTarget(*soldier, world, cell, false, 0, false));  // nothing rates it
    EXPECT_EQ(soldier->target.kind, uint32_t(kTargetNoneWanted));
    world.scores[0] = 0.4f;
    world.scores[1] = 0.4f;
    ASSERT_TRUE(engageTarget(*soldier, world, cell, false, 0, false));
    EXPECT_EQ(soldier->attackMeans, uint32_t(AttackMeans::Primary));  // ties go to the primary
    EXPECT_EQ(soldier->targetAmmoType, 10u);
    // The stored score is not the 0.4 that the weapon was rated at: engageTarget adjusts the
    // rating before keeping it.
    EXPECT_NEAR(soldier->engagementScore, 0.742857f, 1e-6f);
    EXPECT_EQ(soldier->target.target, 77u);
    // Counted over both calls so far, so the refused order picked no offset and the accepted one
    // picked exactly one.
    EXPECT_EQ(world.offsetsPicked, 1);
    // A primary that needs a posture change loses a third and the secondary wins.
    world.weapons[0].needsPostureChange = true;
    // The primary falls to 0.4 x 2/3 = 0.267, below the secondary's untouched 0.4.
    ASSERT_TRUE(engageTarget(*soldier, world, cell, false, 0, false));
    EXPECT_EQ(soldier->attackMeans, uint32_t(AttackMeans::Secondary));
    EXPECT_EQ(soldier->targetAmmoType, 11u);
}

TEST(EngageTargetTest, AnOrderedGrenadeNeedsReachAndNoBuildingBeyondTenMetres) {
    std::unique_ptr<Soldier> soldier = makeTestSoldier(0);
    FakeEngageWorld world;
    // No weapon is given a score, so both refuse every target and the grenade is the only means
    // that can succeed.
    world.grenadeItems = 1;
    world.throwDistance = 30.0f;
    world.scripted.rest = 0.0f;  // the 7 % draw succeeds
    TargetRef enemy;
    enemy.kind = kTargetSoldier;
    enemy.target = 5;
    world.distance = 20.0f;
    ASSERT_TRUE(engageTarget(*soldier, world, enemy, false, 0, false));
    EXPECT_EQ(soldier->attackMeans, uint32_t(AttackMeans::GrenadeItem));
    EXPECT_EQ(soldier->targetAmmoType, 0u);
    world.inBuilding = true;  // 20 m into a building: no grenade, and no weapon
    EXPECT_FALSE(engageTarget(*soldier, world, enemy, false, 0, false));
    // Still in a building but now within 10 m, so the order succeeds. The two calls after it keep
    // this setting, and each is refused for its one changed argument.
    world.distance = 9.0f;
    EXPECT_TRUE(engageTarget(*soldier, world, enemy, false, 0, false));
    EXPECT_FALSE(engageTarget(*soldier, world, enemy, true, 0, false));  // small arms only
    EXPECT_FALSE(engageTarget(*soldier, world, enemy, false, 4, false));  // not in this situation
}

TEST(EngageTargetTest, ShotScoreAdjustments) {
    // A score may leave the range 0 to 1, since 0.1 becomes 2.0 here, so it must not be read as a
    // probability.
    EXPECT_FLOAT_EQ(adjustShotScore(0.1f, ShotScoreFacts{true, false, false, false}, 1.0f), 2.0f);
    // 0.5 x 0.65 = 0.325.
    EXPECT_FLOAT_EQ(adjustShotScore(0.5f, ShotScoreFacts{false, false, false, true}, 1.0f), 0.325f);
    EXPECT_NEAR(adjustShotScore(1.0f, ShotScoreFacts{false, false, true, false}, 0.9f), std::pow(0.9f, 22.0f), 1e-6f);
}

}  // namespace

namespace {

TEST(TargetChoiceTest, ReactionPeriodByLevelRecentFireAndSetUpWeapon) {
    // Times are in milliseconds: 10000 - 7000 = 3000 since the last shot. Recent fire gives the
    // longer period, and a set-up weapon cuts either one to a tenth, 6000 to 600 and 1800 to 180.
    EXPECT_EQ(reactionPeriodMs(0, 10000, 7000, false), 6000u);   // fired 3 s ago
    EXPECT_EQ(reactionPeriodMs(0, 10000, 1000, false), 1800u);   // fired 9 s ago
    EXPECT_EQ(reactionPeriodMs(0, 10000, 7000, true), 600u);
    EXPECT_EQ(reactionPeriodMs(0, 10000, 1000, true), 180u);
    EXPECT_EQ(reactionPeriodMs(5, 10000, 9000, false), 1750u);
}

}  // namespace

// A world that, like the battle's, leaves out the contacts beyond the reach
// it is asked with, and tells each weapon's own reach.
class ReachChoiceWorld : public FakeChoiceWorld {
public:
    std::map<const Weapon*, float> weaponReach;
    // Starts below any real reach, so even the case that expects a reach of 0 fails if the
    // contacts were never asked for.
    mutable float reachAsked = -1.0f;
    // Keeps a contact exactly at the reach, and with an infinite reach keeps them all. The output
    // is cleared first, so nothing from an earlier call remains.
    void contactsWithin(const Soldier& soldier, float reach, std::vector<TargetContact>& out) const override {
        reachAsked = reach;
        out.clear();
        for (const TargetContact& c : teamContacts)
            if ((c.position - soldier.position).length() <= reach) out.push_back(c);
    }
    // A weapon without an entry reaches 0 m and so adds nothing to the distance asked for.
    float fireReach(const FireQuery& query) const override {
        auto it = weaponReach.find(query.weapon);
        return it == weaponReach.end() ? 0.0f : it->second;
    }
};

// He asks for the contacts within the farthest any of his means takes: both
// weapons and a grenade all round, the primary alone in a covered arc, and
// every contact at night when his own men may be taken for enemies. The
// decision is then asked about those within that reach.
TEST(TargetChoiceTest, ContactsAreAskedWithinTheReachOfAllHisMeans) {
    struct Case {
        const char* name;
        bool primaryReady, secondaryReady;
        float primaryReach, secondaryReach;
        uint32_t grenades;
        float arcHalfWidth;
        bool darkMisidentification;
        float expectedReach;  // before the small widening; infinity: all
        size_t expectedCandidates;
    };
    const float all = std::numeric_limits<float>::infinity();
    // Contacts stand at 100, 250 and 900 m, so a reach of 300 m leaves two, 120 m one and the 30 m
    // of a grenade none. In the covered arc the secondary's 300 m must not widen the primary's 120
    // m.
    const Case cases[] = {
        {"both weapons, the primary farther", true, true, 300.0f, 80.0f, 0, 0.0f, false, 300.0f, 2},
        {"the secondary farther", true, true, 120.0f, 300.0f, 0, 0.0f, false, 300.0f, 2},
        {"a covered arc leaves the secondary out", true, true, 120.0f, 300.0f, 2, 0.5f, false, 120.0f, 1},
        {"grenades alone", false, false, 300.0f, 300.0f, 2, 0.0f, false, 30.0f, 0},
        {"nothing ready", false, false, 300.0f, 300.0f, 0, 0.0f, false, 0.0f, 0},
        {"at night every contact is asked for", true, true, 300.0f, 80.0f, 0, 0.0f, true, all, 3},
    };
    for (const Case& c : cases) {
        ReachChoiceWorld world;
        std::unique_ptr<Soldier> soldier = makeTestSoldier(0);
        soldier->WorldObject::position = Vec3(0.0f, 0.0f, 0.0f);
        world.weapons[0] = ChoiceWeapon{fakeChoiceWeapon(1), c.primaryReady, false, 1};
        world.weapons[1] = ChoiceWeapon{fakeChoiceWeapon(2), c.secondaryReady, false, 1};
        world.weaponReach[world.weapons[0].weapon] = c.primaryReach;
        world.weaponReach[world.weapons[1].weapon] = c.secondaryReach;
        world.genericGrenades = c.grenades;
        world.throwDistance = 30.0f;
        world.misid = c.darkMisidentification;
        world.light = c.darkMisidentification ? 0.1f : 1.0f;
        // Straight ahead of him, inside any covered arc.
        world.teamContacts = {enemyAt(1, Vec3(100.0f, 0.0f, 0.0f)), enemyAt(2, Vec3(250.0f, 0.0f, 0.0f)),
                              enemyAt(3, Vec3(900.0f, 0.0f, 0.0f))};
        TargetChoiceRequest request;
        request.situation = 1;
        request.arcHalfWidth = c.arcHalfWidth;
        EngagementChoice out;
        chooseFireTarget(*soldier, world, request, out);
        if (std::isinf(c.expectedReach)) {
            EXPECT_TRUE(std::isinf(world.reachAsked)) << c.name;
        } else {
            EXPECT_GE(world.reachAsked, c.expectedReach) << c.name;
            // Allows the widening while catching a reach taken from the wrong weapon: for 120 m
            // the limit is 123.2 m, well short of 300 m.
            EXPECT_LE(world.reachAsked, c.expectedReach * 1.01f + 2.0f) << c.name;
        }
        // Without candidates the decision need not be asked at all, so there may be no first entry
        // to look at.
        if (c.expectedCandidates == 0) continue;
        ASSERT_FALSE(world.asked.empty()) << c.name;
        EXPECT_EQ(world.asked[0].size(), c.expectedCandidates) << c.name;
    }
}
