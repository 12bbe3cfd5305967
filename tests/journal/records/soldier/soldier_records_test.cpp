// The soldier records through the journal's queue form and onto a recording
// stand-in soldier: every type round-trips, applies once and again to the same
// state, the packed fields hold their ranges, and records whose soldier or
// named objects are missing change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "journal/journal_test_support.h"
#include "journal/records/soldier/soldier_records.h"
#include "units/id_registry.h"

namespace {

struct RecordingSoldier : SoldierRecordSubject {
    uint32_t ownSide = 0;
    // The last two samples, as a moving figure needs them. Applying the same position twice moves
    // the newer one into the older, so the older stays out of the fingerprint.
    uint32_t sampleTime = 0, previousSampleTime = 0;
    Vec3 position, previousPosition;
    float heading = 0.0f;
    uint8_t posture = 0, activity = 0, woundLevel = 0;
    AnimationRequest animation;
    int animationsApplied = 0;
    FigureMotionState motion;
    int tiltStarts = 0, tiltClears = 0;
    uint32_t tiltMs = 0;
    bool active = true;
    // Made-up addresses that are never followed. They are not null, so a record that clears one of
    // these pointers leaves a visible change.
    Vehicle* carrier = reinterpret_cast<Vehicle*>(uintptr_t(8));
    Item* firstWeapon = reinterpret_cast<Item*>(uintptr_t(8));
    Grenade* grenade = reinterpret_cast<Grenade*>(uintptr_t(8));
    Team* team = reinterpret_cast<Team*>(uintptr_t(8));
    uint32_t outOfAction = 0, exertion = 0;
    AmmoTally ammunition;
    Item* weapons[3] = {};
    uint32_t stateValue = 0;

    uint32_t side() const override { return ownSide; }
    void takeMotionSample(uint32_t time, const Vec3& p) override {
        // The old sample has to be moved aside before the new one overwrites it.
        previousSampleTime = sampleTime;
        previousPosition = position;
        sampleTime = time;
        position = p;
    }
    void setHeading(float h) override { heading = h; }
    void applyAnimation(uint8_t p, const AnimationRequest& r) override {
        // An animation also sets the posture, so the order of animation and posture records
        // decides which posture stays.
        posture = p;
        animation = r;
        ++animationsApplied;
    }
    void setPose(float h, const Vec3& p, const FigureMotionState& m) override {
        // A pose moves the soldier without taking a motion sample, so the sample times stay as
        // they were.
        heading = h;
        position = p;
        motion = m;
    }
    void groundTilt(bool start, uint32_t ms) override {
        // The conditional picks the counter itself, and the increment then works on that counter.
        ++(start ? tiltStarts : tiltClears);
        tiltMs = ms;
    }
    void deactivate() override { active = false; }
    void setCarrier(Vehicle* v) override { carrier = v; }
    void replaceFirstWeapon(Item* w) override { firstWeapon = w; }
    void setGrenadeItem(Grenade* g) override { grenade = g; }
    void setActivityState(uint8_t s) override { activity = s; }
    void setPosture(uint8_t p) override { posture = p; }
    void setWound(uint8_t level, uint32_t ms) override {
        woundLevel = level;
        outOfAction = ms;
    }
    uint32_t outOfActionMs() const override { return outOfAction; }
    void setTeam(Team* t) override { team = t; }
    void setAmmunition(const AmmoTally& t) override { ammunition = t; }
    void setWeapons(Item* const w[3]) override {
        // An array parameter is really a pointer, so the three entries are copied one by one.
        for (int i = 0; i < 3; ++i) weapons[i] = w[i];
    }
    void setExertion(uint32_t e) override { exertion = e; }

    // Everything a record may change, apart from the motion history.
    std::string fingerprint() const {
        std::ostringstream o;
        // The small fields are cast to int because a uint8_t would be printed as a character. The
        // counters of animations and tilts are left out, since they grow with each pass even when
        // the state stays equal.
        o << position.x << ',' << position.y << ',' << position.z << ' ' << heading << ' ' << int(posture) << ' '
          << int(activity) << ' ' << int(woundLevel) << ' ' << outOfAction << ' ' << exertion << ' ' << active << ' '
          << carrier << ' ' << firstWeapon << ' ' << grenade << ' ' << team << ' ' << ammunition.total() << ' '
          << weapons[0] << weapons[1] << weapons[2] << ' ' << tiltMs << ' ' << stateValue << ' '
          << animation.category << ' ' << motion.stepsLeft << ' ' << sampleTime;
        return o.str();
    }
};

struct ObjectiveLog : ObjectiveRecordTarget {
    // Holds the arguments of one call, apart from the unnamed 16-bit one.
    struct Change {
        uint32_t side, index, state;
        uint8_t flag;
        bool announce;
    };
    std::vector<Change> changes;
    void setObjectiveState(uint32_t side, uint32_t index, uint32_t state, uint8_t flag, uint16_t,
                           bool announce) override {
        changes.push_back({side, index, state, flag, announce});
    }
};

class SoldierRecords : public journaltest::EnvironmentFixture {
protected:
    static inline RecordingSoldier* soldier = nullptr;
    RecordingSoldier stand;
    ObjectiveLog objectives;
    static constexpr uint16_t kSoldierId = 7;

