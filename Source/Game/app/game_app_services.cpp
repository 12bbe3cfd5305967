// Small services of the game application: the skill-level table, opening a few
// screens with the state they need, side passwords, menu music, the module
// icons, force names with their placeholders, the force background, and the
// main menu's splash widget.
#include <cstring>
#include <functional>
#include <memory>

#include "app/core_system.h"
#include "app/game_app.h"
#include "audio/music.h"
#include "battle/battle.h"
#include "core/io/haval.h"
#include "core/io/stream.h"
#include "core/text/text_database.h"
#include "editor/scenario_editor.h"
#include "frontend/front_end_screens.h"
#include "frontend/quick_battle/quick_battle_screen.h"

const DifficultyRow difficultyTable[6] = {
    {0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0.5f, 1.0f, 80, 1.0f, {0.14f, 0.126f, 0.084f}, 0, 0, 0},
    {1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0.5f, 1.0f, 80, 1.0f, {0.14f, 0.126f, 0.084f}, 1, 0, 0},
    {2, 1, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 1.0f, 80, 1.0f, {0.14f, 0.126f, 0.084f}, 1, 1, 0},
    {3, 0, 0, 1, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0.7f, 1.0f, 60, 0.6f, {0.14f, 0.126f, 0.084f}, 1, 1, 0},
    {4, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1.01f, 0.8f, 30, 0.2f, {0.112f, 0.1008f, 0.084f}, 1, 1, 0},
    {5, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0.5f, 1.0f, 90, 1.0f, {0.14f, 0.126f, 0.084f}, 1, 1, 1},
};

namespace {

TextDatabase* texts() { return coreSystem ? coreSystem->textDatabase : nullptr; }

}  // namespace

// ---- Splash screen ----

SplashScreen::SplashScreen(Widget* parent, int x, int y) : Widget(parent, x, y, 1024, 768, false, true, true) {}

void SplashScreen::onTimer() { markDirty(); }

// ---- Skill level ----

const DifficultyRow& GameApp::difficultyRow() {
    int32_t level = options.skillLevel;
    // The table has six rows; a level from a damaged file must not read past it.
    if (level < 0) level = 0;
    if (level > 5) level = 5;
    return difficultyTable[level];
}

// ---- Screens ----

void GameApp::showLoadProgress(Widget* parent, uint32_t side) {
    cursorShown = 0;
    progressPanel = new Widget(parent, -1, -1, -1, -1, false, true, true);
    progressPanel->setFillBackground(true);
    progressPanel->setBackgroundColor(0.0f, 0.0f, 0.0f);
    progressScreen = new LoadProgressScreen(progressPanel, side);
}

void GameApp::proceedToForceChoice(bool skipChoice, bool quickBattle, uint32_t groupA, uint32_t groupB,
                                   uint32_t battleType) {
    if (!files.setupData) {
        showMainMenu();
        return;
    }
    session.startCommand = 3 * (quickBattle ? 1 : 0) + 325;
    if (!skipChoice) {
        showChooseForceScreen(groupA, groupB, battleType);
        return;
    }
    readAsCurrentVersion = 1;
    showBlankScreen();
}

void GameApp::prepareSetupData() {
    files.setupFromMemory = 1;
    files.setupData = std::make_unique<MemoryStream>(16384);
    files.turnState = 7;
}

void GameApp::updateForceAvailability(bool quickBattleRules, int32_t year, int32_t month, int32_t day,
                                      bool includeKind8, uint32_t region) {
    forceAvailability = ::updateForceAvailability(quickBattleRules, year, month, day, includeKind8, region);
}

uint32_t GameApp::forceCategoryAvailability(uint32_t nation, uint32_t category) const {
    if (nation >= kForceRowCount || category < 1 || category > kPurchaseCategories) return 0;
    return forceAvailability[nation][category - 1];
}

void GameApp::showNetworkHostScreen() {
    session.receiver.reset();  // a header half received from an earlier peer is dropped
    openScreenRoot();
    new NetworkHostScreen(rootPanel);
}

void GameApp::showPlayerIdentityScreen(const uint32_t* side, void* force) {
    const uint32_t shown = side && *side != 2 ? *side : files.localSide;
    new PlayerIdentityScreen(files.passwordDigest[shown & 1].empty(), side, static_cast<const int32_t*>(force));
}

