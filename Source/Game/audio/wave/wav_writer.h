// Writes PCM WAV files in the one layout the reader accepts: "RIFF", "WAVE", a
// 16-byte "fmt " chunk, then "data". The data generators and tests use it so
// that the reader sees exactly what the game's data hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// 16-bit samples, interleaved when there are two channels.
std::string encodeWav16(const std::vector<int16_t>& samples, uint16_t channels, uint32_t sampleRate);
// 8-bit unsigned samples (128 is silence).
std::string encodeWav8(const std::vector<uint8_t>& samples, uint16_t channels, uint32_t sampleRate);
