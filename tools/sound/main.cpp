// Makes the game's sounds: every name the sound cue, music and loop tables can
// ask for, synthesised (weapons, impacts, explosions, vehicles, ambience,
// music) or spoken by espeak-ng (the voice groups in every voice language).
//
//   make_sounds STAGING_FOLDER VOICE_LINES_FILE
//
// Effects, loops and music go to STAGING_FOLDER/"harrowmere v111", the voices
// to STAGING_FOLDER/"harrowmere v211"; the data build packs them with the rest.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ambience.h"
#include "audio/cues/sound_cue_tables.h"
#include "effects.h"
#include "voices.h"

namespace fs = std::filesystem;
using namespace soundgen;

namespace {

const char* const kEffectArchive = "harrowmere v111";
const char* const kVoiceArchive = "harrowmere v211";
// Worker processes speaking the voices (espeak-ng keeps one voice per process).
constexpr int kVoiceWorkers = 3;

bool fail(const std::string& what) {
    std::fprintf(stderr, "make_sounds: %s\n", what.c_str());
    return false;
}

bool writeEffects(const fs::path& folder) {
    std::vector<std::string> names;
    for (uint32_t id = 1; id < kFirstVoiceCue; ++id) names.push_back(soundCueTable[id].name);
    for (const MusicCueRow& row : musicCueTable) names.push_back(row.name);
    for (uint32_t id = 1; id < kAmbientLoopCount; ++id) names.push_back(ambientLoopTable[id].name);
    for (const std::string& name : names) {
        MadeSound made;
        if (makeAmbience(name, made)) {
            const bool ok = made.right.empty() ? writeMonoWav(folder / (name + ".wav"), made.left, made.rate)
                                               : writeStereoWav(folder / (name + ".wav"), made.left, made.right, made.rate);
            if (!ok) return fail("cannot write " + name);
            continue;
        }
        const uint32_t variants = effectVariantCount(name);
        for (uint32_t v = 0; v < (variants ? variants : 1); ++v) {
            Signal s;
            if (!makeEffect(name, v, s)) return fail("no recipe for the sound \"" + name + "\"");
            const std::string file = variants ? name + " " + std::to_string(v) : name;
            if (!writeMonoWav(folder / (file + ".wav"), s)) return fail("cannot write " + file);
        }
    }
    return true;
}

// One worker's share of the voice rows: languages k with k % workers == worker
// (the plain rows with worker 0).
bool writeVoices(const fs::path& folder, const VoiceLines& lines, int worker) {
    Speaker speaker;
    if (!speaker.ok()) return fail("espeak-ng did not start");
    for (uint32_t g = 0; g < kVoiceGroupCount; ++g) {
        const uint32_t first = voiceGroupFirstCue(g);
        const std::string group = soundCueTable[first].name;
        const bool radio = first >= kFirstRadioVoiceCue;
        for (uint32_t k = 0; k <= kVoiceLanguageCount; ++k) {
            if (int(k % kVoiceWorkers) != worker) continue;
            const std::string language = k == 0 ? std::string() : voiceLanguages[k - 1];
            const std::string rowName = k == 0 ? group : language + " " + group;
            if (rowName.size() > kSoundCueNameLimit) continue;  // such a row keeps the plain name
            const std::string espeakCode = k == 0 ? std::string("en-us") : espeakLanguageOf(language);
            const std::string lineLanguage = espeakCode.substr(0, espeakCode.find('-'));
            std::string spoken;
            const std::string text = lines.lineFor(group, lineLanguage, spoken);
            if (text.empty()) return fail("no line for the voice group \"" + group + "\"");
            // A line in English is spoken by an English voice.
            const std::string voice = spoken == lineLanguage ? espeakCode : std::string("en-us");
            for (uint32_t v = 0; v < kVoiceVariants; ++v) {
                Signal s;
                if (!speaker.speak(voice, text, v, radio, s))
                    return fail("espeak-ng could not say \"" + text + "\" in the voice " + voice);
                const std::string file = rowName + " " + std::to_string(v);
                if (!writeMono8Wav(folder / (file + ".wav"), s, kVoiceRate)) return fail("cannot write " + file);
            }
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_sounds STAGING_FOLDER VOICE_LINES_FILE\n");
        return 2;
    }
    const fs::path staging = argv[1];
    std::error_code ec;
    fs::create_directories(staging / kEffectArchive, ec);
    fs::create_directories(staging / kVoiceArchive, ec);
    if (ec) return fail("cannot make " + staging.string()), 1;
    VoiceLines lines;
    std::string error;
    if (!lines.read(argv[2], error)) return fail(error), 1;

    std::vector<pid_t> workers;
    for (int w = 0; w < kVoiceWorkers; ++w) {
        const pid_t pid = fork();
        if (pid < 0) return fail("cannot start a voice worker"), 1;
        if (pid == 0) _exit(writeVoices(staging / kVoiceArchive, lines, w) ? 0 : 1);
        workers.push_back(pid);
    }
    bool ok = writeEffects(staging / kEffectArchive);
    for (pid_t pid : workers) {
        int status = 0;
        ok = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
    }
    return ok ? 0 : 1;
}
