// A soldier's kit passing to a comrade: what the receiver takes, in which
// order, and where he stops; which weapons change hands by their carry
// classes; and the gear flags merged.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "soldiers/object/soldier_world.h"
#include "soldiers/soldier.h"
#include "support/test_soldier.h"
#include "units/team/team.h"
#include "units/id_registry.h"

namespace {

// Weapons, grenades and carried items are tokens; the world answers their
// facts and records their owners.
class HandOverWorld : public SoldierWorld {
public:
    // Brace initialisation goes by position, so the field order matters: Token{1, 3} is row 1 with
    // carry class 3, and {} gives a weapon of class 2 and variant 1, which the cases below call a
    // usable arm.
    struct Token {
        uint32_t row = 1, carryClass = 2, fireKind = 0, variant = 1;
        bool mounted = false, deployed = false, crewServed = false, flame = false;
        Soldier* owner = nullptr;
    };
    // Each token sits in its own heap block, so the pointer handed out stays valid while the
    // vector grows. The world keeps ownership; a Weapon* made here is just an address and must not
    // be used as a real weapon or deleted.
    Weapon* make(Token t) {
        tokens.push_back(std::make_unique<Token>(t));
        return reinterpret_cast<Weapon*>(tokens.back().get());
    }
    // Undoes the cast in make(), so it may be given only pointers that came from there, and not
    // null. It drops const to let a test change a weapon's facts after making it.
    static Token& of(const Weapon* w) { return *reinterpret_cast<Token*>(const_cast<Weapon*>(w)); }
    // The int is there to give each grenade a distinct address and its value is not read. Whether
    // the grenade is aimless is kept beside it, in a set keyed by that address.
    Grenade* grenade(bool aimless) {
        grenadeTokens.push_back(std::make_unique<int>(0));
        Grenade* g = reinterpret_cast<Grenade*>(grenadeTokens.back().get());
        if (aimless) aimlessOnes.insert(g);
        return g;
    }

    bool weaponVehicleMounted(const Weapon* w) const override { return of(w).mounted; }
    bool weaponDeployed(const Weapon* w) const override { return of(w).deployed; }
    bool weaponCrewServed(const Weapon* w) const override { return of(w).crewServed; }
    bool weaponIsFlamethrower(const Weapon* w) const override { return of(w).flame; }
    uint32_t weaponFireKind(const Weapon* w) const override { return of(w).fireKind; }
    uint32_t weaponCarryClass(const Weapon* w) const override { return of(w).carryClass; }
    uint32_t weaponVariant(const Weapon* w) const override { return of(w).variant; }
    uint32_t weaponTableRow(const Weapon* w) const override { return of(w).row; }
    // The owner is how the tests tell where a weapon went: a null owner afterwards means it was
    // let go and lies on the ground.
    void setWeaponOwner(Weapon* w, Soldier* s) override { of(w).owner = s; }
    Soldier* weaponOwner(const Weapon* w) const override { return of(w).owner; }
    uint32_t playMode() const override { return mode; }
    // A man without an entry in load carries 20 kg. Tests enter 80 or 90 to overload the receiver,
    // and leave the giver at the default.
    float carriedLoadKg(const Soldier& s) const override {
        auto it = load.find(&s);
        return it == load.end() ? 20.0f : it->second;
    }
    bool grenadeIsAimless(const Grenade* g) const override { return aimlessOnes.count(g) != 0; }
    // The tests read this map with operator[], so a grenade whose owner was not reported comes
    // back as null and fails the comparison with the receiver.
    void setGrenadeOwner(Grenade* g, Soldier* s) override { grenadeOwners[g] = s; }
    void setCarriedItemOwner(CarriedItem* c, Soldier* s) override { carriedOwners[c] = s; }

