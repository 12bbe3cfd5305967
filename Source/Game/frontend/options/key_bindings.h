// The list of key bindings the hot-key screen edits: rows built from the text
// tables, the rule that keeps a key bound once, and the hot-key file written
// from the rows in the text-table format the text database reads back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TextDatabase;

// Rows of one page of the list.
constexpr int32_t kKeyRowsPerPage = 23;
// The key of an unbound row.
constexpr int32_t kUnboundKey = 32;

struct KeyBindingRow {
    std::string groupName;
    std::string label;  // empty for a group heading
    int32_t key = kUnboundKey;
};

// The rows: the four command groups, the three camera groups, the misc keys.
std::vector<KeyBindingRow> buildKeyRows(const TextDatabase& texts);

// The key a captured key code binds: printable characters 33..126 upper-cased;
// "<" and ">" unbind (32); anything else (controls, arrows, function keys,
// bytes above 126) is refused with -1.
int32_t boundKeyOfCapture(int32_t capturedKey);

// Binds the key to the selected row and clears it from the rows that may not
// share it (a key stays bound once, except once in each camera group).
void bindKey(std::vector<KeyBindingRow>& rows, size_t selected, int32_t key);

// The "misc keys" texts after the bound ones: names of fixed keys that the
// battle's key card shows. The list has no rows for them, so the file must
// carry them over, or the user's file (which wins over the shipped one) would
// leave the card without them.
std::vector<std::string> miscKeyCardTexts(const TextDatabase& texts);

// The hot-key file's text for the rows, the misc key card texts after the
// misc rows.
std::string hotkeyFileText(const std::vector<KeyBindingRow>& rows, const std::vector<std::string>& miscCardTexts = {});

// The last row of a page that holds a row.
int32_t lastKeyRowOfPage(int32_t rowCount, int32_t page);
