/*
 * Holds the fixed tables of piece classes, artillery pieces and batteries, and the lookups by row,
 * id, weapon and mortar. The piece table is built first, and the battery table is derived from it
 * by row number. Several functions name piece rows by literal number, so the order of the entries
 * is part of the data. A second group of functions turns an artillery class and an echelon into a
 * support level and a response time. Row accessors answer an out-of-range row with row 0, whereas
 * the two searches by id fall back to row 1.
 */
#include "weapons/support/support_tables.h"

#include <algorithm>
#include <cstring>

#include "weapons/tables/mortar_table.h"

// Lookup goes by position, so each row must stay at the index its first value gives.
const std::array<PieceClassRow, kPieceClasses> pieceClassTable = {{
    {0, 0.698132f, 20.0f, 30, 2, 4},   {1, 0.698132f, 30.0f, 120, 2, 4}, {2, 0.698132f, 50.0f, 120, 2, 5},
    {3, 0.436332f, 50.0f, 300, 2, 5},  {4, 0.785398f, 30.0f, 30, 1, 3},  {5, 0.959931f, 40.0f, 120, 2, 4},
    {6, 0.785398f, 40.0f, 90, 2, 4},   {7, 1.309f, 40.0f, 30, 1, 3},     {8, 1.22173f, 45.0f, 40, 1, 3},
    {9, 1.13446f, 50.0f, 50, 1, 3},    {10, 0.872665f, 150.0f, 75, 0, 0}, {11, 0.959931f, 200.0f, 75, 0, 0},
}};

const PieceClassRow& pieceClassRow(uint32_t pieceClass) {
    return pieceClassTable[pieceClass < kPieceClasses ? pieceClass : 0];
}

