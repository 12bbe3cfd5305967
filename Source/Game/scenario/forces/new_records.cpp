/*
 * Turns formation templates into finished roster records. A template is expanded into a tree of
 * records, then each record is entered in the registry and given seeds, a set-up place and
 * quality, and slots that stand for an option group are resolved by a weighted draw. A memo
 * carries choices between slots that must agree. All chance comes from the one generator passed
 * along, so the order of draws is part of the result. Changing an option later rebuilds the slot
 * from its group and renumbers the whole tree.
 */
#include "scenario/forces/new_records.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <tuple>

#include "scenario/forces/template_availability.h"
#include "units/tables/squad_types.h"
#include "units/tables/team_types.h"

// Swaps the curve in optionTickets for a steeper one, which makes options of middling availability
// much rarer in the draw.
bool smallBattleFlag = false;

namespace {

// A draw of the purchase's generator in [0, 1).
float unitDraw(MapRandom& draws) { return std::min(float(draws.next()) * 0x1p-31f, 0.99999f); }

// A 32-bit seed from two draws: a record's seeds shape the men and vehicles made
// from it, so they follow the purchase's generator and never the clock.
uint32_t drawRecordSeed(MapRandom& draws) {
    // Drawn in a statement of its own: within one expression the language would leave the order of
    // the two draws open.
    const uint32_t high = draws.next();
    return (high << 16) ^ draws.next();
}

// A level from a spread over 0..5 given in hundredths.
int32_t drawFromSpread(MapRandom& draws, const std::array<int32_t, 6>& hundredths) {
    // The draw walks down the shares until it falls below zero. With shares 4, 16, 50, 20, 8, 2 a
    // draw of 0.375 gives 37, then 33, 17 and -33, so level 2.
    int32_t u = int32_t(unitDraw(draws) * 100.0f);
    for (int32_t level = 0; level < 6; ++level) {
        u -= hundredths[size_t(level)];
        if (u < 0) return level;
    }
    // Reached only when the shares add up to less than 100.
    return 2;
}

// Expansion stops at this depth: damaged tables must not nest without end.
constexpr int32_t kExpansionDepthLimit = 8;
// Option groups may name further groups, so a chain of them needs a limit of its own.
constexpr int32_t kOptionDepthLimit = 8;

// Fills the record and appends one child for each unit of an entry's count, expanding formations
// recursively. A formation past the depth limit keeps its own type but gets no children. Children
// hold a plain pointer to the record, so it must stay at its address.
void expandInto(RosterRecord& r, uint32_t templateRow, uint32_t nation, uint32_t branch, int32_t depth) {
    r.kind = kElementFormation;
    r.typeRow = templateRow;
    r.nation = nation;
    r.branch = branch;
    if (depth > kExpansionDepthLimit) return;
    const FormationTemplateRow& t = formationTemplate(templateRow);
    for (uint32_t i = 0; i < t.childCount(); ++i) {
        const TemplateChild& e = t.children[i];
        for (uint32_t k = 0; k < e.count; ++k) {
            auto c = std::make_unique<RosterRecord>();
            c->parent = &r;
            if (e.kind == kElementFormation) {
                expandInto(*c, e.row, nation, branch, depth + 1);
            } else {
                c->kind = e.kind;
                c->typeRow = e.row;
                c->nation = nation;
                c->branch = branch;
                c->crewTeam = e.crewTeam;
            }
            r.children.push_back(std::move(c));
        }
    }
}

// Picks the option classes that suit an equipment quality. Values outside 0 to 5 are treated like
// 2.
bool optionPassesFilter(int32_t mode, uint32_t cls) {
    switch (mode) {
        case 0: return cls == 0 || cls == 1;
        case 1: return cls != 4 && cls != 5;
        case 2: return cls == 2 || cls == 3;
        case 3: return cls >= 2;
        case 4: return cls == 4 || cls == 5;
        case 5: return cls == 1 || cls == 3 || cls == 5;
        default: return cls == 2 || cls == 3;
    }
}

// Second try when the narrow filter leaves nothing: only the two ends of the scale, 0 and 4, still
// keep classes out.
bool optionPassesWideFilter(int32_t mode, uint32_t cls) {
    if (mode == 0) return cls != 4 && cls != 5;
    if (mode == 4) return cls != 0 && cls != 1;
    return true;
}

// A crew family resolved for an adjustment; false when the family has no such crew.
bool applyCrewAdjustment(RosterRecord& r, int32_t value) {
    if (value < -6 || value > -1 || !isCrewFamily(r.crewTeam)) return false;
    // The family is saved before crewTeam becomes one of its variants, so that a later choice can
    // return to it and apply another adjustment.
    r.crewFamily = int32_t(r.crewTeam);
    r.crewTeam = crewVariantOf(r.crewTeam, value);
    r.crewAdjustment = value;
    return true;
}

// Settles the crew after a choice. A record without a crew takes the option's crew row if that
// lies in 0 to 1795; a vehicle whose crew row is 1796 or above must resolve it through a crew
// family and an adjustment of -6 to -1, or ends with no crew.
void crewStep(RosterRecord& r, int32_t optionCrew) {
    if (r.crewTeam < 1) r.crewTeam = (optionCrew >= 0 && optionCrew <= 1795) ? uint32_t(optionCrew) : 0;
    if (r.crewTeam < 1796 || r.kind != kElementVehicle) return;
    int32_t v = optionCrew;
    for (int32_t guard = 0; guard < 4; ++guard) {
        // A variant from an earlier adjustment goes back to its family first, because only a
        // family can be adjusted.
        if (!isCrewFamily(r.crewTeam) && r.crewFamily != 0) r.crewTeam = uint32_t(r.crewFamily);
        if (!isCrewFamily(r.crewTeam)) {
            r.crewTeam = 0;
            return;
        }
        if (v >= -6 && v <= -1) {
            applyCrewAdjustment(r, v);
            return;
        }
        if (v != 0) {
            r.crewTeam = 0;
            return;
        }
        // An option value of 0 defers to the adjustment already on the record. If that is -3, the
        // next pass applies -3 to the family.
        v = r.crewAdjustment;
        if (v == 0) {
            r.crewTeam = 0;
            return;
        }
    }
    r.crewTeam = 0;
}

// Resolves the option group named by the record's typeRow and overwrites the record with the
// chosen option. When that is another group, the same record goes round again, so optionGroups
// ends up as the path from the outermost group to the innermost.
void chooseOptionAt(RosterRecord& r, const PurchaseCatalogue& catalogue, ChoiceMemo& memo, int32_t equipmentQuality,
                    bool useAlternative, const NewRecordParams& date, MapRandom& draws, const ElementSource& elements,
                    int32_t depth) {
    const uint32_t g = r.typeRow;
    // Noted before anything can return, so changeOption finds the slot even when the group offers
    // nothing.
    r.optionGroups.push_back(g);
    const int32_t mode = equipmentQuality == 6 ? 2 : equipmentQuality;  // 6: the purchase panel's; none here
    const std::vector<OptionEntry> options = catalogue.groupOptions(g);
    if (options.empty()) return;  // nothing to choose: the slot stays empty and creates nothing
    const int32_t n = int32_t(options.size());
    std::vector<int32_t> tickets;
    auto addTickets = [&](bool wide) {
        for (int32_t i = 0; i < n; ++i) {
            const OptionEntry& o = options[size_t(i)];
            if (!(wide ? optionPassesWideFilter(mode, o.optionClass) : optionPassesFilter(mode, o.optionClass)))
                continue;
            // Availability weighs an option but does not exclude it: level 0 still earns one
            // ticket.
            const int32_t level = templateAvailability(useAlternative, o.kind, o.row, date.month, date.year,
                                                       date.region, 0, 0, elements);
            const int32_t t = optionTickets(level, o.kind == kElementArtillery, equipmentQuality == 6);
            tickets.insert(tickets.end(), size_t(t), i);
        }
    };
    // Narrow filter first, then the wide one, then one ticket for each option, so the draw below
    // always has tickets to pick from.
    addTickets(false);
    if (tickets.empty()) addTickets(true);
    if (tickets.empty())
        for (int32_t i = 0; i < n; ++i) tickets.push_back(i);
    int32_t index = 0;
    auto remembered = memo.find(g);
    if (remembered != memo.end()) {
        // A remembered choice uses up no draw. The clamp keeps the index inside this group's list.
        index = std::clamp(remembered->second, 0, n - 1);
    } else {
        // Two ordinary options at levels 7 and 5 hold 286 and 63 tickets, so the first wins about
        // 82 times in 100.
        index = tickets[size_t(unitDraw(draws) * float(tickets.size()))];
        if (catalogue.groupSameChoice(g)) memo[g] = index;
    }
    const OptionEntry& o = options[size_t(index)];
    r.kind = o.kind;
    r.typeRow = o.row;
    r.optionLabel = (o.kind == kElementSquad || o.kind == kElementTeam) ? int32_t(o.nameText) : 0;
    if (o.kind == kElementOptionGroup) {
        // The nested group's adjustment has to start from the family, not from a variant picked
        // one level up.
        if (!isCrewFamily(r.crewTeam) && r.crewFamily != 0) r.crewTeam = uint32_t(r.crewFamily);
        applyCrewAdjustment(r, o.crewValue);
        if (depth < kOptionDepthLimit)
            chooseOptionAt(r, catalogue, memo, equipmentQuality, useAlternative, date, draws, elements, depth + 1);
        else
            r.removed = 1;  // groups that lead back to themselves: nothing can be chosen
        return;
    }
    if (o.kind == kElementFormation) {
        // The catalogue keeps its expanded record; the slot receives copies of its children, which
        // the caller still has to finish.
        if (const RosterRecord* entry = catalogue.findTemplateRecord(o.row, r.nation, r.branch)) {
            r.appendChildCopies(*entry);
            r.setNationAndBranch(r.nation, r.branch);
        }
        r.crewTeam = 0, r.crewFamily = 0, r.crewAdjustment = 0;
    } else {
        // Asked with the record's own nation and branch, unlike the ticket weighing above. The
        // minimum means a choice can lower the record's level but not raise it.
        r.rarityLevel = std::min(r.rarityLevel, templateAvailability(true, o.kind, o.row, date.month, date.year,
                                                                     date.region, int32_t(r.nation),
                                                                     int32_t(r.branch), elements));
    }
    crewStep(r, o.crewValue);
}

// Finishes one record, either fresh (source null) or as a copy of source. A fresh record rolls its
// quality and finishes its children too; a copy takes the source's fields and link data, then gets
// its own id, seeds and place, and its children are left alone.
void finishAt(RosterRecord& r, ChoiceMemo& memo, const PurchaseCatalogue& catalogue, NewRecordParams& params,
              MapRandom& draws, const RosterRecord* source, bool useAlternative, const ElementSource& elements) {
    if (source != nullptr) {
        r.assignFields(*source);
        r.markFlag = 0;
        r.linkId = source->linkId;
        r.linkPresent = source->removed ? 0 : 1;
        r.linkSupply = uint8_t(source->quality.supply);
        r.linkVehicleState = uint8_t(source->quality.vehicleState);
        r.linkName = source->name;
    }
    RosterRecordRegistry& registry = RosterRecordRegistry::instance();
    const uint64_t id = registry.nextId();
    // The id is kept only if the registry accepted the record under it.
    if (registry.enter(id, r)) r.id = id;
    r.setupOrderCount = 0;
    r.seed = drawRecordSeed(draws);
    r.setupSeed = drawRecordSeed(draws);
    r.groupBytes = {0, 0, 0};
    // Formations, artillery and aircraft take no set-up place. An unresolved option group does
    // take one, since its choice is made further down.
    if (r.kind != kElementFormation && r.kind != kElementArtillery && r.kind != kElementAircraft) {
        const int32_t i = params.counter++;
        // Places fill rows of 25 cells, 8 units each, using every second cell. Elements 0 to 12
        // take cells 0 to 24 of row 0; element 13 gives q = 1 and cell 1, so neighbouring rows are
        // staggered. The two draws only jitter the spot within its cell.
        const int32_t q = (2 * i) / 25;
        const float u = unitDraw(draws);
        r.placement.x = 8.0f * (float(2 * i - 25 * q) + 1.0f + 0.4f + 0.2f * u);
        const float v = unitDraw(draws);
        r.placement.y = 8.0f * (float(q) + 1.0f + 0.45f + 0.1f * v);
        r.placement.mode = 0, r.placement.auxA = 0, r.placement.auxB = 0;
        r.placement.holdFire = 0, r.placement.orderFlag = 1;
    }
    if (source == nullptr) {
        r.newFlag = 1;
        QualityBlock& q = r.quality;
        q.experience = drawExperience(draws);
        q.motivation = drawMotivation(draws);
        q.equipmentQuality = params.equipmentQuality;
        q.fitness = params.fitness;
        q.leadership = drawLeadership(draws);
        q.headcount = 5;
        q.supply = params.supply;
        q.vehicleState = 3;
        q.uniformVariant = 0;
    } else {
        r.newFlag = 0;
    }
    if (r.kind == kElementOptionGroup)
        chooseOptionAt(r, catalogue, memo, params.equipmentQuality, useAlternative, params, draws, elements, 0);
    // Runs after the choice, so children brought in by a formation option are finished as well.
    if (source == nullptr)
        for (auto& c : r.children) finishAt(*c, memo, catalogue, params, draws, nullptr, useAlternative, elements);
}

using NameKey = std::tuple<uint32_t, uint32_t, int32_t, int32_t, uint32_t>;
// Types with equal keys count as having the same name, which is what makes renumberRecord number
// them.
NameKey nameKeyOf(const UnitNameRecord& n) { return {n.nameText, n.kindWord, n.number, n.letter, n.designationText}; }

}  // namespace

