// Equipment handed from a vehicle to a soldier on a network client travels to
// the host as messages 37 to 39, which the host carries out on its copy. The
// host takes them only for the sender's own soldier and vehicle, for an item
// stowed in a vehicle of the sender's, and for a payload exactly as long as
// its fields; a soldier never gets more rounds than the vehicle gave up.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "battle/battle_test_support.h"
#include "battle/net/hand_over.h"
#include "battle/net/host_batch.h"
#include "battle/net/remote_orders.h"
#include "core/io/stream.h"
#include "journal/event_journal.h"
#include "support/test_soldier.h"
#include "vehicles/vehicle.h"
#include "weapons/weapon/table_weapon.h"
#include "weapons/weapon/weapon.h"

namespace {

constexpr uint32_t kBattleRow = 49;
constexpr uint32_t kClientSide = 1, kHostSide = 0;
constexpr uint32_t kRoundType = 5;

// A weapon of the first table row that came with a vehicle, holding its rounds.
class StowedWeapon : public TableWeapon {
public:
    StowedWeapon(int32_t rounds, Vehicle& cameWith) : TableWeapon(1, 1, &cameWith) {
        loadedType = rounds > 0 ? kRoundType : 0;
        roundsLoaded = rounds;
    }
};

struct Side {
    Soldier* soldier = nullptr;
    Vehicle* vehicle = nullptr;
    StowedWeapon* stowed = nullptr;
};

class HandOverTest : public battletest::BattleFixture {
protected:
    void SetUp() override {
        BattleFixture::SetUp();
        make(kBattleRow);
        for (uint32_t side : {kHostSide, kClientSide}) sides[side] = makeSide(side);
    }
    void TearDown() override {
        if (battle) battle->primarySoldiers.clear();
        weapons.clear();
        BattleFixture::TearDown();
        soldiers.clear();
    }
    Side makeSide(uint32_t side) {
        Side s;
        soldiers.push_back(makeTestSoldier(side, uint32_t(soldiers.size())));
        s.soldier = soldiers.back().get();
        battle->primarySoldiers.push_back(s.soldier);
        s.vehicle = new Vehicle();
        s.vehicle->tag.side = side;
        s.vehicle->idHandle.issue(s.vehicle);
        s.vehicle->carriedAmmo.add(kRoundType, 30);
        battle->primaryVehicles.push_back(s.vehicle);
        weapons.push_back(std::make_unique<StowedWeapon>(8, *s.vehicle));
        s.stowed = weapons.back().get();
        s.vehicle->carriedItems.push_back(s.stowed);
        return s;
    }
    // The battle made again as one copy of a network game, both sides' objects
    // made afresh in the same order, so with the same identifiers.
    void remakeAsNetworkCopy(bool hosting) {
        battle->primarySoldiers.clear();
        weapons.clear();
        discard();
        soldiers.clear();
        clearAllIdRegistries();
        makeNetworkCopy(hosting, kPauseNone);
        for (uint32_t side : {kHostSide, kClientSide}) sides[side] = makeSide(side);
    }
    static uint16_t wire(const Soldier* s) { return s ? idToWire(s->SoldierIdHandle::id) : 0; }
    static uint16_t wire(const Vehicle* v) { return v ? v->wireId() : 0; }
    static uint16_t wire(const Weapon* w) { return w ? idToWire(w->id()) : 0; }
    static bool stowed(const Side& s) {
        const auto& items = s.vehicle->carriedItems;
        return std::find(items.begin(), items.end(), s.stowed) != items.end();
    }
    // The words as the sender writes them, with bytes added (or, negative, cut off) at the end.
    static std::vector<uint8_t> payloadOf(const std::vector<uint16_t>& words, int32_t extraBytes = 0) {
        MemoryStream m(32);
        for (uint16_t w : words) writeU16(m, w);
        std::vector<uint8_t> bytes(m.data(), m.data() + m.size());
        bytes.resize(size_t(int32_t(bytes.size()) + extraBytes), 0);
        return bytes;
    }
    RemoteOrderResult fromClient(uint16_t code, const std::vector<uint8_t>& bytes) {
        MemoryStream payload(32);
        payload.write(bytes.data(), uint32_t(bytes.size()));
        payload.seek(0, kSeekStart);
        return applyRemoteOrderMessage(code, payload, kClientSide, true);
    }
    Side sides[2];
    Vehicle elsewhere;
    std::vector<std::unique_ptr<Soldier>> soldiers;
    std::vector<std::unique_ptr<StowedWeapon>> weapons;
};

TEST_F(HandOverTest, TheClientsHandOversGoToTheHostAndTheHostCarriesThemOut) {
    env.client = true;
    env.stored = 4;
    env.mode = 4;
    const Side& own = sides[kClientSide];
    ASSERT_EQ(takeAmmunitionFromSource(*battle, *own.soldier, *own.vehicle, kRoundType, 12), HandOverResult::Applied);
    EXPECT_EQ(own.soldier->ammunition.count(kRoundType), 12);
    EXPECT_EQ(own.vehicle->carriedAmmo.count(kRoundType), 18);
    ASSERT_EQ(takeItemFromSource(*battle, *own.soldier, *own.stowed), HandOverResult::Applied);
    EXPECT_EQ(own.soldier->ammunition.count(kRoundType), 20);
    EXPECT_EQ(own.stowed->roundsLoaded, 0);
    ASSERT_EQ(env.sent.size(), 2u);
    EXPECT_EQ(env.sent[0].code, kHandOverAmmunitionCode);
    EXPECT_FALSE(env.sent[0].urgent);
    EXPECT_EQ(env.sent[0].payload.size(), 8u);
    EXPECT_EQ(env.sent[1].code, kHandOverItemCode);
    EXPECT_EQ(env.sent[1].payload.size(), 4u);

    // The host plays the same messages on its copy (here the same objects):
    // the rounds move again, the emptied weapon has none left to give.
    env.client = false;
    EXPECT_EQ(fromClient(kHandOverAmmunitionCode, env.sent[0].payload), RemoteOrderResult::Applied);
    EXPECT_EQ(own.vehicle->carriedAmmo.count(kRoundType), 6);
    EXPECT_EQ(own.soldier->ammunition.count(kRoundType), 32);
    EXPECT_EQ(fromClient(kHandOverItemCode, env.sent[1].payload), RemoteOrderResult::Refused);
}

TEST_F(HandOverTest, AWeaponHandedOverLeavesTheStowageAndTravelsWithTheSoldiersSlots) {
    env.client = true;
    env.stored = 4;
    env.mode = 4;
    const Side& own = sides[kClientSide];
    ASSERT_EQ(takeWeaponFromSource(*battle, *own.soldier, *own.vehicle, *own.stowed), HandOverResult::Applied);
    EXPECT_TRUE(own.soldier->primaryWeapon == own.stowed || own.soldier->secondaryWeapon == own.stowed);
    EXPECT_FALSE(stowed(own));
    ASSERT_EQ(env.sent.size(), 1u);
    EXPECT_EQ(env.sent[0].code, kHandOverWeaponCode);
    EXPECT_TRUE(env.sent[0].urgent);
    EXPECT_EQ(env.sent[0].payload, payloadOf({wire(own.soldier), wire(own.soldier->primaryWeapon),
                                              wire(own.soldier->secondaryWeapon), wire(own.vehicle),
                                              wire(own.stowed)}));

    // On the host a second stowed weapon, the slots named in the other order.
    env.client = false;
    weapons.push_back(std::make_unique<StowedWeapon>(0, *own.vehicle));
    StowedWeapon* second = weapons.back().get();
    own.vehicle->carriedItems.push_back(second);
    Weapon* const first = own.soldier->primaryWeapon ? own.soldier->primaryWeapon : own.stowed;
    EXPECT_EQ(fromClient(kHandOverWeaponCode, payloadOf({wire(own.soldier), wire(second), wire(first),
                                                         wire(own.vehicle), wire(second)})),
              RemoteOrderResult::Applied);
    EXPECT_EQ(own.soldier->primaryWeapon, second);
    EXPECT_EQ(own.soldier->secondaryWeapon, first);
    EXPECT_TRUE(own.vehicle->carriedItems.empty());
}

// A client that names the host's soldier, vehicle or stowed weapon, an item
// in no vehicle, or payloads of the wrong length changes nothing of the host's.
TEST_F(HandOverTest, TheHostRefusesWhatIsNotTheSendersOrNotAsLongAsItsFields) {
    const Side& own = sides[kClientSide];
    const Side& host = sides[kHostSide];
    // A weapon that came with a vehicle outside the battle, stowed nowhere.
    weapons.push_back(std::make_unique<StowedWeapon>(5, elsewhere));
    const StowedWeapon* loose = weapons.back().get();
    struct Case {
        const char* what;
        uint16_t code;
        std::vector<uint16_t> words;
        int32_t extraBytes;
        RemoteOrderResult expected;
    };
    const Case cases[] = {
        {"ammunition to the host's soldier", 38, {wire(host.soldier), wire(own.vehicle), kRoundType, 5}, 0,
         RemoteOrderResult::WrongSide},
        {"ammunition from the host's vehicle", 38, {wire(own.soldier), wire(host.vehicle), kRoundType, 5}, 0,
         RemoteOrderResult::WrongSide},
        {"no rounds", 38, {wire(own.soldier), wire(own.vehicle), kRoundType, 0}, 0, RemoteOrderResult::BadPayload},
        {"no ammunition type", 38, {wire(own.soldier), wire(own.vehicle), 0, 5}, 0, RemoteOrderResult::BadPayload},
        {"a byte too many", 38, {wire(own.soldier), wire(own.vehicle), kRoundType, 5}, 1,
         RemoteOrderResult::BadPayload},
        {"a byte short", 38, {wire(own.soldier), wire(own.vehicle), kRoundType, 5}, -1,
         RemoteOrderResult::BadPayload},
        {"a type the vehicle does not carry", 38, {wire(own.soldier), wire(own.vehicle), kRoundType + 1, 5}, 0,
         RemoteOrderResult::Refused},
        {"unloading the host's stowed weapon", 39, {wire(own.soldier), wire(host.stowed)}, 0,
         RemoteOrderResult::WrongSide},
        {"unloading a weapon in no vehicle", 39, {wire(own.soldier), wire(loose)}, 0, RemoteOrderResult::Refused},
        {"unloading for the host's soldier", 39, {wire(host.soldier), wire(own.stowed)}, 0,
         RemoteOrderResult::WrongSide},
        {"an item that is no weapon", 39, {wire(own.soldier), 0x7FF0}, 0, RemoteOrderResult::UnknownObject},
        {"the host's stowed weapon from his vehicle", 37,
         {wire(own.soldier), 0, 0, wire(host.vehicle), wire(host.stowed)}, 0, RemoteOrderResult::WrongSide},
        {"the host's stowed weapon from the sender's vehicle", 37,
         {wire(own.soldier), 0, 0, wire(own.vehicle), wire(host.stowed)}, 0, RemoteOrderResult::Refused},
        {"a weapon for the host's soldier", 37, {wire(host.soldier), 0, 0, wire(own.vehicle), wire(own.stowed)}, 0,
         RemoteOrderResult::WrongSide},
        {"a weapon message cut short", 37, {wire(own.soldier), 0, 0, wire(own.vehicle)}, 0,
         RemoteOrderResult::BadPayload},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fromClient(c.code, payloadOf(c.words, c.extraBytes)), c.expected) << c.what;
        EXPECT_EQ(host.soldier->ammunition.count(kRoundType), 0) << c.what;
        EXPECT_EQ(host.vehicle->carriedAmmo.count(kRoundType), 30) << c.what;
        EXPECT_TRUE(stowed(host)) << c.what;
        EXPECT_EQ(host.stowed->roundsLoaded, 8) << c.what;
        EXPECT_EQ(host.soldier->primaryWeapon, nullptr) << c.what;
        EXPECT_EQ(own.soldier->ammunition.count(kRoundType), 0) << c.what;
        EXPECT_EQ(own.vehicle->carriedAmmo.count(kRoundType), 30) << c.what;
        EXPECT_TRUE(stowed(own)) << c.what;
        EXPECT_EQ(loose->roundsLoaded, 5) << c.what;
    }
    // More rounds than the vehicle holds give only what it holds.
    EXPECT_EQ(fromClient(38, payloadOf({wire(own.soldier), wire(own.vehicle), kRoundType, 500})),
              RemoteOrderResult::Applied);
    EXPECT_EQ(own.soldier->ammunition.count(kRoundType), 30);
    EXPECT_EQ(own.vehicle->carriedAmmo.count(kRoundType), 0);
}

