// The layout of a building's storeys: wall kinds and balconies from the
// placement, the doorways and holes of each wall, the floor grid soldiers walk,
// the balcony strips and the firing spots behind windows, holes, parapets and on
// balconies.
#include <algorithm>
#include <set>

#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"
#include "structures/building.h"

namespace {

// Truncation rounds half up only while v + 0.5 is not negative, so 4.5 gives 5 and 4.4 gives 4.
// The callers pass cell positions counted from the margin.
int32_t layoutRoundHalfUp(float v) { return int32_t(v + 0.5f); }

// clearDoorExit writes this terrain onto a closed tile just outside a door.
constexpr uint32_t kTerrainDoorway = 20;

}  // namespace

// Turns a fraction along a side into a grid cell. Sides 2 and 3 run backwards, so that going
// through sides 0 to 3 walks round the building in one direction. With gridSizeX 13 and margin 2
// the span is 8 cells: fraction 0.25 lands on x = 4 on side 0 and on x = 8 on side 2. inset moves
// the cell one step from the wall line into the room.
GridSpot Building::wallCellAt(uint32_t side, bool inset, float f) const {
    const int32_t m = margin, i = inset ? 1 : 0;
    const float Wp = float(gridSizeX - 1 - 2 * margin), Dp = float(gridSizeY - 1 - 2 * margin);
    const int32_t iW = gridSizeX - 1 - 2 * margin, iD = gridSizeY - 1 - 2 * margin;
    int32_t x = 0, y = 0;
    switch (side & 3) {
        case 0: x = layoutRoundHalfUp(float(m) + f * Wp); y = m + i; break;
        case 1: x = m + iW - i; y = layoutRoundHalfUp(float(m) + f * Dp); break;
        case 2: x = layoutRoundHalfUp(float(m) + (1.0f - f) * Wp); y = m + iD - i; break;
        default: x = m + i; y = layoutRoundHalfUp(float(m) + (1.0f - f) * Dp); break;
    }
    // The bounds must hold before the narrowing to uint8_t below. The inner max keeps the upper
    // limit from falling under the lower one, which std::clamp does not allow.
    x = std::clamp(x, 0, std::max(gridSizeX - 1, 0));
    y = std::clamp(y, 0, std::max(gridSizeY - 1, 0));
    return {uint8_t(x), uint8_t(y)};
}

GridSpot Building::openingCellAt(uint32_t side, float fraction) const { return wallCellAt(side, false, fraction); }

// Paints a closed ring of wall cells with floor inside it and leaves the margin outside. With a
// width of 13 and margin 2, the walls stand at x = 2 and x = 10 and the floor covers 3 to 9.
// Doorways and balconies are cut into this later, so it has to run first for each storey.
void Building::makeFloorGrid(Storey& storey) const {
    FloorGrid& g = storey.floorGrid;
    const int32_t W = gridSizeX, D = gridSizeY, m = margin;
    g.reset(uint32_t(W), uint32_t(D), kFloorCellOutside);
    for (int32_t x = m; x <= W - 1 - m; ++x)
        for (int32_t y = m; y <= D - 1 - m; ++y)
            g.at(x, y) = (x > m && x < W - 1 - m && y > m && y < D - 1 - m) ? kFloorCellFloor : kFloorCellWall;
}

