// Reads a skinned figure's stored motion state from arbitrary bytes, writes it
// back and reads that again: the second reading must give the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/io/stream.h"
#include "engine/animation/skinned_figure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    MemoryStream s(static_cast<uint32_t>(size) + 1);
    s.write(data, static_cast<uint32_t>(size));
    s.seek(0, kSeekStart);
    FigureMotionState state;
    if (!state.read(s)) return 0;
    MemoryStream once(128);
    state.write(once);
    once.seek(0, kSeekStart);
    FigureMotionState again;
    if (!again.read(once)) __builtin_trap();
    MemoryStream twice(128);
    again.write(twice);
    if (twice.size() != once.size() || std::memcmp(twice.data(), once.data(), once.size()) != 0) __builtin_trap();
    return 0;
}
