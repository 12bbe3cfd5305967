/*
 * Tests WAV reading at two levels. The header tests build files in memory with buildWav and parse
 * them through a string stream, comparing the status, data offset and data size. The resource
 * tests write files to a temporary data folder, scan it, and then open, read and close them
 * through the resource manager. Expected offsets follow from the builder's layout: 12 bytes of
 * RIFF header, 8 plus 16 of format chunk and 8 of data chunk header put the samples at 44.
 */
#include "audio/wave/wav_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "../wav_bytes.h"
#include "core/io/resource_manager.h"
#include "support/temp_folder.h"

using audiotest::buildWav;
using audiotest::WavSpec;

namespace {

// The size passed on is that of the text itself, so cutting the text also lowers the file end the
// parser checks against.
WavStatus parseWavText(const std::string& bytes, WavHeader& header) {
    std::istringstream in(bytes);
    return parseWavHeader(in, bytes.size(), header);
}

// The id must be exactly four characters, since the builder writes it unpadded. The size sets both
// the chunk's size field and its filler bytes.
WavSpec withChunk(const char* id, uint32_t size) {
    WavSpec spec;
    spec.chunkBeforeData = id;
    spec.chunkBeforeDataSize = size;
    return spec;
}

WavSpec withFormat(uint32_t formatSize, uint16_t tag, uint16_t channels, uint16_t bits) {
    WavSpec spec;
    spec.formatSize = formatSize;
    spec.formatTag = tag;
    spec.channels = channels;
    spec.bitsPerSample = bits;
    return spec;
}

}  // namespace

