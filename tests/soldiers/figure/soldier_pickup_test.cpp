// Who takes up a weapon and who leaves a team made short of men: the pickup
// cost by distance, arms, load, wounds, role and crew post; the removal key
// by role and load with its random spread; and the load class.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "soldiers/figure/figure_tables.h"
#include "soldiers/figure/pickup_costs.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "support/test_soldier.h"
#include "units/id_registry.h"

namespace {

// Weapons are tokens whose facts the world answers; the soldier's role and
// loadout row are the test's.
class PickupWorld : public SoldierWorld {
public:
    // Tests fill this positionally, so the field order matters: {5, 0, false, true} is carry class
    // 5, fire kind 0, not short range, crew-served, with the last two flags left false. A new
    // field belongs at the end.
    struct Token {
        uint32_t carryClass = 2, fireKind = 0;
        bool shortRange = false, crewServed = false, mounted = false, flagged = false;
    };
    Weapon* make(Token t) {
        // Each token has its own heap block, so the pointer handed out stays valid when the vector
        // grows.
        tokens.push_back(std::make_unique<Token>(t));
        return reinterpret_cast<Weapon*>(tokens.back().get());
    }
    // Undoes the cast in make and has no null check, so the answers below work only for pointers
    // that make returned. No real Weapon stands behind them.
    static const Token& of(const Weapon* w) { return *reinterpret_cast<const Token*>(w); }

    // Ignores the type number asked for, so a test changes the soldier's role or loadout just by
    // writing the two fields, even after he has been made.
    SoldierTypeColumns soldierType(uint32_t) const override {
        SoldierTypeColumns c;
        c.role = role;
        c.loadout = loadoutRow;
        return c;
    }
    bool weaponCrewServed(const Weapon* w) const override { return of(w).crewServed; }
    bool weaponVehicleMounted(const Weapon* w) const override { return of(w).mounted; }
    bool weaponNeedsAssistant(const Weapon* w) const override { return of(w).flagged; }
    bool weaponIsShortRange(const Weapon* w) const override { return of(w).shortRange; }
    uint32_t weaponFireKind(const Weapon* w) const override { return of(w).fireKind; }
    uint32_t weaponCarryClass(const Weapon* w) const override { return of(w).carryClass; }
    float carriedLoadKg(const Soldier&) const override { return loadKg; }

    std::vector<std::unique_ptr<Token>> tokens;
    uint32_t role = 1;
    uint32_t loadoutRow = 0;
    float loadKg = 0.0f;
};

// Rounds by type: type 7 a 20 mm shell, type 8 a 12.7 mm small-arms round,
// anything else a rifle round.
class TestRounds : public PickupRoundTable {
public:
    // Type 7 differs from an ordinary round in both numbers, type 8 only in calibre. That lets the
    // removal tests tell rounds that hold a man back from rounds that merely raise his key.
    PickupRoundFacts round(uint32_t type) const override {
        if (type == 7) return {20.0f, 5};
        if (type == 8) return {12.7f, 1};
        return {7.92f, 1};
    }
};

class SoldierPickupTest : public ::testing::Test {
protected:
    // Leaves a soldier with nothing in his hands, pockets or move queue, no crew post and no
    // wound, so that a cost in a test comes only from what that test adds.
    void SetUp() override {
        clearAllIdRegistries();
        installSoldierWorld(&world);
        // Row 0 stays empty and is the default loadoutRow. Rows 1 to 3 each give one reason to
        // keep or value a man.
        tables.loadouts.resize(4);
        tables.loadouts[1].carriedItemType = 3;  // a tripod
        tables.loadouts[2].extraAmmoType = {7, 0};
        tables.loadouts[2].extraAmmoCount = {20, 0};
        tables.loadouts[3].extraAmmoType = {8, 0};
        tables.loadouts[3].extraAmmoCount = {50, 0};
        installSoldierFigureTables(&tables);
        s = makeTestSoldier(0, 0);
        s->primaryWeapon = s->secondaryWeapon = s->thirdWeapon = nullptr;
        s->items.clear();
        s->grenades.clear();
        s->carriedItems.clear();
        s->gear = SoldierGear{};
        s->ammunition.clear();
        s->moveQueue.clear();
        s->crewRole = Soldier::kNoCrewRole;
        s->woundLevel = 0;
        // Well away from the origin, which is about 141 m off and so beyond the 25 m reach. A
        // missing point mistaken for the origin would give kNoPickup instead of a cost.
        s->WorldObject::position = Vec3(100.0f, 100.0f, 0.0f);
    }
    void TearDown() override {
        // The slots hold tokens, not real weapons, so they are emptied before the soldier is
        // destroyed. He is destroyed while the world and the tables are still installed.
        s->primaryWeapon = s->secondaryWeapon = s->thirdWeapon = nullptr;
        s.reset();
        installSoldierFigureTables(nullptr);
        installSoldierWorld(nullptr);
        clearAllIdRegistries();
    }
    // Moves along x alone, so the distance from the soldier is the number of metres given.
    Vec3 eastOf(float metres) const { return s->WorldObject::position + Vec3(metres, 0.0f, 0.0f); }

