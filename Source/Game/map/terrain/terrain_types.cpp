/*
 * Holds the fixed terrain data of the map and the lookups and cost arithmetic that read it.
 * Terrain rows are put together at compile time by chained setters, corrected in several ordered
 * passes and stored as a constant table indexed by terrain number. Cover kinds are computed from
 * that table and the terrain classes, while square kinds point into it by row number. Movement
 * costs are derived separately: buildDerivedCostTable has to run before derivedCostTable holds
 * anything useful. The remaining functions are small queries that check the index first and return
 * a fixed fallback for an unknown one, plus two that turn a vector or an angle into a direction
 * number.
 */
#include "map/terrain/terrain_types.h"

#include "map/terrain/ground_textures.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int32_t I = kImpassable;
constexpr int32_t X = kBlocking;

using Costs = std::array<int32_t, kMobilityClassCount>;

// Cost profiles of the rows we fill ourselves.
constexpr Costs kFirm{12, 12, 12, 12, 12, 12, 12, 12, 12, 12};
// The position in the list is the mobility class: 0 is the man on foot. In these named profiles 1,
// 3 and 9 share one value and 2 and 4 to 8 share another, which matches the three curves in
// deriveTerrainCost.
constexpr Costs kRoad{11, 10, 10, 10, 10, 10, 10, 10, 10, 10};
constexpr Costs kSand{14, 14, 14, 14, 14, 14, 14, 14, 14, 14};
constexpr Costs kGrass{14, 16, 14, 16, 14, 14, 14, 14, 14, 16};
constexpr Costs kTallGrass{18, 20, 16, 20, 16, 16, 16, 16, 16, 20};
constexpr Costs kCrop{20, 24, 18, 24, 18, 18, 18, 18, 18, 24};
constexpr Costs kPloughed{20, 35, 24, 35, 24, 24, 24, 24, 24, 35};
constexpr Costs kRocky{18, 30, 22, 30, 22, 22, 22, 22, 22, 30};
constexpr Costs kHeavyRocks{30, 120, 80, 120, 80, 80, 80, 80, 80, 120};
constexpr Costs kSnow{18, 22, 18, 22, 18, 18, 18, 18, 18, 22};
constexpr Costs kForest{20, 60, 40, 60, 40, 40, 40, 40, 40, 60};
constexpr Costs kHeavyForest{26, 150, 90, 150, 90, 90, 90, 90, 90, 150};
constexpr Costs kMarsh{40, I, 150, I, 150, 150, 150, 150, 150, I};
constexpr Costs kDeepMarsh{80, X, X, X, X, X, X, X, X, X};
constexpr Costs kFord{60, 200, 120, 200, 120, 120, 120, 120, 120, 200};
constexpr Costs kAllI{I, I, I, I, I, I, I, I, I, I};
constexpr Costs kAllX{X, X, X, X, X, X, X, X, X, X};
constexpr Costs kFootprint{I, X, X, X, X, X, X, X, X, X};

// Builder for one table row. Each setter changes the row in place and returns it, so calls chain
// and a later call overwrites what an earlier one set. The helpers below depend on that when they
// replace part of a ready-made row.
struct Row {
    TerrainType t{};
    constexpr Row& costs(const Costs& c) {
        for (uint32_t k = 0; k < kMobilityClassCount; ++k) t.baseCost[k] = c[k];
        return *this;
    }
    constexpr Row& cover(int32_t c) { t.coverClass = c; return *this; }
    constexpr Row& spread(int32_t c) { t.spreadClass = c; return *this; }
    constexpr Row& open() { t.openGround = 1; return *this; }
    constexpr Row& obstacle() { t.obstacleGround = 1; return *this; }
    constexpr Row& triple() { t.tripleFootCost = 1; return *this; }
    constexpr Row& water() { t.water = 1; return *this; }
    constexpr Row& wet() { t.wet = 1; return *this; }
    constexpr Row& road() { t.roadLike = 1; return *this; }
    constexpr Row& blends() { t.blends = 1; return *this; }
    constexpr Row& floor() { t.buildingFloor = 1; return *this; }
    constexpr Row& passable() { t.routePassable = 1; return *this; }
    constexpr Row& offset(float h) { t.heightOffset = h; return *this; }
    // Both values are set together, so a row that wants to change one has to repeat the other.
    constexpr Row& corner(uint8_t connects, uint8_t keeps) {
        t.cornerConnects = connects;
        t.cornerKeeps = keeps;
        return *this;
    }
    constexpr Row& clutter(uint32_t p) { t.clutterProfile = p; return *this; }
    constexpr Row& variant(uint32_t v) { t.variantTerrain = v; return *this; }
    constexpr Row& bridge(uint32_t b) { t.underBridgeTerrain = b; return *this; }
    // What is set here is not final. The last pass of makeTerrainTypeTable clears treeGround again
    // on road-like rows and treeNeighbour on the tree and bush rows.
    constexpr Row& trees(bool neighbourOk = true) {
        t.treeGround = 1;
        t.treeNeighbour = neighbourOk ? 1 : 0;
        return *this;
    }
    constexpr Row& noCrater() { t.craterable = 0; return *this; }
    constexpr Row& impacts(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        t.impactEffects[0] = a;
        t.impactEffects[1] = b;
        t.impactEffects[2] = c;
        t.impactEffects[3] = d;
        return *this;
    }
    constexpr Row& vegetation(float height, float pass, float sight) {
        t.vegetationHeight = height;
        t.passChance = pass;
        t.vegetationSightFactor = sight;
        return *this;
    }
    constexpr Row& burns(uint32_t fireClass) { t.fireClass = fireClass; return *this; }
};

