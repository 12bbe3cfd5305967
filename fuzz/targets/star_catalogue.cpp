// Reads arbitrary bytes both as the star records the sky loads and as the
// catalogue text the data generator reads. Records that read back must write
// back to the same bytes; stars from the text must keep the records' rules.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "map/sky/star_catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    std::vector<StarRecord> stars;
    if (decodeStarRecords(data, size, stars) == StarReadResult::Ok) {
        const std::string again = encodeStarRecords(stars);
        if (again.size() != size || (size && again.compare(0, size, reinterpret_cast<const char*>(data), size) != 0))
            __builtin_trap();
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const StarTextResult read = starsFromCatalogueText(text);
    if (read.stars.size() > kMaxStarRecords) __builtin_trap();
    const std::string written = encodeStarRecords(read.stars);
    std::vector<StarRecord> back;
    if (decodeStarRecords(reinterpret_cast<const uint8_t*>(written.data()), written.size(), back) != StarReadResult::Ok)
        __builtin_trap();
    for (const StarRecord& s : read.stars)
        if (s.magnitude100 > kFaintestStar100) __builtin_trap();
    return 0;
}
