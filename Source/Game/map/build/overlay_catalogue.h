// The catalogue of overlay pieces: the roads, paths, railroads, streams, walls,
// hedges, bocage, fences and rubble the map editor paints one piece per 8 m
// square, turned and mirrored with the square. A piece says tile by tile which
// terrain it lays and how much of its ground texture shows, where the square's
// cell keeps its reference tile, whether the square splits into two cells (the
// two sides of a wall), which obstacle pieces stand on it and whether a road
// decal is laid.
#pragma once

#include <array>
#include <cstdint>


// A piece kind with the ground cover classes it is shown at: minimum <= c < limit.
struct OverlayKind {
    char name[20];
    int32_t coverLimit;
    int32_t minimumCover;
};
inline constexpr uint32_t kOverlayKindCount = 22;
extern const std::array<OverlayKind, kOverlayKindCount> overlayKindTable;

// Tile terrain value that leaves the tile's own terrain alone.
inline constexpr uint8_t kOverlayKeepsTile = 108;
// Ground texture value of a piece without texture (a decal instead, or nothing).
inline constexpr uint32_t kOverlayNoTexture = 88;

struct OverlaySubCell {
    uint32_t shape = 0;  // obstacle shape; 0 none
    uint8_t rotation = 0;  // quarter turns
};

// One row of the catalogue. Tile arrays run [b][a]: a west to east, b = 0 the
// north row. The reference tiles are given as the square's fromPiece mapping
// reads them (b counted from the south edge); the sign of a reference x marks
// that cell as blocked.
struct OverlayPiece {
    uint32_t kind = 0;
    char name[20] = {};
    uint32_t groundTexture = kOverlayNoTexture;
    uint8_t isBarrier = 0;
    int8_t cellRefX = 3;
    uint8_t cellRefY = 3;
    uint32_t cellTerrain = 0;
    uint8_t tileTerrain[8][8] = {};
    float blend[8][8] = {};
    uint8_t splits = 0;
    int8_t altRefX = 0;
    uint8_t altRefY = 0;
    uint8_t altMask[8][8] = {};
    uint32_t obstacleType = 0;  // linear obstacle kind; 0 none
    OverlaySubCell subCells[3][3];  // rows as for tiles
    // Where the feature leaves the square, unturned: bit d for the edge or corner
    // of direction d (0 east, counter-clockwise in eighths).
    uint8_t arms = 0;
    uint8_t gate = 0;  // a barrier with an opening
};
inline constexpr uint32_t kOverlayPieceRows = 235;
// Built once on first use.
const std::array<OverlayPiece, kOverlayPieceRows>& overlayPieceTable();

// The row of a piece number, or null for no piece: 0, numbers past the table and
// the empty rows.
const OverlayPiece* overlayPieceAt(uint32_t piece);
// Whether a piece of kind k stays on a map of ground cover class c.
bool overlayKindShown(uint32_t kind, int32_t coverClass);

// The decal texture of a piece: the kind's name followed by the piece's name.
void overlayDecalName(const OverlayPiece& p, char (&out)[40]);

// The arms of a piece once its square mirrors (across the north-south axis) and
// turns it.
uint8_t turnedOverlayArms(uint8_t arms, uint32_t rotation, bool mirrored);

// The piece of a kind that best leaves a square by the arms (bit d: toward
// direction d), with the turn and mirror that fit it; 0 when the kind has no
// piece. Gates only when asked for; an exact fit is always preferred.
struct OverlayFit {
    uint32_t piece = 0;
    uint8_t rotation = 0;
    uint8_t mirrored = 0;
    bool exact = false;
};
OverlayFit fitOverlayPiece(uint32_t kind, uint8_t arms, bool gate = false);
