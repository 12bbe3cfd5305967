/*
 * Rates and describes support from table rows alone. A battery's rating comes from the first
 * basic-load entry of its piece, scaled by the number of pieces and the rate of fire. An
 * aircraft's rating is a sum over its loads, scaled by how soon it answers and how soon it
 * returns. Both paths use areaRating for the effect on the ground, and both describe functions
 * append to the caller's string without clearing it.
 */
#include "weapons/support/support_ratings.h"

#include <algorithm>
#include <cmath>

#include "core/math/small_math.h"
#include "core/text/text_database.h"
#include "weapons/ammunition/ammunition_choice.h"
#include "weapons/ammunition/ammunition_queries.h"
#include "weapons/ammunition_table.h"
#include "weapons/support/aircraft_rules.h"
#include "weapons/support/support_ammunition.h"
#include "weapons/support/support_tables.h"

namespace {

// How much a round of the type does to an area of the radius: its blast and
// fragments spread over the area.
float areaRating(uint32_t type, float radius) {
    const AmmunitionRow& row = ammunitionTableRow(type);
    return supportValue(type, radius, blastRadius(row), fragmentValue(row));
}

FloatCurve makeCurve(std::initializer_list<std::pair<float, float>> points) {
    FloatCurve c;
    for (const auto& [x, y] : points) c.addPoint(x, y);
    return c;
}

}  // namespace

// The weight is neutral, 1.0, at 300 seconds. The curve is a function-local static, so it is built
// once, on the first call.
float aircraftResponseWeight(float seconds) {
    static const FloatCurve curve = makeCurve({{0, 1.5f}, {240, 1.1f}, {300, 1.0f}, {360, 0.94f}, {900, 0.7f}});
    return curve.valueAt(seconds);
}

float aircraftTurnaroundWeight(float seconds) {
    static const FloatCurve curve = makeCurve({{0, 1.3f}, {30, 1.25f}, {60, 1.167f}, {180, 1.0f}, {300, 0.75f}});
    return curve.valueAt(seconds);
}

SupportRating rateBattery(uint32_t pieceRow, uint32_t count) {
    const ArtilleryPieceRow& piece = artilleryPieceRow(pieceRow);
    const BasicLoadEntry& load = piece.basicLoad[0];
    if (load.ammunitionRow == 0) return {};
    const float radius = 208.0f * std::pow(pieceClassRow(piece.pieceClass).dispersion, 0.3f);
    const float e = areaRating(load.ammunitionRow, radius);
    // More pieces are worth less each: their rounds fall on the same ground.
    const float n = float(count);
    // The bracket is the worth of one piece among n: about 1.05 for a single piece and 1.0 for
    // four, sinking towards 0.917. Four pieces therefore rate about 3.8 times one, and a count of
    // 0 rates 0.
    const float v = n * float(load.roundsPerPiece) * e *
                    (8.310323715209961f / ((n + 4.3215356f) * (n + 4.3215356f) + 34.75431442260742f) +
                     0.916957437992096f);
    // Sustained fire counts four times as much as the maximum rate. One tube at 6 and 3 gives 4 *
    // (1.2 + 2.4) = 14.4; a four-tube ship at 12 and 6 gives 115.2 and is cut to 100.
    const float rate =
        std::clamp(float(piece.tubes) * 4.0f * (0.2f * piece.maxRate + 0.8f * piece.sustainedRate), 0.0f, 100.0f);
    // The rate weighs most in the middle of its span; the divisor stays above
    // 14,000 over 0..100, so it is never 0.
    const float b =
        v * ((3.8728088f + rate) * 3396.4615f / (2667.6923f * rate + 14615.384f - rate * rate)) * 0.24f;
    return {0.2f * b, b};
}

SupportRating rateBatteryRow(uint32_t row) {
    const BatteryRow& battery = batteryRow(row);
    return rateBattery(battery.pieceRow, battery.pieceCount);
}

