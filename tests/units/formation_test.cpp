/*
 * Exercises formations as a tree of parents and children holding units: membership order,
 * headquarters, shock, strength, quality, saving and network sync. Formations ask the installed
 * queries for time, soldier counts and levels, so the fixture installs a recording set before a
 * test builds anything. Units and formations are found again by id through global registries,
 * which the fixture clears around each test. Formations hold plain pointers to units, while the
 * tests own the units.
 */
#include "units/formation.h"

#include <gtest/gtest.h>

#include <map>

#include "core/io/stream.h"
#include "units/unit.h"

namespace {

// Soldier counts and received shocks by unit; echelons by template row (row = echelon here).
class RecordingFormationQueries : public FormationQueries {
public:
    // A unit not listed here has no soldiers.
    std::map<const Unit*, uint32_t> soldiers;
    // Mutable because applyShock is const. Values add up, so a unit shocked twice in one spread
    // would show the sum.
    mutable std::map<const Unit*, int32_t> shocks;
    uint32_t now = 100000;
    uint32_t nowMs() const override { return now; }
    uint32_t memberCount(Unit& u) const override { return soldiers.count(&u) ? soldiers.at(&u) : 0; }
    void applyShock(Unit& u, int32_t value) const override { shocks[&u] += value; }
    uint32_t templateEchelon(uint32_t row) const override { return row; }
    float meanSoldierLevel(Unit&) const override { return 3.0f; }
    int32_t rosterLevel(Unit&) const override { return 6; }
    float percentValue(Unit&) const override { return 80.0f; }
};

// The caller owns the unit and must keep it alive while a formation under test still uses it. Only
// the side varies; the unit starts outside any formation.
std::unique_ptr<MemberlessUnit> unitOfSide(uint32_t side) {
    return std::make_unique<MemberlessUnit>(side, 0, 1, 0, false, 0, "", FormationTag::kNoFormation,
                                            FormationTag::kNoFormation);
}

class Formations : public ::testing::Test {
protected:
    // The queries must be in place before the first Formation is constructed, since its timer is
    // set from nowMs.
    void SetUp() override {
        clearAllIdRegistries();
        installFormationQueries(&queries);
    }
    // The queries object dies with the fixture, so the global pointer to it is dropped here.
    void TearDown() override {
        installFormationQueries(nullptr);
        clearAllIdRegistries();
    }
    RecordingFormationQueries queries;
};

TEST_F(Formations, TheFirstMemberBecomesTheHeadquarters) {
    auto a = unitOfSide(0), b = unitOfSide(0), c = unitOfSide(0);
    Formation f(0, 0, 1, 6, 1, "", 0, false);
    f.addMember(*a, false);
    f.addMember(*b, false);
    EXPECT_EQ(f.headquartersUnit, a.get());
    f.addMember(*a, false);  // twice: unchanged
    EXPECT_EQ(f.members.size(), 2u);
    // The last constructor argument is true here, and then the first member is not made
    // headquarters.
    Formation none(0, 0, 1, 6, 2, "", 0, true);
    none.addMember(*c, false);
    EXPECT_EQ(none.headquartersUnit, nullptr);
}

TEST_F(Formations, AUnitInsertedAfterAMemberLandsBehindIt) {
    auto a = unitOfSide(0), b = unitOfSide(0), c = unitOfSide(0), stranger = unitOfSide(0);
    Formation f(0, 0, 1, 6, 1, "", 0, false);
    f.addMember(*a, false);
    f.addMember(*b, false);
    f.addMember(*c, false, a.get());
    EXPECT_EQ(f.members, (std::vector<Unit*>{a.get(), c.get(), b.get()}));
    auto d = unitOfSide(0);
    // The unit to insert behind is not a member, so the new one goes to the end instead of being
    // refused.
    f.addMember(*d, false, stranger.get());
    EXPECT_EQ(f.members.back(), d.get());
}

TEST_F(Formations, ShockSpreadsByEchelonAndSparesWhereItCameFrom) {
    auto hit = unitOfSide(0), mate = unitOfSide(0), cousin = unitOfSide(0), far = unitOfSide(0), lone = unitOfSide(0);
    Formation battalion(0, 0, 1, 8, 1, "", 0, false);
    Formation company(0, 0, 1, 7, 1, "", 0, false);
    Formation platoon(0, 0, 1, 6, 1, "", 0, false);
    Formation otherPlatoon(0, 0, 1, 6, 2, "", 0, false);
    Formation otherCompany(0, 0, 1, 7, 2, "", 0, false);
    platoon.setParent(company, false);
    otherPlatoon.setParent(company, false);
    company.setParent(battalion, false);
    otherCompany.setParent(battalion, false);
    platoon.addMember(*hit, false);
    platoon.addMember(*mate, false);
    otherPlatoon.addMember(*cousin, false);
    otherCompany.addMember(*far, false);
    // The shock weakens with the nearest shared formation: 40 in the same platoon, 5 through the
    // company, 1 through the battalion. The unit passed in is the source and gets nothing.
    platoon.spreadShock(hit.get(), nullptr);
    EXPECT_EQ(queries.shocks[hit.get()], 0);
    EXPECT_EQ(queries.shocks[mate.get()], 40);
    EXPECT_EQ(queries.shocks[cousin.get()], 5);
    EXPECT_EQ(queries.shocks[far.get()], 1);

    // The checks above used operator[], which creates zero entries, so the map has to be cleared
    // before it can be tested for emptiness.
    queries.shocks.clear();
    Formation section(0, 0, 1, 5, 1, "", 0, false);
    section.setParent(company, false);
    section.addMember(*lone, false);
    // No source is named and the section has a parent, so neither sparing nor a missing link can
    // explain the silence; the echelon 5 does.
    section.spreadShock(nullptr, nullptr);
    EXPECT_TRUE(queries.shocks.empty()) << "a section passes no shock on";
}

TEST_F(Formations, AParentOfTheOtherSideOrTheSameParentChangesNothing) {
    Formation a(0, 0, 1, 6, 1, "", 0, false), b(0, 0, 1, 7, 1, "", 0, false), enemy(1, 9, 1, 7, 1, "", 0, false);
    a.strength = 12;
    a.setParent(b, true);
    // A repeat must not count the strength again: b stays at 12, not 24.
    a.setParent(b, true);
    EXPECT_EQ(b.children.size(), 1u);
    EXPECT_EQ(b.strength, 12);
    // The refused parent also leaves the old link in place, so a is not orphaned.
    a.setParent(enemy, true);
    EXPECT_EQ(a.parent, &b);
    EXPECT_TRUE(enemy.children.empty());
}

TEST_F(Formations, QualityIsTheSoldierWeightedMean) {
    Formation empty(0, 0, 1, 6, 1, "", 0, false);
    Formation::Quality q;
    // With no soldiers there is nothing to divide by; the result is 0 and the outputs are set to
    // zero.
    EXPECT_EQ(empty.averageQuality(q), 0u);
    EXPECT_EQ(q.level1, 0);
    EXPECT_EQ(q.value, 0.0f);
    auto a = unitOfSide(0);
    queries.soldiers[a.get()] = 6;
    // Passing true adds the unit's 6 soldiers to the strength; the calls with false leave strength
    // to the test.
    empty.addMember(*a, true);
    EXPECT_EQ(empty.strength, 6);
    EXPECT_EQ(empty.averageQuality(q), 6u);
    EXPECT_EQ(q.level1, 3);
    EXPECT_EQ(q.level3, 3);  // roster level 6 counts as 3
    EXPECT_FLOAT_EQ(q.value, 80.0f);
}

TEST_F(Formations, TheStateFormRoundTripsAndDropsWhatNoLongerExists) {
    auto a = unitOfSide(0), b = unitOfSide(0);
    Formation parent(0, 0, 1, 7, 1, "", 0, false);
    Formation f(0, 0, 4, 6, 3, "Recce", 2, false);
    f.setParent(parent, false);
    f.addMember(*a, false);
    f.addMember(*b, false);
    f.strength = 9;
    MemoryStream s(256);
    f.write(s);
    s.rewind();
    b.reset();  // gone before the saved battle is read
    auto back = Formation::read(s, 155, false);
    ASSERT_TRUE(back);
    EXPECT_EQ(s.remaining(), 0u);
    // The parent, headquarters and members are checked only after this step, which looks the saved
    // ids up among what still exists. The destroyed unit is dropped without failing the load.
    back->resolvePointers();
    EXPECT_EQ(back->name.value_or(""), "Recce");
    EXPECT_EQ(back->tag.branch, 4u);
    EXPECT_EQ(back->number, 3);
    EXPECT_EQ(back->strength, 9);
    EXPECT_EQ(back->parent, &parent);
    EXPECT_EQ(back->headquartersUnit, a.get());
    EXPECT_EQ(back->members, std::vector<Unit*>{a.get()});
    EXPECT_EQ(back->timer.period, 1u) << "read outside a new battle the timer keeps its 1 ms default";
}

TEST_F(Formations, ANewFormationSendsItsMembershipOnceAMinute) {
    Formation f(0, 0, 1, 6, 1, "", 0, false);
    EXPECT_EQ(f.timer.period, 60000u);
    // The first due time may fall anywhere in the coming minute, so only its bounds are checked.
    EXPECT_GT(f.timer.due, queries.now);
    EXPECT_LE(f.timer.due, queries.now + 60000);
    EXPECT_FALSE(f.timerCameDue());
    auto a = unitOfSide(0);
    f.addMember(*a, false);  // a change is sent at the next step
    EXPECT_TRUE(f.timerCameDue());
    // The clock has not moved, so this shows that the pending change was used up by the call
    // before.
    EXPECT_FALSE(f.timerCameDue());
}

TEST_F(Formations, APeersSyncReachesOnlyItsOwnSidesFormations) {
    auto a = unitOfSide(1), b = unitOfSide(1);
    Formation theirs(1, 9, 1, 6, 1, "", 0, false);
    Formation ours(0, 0, 1, 6, 1, "", 0, false);
    theirs.addMember(*a, false);
    theirs.addMember(*b, false);
    MemoryStream s(64);
    theirs.writeSync(s);
    // Emptied so that the two members found afterwards can only have come from the message.
    theirs.members.clear();
    s.rewind();
    ASSERT_TRUE(applyFormationSync(s, 1));
    EXPECT_EQ(theirs.members.size(), 2u);

    MemoryStream forged(64);
    ours.writeSync(forged);
    forged.rewind();
    // The message was written while the formation was empty. Adding a member now makes a wrongly
    // applied message visible, as it would clear the list again.
    ours.members.push_back(a.get());
    EXPECT_FALSE(applyFormationSync(forged, 1)) << "side 1 may not set side 0's formation";
    EXPECT_EQ(ours.members.size(), 1u);
    // Holds only the formation id with no member list behind it; a truncated message must be
    // refused.
    MemoryStream cut(2);
    writeU16(cut, uint16_t(theirs.id));
    cut.rewind();
    EXPECT_FALSE(applyFormationSync(cut, 1));
}

}  // namespace