// ---- Catalogue ----

std::unique_ptr<RosterRecord> expandTemplate(uint32_t templateRow, uint32_t nation, uint32_t branch) {
    auto r = std::make_unique<RosterRecord>();
    expandInto(*r, templateRow, nation, branch, 0);
    return r;
}

std::vector<OptionEntry> TemplateCatalogue::groupOptions(uint32_t groupRow) const {
    std::vector<OptionEntry> out;
    const OptionGroupRow& g = optionGroup(groupRow);
    for (uint32_t i = 0; i < optionGroupUsableOptions(groupRow); ++i) out.push_back(g.options[i]);
    return out;
}

bool TemplateCatalogue::groupSameChoice(uint32_t groupRow) const { return optionGroup(groupRow).sameChoice != 0; }

const RosterRecord* TemplateCatalogue::findTemplateRecord(uint32_t templateRow, uint32_t nation,
                                                          uint32_t branch) const {
    if (formationTemplate(templateRow).empty()) return nullptr;
    // Expanded once for each template, nation and branch, then reused. The catalogue owns the
    // record behind the returned pointer.
    auto& slot = expanded_[{templateRow, nation, branch}];
    if (!slot) slot = expandTemplate(templateRow, nation, branch);
    return slot.get();
}

// ---- Quality ----