SupportRoundRating rateSupportRound(uint32_t supportRow) {
    const SupportAmmunitionRow& row = supportAmmunitionRow(supportRow);
    SupportRoundRating r;
    float m = 1.0f;
    switch (uint32_t(row.kind)) {
        case uint32_t(SupportWeaponKind::Gun):
            r.hard = 0.06f;
            r.soft = 0.3f;
            break;
        case uint32_t(SupportWeaponKind::Bomb):
            m = row.guidance == 1 ? 6.8986487f : row.guidance == 2 ? 1.0f : 3.981072f;
            r.soft = 1.0f / m;
            break;
        case uint32_t(SupportWeaponKind::Rocket):
            m = 3.981072f;
            r.soft = 0.1f;
            break;
        default:  // a scattering weapon
            m = 10.0f;
            r.soft = 0.6f * (1.0f - row.accuracy);
            break;
    }
    // Without an ammunition row there is nothing to look up, so the kind's starting figures stand
    // as they are.
    if (row.ammunition == 0) return r;
    r.hard += areaRating(row.ammunition, 400.0f * m);
    r.soft *= armourValue(ammunitionTableRow(row.ammunition), false, 0.8f * row.speed);
    return r;
}

SupportRating rateAircraft(uint32_t typeRow) {
    const AircraftTypeRow& type = aircraftTypeRow(typeRow);
    SupportRating r;
    // The first load with support row 0 ends the list, so loads must be filled from the front; one
    // behind a gap would not count.
    for (size_t k = 0; k < 4 && type.loads[k].supportRow != 0; ++k) {
        const float c = float(type.loads[k].rounds);
        const SupportRoundRating round = rateSupportRound(type.loads[k].supportRow);
        // Despite their names, soft carries the armour value and feeds a, while hard carries the
        // area rating and feeds b. The exponents damp large loads: ten times the rounds gives
        // about 1.4 times a and 5 times b.
        r.a += std::pow(c, 0.15f) * round.soft * 1000.0f;
        r.b += std::pow(c, 0.7f) * round.hard * 1.7f;
    }
    const AirframeRow& airframe = airframeRow(type.airframe);
    const float w = 0.85f * 2.0f * aircraftResponseWeight(float(airframe.baseResponse)) *
                    aircraftTurnaroundWeight(float(airframe.turnaround));
    r.a *= w;
    r.b *= w;
    return r;
}

void describeBattery(uint32_t row, bool shortForm, const TextDatabase& texts, std::string& out) {
    const BatteryRow& battery = batteryRow(row);
    const ArtilleryPieceRow& piece = artilleryPieceRow(battery.pieceRow);
    out += std::to_string(battery.pieceCount) + " x ";
    if (!shortForm) {
        calibreText(ammunitionTableRow(piece.basicLoad[0].ammunitionRow), texts, out);
        out += ' ';
    }
    out += texts.lookup("name", int32_t(piece.kindText));
    if (shortForm) return;
    out += " (" + texts.lookup("name", int32_t(piece.nameText));
    if (piece.suffixText != 0) out += " " + texts.lookup("name", int32_t(piece.suffixText));
    out += ')';
}

void describeAircraft(uint32_t typeRow, bool shortForm, const TextDatabase& texts, std::string& out) {
    const AirframeRow& airframe = airframeRow(aircraftTypeRow(typeRow).airframe);
    if (!shortForm) {
        out += texts.lookup("name", int32_t(airframe.nameText));
        if (airframe.variantText != 0) out += " " + texts.lookup("name", int32_t(airframe.variantText));
        out += " (";
    }
    out += texts.lookup("aircraft purpose", int32_t(2 * airframe.purpose));
    const std::string second = texts.lookup("aircraft purpose", int32_t(2 * airframe.purpose + 1));
    if (!second.empty()) out += " " + second;
    if (!shortForm) out += ')';
}