    std::vector<std::unique_ptr<Token>> tokens;
    std::vector<std::unique_ptr<int>> grenadeTokens;
    std::set<const Grenade*> aimlessOnes;
    std::map<const Soldier*, float> load;
    std::map<const Grenade*, Soldier*> grenadeOwners;
    std::map<const CarriedItem*, Soldier*> carriedOwners;
    // Stays 0 except where a test wants the network rules, for which it sets 4.
    uint32_t mode = 0;
};

class EquipmentHandOverTest : public ::testing::Test {
protected:
    // Also called by hand inside the carry class test, so it has to build a full new pair of men
    // each time and not rely on a fresh fixture.
    void SetUp() override {
        clearAllIdRegistries();
        installSoldierWorld(&world);
        team = std::make_unique<Team>();
        giver = makeTestSoldier(0, 0);
        receiver = makeTestSoldier(0, 1);
        // Both men are stripped bare, so whatever the receiver holds afterwards was either placed
        // there by the test or came through the hand-over.
        for (Soldier* s : {giver.get(), receiver.get()}) {
            s->team = team.get();  // team mates; the team's list is not needed here
            s->primaryWeapon = s->secondaryWeapon = s->thirdWeapon = nullptr;
            s->items.clear();
            s->grenades.clear();
            s->carriedItems.clear();
            s->gear = SoldierGear{};
            s->ammunition.clear();
        }
    }
    // The slots and lists hold tokens, not real objects, so they are emptied before the soldiers
    // are destroyed and nothing in their destruction can reach one. The carrier is cleared as
    // well, because it may point to a local of the test body, which is gone by the time this runs.
    void TearDown() override {
        for (Soldier* s : {giver.get(), receiver.get()}) {
            s->primaryWeapon = s->secondaryWeapon = s->thirdWeapon = nullptr;
            s->items.clear();
            s->grenades.clear();
            s->carriedItems.clear();
            s->carrier = nullptr;
            s->team = nullptr;
        }
        // The soldiers go before the team they belonged to, and while the world is still
        // installed. The world is withdrawn last because the installed pointer refers to a member
        // of this fixture.
        giver.reset();
        receiver.reset();
        team.reset();
        installSoldierWorld(nullptr);
        clearAllIdRegistries();
    }
    // A weapon held in the slot and owned by its holder.
    Weapon* hold(Soldier& s, Weapon*& slot, HandOverWorld::Token t) {
        // The slot is a reference to the soldier's own field, so this arms him directly without
        // the rules of addWeapon. The owner has to be set separately, since the checks look at it.
        slot = world.make(t);
        world.setWeaponOwner(slot, &s);
        return slot;
    }
    // Variant 0 is what sets these weapons apart from a default token. Mind the argument order,
    // which is the reverse of Token's fields: unusable(3, 5) is carry class 3 and row 5.
    static HandOverWorld::Token unusable(uint32_t carryClass, uint32_t row) {
        HandOverWorld::Token t;
        t.carryClass = carryClass;
        t.row = row;
        t.variant = 0;
        return t;
    }

