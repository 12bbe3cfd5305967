/*
 * Runs campaign scripts through the parser and checks the result code, the reported line and what
 * ends up in the campaign. The parser stores values through the current campaign, which a Campaign
 * object becomes when it is constructed, so each test creates one before parsing. Some tests
 * follow a complete script into its fields, others feed small scripts that keep or break one rule
 * of the grammar. The last ones look at state that outlives a failed parse or a destroyed
 * campaign.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/text/data_text_parser.h"
#include "scenario/campaign_script.h"

namespace {

// The eight lines each battle needs, in the order the grammar demands. Tests cut this text by
// character count: substr(45) drops the first two lines (18 + 27 characters), and leaving off the
// last 16 drops the final one. Changing a line here means recounting those cuts, and adding one
// also shifts the lines expected in FailureLineAndWhatStaysStored.
const std::string kPercentages =
    "[BLUE REFIT %] 10\n[BLUE REPAIR VEHICLE %] 20\n[BLUE RESUPPLY %] 30\n[BLUE REST %] 40\n"
    "[RED REFIT %] 50\n[RED REPAIR VEHICLE %] 60\n[RED RESUPPLY %] 70\n[RED REST %] -5\n";

// Passes the parser's code through: 0 for an accepted script, 1 for a refused one. The line is
// optional and is reported for accepted scripts too.
int32_t parse(Campaign& c, const std::string& script, int32_t* line = nullptr) {
    return parseCampaignScript(c, script.data(), uint32_t(script.size()), line);
}

TEST(CampaignScript, FullScriptFillsTheCampaign) {
    const std::string script =
        "// a campaign\n"
        "[PLAYER FORCE] Red\n"
        "[HUMAN OPPONENT ALLOWED]\n  YES\n"
        "[BLUE VICTORY TEXT]  Blue holds the bridge.\r\n"
        "[BLUE DEFEAT TEXT]Blue falls back\n"
        "[RED VICTORY TEXT] Red wins // not a comment\n"
        "[RED DEFEAT TEXT] Red loses\n"
        "[BATTLE NAME] Bridge at Dawn 2\n"
        "[WIN THRESHOLD] Total Victory\n"
        "[NEXT BATTLE IF WIN] hill 12\n"
        "[NEXT BATTLE IF LOSE] _total defeat\n" +
        kPercentages +
        "/* second battle */\n"
        "[BATTLE NAME]\nhill 12\n" +
        kPercentages;
    Campaign c;
    int32_t line = 0;
    ASSERT_EQ(parse(c, script, &line), 0) << "line " << line;
    EXPECT_EQ(c.playerSide, 1u);
    EXPECT_TRUE(c.humanOpponentAllowed);
    // A text runs from right behind its keyword to the end of the line: the leading blanks stay,
    // the carriage return goes.
    EXPECT_EQ(c.victoryText[0], "  Blue holds the bridge.");
    EXPECT_EQ(c.defeatText[0], "Blue falls back");
    // Comment marks inside a text belong to the text, although the same marks start a comment on
    // the script's first line.
    EXPECT_EQ(c.victoryText[1], " Red wins // not a comment");
    EXPECT_EQ(c.defeatText[1], " Red loses");
    ASSERT_EQ(c.missions.size(), 2u);
    const CampaignMission& first = c.missions[0];
    EXPECT_EQ(first.name, "Bridge at Dawn 2");
    EXPECT_EQ(first.winThreshold, kTotalVictory);
    EXPECT_EQ(first.winBranch, "hill 12");
    EXPECT_EQ(first.lossBranch, "_total defeat");
    // The first index is the side, 0 for blue and 1 for red, the second the kind of supply.
    EXPECT_EQ(first.supplyPercent[0][kSupplyRefit], 10);
    EXPECT_EQ(first.supplyPercent[0][kSupplyRest], 40);
    EXPECT_EQ(first.supplyPercent[1][kSupplyRepairVehicle], 60);
    // Negative percentages are stored as they stand, not clamped to zero.
    EXPECT_EQ(first.supplyPercent[1][kSupplyRest], -5);
    EXPECT_EQ(c.missions[1].name, "hill 12");
    EXPECT_EQ(c.missions[1].winThreshold, kMinorVictory) << "default threshold";
    EXPECT_TRUE(c.missions[1].winBranch.empty());
}

