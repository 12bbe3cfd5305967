// Who can see whom. LineOfSight answers sight questions between two points or two
// cells for the whole battle: each question runs through stages (terrain,
// buildings, map objects, bridges, trenches, flavor objects, trees, obscurants),
// cheapest and most decisive first, and every stage's answer is kept per pair of
// ends and per eye height, so that most questions cost one table look-up. Stages
// whose world data changed are retired by time stamps (epochs), not by clearing.
// Visibility grows with either end's eye height, so one answer covers every
// higher (visible) or lower (blocked) class of the second end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/shape.h"
#include "core/math/vec3.h"

class BattleMap;
class MapCell;
class CellBuilding;

inline constexpr uint32_t kEyeHeightClassCount = 6;
extern const std::array<float, kEyeHeightClassCount> eyeHeightTable;

// What the sight stages ask of the battle beyond the ground and the cells. The
// battle installs one; the defaults answer for a battle without buildings,
// objects, bridges, trenches or smoke.
class SightWorld {
public:
    virtual ~SightWorld() = default;
    // Game time in milliseconds. A record stamped at or before its stage's epoch is
    // stale, so a world without a clock stands just after the start, where the
    // records it writes stay fresh.
    virtual uint32_t now() const { return 1; }
    // Whether the line crosses the oriented box of the storey cell's building.
    virtual bool lineCrossesBuilding(const CellBuilding&, const Line&) const { return false; }
    // The wall trace at a storey from (x0, y0) to (x1, y1): 0 blocked by a wall, 11
    // through an opening that needs a link, anything else clear.
    virtual uint32_t wallTraceAtStorey(const CellBuilding&, uint32_t /*storey*/, float, float, float, float) const {
        return 1;
    }
    // The floor height of a building storey.
    virtual float storeyFloorHeight(const CellBuilding&, uint32_t /*storey*/) const { return 0.0f; }
    virtual bool isSegmentBlockedByBuilding(const Line&, const MapCell* /*storeyA*/, const MapCell* /*storeyB*/) const {
        return false;
    }
    // The share of sight the map objects let through (0 blocks) and whether the
    // line passes a bocage piece near one of its ends.
    virtual float segmentClearanceThroughObjects(const Line&, bool& endFlag) const {
        endFlag = false;
        return 1.0f;
    }
    virtual bool isPointOnAnyBridge(const Line&) const { return false; }
    // side: 0 or 1 a side's trenches, 2 any.
    virtual bool isPointInTrench(const Line&, uint32_t /*side*/) const { return false; }
    virtual bool isPointInFlavorObject(const Line&) const { return false; }
    // True when smoke blocks the line; else factor receives what passes.
    virtual bool obscurationAlongSegment(const Line&, uint32_t /*mode*/, float /*threshold*/, float& factor) const {
        factor = 1.0f;
        return false;
    }
    // How far the mission's weather lets one see (metres); clearWeather asks for
    // the weather's clear variant.
    virtual float missionVisibility(bool /*clearWeather*/) const { return kDefaultVisibility; }
    // Daylight 1, darker toward night.
    virtual float ambientLightFactor() const { return 1.0f; }

    static constexpr float kDefaultVisibility = 3000.0f;
};

// A vision device row: whether the device sees as in clear weather and in any
// light (night sights), and its two ranges in metres.
struct VisionDeviceRow {
    uint8_t clearWeather = 0;
    float nearRange = 0.0f;
    float farRange = 0.0f;
};

// One stage's knowledge for one eye-height class of the pair's first end.
struct SightRecord {
    uint32_t time = 0;
    uint8_t low = 0x0C;   // bit 0 flag, bits 1-7 V: lowest class of the second end known to see (6 none)
    int8_t high = -1;     // H: highest class of the second end known blocked (-1 none)
    uint16_t factor = 0;  // factor x 65535

    int32_t visibleFrom() const { return int32_t(int8_t(low)) >> 1; }
    bool flag() const { return (low & 1u) != 0; }
    void setVisibleFrom(int32_t v) { low = uint8_t((low & 1u) | uint8_t(v << 1)); }
    void setFlag(bool f) { low = uint8_t((low & ~1u) | (f ? 1u : 0u)); }
    void makeEmpty() {
        setVisibleFrom(6);
        high = -1;
    }
};
static_assert(sizeof(SightRecord) == 8, "sight records are eight bytes");

