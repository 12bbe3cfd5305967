/*
 * Tracks one sound's place in its data, whether or not it can be heard. With a voice the OpenAL
 * source knows the place; without one it follows from resumeOffset and the game time since stamp.
 * release() turns the first form into the second, and load() or takeVoiceFrom() turn it back
 * through startOffset(). Setters store their value and pass it on to OpenAL if there is a voice;
 * applyAndPlay() brings a new source up to date.
 */
#include "audio/sound.h"

#include <AL/al.h>

#include <vector>

#include "audio/sound_system.h"

Sound::Sound(SoundSystem& owner, std::string soundName) : system(&owner), name_(std::move(soundName)) {}

Sound::~Sound() {
    // The voice goes first, since release() lowers the system's loadedCount; forget() then takes
    // this address out of the system's lists. A system destroyed earlier has already set `system`
    // to null.
    release();
    if (system) system->forget(this);
    closeWavFile(wave);
}

void Sound::markFinished() {
    playing = 0;
    finished = 1;
}

uint32_t Sound::byteRate() const {
    if (wave.byteRate() != 0) return wave.byteRate();
    return stereo ? kStereoByteRate : kMonoByteRate;
}

uint32_t Sound::startOffset() const {
    const uint32_t size = wave.dataSize;
    if (size == 0) return 0;
    const uint32_t now = soundGameTimeMs();
    // A stamp ahead of the clock counts as no time passed. With resumeOffset 1000, 88200 bytes per
    // second and 500 ms the offset is 45100: a 30000-byte loop wraps to 15100, a one-shot is held
    // at 29999, which 2-byte frames round to 29998. The 64-bit product holds where 32 bits would
    // overflow after some 48 seconds.
    const uint64_t elapsed = int32_t(now - stamp) > 0 ? uint64_t(now - stamp) : 0;
    uint64_t offset = uint64_t(resumeOffset) + uint64_t(byteRate()) * elapsed / 1000u;
    if (looping)
        offset %= size;
    else if (offset > size - 1)
        offset = size - 1;
    // On a whole frame: an odd offset into 16-bit or stereo data would swap
    // bytes or channels.
    const uint32_t frame = wave.frameBytes() ? wave.frameBytes() : 2u;
    return uint32_t(offset - offset % frame);
}

void Sound::createSource() {
    ALuint made = 0;
    alGenSources(1, &made);
    source = made;
    alSourcei(made, AL_BUFFER, ALint(buffer));
    // Zero rolloff and a position of zero relative to the listener keep a flat sound equally loud
    // wherever the listener goes.
    alSourcef(made, AL_ROLLOFF_FACTOR, positional ? system->rolloffFactor : 0.0f);
    alSourcei(made, AL_SOURCE_RELATIVE, positional ? AL_FALSE : AL_TRUE);
    if (!positional) alSource3f(made, AL_POSITION, 0.0f, 0.0f, 0.0f);
}

