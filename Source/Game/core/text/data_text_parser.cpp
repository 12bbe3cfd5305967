/*
 * Turns a buffer holding a text table or a campaign script into calls on a text database or a
 * campaign sink. parseDataText puts the shared scanner in the start state of the chosen language
 * and runs the matching parser, which pulls tokens with one token of lookahead. A tag or text
 * keyword switches the scanner's state, because the rest of its line is raw text. Actions run as
 * soon as their piece is recognised, so a syntax error leaves the earlier ones done. Scanner,
 * targets and last line number are shared state, so a nested parse would overwrite the running
 * one.
 */
#include "core/text/data_text_parser.h"

#include <cstring>
#include <string>
#include <string_view>

#include "core/text/text_database.h"

namespace {

// ---------------------------------------------------------------------------
// Tokens

enum TokenKind {
    kEnd,        // end of input
    kStray,      // any character no rule takes; the grammar never accepts it
    kWord,       // letters, digits and "_", groups separated by blanks
    kNumber,     // optional "-" and digits
    kText,       // the rest of a line
    kTag,        // "<X>" or "<XY>", not "<E>"
    kMarker,     // "<E>"
    kEndOfLine,  // the line end after a text-table text
    kKeyword,    // a campaign keyword (Token::index says which)
    kSide,       // blue / red (Token::index 0 or 1)
    kYesNo,      // yes / no (1 or 0)
    kOutcome,    // an outcome name (0..8)
};

// Campaign keywords, in the order a battle or the header lists them.
enum Keyword {
    // The numeric order carries meaning: values index kKeywords, the parser loops over the runs of
    // text and percentage keywords, and it derives side and item from the position in the latter.
    // A new keyword must go to the same place in both lists and stay outside those runs.
    kPlayerForce,
    kHumanOpponentAllowed,
    kBlueVictoryText,
    kBlueDefeatText,
    kRedVictoryText,
    kRedDefeatText,
    kBattleName,
    kWinThreshold,
    kNextBattleIfWin,
    kNextBattleIfLose,
    kBlueRefit,
    kBlueRepairVehicle,
    kBlueResupply,
    kBlueRest,
    kRedRefit,
    kRedRepairVehicle,
    kRedResupply,
    kRedRest,
    kKeywordCount
};

// Compared byte for byte, so case, inner blanks and the " %" all count. Each entry ends in its
// only "]", so none is a prefix of another and the scanner can take the first match.
constexpr const char* kKeywords[kKeywordCount] = {
    "[PLAYER FORCE]",       "[HUMAN OPPONENT ALLOWED]", "[BLUE VICTORY TEXT]", "[BLUE DEFEAT TEXT]",
    "[RED VICTORY TEXT]",   "[RED DEFEAT TEXT]",        "[BATTLE NAME]",       "[WIN THRESHOLD]",
    "[NEXT BATTLE IF WIN]", "[NEXT BATTLE IF LOSE]",    "[BLUE REFIT %]",      "[BLUE REPAIR VEHICLE %]",
    "[BLUE RESUPPLY %]",    "[BLUE REST %]",            "[RED REFIT %]",       "[RED REPAIR VEHICLE %]",
    "[RED RESUPPLY %]",     "[RED REST %]",
};

// Relies on the four text keywords being adjacent in Keyword.
bool isTextKeyword(int k) { return k >= kBlueVictoryText && k <= kRedDefeatText; }

struct ValueSpelling {
    const char* text;
    TokenKind kind;
    // Becomes Token::index. Outcomes rise from 0 for a total defeat through 4 for a draw to 8 for
    // a total victory.
    int value;
};

// Every accepted spelling of the campaign values; no others.
constexpr ValueSpelling kValues[] = {
    {"blue", kSide, 0},
    {"Blue", kSide, 0},
    {"BLUE", kSide, 0},
    {"red", kSide, 1},
    {"Red", kSide, 1},
    {"RED", kSide, 1},
    {"yes", kYesNo, 1},
    {"Yes", kYesNo, 1},
    {"YES", kYesNo, 1},
    {"no", kYesNo, 0},
    {"No", kYesNo, 0},
    {"NO", kYesNo, 0},
    {"total defeat", kOutcome, 0},
    {"Total defeat", kOutcome, 0},
    {"Total Defeat", kOutcome, 0},
    {"TOTAL DEFEAT", kOutcome, 0},
    {"major defeat", kOutcome, 1},
    {"Major defeat", kOutcome, 1},
    {"Major Defeat", kOutcome, 1},
    {"MAJOR DEFEAT", kOutcome, 1},
    {"tactical defeat", kOutcome, 2},
    {"Tactical defeat", kOutcome, 2},
    {"Tactical Defeat", kOutcome, 2},
    {"TACTICAL DEFEAT", kOutcome, 2},
    {"minor defeat", kOutcome, 3},
    {"Minor defeat", kOutcome, 3},
    {"Minor Defeat", kOutcome, 3},
    {"MINOR DEFEAT", kOutcome, 3},
    {"draw", kOutcome, 4},
    {"Draw", kOutcome, 4},
    {"DRAW", kOutcome, 4},
    {"minor victory", kOutcome, 5},
    {"Minor victory", kOutcome, 5},
    {"Minor Victory", kOutcome, 5},
    {"MINOR VICTORY", kOutcome, 5},
    {"tactical victory", kOutcome, 6},
    {"Tactical victory", kOutcome, 6},
    {"Tactical Victory", kOutcome, 6},
    {"TACTICAL VICTORY", kOutcome, 6},
    {"major victory", kOutcome, 7},
    {"Major victory", kOutcome, 7},
    {"Major Victory", kOutcome, 7},
    {"MAJOR VICTORY", kOutcome, 7},
    {"total victory", kOutcome, 8},
    {"Total victory", kOutcome, 8},
    {"Total Victory", kOutcome, 8},
    {"TOTAL VICTORY", kOutcome, 8},
};

struct Token {
    TokenKind kind = kEnd;
    std::string_view text;  // points into the input; valid during the parse
    int index = 0;          // keyword number or value
    // Set for kNumber tokens; stays 0 otherwise.
    int32_t number = 0;
};

// The ASCII ranges are spelled out, so the locale has no influence. A byte above 127 is no word
// character and comes out as kStray unless it stands in a text or a comment.
bool isWordChar(char c) {
    return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isCapital(char c) { return c >= 'A' && c <= 'Z'; }

// ---------------------------------------------------------------------------
// Scanner: start states per language, line count from 1.

class Scanner {
public:
    // The main states skip blanks, line ends and comments; the text states take everything up to
    // the line end as it stands, then fall back to the main state of the same language.
    enum Mode { kTableMain, kTableText, kCampaignMain, kCampaignText };

    // Keeps pointers into the caller's buffer, not a copy, so the buffer must outlive the
    // scanning.
    void reset(const char* data, uint32_t length, Mode start) {
        p = data;
        end = data + length;
        mode = start;
        line = 1;
    }

    // Loops because blanks, line ends and comments produce no token. The text states are tested
    // first, so "//" or "<" inside a text stays part of it.
    Token next() {
        for (;;) {
            if (mode == kTableText) return scanTextLine();
            if (mode == kCampaignText) {
                if (p == end) return Token{};
                // A line end right after the keyword yields no kText: the next line is scanned as
                // ordinary tokens, and the parser, which wants a text there, reports a syntax
                // error. "[BLUE VICTORY TEXT] Well done" gives " Well done", with its leading
                // blank.
                if (*p == '\n' || *p == '\r') {
                    lineEnd();
                    mode = kCampaignMain;  // no token: on to the next one
                    continue;
                }
                return Token{kText, restOfLine()};
            }
            if (p == end) return Token{};
            char c = *p;
            if (c == ' ' || c == '\t') {
                ++p;
                continue;
            }
            if (c == '\n' || c == '\r') {
                lineEnd();
                continue;
            }
            // The bound check keeps the lookahead inside the buffer, which needs no terminator. A
            // "/" that opens no comment falls through and becomes a stray.
            if (c == '/' && p + 1 < end && (p[1] == '*' || p[1] == '/')) {
                if (p[1] == '*')
                    blockComment();
                else
                    lineComment();
                continue;
            }
            return mode == kTableMain ? scanTableMain() : scanCampaignMain();
        }
    }

    int32_t line = 1;

private:
    // A line end in a main or text state: LF, CR LF or a lone CR.
    void lineEnd() {
        // Steps over the CR of a CR LF pair so that the pair counts once.
        if (*p == '\r' && p + 1 < end && p[1] == '\n') ++p;
        ++p;
        ++line;
    }

    // Left at "*/"; LF and CR LF count as lines (a lone CR does not).
    void blockComment() {
        p += 2;
        while (p < end) {
            if (*p == '*' && p + 1 < end && p[1] == '/') {
                p += 2;
                return;
            }
            if (*p == '\n') ++line;
            ++p;
        }
    }

    // Left at the next LF (which counts); a lone CR neither ends it nor counts.
    void lineComment() {
        p += 2;
        while (p < end) {
            if (*p == '\n') {
                // Taking the LF here loses nothing, since comments are recognised only in the main
                // states, where line ends carry no token.
                ++p;
                ++line;
                return;
            }
            ++p;
        }
    }

    // Stops before the line end and leaves it for the next call, which uses it to change state.
    // Trailing blanks stay in the text.
    std::string_view restOfLine() {
        const char* start = p;
        while (p < end && *p != '\n' && *p != '\r') ++p;
        return std::string_view(start, size_t(p - start));
    }

    // A line gives kText and then kEndOfLine, or kEndOfLine alone when empty, so kText always has
    // at least one character. At the end of input kEnd comes instead, so the last text of a table
    // needs a line end to be accepted.
    Token scanTextLine() {
        if (p == end) return Token{};
        if (*p == '\n' || *p == '\r') {
            lineEnd();
            mode = kTableMain;
            return Token{kEndOfLine, {}};
        }
        return Token{kText, restOfLine()};
    }

    // Length of the word at p: groups of word characters separated by blanks.
    size_t wordLength() const {
        const char* q = p;
        while (q < end && isWordChar(*q)) ++q;
        if (q == p) return 0;
        for (;;) {
            const char* r = q;
            while (r < end && *r == ' ') ++r;
            // Blanks join the word only when another word character follows them: "Hill 42  <E>"
            // gives "Hill 42", length 7. A tab ends the word.
            if (r == q || r == end || !isWordChar(*r)) break;
            while (r < end && isWordChar(*r)) ++r;
            q = r;
        }
        return size_t(q - p);
    }

    Token stray() {
        Token t{kStray, std::string_view(p, 1)};
        ++p;
        return t;
    }

    Token scanTableMain() {
        char c = *p;
        if (isWordChar(c)) {
            size_t n = wordLength();
            Token t{kWord, std::string_view(p, n)};
            p += n;
            return t;
        }
        // Only capitals form a tag, and only the exact "<E>" is a marker: "<EN>" is an ordinary
        // tag and "<e>" starts with a stray.
        if (c == '<' && p + 2 < end && isCapital(p[1])) {
            if (p[2] == '>') {
                Token t{p[1] == 'E' ? kMarker : kTag, std::string_view(p, 3)};
                p += 3;
                mode = kTableText;
                return t;
            }
            if (p + 3 < end && isCapital(p[2]) && p[3] == '>') {
                Token t{kTag, std::string_view(p, 4)};
                p += 4;
                mode = kTableText;
                return t;
            }
        }
        return stray();
    }

    Token scanCampaignMain() {
        char c = *p;
        if (c == '[') {
            const size_t left = size_t(end - p);
            for (int k = 0; k < kKeywordCount; ++k) {
                const size_t n = std::strlen(kKeywords[k]);
                if (n <= left && std::memcmp(p, kKeywords[k], n) == 0) {
                    Token t{kKeyword, std::string_view(p, n), k};
                    p += n;
                    // Takes effect at the next call, so the text begins directly after the "]".
                    if (isTextKeyword(k)) mode = kCampaignText;
                    return t;
                }
            }
            return stray();
        }

        // Longest match among value, number and word; on equal length a value
        // beats a word and a number beats a word.
        const size_t word = wordLength();
        size_t number = 0;
        {
            const char* q = p;
            if (q < end && *q == '-') ++q;
            const char* digits = q;
            while (q < end && isDigit(*q)) ++q;
            // A "-" without digits leaves the length 0 and ends up as a stray.
            if (q > digits) number = size_t(q - p);
        }
        size_t valueLength = 0;
        const ValueSpelling* value = nullptr;
        const size_t left = size_t(end - p);
        for (const ValueSpelling& v : kValues) {
            const size_t n = std::strlen(v.text);
            if (n > valueLength && n <= left && std::memcmp(p, v.text, n) == 0) {
                valueLength = n;
                value = &v;
            }
        }
        // "red" matches 3 characters against a word of 3 and becomes kSide; in "red hill" the word
        // has 8, so it is a kWord. A name spelled exactly like a value therefore arrives as the
        // value, which the grammar does not take as a name.
        if (value && valueLength >= word) {
            Token t{value->kind, std::string_view(p, valueLength), value->value};
            p += valueLength;
            return t;
        }
        // "75" is a number (2 against 2), "75 mm" a word (2 against 5). "-5" is a number because
        // "-" is no word character, which makes the word length 0.
        if (number > 0 && number >= word) {
            Token t{kNumber, std::string_view(p, number)};
            t.number = toNumber(t.text);
            p += number;
            return t;
        }
        if (word > 0) {
            Token t{kWord, std::string_view(p, word)};
            p += word;
            return t;
        }
        return stray();
    }

    // Decimal conversion, held to the 32-bit range.
    static int32_t toNumber(std::string_view s) {
        bool negative = !s.empty() && s[0] == '-';
        int64_t v = 0;
        for (size_t i = negative ? 1 : 0; i < s.size(); ++i) {
            v = v * 10 + (s[i] - '0');
            // Capping after each digit keeps v * 10 within 64 bits for any number of digits. The
            // cap is one above INT32_MAX so that "-2147483648" keeps its value; a positive
            // 2147483648 is brought down to 2147483647 below.
            if (v > int64_t(INT32_MAX) + 1) v = int64_t(INT32_MAX) + 1;
        }
        if (negative) v = -v;
        if (v > INT32_MAX) v = INT32_MAX;
        return int32_t(v);
    }

    const char* p = nullptr;
    const char* end = nullptr;
    Mode mode = kTableMain;
};

Scanner scanner;
// Not owned, like campaignSink; while null, the input is still checked but its actions are
// dropped.
TextDatabase* tableTarget = nullptr;
CampaignScriptSink* campaignSink = nullptr;
// Copied from the scanner after each parse, because the closing reset sets the scanner's own count
// back to 1.
int32_t lastLine = 1;

// ---------------------------------------------------------------------------
// Text tables:
//   table       := entry*
//   entry       := WORD group+
//   group       := MARKER TEXT? EOL translation*
//   translation := TAG TEXT EOL

bool parseTextTable() {
    Token t = scanner.next();
    while (t.kind == kWord) {
        if (tableTarget) tableTarget->beginEntry(t.text);
        // Numbers the marker groups of one entry from 0; the translations of a group carry the
        // same number as its "<E>" text.
        int32_t counter = -1;
        t = scanner.next();
        if (t.kind != kMarker) return false;
        while (t.kind == kMarker) {
            t = scanner.next();
            // Stays empty when the marker is directly followed by a line end. Such a group is
            // still added and counted, so later groups keep their numbers.
            std::string_view text;
            if (t.kind == kText) {
                text = t.text;
                t = scanner.next();
            }
            if (t.kind != kEndOfLine) return false;
            ++counter;
            if (tableTarget) tableTarget->addText({}, text, counter);
            t = scanner.next();
            while (t.kind == kTag) {
                // Drops the angle brackets: "<GE>" gives "GE".
                std::string_view tag = t.text.substr(1, t.text.size() - 2);
                t = scanner.next();
                // Unlike the marker's text, a translation may not be empty.
                if (t.kind != kText) return false;
                std::string_view translation = t.text;
                t = scanner.next();
                if (t.kind != kEndOfLine) return false;
                if (tableTarget) tableTarget->addText(tag, translation, counter);
                t = scanner.next();
            }
        }
    }
    // The loops stop at the first token that does not fit, so anything but the end of input here
    // is an error. Empty input is an accepted table without entries.
    return t.kind == kEnd;
}

// ---------------------------------------------------------------------------
// Campaign scripts:
//   script := header battle*
//   header := PLAYER-FORCE side [HUMAN yes/no] [BLUE-VICTORY text] [BLUE-DEFEAT text]
//             [RED-VICTORY text] [RED-DEFEAT text]
//   battle := BATTLE-NAME word [WIN-THRESHOLD outcome] [NEXT-IF-WIN word?]
//             [NEXT-IF-LOSE word?] (eight percentage keywords, each with a number)

bool isKeyword(const Token& t, int k) { return t.kind == kKeyword && t.index == k; }

// After each part, t holds the first token not yet used. An absent optional keyword leaves t
// untouched for the next test, while a repeated or misplaced one matches no later test and ends in
// a syntax error.
bool parseCampaign() {
    Token t = scanner.next();
    if (!isKeyword(t, kPlayerForce)) return false;
    t = scanner.next();
    if (t.kind != kSide) return false;
    if (campaignSink) campaignSink->setPlayerSide(uint32_t(t.index));
    t = scanner.next();

    if (isKeyword(t, kHumanOpponentAllowed)) {
        t = scanner.next();
        if (t.kind != kYesNo) return false;
        if (campaignSink) campaignSink->setHumanOpponentAllowed(t.index != 0);
        t = scanner.next();
    }
    for (int k = kBlueVictoryText; k <= kRedDefeatText; ++k) {
        // Each of the four texts may be absent, but those present must come in enum order.
        if (!isKeyword(t, k)) continue;
        t = scanner.next();
        if (t.kind != kText) return false;
        if (campaignSink) {
            const uint32_t side = k == kBlueVictoryText || k == kBlueDefeatText ? 0 : 1;
            const bool victory = k == kBlueVictoryText || k == kRedVictoryText;
            campaignSink->setEndText(side, victory, std::string(t.text));
        }
        t = scanner.next();
    }

    while (isKeyword(t, kBattleName)) {
        t = scanner.next();
        if (t.kind != kWord) return false;
        if (campaignSink) campaignSink->addMission(std::string(t.text));
        t = scanner.next();

        if (isKeyword(t, kWinThreshold)) {
            t = scanner.next();
            if (t.kind != kOutcome) return false;
            if (campaignSink) campaignSink->setMissionWinThreshold(t.index);
            t = scanner.next();
        }
        if (isKeyword(t, kNextBattleIfWin)) {
            t = scanner.next();
            // The name is optional: with none, no branch is set and t is already the next keyword.
            if (t.kind == kWord) {
                if (campaignSink) campaignSink->setMissionWinBranch(std::string(t.text));
                t = scanner.next();
            }
        }
        if (isKeyword(t, kNextBattleIfLose)) {
            t = scanner.next();
            if (t.kind == kWord) {
                if (campaignSink) campaignSink->setMissionLossBranch(std::string(t.text));
                t = scanner.next();
            }
        }
        for (int k = kBlueRefit; k <= kRedRest; ++k) {
            // All eight percentages are required in this order, so a battle that lacks one is
            // rejected.
            if (!isKeyword(t, k)) return false;
            t = scanner.next();
            if (t.kind != kNumber) return false;
            const int item = k - kBlueRefit;
            // The blue four precede the red four: kRedRepairVehicle has item 5, giving side 1 (5 /
            // 4) and supply item 1 (5 % 4).
            if (campaignSink) campaignSink->setMissionSupply(uint32_t(item / 4), uint32_t(item % 4), t.number);
            t = scanner.next();
        }
    }
    return t.kind == kEnd;
}

}  // namespace

int32_t parseDataText(const char* buffer, uint32_t length, int32_t startToken) {
    // A null buffer counts as empty input: accepted as a text table, a syntax error as a campaign
    // script, which must have its header.
    if (!buffer) length = 0;
    // Static because the scanner still points at it after the function returns.
    static const char empty = 0;
    const char* data = buffer ? buffer : &empty;
    bool accepted = false;
    if (startToken == kStartTextTable) {
        scanner.reset(data, length, Scanner::kTableMain);
        accepted = parseTextTable();
    } else if (startToken == kStartCampaignScript) {
        scanner.reset(data, length, Scanner::kCampaignMain);
        accepted = parseCampaign();
    } else {
        scanner.reset(data, 0, Scanner::kTableMain);
    }
    // Must come before the reset below, which sets the line back to 1.
    lastLine = scanner.line;
    // Nothing of the input is kept after the call.
    scanner.reset(&empty, 0, Scanner::kTableMain);
    return accepted ? kParseAccepted : kParseSyntaxError;
}

int32_t scannerLineNumber() { return lastLine; }

// Returning the previous sink lets a caller put it back after its own parse; null switches the
// actions off.
CampaignScriptSink* setCampaignScriptSink(CampaignScriptSink* sink) {
    CampaignScriptSink* previous = campaignSink;
    campaignSink = sink;
    return previous;
}

CampaignScriptSink* campaignScriptSink() { return campaignSink; }

TextDatabase* setDataTextDatabase(TextDatabase* database) {
    TextDatabase* previous = tableTarget;
    tableTarget = database;
    return previous;
}
