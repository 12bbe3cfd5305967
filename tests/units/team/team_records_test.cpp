// The team's saved-game and synchronisation records: bit-exact round trips at
// the newest version, the older forms by their version gates, and what a
// damaged or foreign record must not do.
#include <gtest/gtest.h>

#include "team_test_support.h"

using namespace teamtest;

namespace {

// Writes a team to bytes, reads it back into another team or the same one, and compares what
// arrived. Loading a saved team takes two steps: the constructor reads plain values and keeps
// references to other objects as ids in pendingLinks, then resolveIds turns them into pointers.
// Older and damaged records are made by editing the bytes of a newest-version one, so their
// offsets depend on that layout and on which lists are empty. Sync records and single sightings
// are tested on streams of their own.
class TeamRecordsTest : public ::testing::Test {
protected:
    TeamTestScope scope;
    FakeTeamWorld& world = scope.world;
    TeamTestEnv& env = scope.env;

    // Serves to make records and also to compare teams: equal bytes mean that two teams agree in
    // everything the record holds.
    std::vector<uint8_t> stateOf(const Team& t) {
        MemoryStream s(512);
        t.writeState(s);
        return bytesOf(s);
    }
    // left receives the number of bytes the constructor did not read, so zero means the record was
    // used up. References are still ids on return; a caller that wants pointers must call
    // resolveIds.
    std::unique_ptr<Team> load(const std::vector<uint8_t>& bytes, uint32_t version, uint32_t* left = nullptr) {
        // The extra byte keeps the size above zero for the empty record of the cut test. It does
        // not show up in remaining, which goes by what was written.
        MemoryStream s(uint32_t(bytes.size()) + 1);
        s.write(bytes.data(), uint32_t(bytes.size()));
        s.rewind();
        auto t = std::make_unique<Team>(s, version);
        if (left) *left = s.remaining();
        return t;
    }
};

TEST_F(TeamRecordsTest, SavedTeamRoundTripsBitExact) {
    Squad squad;
    Team t(2, 2, specOfSide(1), 1.0f);
    t.parentSquad = &squad;
    t.detachReason = -3;
    t.crewAssignmentPending = 0;
    t.stressAccumulator = 17;
    t.memberStress = -4;
    t.situationStress = 250;
    t.routeLength = 42.5f;
    t.orderedFacing = 1.25f;
    t.route = {3, 7, 11};
    // One spot lies in a storey of a building and the other on a bridge, with negative and larger
    // numbers among them, so both sets of fields pass through the record.
    CellSpot inside;
    inside.x = 4;
    inside.y = -2;
    inside.score = 95;
    inside.building = 6;
    inside.storey = 2;
    CellSpot ground;
    ground.x = 300;
    ground.y = 12;
    ground.score = -1000;
    ground.bridge = 3;
    t.spots = {inside, ground};
    t.timers[6].periodMs = 8000;
    t.timers[6].dueMs = unittest::UnitTestScope::now + 3000;
    t.target.kind = kTargetCell;
    t.target.target = 42;
    t.target.dx = -3;
    t.target.dy = 5;
    t.pressureEvents.events = {{0.5f, 900}, {2.0f, 1000}};
    t.pressureEvents.lastEventTime = 1000;
    FakeCombatant* tank = world.makeCombatant(CombatantKind::Vehicle, 0, Vec3(10, 20, 0));
    FakeCombatant* gun = world.makeCombatant(CombatantKind::DeployedWeapon, 0, Vec3(30, 40, 1));
    Soldier* enemy = world.makeSoldier(0, 1, 0);
    FakeCombatant* rifleman = world.soldierParts[enemy];
    // The contacts cover a vehicle, a crew-served weapon and a soldier. The gun gets no sighting,
    // so a contact without one has to come back that way.
    t.contacts = {tank, gun, rifleman};
    t.sightings[tank] = Sighting{Vec3(11, 21, 0.5f), 800};
    t.sightings[rifleman] = Sighting{Vec3(5, 6, 7), 950};
    WeaponToken mortar;
    // The served weapon passes through the record as an id, so the world must know it under 77 for
    // resolveIds to find it again.
    world.weaponsById[77] = weaponOf(mortar);
    t.servedWeapon = weaponOf(mortar);
    t.supportAsset = std::make_unique<FakeSupport>();

    const std::vector<uint8_t> bytes = stateOf(t);
    uint32_t left = 99;
    std::unique_ptr<Team> back = load(bytes, kUnitRecordVersion, &left);
    EXPECT_TRUE(back->teamRecordComplete);
    EXPECT_EQ(left, 0u);
    back->resolveIds();
    // Writing the loaded team again covers the record as a whole, but a field lost by both writer
    // and reader would pass; the checks below look at the members themselves.
    EXPECT_EQ(stateOf(*back), bytes);
    EXPECT_EQ(back->teamType, 2);
    EXPECT_EQ(back->detachReason, -3);
    EXPECT_EQ(back->crewAssignmentPending, 0);
    EXPECT_EQ(back->parentSquad, &squad);
    EXPECT_EQ(back->homeSquad, nullptr);
    EXPECT_EQ(back->soldiers, t.soldiers);
    EXPECT_EQ(back->contacts, t.contacts);
    EXPECT_EQ(back->sightings, t.sightings);
    EXPECT_EQ(back->servedWeapon, weaponOf(mortar));
    ASSERT_NE(back->supportAsset, nullptr);
    EXPECT_EQ(back->timers[3].periodMs, 200u);
    EXPECT_EQ(back->timers[6].dueMs, unittest::UnitTestScope::now + 3000);
    EXPECT_EQ(back->pendingLinks, nullptr);
}

// What is gone is dropped without failing the load: members 0, 2 and 3 stay in order, and the tank
// remains the sole contact. Its sighting time of 0 comes back as 1, and the overdue timer is still
// due with its period kept.
TEST_F(TeamRecordsTest, LoadingSettlesWhatNoLongerExists) {
    Team t(2, 1, specOfSide(0), 1.0f);
    // Timer 6 already past due, a sighting stamped 0, a member and a contact
    // that will be gone when the record is read back.
    t.timers[6].periodMs = 5000;
    t.timers[6].dueMs = unittest::UnitTestScope::now - 10;
    FakeCombatant* tank = world.makeCombatant(CombatantKind::Vehicle, 1, Vec3(1, 1, 0));
    FakeCombatant* truck = world.makeCombatant(CombatantKind::Vehicle, 1, Vec3(2, 2, 0));
    t.contacts = {tank, truck};
    t.sightings[tank] = Sighting{Vec3(1, 1, 0), 0};
    // The bytes are taken before anything is removed, so the record still names the soldier and
    // the truck.
    const std::vector<uint8_t> bytes = stateOf(t);
    soldierRegistry.remove(env.soldierFacts(t.soldiers[1]).id);
    world.forgetCombatant(truck);
    unittest::UnitTestScope::now += 500;

    std::unique_ptr<Team> back = load(bytes, kUnitRecordVersion);
    ASSERT_TRUE(back->teamRecordComplete);
    back->resolveIds();
    EXPECT_EQ(back->parentSquad, nullptr);
    EXPECT_EQ(back->soldiers, (std::vector<Soldier*>{t.soldiers[0], t.soldiers[2], t.soldiers[3]}));
    EXPECT_EQ(back->contacts, (CombatantSet{tank}));
    ASSERT_EQ(back->sightings.count(tank), 1u);
    EXPECT_EQ(back->sightings[tank].time, 1u);
    EXPECT_TRUE(back->timers[6].isDue());
    EXPECT_EQ(back->timers[6].periodMs, 5000u);
}

// Older files: no crew-served contact lists and no served weapon before 38, no
// spare word before 18; their unit part is older too.
TEST_F(TeamRecordsTest, OlderFormsReadByTheirGates) {
    Team t(3, 1, specOfSide(0), 1.0f);
    FakeCombatant* tank = world.makeCombatant(CombatantKind::Vehicle, 1, Vec3(1, 1, 0));
    t.contacts = {tank};
    t.sightings.clear();
    t.detachReason = 5;
    std::vector<uint8_t> bytes = stateOf(t);
    MemoryStream unitPart(256);
    t.Unit::write(unitPart);
    const size_t unitSize = unitPart.size();
    ASSERT_EQ(unitSize, 45u);
    // The unit part as files before version 47 hold it (see the unit records).
    std::vector<uint8_t> oldUnit(bytes.begin(), bytes.begin() + 36);
    // Erasing from the back keeps bytes 12 and 13 in place while byte 30 goes; 36 - 1 - 2 leaves
    // 33 bytes.
    oldUnit.erase(oldUnit.begin() + 30);
    oldUnit.erase(oldUnit.begin() + 12, oldUnit.begin() + 14);
    // Before version 89 the route task's part is one byte.
    const std::vector<uint8_t> own(bytes.begin() + std::ptrdiff_t(unitSize + 9), bytes.end());
    // Its tail: crew-served contacts (2), three empty sighting lists (6), spare
    // (4), served weapon (2), no support asset (1).
    ASSERT_EQ(std::vector<uint8_t>(own.end() - 15, own.end()), std::vector<uint8_t>(15, 0));
    // Target kind 11 was stored as 7 before version 38.
    const size_t targetAt = 36;
    ASSERT_EQ(own[targetAt], kTargetNoneWanted);
    struct Case {
        uint32_t version;
        size_t tailBytes;  // two empty sighting lists, spare when present, the asset flag
    };
    // Version 37 needs 2 x 2 bytes of empty lists, 4 spare bytes and 1 flag, which makes 9;
    // version 17 lacks the spare, which leaves 5.
    for (const Case c : {Case{37, 9}, Case{17, 5}}) {
        std::vector<uint8_t> record = oldUnit;
        record.push_back(bytes[unitSize]);
        record.insert(record.end(), own.begin(), own.end() - 15);
        // The own part starts after 33 unit bytes and one route byte, so the kind stands at 33 + 1
        // + 36 = 70. The reader must turn this 7 into kTargetNoneWanted.
        record[oldUnit.size() + 1 + targetAt] = 7;
        record.insert(record.end(), c.tailBytes, 0);
        // The original team is still alive under the ids in the record, so the registries are
        // emptied before each load. For the same reason the links are checked while pending and
        // not resolved.
        clearAllIdRegistries();
        uint32_t left = 99;
        std::unique_ptr<Team> back = load(record, c.version, &left);
        EXPECT_TRUE(back->recordComplete) << c.version;
        EXPECT_TRUE(back->teamRecordComplete) << c.version;
        EXPECT_EQ(left, 0u) << c.version;
        EXPECT_EQ(back->detachReason, 5) << c.version;
        EXPECT_EQ(back->target.kind, uint32_t(kTargetNoneWanted)) << c.version;
        EXPECT_EQ(back->storedWeaponId, 0u) << c.version;
        ASSERT_NE(back->pendingLinks, nullptr);
        EXPECT_EQ(back->pendingLinks->ids[0].size(), 1u) << c.version;
    }
}

TEST_F(TeamRecordsTest, CountsARecordCannotHoldAreRefused) {
    Team t(3, 1, specOfSide(0), 1.0f);
    const std::vector<uint8_t> bytes = stateOf(t);
    MemoryStream unitPart(256);
    t.Unit::write(unitPart);
    const size_t own = unitPart.size() + 9;
    // Offsets in the team's own part: pressure count at 36 + 1 + 8, route count
    // 2 later, spot count after it, soldier count after that.
    const size_t pressureCount = own + 37 + 8;
    const size_t routeCount = pressureCount + 2;
    const size_t spotCount = routeCount + 2;
    const size_t soldierCount = spotCount + 4;
    struct Case {
        const char* name;
        size_t at;
        std::vector<uint8_t> value;
    };
    // Counts are stored low byte first, so 0x00, 0x80 is the 16-bit number -32768.
    const Case cases[] = {
        {"pressure events beyond the bytes", pressureCount, {0xFF, 0x0F}},
        {"negative route count", routeCount, {0x00, 0x80}},
        {"route beyond the bytes", routeCount, {0xFF, 0x10}},
        {"negative spot count", spotCount, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"more spots than a team has", spotCount, {0x00, 0x10, 0x00, 0x00}},
        {"negative soldier count", soldierCount, {0x80}},
    };
    ASSERT_EQ(bytes[soldierCount], 1u);  // the sanity of the offsets
    for (const Case& c : cases) {
        // A new copy per case, so that one damaged count at a time is judged.
        std::vector<uint8_t> damaged = bytes;
        std::copy(c.value.begin(), c.value.end(), damaged.begin() + std::ptrdiff_t(c.at));
        clearAllIdRegistries();
        std::unique_ptr<Team> back = load(damaged, kUnitRecordVersion);
        EXPECT_FALSE(back->teamRecordComplete) << c.name;
        // A refused count must not have sized its list: even the incomplete team stays within its
        // limits.
        EXPECT_LE(back->route.size(), Team::kMaxRouteCells) << c.name;
        EXPECT_LE(back->spots.size(), Team::kMaxSpots) << c.name;
    }
    // Cut anywhere, the record reads as incomplete and allocates nothing huge.
    for (size_t cut = 0; cut < bytes.size(); cut += 3) {
        clearAllIdRegistries();
        std::unique_ptr<Team> back = load(std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut)),
                                          kUnitRecordVersion);
        EXPECT_FALSE(back->teamRecordComplete) << cut;
    }
}