// What the header accepts and where its samples start; what it refuses and why.
TEST(WavReader, AcceptsThePcmLayoutsAndRefusesTheRest) {
    // The offset is compared only for accepted files, so refused rows carry 0.
    struct Case {
        const char* what;
        WavSpec spec;
        WavStatus status;
        uint32_t dataOffset;
    };
    WavSpec stereo8 = withFormat(16, 1, 2, 8);
    WavSpec zeroRate;
    zeroRate.sampleRate = 0;
    const Case cases[] = {
        {"16-byte format chunk", WavSpec{}, WavStatus::Ok, 44},
        {"18-byte format chunk", withFormat(18, 1, 1, 16), WavStatus::Ok, 46},
        {"INFO chunk of 26 bytes", withChunk("INFO", 26), WavStatus::Ok, 44 + 8 + 26},
        {"8-bit stereo", stereo8, WavStatus::Ok, 44},
        {"LIST chunk before data", withChunk("LIST", 26), WavStatus::UnexpectedChunk, 0},
        {"40-byte format chunk", withFormat(40, 1, 1, 16), WavStatus::BadFormatSize, 0},
        {"floating point (tag 3)", withFormat(16, 3, 1, 32), WavStatus::NotPcm, 0},
        {"24-bit samples", withFormat(16, 1, 1, 24), WavStatus::BadSampleWidth, 0},
        {"three channels", withFormat(16, 1, 3, 16), WavStatus::BadChannels, 0},
        {"no sample rate", zeroRate, WavStatus::BadSampleRate, 0},
        {"INFO chunk longer than the file", withChunk("INFO", 0), WavStatus::ChunkPastEnd, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = buildWav(c.spec);
        if (c.status == WavStatus::ChunkPastEnd) {
            // The INFO size claims a kilobyte the file does not have.
            bytes[40] = 0x00;
            // The INFO id fills bytes 36 to 39 and its little-endian size 40 to 43, so 00 04 00 00
            // reads as 1024 in a file of 60 bytes.
            bytes[41] = 0x04;
        }
        WavHeader header;
        EXPECT_EQ(parseWavText(bytes, header), c.status) << wavStatusMessage(parseWavText(bytes, header));
        if (c.status == WavStatus::Ok) {
            EXPECT_EQ(header.dataOffset, c.dataOffset);
            EXPECT_EQ(header.dataSize, 8u);
        }
    }
}

TEST(WavReader, EveryRefusalHasItsOwnMessage) {
    std::set<std::string> seen;
    // Inserting a repeated message returns false. The loop runs by number, so a status outside
    // these two ends is not checked.
    for (int s = int(WavStatus::Ok); s <= int(WavStatus::ChunkPastEnd); ++s)
        EXPECT_TRUE(seen.insert(wavStatusMessage(WavStatus(s))).second) << s;
}

// The header cut at every length is refused as short, never read beyond.
TEST(WavReader, ATruncatedHeaderIsRefusedAtEveryLength) {
    const std::string whole = buildWav(withChunk("INFO", 6));
    const uint32_t headerEnd = 44 + 8 + 6;
    for (uint32_t n = 0; n < headerEnd; ++n) {
        WavHeader header;
        const WavStatus status = parseWavText(whole.substr(0, n), header);
        // Both answers are right, depending on the cut: at 46 bytes the INFO chunk claims 6 bytes
        // with 2 left, while at 50 it is complete but the data header is absent.
        EXPECT_TRUE(status == WavStatus::Truncated || status == WavStatus::ChunkPastEnd) << n;
    }
}

// A data size that claims more than the file holds is cut to the whole frames present.
TEST(WavReader, DataSizeIsCutToTheFramesPresent) {
    WavSpec spec;
    spec.channels = 2;
    spec.dataBytes = 10;  // two and a half stereo frames
    spec.dataSizeField = 100000;
    WavHeader header;
    ASSERT_EQ(parseWavText(buildWav(spec), header), WavStatus::Ok);
    // A stereo 16-bit frame is 4 bytes, so of the 10 present 8 are kept and the half frame is
    // dropped.
    EXPECT_EQ(header.dataSize, 8u);
    EXPECT_EQ(header.frameBytes(), 4u);
    EXPECT_EQ(header.byteRate(), 176400u);
}

class WavResourceTest : public ::testing::Test {
protected:
    // The temporary stream closes at the end of the statement, so the file is complete on return.
    // The test calls this before scanDataFolder.
    void put(const std::string& name, const std::string& bytes) {
        std::ofstream(data / ("Data/" + name + ".wav"), std::ios::binary) << bytes;
    }
    testsupport::TempDataFolder data{"brov-wav"};
};

// Through the resource manager: the samples are read from the open stream; a
// missing or refused file leaves no stream open.
TEST_F(WavResourceTest, ReadsSamplesAndReleasesRefusedStreams) {
    put("good", buildWav(withChunk("INFO", 26)));
    put("listed", buildWav(withChunk("LIST", 4)));
    ResourceManager resources;
    resources.scanDataFolder();

    // One record serves all three reads, so each must replace what the one before it left.
    WaveData wave;
    ASSERT_TRUE(readWavFile(wave, "good"));
    EXPECT_EQ(wave.dataOffset, 78u);
    EXPECT_EQ(wave.dataRemaining, 8u);
    EXPECT_EQ(wave.sampleRate, 44100u);
    EXPECT_EQ(wave.bitsPerSample, 16u);
    std::vector<uint8_t> samples;
    ASSERT_TRUE(readWavSamples(wave, samples));
    ASSERT_EQ(samples.size(), 8u);
    // The builder fills byte i with i * 7, so a 7 here shows that reading began at the first data
    // byte.
    EXPECT_EQ(samples[1], 7u);
    EXPECT_EQ(wave.dataRemaining, 0u);
    closeWavFile(wave);
    EXPECT_EQ(wave.streamOpen, 0);

    // No closeWavFile follows a refusal: readWavFile must have let go of the stream itself.
    EXPECT_FALSE(readWavFile(wave, "listed"));
    EXPECT_EQ(wave.status, WavStatus::UnexpectedChunk);
    EXPECT_EQ(wave.streamOpen, 0);
    EXPECT_EQ(wave.stream, nullptr);

    EXPECT_FALSE(readWavFile(wave, "absent"));
    EXPECT_EQ(wave.status, WavStatus::Missing);
    EXPECT_EQ(wave.streamOpen, 0);
}
