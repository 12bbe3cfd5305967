// The user's hot-key file is read into the text tables and the command-binding
// screen builds its rows from them: any text gives rows, and the file written
// from the rows reads back as a text table.
#include <cstddef>
#include <cstdint>

#include "core/text/text_database.h"
#include "frontend/options/key_bindings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    TextDatabase db;
    db.loadText(reinterpret_cast<const char*>(data), uint32_t(size));
    std::vector<KeyBindingRow> rows = buildKeyRows(db);
    if (!rows.empty()) bindKey(rows, size % rows.size(), boundKeyOfCapture(size > 0 ? data[0] : 'a'));
    const std::string file = hotkeyFileText(rows);
    TextDatabase again;
    if (!again.loadText(file.data(), uint32_t(file.size()))) __builtin_trap();
    return 0;
}
