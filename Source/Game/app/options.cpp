/*
 * Keeps the player's preferences as one record: sets its defaults, turns it into bytes and back,
 * stores it in a file and passes some settings on to the running program. Loading checks the
 * file's size, copies it into memory and lets the record parse it; saving builds the complete
 * image in memory before the file is written. The byte layout has no field tags, so write() and
 * read() must list the same fields in the same order and widths, and conversions for older layouts
 * hang on the leading version number.
 */
#include "app/options.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "app/core_system.h"
#include "core/io/file_path.h"
#include "engine/render/graphics_caps.h"
#include "audio/sound_system.h"
#include "core/io/byte_order.h"
#include "core/io/stream.h"
#include "engine/effects/bump_map_effect.h"
#include "engine/effects/shader_effect.h"
#include "map/obstacles/map_trees.h"
#include "scenario/mission_tables.h"

// Weak, so that readers of preferences outside the game (tools, tests, fuzzers)
// do not pull the whole engine in; without a core system there is no sound system.
#pragma weak coreSystem

const DetailLevelRow detailLevelTable[8] = {
    {0, 60, 0.45f, 5.0f},  {1, 50, 0.60f, 7.0f},  {2, 45, 0.80f, 9.0f},  {3, 40, 1.00f, 10.0f},
    {4, 35, 1.25f, 15.0f}, {5, 30, 1.75f, 20.0f}, {6, 30, 2.50f, 30.0f}, {7, 25, 3.50f, 60.0f},
};

float terrainDetailDistance = 20.0f;


namespace {

// The fields outside the choice list take 47 bytes, 322 with this tail; a 504-byte file thus
// leaves 182 bytes, or 91 two-byte choices.
constexpr uint32_t kTrailingZeroBytes = 275;
// A preferences file is 504 bytes; a list of 32767 choices makes the largest
// layout any writer could produce. Anything bigger is not a preferences file.
constexpr uint32_t kMaxPreferencesFileBytes = 1u << 17;

// The record's fields come from int32_t settings; each keeps its low bytes.
void put8(Stream& s, int32_t v) { writeU8(s, uint8_t(v)); }
void put16(Stream& s, uint32_t v) { writeU16(s, uint16_t(v)); }
void put32(Stream& s, uint32_t v) { writeU32(s, v); }

// Reads items of the layout and remembers whether any was cut short.
class ItemReader {
public:
    // The remaining length is taken once and then counted down here, so nothing else may read from
    // the stream while this reader is in use.
    explicit ItemReader(Stream& s) : s_(s), left_(s.remaining()) {}

    bool ok() const { return ok_; }
    uint32_t left() const { return left_; }

    uint8_t u8() {
        uint8_t b[1] = {0};
        take(b, 1);
        return b[0];
    }
    // Sign-extends the byte: 0xFF gives -1.
    int32_t s8() { return int8_t(u8()); }
    bool flag() { return u8() != 0; }
    uint16_t u16() {
        uint8_t b[2] = {0, 0};
        take(b, 2);
        return getU16(b);
    }
    uint32_t u32() {
        uint8_t b[4] = {0, 0, 0, 0};
        take(b, 4);
        return getU32(b);
    }
    void bytes(uint8_t* out, uint32_t n) { take(out, n); }
    // Skips up to n bytes (the zero tail may be missing in a file written short).
    void skipUpTo(uint32_t n) {
        uint8_t buf[64];
        uint32_t k = std::min(n, left_);
        while (k > 0) {
            uint32_t step = std::min<uint32_t>(k, sizeof buf);
            s_.read(buf, step);
            left_ -= step;
            k -= step;
        }
    }

private:
    void take(uint8_t* out, uint32_t n) {
        // Failure is sticky: after one item is cut short every later one is refused and comes back
        // as zero, so the caller can read the whole layout and test ok() once.
        if (!ok_ || left_ < n) {
            ok_ = false;
            return;
        }
        if (s_.read(out, n) < n) {
            ok_ = false;
            return;
        }
        left_ -= n;
    }

    Stream& s_;
    uint32_t left_;
    bool ok_ = true;
};

bool currentSoundOn(const OptionsRecord& record) {
    // The symbol is weak, so its address is tested before its value; where nothing defines it,
    // reading it would crash. A live sound system overrides the record, whose flag may be out of
    // date.
    if (&coreSystem != nullptr && coreSystem && coreSystem->soundSystem) return coreSystem->soundSystem->soundOn != 0;
    return record.soundOn;
}

}  // namespace