namespace {

// One piece type: id, class, size, minutes at the maximum rate, maximum and
// sustained rates, tubes, ripple, range, up to two basic-load entries, name.
ArtilleryPieceRow pieceType(uint32_t index, uint32_t id, uint32_t cls, uint32_t size, float minutesAtMax, float maxRate,
                            float sustained, uint32_t tubes, uint32_t rippleMs, uint32_t range, BasicLoadEntry first,
                            BasicLoadEntry second, const char* name) {
    // The name text follows the row number and the kind text the class, so moving a piece to
    // another row also changes which name text it shows.
    ArtilleryPieceRow r;
    r.index = index;
    r.id = id;
    r.pieceClass = cls;
    r.sizeClass = size;
    r.maxRateMinutes = minutesAtMax;
    r.maxRate = maxRate;
    r.sustainedRate = sustained;
    r.tubes = tubes;
    r.rippleMs = rippleMs;
    r.maxRange = range;
    r.basicLoad[0] = first;
    r.basicLoad[1] = second;
    r.name = name;
    r.nameText = kPieceNameTexts + index;
    r.kindText = kPieceKindTexts + cls;
    return r;
}

std::array<ArtilleryPieceRow, kArtilleryPieceRows> buildPieceTable() {
    std::array<ArtilleryPieceRow, kArtilleryPieceRows> t{};
    const BasicLoadEntry none{};
    // Row 0 is left at its defaults and stands for no piece. Each put fills row i and then
    // advances it, so selfPropelled and servedAs reach back to i - 1 and must directly follow the
    // put they belong to. Nothing checks i against the table size, so a new entry needs room in
    // kArtilleryPieceRows.
    int i = 1;
    auto put = [&](uint32_t id, uint32_t cls, uint32_t size, float a, float b, float c, uint32_t tubes, uint32_t ripple,
                   uint32_t range, BasicLoadEntry first, BasicLoadEntry second, const char* name) {
        t[size_t(i)] = pieceType(uint32_t(i), id, cls, size, a, b, c, tubes, ripple, range, first, second, name);
        ++i;
    };
    // Self-propelled mounts of a towed piece carry the suffix after its name.
    auto selfPropelled = [&] { t[size_t(i - 1)].suffixText = kSelfPropelledText; };
    // The towed gun of the weapon table that a crew can serve on the map as this
    // piece: only where the gun fires the piece's own rounds.
    auto servedAs = [&](uint32_t weaponRow) { t[size_t(i - 1)].weaponRow = weaponRow; };
    // United States.
    put(14, 7, 33, 2, 30, 18, 1, 0, 1816, {162, 45}, none, "m2 mortar");
    put(15, 8, 34, 2, 18, 8, 1, 0, 3010, {166, 40}, {167, 10}, "m1 mortar");
    put(16, 9, 35, 2, 20, 5, 1, 0, 4020, {301, 30}, none, "m2 mortar 4.2in");
    put(19, 0, 35, 3, 6, 3, 1, 0, 8790, {290, 40}, none, "m1a1 pack 75mm");
    servedAs(27);
    put(107, 0, 36, 3, 6, 3, 1, 0, 8790, {290, 40}, none, "m3-t30hmc");
    selfPropelled();
    put(20, 5, 37, 2.75f, 6, 3, 1, 0, 11155, {299, 35}, {324, 10}, "m2a1 howitzer 105mm");
    servedAs(31);
    // Same figures as the row before under another id. Only the earlier row is tied to weapon row
    // 31, so pieceRowForWeapon(31) gives row 6, not this one.
    put(59, 5, 37, 2.75f, 6, 3, 1, 0, 11155, {299, 35}, {324, 10}, "m2a1 howitzer 105mm");
    put(61, 5, 37, 2.75f, 6, 3, 1, 0, 11155, {299, 35}, {324, 10}, "m7-late");
    selfPropelled();
    put(22, 5, 38, 2, 4, 2, 1, 0, 14600, {305, 30}, none, "m1 howitzer 155mm");
    put(23, 2, 38, 2, 2, 1, 1, 0, 23200, {306, 25}, none, "m1 gun 155mm");
    put(24, 2, 38, 2, 1.5f, 0.75f, 1, 0, 16900, {307, 20}, none, "m1 howitzer 8in");
    put(25, 2, 38, 2, 1, 0.5f, 1, 0, 32000, {308, 15}, none, "m1 gun 8in");
    put(26, 2, 38, 2, 1, 0.5f, 1, 0, 23000, {309, 10}, none, "m1 howitzer 240mm");
    // The rocket launchers have equal maximum and sustained rates, so the mix in rateBattery
    // returns that rate itself: 60 tubes at 0.25 give 60 * 4 * 0.25 = 60.
    put(27, 11, 37, 999, 0.5f, 0.5f, 8, 250, 3700, {457, 8}, none, "t27 xylophone");
    put(28, 11, 37, 999, 0.5f, 0.5f, 24, 150, 3700, {457, 24}, none, "t27e2 xylophone");
    put(29, 11, 37, 999, 0.25f, 0.25f, 60, 100, 3657, {457, 60}, none, "t34 calliope");
    put(30, 3, 38, 60, 12, 6, 4, 1000, 0, {452, 160}, none, "destroyer");
    put(31, 3, 38, 60, 8, 4, 12, 1200, 0, {453, 200}, none, "light cruiser");
    // Britain and the Commonwealth.
    put(92, 8, 34, 2, 15, 7, 1, 0, 2560, {171, 40}, none, "m1 mortar");
    put(62, 9, 35, 2, 18, 5, 1, 0, 3750, {301, 30}, none, "sb mortar 4.2in");
    put(63, 1, 37, 3, 8, 4, 1, 0, 12250, {292, 40}, {325, 10}, "25 pdr");
    put(64, 1, 37, 3, 8, 4, 1, 0, 12250, {292, 40}, {325, 10}, "sexton-ii");
    selfPropelled();
    put(69, 2, 38, 2, 10, 5, 1, 0, 18000, {303, 40}, none, "aa 3.7in");
    put(65, 2, 38, 2, 2, 1, 1, 0, 18700, {304, 25}, none, "m1 gun 4.5in");
    put(66, 2, 38, 2, 2, 1, 1, 0, 16500, {306, 25}, none, "5.5in gun");
    put(67, 2, 38, 2, 1.5f, 0.75f, 1, 0, 15500, {307, 20}, none, "7.2in mki howitzer");
    put(70, 3, 38, 60, 12, 6, 4, 1000, 0, {452, 160}, none, "destroyer");
    put(71, 3, 38, 60, 12, 6, 6, 1000, 0, {452, 200}, none, "destroyer");
    put(72, 3, 38, 60, 8, 4, 12, 1200, 0, {453, 200}, none, "light cruiser");
    put(73, 3, 38, 60, 4, 2, 9, 1800, 0, {454, 150}, none, "heavy cruiser");
    put(74, 3, 38, 60, 2, 0.666f, 8, 2625, 0, {451, 64}, none, "battleship");
    put(75, 3, 38, 60, 2, 0.666f, 9, 2625, 0, {451, 72}, none, "battleship");
    // Germany.
    put(17, 8, 34, 2, 15, 6, 1, 0, 2400, {172, 40}, {181, 10}, "grw-34");
    put(109, 9, 35, 2, 12, 4, 1, 0, 6050, {173, 30}, none, "grw-42");
    put(18, 7, 33, 2, 25, 15, 1, 0, 1100, {157, 45}, none, "sgrw42");
    put(53, 4, 35, 3, 12, 6, 1, 0, 3550, {293, 40}, none, "leig-18");
    servedAs(107);
    put(124, 4, 34, 3, 12, 6, 1, 0, 4000, {294, 40}, none, "infantry-gun-37");
    put(35, 1, 37, 3, 8, 4, 1, 0, 11500, {296, 40}, none, "fk38");
    put(108, 0, 36, 3, 6, 3, 1, 0, 6800, {297, 30}, none, "lg-40");
    put(60, 2, 38, 2, 15, 8, 1, 0, 14800, {302, 40}, none, "flak36");
    servedAs(117);
    put(36, 5, 37, 2.75f, 6, 3, 1, 0, 10675, {300, 35}, {326, 10}, "lefh18");
    put(91, 5, 37, 2.75f, 6, 3, 1, 0, 10675, {300, 35}, {326, 10}, "wespe");
    selfPropelled();
    put(105, 2, 38, 2, 3, 1.5f, 1, 0, 19075, {298, 30}, none, "sk18");
    put(54, 6, 38, 2, 3, 1.5f, 1, 0, 4700, {310, 20}, none, "sig33");
    servedAs(66);
    put(106, 6, 38, 2, 3, 1.5f, 1, 0, 4700, {310, 20}, none, "grille-h");
    selfPropelled();
    put(37, 5, 38, 2, 4, 2, 1, 0, 13325, {311, 30}, none, "sfh18");
    put(93, 5, 38, 2, 4, 2, 1, 0, 13325, {311, 30}, none, "hummel");
    selfPropelled();
    put(38, 2, 38, 2, 2, 1, 1, 0, 29600, {312, 20}, none, "k18");
    put(39, 2, 38, 2, 1, 0.5f, 1, 0, 16700, {313, 15}, none, "mrs18");
    // Each load of these launchers is a whole number of salvos: 30 and 12 rounds from six tubes
    // make five and two.
    put(40, 10, 37, 999, 0.705882f, 0.705882f, 6, 2000, 6702, {461, 30}, {462, 12}, "nebelwerfer");
    put(41, 10, 37, 999, 0.705882f, 0.705882f, 5, 2000, 7850, {463, 25}, none, "nebelwerfer");
    put(42, 10, 38, 999, 0.5f, 0.5f, 6, 2000, 5550, {464, 24}, none, "nebelwerfer");
    put(43, 10, 38, 999, 0.5f, 0.5f, 4, 2500, 2200, {465, 16}, none, "nebelwerfer");
    // Italy.
    put(95, 8, 34, 2, 18, 8, 1, 0, 4050, {170, 40}, none, "m35-81mm");
    put(96, 4, 34, 3, 12, 6, 1, 0, 4000, {295, 40}, none, "breda47-32");
    servedAs(137);
    put(97, 0, 35, 3, 6, 3, 1, 0, 6500, {291, 40}, none, "cannon65-17");
    put(98, 0, 35, 3, 6, 3, 1, 0, 9560, {290, 40}, none, "obice da 75-18");
    servedAs(139);
    put(99, 1, 36, 3, 8, 4, 1, 0, 12500, {291, 40}, none, "cannone da 75-27");
    put(100, 2, 38, 2, 15, 8, 1, 0, 17400, {302, 40}, none, "cannone da 90-53");
    put(101, 5, 37, 2.75f, 6, 3, 1, 0, 9200, {300, 35}, none, "obice da 100-17");
    put(102, 1, 37, 3, 6, 3, 1, 0, 13000, {299, 35}, none, "cannone da 105-28");
    put(103, 5, 38, 2, 4, 2, 1, 0, 14250, {311, 30}, none, "obice da 149-13");
    put(104, 2, 38, 2, 2, 1, 1, 0, 23700, {312, 20}, none, "cannone da 149-35");
    return t;
}

// Ids of battery rows 1..77.
constexpr std::array<uint32_t, kBatteryRows> kBatteryIds = {
    0,   38,  68,  39,  40,  41,  99,  42,  69,  71,  93,  44,  45,  46,  47,  48,  49,  50,  51,  52,
    53,  91,  72,  73,  94,  74,  95,  75,  77,  96,  78,  79,  81,  82,  83,  84,  85,  86,  87,  29,
    171, 23,  113, 58,  114, 170, 172, 173, 115, 116, 30,  70,  31,  88,  97,  111, 59,  100, 112, 32,
    92,  98,  33,  60,  34,  35,  36,  37,  101, 102, 103, 104, 105, 106, 107, 108, 109, 110};

// Pieces per battery by the class of its piece, and the echelon that fires it:
// mortars with the battalion, guns with the division, ships and heavies above.
uint32_t defaultPieceCount(const ArtilleryPieceRow& p) {
    // The order of the tests matters: rocket classes 10 and 11 must be caught before the test for
    // 7 and above, which would give them 3 pieces instead of 6. Ships, class 3, count as one
    // piece.
    if (p.pieceClass == 3) return 1;
    if (p.pieceClass == 10 || p.pieceClass == 11) return 6;
    if (p.pieceClass >= 7) return 3;
    return 4;
}

// Each result lies in 8..14, the span that echelonColumn maps to the columns of the level and
// response tables.
uint32_t defaultEchelon(const ArtilleryPieceRow& p) {
    switch (p.pieceClass) {
        case 7: return 8;
        case 8:
        case 9:
        case 4: return 9;
        case 0:
        case 1: return 10;
        case 5:
        case 6: return 11;
        case 10:
        case 11: return 12;
        case 2: return 13;
        default: return 14;
    }
}

std::array<BatteryRow, kBatteryRows> buildBatteryTable(const std::array<ArtilleryPieceRow, kArtilleryPieceRows>& pieces) {
    std::array<BatteryRow, kBatteryRows> t{};
    for (uint32_t i = 1; i < kBatteryRows; ++i) {
        // Rows past the piece types repeat them as larger battalions.
        const uint32_t piece = (i - 1) % (kArtilleryPieceRows - 1) + 1;
        // The - 1 and + 1 keep the wrap off the blank piece row 0: battery row kArtilleryPieceRows
        // comes back to piece 1. From that row on, the default count is doubled, so three mortars
        // become six.
        const ArtilleryPieceRow& p = pieces[piece];
        t[i] = {i, kBatteryIds[i], piece, defaultPieceCount(p) * (i >= kArtilleryPieceRows ? 2 : 1), defaultEchelon(p)};
    }
    // These rows replace what the loop wrote and must come after it. Row 11, for one, would
    // otherwise be piece 11, the 8in howitzer, instead of piece 9. The piece numbers 9, 31 and 50
    // are positions in buildPieceTable and must follow any change of order there.
    t[11] = {11, kBatteryIds[11], 9, 4, 11};   // four 155 mm howitzers
    t[38] = {38, kBatteryIds[38], 31, 1, 14};  // a battleship
    t[64] = {64, kBatteryIds[64], 50, 6, 12};  // six rocket launchers
    return t;
}

// Rows are artillery classes 0..5, columns echelons 8..14. Class 1 at echelon 10 reads row 1,
// column 2, which is level 3. Only level 4 passes the test in batteryNeedsHighLevel.
constexpr std::array<std::array<uint32_t, 7>, 6> kSupportLevels = {{
    {1, 1, 1, 1, 1, 1, 1},
    {1, 3, 3, 3, 4, 4, 4},
    {1, 3, 3, 3, 4, 4, 4},
    {1, 3, 4, 4, 4, 4, 4},
    {1, 4, 4, 4, 4, 4, 4},
    {4, 4, 4, 4, 4, 4, 4},
}};

// Laid out like kSupportLevels, in minutes. The times grow along each row and down each column, so
// a higher class or a higher echelon means a longer wait.
constexpr std::array<std::array<float, 7>, 6> kResponseMinutes = {{
    {0.2f, 0.3f, 0.4f, 0.5f, 1, 2, 4},
    {1, 1.5f, 1.85f, 2, 4, 6, 10},
    {1.5f, 2.25f, 2.75f, 3, 7, 15, 22.5f},
    {2, 4, 5.25f, 6, 12, 25, 40},
    {2.5f, 5, 7, 8, 15, 30, 60},
    {3, 6, 9, 12, 25, 60, 120},
}};

// The clamp has to come before the subtraction: the value is unsigned, and an echelon below 8
// would wrap round to a huge index.
size_t echelonColumn(uint32_t echelon) { return size_t(std::clamp<uint32_t>(echelon, 8, 14) - 8); }
size_t artilleryClassRow(uint32_t cls) { return size_t(std::min<uint32_t>(cls, 5)); }

}  // namespace

