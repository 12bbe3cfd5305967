// The tables of off-map support: artillery piece types, the classes of piece
// that set elevation, dispersion and flight time, the batteries the roster
// buys, and the support level and response minutes of each force class by
// echelon. Row 0 of every table is empty and means none.
#pragma once

#include <array>
#include <cstdint>

struct PieceClassRow {
    uint32_t index;
    float elevation;       // radians, of the descending round
    float dispersion;      // radius, m
    uint32_t flightTime;   // base flight time, s
    uint32_t adjustLow;    // adjusting rounds of a poor and of a good observer
    uint32_t adjustHigh;
};
constexpr uint32_t kPieceClasses = 12;
extern const std::array<PieceClassRow, kPieceClasses> pieceClassTable;
// Classes outside the table read as class 0.
const PieceClassRow& pieceClassRow(uint32_t pieceClass);

struct BasicLoadEntry {
    uint32_t ammunitionRow = 0;
    uint32_t roundsPerPiece = 0;
};

// Numbers of the "name" texts the support tables refer to: a piece's full
// designation, the kind of piece and a suffix (self-propelled mounts), an
// airframe's name and variant. The data generator writes texts at them.
constexpr uint32_t kPieceNameTexts = 2500;     // + piece row
constexpr uint32_t kPieceKindTexts = 2570;     // + piece class
constexpr uint32_t kSelfPropelledText = 2590;
constexpr uint32_t kAirframeNameTexts = 2600;  // + airframe row
constexpr uint32_t kAirframeVariantTexts = 2630;  // + airframe row

struct ArtilleryPieceRow {
    uint32_t index = 0;
    uint32_t id = 0;            // persistent piece id in files
    uint32_t nameText = 0;      // "name" texts: the full designation,
    uint32_t suffixText = 0;    // a suffix (0 none)
    uint32_t kindText = 0;      // and the kind of piece
    uint32_t pieceClass = 0;    // row of pieceClassTable
    uint32_t sizeClass = 0;     // 33..38
    float maxRateMinutes = 0;   // minutes the maximum rate can be kept up
    float maxRate = 0;          // rounds per minute per tube
    float sustainedRate = 0;
    uint32_t tubes = 1;
    uint32_t rippleMs = 0;      // between the rounds of one piece's tubes
    uint32_t maxRange = 0;      // m; 0 reaches the whole map
    std::array<BasicLoadEntry, 5> basicLoad{};
    const char* name = "";      // also the silhouette key
    // The on-map gun or launcher that serves as this piece (0 none); a mortar
    // is found by its model name (pieceRowForMortar).
    uint32_t weaponRow = 0;
    uint32_t launcherRow = 0;
};
constexpr uint32_t kArtilleryPieceRows = 64;
extern const std::array<ArtilleryPieceRow, kArtilleryPieceRows> artilleryTypeTable;
// Rows outside the table read as the empty row 0.
const ArtilleryPieceRow& artilleryPieceRow(uint32_t row);
uint32_t pieceIdByRow(uint32_t row);
// 1 for an id not in the table.
uint32_t pieceRowById(uint32_t id);
// The piece row a mortar row serves as (1..63), 0 for a mortar that is no
// piece of the table (the light one-man tubes): the first row of that name.
uint32_t pieceRowForMortar(uint32_t mortarRow);
// The first piece row whose weapon or launcher column holds the row, 0 when
// none (a gun that only fires direct, a hand-held launcher).
uint32_t pieceRowForWeapon(uint32_t weaponRow);
uint32_t pieceRowForLauncher(uint32_t launcherRow);
// Naval gunfire: rows 17, 18 and 27 to 32.
bool isShipPieceRow(uint32_t row);
// Rows whose rounds of one piece follow each other by the ripple interval.
bool isSalvoPieceRow(uint32_t row);

struct BatteryRow {
    uint32_t index = 0;
    uint32_t id = 0;
    uint32_t pieceRow = 0;
    uint32_t pieceCount = 0;
    uint32_t echelon = 8;  // 8..14
};
constexpr uint32_t kBatteryRows = 78;
extern const std::array<BatteryRow, kBatteryRows> batteryTable;
const BatteryRow& batteryRow(uint32_t row);
uint32_t batteryIdByRow(uint32_t row);
// 1 for an id not in the table.
uint32_t batteryRowById(uint32_t id);

// Indexed by the force's artillery class (0..5) and the echelon 8..14; both
// are clamped into the table.
uint32_t supportLevelFor(uint32_t artilleryClass, uint32_t echelon);
float responseMinutesFor(uint32_t artilleryClass, uint32_t echelon);
// A battery's own response in seconds for a request mode: the table's minutes,
// stretched to 1.4 m + 2 for echelons from 9 up unless the mode is 4.
uint32_t batteryResponseSeconds(uint32_t artilleryClass, uint32_t echelon, uint32_t mode);
// The battery's echelon makes the editor ask for a higher support level.
bool batteryNeedsHighLevel(uint32_t artilleryClass, uint32_t batteryRow);

// The factor of a row of the link level table (rows 0..4; others read row 0).
float linkLevelFactor(uint32_t linkRow);