// Each copy carries out a hand-over on its own vehicle: the client's at once
// from what its copy holds, the host's from the client's messages. The host's
// vehicle held fewer rounds than the client's copy showed (others were handed
// out there first), so it gives fewer; it posts its cargo, and the client's
// vehicle holds what the host's holds once the batch is played.
TEST_F(HandOverTest, AfterAHandOverTheClientsVehicleHoldsTheHostsCargo) {
    env.stored = 4;
    env.mode = 4;
    remakeAsNetworkCopy(true);
    const Side& onHost = sides[kClientSide];
    const uint16_t vehicleWire = wire(onHost.vehicle), soldierWire = wire(onHost.soldier),
                   stowedWire = wire(onHost.stowed);
    onHost.vehicle->carriedAmmo.clear();
    onHost.vehicle->carriedAmmo.add(kRoundType, 10);
    env.setGameTime(20000);
    ASSERT_TRUE(EventJournal::mayPost());
    EventJournal::clearCurrent();
    EXPECT_EQ(fromClient(kHandOverAmmunitionCode, payloadOf({soldierWire, vehicleWire, kRoundType, 12})),
              RemoteOrderResult::Applied);
    EXPECT_EQ(fromClient(kHandOverWeaponCode, payloadOf({soldierWire, 0, 0, vehicleWire, stowedWire})),
              RemoteOrderResult::Applied);
    const int32_t hostRounds = onHost.vehicle->carriedAmmo.count(kRoundType);
    EXPECT_EQ(hostRounds, 0);
    EXPECT_TRUE(onHost.vehicle->carriedItems.empty());
    MemoryStream batch = battletest::hostBatchAt(20000);

    remakeAsNetworkCopy(false);
    const Side& own = sides[kClientSide];
    ASSERT_EQ(wire(own.vehicle), vehicleWire);
    ASSERT_EQ(wire(own.soldier), soldierWire);
    ASSERT_EQ(wire(own.stowed), stowedWire);
    env.setGameTime(20000);
    ASSERT_EQ(takeAmmunitionFromSource(*battle, *own.soldier, *own.vehicle, kRoundType, 12), HandOverResult::Applied);
    ASSERT_EQ(takeWeaponFromSource(*battle, *own.soldier, *own.vehicle, *own.stowed), HandOverResult::Applied);
    EXPECT_EQ(own.vehicle->carriedAmmo.count(kRoundType), 18) << "the client's copy gave what it showed";
    battle->receiveJournalBatch(batch, false);
    battle->playJournalUntil(20000, false);
    EXPECT_EQ(own.vehicle->carriedAmmo.count(kRoundType), hostRounds);
    EXPECT_TRUE(own.vehicle->carriedItems.empty());
    EXPECT_FALSE(stowed(own));
}

}  // namespace
