/*
 * Turns written lines into spoken signals through espeak-ng. VoiceLines reads the text and picks a
 * line for a group and language; Speaker sets up the library once, then for each line selects a
 * voice, collects the samples its callback delivers, and resamples, trims, optionally adds the
 * radio effect and normalises. The callback finds its destination through a file-level pointer and
 * the library keeps its voice settings globally, so a process can speak one line at a time.
 */
#include "voices.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace soundgen {

namespace {

std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    const size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// Points at the local vector of the speak call in progress and is null otherwise.
std::vector<short>* capturedSamples = nullptr;

// Called repeatedly with pieces of the speech, so it appends; a null wav marks the end. Returning
// 0 lets synthesis go on.
int captureSynth(short* wav, int count, espeak_EVENT*) {
    if (wav && count > 0 && capturedSamples) capturedSamples->insert(capturedSamples->end(), wav, wav + count);
    return 0;
}

// To the voices' rate: a low-pass below the new Nyquist, then linear interpolation.
Signal resampled(const Signal& s, int fromRate, int toRate) {
    Signal f = s;
    if (toRate < fromRate) {
        // Must come before samples are dropped, since frequencies folded down by that can't be
        // removed later. Two passes double the slope; for 11025 the cutoff is about 4961 Hz.
        filter(f, Biquad::lowpass(0.45f * float(toRate), 0.707f, fromRate));
        filter(f, Biquad::lowpass(0.45f * float(toRate), 0.707f, fromRate));
    }
    const double step = double(fromRate) / double(toRate);
    Signal out(size_t(double(f.size()) / step));
    for (size_t i = 0; i < out.size(); ++i) {
        const double at = double(i) * step;
        const size_t k = size_t(at);
        const float frac = float(at - double(k));
        // Blends the neighbours of a fractional position: from 16000 to 11025, output 1 reads at
        // 1.451, so 55% of sample 1 and 45% of sample 2. Beyond the last sample it takes zero.
        out[i] = f[k] * (1.0f - frac) + (k + 1 < f.size() ? f[k + 1] : 0.0f) * frac;
    }
    return out;
}

// The speech without its leading and trailing silence.
void trimSilence(Signal& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::fabs(s[a]) < 0.01f) ++a;
    while (b > a && std::fabs(s[b - 1]) < 0.01f) --b;
    // Gives back about 18 ms at each end, so quiet onsets under the threshold aren't cut. For a
    // wholly silent signal the last 200 samples remain, or all if there are fewer.
    const size_t pad = 200;
    a = a > pad ? a - pad : 0;
    b = std::min(s.size(), b + pad);
    s = Signal(s.begin() + std::ptrdiff_t(a), s.begin() + std::ptrdiff_t(b));
}

// A field radio: a narrow band, a little clipping and hiss, squelch at the end.
void throughRadio(Signal& s, Rng& rng) {
    filter(s, Biquad::highpass(350, 0.707f, kVoiceRate));
    filter(s, Biquad::lowpass(2800, 0.707f, kVoiceRate));
    // The tanh below clips by level, so every voice is brought to full scale first to be distorted
    // alike; a peak of 1 comes out near 0.78.
    normalise(s, 1.0f);
    for (float& v : s) v = std::tanh(2.2f * v) * 0.8f + rng.bipolar() * 0.02f;
    Signal squelch = noise(0.12f, rng, kVoiceRate);
    filter(squelch, Biquad::bandpass(1800, 0.8f, kVoiceRate));
    decayEnvelope(squelch, 0.002f, 0.04f, kVoiceRate);
    // Starts at the current end, so the signal grows by the 0.12 s of squelch.
    mixInto(s, squelch, float(s.size()) / kVoiceRate, 0.5f, kVoiceRate);
}

}  // namespace

bool VoiceLines::read(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = "cannot read " + file.string();
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        line = trimmed(line);
        if (line.empty() || line[0] == '#') continue;
        // A missing first bar makes bar2 npos as well, so one test covers both. Later bars belong
        // to the text: "a|de|b|c" gives "b|c".
        const size_t bar1 = line.find('|'), bar2 = bar1 == std::string::npos ? bar1 : line.find('|', bar1 + 1);
        if (bar2 == std::string::npos) {
            error = file.string() + ":" + std::to_string(number) + ": expected group|language|text";
            return false;
        }
        // A repeated group and language replaces the earlier text.
        byGroup[trimmed(line.substr(0, bar1))][trimmed(line.substr(bar1 + 1, bar2 - bar1 - 1))] =
            trimmed(line.substr(bar2 + 1));
    }
    return true;
}

