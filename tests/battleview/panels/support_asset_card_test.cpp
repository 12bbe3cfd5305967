// The support asset's card: which delay picture, how many pips, which mission
// and state lines a state gives, and the names an asset shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battleview/panels/support_asset_card.h"
#include "core/text/text_database.h"
#include "weapons/support/support_asset.h"
#include "weapons/support/support_tables.h"

namespace {

// An asset of some rounds left, out of action or not.
class CardAsset : public SupportAsset {
public:
    // Feeds both stock slot 0 and the overall ammunition fraction, so a test that sets it to zero
    // empties the asset by either measure.
    float fraction = 0.5f;
    uint32_t tubes = 4;
    // Class 9 is the one DelayPicturesFollowTheDelayClass maps to "delay good"; the available
    // asset's card relies on this default.
    uint32_t delay = 9;
    uint32_t secondsLeft = 130;
    // Row 0 means no piece: the naming test expects an empty name and icon for it, and the
    // searches through the piece table start at row 1.
    uint32_t row = 0;
    bool destroyed = false;
    bool onMap = false;
    uint32_t pieceCount() const override { return tubes; }
    uint32_t pieceRow() const override { return row; }
    bool isOffMap() const override { return !onMap; }
    bool isDestroyed() const override { return destroyed; }
    // Slots past 0 report empty, so this asset has rounds in its first slot only.
    float stockFraction(uint32_t slot) const override { return slot == 0 ? fraction : 0.0f; }
    float ammunitionFraction() const override { return fraction; }
    uint32_t delayClass() const override { return delay; }
    uint32_t secondsToNextEvent() const override { return secondsLeft; }
};

// Classes 10 and 11 share a picture. Anything outside 8 to 12 falls to "delay poor", on the low
// side (0 and 7) as well as at 13.
TEST(SupportAssetCard, DelayPicturesFollowTheDelayClass) {
    struct Case {
        uint32_t delayClass;
        const char* picture;
    } cases[] = {{8, "delay excellent"}, {9, "delay good"}, {10, "delay average"}, {11, "delay average"},
                 {12, "delay bad"},      {13, "delay poor"}, {7, "delay poor"},    {0, "delay poor"}};
    for (const Case& c : cases) EXPECT_STREQ(delayPictureOf(c.delayClass), c.picture) << c.delayClass;
}

// Six pips, rounded to the nearest with halves going up, so the count changes at odd twelfths:
// 0.74 * 6 = 4.44 fills 4, while 0.75 * 6 = 4.5 fills 5. Full therefore shows from 11/12 on, and
// below 1/12 no pip is filled although rounds remain. A negative fraction gives -1, the value that
// stands for no pips at all.
TEST(SupportAssetCard, PipsFillByTwelfths) {
    struct Case {
        float fraction;
        int32_t filled;
    } cases[] = {{-0.1f, -1}, {0.0f, 0}, {0.08f, 0}, {1.0f / 12.0f, 1}, {0.25f, 2}, {0.5f, 3},
                 {0.74f, 4},  {0.75f, 5}, {0.9f, 5},  {11.0f / 12.0f, 6}, {1.0f, 6}};
    for (const Case& c : cases) EXPECT_EQ(filledPipsOf(c.fraction), c.filled) << c.fraction;
}

// For both text fields -1 means that no line is shown. The fourth argument of assetCardContent is
// the one that reports several assets chosen; turning it on changes the state line from -1 to 33
// for the same asset.
TEST(SupportAssetCard, AnAvailableAssetShowsItsDelayAndPipsAndNoLines) {
    CardAsset a;
    const AssetCardContent card = assetCardContent(a, nullptr, 4, false, false);
    EXPECT_EQ(card.state, kCardAvailable);
    ASSERT_NE(card.delayPicture, nullptr);
    EXPECT_STREQ(card.delayPicture, "delay good");
    EXPECT_EQ(card.filledPips, 3) << "half its rounds: three pips of six";
    EXPECT_EQ(card.tubes, "4");
    EXPECT_EQ(card.missionText, -1);
    EXPECT_EQ(card.stateText, -1);
    EXPECT_FALSE(card.onMap);
    // With several assets chosen the state line says so.
    EXPECT_EQ(assetCardContent(a, nullptr, 4, true, false).stateText, 33);
    a.tubes = 1;
    EXPECT_TRUE(assetCardContent(a, nullptr, 4, false, false).tubes.empty()) << "one tube shows no count";
}

// Being destroyed outranks every other condition set here: the waiting mission would otherwise
// give a mission line, and the default half stock would give three pips.
TEST(SupportAssetCard, ABusyAssetShowsOnlyItsStateLine) {
    CardAsset a;
    a.destroyed = true;
    a.pending = true;  // even a waiting mission shows no line
    const AssetCardContent card = assetCardContent(a, nullptr, 4, false, false);
    EXPECT_EQ(card.state, kCardBusy);
    EXPECT_EQ(card.delayPicture, nullptr);
    EXPECT_EQ(card.filledPips, -1);
    EXPECT_EQ(card.missionText, -1);
    EXPECT_EQ(card.stateText, 24);
}

// filledPipsOf(0.0f) on its own gives 0, so the -1 expected here shows that the card drops the
// pips because of its state, not because of the fraction.
TEST(SupportAssetCard, AnAssetOutOfRoundsShowsNoDelayNorPips) {
    CardAsset a;
    a.fraction = 0.0f;
    const AssetCardContent card = assetCardContent(a, nullptr, 4, false, false);
    EXPECT_EQ(card.state, kCardOutOfRounds);
    EXPECT_EQ(card.delayPicture, nullptr);
    EXPECT_EQ(card.filledPips, -1);
    EXPECT_EQ(card.stateText, 23);
}

// A waiting mission is looked at before the fire phase. The rows with kPhaseEffect show it: with a
// pending mission of kind 6 the line is 16 in red, without one it is 15 in green. White marks fire
// that is still to come or to resume, green a phase under way.
TEST(SupportAssetCard, TheMissionLineFollowsWhatTheAssetIsDoing) {
    struct Case {
        bool pending;
        uint32_t pendingKind;
        uint32_t phase;
        int32_t text;
        int32_t font;
    } cases[] = {
        {true, 1, kPhaseIdle, 25, kFontJv9BoldWhite},           // waits for its response time
        {true, 6, kPhaseEffect, 16, kFontJv9BoldRed},           // a cancellation under way
        {false, 0, kPhaseResuming, 25, kFontJv9BoldWhite},      // fire resumes
        {false, 0, kPhaseEffectOrdered, 13, kFontJv9BoldGreen}, // ordered, no mission waiting
        {false, 0, kPhaseAdjusting, 14, kFontJv9BoldGreen},
        {false, 0, 5, 21, kFontJv9BoldGreen},
        {false, 0, 7, 18, kFontJv9BoldGreen},
        {false, 0, 8, 19, kFontJv9BoldGreen},
        {false, 0, 9, 20, kFontJv9BoldGreen},
        {false, 0, 11, 31, kFontJv9BoldGreen},
        {false, 0, kPhaseEffect, 15, kFontJv9BoldGreen},
    };
    for (const Case& c : cases) {
        CardAsset a;
        a.pending = c.pending;
        a.pendingMission.kind = c.pendingKind;
        // Both the pending and the engaged target get the same kind in every row, so only the
        // pending flag, the mission kind and the phase can change the result.
        a.pendingMission.target.kind = 3;
        a.firePhase = c.phase;
        a.engagedTarget.kind = 3;
        const AssetCardContent card = assetCardContent(a, nullptr, 4, false, false);
        EXPECT_EQ(card.missionText, c.text) << c.phase << " pending " << c.pending;
        EXPECT_EQ(card.missionFont, c.font) << c.phase;
    }
    CardAsset idle;
    EXPECT_EQ(assetCardContent(idle, nullptr, 4, false, false).missionText, -1) << "an idle asset has no line";
}

// The line joins two texts with a time in minutes: 130 seconds reads as 2 min, and 40 seconds as
// less than one. Entry 15 is the same number the mission line test expects for kPhaseEffect.
TEST(SupportAssetCard, FireForEffectTellsTheTimeItHasLeft) {
    TextDatabase texts;
    std::string text = "support\n";
    // An entry's number is its position after the group's heading, so the unused ones must be
    // filled with a dash to bring "min" to 10 and "Effect" to 15.
    for (int i = 0; i <= 15; ++i) text += i == 10 ? "<E>min\n" : i == 15 ? "<E>Effect\n" : "<E>-\n";
    ASSERT_TRUE(texts.loadText(text.data(), uint32_t(text.size())));
    // The active database is a global pointer and the new one is a local object, so the old
    // pointer has to be put back before this test returns.
    TextDatabase* saved = activeTextDatabase;
    activeTextDatabase = &texts;
    CardAsset a;
    a.firePhase = kPhaseEffect;
    a.engagedTarget.kind = 3;
    a.secondsLeft = 130;
    EXPECT_EQ(assetCardContent(a, nullptr, 4, false, false).missionLine, "Effect 2 min");
    a.secondsLeft = 40;
    EXPECT_EQ(assetCardContent(a, nullptr, 4, false, false).missionLine, "Effect <1 min");
    activeTextDatabase = saved;
}

// No "name" texts are loaded here, so the name comes from the table row itself with each word
// capitalised: "m2a1 howitzer 105mm" becomes "M2a1 Howitzer 105mm". The type comes from the
// "support kinds" texts.
TEST(SupportAssetCard, APieceIsNamedFromItsTableRowAndKind) {
    TextDatabase texts;
    std::string text = "support kinds\n";
    for (const char* kind : {"Light gun", "Field gun", "Heavy gun", "Warship", "Infantry gun", "Howitzer"})
        text += std::string("<E>") + kind + "\n";
    ASSERT_TRUE(texts.loadText(text.data(), uint32_t(text.size())));
    TextDatabase* saved = activeTextDatabase;
    activeTextDatabase = &texts;
    uint32_t howitzer = 0;
    // The row is found by its name, and the search stops at the first match, so the test does not
    // depend on where the piece stands in the table.
    for (uint32_t r = 1; r < kArtilleryPieceRows && !howitzer; ++r)
        if (std::string(artilleryPieceRow(r).name) == "m2a1 howitzer 105mm") howitzer = r;
    ASSERT_NE(howitzer, 0u);
    CardAsset a;
    a.row = howitzer;
    a.tubes = 3;
    const AssetCardContent card = assetCardContent(a, nullptr, 4, false, false);
    EXPECT_EQ(card.name, "M2a1 Howitzer 105mm");
    EXPECT_EQ(card.type, "Howitzer");
    EXPECT_EQ(card.secondLine, "3 x") << "the kind ends the same line";
    EXPECT_EQ(a.iconName(), "silhouette m2a1 howitzer 105mm") << "the card's picture is the piece's silhouette";
    CardAsset none;
    EXPECT_TRUE(none.displayName().empty());
    EXPECT_TRUE(none.iconName().empty()) << "no piece, no picture";
    activeTextDatabase = saved;
}

// With the "name" texts loaded, the row's text numbers take over from its raw table name. The
// suffix is added after a space, as in "M7 Priest" and "SP". "Howitzer" is stored only under the
// towed row's kind number yet expected for both pieces, so the two rows must share that kind.
TEST(SupportAssetCard, APieceIsNamedByItsDesignationKindAndSuffixTexts) {
    uint32_t towed = 0, selfPropelled = 0;
    for (uint32_t r = 1; r < kArtilleryPieceRows; ++r) {
        if (std::string(artilleryPieceRow(r).name) == "m2a1 howitzer 105mm" && !towed) towed = r;
        if (std::string(artilleryPieceRow(r).name) == "m7-late") selfPropelled = r;
    }
    ASSERT_NE(towed, 0u);
    ASSERT_NE(selfPropelled, 0u);
    const ArtilleryPieceRow& t = artilleryPieceRow(towed);
    const ArtilleryPieceRow& s = artilleryPieceRow(selfPropelled);
    // The rows' text numbers index this vector directly, so it must stay longer than the largest
    // number either row holds.
    std::vector<std::string> names(2700);
    names[t.nameText] = "M2A1 105mm";
    names[t.kindText] = "Howitzer";
    names[s.nameText] = "M7 Priest";
    names[s.suffixText] = "SP";
    std::string text = "name\n";
    // Blank entries are written out too, because leaving one out would shift the number of every
    // text after it.
    for (const std::string& n : names) text += "<E>" + n + "\n";
    TextDatabase texts;
    ASSERT_TRUE(texts.loadText(text.data(), uint32_t(text.size())));
    TextDatabase* saved = activeTextDatabase;
    activeTextDatabase = &texts;
    struct Case {
        uint32_t row;
        const char* name;
        const char* type;
    };
    for (const Case& c : {Case{towed, "M2A1 105mm", "Howitzer"}, Case{selfPropelled, "M7 Priest SP", "Howitzer"}}) {
        CardAsset a;
        a.row = c.row;
        const AssetCardContent card = assetCardContent(a, nullptr, 4, false, false);
        EXPECT_EQ(card.name, c.name);
        EXPECT_EQ(card.type, c.type) << "the kind of piece from the row's kind text";
    }
    activeTextDatabase = saved;
}

// CardAsset does not override maxPatternSize, so this checks the default that SupportAsset gives.
TEST(SupportAssetCard, EveryAssetKeepsItsPatternWithinTheLimit) {
    CardAsset a;
    EXPECT_FLOAT_EQ(a.maxPatternSize(), 350.0f);
}

}  // namespace
