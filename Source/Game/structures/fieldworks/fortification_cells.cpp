// A fortification's copy of its cell's tiles, the joining of wire and trenches
// of a side, and the stamping of every fortification into the map when the
// deployment ends.
#include <algorithm>
#include <cmath>
#include <vector>

#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"
#include "structures/fieldworks/field_works_host.h"
#include "structures/fieldworks/fortification.h"
#include "structures/fieldworks/trench.h"

namespace {

using FortTileSet = std::set<std::pair<int32_t, int32_t>>;

// Directions are octants counted from +x toward +y: 0 is +x, 2 is +y, 4 is -x, 6 is -y and the odd
// ones are diagonals. Masking with 7 wraps the sum, so the opposite of 6 is (6 + 4) & 7 = 2.
uint32_t fortOpposite(uint32_t d) { return (d + 4u) & 7u; }
// Adding 7 steps back by one without going below zero in unsigned arithmetic: the left of 0 is 7.
uint32_t fortLeft(uint32_t d) { return (d + 7u) & 7u; }
uint32_t fortRight(uint32_t d) { return (d + 1u) & 7u; }

// The tiles of the wire band running from the cell's centre toward d.
bool inWireBand(uint32_t d, int32_t x, int32_t y) {
    // The cell's centre lies between tiles 3 and 4, so a straight band is two tiles wide and four
    // long, 8 tiles in all. A diagonal band takes up to three tiles per column, clipped at the
    // cell's edge: toward 1, column 4 holds y 3 to 5 and column 7 holds only y 6 and 7, which
    // makes 11 tiles.
    switch (d & 7u) {
        case 0: return x >= 4 && (y == 3 || y == 4);
        case 4: return x <= 3 && (y == 3 || y == 4);
        case 2: return y >= 4 && (x == 3 || x == 4);
        case 6: return y <= 3 && (x == 3 || x == 4);
        case 1: return x >= 4 && std::abs(x - y) <= 1;
        case 5: return x <= 3 && std::abs(x - y) <= 1;
        case 3: return x <= 3 && std::abs(x + y - 7) <= 1;
        default: return x >= 4 && std::abs(x + y - 7) <= 1;
    }
}

// The flavor type that stands for piece k of a kind on the map.
uint32_t pieceFlavorType(uint32_t kind, uint32_t k, uint32_t wireDirection) {
    switch (kind) {
        // An odd direction is a diagonal and takes another flavor type than a straight one. The
        // other kinds ignore wireDirection, so their callers pass 0.
        case kFortWire: return (wireDirection & 1u) ? 51u : 50u;
        case kFortSandbags: return k == 0 ? 48u : 49u;
        case kFortFoxholes: return 52u;
        case kFortHedgehogs: return 53u;
        default: return 0u;
    }
}

bool fortCellsLinked(const MapCell& a, const MapCell& b) { return a.findLink(b.number) >= 0; }

size_t fortIndexIn(const std::vector<Fortification*>& list, const Fortification* f) {
    // A fortification that is not in the list gets list.size(), so the joining code then treats
    // each entry as coming before it.
    return size_t(std::find(list.begin(), list.end(), f) - list.begin());
}

}  // namespace

// ---- The cell's tiles ----

void Fortification::recordCellTiles() {
    const MapCell* c = cell();
    // Off the map the old slots and slotsValid stay as they were, so a caller can't take this call
    // as a reset.
    if (c == nullptr || currentMap == nullptr) return;
    const BattleMap& map = *currentMap;
    const auto [x0, y0] = cellOrigin();
    for (int32_t x = 0; x < 8; ++x)
        for (int32_t y = 0; y < 8; ++y) {
            FortificationSlot& s = slots[size_t(x)][size_t(y)];
            const int32_t tx = x0 + x, ty = y0 + y;
            if (!map.tileInside(tx, ty)) {
                // Tiles beyond the map's edge get a default slot, so nothing from an earlier
                // recording survives there.
                s = FortificationSlot();
                continue;
            }
            const MapTile& t = map.tile(tx, ty);
            s.obstacleClass = t.obstacleClass();
            s.terrain = t.terrain;
            // A terrain number outside the table must not index it; such a tile gets ground class
            // 0.
            s.groundClass = t.terrain < kTerrainTypeCount ? uint32_t(terrainTypeTable[t.terrain].coverClass) : 0u;
            for (uint32_t d = 0; d < 8; ++d) {
                s.edgeClass[d] = uint8_t(map.edgeClass(tx, ty, d));
                // Every direction is opened again here, which wipes what an earlier wire layout
                // closed. Recording therefore has to come before buildPieces, which only writes on
                // top of the recorded values.
                s.usable[d] = 1;
            }
        }
    slotsValid = 1;
}