// These values also replace the record when read() meets damaged data.
OptionsRecord::OptionsRecord() {
    int32_t* q = quickBattleChoices;
    q[0] = 2;
    q[1] = 2;
    q[2] = 2;
    q[3] = 0;
    q[4] = 1;
    q[5] = 0;
    q[6] = 6;
    q[7] = firstNationOfSide(0);
    q[8] = firstNationOfSide(1);
    for (int i = 11; i <= 14; ++i) q[i] = 2;
    q[80] = 2;
    q[81] = 1;
    q[85] = 1;
    q[88] = 9;
}

void OptionsRecord::write(Stream& s) {
    // Refreshes the record from the running program before saving, which is why write() cannot be
    // const.
    setting23 = sharedShaderEffectActive();
    put32(s, kOptionsFormatVersion);
    put8(s, skillLevel);
    put8(s, playMode);
    put8(s, setting03);
    put8(s, iconMode);
    put8(s, setting06);
    put8(s, graphicsQuality);
    put8(s, currentSoundOn(*this));
    put8(s, detailLevel);
    put8(s, setting07);
    put8(s, multisample);
    put8(s, setting08);
    put16(s, languageCode);
    put8(s, verticalSync);
    // The count goes before the values so that a reader with a different table size can still find
    // the fields after the list.
    put16(s, kQuickBattleChoiceCount);
    for (int32_t v : quickBattleChoices) put16(s, uint32_t(v) & 0xFFFFu);
    put8(s, setting17);
    put8(s, setting16);
    put8(s, setting09);
    // Stored as the distance from 2, so 0 is written as 2 and 2 as 0; read() undoes it with the
    // same subtraction.
    put8(s, 2 - cameraShake);
    put8(s, setting20);
    // Stored inverted: a zero byte means the setting is on.
    put8(s, !setting11);
    s.write(joinAddress, 4);
    put16(s, joinPort);
    put8(s, setting18);
    put16(s, setting29);
    put16(s, setting30);
    put8(s, setting04);
    put8(s, bumpMappingOff);
    put8(s, setting23);
    put8(s, setting31);
    put8(s, setting32);
    put8(s, setting34);
    put8(s, setting35);
    put8(s, reducedTreeDetail);
    put8(s, setting10);
    put8(s, reservedFlag);
    s.writeZeros(kTrailingZeroBytes);
}

