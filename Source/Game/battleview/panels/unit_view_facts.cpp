/*
 * Turns a selected unit or vehicle into the plain facts a soldier view shows: image names, titles,
 * strength, morale, fatigue, chain of command, ammunition, equipment and vehicle status.
 * gatherUnitViewFacts does the work in one pass: it settles which unit and vehicle to describe,
 * derives what the viewer may see, and then fills one record. Small helpers hide whether the unit
 * is a squad or a team, while others map levels to image names, pulse and bonus indices. Two hit
 * tests turn a point into an equipment cell or a chain line, and their limits match the number of
 * entries gathered here.
 */
#include "battleview/panels/unit_view_facts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/text/text_database.h"
#include "soldiers/soldier.h"
#include "units/formation.h"
#include "units/supply/ammo_tally.h"
#include "units/tables/squad_types.h"
#include "units/tables/team_types.h"
#include "units/tables/unit_lookups.h"
#include "units/unit.h"
#include "vehicles/names/vehicle_names.h"
#include "vehicles/vehicle.h"
#include "weapons/ammunition/ammunition_queries.h"
#include "weapons/ammunition_table.h"

// Row order matters: gatherUnitViewFacts reads row n from slot n + 1 of the equipment counts, so
// slot 0 has no row here. The count arrays hold 16 slots, which leaves room for 15 rows; one more
// would read past their end.
const SpecialEquipmentRow specialEquipmentTable[kSpecialEquipmentRows] = {
    {2000, 0, 1, "radio"},          {780, 0, 1, "demo charge"},        {585, 0, 1, "breach kit"},
    {514, 0, 1, "binoculars"},      {492, 0, 1, "bazooka"},            {1912, 0, 1, "piat"},
    {1889, 0, 1, "panzerschreck"},  {1882, 0, 1, "panzerfaust 30k"},   {1881, 0, 1, "panzerfaust 30"},
    {1883, 0, 1, "panzerfaust 60"}, {1884, 0, 1, "panzerfaust 100"},   {435, 0, 1, "bazooka rocket"},
    {435, 0, 1, "piat projectile"}, {435, 0, 1, "panzerschreck rocket"}, {433, 0, 1, "rifle grenade at"},
};

const char* const portraitNationNames[kPortraitNations] = {
    "usa", "british", "canadian", "new zealand", "polish", "french", "brazilian",
    "south african", "indian", "german", "ss", "luftwaffe", "italian"};
// Index 0 is a placeholder so that branch numbers can index directly; the image name functions
// refuse branch 0.
const char* const portraitBranchNames[kPortraitBranches] = {
    "", "infantry", "mech infantry", "armored infantry", "armor", "airborne infantry", "special forces",
    "artillery", "air", "fortification"};
// Runs parallel to portraitNationNames, so both need the same order. Several nations share a set
// of rank images: index 4, polish, uses the british ones.
const char* const rankPrefixByNation[kPortraitNations] = {
    "usa", "british", "british", "british", "british", "usa", "usa",
    "british", "british", "german", "german ss", "german lw", "italian"};

