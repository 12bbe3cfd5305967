/*
 * Serves the sound cue functions as their host while a battle exists, through the global pointer
 * the constructor sets. A cue to be heard is dropped in a muting phase, otherwise queued with the
 * listener's position and the game clock, and step later plays what is due. Ambience is kept apart
 * from that queue and needs the mission's conditions first.
 */
#include "battle/battle_sound.h"
#include "journal/records/sound/sound_cue_record.h"

#include "audio/ambience/ambient_soundscape.h"
#include "audio/sound_system.h"
#include "battle/battle.h"
#include "battle/phase_table.h"
#include "engine/world/camera.h"
#include "engine/world/view_state.h"
#include "journal/battle_environment.h"

BattleSound::BattleSound(Battle& owner) : battle(owner) { soundCueHost = this; }

BattleSound::~BattleSound() {
    deleteAmbience();
    // A later battle's host may already stand here, and the older one's end must not take it away.
    if (soundCueHost == this) soundCueHost = nullptr;
}

// Phases that create no presentation effects (a turn being computed) are silent.
bool BattleSound::phaseMutesSound() const { return battle.phaseRow().noEffects != 0; }

uint32_t BattleSound::localSide() const { return battleEnv().localSide(); }

bool BattleSound::scheduleSound(uint32_t id, const Vec3& point, uint32_t delayMs, bool noDistanceDelay) {
    if (phaseMutesSound()) return false;
    Vec3 listener;
    // The camera's position comes first; without a camera the sound system's own listener serves.
    if (viewState.camera)
        listener = viewState.camera->position;
    else if (SoundSystem* system = SoundSystem::current())
        listener = system->listener();
    return travelling.schedule(id, point, delayMs, noDistanceDelay, listener, battleEnv().gameTime(),
                               battleEnv().frameDeltaMs());
}

bool BattleSound::recordsSoundCues() const { return EventJournal::mayPost(); }

void BattleSound::postSoundCue(uint32_t time, uint32_t id, const Vec3& point, bool noDistanceDelay,
                               uint32_t excludedSide) {
    ++recordsAsked;
    postSoundCueRecord(time, id, point, noDistanceDelay, excludedSide);
}

// Nation rows 1..16 speak voice languages 1..16.
uint32_t BattleSound::voiceBaseOfNation(uint32_t nation) const {
    // Nation 0, or one past the last language, gets 0.
    return nation >= 1 && nation <= kVoiceLanguageCount ? nation : 0;
}

void BattleSound::startAmbience() {
    if (!conditionsKnown) return;
    selectAmbientSounds(ambience, conditions.daylight, conditions.weather, conditions.windStrength,
                        conditions.temperature);
}

void BattleSound::deleteAmbience() { deleteSoundList(ambience); }
