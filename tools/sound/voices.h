// The soldiers' voices, spoken by the distribution's espeak-ng library: every
// voice group in every voice language's own language where espeak-ng speaks it
// and a line for it is written, English otherwise, in numbered variants of
// different speakers. Radio calls go through a radio's narrow band.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "synth.h"

namespace soundgen {

constexpr int kVoiceRate = 11025;
constexpr uint32_t kVoiceVariants = 2;

// The lines file: "group|language|text" rows ("#" starts a comment). English
// ("en") has a line for every group.
struct VoiceLines {
    std::map<std::string, std::map<std::string, std::string>> byGroup;  // group -> language -> text
    bool read(const std::filesystem::path& file, std::string& error);
    // The text and its language for a group in a language, English when there is none.
    std::string lineFor(const std::string& group, const std::string& language, std::string& spokenLanguage) const;
};

// The espeak-ng language code of a voice language ("german" -> "de"), and an
// English voice for the nations that speak English.
std::string espeakLanguageOf(const std::string& voiceLanguage);

class Speaker {
public:
    Speaker();  // starts espeak-ng; ok() says whether it did
    bool ok() const { return ready; }
    // Speaks `text` in espeak voice `voice` as variant `variant`; mono at kVoiceRate.
    bool speak(const std::string& voice, const std::string& text, uint32_t variant, bool radio, Signal& out);

private:
    bool ready = false;
    int rate = 22050;
};

}  // namespace soundgen
