/*
 * Turns row numbers of the sound tables into sounds made by the current SoundSystem. Each maker
 * tests for a system and a valid row before it reads the table, so failure gives null or silence.
 * Music and loops pass to the caller, while playMusicCue leaves its sound with the system.
 */
#include "audio/music.h"

#include <cstdlib>

#include "audio/cues/sound_cue_tables.h"
#include "audio/sound_system.h"

namespace {

constexpr uint32_t kChatSquawkCue = 8;
// Loop rows whose gain a vehicle may change (the moving engines).
constexpr uint32_t kFirstGainLoop = 3, kLastGainLoop = 8;
// Loops start up to this many bytes into their data.
constexpr double kLoopStartSpreadBytes = 5000.0;

}  // namespace

std::unique_ptr<Sound> createMusic(uint32_t cue, bool looping) {
    SoundSystem* system = SoundSystem::current();
    if (!system || cue >= kMusicCueCount) return nullptr;
    const MusicCueRow& row = musicCueTable[cue];
    std::unique_ptr<Sound> sound = system->playSound(row.name, looping, true, false, cue != kChatSquawkCue);
    // Setting this after the sound has started is in time: play() just requests a ranking, and the
    // priority is read in a later update().
    sound->priority = row.priority;
    return sound;
}

void playMusicCue(uint32_t cue, float gain) {
    SoundSystem* system = SoundSystem::current();
    if (!system || cue >= kMusicCueCount) return;
    const MusicCueRow& row = musicCueTable[cue];
    system->playSoundScaled(row.name, false, row.priority, 1.0f, gain);
}

std::unique_ptr<Sound> createAmbientLoop(uint32_t id, const Vec3& point) {
    SoundSystem* system = SoundSystem::current();
    if (!system || id >= kAmbientLoopCount) return nullptr;
    const AmbientLoopRow& row = ambientLoopTable[id];
    // The quotient stays below 1, so start is at most 4999: a rand() of 1073741824 gives 0.5 and
    // 2500 bytes. Sound::startOffset() later rounds to a whole frame.
    const uint32_t start = uint32_t(double(std::rand()) / 2147483648.0 * kLoopStartSpreadBytes);
    std::unique_ptr<Sound> sound =
        system->playSoundWithRange(row.name, true, false, id != 0, id >= kFirstGainLoop && id <= kLastGainLoop, start,
                                   row.referenceDistance, row.maxDistance);
    sound->priority = row.priority;
    sound->setPosition(point);
    return sound;
}

float ambientLoopLevel(uint32_t id) { return id < kAmbientLoopCount ? ambientLoopTable[id].maxDistance : 0.0f; }