// Impact effect sets: dust, dirt, stone, water, wood.
constexpr uint32_t kDust = 1, kDirt = 2, kStone = 3, kSplash = 4, kWood = 5;

// Plain open ground: soft ground under bridges, craterable,
// trees allowed.
constexpr Row ground(const Costs& c) {
    // The under-bridge kind chosen here does more than its name says: the bog pass later takes it
    // as the sign of soft soil. Changing it with bridge() therefore also changes bogChance and
    // soilKind.
    Row r;
    r.costs(c).open().bridge(kTerrainUnderBridgeSoft).trees().impacts(kDirt, kDirt, kDust, kDust);
    r.t.craterable = 1;
    return r;
}
constexpr Row hardGround(const Costs& c) {
    // Starts as soft ground and replaces only the under-bridge kind and the impact effects. Costs,
    // openness, trees and cratering stay as ground() set them, while the new under-bridge kind
    // keeps the row out of the soft soil test.
    Row r = ground(c);
    r.bridge(kTerrainUnderBridgeHard).impacts(kStone, kStone, kDust, kDust);
    return r;
}
constexpr Row footprint(const Costs& c) {
    // Built from an empty row and not from ground(), so it is neither open nor allows trees unless
    // the caller adds that.
    Row r;
    r.costs(c).obstacle().bridge(kTerrainUnderBridgeHard).impacts(kStone, kStone, kDust, kDust);
    return r;
}

