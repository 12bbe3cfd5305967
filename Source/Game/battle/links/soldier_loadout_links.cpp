// The soldier type loadout answers from the weapon tables, and the animation
// set a weapon is held with.
#include "battle/links/soldier_loadout_links.h"

#include <array>
#include <string>
#include <vector>

#include "battle/battle.h"
#include "battle/links/soldier_team_links.h"
#include "battle/services/battle_player_hook.h"
#include "map/terrain/terrain_types.h"
#include "soldiers/soldier.h"
#include "units/team/team.h"
#include "weapons/ammunition_table.h"
#include "weapons/choice/weapon_choice.h"
#include "weapons/items/grenade.h"
#include "weapons/ratings/effectiveness.h"
#include "weapons/tables/launcher_table.h"
#include "weapons/tables/mortar_table.h"
#include "weapons/tables/weapon_table.h"
#include "weapons/weapon/launcher.h"
#include "weapons/weapon/small_arms.h"
#include "weapons/weapon/weapon.h"

namespace {

// The weapon tables keep one availability schedule for every nation.
int32_t loadoutScheduleValue(const DateSchedule& s, uint32_t month, uint32_t year) {
    // Weapons, launchers and mortars read their availability through here, so a change to the
    // lookup reaches the three alike.
    return int32_t(s.valueAt(int32_t(month), int32_t(year)));
}

// The animation set rows of the hold styles 0..7 (rifle, pistol, machine
// pistol, light machine gun, tripod machine gun, shoulder launcher, mortar,
// crew-served piece).
constexpr std::array<uint32_t, 8> kHoldStyleAnimationSets = {9, 14, 18, 20, 17, 22, 28, 0};

}  // namespace

uint32_t WeaponTableLoadouts::pickWeaponType(uint32_t weaponType, uint32_t nation) const {
    uint32_t kitCode = 0;
    // kitCode starts at zero on every call and is not read afterwards, so the caller gets the
    // picked type and nothing else.
    return ::pickWeaponType(weaponType, 2, nation, kitCode, false);
}

uint32_t WeaponTableLoadouts::resolveWeaponVariant(uint32_t weaponType) const {
    // variant is filled for the table function's sake and dropped; a caller who needs both rows
    // asks pairedRows instead.
    uint32_t variant = 0;
    ::resolveWeaponVariant(weaponType, variant);
    // What goes back is the parameter as the table function left it. It is a copy, so the caller's
    // own variable stays as it was.
    return weaponType;
}

std::pair<uint32_t, uint32_t> WeaponTableLoadouts::pairedRows(uint32_t weaponType) const {
    // A type that is no variant is paired with itself, so type 12 gives {12, 12} and callers can
    // use both halves without asking which case they have.
    if (const WeaponVariant* v = weaponVariant(weaponType)) return {v->baseRow, v->variantRow};
    return {weaponType, weaponType};
}

std::array<uint32_t, 13> WeaponTableLoadouts::choiceEntries(uint32_t weaponType) const {
    // The slots start at zero and those past the last option stay so. Weights 5, 3, 0, 2 give two
    // types and eleven zeros: the fourth option is never reached, because the third ends the list.
    std::array<uint32_t, 13> out{};
    // An installed choiceListSource replaces the table altogether. If it answers null the result
    // is all zeros; the table is not asked as a second try.
    const ChoiceList* list = choiceListSource ? choiceListSource(weaponType) : weaponChoiceList(weaponType);
    if (!list) return out;
    for (size_t i = 0; i < out.size(); ++i) {
        // The options end at the first without weight.
        if (list->options[i].weight < 1) break;
        out[i] = list->options[i].weaponType;
    }
    return out;
}

// The answers from here on index the tables by row, so a variant or a choice list has to be
// brought down to a row before it is asked about.
bool WeaponTableLoadouts::weaponCrewServed(uint32_t row) const { return weaponTableRow(row).crewServed != 0; }
float WeaponTableLoadouts::weaponWeightKg(uint32_t row) const { return weaponTableRow(row).weightKg; }
uint32_t WeaponTableLoadouts::weaponFirstAmmo(uint32_t row) const {
    // The order of a row's ammunition list matters: its first entry is the answer, whatever else
    // the weapon fires.
    return weaponTableRow(row).ammunitionList[0].ammunitionType;
}
int32_t WeaponTableLoadouts::weaponRoundsPerLoad(uint32_t row) const {
    return weaponTableRow(row).roundsPerLoadCarried;
}

// The nation is left unnamed because the schedules do not depend on it; the parameter stays to
// match the base class's signature.
int32_t WeaponTableLoadouts::weaponAvailability(uint32_t row, uint32_t month, uint32_t year, uint32_t) const {
    return loadoutScheduleValue(weaponTableRow(row).availability, month, year);
}
int32_t WeaponTableLoadouts::launcherAvailability(uint32_t row, uint32_t month, uint32_t year, uint32_t) const {
    return loadoutScheduleValue(launcherTableRow(row).availability, month, year);
}
int32_t WeaponTableLoadouts::mortarAvailability(uint32_t row, uint32_t month, uint32_t year, uint32_t) const {
    return loadoutScheduleValue(mortarTableRow(row).availability, month, year);
}

