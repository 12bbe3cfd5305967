/*
 * Computes the reflected CRC-32 with polynomial 0xEDB88320, sixteen bytes per step through tables
 * built at compile time, and the remaining bytes singly.
 */
#include "core/crc32.h"

#include <array>
#include <cstring>

#include "core/byte_order.h"

namespace {

// Slicing by 16: table[k][b] is the CRC of byte b followed by k zero bytes, so
// sixteen input bytes are folded in with sixteen independent lookups.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 16>;

constexpr CrcTables makeTables() {
    CrcTables t{};
    for (std::uint32_t b = 0; b < 256; ++b) {
        std::uint32_t c = b;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[0][b] = c;
    }
    // Each further table moves the previous one's CRC on by one zero byte.
    for (std::uint32_t b = 0; b < 256; ++b)
        for (std::size_t k = 1; k < 16; ++k) t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFF];
    return t;
}

constexpr CrcTables kTables = makeTables();

}  // namespace

// Start with crc 0 and pass each result on to continue over further data: the inversions at exit
// and entry cancel out. Length 0 returns crc unchanged.
std::uint32_t crc32Update(std::uint32_t crc, const void* data, std::size_t length) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    std::uint32_t c = ~crc;
    const auto& t = kTables;
    while (length >= 16) {
        // The running CRC overlaps only the first four bytes. The first byte uses t[15] because
        // fifteen bytes follow it.
        std::uint32_t a = getU32(p) ^ c;
        std::uint32_t b = getU32(p + 4);
        std::uint32_t d = getU32(p + 8);
        std::uint32_t e = getU32(p + 12);
        c = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
            t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
            t[7][d & 0xFF] ^ t[6][(d >> 8) & 0xFF] ^ t[5][(d >> 16) & 0xFF] ^ t[4][d >> 24] ^
            t[3][e & 0xFF] ^ t[2][(e >> 8) & 0xFF] ^ t[1][(e >> 16) & 0xFF] ^ t[0][e >> 24];
        p += 16;
        length -= 16;
    }
    while (length-- > 0) c = (c >> 8) ^ t[0][(c ^ *p++) & 0xFF];
    return ~c;
}
