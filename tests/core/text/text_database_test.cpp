/*
 * Loads tables into a TextDatabase from text, from a compressed stream and through a
 * ResourceManager, then reads them back with lookup, variantCount and findVariant. Whatever the
 * source, a key that is already present keeps its first texts, and a failed load keeps the entries
 * completed before the fault. A variant is a numbered text under one key, made of a default <E>
 * text and an optional translation that the database language selects.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/codec.h"
#include "core/text/data_text_parser.h"
#include "core/io/stream.h"
#include "core/text/text_database.h"
#include "support/data_folder_fixture.h"

namespace {

// What lookup gives for an unknown key or number. An existing but empty text comes back as "", so
// the two cases can be told apart.
const std::string kBlanks(255, ' ');

bool loadTable(TextDatabase& db, const std::string& text) { return db.loadText(text.data(), uint32_t(text.size())); }

TEST(TextDatabase, KeysAreLowerCasedAndTrimmed) {
    TextDatabase db;
    ASSERT_TRUE(loadTable(db, "Main Title  \n<E>Main menu\n"));
    EXPECT_EQ(db.lookup("main title"), "Main menu");
    EXPECT_EQ(db.lookup("Main Title"), kBlanks) << "callers pass lower-case keys";
    EXPECT_EQ(db.variantCount("main title"), 1);
}

TEST(TextDatabase, TextsKeepLeadingBlanksAndLoseTrailingOnes) {
    TextDatabase db;
    ASSERT_TRUE(loadTable(db, "a\n<E> Hello\nb\n<E>Hello \t\r\nc\n<E>\n"));
    EXPECT_EQ(db.lookup("a"), " Hello");
    EXPECT_EQ(db.lookup("b"), "Hello");
    EXPECT_EQ(db.lookup("c"), "");
}

TEST(TextDatabase, LanguageColumnFollowsTheDatabaseLanguage) {
    const std::string table = "main title\n<E>Main menu\n<G>Hauptmenue\n<F>Menu principal\n<E>Menu\n<F>Le menu\n";
    struct Case {
        uint16_t language;
        // An <E> line opens the next number and the tagged lines after it translate that number.
        // For 0x4700, number 1 has no <G> line, so the default text Menu is returned.
        int32_t number;
        bool defaultOnly;
        const char* expected;
    } cases[] = {
        {0x4500, 0, false, "Main menu"},      {0x4600, 0, false, "Menu principal"},
        {0x4600, 0, true, "Main menu"},       {0x4700, 0, false, "Hauptmenue"},
        {0x4700, 1, false, "Menu"},           {0x4600, 1, false, "Le menu"},
        {0x4652, 0, false, "Main menu"},  // "FR" is not "F"
    };
    // The language is set before loading, and a new database is used for each case because a
    // second load would not replace the texts of a key already there.
    for (const Case& c : cases) {
        TextDatabase db;
        db.setLanguage(c.language);
        ASSERT_TRUE(loadTable(db, table));
        EXPECT_EQ(db.lookup("main title", c.number, c.defaultOnly), c.expected) << std::hex << c.language;
    }
    TextDatabase fr;
    // The first two letters make the code: F is 0x46 and R is 0x52, giving 0x4652.
    fr.setLanguage(std::string("FRENCH"));
    EXPECT_EQ(fr.languageCode(), 0x4652);
    // Code 0 selects the default language, E, instead of leaving the database with none.
    fr.setLanguage(uint16_t(0));
    EXPECT_EQ(fr.languageCode(), 0x4500);
}

TEST(TextDatabase, NumbersPastTheLastVariantAreMissing) {
    TextDatabase db;
    ASSERT_TRUE(loadTable(db, "k\n<E>zero\n<E>one\n<E>two\n"));
    EXPECT_EQ(db.variantCount("k"), 3);
    EXPECT_EQ(db.lookup("k", 2), "two");
    EXPECT_EQ(db.lookup("k", 3), kBlanks);
    EXPECT_EQ(db.lookup("k", -1), kBlanks);
    EXPECT_EQ(db.lookup("nothing"), kBlanks);
    EXPECT_EQ(db.variantCount("nothing"), 0);
}

TEST(TextDatabase, FirstDefinitionWins) {
    TextDatabase db;
    // The second k is legal input: the load succeeds and its text is dropped. It does not become
    // variant 1 of the first k either.
    ASSERT_TRUE(loadTable(db, "k\n<E>first\nk\n<E>second\n"));
    ASSERT_TRUE(loadTable(db, "k\n<E>third\nother\n<E>x\n"));
    EXPECT_EQ(db.lookup("k"), "first");
    EXPECT_EQ(db.variantCount("k"), 1);
    EXPECT_EQ(db.lookup("other"), "x");
}

// Malformed tables keep the entries committed before the fault and drop the
// one being built.
TEST(TextDatabase, MalformedTablesKeepEarlierEntries) {
    // Every table breaks in or just after the entry bad, once good is complete. In the last one
    // the literal is split after \xe4 because a hex escape takes in all hex digits that follow,
    // and the d would become part of it.
    struct Case {
        const char* what;
        const char* table;
    } cases[] = {
        {"stray character", "good\n<E>kept\nbad\n<E>lost\n=\n"},
        {"key without text", "good\n<E>kept\nbad\nnext\n<E>x\n"},
        {"translation before the first text", "good\n<E>kept\nbad\n<F>x\n<E>y\n"},
        {"tag without text", "good\n<E>kept\nbad\n<E>lost\n<F>\n"},
        {"last line without its line end", "good\n<E>kept\nbad\n<E>lost"},
        {"lower-case marker", "good\n<E>kept\nbad\n<e>lost\n"},
        {"non-ASCII letter in a key", "good\n<E>kept\nb\xe4" "d\n<E>lost\n"},
    };
    for (const Case& c : cases) {
        TextDatabase db;
        db.setLanguage(uint16_t(0x4600));
        EXPECT_FALSE(loadTable(db, c.table)) << c.what;
        EXPECT_EQ(db.lookup("good"), "kept") << c.what;
        EXPECT_EQ(db.variantCount("bad"), 0) << c.what;
    }
}

TEST(TextDatabase, FailedLoadLeavesNoPhantomKey) {
    TextDatabase db;
    // The table ends right after a key, which is an error since a key needs a text. If bad stayed
    // pending, the next load would commit it empty, and as first definitions win, the real one
    // further down would be ignored.
    EXPECT_FALSE(loadTable(db, "good\n<E>kept\nbad\n"));
    ASSERT_TRUE(loadTable(db, "other\n<E>y\n"));
    EXPECT_EQ(db.variantCount("bad"), 0) << "the failed table's last key must not be committed empty";
    ASSERT_TRUE(loadTable(db, "bad\n<E>now defined\n"));
    EXPECT_EQ(db.lookup("bad"), "now defined");
}

TEST(TextDatabase, EmptyAndCommentOnlyTablesAreAccepted) {
    TextDatabase db;
    EXPECT_TRUE(loadTable(db, ""));
    EXPECT_TRUE(loadTable(db, "// the letter in <> designates the language\n/* more\n   lines */\n"));
    EXPECT_EQ(db.entryCount(), 0u);
}

