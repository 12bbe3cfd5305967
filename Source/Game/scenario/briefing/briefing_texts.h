// What the briefing shows before a battle: six texts for each side, six
// pictures, a further text and (label, value) lines. Every game file carries it
// compressed as its third block.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/images/image.h"

class Stream;
class TextDatabase;

// The data version briefing blocks are written in.
constexpr int32_t kBriefingDataVersion = 155;

enum class BriefingReadResult : uint8_t { Ok, ShortData, BadCount, BadCompression };

class BriefingTexts {
public:
    static constexpr uint32_t kTextsPerSide = 6, kImages = 6;
    // Longest block a briefing may decompress to: texts and six pictures of a screen each.
    static constexpr uint32_t kMaxBlockBytes = 64u << 20;

    // Without noDefaults each side's texts start as the "briefing" texts 9, 5, 3,
    // 2, 10 and 11 of the text table (when one is given).
    explicit BriefingTexts(bool noDefaults, const TextDatabase* texts = nullptr);

    std::array<std::array<std::string, kTextsPerSide>, 2> texts;
    std::array<std::unique_ptr<Image>, kImages> images;
    std::string extraText;
    std::vector<std::pair<std::string, std::string>> pairs;

    void write(Stream& s) const;
    // In the layout of a file of `fileDataVersion`: from version 82 the block
    // states its own version; the extra text from 79, the pairs from 81. A picture
    // that does not decode is left out; a cut block or a negative count refuses
    // the read (the texts then are as the read left them).
    BriefingReadResult read(Stream& s, int32_t fileDataVersion);

    // The block as game files hold it: the form above, compressed.
    void writeCompressed(Stream& s) const;
    BriefingReadResult readCompressed(Stream& s, int32_t fileDataVersion);
};
