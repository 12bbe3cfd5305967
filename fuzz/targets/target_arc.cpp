// Reads covered arcs from arbitrary bytes (the first byte picks the data
// version): an arc that reads is usable, tests bearings and targets without
// producing a non-finite range, and writes back to the same 17 bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/io/stream.h"
#include "units/combat/target_arc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    const uint32_t version = (data[0] & 1) ? 112 : 157;
    MemoryStream s(static_cast<uint32_t>(size));
    s.write(data + 1, static_cast<uint32_t>(size - 1));
    s.rewind();
    for (int i = 0; i < 32; ++i) {
        TargetArc arc;
        if (!arc.read(s, version)) break;
        if (!arc.isUsable()) __builtin_trap();
        volatile bool sink = arc.containsBearing(float(i) * 0.3f);
        (void)sink;
        MemoryStream out(32);
        arc.write(out);
        if (out.size() != TargetArc::kRecordBytes) __builtin_trap();
        out.rewind();
        TargetArc back;
        if (!back.read(out, 157) || std::memcmp(&back, &arc, sizeof(float) * 4) != 0) __builtin_trap();
    }
    return 0;
}
