/*
 * Tests the two byte forms of a vehicle: the saved record, which a constructor turns into a new
 * vehicle, and the replication state, which is read into a vehicle that exists already. The round
 * trips write, read and write again, so a field the reader drops or misplaces shows as a byte
 * difference without being named. The state begins with a two-byte identifier that readState
 * expects to be consumed already, while readStateById reads it to find the vehicle. Each test
 * creates its VehicleScene before its vehicles, so the scene also outlives them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../vehicle_test_support.h"
#include "core/io/stream.h"

namespace {

using namespace vehicle_test;

std::vector<uint8_t> vehicleBytes(MemoryStream& s) { return std::vector<uint8_t>(s.data(), s.data() + s.size()); }

std::vector<uint8_t> savedBytes(const Vehicle& v, uint32_t layoutVersion = Vehicle::kNewestSavedRecord) {
    MemoryStream s(1024);
    v.save(s, layoutVersion);
    return vehicleBytes(s);
}

// The result includes the two leading identifier bytes, so callers that feed readState directly
// skip them.
std::vector<uint8_t> stateBytes(const Vehicle& v) {
    MemoryStream s(512);
    v.writeState(s);
    return vehicleBytes(s);
}

// A tank with something in every list of the record.
std::unique_ptr<Vehicle> busyTank() {
    // Fields get values of their own because one left at its default would survive a round trip
    // even if the reader ignored it.
    auto v = makeVehicle(kMediumTankRow);
    v->condition = 1;
    v->bailOutTimer.periodMs = 9000;
    // Set relative to the clock because the record keeps the time left, here 2500 ms, and not the
    // due time itself.
    v->bailOutTimer.dueMs = clockMs + 2500;
    v->driveState = 0;
    v->driveWord = 77;
    v->crewTransferMode = 2;
    v->commandVehicle = 1;
    v->name = "Cobra King";
    v->routeCells = {5, 6, 7};
    v->route = {Vec3(1, 2, 3), Vec3(4, 5, 6)};
    v->removedParts = {"mudguard 2", "skirt"};
    v->locations[1].traverseLeft = 0.5f;
    v->locations[2].elevationLeft = -0.1f;
    v->components[0].damage = 0.25f;
    v->components[0].objectId = 12;
    v->components[0].disabled = 3;
    v->components[0].extra = 99;
    CrewStation& st = v->stations[0];
    st.occupantId = 33;
    st.mode = 1;
    st.lastPose = 40;
    st.facing = 0.5f;
    st.hasTask = 1;
    st.task.kind = 1;
    st.task.valueE = 1234;
    st.transition.periodMs = 500;
    st.transition.dueMs = clockMs + 200;
    v->hatches[1].state = HatchMotion::Opening;
    v->hatches[1].startTime = 9000;
    v->hatches[1].angle = 0.3f;
    v->chargeStores[3] = 5;
    v->reserveAmmo.add(44, 10);
    v->lastFireTime = 4321;
    v->modelVariant = 2;
    ModelDecal decal;
    decal.nodeName = "turret";
    decal.textureName = "hole";
    v->decals.push_back(decal);
    v->WorldObject::position = Vec3(100, 200, 3);
    return v;
}

TEST(VehicleSavedRecord, RoundTripsBitExact) {
    VehicleScene scene;
    // The unary plus turns each captureless lambda into a plain function pointer; without it the
    // list would hold four different types and the loop would not compile.
    for (auto make : {+[] { return busyTank(); }, +[] { return makeVehicle(kHalftrackRow); },
                      +[] { return makeVehicle(kTruckRow, 0); }, +[] { return makeVehicle(kMediumTankRow, 2); }}) {
        auto original = make();
        original->lastHit.count = 2;
        original->lastHit.time = 7777;
        original->lastHit.flag = 1;
        // The newest layout, and an older one without the last hit.
        for (uint32_t version : {Vehicle::kNewestSavedRecord, 155u}) {
            SCOPED_TRACE(version);
            const std::vector<uint8_t> first = savedBytes(*original, version);
            MemoryStream in(1024);
            in.write(first.data(), uint32_t(first.size()));
            in.rewind();
            bool ok = false;
            Vehicle copy(in, version, ok);
            ASSERT_TRUE(ok);
            // The reader must consume exactly what was written, or whatever follows the vehicle in
            // a stream would be read from the wrong place.
            EXPECT_EQ(in.remaining(), 0u);
            EXPECT_EQ(copy.id(), original->id());
            EXPECT_EQ(copy.typeRow(), original->typeRow());
            EXPECT_EQ(savedBytes(copy, version), first);
            // Version 155 leaves the last hit out, so a copy read from it cannot have these
            // values; there only the byte comparison applies.
            if (version == Vehicle::kNewestSavedRecord) {
                EXPECT_EQ(copy.lastHit.count, 2);
                EXPECT_EQ(copy.lastHit.time, 7777u);
            }
        }
    }
}

TEST(VehicleSavedRecord, KeepsTheBailOutTimeAndTheChargeStoreIdentifiers) {
    VehicleScene scene;
    auto v = busyTank();
    v->condition = 3;
    const std::vector<uint8_t> bytes = savedBytes(*v);
    // Saved at time T, the timer is due at T + 2500. Read at T + 1000, it must be due at T + 3500,
    // so the wait does not shrink while the record lies unread.
    clockMs += 1000;  // read later: the time left is kept, not the due time
    MemoryStream in(1024);
    in.write(bytes.data(), uint32_t(bytes.size()));
    in.rewind();
    bool ok = false;
    Vehicle copy(in, 155, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(copy.bailOutTimer.dueMs, clockMs + 2500);
    EXPECT_EQ(copy.bailOutTimer.periodMs, 9000u);
    EXPECT_EQ(copy.chargeStores.at(3), 5);  // written as grenade identifier 26
    EXPECT_EQ(chargeStoreIdOfRow(3), 26);
    EXPECT_EQ(chargeStoreRowOfId(26), 3);
    // An identifier that no row has falls back to row 1 instead of failing, so a result of 1 does
    // not prove that the identifier was known.
    EXPECT_EQ(chargeStoreRowOfId(4242), 1);
    EXPECT_EQ(*copy.name, "Cobra King");
    EXPECT_EQ(copy.stations[0].occupantId, 33);
    EXPECT_EQ(copy.stations[0].task.valueE, 1234u);
}

TEST(VehicleSavedRecord, EndsWithTheDecalFlagsAndTheReserve) {
    VehicleScene scene;
    auto v = makeVehicle(kJeepRow);
    v->modelVariant = 7;
    const std::vector<uint8_t> bytes = savedBytes(*v);
    // Guards the subtractions below: the size is unsigned, so a shorter record would wrap round to
    // a huge index.
    ASSERT_GT(bytes.size(), 96u);
    // The last 96 bytes are this one and 95 zeros. A field added behind the variant, or a change
    // in the reserve's length, moves it and fails here.
    EXPECT_EQ(bytes[bytes.size() - 96], 7);  // the model variant
    // Then the last hit (none: its count of 0) and the reserve.
    for (size_t i = bytes.size() - 95; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], 0) << i;
}

TEST(VehicleSavedRecord, ARecordCutShortFailsAtEveryLength) {
    VehicleScene scene;
    const std::vector<uint8_t> bytes = savedBytes(*busyTank());
    // The cuts fall at 0, 3, 6 and so on, below the full length, so a complete record is never
    // tried.
    for (size_t n = 0; n < bytes.size(); n += 3) {
        MemoryStream in(1024);
        in.write(bytes.data(), uint32_t(n));
        in.rewind();
        // Starts true, so the constructor has to report the failure itself; starting from false
        // the check would prove nothing.
        bool ok = true;
        Vehicle copy(in, Vehicle::kNewestSavedRecord, ok);
        EXPECT_FALSE(ok) << n;
    }
}

TEST(VehicleSavedRecord, SurplusEntriesOfAnotherLayoutAreReadAndDropped) {
    VehicleScene scene;
    // A tank's lists written under the jeep's identifier: the jeep has fewer of everything.
    VehicleType posing = vehicleTypeRow(kMediumTankRow);
    // The record names its type by identifier, so a tank type carrying the jeep's identifier gives
    // bytes that claim to be a jeep while the lists keep the tank's lengths.
    posing.identifier = vehicleTypeId(kJeepRow);
    auto v = makeVehicle(kMediumTankRow);
    v->type = &posing;
    v->hatches[2].angle = 1.0f;
    const std::vector<uint8_t> bytes = savedBytes(*v);
    v->type = &vehicleTypeRow(kMediumTankRow);
    MemoryStream in(1024);
    in.write(bytes.data(), uint32_t(bytes.size()));
    in.rewind();
    bool ok = false;
    Vehicle copy(in, Vehicle::kNewestSavedRecord, ok);
    EXPECT_TRUE(ok);
    // Surplus entries have to be consumed although they are dropped; leaving them unread would
    // shift all the fields behind them.
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_EQ(copy.typeRow(), kJeepRow);
    EXPECT_EQ(copy.locations.size(), locationCount(vehicleTypeRow(kJeepRow)));
}

TEST(VehicleSavedRecord, RefusesACrewTransferModeOutsideItsTable) {
    VehicleScene scene;
    auto v = makeVehicle(kJeepRow);
    // Saving lets the 9 through to the bytes, so it is the reader that has to refuse the record.
    v->crewTransferMode = 9;
    const std::vector<uint8_t> bytes = savedBytes(*v);
    MemoryStream in(1024);
    in.write(bytes.data(), uint32_t(bytes.size()));
    in.rewind();
    bool ok = true;
    Vehicle copy(in, 155, ok);
    EXPECT_FALSE(ok);
}

TEST(VehicleReplicationRecord, RoundTripsBitExactInBothForms) {
    VehicleScene scene;
    // The world's mode selects the form of the state, so writing and reading within one pass both
    // happen under the same mode.
    for (uint32_t mode : {0u, 4u}) {
        SCOPED_TRACE(mode);
        scene.world.mode = mode;
        // Emptied on each pass, so the vehicles of the second mode do not depend on identifiers
        // handed out in the first.
        clearAllIdRegistries();
        auto source = busyTank();
        source->lastHit.count = 2;
        source->lastHit.flag = 1;
        const std::vector<uint8_t> first = stateBytes(*source);
        auto target = makeVehicle(kMediumTankRow);  // id 2
        MemoryStream in(512);
        in.write(first.data() + 2, uint32_t(first.size() - 2));  // past the identifier
        in.rewind();
        ASSERT_TRUE(target->readState(in, 155));
        EXPECT_EQ(in.remaining(), 0u);
        std::vector<uint8_t> second = stateBytes(*target);
        // Source and target have different identifiers, so the first two bytes are made equal
        // before the rest is compared.
        second[0] = first[0];
        second[1] = first[1];
        EXPECT_EQ(second, first);
    }
}

TEST(VehicleReplicationRecord, ReadByIdentifier) {
    VehicleScene scene;
    auto v = makeVehicle(kJeepRow);
    v->steering = 0.5f;
    const std::vector<uint8_t> bytes = stateBytes(*v);
    // Reset after the bytes are taken, so the 0.5 checked below can come only from the read.
    v->steering = 0.0f;
    {
        MemoryStream in(512);
        in.write(bytes.data(), uint32_t(bytes.size()));
        in.rewind();
        EXPECT_EQ(Vehicle::readStateById(in, 155), Vehicle::StateReadResult::Ok);
        EXPECT_FLOAT_EQ(v->steering, 0.5f);
    }
    const uint8_t none[] = {0, 0, 1, 2, 3};
    // Neither number belongs to the one jeep made here. The read stops behind the identifier, so a
    // caller that gets NoVehicle still has the state's bytes ahead of it in the stream.
    for (uint16_t id : {uint16_t(0), uint16_t(77)}) {
        MemoryStream in(16);
        writeU16(in, id);
        in.write(none + 2, 3);
        in.rewind();
        EXPECT_EQ(Vehicle::readStateById(in, 155), Vehicle::StateReadResult::NoVehicle);
        EXPECT_EQ(in.remaining(), 3u);  // exactly the identifier was read
    }
}

TEST(VehicleReplicationRecord, TheFireFollowsTheWriter) {
    VehicleScene scene;
    auto burning = makeVehicle(kTruckRow, 0);
    auto quiet = makeVehicle(kTruckRow);
    // Both states are taken before either is read, because the first read puts out the burning
    // truck and a state written after that would carry no fire.
    const std::vector<uint8_t> fire = stateBytes(*burning);
    const std::vector<uint8_t> none = stateBytes(*quiet);
    MemoryStream a(512);
    a.write(none.data() + 2, uint32_t(none.size() - 2));
    a.rewind();
    ASSERT_TRUE(burning->readState(a, 155));
    EXPECT_TRUE(burning->fireSpots.empty());  // burned out between writing and reading
    MemoryStream b(512);
    b.write(fire.data() + 2, uint32_t(fire.size() - 2));
    b.rewind();
    ASSERT_TRUE(quiet->readState(b, 155));
    EXPECT_TRUE(quiet->isBurning());
}

}  // namespace