bool OptionsRecord::read(Stream& s, bool apply) {
    // Fields are filled in a copy, so the record never holds a half-read mix. On failure it
    // becomes the defaults, not its former contents.
    OptionsRecord r = *this;
    ItemReader in(s);
    int32_t v = int32_t(in.u32());
    r.skillLevel = in.s8();
    if (v <= 0) r.skillLevel += 1;
    // Runs after the step above, so the shifts add up: a stored 1 becomes 3 in a version 0 file,
    // stays 1 in version 3, and a stored 2 becomes 3 in version 4.
    if (v < 5 && r.skillLevel > 1) r.skillLevel += 1;
    r.playMode = in.s8();
    r.setting03 = in.flag();
    r.iconMode = in.s8();
    if (v < 2) r.iconMode += 1;
    // Older files kept two states (stored one lower); a value outside the
    // three the option knows, from a damaged or foreign file, is the default.
    if (r.iconMode < 0 || r.iconMode > 2) r.iconMode = 2;
    r.setting06 = in.flag();
    r.graphicsQuality = in.s8();
    r.soundOn = in.flag();
    r.detailLevel = in.s8();
    r.setting07 = in.flag();
    r.multisample = in.flag();
    r.setting08 = in.s8();
    if (v < 4 && r.setting08 == 1) r.setting08 = 2;
    r.languageCode = in.u16();
    r.verticalSync = in.flag();

    // Choices beyond a short list end up as 0, not as the constructor's defaults.
    std::fill(std::begin(r.quickBattleChoices), std::end(r.quickBattleChoices), 0);
    // The count is signed; a negative one skips the list and parsing goes on with the next field.
    int32_t n = int16_t(in.u16());
    // The list may not run past the stream: 2 bytes per value.
    if (n > 0 && uint32_t(n) * 2 > in.left()) {
        *this = OptionsRecord();
        return false;
    }
    for (int32_t i = 0; i < n && in.ok(); ++i) {
        int32_t value = int16_t(in.u16());
        // Surplus values are still consumed, or the fields after the list would be read from the
        // wrong place.
        if (uint32_t(i) < kQuickBattleChoiceCount) r.quickBattleChoices[i] = value;
    }

    int32_t b = in.u8();
    // The stored value survives only if it is non-zero and the graphics vendor is 2, so
    // graphicsCaps must be filled in before preferences are read.
    r.setting17 = (b == 0 || graphicsCaps.glVendor != 2) ? 2 : int32_t(int8_t(b));
    r.setting16 = in.flag();
    r.setting09 = in.flag();
    r.cameraShake = 2 - in.s8();
    r.setting20 = in.flag();
    r.setting11 = in.u8() == 0;
    in.bytes(r.joinAddress, 4);
    r.joinPort = in.u16();
    r.setting18 = in.flag();
    r.setting29 = in.u16();
    r.setting30 = in.u16();
    r.setting04 = in.flag();
    r.bumpMappingOff = in.flag();
    r.setting23 = in.flag();
    r.setting31 = in.s8();
    r.setting32 = in.flag();
    r.setting34 = in.flag();
    r.setting35 = in.s8();
    r.reducedTreeDetail = in.flag();
    r.setting10 = in.flag();
    r.reservedFlag = in.flag();
    if (!in.ok()) {
        *this = OptionsRecord();
        return false;
    }
    // Called after the ok() test, so a file without the full tail is still accepted.
    in.skipUpTo(kTrailingZeroBytes);
    *this = r;
    if (apply) applyOptionEffects(*this);
    return true;
}

void applyOptionEffects(const OptionsRecord& options) {
    if (&coreSystem != nullptr && coreSystem && coreSystem->soundSystem)
        coreSystem->soundSystem->setSoundOn(options.soundOn);
    // The table has eight rows and read() does not limit the level, so an unclamped value could
    // index outside it. The record itself keeps its value.
    int32_t level = std::clamp(options.detailLevel, 0, 7);
    terrainDetailDistance = detailLevelTable[level].third;
    treesReducedDetail = options.reducedTreeDetail;
    // Kept off: an effect already running stops; one the weather would start is not started.
    if (options.bumpMappingOff && bumpMapEffect && bumpMapEffect->program != 0) bumpMapEffect->toggle();
}

bool preferencesFilePath(FilePath& out) {
    FilePath folder;
    // Without a user folder, out is left untouched.
    if (!userFolderPath(folder)) return false;
    out = FilePath(folder.path + "/Preferences", false);
    setExtension(out.path, "pfc");
    return true;
}

// A missing file, a folder or a file that cannot be opened leaves the options as they were; an
// empty, oversized or damaged one resets them to the defaults. Both cases return false.
bool loadPreferencesFile(OptionsRecord& options, const FilePath& path, bool apply) {
    bool isFolder = false;
    if (!fileExists(path, &isFolder) || isFolder) return false;
    uint64_t bytes = fileSize(path);
    if (bytes == 0 || bytes > kMaxPreferencesFileBytes) {
        options = OptionsRecord();
        return false;
    }
    std::unique_ptr<Stream> file(openFile(path, false));
    if (!file) return false;
    MemoryStream memory(*file, uint32_t(bytes));
    // Catches a file that delivered fewer bytes than its reported size.
    if (memory.size() != bytes) {
        options = OptionsRecord();
        return false;
    }
    return options.read(memory, apply);
}

bool savePreferencesFile(OptionsRecord& options, const FilePath& path) {
    MemoryStream memory(kPreferencesFileBytes);
    options.write(memory);
    return writeFileAtomically(path, memory.data(), memory.size());
}

bool readMultisampleFlagFromPreferences(const std::string& path) {
    OptionsRecord record;
    FilePath file(path, false);
    // Not applying the options keeps this query from changing the sound, terrain or tree settings.
    // An unreadable file counts as multisampling off.
    if (!loadPreferencesFile(record, file, false)) return false;
    return record.multisample;
}
