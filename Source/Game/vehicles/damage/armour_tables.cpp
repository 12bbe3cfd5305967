/*
 * Answers lookups on fixed armour data and fills in the values that vehicle types leave blank.
 * Table accessors fall back to row 0 or a neutral value when an index is out of range, so callers
 * can pass raw data fields. The armour model rows are assembled on first use and then kept, while
 * the other tables are compile-time constants. For vehicle data, prepareVehicleTypeTable walks the
 * types, derives heights, wraps angles and passes plates to prepareArmourPlate, which takes a
 * hardness from hardnessForNation.
 */
#include "vehicles/damage/armour_tables.h"

#include <algorithm>
#include <cmath>

#include "units/tables/contact_classes.h"
#include "weapons/penetration.h"

namespace {

// Row 0 is neutral, with full thickness, full spall and no flaw chance, which is why armourQuality
// falls back to it.
constexpr std::array<ArmourQualityRow, kArmourQualityRows> kArmourQualities = {{
    {1.0f, 1.0f, 0.0f},
    {1.0f, 1.0f, 0.1f},
    {0.95f, 1.0f, 0.0f},
    {0.9f, 0.9f, 0.0f},
    {0.85f, 0.9f, 0.0f},
    {0.85f, 0.55f, 0.0f},
}};

// Row 0 keeps method 0, rows 1 to 3 get a method each and the rest use method 1. The blocks must
// stay contiguous: 4 + 12 = 16, + 10 = 26, + 11 = 37, + 16 = 53, + 14 = 67. armourEstimate tests
// the row numbers 37 and 53 directly, so moving a block means changing it too.
std::array<ArmourModelRow, kArmourModelRows> buildArmourModels() {
    std::array<ArmourModelRow, kArmourModelRows> rows{};
    rows[1].method = 2;
    rows[2].method = 3;
    rows[3].method = 4;
    for (uint32_t r = 4; r < kArmourModelRows; ++r) rows[r].method = 1;
    struct CornerRow {
        uint32_t shape;
        float band;
        uint8_t sides, rear, corners;
        float c1, c2, c3, c4;
    };
    // Entry i fills row 4 + i, so the entry with shape 1 and band 0.5 is row 11.
    constexpr CornerRow kRows4To15[12] = {
        {0, 0, 0, 0, 0, 0, 0, 0, 0},           {0, 0, 1, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 1, 0.18f, 0.34f, 0.66f, 0.12f}, {0, 0, 0, 0, 1, 0.15f, 0.35f, 0.65f, 0.15f},
        {0, 0, 0, 0, 1, 0.4f, 0.3f, 0.7f, 0.4f},     {0, 0, 0, 0, 1, 0.64f, 0.26f, 0.74f, 0.64f},
        {0, 0, 1, 1, 1, 0.53f, 0.19f, 0.81f, 0.53f}, {1, 0.5f, 0, 0, 1, 0.45f, 0.24f, 0.76f, 0.45f},
        {0, 0, 1, 1, 1, 0.43f, 0.22f, 0.78f, 0.43f}, {0, 0, 1, 1, 1, 0.53f, 0.12f, 0.88f, 0.53f},
        {0, 0, 1, 1, 1, 0.5f, 0.18f, 0.82f, 0.5f},   {0, 0, 1, 1, 1, 0.5f, 0.225f, 0.775f, 0.5f},
    };
    for (uint32_t i = 0; i < 12; ++i) {
        ArmourModelRow& r = rows[4 + i];
        const CornerRow& c = kRows4To15[i];
        r.shape = c.shape;
        r.upperBand = c.band;
        r.roundedSides = c.sides;
        r.roundedRear = c.rear;
        r.hasCorners = c.corners;
        r.corners = {c.c1, c.c2, c.c3, c.c4};
    }
    constexpr float kShape1[10] = {0.2f, 0.25f, 0.35f, 0.4f, 0.5f, 0.55f, 0.6f, 0.65f, 0.7f, 0.8f};
    constexpr float kShape2[11] = {0.3f, 0.4f, 0.45f, 0.5f, 0.55f, 0.6f, 0.62f, 0.65f, 0.7f, 0.75f, 0.8f};
    constexpr float kShape3Upper[16] = {0.53f, 0.59f, 0.38f, 0.43f, 0.6f,  0.55f, 0.77f, 0.59f,
                                        0.7f,  0.47f, 0.77f, 0.69f, 0.68f, 0.7f,  0.74f, 0.82f};
    constexpr float kShape3Top[16] = {0.17f, 0.21f, 0.29f, 0.3f,  0.3f,  0.31f, 0.31f, 0.33f,
                                      0.33f, 0.35f, 0.42f, 0.46f, 0.55f, 0.55f, 0.55f, 0.61f};
    constexpr float kShape4Upper[14] = {0.74f, 0.83f, 0.74f, 0.78f, 0.67f, 0.76f, 0.71f,
                                        0.65f, 0.83f, 0.65f, 0.74f, 0.73f, 0.275f, 0.678f};
    constexpr float kShape4Top[14] = {0.09f, 0.33f, 0.37f, 0.42f, 0.43f, 0.44f, 0.47f,
                                      0.48f, 0.49f, 0.53f, 0.55f, 0.58f, 0.221f, 0.522f};
    for (uint32_t i = 0; i < 10; ++i) rows[16 + i].shape = 1, rows[16 + i].upperBand = kShape1[i];
    for (uint32_t i = 0; i < 11; ++i) rows[26 + i].shape = 2, rows[26 + i].upperBand = kShape2[i];
    for (uint32_t i = 0; i < 16; ++i) {
        rows[37 + i].shape = 3;
        rows[37 + i].upperBand = kShape3Upper[i];
        rows[37 + i].topBand = kShape3Top[i];
    }
    for (uint32_t i = 0; i < 14; ++i) {
        rows[53 + i].shape = 4;
        rows[53 + i].upperBand = kShape4Upper[i];
        rows[53 + i].topBand = kShape4Top[i];
    }
    return rows;
}

// A zero in the last two columns means the block adds nothing against kinetic rounds or once
// spent. Row 9 is the turret's substitute for row 8, chosen by the callers and not here.
constexpr std::array<ReactiveArmourRow, kReactiveArmourRows> kReactiveRows = {{
    {0, 0, 0, 0},
    {500, 100, 0, 0},
    {600, 125, 250, 20},
    {600, 125, 250, 20},
    {700, 250, 325, 20},
    {600, 275, 250, 20},
    {800, 650, 300, 20},
    {575, 200, 0, 0},
    {600, 250, 0, 0},
    {345, 120, 0, 0},
}};

// Both front corners (2 and 4) leave by the rear like the front does, and no face leads to a
// corner. The map is therefore not its own inverse: 2 gives 6, but 6 gives 1.
constexpr uint32_t kExitFaces[9] = {0, 6, 6, 5, 6, 3, 1, 8, 7};

// Sector 0 changes nothing, sectors 1 and 2 are the opposite quarter turns and sector 3 is the
// half turn, so the columns do not run in angular order. Corners turn as the front does, while
// roof and belly stay put.
constexpr uint32_t kFaceTurns[9][4] = {
    {0, 0, 0, 0}, {1, 3, 5, 6}, {2, 3, 5, 6}, {3, 6, 1, 5}, {4, 3, 5, 6},
    {5, 1, 6, 3}, {6, 5, 3, 1}, {7, 7, 7, 7}, {8, 8, 8, 8},
};

// Needs high >= low, which faceAdjacency arranges. Face 0 matches everything fully, roof and belly
// reach each of the faces 1 to 6 by half but not each other, and an unlisted pair such as front
// and rear (6, 1) gives 0.
float faceAdjacencyEntry(uint32_t high, uint32_t low) {
    if (low == 0 || high == low) return 1.0f;
    if (high == 7 || high == 8) return low <= 6 ? 0.5f : 0.0f;
    struct Pair {
        uint32_t high, low;
        float w;
    };
    constexpr Pair kPairs[] = {{2, 1, 0.8f}, {3, 1, 0.5f}, {3, 2, 0.7f}, {4, 1, 0.8f}, {4, 2, 0.2f},
                               {5, 1, 0.5f}, {5, 4, 0.7f}, {6, 3, 0.5f}, {6, 5, 0.5f}};
    for (const Pair& p : kPairs)
        if (p.high == high && p.low == low) return p.w;
    return 0.0f;
}

ArmourPlate fixedPlate(uint32_t material, float thickness, uint32_t hardness) {
    ArmourPlate p;
    p.locationKind = uint32_t(LocationKind::Hull);
    p.material = material;
    p.thicknessMm = thickness;
    p.value = hardness;
    return p;
}

// Takes whole millimetres; thicker plate is softer. Only the default case looks at quality: 50 mm
// gives 260, or 234 with a nonzero quality.
int32_t hardnessForNation(uint32_t n, int32_t t, uint32_t quality) {
    switch (n) {
        case 1: return t < 31 ? 342 : t < 81 ? 262 : t < 121 ? 255 : 241;
        case 2: return t < 61 ? 430 : t < 81 ? 340 : 300;
        case 3: return t < 16 ? 415 : t < 31 ? 330 : t < 51 ? 320 : t < 81 ? 285 : 266;
        case 4: return t < 16 ? 415 : t < 51 ? 309 : t < 81 ? 285 : 266;
        case 5: return t < 16 ? 415 : t < 31 ? 309 : t < 51 ? 278 : t < 81 ? 266 : 220;
        case 6:
        case 7:
        case 8: return t < 16 ? 415 : t < 31 ? 309 : t < 51 ? 278 : t < 81 ? 252 : 220;
        case 9:
        case 10: {
            if (t < 16) return 320;
            if (t > 119) return 220;
            const double x = double(t);
            // The curve meets the fixed values at both ends: 16 mm gives 317, next to the 320
            // below it, and 119 mm gives 220.
            return int32_t(((-9.0354e-5 * x + 0.030232) * x - 3.5496) * x + 366.75);
        }
        default: {
            const int32_t h = t < 20 ? 320 : t < 30 ? 310 : t < 43 ? 280 : t < 57 ? 260 : t < 128 ? 240 : 220;
            return quality != 0 ? int32_t(float(h) * 0.9f) : h;
        }
    }
}

float wrapArmourDegrees(float a) {
    if (a >= 0.0f && a < 360.0f) return a;
    a = std::fmod(a, 360.0f);
    if (a < 0.0f) a += 360.0f;
    // Adding 360 to a tiny negative remainder can round to exactly 360, which has to become 0 to
    // keep the range half open.
    return a >= 360.0f ? 0.0f : a;
}

}  // namespace

