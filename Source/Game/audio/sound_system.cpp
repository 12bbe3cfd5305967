/*
 * Shares a limited number of OpenAL voices among a list of sounds. Starting a sound acquires no
 * voice; it raises sortRequested, and the next update() retires one-shots that have ended, ranks
 * the list and lets handOutVoices() deal out voices from the top. The list holds plain pointers,
 * both to caller-owned sounds and to those in `owned`, so a sound must leave it before or while it
 * is destroyed. The wall clock times the rankings, while game time measures how far voiceless
 * sounds have got.
 */
#include "audio/sound_system.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>

#include "core/time/clock.h"
#include "engine/world/camera.h"

uint32_t soundWallClockMs() { return coreClock.driven ? coreClock.nowMs : monotonicMs(); }
uint32_t soundGameTimeMs() { return coreClock.gameTimeMs; }

namespace {

struct LoopbackEntryPoints {
    LPALCLOOPBACKOPENDEVICESOFT open = nullptr;
    LPALCISRENDERFORMATSUPPORTEDSOFT supported = nullptr;
    LPALCRENDERSAMPLESSOFT render = nullptr;
};

const LoopbackEntryPoints& loopbackEntryPoints() {
    static const LoopbackEntryPoints points = [] {
        LoopbackEntryPoints p;
        if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return p;
        p.open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        p.supported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
            alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
        p.render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        return p;
    }();
    return points;
}

SoundSystem* currentSoundSystem = nullptr;

}  // namespace

SoundSystem* SoundSystem::current() { return currentSoundSystem; }

SoundSystem::SoundSystem(SoundDevice which) : previousCurrent(currentSoundSystem) {
    currentSoundSystem = this;
    // Each early return leaves device and context null and voiceLimit 0, so Sound::load() refuses
    // a voice even if setSoundOn() later sets soundOn.
    if (which == SoundDevice::None) return;
    ALCdevice* dev = nullptr;
    std::vector<ALCint> attributes;
    if (which == SoundDevice::Loopback) {
        const LoopbackEntryPoints& points = loopbackEntryPoints();
        if (!points.open || !points.render) return;
        dev = points.open(nullptr);
        if (!dev) return;
        // Plain stereo panning, whatever a user's configuration says of HRTF:
        // what a caller reads from the mix must not depend on it.
        attributes = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                      ALC_FREQUENCY, kLoopbackSampleRate, ALC_HRTF_SOFT, ALC_FALSE, 0};
        loopback = true;
    } else {
        dev = alcOpenDevice(nullptr);
        if (!dev) return;
    }
    ALCcontext* ctx = alcCreateContext(dev, attributes.empty() ? nullptr : attributes.data());
    if (!ctx) {
        alcCloseDevice(dev);
        loopback = false;
        return;
    }
    alcMakeContextCurrent(ctx);
    device = dev;
    context = ctx;
    alGetError();
    voiceLimit = kDefaultVoiceLimit;
    // In the inverse model gain is reference / (reference + rolloff * (distance - reference)):
    // with a reference of 10 and a distance of 110 it is 10 / (10 + 0.3 * 100) = 0.25. maxDistance
    // plays no part in it; that value serves the ranking and the range test of playSoundAt().
    rolloffFactor = 0.3f;
    alDistanceModel(AL_INVERSE_DISTANCE);
    soundOn = 1;
}

SoundSystem::~SoundSystem() {
    // Caller-owned sounds may outlive the system: they lose their voices and
    // forget it; the system's own sounds go with it.
    for (Sound* sound : sounds) sound->release();
    // Comes after release(), which needs the system to count the voice back, and before
    // owned.clear(), so that the destructors skip forget().
    for (Sound* sound : sounds) sound->system = nullptr;
    sounds.clear();
    pausedSounds.clear();
    cachedSounds.clear();
    owned.clear();
    shutdown();
    if (currentSoundSystem == this) currentSoundSystem = previousCurrent;
}

