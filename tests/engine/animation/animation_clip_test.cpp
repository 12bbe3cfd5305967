// Animation clips: the ".ani" reader's checks, key sampling through the index
// tables, root-motion removal, bone paths and the clip cache.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/math_expect.h"
#include "engine/animation_fixture.h"

using namespace animtest;

namespace {

// These tests build an AniFile in memory, turn it into bytes with bytesOf and check what the clip
// reader makes of them: sampled keys, linked tracks, bone paths, extracted root motion and bone
// levels. Most go through readClip, which hands back the clip even when reading failed, so ok must
// be checked first, and the caller owns the result. The refusal and round-trip tests call
// readAniFile directly because they need its exact result, and the cache test writes files to a
// ClipFolder and acquires them by name. Bone ids are shared by the whole process, so tests look
// them up by name instead of expecting fixed numbers.
AnimationClip* readClip(ResourceManager& rm, const std::string& bytes, bool& ok) {
    MemoryStream s(uint32_t(bytes.size()) + 1);
    s.write(bytes.data(), uint32_t(bytes.size()));
    s.seek(0, kSeekStart);
    auto* clip = new AnimationClip();
    ok = clip->read(s, rm);
    return clip;
}

TEST(AnimationClip, SamplesBetweenKeysAndHoldsTheLast) {
    ResourceManager rm;
    AniFile f;
    f.lengthMs = 200;
    f.tracks.push_back(track("fx root", "", {{0, Vec3(0, 0, 0)}, {100, Vec3(1, 0, 0)}, {200, Vec3(3, 2, 0)}},
                             {{0, Quaternion::identity()}, {100, turnZ(0.2f)}, {200, turnZ(0.6f)}}));
    bool ok = false;
    std::unique_ptr<AnimationClip> clip(readClip(rm, bytesOf(f), ok));
    ASSERT_TRUE(ok);
    const BoneTrack& t = clip->tracks[0];
    // 150 ms lies halfway between the keys at 100 and 200, so (1, 0, 0) and (3, 2, 0) blend to (2,
    // 1, 0).
    EXPECT_TRUE(vecNear(t.samplePosition(150), Vec3(2, 1, 0), 1e-6f));
    // Past the last key nothing is extrapolated. The tolerance of 0 demands the last key's value
    // itself.
    EXPECT_TRUE(vecNear(t.samplePosition(250), Vec3(3, 2, 0), 0.0f));
    EXPECT_TRUE(vecNear(t.samplePosition(50), Vec3(0.5f, 0, 0), 1e-6f));
    // Conjugate times expected value is the rotation left over between the two, so its angle is
    // the error. Halfway from 0.2 to 0.6 is 0.4.
    EXPECT_NEAR(Quaternion::angleOfProduct(t.sampleRotation(150).conjugate(), turnZ(0.4f)), 0.0f, 1e-3f);
    EXPECT_EQ(t.sampleRotation(999), turnZ(0.6f));
}

TEST(AnimationClip, OneKeyOfEachKindHoldsAtEveryTime) {
    ResourceManager rm;
    AniFile f;
    f.tracks.push_back(still("fx root", "", Vec3(1, 2, 3), turnZ(1.0f)));
    bool ok = false;
    std::unique_ptr<AnimationClip> clip(readClip(rm, bytesOf(f), ok));
    ASSERT_TRUE(ok);
    // With a single key there is no second one to pair with, whatever the time. 4000000000 is
    // above 2147483647, so a time held in a signed 32-bit integer would turn negative here.
    for (uint32_t t : {0u, 1u, 33u, 1000u, 4000000000u}) {
        EXPECT_TRUE(vecNear(clip->tracks[0].samplePosition(t), Vec3(1, 2, 3), 0.0f)) << t;
        EXPECT_EQ(clip->tracks[0].sampleRotation(t), turnZ(1.0f)) << t;
    }
}

TEST(AnimationClip, KeysDenserThanTheIndexFramesStillPairAroundTheTime) {
    ResourceManager rm;
    // Keys 10 ms apart: three to a frame of the index.
    std::vector<PositionKey> keys;
    // Key k sits at k * 10 ms with x = k, so the right x at any time t is t / 10. At 47 ms keys 4
    // and 5 must be paired to give 4.7; a neighbouring pair could not give it without
    // extrapolating.
    for (uint32_t k = 0; k <= 20; ++k) keys.push_back({k * 10, Vec3(float(k), 0, 0)});
    AniFile f;
    f.tracks.push_back(track("fx root", "", keys, {{0, Quaternion::identity()}}));
    bool ok = false;
    std::unique_ptr<AnimationClip> clip(readClip(rm, bytesOf(f), ok));
    ASSERT_TRUE(ok);
    for (uint32_t t = 0; t < 200; ++t)
        ASSERT_NEAR(clip->tracks[0].samplePosition(t).x, float(t) / 10.0f, 1e-5f) << t;
}

// The index tables have one entry per frame: more than 32767 keys must still
// be found (entries are 32 bits wide).
TEST(AnimationClip, KeyIndexBeyondSixteenBits) {
    ResourceManager rm;
    std::vector<PositionKey> keys;
    // Each key's x is its own number, so a sampled x tells directly which keys were found.
    for (uint32_t k = 0; k <= 40000; ++k) keys.push_back({k * 14, Vec3(float(k), 0, 0)});
    AniFile f;
    f.lengthMs = 40000 * 14;
    f.tracks.push_back(track("fx root", "", keys, {{0, Quaternion::identity()}}));
    bool ok = false;
    std::unique_ptr<AnimationClip> clip(readClip(rm, bytesOf(f), ok));
    ASSERT_TRUE(ok);
    const BoneTrack& t = clip->tracks[0];
    // The last entry holds the number of the last key. Cut to a signed 16-bit value, 40000 would
    // become -25536.
    EXPECT_EQ(t.positionIndex.back(), 40000);
    // 7 ms is half of the 14 ms key spacing, so the sample falls midway between keys 39000 and
    // 39001. The wide tolerance is needed because floats of this size are about 0.004 apart.
    EXPECT_NEAR(t.samplePosition(39000 * 14 + 7).x, 39000.5f, 1e-2f);
    EXPECT_NEAR(t.samplePosition(33000 * 14).x, 33000.0f, 1e-2f);
}

// A crafted file of many tracks, each keyed only at 0 and at the latest time
// a key may have: a table of one entry per 1/30 s would make tens of
// megabytes of index from some 48 KB. The bone names repeat so that the file
// needs only a few bone ids.
AniFile sparseLongClip() {
    AniFile f;
    f.lengthMs = kMaxKeyTimeMs;
    // The loop stops one track below the limit. The end position's x is i, so tracks that share a
    // bone name still differ in their keys.
    for (uint32_t i = 0; i + 1 < kMaxClipTracks; ++i)
        f.tracks.push_back(track("fx sparse " + std::to_string(i % 24), "",
                                 {{0, Vec3()}, {kMaxKeyTimeMs, Vec3(float(i), 0, 0)}},
                                 {{0, Quaternion::identity()}, {kMaxKeyTimeMs, turnZ(1.0f)}}));
    return f;
}

TEST(AnimationClip, KeysFarApartBuildNoIndexLargerThanTheFile) {
    ResourceManager rm;
    const std::string bytes = bytesOf(sparseLongClip());
    bool ok = false;
    std::unique_ptr<AnimationClip> clip(readClip(rm, bytes, ok));
    ASSERT_TRUE(ok);
    // Tracks with the same bone name are neither merged nor dropped on reading; all 511 are kept.
    ASSERT_EQ(clip->tracks.size(), 511u);
    const size_t index = clip->indexBytes();
    // The sizes go into the test report, so growth of the index can be followed even while the
    // limit below still holds.
    RecordProperty("file_bytes", std::to_string(bytes.size()));
    RecordProperty("index_bytes", std::to_string(index));
    EXPECT_LE(index, bytes.size()) << index << " bytes of index tables from a file of " << bytes.size();
    // The keys are still found: a quarter of the way the position is a quarter along.
    for (const BoneTrack& t : clip->tracks) {
        // The expected end comes from the track's own last key, because the order of tracks after
        // reading need not be the order in the file.
        const float end = t.positionKeys.back().position.x;
        // Exact comparison works because the x values are small whole numbers and a quarter is
        // exact in binary: an end of 200 must give 50.
        ASSERT_EQ(t.samplePosition(kMaxKeyTimeMs / 4).x, end * 0.25f);
        ASSERT_EQ(t.samplePosition(kMaxKeyTimeMs).x, end);
        ASSERT_NEAR(Quaternion::angleOfProduct(t.sampleRotation(kMaxKeyTimeMs / 2).conjugate(), turnZ(0.5f)), 0.0f,
                    1e-3f);
    }
}

// Where a key list gets no table it is searched; the search finds the same
// pairs as the table, so every sample is the same to the bit. Lists that
// start at 0 and lists re-keyed to start later (reach chains) alike.
TEST(AnimationClip, SearchedKeysSampleExactlyAsTheIndexTable) {
    const std::vector<uint32_t> starts = {0, 40};
    for (uint32_t first : starts) {
        std::vector<PositionKey> p;
        std::vector<RotationKey> r;
        const uint32_t times[] = {0, 10, 20, 33, 34, 100, 101, 1500, 1533, 2000, 4990, 5000};
        for (uint32_t i = 0; i < 12; ++i) {
            const uint32_t t = i == 0 ? first : times[i];
            // The squares make x climb by a different amount between each two keys, so choosing a
            // wrong pair changes the sample instead of landing on the same line.
            p.push_back({t, Vec3(float(i * i), float(i) * 0.5f, -float(i))});
            r.push_back({t, turnZ(float(i) * 0.3f)});
        }
        BoneTrack table, searched;
        table.positionKeys = searched.positionKeys = p;
        table.rotationKeys = searched.rotationKeys = r;
        // The argument limits how much index may be built: the large value lets both key lists
        // have a table, 0 leaves both to the search.
        size_t plenty = size_t(1) << 20, none = 0;
        table.buildKeyIndexes(plenty);
        searched.buildKeyIndexes(none);
        // Without these four checks the loop below could compare two searches, or two tables, and
        // pass without testing anything.
        ASSERT_FALSE(table.positionIndex.empty());
        ASSERT_FALSE(table.rotationIndex.empty());
        ASSERT_TRUE(searched.positionIndex.empty());
        ASSERT_TRUE(searched.rotationIndex.empty());
        // The loop runs 100 ms past the last key at 5000, so holding the last value is compared as
        // well.
        for (uint32_t t = 0; t <= 5100; ++t) {
            const Vec3 a = table.samplePosition(t), b = searched.samplePosition(t);
            ASSERT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z) << "first " << first << " at " << t;
            ASSERT_EQ(table.sampleRotation(t), searched.sampleRotation(t)) << "first " << first << " at " << t;
        }
    }
}

