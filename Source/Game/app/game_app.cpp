// The game application's creation and destruction: the order of the start-up
// steps, preferences, text tables and language column, user folders, bone
// names, fonts and cursors; and the cursor the frame draws.
#include "app/game_app.h"
#include "app/setup/objective_tint.h"
#include "app/screens/end_of_battle_link.h"
#include "scenario/mission_data.h"
#include "scenario/objectives/mission_in_battle.h"
#include "app/battle_view/game_battle_view.h"
#include "app/screens/front_end_link.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/core_system.h"
#include "app/setup/battle_roster_factory.h"
#include "app/frame_step.h"
#include "audio/music.h"
#include "battle/links/soldier_loadout_links.h"
#include "audio/cues/sound_cues.h"
#include "core/io/resource_manager.h"
#include "core/text/text_database.h"
#include "engine/animation/animation_clip.h"
#include "engine/images/font.h"
#include "engine/images/image.h"
#include "map/build/map_object_table.h"
#include "app/view_hooks.h"
#include "soldiers/figure/default_figure_tables.h"
#include "soldiers/figure/figure_tables.h"
#include "structures/facade_catalogue.h"
#include "vehicles/vehicle_types.h"
#include "weapons/weapon_tables.h"

// Set while the fields are initialised and cleared by the destructor, but only if it still points
// to the object being destroyed.
GameApp* gameApp = nullptr;
// Read once per loading of the text tables, so it must be set before the game is constructed to
// cover the start-up.
bool GameApp::recordMissingTexts = false;

// Each entry completes the name of a text table, so "new zealand" stands for "soldier names new
// zealand". Nations without such a table are skipped at loading.
const char* const soldierNameNations[kNationNameCount] = {
    "afghan", "american", "arabic",  "british", "german",    "russian",       "canadian", "dutch",
    "polish", "italian",  "new zealand", "ukrainian", "french", "brazilian", "south african", "indian"};

// The row number is the cursor index and also the index into cursorImages, so the order of the
// rows must stay in step with whatever sets cursorIndex.
const CursorRow cursorHotSpotTable[kCursorCount] = {
    {"cursor arrow 2d", 1, 20},       {"cursor arrow 3d", 1, 21},     {"cursor target", 1, 28},
    {"cursor support", 1, 29},        {"cursor support smoke", 1, 29}, {"cursor support air", 1, 29},
    {"cursor move", 1, 28},           {"cursor mount", 1, 28},        {"cursor prohibited", 16, 15},
    {"cursor prohibited move", 1, 28}, {"cursor prohibited mount", 1, 28},
};