void SoundSystem::shutdown() {
    if (context) {
        for (Sound* sound : sounds) sound->release();
        if (alcGetCurrentContext() == static_cast<ALCcontext*>(context)) alcMakeContextCurrent(nullptr);
        alcDestroyContext(static_cast<ALCcontext*>(context));
        context = nullptr;
    }
    if (device) {
        alcCloseDevice(static_cast<ALCdevice*>(device));
        device = nullptr;
    }
    soundOn = 0;
    voiceLimit = 0;
    loopback = false;
}

bool SoundSystem::renderLoopback(float* out, uint32_t frames) {
    if (!loopback || !device) return false;
    loopbackEntryPoints().render(static_cast<ALCdevice*>(device), out, ALCsizei(frames));
    return true;
}

// ---------------------------------------------------------------------------
// Making sounds

std::unique_ptr<Sound> SoundSystem::createSound(const std::string& name, bool positional, bool looping, bool stereo,
                                                bool pitchAdjustable, bool gainAdjustable) {
    std::unique_ptr<Sound> sound(new Sound(*this, name));
    sound->positional = positional;
    sound->looping = looping;
    sound->stereo = stereo;
    sound->pitchAdjustable = pitchAdjustable;
    sound->gainAdjustable = gainAdjustable;
    // The list keeps the bare address, which stays valid when the unique_ptr moves to the caller
    // or into `owned`.
    sounds.push_back(sound.get());
    return sound;
}

Sound* SoundSystem::adopt(std::unique_ptr<Sound> sound) {
    Sound* view = sound.get();
    owned.emplace(view, std::move(sound));
    return view;
}

void SoundSystem::forget(Sound* sound) {
    // update() has already cut a self-deleting sound out of `sounds` before destroying it, so the
    // search is for the others. pausedSounds is cleaned for both, or resumeAll() would call play()
    // on a dead sound.
    if (!sound->autoDelete) {
        auto it = std::find(sounds.begin(), sounds.end(), sound);
        if (it != sounds.end()) sounds.erase(it);
    }
    pausedSounds.erase(std::remove(pausedSounds.begin(), pausedSounds.end(), sound), pausedSounds.end());
}

std::unique_ptr<Sound> SoundSystem::playSound(const std::string& name, bool looping, bool stereo,
                                              bool pitchAdjustable, bool gainAdjustable) {
    std::unique_ptr<Sound> sound = createSound(name, false, looping, stereo, pitchAdjustable, gainAdjustable);
    sound->play();
    return sound;
}

std::unique_ptr<Sound> SoundSystem::playSoundWithRange(const std::string& name, bool looping, bool stereo,
                                                       bool pitchAdjustable, bool gainAdjustable,
                                                       uint32_t startOffset, float referenceDistance,
                                                       float maxDistance) {
    std::unique_ptr<Sound> sound = createSound(name, true, looping, stereo, pitchAdjustable, gainAdjustable);
    if (startOffset != 0) sound->resumeOffset = startOffset;
    sound->referenceDistance = referenceDistance;
    sound->maxDistance = maxDistance;
    sound->play();
    return sound;
}

Sound* SoundSystem::playSoundScaled(const std::string& name, bool stereo, float priority, float pitch, float gain) {
    // The adjustable flags have to match the values, because setPitch() and setGain() ignore a
    // sound created without them.
    std::unique_ptr<Sound> made = createSound(name, false, false, stereo, pitch != 1.0f, gain != 1.0f);
    made->autoDelete = 1;
    Sound* sound = adopt(std::move(made));
    if (pitch != 1.0f) sound->setPitch(pitch);
    if (gain != 1.0f) sound->setGain(gain);
    sound->priority = priority;
    sound->play();
    return sound;
}

