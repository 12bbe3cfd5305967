// WAV files made byte by byte for the audio tests: any format chunk size, tag,
// channel count and width, an optional chunk before the data, and a data size
// field that may lie.
#pragma once

#include <cstdint>
#include <string>

namespace audiotest {

struct WavSpec {
    uint32_t formatSize = 16;
    uint16_t formatTag = 1;
    uint16_t channels = 1;
    uint32_t sampleRate = 44100;
    uint16_t bitsPerSample = 16;
    std::string chunkBeforeData;  // "" for none, else a 4-byte id ("INFO", "LIST")
    uint32_t chunkBeforeDataSize = 0;
    uint32_t dataBytes = 8;
    int64_t dataSizeField = -1;  // -1: the true size
};

inline void appendU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}
inline void appendU16(std::string& out, uint16_t v) {
    out.push_back(char(v & 0xFF));
    out.push_back(char(v >> 8));
}

inline std::string buildWav(const WavSpec& spec) {
    std::string out = "RIFF";
    appendU32(out, 0);  // the reader does not trust it
    out += "WAVEfmt ";
    appendU32(out, spec.formatSize);
    appendU16(out, spec.formatTag);
    appendU16(out, spec.channels);
    appendU32(out, spec.sampleRate);
    appendU32(out, spec.sampleRate * spec.channels * (spec.bitsPerSample / 8));
    appendU16(out, uint16_t(spec.channels * (spec.bitsPerSample / 8)));
    appendU16(out, spec.bitsPerSample);
    for (uint32_t i = 16; i < spec.formatSize; ++i) out.push_back('\0');
    if (!spec.chunkBeforeData.empty()) {
        out += spec.chunkBeforeData;
        appendU32(out, spec.chunkBeforeDataSize);
        out.append(spec.chunkBeforeDataSize, 'x');
    }
    out += "data";
    appendU32(out, spec.dataSizeField < 0 ? spec.dataBytes : uint32_t(spec.dataSizeField));
    for (uint32_t i = 0; i < spec.dataBytes; ++i) out.push_back(char(i * 7));
    return out;
}

}  // namespace audiotest
