#include "map/sight/line_of_sight.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "map/terrain/terrain_types.h"

const std::array<float, kEyeHeightClassCount> eyeHeightTable = {0.35f, 1.25f, 1.6f, 2.1f, 2.55f, 25.0f};

namespace {

// The epoch that retires each group's records; -1 for records that never expire.
constexpr int32_t kGroupEpoch[kSightGroupCount] = {0, -1, 2, 1, 1, 1, 3, 6, 6, 4, -1, 5};

float keyScale(float metres) {
    const int32_t limit = metres >= 1.0f ? static_cast<int32_t>(16383.0f / metres) : 16383;
    if (limit < 1) return 1.0f;
    int32_t s = 1;
    while (s * 2 <= limit) s *= 2;
    return static_cast<float>(s);
}

uint16_t storedFactor(float f) { return static_cast<uint16_t>(std::clamp(f, 0.0f, 1.0f) * 65535.0f + 0.5f); }

// Factors are kept in 1/65535 steps: a running factor is judged on that grid, so
// that a stage answering exactly 0.1 blocks although its stored step lies a hair
// above.
bool factorBlocks(float f) { return storedFactor(f) <= storedFactor(0.1f); }

// The record rules of one stage for the first end's class a and the second's b.
class StageRecords {
public:
    StageRecords(SightRecord* rows, uint32_t group, int32_t a, int32_t b, const uint32_t* epochs)
        : rows(rows), a(a), b(b) {
        SightRecord& r = rows[a];
        const int32_t epoch = kGroupEpoch[group];
        if (epoch >= 0 && r.time <= epochs[epoch]) r.makeEmpty();
    }
    // 1 known visible, 0 known blocked, -1 unknown.
    int32_t known() const {
        const SightRecord& r = rows[a];
        if (b <= r.high) return 0;
        if (b >= r.visibleFrom()) return 1;
        return -1;
    }
    void visible(uint32_t now, float factor, bool flag) {
        SightRecord& r = rows[a];
        r.time = now;
        r.setVisibleFrom(b);
        r.setFlag(flag);
        r.factor = storedFactor(factor);
        for (int32_t c = a + 1; c < int32_t(kEyeHeightClassCount); ++c) {
            rows[c].time = now;
            rows[c].low = r.low;
            rows[c].factor = r.factor;
        }
    }
    void blocked(uint32_t now) {
        SightRecord& r = rows[a];
        r.time = now;
        r.high = int8_t(b);
        for (int32_t c = 0; c < a; ++c) {
            rows[c].time = now;
            rows[c].high = r.high;
        }
    }
    const SightRecord& record() const { return rows[a]; }

private:
    SightRecord* rows;
    int32_t a, b;
};

}  // namespace

uint32_t sightEndKey(const SightQuery::End& end) {
    uint32_t k = (uint32_t(end.keyX) << 14) | (uint32_t(end.keyY) & 0x3FFFu);
    if (end.cell) {
        if (end.cell->isStoreyCell())
            k += end.cell->buildingStorey() << 28;
        else if (end.cell->isBridgeCell())
            k |= 0xFu << 28;
    }
    return k;
}

uint64_t sightPairHash(uint64_t k) {
    k += ~(k << 32);
    k ^= k >> 22;
    k += ~(k << 13);
    k ^= k >> 8;
    k *= 9;
    k ^= k >> 15;
    k += ~(k << 27);
    k ^= k >> 31;
    return k;
}

void LineOfSight::PageRelease::operator()(void* p) const {
    if (p) munmap(p, bytes);
}

void LineOfSight::BlockRelease::operator()(SightStageRecords* p) const { std::free(p); }

