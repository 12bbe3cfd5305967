// IEDs: the trigger check and its sight rule, duds, blasts, arming over the
// network, saving and the state sync, and where a charge may lie.
#include "field_works_fixture.h"

using namespace fieldtest;

namespace {

// Fixture that owns the charges a test lays and drives them by hand: nothing calls checkTrigger or
// moves host.now unless the test or checkOverAPeriod does.
class Ieds : public FieldWorksTest {
protected:
    // The returned reference stays valid while more charges are laid, because the vector moves
    // only the owning pointers. It dies when the vector is cleared.
    Ied& lay(uint32_t side, const Vec3& at, uint32_t type = 0) {
        FieldWorkTag tag;
        tag.side = side;
        ieds.push_back(std::make_unique<Ied>(type, tag));
        ieds.back()->placeAt(at, false);
        return *ieds.back();
    }
    // Runs the checks over the next period; true when the charge went off.
    bool checkOverAPeriod(Ied& ied) {
        bool exploded = false;
        // The inclusive bound moves the clock by more than one full period, so a charge due within
        // the next period is checked at least once. The loop doesn't stop at an explosion; the
        // flag just stays set.
        for (uint32_t t = 0; t <= Ied::kCheckPeriodMs; t += 50) {
            exploded |= ied.checkTrigger();
            host.now += 50;
        }
        return exploded;
    }
    void TearDown() override {
        // Members of the derived fixture would otherwise outlive the base class's TearDown, so the
        // charges are destroyed first.
        ieds.clear();
        FieldWorksTest::TearDown();
    }
    std::vector<std::unique_ptr<Ied>> ieds;
};

}  // namespace

TEST_F(Ieds, ItGoesOffOnlyForAnEnemyItsOwnSideSees) {
    Ied& ied = lay(0, Vec3(20, 20, 0));
    ied.trigger();
    // The enemy is about 1.4 m away and stays there for both halves of the test; only the sight
    // flag changes between them.
    host.nearby = {soldierAt(Vec3(21, 21, 0), 1)};
    host.teamsSee = false;
    EXPECT_FALSE(checkOverAPeriod(ied));
    EXPECT_EQ(ied.outcome, IedOutcome::Armed);
    host.teamsSee = true;
    host.scripted = {0.5f};  // not a dud
    bool exploded = false;
    // Allows up to four periods and stops at the first explosion, so the test doesn't depend on
    // which check sets the charge off.
    for (int k = 0; k < 4 && !exploded; ++k) exploded = checkOverAPeriod(ied);
    EXPECT_TRUE(exploded);
    EXPECT_EQ(ied.outcome, IedOutcome::Exploded);
    EXPECT_TRUE(ied.isSpent());
    // checkOverAPeriod may go on calling checkTrigger after the explosion, so a single entry also
    // means that a spent charge doesn't go off again.
    ASSERT_EQ(host.charges.size(), 1u);
    EXPECT_EQ(host.charges[0].casingKg, 21.0f);
    EXPECT_EQ(host.charges[0].chargeKg, 3.1f);
    EXPECT_FALSE(host.charges[0].buried);
}

TEST_F(Ieds, ANotArmedChargeAndOneArmedAgainstAVehicleIgnoreOthers) {
    Ied& ied = lay(0, Vec3(20, 20, 0));
    host.nearby = {soldierAt(Vec3(21, 20, 0), 1)};
    EXPECT_FALSE(checkOverAPeriod(ied));  // not armed yet
    TargetRef vehicle;
    // From here on the charge waits for one target. The enemy soldier 1 m away stays in the nearby
    // list and must not set it off.
    ied.setTriggerTarget(vehicle);
    EXPECT_FALSE(checkOverAPeriod(ied));  // its vehicle is not near
    host.triggerTargets = {vehicleAt(Vec3(25, 20, 0), 1, 3.0f)};
    host.triggerCentre = Vec3(25, 20, 0);
    EXPECT_FALSE(checkOverAPeriod(ied));  // 5 m away
    // The vehicle's position and the centre the host reports for it are moved together, now 2 m
    // from the charge.
    host.triggerTargets[0].position = host.triggerCentre = Vec3(22, 20, 0);
    host.scripted = {0.9f};
    bool exploded = false;
    for (int k = 0; k < 4 && !exploded; ++k) exploded = checkOverAPeriod(ied);
    EXPECT_TRUE(exploded);
}