// Fills each level in a fixed order: the grid, then the openings, then the balcony, then the
// firing spots, each step reading what the one before it left. The storeys must already exist and
// have empty opening and spot lists, since the lists are only appended to. Rubble gets its grid
// and wall kinds but no openings, balcony cells or spots.
void Building::buildStoreys(const BuildingPlacement& placement) {
    const float share = storeyShare();
    const bool rubble = placement.state == 4;
    for (int32_t s = 0; s < levelCount; ++s) {
        Storey& st = storeys[size_t(s)];
        makeFloorGrid(st);
        // The level just above the last storey is the roof. Its four walls become parapets
        // whatever the placement says.
        const bool roofLevel = s == storeyCountValue;
        for (uint32_t k = 0; k < 4; ++k) {
            Wall& w = st.walls[k];
            w.side = uint8_t(k);
            w.partsBorrowed = isModelBuilding() ? 1 : 0;
            w.opened = 0;
            if (roofLevel) {
                w.kind = kWallKindParapet;
                w.firstKind = kWallKindParapet;
                w.balcony = 0;
            } else {
                // A placement with fewer storeys than the building leaves the rest with a default
                // WallSpec.
                const WallSpec spec = size_t(s) < placement.walls.size() ? placement.walls[size_t(s)][k] : WallSpec{};
                // No balcony on the ground floor, and a number above 10 counts as none.
                w.balcony = (s > 0 && s < storeyCountValue && spec.balcony <= 10) ? spec.balcony : 0;
                w.kind = spec.kind < kWallStyleCount ? spec.kind : 0;
                // An unknown first kind falls back on the wall's present kind, which has already
                // been checked against the table.
                w.firstKind = spec.firstKind < kWallStyleCount ? spec.firstKind : w.kind;
                // A cracked wall starts just past the crack threshold.
                if (spec.cracked) w.damage = 0.33f * share * 1.01f;
                if (w.kind == kWallKindBlownOut) {
                    w.opened = 1;
                    // A blown-out wall adds one share of damage, but cannot push the total past
                    // 80% of the strength. The inner max keeps that limit from lowering a total
                    // already above it: with strength 100 and share 10, a total of 75 becomes 80,
                    // while 90 stays 90.
                    damageTotal = std::min(damageTotal + share, std::max(damageTotal, 0.8f * strength));
                }
                if (!rubble) {
                    makeWallOpenings(s == 0, w, placement.doorMode, false);
                    // The ring was painted closed, so each opening has to be turned into floor
                    // before anyone can pass through it.
                    for (const WallOpening& o : w.openings) st.floorGrid.at(o.x, o.y) = kFloorCellFloor;
                }
            }
            if (!rubble) {
                // Needs the wall's openings, which decide whether the strip can be stood on;
                // collectFiringSpots then searches the grid for the cells painted here.
                if (w.balcony != 0) paintBalcony(st, w);
                collectFiringSpots(st, w, roofLevel);
            }
        }
    }
}

// Appends an opening for each door and hole in the wall's style; windows are passed over.
// markTiles also changes the map's terrain under the openings, which buildStoreys does not ask
// for.
void Building::makeWallOpenings(bool ground, Wall& w, uint32_t doorMode, bool markTiles) {
    const WallStyle& style = wallStyleOf(w.kind);
    const uint32_t n = wallItemCount(w.kind);
    for (uint32_t i = 0; i < n; ++i) {
        const WallItem& item = style.items[i];
        if (item.kind != WallItemKind::Door && item.kind != WallItemKind::Hole) continue;
        // A door upstairs leads nowhere without a balcony in front of it.
        if (!ground && w.balcony == 0) {
            // Holes are skipped here as well as doors. The wall still counts as opened although no
            // WallOpening is recorded.
            w.opened = 1;
            continue;
        }
        OpeningKind kind = OpeningKind::Hole;
        // The door mode matters to doors only; a hole stays a hole. Any mode other than 1 or 2
        // gives an open doorway.
        if (item.kind == WallItemKind::Door)
            kind = doorMode == 2 ? OpeningKind::DoorMode2 : doorMode == 1 ? OpeningKind::Door : OpeningKind::Doorway;
        GridSpot cell = openingCellAt(w.side, item.a);
        // One call moves the cell by at most one step, so up to three calls let a door work its
        // way out. A call that finds open ground beside the cell changes nothing.
        if (ground)
            for (int r = 0; r < 3; ++r) clearDoorExit(w.side, cell);
        // Closed doors, Door and DoorMode2, leave the flag as it was.
        if (kind == OpeningKind::Doorway || kind == OpeningKind::Hole) w.opened = 1;
        if (markTiles && currentMap) {
            // Looked up after clearDoorExit, because the cell may have moved.
            const auto [tx, ty] = tileUnderCell(cell.x, cell.y);
            if (currentMap->tileInside(tx, ty)) currentMap->setTerrain(tx, ty, kTerrainBuildingGround);
        }
        // The link starts at -1, which markSharedWalls reads as not joined to any map cell.
        w.openings.push_back(WallOpening{kind, cell.x, cell.y, -1});
    }
}