// Works in passes whose order matters: rows first, then fire classes, bog chance and soil, terrain
// kind, and last the copy into the result. The later passes overwrite general values with
// exceptions for single rows, so an exception moved ahead of its loop would be lost. Rows are
// addressed by number throughout, and squareKindTable uses the same numbers, so renumbering one
// means changing both.
constexpr std::array<TerrainType, kTerrainTypeCount> makeTerrainTypeTable() {
    // Rows the tables of the map data name or fix are typed in as they are given:
    // 2 mud, 11 low wall, 13 tree, 14 bush, 17 building footprint, 44 cliff,
    // 54 water, 56 bocage and 78 railroad bed (costs, cover, spread, flags, offsets),
    // 0 sand (base cost 14), 66 deep ford (600 on foot, blocking for vehicles).
    // Every other value below is ours, chosen to agree with those rows: open kinds
    // cost little and blend, vegetation raises foot and wheel costs, footprints and
    // cliffs block, water is crossed only where a ford allows it.
    std::array<Row, kTerrainTypeCount> r{};
    r[0] = ground(kSand).blends().clutter(1);
    r[1] = ground(kCrop).cover(12).clutter(10).vegetation(1.0f, 0.6f, 0.5f);
    // Being road-like as well as wet has side effects: the last pass takes trees off this row, and
    // the general bog rule gives it 0, which is why its chance is set by hand further down.
    r[2] = ground({22, 75, 50, 75, 50, 50, 50, 50, 50, 75}).cover(16).wet().road().blends().clutter(0);
    r[3] = ground(kMarsh).cover(16).wet().blends().clutter(13).vegetation(0.5f, 0.8f, 0.8f);
    r[4] = hardGround(kRoad).road().clutter(0);
    r[5] = ground(kFirm).road().clutter(0);
    r[6] = ground(kFirm).road().clutter(1);
    r[7] = ground(kFirm).blends().clutter(1);
    r[8] = ground(kFirm).blends().clutter(3);
    r[9] = ground(kFirm).road().clutter(1);
    r[10] = ground(kFirm).road().clutter(1);
    // triple() makes deriveTerrainCost multiply the foot cost by three and leave out cover and
    // wetness. The base of 60 becomes 35 after halving the part above 10, then 105.
    r[11] = footprint({60, X, X, X, X, X, 500, 300, 400, X}).spread(1).triple().corner(1, 0);
    r[12] = footprint(kAllX).spread(1).corner(1, 0).noCrater();
    r[13] = ground(kAllI).spread(2).corner(8, 5).impacts(kWood, kWood, kDirt, kDirt);
    // ground() has already marked the row open and fit for trees, and the chain has no setter that
    // takes this back. The flags are therefore cleared directly, here and on the other rows that
    // start from ground() but are not open.
    r[13].t.openGround = 0;
    r[13].t.treeGround = 0;
    r[14] = ground({40, 40, 20, 40, 20, 20, 20, 20, 20, 40}).spread(5).corner(8, 5).vegetation(1.5f, 0.5f, 0.4f);
    r[14].t.openGround = 0;
    r[14].t.treeGround = 0;
    r[15] = hardGround(kFirm).cover(8).clutter(0);
    r[15].t.treeGround = 0;
    r[16] = hardGround(kFirm).clutter(0);
    r[17] = footprint(kFootprint).spread(8).floor().noCrater();
    // footprint() marks its rows as obstacles. Building floors drop that flag again but keep the
    // closed costs and the floor flag, which terrainBlocksDismount reads.
    r[17].t.obstacleGround = 0;
    r[18] = footprint(kFootprint).spread(8).floor().noCrater();
    r[18].t.obstacleGround = 0;
    r[19] = ground(kFirm).clutter(1);
    // Rows 20 to 29 each name a second row, which terrainOfSquareKind lays instead when a square
    // asks for a variant. The partner is built by the same calls without variant(), so a change to
    // cost, cover or vegetation here has to be made there too.
    r[20] = ground(kFirm).blends().clutter(1).variant(40);
    r[21] = ground(kFirm).blends().clutter(1).variant(41);
    r[22] = hardGround(kFirm).blends().clutter(2).variant(42);
    r[23] = hardGround(kFirm).blends().clutter(2).variant(43);
    r[24] = hardGround(kRocky).blends().clutter(4).variant(38);
    r[25] = hardGround(kRocky).blends().clutter(4).variant(39);
    r[26] = ground(kGrass).blends().clutter(5).variant(32);
    r[27] = ground(kGrass).blends().clutter(6).variant(33);
    r[28] = ground(kTallGrass).cover(14).blends().clutter(7).variant(34).vegetation(0.6f, 0.9f, 0.7f);
    r[29] = ground(kTallGrass).cover(14).blends().clutter(8).variant(35).vegetation(0.6f, 0.9f, 0.7f);
    r[30] = hardGround(kRoad).road().clutter(0);
    r[31] = hardGround(kRoad).road().clutter(0);
    r[32] = ground(kGrass).blends().clutter(5);
    r[33] = ground(kGrass).blends().clutter(6);
    r[34] = ground(kTallGrass).cover(14).blends().clutter(7).vegetation(0.6f, 0.9f, 0.7f);
    r[35] = ground(kTallGrass).cover(14).blends().clutter(8).vegetation(0.6f, 0.9f, 0.7f);
    r[36] = ground(kGrass).blends().clutter(9);
    r[37] = ground(kGrass).blends().clutter(9);
    r[38] = hardGround(kRocky).blends().clutter(4);
    r[39] = hardGround(kRocky).blends().clutter(4);
    r[40] = ground(kFirm).blends().clutter(1);
    r[41] = ground(kFirm).blends().clutter(1);
    r[42] = hardGround(kFirm).blends().clutter(2);
    r[43] = hardGround(kFirm).blends().clutter(2);
    r[44] = footprint(kAllX).noCrater();
    r[44].t.obstacleGround = 0;
    r[44].t.impactEffects[0] = kStone;
    // Copies the row as it stands at this point, so edits to row 44 placed after this line would
    // not reach row 45. The row number is no problem, as the last pass writes it from the index.
    r[45] = r[44];
    r[46] = hardGround(kRoad).road().clutter(0);
    // Snowed dirt and hard ground grow what the square grew before the snow
    // (profile 32), as far as the depth of the snow lets each kind show.
    r[47] = ground(kSnow).blends().clutter(32);
    r[48] = hardGround(kSnow).blends().clutter(32);
    r[49] = hardGround(kRocky).blends().clutter(14);
    r[50] = ground(kSnow).blends().clutter(32);
    r[51] = hardGround(kSnow).blends().clutter(32);
    r[52] = hardGround(kRocky).blends().clutter(15);
    r[53] = ground(kGrass).blends().clutter(11);
    // Names itself as its under-bridge terrain, so water stays water below a bridge. The same
    // trick is used by rows 57, 58, 66, 77 and 105.
    r[54] = ground({X, X, X, 50, X, 50, X, X, X, X}).cover(16).water().wet().road().bridge(54).noCrater()
                .impacts(kSplash, kSplash, kSplash, kSplash);
    r[54].t.openGround = 0;
    r[54].t.treeGround = 0;
    r[55] = ground(kRoad).road().clutter(0);
    r[56] = footprint({400, 6000, 4000, 6000, 1200, 4000, 3000, 900, 2000, X}).offset(0.75f)
                .impacts(kDirt, kWood, kDirt, kDust);
    r[57] = ground(kFirm).clutter(0).bridge(57);
    r[57].t.treeGround = 0;
    r[58] = hardGround(kFirm).clutter(0).bridge(58);
    r[58].t.treeGround = 0;
    r[59] = ground(kGrass).blends().clutter(11);
    r[60] = ground(kGrass).blends().clutter(11);
    r[61] = ground(kTallGrass).cover(14).blends().clutter(7).vegetation(0.8f, 0.85f, 0.6f);
    r[62] = ground(kTallGrass).cover(13).clutter(7).vegetation(1.4f, 0.7f, 0.4f);
    r[63] = ground(kPloughed).blends().clutter(12);
    r[64] = ground(kPloughed).blends().clutter(12);
    r[65] = hardGround(kRoad).road().clutter(0);
    r[66] = ground({600, X, X, X, X, X, X, X, X, X}).cover(16).water().wet().bridge(66).noCrater()
                .impacts(kSplash, kSplash, kSplash, kSplash);
    r[66].t.openGround = 0;
    r[66].t.treeGround = 0;
    r[67] = footprint({200, 3000, 2000, 3000, 800, 2000, 1500, 600, 1000, X}).spread(4).offset(0.3f).corner(1, 0)
                .impacts(kWood, kDirt, kDust, kDust);
    for (uint32_t k = 68; k <= 73; ++k) r[k] = ground(kCrop).cover(12).clutter(10).vegetation(1.0f, 0.6f, 0.5f);
    r[74] = footprint({40, 60, 40, 60, 30, 40, 30, 20, 30, 60}).spread(5).corner(1, 0).impacts(kWood, kWood, kDust, kDust);
    r[75] = ground(kForest).cover(6).clutter(16).trees().vegetation(0.3f, 0.9f, 0.8f);
    r[76] = ground(kHeavyForest).cover(6).clutter(17).trees().vegetation(0.6f, 0.8f, 0.6f);
    r[77] = ground(kFord).cover(16).water().wet().bridge(77).noCrater().impacts(kSplash, kSplash, kSplash, kSplash);
    r[77].t.openGround = 0;
    r[77].t.treeGround = 0;
    r[78] = hardGround({15, 180, 100, 180, 100, 100, 100, 100, 100, 180}).road().offset(0.2f).clutter(0);
    r[78].t.treeGround = 0;
    r[79] = footprint({250, 4000, 2500, 4000, 900, 2500, 2000, 700, 1500, X}).offset(0.4f).corner(1, 0)
                .impacts(kDirt, kWood, kDirt, kDust);
    r[80] = ground(kAllI).spread(2).corner(8, 5).impacts(kWood, kWood, kDirt, kDirt);
    r[80].t.openGround = 0;
    r[80].t.treeGround = 0;
    r[81] = r[80];
    for (uint32_t k = 82; k <= 95; ++k) r[k] = ground(kFirm).road().clutter(1);
    r[96] = hardGround(kRoad).road().clutter(0);
    r[97] = ground(kForest).cover(6).clutter(16).trees().vegetation(0.3f, 0.9f, 0.8f);
    r[98] = hardGround(kHeavyRocks).cover(7).clutter(4);
    r[99] = ground(kSnow).road().clutter(0);
    r[100] = ground(kDeepMarsh).cover(16).wet().clutter(13).vegetation(0.6f, 0.8f, 0.7f);
    r[101] = ground(kMarsh).cover(14).wet().clutter(13).vegetation(1.8f, 0.5f, 0.3f);
    r[102] = footprint({30, 50, 30, 50, 25, 30, 25, 15, 25, 50}).spread(5).corner(1, 0).impacts(kWood, kWood, kDust, kDust);
    r[103] = footprint({30, 40, 25, 40, 20, 25, 20, 15, 20, 40}).spread(5).corner(1, 0).impacts(kWood, kWood, kDust, kDust);
    r[104] = ground(kTallGrass).cover(13).clutter(8).vegetation(1.4f, 0.7f, 0.4f);
    r[105] = ground(kFord).cover(16).wet().clutter(0).bridge(105);
    r[105].t.treeGround = 0;
    r[106] = hardGround(kRocky).blends().clutter(14);

    // What burns: ripe crops always catch, tall grass, scrub and woods
    // now and then, short grass and hedgerows seldom; bare, wet, snowed, built
    // and paved ground never.
    r[1].burns(3);
    for (uint32_t k = 68; k <= 73; ++k) r[k].burns(3);
    // A row number belongs in just one of these lists, since burns() overwrites: the last list to
    // name it would decide.
    for (uint32_t k : {14u, 28u, 29u, 34u, 35u, 61u, 62u, 75u, 76u, 97u, 104u}) r[k].burns(2);
    for (uint32_t k : {26u, 27u, 32u, 33u, 36u, 37u, 53u, 59u, 60u, 56u, 67u, 74u, 79u, 102u, 103u}) r[k].burns(1);

    // Where vehicles bog: soft open ground as the weather makes it; mud,
    // marsh and fords always; firm, paved, built and rocky ground never.
    for (uint32_t k = 0; k < kTerrainTypeCount; ++k) {
        TerrainType& t = r[k].t;
        // Softness is read from the under-bridge kind. The row that itself serves as the soft
        // under-bridge terrain is added by number, so that it counts as soft whatever it names
        // there.
        const bool softGround = t.underBridgeTerrain == kTerrainUnderBridgeSoft || k == kTerrainUnderBridgeSoft;
        // The exclusions bind before the conditional, so road-like, water and wet rows get 0 even
        // on soft soil. Mud, marsh and ford rows are all wet and receive their fixed chances only
        // from the lines after this loop.
        t.bogChance = softGround && !t.roadLike && !t.water && !t.wet ? kWeatherDependentBogChance : 0.0f;
        t.soilKind = softGround ? 2 : 1;
    }
    r[2].t.bogChance = 4.0e-4f;    // mud
    r[3].t.bogChance = 8.0e-4f;    // marsh
    r[101].t.bogChance = 8.0e-4f;
    r[100].t.bogChance = 1.5e-3f;  // deep marsh
    r[77].t.bogChance = 3.0e-4f;   // fords
    r[105].t.bogChance = 3.0e-4f;
    // Overrides the 1 or 2 given by the loop, so it has to come after it.
    for (uint32_t k : {1u, 2u, 3u, 63u, 64u, 68u, 69u, 70u, 71u, 72u, 73u, 100u, 101u}) r[k].t.soilKind = 3;
    // Row 0 is built by ground() and so passed the soft test with 2; this sets it back to 1, while
    // its bog chance stays as the loop left it.
    for (uint32_t k : {0u, 77u, 105u}) r[k].t.soilKind = 1;

    // The snow rows that snowfall lays over the squares (dirt, hard, rocky,
    // brush and road snow) are the soft cover things sink into.
    for (uint32_t k = 0; k < kTerrainTypeCount; ++k) r[k].t.terrainKind = kOrdinaryTerrainKind;
    // This is the flag isSoftGroundCover tests. The loop before gives every row the ordinary kind,
    // so a new snow row must be added to this list to count as soft cover.
    for (uint32_t k : {47u, 48u, 49u, 50u, 51u, 99u, 106u}) r[k].t.terrainKind = kSoftCoverTerrainKind;

    std::array<TerrainType, kTerrainTypeCount> out{};
    // Final pass over the finished rows. It writes each row's number and texture, which the copied
    // rows need, and lets two flags follow from others: a road-like row loses its trees, and a row
    // becomes passable for the route search as soon as a single class has a cost below
    // kImpassable. It only ever sets that last flag, so one set through passable() would survive.
    for (uint32_t k = 0; k < kTerrainTypeCount; ++k) {
        out[k] = r[k].t;
        out[k].number = static_cast<int32_t>(k);
        out[k].groundTexture = kGroundTextureOfTerrain[k];
        // No tree grows on a road, and nothing stands beside a tree or bush.
        if (out[k].roadLike) out[k].treeGround = 0;
        if (k == kTerrainTree || k == kTerrainBush) out[k].treeNeighbour = 0;
        // Passable exception of the tile route search: any passable class.
        for (uint32_t c = 0; c < kMobilityClassCount; ++c)
            if (out[k].baseCost[c] < kImpassable) out[k].routePassable = 1;
    }
    return out;
}

