// A sound system on OpenAL Soft's loopback device over a temporary data folder
// of generated tones, with the core clock driven by the test.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound_system.h"
#include "audio/wave/wav_writer.h"
#include "core/io/resource_manager.h"
#include "core/time/clock.h"
#include "support/temp_folder.h"

namespace audiotest {

// A sine tone: frames of `channels` interleaved 16-bit samples.
inline std::vector<int16_t> toneSamples(uint32_t frames, uint16_t channels, float hz, float amplitude = 12000.0f,
                                        uint32_t rate = 44100) {
    std::vector<int16_t> out;
    out.reserve(size_t(frames) * channels);
    for (uint32_t i = 0; i < frames; ++i) {
        const int16_t v = int16_t(amplitude * std::sin(6.2831853f * hz * float(i) / float(rate)));
        for (uint16_t c = 0; c < channels; ++c) out.push_back(v);
    }
    return out;
}

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedClock = coreClock;
        coreClock.driven = true;
        coreClock.nowMs = 1000;
        coreClock.gameTimeMs = 5000;
    }
    void TearDown() override {
        system.reset();
        resources.reset();
        coreClock = savedClock;
    }

    void putWav(const std::string& name, const std::string& bytes) {
        std::ofstream(data / ("Data/" + name + ".wav"), std::ios::binary) << bytes;
    }
    // Mono 16-bit 44.1 kHz tone of the given length.
    void putTone(const std::string& name, uint32_t frames, float hz = 440.0f) {
        putWav(name, encodeWav16(toneSamples(frames, 1, hz), 1, 44100));
    }
    // Scans the data folder and opens the sound system; false (the test skips)
    // when OpenAL has no loopback device.
    bool open(SoundDevice device = SoundDevice::Loopback) {
        resources = std::make_unique<ResourceManager>();
        resources->scanDataFolder();
        system = std::make_unique<SoundSystem>(device);
        return device != SoundDevice::Loopback || system->hasDevice();
    }
    // Advances both clocks and updates with a fresh ranking.
    void advance(uint32_t ms) {
        coreClock.nowMs += ms;
        coreClock.gameTimeMs += ms;
        system->requestResort();
    }
    int voiced() const {
        int n = 0;
        for (const Sound* s : system->allSounds()) n += s->hasVoice() ? 1 : 0;
        return n;
    }

    testsupport::TempDataFolder data{"brov-audio"};
    std::unique_ptr<ResourceManager> resources;
    std::unique_ptr<SoundSystem> system;
    CoreClock savedClock;
};

}  // namespace audiotest

#define AUDIO_OPEN_OR_SKIP(...) \
    if (!open(__VA_ARGS__)) GTEST_SKIP() << "OpenAL has no loopback device"
