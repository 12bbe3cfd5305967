/*
 * Checks the byte form of a ThreatContact, from a single record up to a whole vehicle's save. The
 * tests build a contact, write it to a MemoryStream, read the bytes back under a chosen record
 * version and then resolve the target, because the bytes hold a kind and an identifier while the
 * pointer has to come from the object registry. The fixture installs its own registry of three
 * objects for that step, so resolving must happen while it is in place. Fixed byte offsets in the
 * checks pin the layout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "../vehicle_test_support.h"
#include "core/io/stream.h"
#include "vehicles/records/threat_contact.h"

namespace {

using namespace vehicle_test;

// Copies the whole buffer whatever the read position is, so a stream already read to its end still
// yields all its bytes.
std::vector<uint8_t> bytesOf(MemoryStream& s) { return std::vector<uint8_t>(s.data(), s.data() + s.size()); }

std::vector<uint8_t> written(const ThreatContact& c) {
    MemoryStream s(64);
    c.write(s);
    return bytesOf(s);
}

// Puts the bytes into a fresh stream and reads them as the given version. Writing leaves the
// position at the end, so without the rewind there would be nothing to read. The optional left
// receives the count of unread bytes, which exposes a read that stopped early.
ThreatContact::ReadResult readBack(const std::vector<uint8_t>& bytes, uint32_t version, ThreatContact& out,
                                   uint32_t* left = nullptr) {
    MemoryStream in(64);
    // An empty vector may have a null data pointer, so it is not passed on; the read then meets an
    // empty stream.
    if (!bytes.empty()) in.write(bytes.data(), uint32_t(bytes.size()));
    in.rewind();
    const ThreatContact::ReadResult r = out.read(in, version);
    if (left) *left = in.remaining();
    return r;
}

// Objects of the three source kinds, known by identifier.
class ContactObjects : public TargetObjects {
public:
    // Kind and identifier form the key together, so equal numbers under different kinds do not
    // collide. An unknown pair gives null, which is how a source that has gone shows itself.
    void* objectById(uint32_t kind, uint32_t id) const override {
        auto it = byId.find({kind, id});
        return it == byId.end() ? nullptr : it->second;
    }
    // Entries are keyed by identifier, so the reverse lookup walks the map comparing addresses
    // within the kind. An unregistered object gives kNoObjectId, which the record stores as 0.
    uint32_t idOf(uint32_t kind, const void* object) const override {
        for (const auto& [key, o] : byId)
            if (key.first == kind && o == object) return key.second;
        return kNoObjectId;
    }
    uint32_t cellOf(uint32_t, const void*) const override { return 0; }
    bool unitHasSoldier(const void*, const void*) const override { return false; }
    std::map<std::pair<uint32_t, uint32_t>, void*> byId;
};

class ThreatContactRecord : public ::testing::Test {
protected:
    void SetUp() override {
        // The installed registry outlives a single test, so the earlier one is kept for TearDown
        // to put back; otherwise a pointer to a destroyed fixture member would stay installed.
        previous = targetObjects();
        setTargetObjects(&objects);
        // 70001 does not fit in 16 bits: cut to that width it would come back as 4465, so this
        // entry shows that the identifier is stored whole.
        objects.byId[{kTargetSoldier, 70001}] = &soldier;
        objects.byId[{kTargetVehicle, 12}] = &vehicle;
        objects.byId[{kTargetCrewWeapon, 345}] = &weapon;
    }
    void TearDown() override { setTargetObjects(previous); }

    static ThreatContact contact(uint32_t kind, void* source, bool seen) {
        ThreatContact c;
        c.bearing = 4.25f;
        c.level = 3;
        c.answer = -2;
        c.seen = seen;
        c.position = Vec3(120.5f, -7.25f, 3.0f);
        // A null source overrides the requested kind, so contact(kTargetSoldier, nullptr, false)
        // has no source at all rather than a soldier with a null pointer.
        c.target.kind = source ? kind : uint32_t(kTargetNothing);
        c.target.target = reinterpret_cast<uintptr_t>(source);
        c.time = 9000;
        return c;
    }

    ContactObjects objects;
    TargetObjects* previous = nullptr;
    int soldier = 0, vehicle = 0, weapon = 0;
};

TEST_F(ThreatContactRecord, AnUnseenContactWithoutSourceTakesEightBytes) {
    const std::vector<uint8_t> bytes = written(contact(kTargetSoldier, nullptr, false));
    ASSERT_EQ(bytes.size(), 8u);
    float bearing = 0.0f;
    std::memcpy(&bearing, bytes.data(), 4);
    EXPECT_EQ(bearing, 4.25f);
    EXPECT_EQ(bytes[4], 3);
    EXPECT_EQ(bytes[5], 0xFE);  // -2 as i8
    EXPECT_EQ(bytes[6], 0);     // not seen: no position follows
    EXPECT_EQ(bytes[7], 0);     // no source
}

// Each source kind: its kind + 1 and its identifier; the newest form reads back
// to the same bytes and resolves to the same object.
TEST_F(ThreatContactRecord, RoundTripsEachSourceBitExact) {
    struct Case {
        uint32_t kind;
        void* object;
        uint8_t kindByte;
        uint32_t id;
    } cases[] = {{kTargetSoldier, &soldier, 1, 70001}, {kTargetVehicle, &vehicle, 2, 12},
                 {kTargetCrewWeapon, &weapon, 3, 345}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.kindByte);
        const ThreatContact original = contact(k.kind, k.object, true);
        const std::vector<uint8_t> bytes = written(original);
        // Bearing 4, then level, answer and seen flag 3, position 12, kind 1, identifier 4: 24
        // bytes. The kind therefore sits at 4 + 3 + 12 = 19 and the identifier at 20.
        ASSERT_EQ(bytes.size(), 4u + 3u + 12u + 1u + 4u);
        EXPECT_EQ(bytes[19], k.kindByte);
        uint32_t id = 0;
        std::memcpy(&id, bytes.data() + 20, 4);
        EXPECT_EQ(id, k.id);
        ThreatContact copy;
        // Starts at a value other than 0, so the check below cannot pass unless the remainder was
        // really reported.
        uint32_t left = 99;
        ASSERT_EQ(readBack(bytes, 7, copy, &left), ThreatContact::ReadResult::Ok);
        EXPECT_EQ(left, 0u);
        copy.resolveTarget();
        EXPECT_EQ(copy.target.kind, k.kind);
        EXPECT_EQ(copy.target.target, reinterpret_cast<uintptr_t>(k.object));
        EXPECT_EQ(copy.bearing, original.bearing);
        EXPECT_EQ(copy.level, 3);
        EXPECT_EQ(copy.answer, -2);
        EXPECT_TRUE(copy.seen);
        EXPECT_EQ(copy.position, original.position);
        EXPECT_EQ(copy.time, 0u);  // not part of the form
        EXPECT_EQ(written(copy), bytes);
    }
}

// With the flag clear the 12 position bytes are left out, so the source moves up from byte 19 to
// byte 7 and must still be found there.
TEST_F(ThreatContactRecord, AnUnseenContactLosesItsPositionOnly) {
    const std::vector<uint8_t> bytes = written(contact(kTargetVehicle, &vehicle, false));
    ThreatContact copy;
    ASSERT_EQ(readBack(bytes, 7, copy), ThreatContact::ReadResult::Ok);
    copy.resolveTarget();
    EXPECT_FALSE(copy.seen);
    EXPECT_EQ(copy.position, Vec3());
    EXPECT_EQ(copy.bearing, 4.25f);
    EXPECT_EQ(copy.level, 3);
    EXPECT_EQ(copy.answer, -2);
    EXPECT_EQ(copy.target.target, reinterpret_cast<uintptr_t>(&vehicle));
}

// Older files: version 5 holds bearing, level and answer; 6 adds the seen flag
// and position; 7 the source.
TEST_F(ThreatContactRecord, OlderFilesReadWhatTheirVersionHeld) {
    // One newest record serves every case because later versions only append: its first 6 bytes
    // form a version 5 record and its first 6 + 1 + 12 = 19 a version 6 one.
    const std::vector<uint8_t> full = written(contact(kTargetSoldier, &soldier, true));
    struct Case {
        uint32_t version;
        size_t bytes;
        bool seen;
        bool source;
    } cases[] = {{3, 6, false, false}, {5, 6, false, false}, {6, 19, true, false}, {7, 24, true, true},
                 {Vehicle::kNewestSavedRecord, 24, true, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.version);
        ThreatContact copy;
        copy.seen = true;  // whatever was there before is cleared
        copy.target = TargetRef{kTargetVehicle, reinterpret_cast<uintptr_t>(&vehicle)};
        // Cutting to exactly the length a version holds exposes both mistakes: reading too much
        // ends as Truncated, reading too little leaves a remainder.
        const std::vector<uint8_t> file(full.begin(), full.begin() + std::ptrdiff_t(k.bytes));
        uint32_t left = 99;
        ASSERT_EQ(readBack(file, k.version, copy, &left), ThreatContact::ReadResult::Ok);
        EXPECT_EQ(left, 0u);
        copy.resolveTarget();
        EXPECT_EQ(copy.bearing, 4.25f);
        EXPECT_EQ(copy.level, 3);
        EXPECT_EQ(copy.answer, -2);
        EXPECT_EQ(copy.seen, k.seen);
        EXPECT_EQ(copy.position, k.seen ? Vec3(120.5f, -7.25f, 3.0f) : Vec3());
        EXPECT_EQ(copy.target.kind, k.source ? uint32_t(kTargetSoldier) : uint32_t(kTargetNothing));
        EXPECT_EQ(copy.target.target, k.source ? reinterpret_cast<uintptr_t>(&soldier) : 0u);
    }
}

// A source that is gone, one saved without an identifier (0, or all ones
// written as 0): no source after resolving.
TEST_F(ThreatContactRecord, ASourceThatIsGoneResolvesToNone) {
    // Written while the soldier is still registered, so the bytes carry 70001 and only the lookup
    // at resolving fails.
    std::vector<uint8_t> bytes = written(contact(kTargetSoldier, &soldier, false));
    objects.byId.erase({kTargetSoldier, 70001});
    ThreatContact copy;
    ASSERT_EQ(readBack(bytes, 7, copy), ThreatContact::ReadResult::Ok);
    copy.resolveTarget();
    EXPECT_EQ(copy.target.kind, uint32_t(kTargetNothing));
    EXPECT_EQ(copy.target.target, 0u);

    int stranger = 0;  // an object the registries do not know
    bytes = written(contact(kTargetVehicle, &stranger, false));
    ASSERT_EQ(bytes.size(), 12u);
    // Starts non-zero, so the 0 must come from the bytes. The identifier is at 8 because an unseen
    // contact has 7 bytes before its kind.
    uint32_t id = 1;
    std::memcpy(&id, bytes.data() + 8, 4);
    EXPECT_EQ(id, 0u);
    ASSERT_EQ(readBack(bytes, 7, copy), ThreatContact::ReadResult::Ok);
    EXPECT_EQ(copy.target.kind, uint32_t(kTargetVehicle));  // kept until resolved
    copy.resolveTarget();
    EXPECT_EQ(copy.target.kind, uint32_t(kTargetNothing));
}

// The i8 fields keep their sign and clamp what does not fit.
TEST_F(ThreatContactRecord, LevelAndAnswerClampToTheirByte) {
    // Plain narrowing would turn 300 into 44 and -1000 into 24; clamping gives 127 and -128 and so
    // keeps the sign and the order of the values.
    struct Case {
        int32_t in, out;
    } cases[] = {{0, 0}, {-1, -1}, {127, 127}, {300, 127}, {-128, -128}, {-1000, -128}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.in);
        ThreatContact c = contact(kTargetSoldier, nullptr, false);
        c.level = k.in;
        c.answer = k.in;
        ThreatContact copy;
        ASSERT_EQ(readBack(written(c), 7, copy), ThreatContact::ReadResult::Ok);
        EXPECT_EQ(copy.level, k.out);
        EXPECT_EQ(copy.answer, k.out);
    }
}

TEST_F(ThreatContactRecord, BadBytesAreRefusedOrMadeHarmless) {
    const std::vector<uint8_t> full = written(contact(kTargetCrewWeapon, &weapon, true));
    ThreatContact copy;
    // Covers each length from 0 to 23, including cuts on a field boundary: 19 bytes would be
    // complete for version 6 but are too short for 7.
    for (size_t n = 0; n < full.size(); ++n) {
        const std::vector<uint8_t> cut(full.begin(), full.begin() + std::ptrdiff_t(n));
        EXPECT_EQ(readBack(cut, 7, copy), ThreatContact::ReadResult::Truncated) << n;
    }
    std::vector<uint8_t> kind = full;
    kind[19] = 4;  // no fourth source kind
    EXPECT_EQ(readBack(kind, 7, copy), ThreatContact::ReadResult::UnknownSourceKind);

    // Not-a-number bearings and positions read as nothing rather than poison
    // the bearings the crew points its guns at.
    std::vector<uint8_t> nan = full;
    const float q = std::nanf("");
    std::memcpy(nan.data(), &q, 4);
    // The position starts at byte 7, so byte 11 is its second component. One bad component
    // discards the whole position and clears the seen flag.
    std::memcpy(nan.data() + 11, &q, 4);
    ASSERT_EQ(readBack(nan, 7, copy), ThreatContact::ReadResult::Ok);
    EXPECT_EQ(copy.bearing, 0.0f);
    EXPECT_FALSE(copy.seen);
    EXPECT_EQ(copy.position, Vec3());
    // The source survives the bad numbers: 7 bytes, a kind and a 4-byte identifier make 12, where
    // a contact without a source takes 8.
    EXPECT_EQ(written(copy).size(), 12u);
}

// The vehicle's record keeps every contact with its time: a reloaded memory
// ages as the one that was saved.
TEST_F(ThreatContactRecord, TheVehicleRecordKeepsContactsAndTheirTimes) {
    VehicleScene scene;
    auto v = makeVehicle(kMediumTankRow);
    v->threatContacts = {contact(kTargetSoldier, &soldier, true), contact(kTargetVehicle, &vehicle, false),
                         contact(kTargetSoldier, nullptr, false)};
    // A contact's own form has no time, so the vehicle's record has to carry it. A value unlike
    // the 9000 of the others shows that each time stays with its own contact.
    v->threatContacts[1].time = 123456;
    MemoryStream first(4096);
    v->save(first);
    first.rewind();
    bool ok = false;
    Vehicle copy(first, Vehicle::kNewestSavedRecord, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(first.remaining(), 0u);
    // Pointers to sources can be compared only after this call, since loading alone leaves them
    // unresolved.
    copy.resolveLinksAfterLoad();
    ASSERT_EQ(copy.threatContacts.size(), 3u);
    EXPECT_EQ(copy.threatContacts[0].target.target, reinterpret_cast<uintptr_t>(&soldier));
    EXPECT_EQ(copy.threatContacts[0].position, Vec3(120.5f, -7.25f, 3.0f));
    EXPECT_EQ(copy.threatContacts[0].time, 9000u);
    EXPECT_EQ(copy.threatContacts[1].target.target, reinterpret_cast<uintptr_t>(&vehicle));
    EXPECT_EQ(copy.threatContacts[1].time, 123456u);
    EXPECT_EQ(copy.threatContacts[2].target.kind, uint32_t(kTargetNothing));
    MemoryStream again(4096);
    copy.save(again);
    EXPECT_EQ(bytesOf(again), bytesOf(first));
}

}  // namespace
