// One sound instance: a named WAV resource played once or looping, positioned
// in the world or not. Any number of sounds may exist and be playing; only the
// few the sound system ranks best hold a voice (an OpenAL buffer and source) at
// a time. A sound that gets a voice late starts where it would have been had it
// played all along; one that loses its voice remembers where it was.
#pragma once

#include <cstdint>
#include <string>

#include "audio/wave/wav_reader.h"
#include "core/math/vec3.h"

class SoundSystem;

// Where an unplaced positional sound stands: beyond every range.
constexpr float kUnplacedSoundCoordinate = 1e24f;

class Sound {
public:
    ~Sound();
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    void play();
    void stop();
    void setPosition(const Vec3& point);
    void setPitch(float value);
    void setGain(float value);  // clamped to [0, 1]

    bool isPlaying() const { return playing != 0; }
    bool hasVoice() const { return buffer != 0; }
    const std::string& name() const { return name_; }

    // ---- Voices (the sound system calls these) ----
    // Takes a free voice and uploads the data; true when the sound was dealt
    // with (a voice given, or the sound found finished or unreadable).
    bool load();
    // Gives the voice back, remembering where the sound was.
    void release();
    // Takes the voice of another sound of the same name without reloading its data.
    bool takeVoiceFrom(Sound& donor);
    // Sets the source's parameters and plays it.
    void applyAndPlay();
    // Where the sound would be now: the remembered offset plus the time since
    // `stamp`, wrapped (looping) or held inside the data, on a whole frame.
    uint32_t startOffset() const;
    // Bytes per second of the data (the file's own rate once it has been read).
    uint32_t byteRate() const;

    uint8_t looping = 0;
    uint8_t playing = 0;
    uint8_t finished = 0;
    uint8_t autoDelete = 0;
    uint8_t positional = 0;
    uint8_t stereo = 0;
    uint8_t pitchAdjustable = 0;
    uint8_t gainAdjustable = 0;
    float priority = 1e24f;
    float effectivePriority = -1.0f;
    uint32_t resumeOffset = 0;
    uint32_t stamp = 0;
    float gain = 1.0f;
    float pitch = 1.0f;
    float referenceDistance = 0.0f;
    float maxDistance = 0.0f;
    uint32_t buffer = 0;
    uint32_t bufferSize = 0;
    uint32_t source = 0;
    Vec3 position{kUnplacedSoundCoordinate, kUnplacedSoundCoordinate, kUnplacedSoundCoordinate};
    Vec3 velocity{0.0f, 0.0f, 0.0f};
    WaveData wave;

private:
    friend class SoundSystem;
    Sound(SoundSystem& owner, std::string soundName);
    // A source bound to the buffer, with the rolloff of a positional or flat sound.
    void createSource();
    void markFinished();

    SoundSystem* system;  // null once the system has gone
    std::string name_;
};
