/*
 * Turns the text tables into a flat list of heading and entry rows, changes keys in that list, and
 * turns it back into the text of the hot-key file. The row order matters throughout: entries
 * follow their heading and keep the order of their table, and the file text gives them no numbers.
 * Headings are told apart by an empty label, and the spelling of the group names decides both the
 * file's sections and which rows may share a key.
 */
#include "frontend/options/key_bindings.h"

#include <cctype>

#include "core/text/text_database.h"

namespace {

// The cast to unsigned char keeps bytes above 127 positive. A missing, empty or blank text yields
// kUnboundKey, so the blank that hotkeyFileText writes for an unbound row means unbound here too.
int32_t firstKeyOf(const std::string& text) {
    if (text.empty() || text[0] == '\t' || text[0] == ' ') return kUnboundKey;
    return static_cast<unsigned char>(text[0]);
}

std::string upperCased(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A text the database does not hold counts as empty.
std::string textOf(const TextDatabase& texts, const std::string& key, int32_t number) {
    const std::string& t = texts.lookup(key, number);
    return t == texts.missingText() ? std::string() : t;
}

constexpr const char* kMiscHeading = "MISCELLANEOUS KEYS";
constexpr int32_t kBoundMiscKeys = 5;
const char* const kCameraKeySuffix[3] = {"", " rts", " fps"};
const char* const kCameraNameSuffix[3] = {"", " RTS", " FPS"};

}  // namespace

std::vector<KeyBindingRow> buildKeyRows(const TextDatabase& texts) {
    std::vector<KeyBindingRow> rows;
    // Each group runs from its own start up to the next one, exclusive: group 0 takes commands 0
    // to 10, group 1 takes 11 to 18, and the last ends at 32.
    static const int32_t groupStart[5] = {0, 11, 19, 27, 33};
    for (int32_t g = 0; g < 4; ++g) {
        const std::string heading = textOf(texts, "command group selectors long", g);
        rows.push_back({heading, std::string(), kUnboundKey});
        for (int32_t i = groupStart[g]; i < groupStart[g + 1]; ++i)
            rows.push_back({heading, textOf(texts, "panelcommands", i), firstKeyOf(textOf(texts, "command keys direct", i))});
    }
    int32_t cameraCount = 0;
    for (int32_t c = 0; c < 3; ++c) {
        const std::string key = std::string("camera keys") + kCameraKeySuffix[c];
        const std::string name = std::string("Camera Keys") + kCameraNameSuffix[c];
        cameraCount = texts.variantCount(key);
        // The heading is upper-cased while its entries keep the mixed-case name. hotkeyFileText
        // compares headings with the upper-case form, and bindKey looks for "Camera" in the
        // entries, so both spellings must stay.
        rows.push_back({upperCased(name), std::string(), kUnboundKey});
        for (int32_t k = 0; k < cameraCount; ++k)
            rows.push_back({name, upperCased(textOf(texts, "hotkeys action left", k)), firstKeyOf(textOf(texts, key, k))});
    }
    rows.push_back({kMiscHeading, std::string(), kUnboundKey});
    // The misc labels share a table with the camera labels and come after them, so their numbers
    // depend on the count left by the last camera group. With 12 camera actions they are 14, 15,
    // 16, 16 and 17; the repeated one is told apart by (-) and (+) below.
    const int32_t labels[kBoundMiscKeys] = {cameraCount + 2, cameraCount + 3, cameraCount + 4, cameraCount + 4,
                                            cameraCount + 5};
    for (int32_t m = 0; m < kBoundMiscKeys; ++m) {
        std::string label = upperCased(textOf(texts, "hotkeys action left", labels[m]));
        if (m == 2) label += " (-)";
        if (m == 3) label += " (+)";
        rows.push_back({kMiscHeading, label, firstKeyOf(textOf(texts, "misc keys", m))});
    }
    return rows;
}

int32_t boundKeyOfCapture(int32_t capturedKey) {
    // Both characters lie within 33..126, so this test must come before the range test. They
    // enclose the language letter in the hot-key file and so cannot serve as keys there.
    if (capturedKey == '<' || capturedKey == '>') return kUnboundKey;
    if (capturedKey < 33 || capturedKey > 126) return -1;
    return std::toupper(capturedKey);
}

void bindKey(std::vector<KeyBindingRow>& rows, size_t selected, int32_t key) {
    if (selected >= rows.size()) return;
    const std::string& group = rows[selected].groupName;
    const bool selectedInCamera = group.find("Camera") != std::string::npos;
    if (key != kUnboundKey) {
        // The shipped texts hold lower-case keys and a capture is upper-cased:
        // the same key in either case is the same key.
        for (KeyBindingRow& row : rows) {
            // Binding W in "Camera Keys RTS" clears w from the commands, the misc keys and the
            // other RTS rows, but leaves it in "Camera Keys" and "Camera Keys FPS".
            if (std::toupper(row.key) != std::toupper(key)) continue;
            const bool rowInCamera = row.groupName.find("Camera") != std::string::npos;
            if (!selectedInCamera || !rowInCamera || row.groupName == group) row.key = kUnboundKey;
        }
    }
    // Assigned after the loop because the loop also clears the selected row if it already held
    // this key.
    rows[selected].key = key;
}

std::vector<std::string> miscKeyCardTexts(const TextDatabase& texts) {
    std::vector<std::string> out;
    for (int32_t m = kBoundMiscKeys; m < texts.variantCount("misc keys"); ++m) out.push_back(textOf(texts, "misc keys", m));
    return out;
}

std::string hotkeyFileText(const std::vector<KeyBindingRow>& rows, const std::vector<std::string>& miscCardTexts) {
    std::string out =
        "// You can edit this file to modify various in-game functions and hot-key based commands. Use of special "
        "characters (shift, alt, control, numpad or function keys) is not permitted. The letter in <>'s (E,F or G) "
        "designates the language (English, French or German).\n\n";
    bool commandsWritten = false;
    // A section line is written with its first entry: a key line without
    // entries would not read back as a text table.
    const char* pendingSection = nullptr;
    for (const KeyBindingRow& row : rows) {
        if (row.label.empty()) {
            const char* section = nullptr;
            if (row.groupName == kMiscHeading)
                section = "Misc Keys";
            else if (row.groupName == "CAMERA KEYS FPS")
                section = "Camera Keys FPS";
            else if (row.groupName == "CAMERA KEYS RTS")
                section = "Camera Keys RTS";
            else if (row.groupName == "CAMERA KEYS")
                section = "Camera Keys";
            else if (!commandsWritten) {
                // Only the first command heading opens this section. The other three leave
                // pendingSection alone, so the commands of all four groups run on as one table.
                section = "Command Keys Direct";
                commandsWritten = true;
            }
            if (section) pendingSection = section;
            continue;
        }
        if (pendingSection) {
            out += std::string("\n") + pendingSection + "\n";
            pendingSection = nullptr;
        }
        // A label is a comment line: a line break or another control byte
        // inside it would end the comment or upset the reader.
        std::string label = row.label;
        for (char& c : label)
            if (static_cast<unsigned char>(c) < 32) c = ' ';
        // An entry labelled MOVE with key 65 becomes the comment line //MOVE followed by <E>A.
        const char key = row.key >= 33 && row.key <= 126 ? static_cast<char>(row.key) : ' ';
        out += "//" + label + "\n<E>" + key + "\n";
    }
    // The misc rows come last: the card texts continue their section.
    if (rows.empty() || rows.back().groupName != kMiscHeading || rows.back().label.empty()) return out;
    for (std::string text : miscCardTexts) {
        for (char& c : text)
            if (static_cast<unsigned char>(c) < 32) c = ' ';
        out += "//(key card)\n<E>" + text + "\n";
    }
    return out;
}

// With 50 rows, page 0 answers 22 because 49 / 23 = 2 is greater than 0, and page 2 answers 50 %
// 23 - 1 = 3. With 46 rows the remainder on page 1 is 0, so the -1 stands for a full page and
// becomes 22; an empty list takes the same path.
int32_t lastKeyRowOfPage(int32_t rowCount, int32_t page) {
    if ((rowCount - 1) / kKeyRowsPerPage > page) return kKeyRowsPerPage - 1;
    const int32_t last = rowCount % kKeyRowsPerPage - 1;
    return last == -1 ? kKeyRowsPerPage - 1 : last;
}
