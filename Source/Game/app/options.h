// The options record (the user's settings) and the preferences file
// "Preferences.pfc" that stores it in the user folder.
#pragma once

#include <cstdint>
#include <string>

class Stream;
struct FilePath;

constexpr uint32_t kQuickBattleChoiceCount = 91;
// Format version the writer stores.
constexpr uint32_t kOptionsFormatVersion = 7;
// Bytes of the preferences file as the writer lays it out.
constexpr uint32_t kPreferencesFileBytes = 504;
// Default language code ("E").
constexpr uint16_t kDefaultLanguageCode = 0x4500;

struct OptionsRecord {
    int32_t skillLevel = 4;
    int32_t playMode = 0;
    bool setting03 = true;
    bool setting04 = false;
    // The floating icons: 0 none, 1 contact icons only, 2 contact icons and
    // unit markers (Option-I steps it). Soldiers keep their far detail for
    // longer at 2.
    int32_t iconMode = 2;
    bool setting06 = true;
    bool setting07 = true;
    int32_t setting08 = 2;
    bool setting09 = false;
    bool setting10 = false;
    bool setting11 = true;
    bool verticalSync = false;
    int32_t graphicsQuality = 3;
    int32_t detailLevel = 3;
    bool multisample = false;
    bool setting16 = false;
    int32_t setting17 = 0;
    bool setting18 = true;
    bool soundOn = true;
    bool setting20 = false;
    // The message-toggles dialog's two switches: the bump-mapping effect kept off
    // (otherwise it follows the weather), and trees kept off their most detailed model.
    bool bumpMappingOff = false;
    bool reducedTreeDetail = false;
    bool setting23 = false;
    // The camera shake: 0 none, 1 reduced, 2 full (Option-C steps it). Stored as 2
    // minus the value, so a file from before the setting existed reads as full.
    int32_t cameraShake = 2;
    uint16_t languageCode = kDefaultLanguageCode;
    int32_t quickBattleChoices[kQuickBattleChoiceCount] = {};
    uint8_t joinAddress[4] = {};
    uint16_t joinPort = 0;
    uint16_t setting29 = 0;
    uint16_t setting30 = 0;
    int32_t setting31 = 0;
    bool setting32 = false;
    bool reservedFlag = false;
    bool setting34 = false;
    int32_t setting35 = 0;

    // The defaults.
    OptionsRecord();

    // Writes the preferences layout (504 bytes). Sets setting23 from the shared
    // shader effect first and stores the sound system's sound-on state.
    void write(Stream& s);
    // Reads the layout back, item by item, adjusting older versions. A stream
    // too short for the layout, or whose list count runs past its end, leaves
    // the defaults and gives false. With apply set (and success), the sound and
    // the terrain detail distance follow the record (applyOptionEffects).
    bool read(Stream& s, bool apply);
};

// One row of the detail table, chosen by OptionsRecord::detailLevel.
struct DetailLevelRow {
    int32_t row;
    int32_t first;
    float second;
    float third;  // the terrain detail distance
};
extern const DetailLevelRow detailLevelTable[8];

// The terrain detail distance read by the terrain and the battle; 20 until
// options are applied.
extern float terrainDetailDistance;

// The two effects of applying options: the sound system's sound switch and the
// terrain detail distance from the detail table (a level outside 0..7 is
// clamped). GameApp::applyOptions calls this.
void applyOptionEffects(const OptionsRecord& options);

// ---- The preferences file ----

// "<user folder>/Preferences.pfc"; makes the user folder. False when no user
// folder can be made.
bool preferencesFilePath(FilePath& out);
// Reads the file into options when it exists and is not a folder. A missing,
// unreadable, short or damaged file leaves the defaults and gives false.
bool loadPreferencesFile(OptionsRecord& options, const FilePath& path, bool apply);
// Writes options to a temporary file beside path and renames it into place, so
// a failed save leaves the old file whole.
bool savePreferencesFile(OptionsRecord& options, const FilePath& path);
// The multisample choice stored in the preferences file at path (false when the
// file is missing or bad); used before any window exists.
bool readMultisampleFlagFromPreferences(const std::string& path);
