// The scenario header a game file carries is outside input: finding its side
// byte must stay inside the bytes for every version and layout.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/start_sequence.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    // The first byte picks the layout; the rest is the header block, copied so
    // that any read past its end is caught.
    const int32_t versions[4] = {45, 100, 127, 155};
    const int32_t version = versions[data[0] & 3];
    const bool currentLayout = (data[0] & 4) != 0;
    std::vector<uint8_t> block(data + 1, data + size);
    uint8_t side = 0;
    const bool found = scenarioHeaderSide(block.data(), uint32_t(block.size()), version, currentLayout, side);
    // The side byte lies at least past the four enumerations, three strings, the
    // image size and the fixed summary fields.
    if (found && block.size() < 4 + 6 + 4 + 2 + 1 + 7 + 1) __builtin_trap();
    return 0;
}
