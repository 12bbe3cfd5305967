// TGA files built byte by byte for the reader's tests: an 18-byte header with
// the fields the cases vary, an identification field of idLength bytes, then
// the body as given (colour map, pixels or packets).
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace testtga {

struct TgaHeader {
    uint8_t idLength = 0;
    uint8_t colourMapType = 0;
    uint8_t type = 2;
    uint16_t colourMapLength = 0;
    uint8_t colourMapEntryBits = 0;
    uint16_t width = 1;
    uint16_t height = 1;
    uint8_t depth = 24;
};

inline std::vector<uint8_t> tgaBytes(const TgaHeader& h, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> b(18, 0);
    b[0] = h.idLength;
    b[1] = h.colourMapType;
    b[2] = h.type;
    b[5] = uint8_t(h.colourMapLength & 0xFF);
    b[6] = uint8_t(h.colourMapLength >> 8);
    b[7] = h.colourMapEntryBits;
    b[12] = uint8_t(h.width & 0xFF);
    b[13] = uint8_t(h.width >> 8);
    b[14] = uint8_t(h.height & 0xFF);
    b[15] = uint8_t(h.height >> 8);
    b[16] = h.depth;
    b.insert(b.end(), h.idLength, uint8_t('i'));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace testtga
