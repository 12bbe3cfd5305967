// Foam ring records: written and read back unchanged, refused when a number is
// not finite or the side is out of range, read without a side byte from older
// files, and replayed as journal foam with the splash radius clamped.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/io/stream.h"
#include "engine/render/graphics_caps.h"
#include "journal/foam_records.h"
#include "journal/journal_test_support.h"

namespace {

// Round trips here have two halves: bytesOf writes the record and drops the type byte it has
// checked, and readBack passes that type, 110, to createRecord separately.
class FoamRecords : public journaltest::EnvironmentFixture {
protected:
    void SetUp() override {
        EnvironmentFixture::SetUp();
        registerFoamRecords();
    }
    void TearDown() override {
        // waterEffect is global, so an effect left in place would carry its foam into the next
        // test.
        waterEffect.reset();
        EnvironmentFixture::TearDown();
    }
    static FoamRecord sample() {
        FoamRecord f;
        f.time = 70000;
        f.centre = Vec3(120.5f, 88.25f, 3.0f);
        f.radius = 3.0f;
        f.vector = Vec3(0.0f, 1.0f, -0.5f);
        f.side = 1;
        f.ring = 1;
        return f;
    }
    // The record's bytes after its type byte.
    static std::vector<uint8_t> bytesOf(const FoamRecord& f) {
        MemoryStream s(256);
        makeFoamRingRecord(f)->write(s);
        EXPECT_EQ(s.data()[0], 110);
        return std::vector<uint8_t>(s.data() + 1, s.data() + s.size());
    }
    // The record read from the bytes; unread tells how many bytes it left.
    static std::unique_ptr<EventRecord> readBack(const std::vector<uint8_t>& bytes, uint32_t* unread = nullptr) {
        // The spare byte keeps the capacity above zero for an empty vector. It does not count as
        // unread, because remaining() goes by the bytes written.
        MemoryStream s(uint32_t(bytes.size()) + 1);
        if (!bytes.empty()) s.write(bytes.data(), uint32_t(bytes.size()));
        s.rewind();
        std::unique_ptr<EventRecord> r(EventJournal::createRecord(s, 110));
        if (unread) *unread = s.remaining();
        return r;
    }
};

TEST_F(FoamRecords, WrittenAndReadBackUnchanged) {
    const std::vector<uint8_t> bytes = bytesOf(sample());
    // Three bytes of time, four of ring, seven floats for centre, radius and vector, and one side
    // byte make 36. The sample's time of 70000 is above 65535, so it needs the third time byte.
    EXPECT_EQ(bytes.size(), 3u + 4u + 4u * 7u + 1u);
    auto r = readBack(bytes);
    ASSERT_NE(r, nullptr);
    const FoamRecord& f = static_cast<FoamRingRecord&>(*r).foam;
    EXPECT_EQ(f.time, 70000u);
    EXPECT_EQ(f.centre.x, 120.5f);
    EXPECT_EQ(f.centre.y, 88.25f);
    EXPECT_EQ(f.radius, 3.0f);
    EXPECT_EQ(f.vector.z, -0.5f);
    EXPECT_EQ(f.side, 1u);
    EXPECT_EQ(f.ring, 1u);
}

TEST_F(FoamRecords, BadNumbersAndSidesAreRefused) {
    const struct {
        const char* what;
        void (*spoil)(FoamRecord&);
    } cases[] = {
        {"radius NaN", [](FoamRecord& f) { f.radius = NAN; }},
        {"radius infinite", [](FoamRecord& f) { f.radius = INFINITY; }},
        {"centre NaN", [](FoamRecord& f) { f.centre.y = NAN; }},
        {"vector infinite", [](FoamRecord& f) { f.vector.x = -INFINITY; }},
        {"side 3", [](FoamRecord& f) { f.side = 3; }},
    };
    for (const auto& c : cases) {
        FoamRecord f = sample();
        c.spoil(f);
        // The refusal is looked for on reading: the spoiled record still goes through the writer,
        // and createRecord must then return null.
        EXPECT_EQ(readBack(bytesOf(f)), nullptr) << c.what;
    }
    // Cut short anywhere: refused.
    const std::vector<uint8_t> whole = bytesOf(sample());
    // Lengths 0 to 35 are tried; the full 36 bytes are left out because they do read.
    for (size_t n = 0; n < whole.size(); ++n)
        EXPECT_EQ(readBack(std::vector<uint8_t>(whole.begin(), whole.begin() + long(n))), nullptr) << n;
}

TEST_F(FoamRecords, OlderFilesHoldNoSideAndBothSidesSeeTheirFoam) {
    std::vector<uint8_t> old = bytesOf(sample());
    old.pop_back();  // without the side byte
    // The same 35 bytes are refused as cut short in the test above. Here the loaded version alone
    // tells the reader to stop before the side and fill in 2.
    env.setLoadedDataVersion(FoamRingRecord::kSideByteVersion - 1);
    // Starts at a value other than the expected 0, so a count that was not set would show.
    uint32_t unread = 99;
    auto r = readBack(old, &unread);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(static_cast<FoamRingRecord&>(*r).foam.side, 2u);
    EXPECT_EQ(unread, 0u);
}

// The least water the effect can be built on here: one square at the origin, level 1, with a
// normal pointing straight up (127 is the largest int8_t).
class NoSurface : public WaterSurface {
public:
    std::vector<WaterSquare> squares{{0, 0}};
    const std::vector<WaterSquare>* waterSquares() const override { return &squares; }
    float waterLevel() const override { return 1.0f; }
    void byteNormalAt(int32_t, int32_t, int8_t out[3]) const override { out[0] = out[1] = 0, out[2] = 127; }
};

TEST_F(FoamRecords, PlaybackMakesJournalFoamWithTheRadiusClamped) {
    FoamRecord f = sample();
    makeFoamRingRecord(f)->apply(f.time, f.time);  // no water effect: nothing happens

    const GraphicsCaps saved = graphicsCaps;
    // The switch is off only while the constructor runs; the saved capabilities are back before
    // the replay.
    graphicsCaps.hasVertexShader = false;  // the effect without a program still keeps foam
    NoSurface surface;
    waterEffect = std::make_unique<WaterEffect>("water_simple.vert", "water_simple.frag", &surface);
    graphicsCaps = saved;
    makeFoamRingRecord(f)->apply(f.time, f.time);
    ASSERT_EQ(waterEffect->foamParticles.size(), 3u);
    EXPECT_EQ(waterEffect->foamParticles[0]->fromJournal, 1);
    EXPECT_EQ(waterEffect->foamParticles[0]->side, 1u);

    waterEffect->foamParticles.clear();
    // 3e38 is still a finite float, so a finiteness check would let it through. The particle count
    // therefore has to come from the clamped radius.
    f.radius = 3e38f;
    makeFoamRingRecord(f)->apply(f.time, f.time);
    EXPECT_EQ(waterEffect->foamParticles.size(), size_t(foamParticleCount(kMaxFoamSplashRadius)));
    // The set-up emptied the queue and this test posts nothing itself, so an entry could only come
    // from apply.
    EXPECT_TRUE(currentEventQueue.empty()) << "replayed foam is not journalled again";
}

}  // namespace