// Both tables are filled at program start. Within one source file, such objects are initialised in
// the order they are defined, so the piece table must stay above the battery table that reads it.
// Initialisers of globals in other source files can't count on either being filled yet.
const std::array<ArtilleryPieceRow, kArtilleryPieceRows> artilleryTypeTable = buildPieceTable();
const std::array<BatteryRow, kBatteryRows> batteryTable = buildBatteryTable(artilleryTypeTable);

const ArtilleryPieceRow& artilleryPieceRow(uint32_t row) {
    return artilleryTypeTable[row < kArtilleryPieceRows ? row : 0];
}

uint32_t pieceIdByRow(uint32_t row) { return artilleryPieceRow(row).id; }

// An unknown id gives row 1, a real mortar, so a caller can't tell a miss from a hit by the
// result.
uint32_t pieceRowById(uint32_t id) {
    for (uint32_t r = 1; r < kArtilleryPieceRows; ++r)
        if (artilleryTypeTable[r].id == id) return r;
    return 1;
}

// These are the positions of the class 3 entries in buildPieceTable. Inserting a piece before them
// shifts the rows and makes these numbers, and those in isSalvoPieceRow, wrong.
bool isShipPieceRow(uint32_t row) { return row == 17 || row == 18 || (row >= 27 && row <= 32); }

