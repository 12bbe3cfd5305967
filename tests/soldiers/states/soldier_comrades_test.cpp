// A fallen team mate: his team hears of his fall, a comrade at rest goes to
// him when the fight allows, kneels by him, and once the tending is over
// takes his kit while the fallen man is carried off the field.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "core/math/random.h"
#include "core/time/periodic_timer.h"
#include "soldiers/combat/soldier_engagement.h"
#include "soldiers/combat/soldier_hits.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_comrades.h"
#include "soldiers/states/soldier_states.h"
#include "soldiers/tables/soldier_tables.h"
#include "support/test_soldier.h"
#include "units/id_registry.h"
#include "units/team/team.h"

namespace {

// The test clock in milliseconds. It moves only when a test adds to it, so the argument of
// update() does not advance it.
uint32_t comradesNow = 0;
uint32_t comradesClock() { return comradesNow; }

// A world that answers from public fields, so that each test sets pressure, casualty, role and
// weapons directly and changes one condition at a time.
class ComradesWorld : public SoldierWorld {
public:
    float pressure = 0.0f;
    Soldier* casualty = nullptr;  // what the battle's search finds
    bool valuable = true;
    // Men put into the list that is not the primary one; this is how a test sees that someone was
    // taken off the field.
    std::vector<Soldier*> placedOff;
    uint32_t role = 1;  // a plain soldier
    float unitPressure(const Unit&) const override { return pressure; }
    // Only the role is replaced; the other columns keep what the base class gives.
    SoldierTypeColumns soldierType(uint32_t type) const override {
        SoldierTypeColumns c = SoldierWorld::soldierType(type);
        c.role = role;
        return c;
    }
    // Returns the set casualty whatever the place or side asked for, so tests of
    // lookForFallenComrade exercise the soldier's own conditions. The choice among several
    // casualties is tested apart, through chooseCasualtyToAid.
    Soldier* findCasualtyToAid(uint32_t, const Unit*, const Vec3&, bool, bool& v) const override {
        v = valuable;
        return casualty;
    }
    void placeSoldierInList(bool primary, Soldier* s) override {
        if (!primary) placedOff.push_back(s);
    }
    // One map cell every 100 m.
    uint32_t cellAt(float x, float y) const override { return uint32_t(x / 100.0f) * 1000 + uint32_t(y / 100.0f); }

