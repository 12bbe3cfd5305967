/*
 * Builds a complete WAV file in memory as a byte string: a 44-byte header, then the samples. Both
 * encoders work out the data size first, because the header states it twice ahead of the samples.
 */
#include "audio/wave/wav_writer.h"

namespace {

void appendWavU32(std::string& out, uint32_t v) {
    // Lowest byte first, whatever the host's order.
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}
void appendWavU16(std::string& out, uint16_t v) {
    out.push_back(char(v & 0xFF));
    out.push_back(char(v >> 8));
}

std::string wavHeader(uint32_t dataBytes, uint16_t channels, uint32_t sampleRate, uint16_t bits) {
    std::string out;
    out.reserve(44 + dataBytes);
    out += "RIFF";
    // The RIFF size leaves out its own tag and size field: 44 - 8 = 36, plus the samples.
    appendWavU32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    appendWavU32(out, 16);
    appendWavU16(out, 1);
    appendWavU16(out, channels);
    appendWavU32(out, sampleRate);
    // For 16-bit stereo a frame is 2 x 2 = 4 bytes, so 44100 Hz gives 176400 bytes a second.
    const uint16_t frame = uint16_t(channels * (bits / 8));
    appendWavU32(out, sampleRate * frame);
    appendWavU16(out, frame);
    appendWavU16(out, bits);
    out += "data";
    appendWavU32(out, dataBytes);
    return out;
}

}  // namespace

std::string encodeWav16(const std::vector<int16_t>& samples, uint16_t channels, uint32_t sampleRate) {
    std::string out = wavHeader(uint32_t(samples.size() * 2), channels, sampleRate, 16);
    // The cast keeps the bit pattern: -2 becomes 0xFFFE and is stored as FE FF.
    for (int16_t s : samples) appendWavU16(out, uint16_t(s));
    return out;
}

std::string encodeWav8(const std::vector<uint8_t>& samples, uint16_t channels, uint32_t sampleRate) {
    std::string out = wavHeader(uint32_t(samples.size()), channels, sampleRate, 8);
    out.append(reinterpret_cast<const char*>(samples.data()), samples.size());
    return out;
}