TEST_F(TeamRecordsTest, SyncRecordCarriesThePressureLevelOnlyInNetworkPlay) {
    struct Case {
        uint32_t mode;
    };
    // Read back whole in both modes: a level written outside network play
    // would be left over.
    for (const Case c : {Case{0}, Case{4}}) {
        // Writing and reading have to run under the same mode, since the reader goes by it to
        // decide whether a level follows.
        env.mode = c.mode;
        Team t(2, 1, specOfSide(0), 1.0f);
        t.pressureEvents.events = {{3.0f, 500}};
        MemoryStream s(256);
        t.writeRecord(s);
        // Read back into the same team, found through the registry, after
        // emptying what the record brings.
        s.rewind();
        t.soldiers.clear();
        // The 9.0 is a marker: it survives in mode 0, where the record brings no level, and gives
        // way in mode 4 to one event that carries the level 3.0.
        t.pressureEvents.events = {{9.0f, 1}};
        ASSERT_TRUE(Team::readRecord(s, kUnitRecordVersion)) << c.mode;
        EXPECT_EQ(s.remaining(), 0u);
        EXPECT_EQ(t.soldiers.size(), 4u);
        if (c.mode == 4) {
            ASSERT_EQ(t.pressureEvents.events.size(), 1u);
            EXPECT_EQ(t.pressureEvents.events[0].weight, 3.0f);
        } else {
            EXPECT_EQ(t.pressureEvents.events, (std::deque<PressureEvent>{{9.0f, 1}}));
        }
    }
}