int32_t drawExperience(MapRandom& draws) { return drawFromSpread(draws, {4, 16, 50, 20, 8, 2}); }
int32_t drawMotivation(MapRandom& draws) { return drawFromSpread(draws, {3, 12, 55, 20, 8, 2}); }
// The last share is 0, so levels 0 to 4 become -2 to 2.
int32_t drawLeadership(MapRandom& draws) { return drawFromSpread(draws, {5, 20, 50, 20, 5, 0}) - 2; }

// ---- New records ----

int32_t optionTickets(int32_t level, bool offMapArtillery, bool equipmentQualityFromPanel) {
    const double a = double(std::clamp(level, 0, 7));
    // Levels 3 to 7 give 7, 24, 63, 143 and 286 tickets after the added one; in a small battle
    // they give 1, 1, 7, 51 and 277.
    const int32_t n = smallBattleFlag ? int32_t(std::trunc(1.4e-7 * std::pow(a, 11.0)))
                                      : int32_t(std::trunc(0.045 * std::pow(a, 4.5)));
    // The extra ticket keeps the count above zero, so an option that passes the filter can always
    // be drawn.
    const int32_t t = n + 1;
    return (offMapArtillery && !equipmentQualityFromPanel) ? 10 * t : t;
}

// Without a memo, shared choices agree only within this record's tree; passing one extends them
// over several records.
void finishNewRecord(RosterRecord& record, ChoiceMemo* memo, const PurchaseCatalogue& catalogue,
                     NewRecordParams& params, MapRandom& draws, const RosterRecord* source, bool useAlternative,
                     const ElementSource& elements) {
    ChoiceMemo local;
    finishAt(record, memo != nullptr ? *memo : local, catalogue, params, draws, source, useAlternative, elements);
}