void GameApp::openQuickBattleScreen(Widget* parent) { quickBattleScreen = new QuickBattleScreen(parent); }

void GameApp::showBriefing(bool flag) {
    if (battleInstance) battleInstance->autoPauseCheck();
    new BriefingScreen(flag, files.localSide);
}

// ---- Side passwords ----

namespace {

uint32_t sideIndex(uint32_t side, uint32_t localSide) { return (side == 2 ? localSide : side) & 1; }

}  // namespace

bool GameApp::sideHasPassword(uint32_t side) const {
    return !files.passwordDigest[sideIndex(side, files.localSide)].empty();
}

bool GameApp::checkSidePassword(const std::string& typed, uint32_t side) {
    std::string& stored = files.passwordDigest[sideIndex(side, files.localSide)];
    if (!stored.empty()) {
        if (!files.passwordOpens(typed, sideIndex(side, files.localSide))) return false;
        // A digest from an older file is cut short: once its password is known,
        // keep the whole one, so the next save no longer lets other texts in.
        if (!isWholePasswordDigest(stored)) havalPasswordDigest(typed, stored);
        return true;
    }
    havalPasswordDigest(typed, stored);
    if (storedPlayMode() == 3 && !scenarioEditor) {
        openScreenRoot();
        new SaveGameScreen(true, false);
    }
    return true;
}

// ---- Music ----

void GameApp::playMusic(uint32_t cue, bool looping, bool restart, float gain) {
    if (!restart && musicSound && musicSound->isPlaying()) return;
    if (options.setting34) return;
    stopMusic();
    musicSound = createMusic(cue, looping);
    if (!musicSound) return;
    musicSound->setGain(gain);
}

void GameApp::stopMusic() { musicSound.reset(); }

// ---- Module icons ----

void GameApp::showModuleIcons(Widget* parent) {
    auto* main = new Widget(parent, 2, 2, 101, 110, false, true, false);
    main->setBackground("module icon main game", 1, true);
    main->setPassEventsToParent(true);
    int x = 2;
    for (int row = 1; row <= 6; ++row) {
        const ContentModule& m = contentModuleTable[row];
        if (!isModuleInstalled(row) || (m.kind != kModuleAddOn && m.kind != kModuleContentPack)) continue;
        x += 103;
        auto* icon = new Widget(parent, x, 2, 101, 110, false, true, false);
        if (m.iconKey[0]) icon->setBackground(m.iconKey, 1, true);
        icon->setPassEventsToParent(true);
    }
}

// ---- Force names ----

std::string GameApp::replaceForcePlaceholders(std::string textIn,
                                              const std::function<std::string(int)>& replacement) {
    static const char kMarks[] = "!@#$%^";
    // Each pass replaces the first occurrence of the first placeholder (in
    // mark order) that the text holds. A replacement that holds a placeholder
    // itself would never end: the passes are bounded by the text's growth.
    size_t passes = 0;
    const size_t limit = 4096;
    for (;;) {
        bool replaced = false;
        for (int i = 0; i < 6; ++i) {
            const std::string mark(3, kMarks[i]);
            const size_t at = textIn.find(mark);
            if (at == std::string::npos) continue;
            textIn.replace(at, 3, replacement(i));
            replaced = true;
            break;
        }
        if (!replaced || ++passes >= limit) break;
    }
    return textIn;
}

std::string GameApp::forceName(const std::string& key, uint32_t number, bool defaultOnly) {
    TextDatabase* db = texts();
    if (!db) return std::string();
    const std::string replacementKey = defaultOnly ? "force names bluered" : "force names alliedaxis";
    return replaceForcePlaceholders(db->lookup(key, int32_t(number), defaultOnly),
                                    [&](int i) { return db->lookup(replacementKey, i, defaultOnly); });
}

void GameApp::forceBackgroundImage(uint32_t side, std::string& name) {
    TextDatabase* db = texts();
    name = "force-specific background ";
    if (db) name += db->lookup("force names bluered", side == 0 ? 2 : 5, true);
    if (coreSystem) coreSystem->pickImageVariant(name);
}
