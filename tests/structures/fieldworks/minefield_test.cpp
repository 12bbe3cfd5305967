// Minefields: who sets mines off or spots them, engineers' work, blasts, the
// cleared roll, saving, the state sync and the sign.
#include "field_works_fixture.h"

#include <climits>
#include <cmath>

using namespace fieldtest;

namespace {

// Fixture that owns the minefields and steps them by hand. Victims are whatever the test puts in
// the host's cell lists, and the explosions are read back from host.charges.
class Minefields : public FieldWorksTest {
protected:
    // Takes the field to the cell containing the point; its final position may differ from the
    // point, so tests measure from m.position.
    Minefield& mine(uint32_t type, uint32_t side, const Vec3& at) {
        FieldWorkTag tag;
        tag.side = side;
        fields.push_back(std::make_unique<Minefield>(type, tag));
        fields.back()->moveToCell(at.x, at.y);
        return *fields.back();
    }
    // Runs the field's steps over the given game time.
    void run(Minefield& m, uint32_t ms) {
        // Fixed steps of 50 ms, with the clock moved after each one: 60000 ms are 1200 steps. Only
        // the given field is stepped, even if others exist.
        for (uint32_t t = 0; t < ms; t += 50) {
            m.step();
            host.now += 50;
        }
    }
    void TearDown() override {
        // Destroys the fields while the base fixture is still set up; as members they would
        // otherwise outlive its TearDown.
        fields.clear();
        FieldWorksTest::TearDown();
    }
    std::vector<std::unique_ptr<Minefield>> fields;
};

}  // namespace

TEST(MineChances, TheBaseStaysANumberForACertainChance) {
    // A vehicle clearing mines: 2.5 x 0.98 per mine would make the base negative.
    const float c = mineChance(1, 2.5f * 0.98f, 4.0f);
    EXPECT_FALSE(std::isnan(c));
    EXPECT_FLOAT_EQ(c, 1.0f);
    // With a third argument of 0 there is no chance at all, however many mines there are.
    EXPECT_FLOAT_EQ(mineChance(3, 0.2f, 0.0f), 0.0f);
    EXPECT_NEAR(mineChance(1, 0.02f, 53.333332f), 0.02f, 1e-6f);
}

TEST_F(Minefields, CountsComeFromTheTypeAndTheFieldTakesItsCell) {
    Minefield& m = mine(3, 0, Vec3(20, 20, 0));
    // The count is rolled around the type's figure, so the test accepts a range: 10 anti-personnel
    // mines, give or take one.
    EXPECT_GE(m.apMines, 9);
    EXPECT_LE(m.apMines, 11);
    EXPECT_GE(m.atMines, 3);
    EXPECT_EQ(m.largeCharges, 0);
    EXPECT_EQ(m.id, 1u);  // identifiers start at 1
    MapCell& c = cellOf(20, 20);
    EXPECT_EQ(m.cellNumber, int32_t(c.number));
    // The cell keeps a pointer back to its field, and this is what makes it taken for the second
    // field below.
    EXPECT_EQ(c.occupant, &m);
    EXPECT_LE(std::fabs(m.position.x - 20.0f), 5.0f);
    // A second field may not share the cell.
    Minefield& other = mine(1, 0, Vec3(44, 44, 0));
    EXPECT_FALSE(other.canPlaceAt(Vec3(20, 20, 0)));
    EXPECT_EQ(m.signTexture, "mines active");
}

TEST_F(Minefields, AStandingOwnSoldierNeverSetsOffAMine) {
    Minefield& m = mine(1, 0, Vec3(20, 20, 0));
    host.cellSoldiers = {soldierAt(m.position, 0)};
    const int32_t before = m.apMines;
    run(m, 60000);
    EXPECT_EQ(m.apMines, before);
    EXPECT_TRUE(host.charges.empty());
}

TEST_F(Minefields, ARunningEnemyNearlyNeverSpotsTheMines) {
    uint32_t spotted = 0, blown = 0;
    for (int k = 0; k < 200; ++k) {
        // Each of the 200 rounds uses a fresh field, because one that has become known or lost
        // mines would spoil the next count.
        Minefield& m = mine(1, 0, Vec3(20, 20, 0));
        FieldWorkVictim runner = soldierAt(m.position, 1);
        runner.gait = 0;
        runner.level = 2;
        runner.velocity = Vec3(5.0f, 0.0f, 0.0f);
        host.cellSoldiers = {runner};
        run(m, 30000);
        // A mine going off also makes the field known, so only known fields without an explosion
        // count as spotted.
        spotted += m.known && host.charges.empty() ? 1u : 0u;
        blown += host.charges.empty() ? 0u : 1u;
        host.charges.clear();
        // Destroys this round's field, so the next one is laid in the same cell without it. The
        // reference m is dead from here on.
        fields.pop_back();
    }
    EXPECT_GT(blown, 150u);
    EXPECT_LT(spotted, 10u);
}