const FortificationSlot* Fortification::slotAt(int32_t x, int32_t y) const {
    // Coordinates are local to the cell, 0 to 7. The bounds are the only check: slotsValid is not
    // consulted, so a slot that was never recorded is returned as well.
    if (x < 0 || y < 0 || x > 7 || y > 7) return nullptr;
    return &slots[size_t(x)][size_t(y)];
}

bool Fortification::isSlotFree(int32_t x, int32_t y) const {
    const FortificationSlot* s = slotAt(x, y);
    // A tile outside the cell counts as not free.
    return s != nullptr && s->obstacleClass == 0;
}

void Fortification::markSlot(int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x > 7 || y > 7) return;
    FortificationSlot& s = slots[size_t(x)][size_t(y)];
    const FortificationKindRow& row = fortificationKindRow(kind);
    // This test relies on the order of the enum: foxholes and every later kind take the terrain of
    // their table row, while wire and sandbags, which come before, fall to the branch that makes
    // the tile a cliff. A new kind's number decides which side it lands on.
    if (kind >= kFortFoxholes) {
        s.obstacleClass = 5;
        s.terrain = row.cellTerrain;
        // Foxholes take their ground class from their own row; the others derive it from the
        // terrain they put down, with 0 when that terrain is outside the table.
        s.groundClass = kind == kFortFoxholes ? row.coverClassOverride
                        : row.cellTerrain < kTerrainTypeCount
                            ? uint32_t(terrainTypeTable[row.cellTerrain].coverClass)
                            : 0u;
    } else {
        s.obstacleClass = 3;
        s.terrain = kTerrainCliff;
    }
}

void Fortification::buildPieces() {
    const auto [x0, y0] = cellOrigin();
    FortTileSet tiles, one;
    switch (kind) {
        case kFortWire:
            for (uint32_t k = 0; k < 2; ++k) {
                // The bands are defined in local tiles but are collected in map tiles, because
                // applyPieceToSlots expects map tiles and subtracts the cell's origin again.
                for (int32_t x = 0; x < 8; ++x)
                    for (int32_t y = 0; y < 8; ++y)
                        if (inWireBand(wireEnds[k], x, y)) tiles.insert({x0 + x, y0 + y});
                applyPieceToSlots(0, true, tiles, k);
            }
            break;
        case kFortSandbags:
        case kFortFoxholes:
        case kFortHedgehogs:
            for (uint32_t k = 0; k < pieceCount(); ++k) {
                const Piece p = piece(k);
                float angle = p.heading;
                // Hedgehogs turn in 15-degree steps and the others in 45-degree steps, the same as
                // in stampOnMap, so the footprint here matches the object placed later. A heading
                // of 50 degrees becomes 45 for both, as 3 steps of 15 or 1 step of 45. Only the
                // snapped angle is used here, not the step count.
                snapAngle(kind == kFortHedgehogs ? 15.0f : 45.0f, angle);
                const uint32_t type = pieceFlavorType(kind, k, 0);
                flavorObjectFootprintTiles(type, p.position, one, angle);
                tiles.insert(one.begin(), one.end());
                applyPieceToSlots(uint32_t(flavorTypeRow(type).spreadClass), false, tiles, k);
            }
            break;
        case kFortTrench: settleTrench(x0, y0); break;
        default: break;
    }
}