    PickupWorld world;
    SoldierFigureTables tables;
    std::unique_ptr<Soldier> s;
    TestRounds rounds;
};

// ---- Taking up a weapon ----

struct WeaponCostCase {
    // Also serves as the gtest name of the case, so it must be unique and hold only letters,
    // digits and underscores.
    std::string name;
    // With the defaults, an unarmed rifleman without a post is offered a rifle at his own feet,
    // which costs -50. Each case changes only the fields it is about, so its distance from -50
    // shows their weight.
    uint32_t role = 1;
    uint32_t crewRole = Soldier::kNoCrewRole;
    // What he holds: none, a short-range small arm, a rifle, a crew weapon, both hands full.
    enum class Holds { Nothing, Pistol, Rifle, CrewWeapon, TwoRifles, FlaggedRifle } holds = Holds::Nothing;
    enum class Offered { None, Rifle, Launcher, CrewWeapon } offered = Offered::Rifle;
    float distance = 0.0f;
    // When false, a null point is passed and the distance is ignored.
    bool usePoint = true;
    bool withLoad = false;
    float loadKg = 0.0f;
    uint32_t woundLevel = 0;
    bool moving = false;
    uint32_t gearFlags = 0;
    bool outOfAction = false;
    // Negative leaves the state the soldier was made with.
    int32_t state = -1;
    int32_t expected = 0;
};

class WeaponPickupCostTest : public SoldierPickupTest, public ::testing::WithParamInterface<WeaponCostCase> {};

// Copies the case onto the world and the soldier, builds the weapons he holds and the one he is
// offered, then asks for the cost once. The world must be set first because the cost is worked out
// from its answers.
TEST_P(WeaponPickupCostTest, CostsWhatItsRulesAddUp) {
    const WeaponCostCase& c = GetParam();
    world.role = c.role;
    world.loadKg = c.loadKg;
    s->crewRole = c.crewRole;
    s->woundLevel = c.woundLevel;
    // One queued point is enough to count as moving; how far away it lies is not under test.
    if (c.moving) s->moveQueue.push_back(MovePoint{eastOf(5.0f)});
    s->gear.gearFlags = c.gearFlags;
    if (c.outOfAction) s->timeOutOfAction = 1000;
    if (c.state >= 0) s->state = c.state;
    using H = WeaponCostCase::Holds;
    switch (c.holds) {
        case H::Nothing: break;
        case H::Pistol: s->primaryWeapon = world.make({1, 0, true}); break;
        case H::Rifle: s->primaryWeapon = world.make({2, 0, false}); break;
        case H::CrewWeapon: s->primaryWeapon = world.make({5, 0, false, true}); break;
        case H::TwoRifles:
            s->primaryWeapon = world.make({2, 0, false});
            s->secondaryWeapon = world.make({2, 0, false});
            break;
        // The sixth field is the one weaponNeedsAssistant reads.
        case H::FlaggedRifle: s->primaryWeapon = world.make({4, 0, false, false, false, true}); break;
    }
    using O = WeaponCostCase::Offered;
    // Stays null for Offered::None, which asks for the cost of taking up a weapon in general.
    const Weapon* offered = nullptr;
    if (c.offered == O::Rifle) offered = world.make({2, 0, false});
    // Fire kind 1 sets the launcher apart from the rifle, whose fire kind is 0.
    if (c.offered == O::Launcher) offered = world.make({3, 1, false});
    if (c.offered == O::CrewWeapon) offered = world.make({5, 0, false, true});
    // A named variable, because the call takes its address.
    const Vec3 point = eastOf(c.distance);
    EXPECT_EQ(s->weaponPickupCost(offered, c.usePoint ? &point : nullptr, c.withLoad), c.expected);
}

WeaponCostCase costCase(std::string name, int32_t expected) {
    WeaponCostCase c;
    c.name = std::move(name);
    c.expected = expected;
    return c;
}
// Takes the case by value, lets f change it and returns the copy, so a case can be written as one
// expression inside Values.
template <class F>
WeaponCostCase with(WeaponCostCase c, F f) {
    f(c);
    return c;
}

using Holds = WeaponCostCase::Holds;
using Offered = WeaponCostCase::Offered;

// The walk costs 2.5 a metre with the fraction dropped: 25 m is 62.5, so 62, and 62 - 50 = 12.
// Other weights can be read against the -50 of empty hands: a light wound adds 15 (-35), moving
// adds 30 (-20), gear flags 0x0101 add 20 (-30) and 0x0100 alone adds 10 (-40). Negative costs are
// ordinary results; only kNoPickup means he may not take the weapon.
INSTANTIATE_TEST_SUITE_P(
    Cases, WeaponPickupCostTest,
    ::testing::Values(
        // 62 for the walk, -50 for empty hands, nothing for a rifleman without a post.
        with(costCase("UnarmedRiflemanExactlyAtTheReach", 12), [](auto& c) { c.distance = 25.0f; }),
        with(costCase("JustBeyondTheReach", kNoPickup), [](auto& c) { c.distance = 25.01f; }),
        with(costCase("NoPointMeansWhereHeStands", -50), [](auto& c) { c.usePoint = false; }),
        with(costCase("OutOfTheFight", kNoPickup), [](auto& c) { c.outOfAction = true; }),
        with(costCase("Surrendering", kNoPickup), [](auto& c) { c.state = 90; }),
        with(costCase("Surrendered", kNoPickup), [](auto& c) { c.state = 93; }),
        with(costCase("ServesACrewWeapon", kNoPickup), [](auto& c) { c.holds = Holds::CrewWeapon; }),
        with(costCase("BothHandsFull", kNoPickup), [](auto& c) { c.holds = Holds::TwoRifles; }),
        // 25 for 10 m, -30 for a pistol in hand.
        with(costCase("PistolInHand", -5), [](auto& c) {
            c.holds = Holds::Pistol;
            c.distance = 10.0f;
        }),
        with(costCase("RifleInHandNoBonus", 25), [](auto& c) {
            // A rifle in hand earns neither the empty-hands nor the pistol bonus, so the 25 for
            // the walk stands alone.
            c.holds = Holds::Rifle;
            c.distance = 10.0f;
        }),
        // 2.2 x 20.5 kg = 45.1 -> 45.
        with(costCase("LoadWeighsWhenAsked", -5), [](auto& c) {
            c.withLoad = true;
            c.loadKg = 20.5f;
        }),
        with(costCase("LoadIgnoredOtherwise", -50), [](auto& c) { c.loadKg = 20.5f; }),
        with(costCase("LightlyWounded", -35), [](auto& c) { c.woundLevel = 1; }),
        with(costCase("SeriouslyWoundedNoSurcharge", -50), [](auto& c) { c.woundLevel = 2; }),
        with(costCase("HoldsAWeaponNeedingAnAssistant", 60), [](auto& c) { c.holds = Holds::FlaggedRifle; }),
        // Role 9: -50 empty hands, -50 for a launcher he lacks, +25 for his role.
        with(costCase("AntiTankManOfferedALauncher", -75), [](auto& c) {
            c.role = 9;
            c.offered = Offered::Launcher;
        }),
        with(costCase("AntiTankManOfferedARifle", -10), [](auto& c) { c.role = 9; }),
        with(costCase("AntiTankManAnyWeapon", -25), [](auto& c) {
            // Without a particular weapon only his role counts: -50 + 25 = -25. The rifle in the
            // case before adds 15 more, giving -10.
            c.role = 9;
            c.offered = Offered::None;
        }),
        with(costCase("RiflemanWithACrewPost", -25), [](auto& c) { c.crewRole = 1; }),
        with(costCase("ReadyRoleWithoutPost", -25), [](auto& c) { c.role = 20; }),
        with(costCase("ReadyRoleWithPost", 0), [](auto& c) {
            // Role 20 costs 25 and a post another 25, so the two cancel the -50 of empty hands.
            c.role = 20;
            c.crewRole = 2;
        }),
        with(costCase("OtherRoleWithoutPost", 0), [](auto& c) { c.role = 4; }),
        with(costCase("OtherRoleWithPost", 25), [](auto& c) {
            // Post 0 is a real post, distinct from kNoCrewRole. The role costs 50 and the post 25:
            // -50 + 50 + 25 = 25.
            c.role = 4;
            c.crewRole = 0;
        }),
        // A crew-served weapon weighs only with men who have no post.
        with(costCase("CrewWeaponRiflemanWithoutPost", -25), [](auto& c) { c.offered = Offered::CrewWeapon; }),
        with(costCase("CrewWeaponReadyRoleWithoutPost", 0), [](auto& c) {
            // The role's 25 and the crew weapon's 25 add up: -50 + 25 + 25 = 0.
            c.offered = Offered::CrewWeapon;
            c.role = 0;
        }),
        with(costCase("CrewWeaponOtherRoleWithoutPost", 25), [](auto& c) {
            c.offered = Offered::CrewWeapon;
            c.role = 31;
        }),
        with(costCase("CrewWeaponOtherRoleWithPost", -50), [](auto& c) {
            // With a post, neither the role nor the post costs anything for a crew weapon, so only
            // the -50 of empty hands is left. The same kind of man offered a rifle would cost 25.
            c.offered = Offered::CrewWeapon;
            c.role = 31;
            c.crewRole = 1;
        }),
        with(costCase("Moving", -20), [](auto& c) { c.moving = true; }),
        with(costCase("FirstRadio", -30), [](auto& c) { c.gearFlags = 0x0101; }),
        with(costCase("SecondRadioOnly", -40), [](auto& c) { c.gearFlags = 0x0100; })),
    [](const ::testing::TestParamInfo<WeaponCostCase>& info) { return info.param.name; });

// ---- The load class ----

TEST_F(SoldierPickupTest, TheLoadClassIsTheHeaviestThingHeCarries) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas capture nothing and get the soldier and the
        // world as arguments.
        void (*kit)(Soldier&, PickupWorld&);
        uint32_t expected;
    };
    const Case cases[] = {
        {"nothing", [](Soldier&, PickupWorld&) {}, 0},
        {"a rifle of class 2", [](Soldier& s, PickupWorld& w) { s.primaryWeapon = w.make({2}); }, 2},
        {"a second weapon of class 5", [](Soldier& s, PickupWorld& w) {
             // The larger class wins and the two are not added: classes 2 and 5 give 5, not 7.
             s.primaryWeapon = w.make({2});
             s.secondaryWeapon = w.make({5});
         }, 5},
        {"a third weapon does not count", [](Soldier& s, PickupWorld& w) { s.thirdWeapon = w.make({5}); }, 0},
        {"the first radio", [](Soldier& s, PickupWorld&) { s.gear.gearFlags = 0x01; }, 4},
        {"the third gear flag", [](Soldier& s, PickupWorld&) { s.gear.gearFlags = 0x010000; }, 4},
        {"the fourth gear flag alone", [](Soldier& s, PickupWorld&) { s.gear.gearFlags = 0x01000000; }, 3},
        {"the last equipment flag", [](Soldier& s, PickupWorld&) { s.gear.equipmentFlags[3] = 1; }, 6},
        {"generic grenades", [](Soldier& s, PickupWorld&) { s.gear.count = 2; }, 4},
        {"binoculars", [](Soldier& s, PickupWorld&) { s.gear.equipmentFlags[0] = 1; }, 3},
        {"the trailing counter", [](Soldier& s, PickupWorld&) { s.gear.counter = 1; }, 3},
        {"a vision device", [](Soldier& s, PickupWorld&) { s.gear.visionDevice = 12; }, 2},
        {"the second equipment flag", [](Soldier& s, PickupWorld&) { s.gear.equipmentFlags[1] = 1; }, 2},
        {"everything at once stays at 6", [](Soldier& s, PickupWorld& w) {
             // A weapon class of 9 would top the list by itself, so this row also shows that the
             // result is capped at 6.
             s.primaryWeapon = w.make({9});
             s.gear.gearFlags = 0x01010101;
             s.gear.equipmentFlags[3] = 1;
         }, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All rows share one soldier, so the kit of the row before is taken off first; otherwise a
        // heavy item would hide the lighter ones after it.
        s->primaryWeapon = s->secondaryWeapon = s->thirdWeapon = nullptr;
        s->gear = SoldierGear{};
        c.kit(*s, world);
        EXPECT_EQ(s->loadClass(), c.expected);
    }
}

