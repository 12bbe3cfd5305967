// The content-module table as the main menu and the data-file check read it,
// and the requirement sets at the edges of their stream form.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "core/io/stream.h"
#include "scenario/content_modules.h"

namespace {

class ModuleTable : public ::testing::Test {
protected:
    void SetUp() override { initContentModules(); }
    void TearDown() override {
        for (auto& m : contentModuleTable) m.installed = 0;
    }
};

TEST_F(ModuleTable, InstalledRowsAndTheirKinds) {
    struct Case {
        int32_t index;
        bool installed;
        uint32_t kind;
    } cases[] = {
        {0, false, kModuleNone},         {1, true, kModuleAddOn},         {2, true, kModuleAddOn},
        {3, true, kModuleEngineUpgrade}, {5, true, kModuleEngineUpgrade}, {6, true, kModuleContentPack},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isModuleInstalled(c.index), c.installed) << c.index;
        EXPECT_EQ(contentModuleTable[c.index].kind, c.kind) << c.index;
    }
    for (int32_t outside : {-1, 7, 100}) EXPECT_FALSE(isModuleInstalled(outside)) << outside;
    // The modules with an icon of their own are the add-ons and the content pack.
    for (int i = 1; i < kContentModuleCount; ++i) {
        const bool shown = contentModuleTable[i].kind == kModuleAddOn || contentModuleTable[i].kind == kModuleContentPack;
        EXPECT_EQ(contentModuleTable[i].iconKey[0] != '\0', shown) << i;
    }
}

TEST_F(ModuleTable, CodesOfTheDataFileRows) {
    // The data-file check asks for the modules 1, 2 and 5 by their plain codes.
    for (uint8_t code : {1, 2, 5}) EXPECT_TRUE(isModuleCodeInstalled(code)) << int(code);
    contentModuleTable[2].installed = 0;
    EXPECT_FALSE(isModuleCodeInstalled(2));
    EXPECT_TRUE(isModuleCodeInstalled(0x21)) << "either module 1 or 2 will do";
    contentModuleTable[1].installed = 0;
    EXPECT_FALSE(isModuleCodeInstalled(0x21));
    EXPECT_FALSE(isModuleCodeInstalled(0x0F)) << "index 15 is no module";
}

TEST_F(ModuleTable, StreamFormEdges) {
    struct Case {
        std::vector<uint8_t> bytes;
        bool ok;
        std::set<int32_t> required;
        size_t pairs;
    } cases[] = {
        {{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, true, {}, 0},
        {{0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 6, 1, 0, 1, 2}, true, {6}, 1},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false, {}, 0},  // a negative count
        {{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 1, 0, 1}, false, {}, 0},  // a pair cut short
        {{0xFF, 0xFF, 0xFF, 0xFF, 0}, false, {}, 0},
        {{0xFF, 0xFF}, false, {}, 0},
        {{7, 0, 0, 0}, true, {1, 2, 3}, 0},  // the older mask
        {{0xF8, 0, 0, 0}, true, {}, 0},     // bits past module 3 mean nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        MemoryStream m(32);
        m.write(c.bytes.data(), uint32_t(c.bytes.size()));
        m.seek(0, kSeekStart);
        ModuleRequirements r;
        r.required.insert(4);
        EXPECT_EQ(r.read(m), c.ok);
        EXPECT_EQ(r.required, c.required);
        EXPECT_EQ(r.eitherOr.size(), c.pairs);
    }
}

}  // namespace