struct ScriptCase {
    const char* what;
    std::string script;
    int32_t result;
    int32_t line;  // 0: not checked
};

TEST(CampaignScript, AcceptsExactlyTheGrammar) {
    const std::string head = "[PLAYER FORCE] blue\n";
    const ScriptCase cases[] = {
        {"empty script", "", 1, 1},
        {"player force alone, value on the next line", "[PLAYER FORCE]\nred\n", 0, 3},
        {"side in a wrong spelling", "[PLAYER FORCE] rED\n", 1, 1},
        {"human opponent before player force", "[HUMAN OPPONENT ALLOWED] yes\n[PLAYER FORCE] red\n", 1, 1},
        {"defeat text before victory text", head + "[BLUE DEFEAT TEXT] a\n[BLUE VICTORY TEXT] b\n", 1, 3},
        {"text keyword at the end of its line", head + "[BLUE VICTORY TEXT]\nwon\n", 1, 3},
        {"text keyword at the very end", head + "[RED DEFEAT TEXT]", 1, 0},
        {"battle name must be a word, not a number", head + "[BATTLE NAME] 12\n" + kPercentages, 1, 2},
        {"battle without threshold or branches", head + "[BATTLE NAME] x\n" + kPercentages, 0, 0},
        {"outcome with one capital too few", head + "[BATTLE NAME] x\n[WIN THRESHOLD] total Victory\n" + kPercentages,
         1, 3},
        {"outcome draw", head + "[BATTLE NAME] x\n[WIN THRESHOLD] DRAW\n" + kPercentages, 0, 0},
        {"percentages out of order",
         head + "[BATTLE NAME] x\n[BLUE REPAIR VEHICLE %] 1\n[BLUE REFIT %] 1\n" + kPercentages.substr(45), 1, 3},
        {"a percentage missing", head + "[BATTLE NAME] x\n" + kPercentages.substr(0, kPercentages.size() - 16), 1, 0},
        {"percentage without a number", head + "[BATTLE NAME] x\n[BLUE REFIT %] ten\n", 1, 3},
        {"threshold after a branch", head + "[BATTLE NAME] x\n[NEXT BATTLE IF WIN] y\n[WIN THRESHOLD] draw\n", 1, 4},
        {"stray character in a name", head + "[BATTLE NAME] St. Lo\n" + kPercentages, 1, 2},
        {"unknown keyword", head + "[BATTLE TITLE] x\n", 1, 2},
        {"two numbers on one line are a word", head + "[BATTLE NAME] x\n[BLUE REFIT %] 5 5\n", 1, 3},
        {"number followed by letters is a word", head + "[BATTLE NAME] x\n[BLUE REFIT %] 12a\n", 1, 3},
    };
    for (const ScriptCase& c : cases) {
        Campaign campaign;
        // Starts at -1, a value no case expects, so a line the parser failed to set cannot pass
        // for a right one.
        int32_t line = -1;
        EXPECT_EQ(parse(campaign, c.script, &line), c.result) << c.what;
        if (c.line) {
            EXPECT_EQ(line, c.line) << c.what;
        }
    }
}

