/*
 * Runs two command-driven screens that pass their results to the front-end host. The player
 * options start from the host's stored mode and skill, go through playerChoiceRules after each
 * change of a selector, and are written back just before the chosen game is started. The identity
 * screen turns the sound off when it opens, has the host set or check a side's password, and gives
 * the sound its former state when it is left. Its error message is started by showError and faded
 * out by onTimer.
 */
#include "frontend/player/player_screens.h"

#include <algorithm>

#include "core/time/clock.h"
#include "frontend/common/labelled_selector.h"
#include "frontend/common/screen_parts.h"
#include "frontend/front_end_host.h"
#include "frontend/player/player_choice.h"
#include "scenario/campaign_script.h"
#include "scenario/force_table.h"
#include "scenario/game_files.h"
#include "ui/framed_popup.h"
#include "ui/image_button.h"

// ---- Player options ----

PlayerOptionsScreen::PlayerOptionsScreen(Widget* parent, bool networkBarredIn, bool quickBattleIn)
    : Widget(parent, -1, -1, 640, 405, false, true, true), networkBarred(networkBarredIn), quickBattle(quickBattleIn) {
    setBackground("force choice screen background");
    const int h = height;
    addScreenLabel(this, 0, h - 120, width, 80, frontEndText("options screen", 0), 0, 27);
    playerConfigSelector = addLabelledSelector(300, this, 40, 210, h - 170, 170, "options screen", 1,
                                               "options screen player config menu", false, kPlayersChanged);
    skillSelector = addLabelledSelector(300, this, 40, 210, h - 215, 170, "options screen", 2,
                                        "options screen skill menu", false, kSkillChanged);
    if (frontEndHost) {
        GameFileHost& files = frontEndHost->gameFiles().host();
        playerConfigSelector->select(itemOfPlayMode(files.storedPlayMode()), false);
        // A stored level above 5 shows the last item, since the skill items run from 0 to 5.
        skillSelector->select(static_cast<int>(std::min<uint32_t>(files.skillLevel(), 5)), false);
    }
    // The stored pair may break the rules for this game, so they are applied once before the
    // player touches a selector.
    updateChoices();
    addScreenButton(this, ButtonKind::Medium, 400, 30, kBack, frontEndText("confirmations", 3));
    addScreenButton(this, ButtonKind::Medium, 500, 30, kGo, frontEndText("confirmations", 2), true);
}

// Feeds both selections to playerChoiceRules and copies the answer back to the selectors. With
// player item 3 and skill item 5 the rules give skill item 1; the player item stays at 3 unless a
// campaign or a barred network rules it out, and then becomes 0.
void PlayerOptionsScreen::updateChoices() {
    PlayerChoiceInput in;
    in.playerItem = playerConfigSelector->current;
    in.skillItem = skillSelector->current;
    in.networkBarred = networkBarred != 0;
    in.campaign = currentCampaign != nullptr;
    in.humanOpponentAllowed = currentCampaign && currentCampaign->humanOpponentAllowed;
    const PlayerChoiceRules rules = playerChoiceRules(in);
    // The loops below only disable, so items barred by an earlier choice must be enabled again
    // first.
    skillSelector->enableAll();
    playerConfigSelector->enableAll();
    if (rules.skillItem != skillSelector->current) skillSelector->select(rules.skillItem, false);
    if (rules.playerItem != playerConfigSelector->current) playerConfigSelector->select(rules.playerItem, false);
    for (int32_t i = 0; i < kPlayerConfigItems; ++i)
        if (!rules.playerEnabled[size_t(i)]) playerConfigSelector->setItemEnabled(i, false, false);
    for (int32_t i = 0; i < kSkillItems; ++i)
        if (!rules.skillEnabled[size_t(i)]) skillSelector->setItemEnabled(i, false, false);
}

bool PlayerOptionsScreen::handleCommand(int command) {
    switch (command) {
        case kGo: {
            close();
            const uint32_t mode = playModeOfItem(playerConfigSelector->current);
            if (frontEndHost) {
                GameFileHost& files = frontEndHost->gameFiles().host();
                files.setStoredPlayMode(mode);
                // A negative index would turn into a huge level in the unsigned cast, so it counts
                // as 0.
                files.setSkillLevel(static_cast<uint32_t>(std::max(skillSelector->current, 0)));
                frontEndHost->startChosenGame(mode);
            }
            return true;
        }
        case kBack:
            close();
            if (parent) parent->sendCommand(quickBattle ? 331 : 330);
            return true;
        case kSkillChanged:
        case kPlayersChanged:
            updateChoices();
            return true;
        default:
            return false;
    }
}

// ---- Password field ----

PasswordField::PasswordField(Widget* parentIn, int xIn, int yIn, int w, int h, int maxLengthIn, Font* fontIn,
                             const float* rgb)
    : TextField(parentIn, xIn, yIn, w, h, std::string(), maxLengthIn, fontIn, rgb, nullptr) {}

void PasswordField::draw() {
    // The secret is never drawn: a hot-seat opponent sits beside the screen.
    std::string secret;
    // The swap puts the real text aside without copying it, and the stars take its length: "abc"
    // is drawn as three stars.
    secret.swap(text);
    text.assign(secret.size(), '*');
    TextField::draw();
    // The real text must be back before this returns, since handleCommand reads the field's text
    // as the password.
    text.swap(secret);
}

