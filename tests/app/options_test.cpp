/*
 * Checks how the options record is written, read back, adjusted from older versions and saved as a
 * preferences file. The helpers produce the bytes of a default record, which the tests patch at
 * fixed offsets and read into a fresh or reused record. Those offsets rest on one layout: a head
 * that ends in the count at bytes 18 and 19, 91 two-byte choices from byte 20, then the tail items
 * from byte 202, 504 bytes in all. Some tests change process-wide state such as the graphics
 * vendor, the shared shader effect or XDG_DATA_HOME, and set it again at their end so that later
 * tests do not inherit it.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/io/file_path.h"
#include "engine/render/graphics_caps.h"
#include "core/io/stream.h"
#include "engine/effects/shader_effect.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// The 600 bytes are room to write in; the result is cut to what write produced, 504 bytes.
Bytes defaultsFile() {
    OptionsRecord r;
    MemoryStream s(600);
    r.write(s);
    return Bytes(s.data(), s.data() + s.size());
}

// Reads bytes into a fresh record; returns the result of read.
bool readBytes(const Bytes& b, OptionsRecord& r) {
    // The extra byte keeps the capacity above zero for an empty file. The stream's size is still
    // that of the bytes written, so a short input ends where it should.
    MemoryStream s(uint32_t(b.size()) + 1);
    if (!b.empty()) s.write(b.data(), uint32_t(b.size()));
    s.seek(0, kSeekStart);
    return r.read(s, false);
}

// Stores v with its lowest byte first, as the file does: version 7 becomes 07 00 00 00.
void setU32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// The list of choices rewritten with n values 1, 2, 3, ...
Bytes withChoiceList(int n) {
    // Keeps the 18 bytes before the count, writes a new count and n values, then appends the
    // default tail from byte 202. The tail therefore moves: with 100 values it starts at byte 220.
    // The high byte of a value is always 0, so n must stay below 256.
    Bytes b = defaultsFile();
    Bytes out(b.begin(), b.begin() + 18);
    out.push_back(uint8_t(n));
    out.push_back(uint8_t(n >> 8));
    for (int i = 0; i < n; ++i) {
        out.push_back(uint8_t(i + 1));
        out.push_back(0);
    }
    out.insert(out.end(), b.begin() + 202, b.end());
    return out;
}

// Compares the written forms, so a field that is not stored cannot make two records differ. It
// writes from copies because write also updates the record, replacing setting23 with the state of
// the shared effect.
bool sameSettings(const OptionsRecord& a, const OptionsRecord& b) {
    MemoryStream sa(600), sb(600);
    OptionsRecord ca = a, cb = b;
    ca.write(sa);
    cb.write(sb);
    return sa.size() == sb.size() && std::equal(sa.data(), sa.data() + sa.size(), sb.data());
}

}  // namespace

// The head ends in 0x5B 0x00, the count 91. Choice i then lies at byte 20 + 2 * i, so choice 88 is
// at byte 196, and the list ends after 182 bytes, at 202.
TEST(OptionsFile, DefaultsWriteTheKnownLayout) {
    Bytes b = defaultsFile();
    ASSERT_EQ(b.size(), 504u);
    const Bytes head = {0x07, 0x00, 0x00, 0x00, 0x04, 0x00, 0x01, 0x02, 0x01, 0x03,
                        0x01, 0x03, 0x01, 0x00, 0x02, 0x00, 0x45, 0x00, 0x5B, 0x00};
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 20), head);
    // Quick-battle defaults, then the tail items.
    EXPECT_EQ(b[20 + 2 * 6], 6);
    EXPECT_EQ(b[20 + 2 * 88], 9);
    EXPECT_EQ(b[20 + 2 * 85], 1);
    const Bytes tail = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0x00, 0x00, 0x01};
    EXPECT_EQ(Bytes(b.begin() + 202, b.begin() + 215), tail);
    for (size_t i = 229; i < 504; ++i) ASSERT_EQ(b[i], 0) << i;
}

TEST(OptionsFile, DefaultQuickBattleNationsAreTheFirstOfEachSide) {
    OptionsRecord r;
    EXPECT_EQ(r.quickBattleChoices[6], 6);
    EXPECT_EQ(r.quickBattleChoices[7], 0);  // side 0: the first row
    EXPECT_EQ(r.quickBattleChoices[8], 9);  // side 1: the first row of the second side
    EXPECT_EQ(r.quickBattleChoices[9], 0);
    const Bytes b = defaultsFile();
    EXPECT_EQ(b[20 + 2 * 7], 0);
    EXPECT_EQ(b[20 + 2 * 8], 9);
}

namespace {
// Empty overrides make the effect usable without a graphics context; the test sets program by
// hand.
struct StubEffect : ShaderEffect {
    void init(const std::string&, const std::string&) override {}
    void draw() override {}
};
}  // namespace

TEST(OptionsFile, TheShaderEffectFlagRecordsTheSharedEffectsState) {
    StubEffect effect;
    struct Case {
        const char* what;
        ShaderEffect* shared;
        uint32_t program;
        uint8_t byte;
    } cases[] = {
        {"no shared effect", nullptr, 0, 0},
        {"an effect that did not build", &effect, 0, 0},
        {"an effect with its program", &effect, 17, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        effect.program = c.program;
        currentShaderEffect = c.shared;
        OptionsRecord r;
        r.setting23 = !c.byte;  // the stored state is replaced, whatever it was
        MemoryStream s(600);
        r.write(s);
        // Cleared before the checks, since a failing ASSERT returns at once and would leave the
        // global pointing at this test's local effect.
        currentShaderEffect = nullptr;
        EXPECT_EQ(r.setting23, c.byte != 0);
        ASSERT_EQ(s.size(), 504u);
        EXPECT_EQ(s.data()[221], c.byte);
    }
}

// Each row sets a version and one byte in a default file and names the field that must come out
// changed or kept. Icon mode shows the order of steps: version 1 stores it one lower, so byte 1
// becomes 2, while byte 2 becomes 3, which is outside the modes and falls back to 2. The shake
// rows fit 2 minus the byte: 0 gives 2 and 3 gives -1.
TEST(OptionsFile, OlderVersionsAreAdjusted) {
    struct Case {
        uint32_t version;
        size_t offset;
        uint8_t byte;
        int32_t OptionsRecord::*field;
        int32_t want;
    } cases[] = {
        {4, 4, 3, &OptionsRecord::skillLevel, 4},
        {4, 4, 1, &OptionsRecord::skillLevel, 1},
        {0, 4, 1, &OptionsRecord::skillLevel, 3},
        {7, 4, 3, &OptionsRecord::skillLevel, 3},
        {3, 14, 1, &OptionsRecord::setting08, 2},
        {4, 14, 1, &OptionsRecord::setting08, 1},
        {1, 7, 1, &OptionsRecord::iconMode, 2},  // two states, stored one lower
        {1, 7, 0, &OptionsRecord::iconMode, 1},
        {2, 7, 2, &OptionsRecord::iconMode, 2},
        {7, 7, 0, &OptionsRecord::iconMode, 0},
        // Outside the three modes: the default, never a mode the key cannot step from.
        {1, 7, 2, &OptionsRecord::iconMode, 2},
        {7, 7, 3, &OptionsRecord::iconMode, 2},
        {7, 7, 0xFF, &OptionsRecord::iconMode, 2},
        {7, 9, 0xFF, &OptionsRecord::graphicsQuality, -1},  // one-byte ints are signed
        {7, 205, 0, &OptionsRecord::cameraShake, 2},
        {7, 205, 3, &OptionsRecord::cameraShake, -1},
    };
    for (const Case& c : cases) {
        Bytes b = defaultsFile();
        setU32(b, 0, c.version);
        b[c.offset] = c.byte;
        OptionsRecord r;
        ASSERT_TRUE(readBytes(b, r));
        EXPECT_EQ(r.*c.field, c.want) << "version " << c.version << " offset " << c.offset;
    }
}

// One record is read into again and again, so each shorter list must also clear what the one
// before it left: after 100 values, of which 91 are kept, the list of 10 has to zero entries 10 to
// 90. An empty list gives 0 at entry 6, not the default 6.
TEST(OptionsFile, ChoiceListsOfOtherLengths) {
    OptionsRecord r;
    ASSERT_TRUE(readBytes(withChoiceList(100), r));
    EXPECT_EQ(r.quickBattleChoices[0], 1);
    EXPECT_EQ(r.quickBattleChoices[90], 91);
    EXPECT_TRUE(r.setting18) << "the dropped values are consumed, not read as later items";
    ASSERT_TRUE(readBytes(withChoiceList(10), r));
    EXPECT_EQ(r.quickBattleChoices[9], 10);
    for (int i = 10; i < 91; ++i) ASSERT_EQ(r.quickBattleChoices[i], 0) << i;
    ASSERT_TRUE(readBytes(withChoiceList(0), r));
    EXPECT_EQ(r.quickBattleChoices[6], 0);

    Bytes negative = defaultsFile();
    negative[19] = 0xFF;  // count -165 (signed): no values, and the rest misread but in bounds
    // Without the 182 bytes of values 322 bytes remain, enough for the items that follow the list.
    negative.erase(negative.begin() + 20, negative.begin() + 202);
    EXPECT_TRUE(readBytes(negative, r));
}

TEST(OptionsFile, AtiOnlySettingAndRoundTrip) {
    int32_t vendor = graphicsCaps.glVendor;
    Bytes b = defaultsFile();
    b[202] = 1;
    OptionsRecord r;
    // The same bytes are read twice and only the vendor differs: 2 stands for ATI, 1 for another
    // driver.
    graphicsCaps.glVendor = 1;
    ASSERT_TRUE(readBytes(b, r));
    EXPECT_EQ(r.setting17, 2) << "never changed from 2 without an ATI driver";
    graphicsCaps.glVendor = 2;
    ASSERT_TRUE(readBytes(b, r));
    EXPECT_EQ(r.setting17, 1);

    OptionsRecord custom;
    custom.skillLevel = 2;
    custom.playMode = 4;
    custom.setting11 = false;
    custom.cameraShake = 1;
    custom.languageCode = 0x4400;
    custom.quickBattleChoices[90] = -3;
    custom.joinAddress[0] = 192;
    custom.joinAddress[3] = 7;
    custom.joinPort = 50123;
    custom.setting29 = 65535;
    custom.setting35 = 2;
    custom.reservedFlag = true;
    // This survives the round trip because the vendor is still 2 from the check above.
    custom.setting17 = 1;
    MemoryStream s(600);
    custom.write(s);
    s.write("after", 5);
    s.seek(0, kSeekStart);
    OptionsRecord back;
    ASSERT_TRUE(back.read(s, false));
    EXPECT_TRUE(sameSettings(back, custom));
    char after[5];
    EXPECT_EQ(s.read(after, 5), 5u);
    EXPECT_EQ(std::string(after, 5), "after") << "the reader stops at the record's end";
    graphicsCaps.glVendor = vendor;
}

// The cuts fall at nothing, inside the version, inside the list and one byte short of the 229 that
// a whole record needs.
TEST(OptionsFile, ShortOrDamagedFilesGiveTheDefaults) {
    Bytes good = defaultsFile();
    Bytes longList = withChoiceList(5);
    longList[18] = 0xFF;
    longList[19] = 0x7F;  // 32767 values announced, a handful present
    std::vector<Bytes> bad = {Bytes{}, Bytes(good.begin(), good.begin() + 3), Bytes(good.begin(), good.begin() + 100),
                              Bytes(good.begin(), good.begin() + 228), longList};
    for (const Bytes& b : bad) {
        OptionsRecord r;
        // Two fields are moved off their defaults first, so a failed read has to reset the record
        // and not merely leave it alone.
        r.skillLevel = 1;
        r.soundOn = false;
        EXPECT_FALSE(readBytes(b, r)) << "size " << b.size();
        EXPECT_TRUE(sameSettings(r, OptionsRecord())) << "size " << b.size();
    }
    // The zero tail may be missing: the record itself is whole.
    OptionsRecord r;
    EXPECT_TRUE(readBytes(Bytes(good.begin(), good.begin() + 229), r));
}

// Byte 11 holds the level as a signed byte: -4 is stored as 0xFC and gives the distance of level
// 0, and 99 gives that of level 7, so levels outside the range are held at its ends.
TEST(OptionsFile, ApplyingSetsTheDetailDistance) {
    struct Case {
        int32_t level;
        float distance;
    } cases[] = {{0, 5.0f}, {3, 10.0f}, {7, 60.0f}, {-4, 5.0f}, {99, 60.0f}};
    for (const Case& c : cases) {
        Bytes b = defaultsFile();
        b[11] = uint8_t(c.level);
        MemoryStream s(600);
        s.write(b.data(), uint32_t(b.size()));
        s.seek(0, kSeekStart);
        // No row expects 0, so a read that fails to apply the level is noticed.
        terrainDetailDistance = 0.0f;
        OptionsRecord r;
        ASSERT_TRUE(r.read(s, true));
        EXPECT_EQ(terrainDetailDistance, c.distance) << c.level;
    }
    terrainDetailDistance = 20.0f;
}

TEST(PreferencesFile, SavedAtomicallyInTheUserFolder) {
    const testsupport::TempFolder temp("brov-prefs");
    ASSERT_TRUE(temp.made());
    const std::string root = temp.path();
    const char* oldXdg = getenv("XDG_DATA_HOME");
    // The value is copied because setenv may invalidate the text getenv returned. Afterwards
    // oldXdg serves only to tell whether the variable was set.
    std::string keep = oldXdg ? oldXdg : "";
    // Must come before the path is asked for, as the user folder is taken from this variable.
    setenv("XDG_DATA_HOME", root.c_str(), 1);

    FilePath path;
    ASSERT_TRUE(preferencesFilePath(path));
    EXPECT_EQ(path.path, root + "/Brov/Preferences.pfc");

    OptionsRecord loaded;
    EXPECT_FALSE(loadPreferencesFile(loaded, path, false)) << "no file yet";
    EXPECT_FALSE(readMultisampleFlagFromPreferences(path.path));

    OptionsRecord saved;
    saved.multisample = true;
    saved.skillLevel = 2;
    ASSERT_TRUE(savePreferencesFile(saved, path));
    EXPECT_EQ(fs::file_size(path.path), 504u);
    ASSERT_TRUE(loadPreferencesFile(loaded, path, false));
    EXPECT_EQ(loaded.skillLevel, 2);
    EXPECT_TRUE(readMultisampleFlagFromPreferences(path.path));
    size_t entries = 0;
    for (auto& e : fs::directory_iterator(root + "/Brov")) (void)e, ++entries;
    EXPECT_EQ(entries, 1u) << "no temporary file is left behind";

    // A damaged file reads as the defaults.
    { std::ofstream(path.path, std::ios::binary | std::ios::trunc) << "junk"; }
    loaded.skillLevel = 1;
    EXPECT_FALSE(loadPreferencesFile(loaded, path, false));
    EXPECT_EQ(loaded.skillLevel, 4);

    if (oldXdg) setenv("XDG_DATA_HOME", keep.c_str(), 1); else unsetenv("XDG_DATA_HOME");
}