void Fortification::applyPieceToSlots(uint32_t pieceClass, bool wire, const FortTileSet& tiles, uint32_t k) {
    const bool storesHeights = kind == kFortWire || kind == kFortSandbags || kind == kFortTrench;
    if (tiles.empty()) {
        // Only two heights are kept, so pieces after the second share index 1. An empty footprint
        // resets its height to 0 instead of keeping the old one.
        if (storesHeights) pieceHeights[std::min(k, 1u)] = 0.0f;
        return;
    }
    const auto [x0, y0] = cellOrigin();
    const TerrainClass& cls = terrainClassTable[pieceClass < terrainClassTable.size() ? pieceClass : 0];
    const int32_t r = cls.spreadRadius;
    const float c = terrainClassValue(pieceClass);
    // The limits start crossed, with lowest above highest. If no tile lies on the map they stay
    // crossed, and the test at the end then leaves the stored height alone.
    float lowest = 19999.0f, highest = -19999.0f;
    for (const auto& [tx, ty] : tiles) {
        const int32_t lx = tx - x0, ly = ty - y0;
        // A footprint may reach over the cell's edge. Such tiles change no slot, but they still
        // count toward the height below as long as they are on the map.
        if (lx >= 0 && ly >= 0 && lx < 8 && ly < 8) {
            markSlot(lx, ly);
            if (wire || (r >= 1 && c != 0.0f)) {
                // No two tiles of a cell are more than 7 apart on either axis, so a reach of 8
                // makes wire act on the whole cell. Other pieces act only within their class's
                // spread radius, and not at all when the class has value 0.
                const int32_t reach = wire ? 8 : r;
                for (int32_t sx = std::max(lx - reach, 0); sx <= std::min(lx + reach, 7); ++sx)
                    for (int32_t sy = std::max(ly - reach, 0); sy <= std::min(ly + reach, 7); ++sy) {
                        if (sx == lx && sy == ly) continue;
                        FortificationSlot& t = slots[size_t(sx)][size_t(sy)];
                        // This is the direction from the piece's tile to the affected slot, not
                        // the way back.
                        const uint32_t o = octantOfVector(sx - lx, sy - ly);
                        const bool open = t.terrain < kTerrainTypeCount && terrainTypeTable[t.terrain].openGround;
                        // The spread is a circle: with radius 2 the offset (2, 0) is inside, while
                        // (2, 1) has a squared distance of 5 against 4 and is outside. An edge is
                        // only ever raised to a class of higher value, so a weaker piece can't
                        // lower what the map or another piece already gave.
                        if (open && (sx - lx) * (sx - lx) + (sy - ly) * (sy - ly) <= r * r &&
                            c > terrainClassValue(t.edgeClass[o]))
                            t.edgeClass[o] = uint8_t(pieceClass);
                        // This stands outside the radius and open-ground tests, so wire closes
                        // directions across the whole cell. For wire on tile (3, 3) and the slot
                        // (5, 3) the octant is 0, and the slot loses direction 4, the one that
                        // looks back at the wire.
                        if (wire) t.usable[fortOpposite(o)] = 0;
                    }
            }
        }
        if (currentMap != nullptr && currentMap->tileInside(tx, ty)) {
            const float h = currentMap->sampleHeight(tx, ty);
            lowest = std::min(lowest, h);
            highest = std::max(highest, h);
        }
    }
    // The height is midway between the extremes, not the mean of all tiles: samples of 2.0, 2.1
    // and 3.0 give 2.5.
    if (storesHeights && highest >= lowest) pieceHeights[std::min(k, 1u)] = (lowest + highest) * 0.5f;
}

void Fortification::settleTrench(int32_t x0, int32_t y0) {
    if (trench == nullptr) return;
    float lowest = 19999.0f, highest = -19999.0f;
    for (int32_t x = 0; x < 8; ++x)
        for (int32_t y = 0; y < 8; ++y) {
            const uint32_t t = trench->tileTerrain(x, y);
            // Tiles the trench does not alter keep their recorded terrain and are left out of the
            // height as well.
            if (t == kTrenchKeepsTerrain) continue;
            FortificationSlot& s = slots[size_t(x)][size_t(y)];
            s.terrain = t;
            s.groundClass = t < kTerrainTypeCount ? uint32_t(terrainTypeTable[t].coverClass) : 0u;
            if (currentMap != nullptr && currentMap->tileInside(x0 + x, y0 + y)) {
                const float h = currentMap->sampleHeight(x0 + x, y0 + y);
                lowest = std::min(lowest, h);
                highest = std::max(highest, h);
            }
        }
    // The trench sits 0.2 above its lowest tile but never above its highest. Tiles from 1.0 to 3.0
    // give 1.2, and flat ground at 1.0 gives 1.0. When no trench tile is on the map, the height is
    // not touched.
    if (highest >= lowest) trench->setHeight(std::min(lowest + 0.2f, highest));
}