// Directions run from 0 at (1, 0) through 1 at (1, 1) and 2 at (0, 1) round to 7 at (1, -1).
// octantOfVector and octantOfAngle return the same numbering, so the order here cannot change
// alone.
constexpr std::array<Direction, 8> makeDirectionTable() {
    constexpr int32_t dx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
    constexpr int32_t dy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    std::array<Direction, 8> t{};
    for (uint32_t d = 0; d < 8; ++d) {
        // Odd directions are the diagonals, because the table starts on an axis and alternates.
        const uint32_t diagonal = d & 1u;
        // The step weights 7 and 5 keep a ratio of 1.4, close to the square root of 2, in whole
        // numbers. Then come the opposite, the previous and the next direction, and the mirror
        // images with dx and with dy reversed, all wrapped by the mask. For d = 1 that gives 5, 0,
        // 2, 3 and 7: (-1, -1), (1, 0), (0, 1), (-1, 1) and (1, -1).
        t[d] = Direction{dx[d], dy[d], diagonal, diagonal ? 7u : 5u, (d + 4) & 7u, (d + 7) & 7u, (d + 1) & 7u,
                         (12 - d) & 7u, (8 - d) & 7u};
    }
    return t;
}

// The 6-bit code each square kind is stored as in map files.
constexpr uint32_t kSquareKindFileCodes[48] = {0, 1, 2, 3, 4, 5, 41, 6, 7, 8, 9, 10, 11, 12, 13, 14, 46, 38, 39, 16, 17, 45, 28, 37,
                                               40, 30, 18, 19, 29, 20, 21, 22, 23, 24, 47, 44, 15, 27, 25, 26, 31, 32, 33, 34, 35, 36, 42, 43};

