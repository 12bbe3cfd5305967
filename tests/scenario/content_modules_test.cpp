#include "scenario/content_modules.h"

#include "core/io/stream.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class ContentModules : public ::testing::Test {
protected:
    void SetUp() override { initContentModules(); }
};

TEST_F(ContentModules, StartUpInstallsEveryListedModuleAndExtendsTheDates) {
    for (int i = 1; i < kContentModuleCount; ++i) EXPECT_TRUE(isModuleInstalled(i)) << i;
    EXPECT_FALSE(isModuleInstalled(0));   // the base game is no module
    EXPECT_FALSE(isModuleInstalled(7));
    EXPECT_FALSE(isModuleInstalled(-1));  // compared unsigned
    EXPECT_EQ(latestPlayableDate.day, 8u);
    EXPECT_EQ(latestPlayableDate.month, 4u);
    EXPECT_EQ(latestPlayableDate.year, 1945u);
}

TEST_F(ContentModules, CodesAddRequiredModulesOrEitherOrPairs) {
    ModuleRequirements r;
    r.addCode(0x12);
    EXPECT_TRUE(r.required.empty());
    EXPECT_EQ(r.eitherOr.count({1, 2}), 1u);
    EXPECT_EQ(r.status(1), 1);
    EXPECT_EQ(r.status(2), 1);

    r.addCode(2);  // the pair is met by a required member
    EXPECT_EQ(r.status(2), 2);
    EXPECT_EQ(r.status(1), 0);
    EXPECT_TRUE(r.eitherOr.empty());

    ModuleRequirements s;
    s.addCode(1);
    s.addCode(0x21);  // already satisfied
    EXPECT_TRUE(s.eitherOr.empty());
    s.addCode(0);
    EXPECT_EQ(s.required.size(), 1u);
}

TEST_F(ContentModules, FirstMissingAndInstalledCodes) {
    ModuleRequirements r;
    for (int i = 0; i < kContentModuleCount; ++i) r.required.insert(i);
    // Index 0 is kind "none": it counts as missing only when asked for directly.
    r.required.erase(0);
    EXPECT_EQ(r.firstMissing(), 0);
    r.required.insert(7);
    EXPECT_EQ(r.firstMissing(), 7);
    EXPECT_TRUE(isModuleCodeInstalled(0x12));
    EXPECT_TRUE(isModuleCodeInstalled(0));
    EXPECT_FALSE(isModuleCodeInstalled(0x08));
}

// Index 0 is the base game. A list that names it must still report the modules after it,
// since 0 is also the "none missing" answer.
TEST_F(ContentModules, IndexZeroNeitherHidesNorStandsInForAMissingModule) {
    struct Case {
        const char* what;
        std::vector<uint8_t> required;
        std::vector<std::pair<uint8_t, uint8_t>> pairs;
        int32_t missing;
    };
    const Case cases[] = {
        {"0 and an absent 9", {0, 9}, {}, 9},
        {"0 alone", {0}, {}, 0},
        {"0 and installed modules", {0, 1, 6}, {}, 0},
        {"the pair 0 or 9", {}, {{0, 9}}, 9},
        {"the pair 0 or 2", {}, {{0, 2}}, 0},
        {"0, then a pair of absent modules", {0}, {{8, 9}}, 8},
    };
    for (const Case& c : cases) {
        // Read from a stream, the way files and hosts hand them over.
        MemoryStream m(64);
        writeU32(m, 0xFFFFFFFFu);
        writeU16(m, uint16_t(c.required.size()));
        for (uint8_t index : c.required) writeU8(m, index);
        writeU16(m, uint16_t(c.pairs.size()));
        for (const auto& [a, b] : c.pairs) {
            writeU8(m, a);
            writeU8(m, b);
        }
        m.seek(0, kSeekStart);
        ModuleRequirements r;
        ASSERT_TRUE(r.read(m)) << c.what;
        EXPECT_EQ(r.firstMissing(), c.missing) << c.what;
    }
    EXPECT_FALSE(isModuleCodeInstalled(0x90));  // module 0 or module 9
    EXPECT_TRUE(isModuleCodeInstalled(0x20));
}

// A squad's needs are the union of its teams': merging adds required modules and pairs,
// and a pair that a required module of either side meets is dropped.
TEST_F(ContentModules, MergeJoinsBothSetsAndDropsPairsTheyMeet) {
    ModuleRequirements a, b, c;
    a.addCode(1);
    a.addCode(0x32);  // 2 or 3
    b.addCode(3);
    b.addCode(0x54);  // 4 or 5
    a.merge(b);
    EXPECT_EQ(a.required, (std::set<int32_t>{1, 3}));
    EXPECT_EQ(a.eitherOr, (std::set<std::pair<int32_t, int32_t>>{{4, 5}}));
    c.merge(a);
    EXPECT_EQ(c, a) << "merged into an empty set";
    a.merge(ModuleRequirements());
    EXPECT_EQ(c, a) << "an empty set adds nothing";
}

TEST_F(ContentModules, KeepPacksOnlyDropsModulesAndPairs) {
    ModuleRequirements r;
    r.addCode(1);
    r.addCode(6);
    r.addCode(0x23);
    r.keepPacksOnly();
    EXPECT_EQ(r.required, (std::set<int32_t>{6}));
    EXPECT_TRUE(r.eitherOr.empty());
}

TEST_F(ContentModules, StreamFormRoundTripsAndReadsTheOldMask) {
    ModuleRequirements r;
    r.addCode(6);
    r.addCode(0x21);
    MemoryStream m(64);
    r.write(m);
    EXPECT_EQ(m.size(), 4u + 2 + 1 + 2 + 2);
    m.seek(0, kSeekStart);
    ModuleRequirements back;
    ASSERT_TRUE(back.read(m));
    EXPECT_EQ(back, r);

    MemoryStream old(16);
    uint32_t mask = 5;  // modules 1 and 3
    old.write(&mask, 4);
    old.seek(0, kSeekStart);
    ASSERT_TRUE(back.read(old));
    EXPECT_EQ(back.required, (std::set<int32_t>{1, 3}));
    EXPECT_TRUE(back.eitherOr.empty());
}

TEST_F(ContentModules, ACountPastTheEndIsRefused) {
    MemoryStream m(64);
    uint32_t marker = 0xFFFFFFFFu;
    int16_t count = 200;
    m.write(&marker, 4);
    m.write(&count, 2);
    m.seek(0, kSeekStart);
    ModuleRequirements r;
    r.required.insert(3);
    EXPECT_FALSE(r.read(m));
    EXPECT_TRUE(r.required.empty());
}

}  // namespace