TEST_F(Ieds, AboutOneInTenIsADudAndADudStillGoesOffInABlast) {
    host.nearby = {soldierAt(Vec3(21, 20, 0), 1)};
    uint32_t duds = 0;
    constexpr uint32_t kCharges = 2000;
    for (uint32_t k = 0; k < kCharges; ++k) {
        Ied& ied = lay(0, Vec3(20, 20, 0));
        ied.trigger();
        // Makes the charge due at once, so a single checkTrigger call decides between explosion
        // and dud without running the clock.
        ied.checkTimer.dueMs = host.now;  // due now
        ied.checkTrigger();
        duds += ied.outcome == IedOutcome::Dud ? 1u : 0u;
    }
    // One in ten of 2000 is 200, with a standard deviation of about 13.4. The bounds lie 60 to
    // either side, some 4.5 deviations, so a correct roll practically never fails here.
    EXPECT_GT(duds, 140u);
    EXPECT_LT(duds, 260u);
    Ied* dud = nullptr;
    for (auto& i : ieds)
        if (i->outcome == IedOutcome::Dud) dud = i.get();
    ASSERT_NE(dud, nullptr);
    dud->applyBlast({Vec3(30, 20, 0), 5.0f, 4.0f, 0, nullptr, false});  // 10 m: beyond 2.2 x 2 m
    EXPECT_EQ(dud->outcome, IedOutcome::Dud);
    // The 4 m crater has a radius of 2 m, so the reach is 2.2 x 2 = 4.4 m. This blast is 3 m away
    // and counts, the one before at 10 m did not.
    dud->applyBlast({Vec3(23, 20, 0), 5.0f, 4.0f, 0, nullptr, false});
    EXPECT_EQ(dud->outcome, IedOutcome::GoesOff);
    // The blast only marks the dud; the explosion itself comes from the next checkTrigger.
    EXPECT_TRUE(dud->checkTrigger());
}

TEST_F(Ieds, ChecksComeAtMostEveryPeriodAtStaggeredTimes) {
    std::set<uint32_t> dues;
    for (int k = 0; k < 20; ++k) {
        Ied& ied = lay(0, Vec3(20, 20, 0));
        EXPECT_LE(ied.checkTimer.dueMs, host.now + Ied::kCheckPeriodMs);
        // A new charge is due after now and at most one period later, never at once. Different due
        // times keep charges laid together from all looking around in the same step.
        EXPECT_GT(ied.checkTimer.dueMs, host.now);
        dues.insert(ied.checkTimer.dueMs);
    }
    EXPECT_GT(dues.size(), 10u);
    // Before its due time an armed charge does not look around.
    Ied& ied = lay(0, Vec3(20, 20, 0));
    ied.trigger();
    host.nearby = {soldierAt(Vec3(21, 20, 0), 1)};
    // Overrides the staggered time, so the check is certain to come too early even with an enemy 1
    // m away.
    ied.checkTimer.dueMs = host.now + 100;
    EXPECT_FALSE(ied.checkTrigger());
    EXPECT_EQ(ied.outcome, IedOutcome::Armed);
}

TEST_F(Ieds, TheArmingMessageIsHonouredOnlyForTheSendersWaitingCharge) {
    host.network = true;
    host.mode = 2;  // a network game: nothing starts armed on its own
    Ied& ied = lay(1, Vec3(20, 20, 0));
    EXPECT_EQ(ied.id, 1u);  // identifiers start at 1
    EXPECT_EQ(ied.triggerPoint(nullptr), 0);
    // The arguments are the charge's identifier and the sending side. This one names the right
    // charge but comes from side 0, while the charge belongs to side 1.
    EXPECT_FALSE(applyIedArmedMessage(1, 0));  // not the owner
    EXPECT_EQ(ied.triggerPoint(nullptr), 0);
    // Identifier 0 belongs to no charge, since numbering starts at 1.
    EXPECT_FALSE(applyIedArmedMessage(0, 1));
    EXPECT_TRUE(applyIedArmedMessage(1, 1));
    EXPECT_EQ(ied.triggerPoint(nullptr), 1);
    // The same message that was honoured a moment ago is refused once the charge is a dud:
    // identifier and sender match, but it no longer waits to be armed.
    ied.outcome = IedOutcome::Dud;
    EXPECT_FALSE(applyIedArmedMessage(1, 1));
    // Arming one's own charge in a network game tells the host.
    Ied& own = lay(0, Vec3(30, 20, 0));
    own.trigger();
    ASSERT_EQ(host.armedMessages.size(), 1u);
    // The message carries the identifier in 16 bits.
    EXPECT_EQ(host.armedMessages[0], uint16_t(own.id));
}

