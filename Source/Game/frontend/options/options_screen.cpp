/*
 * Shows the game's options as selectors and hands the chosen values back to the front-end host.
 * The constructor reads the host's current choices and translates each into an item number, and
 * applyChoices translates the item numbers back, so the two must use the same mapping. The message
 * toggles dialog does the same for two further settings. Both write by taking a fresh copy of the
 * host's choices and changing only their own fields, so neither undoes what the other stored.
 */
#include "frontend/options/options_screen.h"

#include "core/text/text_database.h"
#include "engine/images/font.h"
#include "frontend/common/labelled_selector.h"
#include "frontend/common/screen_parts.h"
#include "frontend/front_end_host.h"
#include "frontend/options/hotkeys_screen.h"
#include "ui/framed_popup.h"
#include "ui/image_button.h"
#include "ui/text_widgets.h"

// Returns the fixed sizes plus, if the current size is not among them, a fifth entry for it. The
// pair 0, 0 matches the first entry, so it adds nothing. A current 1600 x 1200 is appended and
// chosen as item 4. If just one dimension is 0, the screen's value fills it: 0 x 900 on a screen
// 1920 wide becomes 1920 x 900.
DisplaySizeItems displaySizeItems(int32_t currentWidth, int32_t currentHeight, int32_t screenWidth,
                                  int32_t screenHeight) {
    DisplaySizeItems items;
    items.sizes = {{0, 0}, {1024, 768}, {1152, 864}, {1280, 960}};
    for (size_t i = 0; i < items.sizes.size(); ++i)
        if (items.sizes[i].first == currentWidth && items.sizes[i].second == currentHeight) {
            items.chosen = static_cast<int32_t>(i);
            return items;
        }
    items.sizes.emplace_back(currentWidth != 0 ? currentWidth : screenWidth, currentHeight != 0 ? currentHeight : screenHeight);
    items.chosen = 4;
    return items;
}

namespace {

constexpr const char* kOptionsKey = "main options screen";

// The height of a note: its lines times the note font's line height.
int noteHeight(const std::string& text) {
    Font* font = frontEndFont(1);
    if (!font) return 0;
    const WrapResult wrapped = wrapText(
        text.data(), static_cast<int>(text.size()), 270, 1000,
        [](void* ctx, unsigned char c) { return static_cast<int>(static_cast<Font*>(ctx)->glyphWidth(c)); }, font);
    // The cap equals the height of the block addNote creates: three lines of 14 give 42, while
    // seven would give 98 and are cut to 80. The wrap width of 270 must likewise match that block,
    // or the controls below would be placed for the wrong number of lines.
    return std::min<int>(80, static_cast<int>(wrapped.lines.size()) * font->lineHeight());
}

void addNote(Widget* parent, int x, int top, const std::string& text) {
    static const float kWhite[3] = {1.0f, 1.0f, 1.0f};
    new TextBlock(parent, x, top, 270, 80, 0, text, frontEndFont(1), kWhite);
}

FramedPopupSelector* selectorOfItems(Widget* parent, int labelText, int selectorX, int y, int popupWidth,
                                     const std::vector<std::string>& items) {
    addScreenLabel(parent, 265, y - 4, 235, 24, frontEndText(kOptionsKey, labelText), -1, 28);
    auto* menu = new FramedPopupMenu(3, popupWidth, false);
    for (const std::string& item : items) new FramedPopupMenuItem(menu, item, 0, true, false);
    return new FramedPopupSelector(menu, parent, selectorX, y, 0, false);
}

}  // namespace

