// Music cues: the sound object of a cue, created playing. The sound data and the
// cue table come with the audio subsystem; until then no cue makes a sound.
#pragma once

#include <cstdint>

class Sound {
public:
    Sound() = default;
    virtual ~Sound() = default;
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    // Clamped to [0, 1].
    void setGain(float g) { gain = g < 0.0f ? 0.0f : (g > 1.0f ? 1.0f : g); }
    virtual bool isPlaying() const { return false; }

    float gain = 1.0f;
};

// The sound of a music cue, looping or not, started; null when there is none.
Sound* createMusic(uint32_t cue, bool looping);
