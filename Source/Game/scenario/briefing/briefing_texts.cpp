/*
 * Fills, writes and reads the briefing block. write() and read() must keep the same order:
 * version, twelve texts, six pictures each preceded by its size, extra text, then the counted
 * pairs. The compressed forms pass the plain ones through a memory stream, which is rewound
 * between filling and reading it. read() works in place, so a refused read leaves the parts
 * already taken.
 */
#include "scenario/briefing/briefing_texts.h"

#include "core/io/codec.h"
#include "core/io/stream.h"
#include "core/text/text_database.h"

namespace {
constexpr int32_t kBriefingVersionFieldVersion = 82, kExtraTextVersion = 79, kPairsVersion = 81;
constexpr int32_t kDefaultBriefingTexts[BriefingTexts::kTextsPerSide] = {9, 5, 3, 2, 10, 11};
}  // namespace

BriefingTexts::BriefingTexts(bool noDefaults, const TextDatabase* db) {
    if (noDefaults || db == nullptr) return;
    for (auto& side : texts)
        for (uint32_t i = 0; i < kTextsPerSide; ++i) side[i] = db->lookup("briefing", kDefaultBriefingTexts[i]);
}

void BriefingTexts::write(Stream& s) const {
    writeU16(s, uint16_t(kBriefingDataVersion));
    for (const auto& side : texts)
        for (const std::string& t : side) s.writeString(t);
    for (const auto& image : images) {
        // A size of 0 stands for an empty slot, so the pictures after it keep their positions when
        // read back.
        if (!image || image->pixels == nullptr) {
            writeU32(s, 0);
            continue;
        }
        const std::vector<uint8_t> bmp = encodeBmp(*image);
        writeU32(s, uint32_t(bmp.size()));
        if (!bmp.empty()) s.write(bmp.data(), uint32_t(bmp.size()));
    }
    s.writeString(extraText);
    // The count is read back as a signed 16-bit number, so at most 32767 pairs are written and the
    // rest are dropped.
    writeU16(s, uint16_t(std::min<size_t>(pairs.size(), 32767)));
    for (size_t i = 0; i < std::min<size_t>(pairs.size(), 32767); ++i) {
        s.writeString(pairs[i].first);
        s.writeString(pairs[i].second);
    }
}

BriefingReadResult BriefingTexts::read(Stream& s, int32_t fileDataVersion) {
    int32_t version = fileDataVersion;
    if (fileDataVersion >= kBriefingVersionFieldVersion) {
        uint16_t v = 0;
        if (!readU16(s, v)) return BriefingReadResult::ShortData;
        version = int16_t(v);
    }
    for (auto& side : texts)
        for (std::string& t : side)
            if (!s.readString(t)) return BriefingReadResult::ShortData;
    for (auto& image : images) {
        image.reset();
        uint32_t size = 0;
        if (!readU32(s, size)) return BriefingReadResult::ShortData;
        if (size == 0) continue;
        // Checked before the buffer is allocated, so a damaged size cannot ask for more memory
        // than the stream has bytes left.
        if (size > s.remaining()) return BriefingReadResult::ShortData;
        std::vector<uint8_t> bytes(size);
        if (s.read(bytes.data(), size) != size) return BriefingReadResult::ShortData;
        auto picture = std::make_unique<Image>(bytes.data(), size, 0u);
        if (picture->loaded) image = std::move(picture);  // a picture that does not decode is left out
    }
    extraText.clear();
    if (version >= kExtraTextVersion && !s.readString(extraText)) return BriefingReadResult::ShortData;
    // A block of version 80 has the extra text but ends there, without even a pair count.
    if (version >= kPairsVersion) {
        uint16_t raw = 0;
        if (!readU16(s, raw)) return BriefingReadResult::ShortData;
        // A stored 0xFFFF becomes -1 and is refused; with 40 bytes left, a count above 10 is
        // refused before any pair is read.
        const int32_t count = int16_t(raw);
        // Each pair takes at least two length fields.
        if (count < 0 || uint32_t(count) > s.remaining() / 4) return BriefingReadResult::BadCount;
        for (int32_t i = 0; i < count; ++i) {
            std::pair<std::string, std::string> p;
            if (!s.readString(p.first) || !s.readString(p.second)) return BriefingReadResult::ShortData;
            pairs.push_back(std::move(p));
        }
    }
    return BriefingReadResult::Ok;
}

void BriefingTexts::writeCompressed(Stream& s) const {
    MemoryStream plain(4096);
    write(plain);
    plain.rewind();
    compressStream(s, plain);
}

BriefingReadResult BriefingTexts::readCompressed(Stream& s, int32_t fileDataVersion) {
    MemoryStream plain(16384);
    if (!decompressStream(plain, s, kMaxBlockBytes)) return BriefingReadResult::BadCompression;
    plain.rewind();
    return read(plain, fileDataVersion);
}