// Gives a door of a diagonal building open ground to step onto, either by changing the tile
// outside or by moving the cell itself. The cell is passed by reference, so the caller records the
// moved position.
void Building::clearDoorExit(uint32_t side, GridSpot& cell) {
    if (!isDiagonal() || !currentMap) return;
    BattleMap& map = *currentMap;
    const auto [tx, ty] = tileUnderCell(cell.x, cell.y);
    const int32_t around[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    if (!map.tileInside(tx, ty)) return;
    // All four neighbours are read below, so a door on a tile at the map's edge is left as it is.
    for (const auto& d : around)
        if (!map.tileInside(tx + d[0], ty + d[1])) return;
    // A terrain number outside the table counts as closed.
    auto open = [&map](int32_t x, int32_t y) {
        const uint32_t t = map.terrainAt(x, y);
        return t < kTerrainTypeCount && terrainTypeTable[t].openGround != 0;
    };
    for (const auto& d : around)
        if (open(tx + d[0], ty + d[1])) return;
    // One step outward in the building's grid, by side: -y, +x, +y, -x.
    const int32_t step[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    const int32_t ox = int32_t(cell.x) + step[side & 3][0], oy = int32_t(cell.y) + step[side & 3][1];
    const auto [ux, uy] = tileUnderCell(ox, oy);
    // Several cells can share a tile, and the outward one may lie on ground that is open already
    // or off the map. Then the terrain stays and the cell is moved instead.
    if (map.tileInside(ux, uy) && !open(ux, uy)) {
        map.setTerrain(ux, uy, kTerrainDoorway);
        return;
    }
    // Stops at 0; a plain decrement of the unsigned byte would wrap to 255.
    auto down = [](uint8_t& v) {
        if (v > 0) --v;
    };
    switch (side & 3) {
        case 0: down(cell.y); break;
        case 1:
            if (cell.x < gridSizeX - 1) ++cell.x;
            down(cell.y);
            break;
        case 2:
            if (cell.y < gridSizeY - 1) ++cell.y;
            down(cell.x);
            break;
        default: down(cell.x); break;
    }
}

// Uses the margin outside the wall: the row next to the wall is closed and the rows beyond it
// become the strip. With margin 2 on side 0, row 1 is closed and row 0 is the strip. A margin
// below 2 has no room for both, so nothing is painted.
void Building::paintBalcony(Storey& storey, const Wall& w) const {
    if (w.balcony == 0 || margin < 2) return;
    FloorGrid& g = storey.floorGrid;
    const int32_t W = gridSizeX, D = gridSizeY, m = margin;
    // Without an opening nobody can get out there, so the strip is painted as wall and yields no
    // firing spots. Otherwise the value carries the side, which keeps the strips of different
    // walls apart.
    const uint8_t v = w.openings.empty() ? uint8_t(kFloorCellWall) : uint8_t(kFloorCellBalcony0 + w.side);
    // Balconies 7 and 8 have the two outer corner cells closed.
    const bool corners = w.balcony == 7 || w.balcony == 8;
    // Both ends are included, and cells beyond the grid are skipped.
    auto fill = [&g](int32_t x0, int32_t x1, int32_t y0, int32_t y1, uint8_t value) {
        for (int32_t x = x0; x <= x1; ++x)
            for (int32_t y = y0; y <= y1; ++y)
                if (g.inside(x, y)) g.at(x, y) = value;
    };
    int32_t ex = 0, ey = 0;
    switch (w.side & 3) {
        case 0:
            fill(m, W - 1 - m, m - 1, m - 1, kFloorCellWall);
            fill(m, W - 1 - m, 0, m - 2, v);
            ey = -1;
            if (corners) {
                fill(m, m, 0, 0, kFloorCellWall);
                fill(W - 1 - m, W - 1 - m, 0, 0, kFloorCellWall);
            }
            break;
        case 1:
            fill(W - m, W - m, m, D - 1 - m, kFloorCellWall);
            fill(W - m + 1, W - 1, m, D - 1 - m, v);
            ex = 1;
            if (corners) {
                fill(W - 1, W - 1, m, m, kFloorCellWall);
                fill(W - 1, W - 1, D - 1 - m, D - 1 - m, kFloorCellWall);
            }
            break;
        case 2:
            fill(m, W - 1 - m, D - m, D - m, kFloorCellWall);
            fill(m, W - 1 - m, D - m + 1, D - 1, v);
            ey = 1;
            if (corners) {
                fill(m, m, D - 1, D - 1, kFloorCellWall);
                fill(W - 1 - m, W - 1 - m, D - 1, D - 1, kFloorCellWall);
            }
            break;
        default:
            fill(m - 1, m - 1, m, D - 1 - m, kFloorCellWall);
            fill(0, m - 2, m, D - 1 - m, v);
            ex = -1;
            if (corners) {
                fill(0, 0, m, m, kFloorCellWall);
                fill(0, 0, D - 1 - m, D - 1 - m, kFloorCellWall);
            }
            break;
    }
    // The railing is open in front of every door.
    for (const WallOpening& o : w.openings) {
        // Steps from the opening into the closed row. Without this floor cell the row would cut
        // the strip off from the room.
        const int32_t x = int32_t(o.x) + ex, y = int32_t(o.y) + ey;
        if (g.inside(x, y)) g.at(x, y) = kFloorCellFloor;
    }
}

// A wall is treated in one of three ways: balcony strip, roof parapet, or windows and holes. A
// balcony takes the place of the wall's window spots.
void Building::collectFiringSpots(Storey& storey, Wall& w, bool roofLevel) const {
    FloorGrid& g = storey.floorGrid;
    const int32_t W = gridSizeX, D = gridSizeY, m = margin;
    if (w.balcony != 0) {
        const uint8_t v = uint8_t(kFloorCellBalcony0 + w.side);
        for (int32_t x = W - 1; x >= 0; --x)
            for (int32_t y = D - 1; y >= 0; --y)
                if (g.at(x, y) == v) w.firingSpots.push_back({uint8_t(x), uint8_t(y)});
        return;
    }
    if (roofLevel) {
        // The spots run one cell inside the parapet. For a 13 by 11 grid with margin 2, side 0
        // goes from (2, 3) to (10, 3) and keeps x = 3 to 9, leaving the corners out.
        const int32_t Wp = W - 1 - 2 * m, Dp = D - 1 - 2 * m;
        int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        switch (w.side & 3) {
            case 0: x0 = m; y0 = m + 1; x1 = m + Wp; y1 = m + 1; break;
            case 1: x0 = m + Wp - 1; y0 = m; x1 = m + Wp - 1; y1 = m + Dp; break;
            case 2: x0 = m + Wp; y0 = m + Dp - 1; x1 = m; y1 = m + Dp - 1; break;
            default: x0 = m + 1; y0 = m + Dp; x1 = m + 1; y1 = m; break;
        }
        // The parapet runs along a grid axis: the cells strictly between its ends.
        const int32_t sx = (x1 > x0) - (x1 < x0), sy = (y1 > y0) - (y1 < y0);
        // One of sx and sy is 0, so the walk meets its end exactly. It starts one step in, so a
        // side of length 0 or 1 yields nothing.
        for (int32_t x = x0 + sx, y = y0 + sy; !(x == x1 && y == y1); x += sx, y += sy)
            if (g.inside(x, y)) w.firingSpots.push_back({uint8_t(x), uint8_t(y)});
        return;
    }
    // Sets, because two items can round to the same cell and neighbouring windows share nearby
    // cells.
    std::set<GridSpot> firing, near;
    const WallStyle& style = wallStyleOf(w.kind);
    const uint32_t n = wallItemCount(w.kind);
    auto addNear = [&g, &near](int32_t x, int32_t y) {
        // Cells at or above kFloorCellWall are refused, which keeps walls out.
        if (g.inside(x, y) && g.at(x, y) < kFloorCellWall) near.insert({uint8_t(x), uint8_t(y)});
    };
    for (uint32_t i = 0; i < n; ++i) {
        const WallItem& item = style.items[i];
        // Holes go on to get a spot just as windows do.
        if (item.kind == WallItemKind::Door) continue;
        // The spot lies one cell into the room and uses item.b, whereas an opening takes item.a on
        // the wall line itself.
        const GridSpot p = wallCellAt(w.side, true, item.b);
        g.at(p.x, p.y) = kFloorCellFiringSpot;
        firing.insert(p);
        const int32_t x = p.x, y = p.y;
        // Near spots are the two cells beside the spot along the wall and three in the next row
        // inward. On side 0 a spot at (5, 3) offers (4, 3), (6, 3), (4, 4), (5, 4) and (6, 4).
        if (w.side % 2 == 0) {
            const int32_t in = w.side == 0 ? 1 : -1;
            addNear(x - 1, y);
            addNear(x + 1, y);
            for (int32_t d = -1; d <= 1; ++d) addNear(x + d, y + in);
        } else {
            const int32_t in = w.side == 3 ? 1 : -1;
            addNear(x, y - 1);
            addNear(x, y + 1);
            for (int32_t d = -1; d <= 1; ++d) addNear(x + in, y + d);
        }
    }
    for (const GridSpot& p : firing) w.firingSpots.push_back(p);
    // A cell can be near one window and the firing spot of another; it is then listed as a firing
    // spot only.
    for (const GridSpot& p : near)
        if (std::find(w.firingSpots.begin(), w.firingSpots.end(), p) == w.firingSpots.end())
            w.nearWindowSpots.push_back(p);
}

// Marks walls whose every opening leads into a storey of a building on the map. The openings'
// links must be filled in before this runs. Walls without openings are passed over and keep their
// flag.
void Building::markSharedWalls() {
    const MapHost* host = mapHost();
    const BattleMap* map = currentMap;
    // Leaves the roof level out.
    const int32_t levels = std::min(levelCount, storeyCountValue);
    for (int32_t s = levels - 1; s >= 0; --s)
        for (Wall& w : storeys[size_t(s)].walls) {
            if (w.openings.empty()) continue;
            bool shared = isDoorOnlyKind(w.kind) && map != nullptr && host != nullptr;
            for (const WallOpening& o : w.openings) {
                if (!shared) break;
                // An opening not yet linked, or linked beyond the cell grid, settles the whole
                // wall as not shared.
                if (o.link < 0 || uint64_t(o.link) >= map->cellGrid.size()) {
                    shared = false;
                    break;
                }
                const MapCell& c = map->cellGrid[uint32_t(o.link)];
                const CellBuilding* b = c.isStoreyCell() ? host->buildingAt(c.building->listIndex()) : nullptr;
                // The linked cell must be among the first storeyCount() cells of its building; a
                // cell of any other kind fails.
                shared = b != nullptr && c.number - b->firstCellNumber() < b->storeyCount();
            }
            w.sharedWall = shared ? 1 : 0;
        }
}
