/*
 * Gives the rest of the game read access to one installed set of figure tables by row number or by
 * id. A lookup by id yields a row number, which the row accessors then turn into a reference. Bad
 * rows, unknown ids and a missing installation all give a usable result, so callers get no error
 * to test for.
 */
#include "soldiers/figure/figure_tables.h"

// Equipment rows name a node by its index here, so the order is fixed: the default tables' radio
// node 9 is "american_radio".
const char* const attachmentNodeNames[kAttachmentNodeCount] = {
    "",
    "chinstrap",
    "headgear",
    "storage-back",
    "german horizontal poncho",
    "german diagonal poncho",
    "german frame cluster",
    "german_radio",
    "soviet_radio",
    "american_radio",
    "british_radio",
    "american_ammo-rifle",
    "canadian_radio",
};

namespace {

const SoldierFigureTables emptyFigureTables;
const SoldierFigureTables* installedFigureTables = nullptr;

template <class T>
const T& figureRowOr(const std::vector<T>& rows, uint32_t row) {
    // One shared default row per row type, so the returned reference stays valid after the call.
    static const T empty{};
    return row < rows.size() ? rows[row] : empty;
}

// A linear search from row 0; with duplicate ids the lowest row wins.
template <class T, class Id>
uint32_t figureRowOfId(const std::vector<T>& rows, Id id) {
    for (uint32_t r = 0; r < rows.size(); ++r)
        if (rows[r].id == id) return r;
    // In the default equipment table id 203 gives row 3, while an unknown 999 gives row 1, the
    // chinstrap.
    return 1;
}

}  // namespace

const SoldierTypeRow& SoldierFigureTables::soldierType(uint32_t row) const { return figureRowOr(soldierTypes, row); }
const LoadoutRow& SoldierFigureTables::loadout(uint32_t row) const { return figureRowOr(loadouts, row); }
const SoldierKitRow& SoldierFigureTables::kit(uint32_t row) const { return figureRowOr(kits, row); }
const UniformKitRow& SoldierFigureTables::uniformKit(uint32_t row) const { return figureRowOr(uniformKits, row); }
const UniformRow& SoldierFigureTables::uniform(uint32_t row) const { return figureRowOr(uniforms, row); }
const FigureVariantRow& SoldierFigureTables::figureVariant(uint32_t row) const {
    return figureRowOr(figureVariants, row);
}
const EquipmentRow& SoldierFigureTables::equipmentRow(uint32_t row) const { return figureRowOr(equipment, row); }
uint32_t SoldierFigureTables::soldierTypeRowOfId(int32_t id) const { return figureRowOfId(soldierTypes, id); }
uint32_t SoldierFigureTables::uniformRowOfId(uint32_t id) const { return figureRowOfId(uniforms, id); }
uint32_t SoldierFigureTables::equipmentRowOfId(uint32_t id) const { return figureRowOfId(equipment, id); }
uint32_t SoldierFigureTables::uniformKitRowOfId(uint32_t id) const { return figureRowOfId(uniformKits, id); }

// Keeps only the pointer, so the tables must outlive their use; null brings back the empty set.
void installSoldierFigureTables(const SoldierFigureTables* tables) { installedFigureTables = tables; }
const SoldierFigureTables& soldierFigureTables() {
    return installedFigureTables ? *installedFigureTables : emptyFigureTables;
}

float supplyFactor(uint32_t supplyLevel) {
    static constexpr float kFactors[5] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
    // Levels above 4 count as full supply: 7 reads index 4 and gives 1.0.
    return kFactors[supplyLevel < 5 ? supplyLevel : 4];
}
