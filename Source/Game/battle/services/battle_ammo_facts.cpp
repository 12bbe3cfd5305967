// The ammunition table's answers to the tallies.
#include "battle/services/battle_ammo_facts.h"

#include "weapons/ammunition_table.h"
#include "weapons/penetration.h"
#include "weapons/tables/weapon_table.h"

namespace {

int32_t ammoFactsPersistentId(uint32_t type) { return int32_t(ammunitionIdByIndex(type)); }
// A negative id gives type 1 without a lookup; cast to unsigned, -1 would be looked up as
// 4294967295.
uint32_t ammoFactsTypeOfId(int32_t id) { return id < 0 ? 1u : ammunitionIndexById(uint32_t(id)); }
float ammoFactsProjectileMass(uint32_t type) { return ammunitionTableRow(type).massKg; }
float ammoFactsFillerMass(uint32_t type) { return ammunitionTableRow(type).fillerKg; }
uint32_t ammoFactsPenetratorType(uint32_t type) {
    return projectileKindOf(ammunitionTableRow(type)).penetratorType;
}
uint32_t ammoFactsCategory(uint32_t type) { return ammunitionTableRow(type).tallyCategory; }
// Rounds whose warhead class carries the flag the tallies read are left out
// of a weapon's usable rounds when the caller asks.
bool ammoFactsWarheadExcluded(uint32_t type) {
    // Two steps: the round's warhead index picks a warhead row, and that row's class picks the
    // entry holding the flag.
    return warheadClass(warheadRow(ammunitionTableRow(type).warhead).warheadClass).soldierFlagB != 0;
}

// The facts in force before the install; they mean something only while ammoTypeFactsInstalled is
// true.
AmmoTypeFacts savedAmmoTypeFacts;
bool ammoTypeFactsInstalled = false;

}  // namespace

AmmoTypeFacts ammunitionTableTypeFacts() {
    AmmoTypeFacts f;
    f.persistentId = ammoFactsPersistentId;
    f.typeOfId = ammoFactsTypeOfId;
    f.projectileMass = ammoFactsProjectileMass;
    f.fillerMass = ammoFactsFillerMass;
    f.penetratorType = ammoFactsPenetratorType;
    f.category = ammoFactsCategory;
    f.warheadExcluded = ammoFactsWarheadExcluded;
    return f;
}

void installBattleAmmoTypeFacts() {
    // A second install would save the table's own facts over the earlier ones, and the removal
    // could then no longer bring those back.
    if (ammoTypeFactsInstalled) return;
    savedAmmoTypeFacts = ammoTypeFacts;
    ammoTypeFacts = ammunitionTableTypeFacts();
    ammoTypeFactsInstalled = true;
}

void removeBattleAmmoTypeFacts() {
    // Without an install there is nothing saved, and the copy below would put default facts over
    // those in force.
    if (!ammoTypeFactsInstalled) return;
    ammoTypeFacts = savedAmmoTypeFacts;
    ammoTypeFactsInstalled = false;
}