// n picks the file code and must be below 48. It also has to equal the row's place in
// squareKindTable, because terrainOfSquareKind finds rows by position and does not look at n.
constexpr SquareKind kind(uint32_t n, uint32_t terrain, uint32_t threshold, uint32_t snowKind, const char* name) {
    SquareKind k{n, kSquareKindFileCodes[n], terrain, threshold, snowKind, {}};
    // Copies at most 39 characters and leaves the rest of the field at the zeros it was
    // initialised with, so a longer name is cut short.
    for (uint32_t i = 0; i < 39 && name[i] != 0; ++i) k.name[i] = name[i];
    return k;
}

}  // namespace

const std::array<TerrainType, kTerrainTypeCount> terrainTypeTable = makeTerrainTypeTable();

// clang-format off
const std::array<TerrainClass, 19> terrainClassTable = {{
    {0, 0.0f, {0.0f, 0.0f, 0.0f}, 2, 0, {1, 0, 0, 0}, 0.0f, 0},
    {1, 0.7f, {0.0f, 0.3f, 0.0f}, 1, 3, {1, 0, 0, 0}, 0.0f, 'T'},
    {2, 0.6f, {0.0f, 0.0f, 0.0f}, 2, 2, {1, 0, 0, 0}, 0.0f, 'V'},
    {3, 0.45f, {0.45f, 0.45f, 0.45f}, 2, 2, {1, 0, 0, 0}, 0.0f, 'Z'},
    {4, 0.65f, {0.35f, 0.65f, 0.65f}, 1, 2, {1, 0, 0, 0}, 0.0f, 'Z'},
    {5, 0.3f, {0.05f, 0.15f, 0.3f}, 2, 1, {1, 0, 0, 0}, 0.0f, 'V'},
    {6, 0.6f, {0.35f, 0.6f, 0.6f}, 1, 0, {1, 0, 0, 0}, 0.0f, 'T'},
    {7, 0.25f, {0.15f, 0.3f, 0.4f}, 2, 0, {1, 0, 0, 0}, 0.0f, 'T'},
    {8, 0.5f, {0.65f, 0.65f, 0.7f}, 2, 2, {0, 0, 0, 0}, 0.0f, 'W'},
    {9, 0.0f, {0.2f, 0.6f, 0.8f}, 1, 0, {1, 0, 0, 0}, 0.0f, 'S'},
    {10, 0.69f, {0.0f, 0.0f, 0.0f}, 2, 0, {1, 0, 1, 0}, 0.0f, 0},
    {11, 0.64f, {0.0f, 0.0f, 0.0f}, 1, 0, {1, 0, 1, 0}, 0.0f, 0},
    {12, 0.55f, {0.0f, 0.0f, 0.0f}, 2, 0, {1, 0, 0, 0}, 0.0f, 0},
    {13, 0.7f, {0.35f, 0.65f, 0.85f}, 1, 3, {1, 0, 0, 0}, 0.0f, 'S'},
    {14, 0.35f, {0.0f, 0.0f, 0.0f}, 1, 3, {1, 0, 0, 0}, 0.0f, 0},
    {15, 0.62f, {0.2f, 0.8f, 0.85f}, 1, 1, {1, 0, 0, 0}, 2.0f, 'S'},
    {16, 0.1f, {0.05f, 0.1f, 0.2f}, 2, 0, {1, 0, 0, 0}, 0.0f, 0},
    {17, 0.61f, {0.1f, 0.3f, 0.5f}, 2, 0, {1, 1, 0, 0}, 0.0f, 'S'},
    {18, 0.85f, {0.0f, 0.0f, 0.0f}, 1, 0, {1, 1, 0, 0}, 4.0f, 'S'},
}};

