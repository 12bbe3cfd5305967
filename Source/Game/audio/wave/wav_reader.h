// The WAV reader: finds a sound's resource and reads the RIFF/WAVE header far
// enough to know where the PCM samples lie, how many bytes they take, their
// rate, channels and width. The sound system calls it each time a sound gets a
// voice and then reads the samples from the same open stream.
//
// Accepted: "RIFF", size, "WAVE", a "fmt " chunk of 16 or 18 bytes with tag 1
// (integer PCM), 1 or 2 channels of 8 or 16 bits, then "data" — or one "INFO"
// chunk and then "data". Anything else is refused with a reason; no read ever
// goes past the chunk it belongs to or the end of the resource.
#pragma once

#include <cstdint>
#include <fstream>
#include <istream>
#include <string>
#include <vector>

enum class WavStatus : uint8_t {
    Ok,
    Missing,            // no resource of that name
    Truncated,          // the header ends before its fields do
    NotRiff,            // the first tag is not "RIFF"
    NotWave,            // the form type is not "WAVE"
    NoFormatChunk,      // "fmt " is not the first chunk
    BadFormatSize,      // the format chunk is neither 16 nor 18 bytes
    NotPcm,             // the format tag is not 1 (integer PCM)
    BadChannels,        // neither 1 nor 2 channels
    BadSampleWidth,     // neither 8 nor 16 bits per sample
    BadSampleRate,      // 0 or above kMaxWavSampleRate
    UnexpectedChunk,    // a chunk other than one "INFO" before "data"
    ChunkPastEnd,       // the "INFO" chunk claims more bytes than the resource holds
};

// A clear sentence for a status, for tools and logs.
const char* wavStatusMessage(WavStatus status);

constexpr uint32_t kMaxWavSampleRate = 192000;

// What the header says.
struct WavHeader {
    uint32_t dataOffset = 0;  // position of the first sample byte from the resource start
    uint32_t dataSize = 0;    // bytes of samples, cut to whole frames inside the resource
    uint32_t sampleRate = 0;
    uint16_t channels = 0;
    uint16_t bitsPerSample = 0;
    // Bytes of one frame (all channels of one sample).
    uint32_t frameBytes() const { return uint32_t(channels) * (bitsPerSample / 8u); }
    uint32_t byteRate() const { return sampleRate * frameBytes(); }
};

// Reads the header from `in`, positioned at the resource's first byte, with
// `resourceSize` bytes available from there. On Ok the stream stands at the
// first sample. A data chunk that claims more than the resource holds is cut
// to what is there (writers that stream leave a placeholder size).
WavStatus parseWavHeader(std::istream& in, uint64_t resourceSize, WavHeader& out);

// One sound's open resource and what its header says.
struct WaveData {
    std::ifstream* stream = nullptr;  // at the first sample after a successful read
    uint32_t dataOffset = 0;
    uint32_t dataSize = 0;
    uint32_t dataRemaining = 0;
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 0;
    uint16_t channels = 0;
    uint8_t streamOpen = 0;
    WavStatus status = WavStatus::Ok;  // why the last read failed

    uint32_t frameBytes() const { return uint32_t(channels) * (bitsPerSample / 8u); }
    uint32_t byteRate() const { return sampleRate * frameBytes(); }
};

// Opens name + ".wav" through the current resource manager and reads its header.
// False when the resource is missing or refused (out.status says why); a stream
// opened before a refusal is released at once.
bool readWavFile(WaveData& out, const std::string& name);
// Reads the remaining sample bytes (dataRemaining of them) into `out`; false
// when the stream ends first.
bool readWavSamples(WaveData& wave, std::vector<uint8_t>& out);
// Gives the stream back to the resource manager.
void closeWavFile(WaveData& wave);