const ArmourQualityRow& armourQuality(uint32_t row) { return kArmourQualities[row < kArmourQualityRows ? row : 0]; }

bool locationKindArmoured(uint32_t kind) {
    return kind == uint32_t(LocationKind::Hull) || kind == uint32_t(LocationKind::Turret);
}

const ArmourModelRow& armourModel(uint32_t row) {
    // Built once, on the first call, so the returned references stay valid for the rest of the
    // run.
    static const std::array<ArmourModelRow, kArmourModelRows> rows = buildArmourModels();
    return rows[row < kArmourModelRows ? row : 0];
}

const ReactiveArmourRow& reactiveArmour(uint32_t row) { return kReactiveRows[row < kReactiveArmourRows ? row : 0]; }

uint32_t exitFaceOf(uint32_t face) { return face < 9 ? kExitFaces[face] : 0; }

// The mask wraps the sector, so 5 reads as 1 and cannot leave the row.
uint32_t faceAfterTurn(uint32_t face, uint32_t sector) { return face < 9 ? kFaceTurns[face][sector & 3] : 0; }

float faceAdjacency(uint32_t a, uint32_t b) {
    if (a > 8 || b > 8) return 0.0f;
    return faceAdjacencyEntry(std::max(a, b), std::min(a, b));
}