namespace {

constexpr std::size_t kLargePage = std::size_t(2) << 20;

// Memory the cache reads at random: asked for in large pages where the system
// offers them, so that a look-up does not also miss the address translation.
void preferLargePages(void* p, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    madvise(p, bytes, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

// A new record is empty: no time, nothing known seen or blocked. One pass of
// eight-byte stores (the record has no padding).
void makeEmpty(SightRecord* rows, std::size_t count) { std::fill(rows, rows + count, SightRecord{}); }

}  // namespace

LineOfSight::LineOfSight(BattleMap& m, const SightWorld* w, uint32_t maximumEntries)
    : map(&m), world(w ? w : &defaultWorld), entryLimit(std::max<uint32_t>(maximumEntries, 1)) {
    // Twice as many slots as entries keep the probes short; the slots are mapped
    // zeroed (generation 0: empty) and only touched pages cost memory.
    uint32_t n = 1;
    while (n < kMinimumBuckets || (n < (1u << 22) && n / 2 < entryLimit)) n <<= 1;
    slotCapacity = n;
    slotCount = std::min(n, kFirstBucketsInUse);
    entryLimit = std::min(entryLimit, n / 4 * 3);
    const std::size_t bytes = std::size_t(n) * sizeof(SightCacheEntry);
    void* table = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (table == MAP_FAILED) {
        std::fprintf(stderr, "line of sight: cannot map %zu bytes for the cache\n", bytes);
        std::abort();
    }
    preferLargePages(table, bytes);
    slots = std::unique_ptr<SightCacheEntry[], PageRelease>(static_cast<SightCacheEntry*>(table), PageRelease{bytes});
    for (int i = 0; i < 4; ++i) addBlock();
    scaleX = keyScale(m.mapWidth);
    scaleY = keyScale(m.mapHeight);
    inverseScaleX = 1.0f / scaleX;
    inverseScaleY = 1.0f / scaleY;
}

LineOfSight::~LineOfSight() = default;

void LineOfSight::addBlock() {
    const std::size_t bytes = sizeof(SightStageRecords) * kEntriesPerBlock;
    const std::size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
    void* p = std::aligned_alloc(kLargePage, rounded);
    if (!p) {
        std::fprintf(stderr, "line of sight: cannot allocate %zu bytes for the cache\n", rounded);
        std::abort();
    }
    preferLargePages(p, rounded);
    blocks.emplace_back(static_cast<SightStageRecords*>(p));
}

void LineOfSight::nextGeneration() {
    if (++generation == 0) {
        // Only the slots in use were ever written: the rest still hold the
        // zeros they were mapped with.
        std::memset(static_cast<void*>(slots.get()), 0, std::size_t(slotCount) * sizeof(SightCacheEntry));
        generation = 1;
    }
}

void LineOfSight::clearCache() {
    entries = 0;
    nextGeneration();
}

uint32_t LineOfSight::freeSlotFor(uint64_t key) const {
    const uint32_t mask = slotCount - 1;
    uint32_t i = uint32_t(sightPairHash(key)) & mask;
    while (slots[i].generation == generation) i = (i + 1) & mask;
    return i;
}

void LineOfSight::growTable() {
    const uint32_t oldCount = slotCount;
    while (crowded()) slotCount <<= 1;
    // The entries are placed anew where they stand, without a copy of the
    // table: the new generation marks the placed ones, and an entry still to
    // be placed that a placement lands on is placed next.
    if (generation == UINT32_MAX) {
        for (uint32_t i = 0; i < oldCount; ++i) slots[i].generation = slots[i].generation == generation ? 1u : 0u;
        generation = 1;
    }
    const uint32_t old = generation++;
    const uint32_t mask = slotCount - 1;
    for (uint32_t i = 0; i < oldCount; ++i) {
        if (slots[i].generation != old) continue;
        SightCacheEntry moving = slots[i];
        slots[i].generation = 0;
        for (;;) {
            uint32_t j = uint32_t(sightPairHash(moving.key)) & mask;
            while (slots[j].generation == generation) j = (j + 1) & mask;
            const SightCacheEntry displaced = slots[j];
            moving.generation = generation;
            slots[j] = moving;
            if (displaced.generation != old) break;
            moving = displaced;
        }
    }
}

void LineOfSight::startAnew() {
    clearCache();
    epochs = {};
    stageTestCount = 0;
}

void LineOfSight::touchEpochs(uint32_t i, uint32_t j) {
    const uint32_t now = world->now();
    epochs[i] = now;
    epochs[j] = now;
}

void LineOfSight::refreshObscuration() {
    // A record is stale when stamped at or before its epoch: the epoch of the
    // period that holds now is the last moment of the period before, so that an
    // answer made at the period's very start holds for the whole period.
    const uint32_t now = world->now();
    const uint32_t periodStart = now - now % kSmokePeriodMs;
    const uint32_t epoch = periodStart ? periodStart - 1 : 0;
    if (epochs[6] >= epoch) return;
    epochs[6] = epoch;
    // Every smoke answer kept so far is stale now, unless one was made in the
    // period before this first refresh of it: that one holds to the period's end.
    if (lastSmokeAnswer <= epoch) {
        smokeAnswersKept = false;
        smokeShapedAnswers = false;
    }
    // The final answers are retired with the smoke; an epoch a later change set
    // is not moved back.
    epochs[0] = std::max(epochs[0], epoch);
}

void LineOfSight::forgetObscuration() {
    // A save comes every turn: a cache that holds no live smoke answer is not walked.
    if (!smokeAnswersKept) return;
    smokeAnswersKept = false;
    smokeShapedAnswers = false;
    constexpr uint32_t groups[] = {kSightObscurantOther - 1, kSightObscurantMode1 - 1};
    for (uint32_t i = 0; i < entries; ++i) {
        SightStageRecords& r = blocks[i / kEntriesPerBlock][i % kEntriesPerBlock];
        for (uint32_t g : groups) makeEmpty(r.groups[g], kEyeHeightClassCount);
    }
}

const SightCacheEntry* LineOfSight::findEntry(uint32_t keyA, uint32_t keyB) const {
    const uint64_t key = sightPairKey(keyA, keyB);
    const uint32_t mask = slotCount - 1;
    for (uint32_t i = uint32_t(sightPairHash(key)) & mask;; i = (i + 1) & mask) {
        const SightCacheEntry& e = slots[i];
        if (e.generation != generation) return nullptr;
        if (e.key == key) return &e;
    }
}

SightCacheEntry& LineOfSight::entryFor(uint64_t key) {
    const uint32_t mask = slotCount - 1;
    uint32_t i = uint32_t(sightPairHash(key)) & mask;
    for (;; i = (i + 1) & mask) {
        SightCacheEntry& e = slots[i];
        if (e.generation != generation) break;
        if (e.key == key) return e;
    }
    if (entries >= entryLimit) {
        clearCache();
        i = freeSlotFor(key);
    } else if (crowded()) {
        growTable();
        i = freeSlotFor(key);
    }
    if (entries / kEntriesPerBlock >= blocks.size()) addBlock();
    SightCacheEntry& e = slots[i];
    e.key = key;
    e.generation = generation;
    e.stages = entries;
    makeEmpty(e.final, kEyeHeightClassCount);
    makeEmpty(&stagesOf(e).groups[0][0], (kSightGroupCount - 1) * kEyeHeightClassCount);
    ++entries;
    return e;
}

void LineOfSight::keyEnd(SightQuery::End& end) const {
    end.keyX = static_cast<int32_t>(end.point.x * scaleX + 0.5f);
    end.keyY = static_cast<int32_t>(end.point.y * scaleY + 0.5f);
}

void LineOfSight::endHeight(SightQuery::End& end) const {
    const MapCell* c = end.cell;
    if (c && c->isStoreyCell()) {
        end.point.z = world->storeyFloorHeight(*c->building, c->buildingStorey());
    } else {
        float deck = 0.0f;
        const MapHost* host = mapHost();
        if (c && c->isBridgeCell() && host && host->bridgeDeckAt(end.point, deck))
            end.point.z = deck;
        else
            end.point.z = map->groundHeightAt(end.point.x, end.point.y);
    }
    liftToWater(end.point);
}

void LineOfSight::liftToWater(Vec3& p) const {
    const int32_t tx = BattleMap::roundToTile(p.x), ty = BattleMap::roundToTile(p.y);
    if (!map->tileInside(tx, ty)) return;
    const TerrainType& t = terrainTypeTable[map->terrainAt(tx, ty) % kTerrainTypeCount];
    if (t.water && t.baseCost[0] == kBlocking && waterLevel > p.z) p.z = waterLevel;
}

void LineOfSight::placeEnd(const Vec3& point, const MapCell* cell, SightQuery::End& e) const {
    float x = std::isfinite(point.x) ? point.x : 0.0f;
    float y = std::isfinite(point.y) ? point.y : 0.0f;
    x = std::clamp(x, 0.001f, map->mapWidth - 0.001f);
    y = std::clamp(y, 0.001f, map->mapHeight - 0.001f);
    e.keyX = static_cast<int32_t>(x * scaleX + 0.5f);
    e.keyY = static_cast<int32_t>(y * scaleY + 0.5f);
    e.point.x = (x * scaleX + 0.5f) * inverseScaleX;
    e.point.y = (y * scaleY + 0.5f) * inverseScaleY;
    e.cell = cell ? cell : &map->cellAt(e.point);
    endHeight(e);
}

void LineOfSight::releaseEnds() {
    if (endHolds == 0 || --endHolds != 0) return;
    // The next hold's placings are new; a wrapped count starts the slots afresh.
    if (++endHold == 0) {
        placedEnds.fill(PlacedEnd{});
        endHold = 1;
    }
}

void LineOfSight::placeAsked(const Vec3& point, const MapCell* cell, SightQuery::End& end) {
    if (endHolds == 0) {
        placeEnd(point, cell, end);
        return;
    }
    uint32_t x, y;
    std::memcpy(&x, &point.x, sizeof x);
    std::memcpy(&y, &point.y, sizeof y);
    const uint64_t mixed = (uint64_t(x) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(y) * 0xC2B2AE3D27D4EB4Full);
    PlacedEnd& kept = placedEnds[size_t(mixed >> 58) % kPlacedEnds];
    if (kept.hold != endHold || kept.x != x || kept.y != y || kept.asked != cell) {
        kept.hold = endHold;
        kept.x = x;
        kept.y = y;
        kept.asked = cell;
        kept.end = SightQuery::End();
        placeEnd(point, cell, kept.end);
    }
    end = kept.end;
}

bool LineOfSight::check(const Vec3& a, int32_t classA, const MapCell* cellA, const Vec3& b, int32_t classB,
                        const MapCell* cellB, uint8_t skip, uint32_t mode, float* factorOut, uint8_t* flagOut) {
    SightQuery q;
    placeAsked(a, cellA, q.a);
    placeAsked(b, cellB, q.b);
    return runQuery(q, classA, classB, skip, mode, factorOut, flagOut);
}

void LineOfSight::prefetch(const Vec3& a, const MapCell* cellA, const Vec3& b, const MapCell* cellB) {
    if (endHolds == 0) return;
    SightQuery::End ea, eb;
    placeAsked(a, cellA, ea);
    placeAsked(b, cellB, eb);
    if (ea.cell && ea.cell == eb.cell) return;  // answered without the table
    // The key leaves the eye heights out: the slot is the pair's whatever the classes.
    const uint64_t key = sightPairKey(sightEndKey(ea), sightEndKey(eb));
    __builtin_prefetch(&slots[uint32_t(sightPairHash(key)) & (slotCount - 1)]);
}

bool LineOfSight::runQuery(SightQuery& q, int32_t classA, int32_t classB, uint8_t skip, uint32_t mode,
                           float* factorOut, uint8_t* flagOut) {
    q.a.eyeClass = classA;
    q.b.eyeClass = classB;
    q.skipSecondBuilding = skip;
    q.obscurantMode = mode;
    q.factorOut = factorOut;
    q.flagOut = flagOut;
    return query(q);
}

float LineOfSight::factor(const Vec3& a, int32_t classA, const Vec3& b, int32_t classB, uint8_t skip, uint32_t mode) {
    float f = 0.0f;
    check(a, classA, nullptr, b, classB, nullptr, skip, mode, &f, nullptr);
    return f;
}

void LineOfSight::placeCells(const MapCell& a, const MapCell& b, SightQuery& q) const {
    a.position(*map, q.a.point);
    b.position(*map, q.b.point, b.isStoreyCell() ? &q.a.point : nullptr);
    if (a.isStoreyCell()) a.position(*map, q.a.point, &q.b.point);
    q.a.cell = &a;
    q.b.cell = &b;
    for (SightQuery::End* e : {&q.a, &q.b}) {
        liftToWater(e->point);
        keyEnd(*e);
    }
}

bool LineOfSight::checkCells(const MapCell& a, int32_t classA, const MapCell& b, int32_t classB, uint8_t skip,
                             uint32_t mode, float* factorOut, uint8_t* flagOut) {
    SightQuery q;
    placeCells(a, b, q);
    return runQuery(q, classA, classB, skip, mode, factorOut, flagOut);
}

void LineOfSight::checkCellsAgainst(const MapCell& a, int32_t classA, const MapCell* const* others, uint32_t count,
                                    int32_t classB, uint8_t skip, uint32_t mode, bool* visible) {
    // A window of questions placed ahead: each one's slot is asked for from memory
    // when it is placed and read when its turn comes.
    constexpr uint32_t kAhead = 8;
    SightQuery ahead[kAhead];
    // The first end stands where it stands whoever it looks at, unless it is a
    // storey (its point then faces the other end).
    SightQuery::End first;
    Vec3 firstGround;  // before the water lifts it: what a storey on the other end faces
    if (!a.isStoreyCell()) {
        a.position(*map, firstGround);
        first.point = firstGround;
        first.cell = &a;
        liftToWater(first.point);
        keyEnd(first);
    }
    for (uint32_t i = 0; i < count + kAhead; ++i) {
        SightQuery& q = ahead[i % kAhead];
        if (i >= kAhead) visible[i - kAhead] = runQuery(q, classA, classB, skip, mode, nullptr, nullptr);
        if (i < count) {
            q = SightQuery();
            if (a.isStoreyCell()) {
                placeCells(a, *others[i], q);
            } else {
                const MapCell& b = *others[i];
                q.a = first;
                b.position(*map, q.b.point, b.isStoreyCell() ? &firstGround : nullptr);
                q.b.cell = &b;
                liftToWater(q.b.point);
                keyEnd(q.b);
            }
            if (q.a.cell != q.b.cell) {
                const uint64_t key = sightPairKey(sightEndKey(q.a), sightEndKey(q.b));
                __builtin_prefetch(&slots[uint32_t(sightPairHash(key)) & (slotCount - 1)]);
            }
        }
    }
}

float LineOfSight::cellsFactor(const MapCell& a, int32_t classA, const MapCell& b, int32_t classB, uint8_t skip,
                               uint32_t mode) {
    float f = 0.0f;
    checkCells(a, classA, b, classB, skip, mode, &f, nullptr);
    return f;
}

bool LineOfSight::query(SightQuery& q) {
    if (q.a.cell && q.a.cell == q.b.cell) {
        if (q.factorOut) *q.factorOut = 1.0f;
        if (q.flagOut) *q.flagOut = 0;
        return true;
    }
    q.a.eyeClass = std::clamp(q.a.eyeClass, 0, int32_t(kEyeHeightClassCount) - 1);
    q.b.eyeClass = std::clamp(q.b.eyeClass, 0, int32_t(kEyeHeightClassCount) - 1);
    q.a.point.z += eyeHeightTable[size_t(q.a.eyeClass)];
    q.b.point.z += eyeHeightTable[size_t(q.b.eyeClass)];
    uint32_t ka = sightEndKey(q.a), kb = sightEndKey(q.b);
    const bool swapped = ka > kb;
    if (swapped) {
        std::swap(q.a, q.b);
        std::swap(ka, kb);
    }
    q.buildingStage = q.skipSecondBuilding ? (swapped ? 1u : 2u) : 0u;
    q.epochs = epochs.data();
    q.line = Line::fromPoints(q.a.point, q.b.point);
    return evaluate(q, entryFor(sightPairKey(ka, kb)));
}

bool LineOfSight::evaluate(SightQuery& q, SightCacheEntry& e) {
    const int32_t a = q.a.eyeClass, b = q.b.eyeClass;
    const uint32_t now = world->now();
    float F = 1.0f;
    bool flag = false;
    bool visible = true;
    const MapCell* ca = q.a.cell;
    const MapCell* cb = q.b.cell;
    const bool storeyA = ca && ca->isStoreyCell(), storeyB = cb && cb->isStoreyCell();

    StageRecords finalRecords(e.final, kSightFinal, a, b, q.epochs);
    const int32_t finalKnown = finalRecords.known();
    if (finalKnown >= 0) {
        F = float(finalRecords.record().factor) / 65535.0f;
        flag = e.objectFlag(a);
        visible = !factorBlocks(F) && b >= finalRecords.record().visibleFrom();
    } else {
        // The stages may walk the cells' vegetation: from its summary, kept up
        // with the cells' terrain here (the walk itself only reads the map).
        map->cellVegetation.refresh(*map);
        // One stage: its record, or its test when the record does not know.
        bool tested = false;  // whether the last stage ran its test for this question
        auto stage = [&](uint32_t group, auto&& test) -> const SightRecord& {
            StageRecords r(stagesOf(e).groups[group - 1], group, a, b, q.epochs);
            tested = r.known() < 0;
            if (tested) {
                ++stageTestCount;
                float f = 1.0f;
                bool stageFlag = false;
                if (test(f, stageFlag))
                    r.visible(now, f, stageFlag);
                else
                    r.blocked(now);
            }
            return r.record();
        };
        // The stages that dim, in order, with the factor each gave. A record that a
        // stage did not write for this question holds the factor found for a lower
        // eye at one end or the other, and a higher line may pass above part of what
        // dimmed that one. Where such factors would turn the answer to blocked, those
        // stages are asked again for these eyes (their records keep what they know),
        // so that a higher eye is never answered worse than a lower one.
        struct Dimming {
            uint32_t group;
            float factor;
            bool inherited;
        };
        Dimming dims[3];
        uint32_t dimCount = 0;
        auto exactFactor = [&](uint32_t group) {
            ++stageTestCount;
            float f = 1.0f;
            bool unused = false, clear;
            if (group == kSightTerrain) {
                clear = map->lineClearOfTerrain(q, f);
            } else if (group == kSightMapObjects) {
                f = world->segmentClearanceThroughObjects(q.line, unused);
                clear = f > 0.0f;
            } else {
                clear = map->lineThroughCellCover(q, f);
            }
            return clear ? float(storedFactor(f)) / 65535.0f : 0.0f;
        };
        auto withFactor = [&](uint32_t group, const SightRecord& r) {
            if (b < r.visibleFrom()) return false;
            dims[dimCount] = {group, float(r.factor) / 65535.0f, !tested};
            F = F * dims[dimCount++].factor;
            if (!factorBlocks(F)) return true;
            bool inherited = false;
            for (uint32_t i = 0; i < dimCount; ++i) inherited = inherited || dims[i].inherited;
            if (!inherited) return false;
            F = 1.0f;
            for (uint32_t i = 0; i < dimCount; ++i) {
                if (dims[i].inherited) dims[i] = {dims[i].group, exactFactor(dims[i].group), false};
                F = F * dims[i].factor;
            }
            return !factorBlocks(F);
        };
        auto plain = [&](const SightRecord& r) { return b >= r.visibleFrom(); };
        auto links = [&](const MapCell* from, const MapCell* to) { return from && to && from->findLink(to->number) >= 0; };

        visible = withFactor(kSightTerrain,
                             stage(kSightTerrain, [&](float& f, bool&) { return map->lineClearOfTerrain(q, f); }));
        if (visible && q.buildingStage != 1)
            visible = plain(stage(kSightBuildingFirst, [&](float&, bool&) {
                if (!storeyA) return true;
                const uint32_t storey = ca->buildingStorey();
                if (world->lineCrossesBuilding(*ca->building, q.line)) {
                    const uint32_t trace = world->wallTraceAtStorey(*ca->building, storey, q.b.point.x, q.b.point.y,
                                                                     q.a.point.x, q.a.point.y);
                    if (trace == 0) return false;
                    if (trace == 11 && !links(ca, cb)) return false;
                }
                if (storey >= ca->building->storeyCount()) return true;
                if (!storeyB || cb->buildingStorey() >= cb->building->storeyCount()) return true;
                const Vec3 d = q.b.point - q.a.point;
                const float horizontal = std::sqrt(d.x * d.x + d.y * d.y);
                return std::atan2(std::fabs(d.z), horizontal) <= 0.610865f;
            }));
        if (visible && q.buildingStage != 2)
            visible = plain(stage(kSightBuildingSecond, [&](float&, bool&) {
                if (!storeyB || !world->lineCrossesBuilding(*cb->building, q.line)) return true;
                const uint32_t trace = world->wallTraceAtStorey(*cb->building, cb->buildingStorey(), q.a.point.x,
                                                                 q.a.point.y, q.b.point.x, q.b.point.y);
                return !(trace == 0 || (trace == 11 && !links(ca, cb)));
            }));
        if (visible)
            visible = plain(stage(kSightBuildingSegment, [&](float&, bool&) {
                return !world->isSegmentBlockedByBuilding(q.line, storeyA ? ca : nullptr, storeyB ? cb : nullptr);
            }));
        if (visible) {
            const SightRecord& r = stage(kSightMapObjects, [&](float& f, bool& endFlag) {
                f = world->segmentClearanceThroughObjects(q.line, endFlag);
                return f > 0.0f;
            });
            if (tested) e.noteObjectFlags(stagesOf(e).groups[kSightMapObjects - 1]);
            visible = withFactor(kSightMapObjects, r);
            flag = r.flag();
        }
        if (visible)
            visible = plain(stage(kSightBridges, [&](float&, bool&) { return !world->isPointOnAnyBridge(q.line); }));
        if (visible)
            visible = plain(stage(kSightTrenches, [&](float&, bool&) { return !world->isPointInTrench(q.line, 2); }));
        if (visible)
            visible = plain(stage(kSightFlavor, [&](float&, bool&) { return !world->isPointInFlavorObject(q.line); }));
        if (visible) {
            visible = withFactor(
                kSightCellCover, stage(kSightCellCover, [&](float& f, bool&) { return map->lineThroughCellCover(q, f); }));
        }
        if (visible && storeyA && storeyB && ca->building == cb->building)
            visible = (ca->number > cb->number ? ca->number - cb->number : cb->number - ca->number) < 2;
        if (visible)
            finalRecords.visible(now, F, false);
        else
            finalRecords.blocked(now);
    }

    if (visible && q.obscurantMode != 0) {
        const uint32_t group = q.obscurantMode == 1 ? kSightObscurantMode1 : kSightObscurantOther;
        StageRecords r(stagesOf(e).groups[group - 1], group, a, b, q.epochs);
        if (r.known() < 0) {
            ++stageTestCount;
            float f = 1.0f;
            const bool blocked = world->obscurationAlongSegment(q.line, q.obscurantMode, 0.1f, f);
            if (blocked)
                r.blocked(now);
            else
                r.visible(now, f, false);
            smokeAnswersKept = true;
            lastSmokeAnswer = now;
            if (blocked || f < 1.0f) smokeShapedAnswers = true;
        }
        F = F * float(r.record().factor) / 65535.0f;
        visible = !factorBlocks(F) && b >= r.record().visibleFrom();
    }
    if (q.factorOut) *q.factorOut = visible ? std::clamp((F - 1.0f) / 0.9f + 1.0f, 0.0f, 1.0f) : 0.0f;
    if (q.flagOut) *q.flagOut = uint8_t(flag && visible);
    return visible;
}

bool lineOfSightUncached(const BattleMap& map, const SightWorld* world, const Vec3& from, const Vec3& to,
                         bool terrain, bool strict, bool flavor, uint32_t trenchSide) {
    static const SightWorld none;
    const SightWorld& w = world ? *world : none;
    SightQuery q;
    q.a.point = from;
    q.b.point = to;
    q.line = Line::fromPoints(from, to);
    float f = 1.0f;
    if (terrain && !map.lineClearOfTerrain(q, f)) return false;
    if (w.isSegmentBlockedByBuilding(q.line, nullptr, nullptr)) return false;
    bool endFlag = false;
    if (!(w.segmentClearanceThroughObjects(q.line, endFlag) > (strict ? 0.0f : 0.5f))) return false;
    if (w.isPointOnAnyBridge(q.line)) return false;
    if (w.isPointInTrench(q.line, trenchSide)) return false;
    if (flavor && w.isPointInFlavorObject(q.line)) return false;
    return map.lineThroughCellCover(q, f);
}

float visualRange(const SightWorld* world, const VisionDeviceRow& row, bool clamp) {
    const SightWorld fallback;
    const SightWorld& w = world ? *world : fallback;
    const bool clear = row.clearWeather != 0;
    const float weather = w.missionVisibility(clear);
    float r = clear ? weather : weather * w.ambientLightFactor();
    if (clamp) r = std::min(std::max(row.farRange, r), weather);
    return r;
}

bool withinVisualRange(const SightWorld* world, const Vec3& a, const Vec3& b, const VisionDeviceRow& row, bool clamp) {
    const float r = visualRange(world, row, clamp);
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz <= r * r;
}