// ---- Joining ----

void Fortification::connect(Fortification* newFort, const std::vector<Fortification*>& list) {
    // A new fortification of another kind or side cannot change this one's joins, so all work is
    // skipped.
    if (newFort != nullptr && (newFort->kind != kind || newFort->tag.side != tag.side)) return;
    if (newFort == nullptr && trench != nullptr && currentMap != nullptr) {
        if (const MapCell* c = cell()) {
            // A full re-join first puts the trench back in the middle of its cell. The tiles run
            // from 0 to 7, so their middle is 3.5: cell column 2 gives x = 2 * 8 + 3.5 = 19.5. The
            // height is sampled after x and y are set, and the bounds are updated last because
            // they follow the position.
            trench->position = Vec3(float(c->cellX) * 8.0f + 3.5f, float(c->cellY) * 8.0f + 3.5f, 0.0f);
            trench->position.z = currentMap->heightAt(trench->position.x, trench->position.y);
            trench->updateBounds();
        }
    }
    if (kind == kFortTrench) {
        if (!joinTrench(newFort, list)) return;
    } else if (kind == kFortWire) {
        if (!joinWire(newFort, list)) return;
    } else if (newFort != nullptr && newFort != this) {
        // Kinds that do not join are refreshed only for their own placement or for a full re-join.
        return;
    }
    // The slots and pieces depend on the wire ends or the trench shape, so they are laid out again
    // after a change. Both join methods return true as well when nothing changed but this is the
    // new fortification or a full re-join.
    refresh();
}

bool Fortification::joinWire(Fortification* newFort, const std::vector<Fortification*>& list) {
    const uint32_t before[2] = {wireEnds[0], wireEnds[1]};
    const MapCell* here = cell();
    uint32_t count = 0;
    if (here != nullptr) {
        const size_t self = fortIndexIn(list, this);
        // Two passes over the list make straight neighbours win over diagonal ones wherever they
        // stand in it; among equals, the earlier entry wins.
        for (int pass = 0; pass < 2 && count < 2; ++pass)
            for (size_t i = 0; i < list.size() && count < 2; ++i) {
                Fortification* f = list[i];
                if (f == this || f->kind != kind || f->tag.side != tag.side) continue;
                const MapCell* there = f->cell();
                // Cells that touch but have no link between them do not join.
                if (there == nullptr || !fortCellsLinked(*here, *there)) continue;
                const uint32_t d = octantOfVector(int32_t(there->cellX) - int32_t(here->cellX),
                                                  int32_t(there->cellY) - int32_t(here->cellY));
                if ((d & 1u) != uint32_t(pass)) continue;  // straight first, then diagonal
                if (count == 0) {
                    wireEnds[0] = d;
                    count = 1;
                } else if (d != fortLeft(wireEnds[0]) && d != fortRight(wireEnds[0]) && d != wireEnds[0]) {
                    // A wire placed before this one must already run toward it.
                    if (i < self && f->wireEnds[0] != fortOpposite(d) && f->wireEnds[1] != fortOpposite(d)) continue;
                    // The second end must lie at least two octants from the first, so wire never
                    // folds into a sharp angle: with a first end of 0, directions 7, 0 and 1 are
                    // refused and 2 to 6 are allowed. An earlier wire in direction 2 must also
                    // already have an end in direction 6, while a later one is accepted because
                    // its ends are still to be chosen.
                    wireEnds[1] = d;
                    count = 2;
                }
            }
    }
    // With a single neighbour the wire runs straight on through the cell: an end of 0 gets 4 as
    // its partner. With no neighbour both ends stay as they were.
    if (count == 1) wireEnds[1] = fortOpposite(wireEnds[0]);
    return newFort == nullptr || newFort == this || wireEnds[0] != before[0] || wireEnds[1] != before[1];
}