// Outside bytes: every malformed file is refused without reading past its end.
TEST(AnimationClip, MalformedFilesAreRefused) {
    AniFile good;
    good.tracks.push_back(track("fx root", "", {{0, Vec3()}, {100, Vec3(1, 0, 0)}}, {{0, Quaternion::identity()}}));
    const std::string goodBytes = bytesOf(good);
    auto withTrack = [](AniTrack t) {
        AniFile f;
        f.tracks.push_back(std::move(t));
        return bytesOf(f);
    };
    // The string is taken by value, so goodBytes stays intact for the other cases. memcpy is used
    // because the offset need not be aligned: the key count below sits at 51.
    auto patchU32 = [](std::string b, size_t at, uint32_t v) {
        std::memcpy(&b[at], &v, 4);
        return b;
    };
    struct Case {
        const char* what;
        std::string bytes;
        AniReadResult expected;
    };
    const size_t countAt = 32;
    // The first track starts at 36, after the four-byte track count at 32. A two-byte length,
    // seven letters, the empty name's two-byte length and four bytes of flags put the position key
    // count at 51.
    const size_t firstPosCountAt = 36 + 2 + 7 + 2 + 4;  // names "fx root" and "", then the flags
    // Counts are checked against the bytes left before the data behind them is read. That is why a
    // file cut inside a name reports TooManyTracks, since four bytes cannot hold a track, and a
    // shortened key list reports BadKeyCount. The key count 0x40000000 is chosen to overflow:
    // times 16 bytes it is 2 to the 34th, which wraps to 0 in 32 bits and would pass a careless
    // size check.
    const Case cases[] = {
        {"cut in the header", goodBytes.substr(0, 20), AniReadResult::Truncated},
        {"key list cut short", goodBytes.substr(0, goodBytes.size() - 3), AniReadResult::BadKeyCount},
        {"cut in a name", goodBytes.substr(0, 40), AniReadResult::TooManyTracks},
        {"track count past the bytes", patchU32(goodBytes, countAt, 1000), AniReadResult::TooManyTracks},
        {"huge track count", patchU32(goodBytes, countAt, 0xFFFFFFFFu), AniReadResult::TooManyTracks},
        {"huge key count", patchU32(goodBytes, firstPosCountAt, 0x40000000u), AniReadResult::BadKeyCount},
        {"no position key",
         withTrack(track("a", "", {}, {{0, Quaternion::identity()}, {10, Quaternion::identity()},
                                      {20, Quaternion::identity()}})),
         AniReadResult::BadKeyCount},
        {"first key after 0", withTrack(track("a", "", {{5, Vec3()}}, {{0, Quaternion::identity()}})),
         AniReadResult::FirstKeyNotAtZero},
        {"times not ascending",
         withTrack(track("a", "", {{0, Vec3()}, {100, Vec3()}, {100, Vec3()}}, {{0, Quaternion::identity()}})),
         AniReadResult::KeysNotAscending},
        {"rotation times descending",
         withTrack(track("a", "", {{0, Vec3()}}, {{0, Quaternion::identity()}, {50, Quaternion::identity()},
                                                  {20, Quaternion::identity()}})),
         AniReadResult::KeysNotAscending},
        {"key past ten minutes", withTrack(track("a", "", {{0, Vec3()}, {4000000000u, Vec3()}},
                                                 {{0, Quaternion::identity()}})),
         AniReadResult::KeyTimeTooLate},
    };
    for (const Case& c : cases) {
        MemoryStream s(uint32_t(c.bytes.size()) + 1);
        s.write(c.bytes.data(), uint32_t(c.bytes.size()));
        s.seek(0, kSeekStart);
        AniFile out;
        EXPECT_EQ(readAniFile(s, out), c.expected) << c.what;
        // A refused file must leave no tracks behind, even when the fault shows up only in a later
        // key of a track.
        EXPECT_TRUE(out.tracks.empty()) << c.what;
    }
}