TEST_F(Ieds, AnEnemyChargeStartsArmedOutsideNetworkGames) {
    host.local = 0;
    Ied& enemy = lay(1, Vec3(20, 20, 0));
    Ied& own = lay(0, Vec3(30, 20, 0));
    // triggerPoint(nullptr) is used as the armed test: 1 for armed, 0 for still waiting. The local
    // side's own charge has to be armed by its player.
    EXPECT_EQ(enemy.triggerPoint(nullptr), 1);
    EXPECT_EQ(own.triggerPoint(nullptr), 0);
}

TEST_F(Ieds, ASavedChargeKeepsItsStateTypeAndTrigger) {
    Ied& ied = lay(1, Vec3(20, 20, 0), 1);
    ied.detected = 1;
    ied.outcome = IedOutcome::Dud;
    // Called after the outcome was set, so the dud found after loading shows that arming doesn't
    // turn a dud back into a live charge.
    ied.trigger();
    MemoryStream s(128);
    ied.save(s, 157);
    // Copied now because clearing the vector destroys the charge behind the reference. The
    // original has to be gone so that the registry lookup by this identifier can only find the
    // loaded one.
    const uint64_t id = ied.id;
    ieds.clear();
    s.rewind();
    auto back = Ied::read(s, 157);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->detected, 1);
    EXPECT_EQ(back->outcome, IedOutcome::Dud);
    EXPECT_EQ(back->type, 1u);  // the type survives the save
    EXPECT_EQ(back->triggerRef.kind, uint32_t(kTargetNothing));
    EXPECT_EQ(back->id, id);
    EXPECT_EQ(iedRegistry.find(id), back.get());
    EXPECT_EQ(back->tag.side, 1u);
    EXPECT_EQ(s.remaining(), 0u);
    for (uint32_t n = 0; n < s.size(); ++n) {
        MemoryStream cut(128);
        cut.write(s.data(), n);
        cut.rewind();
        EXPECT_EQ(Ied::read(cut, 157), nullptr) << n;
    }
}

TEST_F(Ieds, AStateRecordForNoChargeIsReadWholeAndTheFirstChargeIsFound) {
    Ied& first = lay(0, Vec3(20, 20, 0));
    ASSERT_EQ(first.id, 1u);
    first.detected = 1;
    MemoryStream s(128);
    first.writeState(s, 4, 157);
    // Reset after writing, so the 1 found at the end can only have come from the record.
    first.detected = 0;
    // A record naming a charge nobody has, then the first charge's own.
    MemoryStream both(256);
    writeU16(both, 999);
    // The first two bytes are the identifier. Skipping them puts a complete, valid body behind the
    // unknown number 999.
    both.write(s.data() + 2, s.size() - 2);
    both.write(s.data(), s.size());
    both.rewind();
    // Succeeds although nobody has the charge: the body still has to be consumed, or the second
    // read would start in the middle of it.
    EXPECT_TRUE(readIedStateById(both, 4, 157));
    EXPECT_TRUE(readIedStateById(both, 4, 157));
    EXPECT_EQ(first.detected, 1);
    EXPECT_EQ(both.remaining(), 0u);
    // A position that is not a number is refused.
    MemoryStream bad(128);
    // Written by hand in the record's order: identifier, one byte, three position floats, target
    // kind. Only the x is bad, and the charge must keep its old position.
    writeU16(bad, 1);
    writeU8(bad, 0);
    writeF32(bad, std::nanf(""));
    writeF32(bad, 1.0f);
    writeF32(bad, 1.0f);
    writeU8(bad, uint8_t(kTargetNothing));
    bad.rewind();
    EXPECT_FALSE(readIedStateById(bad, 4, 157));
    EXPECT_FLOAT_EQ(first.position.x, 20.0f);
}

TEST_F(Ieds, ChargesLieOnlyOnOpenGround) {
    Ied& ied = lay(0, Vec3(20, 20, 0));
    EXPECT_TRUE(ied.canPlaceAt(Vec3(30, 30, 0)));
    // The same point was accepted a line earlier, so the refusal comes from the terrain. Each
    // later case uses a fresh tile for the same reason.
    map->setTerrain(30, 30, kTerrainWater);
    EXPECT_FALSE(ied.canPlaceAt(Vec3(30, 30, 0)));
    map->setTerrain(31, 31, kTerrainBuildingGround);
    EXPECT_FALSE(ied.canPlaceAt(Vec3(31, 31, 0)));
    map->bridgeTiles.insert({32, 32});
    EXPECT_FALSE(ied.canPlaceAt(Vec3(32, 32, 0)));
    EXPECT_FALSE(ied.placeAt(Vec3(32, 32, 0), true));
    EXPECT_FLOAT_EQ(ied.position.x, 20.0f);
    EXPECT_FALSE(ied.canPlaceAt(Vec3(500, 30, 0)));
}