bool Fortification::joinTrench(Fortification* newFort, const std::vector<Fortification*>& list) {
    // One score for each shape in each of its four quarter turns. Every neighbour adds to or takes
    // from the combinations that open toward it, and the highest total wins.
    int32_t score[kTrenchShapeCount][4] = {};
    const MapCell* here = cell();
    const size_t self = fortIndexIn(list, this);
    for (size_t i = 0; i < list.size(); ++i) {
        Fortification* f = list[i];
        if (f == this) continue;
        if (f->kind != kFortTrench || f->tag.side != tag.side || f->trench == nullptr || here == nullptr) continue;
        // Neighbouring cells are 8 m apart, so 9.6 m leaves some slack yet leaves out trenches two
        // cells away. Written as a negation, the test also drops a position that is not a number.
        if (!(std::fabs(f->position.x - position.x) < 9.6f && std::fabs(f->position.y - position.y) < 9.6f)) continue;
        const MapCell* there = f->cell();
        if (there == nullptr || !fortCellsLinked(*here, *there)) continue;
        const uint32_t d = octantOfVector(int32_t(there->cellX) - int32_t(here->cellX),
                                          int32_t(there->cellY) - int32_t(here->cellY));
        // A neighbour later in the list is still free to adapt and counts 10. An earlier one has
        // its shape settled: it counts 20 if it opens toward this cell and -10 if it does not.
        int32_t weight = 10;
        std::vector<uint32_t> near{d};
        if (i < self) {
            // Its shape is decided: meet one of its openings, or turn toward one.
            const uint32_t o = fortOpposite(d), t = f->trench->quarterTurns * 2u;
            const TrenchShape& shape = trenchShapeTable[f->trench->variant];
            bool meets = false;
            for (uint32_t e : shape.ends)
                if (e < 8 && ((e + t) & 7u) == o) meets = true;
            if (meets) {
                weight = 20;
            } else {
                weight = -10;
                for (uint32_t e : shape.ends) {
                    // Values of 8 and above mark an unused end. Only diagonal ends matter here,
                    // and as a turn is an even number of octants, the parity can be tested before
                    // turning.
                    if (e >= 8 || (e & 1u) == 0) continue;
                    const uint32_t ee = (e + t) & 7u;
                    if (fortLeft(ee) == o)
                        near.push_back(fortLeft(d));
                    else if (fortRight(ee) == o)
                        near.push_back(fortRight(d));
                }
            }
        }
        for (uint32_t v = 0; v < kTrenchShapeCount; ++v)
            for (uint32_t r = 0; r < 4; ++r) {
                // The flag makes a neighbour count once for a combination, even when more than one
                // of its ends matches.
                bool hit = false;
                for (uint32_t e : trenchShapeTable[v].ends)
                    if (e < 8 && std::find(near.begin(), near.end(), (e + 2 * r) & 7u) != near.end()) hit = true;
                if (hit) score[v][r] += weight;
            }
    }
    // A trench with nothing to meet lies straight along x.
    score[0][0] = list.empty() ? 1 : score[0][0] + 1;
    // Only a strictly higher score replaces the best, so on a tie the lower shape number and then
    // the smaller turn wins. The extra 1 for shape 0 unturned settles ties in its favour but can't
    // outweigh a neighbour, whose weight is at least 10 either way.
    uint32_t bestV = 0, bestR = 0;
    for (uint32_t v = 0; v < kTrenchShapeCount; ++v)
        for (uint32_t r = 0; r < 4; ++r)
            if (score[v][r] > score[bestV][bestR]) {
                bestV = v;
                bestR = r;
            }
    const bool changed = trench != nullptr && trench->setShape(bestV, bestR, true);
    return changed || newFort == nullptr || newFort == this;
}