namespace {

// Every item a unit carries that is counted, not shot: grenades and the rest.
constexpr uint32_t kItemAmmunitionType = 512;
constexpr int32_t kMaxAmmunitionLines = 4;
// Six cells fill the grid of two columns and three rows that equipmentCellAt resolves.
constexpr size_t kMaxEquipmentCells = 6;

// Asks the unit as a squad first, then as a team; a unit that is neither counts 0. The helpers
// below follow the same order.
uint32_t unitMemberCount(Unit& u, bool all) {
    if (Squad* q = u.asSquad()) return q->memberCount(all);
    if (Team* t = u.asTeam()) return t->memberCount(all);
    return 0;
}

uint32_t unitNominalStrength(Unit& u) {
    if (Squad* q = u.asSquad()) return q->nominalStrength();
    if (Team* t = u.asTeam()) return t->nominalStrength();
    return 0;
}

uint32_t unitFatigueLevel(Unit& u) {
    if (Squad* q = u.asSquad()) return q->fatigueLevel();
    if (Team* t = u.asTeam()) return t->fatigueLevel();
    return 0;
}

float unitPressure(Unit& u) {
    if (Squad* q = u.asSquad()) return q->pressureLevel();
    if (Team* t = u.asTeam()) return t->pressureLevel();
    return 0.0f;
}

// The two counters are cleared first, so a unit that is neither squad nor team reports zero for
// both and leaves the tally as it was.
void unitAmmunition(Unit& u, AmmoTally& tally, uint32_t& items, uint32_t& grenades) {
    items = grenades = 0;
    if (Squad* q = u.asSquad()) q->ammunition(tally, items, grenades);
    else if (Team* t = u.asTeam()) t->ammunition(tally, items, grenades);
}

// A team is counted directly, a squad as the sum of its subunits.
void unitEquipment(Unit& u, uint32_t counts[16]) {
    std::fill(counts, counts + 16, 0u);
    if (Team* t = u.asTeam()) {
        t->countEquipment(counts, false);
        return;
    }
    if (Squad* q = u.asSquad())
        for (uint32_t i = 0; i < q->subunitCount(); ++i)
            if (Team* t = q->subunit(i)) {
                // A fresh zeroed array for each subunit keeps one team's counts out of the next
                // one's sum.
                uint32_t part[16] = {};
                t->countEquipment(part, false);
                for (int k = 0; k < 16; ++k) counts[k] += part[k];
            }
}

std::string formationName(const Formation& f) { return f.name.value_or(std::string()); }

// The unit's own name, else its type's name with its number.
std::string unitTitle(Unit& u, uint32_t style) {
    if (u.hasName && !u.name.empty()) return u.name;
    UnitNameRecord record;
    if (Squad* q = u.asSquad()) record = squadTypeNameRecord(q->squadType);
    else if (Team* t = u.asTeam()) record = teamTypeNameRecord(uint32_t(t->teamType));
    std::string out;
    formatUnitName(record, out, 0, style, u.number, false, false, nullptr, u.tag.force, u.tag.branch);
    return out;
}

// Items get a fixed text before any table lookup. Without a row or a text database the result is
// the bare number, such as "#37".
std::string ammunitionName(uint32_t type, int32_t width) {
    if (type == kItemAmmunitionType) return hudText("soldier state display", 11);
    const AmmunitionRow* row = ammunitionRow ? ammunitionRow(type) : nullptr;
    if (!row || !activeTextDatabase) return "#" + std::to_string(type);
    std::string name;
    // Tries styles 0, 1 and 2 and stops at the first that fits the width. If none fits, the style
    // 2 name is returned although it is too wide, so callers can't rely on the limit.
    for (uint32_t style = 0; style < 3; ++style) {
        name.clear();
        describeAmmunition(*row, style, *activeTextDatabase, name);
        if (hudTextWidth(kFontJv7White, name) <= width) break;
    }
    return name;
}

std::string vehicleTitle(Vehicle& v, bool shortForm) {
    std::string out;
    formatVehicleName(v.typeRow(), out, 0, 0, false, nullptr, shortForm, v.tag.force, v.tag.branch);
    return out;
}

}  // namespace

// Empty for a nation or branch out of range. Nation 9 with branch 1 gives "portrait german
// infantry".
std::string portraitImageName(uint32_t nation, uint32_t branch) {
    if (nation >= uint32_t(kPortraitNations) || branch < 1 || branch >= uint32_t(kPortraitBranches)) return {};
    return std::string("portrait ") + portraitNationNames[nation] + " " + portraitBranchNames[branch];
}

// Ranks 0 to 17 are accepted and written with two digits: rank 5 of nation 2 gives "british rank
// 05".
std::string rankImageName(int32_t rank, uint32_t nation) {
    if (nation >= uint32_t(kPortraitNations) || rank < 0 || rank > 17) return {};
    char digits[8];
    std::snprintf(digits, sizeof digits, "%02d", rank);
    return std::string(rankPrefixByNation[nation]) + " rank " + digits;
}

std::string branchImageName(uint32_t branch, uint32_t nation) {
    if (nation >= uint32_t(kPortraitNations) || branch < 1 || branch >= uint32_t(kPortraitBranches)) return {};
    return std::string(portraitNationNames[nation]) + " " + portraitBranchNames[branch];
}

// The scale isn't monotone: 4 and 5 pulse strongest, while 6 falls back to the same pulse as 3.
// moraleBonusIndex also pairs 3 with 6.
int32_t moralePulseOf(uint32_t m) {
    if (m == 4 || m == 5) return 2;
    if (m == 3 || m == 6) return 1;
    return 0;
}

int32_t fatiguePulseOf(uint32_t level) {
    if (level >= 5) return 2;
    if (level >= 3) return 1;
    return 0;
}

int32_t moraleBonusIndex(uint32_t m) {
    switch (m) {
        case 0: return 3;
        case 1:
        case 2: return 2;
        case 3:
        case 6: return 1;
        default: return 0;
    }
}

// The steps differ from those of fatiguePulseOf: level 3 gives bonus 1 and pulse 1, level 4 gives
// bonus 0 but still pulse 1.
int32_t fatigueBonusIndex(uint32_t level) {
    if (level <= 1) return 2;
    if (level <= 3) return 1;
    return 0;
}

