/*
 * Holds the fixed data of the sound tables and fills soundCueTable from it during static
 * initialization, before main runs. Effect rows join a parameter span with a name; voice rows are
 * computed from the group number and start out with the group's plain name in all 17 places, until
 * registerVoiceVariants in sound_cues.cpp renames them. The music and loop tables are plain
 * constants. listTableSoundNames reads the source arrays instead of the filled table, so its
 * result does not depend on that renaming.
 */
#include "audio/cues/sound_cue_tables.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {

// One set of parameters shared by a run of neighbouring cue ids. The spans must cover 1 to 146
// without a gap or an overlap: an id left out would keep an empty name and zero distances, and an
// id listed twice would take the values of the later span.
struct CueParameterSpan {
    // Both ends belong to the span, so {2, 6, ...} sets five rows.
    uint32_t first, last;
    // The pitch spread is the argument of randomFactor when the cue plays; 0 means the pitch stays
    // at exactly 1.
    float priority, pitchSpread, referenceDistance, maxDistance;
};

// The playing parameters of the effect cues, by runs of rows.
constexpr CueParameterSpan kEffectCueSpans[] = {
    {1, 1, 1000, 0.17f, 8, 700},       {2, 6, 1500, 0.17f, 9, 800},       {7, 12, 1500, 0.17f, 11, 900},
    {13, 14, 1500, 0.17f, 8, 900},     {15, 19, 1500, 0.17f, 11, 900},    {20, 20, 1500, 0.17f, 7, 900},
    {21, 26, 1500, 0.17f, 10, 900},    {27, 29, 1500, 0.17f, 11, 900},    {30, 31, 2000, 0.17f, 13, 1000},
    {32, 32, 2200, 0.17f, 15, 1100},   {33, 33, 2750, 0.17f, 14, 1200},   {34, 34, 4000, 0.17f, 24, 1500},
    {35, 35, 5000, 0.17f, 25, 1700},   {36, 36, 6000, 0.17f, 28, 1950},   {37, 37, 7000, 0.17f, 32, 2200},
    {38, 39, 8000, 0.17f, 35, 2350},   {40, 40, 9000, 0.17f, 38, 2550},   {41, 41, 8000, 0.17f, 35, 2350},
    {42, 42, 10000, 0.17f, 40, 2700},  {43, 43, 5000, 0.17f, 40, 4000},   {44, 44, 6100, 0.17f, 75, 4000},
    {45, 45, 6200, 0.17f, 85, 4000},   {46, 46, 6300, 0.17f, 95, 4000},   {47, 47, 6400, 0.17f, 105, 4000},
    {48, 48, 6200, 0.17f, 80, 4000},   {49, 49, 7700, 0.17f, 85, 4000},   {50, 50, 7500, 0.17f, 70, 4000},
    {51, 51, 7800, 0.17f, 85, 4000},   {52, 52, 8000, 0.17f, 100, 4000},  {53, 53, 10500, 0.17f, 130, 5800},
    {54, 54, 6000, 0.1f, 70, 2000},    {55, 55, 4000, 0, 25, 1200},       {56, 56, 1400, 0, 10, 500},
    {57, 57, 1800, 0, 12, 600},        {58, 61, 2500, 0, 10, 500},        {62, 62, 2500, 0, 15, 450},
    {63, 63, 700, 0, 5, 300},          {64, 64, 1800, 0, 14, 1100},       {65, 65, 1800, 0.05f, 9, 550},
    {66, 66, 2500, 0.05f, 17, 750},    {67, 67, 3500, 0.05f, 24, 1000},   {68, 68, 6500, 0.05f, 40, 1850},
    {69, 69, 7500, 0.05f, 43, 2000},   {70, 70, 8500, 0.05f, 47, 2250},   {71, 71, 11000, 0.05f, 56, 2500},
    {72, 72, 12000, 0.05f, 60, 2600},  {73, 73, 14500, 0.05f, 78, 3000},  {74, 74, 17250, 0.05f, 90, 3250},
    {75, 75, 17500, 0.05f, 100, 3500}, {76, 76, 23000, 0.05f, 120, 4000}, {77, 77, 26500, 0.05f, 140, 4500},
    {78, 78, 36000, 0.05f, 200, 6000}, {79, 79, 46000, 0.05f, 300, 7000}, {80, 80, 50, 0.15f, 7, 800},
    {81, 81, 75, 0.15f, 15, 1200},     {82, 82, 300, 0.1f, 1, 8},         {83, 89, 450, 0.2f, 4, 80},
    {90, 90, 800, 0.1f, 5, 200},       {91, 91, 1790, 0.1f, 9.29f, 332},  {92, 92, 2810, 0.1f, 13.71f, 468},
    {93, 93, 3800, 0.1f, 18, 600},     {94, 94, 800, 0.1f, 5, 200},       {95, 95, 1220, 0.1f, 6.82f, 256},
    {96, 96, 1670, 0.1f, 8.77f, 316},  {97, 97, 2090, 0.1f, 10.59f, 372}, {98, 98, 2510, 0.1f, 12.41f, 428},
    {99, 99, 2930, 0.1f, 14.23f, 484}, {100, 100, 3380, 0.1f, 16.18f, 544}, {101, 101, 3800, 0.1f, 18, 600},
    {102, 103, 400, 0.1f, 0.5f, 30},   {104, 104, 400, 0.1f, 4, 30},      {105, 105, 3000, 0, 20, 150},
    {106, 106, 1100, 0.15f, 6, 120},   {107, 107, 2500, 0.15f, 40, 600},  {108, 108, 4250, 0.15f, 55, 750},
    {109, 109, 6000, 0.15f, 70, 900},  {110, 110, 8000, 0.15f, 85, 1000}, {111, 111, 10000, 0.15f, 100, 1200},
    {112, 115, 15000, 0.15f, 40, 1000}, {116, 129, 6500, 0.1f, 1000, 20000}, {130, 137, 200, 0.05f, 1.5f, 35},
    {138, 138, 2500, 0, 7, 300},       {139, 139, 2500, 0.05f, 4, 300},   {140, 140, 2500, 0.05f, 8, 400},
    {141, 141, 2500, 0.05f, 10, 450},  {142, 142, 14500, 0.05f, 70, 1500}, {143, 143, 17500, 0.05f, 90, 2000},
    {144, 144, 26500, 0.05f, 125, 2500}, {145, 145, 46000, 0.05f, 270, 3000}, {146, 146, 20000, 0.2f, 1, 700},
};