OptionsScreen::OptionsScreen(Widget* parent) : Widget(parent, -1, -1, 1024, 768, false, true, true) {
    setBackground("main options screen background");
    addScreenLabel(this, 0, 618, width, 20, frontEndText(kOptionsKey, 0), 0, 28);
    const OptionChoices now = frontEndHost ? frontEndHost->optionChoices() : OptionChoices();
    // The note heights are needed before the controls are placed, because each note pushes down
    // what stands below it.
    const int h12 = noteHeight(frontEndText(kOptionsKey, 12));
    const int h5 = noteHeight(frontEndText(kOptionsKey, 5));
    const bool multisampleExtension = frontEndHost && frontEndHost->hasMultisampleExtension();
    const int h7 = noteHeight(frontEndText(kOptionsKey, multisampleExtension ? 7 : 8));

    sound = addLabelledSelector(260, this, 265, 500, 580, 235, kOptionsKey, 1, "on or off", false, 0);
    // Item 0 means on and item 1 means off in these selectors. Settings stored as "off" flags,
    // such as musicOff, therefore map the other way round from soundOn.
    sound->select(now.soundOn ? 0 : 1, false);
    music = addLabelledSelector(220, this, 265, 540, 543, 235, kOptionsKey, 17, "on or off", false, 0);
    music->select(now.musicOff ? 1 : 0, false);

    int32_t screenW = 1024, screenH = 768;
    if (frontEndHost) frontEndHost->screenSize(screenW, screenH);
    sizes = displaySizeItems(now.displayWidth, now.displayHeight, screenW, screenH);
    std::vector<std::string> sizeTexts;
    for (size_t i = 0; i < sizes.sizes.size(); ++i)
        sizeTexts.push_back(i == 0 ? frontEndText(kOptionsKey, 11)
                                   : std::to_string(sizes.sizes[i].first) + " x " + std::to_string(sizes.sizes[i].second));
    displaySize = selectorOfItems(this, 10, 500, 506, 260, sizeTexts);
    displaySize->select(sizes.chosen, false);
    addNote(this, 510, 504, frontEndText(kOptionsKey, 12));

    verticalSync = addLabelledSelector(260, this, 265, 500, 469 - h12, 235, kOptionsKey, 2, "on better or off faster", false, 0);
    verticalSync->select(now.verticalSync ? 0 : 1, false);
    rendering = addLabelledSelector(260, this, 265, 500, 432 - h12, 235, kOptionsKey, 3, "speedvsquality message", false, 0);
    rendering->select(now.renderingSetting, false);
    graphicsQuality = addLabelledSelector(260, this, 265, 500, 395 - h12, 235, kOptionsKey, 4,
                                          "options screen texture quality", false, 0);
    graphicsQuality->select(now.graphicsQuality, false);
    addNote(this, 510, 393 - h12, frontEndText(kOptionsKey, 5));
    // Rows are 37 apart, and 111 is three such steps below vertical sync. With h12 = 28 and h5 =
    // 14, vertical sync is at 441, graphics quality at 367 and this row at 469 - 28 - 14 - 111 =
    // 316, which is 37 plus the note's 14 below graphics quality.
    const int m = 469 - h12 - h5 - 111;
    multisample = addLabelledSelector(260, this, 265, 500, m, 235, kOptionsKey, 6, "on or off", false, 0);
    multisample->select(now.multisample ? 0 : 1, false);
    // Without the extension the stored value is overridden: item 1 is selected and item 0
    // disabled, so applying the screen stores multisample as false.
    if (!multisampleExtension) {
        multisample->select(1, false);
        multisample->setItemEnabled(0, false, false);
    }
    addNote(this, 510, m - 2, frontEndText(kOptionsKey, multisampleExtension ? 7 : 8));
    const int l = m - 37 - h7;
    language = addLabelledSelector(260, this, 265, 500, l, 235, kOptionsKey, 9, "languages supported", false, 0);
    if (activeTextDatabase) {
        const int32_t count = activeTextDatabase->variantCount("codes for languages supported");
        // Searches from the last code down and never compares entry 0. The index found is used
        // directly as the item number, and applyChoices uses the item number to look up the code,
        // so both text tables must list the languages in the same order.
        for (int32_t i = count - 1; i >= 1; --i)
            if (languageCodeFromString(frontEndText("codes for languages supported", i)) == now.languageCode) {
                language->select(i, false);
                break;
            }
    }
    // The selector exists only for such graphics. Otherwise atiPicking stays null, and
    // applyChoices leaves the stored mode as it was.
    if (frontEndHost && frontEndHost->atiGraphics()) {
        atiPicking = addLabelledSelector(260, this, 265, 500, l - 37, 235, kOptionsKey, 13, "on or off", false, 0);
        atiPicking->select(now.atiPickingMode == 1 ? 0 : 1, false);
        addNote(this, 510, l - 39, frontEndText(kOptionsKey, 14));
    }

    ImageButton* apply = addScreenButton(this, ButtonKind::Medium, static_cast<int>(0.2 * width + 77), 105, kApply,
                                         frontEndText("confirmations", 2), true);
    // The other two buttons are offset by this button's real width. If it is 77, they start at 77
    // + 409 = 486 and 77 + 614 = 691, with the fractions cut off.
    const int b = apply->width;
    addScreenButton(this, ButtonKind::Medium, static_cast<int>(b + 0.4 * width), 105, kKeys, frontEndText(kOptionsKey, 16));
    addScreenButton(this, ButtonKind::Medium, static_cast<int>(b + 0.6 * width), 105, kToggles, frontEndText(kOptionsKey, 18));
}