// Bone ids must fit the nine bits of a bone path. The id numbering is one for
// the whole process, so this runs in a child process of its own.
TEST(AnimationClipDeathTest, BoneIdsFromFilesStayBelow512) {
    // The child reads one clip while ids are still low, then uses up 600 more ids, so the new bone
    // "fx late" gets one above 511 and the second read must fail. Exit code 0 means it was refused
    // and the clip stayed empty with a length of 1 ms; 1 means the first read failed, 2 that the
    // late file was accepted or left something behind.
    EXPECT_EXIT(
        {
            ResourceManager rm;
            AniFile f;
            f.tracks.push_back(still("fx early", "", Vec3()));
            bool ok = false;
            std::unique_ptr<AnimationClip> first(readClip(rm, bytesOf(f), ok));
            if (!ok) std::exit(1);
            for (int i = 0; i < 600; ++i) rm.boneId("filler " + std::to_string(i), true);
            f.tracks.push_back(still("fx late", "fx early", Vec3()));
            std::unique_ptr<AnimationClip> late(readClip(rm, bytesOf(f), ok));
            std::exit(!ok && late->tracks.empty() && late->lengthMs == 1 ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
}

TEST(AnimationClip, LinkingDropsOrphansAndTheirChildrenAndBuildsTheTable) {
    ResourceManager rm;
    AniFile f;
    // The tip stands before its parent and its root in the file, so linking must not depend on
    // parents coming first.
    f.tracks.push_back(still("fx tip", "fx mid", Vec3(1, 0, 0)));
    f.tracks.push_back(still("fx root", "", Vec3()));
    f.tracks.push_back(still("fx mid", "fx root", Vec3(1, 0, 0)));
    // This parent is in no track, which makes the bone an orphan. The next track does name an
    // existing parent, but must go too once that parent is dropped.
    f.tracks.push_back(still("fx stray", "fx nowhere", Vec3()));
    f.tracks.push_back(still("fx stray child", "fx stray", Vec3()));
    bool ok = false;
    std::unique_ptr<AnimationClip> clip(readClip(rm, bytesOf(f), ok));
    ASSERT_TRUE(ok);
    ASSERT_EQ(clip->tracks.size(), 3u);
    // Tracks end up in strictly ascending order of bone id, whatever their order in the file.
    for (size_t i = 1; i < clip->tracks.size(); ++i) EXPECT_LT(clip->tracks[i - 1].boneId, clip->tracks[i].boneId);
    ASSERT_EQ(clip->roots.size(), 1u);
    const uint32_t root = uint32_t(rm.boneId("fx root", false));
    const uint32_t mid = uint32_t(rm.boneId("fx mid", false));
    const uint32_t tip = uint32_t(rm.boneId("fx tip", false));
    EXPECT_EQ(clip->roots[0]->boneId, root);
    ASSERT_NE(clip->track(mid), nullptr);
    EXPECT_EQ(clip->track(uint32_t(rm.boneId("fx stray", false))), nullptr);
    // An id without a track and an id far beyond the table both give null instead of reading
    // outside it.
    EXPECT_EQ(clip->track(0), nullptr);
    EXPECT_EQ(clip->track(100000), nullptr);

    // A root has no ancestors to list, so its path is the top bit alone. That keeps it distinct
    // from 0, the answer for a bone that is not in the clip.
    EXPECT_EQ(clip->bonePath(int32_t(root)), uint64_t(1) << 63);
    EXPECT_EQ(clip->bonePath(int32_t(mid)), root);
    // A path lists the ancestors from the root down, nine bits each with the root lowest, and
    // leaves out the bone itself. With root 5 and mid 6 the tip's path would be 5 + 6 * 512 =
    // 3077.
    EXPECT_EQ(clip->bonePath(int32_t(tip)), root | (uint64_t(mid) << 9));
    EXPECT_EQ(clip->bonePath(int32_t(rm.boneId("fx stray", false))), 0u);
    // Four different bones were asked for, and the failed lookup of the stray bone is cached like
    // the others.
    EXPECT_EQ(clip->pathCache.size(), 4u);
}

TEST(AnimationClip, TravelExtractionOnChosenAxesKeepsSway) {
    ResourceManager rm;
    AniFile f;
    f.rootTravel[1] = 7.0f;  // as the file says
    f.tracks.push_back(track("fx root", "",
                             {{0, Vec3(0, 0, 1)}, {500, Vec3(1.2f, 0.5f, 1.3f)}, {1000, Vec3(2, 1, 1.5f)}},
                             {{0, Quaternion::identity()}}));
    f.tracks.push_back(still("fx mid", "fx root", Vec3(1, 0, 0)));
    bool ok = false;
    std::unique_ptr<AnimationClip> clip(readClip(rm, bytesOf(f), ok));
    ASSERT_TRUE(ok);
    // A null name selects the root. The flags are, in order: keep the sway, then extract x, y, z
    // and the turn. Here x and z are taken and y is not.
    clip->extractRootMotion(nullptr, &rm, true, true, false, true, false);
    EXPECT_FLOAT_EQ(clip->rootTravel[0], 2.0f);
    // An axis that is not extracted keeps the travel stored in the file.
    EXPECT_FLOAT_EQ(clip->rootTravel[1], 7.0f);
    EXPECT_FLOAT_EQ(clip->rootTravel[2], 0.5f);
    const auto& k = clip->roots[0]->positionKeys;
    EXPECT_TRUE(vecNear(k[0].position, Vec3(0, 0, 1), 1e-6f));
    // This key is halfway in time, so it loses half of the travel: x goes from 1.2 to 1.2 - 1 =
    // 0.2, and z from 1.3 to 1.3 - 0.25 = 1.05.
    EXPECT_TRUE(vecNear(k[1].position, Vec3(0.2f, 0.5f, 1.05f), 1e-6f));  // the sway stays
    EXPECT_TRUE(vecNear(k[2].position, Vec3(0, 1, 1), 1e-6f));             // y untouched

    // Without sway every wanted axis takes the first key's value.
    std::unique_ptr<AnimationClip> flat(readClip(rm, bytesOf(f), ok));
    flat->extractRootMotion(nullptr, &rm, false, true, false, false, false);
    EXPECT_FLOAT_EQ(flat->roots[0]->positionKeys[1].position.x, 0.0f);
    // A named bone that is not a root is left alone.
    std::unique_ptr<AnimationClip> named(readClip(rm, bytesOf(f), ok));
    const std::string mid = "fx mid";
    named->extractRootMotion(&mid, &rm, true, true, true, true, true);
    EXPECT_FLOAT_EQ(named->rootTravel[0], 0.0f);
    EXPECT_FLOAT_EQ(named->roots[0]->positionKeys[2].position.x, 2.0f);
}

TEST(AnimationClip, TurnExtractionEndsOnTheFirstRotation) {
    ResourceManager rm;
    AniFile f;
    f.tracks.push_back(track("fx root", "", {{0, Vec3()}},
                             {{0, turnZ(0.3f)}, {400, turnZ(0.9f)}, {800, turnZ(0.3f + 1.5f)}}));
    bool ok = false;
    std::unique_ptr<AnimationClip> clip(readClip(rm, bytesOf(f), ok));
    ASSERT_TRUE(ok);
    clip->extractRootMotion(nullptr, &rm, true, false, false, false, true);
    // The turn is the difference between last and first key, 1.8 - 0.3 = 1.5; the key in between
    // does not count towards it.
    EXPECT_NEAR(clip->rootTurnAngle, 1.5f, 1e-4f);
    // Only the line of the axis is checked, so either direction along z passes.
    EXPECT_NEAR(std::fabs(clip->rootTurnAxis.z), 1.0f, 1e-5f);
    const auto& k = clip->roots[0]->rotationKeys;
    EXPECT_NEAR(Quaternion::angleOfProduct(k.back().rotation.conjugate(), k.front().rotation), 0.0f, 1e-3f);
    EXPECT_EQ(k.front().rotation, turnZ(0.3f));

    AniFile one;
    one.tracks.push_back(still("fx root", "", Vec3()));
    std::unique_ptr<AnimationClip> still1(readClip(rm, bytesOf(one), ok));
    still1->extractRootMotion(nullptr, &rm, true, true, true, true, true);
    EXPECT_EQ(still1->rootTurnAngle, 0.0f);
    // One key gives no turn to measure an axis from, so the axis is plain z, still of unit length,
    // beside an angle of 0.
    EXPECT_TRUE(vecNear(still1->rootTurnAxis, Vec3(0, 0, 1), 0.0f));
}

TEST(AnimationClip, TheCacheHandsOutOneClipPerNameWithTheFirstOptions) {
    ClipFolder data;
    data.write("fx walk", chainClip(1000, 0.0f, 2.0f));
    data.scan();
    AnimationClipRef a, b, missing, empty;
    // The first flag makes a missing clip a failure, the second is the loop setting, and the third
    // takes the x travel out of the root.
    ASSERT_TRUE(a.acquire("fx walk", true, true, true, false, false, false));
    ASSERT_TRUE(b.acquire("fx walk", true, false, false, false, false, false));
    EXPECT_EQ(a.clip, b.clip);
    EXPECT_EQ(a.loops, 1);
    EXPECT_EQ(b.loops, 0);
    // The second acquire asked for no extraction but shares the clip as the first one prepared it:
    // 2 units of travel taken out and the root ending at x = 0. Only the loop setting belongs to
    // each reference.
    EXPECT_FLOAT_EQ(a.clip->rootTravel[0], 2.0f);
    EXPECT_FLOAT_EQ(a.clip->roots[0]->positionKeys.back().position.x, 0.0f);
    EXPECT_EQ(data.resources.clipUses(a.clip), 2u);
    b.release();
    EXPECT_EQ(data.resources.clipUses(a.clip), 1u);

    EXPECT_FALSE(missing.acquire("fx none", true, false, false, false, false, false));
    EXPECT_EQ(missing.clip, nullptr);
    ASSERT_TRUE(empty.acquire("fx none", false, false, false, false, false, false));
    EXPECT_EQ(empty.clip->lengthMs, 1u);
    EXPECT_TRUE(empty.clip->tracks.empty());
    EXPECT_TRUE(empty.clip->boneTable.empty());

    // A damaged file is no clip: the caller gets the stand-in or nothing.
    data.writeRaw("fx broken", std::string(40, '\xff'));
    data.scan();
    AnimationClipRef broken;
    EXPECT_FALSE(broken.acquire("fx broken", true, false, false, false, false, false));
}

TEST(AnimationClip, LevelsComeFromTheBoneTable) {
    ResourceManager rm;
    rm.setBoneLevel("fx root", 0, false);
    rm.setBoneLevel("fx mid", 3, true);
    bool ok = false;
    std::unique_ptr<AnimationClip> clip(readClip(rm, bytesOf(chainClip(100, 0.0f)), ok));
    ASSERT_TRUE(ok);
    clip->assignBoneLevels(rm);
    EXPECT_EQ(clip->track(uint32_t(rm.boneId("fx root", false)))->level, 0);
    EXPECT_EQ(clip->track(uint32_t(rm.boneId("fx mid", false)))->level, 3);
    // The tip was given no level and does not take over the 3 of its parent; it gets 0.
    EXPECT_EQ(clip->track(uint32_t(rm.boneId("fx tip", false)))->level, 0);
}

TEST(AnimationClip, WriterAndReaderAgree) {
    AniFile f = chainClip(640, 0.25f, 1.5f);
    f.rootTurnAngle = 1.25f;
    f.tracks[1].trackFlags = 0xABCD;
    const std::string bytes = bytesOf(f);
    // The stream is exactly as large as the data, so remaining() being 0 below shows that the
    // reader consumes every byte the writer produced.
    MemoryStream s(uint32_t(bytes.size()));
    s.write(bytes.data(), uint32_t(bytes.size()));
    s.seek(0, kSeekStart);
    AniFile back;
    ASSERT_EQ(readAniFile(s, back), AniReadResult::Ok);
    EXPECT_EQ(s.remaining(), 0u);
    EXPECT_EQ(back.lengthMs, 640u);
    EXPECT_EQ(back.rootTurnAngle, 1.25f);
    ASSERT_EQ(back.tracks.size(), 3u);
    EXPECT_EQ(back.tracks[1].trackFlags, 0xABCDu);
    EXPECT_EQ(back.tracks[1].parent, "fx root");
    EXPECT_EQ(back.tracks[0].positionKeys[1].timeMs, 640u);
    // Writing the result again and comparing the bytes also covers the fields that have no check
    // of their own above.
    EXPECT_EQ(bytesOf(back), bytes);
}

}  // namespace