namespace {

// The font table the widget toolkit draws its texts with.
Font* fontOfSlot(int slot) {
    // Null before the fonts are loaded as well as for a slot outside the table, so the caller has
    // to cope with a missing font.
    if (!gameApp || slot < 0 || slot >= kFontSlotCount) return nullptr;
    return gameApp->fonts[slot];
}

void framedPopupClosed(Widget* menu) {
    if (gameApp) gameApp->popupClosed(menu);
}

// With coloured false the font is loaded without a colour and r, g and b are ignored, which is why
// those rows hold zeros.
struct FontSlot {
    const char* name;
    bool coloured;
    float r, g, b;
};

// Scales colour bytes to the range 0 to 1: 186 * k255 is about 0.73.
constexpr float k255 = 1.0f / 255.0f;
// The row number is the slot number passed to fontOfSlot, so moving a row changes the font of
// every text drawn with that slot. Many rows share one font file and differ only in colour.
const FontSlot kFontSlots[kFontSlotCount] = {
    {"font monaco 12", false, 0, 0, 0},
    {"font geneva 9", false, 0, 0, 0},
    {"font jv 11", false, 0, 0, 0},
    {"font jv 7 aa", true, 1, 1, 1},
    {"font jv 7 aa", true, 0.33f, 0.33f, 0.33f},
    {"font jv 7 aa", true, 0, 0, 0},
    {"font jv 7 aa", true, 0, 1, 0},
    {"font jv 7 aa", true, 35 * k255, 186 * k255, 0},
    {"font jv 7 aa", true, 131 * k255, 191 * k255, 25 * k255},
    {"font jv 7 aa", true, 164 * k255, 164 * k255, 145 * k255},
    {"font jv 7 aa", true, 199 * k255, 80 * k255, 37 * k255},
    {"font jv 7 aa", true, 245 * k255, 46 * k255, 0},
    {"font jv 7 aa", true, 172 * k255, 168 * k255, 138 * k255},
    {"font jv 7 aa", true, 57 * k255, 54 * k255, 40 * k255},
    {"font jv 7 aa", true, 0.678f, 0.784f, 0.18f},
    {"font jv 7 aa", true, 1, 0, 0},
    {"font jv 9 bold aa", true, 1, 1, 1},
    {"font jv 9 bold aa", true, 0, 0, 0},
    {"font jv 9 bold aa", true, 0.33f, 0.33f, 0.33f},
    {"font jv 9 bold aa", true, 0, 1, 0},
    {"font jv 9 bold aa", true, 1, 0, 0},
    {"font jv 10 aa", true, 1, 1, 1},
    {"font jv 10 bold aa", true, 1, 1, 1},
    {"font trajan pro 18 aa", true, 0, 0, 0},
    {"font trajan pro 18 aa", true, 0.67f, 0.25f, 0},
    {"font trajan pro 18 aa", true, 0.5f, 0.5f, 0.5f},
    {"font trajan pro 18 aa", true, 1, 1, 1},
    {"font trajan pro 30 aa", true, 1, 1, 1},
    {"font modern 12 aa", true, 1, 1, 1},
    {"font modern 12 aa", true, 0.33f, 0.33f, 0.33f},
    {"font modern 12 aa", true, 0, 0, 0},
    {"font modern big aa", true, 1, 1, 1},
    {"font trajan pro 18 aa", true, 209 * k255, 133 * k255, 52 * k255},
    {"font trajan pro 18 aa", true, 240 * k255, 200 * k255, 104 * k255},
    {"font jv 7 aa", true, 240 * k255, 200 * k255, 104 * k255},
    {"font jv 7 aa", true, 0, 0, 0},
};

// Skeleton bones by hierarchy level.
struct BoneLevel {
    int level;
    // Unused entries are null and end the row early. Level 6 fills all 14 places, so a longer row
    // needs a larger array.
    const char* names[14];
};
const BoneLevel kBoneLevels[] = {
    {0, {"bip01", "bip01 pelvis", "bip01 spine"}},
    {1,
     {"bip01 spine1", "bip01 spine2", "bip01 spine3", "bip01 neck", "bip01 l clavicle", "bip01 r clavicle",
      "bip01 l upperarm", "bip01 r upperarm"}},
    {2, {"bip01 l forearm", "bip01 r forearm", "bip01 r hand"}},
    {3, {"bip01 l thigh", "bip01 r thigh", "bip01 l calf", "bip01 r calf"}},
    {4, {"bip01 head", "bip01 l hand", "bip01 l foot", "bip01 r foot"}},
    {5,
     {"bip01 l finger0", "bip01 l finger1", "bip01 l finger2", "bip01 l finger3", "bip01 l finger4",
      "bip01 r finger0", "bip01 r finger1", "bip01 r finger2", "bip01 r finger3", "bip01 r finger4",
      "bip01 l toe0", "bip01 r toe0"}},
    {6,
     {"bip01 l foretwist", "bip01 l foretwist1", "bip01 r foretwist", "bip01 r foretwist1", "bip01 l finger01",
      "bip01 l finger11", "bip01 l finger21", "bip01 l finger31", "bip01 l finger41", "bip01 r finger01",
      "bip01 r finger11", "bip01 r finger21", "bip01 r finger31", "bip01 r finger41"}},
    {7,
     {"bip01 l finger02", "bip01 l finger12", "bip01 l finger22", "bip01 l finger32", "bip01 l finger42",
      "bip01 r finger02", "bip01 r finger12", "bip01 r finger22", "bip01 r finger32", "bip01 r finger42"}},
};

TextDatabase* texts() { return coreSystem ? coreSystem->textDatabase : nullptr; }

// Only a is lowered, and only its ASCII letters, so b must be given in lower case. "Yes" matches
// "yes", while "yes " fails on its length.
bool equalsIgnoringCase(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

}  // namespace

// The caller gets no separate ownership to track: the object registers itself as the current
// handler, and shutdownGame deletes it through that pointer.
AppHandler* createGameApp() { return new GameApp(); }

void GameApp::initFields() {
    // The AppHandler base made this the current handler; the session member set
    // up its fields and its keep-alive timer.
    session.versionText = "v2.20";
    files.userFolders.assign(kUserFolderCount, FilePath());
    // Published before the hooks are set, because fontOfSlot and framedPopupClosed find the game
    // through this global.
    gameApp = this;
    battleEnvironment = std::make_unique<GameBattleEnvironment>(*this);
    // The game keeps ownership and hands out a bare pointer, so the destructor has to withdraw it
    // before the object goes. The same holds for the front-end host.
    installBattleEnvironment(battleEnvironment.get());
    frontEndLink = std::make_unique<GameFrontEndLink>(*this);
    frontEndHost = frontEndLink.get();
    uiHooks.font = fontOfSlot;
    uiHooks.framedPopupClosed = framedPopupClosed;
    installGameBattleView(*this);
    installBattleRosterHooks(*this);
    installEndOfBattleLink(*this);
}

// Sets up the fields and hooks only: no tables are loaded, no folders are made and no window is
// opened.
GameApp::GameApp(FieldsOnly) { initFields(); }

GameApp::GameApp() {
    initFields();
    moduleWarningCount = initContentModules();
    resolveCatalogueInheritance();
    // Must precede the text tables, which are built for options.languageCode, and startUp, which
    // reads options.verticalSync.
    loadPreferences();
    // The loaders free whatever an entry holds before they replace it, so the entries must be null
    // before startUp calls them.
    for (auto& f : fonts) f = nullptr;
    for (auto& c : cursorImages) c = nullptr;
    loadTextTables();
    // Comes after the text tables because the folder names are read from the text "directories".
    createUserFolders();
    prepareWeaponTable();
    prepareVehicleTypeTable();
    // The soldiers' uniforms, figures and kit come from our built-in tables.
    installSoldierFigureTables(&defaultSoldierFigureTables());
    // What a kind of soldier carries (the roster's ratings, the team types'
    // tallies) is read from those tables and the weapon tables.
    installSoldierTypeSources(&weaponTableLoadouts());
    buildFacadeCatalogue();
    prepareMapObjectTable();
    registerVoiceVariants();
    registerBoneNames();
    installAnimationClipHooks();
    // Stays on during the start-up only; startUp ends by applying the player's own setting.
    setViewSwapInterval(true);
    startUp();
}

GameApp::~GameApp() {
    // Withdrawn only if it is still this game's, so that an environment installed later by another
    // object is left in place. The front-end host, the widget hooks and gameApp are tested in the
    // same way below.
    if (installedBattleEnvironment() == battleEnvironment.get()) installBattleEnvironment(nullptr);
    // The mission the battle's timer served goes with the game.
    battleMissionUpkeep = nullptr;
    objectiveRecordTarget = nullptr;
    uninstallGameBattleView();
    if (frontEndHost == frontEndLink.get()) frontEndHost = nullptr;
    session.releaseConnections();
    savePreferences();
    stopMusic();
    // Each pointer is nulled after the delete, so fontOfSlot, still installed at this point,
    // returns null and not a dead font.
    for (auto& f : fonts) {
        if (f) {
            f->release();
            delete f;
            f = nullptr;
        }
    }
    for (auto& c : cursorImages) {
        delete c;
        c = nullptr;
    }
    if (uiHooks.font == fontOfSlot) uiHooks.font = nullptr;
    if (uiHooks.framedPopupClosed == framedPopupClosed) uiHooks.framedPopupClosed = nullptr;
    if (gameApp == this) gameApp = nullptr;
}

void GameApp::startUp() {
    closeAllWindows();
    basePanel = new Widget(nullptr, 0, 0, -1, -1, false, true, true);
    basePanel->setFillBackground(true);
    basePanel->setBackgroundColor(0.0f, 0.0f, 0.0f);
    // Shows the black panel while the slower loading below runs. No cursor or font exists yet on
    // the first start, so this frame has to do without both.
    drawFrameNow();
    loadCursors();
    // Has to precede the main menu, whose texts would otherwise find only null fonts.
    loadFonts();
    showMainMenu();
    setViewSwapInterval(options.verticalSync);
}

// ---- Preferences ----

bool GameApp::preferencesPath(FilePath& out) { return preferencesFilePath(out); }

void GameApp::loadPreferences() {
    FilePath path;
    // Without a path the options keep the values they already have.
    if (!preferencesPath(path)) return;
    loadPreferencesFile(options, path, true);
}

void GameApp::savePreferences() {
    FilePath path;
    if (!preferencesPath(path)) return;
    savePreferencesFile(options, path);
}

void GameApp::applyOptions() { applyOptionEffects(options); }

// ---- Text tables and language ----

namespace {

// Largest hot-key file of the user's that is read.
constexpr long kMaxUserHotkeyFileBytes = 256 * 1024;

// The user's own hot-key file (written by the command-binding screen) comes
// before the shipped one: the text database keeps the first definition of a key.
void loadUserHotkeys(TextDatabase& db) {
    FilePath folder;
    // A missing folder or file is normal and ends the reading silently; the shipped hot keys then
    // stand alone.
    if (!userFolderLocation(folder)) return;
    std::FILE* f = std::fopen((folder.path + "/hotkeys.txt").c_str(), "rb");
    if (!f) return;
    std::string text;
    char buffer[4096];
    size_t n = 0;
    // The size is tested before each append, so the text passes the limit by at most one buffer. A
    // file of exactly 262144 bytes is read in full, while a longer one stops at 266240 bytes at
    // the latest and is refused below.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && long(text.size()) <= kMaxUserHotkeyFileBytes)
        text.append(buffer, n);
    std::fclose(f);
    if (long(text.size()) > kMaxUserHotkeyFileBytes) {
        std::fprintf(stderr, "Brov: the user's hotkeys.txt is too long and is not read\n");
        return;
    }
    if (!db.loadText(text.data(), uint32_t(text.size())))
        std::fprintf(stderr, "Brov: the user's hotkeys.txt is damaged; the keys after the fault are the game's\n");
}

}  // namespace

void GameApp::loadTextTables() {
    if (!coreSystem) return;
    coreSystem->setLanguage(int16_t(options.languageCode));
    // Fetched after setLanguage, which replaces the database with a new, empty one; a pointer
    // taken earlier would be stale.
    TextDatabase* db = texts();
    if (!db) return;
    if (recordMissingTexts) db->setRecordMissing(true);
    db->load("strings");
    loadUserHotkeys(*db);
    db->load("hotkeys");
    ResourceManager& resources = coreSystem->resourceManager;
    for (const char* nation : soldierNameNations) {
        const std::string table = std::string("soldier names ") + nation;
        if (resources.hasTextFile(table)) db->load(table);
    }
    const int32_t column = selectLanguageColumn();
    // The lookup uses the column of the chosen language, so the tables have to be loaded first.
    // Only "yes", in upper or lower case, turns the flag on.
    languageReversesWords = equalsIgnoringCase(db->lookup("language reverses words", column), "yes") ? 1 : 0;
}

// Finds the variant number that other keys use for the current language. Column 0 is the fallback
// and is never compared: with four variants the loop tries 3, 2 and 1, and the highest match wins
// if a code appears twice.
int32_t GameApp::selectLanguageColumn() {
    TextDatabase* db = texts();
    if (!db) return 0;
    const std::string key = "codes for languages supported";
    const int32_t n = db->variantCount(key);
    if (n < 2) return 0;
    for (int32_t i = n - 1; i >= 1; --i)
        if (languageCodeFromString(db->lookup(key, i)) == options.languageCode) return i;
    return 0;
}

// ---- User folders ----

namespace {

// Compares whole steps between slashes, so "a/../b" and ".." are caught, while "a..b" and "..."
// are ordinary names.
bool hasParentStep(const std::string& path) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0 && end - start == 2) return true;
        start = end + 1;
    }
    return false;
}

