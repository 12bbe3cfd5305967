// The cargo record (type 47): the vehicle's replicated state through the
// journal's queue, bit for bit in both layouts, past its first reserve; what
// a damaged record may not do; and when changes to the cargo post it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/io/stream.h"
#include "journal/journal_test_support.h"
#include "journal/records/vehicle/vehicle_journal_poster.h"
#include "journal/records/vehicle/vehicle_records.h"
#include "units/id_registry.h"
#include "vehicles/damage/vehicle_stowage.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/vehicle.h"
#include "weapons/weapon/table_weapon.h"

namespace {

struct CargoWorld : VehicleWorld {
    uint32_t mode = 1;
    uint32_t playMode() const override { return mode; }
};

class PostingBattle : public JournalBattle {
public:
    bool records = true;
    bool mayPost() const override { return records; }
    void retireIed(Ied*) override {}
};

class CargoRecord : public journaltest::EnvironmentFixture {
protected:
    CargoWorld world;
    PostingBattle battle;
    std::unique_ptr<Vehicle> v;
    void SetUp() override {
        EnvironmentFixture::SetUp();
        env.setLoadedDataVersion(kNewestDataVersion);
        clearAllIdRegistries();
        installVehicleWorld(&world);
        journalBattle = &battle;
        installJournalVehiclePoster();
        VehicleRosterEntry entry;
        entry.identity.side = 1;
        entry.ammunitionColumn = 4;
        v = std::make_unique<Vehicle>(1, 0, 0, 3, 0, entry, nullptr, false);
        v->carriedAmmo.clear();
        v->carriedAmmo.add(10, 40);
    }
    void TearDown() override {
        v.reset();
        removeJournalVehiclePoster();
        journalBattle = nullptr;
        installVehicleWorld(nullptr);
        clearAllIdRegistries();
        EnvironmentFixture::TearDown();
    }
    void setMode(uint32_t mode) {
        world.mode = mode;
        env.mode = mode;
    }
    std::unique_ptr<VehicleStateRecord> captured() const {
        auto r = std::make_unique<VehicleStateRecord>();
        r->time = 5000;
        r->capture(*v);
        return r;
    }
    static std::vector<uint8_t> bytesOf(const MemoryStream& s) {
        return std::vector<uint8_t>(s.data(), s.data() + const_cast<MemoryStream&>(s).size());
    }
    // The record written as the journal writes it and read back.
    static std::unique_ptr<VehicleStateRecord> throughStream(const VehicleStateRecord& r) {
        MemoryStream s(256);
        r.write(s);
        s.rewind();
        uint8_t type = 0;
        if (!readU8(s, type) || type != VehicleStateRecord::kType) return nullptr;
        auto back = std::make_unique<VehicleStateRecord>();
        if (!back->read(s)) return nullptr;
        return back;
    }
};

struct FormCase {
    const char* name;
    uint32_t playMode;
    Vehicle::StateForm form;
    size_t carriedIds;  // enough of them take the state past its first 1024 bytes
};

class CargoRecordForms : public CargoRecord, public ::testing::WithParamInterface<FormCase> {};

TEST_P(CargoRecordForms, RoundTripsBitForBitAndRestoresTheCargo) {
    const FormCase& c = GetParam();
    setMode(c.playMode);
    v->carriedItemIds.assign(c.carriedIds, 0);
    for (size_t i = 0; i < c.carriedIds; ++i) v->carriedItemIds[i] = uint16_t(100 + i);
    const auto record = captured();
    EXPECT_EQ(record->form, uint8_t(c.form));
    EXPECT_EQ(record->subjectId, v->wireId());
    const std::vector<uint8_t> original = bytesOf(record->state);
    if (c.carriedIds > 0) EXPECT_GT(original.size(), size_t(VehicleStateRecord::kInitialReserve)) << "grown";
    const auto back = throughStream(*record);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->time, record->time);
    EXPECT_EQ(back->form, record->form);
    EXPECT_EQ(bytesOf(back->state), original);
    // The cargo changes; applying the record (twice) puts it back as it was.
    v->carriedAmmo.clear();
    v->carriedItemIds.clear();
    back->apply(back->time, back->time);
    back->apply(back->time, back->time);
    EXPECT_EQ(v->carriedAmmo.count(10), 40);
    EXPECT_EQ(bytesOf(captured()->state), original) << "the state read back writes the same bytes";
}

INSTANTIATE_TEST_SUITE_P(
    Forms, CargoRecordForms,
    ::testing::Values(FormCase{"local", 1, Vehicle::StateForm::Local, 0},
                      FormCase{"network", 4, Vehicle::StateForm::Network, 0},
                      FormCase{"local_past_the_reserve", 1, Vehicle::StateForm::Local, 700},
                      FormCase{"network_past_the_reserve", 4, Vehicle::StateForm::Network, 700}),
    [](const ::testing::TestParamInfo<FormCase>& i) { return std::string(i.param.name); });

TEST_F(CargoRecord, ALocalStateReplayedInANetworkGameIsStillReadInItsOwnLayout) {
    setMode(1);
    const auto record = captured();
    setMode(4);
    v->carriedAmmo.clear();
    record->apply(record->time, record->time);
    EXPECT_EQ(v->carriedAmmo.count(10), 40);
}