    // Weapons are tokens standing for the battle's; the team's piece is one.
    struct Token {
        Soldier* owner = nullptr;
        bool deployed = false;
    };
    // Each token is allocated on its own, so its address stays good when the vector grows. The
    // pointer merely poses as a Weapon: it may be compared and passed around, but its contents are
    // to be reached through of() alone.
    Weapon* makeWeapon(Token t) {
        tokens.push_back(std::make_unique<Token>(t));
        return reinterpret_cast<Weapon*>(tokens.back().get());
    }
    static Token& of(const Weapon* w) { return *reinterpret_cast<Token*>(const_cast<Weapon*>(w)); }
    SoldierWorld::ServedPieceFacts piece;  // what the team's piece answers
    Vec3 gunnerPlace;
    ServedPieceFacts servedPieceFacts(const void* part) const override { return part ? piece : ServedPieceFacts{}; }
    Soldier* weaponOwner(const Weapon* w) const override { return w ? of(w).owner : nullptr; }
    void setWeaponOwner(Weapon* w, Soldier* s) override {
        if (w) of(w).owner = s;
    }
    bool weaponDeployed(const Weapon* w) const override { return w && of(w).deployed; }
    // Answers with gunnerPlace for whatever weapon is asked about and leaves the float output
    // untouched, so callers see the value they passed in.
    bool weaponGunnerPosition(const Weapon*, uint32_t, const MapCell*, Vec3& point, float&, bool& done) const override {
        point = gunnerPlace;
        done = false;
        return true;
    }
    std::vector<std::unique_ptr<Token>> tokens;
};

// With one value for each draw, chance adds the same to every candidate, and differences in a
// result come from the facts the test has set.
class FixedDraws : public UniformSource {
public:
    float value = 0.5f;
    float next01() override { return value; }
};

class ComradesHitWorld : public SoldierHitWorld {
public:
    FixedDraws source;
    uint32_t nowMs() const override { return comradesNow; }
    UniformSource& draws() override { return source; }
};

// The battle's draws, all one value.
class ConstantBattleDraws : public BattleDrawSource {
public:
    // A raw draw, not a fraction. Tests scale a fraction by 2^31 to get it, so 0.75 becomes
    // 1610612736.
    int32_t value = 0;
    int32_t next() override { return value; }
};

class SoldierComradesTest : public ::testing::Test {
protected:
    // The clock and the world are installed before the first soldier is made. Starting at 600000
    // leaves room to subtract: a fall at 500000 lies 100 s back without the unsigned time
    // wrapping.
    void SetUp() override {
        clearAllIdRegistries();
        periodicTimerClock = comradesClock;
        comradesNow = 600000;
        installSoldierWorld(&world);
        team = std::make_unique<Team>();
        tender = member(0, Vec3(500.0f, 500.0f, 0.0f));
        fallen = member(1, Vec3(501.0f, 500.0f, 0.0f));
        // A period of 10000 s keeps his reaction from falling due within a test, so update() is
        // left with the work of his current state.
        tender->reactionTimer.setPeriod(10000000);
        tender->reactionTimer.restartAt(comradesNow);
    }
    // A test's draw source is a local that is already gone here, so it is uninstalled first. The
    // men's links to each other, to a carrier and to the team are cut before any of them is
    // destroyed, and the world stays installed until men and team are gone.
    void TearDown() override {
        installBattleDrawSource(nullptr);
        team->soldiers.clear();
        for (auto& s : men) {
            s->aidedSoldier = nullptr;
            s->carrier = nullptr;
            s->team = nullptr;
        }
        men.clear();
        team.reset();
        installSoldierWorld(nullptr);
        periodicTimerClock = nullptr;
        clearAllIdRegistries();
    }
    // The men vector owns the soldier, while the team holds a bare pointer; TearDown therefore
    // empties the team's list before it clears men.
    Soldier* member(uint32_t slot, const Vec3& at) {
        men.push_back(makeTestSoldier(0, slot));
        Soldier* s = men.back().get();
        s->team = team.get();
        team->soldiers.push_back(s);
        s->WorldObject::position = at;
        s->active = 1;
        return s;
    }
    // Fallen at the time, lying where he stands.
    void fall(Soldier* s, uint32_t at) {
        s->timeOutOfAction = at;
        s->setState(kStateCasualty);
    }
    // Kneeling by the fallen man in state 42, the tending time running.
    void kneelBy(Soldier* c) {
        tender->posture = 1;
        tender->aidedSoldier = c;
        tender->setState(kStateAttending, 1);
        ASSERT_EQ(tender->state, kStateAttending);
    }

