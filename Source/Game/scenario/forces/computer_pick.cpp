/*
 * Builds a catalogue of the nation's formation templates and the single units found in them, then
 * runs a fixed series of passes that buy from it. A pass lists candidates, draws one by weight,
 * copies it, prunes and trims the copy until it fits, and adds it to a list of formations or
 * attaches it to one. The passes share one random generator and two counters, points left and
 * rarity left, so each pass sees what the earlier ones spent and their order affects the result.
 * The fortification and support purchases wait in a separate list and join the output last.
 */
#include "scenario/forces/computer_pick.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <tuple>

#include "scenario/forces/new_records.h"
#include "scenario/forces/organisation_tables.h"
#include "scenario/forces/roster_cost.h"
#include "scenario/forces/template_availability.h"

namespace {

// Categories run from 1 to 9 and index the catalogue arrays directly. Slot 0 stays empty because
// category 0 in a pass means any manoeuvre branch.
constexpr uint32_t kCategories = 10;
constexpr uint32_t kArtilleryCategory = 7, kAirCategory = 8, kFortificationCategory = 9;
// A pass that draws this often without spending its minimum gives up: cheap
// elements (a 0-point minefield) must not keep it drawing for ever.
constexpr int32_t kPickDrawLimit = 400;
// Bounds the trimming of one copy; a copy that still does not fit after this many trims is
// dropped.
constexpr int32_t kTrimLimit = 64;
// Fortification kind of a target reference marker: the computer does not buy one for itself.
constexpr uint32_t kTargetReferenceMarker = 7;

// Scales a draw to 0 up to 0.99999. Staying below 1 matters: the result is multiplied by a list
// size and truncated to an index, so a full 1 would point past the end.
float pickDraw(MapRandom& draws) { return std::min(std::max(float(draws.next()) * 0x1p-31f, 0.0f), 0.99999f); }

bool isManoeuvreBranch(uint32_t branch) { return branch >= 1 && branch <= 6; }
// Raises a formation's percentage only in a pass over all manoeuvre branches, where branches
// compete: 10 percent in branch 4 counts as 150, in branch 1 as 10.
float formationFactor(uint32_t branch) { return branch == 3 ? 1.5f : branch == 4 ? 15.0f : branch == 5 ? 1.3f : 1.0f; }
// Scales the percentage of single vehicles. In the branches with factor 0 the percentage becomes
// 0, and listCandidates then skips the vehicle.
float vehicleFactor(uint32_t branch) { return branch == 3 ? 2.0f : branch == 4 ? 10.0f : branch == 5 ? 2.0f : 0.0f; }
bool branchAllowsFortifications(uint32_t branch) { return branch != 4 && branch != 7 && branch != 8; }

// Owns the records that candidates point at, so it must outlive every pass. A purchase copies a
// record, which can therefore be bought several times.
struct PickCatalogue {
    std::array<std::vector<std::unique_ptr<RosterRecord>>, kCategories> formations;
    std::array<std::vector<std::unique_ptr<RosterRecord>>, kCategories> units;  // squads and teams, then vehicles
    TemplateCatalogue templates;
};

// Walks the tree children first and keeps the first record of each combination of kind, type row
// and crew team. The pointers in the result stay owned by the tree.
void collectUnitElements(const RosterRecord& r, std::set<std::tuple<uint32_t, uint32_t, uint32_t>>& seen,
                         std::vector<const RosterRecord*>& out) {
    for (const auto& c : r.children) collectUnitElements(*c, seen, out);
    if (r.kind != kElementSquad && r.kind != kElementTeam && r.kind != kElementVehicle) return;
    if (seen.insert({r.kind, r.typeRow, r.crewTeam}).second) out.push_back(&r);
}

void buildPickCatalogue(PickCatalogue& c, const AutoPickRequest& q, const ElementSource& elements) {
    const auto& lists = organisationTables().lists;
    for (uint32_t l = 0; l < lists.size(); ++l) {
        if (lists[l].nation != q.nation) continue;
        const uint32_t category = formationTemplateCategory(l, q.useAlternative, elements);
        if (category < 1 || category >= kCategories) continue;
        // Duplicates are tracked per list only. Two lists of the same category may both add a
        // unit, and the pass then adds their weights together.
        std::set<std::tuple<uint32_t, uint32_t, uint32_t>> seen;
        std::vector<const RosterRecord*> unitElements;
        for (const FormationListEntry& e : lists[l].entries) {
            const uint32_t row = templateRowOfId(e.templateId);
            if (templateAvailability(q.useAlternative, kElementFormation, row, q.month, q.year, q.region,
                                     int32_t(q.nation), int32_t(category), elements) < 1)
                continue;
            c.formations[category].push_back(expandTemplate(row, q.nation, category));
            // The collected pointers survive later growth of the vector, since it holds owning
            // pointers and the records themselves do not move.
            collectUnitElements(*c.formations[category].back(), seen, unitElements);
        }
        // Squads and teams go ahead of vehicles, each group in the order found. The weighted draw
        // walks candidates in this order, so changing it changes what a given seed buys.
        std::stable_partition(unitElements.begin(), unitElements.end(),
                              [](const RosterRecord* r) { return r->kind != kElementVehicle; });
        for (const RosterRecord* r : unitElements) {
            // Keeps only the identity of the unit, without parent or children; a bought copy is
            // completed by finishNewRecord.
            auto unit = std::make_unique<RosterRecord>();
            unit->kind = r->kind, unit->typeRow = r->typeRow, unit->crewTeam = r->crewTeam;
            unit->nation = q.nation, unit->branch = category;
            c.units[category].push_back(std::move(unit));
        }
    }
}

// The settings of one pass, copied from a common base and then adjusted. The pointers are shared
// by the copies, which is how spending and random draws carry over from pass to pass.
struct PickPass {
    uint32_t nation = 0;
    uint32_t category = 0;  // 0: any manoeuvre branch
    // Drawing stops once the minimum is spent, while no purchase may take the pass above its
    // allowance. Rarity has only the upper limit.
    int32_t minimum = 0, allowance = 0, rarityAllowance = 0;
    int32_t* pointsLeft = nullptr;
    int32_t* rarityLeft = nullptr;
    bool noRarityLimit = false, defender = false, meeting = false, formationPass = true, spotterPass = false;
    bool computerSide = true;
    NewRecordParams params;
    MapRandom* draws = nullptr;  // the pick's generator, shared by every pass
    PriceContext price;
    std::vector<std::unique_ptr<RosterRecord>>* formations = nullptr;  // receives formations; units join them
};

// The record pointer also serves as identity: when a purchase cannot be made to fit, the candidate
// with that pointer is dropped.
struct Candidate {
    const RosterRecord* record;
    int32_t points, rarity, percentage;
};

bool holdsKind(const RosterRecord& r, uint32_t kind, uint32_t row) {
    if (r.kind == kind && r.typeRow == row) return true;
    for (const auto& c : r.children)
        if (holdsKind(*c, kind, row)) return true;
    return false;
}

// A formation counts only if a squad or team directly under it has a spotter and it holds no
// sub-formation. A larger formation that merely includes spotters is still bought as usual.
bool isSpotterFormation(const RosterRecord& r, const ElementSource& e) {
    if (r.kind == kElementSquad || r.kind == kElementTeam) return e.typeHasSpotter(r.kind, r.typeRow, r.nation);
    bool spotter = false, childFormation = false;
    for (const auto& c : r.children) {
        childFormation = childFormation || c->kind == kElementFormation;
        spotter = spotter || ((c->kind == kElementSquad || c->kind == kElementTeam) &&
                              e.typeHasSpotter(c->kind, c->typeRow, c->nation));
    }
    return spotter && !childFormation;
}

// Declared ahead because pruning recurses in a circle: pruneChildren calls this, which calls
// pruneFormationForPick for sub-formations, which calls pruneChildren again.
bool rejectForPick(RosterRecord& r, bool defender, bool meeting, const ElementSource& e);

// Carries a removal down to all descendants. classifyFormationsForAttachment also descends into
// removed formations, so an unmarked sub-formation below one could otherwise be chosen as the
// parent of a new unit.
void propagateRemoval(RosterRecord& r, bool parentRemoved) {
    if (parentRemoved) r.removed = 1;
    for (auto& c : r.children) propagateRemoval(*c, r.removed != 0);
}

// Returns true when the whole formation must go. Child 0 is neither judged nor counted here; a
// single rejected squad or team among the others is enough.
bool pruneChildren(RosterRecord& f, bool defender, bool meeting, const ElementSource& e) {
    for (size_t i = 1; i < f.children.size(); ++i)
        if (rejectForPick(*f.children[i], defender, meeting, e)) return true;
    int32_t n = 0, active = 0, removed = 0, notRemoved = 0;
    for (size_t i = 1; i < f.children.size(); ++i) {
        const RosterRecord& c = *f.children[i];
        if (c.removed) ++removed;
        else ++notRemoved;
        if (c.kind == kElementFormation) {
            ++n;
            if (!c.removed) ++active;
        }
    }
    // Too few surviving sub-formations condemn the parent: none left, one left of several, or a
    // total at least two and a half times the survivors. With 2 of 5 left, 10 >= 10 and it goes;
    // with 3 of 5 left, 10 is below 15 and it stays.
    if ((n > 0 && active == 0) || (active == 1 && n > 1) || (active >= 2 && 2 * n >= 5 * active)) return true;
    // The same idea for any kind of child, but only after a loss: two vehicles of which one was
    // removed condemn the formation, while one that had a single vehicle from the start stays.
    return removed >= 1 && notRemoved <= 1;
}

// Answers in two ways. Unfit vehicles and sub-formations are marked removed and the parent may
// carry on without them; a true result, given only for squads and teams, makes the parent fall as
// a whole.
bool rejectForPick(RosterRecord& r, bool defender, bool meeting, const ElementSource& e) {
    switch (r.kind) {
        case kElementFormation: pruneFormationForPick(r, defender, meeting, e); return false;
        case kElementVehicle:
            // A vehicle needs a weapon, must be able to move unless its side defends, and needs
            // hull armour unless the battle is a meeting.
            if (!(e.vehicleHasWeapon(r.typeRow) && (defender || e.vehicleMoves(r.typeRow)) &&
                  (e.vehicleHasHullArmour(r.typeRow) || meeting)))
                r.removed = 1;
            return false;
        case kElementSquad:
        case kElementTeam: return !defender && e.typeHasHeavyWeapon(r.kind, r.typeRow, r.nation);
        default: return false;
    }
}

// A price below 1 is charged as 1000 points, so such an element fits only where the allowance
// still has that much room.
int32_t pricedPoints(const ElementCost& c) { return c.price < 1 ? 1000 : c.price; }

// Removes sub-formations (or vehicles) of a formation at random until it may
// fit; weights favour cutting what is dear and rare.
void trimFormationToFit(RosterRecord& f, PickPass& pass, bool overPoints, bool overRarity, bool allowVehicleTrim,
                        int32_t depth) {
    if (depth > 8) {
        f.removed = 1;
        return;
    }
    int32_t active = 0;
    // Single vehicles may be cut only if child 0 is a vehicle and every other child is a vehicle
    // or a formation; one squad or team among them turns this off.
    bool vehicleTrim = allowVehicleTrim && !f.children.empty() && f.children[0]->kind == kElementVehicle;
    for (size_t i = 1; i < f.children.size(); ++i) {
        const RosterRecord& c = *f.children[i];
        if (c.kind == kElementFormation && !c.removed) ++active;
        if (c.kind != kElementFormation && c.kind != kElementVehicle) vehicleTrim = false;
    }
    // Under the rarity limit a formation with one sub-formation left, or with nothing that may be
    // cut, goes entirely instead of shrinking further.
    if (!pass.noRarityLimit && (active == 1 || (active == 0 && !vehicleTrim))) {
        f.removed = 1;
        return;
    }
    std::vector<std::pair<RosterRecord*, float>> choices;
    for (size_t i = 1; i < f.children.size(); ++i) {
        RosterRecord& c = *f.children[i];
        if (c.removed || !(c.kind == kElementFormation || (vehicleTrim && c.kind == kElementVehicle))) continue;
        const ElementCost cost = rosterRecordCost(c, true, pass.price);
        // Rarity paid per point, with 1 added to both so that a zero price cannot divide. Rarity
        // 40 at price 100 gives 41 / 101, about 0.41.
        float factor = float(cost.rarityCost + 1) / float(cost.price + 1);
        // When only points are over, the factor is at least 3, so common and rare parts differ
        // mainly by percentage: 10 percent weighs 300 and 100 percent weighs 30. When only rarity
        // is over, the plain ratio steers the cut to rare parts.
        if (!overRarity) factor = std::max(factor, 3.0f);
        else if (overPoints) factor = std::max(factor, 1.0f);
        const float weight = float(110 - cost.percentage) * factor;
        if (weight >= 0) choices.push_back({&c, weight});
    }
    if (choices.empty()) {
        f.removed = 1;
        return;
    }
    float total = 0;
    for (const auto& ch : choices) total += ch.second;
    float u = pickDraw(*pass.draws) * total;
    // The last choice stands if rounding, or a total of 0, keeps the running value from dropping
    // below zero.
    RosterRecord* drawn = choices.back().first;
    for (const auto& ch : choices) {
        u -= ch.second;
        if (u < 0) {
            drawn = ch.first;
            break;
        }
    }
    if (drawn->kind == kElementFormation) {
        // The cut continues inside the drawn sub-formation. Its single vehicles may go only if the
        // parent has fewer than two active sub-formations; otherwise a sub-formation made of
        // vehicles is removed as a unit.
        trimFormationToFit(*drawn, pass, overPoints, overRarity, active < 2, depth + 1);
        // With two active before the cut, losing one leaves a single sub-formation, so the parent
        // goes too; with three, two remain and it stays.
        if (active < 3 && drawn->removed && !pass.noRarityLimit) f.removed = 1;
    } else {
        drawn->removed = 1;
        if (!pass.noRarityLimit && choices.size() == 1) f.removed = 1;
    }
}

std::vector<Candidate> listCandidates(PickCatalogue& c, PickPass& pass, const ElementSource& e) {
    std::vector<Candidate> out;
    for (uint32_t category = 1; category < kCategories; ++category) {
        // A pass over all manoeuvre branches takes only those whose enable word reaches this
        // level. A pass with a named category does not consult the word.
        const uint32_t enabledFrom = pass.price.useAlternative ? 1u : 2u;
        if (pass.category >= 1 ? category != pass.category
                               : !(isManoeuvreBranch(category) && e.branchEnableWord(pass.nation, category) >= enabledFrom))
            continue;
        const float anyFactor = pass.category < 1 ? std::max(1.0f, formationFactor(category)) : 1.0f;
        if (pass.formationPass) {
            for (const auto& r : c.formations[category]) {
                // Spotter formations are kept out of formation passes; spotters are bought as
                // single units in their own pass.
                if (isSpotterFormation(*r, e)) continue;
                if (pass.computerSide && holdsKind(*r, kElementFortification, kTargetReferenceMarker)) continue;
                const ElementCost cost = rosterRecordCost(*r, false, pass.price);
                if (cost.percentage <= 0) continue;
                out.push_back({r.get(), cost.price, cost.rarityCost, int32_t(float(cost.percentage) * anyFactor)});
            }
            continue;
        }
        for (const auto& r : c.units[category]) {
            if (pass.spotterPass) {
                if (!((r->kind == kElementSquad || r->kind == kElementTeam) && e.typeHasSpotter(r->kind, r->typeRow, r->nation)))
                    continue;
            } else if (r->kind == kElementVehicle) {
                // The same conditions as in rejectForPick. They are repeated because a single unit
                // does not go through pruneFormationForPick after it is bought.
                if (!(e.vehicleHasWeapon(r->typeRow) && (pass.defender || e.vehicleMoves(r->typeRow)) &&
                      (e.vehicleHasHullArmour(r->typeRow) || pass.meeting)))
                    continue;
            } else if (!pass.defender && e.typeHasHeavyWeapon(r->kind, r->typeRow, r->nation)) {
                continue;
            }
            const ElementCost cost = rosterRecordCost(*r, false, pass.price);
            int32_t percentage = cost.percentage;
            if (r->kind == kElementVehicle) percentage = int32_t(float(percentage) * vehicleFactor(category));
            if (percentage <= 0) continue;
            out.push_back({r.get(), cost.price, cost.rarityCost, percentage});
        }
    }
    return out;
}

void attachUnit(std::unique_ptr<RosterRecord> unit, PickPass& pass) {
    std::vector<RosterRecord*> infantry, vehicles, mixed;
    // Only formations can take a unit; units already standing on their own in the list are passed
    // over.
    for (auto& f : *pass.formations)
        if (f->kind == kElementFormation) classifyFormationsForAttachment(*f, infantry, vehicles, mixed);
    const bool vehicle = unit->kind == kElementVehicle;
    // Preference goes from like to unlike: a vehicle tries vehicle formations, then mixed, then
    // infantry, and men try the reverse. The first list with an entry decides, and one random draw
    // picks within it.
    std::vector<RosterRecord*>* order[3] = {vehicle ? &vehicles : &infantry, &mixed, vehicle ? &infantry : &vehicles};
    for (auto* list : order) {
        if (list->empty()) continue;
        RosterRecord* parent = (*list)[size_t(pickDraw(*pass.draws) * float(list->size()))];
        unit->parent = parent;
        // Appending keeps child 0 in place, which pruning and trimming treat apart. A listed
        // formation has at least one child already.
        parent->children.push_back(std::move(unit));
        return;
    }
    pass.formations->push_back(std::move(unit));  // nothing to join: it stands on its own
}

bool runPickPass(PickCatalogue& catalogue, PickPass& pass, const ElementSource& e) {
    if (pass.allowance < 1) return false;
    // The shared counters cap the pass, so its own budget cannot overdraw what the whole force has
    // left.
    pass.allowance = std::min(pass.allowance, *pass.pointsLeft);
    pass.rarityAllowance = std::min(pass.rarityAllowance, *pass.rarityLeft);
    std::vector<Candidate> candidates = listCandidates(catalogue, pass, e);
    int32_t spent = 0, rarity = 0;
    bool bought = false;
    // The power applied to the price in the weight: the higher it is, the more dear candidates are
    // preferred.
    const float exponent = !pass.formationPass ? 1.3f : pass.category >= 1 ? 1.5f : 1.2f;
    for (int32_t draw = 0; draw < kPickDrawLimit && spent < pass.minimum; ++draw) {
        // The pool is rebuilt for each draw, because dropping a candidate can make others
        // eligible.
        std::vector<Candidate> pool = candidates;
        if (!pass.noRarityLimit)
            pool.erase(std::remove_if(pool.begin(), pool.end(),
                                      [&](const Candidate& c) {
                                          // A formation waits while another candidate holds it as
                                          // a direct sub-formation. A company thus enters the pool
                                          // only after the battalions containing it have been
                                          // dropped as too dear, so the largest formations are
                                          // tried first.
                                          if (c.record->kind != kElementFormation) return false;
                                          for (const Candidate& o : candidates)
                                              if (o.record != c.record && o.record->kind == kElementFormation)
                                                  for (const auto& child : o.record->children)
                                                      if (child->kind == kElementFormation &&
                                                          child->typeRow == c.record->typeRow)
                                                          return true;
                                          return false;
                                      }),
                       pool.end());
        if (pool.empty()) break;
        std::vector<std::pair<const Candidate*, float>> weights;
        for (const Candidate& c : pool) {
            float w = 1.0f;
            if (!pass.noRarityLimit) {
                const float T = float(pass.allowance), M = float(pass.rarityAllowance);
                // A floor of 2.5 percent of the rarity allowance, at least 50, keeps both sides of
                // the ratio positive when money runs out.
                const float m = std::max(std::trunc(0.025f * M), 50.0f);
                // Rarity left after the purchase over points left after it. With 1000 of each, 400
                // points and 100 rarity give 900 / 600 = 1.5 and a curve value of 1.05; 100 points
                // and 800 rarity give 200 / 900 and about 0.12.
                const float ratio = std::max(m, M - float(rarity) - float(c.rarity)) /
                                    std::max(m, T - float(spent) - float(c.points));
                w = pickWeightCurve(ratio) * float(c.percentage) *
                    std::pow(std::max(0.0f, std::min(T - float(spent), float(std::max(c.points, 1)))), exponent);
            }
            if (w < 0) continue;
            // Candidates with the same kind and type row share one entry, so one listed twice gets
            // the sum of its weights and the first of them is the one bought.
            auto same = std::find_if(weights.begin(), weights.end(), [&](const auto& x) {
                return x.first->record->kind == c.record->kind && x.first->record->typeRow == c.record->typeRow;
            });
            if (same != weights.end()) same->second += w;
            else weights.push_back({&c, w});
        }
        if (weights.empty()) break;
        float total = 0;
        for (const auto& w : weights) total += w.second;
        const Candidate* drawn = weights.back().first;
        float u = pickDraw(*pass.draws) * total;
        for (const auto& w : weights) {
            u -= w.second;
            if (u < 0) {
                drawn = w.first;
                break;
            }
        }
        const RosterRecord* source = drawn->record;
        auto copy = std::make_unique<RosterRecord>(*source, nullptr);
        if (pass.formationPass) {
            const FormationTemplateRow& t = formationTemplate(copy->typeRow);
            // Numbered formations cycle through 1 to 4 by how many the list already holds: with
            // five present, the next gets 1 + 5 % 4 = 2.
            copy->number = (t.nameBlock[1] != 0 && t.nameBlock[4] != 0) ? 1 + int32_t(pass.formations->size() % 4) : 0;
        }
        finishNewRecord(*copy, nullptr, catalogue.templates, pass.params, *pass.draws, nullptr, pass.price.useAlternative,
                        e);
        int32_t companies = 0, platoons = 0;
        renumberRecord(*copy, companies, platoons, e);
        if (pass.formationPass && pruneFormationForPick(*copy, pass.defender, pass.meeting, e)) copy->removed = 1;
        ElementCost cost;
        // The copy is priced again after every trim until it fits or is removed. The last cost
        // computed is the one charged below.
        for (int32_t trims = 0; !copy->removed; ++trims) {
            cost = rosterRecordCost(*copy, true, pass.price);
            const int32_t points = pricedPoints(cost);
            const bool overPoints = spent + points > pass.allowance;
            const bool overRarity = !pass.noRarityLimit && rarity + cost.rarityCost > pass.rarityAllowance;
            if (!overPoints && !overRarity) break;
            if (trims >= kTrimLimit) copy->removed = 1;
            else if (copy->kind == kElementFormation && !copy->children.empty())
                trimFormationToFit(*copy, pass, overPoints, overRarity, true, 0);
            else copy->removed = 1;
        }
        if (copy->removed) {
            // What cannot be made to fit now is not drawn again in this pass. Together with the
            // minimum charge per purchase, this makes each draw bring the end nearer.
            candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                            [&](const Candidate& c) { return c.record == source; }),
                             candidates.end());
        } else {
            // Every purchase costs at least a point, so a pass always comes to its end.
            spent += std::max(pricedPoints(cost), 1);
            rarity += cost.rarityCost;
            // Done before the copy joins the force, since attachment reads the removed marks of
            // every level.
            propagateRemoval(*copy, false);
            bought = true;
            if (pass.formationPass) pass.formations->push_back(std::move(copy));
            else attachUnit(std::move(copy), pass);
        }
        // These two kinds of pass get a single draw, whether or not it bought something.
        if (pass.noRarityLimit || pass.spotterPass) break;
    }
    *pass.pointsLeft -= spent;
    *pass.rarityLeft -= rarity;
    return bought;
}

}  // namespace