void OptionsScreen::applyChoices() {
    if (!frontEndHost) return;
    // Read again rather than kept from the constructor: the toggles dialog can store its own
    // settings while this screen is open, and an older copy would overwrite them.
    OptionChoices c = frontEndHost->optionChoices();
    c.soundOn = sound->current == 0;
    c.musicOff = music->current == 1;
    c.renderingSetting = rendering->current;
    c.graphicsQuality = graphicsQuality->current;
    c.multisample = multisample->current == 0;
    c.verticalSync = verticalSync->current == 0;
    if (language->current >= 0)
        c.languageCode = languageCodeFromString(frontEndText("codes for languages supported", language->current));
    // An item number outside the list keeps the stored size. Item 0 writes 0 for both dimensions,
    // which displaySizeItems recognises as its first entry next time.
    if (displaySize->current >= 0 && static_cast<size_t>(displaySize->current) < sizes.sizes.size()) {
        c.displayWidth = sizes.sizes[static_cast<size_t>(displaySize->current)].first;
        c.displayHeight = sizes.sizes[static_cast<size_t>(displaySize->current)].second;
    }
    // The mode is 1 for on and 2 for off. A stored mode other than 1 is shown as off and becomes 2
    // once applied.
    if (atiPicking) c.atiPickingMode = atiPicking->current == 0 ? 1 : 2;
    frontEndHost->applyOptionChoices(c);
}

bool OptionsScreen::handleCommand(int command) {
    switch (command) {
        case kApply:
            // applyChoices reads the selectors after close(), so close() must not destroy them or
            // this screen right away. The parent gets its command last, when the host already has
            // the new choices.
            close();
            applyChoices();
            if (parent) parent->sendCommand(330);
            return true;
        case kKeys:
            new HotkeysScreen(this);
            return true;
        case kToggles:
            new MessageTogglesDialog(this);
            return true;
        default:
            return false;
    }
}

void OptionsScreen::draw() {
    Widget::draw();
    announceScreenOnce(announced, "options");
}

// ---- The message toggles ----

MessageTogglesDialog::MessageTogglesDialog(Widget* parent) : Widget(parent, -1, -1, 1024, 768, false, true, true) {
    setBackground("main options screen background");
    addScreenLabel(this, 0, 620, width, 20, frontEndText(kOptionsKey, 19), 0, 28);
    const OptionChoices now = frontEndHost ? frontEndHost->optionChoices() : OptionChoices();
    // Full tree detail first, then the reduced one.
    treeDetail = selectorOfItems(this, 20, 500, 580, 260, {frontEndText(kOptionsKey, 21), frontEndText(kOptionsKey, 22)});
    treeDetail->select(now.reducedTreeDetail ? 1 : 0, false);
    bumpMapping = addLabelledSelector(260, this, 265, 500, 543, 235, "toggle messages", 17, "on or off", false, 0);
    bumpMapping->select(now.bumpMappingOff ? 1 : 0, false);
    addScreenButton(this, ButtonKind::Medium, (width - 77) / 2, 105, kOk, frontEndText("confirmations", 2), true);
}

bool MessageTogglesDialog::handleCommand(int command) {
    if (command != kOk) return false;
    if (frontEndHost) {
        // Starts from the host's current choices, so the settings owned by the options screen pass
        // through unchanged.
        OptionChoices c = frontEndHost->optionChoices();
        c.reducedTreeDetail = treeDetail->current == 1;
        c.bumpMappingOff = bumpMapping->current == 1;
        frontEndHost->applyOptionChoices(c);
    }
    close();
    return true;
}

void MessageTogglesDialog::draw() {
    Widget::draw();
    announceScreenOnce(announced, "message toggles");
}