void chooseOption(RosterRecord& record, const PurchaseCatalogue& catalogue, ChoiceMemo& memo, int32_t equipmentQuality,
                  bool useAlternative, const NewRecordParams& date, MapRandom& draws, const ElementSource& elements) {
    chooseOptionAt(record, catalogue, memo, equipmentQuality, useAlternative, date, draws, elements, 0);
}

// Renumbers the children of a record, depth first. Companies and platoons continue from the
// running counters where their nation numbers them through the force. Vehicles are always counted,
// squads and teams only when two of them share a name; otherwise those keep the number they had.
void renumberRecord(RosterRecord& r, int32_t& companyCounter, int32_t& platoonCounter, const ElementSource& elements) {
    if (r.children.empty()) return;
    int32_t f = 0;
    for (const auto& c : r.children) f += c->kind == kElementFormation ? 1 : 0;
    bool dupSquad = false, dupTeam = false;
    std::set<NameKey> squadKeys, teamKeys;
    int32_t companies = 0, platoons = 0;
    for (auto& c : r.children) {
        if (c->kind == kElementSquad && !dupSquad) {
            dupSquad = !squadKeys.insert(nameKeyOf(squadTypeNameRecord(c->typeRow))).second;
        } else if (c->kind == kElementTeam && !dupTeam) {
            dupTeam = !teamKeys.insert(nameKeyOf(teamTypeNameRecord(c->typeRow))).second;
        } else if (c->kind == kElementFormation) {
            renumberRecord(*c, companyCounter, platoonCounter, elements);
            if (c->number <= 0) continue;
            const uint32_t echelon = formationTemplate(c->typeRow).echelon;
            if (elements.numbersCompanies(c->nation, c->branch) && echelon == 7) {
                // Strips the offset of an earlier run so that repeated calls agree. With three
                // platoons and a counter of 3, number 5 goes back to 2 and becomes 5 again.
                if (c->number > f) c->number = (c->number - 1) % f + 1;
                c->number += companyCounter;
                ++companies;
            } else if (elements.numbersPlatoons(c->nation, c->branch) && echelon == 6) {
                if (c->number > f) c->number = (c->number - 1) % f + 1;
                c->number += platoonCounter;
                ++platoons;
            }
        }
    }
    int32_t vehicleNumber = 0, squadNumber = 0, teamNumber = 0;
    RosterRecord& first = *r.children.front();
    // The first child stands apart: five vehicles get 0 to 4 and three like-named teams 0 to 2,
    // but three like-named squads get 1 to 3.
    if (first.kind == kElementVehicle) first.number = 0;
    else if (first.kind == kElementSquad && dupSquad) first.number = 1, squadNumber = 1;
    else if (first.kind == kElementTeam && dupTeam) first.number = 0;
    for (size_t i = 1; i < r.children.size(); ++i) {
        RosterRecord& c = *r.children[i];
        if (c.kind == kElementVehicle) c.number = ++vehicleNumber;
        else if (c.kind == kElementSquad && dupSquad) c.number = ++squadNumber;
        else if (c.kind == kElementTeam && dupTeam) c.number = ++teamNumber;
    }
    // Advanced after the loop, so siblings at this level are not offset by one another.
    companyCounter += companies;
    platoonCounter += platoons;
}