void Fortification::orderForJoining(std::vector<Fortification*>& list) {
    // The pair loop below only sets flags, so those of an earlier call have to be cleared first.
    for (Fortification* f : list)
        if (f->kind == kFortTrench) std::fill(std::begin(f->neighbourDirections), std::end(f->neighbourDirections), 0);
    for (size_t i = 0; i < list.size(); ++i)
        for (size_t j = i + 1; j < list.size(); ++j) {
            Fortification* a = list[i];
            Fortification* b = list[j];
            if (a->kind != kFortTrench || b->kind != kFortTrench || a->tag.side != b->tag.side) continue;
            const float dx = b->position.x - a->position.x, dy = b->position.y - a->position.y;
            if (!(std::fabs(dx) < 9.6f && std::fabs(dy) < 9.6f)) continue;
            // The casts cut off fractions, so an offset of (8.0, 0.6) counts as (8, 0) and gives
            // direction 0. Each pair is visited once and marks both trenches, the second with the
            // opposite direction.
            const uint32_t d = octantOfVector(int32_t(dx), int32_t(dy));
            a->neighbourDirections[d] = 1;
            b->neighbourDirections[fortOpposite(d)] = 1;
        }
    for (Fortification* f : list) {
        if (f->kind != kFortTrench) continue;
        const uint8_t* nd = f->neighbourDirections;
        uint32_t start = 0;
        // The count below never looks at its starting direction, so it has to start at a clear
        // one. This also keeps a group that wraps past direction 7 to 0 in one piece.
        if (nd[0]) {
            while (start < 8 && nd[start]) ++start;
            if (start == 8) {
                // With all eight directions taken there is no clear one to start from, and the
                // value is set directly.
                f->neighbourRuns = 4;
                continue;
            }
        }
        int32_t runs = 0;
        uint32_t i = start;
        while (true) {
            i = (i + 1u) & 7u;
            if (i == start) break;
            if (nd[i]) {
                // Each counted direction also skips the next one, so neighbours at 2 and 3 count
                // once, while 2, 3 and 4 count twice. The start is tested after both steps so that
                // the skip can't jump over it and loop forever.
                ++runs;
                i = (i + 1u) & 7u;
                if (i == start) break;
            }
        }
        f->neighbourRuns = runs;
    }
    // Only the trenches before the newest entry move, among their own places.
    if (list.size() < 2) return;
    // Remembering the places lets the trenches be sorted among themselves while every other kind
    // keeps its index. The order matters because joinTrench takes earlier entries as settled, so
    // trenches with more neighbour groups get to choose their shape first.
    std::vector<size_t> places;
    std::vector<Fortification*> trenches;
    for (size_t i = 0; i + 1 < list.size(); ++i)
        if (list[i]->kind == kFortTrench) {
            places.push_back(i);
            trenches.push_back(list[i]);
        }
    // The exact position breaks ties, which makes the result independent of the incoming order
    // unless two trenches share the same spot.
    std::stable_sort(trenches.begin(), trenches.end(), [](const Fortification* a, const Fortification* b) {
        if (a->neighbourRuns != b->neighbourRuns) return a->neighbourRuns > b->neighbourRuns;
        if (a->position.x != b->position.x) return a->position.x > b->position.x;
        return a->position.y > b->position.y;
    });
    for (size_t k = 0; k < places.size(); ++k) list[places[k]] = trenches[k];
}

// ---- Stamping ----

void Fortification::stampOnMap(std::set<uint32_t>& changedCells) {
    if (currentMap == nullptr) return;
    BattleMap& map = *currentMap;
    MapCell* c = cell();
    if (c == nullptr) return;
    auto place = [&](uint32_t type, const Vec3& at, int32_t steps) {
        PlacedFlavorRecord r;
        r.record.type = int32_t(type);
        r.record.x = int32_t(at.x);
        // The record keeps whole coordinates only, so the exact position is passed separately when
        // the object is placed.
        r.record.y = int32_t(at.y);
        r.record.rotation = steps;
        map.flavorRecords.push_back(r);
        map.placeFlavorObject(map.flavorRecords.back(), tag.side, revealed != 0, false, at.x, at.y);
    };
    switch (kind) {
        case kFortWire:
            // The cell is tested again at stamping time; if it no longer accepts the wire, neither
            // the objects nor the split are made.
            if (!cellAccepts(*c)) break;
            for (uint32_t k = 0; k < 2; ++k) {
                const uint32_t d = wireEnds[k] & 7u;
                // Each half is placed two direction steps out from the centre, and the direction
                // itself serves as the rotation in eighths of a turn.
                const Vec3 at(position.x + 2.0f * float(directionTable[d].dx),
                              position.y + 2.0f * float(directionTable[d].dy), position.z);
                place(pieceFlavorType(kind, k, d), at, int32_t(d));
            }
            if (splitCellByWire()) {
                changedCells.insert(c->number);
                // After a split both parts of the cell are reported; a negative alternate means
                // there is no second one.
                if (c->alternate >= 0) changedCells.insert(uint32_t(c->alternate));
            }
            break;
        case kFortSandbags:
        case kFortFoxholes:
        case kFortHedgehogs:
            for (uint32_t k = 0; k < pieceCount(); ++k) {
                const Piece p = piece(k);
                float angle = p.heading;
                // The rotation is stored as a step count whose size depends on the kind: 45
                // degrees is 3 for hedgehogs and 1 for sandbags or foxholes.
                const int32_t steps = snapAngle(kind == kFortHedgehogs ? 15.0f : 45.0f, angle);
                place(pieceFlavorType(kind, k, 0), p.position, steps);
            }
            if (kind == kFortHedgehogs) changedCells.insert(c->number);
            break;
        case kFortTrench:
            if (trench != nullptr) trench->carve(map);
            break;
        case kFortTargetMarker: fieldWorksHost().addTargetReference(tag.side, position); break;
        default: break;
    }
    // This runs after the switch so that the new objects or the carved trench are already on the
    // map when the cell's terrain is evaluated.
    if (kind == kFortSandbags || kind == kFortFoxholes || kind == kFortTrench)
        map.reevaluateCellTerrain(*c, fortificationKindRow(kind).cellTerrain, 0.0f);
}