TEST_F(Minefields, AMineSetOffByTheEnemyMakesTheFieldKnown) {
    Minefield& m = mine(1, 0, Vec3(20, 20, 0));
    EXPECT_EQ(m.id, 1u);
    // The fourth field argument aside, what matters is the side given: 1 is the enemy of the
    // field's side 0, and that makes the field known and sends a record.
    m.detonateMine(kMineAntiPersonnel, m.position, 1, false, nullptr);
    EXPECT_EQ(m.known, 1);
    ASSERT_EQ(host.minefieldRecords.size(), 1u);
    EXPECT_EQ(host.minefieldRecords[0].id, 1);  // the first field's record is not dropped
    EXPECT_EQ(host.minefieldRecords[0].known, 1);
    ASSERT_EQ(host.charges.size(), 1u);
    EXPECT_TRUE(host.charges[0].buried);
    EXPECT_FLOAT_EQ(host.charges[0].chargeKg, 0.02f);
    // The record replays onto the field.
    m.known = 0;
    applyMinefieldStateRecord(host.minefieldRecords[0]);
    EXPECT_EQ(m.known, 1);
}

TEST_F(Minefields, EngineersMarkARealFieldAndClearADummyOne) {
    Minefield& real = mine(2, 0, Vec3(20, 20, 0));
    Minefield& dummy = mine(0, 0, Vec3(44, 44, 0));
    // The work adds up over calls, and only the call that reaches the limit returns true: 539999 +
    // 1 = 540000 for a real field, 107999 + 1 = 108000 for a dummy, a fifth of that.
    EXPECT_FALSE(real.addClearingWork(539999));
    EXPECT_TRUE(real.addClearingWork(1));
    EXPECT_EQ(real.fieldState, MinefieldState::Marked);
    EXPECT_EQ(real.signTexture, "mines marked");
    EXPECT_FALSE(dummy.addClearingWork(107999));
    EXPECT_TRUE(dummy.addClearingWork(1));
    EXPECT_EQ(dummy.fieldState, MinefieldState::Cleared);
    EXPECT_EQ(dummy.signTexture, "mines cleared");
    EXPECT_EQ(dummy.minesLeft(), 0);
    // Work from a saved record near the largest count stops there.
    dummy.clearingWork = INT32_MAX - 10;
    // INT32_MAX - 10 + 1000 would overflow a signed integer, which is undefined behaviour, so the
    // sum has to stop at the maximum.
    dummy.addClearingWork(1000);
    EXPECT_EQ(dummy.clearingWork, INT32_MAX);
}

TEST_F(Minefields, ABlastSetsMinesOffByItsDistance) {
    Minefield& m = mine(1, 0, Vec3(20, 20, 0));
    // A large count makes the share that goes off measurable.
    m.apMines = 100;
    const float crater = 10.0f;  // r = 5 m
    // 13 m is 2.6 r, just outside the reach of 12.5 m, so the count must stay exactly the same.
    m.applyBlast({m.position + Vec3(13.0f, 0, 0), 50.0f, crater, 0, nullptr, false});  // past 2.5 r
    EXPECT_EQ(m.apMines, 100);
    m.applyBlast({m.position + Vec3(7.5f, 0, 0), 50.0f, crater, 0, nullptr, false});  // 1.5 r: 4/9 each
    const int32_t gone = 100 - m.apMines;
    // The chance falls with the square of the distance: 1 / 1.5² = 4/9, so about 44 of 100 are
    // expected. The bounds leave about three standard deviations of 5.
    EXPECT_GT(gone, 30);
    EXPECT_LT(gone, 60);
    EXPECT_EQ(host.charges.size(), size_t(gone));
    for (const FieldWorkCharge& c : host.charges) {
        EXPECT_LE(std::fabs(c.position.x - m.position.x), 6.0f);
        // The mines are scattered around the field's position, but each must still lie in the
        // field's own cell.
        EXPECT_EQ(cellOf(c.position.x, c.position.y).number, uint32_t(m.cellNumber));
    }
    m.applyBlast({m.position + Vec3(1, 0, 0), 50.0f, crater, 0, nullptr, false});  // within r: all
    EXPECT_EQ(m.apMines, 0);
    // The last mine gone, the field is cleared for certain.
    EXPECT_EQ(m.fieldState, MinefieldState::Cleared);
    EXPECT_EQ(m.signTexture, "mines cleared");
}