// An unknown group returns empty and leaves spokenLanguage untouched. Otherwise spokenLanguage
// names the language of the text, which the caller needs to choose a matching voice.
std::string VoiceLines::lineFor(const std::string& group, const std::string& language,
                                std::string& spokenLanguage) const {
    auto g = byGroup.find(group);
    if (g == byGroup.end()) return {};
    auto l = g->second.find(language);
    if (l != g->second.end()) {
        spokenLanguage = language;
        return l->second;
    }
    auto en = g->second.find("en");
    spokenLanguage = "en";
    return en == g->second.end() ? std::string() : en->second;
}

// Unlisted names get "en-us". The caller looks lines up by the part before the dash, so "pt-br"
// needs rows marked "pt".
std::string espeakLanguageOf(const std::string& voiceLanguage) {
    static const std::map<std::string, std::string> codes = {
        {"afghan", "fa"},          {"american", "en-us"}, {"arabic", "ar"},       {"british", "en-gb-x-rp"},
        {"german", "de"},          {"russian", "ru"},     {"canadian", "en-us"},  {"dutch", "nl"},
        {"polish", "pl"},          {"italian", "it"},     {"new zealand", "en-gb"}, {"ukrainian", "uk"},
        {"french", "fr-fr"},       {"brazilian", "pt-br"}, {"south african", "en-gb-x-gbclan"}, {"indian", "hi"},
    };
    auto it = codes.find(voiceLanguage);
    return it == codes.end() ? std::string("en-us") : it->second;
}

Speaker::Speaker() {
    // Returns the sample rate, or a negative error, in which case ready stays false and speak
    // refuses. Synchronous output delivers the samples to the callback instead of playing them.
    const int made = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
    if (made <= 0) return;
    rate = made;
    espeak_SetSynthCallback(captureSynth);
    ready = true;
}

bool Speaker::speak(const std::string& voice, const std::string& text, uint32_t variant, bool radio, Signal& out) {
    out.clear();
    if (!ready || text.empty()) return false;
    static const char* const kVariants[] = {"+m1", "+m3", "+m5", "+m7"};
    // The suffix picks a male speaker, as in "en-us+m1"; variants repeat after four.
    const std::string name = voice + kVariants[variant % 4];
    if (espeak_SetVoiceByName(name.c_str()) != EE_OK) {
        // Some languages are known by their language code only, not by a voice name.
        espeak_VOICE wanted{};
        wanted.languages = voice.c_str();
        wanted.gender = 1;
        wanted.variant = int(variant);
        if (espeak_SetVoiceByProperties(&wanted) != EE_OK) return false;
    }
    // Absolute values, not relative: variants 0 and 1 speak at 165 and 180 words a minute, or 185
    // and 195 by radio, with pitch 40 and 58.
    espeak_SetParameter(espeakRATE, radio ? 185 + 10 * int(variant) : 165 + 15 * int(variant), 0);
    espeak_SetParameter(espeakPITCH, 40 + 18 * int(variant), 0);
    std::vector<short> samples;
    capturedSamples = &samples;
    const espeak_ERROR said =
        espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    // Synthesis must be finished before the pointer is cleared and the samples are read.
    espeak_Synchronize();
    capturedSamples = nullptr;
    if (said != EE_OK || samples.empty()) return false;
    Signal s(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) s[i] = float(samples[i]) / 32768.0f;
    if (rate != kVoiceRate) s = resampled(s, rate, kVoiceRate);
    // Trimmed before the radio effect, whose hiss would exceed the silence threshold.
    trimSilence(s);
    // Seeded by text and variant, so a line gets the same hiss on every run.
    Rng rng = Rng::forName(text, variant);
    if (radio) throughRadio(s, rng);
    // Comes last because clipping and squelch change the peak.
    normalise(s, 0.9f);
    out = std::move(s);
    return !out.empty();
}

}  // namespace soundgen