uint32_t WeaponTableLoadouts::pickLauncherType(uint32_t launcher) const {
    // Null tells the resolver that no chance is wanted back; otherwise the call is the one
    // pickLauncherTypeWithChance makes.
    return resolveLauncherType(launcher, false, nullptr);
}
uint32_t WeaponTableLoadouts::pickLauncherTypeWithChance(uint32_t launcher, float& chance) const {
    return resolveLauncherType(launcher, false, &chance);
}
bool WeaponTableLoadouts::launcherCrewServed(uint32_t row) const { return launcherTableRow(row).crewServed != 0; }
float WeaponTableLoadouts::launcherWeightKg(uint32_t row) const { return launcherTableRow(row).weightKg; }
uint32_t WeaponTableLoadouts::launcherDefaultAmmo(uint32_t row) const {
    return launcherTableRow(row).ammunitionList[0].ammunitionType;
}
bool WeaponTableLoadouts::launcherFires(uint32_t row, uint32_t ammoType) const {
    // Index 0 is a real entry, the launcher's default round, so the test has to be for a negative
    // index and not for zero.
    return launcherAmmunitionIndex(row, ammoType) >= 0;
}

uint32_t WeaponTableLoadouts::ammunitionForDate(uint32_t type, uint32_t month, uint32_t year) const {
    ::ammunitionForDate(type, int32_t(month), int32_t(year));
    // The call above needs its leading colons: without them it would find this method again, with
    // month and year converted, and never return. The answer is the parameter as that call left
    // it.
    return type;
}

bool WeaponTableLoadouts::weaponAllowsPacking(uint32_t row) const { return weaponTableRow(row).limberable != 0; }
float WeaponTableLoadouts::mortarWeightKg(uint32_t row) const { return mortarTableRow(row).weightKg; }

std::pair<uint8_t, uint8_t> WeaponTableLoadouts::weaponModuleCodes(uint32_t row) const {
    // The narrowing keeps the low eight bits, so a module code has to stay within 0 to 255 (256
    // would read as 0). A weapon's second code is fixed at 0.
    return {uint8_t(weaponTableRow(row).moduleCode), 0};
}
uint8_t WeaponTableLoadouts::launcherModuleCode(uint32_t launcher) const {
    return uint8_t(launcherTableRow(launcher).moduleCode);
}

// ---- The weapons' effectiveness ratings ----

namespace {
// A group that pools no rounds at all still rates its weapons, with the
// rounds the rating gives every entry of the row.
const RatedAmmunition* pooledOrAll(const RatingAmmunition& ammunition) {
    // The address is that of the caller's own pool, not of a copy, so it must not be kept beyond
    // the rating call it is made for.
    return ammunition.empty() ? nullptr : &ammunition;
}
}  // namespace

WeaponEffectiveness WeaponTableLoadouts::weaponEffectiveness(uint32_t row, const RatingAmmunition& ammunition,
                                                             uint32_t month, uint32_t year) const {
    // The last factor is fixed at 1.0 here; a caller of this interface cannot vary it.
    return ::weaponEffectiveness(row, pooledOrAll(ammunition), month, year, 1.0f);
}
WeaponEffectiveness WeaponTableLoadouts::mortarEffectiveness(uint32_t row) const {
    // A mortar is rated by its row alone, with neither rounds nor date. The leading colons keep
    // the method from calling itself.
    return ::mortarEffectiveness(row);
}
WeaponEffectiveness WeaponTableLoadouts::launcherEffectiveness(uint32_t row, const RatingAmmunition& ammunition,
                                                               uint32_t month, uint32_t year) const {
    return ::launcherEffectiveness(row, pooledOrAll(ammunition), month, year);
}

const WeaponTableLoadouts& weaponTableLoadouts() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const WeaponTableLoadouts sources;
    return sources;
}

uint32_t weaponAnimationSetRowOf(const Weapon& w) {
    const uint32_t style = w.holdStyle();
    // Style 2 gives set 18 and style 7 gives set 0. A style past the array also gives 0, so a new
    // hold style needs its own entry there or its weapon is played with the empty-handed set.
    return style < kHoldStyleAnimationSets.size() ? kHoldStyleAnimationSets[style] : 0;
}

// ---- The soldiers' animation sets ----

uint32_t LinkedSoldierWorld::weaponAnimationSetRow(const Weapon* w) const {
    // A soldier with no weapon shares set 0 with the crew of a gun.
    return w ? weaponAnimationSetRowOf(*w) : 0;
}

AnimationSet* LinkedSoldierWorld::resolveAnimationSet(uint32_t row) {
    // A row outside the weapon sets falls back to set 0 before the lookup, so the animationSets
    // are not asked for a row they do not have.
    return ::resolveAnimationSet(animationSets, row < kWeaponAnimationSetCount ? row : 0);
}

// ---- The squad split's reading of weapons ----