TEST_F(Minefields, AClearingVehicleSetsMinesOffAroundTheFieldNotUnderItself) {
    Minefield& m = mine(2, 1, Vec3(20, 20, 0));
    FieldWorkVictim flail = vehicleAt(Vec3(23.5f, 20, 0), 0, 3.0f);
    flail.clearingMines = true;
    // Only the address is used, as an identity: each charge set off by the clearing vehicle has to
    // name it as owner.
    flail.object = &host;
    host.cellVehicles = {flail};
    run(m, 1000);
    ASSERT_FALSE(host.charges.empty());
    for (const FieldWorkCharge& c : host.charges) {
        // The vehicle stands at x = 23.5, while the explosions are measured from the field's
        // position and must lie within 2.7 m of it on both axes.
        EXPECT_LE(std::fabs(c.position.x - m.position.x), 2.7f);
        EXPECT_LE(std::fabs(c.position.y - m.position.y), 2.7f);
        EXPECT_EQ(c.owner, flail.object);
    }
    // A tank driving across is hit under itself.
    host.charges.clear();
    Minefield& other = mine(2, 1, Vec3(44, 44, 0));
    host.cellVehicles = {vehicleAt(Vec3(45, 44, 0), 0, 6.0f)};
    run(other, 10000);
    ASSERT_FALSE(host.charges.empty());
    // The vehicle is at x = 45 and the cell's centre at 44, so an exact 45 shows that the mine
    // went off at the vehicle.
    EXPECT_FLOAT_EQ(host.charges[0].position.x, 45.0f);
    EXPECT_FLOAT_EQ(host.charges[0].chargeKg, 3.0f);
}

TEST_F(Minefields, ASavedFieldComesBackAndBadRecordsAreRefused) {
    Minefield& m = mine(3, 1, Vec3(20, 20, 0));
    m.known = 1;
    m.clearingWork = 1234;
    m.fieldState = MinefieldState::Marked;
    MemoryStream s(128);
    m.save(s);
    // The counts are rolled at random, so they are copied before the field is destroyed; m must
    // not be used after the clear.
    const int32_t ap = m.apMines, at = m.atMines;
    fields.clear();
    s.rewind();
    auto back = Minefield::read(s, 157);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->type, 3u);
    EXPECT_EQ(back->apMines, ap);
    EXPECT_EQ(back->atMines, at);
    EXPECT_EQ(back->clearingWork, 1234);
    EXPECT_EQ(back->fieldState, MinefieldState::Marked);
    EXPECT_EQ(back->signTexture, "mines marked");
    EXPECT_EQ(back->known, 1);
    // Loading also has to enter the field in its cell, not just restore its values.
    EXPECT_EQ(cellOf(back->position.x, back->position.y).occupant, back.get());
    for (uint32_t n = 0; n < s.size(); ++n) {
        MemoryStream cut(128);
        cut.write(s.data(), n);
        cut.rewind();
        EXPECT_EQ(Minefield::read(cut, 157), nullptr) << n;
    }
    // A type past the five-row table.
    MemoryStream bad(128);
    // The record is complete and written by save itself, with only the type changed, so the reader
    // must check the type before using it as a row number.
    back->type = 9;
    back->save(bad);
    bad.rewind();
    EXPECT_EQ(Minefield::read(bad, 157), nullptr);
}

TEST_F(Minefields, AStateRecordForNoFieldIsReadWhole) {
    Minefield& m = mine(1, 0, Vec3(20, 20, 0));
    m.clearingWork = 10;
    m.known = 1;
    MemoryStream s(64);
    m.writeState(s, 4);
    m.known = 0;
    MemoryStream both(128);
    // An unknown identifier in front of a genuine body, whose own two identifier bytes are
    // skipped. If that body were not consumed, the real record behind it would be read from the
    // wrong place.
    writeU16(both, 777);
    both.write(s.data() + 2, s.size() - 2);
    both.write(s.data(), s.size());
    both.rewind();
    EXPECT_TRUE(readMinefieldStateById(both, 4));
    EXPECT_TRUE(readMinefieldStateById(both, 4));
    EXPECT_EQ(both.remaining(), 0u);
    EXPECT_EQ(m.known, 1);
    EXPECT_EQ(m.clearingWork, 10);
}