bool Fortification::splitCellByWire() {
    MapCell* c = cell();
    if (c == nullptr || currentMap == nullptr) return false;
    // The obstacle classes serve as scratch space from here on: they are cleared so that only the
    // wire's own tiles are marked, and they do not hold the recorded map values afterwards.
    for (auto& column : slots)
        for (FortificationSlot& s : column) s.obstacleClass = 0;
    buildPieces();
    int32_t seedX = -1, seedY = -1;
    for (int32_t y = 0; y < 8 && seedX < 0; ++y)
        for (int32_t x = 0; x < 8; ++x)
            if (slots[size_t(x)][size_t(y)].obstacleClass == 0) {
                seedX = x;
                seedY = y;
                break;
            }
    if (seedX < 0) return false;
    std::vector<std::pair<int32_t, int32_t>> stack{{seedX, seedY}};
    // Filled tiles get the same mark as the wire, 3, so after the fill a 0 can only mean a tile on
    // the other side. The fill moves in four directions and so can't slip between two tiles that
    // touch at a corner.
    slots[size_t(seedX)][size_t(seedY)].obstacleClass = 3;
    const int32_t steps[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        for (const auto& st : steps) {
            const int32_t nx = x + st[0], ny = y + st[1];
            if (nx < 0 || ny < 0 || nx > 7 || ny > 7) continue;
            FortificationSlot& n = slots[size_t(nx)][size_t(ny)];
            if (n.obstacleClass != 0) continue;
            n.obstacleClass = 3;
            stack.push_back({nx, ny});
        }
    }
    // Marked tiles beside the other part go with it.
    std::vector<std::pair<int32_t, int32_t>> border;
    for (int32_t x = 0; x < 8; ++x)
        for (int32_t y = 0; y < 8; ++y) {
            if (slots[size_t(x)][size_t(y)].obstacleClass != 3) continue;
            for (const auto& st : steps) {
                const int32_t nx = x + st[0], ny = y + st[1];
                if (nx >= 0 && ny >= 0 && nx < 8 && ny < 8 && slots[size_t(nx)][size_t(ny)].obstacleClass == 0) {
                    border.push_back({x, y});
                    break;
                }
            }
        }
    // The border is gathered completely before it is cleared; clearing during the scan would let
    // the change creep on from tile to tile. For wire along x, rows 3 and 4 are marked and the
    // fill takes rows 0 to 2. Row 4 touches row 5 and changes over, which leaves rows 0 to 3
    // against rows 4 to 7, 32 tiles each.
    for (const auto& [x, y] : border) slots[size_t(x)][size_t(y)].obstacleClass = 0;
    const auto [x0, y0] = cellOrigin();
    CellSet a, b;
    for (int32_t x = 0; x < 8; ++x)
        for (int32_t y = 0; y < 8; ++y)
            (slots[size_t(x)][size_t(y)].obstacleClass == 0 ? a : b).cells.insert({x0 + x, y0 + y});
    // If the wire does not divide the cell, as when both ends point the same way, the fill reaches
    // every free tile, the first set stays empty and the cell remains whole.
    if (a.cells.empty() || b.cells.empty()) return false;
    return currentMap->splitCell(*c, a, b) == BattleMap::SplitResult::Split;
}
