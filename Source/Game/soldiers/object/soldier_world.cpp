/*
 * Supplies the default answers of SoldierWorld that come from the installed figure tables, and
 * keeps the one world and one journal that soldiers reach through free functions. A battle
 * installs its own world to override these answers; until then soldierWorld() returns a built-in
 * default. The installed pointers are not owned, so whoever installs an object must keep it alive
 * until it is replaced or cleared with null.
 */
#include "soldiers/object/soldier_world.h"

#include <algorithm>

#include "soldiers/figure/default_figure_tables.h"
#include "soldiers/figure/figure_tables.h"
#include "soldiers/figure/uniform_choice.h"
#include "units/unit.h"

// Judges a tag by its form: 1 to 31 lower-case letters, digits, dashes or underscores. Dots and
// slashes fail, so a tag cannot form a path; "west_2" passes and "West.2" does not.
bool SoldierWorld::isKnownVariantTag(const std::string& tag) const {
    if (tag.empty() || tag.size() > 31) return false;
    for (char c : tag) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!plain) return false;
    }
    return true;
}

float missionTemperatureFOfRow(int32_t row) {
    static constexpr float kDegreesByRow[] = {97.0f, 85.0f, 73.0f, 54.0f, 35.0f, 17.0f, -5.0f};
    constexpr int32_t kRows = int32_t(sizeof kDegreesByRow / sizeof kDegreesByRow[0]);
    // Row 6 gives -5, while rows -1 and 7 both fall back to 54, the same value as row 3.
    return row >= 0 && row < kRows ? kDegreesByRow[row] : SoldierWorld::kDefaultMissionTemperatureF;
}

// The leadership figures stay 0, so soldierLeadership() takes 0 to 2 off most roles and nothing
// off classes 1 and 3.
NationFacts SoldierWorld::nation(uint32_t nation) const {
    NationFacts f;
    f.nameListCode = f.skinName = figureLookNames[figureLookOfForce(nation)];
    return f;
}

SoldierTypeColumns SoldierWorld::soldierType(uint32_t type) const {
    const SoldierFigureTables& t = soldierFigureTables();
    const SoldierTypeRow& row = t.soldierType(type);
    SoldierTypeColumns c;
    c.role = row.role;
    c.uniformChoice = row.uniformChoice;
    c.loadout = row.loadout;
    c.kit = row.kit;
    // The weapon type and gear flag are not in the type's own row but are followed through its
    // loadout and kit rows.
    c.weaponType = t.loadout(row.loadout).mainWeaponType;
    c.firstGearFlag = t.kit(row.kit).gearFlags[0];
    return c;
}

uint32_t SoldierWorld::kitConcealment(uint32_t kitRow) const {
    return std::min<uint32_t>(soldierFigureTables().uniformKit(kitRow).concealment, 2);
}

namespace {
// Without tables (a soldier on his own) an id is its row.
template <class Rows>
bool figureTablesMissing(const Rows& rows) { return rows.empty(); }
}  // namespace

// Rows and ids convert in pairs, and both directions must make the same empty-table test: then row
// 7 is saved as 7 and read back as 7.
uint32_t SoldierWorld::soldierTypeId(uint32_t row) const {
    const auto& t = soldierFigureTables();
    return figureTablesMissing(t.soldierTypes) ? row : uint32_t(t.soldierType(row).id);
}
uint32_t SoldierWorld::soldierTypeRowOfId(uint32_t id) const {
    const auto& t = soldierFigureTables();
    return figureTablesMissing(t.soldierTypes) ? id : t.soldierTypeRowOfId(int32_t(id));
}
uint32_t SoldierWorld::kitId(uint32_t row) const {
    const auto& t = soldierFigureTables();
    return figureTablesMissing(t.uniformKits) ? row : t.uniformKit(row).id;
}
uint32_t SoldierWorld::kitRowOfId(uint32_t id) const {
    const auto& t = soldierFigureTables();
    return figureTablesMissing(t.uniformKits) ? id : t.uniformKitRowOfId(id);
}
uint32_t SoldierWorld::uniformId(uint32_t row) const {
    const auto& t = soldierFigureTables();
    return figureTablesMissing(t.uniforms) ? row : t.uniform(row).id;
}
uint32_t SoldierWorld::uniformRowOfId(uint32_t id) const {
    const auto& t = soldierFigureTables();
    return figureTablesMissing(t.uniforms) ? id : t.uniformRowOfId(id);
}
uint32_t SoldierWorld::equipmentId(uint32_t row) const {
    const auto& t = soldierFigureTables();
    return figureTablesMissing(t.equipment) ? row : t.equipmentRow(row).id;
}
uint32_t SoldierWorld::equipmentRowOfId(uint32_t id) const {
    const auto& t = soldierFigureTables();
    return figureTablesMissing(t.equipment) ? id : t.equipmentRowOfId(id);
}
uint32_t SoldierWorld::chooseUniformAgain(uint32_t type, uint32_t nation, uint32_t branch) const {
    // Uniform variant and weapon row are passed as 0, so the result can differ from the choice
    // made in Soldier::create.
    return chooseUniform(soldierType(type).uniformChoice, nation, branch, 0, 0, battleMonth(), battleYear());
}

uint32_t SoldierWorld::teamSide(const Team& team) const { return team.tag.side; }

namespace {
SoldierWorld defaultSoldierWorld;
SoldierWorld* installedSoldierWorld = nullptr;
SoldierJournal* installedSoldierJournal = nullptr;
}  // namespace

// Null brings back the default world.
void installSoldierWorld(SoldierWorld* world) { installedSoldierWorld = world; }
SoldierWorld& soldierWorld() { return installedSoldierWorld ? *installedSoldierWorld : defaultSoldierWorld; }

void installSoldierJournal(SoldierJournal* journal) { installedSoldierJournal = journal; }
// Unlike soldierWorld() this has no fallback, so callers must test for null.
SoldierJournal* soldierJournal() { return installedSoldierJournal; }
