// Muzzle, explosion and camera-shake records through the journal's queue
// form: they round-trip, are shown only to the side that may see them, are
// skipped once the replay has passed their staleness limit, and older files
// read their layouts.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/effect_test_host.h"
#include "journal/journal_test_support.h"
#include "journal/records/effect/effect_records.h"

namespace {

// Builds effect records, passes them through the journal's queue form or a hand-written byte
// stream, applies them and checks what reaches the recorders. Sprites land in the test host's list
// of flashes; shakes, blasts and explosions land in static members here, because the link lambdas
// capture nothing and so cannot reach the fixture. The fixture installs the recorders and clears
// the statics before a test, and loops that apply several records clear what they check between
// cases. The clock stays at 0 unless a test moves it, so records of time 0 are never stale by
// accident.
struct EffectCallsSeen {
    static inline std::vector<std::pair<Vec3, float>> shakes;
    static inline std::vector<uint8_t> blastSides;
    static inline int explosions = 0;
};

// Stands in for the blast world during a test and counts calls; the effect's size, kind and place
// are dropped, since the tests ask only whether an explosion was made.
class ExplosionSpy : public BlastWorld {
public:
    void spawnExplosionEffects(const Vec3&, ExplosionKind, float, float, float) override {
        ++EffectCallsSeen::explosions;
    }
};

class EffectRecords : public journaltest::EnvironmentFixture {
protected:
    enginetest::TestEffectHost host;
    ExplosionSpy spy;
    // The world that was installed before the test. It is borrowed, and TearDown puts it back so
    // that later tests don't keep a pointer to the destroyed spy.
    BlastWorld* blastBefore = nullptr;
    void SetUp() override {
        EnvironmentFixture::SetUp();
        // The newest version makes records read back in the layout they were just written in; the
        // test of older layouts overrides it case by case.
        env.setLoadedDataVersion(kNewestDataVersion);
        effectHost = &host;
        blastBefore = blastWorld;
        blastWorld = &spy;
        replayClock = 0;
        EffectCallsSeen::shakes.clear();
        EffectCallsSeen::blastSides.clear();
        EffectCallsSeen::explosions = 0;
        effectRecordLinks.shakeCamera = [](const Vec3& p, float i) { EffectCallsSeen::shakes.emplace_back(p, i); };
        effectRecordLinks.spawnMuzzleBlast = [](uint8_t side, const Vec3&, const Vec3&, float) {
            EffectCallsSeen::blastSides.push_back(side);
        };
    }
    void TearDown() override {
        // Default links drop the lambdas above, so nothing a later test applies is recorded here.
        effectRecordLinks = EffectRecordLinks();
        effectHost = nullptr;
        blastWorld = blastBefore;
        replayClock = 0;
        EnvironmentFixture::TearDown();
    }
    // Makes a flash from the record pool with a fixed place and a direction along x. The size
    // class is left as the pool hands it out, so a test that checks it must set it. The caller
    // passes the record on to a queue or a RecordPtr.
    static MuzzleFlashRecord* flashOfSide(uint8_t side, uint32_t time) {
        auto* r = takePooledRecord<MuzzleFlashRecord>();
        r->time = time;
        r->side = side;
        r->position = {100.0f, 200.0f, 3.0f};
        r->direction = {1.0f, 0.0f, 0.0f};
        return r;
    }
    // What one record made: sprites, shakes, blasts and explosions.
    size_t effectsMade() const {
        // Summing the four recorders lets one check serve any effect type. The total is compared
        // with zero, not with a count, because one shown flash alone makes two sprites.
        return host.flashes.size() + EffectCallsSeen::shakes.size() + EffectCallsSeen::blastSides.size() +
               size_t(EffectCallsSeen::explosions);
    }
};

TEST_F(EffectRecords, EveryTypeRoundTrips) {
    auto* star = takePooledRecord<MuzzleFlashStarRecord>();
    star->sheet = 3;
    star->value = 0xDEADBEEF;
    star->position = {1.0f, 2.0f, 3.0f};
    star->rotation = {0.5f, 0.25f, 0.0f};
    star->side = 1;
    auto* fire = new MuzzleFireRecord;
    fire->sheet = 4;
    fire->lifetimeMs = 300;
    fire->delayMs = 20;
    fire->size = 1.5f;
    fire->position = {7.0f, 8.0f, 9.0f};
    auto* explosion = new ExplosionEffectsRecord;
    explosion->explosion.size = 12.0f;
    explosion->explosion.craterRadius = 1.25f;
    explosion->explosion.chargeMass = 6.5f;
    explosion->explosion.position = {500.0f, 600.0f, 10.0f};
    auto* shake = new CameraShakeRecord;
    shake->intensity = 400.0f;
    shake->point = {6000.0f, 3000.0f, 16.0f};
    // Only side 0 is switched off. Side 1 keeps the value of a new record, so the checks below
    // show both that the flags travel separately and that a shake is visible by default.
    shake->visibleToSide[0] = false;
    auto* blast = new MuzzleBlastRecord;
    blast->energy = 2.5e8f;
    blast->position = {1.0f, 1.0f, 1.0f};
    blast->direction = {0.0f, 1.0f, 0.0f};
    blast->side = 0;
    auto* flash = flashOfSide(1, 0);
    // Components of -1 and 1 come back within 0.01, while the zero is given 0.1 below because the
    // direction is stored in coarse steps.
    flash->direction = {-1.0f, 1.0f, 0.0f};
    // 6e8 is above the switch at 5e8 and gives class 2. That differs from the class 1 an older
    // flash is given, so a lost field would show.
    flash->sizeClass = MuzzleFlashRecord::sizeClassOf(6e8f);
    RecordQueue back = journaltest::roundTripQueue({star, fire, explosion, shake, blast, flash});

    // The casts rely on the queue keeping the order of the list above; a record inserted there
    // moves the indices here.
    const auto& s = static_cast<MuzzleFlashStarRecord&>(*back[0]);
    EXPECT_EQ(s.sheet, 3);
    EXPECT_EQ(s.value, 0xDEADBEEFu);
    EXPECT_EQ(s.rotation, (Vec3{0.5f, 0.25f, 0.0f}));
    EXPECT_EQ(s.side, 1);
    const auto& f = static_cast<MuzzleFireRecord&>(*back[1]);
    EXPECT_EQ(f.lifetimeMs, 300u);
    EXPECT_EQ(f.delayMs, 20u);
    EXPECT_EQ(f.size, 1.5f);
    const auto& e = static_cast<ExplosionEffectsRecord&>(*back[2]).explosion;
    EXPECT_EQ(e.chargeMass, 6.5f);
    EXPECT_EQ(e.position, (Vec3{500.0f, 600.0f, 10.0f}));
    const auto& k = static_cast<CameraShakeRecord&>(*back[3]);
    // Intensity and point are compared with a tolerance because the shake is packed, unlike the
    // star, fire and blast values, which must return exactly.
    EXPECT_NEAR(k.intensity, 400.0f, 1.0f);
    EXPECT_NEAR(k.point.x, 6000.0f, 2.0f);
    EXPECT_NEAR(k.point.y, 3000.0f, 2.0f);
    EXPECT_NEAR(k.point.z, 16.0f, 2.0f);
    EXPECT_FALSE(k.visibleToSide[0]);
    EXPECT_TRUE(k.visibleToSide[1]);
    const auto& b = static_cast<MuzzleBlastRecord&>(*back[4]);
    EXPECT_EQ(b.energy, 2.5e8f);
    EXPECT_EQ(b.side, 0);
    const auto& m = static_cast<MuzzleFlashRecord&>(*back[5]);
    EXPECT_EQ(m.side, 1);
    EXPECT_EQ(m.sizeClass, 2);
    EXPECT_NEAR(m.direction.x, -1.0f, 0.01f);
    EXPECT_NEAR(m.direction.y, 1.0f, 0.01f);
    EXPECT_NEAR(m.direction.z, 0.0f, 0.1f);
}

// Each switch belongs to the higher class: 1.19e8 is still class 0 and 1.2e8 is class 1, 4.99e8 is
// class 1 and 5e8 is class 2. There is no class above 2, however large the energy.
TEST(MuzzleFlashSize, TheClassesSwitchAtTheirEnergies) {
    const struct {
        float energy;
        uint8_t sizeClass;
    } cases[] = {{0.0f, 0}, {1.19e8f, 0}, {1.2e8f, 1}, {4.99e8f, 1}, {5e8f, 2}, {3e9f, 2}};
    for (const auto& c : cases) EXPECT_EQ(MuzzleFlashRecord::sizeClassOf(c.energy), c.sizeClass) << c.energy;
}

TEST_F(EffectRecords, AFlashIsShownOnlyToTheSideThatMaySeeIt) {
    struct Case {
        uint8_t side;
        uint32_t local;
        bool shown;
    };
    // Side 2 stands for both sides, so its flash is shown whichever side is local; a flash of side
    // 1 is shown to local side 1 and hidden from local side 0.
    const Case cases[] = {{1, 1, true}, {1, 0, false}, {0, 0, true}, {2, 0, true}, {2, 1, true}};
    for (const Case& c : cases) {
        host.flashes.clear();
        host.local = c.local;
        RecordQueue back = journaltest::roundTripQueue({flashOfSide(c.side, 0)});
        back.front()->apply(0, 0);
        // A shown flash makes exactly two sprites, and a hidden one makes none instead of a
        // reduced effect.
        EXPECT_EQ(host.flashes.size(), c.shown ? 2u : 0u) << "side " << int(c.side) << " local " << c.local;
    }
}

TEST_F(EffectRecords, EffectsThePlaybackHasPassedAreSkipped) {
    struct Case {
        const char* what;
        // A factory, not a record, because every application needs a fresh one: the RecordPtr in
        // the loop owns the record and releases it at the end of the round.
        std::function<EventRecord*()> make;
        uint32_t limit;
    };
    // Limits are in milliseconds after the record's own time of 5000. The flash uses side 2 so
    // that visibility cannot hide it and be mistaken for staleness.
    const Case cases[] = {
        {"muzzle flash", [] { return flashOfSide(2, 5000); }, 1000},
        {"muzzle fire",
         [] {
             auto* r = new MuzzleFireRecord;
             r->time = 5000;
             r->sheet = 1;
             return r;
         },
         1500},
        {"muzzle blast",
         [] {
             auto* r = new MuzzleBlastRecord;
             r->time = 5000;
             return r;
         },
         1500},
        {"camera shake",
         [] {
             auto* r = new CameraShakeRecord;
             r->time = 5000;
             r->intensity = 1.0f;
             return r;
         },
         4000},
        {"explosion",
         [] {
             auto* r = new ExplosionEffectsRecord;
             r->time = 5000;
             return r;
         },
         7500},
    };
    for (const Case& c : cases) {
        // Tests the last millisecond that still shows the effect and the first that does not. A
        // camera shake with limit 4000 shakes at clock 8999 and is skipped at 9000.
        for (const uint32_t late : {c.limit - 1, c.limit}) {
            host.flashes.clear();
            EffectCallsSeen::shakes.clear();
            EffectCallsSeen::blastSides.clear();
            EffectCallsSeen::explosions = 0;
            RecordPtr r(c.make());
            // The global clock and the argument to apply are moved together, so the result holds
            // whichever of them a record measures its lateness by.
            replayClock = 5000 + late;
            r->apply(r->time, replayClock);
            EXPECT_EQ(effectsMade() > 0, late < c.limit) << c.what << " applied " << late << " ms late";
        }
    }
}

TEST_F(EffectRecords, AShakeForNeitherSideShakesNothing) {
    struct Case {
        bool side0, side1;
        uint32_t local;
        bool shakes;
    };
    // With both flags off neither local side feels the shake; with one flag on, only that side
    // does. Going through the queue form first means the flags tested are those read back, not
    // those set.
    const Case cases[] = {{false, false, 0, false}, {false, false, 1, false}, {false, true, 1, true},
                          {false, true, 0, false},  {true, false, 0, true}};
    for (const Case& c : cases) {
        EffectCallsSeen::shakes.clear();
        host.local = c.local;
        auto* shake = new CameraShakeRecord;
        shake->intensity = 4.0f;
        shake->visibleToSide[0] = c.side0;
        shake->visibleToSide[1] = c.side1;
        RecordQueue back = journaltest::roundTripQueue({shake});
        back.front()->apply(0, 0);
        EXPECT_EQ(!EffectCallsSeen::shakes.empty(), c.shakes) << c.side0 << c.side1 << " local " << c.local;
    }
}

TEST_F(EffectRecords, OlderFilesReadTheirLayouts) {
    struct Case {
        const char* what;
        uint32_t version;
        uint8_t type;
        // Writes the record's fields alone, in the layout of the given version; the loop below
        // writes the count and the header before them.
        std::function<void(Stream&)> fields;
        std::function<void(const EventRecord&)> check;
    };
    const Case cases[] = {
        {"a star without its side", 37, MuzzleFlashStarRecord::kType,
         [](Stream& s) {
             // Sheet, value, position and rotation, with no side after them. The reader fills in
             // side 2, so an old star is shown to both sides.
             writeValues(s, uint8_t(2), uint32_t(9), 1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 1.0f);
         },
         [](const EventRecord& r) { EXPECT_EQ(static_cast<const MuzzleFlashStarRecord&>(r).side, 2); }},
        {"a blast without its side", 37, MuzzleBlastRecord::kType,
         [](Stream& s) { writeValues(s, 1.0f, 1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 1.0f); },
         [](const EventRecord& r) { EXPECT_EQ(static_cast<const MuzzleBlastRecord&>(r).side, 2); }},
        {"a flash without size class", 144, MuzzleFlashRecord::kType,
         [](Stream& s) {
             // The position is three whole floats, followed by packed bits: 2 for the side and 5,
             // 4 and 5 for the direction. That makes 16 bits, the two bytes flushed at the end.
             writeValues(s, 1.0f, 2.0f, 3.0f);
             s.writeBits(1, 2);
             s.writeQuantized(5, 1.0f, -1.0f, 1.0f);
             s.writeQuantized(4, -1.0f, -1.0f, 1.0f);
             s.writeQuantized(5, -1.0f, -1.0f, 1.0f);
             s.flushBits(2);
         },
         [](const EventRecord& r) {
             const auto& f = static_cast<const MuzzleFlashRecord&>(r);
             EXPECT_EQ(f.side, 1);
             // A file without the size class reads as the middle class, 1.
             EXPECT_EQ(f.sizeClass, 1);
             EXPECT_NEAR(f.direction.x, 1.0f, 0.01f);
             EXPECT_NEAR(f.direction.y, -1.0f, 0.01f);
             EXPECT_NEAR(f.direction.z, -1.0f, 0.01f);
         }},
        {"a shake with its height in metres", 20, CameraShakeRecord::kType,
         [](Stream& s) {
             // The four packed fields take 11 + 12 + 12 + 5 = 40 bits, which the flush closes as
             // five bytes. The height has 5 bits for the range -1 to 30, hence the tolerance of a
             // metre when it is read.
             s.writeQuantized(11, 3.0f, 0.00001f, 23.0f);
             s.writeQuantized(12, 2000.0f, -1.0f, 4000.0f);
             s.writeQuantized(12, 1000.0f, -1.0f, 4000.0f);
             s.writeQuantized(5, 10.0f, -1.0f, 30.0f);
             s.flushBits(5);
         },
         [](const EventRecord& r) {
             const auto& k = static_cast<const CameraShakeRecord&>(r);
             // This layout stores the square root of the intensity: 3 is written and 9 is read.
             // The shake of whole values below is not squared, and its 2 stays 2.
             EXPECT_NEAR(k.intensity, 9.0f, 0.1f);
             EXPECT_NEAR(k.point.x, 2000.0f, 1.0f);
             EXPECT_NEAR(k.point.z, 10.0f, 1.0f);
             // Layouts without visibility flags leave the shake visible to both sides.
             EXPECT_TRUE(k.visibleToSide[0] && k.visibleToSide[1]);
         }},
        {"a shake of whole values", 16, CameraShakeRecord::kType,
         [](Stream& s) { writeValues(s, 2.0f, 10.0f, 20.0f, 30.0f); },
         [](const EventRecord& r) {
             const auto& k = static_cast<const CameraShakeRecord&>(r);
             EXPECT_EQ(k.intensity, 2.0f);
             EXPECT_EQ(k.point, (Vec3{10.0f, 20.0f, 30.0f}));
             EXPECT_TRUE(k.visibleToSide[0] && k.visibleToSide[1]);
         }},
    };
    for (const Case& c : cases) {
        // The loaded version selects the layout, so it must be set before the queue is read.
        env.setLoadedDataVersion(c.version);
        MemoryStream s(64);
        writeU32(s, 1);
        // The four-byte record header, with zeros after the type.
        writeValues(s, c.type, uint8_t(0), uint16_t(0));
        c.fields(s);
        s.rewind();
        RecordQueue back;
        ASSERT_TRUE(EventJournal::readQueue(s, back)) << c.what;
        // No bytes left over shows that the reader took exactly the old layout; a reader expecting
        // a newer field would run past the end or misplace the rest.
        EXPECT_EQ(s.remaining(), 0u) << c.what;
        SCOPED_TRACE(c.what);
        c.check(*back.front());
    }
}

}  // namespace