float fireClassFactor(uint32_t fireClass) {
    constexpr float kFactors[4] = {0.5f, 1.0f, 1.0f, 0.8f};
    return fireClass < 4 ? kFactors[fireClass] : 1.0f;
}

uint32_t contactClassGroup(uint32_t contactClass) { return contactClassRow(contactClass).group; }

ArmourPlate defaultPlate() { return fixedPlate(10, 0.0f, 200); }
ArmourPlate skirtPlate() { return fixedPlate(8, 5.0f, 300); }
ArmourPlate slatPlate() { return fixedPlate(9, 5.0f, 300); }
ArmourPlate reactivePlate(float thicknessMm) { return fixedPlate(10, thicknessMm, 300); }

void prepareArmourPlate(ArmourPlate& plate, uint32_t nationClass) {
    // The stored value is unsigned but tested as signed, so 0 and anything with the top bit set
    // count as missing. Hardness set here is positive, which makes a second pass harmless.
    if (int32_t(plate.value) > 0 || !(plate.thicknessMm > 0.0f)) return;
    const ArmourMaterial& material = armourMaterial(plate.material);
    // A surface that multiplies thickness gets a flat 250 whatever its gauge, and skips the
    // material change below.
    if (impactSurfaceTable[material.impactSurface < impactSurfaceTable.size() ? material.impactSurface : 0]
            .thicknessMultiplier > 1.0f) {
        plate.value = 250;
        return;
    }
    const int32_t t = int32_t(std::lround(plate.thicknessMm));
    plate.value = uint32_t(hardnessForNation(nationClass, t, plate.quality));
    // The limits apply to the rounded thickness, so a 29.6 mm plate counts as 30 and changes
    // material.
    if (nationClass >= 3 && nationClass <= 5 && plate.material == 10 && t >= 30 && t <= 50) plate.material = 11;
}

void prepareVehicleTypeTable(std::array<VehicleType, kVehicleTypeRows>& table) {
    for (uint32_t row = 1; row < kVehicleTypeRows; ++row) {
        VehicleType& t = table[row];
        // The order matters because the second height builds on the first: a height of 2.5 gives
        // 2.25 and then 2.025. Row 0 is left as it is.
        if (t.sizeHeight == 0.0f) t.sizeHeight = 0.9f * t.height;
        if (t.visibleHeight == 0.0f) t.visibleHeight = 0.9f * t.sizeHeight;
        for (LocationRecord& r : t.locations) {
            r.arcCentre = wrapArmourDegrees(r.arcCentre);
            r.armourHeading = wrapArmourDegrees(r.armourHeading);
        }
        for (ArmourPlate& p : t.plates) {
            // The first plate without a location kind ends the list; plates after it are not
            // prepared.
            if (p.locationKind == 0) break;
            prepareArmourPlate(p, t.nationClass);
        }
    }
}