TEST(TextDatabase, VariantsCanBeAppendedAndFound) {
    TextDatabase db;
    ASSERT_TRUE(loadTable(db, "k\n<E>same\n<E>other\n<E>same\n"));
    EXPECT_EQ(db.findVariant("same", "k"), 0) << "the base comes first";
    EXPECT_EQ(db.findVariant("other", "k"), 1);
    EXPECT_EQ(db.findVariant("none", "k"), -1);
    EXPECT_EQ(db.findVariant("same", "unknown"), -1);
    // The three loaded texts are numbers 0 to 2, so the new one is number 3. A result of 0 means
    // the key is unknown; it cannot be a new number, because 0 belongs to the base text.
    EXPECT_EQ(db.appendVariant("added", "k"), 3u);
    EXPECT_EQ(db.lookup("k", 3), "added");
    EXPECT_EQ(db.appendVariant("x", "unknown"), 0u);
}

TEST(TextDatabase, RecordsMissingTextsOnlyWhenAsked) {
    TextDatabase db;
    ASSERT_TRUE(loadTable(db, "k\n<E>here\n"));
    db.lookup("gone");
    EXPECT_TRUE(db.missingTexts().empty());
    db.setRecordMissing(true);
    db.lookup("gone");
    db.lookup("k");
    db.lookup("k", 4);
    db.lookup("gone");
    // The second miss of gone adds no second record, and the successful lookup of k adds none. The
    // number is part of the record, so k is listed for 4 alone.
    EXPECT_EQ(db.missingTexts(), (std::vector<MissingText>{{"gone", 0}, {"k", 4}}));
    db.clearMissingTexts();
    EXPECT_TRUE(db.missingTexts().empty());
}

