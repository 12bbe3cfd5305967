// Reads a briefing block from arbitrary bytes (the first byte picks the file's
// data version and whether the block is compressed); a block that reads must
// write and read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/io/stream.h"
#include "scenario/briefing/briefing_texts.h"

namespace {
constexpr int32_t kBriefingFuzzVersions[8] = {70, 78, 79, 80, 81, 82, 120, 155};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 18)) return 0;
    const int32_t version = kBriefingFuzzVersions[data[0] & 7];
    const bool compressed = (data[0] & 8) != 0;
    MemoryStream s(static_cast<uint32_t>(size));
    s.write(data + 1, static_cast<uint32_t>(size - 1));
    s.rewind();
    BriefingTexts b(true);
    const BriefingReadResult r = compressed ? b.readCompressed(s, version) : b.read(s, version);
    if (r != BriefingReadResult::Ok) return 0;
    MemoryStream again(1024);
    b.write(again);
    again.rewind();
    BriefingTexts back(true);
    if (back.read(again, 155) != BriefingReadResult::Ok || back.texts != b.texts || back.pairs != b.pairs ||
        back.extraText != b.extraText)
        std::abort();
    return 0;
}
