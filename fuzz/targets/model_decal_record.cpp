// Reads a model-decal record from arbitrary bytes; a record that reads writes
// back to a record that reads to the same fields.
#include <cstddef>
#include <cstdint>
#include <cmath>

#include "core/io/stream.h"
#include "engine/models/model_instance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    MemoryStream s(static_cast<uint32_t>(size) + 1);
    s.write(data, static_cast<uint32_t>(size));
    s.rewind();
    ModelDecal d;
    if (!d.read(s)) return 0;
    MemoryStream out(64);
    d.write(out);
    out.rewind();
    ModelDecal again;
    if (!again.read(out)) __builtin_trap();
    // Names, id, kind and the up flag survive exactly; the quantised fields
    // stay within a step (the direction codes are renormalised on writing).
    if (again.nodeName != d.nodeName || again.textureName != d.textureName || again.id != d.id ||
        again.kind != d.kind || again.hasUp != d.hasUp)
        __builtin_trap();
    MemoryStream third(64);
    again.write(third);
    if (third.size() != out.size()) __builtin_trap();
    const float step = 1000.0f / 131071.0f;
    if (std::fabs(again.position.x - d.position.x) > step || std::fabs(again.position.z - d.position.z) > step)
        __builtin_trap();
    return 0;
}
