// Playing sound cues: by number, at a world point, now or after the time the
// sound takes to travel to the camera, heard by the sides allowed to hear it,
// and recorded in the battle's journal so that a replay plays it again. A cue
// with numbered resources ("name 0", "name 1", ...) plays one of them at random.
#pragma once

#include <cstdint>

#include "audio/cues/sound_cue_tables.h"
#include "core/math/vec3.h"

// What the cue functions need of a running battle. The battle installs one in
// `soundCueHost` while it exists; without one no battle exists.
class SoundCueHost {
public:
    virtual ~SoundCueHost() = default;
    // The current phase silences every cue.
    virtual bool phaseMutesSound() const = 0;
    // The side this player plays (0 or 1).
    virtual uint32_t localSide() const = 0;
    // The difficulty lets both sides hear every cue.
    virtual bool bothSidesHearCues() const = 0;
    // Queues the cue to play later (travel time plus delay); false when it did
    // not queue it and the cue should play now.
    virtual bool scheduleSound(uint32_t id, const Vec3& point, uint32_t delayMs, bool noDistanceDelay) = 0;
    // Whether a cue is recorded in the journal now (the phase records, or a
    // network host plays the batches live).
    virtual bool recordsSoundCues() const = 0;
    // Appends a sound-cue record; `time` is already the game time it plays at.
    virtual void postSoundCue(uint32_t time, uint32_t id, const Vec3& point, bool noDistanceDelay,
                              uint32_t excludedSide) = 0;
    // The voice base (1..16) of a nation's row.
    virtual uint32_t voiceBaseOfNation(uint32_t nation) const = 0;
};
extern SoundCueHost* soundCueHost;

// The soldier a voice or a unit sound comes from, as the caller sees it.
struct CueSpeaker {
    Vec3 position;
    uint32_t side = 0;                // 0 or 1
    uint32_t voiceBase = 0;           // the soldier's own nation's voice base (1..16)
    bool spottedByOpponents = false;  // the other side sees the soldier
};

// The nation code that means "the speaker's own nation".
constexpr uint32_t kSpeakerOwnNation = 13;
// Nobody is excluded from hearing a cue.
constexpr uint32_t kNoExcludedSide = 2;
// How fast sound travels to the camera, metres per second.
constexpr float kSpeedOfSound = 334.029f;

// Per cue: 0 not yet probed, kCueSilent no resource, kCuePlainName the plain
// name plays, 1..n numbered variants.
constexpr uint16_t kCueSilent = 65534;
constexpr uint16_t kCuePlainName = 65535;
extern uint16_t cueVariantCounts[kSoundCueCount];
// Forgets every probe (tests, and a data folder that changed).
void resetCueVariantCounts();

// Names the voice rows of every group after their language, once at start-up.
void registerVoiceVariants();

void playSoundNow(uint32_t id, const Vec3& point);
void playSoundCue(uint32_t id, const Vec3& point, bool record, uint32_t delayMs, bool noDistanceDelay,
                  uint32_t excludedSide);
void recordSoundCue(uint32_t id, const Vec3& point, uint32_t delayMs, bool noDistanceDelay, uint32_t excludedSide);
void playUnitSoundCue(uint32_t id, const CueSpeaker& speaker, bool record, uint32_t delayMs, bool noDistanceDelay);
void playNationalSoundCue(uint32_t baseId, const CueSpeaker& speaker, uint32_t delayMs, bool noDistanceDelay,
                          bool ownSideOnly, uint32_t nation);