    ComradesWorld world;
    std::unique_ptr<Team> team;
    std::vector<std::unique_ptr<Soldier>> men;
    Soldier* tender = nullptr;
    Soldier* fallen = nullptr;
};

TEST_F(SoldierComradesTest, OnceTheTendingIsOverTheFallenMansKitPassesAndHeIsCarriedOff) {
    fall(fallen, 500000);
    fallen->gear.count = 2;
    kneelBy(fallen);
    // The clock has not moved since he knelt, so the tending cannot be over, however often he is
    // updated.
    tender->update(50);
    EXPECT_EQ(tender->state, kStateAttending) << "the tending takes its time";
    EXPECT_EQ(fallen->active, 1);

    comradesNow += 40000;  // beyond 1.4 x 20 s
    tender->update(50);
    EXPECT_EQ(tender->gear.count, 2) << "his gear passed";
    EXPECT_EQ(fallen->gear.count, 0);
    EXPECT_EQ(fallen->active, 0) << "taken off the field at once";
    ASSERT_EQ(world.placedOff.size(), 1u);
    EXPECT_EQ(world.placedOff[0], fallen);

    // One further update gives him the chance to find that the man he tends has left the field and
    // to let go of him.
    tender->update(50);
    EXPECT_EQ(tender->aidedSoldier, nullptr);
    EXPECT_NE(tender->state, kStateAttending) << "he rises from an empty place";
}

TEST_F(SoldierComradesTest, AFallenComradeIsTendedOnlyWhileTheTeamsPressureIsAtMostTen) {
    for (float pressure : {10.0f, 10.5f}) {
        SCOPED_TRACE(pressure);
        // The first pass moves the kit to the tender and takes the fallen man off the field, so
        // the second has to restore the state, the gear counts and the active flag before it can
        // show anything.
        fall(fallen, 500000);
        fallen->gear.count = 2;
        fallen->active = 1;
        tender->gear.count = 0;
        world.pressure = pressure;
        kneelBy(fallen);
        comradesNow += 40000;
        tender->update(50);
        const bool tended = pressure <= 10.0f;
        EXPECT_EQ(tender->gear.count, tended ? 2 : 0);
        EXPECT_EQ(fallen->active, tended ? 0 : 1);
        if (!tended) {
            EXPECT_EQ(tender->aidedSoldier, nullptr);
            EXPECT_NE(tender->state, kStateAttending);
        }
    }
}

TEST_F(SoldierComradesTest, AQueuedOrderCallsHimAway) {
    fall(fallen, 500000);
    kneelBy(fallen);
    EntityOrder order;
    order.kind = 24;
    tender->queueOrder(order);
    // Long enough for the tending to finish, so it is the waiting order that explains why the
    // fallen man stays on the field.
    comradesNow += 40000;
    tender->update(50);
    EXPECT_EQ(tender->aidedSoldier, nullptr);
    EXPECT_EQ(fallen->active, 1) << "nothing was taken";
}

TEST_F(SoldierComradesTest, HeKneelsWhenFacingTheFallenManElseTurnsToHimFirst) {
    fall(fallen, 500000);
    tender->aidedSoldier = fallen;
    tender->setHeading(0.0f);  // east, toward him
    tender->attendToSoldier();
    // The change to tending may happen at once or wait as the pending state; either one shows that
    // he chose to kneel without turning first.
    EXPECT_EQ(tender->state == kStateAttending || tender->pendingState == uint32_t(kStateAttending), true);

    tender->posture = 0;
    tender->setState(kStateResting, 0);
    tender->aidedSoldier = fallen;
    // 3.1 radians is just short of half a circle, so he looks west while the fallen man lies 1 m
    // to the east.
    tender->setHeading(3.1f);  // facing away
    tender->attendToSoldier();
    EXPECT_EQ(tender->state, 11);
    EXPECT_EQ(tender->followUpAction, 7u) << "the turn ends in the tending";
    // Running the follow-up action also uses it up: it returns true and sets the field back to 0,
    // so it cannot run twice.
    EXPECT_TRUE(tender->runFollowUpAction());
    EXPECT_EQ(tender->followUpAction, 0u);

    tender->posture = 0;
    tender->setState(kStateResting, 0);
    tender->aidedSoldier = fallen;
    fallen->WorldObject::position = Vec3(503.0f, 500.0f, 0.0f);  // beyond 2 m
    // At 3 m attendToSoldier does not start a walk; it drops the link and leaves him resting.
    // Walking up to a casualty is the business of lookForFallenComrade.
    tender->attendToSoldier();
    EXPECT_EQ(tender->aidedSoldier, nullptr);
    EXPECT_EQ(tender->state, kStateResting);
}

// Each obstacle is set alone, checked and removed again. The last call, with none left, succeeds,
// which shows that the refusals came from the obstacles and not from the setup.
TEST_F(SoldierComradesTest, NobodyGoesAfterFiringInAVehicleOrUnderPressure) {
    ConstantBattleDraws draws;  // every draw 0: the chances always pass
    installBattleDrawSource(&draws);
    fall(fallen, 500000);
    world.casualty = fallen;

    // Exactly 8000 ms ago still counts as recent, so this fixes the inclusive end of the range.
    tender->lastFireTime = comradesNow - 8000;
    EXPECT_FALSE(tender->lookForFallenComrade()) << "he fired within 8 s";
    tender->lastFireTime = 0;

    world.pressure = 6.0f;
    EXPECT_FALSE(tender->lookForFallenComrade()) << "pressure 6 or more";
    world.pressure = 0.0f;

    // The seat is a local object, so the carrier link must be cleared before the test ends.
    WorldObject seat;
    tender->carrier = &seat;
    EXPECT_FALSE(tender->lookForFallenComrade()) << "aboard a vehicle";
    tender->carrier = nullptr;

    tender->crewRole = 0;
    EXPECT_FALSE(tender->lookForFallenComrade()) << "a gunner keeps his post";
    tender->crewRole = Soldier::kNoCrewRole;

    EXPECT_TRUE(tender->lookForFallenComrade());
    EXPECT_EQ(tender->aidedSoldier, fallen);
}

TEST_F(SoldierComradesTest, ALeaderGoesOnADrawBelowSixHundredthsAPlainSoldierBelowThreeTenths) {
    ConstantBattleDraws draws;
    installBattleDrawSource(&draws);
    fall(fallen, 500000);
    world.casualty = fallen;
    struct Case {
        uint32_t role;  // 1 a plain soldier (aid factor 1.0), 2 a leader (0.2)
        float r;
        bool valuable, goes;
    };
    // The pairs lie just either side of 0.3 times the aid factor: 1.0 gives 0.3 for a plain
    // soldier and 0.2 gives 0.06 for a leader. When the casualty is not valuable, the plain
    // soldier's limit falls to 0.1.
    const Case cases[] = {
        {1, 0.29f, true, true},   {1, 0.31f, true, false},  {2, 0.059f, true, true}, {2, 0.061f, true, false},
        // A man who carried little is worth the walk only to the eager.
        {1, 0.099f, false, true}, {1, 0.101f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "role " << c.role << " r " << c.r);
        world.role = c.role;
        draws.value = int32_t(c.r * 2147483648.0f);
        world.valuable = c.valuable;
        // He starts each case from rest, so that what an accepted case set going does not decide
        // the next one.
        tender->setState(kStateResting, 0);
        EXPECT_EQ(tender->lookForFallenComrade(), c.goes);
    }
}

TEST_F(SoldierComradesTest, AComradeFartherAwayIsWalkedToFirst) {
    ConstantBattleDraws draws;
    installBattleDrawSource(&draws);
    fall(fallen, 500000);
    fallen->WorldObject::position = Vec3(505.0f, 500.0f, 0.0f);
    world.casualty = fallen;
    EXPECT_TRUE(tender->lookForFallenComrade());
    EXPECT_EQ(tender->aidedSoldier, fallen);
    // Action 6 follows a walk, whereas a turn on the spot leaves action 7.
    EXPECT_EQ(tender->followUpAction, 6u) << "on arrival he attends";
    ASSERT_FALSE(tender->moveQueue.empty());
    // The walk ends 1 m short of the fallen man, within the 2 m from which attendToSoldier accepts
    // him, so the follow-up action can succeed.
    EXPECT_NEAR((tender->moveQueue.back().point - fallen->WorldObject::position).length(), 1.0f, 1e-3f);
}

// Distances from the query point are 1 m for fallen, 4 m for near, 12.5 m for far and 2 m for
// enemy. The score decides first and distance settles a tie, so each step alters one fact and
// watches the choice move.
TEST_F(SoldierComradesTest, TheCasualtyChosenHasLainLongEnoughIsNearAndUntended) {
    FixedDraws draws;
    Soldier* near = member(2, Vec3(504.0f, 500.0f, 0.0f));
    Soldier* far = member(3, Vec3(512.5f, 500.0f, 0.0f));
    Soldier* enemy = member(4, Vec3(502.0f, 500.0f, 0.0f));
    // He stands in the same team list as the others, and the side on his tag is what rules him
    // out. At 2 m he would otherwise beat near on an equal score.
    enemy->tag.side = 1;
    for (Soldier* s : {fallen, near, far, enemy}) fall(s, comradesNow - 20000);
    std::vector<Soldier*> all;
    // The tender is in the list as well, so a man who has not fallen must be passed over, and his
    // aidedSoldier link can be found there.
    for (auto& s : men) all.push_back(s.get());
    CasualtyAidQuery q;
    q.point = tender->WorldObject::position;
    q.nowMs = comradesNow;
    bool valuable = true;

    fallen->woundLevel = kWoundGrave;  // he scores 9 less than a seriously hurt man
    EXPECT_EQ(chooseCasualtyToAid(all, q, draws, valuable), near);
    fallen->woundLevel = kWoundSerious;
    EXPECT_EQ(chooseCasualtyToAid(all, q, draws, valuable), fallen) << "equal scores: the nearer";

    fallen->timeOutOfAction = comradesNow - 10000;
    EXPECT_EQ(chooseCasualtyToAid(all, q, draws, valuable), near) << "10 s is not long enough";
    fallen->timeOutOfAction = comradesNow - 10001;
    EXPECT_EQ(chooseCasualtyToAid(all, q, draws, valuable), fallen);

    // The link held by another man in the list is what marks a casualty as tended; nothing is set
    // on the fallen man himself.
    tender->aidedSoldier = fallen;
    EXPECT_EQ(chooseCasualtyToAid(all, q, draws, valuable), near) << "one comrade tends him already";
    tender->aidedSoldier = nullptr;

    // A time of 0 stands for no fall at all. Read as a time it would be 600 s ago and pass the 10
    // s limit, yet both men must be left out.
    near->timeOutOfAction = 0;
    fallen->timeOutOfAction = 0;
    EXPECT_EQ(chooseCasualtyToAid(all, q, draws, valuable), nullptr) << "12.5 m away and the enemy's own are left";

    // In another map cell only 6 m count.
    far->timeOutOfAction = comradesNow - 20000;
    // x 494.5 falls in cell 4005 and the query point in cell 5005. At 5.5 m he is still within the
    // 6 m allowed across cells; at 493.5 he is 6.5 m away and is not.
    far->WorldObject::position = Vec3(494.5f, 500.0f, 0.0f);
    EXPECT_EQ(chooseCasualtyToAid(all, q, draws, valuable), far);
    far->WorldObject::position = Vec3(493.5f, 500.0f, 0.0f);
    EXPECT_EQ(chooseCasualtyToAid(all, q, draws, valuable), nullptr);
}

// The team's heavy piece stands unowned and in action at a distance from a
// man with no casualty to go to (the piece's first man goes straight to it).
// Within 2.5 m he takes it in hand, dropping his secondary weapon, and still
// answers false; farther he walks to 1.875 m short of it one time in two;
// beyond 12 m, owned, out of action or light enough to lift, nothing happens.
TEST_F(SoldierComradesTest, AnUnownedHeavyPieceNearByIsTakenInHandOrWalkedTo) {
    ConstantBattleDraws draws;
    installBattleDrawSource(&draws);
    // The first group describes the piece and the draw, the second what must follow. started is
    // the answer of lookForFallenComrade, and pending is the team's crewAssignmentPending flag,
    // which goes up for a usable piece within 12 m even if he takes no step.
    struct Case {
        const char* what;
        float distance;
        float draw;
        bool owned, inAction, heavy;
        bool started, takesIt, walks, pending;
    };
    // Here the upper half of the draws sends him walking, so 0.75 goes and 0.25 stays, the reverse
    // of the aid chances, where a low draw passes. At 2.5 m the draw does not matter and he takes
    // the piece.
    const Case cases[] = {
        {"at hand", 2.5f, 0.75f, false, true, true, false, true, false, true},
        {"walked to", 6.0f, 0.75f, false, true, true, true, false, true, true},
        {"left on the other half", 6.0f, 0.25f, false, true, true, false, false, false, true},
        {"at 12 m", 12.0f, 0.75f, false, true, true, true, false, true, true},
        {"beyond 12 m", 12.5f, 0.75f, false, true, true, false, false, false, false},
        {"owned", 2.0f, 0.75f, true, true, true, false, false, false, false},
        {"knocked out", 2.0f, 0.75f, false, false, true, false, false, false, false},
        {"light", 2.0f, 0.75f, false, true, false, false, false, false, false},
    };
    Soldier* other = member(2, Vec3(400.0f, 400.0f, 0.0f));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        draws.value = int32_t(c.draw * 2147483648.0f);
        // New tokens for each case, because taking the piece in hand changes the owners of both
        // the gun and the pistol.
        Weapon* gun = world.makeWeapon({c.owned ? other : nullptr, true});
        Weapon* rifle = world.makeWeapon({tender, false});
        Weapon* pistol = world.makeWeapon({tender, false});
        tender->primaryWeapon = rifle;
        tender->secondaryWeapon = pistol;
        tender->moveQueue.clear();
        tender->followUpAction = 0;
        tender->setState(kStateResting, 0);
        tender->crewRole = 0;  // the piece's first man looks for no casualty
        team->servedWeapon = gun;
        team->crewAssignmentPending = 0;
        // The piece stands due north of him, so a stop on the straight line to it keeps the same
        // x.
        world.piece = {gun, tender->WorldObject::position + Vec3(0.0f, c.distance, 0.0f), c.inAction, c.heavy};

        EXPECT_EQ(tender->lookForFallenComrade(), c.started);
        EXPECT_EQ(team->crewAssignmentPending, c.pending ? 1 : 0);
        EXPECT_EQ(tender->secondaryWeapon == gun, c.takesIt);
        if (c.takesIt) {
            EXPECT_EQ(ComradesWorld::of(gun).owner, tender);
            EXPECT_EQ(ComradesWorld::of(pistol).owner, nullptr) << "his secondary weapon went to the ground";
            EXPECT_EQ(tender->primaryWeapon, rifle);
        } else {
            EXPECT_EQ(tender->secondaryWeapon, pistol);
        }
        ASSERT_EQ(tender->moveQueue.empty(), !c.walks);
        if (c.walks) {
            const Vec3 stop = tender->moveQueue.back().point;
            // From 6 m away he therefore walks 4.125 m, and from 12 m away 10.125 m, which ends
            // within the 2.5 m at which the piece can be taken in hand.
            EXPECT_NEAR((stop - world.piece.position).length(), 1.875f, 1e-3f);
            EXPECT_NEAR(stop.x, world.piece.position.x, 1e-3f) << "on the line from him to the piece";
        }
    }
    // The tokens are not real weapons, so no soldier or team may still hold one when TearDown
    // destroys them.
    team->servedWeapon = nullptr;
    tender->primaryWeapon = tender->secondaryWeapon = nullptr;
}

