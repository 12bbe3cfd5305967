// The sights a soldier looks through, kit by kit: his weapons' sights, his
// kit's device, his binoculars on foot while his state lets him raise them,
// and riding, his seat's devices (no more while the vehicle shuts him in).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "soldiers/object/soldier_world.h"
#include "soldiers/object/vision_devices.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"

namespace {

// Weapons and a vehicle as tokens: the world answers their sights and seats.
class SightsWorld : public SoldierWorld {
public:
    Vehicle* vehicleOfCarrier(WorldObject* carrier) const override {
        return carrier == &hull ? vehicle : nullptr;
    }
    // A weapon missing from the map answers 0, the same as one listed with 0: it has no sight.
    uint32_t weaponVisionDevice(const Weapon* w) const override {
        auto it = sights.find(w);
        return it == sights.end() ? 0 : it->second;
    }
    // Adds the seat's devices and returns whether the soldier can also look out past them. False
    // shuts him in with the seat's devices alone.
    bool vehicleVisionDevices(const Vehicle* v, const Soldier&, VisionDevices& out) const override {
        if (v != vehicle) return true;
        for (uint32_t d : seat) out.insert(d);
        return looksOut;
    }
    WorldObject hull;
    Vehicle* vehicle = reinterpret_cast<Vehicle*>(&hull);  // only compared
    std::map<const Weapon*, uint32_t> sights;
    std::vector<uint32_t> seat;
    bool looksOut = false;
};

// Nonzero, distinct addresses with no weapon behind them. They serve as keys into the sights map
// and must not be dereferenced.
Weapon* weaponToken(uintptr_t n) { return reinterpret_cast<Weapon*>(n * 64); }

constexpr uint32_t kPlainSight = 70, kScope = 72, kNightSight = 80, kPeriscope = 11, kVisionBlock = 27;

class SoldierSightsTest : public ::testing::Test {
protected:
    void SetUp() override {
        installSoldierWorld(&world);
        SoldierUnitData data;
        soldier = Soldier::create(5, 3, 0, data, nullptr);
        // Takes the first state that allows binoculars and the first that does not from the state
        // table itself, so the test does not depend on state numbers. An index stays -1 if no such
        // state is found below 100, and the test asserts on that first.
        for (int32_t st = 0; st < 100 && (glassesState < 0 || plainState < 0); ++st) {
            const bool glasses = soldierStateRow(st).has(kStateBinoculars);
            if (glasses && glassesState < 0) glassesState = st;
            if (!glasses && plainState < 0) plainState = st;
        }
    }
    void TearDown() override {
        // The tokens and the hull are taken off the soldier before he is destroyed, so his
        // destructor does not meet an address with no weapon behind it.
        soldier->primaryWeapon = soldier->secondaryWeapon = soldier->thirdWeapon = nullptr;
        soldier->carrier = nullptr;
        soldier.reset();
        installSoldierWorld(nullptr);
    }
    SightsWorld world;
    std::unique_ptr<Soldier> soldier;
    int32_t glassesState = -1, plainState = -1;
};

TEST_F(SoldierSightsTest, EachKitLooksThroughItsOwnSightsInAscendingOrder) {
    ASSERT_GE(glassesState, 0);
    ASSERT_GE(plainState, 0);
    world.sights = {{weaponToken(1), kPlainSight}, {weaponToken(2), kScope}, {weaponToken(3), kPlainSight},
                    {weaponToken(4), 0}};
    struct Kit {
        const char* what;
        std::vector<Weapon*> weapons;  // primary, secondary, third
        uint32_t kitDevice;
        bool binoculars;
        bool glassesUp;  // his state lets him raise them
        bool riding;
        std::vector<uint32_t> seat;
        bool looksOut;
        std::vector<uint32_t> expected;
    };
    // On foot, device 70 stands in when nothing else is found, so a scope or the kit's night sight
    // alone leaves it out. Riding, binoculars drop out even at an open hatch, and a soldier who is
    // shut in loses his weapon sights and kit device too. There an empty seat leaves the set
    // empty, with no fallback to 70.
    const Kit kits[] = {
        {"nothing at all: his own eyes", {}, 0, false, false, false, {}, false, {70}},
        {"a rifle: the naked eye its sight is", {weaponToken(1)}, 0, false, false, false, {}, false, {70}},
        {"a scoped rifle sees through its scope", {weaponToken(2)}, 0, false, false, false, {}, false, {kScope}},
        {"a scoped rifle and a pistol", {weaponToken(2), weaponToken(3)}, 0, false, false, false, {}, false,
         {70, kScope}},
        {"a weapon with no sight row", {weaponToken(4)}, 0, false, false, false, {}, false, {70}},
        {"rifle and the kit's night sight", {weaponToken(1)}, kNightSight, false, false, false, {}, false,
         {70, kNightSight}},
        {"the kit's night sight alone", {}, kNightSight, false, false, false, {}, false, {kNightSight}},
        {"a kit device number past the table", {weaponToken(1)}, 200, false, false, false, {}, false, {70}},
        {"binoculars raised", {weaponToken(1)}, 0, true, true, false, {}, false, {70, 71}},
        {"binoculars kept down by his state", {weaponToken(1)}, 0, true, false, false, {}, false, {70}},
        {"shut in behind a periscope", {weaponToken(1)}, kNightSight, true, true, true, {kPeriscope}, false,
         {kPeriscope}},
        {"shut in, the seat gives nothing: blind", {weaponToken(1)}, 0, false, false, true, {}, false, {}},
        {"at an open hatch with a vision block", {weaponToken(2)}, 0, true, true, true, {kVisionBlock}, true,
         {kVisionBlock, kScope}},
        {"aboard without a seat: the naked eye", {}, 0, false, false, true, {70}, true, {70}},
    };
    for (const Kit& k : kits) {
        SCOPED_TRACE(k.what);
        Weapon** slots[3] = {&soldier->primaryWeapon, &soldier->secondaryWeapon, &soldier->thirdWeapon};
        // The same soldier goes through all the kits, so unused slots are set to null; otherwise a
        // weapon from the previous row would add its sight.
        for (size_t i = 0; i < 3; ++i) *slots[i] = i < k.weapons.size() ? k.weapons[i] : nullptr;
        soldier->gear.visionDevice = k.kitDevice;
        // The first equipment flag is the one that says he carries binoculars. They count only
        // together with a state that allows them.
        soldier->gear.equipmentFlags[0] = k.binoculars ? 1 : 0;
        soldier->state = k.glassesUp ? glassesState : plainState;
        soldier->carrier = k.riding ? &world.hull : nullptr;
        world.seat = k.seat;
        world.looksOut = k.looksOut;
        VisionDevices found;
        found.insert(5);  // the set starts empty whatever it held
        soldier->collectVisionDevices(found);
        EXPECT_EQ(std::vector<uint32_t>(found.begin(), found.end()), k.expected);
    }
}

TEST(VisionDevicesTest, KeepsTableRowsOnceInAscendingOrderUpToSixteen) {
    VisionDevices d;
    for (uint32_t device : {72u, 0u, 1u, 70u, 85u, 72u, 2u, 84u}) d.insert(device);
    // 0, 1 and 85 are dropped as outside the table, while 2 and 84 are kept, and the second 72
    // adds nothing.
    EXPECT_EQ(std::vector<uint32_t>(d.begin(), d.end()), (std::vector<uint32_t>{2, 70, 72, 84}));
    EXPECT_TRUE(d.contains(70));
    EXPECT_FALSE(d.contains(71));
    for (uint32_t device = 3; device < 40; ++device) d.insert(device);
    // The set already holds 2, 70, 72 and 84, so 3 to 14 fill the twelve free places and 15 to 39
    // are turned away. A full set does not push out its larger entries to make room for smaller
    // ones, which is why 72 and 84 still end it.
    EXPECT_EQ(d.count, 16u);
    EXPECT_EQ(d.ids[15], 84u) << "a full set takes no more";
    EXPECT_EQ(d.ids[14], 72u);
}

}  // namespace