// Stops at one character, so the root "/" survives.
std::string withoutTrailingSlashes(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

// Returns the full path of the folder, or an empty string as the refusal. With the user folder
// "/u/data", the text "Saved/" gives "/u/data/Saved".
std::string userSubfolder(const std::string& userFolder, const std::string& text) {
    // The texts come from data files: a folder may only ever land inside the
    // user folder, so ".." steps, NUL bytes and foreign absolute paths are refused.
    if (text.empty() || text.find('\0') != std::string::npos || hasParentStep(text)) return std::string();
    const std::string base = withoutTrailingSlashes(userFolder);
    if (text[0] == '/') {
        const std::string t = withoutTrailingSlashes(text);
        // The character after the base must be a slash, otherwise "/u/database" would pass as
        // lying inside "/u/data". The base itself is refused too, being no subfolder.
        if (t.size() > base.size() && t.compare(0, base.size(), base) == 0 && t[base.size()] == '/') return t;
        return std::string();
    }
    std::string rel = withoutTrailingSlashes(text);
    // "." and "./" would name the user folder itself and are refused.
    if (rel == "." || rel.empty()) return std::string();
    return base + "/" + rel;
}

// The folder must lie strictly below the base; both are compared as plain text, so ".." steps have
// to be ruled out beforehand, as userSubfolder does.
bool makeFoldersWithin(const std::string& within, const std::string& folder) {
    const std::string base = withoutTrailingSlashes(within);
    if (folder.size() <= base.size() || folder.compare(0, base.size(), base) != 0 || folder[base.size()] != '/')
        return false;
    // One mkdir(2) per missing step below the base (parents first).
    size_t pos = base.size() + 1;
    bool ok = true;
    while (pos <= folder.size()) {
        size_t end = folder.find('/', pos);
        if (end == std::string::npos) end = folder.size();
        // For "/u/a/b" within "/u" this makes "/u/a" and then "/u/a/b"; doubled slashes give empty
        // steps, which are passed over. The result is that of the last step alone, so an earlier
        // failure shows only if the final folder fails as well.
        if (end > pos) ok = createFolder(FilePath(folder.substr(0, end), true));
        pos = end + 1;
    }
    return ok;
}

void GameApp::createUserFolders() {
    files.userFolders.resize(kUserFolderCount);
    TextDatabase* db = texts();
    FilePath user;
    // Without a database or a user folder the entries keep what they held, which on the first
    // start is empty paths.
    if (!db || !userFolderPath(user)) return;
    const std::string key = "directories";
    // A text the database lacks (its 255 blanks) names no folder.
    auto folderText = [&](int32_t k) -> std::string {
        const std::string& t = db->lookup(key, k, true);
        return t == db->missingText() ? std::string() : t;
    };
    // Entry 0 is the games folder, and the other entries are placed below it, so it has to be
    // settled first.
    std::string games = userSubfolder(user.path, folderText(0));
    if (games.empty()) {
        std::fprintf(stderr, "Brov: the games folder named by \"directories\" is refused; using %s\n",
                     user.path.c_str());
        games = withoutTrailingSlashes(user.path);
    }
    files.userFolders[0] = FilePath(games, true);
    for (int k = 1; k < kUserFolderCount; ++k) {
        // Entry 2 gets no folder here and is missing from the list of folders to make below.
        if (k == 2) continue;
        std::string folder;
        const std::string text = folderText(k);
        // Only relative texts count here, although userSubfolder would accept an absolute path
        // inside its base.
        if (!text.empty() && text[0] != '/') folder = userSubfolder(games, text);
        if (folder.empty()) {
            // A folder text that would leave the games folder is not used; its
            // files go to the games folder itself.
            std::fprintf(stderr, "Brov: folder %d named by \"directories\" is refused\n", k);
            folder = games;
        }
        files.userFolders[size_t(k)] = FilePath(folder, true);
    }
    makeFoldersWithin(user.path, games);
    // A folder that fell back to the games folder needs no second making.
    for (int k : {1, 3, 4, 5, 6, 7})
        if (files.userFolders[size_t(k)].path != games) makeFoldersWithin(games, files.userFolders[size_t(k)].path);
}

// ---- Bones ----

void GameApp::registerBoneNames() {
    if (!coreSystem) return;
    ResourceManager& resources = coreSystem->resourceManager;
    // Declared outside both loops because the third argument is false for the very first bone only
    // and true for every later one, across all levels.
    bool first = true;
    for (const BoneLevel& level : kBoneLevels) {
        for (const char* name : level.names) {
            if (!name) break;
            resources.setBoneLevel(name, level.level, !first);
            first = false;
        }
    }
}

// ---- Fonts and cursors ----

void GameApp::loadFonts() {
    // A repeated call replaces the whole set, so font pointers obtained earlier through fontOfSlot
    // are dead afterwards and must be fetched again.
    for (auto& f : fonts) {
        if (f) {
            f->release();
            delete f;
            f = nullptr;
        }
    }
    std::string code;
    if (TextDatabase* db = texts()) {
        code = db->lookup("font file code", selectLanguageColumn());
        // Without the key the fonts keep their base names.
        if (code == db->missingText()) code.clear();
    }
    // The code becomes a suffix of the file name: a code "xy" turns "font jv 11" into "font jv 11
    // xy".
    if (!code.empty()) code = " " + code;
    for (int i = 0; i < kFontSlotCount; ++i) {
        const FontSlot& slot = kFontSlots[i];
        const float rgb[3] = {slot.r, slot.g, slot.b};
        fonts[i] = new Font();
        fonts[i]->load(std::string(slot.name) + code, slot.coloured ? rgb : nullptr);
    }
}

void GameApp::loadCursors() {
    for (int i = 0; i < kCursorCount; ++i) {
        // Deleting null does nothing, so the first call works like a later one, which replaces the
        // images.
        delete cursorImages[i];
        cursorImages[i] = new Image(cursorHotSpotTable[i].image, 1);
    }
}

Image* GameApp::cursorImage(int32_t& hotX, int32_t& hotY) {
    // When the cursor is hidden or the index is out of range, hotX and hotY are left untouched;
    // the caller may use them only with a non-null result.
    if (!cursorShown || cursorIndex >= uint32_t(kCursorCount)) return nullptr;
    hotX = cursorHotSpotTable[cursorIndex].hotX;
    hotY = cursorHotSpotTable[cursorIndex].hotY;
    return cursorImages[cursorIndex];
}

Image* GameApp::cursorImageIndexed(int32_t& hotX, int32_t& hotY, int32_t& index) {
    // The index is written even when no image is returned, unlike the hot spot.
    index = int32_t(cursorIndex);
    return cursorImage(hotX, hotY);
}