Sound* SoundSystem::playSoundAt(const std::string& name, const Vec3& point, float referenceDistance,
                                float maxDistance, float priority, float pitch) {
    float range = maxDistance;
    if (voiceLimit > 0) {
        const float load = float(liveCount) / float(voiceLimit);
        // liveCount includes playing sounds without a voice, so it can pass voiceLimit. The range
        // then shrinks: 24 live sounds for 16 voices make a load of 1.5, and 4^(1 - 1.5) = 0.5
        // halves it.
        if (load > 1.0f) range = std::pow(4.0f, 1.0f - load) * maxDistance;
    }
    const float dx = point.x - listenerPosition.x, dy = point.y - listenerPosition.y,
                dz = point.z - listenerPosition.z;
    if (double(dx) * dx + double(dy) * dy + double(dz) * dz > double(range) * range) return nullptr;

    Sound* taken = nullptr;
    auto [first, end] = cachedSounds.equal_range(name);
    for (auto it = first; it != end; ++it) {
        Sound* candidate = it->second;
        // Cached sounds may still be playing, so only finished ones qualify. A match with a voice
        // ends the search, since its data is already in OpenAL; otherwise the last match is taken.
        if (!candidate->finished || (pitch != 1.0f && !candidate->pitchAdjustable)) continue;
        taken = candidate;
        if (candidate->hasVoice()) break;
    }
    if (taken) {
        taken->referenceDistance = referenceDistance;
        taken->maxDistance = maxDistance;
        taken->priority = priority;
        taken->setPosition(point);
        if (pitch != 1.0f && pitch > 0.0f && taken->pitchAdjustable && pitch != taken->pitch) {
            taken->pitch = pitch;
            if (taken->hasVoice()) alSourcef(taken->source, AL_PITCH, pitch);
        }
        sortRequested = 1;
        taken->playing = 1;
        taken->finished = 0;
        // A reused sound starts from its beginning, not where it last lost its voice.
        taken->resumeOffset = 0;
        if (taken->hasVoice()) {
            alSourcei(taken->source, AL_BYTE_OFFSET, 0);
            taken->applyAndPlay();
        } else {
            taken->stamp = soundGameTimeMs();
        }
        return taken;
    }
    Sound* sound = adopt(createSound(name, true, false, false, pitch != 1.0f, false));
    sound->referenceDistance = referenceDistance;
    sound->maxDistance = maxDistance;
    sound->priority = priority;
    sound->setPosition(point);
    sound->setPitch(pitch);
    sound->play();
    // Cached from its start, yet reusable only once finished, and then only until the next
    // ranking, when releaseUnused() deletes it. The returned pointer is good no longer than that.
    cachedSounds.emplace(name, sound);
    return sound;
}

// ---------------------------------------------------------------------------
// Listener and switches

void SoundSystem::setListener(const Camera& camera) { setListener(camera.position, camera.forward, camera.up); }