enum SightGroup : uint32_t {
    kSightFinal = 0,
    kSightTerrain = 1,
    kSightMapObjects = 2,
    kSightBuildingFirst = 3,
    kSightBuildingSecond = 4,
    kSightBuildingSegment = 5,
    kSightCellCover = 6,
    kSightObscurantOther = 7,
    kSightObscurantMode1 = 8,
    kSightBridges = 9,
    kSightTrenches = 10,
    kSightFlavor = 11,
    kSightGroupCount = 12,
};

// One slot of the cache table: the pair's key and its final answers, in one
// 64-byte line, so that a question the cache already answers costs one memory
// line. The other stages' records lie in the pair's stage block.
struct alignas(64) SightCacheEntry {
    uint64_t key;
    uint32_t generation;  // the slot holds a pair only while this is the table's
    // Index of the pair's stage block (low bits), and above it a copy of the
    // map-object stage's flag for each class of the first end: a question the
    // final answers settle still reports that flag, and reading it here spares
    // a second memory line far from this one.
    uint32_t stages;
    SightRecord final[kEyeHeightClassCount];

    static constexpr uint32_t kStageIndexBits = 26;
    static constexpr uint32_t kStageIndexMask = (1u << kStageIndexBits) - 1;
    uint32_t stageIndex() const { return stages & kStageIndexMask; }
    bool objectFlag(int32_t eyeClass) const { return ((stages >> (kStageIndexBits + uint32_t(eyeClass))) & 1u) != 0; }
    // Copies the flags of the map-object stage's records.
    void noteObjectFlags(const SightRecord* rows) {
        uint32_t bits = 0;
        for (uint32_t c = 0; c < kEyeHeightClassCount; ++c) bits |= uint32_t(rows[c].flag()) << c;
        stages = stageIndex() | (bits << kStageIndexBits);
    }
};
static_assert(kEyeHeightClassCount <= 32 - SightCacheEntry::kStageIndexBits, "a flag bit for every class");
static_assert(sizeof(SightCacheEntry) == 64, "a cache slot is one 64-byte line");

// The records of every stage but the final one (group g at index g - 1).
struct SightStageRecords {
    SightRecord groups[kSightGroupCount - 1][kEyeHeightClassCount];
};

// One question, built on the caller's stack.
struct SightQuery {
    struct End {
        Vec3 point;
        int32_t keyX = 0;
        int32_t keyY = 0;
        const MapCell* cell = nullptr;
        int32_t eyeClass = 0;
    };
    End a;
    End b;
    Line line;
    uint8_t skipSecondBuilding = 0;
    uint32_t obscurantMode = 0;
    float* factorOut = nullptr;
    uint8_t* flagOut = nullptr;
    uint32_t buildingStage = 0;  // 0 both, 1 skip the first end's, 2 skip the second end's
    const uint32_t* epochs = nullptr;
};

// The end key of a point: key grid position, storey index or bridge marker above.
uint32_t sightEndKey(const SightQuery::End& end);
// The cache key of a pair of end keys: the smaller one first, so that a pair
// asked either way round is one pair.
inline uint64_t sightPairKey(uint32_t keyA, uint32_t keyB) {
    return keyA < keyB ? (uint64_t(keyA) << 32) | keyB : (uint64_t(keyB) << 32) | keyA;
}
// Thomas Wang's 64-bit integer hash.
uint64_t sightPairHash(uint64_t k);

class LineOfSight {
public:
    static constexpr uint32_t kMinimumBuckets = 400000;
    // The table starts on this many slots of its reserved ones and doubles as
    // entries come: a battle that asks few questions never touches (and never
    // has the system zero) the memory of the rest.
    static constexpr uint32_t kFirstBucketsInUse = 1u << 16;
    static constexpr uint32_t kEntriesPerBlock = 32768;
    // The pool never grows past this many entries: a full pool clears the cache
    // before taking another entry (about 270 MB with the table, just above the size
    // at which the battle's frame starts the cache anew).
    static constexpr uint32_t kMaximumEntries = 12 * kEntriesPerBlock;