// ---- Who leaves a team made short ----

TEST_F(SoldierPickupTest, MenWhoMustStayHaveTheNoPickupKey) {
    struct Case {
        const char* what;
        uint32_t role;
        uint32_t loadoutRow;
        bool crewWeapon;
    };
    const Case cases[] = {
        {"a crew weapon", 1, 0, true},         {"a carried item in his loadout", 1, 1, false},
        {"heavy extra rounds", 1, 2, false},   {"the leader", 2, 0, false},
        {"an observer", 14, 0, false},         {"a vehicle commander", 16, 0, false},
        {"role 27", 27, 0, false},             {"role 28", 28, 0, false},
        {"role 15", 15, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world.role = c.role;
        world.loadoutRow = c.loadoutRow;
        s->primaryWeapon = c.crewWeapon ? world.make({5, 0, false, true}) : nullptr;
        // An exact match, since the random spread must not be added to kNoPickup.
        EXPECT_EQ(s->itemPickupCost(rounds), kNoPickup);
    }
}

// The base is the largest of the bids, not their sum. A load class counts 100 each, so a radio of
// class 4 gives 400; a weighty role gives 550 and light extra rounds 500, which is why role 31
// with such rounds stays at 550. The spread adds 0 to 298.
TEST_F(SoldierPickupTest, TheRemovalKeyIsRoleOrLoadPlusASpreadBelow299) {
    struct Case {
        const char* what;
        uint32_t role;
        uint32_t loadoutRow;
        uint32_t gearFlags;
        int32_t low;
    };
    const Case cases[] = {
        {"an unladen rifleman", 1, 0, 0, 0},
        {"a rifleman with a radio", 1, 0, 0x01, 400},
        {"a weighty role", 3, 0, 0, 550},
        {"light extra rounds raise him to 500", 1, 3, 0, 500},
        {"light extra rounds leave a weighty role", 31, 3, 0, 550},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world.role = c.role;
        world.loadoutRow = c.loadoutRow;
        s->gear.gearFlags = c.gearFlags;
        std::map<int32_t, int> seen;
        for (int i = 0; i < 400; ++i) {
            const int32_t key = s->itemPickupCost(rounds);
            // ASSERT ends the test at the first key out of range instead of reporting up to 400
            // failures.
            ASSERT_GE(key, c.low);
            ASSERT_LE(key, c.low + 298);
            ++seen[key];
        }
        // 400 draws over 299 possible values should give far more than 50 different keys, so the
        // check fails on a fixed or very narrow spread but not by bad luck.
        EXPECT_GT(seen.size(), 50u) << "the spread breaks ties";
    }
}

TEST_F(SoldierPickupTest, TheRemovalKeyNeverLeaves0To898) {
    // The heaviest load class of a man who may leave, over many draws.
    world.role = 1;
    // Both the equipment flag and the weapon are of class 6, the cap, so the base is 600 and the
    // highest key 600 + 298 = 898.
    s->gear.equipmentFlags[3] = 1;
    s->primaryWeapon = world.make({6});
    for (int i = 0; i < 2000; ++i) {
        const int32_t key = s->itemPickupCost(rounds);
        ASSERT_GE(key, 600);
        ASSERT_LE(key, 898);
    }
}

TEST_F(SoldierPickupTest, WithoutARoundTableExtraRoundsOnlyRaiseTheKey) {
    world.role = 1;
    world.loadoutRow = 2;  // the 20 mm shells count as light without the table
    // The same loadout row gives kNoPickup when the table knows the shell. Here the base is the
    // 500 of light rounds, so the key ends at 500 + 298 = 798.
    const int32_t key = s->itemPickupCost(NoPickupRoundTable());
    EXPECT_GE(key, 500);
    EXPECT_LE(key, 798);
}

}  // namespace