// Linear between the listed points and flat outside them: 0.2 lies halfway between 0.1 and 0.3 and
// gives 0.1005. The pick passes rarity left over points left, so candidates that would use up
// rarity faster than points weigh little.
float pickWeightCurve(float ratio) {
    static constexpr float kPoints[5][2] = {{0.1f, 0.001f}, {0.3f, 0.2f}, {0.8f, 0.9f}, {1.0f, 1.0f}, {2.0f, 1.1f}};
    if (ratio <= kPoints[0][0]) return kPoints[0][1];
    for (int i = 1; i < 5; ++i)
        if (ratio <= kPoints[i][0]) {
            const float t = (ratio - kPoints[i - 1][0]) / (kPoints[i][0] - kPoints[i - 1][0]);
            return kPoints[i - 1][1] + t * (kPoints[i][1] - kPoints[i - 1][1]);
        }
    return kPoints[4][1];
}

// Also true for a formation that was already marked removed before the call.
bool pruneFormationForPick(RosterRecord& formation, bool defender, bool meeting, const ElementSource& elements) {
    if (pruneChildren(formation, defender, meeting, elements)) formation.removed = 1;
    return formation.removed != 0;
}

void classifyFormationsForAttachment(RosterRecord& formation, std::vector<RosterRecord*>& infantry,
                                     std::vector<RosterRecord*>& vehicles, std::vector<RosterRecord*>& mixed) {
    bool men = false, machines = false;
    for (auto& c : formation.children) {
        // Sub-formations are visited even if removed, and are listed ahead of their parent. A
        // formation holding nothing but sub-formations enters no list.
        if (c->kind == kElementFormation) classifyFormationsForAttachment(*c, infantry, vehicles, mixed);
        if (c->removed) continue;
        men = men || c->kind == kElementSquad || c->kind == kElementTeam;
        machines = machines || c->kind == kElementVehicle;
    }
    if (formation.removed) return;
    if (men && !machines) infantry.push_back(&formation);
    else if (machines && !men) vehicles.push_back(&formation);
    else if (men && machines) mixed.push_back(&formation);
}