// The rocket launchers and the ships, which are the rows with a ripple time other than 0.
bool isSalvoPieceRow(uint32_t row) {
    return (row >= 14 && row <= 18) || (row >= 27 && row <= 32) || (row >= 50 && row <= 53);
}

const BatteryRow& batteryRow(uint32_t row) { return batteryTable[row < kBatteryRows ? row : 0]; }
uint32_t batteryIdByRow(uint32_t row) { return batteryRow(row).id; }

uint32_t batteryRowById(uint32_t id) {
    for (uint32_t r = 1; r < kBatteryRows; ++r)
        if (batteryTable[r].id == id) return r;
    return 1;
}

uint32_t supportLevelFor(uint32_t artilleryClass, uint32_t echelon) {
    return kSupportLevels[artilleryClassRow(artilleryClass)][echelonColumn(echelon)];
}

float responseMinutesFor(uint32_t artilleryClass, uint32_t echelon) {
    return kResponseMinutes[artilleryClassRow(artilleryClass)][echelonColumn(echelon)];
}

uint32_t batteryResponseSeconds(uint32_t artilleryClass, uint32_t echelon, uint32_t mode) {
    float m = responseMinutesFor(artilleryClass, echelon);
    // Echelon 8 keeps the table time in every mode, and mode 4 keeps it for all echelons. Class 1
    // at echelon 10 has 1.85 minutes: mode 4 gives about 111 seconds, other modes 1.4 * 1.85 + 2 =
    // 4.59 minutes, cut to 275 whole seconds.
    if (mode != 4 && std::clamp<uint32_t>(echelon, 8, 14) >= 9) m = 1.4f * m + 2.0f;
    return uint32_t(60.0f * m);
}