    // world may be null (a battle without structures); it must outlive the object.
    LineOfSight(BattleMap& map, const SightWorld* world, uint32_t maximumEntries = kMaximumEntries);
    ~LineOfSight();
    LineOfSight(const LineOfSight&) = delete;
    LineOfSight& operator=(const LineOfSight&) = delete;

    bool check(const Vec3& a, int32_t classA, const MapCell* cellA, const Vec3& b, int32_t classB,
               const MapCell* cellB, uint8_t skipSecondBuilding, uint32_t obscurantMode, float* factorOut = nullptr,
               uint8_t* flagOut = nullptr);
    float factor(const Vec3& a, int32_t classA, const Vec3& b, int32_t classB, uint8_t skip, uint32_t mode);
    bool checkCells(const MapCell& a, int32_t classA, const MapCell& b, int32_t classB, uint8_t skip,
                    uint32_t obscurantMode, float* factorOut = nullptr, uint8_t* flagOut = nullptr);
    float cellsFactor(const MapCell& a, int32_t classA, const MapCell& b, int32_t classB, uint8_t skip,
                      uint32_t mode);
    // checkCells from one cell to each of count others, answers in visible[i]:
    // the same answers as one call per pair in that order, with the cache lines of
    // the pairs ahead fetched while the earlier ones are answered.
    void checkCellsAgainst(const MapCell& a, int32_t classA, const MapCell* const* others, uint32_t count,
                           int32_t classB, uint8_t skip, uint32_t obscurantMode, bool* visible);
    void clearCache();
    // Forgets every answer and every change noted, as a newly made cache
    // would, but keeps the memory it has (faulting fresh pages in again costs
    // more than the answers).
    void startAnew();
    // Smoke drifts: what the cache knows of it holds for one period of the game
    // clock. The periods are fixed on the clock (k x kSmokePeriodMs), so that an
    // answer made anywhere in a period expires at its end whenever the cache was
    // first asked: a battle run straight through and one loaded mid-period
    // retire the same answers at the same moments.
    static constexpr uint32_t kSmokePeriodMs = 5000;
    void refreshObscuration();
    // Forgets every answer about smoke, keeping the rest. A battle being saved
    // calls it, so that it goes on as the battle loaded from the save does, whose
    // cache knows nothing.
    void forgetObscuration();
    // Whether a kept answer was thinned or blocked by smoke and is not yet
    // retired: it must still be retired at its period's end once the smoke is gone.
    bool keepsSmokeShapedAnswers() const { return smokeShapedAnswers; }

    // While held, the ends of check's questions are placed once per point and
    // cell and taken from that placing afterwards: a pass that asks many lines
    // from the same eyes to the same objects, over ground and cells that do not
    // change meanwhile, places each end once. Holds nest; the last release
    // forgets every placing.
    void holdEnds() { ++endHolds; }
    void releaseEnds();
    bool endsHeld() const { return endHolds != 0; }
    // While ends are held: asks memory for the slot that check would look up
    // for these ends (placing them as check would), so that a question asked
    // soon after finds its line at hand instead of waiting for it. Answers
    // nothing and changes no answer; without a hold it does nothing, as the
    // ends would be placed twice.
    void prefetch(const Vec3& a, const MapCell* cellA, const Vec3& b, const MapCell* cellB);

    // Invalidation by the owners of changing objects.
    void buildingsChanged() { touchEpochs(0, 1); }
    void mapObjectsChanged() { touchEpochs(0, 2); }
    void bridgesChanged() { touchEpochs(0, 4); }
    void flavorObjectsChanged() { touchEpochs(0, 5); }

    uint32_t entryCount() const { return entries; }
    // The slots reserved for the table, and how many of them it uses now.
    uint32_t bucketCount() const { return slotCapacity; }
    uint32_t bucketsInUse() const { return slotCount; }
    // How many stage tests ran (not answered from records) since creation.
    uint64_t stageTests() const { return stageTestCount; }
    const std::array<uint32_t, 7>& stageEpochs() const { return epochs; }
    // The entry of a pair of end keys, or null.
    const SightCacheEntry* findEntry(uint32_t keyA, uint32_t keyB) const;

