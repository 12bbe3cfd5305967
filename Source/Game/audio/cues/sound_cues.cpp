/*
 * Takes a cue from a number to a sound. playNationalSoundCue picks the language row,
 * playUnitSoundCue decides which side is excluded, and playSoundCue queues the cue through the
 * host or hands it to playSoundNow, which picks a recording and starts it. Journal records are
 * made separately from playing. The shared state is the host pointer, the cue table and the cache
 * of variant counts, so the voice rows must be renamed before their first probe or the counts
 * reset afterwards.
 */
#include "audio/cues/sound_cues.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/sound_system.h"
#include "core/census/census.h"
#include "core/io/resource_manager.h"
#include "core/math/random.h"
#include "core/time/clock.h"

SoundCueHost* soundCueHost = nullptr;
uint16_t cueVariantCounts[kSoundCueCount] = {};

namespace {

// trunc(r / 2^31 x n) for a system-generator draw r. Which recording of a cue
// plays is heard only: a replay plays its cues again, so a battle draw here
// would let watching a turn move the battle.
uint32_t drawCueVariant(uint32_t n) {
    // With n = 3, a draw of 1073741824 gives r = 0.5 and variant 1. n must be at least 1, since
    // the clamp below uses n - 1.
    const double r = double(std::rand()) / 2147483648.0;
    const uint32_t k = uint32_t(r * double(n));
    return k < n ? k : n - 1;
}

uint16_t probeCueVariants(const char* name, const ResourceManager& resources) {
    const std::string plain(name);
    // Numbered recordings win over a plain one when both exist.
    if (resources.hasSound(plain, false) && !resources.hasSound(plain + " 0", false)) return kCuePlainName;
    // Counting stops at the first gap: with 0, 1 and 3 present the count is 2 and recording 3
    // never plays. The cap keeps a count from reaching the two special values.
    uint32_t count = 0;
    while (count < kCueSilent - 1 && resources.hasSound(plain + " " + std::to_string(count), false)) ++count;
    return count == 0 ? kCueSilent : uint16_t(count);
}

}  // namespace

void resetCueVariantCounts() { std::memset(cueVariantCounts, 0, sizeof cueVariantCounts); }

void registerVoiceVariants() {
    for (uint32_t g = 0; g < kVoiceGroupCount; ++g) {
        const uint32_t first = voiceGroupFirstCue(g);
        for (uint32_t k = 1; k <= kVoiceLanguageCount; ++k) {
            // From the group's plain name, so that a second call changes nothing.
            const std::string named = std::string(voiceLanguages[k - 1]) + " " + soundCueTable[first].name;
            // A name that does not fit leaves the row under its plain name.
            if (named.size() > kSoundCueNameLimit) continue;
            std::snprintf(soundCueTable[first + k].name, sizeof soundCueTable[first + k].name, "%s", named.c_str());
        }
    }
}

void playSoundNow(uint32_t id, const Vec3& point) {
    if (id >= kSoundCueCount) return;
    if (soundCueHost && soundCueHost->phaseMutesSound()) return;
    // A reference, so that the probe's result stays in the cache and later plays skip the resource
    // lookups.
    uint16_t& count = cueVariantCounts[id];
    if (count == kCueSilent) return;
    const SoundCueRow& row = soundCueTable[id];
    if (count == 0) {
        const ResourceManager* resources = ResourceManager::current();
        // The count stays 0 here, so the cue is probed again once resources exist.
        if (!resources) return;
        count = probeCueVariants(row.name, *resources);
        if (count == kCueSilent) return;
    }
    const std::string name =
        count == kCuePlainName ? std::string(row.name) : std::string(row.name) + " " + std::to_string(drawCueVariant(count));
    const float pitch = row.pitchSpread == 0.0f ? 1.0f : randomFactor(row.pitchSpread);
    if (SoundSystem* system = SoundSystem::current())
        system->playSoundAt(name, point, row.referenceDistance, row.maxDistance, row.priority, pitch);
}

void playSoundCue(uint32_t id, const Vec3& point, bool record, uint32_t delayMs, bool noDistanceDelay,
                  uint32_t excludedSide) {
    if (id == 0) return;
    // Decides only what this player hears; the record below is made even when the local side is
    // excluded. kNoExcludedSide is 2 and matches neither side.
    const bool heard = !soundCueHost || soundCueHost->localSide() != excludedSide;
    if (heard && !(soundCueHost && soundCueHost->scheduleSound(id, point, delayMs, noDistanceDelay)))
        playSoundNow(id, point);
    if (record) recordSoundCue(id, point, delayMs, noDistanceDelay, excludedSide);
}

void recordSoundCue(uint32_t id, const Vec3& point, uint32_t delayMs, bool noDistanceDelay, uint32_t excludedSide) {
    if (!soundCueHost || !soundCueHost->recordsSoundCues()) return;
    // Only the requested delay is added, not the travel time, which depends on where the listener
    // is.
    soundCueHost->postSoundCue(coreClock.gameTimeMs + delayMs, id, point, noDistanceDelay, excludedSide);
}

namespace {

// Maps 0 to 1 and 1 to 0; the mask keeps any other value from giving a side outside that range.
uint32_t opposingSideOf(const CueSpeaker& speaker) { return 1u - (speaker.side & 1u); }

}  // namespace

void playUnitSoundCue(uint32_t id, const CueSpeaker& speaker, bool record, uint32_t delayMs, bool noDistanceDelay) {
    const bool everybody = (soundCueHost && soundCueHost->bothSidesHearCues()) || speaker.spottedByOpponents;
    const uint32_t excluded = everybody ? kNoExcludedSide : opposingSideOf(speaker);
    if (id == 0) return;
    playSoundCue(id, speaker.position, record, delayMs, noDistanceDelay, excluded);
}

void playNationalSoundCue(uint32_t baseId, const CueSpeaker& speaker, uint32_t delayMs, bool noDistanceDelay,
                          bool ownSideOnly, uint32_t nation) {
    uint32_t voiceBase = speaker.voiceBase;
    if (nation != kSpeakerOwnNation) voiceBase = soundCueHost ? soundCueHost->voiceBaseOfNation(nation) : 0;
    // A base outside the languages would name a row of the next group: the plain row speaks.
    if (voiceBase > kVoiceLanguageCount) voiceBase = 0;
    // Base cue 164 with voice base 2 gives 166, the American row of "embark".
    const uint32_t id = baseId + voiceBase;
    // Spoken live, at the orders phase too (a replay plays the recorded cue,
    // never this): counted whenever it is said.
    if (id != 0)
        census::noteOutsideRecording(CensusCount::VoiceLines, speaker.side,
                                     voiceBase ? voiceLanguages[voiceBase - 1] : "plain");
    if (!ownSideOnly) {
        playUnitSoundCue(id, speaker, true, delayMs, noDistanceDelay);
        return;
    }
    if (id == 0) return;
    const uint32_t opposing = opposingSideOf(speaker);
    // Excludes the opposing side even when it sees the speaker. Recording is off in this call
    // because the next line records the cue; switching it on would post it twice.
    playSoundCue(id, speaker.position, false, delayMs, noDistanceDelay, opposing);
    recordSoundCue(id, speaker.position, delayMs, noDistanceDelay, opposing);
}