// The two-byte id is read first and must lead to a team; 0, 999 and the id of an existing squad do
// not. The four bytes behind it must then stay unread.
TEST_F(TeamRecordsTest, SyncRecordOfAnUnknownUnitOrASquadIsNotRead) {
    Squad squad;
    for (uint64_t id : {uint64_t(0), uint64_t(999), squad.id}) {
        MemoryStream s(16);
        writeU16(s, uint16_t(id));
        writeU32(s, 0xDEADBEEF);
        s.rewind();
        EXPECT_FALSE(Team::readRecord(s, kUnitRecordVersion)) << id;
        EXPECT_EQ(s.remaining(), 4u) << id;
    }
}

TEST_F(TeamRecordsTest, SightingForms) {
    // The packed form keeps the height above ground instead of z, so with the ground at 10 this z
    // of 15 is stored as 5.
    env.ground = 10.0f;
    const Sighting seen{Vec3(1234.5f, 6000.25f, 15.0f), 40000};
    struct Case {
        bool packed;
        uint32_t version;
        uint32_t bytes;
        float tolerance;
    };
    // Unpacked, three floats and a 32-bit time take 16 bytes and x and y come back exactly;
    // packed, the 8 bytes cost up to 0.13 in each.
    const Case cases[] = {
        {false, kUnitRecordVersion, 16, 0.0f},
        {true, kUnitRecordVersion, 8, 0.13f},
    };
    for (const Case& c : cases) {
        MemoryStream s(32);
        seen.write(s, c.packed);
        EXPECT_EQ(s.size(), c.bytes);
        s.rewind();
        Sighting back;
        ASSERT_TRUE(back.read(s, c.packed, c.version));
        EXPECT_NEAR(back.position.x, seen.position.x, c.tolerance);
        EXPECT_NEAR(back.position.y, seen.position.y, c.tolerance);
        EXPECT_NEAR(back.position.z, seen.position.z, c.tolerance + 0.07f);
        EXPECT_EQ(back.time, 40000u);
    }
    // Older packed forms: 56 bits over 4 km, and the raw form before 92.
    MemoryStream narrow(16);
    // Twelve bits over about 4 km give steps of about 1 m, hence the tolerance of 1.0 below. With
    // 12 + 12 + 8 + 24 bits the form fills the 7 bytes flushed.
    narrow.writeQuantized(12, 1000.0f, -1.0f, 4000.0f);
    narrow.writeQuantized(12, 2000.0f, -1.0f, 4000.0f);
    // Two metres above the ground of 10, so the z read back is near 12.
    narrow.writeQuantized(8, 2.0f, -1.0f, 30.0f);
    narrow.writeBits(0, 24);
    narrow.flushBits(7);
    // Stands for whatever follows the sighting: four bytes left after the read show that the
    // reader stopped after its 7.
    writeU32(narrow, 0xABCD);
    narrow.rewind();
    Sighting old;
    ASSERT_TRUE(old.read(narrow, true, 130));
    EXPECT_NEAR(old.position.x, 1000.0f, 1.0f);
    EXPECT_NEAR(old.position.z, 12.0f, 0.2f);
    EXPECT_EQ(old.time, 1u);  // a time of 0 reads as 1
    EXPECT_EQ(narrow.remaining(), 4u);
    MemoryStream raw(16);
    seen.write(raw, false);
    raw.rewind();
    // At version 91 the packed flag does not change the reading: the 16 raw bytes come back
    // without loss.
    ASSERT_TRUE(old.read(raw, true, 91));
    EXPECT_EQ(old, seen);
}

// The events are put straight into the queue, so their times do not depend on the phase. At 190000
// the first one is 180000 ms old and its hold is over.
TEST_F(TeamRecordsTest, PressureLevelHoldsAtOneForThreeMinutes) {
    Team t(3, 1, specOfSide(0), 1.0f);
    TeamTestScope::setNow(20000);
    t.pressureEvents.events = {{0.5f, 10000}};
    t.pressureEvents.lastEventTime = 10000;
    EXPECT_EQ(t.pressureLevel(), 1.0f);
    TeamTestScope::setNow(190000);
    EXPECT_EQ(t.pressureLevel(), 0.5f);
    // The weights add up to 155, and even without the event stamped after the clock they make 150,
    // so the level shows its cap of 100.
    t.pressureEvents.events = {{80.0f, 0}, {70.0f, 0}, {5.0f, 999999}};
    EXPECT_EQ(t.pressureLevel(), 100.0f);
}

}  // namespace