void SoundSystem::setListener(const Vec3& position, const Vec3& forward, const Vec3& up) {
    // Stored even without a context, as the ranking and playSoundAt() measure distances from it.
    listenerPosition = position;
    if (!context) return;
    alListener3f(AL_POSITION, position.x, position.y, position.z);
    alListener3f(AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    const float orientation[6] = {forward.x, forward.y, forward.z, up.x, up.y, up.z};
    alListenerfv(AL_ORIENTATION, orientation);
}

void SoundSystem::requestResort() {
    sortRequested = 1;
    update();
}

void SoundSystem::setSoundOn(bool on) {
    if ((soundOn != 0) == on) return;
    // Released sounds keep `playing` and stamp the time, so once sound is on again a ranking can
    // start them where they would have been by then.
    if (!on)
        for (Sound* sound : sounds) sound->release();
    // Stored even without a device: it is the player's choice, kept in the
    // preferences; without a device no sound gets a voice anyway.
    soundOn = on ? 1 : 0;
}

void SoundSystem::pauseAll() {
    if (paused) return;
    paused = 1;
    for (Sound* sound : sounds) {
        if (!sound->playing || !sound->hasVoice()) continue;
        // Clearing this makes update() pass over the sound; otherwise a one-shot whose source is
        // paused, and so not AL_PLAYING, would be marked finished.
        sound->playing = 0;
        // Paused, not stopped: playing the source again goes on from here.
        alSourcePause(sound->source);
        pausedSounds.push_back(sound);
    }
}

void SoundSystem::resumeAll() {
    if (!paused) return;
    paused = 0;
    std::vector<Sound*> resumed;
    resumed.swap(pausedSounds);
    // A sound that kept its voice goes on from the paused source. One that lost it meanwhile has
    // its place in resumeOffset, and play() restarts its clock from now.
    for (Sound* sound : resumed) sound->play();
}

void SoundSystem::releaseUnused() {
    for (auto it = cachedSounds.begin(); it != cachedSounds.end();) {
        Sound* sound = it->second;
        if (!sound->finished) {
            ++it;
            continue;
        }
        // The cache entry goes before the sound, so none points to a deleted one. Deletion also
        // changes `sounds` through forget(), so this must not run inside a loop over that list.
        it = cachedSounds.erase(it);
        owned.erase(sound);  // its destructor leaves the sound list
    }
}

// ---------------------------------------------------------------------------
// Ranking

bool SoundSystem::compareSoundRank(const Sound& a, const Sound& b) {
    // Ranks unfinished before finished, playing before stopped, and playing ones by weight.
    // Finished sounds that delete themselves come after all others, which lets update() cut them
    // off as one tail.
    if (!a.finished && b.finished) return true;
    if (a.finished && !b.finished) return false;
    if (!a.finished) {
        if (a.playing && !b.playing) return true;
        if (!a.playing && b.playing) return false;
        if (a.playing) return a.effectivePriority > b.effectivePriority;
    } else if (a.autoDelete != b.autoDelete) {
        return !a.autoDelete;
    }
    if (a.hasVoice() && !b.hasVoice()) return true;
    if (!a.hasVoice() && b.hasVoice()) return false;
    if (a.hasVoice()) return a.stamp > b.stamp;
    return false;
}

float SoundSystem::effectivePriorityOf(Sound& sound) const {
    // A negative value means not yet computed; update() resets it on each sound, so the weight
    // follows moving sounds and a moving listener.
    if (sound.effectivePriority >= 0.0f) return sound.effectivePriority;
    float p = sound.priority;
    if (sound.positional) {
        const double dx = double(sound.position.x) - listenerPosition.x;
        const double dy = double(sound.position.y) - listenerPosition.y;
        const double dz = double(sound.position.z) - listenerPosition.z;
        const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (d >= sound.maxDistance) {
            p = 0.0f;
        } else {
            if (d > sound.referenceDistance) {
                // f falls from 1 at the reference distance to 0 at the maximum. With 10 and 110, a
                // distance of 60 gives f = 0.5, and a priority of 8 becomes 2. The divisor cannot
                // be zero here, since d lies strictly between the two distances.
                const double f = (d - sound.maxDistance) / (double(sound.referenceDistance) - sound.maxDistance);
                p = float(p * f * f);
            }
            // The holder's bonus keeps voices from flipping between near equals: a weight of 2
            // counts as 3.2, which a rival must exceed.
            if (sound.hasVoice()) p *= 1.6f;
        }
    }
    sound.effectivePriority = p;
    return p;
}

void SoundSystem::update() {
    ++updates;
    if (!soundOn || sounds.empty()) return;
    const uint32_t now = soundWallClockMs();
    bool rank = false;
    // The signed difference stays right when the 32-bit millisecond clock wraps.
    if (sortRequested || int32_t(now - lastSortMs) >= int32_t(kSoundRankPeriodMs)) {
        sortRequested = 0;
        lastSortMs = now;
        rank = true;
    }
    const uint32_t gameNow = soundGameTimeMs();
    liveCount = 0;
    for (Sound* sound : sounds) {
        sound->effectivePriority = -1.0f;
        if (sound->finished || !sound->playing) continue;
        if (!sound->looping) {
            if (sound->hasVoice()) {
                ALint state = AL_STOPPED;
                if (sound->source) alGetSourcei(sound->source, AL_SOURCE_STATE, &state);
                if (!sound->source || state != AL_PLAYING) {
                    sound->playing = 0;
                    sound->finished = 1;
                    sound->stamp = gameNow;
                    continue;
                }
            } else if (sound->wave.dataSize != 0) {
                // A voiceless one-shot ends by the clock. With 88200 bytes of data, a resumeOffset
                // of 44100 and 88200 bytes per second it lasts 500 ms from its stamp. Until its
                // file has been read the size is 0 and the length unknown, so it stays live.
                const uint32_t size = sound->wave.dataSize;
                const uint64_t left = size - std::min(size, sound->resumeOffset);
                const uint64_t lastsMs = left * 1000u / sound->byteRate();
                if (int64_t(gameNow) - int64_t(sound->stamp) >= int64_t(lastsMs)) {
                    sound->playing = 0;
                    sound->finished = 1;
                    sound->stamp = gameNow;
                    continue;
                }
            }
        }
        ++liveCount;
    }
    if (!rank) return;
    if (!cachedSounds.empty()) releaseUnused();
    for (Sound* sound : sounds) effectivePriorityOf(*sound);
    std::stable_sort(sounds.begin(), sounds.end(),
                     [](const Sound* a, const Sound* b) { return compareSoundRank(*a, *b); });
    // The finished sounds that delete themselves sort last: cut them off.
    auto cut = std::find_if(sounds.begin(), sounds.end(),
                            [](const Sound* s) { return s->finished && s->autoDelete; });
    std::vector<Sound*> doomed(cut, sounds.end());
    sounds.erase(cut, sounds.end());
    for (Sound* sound : doomed) owned.erase(sound);
    handOutVoices();
}

// Walks down from the best rank with i while `last` climbs from the worst, until they meet. Say B
// and C hold the 2 voices there are, and a playing A of another name ranks above both: A fails to
// load, C is released, A loads and `last` becomes 1; B then keeps its voice and the loop ends.
void SoundSystem::handOutVoices() {
    if (sounds.empty()) return;
    int32_t last = int32_t(sounds.size()) - 1;
    const int32_t budget = voiceLimit;
    for (int32_t i = 0;; ++i) {
        Sound& sound = *sounds[size_t(i)];
        // The order of tests matters: load() runs only for an unfinished sound without a voice. A
        // stopped sound may thus take a free voice ahead of its start, but it does not displace
        // another.
        const bool skip = sound.hasVoice() || sound.finished || sound.load() || !sound.playing;
        if (!skip) {
            bool handed = false;
            if (last >= budget) {
                // Donors are sought outside the top voiceLimit ranks, the worst first. Taking over
                // a voice of the same name saves reading the file again.
                for (int32_t k = last; k >= budget && k > i; --k) {
                    Sound& donor = *sounds[size_t(k)];
                    if (donor.hasVoice() && donor.name() == sound.name() && sound.takeVoiceFrom(donor)) {
                        handed = true;
                        break;
                    }
                }
            }
            if (!handed && i < last) {
                for (int32_t j = last - 1;; --j) {
                    Sound& victim = *sounds[size_t(j + 1)];
                    bool handled = false;
                    if (victim.hasVoice()) {
                        // Releasing lowers loadedCount, so the retry of load() finds room. The
                        // victim at j + 1 ranks below i, and `last` moves up past it so that it is
                        // not visited again.
                        victim.release();
                        handled = sound.load();
                    }
                    last = j;
                    if (i >= j || handled) break;
                }
            }
        }
        if (i >= last) break;
    }
}
