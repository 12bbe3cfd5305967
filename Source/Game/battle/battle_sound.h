// The battle's side of the sound cues: it answers the cue functions' questions
// while the battle exists (its phase, the local side, the hearing rule), keeps
// the queue of sounds still travelling to the camera, and owns the background
// soundscape of the mission.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/cues/sound_cues.h"
#include "audio/cues/sound_delay_queue.h"
#include "audio/sound.h"

class Battle;

// What the soundscape is made from: the mission's daylight, weather row, wind
// strength and temperature row.
struct AmbientConditions {
    bool daylight = true;
    int32_t weather = 0;
    int32_t windStrength = 0;
    int32_t temperature = 3;
};

class BattleSound : public SoundCueHost {
public:
    // Installs itself as the cue functions' host; the destructor removes it.
    explicit BattleSound(Battle& battle);
    ~BattleSound() override;
    BattleSound(const BattleSound&) = delete;
    BattleSound& operator=(const BattleSound&) = delete;

    bool phaseMutesSound() const override;
    uint32_t localSide() const override;
    bool bothSidesHearCues() const override { return bothSidesHear != 0; }
    bool scheduleSound(uint32_t id, const Vec3& point, uint32_t delayMs, bool noDistanceDelay) override;
    bool recordsSoundCues() const override;
    void postSoundCue(uint32_t time, uint32_t id, const Vec3& point, bool noDistanceDelay,
                      uint32_t excludedSide) override;
    uint32_t voiceBaseOfNation(uint32_t nation) const override;

    // Plays the queued sounds that have arrived (each frame).
    void step(uint32_t gameNowMs) { travelling.playDue(gameNowMs); }
    // The mission's conditions, given by whoever builds the battle from it.
    void setAmbientConditions(const AmbientConditions& c) {
        conditions = c;
        conditionsKnown = true;
    }
    // The conditions given, or null while none are.
    const AmbientConditions* knownConditions() const { return conditionsKnown ? &conditions : nullptr; }
    // Starts the soundscape (when the battle has finished loading); replaces any
    // before; nothing while the conditions are not known.
    void startAmbience();
    void stopAmbience() { deleteAmbience(); }

    // The difficulty lets both sides hear each other's cues (set by whoever
    // knows the difficulty row).
    uint8_t bothSidesHear = 0;
    // Records the cue functions ask for, until the journal's sound-cue record
    // posts them itself.
    uint32_t recordsAsked = 0;
    SoundDelayQueue travelling;
    std::vector<std::unique_ptr<Sound>> ambience;

private:
    void deleteAmbience();
    AmbientConditions conditions;
    bool conditionsKnown = false;
    Battle& battle;
};