namespace {

// Searches the tree for slots that passed through the group and rebuilds those holding something
// else. With no choice given, each such slot is chosen anew. A rebuilt slot keeps its id, seeds
// and place; only its new children are finished.
void changeOptionInTree(RosterRecord& r, ChoiceMemo& memo, const PurchaseCatalogue& catalogue, uint32_t groupRow,
                        const OptionChoice* choice, bool useAlternative, const NewRecordParams& date, MapRandom& draws,
                        const ElementSource& elements) {
    auto visitChildren = [&] {
        for (auto& c : r.children)
            changeOptionInTree(*c, memo, catalogue, groupRow, choice, useAlternative, date, draws, elements);
    };
    auto at = std::find(r.optionGroups.begin(), r.optionGroups.end(), groupRow);
    if (at == r.optionGroups.end()) {
        visitChildren();
        return;
    }
    // Last in the path means the group chose the present type directly; otherwise the next entry
    // is the nested group it chose.
    if (at + 1 == r.optionGroups.end()) {
        if (choice != nullptr && r.kind == choice->kind && r.typeRow == choice->row &&
            (r.crewFamily == choice->crewValue || r.crewAdjustment == choice->crewValue)) {
            visitChildren();  // already holds the choice
            return;
        }
    } else {
        if (choice != nullptr && *(at + 1) == choice->row) {
            visitChildren();  // the nested group chosen already
            return;
        }
        r.optionGroups.erase(at + 1, r.optionGroups.end());
    }
    // Rebuild the slot from its group.
    r.children.clear();
    r.kind = kElementOptionGroup;
    r.typeRow = groupRow;
    // Taken afresh from the parent, because choosing can only lower the level.
    if (r.parent != nullptr) r.rarityLevel = r.parent->rarityLevel;
    // Removed here because chooseOptionAt appends the group again.
    r.optionGroups.pop_back();
    if (r.crewFamily != 0) r.crewTeam = uint32_t(r.crewFamily);
    // Planting the index in the memo makes chooseOptionAt take the wanted option instead of
    // drawing, for this slot and later ones of the group. A match including the crew value is
    // preferred, then one without it, then the first option.
    if (choice != nullptr && memo.count(groupRow) == 0) {
        const std::vector<OptionEntry> options = catalogue.groupOptions(groupRow);
        int32_t index = -1;
        for (size_t i = 0; i < options.size() && index < 0; ++i)
            if (options[i].kind == choice->kind && options[i].row == choice->row && options[i].crewValue == choice->crewValue)
                index = int32_t(i);
        for (size_t i = 0; i < options.size() && index < 0; ++i)
            if (options[i].kind == choice->kind && options[i].row == choice->row) index = int32_t(i);
        memo[groupRow] = std::max(index, 0);
    }
    // Quality 6 filters like 2 and gives artillery no tenfold tickets.
    chooseOptionAt(r, catalogue, memo, 6, useAlternative, date, draws, elements, 0);
    // A copy, because finishAt advances the counter and the caller's parameters must stay as they
    // are.
    NewRecordParams params = date;
    for (auto& c : r.children) finishAt(*c, memo, catalogue, params, draws, nullptr, useAlternative, elements);
    int32_t companies = 0, platoons = 0;
    // Started from the root with zero counters, since company and platoon numbers run through the
    // whole tree.
    renumberRecord(r.root(), companies, platoons, elements);
}

}  // namespace

void changeOption(RosterRecord& record, const PurchaseCatalogue& catalogue, uint32_t groupRow,
                  const OptionChoice* choice, bool useAlternative, const NewRecordParams& date, MapRandom& draws,
                  const ElementSource& elements) {
    // One memo for the whole call, so slots of the same group across the tree receive the same
    // requested option.
    ChoiceMemo memo;
    changeOptionInTree(record, memo, catalogue, groupRow, choice, useAlternative, date, draws, elements);
}

void setMarkFlagTree(RosterRecord& record, uint8_t value) {
    record.markFlag = value;
    for (auto& c : record.children) setMarkFlagTree(*c, value);
}
