/*
 * Checks that a block of briefing texts, pictures, an extra text and pairs survives writing and
 * reading, both plain and compressed. A sample briefing feeds most of the tests, and a
 * hand-written encoder lays out the blocks of earlier versions, so the reader is also measured
 * against something other than its own writer. Each stream is rewound between writing and reading.
 * The remaining tests cover empty texts, default texts and input that must be refused.
 */
#include "scenario/briefing/briefing_texts.h"

#include <gtest/gtest.h>

#include "core/io/stream.h"
#include "core/text/text_database.h"

namespace {

// Fills scattered slots, so texts or pictures that land one slot off show up. The six pixels all
// differ, which exposes swapped rows or columns.
BriefingTexts sampleBriefing() {
    BriefingTexts b(true);
    b.texts[0][0] = "Take the village.";
    b.texts[1][5] = "Hold the crossroads until relieved.";
    auto picture = std::make_unique<Image>();
    const uint32_t pixels[6] = {0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u, 0xFFD0E0F0u, 0xFF000000u};
    picture->setPixels(3, 2, pixels, 0);
    b.images[2] = std::move(picture);
    b.extraText = "Weather: overcast";
    b.pairs = {{"Date", "June 1944"}, {"Length", "45 minutes"}};
    return b;
}

// Writes the block in the layout of an older file version.
void writeOldBlock(Stream& s, int32_t version, const BriefingTexts& b) {
    // Below version 82 the block does not name its own version, and the reader has only the number
    // its caller passes.
    if (version >= 82) writeU16(s, uint16_t(version));
    for (const auto& side : b.texts)
        for (const auto& t : side) s.writeString(t);
    // Six zero words mean no pictures, so the sample's picture is not carried over.
    for (int i = 0; i < 6; ++i) writeU32(s, 0);
    if (version >= 79) s.writeString(b.extraText);
    if (version >= 81) {
        writeU16(s, uint16_t(b.pairs.size()));
        for (const auto& p : b.pairs) s.writeString(p.first), s.writeString(p.second);
    }
}

TEST(BriefingTexts, ABlockRoundTripsWithItsPicture) {
    const BriefingTexts b = sampleBriefing();
    MemoryStream s(4096);
    b.writeCompressed(s);
    s.rewind();
    BriefingTexts back(true);
    ASSERT_EQ(back.readCompressed(s, 155), BriefingReadResult::Ok);
    EXPECT_EQ(back.texts, b.texts);
    EXPECT_EQ(back.extraText, b.extraText);
    EXPECT_EQ(back.pairs, b.pairs);
    ASSERT_TRUE(back.images[2]);
    EXPECT_EQ(back.images[2]->width, 3);
    // (2, 1) and (0, 0) are opposite corners of the 3 by 2 picture, so a flipped picture fails
    // here.
    EXPECT_EQ(back.images[2]->pixelAt(2, 1), b.images[2]->pixelAt(2, 1));
    EXPECT_EQ(back.images[2]->pixelAt(0, 0), b.images[2]->pixelAt(0, 0));
    EXPECT_FALSE(back.images[0]);
}

TEST(BriefingTexts, OlderFilesCarryWhatTheirVersionHad) {
    struct Case { int32_t version; bool extra, pairs; };
    // The versions lie around each change of layout: 78 has neither field, 80 has the extra text
    // alone, 81 adds the pairs and 82 the leading version word.
    const Case cases[] = {{78, false, false}, {80, true, false}, {81, true, true}, {82, true, true}, {155, true, true}};
    const BriefingTexts b = sampleBriefing();
    for (const Case& c : cases) {
        MemoryStream s(1024);
        writeOldBlock(s, c.version, b);
        s.rewind();
        BriefingTexts back(true);
        ASSERT_EQ(back.read(s, c.version), BriefingReadResult::Ok) << c.version;
        // Leftover bytes would mean the reader skipped a field that this version has.
        EXPECT_EQ(s.remaining(), 0u) << c.version;
        EXPECT_EQ(back.texts[1][5], b.texts[1][5]) << c.version;
        EXPECT_EQ(back.extraText, c.extra ? b.extraText : "") << c.version;
        EXPECT_EQ(back.pairs.size(), c.pairs ? 2u : 0u) << c.version;
    }
}

TEST(BriefingTexts, WithoutDefaultsTwelveEmptyTextsAreWritten) {
    const BriefingTexts b(true);
    MemoryStream s(256);
    b.write(s);
    // u16 version, twelve u16 0, six u32 0, an empty extra text, no pairs.
    ASSERT_EQ(s.size(), 2u + 12 * 2 + 6 * 4 + 2 + 2);
    // Bytes 0 and 1 hold the version; the twelve 16-bit lengths fill bytes 2 to 25.
    for (uint32_t i = 2; i < 26; ++i) EXPECT_EQ(s.data()[i], 0) << i;
}

TEST(BriefingTexts, DefaultsComeFromTheBriefingTexts) {
    TextDatabase db;
    std::string table = "briefing\n";
    for (int i = 0; i < 12; ++i) table += "<E>text " + std::to_string(i) + "\n";
    ASSERT_TRUE(db.loadText(table.data(), uint32_t(table.size())));
    const BriefingTexts b(false, &db);
    // Table order is not slot order: entry 9 goes to the first text of side 0, entry 5 to the
    // second text of side 1.
    EXPECT_EQ(b.texts[0][0], "text 9");
    EXPECT_EQ(b.texts[1][1], "text 5");
    EXPECT_EQ(b.texts[0][5], "text 11");
}

TEST(BriefingTexts, DamagedBlocksAreRefused) {
    const BriefingTexts b = sampleBriefing();
    MemoryStream good(4096);
    b.write(good);
    // Cuts at 0, 5, 10 and so on, at least two bytes short of the full block. Any result but Ok
    // will do.
    for (uint32_t cut = 0; cut + 1 < good.size(); cut += 5) {
        MemoryStream s(4096);
        s.write(good.data(), cut);
        s.rewind();
        BriefingTexts back(true);
        EXPECT_NE(back.read(s, 155), BriefingReadResult::Ok) << cut;
    }
    MemoryStream negative(256);
    writeOldBlock(negative, 155, BriefingTexts(true));
    // With no pairs, the count is the last two bytes, low byte first, so 00 00 becomes 00 80.
    negative.data()[negative.size() - 1] = 0x80;  // the pair count: -32768
    negative.rewind();
    BriefingTexts back(true);
    EXPECT_EQ(back.read(negative, 155), BriefingReadResult::BadCount);
    MemoryStream garbage(16);
    writeU32(garbage, 0x12345678);
    garbage.rewind();
    EXPECT_EQ(back.readCompressed(garbage, 155), BriefingReadResult::BadCompression);
}

}  // namespace