AutoPickReport autoPickForces(const AutoPickRequest& q, const ElementSource& elements) {
    AutoPickReport report;
    // All later draws come from this one sequence, so adding, dropping or reordering a draw
    // changes every purchase after it for the same seed.
    MapRandom random = purchaseDraws(q.seed, q.side);
    report.meeting = q.battleType == 3;
    // In battle types 0 to 2 side 1 attacks and the other side defends; above 3 it is the reverse.
    // Type 1 makes side 1 the attacker, type 5 the defender; a meeting has no defender.
    report.defender = !report.meeting && ((q.battleType < 3) != (q.side == 1));
    PickCatalogue catalogue;
    buildPickCatalogue(catalogue, q, elements);
    // A global that stays set while the passes run and is cleared before returning.
    smallBattleFlag = q.pointsBudget < 1000;
    report.smallBattle = smallBattleFlag;

    // Rarity is a second purse of the same size as the points budget, spent alongside it.
    int32_t pointsLeft = q.pointsBudget, rarityLeft = q.pointsBudget;
    std::vector<std::unique_ptr<RosterRecord>> local;
    std::vector<std::unique_ptr<RosterRecord>> scratch;
    // Without an output list the force is still bought, for the report alone, and discarded on
    // return.
    std::vector<std::unique_ptr<RosterRecord>>& output = q.output != nullptr ? *q.output : scratch;
    PickPass common;
    common.nation = q.nation;
    common.pointsLeft = &pointsLeft;
    common.rarityLeft = &rarityLeft;
    common.defender = report.defender;
    common.meeting = report.meeting;
    common.computerSide = q.computerSide;
    common.params.region = q.region, common.params.year = q.year, common.params.month = q.month;
    common.params.equipmentQuality = q.equipmentQuality;
    common.params.fitness = std::min(2, q.fitness);
    common.params.supply = 2;
    common.price.raritySetting = q.raritySetting;
    common.price.month = q.month, common.price.year = q.year, common.price.region = q.region;
    common.price.useAlternative = q.useAlternative;
    common.price.source = &elements;
    common.formations = &local;
    common.draws = &random;

    if (report.defender && (q.forceType < 1 || branchAllowsFortifications(uint32_t(q.forceType)))) {
        PickPass p = common;
        p.category = kFortificationCategory;
        p.allowance = q.fortificationBudget;
        // With a budget of 300, buying stops at about 270 points, and rarity may reach 450 if the
        // points budget allows.
        p.minimum = int32_t(0.9f * float(p.allowance));
        p.rarityAllowance = std::min(int32_t(1.5f * float(p.allowance)), q.pointsBudget);
        const int32_t before = pointsLeft;
        runPickPass(catalogue, p, elements);
        report.fortificationPoints = before - pointsLeft;
    }
    int32_t air = 0;
    bool supportBought = false;
    // Air support comes up in about one daylight battle in three. Without daylight no number is
    // drawn here.
    if (q.daylight && int32_t(pickDraw(random) * 3.0f) == 0) {
        air = int32_t(pickDraw(random) * float(q.supportBudget));
        if (air >= 1) {
            PickPass p = common;
            p.category = kAirCategory;
            p.allowance = air;
            p.minimum = int32_t(0.1f * float(air));
            // The lower of two draws from 0 to 7 favours small values. With 100 points of air and
            // draws of 2 and 5, rarity may reach 300.
            const int32_t draws = std::min(int32_t(pickDraw(random) * 8.0f), int32_t(pickDraw(random) * 8.0f));
            p.rarityAllowance = std::min((draws + 1) * air, q.pointsBudget);
            supportBought = runPickPass(catalogue, p, elements) || supportBought;
        }
    }
    {
        PickPass p = common;
        p.category = kArtilleryCategory;
        // Artillery gets what was not set aside for air, even if the air pass spent less than its
        // share.
        p.allowance = q.supportBudget - air;
        p.minimum = int32_t(0.8f * float(p.allowance));
        p.rarityAllowance = std::min(int32_t(1.2f * float(p.allowance)), q.pointsBudget);
        const int32_t before = pointsLeft;
        // The call stands before the || so that it runs even when air support was already bought.
        supportBought = runPickPass(catalogue, p, elements) || supportBought;
        report.supportPoints = before - pointsLeft;
    }
    PickPass main = common;
    main.category = q.forceType >= 1 ? uint32_t(q.forceType) : 0;
    main.formations = &output;
    // Holds back at most 400 points, or a quarter of a smaller sum, for single units: 1000 left
    // gives 750, 3000 left gives 2600.
    main.allowance = main.minimum = std::max(pointsLeft - 400, int32_t(0.75f * float(pointsLeft)));
    main.rarityAllowance = rarityLeft;
    bool mainBought = runPickPass(catalogue, main, elements);
    // If nothing could be bought, one more draw is made with rarity ignored, every candidate
    // weighing the same and the equipment quality set to 5.
    if (!mainBought) {
        PickPass again = main;
        again.noRarityLimit = true;
        again.params.equipmentQuality = 5;
        again.allowance = again.minimum = std::max(pointsLeft - 400, int32_t(0.75f * float(pointsLeft)));
        again.rarityAllowance = rarityLeft;
        mainBought = runPickPass(catalogue, again, elements);
    }
    if (mainBought) {
        PickPass units = common;
        units.formations = &output;
        units.formationPass = false;
        units.category = main.category;
        // Spotters are bought only when there is support to direct, and before the last pass can
        // use up the points.
        if (supportBought) {
            PickPass spotters = units;
            spotters.spotterPass = true;
            spotters.allowance = spotters.minimum = pointsLeft;
            spotters.rarityAllowance = rarityLeft;
            runPickPass(catalogue, spotters, elements);
        }
        units.allowance = units.minimum = pointsLeft;
        units.rarityAllowance = rarityLeft;
        runPickPass(catalogue, units, elements);
    }
    // Only the owning pointers move, so the parent pointers inside these trees stay valid.
    for (auto& f : local) output.push_back(std::move(f));
    smallBattleFlag = false;
    report.pointsSpent = q.pointsBudget - pointsLeft;
    report.raritySpent = q.pointsBudget - rarityLeft;
    return report;
}
