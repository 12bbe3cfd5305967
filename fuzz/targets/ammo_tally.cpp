// Reads ammunition tallies from arbitrary bytes: every tally that reads keeps the
// tally's rules and writes back to a form that reads the same.
#include <cstddef>
#include <cstdint>

#include "core/io/stream.h"
#include "units/supply/ammo_tally.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    MemoryStream s(static_cast<uint32_t>(size + 1));
    if (size) s.write(data, static_cast<uint32_t>(size));
    s.rewind();
    for (int i = 0; i < 16; ++i) {
        AmmoTally t;
        if (!t.read(s)) break;
        for (const auto& [type, n] : t.byType())
            if (!AmmoTally::isValidType(type) || n < 1) __builtin_trap();
        MemoryStream out(64);
        t.write(out);
        out.rewind();
        AmmoTally back;
        if (!back.read(out) || back.byType() != t.byType() || out.remaining() != 0) __builtin_trap();
        const int64_t before = t.total();
        t.removeFraction(0.5f);
        if (t.total() > before) __builtin_trap();
    }
    return 0;
}
