// Text tables are outside input: any bytes load or fail cleanly.
#include <cstddef>
#include <cstdint>

#include "core/text/text_database.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    TextDatabase db;
    db.setLanguage(uint16_t(0x4600));
    db.loadText(reinterpret_cast<const char*>(data), uint32_t(size));
    for (int32_t n = -1; n < 3; ++n) {
        db.lookup("main title", n, false);
        db.lookup("a", n, true);
    }
    return 0;
}
