// Who goes with a team a squad splits off: the weapon values by kind of split
// and the soldier's gear, role, quality and wounds.
#include <gtest/gtest.h>

#include "soldiers/loadout/split_score.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"

namespace {

// Builds the field arm that most cases start from; flags such as crewServed or antiArmourAt75m are
// set on the returned copy.
SplitWeaponFacts fieldArmOfClass(uint32_t weaponClass, bool shortRange = false) {
    SplitWeaponFacts w;
    w.fieldArm = true;
    w.weaponClass = weaponClass;
    w.shortRange = shortRange;
    return w;
}

// Checks one weapon at a time, with no soldier around it. The score and the penalty are compared
// separately because the soldier's score combines them across two weapons.
TEST(SplitScore, WeaponValuesByKind) {
    SplitWeaponFacts rifle = fieldArmOfClass(0);
    SplitWeaponFacts smg = fieldArmOfClass(5, true);
    SplitWeaponFacts launcher;
    launcher.fireKind = 1;
    // Copied after fireKind is set, so the two launchers differ only in the disposable flag.
    SplitWeaponFacts disposableLauncher = launcher;
    disposableLauncher.disposable = true;
    SplitWeaponFacts crewGun = fieldArmOfClass(11);
    crewGun.crewServed = true;
    SplitWeaponFacts antiArmourRifle = fieldArmOfClass(9);
    antiArmourRifle.antiArmourAt75m = 0.4f;
    SplitWeaponFacts special;
    special.special = true;
    SplitWeaponFacts plain;  // neither a field arm nor special: a pistol, say
    struct Case {
        const char* name;
        const SplitWeaponFacts* w;
        uint32_t kind;
        int32_t score, penalty;
    };
    // The same weapon appears under kinds 1 and 4 to show the ranking turn over: a launcher goes
    // from -300 with a penalty of 1500 to 15000 with none, while the rifle drops from 2000 to
    // 1000.
    const Case cases[] = {
        {"rifle", &rifle, 1, 2000, 0},
        {"short-range class 5 limited", &smg, 1, 1300, 0},
        {"special", &special, 1, 1000, 0},
        {"plain small arm", &plain, 1, -300, 1000},  // + max(0, -150 / 10) = 0
        {"launcher, other kinds", &launcher, 1, -300, 1500},
        {"disposable launcher, other kinds", &disposableLauncher, 1, -100, 900},
        {"launcher against armour", &launcher, 4, 15000, 0},
        {"disposable launcher against armour", &disposableLauncher, 4, 9000, 0},
        {"crew-served against armour", &crewGun, 4, 4500, 5000},
        {"anti-armour at 75 m", &antiArmourRifle, 4, 4000, 0},
        {"rifle against armour", &rifle, 4, 1000, 0},
    };
    for (const Case& c : cases) {
        // Starts at 0 for each case, so a penalty from the row before can't pass for this one's.
        int32_t penalty = 0;
        EXPECT_EQ(weaponSplitScore(*c.w, c.kind, penalty), c.score) << c.name;
        EXPECT_EQ(penalty, c.penalty) << c.name;
    }
    // The crew gun's 4500 against armour is half this class value, and its penalty of 5000
    // outweighs it.
    EXPECT_EQ(weaponClassSplitValue(11), 9000);
    EXPECT_EQ(weaponClassSplitValue(12), 0);
}

// Role 1 is none of the roles singled out below (3, 6, 9, 10, 14), and the quality values are
// above zero so that dropping them shows: 2 x 140 + 3 x 130 + 250 = 920.
SplitSoldierFacts plainSoldier() {
    SplitSoldierFacts s;
    s.role = 1;
    s.level = 2;
    s.motivation = 3;
    s.fitness = 1;
    return s;
}

// Each variant changes one trait of the base soldier, so the difference of two scores isolates
// that term. The operands are ordered to make most expected values positive.
TEST(SplitScore, SoldierTermsByKind) {
    const SplitSoldierFacts base = plainSoldier();
    // No weapon: gear bonuses 1200 + 200 + 50 + 50 + 600 + 1200, 5000 for a
    // non-observer, 800 unwounded, quality 280 + 390 + 250.
    const int32_t gearAndRole = 3300 + 5000 + 800;
    // 9100 + 920 = 10020 for kind 1; kind 5 stops at 9100.
    EXPECT_EQ(soldierSplitScore(base, 1), gearAndRole + 920);
    EXPECT_EQ(soldierSplitScore(base, 5), gearAndRole);  // quality does not count for kinds 5 and 6
    SplitSoldierFacts wounded = base;
    wounded.woundLevel = 1;
    EXPECT_EQ(soldierSplitScore(base, 1) - soldierSplitScore(wounded, 1), 800);
    SplitSoldierFacts radio = base;
    // A set gear flag loses the soldier its bonus: whoever carries the item is less likely to be
    // picked.
    radio.gearFlags[1] = 1;
    EXPECT_EQ(soldierSplitScore(base, 1) - soldierSplitScore(radio, 1), 1200);
    SplitSoldierFacts observer = base;
    observer.role = 14;
    EXPECT_EQ(soldierSplitScore(base, 1) - soldierSplitScore(observer, 1), 5000);
    SplitSoldierFacts serving = base;
    serving.serves = true;
    EXPECT_EQ(soldierSplitScore(base, 1) - soldierSplitScore(serving, 1), 750);
    SplitSoldierFacts member = base;
    // Membership counts under both kinds, but six times as much for kind 3 as for kind 1.
    member.inGivenUnit = true;
    EXPECT_EQ(soldierSplitScore(member, 3) - soldierSplitScore(base, 3), 300);
    EXPECT_EQ(soldierSplitScore(member, 1) - soldierSplitScore(base, 1), 50);
    SplitSoldierFacts grenadier = base;
    grenadier.grenadeCount = 2;
    grenadier.counter = 1;
    // The same grenades help by 4000, help by 510 or cost 1100, depending on the kind.
    EXPECT_EQ(soldierSplitScore(grenadier, 1) - soldierSplitScore(base, 1), 4000);
    EXPECT_EQ(soldierSplitScore(grenadier, 4) - soldierSplitScore(base, 4), 510);
    EXPECT_EQ(soldierSplitScore(grenadier, 6) - soldierSplitScore(base, 6), -1100);
    // Roles the staying team needs.
    SplitSoldierFacts gunner = base;
    gunner.role = 3;
    EXPECT_EQ(soldierSplitScore(base, 4) - soldierSplitScore(gunner, 4), 1000);
    EXPECT_EQ(soldierSplitScore(base, 5) - soldierSplitScore(gunner, 5), 5000);
    SplitSoldierFacts roleSix = base;
    roleSix.role = 6;
    EXPECT_EQ(soldierSplitScore(base, 6) - soldierSplitScore(roleSix, 6), 1500);
    SplitSoldierFacts roleTen = base;
    roleTen.role = 10;
    EXPECT_EQ(soldierSplitScore(base, 1) - soldierSplitScore(roleTen, 1), 2000);
    SplitSoldierFacts roleNine = base;
    roleNine.role = 9;
    // Unlike the roles above, role 9 raises the score.
    EXPECT_EQ(soldierSplitScore(roleNine, 4) - soldierSplitScore(base, 4), 3000);
}

TEST(SplitScore, KindFiveTakesTheWeaponThatCounts) {
    SplitSoldierFacts s = plainSoldier();
    // The score without weapons; subtracting it leaves only the weapon term.
    const int32_t rest = soldierSplitScore(s, 5);
    const SplitWeaponFacts rifle = fieldArmOfClass(0), mg = fieldArmOfClass(4);
    SplitWeaponFacts pistol, disposable;
    disposable.disposable = true;
    struct Case {
        const SplitWeaponFacts* a;
        const SplitWeaponFacts* b;
        int32_t w;
    };
    // The choice is neither a plain maximum nor a plain minimum: rifle and machine gun give the
    // higher 2400, but a pistol beside the rifle gives -300 instead of 2000, and it also prevails
    // over the disposable's -100.
    const Case cases[] = {
        {&rifle, nullptr, 2000}, {nullptr, &mg, 2400}, {&rifle, &mg, 2400},
        {&rifle, &pistol, -300}, {&pistol, &disposable, -300}, {&disposable, nullptr, -100},
    };
    for (const Case& c : cases) {
        // Both pointers are set every round, null included, so no weapon carries over from the
        // previous case.
        s.primary = c.a;
        s.secondary = c.b;
        EXPECT_EQ(soldierSplitScore(s, 5) - rest, c.w);
    }
    // Other kinds: the best weapon less the penalties of both.
    s.primary = &rifle;
    s.secondary = &pistol;
    // The rifle's 2000 beats the pistol's -300, yet the pistol's penalty of 1000 is still taken
    // off. The comparison needs a new plain soldier because s still holds its weapons.
    EXPECT_EQ(soldierSplitScore(s, 1) - soldierSplitScore(plainSoldier(), 1), 2000 - 1000);
}

// The soldier's own fields reach the score: his gear bytes, wounds and quality
// (he has no weapons: the default world issues none).
class SplitScoreWorld : public SoldierWorld {
public:
    // The answer is the same for any weapon, so it can't cause a difference between two scores of
    // the same soldier.
    SplitWeaponFacts splitWeaponFacts(const Weapon*) const override { return fieldArmOfClass(11); }
};

TEST(SplitScore, ASoldiersOwnFieldsReachTheScore) {
    SplitScoreWorld world;
    installSoldierWorld(&world);
    {
        // The inner scope destroys the soldier while the world is still installed.
        SoldierUnitData unit;
        auto s = Soldier::create(1, 5, 0, unit, nullptr);
        ASSERT_TRUE(s);
        // Fields are set by hand so the starting score doesn't hang on what create gave him.
        s->gear = SoldierGear{};
        s->woundLevel = 0;
        s->level = 0;
        s->motivation = 0;
        s->fitness = 0;
        s->servedSoldier = nullptr;
        const int32_t fresh = s->splitScore(1, nullptr);
        s->woundLevel = 2;
        // Wound level 2 costs the same 800 as level 1 does above: being wounded counts, not how
        // badly.
        EXPECT_EQ(fresh - s->splitScore(1, nullptr), 800);
        s->gear.gearFlags = 0x00040000;  // the radio word's third byte
        // The changes add up on one soldier: 800 for the wound, still set, plus 200 for this gear
        // byte.
        EXPECT_EQ(fresh - s->splitScore(1, nullptr), 1000);
        s->level = 3;
        // Level 3 gives back 3 x 140 = 420, leaving him 580 below the start.
        EXPECT_EQ(fresh - s->splitScore(1, nullptr), 1000 - 420);
    }
    installSoldierWorld(nullptr);
}

}  // namespace
