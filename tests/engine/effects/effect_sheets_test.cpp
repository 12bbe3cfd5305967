// The battle's effect sheets: the scenario editor's preview asks only for the
// flame and the black and grey smoke; a battle asks for all fourteen, a sheet
// of many frames by its name and a three-digit number from 001, a sheet of one
// frame by its bare name.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/io/resource_manager.h"
#include "engine/effects/effect_host.h"
#include "engine/effects/sprite.h"
#include "support/gl_test_context.h"
#include "support/temp_folder.h"

namespace {

// The names the loader asked for, in a data folder that holds none of them.
std::set<std::string> namesAskedFor(bool editorPreview, std::vector<FrameList>& sheets) {
    const testsupport::TempFolder temp("brov-sheets");
    ResourceManager resources;
    resources.rescanFolder(FilePath(temp.fsPath().string(), true), true);
    resources.setRecordMissing(true);
    loadEffectSheets(sheets, editorPreview);
    // The pictures are looked for as BMP files; other files the loader's set-up
    // looks for (its shaders) are not the sheets' business.
    std::set<std::string> asked;
    const std::string bmp = ".bmp";
    for (const std::string& name : resources.missingNames())
        if (name.size() > bmp.size() && name.compare(name.size() - bmp.size(), bmp.size(), bmp) == 0)
            asked.insert(name.substr(0, name.size() - bmp.size()));
    for (FrameList& frames : sheets) destroyFrameList(frames);
    return asked;
}

std::set<std::string> numbered(const std::string& base, int count) {
    std::set<std::string> out;
    for (int i = 1; i <= count; ++i) {
        std::string digits = std::to_string(i);
        out.insert(base + std::string(3 - digits.size(), '0') + digits);
    }
    return out;
}

TEST(EffectSheets, ThePreviewAsksOnlyForTheFlameAndTheBlackAndGreySmoke) {
    REQUIRE_GL_CONTEXT();
    std::vector<FrameList> sheets;
    const std::set<std::string> asked = namesAskedFor(true, sheets);
    std::set<std::string> want = numbered("flame", 39);
    want.insert("smoke black");
    want.insert("smoke gray");
    EXPECT_EQ(asked, want);
    ASSERT_EQ(sheets.size(), size_t(kEffectSheetCount));
}

TEST(EffectSheets, ABattleAsksForEverySheetByItsNumberedOrBareNames) {
    REQUIRE_GL_CONTEXT();
    std::vector<FrameList> sheets;
    const std::set<std::string> asked = namesAskedFor(false, sheets);
    std::set<std::string> want = numbered("flame", 39);
    for (const std::string& n : numbered("explosiona", 25)) want.insert(n);
    for (const std::string& n : numbered("muzzle fire", 5)) want.insert(n);
    for (const char* n : {"muzzle flash blast00", "muzzle flash blast01", "muzzle flash blast02",
                          "muzzle flash star00", "muzzle flash star01", "muzzle flash star02", "rocket flame",
                          "smoke black", "smoke gray", "smoke white", "smoke dust"})
        want.insert(n);
    EXPECT_EQ(asked, want);
    EXPECT_EQ(asked.count("smoke gray001"), 0u) << "one frame goes by its bare name";
}

}  // namespace