    // Declared ahead of the team and the soldiers, so it is destroyed after them.
    HandOverWorld world;
    std::unique_ptr<Team> team;
    std::unique_ptr<Soldier> giver, receiver;
};

// The receiver's 80 kg stops gear, weapons and grenades, while the giver's default 20 kg lets the
// carried item pass. The second argument of transferEquipment is true in the tests that expect
// rounds to move, here and for the receiver out of the fight.
TEST_F(EquipmentHandOverTest, AnOverloadedReceiverGetsOnlyTheCarriedItemsAndTheMergedRounds) {
    world.load[receiver.get()] = 80.0f;
    auto* box = reinterpret_cast<CarriedItem*>(&world);  // only passed on
    giver->carriedItems.push_back(box);
    giver->ammunition.add(7, 40);
    giver->gear.count = 3;
    giver->gear.equipmentFlags[0] = 1;
    Weapon* rifle = hold(*giver, giver->primaryWeapon, {});
    Grenade* g = world.grenade(false);
    giver->grenades.push_back(g);

    giver->transferEquipment(receiver.get(), true);

    ASSERT_EQ(receiver->carriedItems.size(), 1u) << "the giver's own load decides over carried items";
    EXPECT_TRUE(giver->carriedItems.empty());
    EXPECT_EQ(world.carriedOwners[box], receiver.get());
    EXPECT_EQ(receiver->ammunition.count(7), 40);
    EXPECT_EQ(giver->ammunition.count(7), 0);
    EXPECT_EQ(receiver->gear.count, 0) << "gear stays with the giver";
    EXPECT_EQ(giver->gear.count, 3);
    EXPECT_EQ(giver->primaryWeapon, rifle) << "so do his weapons";
    EXPECT_EQ(receiver->primaryWeapon, nullptr);
    EXPECT_EQ(giver->grenades.size(), 1u) << "and his grenades";
}

TEST_F(EquipmentHandOverTest, CarriedItemsPassOnlyBetweenMenOfOneTeamWhileTheGiverIsInTheFight) {
    auto* box = reinterpret_cast<CarriedItem*>(&world);
    giver->carriedItems.push_back(box);
    // Both men share a team and carry the default load, so this non-zero time is the one thing
    // that can hold the item back.
    giver->timeOutOfAction = 5000;  // fallen: his load is not lifted off him here
    giver->transferEquipment(receiver.get(), false);
    EXPECT_TRUE(receiver->carriedItems.empty());
    EXPECT_EQ(giver->carriedItems.size(), 1u);
}

TEST_F(EquipmentHandOverTest, AnUnarmedReceiverTakesAllTheGiversWeapons) {
    Weapon* rifle = hold(*giver, giver->primaryWeapon, {});
    Weapon* pistol = hold(*giver, giver->secondaryWeapon, unusable(1, 2));
    Weapon* third = hold(*giver, giver->thirdWeapon, unusable(1, 3));
    // A plan and a target are set beforehand so that the last two checks prove they are dropped
    // when new weapons come into his hands.
    receiver->firePlan = {1, 2};
    receiver->target = TargetRef{1};

    giver->transferEquipment(receiver.get(), false);

    EXPECT_EQ(receiver->primaryWeapon, rifle);
    EXPECT_EQ(receiver->secondaryWeapon, pistol);
    EXPECT_EQ(HandOverWorld::of(rifle).owner, receiver.get());
    EXPECT_EQ(HandOverWorld::of(pistol).owner, receiver.get());
    EXPECT_EQ(HandOverWorld::of(third).owner, nullptr) << "no hand is free for a third: it lies ownerless";
    EXPECT_EQ(giver->primaryWeapon, nullptr);
    EXPECT_EQ(giver->secondaryWeapon, nullptr);
    EXPECT_EQ(giver->thirdWeapon, nullptr);
    EXPECT_TRUE(receiver->firePlan.empty());
    EXPECT_EQ(receiver->target.kind, kTargetNoneWanted);
}

TEST_F(EquipmentHandOverTest, InANetworkGameTheThirdWeaponTakesTheReceiversPrimarySlot) {
    // With both slots filled by the rifle and the pistol, mode 4 lets the third weapon push the
    // rifle out of the primary slot, where the test above leaves the third ownerless.
    // SoldierIssueTest checks the same replacement on addWeapon.
    world.mode = 4;
    Weapon* rifle = hold(*giver, giver->primaryWeapon, {});
    Weapon* pistol = hold(*giver, giver->secondaryWeapon, unusable(1, 2));
    Weapon* third = hold(*giver, giver->thirdWeapon, unusable(1, 3));
    giver->transferEquipment(receiver.get(), false);
    EXPECT_EQ(receiver->primaryWeapon, third);
    EXPECT_EQ(receiver->secondaryWeapon, pistol);
    EXPECT_EQ(HandOverWorld::of(rifle).owner, nullptr);
    EXPECT_EQ(HandOverWorld::of(third).owner, receiver.get());
}

// Each row pits one primary of the giver against one or none of the receiver. When taken and
// giverKeeps are both false the weapon must end on the ground, as with class 3 offered against
// class 3.
TEST_F(EquipmentHandOverTest, WeaponsChangeHandsByTheirCarryClasses) {
    struct Case {
        const char* what;
        HandOverWorld::Token giverPrimary;
        bool receiverHas;
        HandOverWorld::Token receiverPrimary;
        bool taken;            // the giver's weapon ends with the receiver
        bool giverKeeps;       // it stays in the giver's slot
        bool receiverDropped;  // the receiver's own primary lies on the ground
        bool otherTeam = false;
    };
    // This and the flamethrower use class 4 and row 9, the same as the case where the better class
    // is taken, so the flag alone explains a different outcome.
    HandOverWorld::Token crewServed = unusable(4, 9);
    crewServed.crewServed = true;
    HandOverWorld::Token flame = unusable(4, 9);
    flame.flame = true;
    // Row 5 matches the receiver's unusable(2, 5). Class 4 would otherwise beat his class 2, so
    // the shared row is what keeps the weapon with the giver.
    HandOverWorld::Token sameRow = unusable(4, 5);
    const Case cases[] = {
        {"a usable arm in hand: nothing changes", {}, true, HandOverWorld::Token{1, 3}, false, true, false},
        {"a receiver with a heavy arm keeps it", {}, true, unusable(3, 5), false, true, false},
        {"a better class replaces a rifle", unusable(4, 9), true, unusable(2, 5), true, false, true},
        {"a class above 4 goes beside the rifle, not in its place", unusable(5, 9), true, unusable(2, 5), true,
         false, false},
        {"a rifle no better than his is left lying", unusable(3, 9), true, unusable(3, 5), false, false, false},
        {"a crew weapon of another team stays", crewServed, true, unusable(2, 5), false, true, false, true},
        {"a crew weapon of his own team is taken", crewServed, true, unusable(2, 5), true, false, true},
        {"a flamethrower stays", flame, true, unusable(2, 5), false, true, false},
        {"the same weapon row stays", sameRow, true, unusable(2, 5), false, true, false},
        {"an empty-handed receiver takes it", unusable(4, 9), false, {}, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case needs fresh men. Calling TearDown first clears the pair left by the
        // framework's SetUp or by the previous case, and the last pair is cleared by the
        // framework's own TearDown. The world is not rebuilt, so its tokens pile up, which does no
        // harm because each case makes its own.
        TearDown();
        SetUp();
        // A receiver with no team stands for a man of another team; the giver keeps his.
        receiver->team = c.otherTeam ? nullptr : team.get();
        Weapon* w = hold(*giver, giver->primaryWeapon, c.giverPrimary);
        Weapon* own = c.receiverHas ? hold(*receiver, receiver->primaryWeapon, c.receiverPrimary) : nullptr;
        giver->transferEquipment(receiver.get(), false);
        // Asks for the owner and not for a slot, because a taken weapon may land in either hand:
        // class 4 replaces the rifle, class 5 goes beside it.
        EXPECT_EQ(HandOverWorld::of(w).owner == receiver.get(), c.taken);
        EXPECT_EQ(giver->primaryWeapon == w, c.giverKeeps);
        if (!c.taken && !c.giverKeeps) EXPECT_EQ(HandOverWorld::of(w).owner, nullptr) << "dropped, not lost";
        // In the empty-handed case own is null, and of() would dereference it.
        if (own) EXPECT_EQ(HandOverWorld::of(own).owner == nullptr, c.receiverDropped);
    }
}

TEST_F(EquipmentHandOverTest, ASecondaryOfNoLowerClassKeepsItsSlot) {
    // The offered class 2 is below the carbine's class 3, so the secondary is not replaced. The
    // weapon also stays in the giver's hand and is not dropped, unlike the equal-class rifle in
    // the table above.
    Weapon* w = hold(*giver, giver->primaryWeapon, unusable(2, 9));
    Weapon* launcher = hold(*receiver, receiver->primaryWeapon, unusable(3, 5));
    // Changed after hold(), since unusable() leaves the fire kind at 0.
    HandOverWorld::of(launcher).fireKind = 1;  // not a small arm: no swap by class
    Weapon* carbine = hold(*receiver, receiver->secondaryWeapon, unusable(3, 6));
    giver->transferEquipment(receiver.get(), false);
    EXPECT_EQ(giver->primaryWeapon, w);
    EXPECT_EQ(receiver->primaryWeapon, launcher);
    EXPECT_EQ(receiver->secondaryWeapon, carbine);
}

TEST_F(EquipmentHandOverTest, AManAtAVehicleSeatHandsOverHisDeployedCrewWeapon) {
    // Any non-null carrier will do to put the giver at a seat; the object is a local, which is why
    // TearDown clears the pointer.
    WorldObject seat;
    giver->carrier = &seat;
    world.load[receiver.get()] = 90.0f;  // the crew weapon passes all the same
    HandOverWorld::Token gun = unusable(6, 9);
    // Both flags are set together with the seat, the combination under which the weapon passes in
    // spite of 90 kg, more than the 80 kg that stopped a rifle earlier.
    gun.crewServed = gun.deployed = true;
    Weapon* w = hold(*giver, giver->primaryWeapon, gun);
    // A usable primary stays in hand, so the gun has to go into the secondary slot and the pistol
    // there is let go.
    Weapon* spare = hold(*receiver, receiver->primaryWeapon, {});
    Weapon* pistol = hold(*receiver, receiver->secondaryWeapon, unusable(1, 4));
    giver->transferEquipment(receiver.get(), false);
    EXPECT_EQ(receiver->secondaryWeapon, w);
    EXPECT_EQ(receiver->primaryWeapon, spare);
    EXPECT_EQ(HandOverWorld::of(pistol).owner, nullptr) << "his secondary makes room";
    EXPECT_EQ(giver->primaryWeapon, nullptr);
}

// The fields merge by different rules. Counts add up, 2 + 1 = 3, but the vision devices 3 and 1
// give 3 and not 4. Equipment flags 0, 1 and 3 survive from whichever man had them, while flag 2
// is cleared even though the receiver had it.
TEST_F(EquipmentHandOverTest, GearIsMergedAndTheGiversIsCleared) {
    giver->gear.count = 2;
    giver->gear.counter = 5;
    giver->gear.visionDevice = 3;
    giver->gear.equipmentFlags[0] = 1;
    giver->gear.equipmentFlags[3] = 1;
    giver->gear.singleFlag = 1;
    giver->gear.gearFlags = 0x00010001u;  // first radio flag and the third byte
    receiver->gear.count = 1;
    receiver->gear.visionDevice = 1;
    receiver->gear.equipmentFlags[1] = 1;
    receiver->gear.equipmentFlags[2] = 1;
    // A plain OR with the giver's flags would give 0x00010101; the expected 0x00010001 shows that
    // this second byte is dropped once the first is set.
    receiver->gear.gearFlags = 0x00000100u;  // a lesser set only

    giver->transferEquipment(receiver.get(), false);

    EXPECT_EQ(receiver->gear.count, 3);
    EXPECT_EQ(receiver->gear.counter, 5);
    EXPECT_EQ(receiver->gear.visionDevice, 3u);
    EXPECT_EQ(receiver->gear.equipmentFlags[0], 1);
    EXPECT_EQ(receiver->gear.equipmentFlags[1], 1);
    EXPECT_EQ(receiver->gear.equipmentFlags[2], 0) << "the third flag is cleared";
    EXPECT_EQ(receiver->gear.equipmentFlags[3], 1);
    EXPECT_EQ(receiver->gear.singleFlag, 1);
    EXPECT_EQ(receiver->gear.gearFlags, 0x00010001u) << "with the full set the lesser one no longer counts";
    EXPECT_EQ(giver->gear, SoldierGear{});
}

TEST_F(EquipmentHandOverTest, ASecondRadioFlagPassesWhenNeitherHasTheFirst) {
    // Sets the second and the fourth byte and leaves the first empty. With no first flag on either
    // side the second byte is kept, where the test above loses it.
    giver->gear.gearFlags = 0x01000100u;
    giver->transferEquipment(receiver.get(), false);
    EXPECT_EQ(receiver->gear.gearFlags, 0x01000100u);
    EXPECT_EQ(giver->gear.gearFlags, 0u);
}

TEST_F(EquipmentHandOverTest, ItemsAndGrenadesGoToTheListTheirRowNames) {
    // The aimless answer picks the list, whatever list the grenade came from: smoke starts among
    // the items and must end among the grenades, while the charge stays an item.
    Grenade* smoke = world.grenade(true);
    Grenade* charge = world.grenade(false);
    Grenade* frag = world.grenade(true);
    giver->items = {smoke, charge};
    giver->grenades = {frag};
    giver->transferEquipment(receiver.get(), false);
    // Smoke before frag fixes the order too: the giver's items are handed over ahead of his
    // grenades.
    EXPECT_EQ(receiver->grenades, (std::vector<Grenade*>{smoke, frag}));
    EXPECT_EQ(receiver->items, (std::vector<Grenade*>{charge}));
    EXPECT_TRUE(giver->items.empty());
    EXPECT_TRUE(giver->grenades.empty());
    for (Grenade* g : {smoke, charge, frag}) EXPECT_EQ(world.grenadeOwners[g], receiver.get());
}

TEST_F(EquipmentHandOverTest, AReceiverOutOfTheFightTakesNothingButMergedRounds) {
    // His load is the default 20 kg, so it is this time and not his weight that refuses the gear
    // and the grenade. The 10 rounds still pass.
    receiver->timeOutOfAction = 1000;
    giver->ammunition.add(3, 10);
    giver->gear.count = 4;
    giver->grenades.push_back(world.grenade(false));
    giver->transferEquipment(receiver.get(), true);
    EXPECT_EQ(receiver->ammunition.count(3), 10);
    EXPECT_EQ(receiver->gear.count, 0);
    EXPECT_EQ(giver->grenades.size(), 1u);
}

TEST_F(EquipmentHandOverTest, TidyingPutsALoneSecondaryInHandAndFillsASlotFromTheThird) {
    Weapon* pistol = hold(*giver, giver->secondaryWeapon, unusable(1, 2));
    Weapon* third = hold(*giver, giver->thirdWeapon, unusable(1, 3));
    HandOverWorld::Token mountedToken;
    mountedToken.mounted = true;
    // Made without hold(), so the soldier has the weapon in his slot but is not its owner.
    Weapon* mounted = world.make(mountedToken);
    giver->primaryWeapon = mounted;
    giver->firePlan = {1};
    // One call has to move two weapons in turn: letting the mounted weapon go frees the primary
    // slot for the pistol, and the pistol's move frees the secondary slot for the third.
    giver->tidyWeaponSlots();
    EXPECT_TRUE(giver->firePlan.empty());
    EXPECT_EQ(giver->primaryWeapon, pistol) << "the vehicle's weapon is let go, the secondary comes into hand";
    EXPECT_EQ(giver->secondaryWeapon, third);
    EXPECT_EQ(giver->thirdWeapon, nullptr);
}

}  // namespace
