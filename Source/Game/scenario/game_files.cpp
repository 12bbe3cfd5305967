/*
 * Writes games to disk and loads them again: a prologue, a scenario header block, a briefing
 * block, a body that may be packed, then a campaign and, in turn files, a checksum. Saving builds
 * the body in memory, writes a temporary file and renames it once its size is checked. Loading
 * picks a source, then reads prologue, blocks and body in that order. The prologue sets the static
 * fileVersion, by which later readers choose a layout, so it must come first. The first reason for
 * a refused load stays in loadFault, and loadGame turns it into lastFileError.
 */
#include "scenario/game_files.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/io/codec.h"
#include "core/io/crc32.h"
#include "core/io/haval.h"
#include "core/scope_guard.h"

// ---------------------------------------------------------------- raw values



namespace {

// Reads a u32 length and exactly that many following bytes into `out`
// (positioned at 0). False when the stream holds fewer.
bool readBlock(Stream& s, MemoryStream& out) {
    uint32_t n = 0;
    // The length is compared with what remains before any copying, so a damaged length cannot ask
    // for gigabytes. A length of 0 is valid and leaves out empty.
    if (!readU32(s, n) || n > s.remaining()) return false;
    out.clear();
    if (n) out.copyFrom(s, n);
    out.seek(0, kSeekStart);
    return out.size() == n;
}

// A random count as the C library's generator gives it: rand() / 2^31 x range,
// in single precision, truncated. It only sizes the filler a file is padded
// with, which no reader keeps: drawing it from the battle's generators would
// make saving a battle change how it goes on.
uint32_t randomCount(float range) {
    // The factor is 1 / 2^31: with rand() at 2^30 and a range of 94 the result is 47. A draw near
    // the top can round up to the full 94.
    float r = static_cast<float>(std::rand()) * 4.656613e-10f * range;
    return static_cast<uint32_t>(r);
}

void noteFailure(std::string& where, const std::string& text) {
    where = text;
    std::fprintf(stderr, "%s\n", text.c_str());
}

// Forces what was written to the disk before the file is renamed into place.
void syncFile(const FilePath& path) {
    FilePath resolved;
    resolveDataPath(path, resolved);
    // fsync acts on the file, not on the descriptor that wrote it, so a read-only one opened after
    // the stream is closed will do.
    int fd = ::open(resolved.path.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Closes a written file stream and checks that all `expected` bytes reached it.
bool closeAndVerify(std::unique_ptr<Stream> file, const FilePath& path, uint32_t expected) {
    file->commit();
    uint32_t end = file->seek(0, kSeekEnd);
    // The stream must be closed before the size is taken by path, so that bytes it still buffered
    // count too.
    file.reset();
    // 0xFFFFFFFF is a failed seek; it is tested by itself because expected could hold the same
    // value.
    if (end == 0xFFFFFFFFu || end != expected) return false;
    if (fileSize(path) != expected) return false;
    syncFile(path);
    return true;
}

}  // namespace

// ---------------------------------------------------------------- tables

const GameFileKindRow gameFileKindTable[8] = {
    {0, "btt"}, {1, "btb"}, {2, "bts"}, {3, "ema"}, {4, "cam"}, {5, "pfc"}, {6, "txt"}, {7, "xml"},
};

// An empty result means the name is usable, which is what isSaveName and the savers test. The
// specific checks run before isPlainFileName, the catch-all, so that the text names the actual
// fault.
std::string saveNameFault(const std::string& name) {
    if (name.empty()) return "the name is empty";
    if (name.size() > kMaxSaveNameLength)
        return "the name is longer than " + std::to_string(kMaxSaveNameLength) + " characters";
    switch (name[0]) {
        case '.': return "a name may not begin with a dot";
        case ' ': return "a name may not begin with a blank";
        case '-': return "a name may not begin with a dash";
        default: break;
    }
    for (char c : name) {
        // Plain char may be signed: the UTF-8 byte 0xC3 would be -61, fall below 0x20 and get an
        // accented name refused.
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':') return std::string("a name may not hold \"") + c + "\"";
        if (u < 0x20 || u == 0x7F) return "a name may not hold control characters or line breaks";
    }
    return isPlainFileName(name) ? std::string() : std::string("not a plain file name");
}

bool isSaveName(const std::string& name) { return saveNameFault(name).empty(); }

const char* gameFileExtension(uint32_t kind) { return kind < 8 ? gameFileKindTable[kind].extension : ""; }

const uint8_t kGameFileSignature[16] = {'B', 'r', 'o', 'v', ' ', 'g', 'a', 'm',
                                        'e', ' ', 'f', 'i', 'l', 'e', 0x1A, 0x0A};

// Shared by all GameFiles objects and by the readers that take no version argument. The prologue
// sets it, and a body with set-up data replaces it with the version stored there.
int32_t GameFiles::fileVersion = kCurrentDataVersion;
// Keeps the prologue's version when fileVersion moves on, for the part of the body that follows
// the set-up.
int32_t GameFiles::headerVersion = kCurrentDataVersion;
int32_t GameFiles::versionOverride = -1;

// ---------------------------------------------------------------- SideSettings

void SideSettings::write(Stream& s) const {
    writeU8(s, present);
    // An absent side takes a single byte. The rest matches what read expects from version 103 on,
    // so a change here needs a new version step there.
    if (!present) return;
    // One byte is kept and read back with its sign, so only -128 to 127 survives: 200 would return
    // as -56.
    for (int32_t v : values) writeU8(s, static_cast<uint8_t>(v));
    writeU8(s, firstFlag);
    writeU8(s, static_cast<uint8_t>(smallValue));
    writeU8(s, secondFlag);
    for (int32_t a : amounts) writeU32(s, static_cast<uint32_t>(a));
}

bool SideSettings::read(Stream& s) { return read(s, GameFiles::fileVersion); }

// Three layouts: below 91 one amount stands before the flags; from 91 three amounts close the
// record; from 103 firstFlag is stored as well. The record is reset first, so an absent side ends
// with defaults.
bool SideSettings::read(Stream& s, int32_t v) {
    *this = SideSettings();
    uint8_t b = 0;
    if (!readU8(s, b)) return false;
    present = b != 0 ? 1 : 0;
    if (!present) return true;
    for (int32_t& value : values) {
        if (!readU8(s, b)) return false;
        value = static_cast<int8_t>(b);
    }
    if (v < 91) {
        uint32_t a = 0;
        if (!readU32(s, a)) return false;
        // An unsigned amount (kept as its bit pattern and written back as u32); the
        // second is a fifth of it, which always fits.
        amounts[0] = static_cast<int32_t>(a);
        amounts[1] = static_cast<int32_t>(static_cast<float>(a) * 0.2f);
        // For a stored 1000 the three amounts become 1000, 200 and 0.
        amounts[2] = 0;
    }
    if (v >= 103) {
        if (!readU8(s, b)) return false;
        firstFlag = b != 0 ? 1 : 0;
    } else {
        // Files below 103 have no byte for this flag, and it counts as set.
        firstFlag = 1;
    }
    if (!readU8(s, b)) return false;
    smallValue = static_cast<int8_t>(b);
    if (!readU8(s, b)) return false;
    secondFlag = b != 0 ? 1 : 0;
    if (v >= 91) {
        for (int32_t& amount : amounts) {
            uint32_t a = 0;
            if (!readU32(s, a)) return false;
            amount = static_cast<int32_t>(a);
        }
    }
    return true;
}

// Moves a level from an older scale, changing it in place. Up to version 24: 0 becomes 1, 1
// becomes 3, 2 becomes 4. From 25 to 87: 0 and 1 stay, 2 becomes 3. Later versions are left alone.
// Applying it twice would shift the level twice.
void upgradeLegacyLevel(int32_t& level) {
    const int32_t v = GameFiles::fileVersion;
    if (v <= 24) {
        level += 1;
        if (level >= 2) level += 1;
    } else if (v <= 87) {
        if (level >= 2) level += 1;
    }
}

// ---------------------------------------------------------------- GameFiles

GameFiles::GameFiles() : ownHost_(std::make_unique<GameFileHost>()), host_(ownHost_.get()) {}
GameFiles::GameFiles(GameFileHost& host) : host_(&host) {}
GameFiles::~GameFiles() = default;

void GameFiles::writeFileSignature(Stream& s) { s.write(kGameFileSignature, 16); }

bool GameFiles::checkFileSignature(Stream& s) {
    uint8_t b[16];
    return s.read(b, 16) == 16 && std::memcmp(b, kGameFileSignature, 16) == 0;
}

// The field order is the one parseGameFilePrologue reads, and kPrologueCompressedFlagOffset counts
// on the flag's place, so the three change together.
void GameFiles::writeGameFileHeader(Stream& s, uint32_t kind, bool bodyCompressed) {
    writeFileSignature(s);
    writeU8(s, kGameFileFormat);
    writeU8(s, static_cast<uint8_t>(kind));
    // The current version goes in even when older set-up data is passed on; saveGameFile stores
    // that data's own version in the body.
    writeU16(s, static_cast<uint16_t>(kCurrentDataVersion));
    writeU8(s, bodyCompressed ? 1 : 0);
    moduleRequirements.write(s);
    writeU8(s, (host_->campaignExists() && !host_->battleExists()) ? 1 : 0);
    s.writeZeros(7);
    sideSettings[0].write(s);
    sideSettings[1].write(s);
}

// Fills out step by step and touches no GameFiles state. kindRead and versionRead tell the caller
// how far it came, since both values are of use after a refusal. A negative expectedFormat stands
// for kGameFileFormat, a null extension for no check.
bool parseGameFilePrologue(Stream& s, GameFilePrologue& out, int32_t expectedFormat, const char* extension) {
    if (expectedFormat < 0) expectedFormat = kGameFileFormat;
    auto refuse = [&out](const char* why) {
        out.fault = why;
        return false;
    };
    constexpr const char* kCut = "the file ends inside its opening";
    if (s.remaining() < 16) return refuse(kCut);
    if (!GameFiles::checkFileSignature(s)) return refuse("not a game file (wrong signature)");
    uint8_t format = 0, kindByte = 0, flag = 0;
    if (!readU8(s, format)) return refuse(kCut);
    if (format != expectedFormat) return refuse("a game file of another format");
    if (!readU8(s, kindByte)) return refuse(kCut);
    if (kindByte >= 8) return refuse("an unknown kind of game file");
    out.kind = kindByte;
    out.kindRead = true;
    if (extension && std::memcmp(gameFileKindTable[kindByte].extension, extension, 3) != 0)
        return refuse("the file's kind does not match its extension");
    uint16_t version = 0;
    if (!readU16(s, version)) return refuse(kCut);
    out.version = static_cast<int16_t>(version);
    out.versionRead = true;
    if (out.version > kCurrentDataVersion) return refuse("made by a newer version of the game");
    if (!readU8(s, flag)) return refuse(kCut);
    out.bodyCompressed = flag == 1;
    if (!out.modules.read(s)) return refuse("its list of needed modules is damaged");
    if (!readU8(s, out.campaignFlag) || !skipBytes(s, 7)) return refuse(kCut);
    // Older files hold no side settings; defaults are put in so that nothing from an earlier use
    // of out remains.
    if (out.version >= 81) {
        if (!out.sideSettings[0].read(s, out.version) || !out.sideSettings[1].read(s, out.version))
            return refuse(kCut);
    } else {
        out.sideSettings[0] = SideSettings();
        out.sideSettings[1] = SideSettings();
    }
    return true;
}

bool GameFiles::readGameFileHeader(Stream& s, const char extension[3], bool& bodyCompressed, uint32_t& kind,
                                   int32_t expectedFormat) {
    // Read whole into a local record first: a file rejected anywhere in its prologue
    // changes nothing but the version fields.
    GameFilePrologue prologue;
    const bool ok = parseGameFilePrologue(s, prologue, expectedFormat, extension);
    if (prologue.kindRead) kind = prologue.kind;  // known even for a wrong extension (the loader retries by it)
    if (prologue.versionRead) {
        fileVersion = prologue.version;
        headerVersion = prologue.version;
    }
    if (!ok) return refuseLoad(prologue.fault ? prologue.fault : "its opening is damaged");
    bodyCompressed = prologue.bodyCompressed;
    // While a campaign exists, the module list already held stands and the file's is dropped.
    if (!host_->campaignExists()) moduleRequirements = prologue.modules;
    sideSettings[0] = prologue.sideSettings[0];
    sideSettings[1] = prologue.sideSettings[1];
    return true;
}

namespace {
// Where the prologue keeps its packed-body flag: after the signature, the
// format byte, the kind byte and the version.
constexpr uint32_t kPrologueCompressedFlagOffset = 16 + 1 + 1 + 2;
}  // namespace

// Copies a game with the digest of one side, 0 or 1, emptied. It unpacks the body, rewrites the
// player block, and joins front, body and tail again. On false, out may hold an unfinished copy.
bool copyWithoutPasswordDigest(Stream& file, uint32_t side, MemoryStream& out, uint32_t maxBody) {
    out.clear();
    file.seek(0, kSeekStart);
    GameFilePrologue prologue;
    if (!parseGameFilePrologue(file, prologue)) return false;
    // The two blocks in front of the body.
    for (int i = 0; i < 2; ++i) {
        uint32_t n = 0;
        if (!readU32(file, n) || n > file.remaining()) return false;
        file.seek(-4, kSeekCurrent);
        file.seek(static_cast<int32_t>(n + 4), kSeekCurrent);
    }
    const uint32_t bodyStart = file.tell();
    MemoryStream body(1 << 16);
    uint32_t bodyEnd = 0;
    if (prologue.bodyCompressed) {
        if (!decompressStream(body, file, std::min(maxBody, kMaxGameBodyBytes))) return false;
        // Counts on unpacking to leave the file right behind the packed body, where a campaign or
        // the checksum begins.
        bodyEnd = file.tell();
    } else {
        // An unpacked body has no stored end, so the rest of the file counts as body and no tail
        // is left.
        if (file.remaining() > maxBody) return false;
        body.appendRest(file);
        body.seek(0, kSeekStart);
        bodyEnd = file.size();
    }
    // Everything in front of the body, unchanged.
    file.seek(0, kSeekStart);
    out.copyFrom(file, bodyStart);

    MemoryStream edited(body.size() + 16);
    if (!GameFiles::skipRandomFiller(body)) return false;
    uint32_t at = body.tell();
    uint8_t flag = 0;
    if (!readU8(body, flag)) return false;
    body.seek(0, kSeekStart);
    // The filler, whose length varies, and the flag byte go over as they are; the edit starts
    // behind them.
    edited.copyFrom(body, at + 1);
    if (flag == 1) {
        uint8_t packed = 0;
        if (!readU8(body, packed)) return false;
        writeU8(edited, packed);
        for (uint32_t i = 0; i < 2; ++i) {
            uint16_t n = 0;
            if (!readU16(body, n) || n > body.remaining()) return false;
            if (i == side) {
                // A length of 0 stands for no password. The old text is skipped in the source, so
                // a 32-byte digest makes the body 32 bytes shorter.
                writeU16(edited, 0);
                body.seek(n, kSeekCurrent);
            } else {
                writeU16(edited, n);
                edited.copyFrom(body, n);
            }
        }
    }
    edited.appendRest(body);
    edited.seek(0, kSeekStart);
    // The body goes out as it is, unpacked, and the prologue's flag says so:
    // packing it again at full effort cost seconds for a body that unpacks
    // large, and every reader takes an unpacked body as well.
    if (prologue.bodyCompressed) out.data()[kPrologueCompressedFlagOffset] = 0;
    out.appendRest(edited);
    // The campaign after the body, then (turn files) a fresh checksum.
    file.seek(static_cast<int32_t>(bodyEnd), kSeekStart);
    uint32_t tail = file.remaining();
    const bool checksum = prologue.kind == kFileTurn && prologue.version >= 11;
    // The old checksum is the last four bytes; it no longer fits the edited data and is left out,
    // to be made anew over all that precedes it.
    if (checksum) tail = tail >= 4 ? tail - 4 : 0;
    if (tail) out.copyFrom(file, tail);
    if (checksum) writeU32(out, crc32Of(out.data(), out.size()));
    out.seek(0, kSeekStart);
    return true;
}

// 277 bytes, a count, then that many more; skipRandomFiller steps over the same shape. A count of
// 47 gives 277 + 1 + 47 = 325 bytes, and the highest count, 94, fits its byte.
void GameFiles::writeRandomFiller(Stream& s) {
    s.writeRandomBytes(277);
    uint32_t n = randomCount(94.0f);
    writeU8(s, static_cast<uint8_t>(n));
    s.writeRandomBytes(n);
}

void GameFiles::writeFillerBlock(Stream& s) {
    s.writeZeros(200);
    s.writeRandomBytes(50 + randomCount(40.0f));
}

bool GameFiles::skipRandomFiller(Stream& s) {
    uint8_t n = 0;
    return skipBytes(s, 277) && readU8(s, n) && skipBytes(s, n);
}

void GameFiles::writePlayerBlock(Stream& s, bool turnFile) {
    writeU8(s, 1);
    s.writeBits(localSide & 3u, 2);
    s.writeBits(turnFile ? 3u : (host_->storedPlayMode() & 7u), 3);
    s.writeBits(host_->skillLevel() & 7u, 3);
    // 2 + 3 + 3 bits fill one byte exactly, and copyWithoutPasswordDigest relies on that when it
    // carries them over as a single byte.
    s.flushBits(1);
    // A cut digest carried over from an older file may not enter a file of the
    // whole layout, which refuses it: that side's next player chooses a password
    // anew. It costs nothing a holder of the file could not do anyway (strip
    // the digest and recompute the checksum).
    for (const std::string& digest : passwordDigest)
        s.writeString(digest.empty() || isWholePasswordDigest(digest) ? digest : std::string());
    writeU8(s, static_cast<uint8_t>(turnState));
}

bool GameFiles::writeScenarioHeader(Stream& s) {
    if (!scenarioHeaderBlock) return true;  // an empty header block
    MemoryStream copy(*scenarioHeaderBlock, 0);
    s.appendRest(copy);
    return true;
}

// The new block replaces the old one only after it has been read in full, so a short read leaves
// the former header in place.
bool GameFiles::readScenarioHeader(Stream& s, uint32_t length) {
    auto block = std::make_unique<MemoryStream>(length ? length : 1);
    if (length) block->copyFrom(s, length);
    if (block->size() != length) return false;
    block->seek(0, kSeekStart);
    scenarioHeaderBlock = std::move(block);
    return true;
}

// Returns true once the finished file stands under its final name, which finalPath then receives
// if given. On false, lastFileError holds the reason.
bool GameFiles::saveGameFile(const std::string& name, uint32_t kind, uint32_t folder, bool bodyCompressed,
                             FilePath* finalPath) {
    lastFileError.clear();
    if (folder >= userFolders.size() || kind > kFileCampaign) {
        noteFailure(lastFileError, "cannot save \"" + name + "\": no such folder");
        return false;
    }
    if (const std::string fault = saveNameFault(name); !fault.empty()) {
        noteFailure(lastFileError, "cannot save \"" + name + "\": " + fault);
        return false;
    }
    // The target: the user folder and the name, with the kind's extension.
    FilePath target = userFolders[folder];
    target.isFolder = 1;
    std::string fileName = name;
    setExtension(fileName, gameFileExtension(kind));
    if (!target.appendFileName(fileName)) {
        noteFailure(lastFileError, "cannot save \"" + name + "\": not a plain file name");
        return false;
    }
    target.isFolder = 0;

    // Starting from the target puts the temporary file beside it, so the final rename stays within
    // one file system.
    FilePath temp = target;
    std::unique_ptr<Stream> file = makeTempFile(true, false, &temp);
    if (!file) {
        noteFailure(lastFileError, "cannot save \"" + name + "\": no temporary file beside it");
        return false;
    }
    // A failure at any step from here on leaves no temporary file behind.
    ScopeGuard removeTemporary([&] {
        // Closed before it is removed. After closeAndVerify has taken the stream this reset does
        // nothing.
        file.reset();
        removeFile(temp);
    });

    writeGameFileHeader(*file, kind, bodyCompressed);
    {
        MemoryStream header(4096);
        bool ok = writeScenarioHeader(header);
        if (!ok) {
            noteFailure(lastFileError, "cannot save \"" + name + "\": the scenario header cannot be written");
            return false;
        }
        file->writeSubStream(header);
        if (briefingBlock) {
            MemoryStream briefing(*briefingBlock, 0);
            file->writeSubStream(briefing);
        } else {
            // readScenarioBlocks expects two blocks, so a missing briefing is written as one of
            // length 0.
            writeU32(*file, 0);
        }
    }

    std::unique_ptr<MemoryStream> bodyBuffer = takeBodyBuffer(20u << 20);
    ScopeGuard keepBody([&] { keepBodyBuffer(std::move(bodyBuffer)); });
    MemoryStream& body = *bodyBuffer;
    writeRandomFiller(body);
    // Phase kind 0 stores flag 0 in place of the player block; on loading, side, skill and digests
    // then stay as they are.
    if (host_->battleExists() && host_->battlePhaseKind() == 0)
        writeU8(body, 0);
    else
        writePlayerBlock(body, kind == kFileTurn);
    bool contentOk = true;
    // The content byte tells readGameBody what follows: 0 set-up data with its own version, 1 a
    // battle's state, 2 nothing. Held set-up data goes before a battle in play.
    if (preparedState) {
        writeU8(body, 0);
        writeU16(body, static_cast<uint16_t>(versionOverride > 0 ? versionOverride : fileVersion));
        MemoryStream prepared(*preparedState, 0);
        body.appendRest(prepared);
    } else if (host_->battleExists()) {
        writeU8(body, 1);
        contentOk = host_->writeBattleState(body);
    } else {
        writeU8(body, 2);
    }
    // readGameBody skips this byte for header versions from 154 on.
    writeU8(body, 0);
    const bool campaign = host_->campaignExists();
    // Just the flag is in the body; the campaign itself goes into the file behind it.
    writeU8(body, campaign ? 1 : 0);
    writeFillerBlock(body);
    if (!contentOk) {
        noteFailure(lastFileError, "cannot save \"" + name + "\": the battle state cannot be written");
        return false;
    }

    body.rewind();
    // A body larger than a load unpacks would make a file that never loads again.
    if (bodyCompressed && body.size() > kMaxGameBodyBytes) {
        noteFailure(lastFileError, "cannot save \"" + name + "\": the battle's state is larger than a saved game may be (" +
                                       std::to_string(kMaxGameBodyBytes >> 20) + " MiB)");
        return false;
    }
    // A saved battle is packed quickly: its body is mostly the map, and the
    // player waits on the save. Turn files keep the thorough packing, whose
    // bytes every build makes alike.
    if (bodyCompressed)
        compressStream(*file, body, kind == kFileSavedBattle ? PackEffort::Quick : PackEffort::Thorough);
    else
        file->appendRest(body);
    if (campaign && !host_->writeCampaign(*file)) {
        noteFailure(lastFileError, "cannot save \"" + name + "\": the campaign cannot be written");
        return false;
    }
    file->commit();
    // The position after the last write is the byte count the file must have on disk.
    uint32_t expected = file->seek(0, kSeekCurrent);
    if (!closeAndVerify(std::move(file), temp, expected)) {
        noteFailure(lastFileError, "cannot save \"" + name + "\": writing the file failed");
        return false;
    }
    // The new file takes the target's name after its size has been checked, so a failure in the
    // steps before this leaves an older save of that name whole.
    if (!renameFile(temp, target, true)) {
        noteFailure(lastFileError, "cannot save \"" + name + "\": the file cannot be put in place");
        return false;
    }
    removeTemporary.dismiss();
    if (finalPath) *finalPath = target;
    return true;
}

// Reports through turnFileWritten, 1 on success, instead of a return value. The state is first
// moved to the next player, so the file is written from that player's side.
void GameFiles::writeTurnFile(const std::string& name) {
    turnFileWritten = 0;
    if (const std::string fault = saveNameFault(name); !fault.empty()) {
        noteFailure(lastFileError, "cannot write the turn file \"" + name + "\": " + fault);
        return;
    }
    const bool battle = host_->battleExists();
    if (battle)
        host_->swapPlayers();
    else
        localSide ^= 1u;

    // From 0 the state runs 1, 2, 3 and then stays at 3. From 4 it runs 5, 6, 7, with 8 between 6
    // and 7 when the side has settings, and 7 leads to 3.
    switch (turnState) {
        case 0: turnState = 1; break;
        case 1: turnState = 2; break;
        case 4: turnState = 5; break;
        case 5: turnState = 6; break;
        case 6: turnState = sideSettings[localSide & 1u].present ? 8 : 7; break;
        case 8: turnState = 7; break;
        default: turnState = 3; break;  // 2, 3, 7 and above 8
    }

    FilePath written;
    // Saved under a working name because the checksum covers the whole finished file and can be
    // added only afterwards. A name of "north" passes through north-TEMP.ema to north.ema.
    if (saveGameFile(name + "-TEMP", kFileTurn, 5, true, &written)) {
        bool ok = false;
        if (std::unique_ptr<Stream> file = openFile(written, true)) {
            uint32_t size = file->size();
            MemoryStream whole(size ? size : 1);
            if (size) whole.copyFrom(*file, size);
            if (whole.size() == size) {
                uint32_t crc = crc32Of(whole.data(), whole.size());
                file->seek(0, kSeekEnd);
                writeU32(*file, crc);
                ok = closeAndVerify(std::move(file), written, size + 4);
            }
        }
        if (ok) ok = renameInFolder(written, name + ".ema", true);
        if (!ok) {
            removeFile(written);
            noteFailure(lastFileError, "cannot write the turn file \"" + name + "\"");
        }
        turnFileWritten = ok ? 1 : 0;
    }
    // battle was read before the first swap, so the two swaps pair up. turnState keeps its new
    // value.
    if (battle) host_->swapPlayers();
}

// Reads the whole file into out and leaves it positioned behind the prologue, where
// readScenarioBlocks goes on.
bool GameFiles::loadGameFile(const FilePath& path, MemoryStream& out, bool& bodyCompressed, uint32_t& kind) {
    lastFileError.clear();
    loadFault.clear();
    auto refuse = [&](const std::string& why) {
        noteFailure(lastFileError, "cannot load \"" + path.path + "\": " + why);
        return false;
    };
    uint64_t size = fileSize(path);
    if (size > kMaxGameFileBytes) {
        noteFailure(lastFileError, "\"" + path.path + "\" is too large to be a game file");
        return false;
    }
    std::unique_ptr<Stream> file = openFile(path, false);
    if (!file) {
        FilePath resolved;
        resolveDataPath(path, resolved);
        struct stat st {};
        if (::stat(resolved.path.c_str(), &st) != 0) return refuse("the file does not exist");
        if (!S_ISREG(st.st_mode)) return refuse("not a regular file");
        return refuse("the file cannot be opened");
    }
    out.clear();
    out.reserve(static_cast<uint32_t>(size) + 1);
    if (size) out.copyFrom(*file, static_cast<uint32_t>(size));
    file.reset();
    out.seek(0, kSeekStart);
    if (out.size() != size) return refuse("the file cannot be read whole");

    char ext[3];
    if (!path.extension3(ext) || ext[0] == 0 || ext[1] == 0 || ext[2] == 0)
        return refuse("the name has no game file's extension");
    if (!readGameFileHeader(out, ext, bodyCompressed, kind)) return refuse(loadFault);
    if (kind == kFileTurn && fileVersion >= 11) {
        uint32_t at = out.tell();
        uint32_t stored = 0;
        bool ok = out.size() >= at + 4;
        if (ok) {
            // The last four bytes are the checksum itself, so it covers size - 4 bytes, as
            // writeTurnFile made it.
            uint32_t crc = crc32Of(out.data(), out.size() - 4);
            out.seek(-4, kSeekEnd);
            ok = readU32(out, stored) && stored == crc;
        }
        if (!ok) {
            damagedTurnFileNotice = 1;
            noteFailure(lastFileError, "the turn file \"" + path.path + "\" is damaged");
            return false;
        }
        out.seek(static_cast<int32_t>(at), kSeekStart);
    }
    return true;
}

bool GameFiles::readScenarioBlocks(Stream& s) {
    uint32_t length = 0;
    if (!readU32(s, length) || length > s.remaining()) return refuseLoad("the scenario header is cut short");
    uint32_t start = s.tell();
    if (!readScenarioHeader(s, length)) return refuseLoad("the scenario header is damaged");
    s.seek(static_cast<int32_t>(start + length), kSeekStart);
    auto briefing = std::make_unique<MemoryStream>(256);
    if (!readBlock(s, *briefing)) return refuseLoad("the briefing is cut short");
    briefing->seek(0, kSeekEnd);
    briefingBlock = std::move(briefing);
    briefingVersion = fileVersion;
    // The lower version wins: a file at 150 with an override of 120 gives 120.
    if (versionOverride >= 0 && versionOverride < fileVersion) briefingVersion = versionOverride;
    return true;
}

// All fields are read and checked in local variables first, so a refused block leaves side, play
// mode, skill and digests unchanged.
bool GameFiles::readPlayerBlock(Stream& body, uint32_t kind, bool fromSetupData, GameBodyInfo& info) {
    if (!body.loadBits(1)) return refuseLoad("the player block is cut short");
    uint32_t side = body.readBits(2);
    uint32_t mode = body.readBits(3);
    // Files below 57 store the skill in two bits; reading three there would take in a bit that is
    // not part of it.
    int32_t skill = static_cast<int32_t>(body.readBits(fileVersion >= 57 ? 3 : 2));
    if (fileVersion < 88) upgradeLegacyLevel(skill);
    std::string digests[2];
    if (!body.readString(digests[0]) || !body.readString(digests[1]))
        return refuseLoad("the player block is cut short");
    uint8_t state = 0;
    if (!readU8(body, state)) return refuseLoad("the player block is cut short");
    // Sides are 0 and 1: anything else would index past the per-side records.
    if (side > 1) return refuseLoad("the player block names side " + std::to_string(side));
    // Only the files from before whole digests may hold the cut text, which far
    // more passwords than one open.
    if (fileVersion >= kWholeDigestVersion)
        for (const std::string& digest : digests)
            if (!digest.empty() && !isWholePasswordDigest(digest))
                return refuseLoad("a side's password is stored in a damaged form");

    // The block names the side of the player who saved. A network client that was handed the
    // battle must keep its own side and mode.
    const bool keepNetworkSide =
        host_->storedPlayMode() == 6 && kind == kFileSavedBattle && fromSetupData && !host_->isHost();
    if (!keepNetworkSide) {
        localSide = side;
        host_->setStoredPlayMode(mode);
    }
    host_->setSkillLevel(static_cast<uint32_t>(skill));
    passwordDigest[0] = digests[0];
    passwordDigest[1] = digests[1];
    passwordDigestVersion = fileVersion;
    // Tests the play mode as it stands after the store above, so the order matters. State 7 is
    // taken as 3 with fromMemory set, which makes readScenarioSetup treat what follows the plan as
    // current-version data.
    if (kind == kFileTurn || host_->storedPlayMode() == 3) {
        if (state == 7) {
            turnState = 3;
            info.fromMemory = 1;
        } else {
            turnState = state;
        }
    }
    info.hadPlayerBlock = 1;
    return true;
}

bool GameFiles::readGameBody(Stream& file, bool bodyCompressed, uint32_t kind, bool fromSetupData,
                             uint32_t firstPhase, GameBodyInfo& info) {
    info = GameBodyInfo();
    info.fromMemory = fromSetupData ? setupFromMemory : 0;
    bodyKind = kind;
    std::unique_ptr<MemoryStream> bodyBuffer = takeBodyBuffer(bodyCompressed ? (1u << 20) : 1);
    ScopeGuard keepBody([&] { keepBodyBuffer(std::move(bodyBuffer)); });
    MemoryStream& decompressed = *bodyBuffer;
    Stream* body = &file;
    if (bodyCompressed) {
        if (!decompressStream(decompressed, file, kMaxGameBodyBytes))
            return refuseLoad("the game's body is damaged or unpacks to more than " +
                              std::to_string(kMaxGameBodyBytes >> 20) + " MiB");
        body = &decompressed;
    }
    constexpr const char* kCut = "the game's body is cut short";
    if (!skipRandomFiller(*body)) return refuseLoad(kCut);
    uint8_t flag = 0;
    if (!readU8(*body, flag)) return refuseLoad(kCut);
    // readPlayerBlock has already given its reason, and refuseLoad keeps that over this general
    // one.
    if (flag == 1 && !readPlayerBlock(*body, kind, fromSetupData, info)) return refuseLoad(kCut);

    if (host_->storedPlayMode() == 6 && kind == kFileSavedBattle && !host_->hasConnection())
        return refuseLoad("a saved network game needs the connection to the other player");
    if (kind == kFileTurn) host_->setStoredPlayMode(3);

    // Left from an earlier load, it would be written by saveGameFile in place of the battle.
    preparedState.reset();
    uint8_t content = 2;
    if (!readU8(*body, content)) return refuseLoad(kCut);
    info.contentKind = content;
    bool ok = true;
    if (content == 1) {
        ok = host_->readBattleState(*body, firstPhase) || refuseLoad("the battle's state is damaged");
    } else if (content == 0) {
        uint16_t version = 0;
        if (!readU16(*body, version)) return refuseLoad(kCut);
        // The set-up has a version of its own, and the readers below go by it.
        fileVersion = version;
        versionOverride = version;
        // Mode 3 outside the editor, in a state other than 3: no battle is made, and the set-up is
        // kept as raw blocks for saveGameFile to pass on in the next file.
        if (host_->storedPlayMode() == 3 && !host_->editorOpen() && turnState != 3) {
            auto prepared = std::make_unique<MemoryStream>(4096);
            for (int i = 0; i < 4; ++i)
                if (!prepared->readSubStream(*body, true)) return refuseLoad("the scenario's set-up is cut short");
            preparedState = std::move(prepared);
        } else {
            if (host_->storedPlayMode() == 3 && !host_->editorOpen()) firstPhase = localSide == 0 ? 27 : 33;
            // The battle must exist before the set-up is read into it, and the && keeps that
            // order.
            ok = (host_->createBattle(firstPhase) || refuseLoad("the battle cannot be made")) &&
                 (readScenarioSetup(*body, info.fromMemory != 0) || refuseLoad("the scenario's set-up is damaged"));
        }
    }
    if (!ok) return false;
    // Goes by headerVersion, since fileVersion may by now be that of the set-up.
    if (headerVersion >= 154 && !skipBytes(*body, 1)) return refuseLoad(kCut);
    uint8_t campaign = 0;
    if (!readU8(*body, campaign)) return refuseLoad(kCut);
    info.campaignFollows = campaign;
    // Read from file, not body: the campaign lies behind the packed body, where unpacking has left
    // the stream.
    if (campaign == 1 && !host_->readCampaign(file)) return refuseLoad("the campaign is damaged");
    return true;
}

bool GameFiles::readScenarioSetup(Stream& s, bool fromMemory) {
    MemoryStream block(4096);
    float dx = 0.0f, dy = 0.0f;
    if (!readBlock(s, block)) return false;
    // The map's bytes are the same on the host, the client and every reload
    // of this scenario: they seed the battle's draws.
    host_->seedBattle(block.crc32(0));
    block.seek(0, kSeekStart);
    if (!host_->readMapBlock(block, dx, dy)) return false;
    // The map reader yields the offset dx, dy; plan and mission data get it negated, so the map
    // must be read first.
    if (!readBlock(s, block) || !host_->readPlanBlock(block, -dx, -dy)) return false;
    if (fromMemory) {
        versionOverride = kCurrentDataVersion;
        fileVersion = kCurrentDataVersion;
    }
    // From version 53 the mission data stands before the forces; older files have it at the very
    // end, read below.
    if (fromMemory || fileVersion >= 53) {
        if (!readBlock(s, block) || !host_->readMissionData(block, -dx, -dy)) return false;
    }
    // The forces: a u32 the reader skips, then the roster list of each side; an
    // empty block is a scenario without forces.
    if (!readBlock(s, block) || (block.size() != 0 && !skipBytes(block, 4))) return false;
    const bool purchase = sideSettings[0].present || sideSettings[1].present;
    for (uint32_t side = 0; side < 2; ++side) {
        // With side settings the rosters are read as current-version data; the true versions come
        // back before the result is tested, so a failure does not leave them changed.
        const int32_t savedVersion = fileVersion, savedOverride = versionOverride;
        if (purchase) fileVersion = versionOverride = kCurrentDataVersion;
        bool ok = host_->readRoster(block, side, fromMemory);
        fileVersion = savedVersion;
        versionOverride = savedOverride;
        if (!ok) return false;
        if (!createSideOneFirst) host_->createSideEntities(side, fromMemory);
    }
    // Making side 1 first needs both rosters read, so creation waits until after the loop.
    if (createSideOneFirst) {
        host_->createSideEntities(1, fromMemory);
        host_->createSideEntities(0, fromMemory);
    }
    if (!host_->readRemainingSetup(s)) return false;
    if (fileVersion <= 52 && !fromMemory) {
        if (!readBlock(s, block) || !host_->readMissionData(block, -dx, -dy)) return false;
    }
    return true;
}

namespace {
// A body buffer above this is let go after its save or load (a village battle's
// body is about 26 MiB).
constexpr uint32_t kKeptBodyBytes = 64u << 20;
}  // namespace

// Moves the kept buffer out, so keptBody is null until keepBodyBuffer returns it; reuse spares the
// next save or load a large allocation.
std::unique_ptr<MemoryStream> GameFiles::takeBodyBuffer(uint32_t capacity) {
    std::unique_ptr<MemoryStream> body = std::move(keptBody);
    if (!body) return std::make_unique<MemoryStream>(capacity);
    body->seek(0, kSeekStart);
    body->commit();
    body->reserve(capacity);
    return body;
}

void GameFiles::keepBodyBuffer(std::unique_ptr<MemoryStream> body) {
    // A body above 64 MiB is freed when the parameter goes out of scope, and the next taker makes
    // a new buffer.
    if (body && body->capacity() <= kKeptBodyBytes) keptBody = std::move(body);
}

// The innermost reader reports first and knows best, so later, wider reasons are dropped.
// Returning false lets callers write return refuseLoad(...) or ok || refuseLoad(...).
bool GameFiles::refuseLoad(const std::string& reason) {
    if (loadFault.empty()) loadFault = reason;
    return false;
}

bool GameFiles::passwordOpens(const std::string& typed, uint32_t side) const {
    const std::string& stored = passwordDigest[side & 1u];
    // The version belongs to the file the digests came from, not to fileVersion, which the set-up
    // may have changed since. Digests from older files may match in the cut form too.
    const PasswordDigestForms forms = passwordDigestVersion < kWholeDigestVersion ? PasswordDigestForms::kWholeOrCut
                                                                                 : PasswordDigestForms::kWholeOnly;
    return passwordMatchesDigest(typed, stored, forms);
}

// Returns false both for a refusal and for a game held back; a refusal also leaves its text in
// lastFileError.
bool GameFiles::loadGame(uint32_t firstPhase, uint32_t& kind) {
    lastFileError.clear();
    loadFault.clear();
    std::string source;
    const LoadOutcome outcome = loadGameFromSource(firstPhase, kind, source);
    if (outcome == LoadOutcome::kRefused && lastFileError.empty())
        noteFailure(lastFileError,
                    "cannot load " + source + ": " + (loadFault.empty() ? "the game is damaged" : loadFault));
    return outcome == LoadOutcome::kLoaded;
}

// Sources in order: the campaign's next battle, the data in setupData, the file at filePath.
// kHeldBack is no fault: side settings are present, and the data was either sent on or read
// without being reported as loaded.
GameFiles::LoadOutcome GameFiles::loadGameFromSource(uint32_t firstPhase, uint32_t& kind, std::string& source) {
    using enum LoadOutcome;
    bool forceFalse = false;
    bool compressed = false;
    bool fromSetupData = false;
    std::unique_ptr<MemoryStream> owned;
    MemoryStream* work = nullptr;

    MemoryStream campaignFile(1);
    if (host_->campaignExists() && host_->campaignBattleFile(campaignFile)) {
        source = "the campaign's next battle";
        campaignFile.seek(0, kSeekStart);
        ModuleRequirements kept = moduleRequirements;
        bool ok = readGameFileHeader(campaignFile, "btt", compressed, kind);
        // The check below must see the campaign's modules, not the file's.
        moduleRequirements = kept;
        if (!ok) return kRefused;
        if (moduleRequirements.firstMissing() != 0) {
            refuseLoad("a module it needs is not installed");
            return kRefused;
        }
        work = &campaignFile;
    } else if (setupData) {
        source = "the game handed over";
        fromSetupData = true;
        setupData->seek(0, kSeekStart);
        bool ok = readGameFileHeader(*setupData, "btt", compressed, kind);
        // The data may be a saved battle, refused above for its extension. kind is known all the
        // same; the old fault must be cleared, since refuseLoad keeps the first, and the stream
        // rewound.
        if (!ok && host_->storedPlayMode() == 6 && kind == kFileSavedBattle) {
            loadFault.clear();
            setupData->seek(0, kSeekStart);
            ok = readGameFileHeader(*setupData, "bts", compressed, kind);
        }
        if (!ok) return kRefused;
        // In network play just the local side's settings count; otherwise those of either side.
        const bool purchase = host_->isNetworkPlay() ? sideSettings[localSide & 1u].present != 0
                                              : (sideSettings[0].present || sideSettings[1].present);
        bool keep = false;
        if (purchase) {
            if (host_->storedPlayMode() == 3 && !host_->editorOpen()) {
                keep = true;
                forceFalse = true;
            } else {
                setupData->seek(0, kSeekStart);
                host_->sendSetupAsScenario();
                return kHeldBack;
            }
        }
        if (keep) {
            work = setupData.get();
        } else {
            // Moving it out empties setupData, so the next load does not take the same data again.
            owned = std::move(setupData);
            work = owned.get();
        }
    } else {
        source = "\"" + filePath.path + "\"";
        owned = std::make_unique<MemoryStream>(1);
        if (!loadGameFile(filePath, *owned, compressed, kind)) {
            // Settings of an earlier game must not remain after a failed load.
            sideSettings[0] = SideSettings();
            sideSettings[1] = SideSettings();
            return kRefused;
        }
        work = owned.get();
    }

    if (kind == kFileTurn && !fromSetupData && (sideSettings[0].present || sideSettings[1].present))
        forceFalse = true;
    if (host_->isHost() && host_->hasConnection()) {
        if (kind == kFileSavedBattle && host_->storedPlayMode() == 6)
            host_->sendSetupAsSavedBattle();
        else
            host_->sendSetupAsScenario();
    }
    if (!readScenarioBlocks(*work)) return kRefused;
    GameBodyInfo info;
    if (!readGameBody(*work, compressed, kind, fromSetupData, firstPhase, info)) return kRefused;
    // With forceFalse the game has been read in full, yet loadGame returns false without an error
    // text.
    return forceFalse ? kHeldBack : kLoaded;
}