// Cells are numbered from the bottom row up, two to a row, each 49 by 38 pixels. For x 360, y 10
// the column is 50 / 49 = 1 and the row term 2 * (2 - 0) = 4, so the cell is 5; x 310, y 121 gives
// cell 0.
int32_t equipmentCellAt(int32_t x, int32_t y) {
    if (x < 310 || x > 405 || y < 8 || y > 121) return -1;
    return (x - 310) / 49 + 2 * (2 - (y - 8) / 38);
}

int32_t chainLineAt(int32_t x, int32_t y) {
    if (x < 7 || x > 113) return -1;
    for (int32_t line = 0; line < 4; ++line) {
        const int32_t top = 63 - 14 * line;
        if (y >= top - 10 && y <= top) return line;
    }
    return -1;
}

// A squad also counts as heading the formation when the headquarters is one of its subunits, not
// only when it is the headquarters itself.
bool unitHeadsItsFormation(Unit& u) {
    const Formation* f = u.formation;
    const Unit* hq = f ? f->headquartersEntity() : nullptr;
    if (!hq) return false;
    if (hq == &u) return true;
    if (Squad* q = u.asSquad())
        for (uint32_t i = 0; i < q->subunitCount(); ++i)
            if (q->subunit(i) == hq) return true;
    return false;
}

// A squad with a single subunit is shown as that subunit, so its name, vehicle and leader come
// from the team.
Unit* displayUnitOf(Unit* unit) {
    if (!unit) return nullptr;
    if (Squad* q = unit->asSquad())
        if (q->subunitCount() == 1 && q->subunit(0)) return q->subunit(0);
    return unit;
}

