/*
 * Runs small in-memory tables through parseDataText and checks its result, 0 for an accepted table
 * and 1 for a rejected one. The scanner's line number describes the latest parse, so it is read
 * straight after the call. One test points the parser's actions at a TextDatabase through
 * setDataTextDatabase and reads the stored texts back.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/text/data_text_parser.h"
#include "core/text/text_database.h"

namespace {

struct ScanCase {
    const char* what;
    std::string input;
    int32_t result;
    int32_t line;
};

// Line ends, comments and stray characters of the text-table scanner, with the
// line count each leaves behind.
TEST(DataTextParser, TextTableScanningAndLineCount) {
    // The count starts at 1 and grows with the line ends the scanner recognises: two of them leave
    // 3. A rejected table leaves the line where parsing stopped.
    const ScanCase cases[] = {
        {"LF line ends", "a\n<E>x\n", 0, 3},
        {"CR LF line ends", "a\r\n<E>x\r\n", 0, 3},
        {"lone CR line ends", "a\r<E>x\r", 0, 3},
        {"empty input", "", 0, 1},
        {"blanks, tabs and empty lines", "\n\n  a  \t\n\n<E>x\n\n", 0, 7},
        {"a lone CR does not end a line comment", "// c\r=\n=", 1, 2},
        {"line comment up to LF", "// c\r\n=", 1, 2},
        {"block comment counts LF and CR LF", "/* a\nb\r\nc */=", 1, 3},
        {"block comment ignores a lone CR", "/* a\rb */=", 1, 1},
        {"unterminated block comment ends the input", "a\n<E>x\n/* open", 0, 3},
        {"comment marks inside a text are text", "a\n<E>x // y /* z\n", 0, 3},
        {"stray character", "a\n<E>x\n=\n", 1, 3},
        {"two keys in a row", "a\nb\n<E>x\n", 1, 2},
        {"text without line end", "a\n<E>x", 1, 2},
        {"marker without line end", "a\n<E>", 1, 2},
        {"tag with text", "a\n<E>x\n<FR>y\n", 0, 4},
        {"tag of three letters", "a\n<E>x\n<FRA>y\n", 1, 3},
        {"keys of words and single or repeated blanks", "main   title 2\n<E>x\n", 0, 3},
        {"a tab inside a key", "main\ttitle\n<E>x\n", 1, 1},
    };
    for (const ScanCase& c : cases) {
        EXPECT_EQ(parseDataText(c.input.data(), uint32_t(c.input.size()), kStartTextTable), c.result) << c.what;
        EXPECT_EQ(scannerLineNumber(), c.line) << c.what;
    }
}

TEST(DataTextParser, ActionsFillTheTargetDatabase) {
    TextDatabase db;
    db.setLanguage(uint16_t(0x4600));
    TextDatabase* previous = setDataTextDatabase(&db);
    const std::string table = "alpha\n<E>a0\n<F>fa0\n<E>a1\n<F>fa1\nbeta\n<E>\n<E>b1\n";
    EXPECT_EQ(parseDataText(table.data(), uint32_t(table.size()), kStartTextTable), 0);
    // Put the old target back before db goes out of scope, or the parser would keep a pointer to a
    // dead local.
    setDataTextDatabase(previous);
    db.commitEntry();
    EXPECT_EQ(db.lookup("alpha", 0), "fa0");
    EXPECT_EQ(db.lookup("alpha", 1), "fa1");
    EXPECT_EQ(db.lookup("alpha", 1, true), "a1");
    // beta has no <F> line, so both of its numbers fall back to the <E> text, the first of which
    // is empty.
    EXPECT_EQ(db.lookup("beta", 0), "");
    EXPECT_EQ(db.lookup("beta", 1), "b1");
}

TEST(DataTextParser, EachCallStartsClean) {
    const std::string bad = "a\n<E>x\n=";
    const std::string good = "b\n<E>y\n";
    EXPECT_EQ(parseDataText(bad.data(), uint32_t(bad.size()), kStartTextTable), 1);
    EXPECT_EQ(parseDataText(good.data(), uint32_t(good.size()), kStartTextTable), 0);
    EXPECT_EQ(scannerLineNumber(), 3);
    EXPECT_EQ(parseDataText(good.data(), uint32_t(good.size()), 999), 1) << "unknown start token";
    EXPECT_EQ(parseDataText(nullptr, 100, kStartTextTable), 0) << "no buffer reads as empty";
}

}  // namespace
