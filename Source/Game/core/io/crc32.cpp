#include "core/io/crc32.h"

#include <zlib.h>

#include <algorithm>

// zlib's crc32 is a well-kept implementation of the same polynomial and runs
// faster here than a table of our own (bench/crc32.cpp compares them).
std::uint32_t crc32Update(std::uint32_t crc, const void* data, std::size_t length) {
    // zlib answers the initial value, not `crc`, for a null buffer.
    if (length == 0 || !data) return crc;
    const Bytef* p = static_cast<const Bytef*>(data);
    uLong c = crc;
    // zlib counts in uInt: feed very long blocks in pieces.
    constexpr std::size_t kPiece = std::size_t(1) << 30;
    while (length > 0) {
        const std::size_t n = std::min(length, kPiece);
        c = ::crc32(c, p, static_cast<uInt>(n));
        p += n;
        length -= n;
    }
    return static_cast<std::uint32_t>(c);
}