bool batteryNeedsHighLevel(uint32_t artilleryClass, uint32_t row) {
    return supportLevelFor(artilleryClass, batteryRow(row).echelon) > 3;
}

// A link row past the end counts as row 0, which leaves the value unscaled at 1.0.
float linkLevelFactor(uint32_t linkRow) {
    constexpr std::array<float, 5> kFactors = {1.0f, 0.9f, 0.85f, 0.7f, 0.6f};
    return kFactors[linkRow < kFactors.size() ? linkRow : 0];
}

// Here 0 means that no piece matches, unlike the searches by id. Weapon row 0 is turned away first
// because it is also what pieces without a weapon hold.
uint32_t pieceRowForWeapon(uint32_t weaponRow) {
    if (weaponRow == 0) return 0;
    for (uint32_t row = 1; row < kArtilleryPieceRows; ++row)
        if (artilleryTypeTable[row].weaponRow == weaponRow) return row;
    return 0;
}

uint32_t pieceRowForLauncher(uint32_t launcherRow) {
    if (launcherRow == 0) return 0;
    for (uint32_t row = 1; row < kArtilleryPieceRows; ++row)
        if (artilleryTypeTable[row].launcherRow == launcherRow) return row;
    return 0;
}

// Mortars are matched by exact model name, so the spelling in both tables must agree. A null or
// empty name is refused before strcmp, which must not be given a null pointer. The first match
// wins: "m1 mortar" stands in rows 2 and 19, and row 2 is returned.
uint32_t pieceRowForMortar(uint32_t mortarRow) {
    const MortarRow& m = mortarTableRow(mortarRow);
    if (m.rowNumber == 0 || !m.modelName || !*m.modelName) return 0;
    for (uint32_t row = 1; row < kArtilleryPieceRows; ++row)
        if (std::strcmp(artilleryTypeTable[row].name, m.modelName) == 0) return row;
    return 0;
}
