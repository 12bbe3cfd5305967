// The sounds the build makes: every name the cue, music and loop tables can ask
// for is there, reads as PCM, is heard when played, and the weapons differ as
// their calibres do.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "audio/cues/sound_cues.h"
#include "audio/sound_system.h"
#include "audio/wave/wav_reader.h"
#include "core/io/file_path.h"
#include "core/io/resource_manager.h"
#include "core/time/clock.h"

namespace {

class SoundData : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        resources = new ResourceManager();
        resources->scanFolder(FilePath(std::string(BROV_BINARY_DIR) + "/Data", true));
        registerVoiceVariants();
    }
    static void TearDownTestSuite() {
        delete resources;
        resources = nullptr;
    }
    // The resource a cue name resolves to as the cue player probes it ("" for none).
    static std::string resolved(const std::string& name) {
        if (resources->hasSound(name + " 0", false)) return name + " 0";
        return resources->hasSound(name, false) ? name : std::string();
    }
    static WaveData header(const std::string& name) {
        WaveData wave;
        readWavFile(wave, name);
        closeWavFile(wave);
        return wave;
    }
    static ResourceManager* resources;
};
ResourceManager* SoundData::resources = nullptr;

std::set<std::string> tableNames() {
    std::set<std::string> names;
    for (uint32_t id = 1; id < kSoundCueCount; ++id) names.insert(soundCueTable[id].name);
    for (const MusicCueRow& row : musicCueTable) names.insert(row.name);
    for (uint32_t id = 1; id < kAmbientLoopCount; ++id) names.insert(ambientLoopTable[id].name);
    return names;
}

}  // namespace

TEST_F(SoundData, EveryCueMusicAndLoopResolvesToAReadableFile) {
    std::vector<std::string> missing, unreadable;
    for (const std::string& name : tableNames()) {
        const std::string file = resolved(name);
        if (file.empty()) {
            missing.push_back(name);
            continue;
        }
        WaveData wave = header(file);
        if (wave.status != WavStatus::Ok || wave.dataSize == 0) unreadable.push_back(file);
    }
    EXPECT_TRUE(missing.empty()) << missing.size() << " missing, the first " << (missing.empty() ? "" : missing[0]);
    EXPECT_TRUE(unreadable.empty()) << (unreadable.empty() ? "" : unreadable[0]);
}

// Positional sounds are mono (OpenAL places only mono sources); music and the
// background layers are stereo; voices have their numbered speakers.
TEST_F(SoundData, ChannelsAndVariantsFitTheirUse) {
    for (uint32_t id : {1u, 42u, 79u, 83u, 149u, 793u, 1235u})
        EXPECT_EQ(header(resolved(soundCueTable[id].name)).channels, 1) << soundCueTable[id].name;
    for (uint32_t id = 1; id < kAmbientLoopCount; ++id)
        EXPECT_EQ(header(resolved(ambientLoopTable[id].name)).channels, 1) << ambientLoopTable[id].name;
    for (uint32_t cue : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u})
        EXPECT_EQ(header(musicCueTable[cue].name).channels, 2) << musicCueTable[cue].name;
    EXPECT_TRUE(resources->hasSound("german chatter 1", false));
    EXPECT_TRUE(resources->hasSound("gun mg42 2", false));
}

namespace {

struct SoundShape {
    double seconds = 0.0;
    double centroidHz = 0.0;  // where the sound's energy sits, by zero crossings
};

SoundShape shapeOf(ResourceManager& resources, const std::string& name) {
    WaveData wave;
    SoundShape shape;
    if (!readWavFile(wave, name)) return shape;
    std::vector<uint8_t> bytes;
    readWavSamples(wave, bytes);
    closeWavFile(wave);
    (void)resources;
    const size_t n = bytes.size() / 2;
    shape.seconds = double(n) / wave.sampleRate;
    size_t crossings = 0;
    double energy = 0, weighted = 0;
    int16_t prev = 0;
    for (size_t i = 0; i < n; ++i) {
        const int16_t v = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
        energy += double(v) * v;
        if ((v >= 0) != (prev >= 0)) crossings += 1;
        weighted += double(v) * v * double(crossings);
        prev = v;
    }
    shape.centroidHz = n ? double(crossings) / 2.0 / shape.seconds : 0.0;
    return shape;
}

}  // namespace

// A pistol is not a 155 mm gun: the big gun rings longer and lower; a machine
// gun's burst lasts longer than a rifle's single shot.
TEST_F(SoundData, WeaponsDifferByCalibreAndKind) {
    const SoundShape pistol = shapeOf(*resources, "gun pistol 0");
    const SoundShape rifle = shapeOf(*resources, "gun rifle 0");
    const SoundShape mg = shapeOf(*resources, "gun mg42 0");
    const SoundShape big = shapeOf(*resources, "gun 155 0");
    ASSERT_GT(pistol.seconds, 0.0);
    EXPECT_GT(big.seconds, 3.0 * pistol.seconds);
    EXPECT_LT(big.centroidHz, 0.5 * pistol.centroidHz);
    EXPECT_GT(mg.seconds, rifle.seconds);
}

// Every sound the tables name plays: given a voice on the loopback device, the
// mix it makes is not silent.
TEST_F(SoundData, EverySoundIsHeardWhenPlayed) {
    const CoreClock saved = coreClock;
    coreClock.driven = true;
    SoundSystem system(SoundDevice::Loopback);
    if (!system.hasDevice()) GTEST_SKIP() << "OpenAL has no loopback device";
    std::set<std::string> files;
    for (const std::string& name : tableNames()) {
        const std::string file = resolved(name);
        if (!file.empty()) files.insert(file);
    }
    std::vector<std::string> silent;
    std::vector<float> mix(2 * 2048);
    for (const std::string& file : files) {
        std::unique_ptr<Sound> sound = system.playSound(file, false, false, false, false);
        system.requestResort();
        double energy = 0.0;
        // Some begin with a little silence (a reload's first click): up to 0.75 s.
        for (int chunk = 0; sound->hasVoice() && chunk < 16 && !(energy > 1e-6); ++chunk) {
            system.renderLoopback(mix.data(), 2048);
            for (float v : mix) energy += double(v) * v;
        }
        if (!(energy > 1e-6)) silent.push_back(file);
    }
    EXPECT_TRUE(silent.empty()) << silent.size() << " silent, the first " << (silent.empty() ? "" : silent[0]);
    coreClock = saved;
}