namespace {
// Joins two tables: the radius comes from the terrain class named by spreadClass, the effect from
// the row's first impact effect.
std::array<CoverKind, kTerrainTypeCount> makeCoverKindTable() {
    std::array<CoverKind, kTerrainTypeCount> kinds{};
    for (uint32_t t = 0; t < kTerrainTypeCount; ++t) {
        const TerrainType& row = terrainTypeTable[t];
        const int32_t spread = row.spreadClass;
        // Class 0 means that nothing spreads, and a number outside the class table is treated the
        // same way, giving a radius of 0 instead of reading past the end.
        const bool spreads = spread > 0 && spread < int32_t(terrainClassTable.size());
        kinds[t] = {spreads ? float(terrainClassTable[uint32_t(spread)].spreadRadius) : 0.0f, row.impactEffects[0]};
    }
    return kinds;
}
}  // namespace

// Built after both tables it reads (same file, defined above).
const std::array<CoverKind, kTerrainTypeCount> coverKindTable = makeCoverKindTable();

const std::array<ObstacleClass, 8> obstacleClassTable = {{
    {0, 0.0f, {0, 0, 0, 0}, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {1, 15.0f, {1, 0, 0, 0}, 0, {40, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {2, 25.0f, {1, 1, 0, 0}, 0, {200, 100, 75, 100, 50, 75, 50, 25, 40, 100}},
    {3, 70.0f, {1, 1, 0, 0}, 2, {I, I, I, I, I, I, I, I, I, I}},
    // Barbed wire: men on foot work their way through it slowly (the costliest
    // going a tile can slow them to), wheels cannot cross it.
    {4, 80.0f, {1, 1, 0, 0}, 1, {200, X, 200, X, 100, 200, 100, 50, 75, X}},
    {5, 75.0f, {0, 0, 1, 0}, 0, {15, 100, 75, 100, 50, 75, 50, 25, 40, 100}},
    {6, 200.0f, {0, 1, 0, 0}, 2, {30, X, X, X, X, X, X, X, X, X}},
    {7, 50.0f, {0, 0, 0, 0}, 1, {150, 100, 75, 100, 100, 75, 100, 50, 75, 100}},
}};
// clang-format on

const std::array<Direction, 8> directionTable = makeDirectionTable();

// The tile terrain of each square kind is the row named after it; the "dirt snow"
// kind 35 lays the snowed-road dirt of row 99, the second "rocky snow" row 106.
const std::array<SquareKind, 48> squareKindTable = {{
    kind(0, 20, 1, 31, "dirt"),           kind(1, 21, 1, 31, "dirt red"),
    kind(2, 22, 1, 32, "hard"),           kind(3, 23, 1, 32, "hard red"),
    kind(4, 24, 1, 33, "rocky"),          kind(5, 25, 1, 33, "rocky red"),
    kind(6, 98, 3, 34, "heavy rocks"),    kind(7, 0, 1, 31, "sand"),
    kind(8, 26, 1, 31, "grass"),          kind(9, 27, 1, 31, "grass yellow"),
    kind(10, 59, 1, 31, "clover"),        kind(11, 60, 1, 31, "flowers"),
    kind(12, 28, 1, 31, "grass tall"),    kind(13, 29, 1, 31, "grass tall yellow"),
    kind(14, 61, 1, 31, "grass tall weeds"), kind(15, 62, 1, 31, "grass extra tall"),
    kind(16, 104, 1, 31, "grass extra tall yellow"), kind(17, 75, 2, 31, "forest floor"),
    kind(18, 76, 3, 34, "forest floor hvy"), kind(19, 2, 2, 35, "mud"),
    kind(20, 3, 2, 35, "marsh"),          kind(21, 100, 2, 35, "deep marsh"),
    kind(22, 54, 4, 22, "water"),         kind(23, 101, 4, 23, "reeds"),
    kind(24, 77, 4, 24, "ford"),          kind(25, 66, 4, 25, "deep ford"),
    kind(26, 30, 2, 35, "pavement"),      kind(27, 31, 2, 35, "pavement2"),
    kind(28, 65, 2, 35, "cobblestones"),  kind(29, 4, 2, 35, "gravel"),
    kind(30, 5, 2, 35, "dirt lot"),       kind(31, 47, 4, 31, "dirt snow"),
    kind(32, 48, 4, 32, "hard snow"),     kind(33, 49, 4, 33, "rocky snow"),
    kind(34, 106, 4, 34, "rocky snow"),   kind(35, 99, 4, 35, "dirt snow"),
    kind(36, 1, 1, 31, "grain"),          kind(37, 53, 1, 31, "poppies"),
    kind(38, 63, 1, 31, "ploughed ns"),   kind(39, 64, 1, 31, "ploughed ew"),
    kind(40, 68, 1, 31, "crop 1"),        kind(41, 69, 1, 31, "crop 2"),
    kind(42, 70, 1, 31, "crop 3"),        kind(43, 71, 1, 31, "crop 4"),
    kind(44, 72, 1, 31, "crop 5"),        kind(45, 73, 1, 31, "crop 6"),
    kind(46, 25, 1, 31, "grapes ns"),     kind(47, 25, 1, 31, "grapes ew"),
}};

// Keeps its initial values until buildDerivedCostTable fills it. Code that reads it earlier gets
// no error, just those values.
std::array<DerivedCost, kTerrainTypeCount> derivedCostTable{};

// Turns one base cost into the cost used for movement. Low costs are flattened towards 10,
// middling ones are eased in along a curve, high ones stay, and then the part above 10 is halved.
// Only class 0 goes on to the cover and wetness steps. Row 14 on foot has base 40: the curve gives
// 30, halving gives 20. The table is not touched, so it can be called for a single row and class.
int32_t deriveTerrainCost(const TerrainType& row, uint32_t c) {
    int32_t v = row.baseCost[c];
    // The markers leave before any arithmetic; scaled, they would turn into ordinary numbers and a
    // closed tile would look merely expensive.
    if (v == kImpassable || v == kBlocking) return v;
    if (v >= 11) {
        float t1, t2, d, e;
        if (c == 0) {
            // t1 and t2 bound the flat and the curved range. d is t1 - 10 and e is t2 - t1 + 1, so
            // the four values of a class have to be changed together or the ranges no longer meet.
            t1 = 20, t2 = 49, d = 10, e = 30;
        } else if (c == 1 || c == 3 || c == 9) {
            // These three classes keep the flat range up to 28, so a base of 24 still ends as 10,
            // while class 2 with the same base ends as 12.
            t1 = 28, t2 = 69, d = 18, e = 42;
        } else {
            t1 = 18, t2 = 44, d = 8, e = 27;
        }
        const float fv = static_cast<float>(v);
        if (fv <= t1) {
            // Maps 10 to t1 onto 10 to 11. After rounding and the halving below, every base cost
            // in this range ends as 10.
            const float f = ((fv - 10.0f) / d * 0.100000024f + 1.0f) * 10.0f;
            v = static_cast<int32_t>(static_cast<double>(f) + 0.5);
        } else if (fv <= t2) {
            // The weight grows from 0 just at t1 to 1 at t2 + 1, where the result meets the
            // untouched costs above. On foot 49 gives 48 and 50 stays 50.
            const float f = (fv - 11.0f) * ((fv - t1) / e) + 11.0f;
            v = static_cast<int32_t>(static_cast<double>(f) + 0.5);
        }
        // Truncates, so an odd excess loses its half: 11 becomes 10 and 13 becomes 11.
        v = static_cast<int32_t>((static_cast<float>(v) - 10.0f) * 0.5f + 10.0f);
    }
    if (c != 0) return v;
    int32_t cost;
    if (row.tripleFootCost) {
        cost = static_cast<int32_t>(3.0f * static_cast<float>(v));
    } else {
        // The modulo keeps a class number outside the table from reading past its end; it wraps to
        // some other class and raises no error.
        const double g = terrainClassTable[static_cast<uint32_t>(row.coverClass) % terrainClassTable.size()].groundCover;
        const float factor = 1.0f + (-0.1f * static_cast<float>(g));
        // Each step cuts off the fraction before the next, so their order affects the result. A
        // wet row with base 22 and a groundCover of 0.1 starts here with 11: 11 * 0.99 * 1.75 is
        // 19.06, cut to 19, and wetness doubles it to 38.
        cost = static_cast<int32_t>(static_cast<double>(v) * static_cast<double>(factor) * 1.75);
        if (row.wet) cost = static_cast<int32_t>(2.0 * cost);
        if (cost <= 9) cost = 10;
    }
    return cost;
}

// Recomputes every row from the constant table, so running it again gives the same result. The
// blend level is 0 for rows that do not blend, 4 for those that do, and 1 if they blend but are
// closed to at least one class, as row 3 is.
void buildDerivedCostTable() {
    for (uint32_t k = 0; k < kTerrainTypeCount; ++k) {
        const TerrainType& row = terrainTypeTable[k];
        DerivedCost& out = derivedCostTable[k];
        out.blendLevel = 0;
        if (row.blends) {
            out.blendLevel = 4;
            for (int32_t cost : row.baseCost)
                if (cost >= kImpassable) out.blendLevel = 1;
        }
        for (uint32_t c = 0; c < kMobilityClassCount; ++c) out.cost[c] = deriveTerrainCost(row, c);
    }
}

float terrainClassValue(uint32_t terrainClass) {
    if (terrainClass >= terrainClassTable.size()) return 0.0f;
    const TerrainClass& c = terrainClassTable[terrainClass];
    // Takes the larger of the general cover and the third posture value, so a class with a
    // groundCover of 0 can still count through its posture.
    return c.groundCover > c.postureCover[2] ? c.groundCover : c.postureCover[2];
}

bool isSoftGroundCover(uint32_t terrainType) {
    return terrainType < kTerrainTypeCount && terrainTypeTable[terrainType].terrainKind == kSoftCoverTerrainKind;
}

// Only classes 1 to 3 have a depth; any other number, negative ones included, gives 0.
float groundCoverDepthOfClass(int32_t coverClass) {
    switch (coverClass) {
        case 1: return 0.05f;
        case 2: return 0.10f;
        case 3: return 0.17f;
        default: return 0.0f;
    }
}

// A result of 1 means that sight is not reduced, which is also the answer for unknown terrain and
// for rows without vegetation. Otherwise the row's sight factor is returned, held between 0 and 1:
// row 1 gives 0.5.
float terrainConcealment(uint32_t terrainType) {
    if (terrainType >= kTerrainTypeCount) return 1.0f;
    const TerrainType& t = terrainTypeTable[terrainType];
    if (!(t.vegetationHeight > 0.0f)) return 1.0f;
    return t.vegetationSightFactor < 0.0f ? 0.0f : t.vegetationSightFactor > 1.0f ? 1.0f : t.vegetationSightFactor;
}

// A fixed list that is not tied to the terrain rows, so a new clutter profile answers false until
// it is added here.
bool clutterProfileHasCliffFlag(uint32_t profile) {
    switch (profile) {
        case 2: case 4: case 6: case 8: case 14: case 15:
            return true;
        default:
            return false;
    }
}

// Unknown terrain blocks. Among water rows only the ford is let through; row 105 is wet without
// being flagged as water and so does not block either.
bool terrainBlocksDismount(uint32_t terrainType) {
    if (terrainType >= kTerrainTypeCount) return true;
    const TerrainType& t = terrainTypeTable[terrainType];
    return (t.water && terrainType != kTerrainFord) || t.buildingFloor;
}

bool isProximityObstacle(uint32_t terrainType) {
    static const std::array<bool, kTerrainTypeCount> obstacle = [] {
        std::array<bool, kTerrainTypeCount> o{};
        for (uint32_t k = 0; k < kTerrainTypeCount; ++k)
            for (uint32_t c = 1; c < kMobilityClassCount; ++c)
                if (terrainTypeTable[k].baseCost[c] >= kImpassable) o[k] = true;
        return o;
    }();
    return terrainType < kTerrainTypeCount && obstacle[terrainType];
}

// Kind 0 leads to row 20, or to row 40 with any nonzero variant. The swap is made once and not
// followed further. An unknown kind, or a row number out of range, falls back to row 0.
uint32_t terrainOfSquareKind(uint32_t kindRow, uint32_t variant) {
    if (kindRow >= squareKindTable.size()) return 0;
    uint32_t t = squareKindTable[kindRow].terrainType;
    if (variant != 0 && t < kTerrainTypeCount) {
        // 0 means that the row has no variant, so row 0 itself can never be named as one.
        const uint32_t v = terrainTypeTable[t].variantTerrain;
        if (v != 0) t = v;
    }
    return t < kTerrainTypeCount ? t : 0;
}

// Compares the slope with the tangents of 22.5 and 67.5 degrees, the borders between octants, and
// so needs no trigonometry. The vector (0, 0) has no direction and comes out as 6.
uint32_t octantOfVector(int32_t dx, int32_t dy) {
    if (dx == 0) return dy >= 1 ? 2 : 6;
    const float s = static_cast<float>(dy) / static_cast<float>(dx);
    if (dx > 0) {
        if (s > 2.4142137f) return 2;
        if (s > 0.41421357f) return 1;
        if (s > -0.41421357f) return 0;
        if (s > -2.4142137f) return 7;
        return 6;
    }
    // With a negative dx the slope changes sign, so the same borders are passed in the opposite
    // sense: (-1, 1) has slope -1 and gives 3, (-1, -1) has slope 1 and gives 5.
    if (s < -2.4142137f) return 2;
    if (s < -0.41421357f) return 3;
    if (s < 0.41421357f) return 4;
    if (s < 2.4142137f) return 5;
    return 6;
}

// Expects radians and folds them into one turn before searching. The second folding loop also
// catches a tiny negative angle that rounds up to a full turn when lifted. Values that are not
// finite give 0.
uint32_t octantOfAngle(float a) {
    if (!std::isfinite(a)) return 0;
    // Far-out angles would take long to fold by steps; fmod keeps the same octant.
    if (std::fabs(a) > 1e4f) a = std::fmod(a, 6.2831855f);
    while (a < 0.0f) a += 6.2831855f;
    while (a >= 6.2831855f) a -= 6.2831855f;
    const double ad = a;
    for (uint32_t k = 0; k < 8; ++k) {
        // Upper border of octant k, at 22.5 degrees past its centre. It is rounded to float first,
        // so that the angle, itself a float, is compared at the same precision.
        const double upper = static_cast<float>((2.0 * k + 1.0) * 3.14159265358979323846 / 8.0);
        if (ad < upper) return k;
    }
    // Reached by angles in the last 22.5 degrees of the turn, which belong to octant 0 again: 6.0
    // lies above the last border, about 5.89.
    return 0;
}
