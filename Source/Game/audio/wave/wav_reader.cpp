/*
 * Turns a sound's name into an open stream standing at its first PCM sample, with the header's
 * figures copied into a WaveData. Opening releases whatever stream that WaveData held, asks the
 * current resource manager for a new one and parses the header; reading then takes the samples in
 * one go, and closing hands the stream back. The small read helpers share one count of the bytes
 * left in the resource, and the parser's bounds checks and the sample offset both rest on it.
 */
#include "audio/wave/wav_reader.h"

#include <cstring>

#include "core/io/resource_manager.h"

namespace {

// The budget is tested before the stream is touched, so a resource that ends before its stream
// does is still not overrun. The count drops only after a full read, which keeps it equal to the
// bytes behind the stream position while parsing goes on.
bool readWavBytes(std::istream& in, uint64_t& left, void* to, uint32_t n) {
    if (left < n) return false;
    in.read(static_cast<char*>(to), std::streamsize(n));
    if (uint32_t(in.gcount()) != n) return false;
    left -= n;
    return true;
}

bool readWavU32(std::istream& in, uint64_t& left, uint32_t& v) {
    uint8_t b[4];
    if (!readWavBytes(in, left, b, 4)) return false;
    // Putting the bytes together by shifts gives the same value on any host byte order: 44 AC 00
    // 00 (hex) becomes 44100.
    v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

bool readWavU16(std::istream& in, uint64_t& left, uint16_t& v) {
    uint8_t b[2];
    if (!readWavBytes(in, left, b, 2)) return false;
    v = uint16_t(b[0] | b[1] << 8);
    return true;
}

bool readWavTag(std::istream& in, uint64_t& left, char (&tag)[4]) { return readWavBytes(in, left, tag, 4); }

// A tag is four bytes without a terminator, so it is compared as raw memory and not as a C string.
bool wavTagIs(const char (&tag)[4], const char* want) { return std::memcmp(tag, want, 4) == 0; }

}  // namespace

const char* wavStatusMessage(WavStatus status) {
    switch (status) {
        case WavStatus::Ok: return "a PCM WAV file";
        case WavStatus::Missing: return "no such sound resource";
        case WavStatus::Truncated: return "the WAV header ends early";
        case WavStatus::NotRiff: return "not a RIFF file";
        case WavStatus::NotWave: return "a RIFF file that is not WAVE";
        case WavStatus::NoFormatChunk: return "the first chunk is not \"fmt \"";
        case WavStatus::BadFormatSize: return "the format chunk is neither 16 nor 18 bytes";
        case WavStatus::NotPcm: return "the format is not integer PCM (tag 1)";
        case WavStatus::BadChannels: return "only mono and stereo are played";
        case WavStatus::BadSampleWidth: return "only 8- and 16-bit samples are played";
        case WavStatus::BadSampleRate: return "the sample rate is 0 or too high";
        case WavStatus::UnexpectedChunk: return "a chunk other than one \"INFO\" stands before \"data\"";
        case WavStatus::ChunkPastEnd: return "a chunk runs past the end of the file";
    }
    return "unknown WAV status";
}

WavStatus parseWavHeader(std::istream& in, uint64_t resourceSize, WavHeader& out) {
    // Cleared first, and filled only at the end, so a refused header leaves zeros and no half-read
    // figures.
    out = WavHeader{};
    uint64_t left = resourceSize;
    char tag[4];
    uint32_t size = 0;
    if (!readWavTag(in, left, tag)) return WavStatus::Truncated;
    if (!wavTagIs(tag, "RIFF")) return WavStatus::NotRiff;
    if (!readWavU32(in, left, size)) return WavStatus::Truncated;  // the RIFF size is not trusted
    if (!readWavTag(in, left, tag)) return WavStatus::Truncated;
    if (!wavTagIs(tag, "WAVE")) return WavStatus::NotWave;
    if (!readWavTag(in, left, tag)) return WavStatus::Truncated;
    if (!wavTagIs(tag, "fmt ")) return WavStatus::NoFormatChunk;
    uint32_t formatSize = 0;
    if (!readWavU32(in, left, formatSize)) return WavStatus::Truncated;
    if (formatSize != 16 && formatSize != 18) return WavStatus::BadFormatSize;
    uint16_t formatTag = 0, channels = 0, blockAlign = 0, bits = 0;
    uint32_t rate = 0, byteRate = 0;
    if (!readWavU16(in, left, formatTag) || !readWavU16(in, left, channels) || !readWavU32(in, left, rate) ||
        !readWavU32(in, left, byteRate) || !readWavU16(in, left, blockAlign) || !readWavU16(in, left, bits))
        return WavStatus::Truncated;
    if (formatTag != 1) return WavStatus::NotPcm;
    if (channels != 1 && channels != 2) return WavStatus::BadChannels;
    if (bits != 8 && bits != 16) return WavStatus::BadSampleWidth;
    if (rate == 0 || rate > kMaxWavSampleRate) return WavStatus::BadSampleRate;
    // The longer format chunk carries two more bytes. Their value is ignored, but they must be
    // consumed or the next tag would be read two bytes early.
    if (formatSize == 18) {
        uint16_t extension = 0;
        if (!readWavU16(in, left, extension)) return WavStatus::Truncated;
    }
    if (!readWavTag(in, left, tag)) return WavStatus::Truncated;
    if (wavTagIs(tag, "INFO")) {
        uint32_t skip = 0;
        if (!readWavU32(in, left, skip)) return WavStatus::Truncated;
        // Checked before the seek, because a file stream can be moved past its end without
        // reporting an error.
        if (skip > left) return WavStatus::ChunkPastEnd;
        in.seekg(std::streamoff(skip), std::ios::cur);
        if (!in) return WavStatus::Truncated;
        // The seek goes round readWavBytes, so the budget is lowered by hand; otherwise dataOffset
        // below would come out too small by the skipped bytes.
        left -= skip;
        if (!readWavTag(in, left, tag)) return WavStatus::Truncated;
    }
    if (!wavTagIs(tag, "data")) return WavStatus::UnexpectedChunk;
    uint32_t dataSize = 0;
    if (!readWavU32(in, left, dataSize)) return WavStatus::Truncated;
    out.channels = channels;
    out.bitsPerSample = bits;
    out.sampleRate = rate;
    // What has been consumed is the offset: with a 16-byte format chunk and no "INFO" that is 12 +
    // 8 + 16 + 8 = 44.
    out.dataOffset = uint32_t(resourceSize - left);
    const uint64_t present = dataSize < left ? dataSize : left;
    // Needs the channels and width stored above, whose checks also keep the divisor from being 0.
    // With 16-bit stereo a frame is 4 bytes, so 1003 bytes present are cut to 1000.
    out.dataSize = uint32_t(present - present % out.frameBytes());
    return WavStatus::Ok;
}

bool readWavFile(WaveData& out, const std::string& name) {
    // Has to come before the reset, which would otherwise overwrite the only pointer to a stream
    // still held here. It also means that a WaveData passed in must be initialised.
    closeWavFile(out);
    out = WaveData{};
    ResourceManager* resources = ResourceManager::current();
    uint32_t size = 0;
    std::ifstream* stream = resources ? resources->open(name + ".wav", size, true, false) : nullptr;
    if (!stream) {
        out.status = WavStatus::Missing;
        return false;
    }
    out.stream = stream;
    // Set before parsing, since closeWavFile releases the stream only when this flag is on, and
    // the refusal path below relies on that.
    out.streamOpen = 1;
    WavHeader header;
    out.status = parseWavHeader(*stream, size, header);
    if (out.status != WavStatus::Ok) {
        // Closing does not touch status, so the reason for the refusal is still there for the
        // caller.
        closeWavFile(out);
        return false;
    }
    out.dataOffset = header.dataOffset;
    out.dataSize = header.dataSize;
    out.dataRemaining = header.dataSize;
    out.sampleRate = header.sampleRate;
    out.bitsPerSample = header.bitsPerSample;
    out.channels = header.channels;
    return true;
}

bool readWavSamples(WaveData& wave, std::vector<uint8_t>& out) {
    out.clear();
    if (!wave.stream) return false;
    // Zero bytes remaining is a success with an empty result, so a second call after a full read
    // returns true and yields nothing.
    out.resize(wave.dataRemaining);
    if (!out.empty()) {
        wave.stream->read(reinterpret_cast<char*>(out.data()), std::streamsize(out.size()));
        if (size_t(wave.stream->gcount()) != out.size()) {
            out.clear();
            return false;
        }
    }
    wave.dataRemaining = 0;
    return true;
}

void closeWavFile(WaveData& wave) {
    if (wave.streamOpen && wave.stream) {
        if (ResourceManager* resources = ResourceManager::current())
            resources->release(wave.stream);
    }
    // Clearing both fields makes a repeated close do nothing, so the same stream is not released
    // twice.
    wave.stream = nullptr;
    wave.streamOpen = 0;
}
