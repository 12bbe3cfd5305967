/*
 * Builds a map from keys to texts and answers lookups by key and number. A load puts the file in a
 * buffer, loadText makes this database the parser's target, and the parser's beginEntry and
 * addText calls fill one pending record that commitEntry stores under the current key.
 * Translations are filtered while a text table is read, so the language has to be set before
 * loading. Compressed tables skip the parser and go straight into the same map.
 */
#include "core/text/text_database.h"

#include "core/io/codec.h"
#include "core/text/data_text_parser.h"
#include "core/io/resource_manager.h"
#include "core/io/stream.h"

TextDatabase* activeTextDatabase = nullptr;

namespace {

std::string_view trimTrailing(std::string_view s, std::string_view chars) {
    while (!s.empty() && chars.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
    return s;
}

// Reads the flag byte, the default text and, only when the flag is not zero, the translation. A
// failed read can leave out half filled, so callers give up on the record.
bool readEntry(Stream& in, TextEntry& out) {
    if (!readU8(in, out.hasLocal) || !in.readString(out.defaultText)) return false;
    out.hasLocal = out.hasLocal ? 1 : 0;
    if (out.hasLocal && !in.readString(out.localText)) return false;
    return true;
}

}  // namespace

uint16_t defaultLanguageCode() { return 0x4500; }

// Packs the first character into the high byte and the second into the low one: "E" gives 0x4500,
// "DE" gives 0x4445. Further characters are ignored. The uint8_t casts keep bytes above 0x7F from
// sign-extending into the other half.
uint16_t languageCodeFromString(const std::string& s) {
    if (s.empty()) return 0;
    const uint16_t first = uint16_t(uint8_t(s[0]) << 8);
    if (s.size() == 1) return first;
    return uint16_t(first | uint8_t(s[1]));
}

// Zero bytes are left out, so 0x4500 turns back into "E" and 0 into an empty string.
void languageCodeToString(uint16_t code, std::string& s) {
    s.clear();
    if (code >> 8) s.push_back(char(code >> 8));
    if (code & 0xFF) s.push_back(char(code & 0xFF));
}

TextDatabase::TextDatabase() : missingText_(255, ' ') {}

// Entries already stored keep the translation they were loaded with; a new language affects only
// text tables read afterwards.
void TextDatabase::setLanguage(uint16_t code) { language = code ? code : defaultLanguageCode(); }

void TextDatabase::setLanguage(const std::string& name) { setLanguage(languageCodeFromString(name)); }

bool TextDatabase::load(const std::string& tableName) {
    ResourceManager* resources = ResourceManager::current();
    return resources ? load(tableName, *resources) : false;
}

bool TextDatabase::load(const std::string& tableName, ResourceManager& resources) {
    MemoryStream& buffer = ResourceManager::loadBuffer();
    if (!resources.readWhole(tableName + ".txt", buffer, true)) return false;
    return loadText(reinterpret_cast<const char*>(buffer.data()), buffer.size());
}

bool TextDatabase::loadText(const char* data, uint32_t length) {
    // Start clean: a key left over from an earlier, failed load must not be
    // committed (empty) by the first key line of this one.
    pending = TextRecord{};
    currentKey.clear();
    // The earlier target is put back after parsing, so a load does not disturb a database that was
    // already set.
    TextDatabase* previous = setDataTextDatabase(this);
    const int32_t result = parseDataText(data, length, kStartTextTable);
    setDataTextDatabase(previous);
    if (result == kParseAccepted) {
        // No further key line follows the last entry, so it has to be committed here.
        commitEntry();
    } else {
        dropPending();
    }
    currentKey.clear();
    return result == kParseAccepted;
}

// A new key line is what ends the previous entry. Keys are stored trimmed and in lower case, which
// is why lookups must pass lower case.
void TextDatabase::beginEntry(std::string_view keyText) {
    commitEntry();
    keyText = trimTrailing(keyText, " \t");
    currentKey.assign(keyText);
    for (char& c : currentKey)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
}

void TextDatabase::addText(std::string_view tag, std::string_view text, int32_t number) {
    const bool translation = !tag.empty();
    if (translation && languageCodeFromString(std::string(tag)) != language) return;
    text = trimTrailing(text, "\t\n\r ");
    if (number < 1) {
        if (translation) {
            pending.base.localText.assign(text);
            pending.base.hasLocal = 1;
        } else {
            pending.base.defaultText.assign(text);
        }
        return;
    }
    // From number 1 on, the slot decides and not the tag: a text for an existing variant becomes
    // its translation, any other is appended as a default text. The number does not choose the new
    // position: with two variants stored, number 5 becomes variant 3.
    if (pending.variants.size() >= size_t(number)) {
        TextEntry& entry = pending.variants[size_t(number) - 1];
        entry.localText.assign(text);
        entry.hasLocal = 1;
    } else {
        TextEntry entry;
        entry.defaultText.assign(text);
        pending.variants.push_back(std::move(entry));
    }
}

void TextDatabase::commitEntry() {
    // Because emplace never overwrites, a table loaded earlier wins over a later one with the same
    // key. An empty key means that no key line has come yet.
    if (!currentKey.empty()) entries.emplace(currentKey, pending);  // the first definition stays
    pending = TextRecord{};
}

void TextDatabase::dropPending() { pending = TextRecord{}; }

const std::string& TextDatabase::noteMissing(const std::string& key, int32_t number) const {
    if (recordMissing) {
        std::string id = key;
        // The zero byte separates key and number; without it, "a1" with 2 and "a" with 12 would
        // both read "a12".
        id.push_back('\0');
        id += std::to_string(number);
        if (missingSeen.insert(id).second) missing.push_back(MissingText{key, number});
    }
    return missingText_;
}

void TextDatabase::clearMissingTexts() {
    missing.clear();
    missingSeen.clear();
}

// The returned reference points into the map or at the blanks. Adding keys leaves it valid, but
// appendVariant may move the variants of its key.
const std::string& TextDatabase::lookup(const std::string& key, int32_t number, bool defaultOnly) const {
    if (number < 0) return noteMissing(key, number);
    auto it = entries.find(key);
    if (it == entries.end()) return noteMissing(key, number);
    const TextRecord& record = it->second;
    const TextEntry* entry = &record.base;
    if (number > 0) {
        if (record.variants.size() < size_t(number)) return noteMissing(key, number);
        entry = &record.variants[size_t(number) - 1];
    }
    return entry->hasLocal && !defaultOnly ? entry->localText : entry->defaultText;
}

// The base text counts too: two variants give 3, so the valid numbers are 0 to 2. An unknown key
// gives 0.
int32_t TextDatabase::variantCount(const std::string& key) const {
    auto it = entries.find(key);
    return it == entries.end() ? 0 : int32_t(it->second.variants.size() + 1);
}

// Returns the number under which lookup finds the new text; 0 means an unknown key, since an
// appended text is never number 0.
uint32_t TextDatabase::appendVariant(const std::string& text, const std::string& key) {
    auto it = entries.find(key);
    if (it == entries.end()) return 0;
    TextEntry entry;
    entry.defaultText = text;
    it->second.variants.push_back(std::move(entry));
    return uint32_t(it->second.variants.size());
}

// Compares default texts only. The base is tried first, then the variants from the last down, so
// among equal variants the highest number is returned.
int32_t TextDatabase::findVariant(const std::string& text, const std::string& key) const {
    auto it = entries.find(key);
    if (it == entries.end()) return -1;
    const TextRecord& record = it->second;
    if (record.base.defaultText == text) return 0;
    for (size_t i = record.variants.size(); i > 0; --i)
        if (record.variants[i - 1].defaultText == text) return int32_t(i);
    return -1;
}

bool TextDatabase::loadCompressed(const uint8_t* data, uint32_t size) {
    if (!data || size == 0 || size > kMaxCompressedTableBytes) return false;
    MemoryStream packed(size);
    packed.write(data, size);
    packed.rewind();
    // The size limit checked above keeps this product within 32 bits: 64 MiB times 4 is 2^28.
    MemoryStream table(size * 4 + 64);
    if (!decompressStream(table, packed)) return false;
    table.rewind();

    // Each entry takes at least 7 bytes (empty key, empty base, no variants) and
    // each variant at least 3, so the counts are bounded by what remains.
    uint32_t count = 0;
    if (!readU32(table, count) || count > table.remaining() / 7) return false;
    for (uint32_t i = 0; i < count; ++i) {
        std::string key;
        TextRecord record;
        uint16_t variants = 0;
        if (!table.readString(key) || !readEntry(table, record.base) || !readU16(table, variants)) return false;
        // Tested before the resize, so a short table announcing 65535 variants fails without
        // allocating them.
        if (variants > table.remaining() / 3) return false;
        record.variants.resize(variants);
        for (TextEntry& v : record.variants)
            if (!readEntry(table, v)) return false;
        // Keys are stored exactly as read, without the lowering that beginEntry does; a key
        // already present keeps its texts.
        entries.emplace(std::move(key), std::move(record));
    }
    return true;
}
