// The sound tables: the 1252 numbered sound cues (effects, then 65 voice groups
// of one plain row and one row per voice language), the music and background
// rows, and the looping positional sounds. Battle code plays cues by number and
// never names a sound file.
#pragma once

#include <cstdint>

constexpr uint32_t kSoundCueCount = 1252;
constexpr uint32_t kFirstVoiceCue = 147;
constexpr uint32_t kVoiceGroupRows = 17;  // the plain row and one per voice language
constexpr uint32_t kVoiceGroupCount = 65;
constexpr uint32_t kFirstRadioVoiceCue = 793;
constexpr uint32_t kVoiceLanguageCount = 16;
// The longest name a cue row holds (its field is 60 bytes with the terminator).
constexpr uint32_t kSoundCueNameLimit = 59;

struct SoundCueRow {
    uint32_t id = 0;
    char name[60] = {};
    float priority = 0.0f;
    float pitchSpread = 0.0f;
    float referenceDistance = 0.0f;
    float maxDistance = 0.0f;
    uint8_t voiceGroup = 0;
};

// Row index = cue id. Voice rows are renamed once at start-up (registerVoiceVariants).
extern SoundCueRow soundCueTable[kSoundCueCount];

// Voice language k (1..16) names the rows b + k of every voice group; a
// nation's voice base is its language number.
extern const char* const voiceLanguages[kVoiceLanguageCount];

// The first cue of a voice group g (0..64).
constexpr uint32_t voiceGroupFirstCue(uint32_t group) { return kFirstVoiceCue + kVoiceGroupRows * group; }

struct MusicCueRow {
    const char* name;
    float priority;
};
constexpr uint32_t kMusicCueCount = 9;
extern const MusicCueRow musicCueTable[kMusicCueCount];

struct AmbientLoopRow {
    const char* name;
    float priority;
    float referenceDistance;
    float maxDistance;
};
constexpr uint32_t kAmbientLoopCount = 10;
extern const AmbientLoopRow ambientLoopTable[kAmbientLoopCount];

// Every sound name the three tables can ask for, including each voice row's
// language name (whether or not the rows were renamed yet); once each.
void listTableSoundNames(void (*visit)(const char* name, void* context), void* context);