// ---- Player identity ----

PlayerIdentityScreen::PlayerIdentityScreen(bool setPassword, const uint32_t* sideIn, const int32_t* forceRowIn)
    : Widget(nullptr, 0, 0, -1, -1, false, true, true), side(sideIn ? *sideIn : 2), setting(setPassword) {
    // Read before the sound goes off, so that handleCommand can restore the former state and not
    // simply turn the sound on.
    soundWasOn = frontEndHost && frontEndHost->soundOn();
    if (frontEndHost) frontEndHost->setSoundOn(false);
    setFillBackground(true);
    setBackgroundColor(0.0f, 0.0f, 0.0f);
    setTimer(-1);
    int32_t row = forceRowIn ? *forceRowIn : (frontEndHost ? frontEndHost->forceRowOfSide(side) : 0);
    // The row indexes forceTable, so one outside the table falls back to row 0.
    if (row < 0 || row >= static_cast<int32_t>(kForceRowCount)) row = 0;
    const ForceRow& force = forceTable[size_t(row)];

    constexpr int W = 600, H = 210;
    auto* panel = new Widget(this, -1, -1, W, H, false, true, true);
    panel->setFillBackground(true);
    panel->setBackgroundColor(0.0f, 0.0f, 0.0f);
    auto* insignia = new Widget(panel, 10, 60, 128, 128, false, true, false);
    insignia->setBackground(std::string("insignia ") + force.nation);
    static const float kWhite[3] = {1.0f, 1.0f, 1.0f};
    addScreenLabel(panel, 0, 40, 148, 12, force.nation, 0, 1, kWhite);
    addScreenLabel(panel, 160, H - 58, W - 170, 40, frontEndText("password", setPassword ? 0 : 1), -1, 27);
    static const float kBlack[3] = {0.0f, 0.0f, 0.0f};
    passwordField = new PasswordField(panel, 160, H - 102, W - 170, 20, 32, frontEndFont(28), kBlack);
    passwordField->setFillBackground(true);
    passwordField->setBackgroundColor(0.85f, 0.85f, 0.8f);
    addScreenButton(panel, ButtonKind::LargeOrange, W - 140, 15, setPassword ? kSet : kCheck,
                    frontEndText("confirmations", 2), true);
    if (!setPassword) addScreenButton(panel, ButtonKind::LargeOrange, W - 310, 15, kCancel, frontEndText("confirmations", 3));
    errorLabel = addScreenLabel(panel, 160, H - 122, W - 170, 16, frontEndText("password", 2), -1, 16);
    errorLabel->setVisible(false);
    // The cover has the place and size of the error label; as its alpha rises, the message fades
    // out beneath it.
    errorCover = new Widget(panel, 160, H - 122, W - 170, 16, false, true, false);
    errorCover->setFillBackground(true);
    errorCover->setVisible(false);
}

void PlayerIdentityScreen::showError(int32_t text) {
    passwordField->text.clear();
    errorLabel->setText(frontEndText("password", text));
    errorLabel->setVisible(true);
    errorCover->setVisible(true);
    // Alpha 0 leaves the message readable at first; onTimer raises it, counting from errorShownAt.
    errorCover->alpha = 0.0f;
    errorShownAt = coreClock.nowMs;
}

bool PlayerIdentityScreen::handleCommand(int command) {
    if (command != kSet && command != kCheck && command != kCancel) return false;
    if (!frontEndHost) {
        close();
        return true;
    }
    FrontEndHost& host = *frontEndHost;
    if (command == kSet) {
        // An empty password would protect nothing.
        if (passwordField->text.empty()) {
            showError(3);
            return true;
        }
        host.setSoundOn(soundWasOn != 0);
        close();
        host.verifyOrSetPassword(passwordField->text, side);
        return true;
    }
    if (command == kCheck) {
        // The check comes before close, so that a wrong password leaves the screen open for
        // another try.
        if (!host.verifyOrSetPassword(passwordField->text, side)) {
            showError(2);
            return true;
        }
        close();
        host.setSoundOn(soundWasOn != 0);
        host.identityConfirmed();
        return true;
    }
    close();
    host.setSoundOn(soundWasOn != 0);
    host.identityCancelled();
    return true;
}

void PlayerIdentityScreen::onTimer() {
    if (!errorLabel->visible) return;
    // Unsigned subtraction gives the right age even if the millisecond clock has wrapped round to
    // 0 since the error was shown.
    const uint32_t t = coreClock.nowMs - errorShownAt;
    if (t >= 4001) {
        errorLabel->setVisible(false);
        errorCover->setVisible(false);
    } else if (t >= 1501) {
        // The message stands clear for 1500 ms and is then covered over the next 2500 ms: at 2750
        // ms the alpha is 1250 / 2500 = 0.5.
        errorCover->alpha = static_cast<float>(t - 1500) / 2500.0f;
        errorCover->markDirty();
    }
}

void PlayerOptionsScreen::draw() {
    Widget::draw();
    announceScreenOnce(announced, "player options");
}

void PlayerIdentityScreen::draw() {
    Widget::draw();
    announceScreenOnce(announced, "player identity");
}
