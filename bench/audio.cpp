// Cue dispatch and voice limiting at 200 cues a second: one iteration is one
// frame of 1/65 s in which three cues start at points round the camera and the
// sound system updates (ranking every 250 ms, 16 voices). The mix itself runs on
// OpenAL's side and is rendered outside the timing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "audio/cues/sound_cues.h"
#include "audio/sound_system.h"
#include "audio/wave/wav_writer.h"
#include "core/io/resource_manager.h"
#include "core/time/clock.h"
#include "support/temp_folder.h"

namespace {

// Twenty effect cues, each with three short numbered variants.
constexpr uint32_t kBenchCues[] = {1, 2, 7, 11, 17, 24, 31, 36, 42, 56, 65, 68, 72, 83, 84, 86, 90, 94, 106, 131};

void BM_CueDispatchAndVoiceLimiting(benchmark::State& state) {
    testsupport::TempDataFolder data("brov-audio-bench");
    for (uint32_t id : kBenchCues)
        for (int k = 0; k < 3; ++k) {
            std::vector<int16_t> tone(2205 + 1100 * size_t(k));
            for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(8000 * std::sin(0.05 * double(i) * (id + 3)));
            std::ofstream(data / ("Data/" + std::string(soundCueTable[id].name) + " " + std::to_string(k) + ".wav"),
                          std::ios::binary)
                << encodeWav16(tone, 1, 11025);
        }
    ResourceManager resources;
    resources.scanDataFolder();
    const CoreClock saved = coreClock;
    coreClock.driven = true;
    resetCueVariantCounts();
    SoundSystem system(SoundDevice::Loopback);
    if (!system.hasDevice()) {
        state.SkipWithError("OpenAL has no loopback device");
        return;
    }
    system.setListener(Vec3(0, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1));
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> around(-200.0f, 200.0f);
    std::vector<float> mix(2 * 700);
    uint32_t next = 0;
    for (auto _ : state) {
        coreClock.nowMs += 15;
        coreClock.gameTimeMs += 15;
        for (int c = 0; c < 3; ++c) {
            const uint32_t id = kBenchCues[next++ % (sizeof kBenchCues / sizeof kBenchCues[0])];
            playSoundCue(id, Vec3(around(rng), around(rng), 0.0f), false, 0, true, kNoExcludedSide);
        }
        system.update();
        state.PauseTiming();
        system.renderLoopback(mix.data(), 662);
        state.ResumeTiming();
    }
    state.counters["sounds"] = double(system.allSounds().size());
    state.counters["voices"] = double(system.loadedCount);
    resetCueVariantCounts();
    coreClock = saved;
}
BENCHMARK(BM_CueDispatchAndVoiceLimiting)->Unit(benchmark::kMicrosecond)->Iterations(4000);

}  // namespace
