// The preferences reader on arbitrary bytes; a record it accepts must hold an
// icon mode the Option key can step, and write and read back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/options.h"
#include "core/io/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryStream in(uint32_t(size) + 1);
    if (size) in.write(data, uint32_t(size));
    in.seek(0, kSeekStart);
    OptionsRecord record;
    if (!record.read(in, false)) return 0;
    if (record.iconMode < 0 || record.iconMode > 2) std::abort();
    MemoryStream first(600), second(600);
    record.write(first);
    first.seek(0, kSeekStart);
    OptionsRecord again;
    if (!again.read(first, false)) std::abort();
    again.write(second);
    if (first.size() != second.size() || std::memcmp(first.data(), second.data(), first.size()) != 0) std::abort();
    return 0;
}