// Effect cue names 1..146.
const char* const kEffectCueNames[146] = {
    "gun pistol", "gun smg", "gun thompson", "gun m3 grease", "gun sten", "gun mp40", "gun rifle", "gun garand",
    "gun springfield", "gun lee-enfield", "gun kar98k", "gun g43", "gun 6mm italian", "gun 7 bar",
    "gun 7 single", "gun m1917", "gun m1919", "gun bren", "gun vickers", "gun 7 coax", "gun 7 lmg",
    "gun 7 lmg x2", "gun 7 lmg x3", "gun mg42", "gun mg42 x2", "gun mg42 x3", "gun 7 assault rifle",
    "gun m1 carbine", "gun mp44", "gun 12 dshk", "gun 12 m2", "gun 14 kpvt", "gun 20", "gun 37", "gun 50",
    "gun 75", "gun 75l", "gun 75ll", "gun 88l", "gun 88ll", "gun 105", "gun 155", "air mg17 1200 x2 5000",
    "air mg 50cal 520 x2 4500", "air mg 50cal 520 x4 4500", "air mg 50cal 520 x6 4500",
    "air mg 50cal 520 x8 4500", "air mg131 900 x2 4000", "air mg-ff 520 x2 4000", "air mg151-20 750 4000",
    "air mg151-20 750 x2 4000", "air mg151-20 750 x4 4000", "air cannon 30mm 625 3840", "air rocket",
    "recoilless", "mortar 60", "mortar 81", "launcher", "launcher rpg", "bazooka", "early panzerfaust",
    "launcher piat", "launcher smoke", "grenade launcher small", "explosion a", "explosion b", "explosion c",
    "explosion d", "explosion e", "explosion f", "explosion g", "explosion h", "explosion i", "explosion j",
    "explosion k", "explosion l", "explosion m", "explosion n", "explosion o", "shot trail", "heavy shot trail",
    "bullet zip", "bullet hit ground", "bullet hit rock", "bullet hit water", "bullet hit wood",
    "bullet hit building", "bullet penetrate building", "bullet hit concrete", "bullet hit metal a",
    "bullet hit metal b", "bullet hit metal c", "bullet hit metal d", "bullet penetrate metal a",
    "bullet penetrate metal b", "bullet penetrate metal c", "bullet penetrate metal d",
    "bullet penetrate metal e", "bullet penetrate metal f", "bullet penetrate metal g",
    "bullet penetrate metal h", "small arms reload short", "small arms reload long", "garand ping",
    "engine shutdown", "scream", "incoming artillery - very light", "incoming artillery - light",
    "incoming artillery - medium", "incoming artillery - heavy", "incoming artillery - superheavy", "bomb 1",
    "bomb 2", "bomb 3", "bomb 4", "propeller approach 1", "propeller approach 2", "propeller approach 3",
    "propeller approach 4", "propeller approach 5", "propeller approach 6", "propeller strike 1",
    "propeller strike 2", "propeller strike 3", "propeller strike 4", "propeller strike 5",
    "propeller strike 6", "propeller strike 7", "propeller strike 8", "walk on soft", "walk on solid",
    "walk on pavement", "walk on water", "walk on snow", "crawl on soft", "crawl on solid", "crawl on pavement",
    "wood fence collapse", "hedge collapse", "hedge collapse", "solid wall collapse", "building collapse a",
    "building collapse b", "building collapse c", "building collapse d", "air rocket",
};

