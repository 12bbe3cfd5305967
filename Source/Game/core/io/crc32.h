// CRC-32 (ISO-HDLC, as in zlib and PNG): reflected polynomial 0xEDB88320, initial
// value and final XOR 0xFFFFFFFF. "123456789" gives 0xCBF43926.
#pragma once

#include <cstddef>
#include <cstdint>

// Continues a CRC over more bytes: crc32Update(0, data, n) is the CRC of data, and
// crc32Update(crc32Update(0, a, n), b, m) the CRC of a followed by b.
std::uint32_t crc32Update(std::uint32_t crc, const void* data, std::size_t length);

// The CRC of one block of bytes.
inline std::uint32_t crc32Of(const void* data, std::size_t length) { return crc32Update(0, data, length); }
