// The sound system the core system owns: one OpenAL device and context, every
// sound that exists, and the voices (buffer and source pairs) they share. Every
// 250 ms (or on request) it ranks the sounds by state and by a priority weighted
// by the distance to the listener, and hands the voices to the best ones.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "audio/sound.h"
#include "core/math/vec3.h"

class Camera;

// Which device a sound system opens.
enum class SoundDevice : uint8_t {
    DefaultOutput,  // the system's default output; silent without one
    Loopback,       // OpenAL Soft's loopback device: the caller renders the mix (tests, tools)
    None,           // no device at all (the program runs silent)
};

// Bytes per second the clock-based offsets assume before a sound's file is read.
constexpr uint32_t kStereoByteRate = 176400;
constexpr uint32_t kMonoByteRate = 88200;
// How often the voices are re-ranked without a request.
constexpr uint32_t kSoundRankPeriodMs = 250;
constexpr int32_t kDefaultVoiceLimit = 16;
// Sample rate of the loopback device's mix.
constexpr int32_t kLoopbackSampleRate = 44100;

class SoundSystem {
public:
    explicit SoundSystem(SoundDevice which = SoundDevice::DefaultOutput);
    ~SoundSystem();
    // The most recently made sound system still alive (the core system's); the
    // cue, music and ambience functions play through it.
    static SoundSystem* current();
    SoundSystem(const SoundSystem&) = delete;
    SoundSystem& operator=(const SoundSystem&) = delete;

    // ---- Making sounds ----
    // A new caller-owned sound, not started.
    std::unique_ptr<Sound> createSound(const std::string& name, bool positional, bool looping, bool stereo,
                                       bool pitchAdjustable, bool gainAdjustable);
    // A flat, caller-owned sound, started.
    std::unique_ptr<Sound> playSound(const std::string& name, bool looping, bool stereo, bool pitchAdjustable,
                                     bool gainAdjustable);
    // A positional, caller-owned sound with its two distances, started; a
    // non-zero startOffset is where it begins (bytes).
    std::unique_ptr<Sound> playSoundWithRange(const std::string& name, bool looping, bool stereo,
                                              bool pitchAdjustable, bool gainAdjustable, uint32_t startOffset,
                                              float referenceDistance, float maxDistance);
    // A flat one-shot sound the system deletes when it has finished.
    Sound* playSoundScaled(const std::string& name, bool stereo, float priority, float pitch, float gain);
    // A positional one-shot sound at a world point, out of a cache of finished
    // sounds of the same name; nothing when the point is out of range. The
    // sound played (null for none) is only a view: the system owns it.
    Sound* playSoundAt(const std::string& name, const Vec3& point, float referenceDistance, float maxDistance,
                       float priority, float pitch);

    // ---- The listener ----
    void setListener(const Camera& camera);
    void setListener(const Vec3& position, const Vec3& forward, const Vec3& up);
    const Vec3& listener() const { return listenerPosition; }

    // ---- Per frame ----
    void update();
    void requestResort();
    void setSoundOn(bool on);
    void pauseAll();
    void resumeAll();
    // Deletes the finished sounds kept for reuse by playSoundAt.
    void releaseUnused();
    // Closes the context and the device; later calls work on the objects only.
    void shutdown();

    // Renders `frames` stereo float frames of the loopback device's mix into
    // `out` (2 x frames values); false without a loopback device.
    bool renderLoopback(float* out, uint32_t frames);

    // The rank order of two sounds (a before b).
    static bool compareSoundRank(const Sound& a, const Sound& b);
    // The rank weight of a sound for the listener (computed once per ranking).
    float effectivePriorityOf(Sound& sound) const;

    bool hasDevice() const { return device != nullptr; }
    bool isPaused() const { return paused != 0; }
    uint32_t updateCount() const { return updates; }
    const std::vector<Sound*>& allSounds() const { return sounds; }
    size_t cachedCount() const { return cachedSounds.size(); }

    float rolloffFactor = 1.0f;
    int32_t voiceLimit = 0;
    int32_t loadedCount = 0;
    int32_t liveCount = 0;
    uint32_t lastSortMs = 0;
    uint8_t sortRequested = 0;
    uint8_t paused = 0;
    uint8_t soundOn = 0;  // written to the preferences file

private:
    friend class Sound;
    Sound* adopt(std::unique_ptr<Sound> sound);  // the system owns it
    void forget(Sound* sound);                   // a sound's destructor leaves the lists
    void handOutVoices();

    void* device = nullptr;   // ALCdevice
    void* context = nullptr;  // ALCcontext
    bool loopback = false;
    uint32_t updates = 0;
    std::vector<Sound*> sounds;
    std::vector<Sound*> pausedSounds;
    std::multimap<std::string, Sound*> cachedSounds;
    // The sounds the system owns: the one-shots that delete themselves and the cached ones.
    std::unordered_map<Sound*, std::unique_ptr<Sound>> owned;
    Vec3 listenerPosition{0.0f, 0.0f, 0.0f};
    SoundSystem* previousCurrent = nullptr;
};

// The clocks the sound system reads: the core clock while a core system
// drives it (tests drive it by hand), else the monotonic clock; game time is
// the core clock's.
uint32_t soundWallClockMs();
uint32_t soundGameTimeMs();
