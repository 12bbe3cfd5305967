// The text database: every text the program shows, by key and number (0 the
// base text, 1, 2, ... its variants), each with an optional translation into
// the language chosen in the options. Filled from text tables ("<table>.txt").
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class ResourceManager;

struct TextEntry {
    std::string defaultText;  // the text after "<E>"
    uint8_t hasLocal = 0;     // a translation into the database's language was read
    std::string localText;
};

struct TextRecord {
    TextEntry base;                 // text number 0
    std::vector<TextEntry> variants;  // texts 1, 2, ... in file order
};

// A text asked for and not there (see TextDatabase::setRecordMissing).
struct MissingText {
    std::string key;
    int32_t number = 0;
    bool operator==(const MissingText& o) const { return key == o.key && number == o.number; }
};

// Upper bounds on what a compressed binary table may announce.
constexpr uint32_t kMaxCompressedTableBytes = 64u << 20;

class TextDatabase {
public:
    TextDatabase();

    void setLanguage(uint16_t code);          // 0 stands for 0x4500 ("E")
    void setLanguage(const std::string& name);  // the code of its first one or two characters
    uint16_t languageCode() const { return language; }

    // Reads "<tableName>.txt" by its exact name through the current resource
    // manager and merges its entries. False when the file is missing (nothing
    // changes) or malformed (entries before the fault stay).
    bool load(const std::string& tableName);
    bool load(const std::string& tableName, ResourceManager& resources);
    // Merges a text table held in memory; the same rules as load.
    bool loadText(const char* data, uint32_t length);

    // Text `number` of `key` (keys are looked up as given: callers pass lower
    // case), translated unless defaultOnly; 255 blanks when it is not there.
    const std::string& lookup(const std::string& key, int32_t number = 0, bool defaultOnly = false) const;
    int32_t variantCount(const std::string& key) const;
    uint32_t appendVariant(const std::string& text, const std::string& key);
    int32_t findVariant(const std::string& text, const std::string& key) const;
    // Merges a compressed binary table; false when it is malformed (entries
    // read before the fault stay).
    bool loadCompressed(const uint8_t* data, uint32_t size);

    // Parser actions (the data-text parser calls these while a table loads).
    void beginEntry(std::string_view keyText);
    void addText(std::string_view tag, std::string_view text, int32_t number);  // tag: letters, empty for none
    void commitEntry();
    void dropPending();

    const std::string& missingText() const { return missingText_; }
    size_t entryCount() const { return entries.size(); }

    // Records every lookup that yields the missing text (each key and number
    // once, in the order first asked). Off by default; costs nothing when off.
    void setRecordMissing(bool on) { recordMissing = on; }
    const std::vector<MissingText>& missingTexts() const { return missing; }
    void clearMissingTexts();

private:
    const std::string& noteMissing(const std::string& key, int32_t number) const;

    uint16_t language = 0x4500;
    TextRecord pending;
    std::string currentKey;
    std::string missingText_;
    std::map<std::string, TextRecord> entries;

    bool recordMissing = false;
    mutable std::vector<MissingText> missing;
    mutable std::unordered_set<std::string> missingSeen;
};

// The text database of the language in use, which every floor looks texts up
// in: the core system makes and owns it; null before.
extern TextDatabase* activeTextDatabase;

uint16_t defaultLanguageCode();
uint16_t languageCodeFromString(const std::string& s);
void languageCodeToString(uint16_t code, std::string& s);