    // The height the water of the map stands at (ends under it are lifted to it).
    float waterLevel = -1.0e30f;

private:
    bool runQuery(SightQuery& q, int32_t classA, int32_t classB, uint8_t skip, uint32_t mode, float* factorOut,
                  uint8_t* flagOut);
    bool query(SightQuery& q);
    // The ends of a cell-to-cell question, before eye heights are added.
    void placeCells(const MapCell& a, const MapCell& b, SightQuery& q) const;
    // Ends standing in deep water see from its surface.
    void liftToWater(Vec3& p) const;
    bool evaluate(SightQuery& q, SightCacheEntry& e);
    SightCacheEntry& entryFor(uint64_t key);
    // Whether one more entry would fill more than 3/8 of the slots in use while
    // reserved ones are left.
    bool crowded() const {
        return slotCount < slotCapacity && (uint64_t(entries) + 1) * 8 > uint64_t(slotCount) * 3;
    }
    // Doubles the slots in use until they are no longer crowded, placing each
    // entry anew in place (no copy of the table is made).
    void growTable();
    // Empties every slot at once: a slot holds a pair only while its
    // generation is the table's.
    void nextGeneration();
    // The first slot of a probe for the key that holds no pair.
    uint32_t freeSlotFor(uint64_t key) const;
    SightStageRecords& stagesOf(const SightCacheEntry& e) {
        return blocks[e.stageIndex() / kEntriesPerBlock][e.stageIndex() % kEntriesPerBlock];
    }
    void addBlock();
    void endHeight(SightQuery::End& end) const;
    // An end of check: the point clamped to the map, moved to its key and
    // placed on its ground; the cell the given one or the point's.
    void placeEnd(const Vec3& point, const MapCell* cell, SightQuery::End& end) const;
    // placeEnd, or while held the placing kept for the point and cell.
    void placeAsked(const Vec3& point, const MapCell* cell, SightQuery::End& end);
    void touchEpochs(uint32_t i, uint32_t j);
    void keyEnd(SightQuery::End& end) const;

    BattleMap* map;
    const SightWorld* world;
    SightWorld defaultWorld;
    // The table: open addressing over a power-of-two count of slots, probed
    // linearly; clearing moves to the next generation instead of wiping it.
    struct PageRelease {
        std::size_t bytes;
        void operator()(void* p) const;
    };
    std::unique_ptr<SightCacheEntry[], PageRelease> slots;
    uint32_t slotCount = 0;     // in use: a power of two, a prefix of the reserved slots
    uint32_t slotCapacity = 0;  // reserved
    uint32_t generation = 1;
    struct BlockRelease {
        void operator()(SightStageRecords* p) const;
    };
    std::vector<std::unique_ptr<SightStageRecords[], BlockRelease>> blocks;
    uint32_t entries = 0;
    uint32_t entryLimit;
    std::array<uint32_t, 7> epochs{};
    float scaleX = 1.0f, inverseScaleX = 1.0f, scaleY = 1.0f, inverseScaleY = 1.0f;
    uint64_t stageTestCount = 0;
    // Whether a smoke answer was kept since the smoke epoch last moved or the
    // smoke was last forgotten.
    bool smokeAnswersKept = false;
    bool smokeShapedAnswers = false;
    // When the newest smoke answer was made.
    uint32_t lastSmokeAnswer = 0;
    // The ends placed while held, by the bits of the asked point and its cell;
    // a placing counts only in the hold it was made in.
    struct PlacedEnd {
        uint32_t hold = 0;
        uint32_t x = 0, y = 0;
        const MapCell* asked = nullptr;
        SightQuery::End end;
    };
    static constexpr uint32_t kPlacedEnds = 64;
    std::array<PlacedEnd, kPlacedEnds> placedEnds{};
    uint32_t endHolds = 0;
    uint32_t endHold = 1;  // counts the holds, so that placings of an earlier one are not taken
};

// The same tests without eye heights and without the cache; fails at the first
// test that blocks.
bool lineOfSightUncached(const BattleMap& map, const SightWorld* world, const Vec3& from, const Vec3& to,
                         bool terrain, bool strict, bool flavor, uint32_t trenchSide);

// How far an observer with the vision device sees in the battle's weather and
// light; with clamp never less than the device's far range nor more than the
// weather allows.
float visualRange(const SightWorld* world, const VisionDeviceRow& row, bool clamp);
bool withinVisualRange(const SightWorld* world, const Vec3& a, const Vec3& b, const VisionDeviceRow& row, bool clamp);
