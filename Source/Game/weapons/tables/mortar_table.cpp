/*
 * Holds the infantry mortar rows and maps saved mortar ids onto them. makeMortarRow assembles each
 * row from positional arguments, and the array is built on the first lookup. A caller with a saved
 * id asks mortarRowById for the row number and passes that to mortarTableRow.
 */
#include "weapons/tables/mortar_table.h"

#include <initializer_list>

namespace {

// setupCode stays 3 and availability stays without entries, so each row made here rates 7 at every
// date.
MortarRow makeMortarRow(uint32_t number, uint32_t id, uint32_t name, const char* model, uint32_t dispersionKind,
                        uint32_t crew, uint32_t layout, int32_t rate, float traverseFigure, float traverseLimit,
                        float weight, uint32_t sound, uint32_t partA, uint32_t partB, uint32_t posture,
                        uint32_t holdStyle, std::initializer_list<MortarAmmunitionEntry> rounds) {
    MortarRow r;
    r.rowNumber = number;
    r.mortarId = id;
    r.nameNumber = name;
    r.modelName = model;
    r.dispersionKind = dispersionKind;
    r.crewSize = crew;
    r.crewLayout = layout;
    r.rateOfFire = rate;
    r.traverseFigureDeg = traverseFigure;
    r.traverseLimitDeg = traverseLimit;
    r.weightKg = weight;
    r.fireSound = sound;
    r.requiredParts = {partA, partB};
    r.firingPosture = posture;
    r.holdStyle = holdStyle;
    uint32_t i = 0;
    // Nothing checks the count, so a row may name at most 24 rounds. Entries after the last keep
    // type 0, which ends the list.
    for (const MortarAmmunitionEntry& e : rounds) r.ammunitionList[i++] = e;
    return r;
}

const std::array<MortarRow, kMortarRows>& mortarRows() {
    // The position in this list is the row number, so the first argument of each call must match
    // its place and the empty row must stay first. Rows 3 and 4 differ only in number, id and
    // weight.
    static const std::array<MortarRow, kMortarRows> rows = {
        MortarRow{},
        makeMortarRow(1, 3, 1369, "m2 mortar", 1, 3, 6, 18, 85, 3.94f, 5.8059826f, 56, 14, 17, 1, 0,
                      {{162, 1816}, {164, 1500}}),
        makeMortarRow(2, 4, 1351, "m1 mortar", 1, 3, 6, 18, 85, 3.66f, 20.184862f, 57, 13, 16, 1, 0,
                      {{166, 3007}, {167, 2340}, {174, 2255}, {178, 2223}}),
        makeMortarRow(3, 7, 10, "2inchmortar", 3, 1, 5, 8, 78, 10, 4.76272f, 56, 0, 0, 1, 11,
                      {{157, 457}, {160, 457}, {159, 457}}),
        makeMortarRow(4, 11, 10, "2inchmortar", 3, 1, 5, 8, 78, 10, 8.618256f, 56, 0, 0, 1, 11,
                      {{157, 457}, {160, 457}, {159, 457}}),
        makeMortarRow(5, 8, 69, "m1 mortar", 1, 3, 6, 10, 80, 5.5f, 19.958065f, 57, 21, 22, 1, 0,
                      {{170, 2560.32f}, {179, 2560.32f}, {176, 2560.32f}}),
        makeMortarRow(6, 14, 1293, "grw36_mortar", 1, 2, 4, 30, 77, 17, 8.618256f, 56, 29, 0, 2, 0, {{155, 520}}),
        makeMortarRow(7, 5, 2195, "grw-34", 1, 3, 6, 16, 85, 7, 18.279774f, 57, 15, 18, 1, 0,
                      {{171, 2400}, {180, 2400}}),
        makeMortarRow(8, 15, 1220, "grw-42", 1, 3, 6, 16, 85, 7, 8.5f, 57, 30, 31, 1, 0, {{171, 1100}, {180, 1100}}),
        makeMortarRow(9, 12, 596, "brixia-45mm", 1, 2, 5, 14, 80, 3, 15.422141f, 56, 0, 0, 2, 0, {{154, 534.924f}}),
        makeMortarRow(10, 13, 1454, "m35-81mm", 1, 3, 6, 18, 85, 3.66f, 21.318842f, 57, 27, 28, 1, 0,
                      {{172, 4050.792f}, {173, 1499.616f}, {181, 4050.792f}}),
    };
    return rows;
}

// The row of each saved id below 16.
constexpr uint32_t kMortarIdRows[16] = {0, 1, 1, 1, 2, 7, 1, 3, 5, 1, 1, 4, 9, 10, 6, 8};

}  // namespace

// The fallback to row 0 yields an empty ammunition list, not a usable mortar.
const MortarRow& mortarTableRow(uint32_t row) { return mortarRows()[row < kMortarRows ? row : 0]; }

// The id table must be kept in step with the mortarId of each row: row 7 has id 5, so element 5
// holds 7. Id 0 gives the empty row. No file version is considered, so id 12 reads row 9 here even
// if it comes from a file older than kMortarIdRenumberVersion.
uint32_t mortarRowById(uint32_t id) { return id < 16 ? kMortarIdRows[id] : 1; }