void Sound::play() {
    if (playing) return;
    playing = 1;
    if (system) system->sortRequested = 1;
    if (hasVoice()) {
        if (finished) {
            alSourcei(source, AL_BYTE_OFFSET, 0);
            finished = 0;
        }
        alSourcei(source, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
        alSourcePlay(source);
    } else {
        if (finished) {
            resumeOffset = 0;
            finished = 0;
        }
        // Nothing is heard yet: the stamp starts the clock from which startOffset() works out
        // where to begin once a voice is given.
        stamp = soundGameTimeMs();
    }
}

void Sound::stop() {
    if (!playing) return;
    playing = 0;
    if (hasVoice()) alSourceStop(source);
}

void Sound::setPosition(const Vec3& point) {
    if (point.x == position.x && point.y == position.y && point.z == position.z) return;
    position = point;
    if (hasVoice() && positional) {
        alSource3f(source, AL_VELOCITY, velocity.x, velocity.y, velocity.z);
        alSource3f(source, AL_POSITION, position.x, position.y, position.z);
    }
}

void Sound::setPitch(float value) {
    // The negated test refuses NaN along with zero and negative values.
    if (!(value > 0.0f) || !pitchAdjustable || value == pitch) return;
    pitch = value;
    if (hasVoice()) alSourcef(source, AL_PITCH, pitch);
}

void Sound::setGain(float value) {
    const float clamped = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    if (clamped == gain || !gainAdjustable) return;
    gain = clamped;
    if (hasVoice()) alSourcef(source, AL_GAIN, gain);
}

void Sound::release() {
    if (!hasVoice()) return;
    // The offset is read before stopping: a stopped source reports 0.
    ALint offset = 0;
    if (source) alGetSourcei(source, AL_BYTE_OFFSET, &offset);
    if (playing) {
        if (source) alSourceStop(source);
        stamp = soundGameTimeMs();
    }
    resumeOffset = offset > 0 ? uint32_t(offset) : 0;
    if (source) {
        alSourceStop(source);
        ALuint s = source;
        alDeleteSources(1, &s);
        source = 0;
    }
    // The source had to go before this: OpenAL refuses to delete a buffer that is still attached
    // to one.
    ALuint b = buffer;
    alDeleteBuffers(1, &b);
    buffer = 0;
    bufferSize = 0;
    if (system) --system->loadedCount;
}

bool Sound::load() {
    if (!system || !system->soundOn || system->loadedCount >= system->voiceLimit) return false;
    if (!readWavFile(wave, name_)) {
        // An unreadable file counts as dealt with: the sound is finished, so handOutVoices() does
        // not try it again and no voice is spent.
        markFinished();
        return true;
    }
    // Needs the data size and byte rate that readWavFile() has just filled in.
    const uint32_t offset = startOffset();
    if (wave.dataSize == 0 || (playing && offset >= wave.dataSize)) {
        markFinished();
        closeWavFile(wave);
        return true;
    }
    std::vector<uint8_t> samples;
    if (!readWavSamples(wave, samples)) {
        markFinished();
        closeWavFile(wave);
        return true;
    }
    closeWavFile(wave);
    // The file's own layout decides the upload, so a stereo file is never read as
    // mono data of twice the length.
    ALenum format = AL_FORMAT_MONO16;
    if (wave.channels == 2)
        format = wave.bitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
    else
        format = wave.bitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
    ALuint made = 0;
    alGenBuffers(1, &made);
    buffer = made;
    bufferSize = uint32_t(samples.size());
    alBufferData(made, format, samples.data(), ALsizei(samples.size()), ALsizei(wave.sampleRate));
    ++system->loadedCount;
    createSource();
    if (playing) {
        if (offset != 0 && offset < wave.dataSize) alSourcei(source, AL_BYTE_OFFSET, ALint(offset));
        applyAndPlay();
    }
    return true;
}

void Sound::applyAndPlay() {
    if (!hasVoice()) return;
    // A new OpenAL source already has gain and pitch 1, so those values are left out.
    if (gain < 1.0f) alSourcef(source, AL_GAIN, gain);
    if (pitch != 1.0f) alSourcef(source, AL_PITCH, pitch);
    if (positional) {
        alSource3f(source, AL_VELOCITY, velocity.x, velocity.y, velocity.z);
        alSource3f(source, AL_POSITION, position.x, position.y, position.z);
        alSourcef(source, AL_REFERENCE_DISTANCE, referenceDistance);
        alSourcef(source, AL_MAX_DISTANCE, maxDistance);
    }
    alSourcei(source, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
    alSourcePlay(source);
}

// The tests come before the first change, so a refusal leaves both sounds as they were. On success
// loadedCount stays the same, because one voice changes hands.
bool Sound::takeVoiceFrom(Sound& donor) {
    if (&donor == this || !donor.hasVoice() || hasVoice() || donor.name_ != name_) return false;
    if (donor.positional != positional) return false;
    if (pitchAdjustable && !donor.pitchAdjustable) return false;
    if (gainAdjustable && !donor.gainAdjustable) return false;
    // The donor stops where it is and remembers it.
    ALint offset = 0;
    alGetSourcei(donor.source, AL_BYTE_OFFSET, &offset);
    if (donor.playing) {
        alSourceStop(donor.source);
        donor.stamp = soundGameTimeMs();
    }
    donor.resumeOffset = offset > 0 ? uint32_t(offset) : 0;
    // Its source carries its own gain and pitch: the receiver gets a fresh one.
    ALuint oldSource = donor.source;
    alSourcei(oldSource, AL_BUFFER, 0);
    alDeleteSources(1, &oldSource);
    buffer = donor.buffer;
    bufferSize = donor.bufferSize;
    // The data description comes with the buffer; the receiver's own stream (if
    // any) stays its own.
    closeWavFile(wave);
    wave = donor.wave;
    wave.stream = nullptr;
    wave.streamOpen = 0;
    wave.dataRemaining = 0;
    donor.buffer = 0;
    donor.bufferSize = 0;
    donor.source = 0;
    createSource();
    // Combines the receiver's own resumeOffset and stamp with the size and rate just copied from
    // the donor. The source is then started without a look at `playing`, so the receiver must be a
    // playing sound, as it is in handOutVoices().
    const uint32_t start = startOffset();
    if (start < wave.dataSize) alSourcei(source, AL_BYTE_OFFSET, ALint(start));
    applyAndPlay();
    return true;
}