// The plain names of the 65 voice groups.
const char* const kVoiceGroupNames[kVoiceGroupCount] = {
    "chatter", "embark", "disembark", "withdraw", "panic", "rally", "casualty", "cease fire", "taking fire",
    "reload", "minefield", "capture", "surrender", "move assault", "move fast", "move quick", "move normal",
    "move contact", "spot general", "spot infantry", "spot tank", "spot vehicle", "spot big gun",
    "light target general", "light target infantry", "light target tank", "light target vehicle",
    "light target big gun", "heavy target general", "heavy target infantry", "heavy target tank",
    "heavy target vehicle", "heavy target big gun", "hit burning vehicle", "hit damaged vehicle",
    "hit little effect", "incoming artillery", "incoming grenade", "requesting fire mission over",
    "adjust fire over", "check fire check fire check fire", "shot out", "splash out", "fire for effect over",
    "fire mission request received out", "adjust fire out", "roger check fire end of mission", "shot over",
    "splash over", "roger fire for effect", "end of mission out", "stand by for cas request",
    "break break break abort abort abort fac", "roger cleared hot fac", "roger enroute to ip fixed wing",
    "roger aborting fixed wing", "inbound to attack 30 seconds out fixed wing", "dash 1 is in the pop fixed wing",
    "dash 2 is in the pop fixed wing", "egressing from target fixed wing", "roger enroute to attack position helo",
    "roger aborting helo", "at attack position ingress to target helo", "ready to engage helo",
    "egressing from target helo",
};

// Overwrites every field of a row. The caller passes the id that is also the row's index, because
// playSoundNow finds a row by index alone.
void setCueRow(SoundCueRow& row, uint32_t id, const char* name, float priority, float spread, float reference,
               float maximum, uint8_t voice) {
    row.id = id;
    // Copies at most 59 characters and always ends the name with a terminator; a longer name would
    // be cut, and its resource would then be looked up under the cut name.
    std::snprintf(row.name, sizeof row.name, "%s", name);
    row.priority = priority;
    row.pitchSpread = spread;
    row.referenceDistance = reference;
    row.maxDistance = maximum;
    // Holds 1 for every voice row and 0 for every effect, not the number of the group.
    row.voiceGroup = voice;
}