TEST(TextDatabase, LanguageCodes) {
    struct Case {
        const char* text;
        uint16_t code;
    } cases[] = {{"E", 0x4500}, {"FR", 0x4652}, {"German", 0x4765}, {"", 0}};
    // The first letter goes in the high byte and the second in the low byte, with case kept:
    // German gives G 0x47 and e 0x65. A single letter leaves the low byte 0, and the way back then
    // yields one letter.
    for (const Case& c : cases) {
        EXPECT_EQ(languageCodeFromString(c.text), c.code) << c.text;
        std::string back;
        languageCodeToString(c.code, back);
        EXPECT_EQ(back, std::string(c.text).substr(0, 2));
    }
    EXPECT_EQ(defaultLanguageCode(), 0x4500);
}

// ---------------------------------------------------------------------------
// Compressed binary tables

void putString(MemoryStream& s, const std::string& text) { s.writeString(text); }

std::string compressed(MemoryStream& plain) {
    // Writing left the position at the end, so compression would find nothing to read without
    // this.
    plain.rewind();
    MemoryStream packed(64);
    compressStream(packed, plain);
    return std::string(reinterpret_cast<const char*>(packed.data()), packed.size());
}

TEST(TextDatabase, CompressedTablesMergeLikeTextTables) {
    MemoryStream plain(64);
    // Layout written below: a 32-bit entry count, then per entry the key, a flag byte, the default
    // text, a translation if the flag is 1, a 16-bit count of further variants, and those variants
    // as flag and text.
    const uint32_t count = 2;
    plain.write(&count, 4);
    putString(plain, "greeting");
    const uint8_t local = 1, plainEntry = 0;
    plain.write(&local, 1);
    putString(plain, "Hello");
    putString(plain, "Bonjour");
    const uint16_t variants = 1;
    plain.write(&variants, 2);
    plain.write(&plainEntry, 1);
    putString(plain, "Hi");
    putString(plain, "k");
    plain.write(&plainEntry, 1);
    putString(plain, "ignored: k is already there");
    const uint16_t none = 0;
    plain.write(&none, 2);
    const std::string bytes = compressed(plain);

    TextDatabase db;
    ASSERT_TRUE(loadTable(db, "k\n<E>first\n"));
    ASSERT_TRUE(db.loadCompressed(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size())));
    // The translation is returned although no language was set on db: a compressed table stores
    // one translation without a language tag.
    EXPECT_EQ(db.lookup("greeting"), "Bonjour");
    EXPECT_EQ(db.lookup("greeting", 0, true), "Hello");
    EXPECT_EQ(db.lookup("greeting", 1), "Hi");
    EXPECT_EQ(db.lookup("k"), "first");
}

TEST(TextDatabase, DamagedCompressedTablesFail) {
    MemoryStream huge(16);
    // The count alone must not be believed: the stream holds no entry after it, so the load has to
    // fail.
    const uint32_t count = 0x10000000;  // far more entries than bytes
    huge.write(&count, 4);
    const std::string hugeBytes = compressed(huge);
    const std::string garbage = "\x05\x00\x00\x00garbage";
    TextDatabase db;
    EXPECT_FALSE(db.loadCompressed(reinterpret_cast<const uint8_t*>(hugeBytes.data()), uint32_t(hugeBytes.size())));
    EXPECT_FALSE(db.loadCompressed(reinterpret_cast<const uint8_t*>(garbage.data()), uint32_t(garbage.size())));
    EXPECT_FALSE(db.loadCompressed(nullptr, 0));
    EXPECT_EQ(db.entryCount(), 0u);
}

// ---------------------------------------------------------------------------
// Tables read through the resource manager

TEST_F(DataFolderTest, TablesLoadByExactNameThroughTheResourceManager) {
    // Both files define title with different texts, so the text found shows which file was opened,
    // even with the winter tag active.
    writeArchive("Data/text.brz", {{"strings.txt", "title\n<E>Brov\n"}, {"strings [winter].txt", "title\n<E>no\n"}});
    ResourceManager rm;
    rm.scanDataFolder();
    rm.addVariantTag("winter");
    rm.setRecordMissing(true);
    TextDatabase db;
    EXPECT_TRUE(db.load("strings", rm));
    EXPECT_EQ(db.lookup("title"), "Brov") << "tables are opened by their exact name";
    EXPECT_FALSE(db.load("hotkeys", rm));
    EXPECT_EQ(db.entryCount(), 1u);
    // load adds the .txt ending itself, and the manager records the full file name it looked for.
    EXPECT_EQ(rm.missingNames(), (std::vector<std::string>{"hotkeys.txt"}));
    EXPECT_TRUE(TextDatabase().load("strings")) << "the newest live manager is the current one";
}

}  // namespace