UnitViewFacts gatherUnitViewFacts(Unit* u, Vehicle* v, uint32_t localSide, const HudViewRights& rights,
                                  bool endWindowExists) {
    UnitViewFacts facts;
    // A vehicle selected alone brings in its owner for titles and side, but unitSelected stays
    // false because v is still set.
    if (!u && v && v->ownerUnit) u = v->ownerUnit;
    if (!u && !v) return facts;
    facts.anything = true;
    facts.unitSelected = u && !v;
    facts.side = u ? u->tag.side : v->tag.side;
    // Full view needs the own side, the end window or the inspect right. The shown flag is wider:
    // it also accepts the right to see an enemy's unit box.
    facts.full = facts.side == localSide || endWindowExists || rights.inspectEnemyUnits;
    facts.shown = facts.full || rights.revealEnemyUnitBox;
    Unit* t = displayUnitOf(u);
    // The link must hold both ways: the unit points to the vehicle and the vehicle names this unit
    // as owner. Otherwise the unit is treated as being on foot.
    Vehicle* owned = t && t->vehicle && t->vehicle->ownerUnit == t ? t->vehicle : nullptr;
    Vehicle* status = owned ? owned : v;
    Formation* f = t ? t->formation : nullptr;
    const bool hq = t && unitHeadsItsFormation(*t);
    if (facts.shown) {
        if (facts.unitSelected && t) {
            facts.portrait = portraitImageName(t->tag.force, t->tag.branch);
            facts.branchImage = branchImageName(t->tag.branch, t->tag.force);
            if (Soldier* leader = t->leaderSoldier(true))
                facts.rankImage = rankImageName(leader->rank, leader->tag.force);
        }
        if (owned || (!t && v)) {
            facts.titleA = vehicleTitle(owned ? *owned : *v, false);
            if (t) facts.titleB = unitTitle(*t, 1);
        } else if (f && hq) {
            facts.titleA = formationName(*f) + " " + hudText("headquarters", 0);
        } else if (t) {
            facts.titleA = unitTitle(*t, 2);
            if (f) facts.titleB = formationName(*f);
        }
    }
    // The strength figures are filled even when shown is false; the details further in depend on
    // it.
    if (facts.unitSelected && t) {
        const uint32_t n = unitMemberCount(*t, false);
        facts.membersInAction = int32_t(n);
        // Takes the larger of the nominal strength and all members, so an overstrength unit
        // doesn't hide losses: nominal 12, 13 members and 9 in action give 13 and 4 casualties.
        facts.nominalStrength = int32_t(std::max(unitNominalStrength(*t), unitMemberCount(*t, true)));
        facts.casualties = std::max(0, facts.nominalStrength - facts.membersInAction);
        if (facts.shown) {
            if (Soldier* leader = t->leaderSoldier(true)) {
                facts.hasLeader = true;
                facts.leaderName = leader->name;
                // Leadership is held to -2 to 2 and shifted to an index from 0 to 4: 1 becomes 3,
                // and -5 becomes 0.
                facts.leaderBonus = std::clamp(leader->leadership, -2, 2) + 2;
            }
            uint32_t counted = 0;
            const float level = t->averageLevel(&counted);
            facts.experience = int32_t(std::lround(std::max(0.0f, level)));
            // With nobody in action, fatigue and morale keep the record's initial values.
            if (n > 0) {
                const uint32_t fatigue = unitFatigueLevel(*t);
                facts.fatigue = int32_t(fatigue);
                facts.fatiguePulse = fatiguePulseOf(fatigue);
                facts.fatigueBonus = fatigueBonusIndex(fatigue);
                const uint32_t m = t->conditionLevel();
                facts.morale = int32_t(m);
                facts.moralePulse = moralePulseOf(m);
                facts.moraleBonus = moraleBonusIndex(m);
            }
            UnitSituation situation;
            t->situationRecord(situation);
            facts.links[0] = std::min(situation.a, 2u);
            facts.links[1] = std::min(situation.b, 2u);
            facts.links[2] = std::min(situation.c, 2u);
            facts.chainBroken = situation.d != 0;
            if (f) {
                // A headquarters skips its own formation and starts the chain with the parent. For
                // other units the first entry is connected when the chain isn't broken and at
                // least one of the three links is above 0.
                if (!hq)
                    facts.chain.push_back({formationName(*f), !facts.chainBroken &&
                                                                  (facts.links[0] | facts.links[1] | facts.links[2]) != 0});
                // Climbs the parents until the chain holds four entries, the number of lines
                // chainLineAt can hit. A parent without a headquarters, or with an inactive one,
                // is listed as not connected.
                for (Formation* p = f->parent; p && facts.chain.size() < 4; p = p->parent) {
                    Unit* head = p->headquartersEntity();
                    facts.chain.push_back({formationName(*p), head && head->isActive()});
                }
            }
            if (n > 0) {
                AmmoTally tally;
                uint32_t items = 0, grenades = 0;
                unitAmmunition(*t, tally, items, grenades);
                std::vector<std::pair<uint32_t, int32_t>> entries;
                for (uint32_t type = AmmoTally::kFirstType; type <= AmmoTally::kLastType; ++type) {
                    const int32_t rounds = tally.count(type);
                    if (rounds > 0) entries.push_back({type, rounds});
                }
                // Items and grenades share one entry, added only when there are some.
                if (items + grenades > 0) entries.push_back({kItemAmmunitionType, int32_t(items + grenades)});
                std::sort(entries.begin(), entries.end());
                // The total covers every entry, including those that get no line of their own.
                for (const auto& e : entries) facts.totalRounds += e.second;
                // Drawn from the last backward, four lines at most.
                for (auto it = entries.rbegin(); it != entries.rend() && int32_t(facts.ammunition.size()) < kMaxAmmunitionLines; ++it)
                    facts.ammunition.push_back({it->first, ammunitionName(it->first, 65), it->second});
                uint32_t counts[16];
                unitEquipment(*t, counts);
                for (int32_t row = 0; row < kSpecialEquipmentRows && facts.equipment.size() < kMaxEquipmentCells; ++row) {
                    const SpecialEquipmentRow& r = specialEquipmentTable[row];
                    // Vehicle-only equipment needs a vehicle, either the unit's own or the one
                    // passed in.
                    if (counts[row + 1] > 0 && r.shown && (status || !r.vehicleOnly))
                        facts.equipment.push_back({row, int32_t(counts[row + 1])});
                }
            }
        }
        // This sits outside the shown block: the right to see enemy soldiers is enough for
        // suppression, even if the unit box stays hidden.
        if (n > 0 && (facts.full || rights.revealEnemySoldiers)) {
            facts.suppressionShown = true;
            // Pressure of 100 or more fills the bar, and 40 gives 0.4.
            facts.suppression = std::clamp(unitPressure(*t) / 100.0f, 0.0f, 1.0f);
            // Pinned: hard pressed on foot while still holding together.
            facts.pinned = !owned && unitPressure(*t) >= 25.0f && t->conditionLevel() < 5;
        }
    }
    if (status) {
        const bool own = status->tag.side == localSide;
        if (status->isKnockedOutFor(localSide) || (status->condition >= 2 && rights.inspectEnemyUnits))
            facts.vehicleStatusText = status->condition >= 3 ? (own ? 2 : 0) : 0;
        else if (own || endWindowExists || rights.inspectEnemyUnits || rights.revealEnemyVehicleState) {
            // Mobility 1 and 2 give codes 5 and 6 for any vehicle in question. Codes 4 and 3 are
            // set only when a vehicle was passed in, so a selected unit with a vehicle in another
            // state keeps the initial value.
            const uint32_t mobility = status->mobilityStatus();
            if (mobility == 1) facts.vehicleStatusText = 5;
            else if (mobility == 2) facts.vehicleStatusText = 6;
            else if (v) facts.vehicleStatusText = mobility == 3 ? 4 : 3;
        }
    }
    return facts;
}