    void SetUp() override {
        EnvironmentFixture::SetUp();
        env.setLoadedDataVersion(kNewestDataVersion);
        soldier = &stand;
        soldierRecordLinks.find = [](uint16_t id) -> SoldierRecordSubject* {
            // One id is known; any other, 0 included, gives null, as for a soldier who is not
            // there.
            return id == kSoldierId ? soldier : nullptr;
        };
        soldierRecordLinks.readStateById = [](Stream& s) {
            uint16_t id = 0;
            uint32_t value = 0;
            // A foreign id is noticed after six bytes have been read, so the stream is left part
            // way through. The test of the partly read state depends on this.
            if (!readValues(s, id, value) || id != kSoldierId) return false;
            soldier->stateValue = value;
            return true;
        };
        objectiveRecordTarget = &objectives;
    }
    void TearDown() override {
        // Links and pointers are reset before the members they lead to are destroyed.
        soldierRecordLinks = SoldierRecordLinks();
        objectiveRecordTarget = nullptr;
        soldier = nullptr;
        EnvironmentFixture::TearDown();
    }

    // Writes the records as a queue, reads them back and returns them.
    template <class T>
    static T* make(uint32_t time = 61000, uint16_t id = kSoldierId) {
        // Returns one bare record for the test to fill. Writing and reading back is done by
        // journaltest::roundTripQueue.
        return journaltest::newRecordAt<T>(time, id);
    }
};

TEST_F(SoldierRecords, EveryTypeRoundTripsAndAppliesTwiceToTheSameState) {
    std::vector<EventRecord*> records;
    auto* position = make<SoldierPositionRecord>();
    position->position = Vec3(120.0f, 340.5f, 1.0f);
    auto* heading = make<SoldierHeadingRecord>();
    heading->heading = 1.0f;
    auto* animation = make<SoldierAnimationRecord>();
    animation->posture = 2;
    animation->request.category = 2;
    animation->request.words[0] = 9;
    auto* pose = make<SoldierPoseRecord>();
    pose->heading = 2.5f;
    pose->position = Vec3(121.0f, 341.0f, 2.0f);
    pose->motion.mode = kFigureWalking;
    pose->motion.stepsLeft = 4;
    auto* tilt = make<SoldierGroundTiltRecord>();
    tilt->start = 1;
    tilt->durationMs = 700;
    auto* carrier = make<SoldierCarrierRecord>();
    carrier->vehicleId = 33;  // no such vehicle
    auto* state = make<SoldierStateRecord>();
    // Laid out as readStateById above expects it: a 16-bit id, then a 32-bit value.
    writeValues(state->state, kSoldierId, uint32_t(0xBEEF));
    auto* weapon = make<SoldierWeaponRecord>();
    // 0 stands for no weapon, and the made-up pointer must become null.
    weapon->weaponId = 0;
    auto* grenade = make<SoldierGrenadeRecord>();
    grenade->itemId = 12;
    auto* activity = make<SoldierActivityRecord>();
    activity->state = 17;
    auto* posture = make<SoldierPostureRecord>();
    posture->posture = 3;
    auto* wound = make<SoldierWoundRecord>();
    wound->level = 2;
    wound->outOfActionMs = 45000;
    auto* team = make<SoldierTeamRecord>();
    team->teamId = 0;
    auto* ammo = make<SoldierAmmunitionRecord>();
    ammo->tally.add(3, 120);
    ammo->tally.add(40, 2);
    auto* weapons = make<SoldierWeaponsRecord>();
    weapons->weaponIds[1] = 99;
    auto* exertion = make<SoldierExertionRecord>();
    exertion->exertion = 123456;
    auto* gone = make<SoldierDeactivatedRecord>();
    // This order is also the order of applying: the pose overrides the position and heading before
    // it, and the posture overrides the one set by the animation.
    records = {position, heading, animation, pose,  tilt, carrier, state, weapon, grenade,
               activity, posture, wound,     team,  ammo, weapons,  exertion, gone};

    RecordQueue back = journaltest::roundTripQueue(records);
    std::vector<uint8_t> types;
    for (const RecordPtr& r : back) types.push_back(r->type());
    // The types in the order of the list above, so a record that was lost, swapped or read as
    // another kind shows up here.
    EXPECT_EQ(types, (std::vector<uint8_t>{14, 15, 16, 17, 18, 25, 28, 20, 21, 22, 23, 24, 26, 84, 86, 90, 19}));

    for (const RecordPtr& r : back) r->apply(r->time, r->time);
    const std::string once = stand.fingerprint();
    // The soldier is already deactivated when this pass begins, and the records must still lead to
    // the same state.
    for (const RecordPtr& r : back) r->apply(r->time, r->time);
    EXPECT_EQ(stand.fingerprint(), once);

    // The tolerance is far below the 3 cm steps of the position record, so the pose must carry its
    // position more finely.
    EXPECT_NEAR(stand.position.x, 121.0f, 1e-4f);  // the pose came after the position
    EXPECT_FLOAT_EQ(stand.heading, 2.5f);
    EXPECT_EQ(stand.animation.words[0], 9u);
    EXPECT_EQ(stand.motion.stepsLeft, 4u);
    // One start for each pass, which proves that the second pass did reach the soldier.
    EXPECT_EQ(stand.tiltStarts, 2);
    EXPECT_EQ(stand.tiltMs, 700u);
    EXPECT_EQ(stand.carrier, nullptr);
    EXPECT_EQ(stand.stateValue, 0xBEEFu);
    EXPECT_EQ(stand.firstWeapon, nullptr);
    EXPECT_EQ(stand.grenade, nullptr);
    EXPECT_EQ(stand.activity, 17);
    // The posture record's 3, not the 2 that came with the animation before it.
    EXPECT_EQ(stand.posture, 3);
    EXPECT_EQ(stand.woundLevel, 2);
    EXPECT_EQ(stand.outOfAction, 45000u);
    EXPECT_EQ(stand.team, nullptr);
    EXPECT_EQ(stand.ammunition.count(3), 120);
    EXPECT_EQ(stand.ammunition.count(40), 2);
    EXPECT_EQ(stand.weapons[1], nullptr);
    EXPECT_EQ(stand.exertion, 123456u);
    EXPECT_FALSE(stand.active);
}

TEST_F(SoldierRecords, PositionIsSixPackedBytesHeldToItsRanges) {
    struct Case {
        const char* what;
        Vec3 in;
        Vec3 out;
    };
    // x and y have 18 bits each over -1 to 8001, so one step is 8002 / 262143, about 0.03 m.
    // Height has 12 bits over -1 to 60, with steps of about 0.015 m. Together that is 48 bits, or
    // 6 bytes.
    const float step = 8002.0f / 262143.0f;
    // Negative x and y are raised to 0 although the range begins at -1, while height may really go
    // down to -1. Everything else beyond a range stops at its end.
    const Case cases[] = {
        {"inside", Vec3(1000.0f, 2000.0f, 5.0f), Vec3(1000.0f, 2000.0f, 5.0f)},
        {"negative x and y are stored as 0", Vec3(-20.0f, -0.5f, 0.0f), Vec3(0.0f, 0.0f, 0.0f)},
        {"more than 60 m up is stored at 60 m", Vec3(10.0f, 10.0f, 200.0f), Vec3(10.0f, 10.0f, 60.0f)},
        {"far below the ground is stored 1 m below it", Vec3(10.0f, 10.0f, -30.0f), Vec3(10.0f, 10.0f, -1.0f)},
        {"past the map's edge", Vec3(9000.0f, 8001.0f, 0.0f), Vec3(8001.0f, 8001.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        auto* r = make<SoldierPositionRecord>();
        r->position = c.in;
        MemoryStream bytes(32);
        r->write(bytes);
        // One byte of type, three of time, two of soldier id and the six packed ones.
        EXPECT_EQ(bytes.size(), 1u + 3u + 2u + 6u) << c.what;
        RecordQueue back = journaltest::roundTripQueue({r});
        ASSERT_EQ(back.size(), 1u);
        const Vec3 got = static_cast<SoldierPositionRecord&>(*back.front()).position;
        EXPECT_NEAR(got.x, c.out.x, step) << c.what;
        EXPECT_NEAR(got.y, c.out.y, step) << c.what;
        EXPECT_NEAR(got.z, c.out.z, 61.0f / 4095.0f) << c.what;
    }
}

TEST_F(SoldierRecords, OlderPositionRangesAreRead) {
    MemoryStream s(32);
    writeValues(s, uint8_t(14), uint8_t(0), uint16_t(100), kSoldierId);
    // The older range ends at 4000 instead of 8001, with the same 18 bits. Read with the newer
    // range, 3000 would come out as 3001 * 8002 / 4001 - 1 = 6001.
    s.writeQuantized(18, 3000.0f, -1.0f, 4000.0f);
    s.writeQuantized(18, 100.0f, -1.0f, 4000.0f);
    s.writeQuantized(12, 25.0f, -1.0f, 30.0f);
    s.flushBits(6);
    s.rewind();
    // The version matters when the queue is read, not while the bytes are laid out by hand above.
    env.setLoadedDataVersion(130);
    RecordQueue back;
    MemoryStream queue(64);
    writeU32(queue, 1);
    // The record was built in a stream of its own and is now placed behind the count of one.
    queue.appendRest(s);
    queue.rewind();
    ASSERT_TRUE(EventJournal::readQueue(queue, back));
    const Vec3 got = static_cast<SoldierPositionRecord&>(*back.front()).position;
    // One step is 4001 / 262143, about 0.015 m, so 0.02 leaves room for a single step. For the
    // height it is 31 / 4095, about 0.008 m.
    EXPECT_NEAR(got.x, 3000.0f, 0.02f);
    EXPECT_NEAR(got.z, 25.0f, 0.01f);
}

TEST_F(SoldierRecords, HeadingByteWrapsAndReadsBack) {
    const float pi = 3.14159265f;
    struct Case {
        float heading;
        uint8_t byte;
    };
    // The heading is first brought into one turn, then scaled by 255.9 and cut off. -pi / 2
    // becomes three quarters of a turn, 0.75 * 255.9 = 191.9, hence 191; pi gives 127.95, hence
    // 127. A full turn is 0 again, and so is a heading that is no number.
    const Case cases[] = {{0.0f, 0}, {2 * pi, 0}, {-pi / 2, 191}, {pi, 127}, {2 * pi - 0.001f, 255},
                          {7 * pi, 127}, {NAN, 0}};
    for (const Case& c : cases) EXPECT_EQ(soldierHeadingByte(c.heading), c.byte) << c.heading;
    // Reading divides by the same 255.9, so byte 255 stays just short of a full turn and is not
    // taken for 0.
    EXPECT_FLOAT_EQ(soldierHeadingFromByte(255), 2 * pi * 255.0f / 255.9f);
    EXPECT_FLOAT_EQ(soldierHeadingFromByte(0), 0.0f);
}

TEST_F(SoldierRecords, RecordTimesAroundTheMinute) {
    // In these cases a time on the whole minute is kept, and any other goes back by one: 120000
    // stays, 120001 becomes 120000.
    const std::pair<uint32_t, uint32_t> weapons[] = {{120000, 120000}, {120001, 120000}, {61500, 61499}};
    for (auto [now, expected] : weapons) EXPECT_EQ(soldierWeaponsRecordTime(now), expected) << now;
    EXPECT_EQ(soldierLateRecordTime(120000), 120000u);
    // The late time moves the other way, one forward, and also leaves the whole minute alone.
    EXPECT_EQ(soldierLateRecordTime(120001), 120002u);
}

TEST_F(SoldierRecords, ObjectiveRecordsStayInsideTheSidesTable) {
    struct Case {
        uint32_t soldierSide, local;
        uint8_t flag, state, index;
        bool applied;
        bool announce;
    };
    // Indexes 3 and 14 are applied, 15 and 31 are not. The second case is not announced because
    // the soldier's side is not the local one; the third is on the local side but has its flag set
    // and another state, and stays silent too.
    const Case cases[] = {
        {0, 0, 0, 2, 3, true, true},    {0, 1, 0, 2, 3, true, false}, {1, 1, 1, 1, 14, true, false},
        {0, 0, 0, 3, 15, false, false}, {1, 0, 0, 1, 31, false, false},
    };
    for (const Case& c : cases) {
        objectives.changes.clear();
        stand.ownSide = c.soldierSide;
        env.side = c.local;
        auto* r = make<ObjectiveStateRecord>();
        r->flag = c.flag;
        r->state = c.state;
        r->index = c.index;
        RecordQueue back = journaltest::roundTripQueue({r});
        back.front()->apply(0, 0);
        // Fatal, because front() below needs the one change to be there.
        ASSERT_EQ(objectives.changes.size(), c.applied ? 1u : 0u) << int(c.index);
        if (!c.applied) continue;
        const auto& change = objectives.changes.front();
        EXPECT_EQ(change.side, c.soldierSide);
        EXPECT_EQ(change.index, c.index);
        EXPECT_EQ(change.state, c.state);
        // The target receives the flag turned round: 0 in the record arrives as 1, and 1 as 0.
        EXPECT_EQ(change.flag, c.flag ? 0 : 1);
        EXPECT_EQ(change.announce, c.announce);
    }
}

TEST_F(SoldierRecords, RecordsOfAMissingSoldierChangeNothing) {
    // Ids 8 and 0 are both unknown to the fixture's lookup, which answers to 7 alone.
    auto* position = make<SoldierPositionRecord>(1000, 8);
    auto* wound = make<SoldierWoundRecord>(1000, 0);
    wound->level = 3;
    // Without its soldier there is no side to apply the objective to, so the log must stay empty.
    auto* objective = make<ObjectiveStateRecord>(1000, 8);
    RecordQueue back = journaltest::roundTripQueue({position, wound, objective});
    const std::string before = stand.fingerprint();
    for (const RecordPtr& r : back) r->apply(r->time, r->time);
    EXPECT_EQ(stand.fingerprint(), before);
    EXPECT_TRUE(objectives.changes.empty());
}

TEST_F(SoldierRecords, AStateLongerThanItsBytesOrTheLimitDoesNotRead) {
    // The first length promises 100 bytes where four follow; the second is one more than the
    // largest state allowed.
    for (uint32_t announced : {100u, SoldierStateRecord::kLargestState + 1}) {
        MemoryStream s(64);
        writeValues(s, uint32_t(1), uint8_t(28), uint8_t(0), uint16_t(5), kSoldierId, announced, uint32_t(0));
        s.rewind();
        RecordQueue back;
        EXPECT_FALSE(EventJournal::readQueue(s, back)) << announced;
        // The failed record must not be left in the queue half read.
        EXPECT_TRUE(back.empty());
    }
}

// A state whose reader stops early (this copy holds no such soldier) is
// written again whole: a replay that wrote its journal out must not lose the
// bytes another copy of the battle reads.
TEST_F(SoldierRecords, AStateReadOnlyInPartIsWrittenAgainWhole) {
    auto* state = make<SoldierStateRecord>();
    // The state is 18 bytes long and names soldier 8. The reader set up in SetUp takes six bytes,
    // sees the foreign id and stops, with 12 still unread.
    writeValues(state->state, uint16_t(kSoldierId + 1), uint32_t(0xBEEF), uint32_t(1), uint32_t(2), uint32_t(3));
    RecordQueue queue;
    queue.push_back(RecordPtr(state));
    MemoryStream first(256);
    ASSERT_TRUE(EventJournal::writeQueue(first, queue));
    RecordQueue back = journaltest::roundTripQueue(queue);
    // Twice, so the second reader also has to begin at the start of the state and not where the
    // first one stopped.
    for (int i = 0; i < 2; ++i)
        for (const RecordPtr& r : back) r->apply(r->time, r->time);
    MemoryStream again(256);
    ASSERT_TRUE(EventJournal::writeQueue(again, back));
    // Sizes first: a state written from the reader's position onwards would be shorter, and that
    // failure is easier to read than two lists of bytes.
    ASSERT_EQ(again.size(), first.size());
    EXPECT_EQ(std::vector<uint8_t>(again.data(), again.data() + again.size()),
              std::vector<uint8_t>(first.data(), first.data() + first.size()));
}

TEST_F(SoldierRecords, PooledTypesComeFromTheirPools) {
    // These types are looked up by number, so a change to a type number or to its pool has to be
    // followed here.
    for (uint8_t type : {14, 15, 16, 22, 23}) EXPECT_NE(EventJournal::recordPool(type), nullptr) << int(type);
    // A type without a pool gives null, which a caller has to expect before using the result.
    for (uint8_t type : {17, 28, 84}) EXPECT_EQ(EventJournal::recordPool(type), nullptr) << int(type);
}

}  // namespace