// A weapon stowed, the state applied (a replayed or a peer's record), then the
// weapon taken out: the next state written must not name it again.
TEST_F(CargoRecord, AWeaponTakenOutAfterAStateWasAppliedIsNotWrittenAgain) {
    const std::vector<uint8_t> withoutWeapon = bytesOf(captured()->state);
    TableWeapon rifle(80, 5);
    v->carriedItems.push_back(&rifle);
    const auto record = captured();
    v->carriedItems.clear();
    record->apply(record->time, record->time);
    ASSERT_EQ(v->carriedItems.size(), 1u);
    EXPECT_EQ(v->carriedItems[0], &rifle);
    EXPECT_TRUE(removeCarriedItem(*v, &rifle));
    EXPECT_EQ(bytesOf(captured()->state), withoutWeapon);
    // A state whose weapon is not (yet) in the battle keeps its id to resolve later.
    const auto pending = captured();
    v->carriedItemIds = {uint16_t(4000)};
    const auto unresolved = captured();
    v->carriedItemIds.clear();
    unresolved->apply(unresolved->time, unresolved->time);
    EXPECT_EQ(bytesOf(captured()->state), bytesOf(unresolved->state));
    EXPECT_NE(bytesOf(pending->state), bytesOf(unresolved->state));
}

struct DamageCase {
    const char* name;
    size_t cutAt;       // bytes kept of the written record (0: all)
    int32_t patchAt;    // offset of a byte to overwrite (-1 none)
    uint8_t patch;
    size_t padding = 0; // zero bytes after the record: room for a long length
};

class CargoRecordDamage : public CargoRecord, public ::testing::WithParamInterface<DamageCase> {};

// Written: type, u24 time, u8 identifier, u8 form, u32 length, the state.
TEST_P(CargoRecordDamage, IsRefusedBeforeAnythingIsTaken) {
    const DamageCase& c = GetParam();
    MemoryStream s(256);
    captured()->write(s);
    std::vector<uint8_t> bytes = bytesOf(s);
    ASSERT_LT(v->wireId(), 128u) << "the layout above";
    if (c.patchAt >= 0) bytes[size_t(c.patchAt)] = c.patch;
    if (c.cutAt > 0) bytes.resize(c.cutAt);
    bytes.resize(bytes.size() + c.padding, 0);
    MemoryStream in(uint32_t(bytes.size()) + 1);
    in.write(bytes.data(), uint32_t(bytes.size()));
    in.rewind();
    uint8_t type = 0;
    ASSERT_TRUE(readU8(in, type));
    VehicleStateRecord back;
    EXPECT_FALSE(back.read(in));
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, CargoRecordDamage,
    ::testing::Values(DamageCase{"cut_in_the_state", 20, -1, 0},
                      DamageCase{"cut_before_the_length", 7, -1, 0},
                      DamageCase{"unknown_form", 0, 5, 2},
                      DamageCase{"length_beyond_the_bytes_left", 0, 8, 0x7F},
                      // 128 KiB and more: the bytes are there, but no state is that long.
                      DamageCase{"length_beyond_the_largest_state", 0, 8, 0x02, 140000}),
    [](const ::testing::TestParamInfo<DamageCase>& i) { return std::string(i.param.name); });

TEST_F(CargoRecord, AStateNamingAnotherVehicleIsNotAppliedAndKeepsItsBytes) {
    auto record = captured();
    const std::vector<uint8_t> original = bytesOf(record->state);
    record->subjectId = uint16_t(v->wireId() + 1);
    v->carriedAmmo.clear();
    record->apply(record->time, record->time);
    EXPECT_EQ(v->carriedAmmo.count(10), 0);
    EXPECT_EQ(bytesOf(record->state), original) << "written again whole";
    // Nor does a state whose vehicle has left the battle lose its bytes.
    record->subjectId = v->wireId();
    v.reset();
    record->apply(record->time, record->time);
    EXPECT_EQ(bytesOf(record->state), original);
}

struct PostCase {
    const char* name;
    uint32_t playMode;
    bool journalRecords;
    size_t posted;
};

class CargoPosting : public CargoRecord, public ::testing::WithParamInterface<PostCase> {};

// Stowing, taking and removing post the cargo record in a network game while
// the journal takes records; otherwise the change stays local.
TEST_P(CargoPosting, ChangesPostInNetworkPlayOnly) {
    const PostCase& c = GetParam();
    setMode(c.playMode);
    battle.records = c.journalRecords;
    EventJournal::reset();
    stowAmmunition(*v, 10, 5);
    EXPECT_EQ(takeStowedAmmunition(*v, 10, 3), 3);
    v->carriedItems.push_back(nullptr);
    EXPECT_TRUE(removeCarriedItem(*v, nullptr));
    EXPECT_FALSE(removeCarriedItem(*v, nullptr)) << "nothing removed, nothing posted";
    ASSERT_EQ(currentEventQueue.size(), c.posted);
    for (const RecordPtr& r : currentEventQueue) EXPECT_EQ(r->type(), VehicleStateRecord::kType);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, CargoPosting,
    ::testing::Values(PostCase{"network_game_recording", 4, true, 3}, PostCase{"network_game_not_recording", 4, false, 0},
                      PostCase{"single_player", 1, true, 0}),
    [](const ::testing::TestParamInfo<PostCase>& i) { return std::string(i.param.name); });

}  // namespace
