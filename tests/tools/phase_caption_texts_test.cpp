// The line at the top of the battle screen names the phase the player is in:
// every phase row's line in the shipped texts says what that phase is.
#include <gtest/gtest.h>

#include <string>

#include "battle/phase_table.h"
#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "core/text/text_database.h"

namespace {

TEST(PhaseCaptionTexts, EachPhaseRowShowsTheLineOfItsOwnKindOfPhase) {
    ResourceManager resources;
    resources.scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
    TextDatabase texts;
    ASSERT_TRUE(texts.load("strings", resources));
    struct Case {
        int32_t group;
        const char* line;
    };
    // Set-up and start sequence, orders, computation and replay (the
    // computation rows and the live row show no line).
    const Case cases[] = {{1, "Set up your forces"}, {2, "Give your orders"}, {3, "Watching the replay"}};
    int checked = 0;
    for (uint32_t row = 0; row < kPhaseCount; ++row) {
        const PhaseRow& r = phaseTable[row];
        if (r.message < 0 || r.placement == 2) continue;  // none, or the editor's preview
        if (r.message >= 18 && r.message <= 20) {
            // The network start sequence's own lines: waiting, setting up, the start.
            EXPECT_FALSE(texts.lookup("gamescreenplayermessages", r.message).empty()) << "phase row " << row;
            continue;
        }
        for (const Case& c : cases) {
            if (r.group != c.group) continue;
            EXPECT_EQ(texts.lookup("gamescreenplayermessages", r.message), c.line) << "phase row " << row;
            ++checked;
        }
    }
    EXPECT_GT(checked, 30);
}

}  // namespace
