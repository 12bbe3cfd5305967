#include "frontend/briefing/briefing_screen.h"

#include "core/io/stream.h"
#include "frontend/common/screen_parts.h"
#include "frontend/front_end_host.h"
#include "scenario/briefing/briefing_texts.h"
#include "scenario/campaign_script.h"
#include "scenario/game_files.h"
#include "ui/text_widgets.h"

namespace {

// The briefing of the loaded game file; false when it has none or it does not read.
bool readLoadedBriefing(BriefingTexts& out) {
    if (!frontEndHost) return false;
    GameFiles& files = frontEndHost->gameFiles();
    if (!files.briefingBlock || files.briefingBlock->size() == 0) return false;
    MemoryStream block(*files.briefingBlock, 0);
    return out.readCompressed(block, files.briefingVersion) == BriefingReadResult::Ok;
}

}  // namespace

BriefingScreen::BriefingScreen(uint32_t modeIn, uint32_t side)
    : Widget(nullptr, 0, 0, -1, -1, false, true, true), mode(modeIn), sections(BriefingTexts::kTextsPerSide) {
    setFillBackground(true);
    setBackgroundColor(0.0f, 0.0f, 0.0f);
    BriefingTexts texts(true);
    if (readLoadedBriefing(texts)) takeTexts(texts, side);
    bool anyText = !notes.empty();
    for (const std::string& text : sections) anyText = anyText || !text.empty();
    // Nothing to read: the screen is left at once, so the battle is not held
    // behind an empty window.
    if (!anyText && !currentCampaign) {
        handleCommand(kContinue);
        return;
    }
    buildPanel();
}

void BriefingScreen::takeTexts(const BriefingTexts& texts, uint32_t side) {
    const auto& own = texts.texts[side & 1u];
    for (size_t i = 0; i < own.size() && i < sections.size(); ++i) sections[i] = printableText(own[i]);
    notes = printableText(texts.extraText);
    for (const auto& [label, value] : texts.pairs) {
        if (!notes.empty()) notes += "   ";
        notes += printableText(label) + ": " + printableText(value);
    }
}

void BriefingScreen::buildPanel() {
    auto* panel = new Widget(this, -1, -1, kPanelWidth, kPanelHeight, false, true, false);
    panel->setFillBackground(true);
    panel->setBackgroundColor(0.12f, 0.13f, 0.1f);
    static const float kNotes[3] = {0.85f, 0.8f, 0.55f};
    static const float kText[3] = {0.85f, 0.85f, 0.8f};
    constexpr int kMargin = 30, kGap = 10;
    const int textWidth = kPanelWidth - 2 * kMargin;
    int top = kPanelHeight - kMargin;
    // Each block shrinks to its lines; the next starts under it. What does not fit
    // above the button is cut, never drawn over it.
    auto addBlock = [&](const std::string& text, int fontSlot, const float* rgb) {
        const int room = top - (kContinueY + 40);
        if (text.empty() || room < 20) return;
        auto* block = new TextBlock(panel, kMargin, top, textWidth, room, 0, text, frontEndFont(fontSlot), rgb);
        top = block->y - panel->y - kGap;  // the block's place is kept on the screen
    };
    addBlock(notes, 28, kNotes);
    for (const std::string& text : sections) addBlock(text, 28, kText);
    addScreenButton(panel, ButtonKind::Medium, kContinueX, kContinueY, kContinue, frontEndText("confirmations", 2), true);
}

bool BriefingScreen::handleCommand(int command) {
    if (command != kContinue) return false;
    close();
    if (frontEndHost) frontEndHost->briefingClosed(mode);
    return true;
}

void BriefingScreen::draw() {
    Widget::draw();
    announceScreenOnce(announced, "briefing");
}