// Exists for its constructor alone: the one static object of this type below fills the table as it
// is constructed.
struct SoundCueTableBuilder {
    SoundCueTableBuilder() {
        // Cue ids start at 1 and the name array at 0, hence id - 1: id 65 takes "explosion a" from
        // index 64. Row 0 is never written and keeps its defaults, which fits playSoundCue
        // treating id 0 as no cue.
        for (const CueParameterSpan& span : kEffectCueSpans)
            for (uint32_t id = span.first; id <= span.last; ++id)
                setCueRow(soundCueTable[id], id, kEffectCueNames[id - 1], span.priority, span.pitchSpread,
                          span.referenceDistance, span.maxDistance, 0);
        // Group 1, "embark", starts at 147 + 17 = 164 and fills rows 164 to 180: the plain row
        // first, then one for each language. The last group ends at row 1251, the end of the
        // table, so adding a group or a language means changing kSoundCueCount as well.
        for (uint32_t g = 0; g < kVoiceGroupCount; ++g) {
            const uint32_t first = voiceGroupFirstCue(g);
            // The radio groups are the tail of the list. Group 37 ends at row 792 and group 38,
            // "requesting fire mission over", begins at 793, so a group inserted before it would
            // shift the boundary and give the wrong groups radio values. The huge radio distances
            // make the speaker's place on the map irrelevant, and SoundDelayQueue drops the travel
            // time they would cause.
            const bool radio = first >= kFirstRadioVoiceCue;
            for (uint32_t k = 0; k < kVoiceGroupRows; ++k)
                setCueRow(soundCueTable[first + k], first + k, kVoiceGroupNames[g], radio ? 5000.0f : 550.0f, 0.06f,
                          radio ? 1e21f : 0.7f, radio ? 1.1e21f : 60.0f, 1);
        }
    }
};

}  // namespace

// Defined ahead of the builder object, because objects in one source file are initialized in the
// order of their definitions. Static initializers in other source files must not count on filled
// rows, as the order between files is not fixed.
SoundCueRow soundCueTable[kSoundCueCount];
static const SoundCueTableBuilder soundCueTableBuilt;

// The position is part of the data: the entry at index i belongs to voice base i + 1, so
// "american" is base 2 and speaks from the third row of each group. Reordering the list would give
// nations another language.
const char* const voiceLanguages[kVoiceLanguageCount] = {
    "afghan", "american", "arabic", "british", "german", "russian", "canadian", "dutch",
    "polish", "italian", "new zealand", "ukrainian", "french", "brazilian", "south african", "indian",
};

// Rows are addressed by number. The ambient soundscape uses 3 to 7 for day, night, wind, rain and
// fog, so a new row belongs at the end.
const MusicCueRow musicCueTable[kMusicCueCount] = {
    {"music intro", 100000},           {"music splash", 100000},     {"music end of battle", 100000},
    {"background day combat", 90000},  {"background night combat", 90000}, {"background wind", 90000},
    {"background rain", 90000},        {"background fog", 90000},    {"chat squawk", 50000},
};

const AmbientLoopRow ambientLoopTable[kAmbientLoopCount] = {
    {"", 0, 0, 0},
    {"vehicle loop engine idle", 1100, 1, 120},
    {"vehicle loop engine idle heavy", 1200, 4, 140},
    {"vehicle loop move wheeled light", 2000, 8, 250},
    {"vehicle loop move wheeled medium", 2000, 8, 250},
    {"vehicle loop move wheeled heavy", 2000, 8, 250},
    {"vehicle loop move light track", 2200, 8, 260},
    {"vehicle loop move medium track", 2400, 8, 280},
    {"vehicle loop move heavy track", 2600, 8, 300},
    {"flames", 1000, 5, 100},
};

// Visits effects first, then each voice group with its language names, then music and loops. The
// name handed to visit lives in a temporary string and is valid only during that call, so a
// visitor that keeps it must copy the text.
void listTableSoundNames(void (*visit)(const char* name, void* context), void* context) {
    // Names do repeat: "hedge collapse" serves cues 139 and 140, and "air rocket" serves 54 and
    // 146 with different parameters.
    std::set<std::string> seen;
    auto once = [&](const std::string& name) {
        // The insertion reports true only for a name not seen before, so this one test both
        // records the name and filters repeats; empty names are skipped.
        if (!name.empty() && seen.insert(name).second) visit(name.c_str(), context);
    };
    for (uint32_t id = 1; id < kFirstVoiceCue; ++id) once(kEffectCueNames[id - 1]);
    for (uint32_t g = 0; g < kVoiceGroupCount; ++g) {
        once(kVoiceGroupNames[g]);
        for (const char* language : voiceLanguages) {
            const std::string named = std::string(language) + " " + kVoiceGroupNames[g];
            // The same limit as in registerVoiceVariants, so a name that no row can hold is not
            // listed. The longest combination, "south african inbound to attack 30 seconds out
            // fixed wing", has 57 characters and fits.
            if (named.size() <= kSoundCueNameLimit) once(named);
        }
    }
    for (const MusicCueRow& row : musicCueTable) once(row.name);
    for (const AmbientLoopRow& row : ambientLoopTable) once(row.name);
}
