// Compressed binary text tables: any bytes merge or fail cleanly.
#include <cstddef>
#include <cstdint>

#include "core/text/text_database.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    TextDatabase db;
    db.loadCompressed(data, uint32_t(size));
    return 0;
}
