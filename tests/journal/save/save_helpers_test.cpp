/*
 * Writes the small parts of a saved game to a memory stream, rewinds it and reads them back,
 * checking byte counts as well as values. Entries written one after another are read in the same
 * order and only the first read rewinds, so an entry that took too few or too many bytes would
 * spoil the next. Two tests install global state, the force id translation and the battle
 * environment, and undo that at their end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/io/stream.h"
#include "journal/battle_environment.h"
#include "journal/save/save_helpers.h"
#include "units/force_member.h"

namespace {

// Returns the stream it was given, so a test can rewind inside the call to read; later reads of
// the same series take the stream itself.
MemoryStream& rewoundSaveStream(MemoryStream& s) {
    s.rewind();
    return s;
}

struct SideEnvironment : BattleEnvironment {
    uint32_t side = 0;
    uint32_t localSide() const override { return side; }
};

}  // namespace

TEST(OptionalString, PresentAndAbsentRoundTripAndATruncatedTextIsAbsent) {
    MemoryStream s(64);
    OptionalString("Able").write(s);
    OptionalString().write(s);
    EXPECT_EQ(s.size(), 1u + 2u + 4u + 1u);
    OptionalString a("x"), b("y");
    ASSERT_TRUE(a.read(rewoundSaveStream(s)));
    ASSERT_TRUE(b.read(s));
    ASSERT_TRUE(a.present());
    EXPECT_EQ(*a.get(), "Able");
    EXPECT_FALSE(b.present());

    // The flag says a text follows and the length says 10, but two characters are there: the read
    // fails and the earlier text must go too.
    MemoryStream cut(64);
    writeU8(cut, 1);
    writeU16(cut, 10);
    cut.writeString("ab", false);
    OptionalString c("kept?");
    EXPECT_FALSE(c.read(rewoundSaveStream(cut)));
    EXPECT_FALSE(c.present());
}

TEST(UnitStatus, FiveFieldsInOneByteInTheirOrder) {
    UnitStatus st;
    st.flagA = 1;
    st.levelA = 2;
    st.levelB = 1;
    st.flagB = 0;
    st.levelC = 3;
    MemoryStream s(64);
    st.write(s);
    ASSERT_EQ(s.size(), 1u);
    // From the top bit down: 1, then 2 in two bits, 1 in two bits, 0, and 3 in two bits, together
    // 0xCB.
    EXPECT_EQ(s.data()[0], 0b1'10'01'0'11);
    UnitStatus back;
    ASSERT_TRUE(back.read(rewoundSaveStream(s)));
    EXPECT_EQ(back, st);
}

TEST(NationRows, FileValuesOfEveryNumberingGiveTheirRows) {
    struct Case {
        uint32_t version;
        int32_t value;
        uint32_t row;
    };
    // The same stored value gives another row by version: 4 is row 4 in 115 but row 11 in 119. In
    // 110, 40 falls to row 12 and -3 to row 0.
    const Case cases[] = {
        {110, 2, 11}, {110, 5, 6}, {110, 3, 12}, {110, 40, 12}, {110, -3, 0},
        {115, 4, 4},  {119, 4, 11}, {119, 8, 3},  {120, 14, 8}, {120, 6, 1},
        {155, 1, 0},  {155, 9, 12},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nationRowFromFile(c.value, c.version), c.row) << "v" << c.version << " value " << c.value;
    for (uint32_t row = 0; row < kNationRowCount; ++row) EXPECT_EQ(nationRowFromFile(int32_t(nationIdOfRow(row)), 155), row);
}

TEST(NationRows, InstalledTranslationMakesTagsStoreIdsAndReadRows) {
    const ForceIdTranslation before = forceIdTranslation;
    installNationTranslation();
    FormationTag tag;
    tag.side = 1;
    tag.force = 8;  // id 14
    tag.branch = 3;
    tag.formationA = FormationTag::kNoFormation;
    tag.formationB = FormationTag::kNoFormation;
    MemoryStream s(64);
    tag.write(s);
    // The tag holds row 8 in memory but stores id 14, in the five bits above the lowest one;
    // reading turns it back into row 8.
    EXPECT_EQ((s.data()[0] >> 1) & 0x1F, 14);
    FormationTag back;
    ASSERT_TRUE(back.read(rewoundSaveStream(s), 155));
    EXPECT_EQ(back.force, 8u);
    EXPECT_EQ(back.formationA, FormationTag::kNoFormation);
    EXPECT_EQ(back.formationB, FormationTag::kNoFormation);
    forceIdTranslation = before;
}

TEST(RangeBands, EachBandEndsAtItsDistance) {
    const int32_t values[7] = {10, 11, 12, 13, 14, 15, 16};
    const std::pair<float, int32_t> cases[] = {{0.0f, 10},    {49.99f, 10},  {50.0f, 11},   {149.0f, 11},
                                               {150.0f, 12},  {300.0f, 13},  {600.0f, 14},  {1199.0f, 14},
                                               {1200.0f, 15}, {2399.0f, 15}, {2400.0f, 16}, {1e9f, 16}};
    for (auto [d, v] : cases) EXPECT_EQ(valueForRangeBand(values, d), v) << d;
}

TEST(LocalSide, AnswersFromTheEnvironment) {
    SideEnvironment env;
    env.side = 1;
    installBattleEnvironment(&env);
    EXPECT_TRUE(isLocalPlayerSide(1));
    EXPECT_FALSE(isLocalPlayerSide(0));
    // env is local to the test, so its pointer is taken out before it is destroyed.
    installBattleEnvironment(nullptr);
}

TEST(Reinforcements, ArrivalFromDelayAndSpreadCodes) {
    struct Case {
        int32_t delay, spread;
        float draw;
        uint32_t arrival;
    };
    // Spread code 0 covers 30 whole seconds: a draw of 0.999 adds 29 to 3600, and a draw of 1.0 is
    // held at 29 too, giving 329.
    const Case cases[] = {
        {0, 0, 0.0f, 300},    {11, 0, 0.0f, 3600},   {11, 0, 0.999f, 3629}, {12, 0, 0.0f, 4500},
        {13, 0, 0.0f, 5400},  {2, 4, 0.5f, 900 + 600}, {-5, 0, 0.0f, 300},  {0, 0, 1.0f, 329},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReinforcementEntry::arrivalFromCodes(c.delay, c.spread, c.draw), c.arrival)
            << c.delay << "/" << c.spread << "/" << c.draw;
}

TEST(Reinforcements, RoundTripKeepsASetArrivalAndComputesAMissingOne) {
    ReinforcementEntry set(1, 3, 11, 0, "Second platoon");
    set.arrivalSeconds = 777;
    ReinforcementEntry unset(0, -1, 11, 0, "Tanks");
    MemoryStream s(64);
    set.write(s);
    unset.write(s);
    EXPECT_EQ(s.size(), 2 * (4u + 4u + 2u) + 14u + 5u);
    static float nextDraw = 0.0f;
    ReinforcementEntry a, b;
    nextDraw = 0.5f;
    ASSERT_TRUE(a.read(rewoundSaveStream(s), [] { return nextDraw; }));
    ASSERT_TRUE(b.read(s, [] { return nextDraw; }));
    EXPECT_EQ(a.arrivalSeconds, 777u);
    EXPECT_EQ(a.label, "Second platoon");
    EXPECT_EQ(a.side, 1);
    EXPECT_EQ(a.group, 3);
    EXPECT_EQ(b.group, -1);
    EXPECT_EQ(b.arrivalSeconds, 3615u);
    for (int i = 0; i < 50; ++i) {
        ReinforcementEntry c;
        // The second read fills the same object, so a 777 left by the first would fail the lower
        // bound.
        s.seek(0, kSeekStart);
        ASSERT_TRUE(c.read(s));
        ASSERT_TRUE(c.read(s));
        EXPECT_GE(c.arrivalSeconds, 3600u);
        EXPECT_LE(c.arrivalSeconds, 3629u);
    }
    MemoryStream cut(64);
    writeValues(cut, uint8_t(0), uint8_t(0));
    ReinforcementEntry d;
    EXPECT_FALSE(d.read(rewoundSaveStream(cut)));
}