// A branch keyword may be followed directly by the next keyword, be it the other branch or the
// first percentage. The branch is then empty and the next keyword is not taken for its name.
TEST(CampaignScript, BranchKeywordsWithoutWordsLeaveBranchesEmpty) {
    Campaign c;
    ASSERT_EQ(parse(c, "[PLAYER FORCE] blue\n[BATTLE NAME] a\n[NEXT BATTLE IF WIN]\n[NEXT BATTLE IF LOSE] b\n" +
                           kPercentages + "[BATTLE NAME] b\n[NEXT BATTLE IF WIN] a\n[NEXT BATTLE IF LOSE]\n" +
                           kPercentages),
              0);
    ASSERT_EQ(c.missions.size(), 2u);
    EXPECT_EQ(c.missions[0].winBranch, "");
    EXPECT_EQ(c.missions[0].lossBranch, "b");
    EXPECT_EQ(c.missions[1].winBranch, "a");
    EXPECT_EQ(c.missions[1].lossBranch, "");
}

// Levels rise from 0 for total defeat through 4 for a draw to 8 for total victory. The spellings
// mix lower case, a capital on the first word, capitals on both words and all capitals; a capital
// on the second word alone is refused in AcceptsExactlyTheGrammar.
TEST(CampaignScript, OutcomeSpellings) {
    const struct {
        const char* text;
        int32_t level;
    } cases[] = {
        {"total defeat", 0},     {"Major defeat", 1},     {"Tactical Defeat", 2}, {"MINOR DEFEAT", 3},
        {"Draw", 4},             {"minor victory", 5},    {"Tactical victory", 6}, {"Major Victory", 7},
        {"TOTAL VICTORY", 8},
    };
    for (const auto& o : cases) {
        Campaign c;
        ASSERT_EQ(parse(c, std::string("[PLAYER FORCE] blue\n[BATTLE NAME] x\n[WIN THRESHOLD] ") + o.text + "\n" +
                               kPercentages),
                  0)
            << o.text;
        EXPECT_EQ(c.missions[0].winThreshold, o.level) << o.text;
    }
}

TEST(CampaignScript, FailureLineAndWhatStaysStored) {
    std::string script = "[PLAYER FORCE] red\n[BATTLE NAME] first\n" + kPercentages;  // lines 1 to 10
    script += "\n\n\n[BATTLE NAME] second\n[BLUE REFIT %] 1\n";                      // lines 11 to 15
    Campaign c;
    int32_t line = 0;
    EXPECT_EQ(parse(c, script, &line), 1);
    EXPECT_EQ(line, 16) << "the input ended where [BLUE REPAIR VEHICLE %] was due";
    EXPECT_EQ(scannerLineNumber(), 16);
    EXPECT_EQ(c.playerSide, 1u);
    // The second battle counts although its percentages are incomplete, because it is added before
    // they are all read. A caller that gets 1 holds a partly filled campaign.
    ASSERT_EQ(c.missions.size(), 2u) << "what the actions stored before the failure stays";
    EXPECT_EQ(c.missions[1].supplyPercent[0][kSupplyRefit], 1);

    Campaign d;
    EXPECT_EQ(parse(d, "[PLAYER FORCE] red\n\n\n\n\n\n\n\n\n\n\n\n\n[BATTLE NAME] 12\n", &line), 1);
    EXPECT_EQ(line, 14);
}

TEST(CampaignScript, ConstructorMakesTheCampaignCurrent) {
    // Holds only if campaigns from tests run earlier in the same process cleared the pointer when
    // they were destroyed.
    EXPECT_EQ(currentCampaign, nullptr);
    {
        Campaign c;
        EXPECT_EQ(currentCampaign, &c);
        // The length, 18, covers the text without a closing newline, so the end of input may
        // directly follow a value.
        EXPECT_EQ(parseDataText("[PLAYER FORCE] red", 18, kStartCampaignScript), 0);
        EXPECT_EQ(c.playerSide, 1u);
    }
    EXPECT_EQ(currentCampaign, nullptr);
    // The 1 comes from the battle's missing percentages, not from the absent campaign. The length,
    // 35, is 19 characters for the first line and 16 for the second.
    EXPECT_EQ(parseDataText("[PLAYER FORCE] red\n[BATTLE NAME] x\n", 35, kStartCampaignScript), 1)
        << "without a campaign the actions are dropped, the grammar still holds";
}

}  // namespace
