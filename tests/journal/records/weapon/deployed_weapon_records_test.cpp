// Crew-served weapon records through the journal's queue form onto a world
// object double: they round-trip, apply twice to the same state, do nothing
// for a weapon without a world object, and the recoil kick keeps to its
// springs and limits.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "journal/journal_test_support.h"
#include "journal/records/weapon/deployed_weapon_records.h"

namespace {

class RecordedWorldPart : public DeployedWeaponRecordSubject {
public:
    bool inBattle = false;
    uint8_t state = 0;
    float traverse = 0.0f, elevation = 0.0f;
    Vec3 position;
    Quaternion orientation;
    uint16_t holder = 0;
    float springs[4] = {};
    int kicks = 0;

    void placeInBattle(bool b) override { inBattle = b; }
    void setWorldState(uint8_t s) override { state = s; }
    void setTraverse(float a) override { traverse = a; }
    void setElevation(float a) override { elevation = a; }
    void setPosition(const Vec3& p) override { position = p; }
    void setOrientation(const Quaternion& q) override { orientation = q; }
    void setHolder(uint16_t id) override { holder = id; }
    // Indexes the four springs without a check, so the caller must pass 0 to 3; the recoil record
    // brings its own index into that range first. Impulses add up, so a second kick would show in
    // the sum as well as in the count.
    void kickSpring(uint32_t index, float impulse) override {
        springs[index] += impulse;
        ++kicks;
    }
    // Flattens the state into one string so two moments can be compared at once. Springs, kicks
    // and the orientation's x and y are left out, so a difference there would not show.
    std::string describe() const {
        std::ostringstream o;
        o << inBattle << ' ' << int(state) << ' ' << traverse << ' ' << elevation << ' ' << position.x << ' '
          << position.y << ' ' << position.z << ' ' << orientation.w << ' ' << orientation.z << ' ' << holder;
        return o.str();
    }
};

constexpr uint16_t kDeployedTestWeaponId = 6;

class DeployedWeaponRecords : public journaltest::EnvironmentFixture {
protected:
    // The lookup lambda captures nothing, so it reaches the running test's gun through this static
    // pointer.
    static inline RecordedWorldPart* part = nullptr;
    RecordedWorldPart gun;
    void SetUp() override {
        EnvironmentFixture::SetUp();
        part = &gun;
        deployedWeaponRecordLinks.find = [](uint16_t id) -> DeployedWeaponRecordSubject* {
            return id == kDeployedTestWeaponId ? part : nullptr;
        };
    }
    // The link is put back to its default before the pointer is cleared, so no lookup stays aimed
    // at a gun that is about to be destroyed.
    void TearDown() override {
        deployedWeaponRecordLinks = DeployedWeaponRecordLinks();
        part = nullptr;
        EnvironmentFixture::TearDown();
    }
    // Returns a raw pointer at time 300 for the caller to fill in and then hand to a queue.
    template <class T>
    static T* weaponRecord(uint16_t id = kDeployedTestWeaponId) {
        return journaltest::newRecordAt<T>(300, id);
    }
};

TEST_F(DeployedWeaponRecords, EveryTypeRoundTripsAndAppliesTwiceToTheSameState) {
    auto* state = weaponRecord<DeployedWeaponStateRecord>();
    state->worldState = 99;
    state->inBattle = true;
    auto* traverse = weaponRecord<DeployedWeaponTraverseRecord>();
    traverse->angle = 1.25f;
    auto* elevation = weaponRecord<DeployedWeaponElevationRecord>();
    elevation->angle = -0.125f;
    auto* position = weaponRecord<DeployedWeaponPositionRecord>();
    position->position = {100.5f, 200.25f, 3.0f};
    auto* orientation = weaponRecord<DeployedWeaponOrientationRecord>();
    // The components run w, x, y, z, so this is a half turn about z, and the check below expects z
    // to be 1.
    orientation->orientation = {0.0f, 0.0f, 0.0f, 1.0f};
    auto* owner = weaponRecord<WeaponOwnerRecord>();
    owner->soldierId = 41;
    // Names identifier 7, for which the lookup gives null. It is applied last, so if the
    // identifier were ignored the state would end as 5 instead of 99.
    auto* stateOfOther = weaponRecord<DeployedWeaponStateRecord>(kDeployedTestWeaponId + 1);
    stateOfOther->worldState = 5;
    RecordQueue back = journaltest::roundTripQueue({state, traverse, elevation, position, orientation, owner, stateOfOther});
    for (const RecordPtr& r : back) r->apply(r->time, r->time);
    const std::string once = gun.describe();
    for (const RecordPtr& r : back) r->apply(r->time, r->time);
    EXPECT_EQ(gun.describe(), once);
    EXPECT_TRUE(gun.inBattle);
    EXPECT_EQ(gun.state, 99);
    EXPECT_EQ(gun.traverse, 1.25f);
    EXPECT_EQ(gun.elevation, -0.125f);
    EXPECT_EQ(gun.position, (Vec3{100.5f, 200.25f, 3.0f}));
    EXPECT_EQ(gun.orientation.z, 1.0f);
    EXPECT_EQ(gun.holder, 41);
}

TEST_F(DeployedWeaponRecords, TheRecoilKickKeepsToItsSpringsAndLimits) {
    struct Case {
        int8_t index;
        float impulse;
        int spring;  // -1: no kick
        float added;
    };
    // Index -1 is raised to spring 0 and 7 lowered to spring 3. An impulse of -20 is limited to
    // -10, while -0.05 is too weak, and NaN and a positive 3 give no kick at all.
    const Case cases[] = {{-1, -2.0f, 0, -2.0f}, {7, -2.0f, 3, -2.0f}, {2, -0.05f, -1, 0.0f},
                          {1, -20.0f, 1, -10.0f}, {1, NAN, -1, 0.0f}, {1, 3.0f, -1, 0.0f}};
    for (const Case& c : cases) {
        // Clears the sums and the count from the previous case. It assigns into the same object,
        // so the static pointer stays valid.
        gun = RecordedWorldPart();
        auto* kick = weaponRecord<DeployedWeaponRecoilRecord>();
        kick->springIndex = c.index;
        kick->impulse = c.impulse;
        RecordQueue back = journaltest::roundTripQueue({kick});
        back.front()->apply(0, 0);
        EXPECT_EQ(gun.kicks, c.spring < 0 ? 0 : 1) << int(c.index) << " " << c.impulse;
        if (c.spring >= 0) {
            EXPECT_EQ(gun.springs[c.spring], c.added) << int(c.index) << " " << c.impulse;
        }
    }
}

TEST_F(DeployedWeaponRecords, ValuesThatAreNoNumbersDoNotRead) {
    auto* position = weaponRecord<DeployedWeaponPositionRecord>();
    position->position = {NAN, 0.0f, 0.0f};
    RecordQueue out;
    out.push_back(RecordPtr(position));
    MemoryStream s(64);
    // Writing accepts the NaN; the refusal belongs to reading, which must return false and leave
    // the queue empty.
    ASSERT_TRUE(EventJournal::writeQueue(s, out));
    s.rewind();
    RecordQueue back;
    EXPECT_FALSE(EventJournal::readQueue(s, back));
    EXPECT_TRUE(back.empty());
}

}  // namespace
