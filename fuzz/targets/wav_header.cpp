// A sound resource's bytes through the WAV header reader and the sample read
// that follows it: whatever the bytes, an accepted header lies inside them,
// its data fits in what is left, and whole frames are read.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "audio/wave/wav_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::istringstream in(bytes);
    WavHeader header;
    if (parseWavHeader(in, size, header) != WavStatus::Ok) return 0;
    if (header.dataOffset > size || uint64_t(header.dataOffset) + header.dataSize > size) __builtin_trap();
    if (header.frameBytes() == 0 || header.dataSize % header.frameBytes() != 0) __builtin_trap();
    if (uint64_t(in.tellg()) != header.dataOffset) __builtin_trap();
    std::string samples(header.dataSize, '\0');
    in.read(samples.data(), std::streamsize(samples.size()));
    if (size_t(in.gcount()) != samples.size()) __builtin_trap();
    return 0;
}