// A man holding the team's set-up piece away from its gunner's place walks
// there, but not again within 5 s of the last such walk, and not when he
// stands within 0.5 m of the place; a piece not set up or not his is left.
TEST_F(SoldierComradesTest, TheGunnersPlaceIsWalkedToAtMostOnceInFiveSeconds) {
    Weapon* gun = world.makeWeapon({tender, true});
    tender->primaryWeapon = gun;
    team->servedWeapon = gun;
    world.piece = {gun, tender->WorldObject::position + Vec3(3.0f, 0.0f, 0.0f), true, true};
    // The place lies 2 m east and the piece itself 3 m east, so the queued point shows which of
    // the two he heads for.
    world.gunnerPlace = tender->WorldObject::position + Vec3(2.0f, 0.0f, 0.0f);

    tender->gunnerMoveTime = 0;
    EXPECT_TRUE(tender->lookForFallenComrade()) << "a set-up piece in hand: to the gunner's place";
    EXPECT_EQ(tender->gunnerMoveTime, comradesNow);
    EXPECT_EQ(tender->followUpAction, 3u) << "on arrival he takes the post";
    ASSERT_FALSE(tender->moveQueue.empty());
    EXPECT_NEAR((tender->moveQueue.back().point - world.gunnerPlace).length(), 0.0f, 1e-3f);

    // Both offsets count from this saved time, not from each other. The walk is refused at 5000 ms
    // and allowed at 5001, so more than 5 s must have passed.
    const uint32_t walked = comradesNow;
    for (auto [after, starts] : {std::pair{5000u, false}, std::pair{5001u, true}}) {
        SCOPED_TRACE(after);
        comradesNow = walked + after;
        tender->setState(kStateResting, 0);
        EXPECT_EQ(tender->moveToGunnerPosition(gun), starts);
    }
    // Past the 5 s limit again, so that distance alone decides the next two calls.
    comradesNow += 6000;
    world.gunnerPlace = tender->WorldObject::position + Vec3(0.0f, 0.5f, 0.0f);
    // A refusal must leave gunnerMoveTime as it was. The next call comes with the clock unmoved
    // and would be turned down as too soon if this one had recorded a walk.
    EXPECT_FALSE(tender->moveToGunnerPosition(gun)) << "within 0.5 m";
    world.gunnerPlace = tender->WorldObject::position + Vec3(0.0f, 0.51f, 0.0f);
    EXPECT_TRUE(tender->moveToGunnerPosition(gun));

    // The place is still 0.51 m away and the time limit is over, so the refusals below come from
    // the weapon's state and from whose hands it is in.
    comradesNow += 6000;
    ComradesWorld::of(gun).deployed = false;
    EXPECT_FALSE(tender->moveToGunnerPosition(gun)) << "not set up";
    ComradesWorld::of(gun).deployed = true;
    tender->primaryWeapon = nullptr;
    EXPECT_FALSE(tender->moveToGunnerPosition(gun)) << "not in his hands";
    EXPECT_FALSE(tender->moveToGunnerPosition(nullptr));
    team->servedWeapon = nullptr;
}

TEST_F(SoldierComradesTest, AMansFallReachesHisTeam) {
    ComradesHitWorld hits;
    team->stressAccumulator = 0;
    // The fall goes through the regular entry point, not the fall() helper, because passing the
    // news to the team is part of what putOutOfAction does. No soldier is named as the cause.
    putOutOfAction(*fallen, OutOfActionCause::Casualty, nullptr, hits);
    EXPECT_GE(team->stressAccumulator, 139) << "the team's stress grew by the fall";
    EXPECT_FALSE(fallen->isInAction());
}

}  // namespace