namespace {
// Weapon classes that are no field arms; of them 6 and 8 are special weapons.
bool splitClassIsFieldArm(uint32_t weaponClass) {
    return weaponClass != 2 && weaponClass != 3 && weaponClass != 6 && weaponClass != 8;
}
constexpr uint32_t kSplitSmallArmsAmmunitionClass = 2;
}  // namespace

SplitWeaponFacts LinkedSoldierWorld::splitWeaponFacts(const Weapon* w) const {
    SplitWeaponFacts f;
    if (!w) return f;
    f.weaponClass = w->weaponClass();
    f.fieldArm = splitClassIsFieldArm(f.weaponClass);
    // A weapon is special by its class or by its default round's class, so the two flags do not
    // exclude each other: class 1 firing class 2 ammunition is both a field arm and special, while
    // class 3 firing anything else is neither.
    f.special = f.weaponClass == 6 || f.weaponClass == 8 ||
                ammunitionTableRow(w->defaultAmmunitionType()).ammunitionClass == kSplitSmallArmsAmmunitionClass;
    f.shortRange = w->isShortRange();
    f.disposable = w->isLimitedIssue();
    // The family goes over as its bare number, so renumbering its values changes what the split
    // reads.
    f.fireKind = uint32_t(w->family());
    f.crewServed = w->isCrewServed();
    return f;
}

uint32_t LinkedSoldierWorld::weaponVariant(const Weapon* w) const {
    // The cast yields null for a null weapon as well as for a launcher or mortar, so one test
    // covers them; 0 also stands for a small arm whose variantRow is 0.
    const auto* arms = dynamic_cast<const SmallArms*>(w);
    return arms ? arms->variantRow : 0;
}

float LinkedTeamWorld::soldierSplitScore(Soldier* s, uint32_t kind, const Team* team) const {
    // An empty place in a team scores 0 and so needs no check by the caller.
    if (!s) return 0.0f;
    // The score only reads the team's member list.
    return float(s->splitScore(kind, const_cast<Team*>(team)));
}

// ---- What the units ask of the player and of a soldier's kit ----

void LinkedUnitEnvironment::unitClicked(Unit& u) { battlePlayerHook().unitClicked(u); }

bool LinkedUnitEnvironment::soldierUsesAmmunition(const Soldier* s, uint32_t type) const {
    // The question is whether one of his three weapons can fire the type, not whether he has
    // rounds of it.
    if (!s) return false;
    for (const Weapon* w : {s->primaryWeapon, s->secondaryWeapon, s->thirdWeapon})
        if (w && w->ammunitionIndex(type) >= 0) return true;
    return false;
}

bool LinkedUnitEnvironment::soldierCarriesSmoke(const Soldier* s) const {
    // Smoke is told by the same table column that grenadeIsAimless reads, so the two answers have
    // to change together.
    if (!s) return false;
    for (const std::vector<Grenade*>* list : {&s->grenades, &s->items})
        for (const Grenade* g : *list)
            if (g && grenadeRow(g->type).smoke != 0) return true;
    return false;
}

// ---- A team's weapon and vehicle, and the ground ----

Weapon* LinkedSoldierWorld::teamFirstUsableWeapon(const Team& team) const {
    // The order decides: members as the team lists them, then primary, secondary and third weapon.
    // Neither rounds nor condition are looked at, and a crew weapon mounted on a vehicle is passed
    // over.
    for (const Soldier* s : team.soldiers) {
        if (!s) continue;
        for (Weapon* w : {s->primaryWeapon, s->secondaryWeapon, s->thirdWeapon})
            if (w && w->isCrewServed() && !w->vehicle) return w;
    }
    return nullptr;
}

std::string LinkedSoldierWorld::teamCrewWeaponModelName(const Team& team) const {
    // The name stays empty when the team has no such weapon.
    std::string name;
    if (const Weapon* w = teamFirstUsableWeapon(team)) w->modelName(name);
    return name;
}

bool LinkedSoldierWorld::vehicleBelongsTo(const Vehicle* v, const Unit& u) const {
    if (!v || u.vehicle != v) return false;
    const auto* team = dynamic_cast<const Team*>(&u);
    // A unit that is no team owns the vehicle by the pointer match alone. A team with a parent
    // squad is refused even when the vehicle is its own.
    return !team || !team->parentSquad;
}

int32_t LinkedSoldierWorld::terrainKindAt(float x, float y) const {
    const Battle* b = battleInstance;
    // -1 answers every case without a terrain kind: no battle, no map, a tile off the map, or a
    // terrain number past the table. The tile is checked before the map is read at it.
    if (!b || !b->map) return -1;
    const int32_t tx = BattleMap::roundToTile(x), ty = BattleMap::roundToTile(y);
    if (!b->map->tileInside(tx, ty)) return -1;
    const uint32_t terrain = b->map->terrainAt(tx, ty);
    return terrain < kTerrainTypeCount ? int32_t(terrainTypeTable[terrain].terrainKind) : -1;
}

float LinkedSoldierWorld::groundCoverDepth() const {
    const Battle* b = battleInstance;
    return b ? groundCoverDepthOfClass(b->groundCoverClass) : 0.0f;
}
