/*
 * Prices roster elements and whole record trees in points. recordCost walks a tree and hands each
 * leaf record to costOf, which follows the organisation tables through nested formations and
 * option groups and scales a rated or fixed base price by the troops' quality. Rarity cost is
 * derived from that price and the availability level, and parents add up what their children
 * return. Rated base prices sit in one static map shared by all calls and keyed by kind and row
 * alone, so resetTypeCostCache has to run before pricing under another date, region or set of
 * tables.
 */
#include "scenario/forces/roster_cost.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "scenario/forces/organisation_tables.h"
#include "scenario/forces/template_availability.h"

float experienceFactor(int32_t level) {
    static constexpr float kFactors[] = {0.78f, 0.89f, 1.0f, 1.1f, 1.2f, 1.3f};
    return level >= 0 && level <= 5 ? kFactors[level] : 1.0f;
}

float motivationFactor(int32_t level) {
    static constexpr float kFactors[] = {0.9f, 0.95f, 1.0f, 1.05f, 1.1f, 1.2f};
    return level >= 0 && level <= 5 ? kFactors[level] : 1.0f;
}

// Only levels 0 and 1 lower the price; any other value, negative ones included, counts as fully
// fit.
float fitnessFactor(int32_t level) { return level == 0 ? 0.92f : level == 1 ? 0.96f : 1.0f; }

// Each step of the modifier moves the price by a tenth: 1 gives 1.1 and -2 gives 0.8. The modifier
// is not clamped.
float leadershipFactor(int32_t modifier) { return 1.0f + 0.1f * float(modifier); }

float infantryQualityFactor(const QualityBlock& q) {
    return experienceFactor(q.experience) * motivationFactor(q.motivation) * leadershipFactor(q.leadership) *
           fitnessFactor(q.fitness);
}

// Square roots soften motivation and leadership for vehicles, while experience counts in full.
// Leadership 1 therefore adds about 4.9 percent here against 10 percent for infantry.
float vehicleQualityFactor(const QualityBlock& q) {
    return float(double(experienceFactor(q.experience)) * std::sqrt(double(motivationFactor(q.motivation))) *
                 std::sqrt(double(leadershipFactor(q.leadership))));
}

float supportQualityFactor(const QualityBlock& q) { return float(std::sqrt(double(experienceFactor(q.experience)))); }

// Rows are availability levels and columns are rarity settings. Setting 3 makes rarity free from
// level 1 upwards, while level 0 costs 999 times the price under each setting.
int32_t rarityMultiplier(int32_t level, int32_t raritySetting) {
    static constexpr int32_t kMultipliers[8][4] = {
        {999, 999, 999, 999}, {999, 999, 10, 0}, {50, 20, 5, 0}, {16, 8, 2, 0},
        {7, 5, 1, 0},         {3, 3, 1, 0},      {1, 1, 0, 0},   {0, 0, 0, 0},
    };
    return kMultipliers[std::clamp(level, 0, 7)][std::clamp(raritySetting, 0, 3)];
}

// Experience, motivation and fitness of 2 all give a factor of 1.0, but leadership 1 gives 1.1, so
// typical infantry costs a tenth more than its base price.
QualityBlock typicalQuality() {
    QualityBlock q;
    q.experience = 2;
    q.motivation = 2;
    q.equipmentQuality = 5;
    q.fitness = 2;
    q.leadership = 1;
    q.headcount = 5;
    q.supply = 2;
    q.vehicleState = 3;
    return q;
}

namespace {

struct CachedTypePrice {
    int32_t price = 0;
    int32_t percentage = 100;
};

std::map<std::pair<uint32_t, uint32_t>, CachedTypePrice>& typeCostCache() {
    static std::map<std::pair<uint32_t, uint32_t>, CachedTypePrice> cache;
    return cache;
}

// Price 0 marks a slot that operator[] has just inserted, so the rating is asked for once per kind
// and row. Nation, branch and context matter only on that first call; later callers get the stored
// result whatever they pass.
CachedTypePrice ratedTypePrice(uint32_t kind, uint32_t row, uint32_t nation, uint32_t branch,
                               const PriceContext& c) {
    CachedTypePrice& slot = typeCostCache()[{kind, row}];
    if (slot.price == 0) {
        const ElementRatings r = c.source->rateType(kind, row, nation, branch, c.month, c.year, c.region);
        // With r1 = 2, r2 = 1 and the other ratings 0 this is 60 * (3 + 0.5) = 210 points.
        const float value = 60.0f * (1.5f * r.r1 + 0.5f * r.r2 + 0.08f * r.r3 + 0.09f * r.r4);
        // The floor of 1 keeps a filled slot from looking empty, which would have the type rated
        // again on each call.
        slot.price = std::max(1, int32_t(std::trunc(value)));
        slot.percentage = r.percentage;
    }
    return slot;
}

// Row 0 and rows past the table cost nothing.
int32_t minefieldCost(uint32_t row) {
    static constexpr int32_t kCosts[] = {0, 15, 25, 30, 20};
    return row < 5 ? kCosts[row] : 0;
}

int32_t fortificationCost(uint32_t kind) {
    // Wire, sandbags, (none), foxhole, hedgehog, trench, target reference marker.
    static constexpr int32_t kCosts[] = {0, 10, 15, 0, 5, 40, 20, 30};
    return kind < 8 ? kCosts[kind] : 0;
}

// Templates nest; damaged tables must not recurse without end.
constexpr int32_t kCostNestingLimit = 8;

ElementCost costOf(uint32_t kind, uint32_t row, bool special, uint32_t nation, uint32_t branch, uint32_t crewTeam,
                   const QualityBlock& q, const PriceContext& c, int32_t depth) {
    ElementCost out;
    // Depths 0 to 8 are priced. Anything deeper returns price 0 and not available, so an option
    // group skips it and a formation adds nothing for it.
    if (depth > kCostNestingLimit) return out;
    switch (kind) {
        // A formation is the sum of its template's children, each priced with the same quality and
        // multiplied by its count. It returns before the shared tail below, so its rarity comes
        // from the children alone and `special` adds nothing.
        case kElementFormation: {
            out.available = templateAvailability(c.useAlternative, kind, row, c.month, c.year, c.region,
                                                 int32_t(nation), int32_t(branch), *c.source) >= 1;
            const FormationTemplateRow& t = formationTemplate(row);
            int64_t percentageSum = 0;
            for (uint32_t i = 0; i < t.childCount(); ++i) {
                const TemplateChild& e = t.children[i];
                const ElementCost child =
                    costOf(e.kind, e.row, false, nation, branch, e.crewTeam, q, c, depth + 1);
                const int32_t count = int32_t(e.count);
                out.price += count * child.price;
                out.rarityCost += count * child.rarityCost;
                // Percentages are weighted by price, in 64 bits because the product of three
                // factors grows fast. Two children of 100 points at 80 and one of 200 at 40 give
                // (16000 + 8000) / 400 = 60.
                percentageSum += int64_t(child.price) * count * child.percentage;
                out.priceVaries = out.priceVaries || child.priceVaries;
                out.rarityVaries = out.rarityVaries || child.rarityVaries;
            }
            // A formation without a price keeps percentage 0, which also avoids dividing by zero.
            if (out.price > 0) out.percentage = int32_t(percentageSum / out.price);
            return out;
        }
        case kElementOptionGroup: {
            const OptionGroupRow& g = optionGroup(row);
            // Price and rarity minima are tracked separately and may come from different options:
            // 100 points with rarity 500 beside 140 points with rarity 0 yields price 100 and
            // rarity 0, both marked as varying.
            int32_t lowPrice = 999999, highPrice = 0, lowRarity = 999999, highRarity = 0, usable = 0;
            int64_t percentageSum = 0;
            for (const OptionEntry& o : g.options) {
                // Kind 0 ends the list, so entries after it are not read.
                if (o.kind == 0) break;
                if (!elementModulesInstalled(o.kind, o.row, *c.source)) continue;
                const ElementCost option = costOf(o.kind, o.row, false, nation, branch, crewTeam, q, c, depth + 1);
                if (!option.available) continue;
                lowPrice = std::min(lowPrice, option.price), highPrice = std::max(highPrice, option.price);
                lowRarity = std::min(lowRarity, option.rarityCost), highRarity = std::max(highRarity, option.rarityCost);
                percentageSum += option.percentage;
                ++usable;
            }
            // With no usable option the price and rarity cost stay at the starting 999999 and
            // neither is marked as varying.
            out.price = lowPrice;
            out.rarityCost = lowRarity;
            out.priceVaries = usable > 0 && lowPrice != highPrice;
            out.rarityVaries = usable > 0 && lowRarity != highRarity;
            // A plain mean over the usable options, unlike the price-weighted mean of a formation.
            out.percentage = usable > 0 ? int32_t(percentageSum / usable) : 0;
            out.available = true;
            return out;
        }
        case kElementVehicle: {
            const CachedTypePrice v = ratedTypePrice(kind, row, nation, branch, c);
            out.price = int32_t(std::trunc(float(v.price) * vehicleQualityFactor(q)));
            if (crewTeam > 0) {
                const CachedTypePrice crew = ratedTypePrice(kElementTeam, crewTeam, nation, branch, c);
                // The crew is priced as infantry and then counts for a fifth, truncated at both
                // steps: a crew worth 53 adds 10. The percentage stays that of the vehicle.
                const int32_t crewPrice = int32_t(std::trunc(float(crew.price) * infantryQualityFactor(q)));
                out.price += int32_t(std::trunc(float(crewPrice) * 0.2f));
            }
            out.percentage = v.percentage;
            break;
        }
        case kElementSquad:
        case kElementTeam: {
            const CachedTypePrice t = ratedTypePrice(kind, row, nation, branch, c);
            out.price = int32_t(std::trunc(float(t.price) * infantryQualityFactor(q)));
            out.percentage = t.percentage;
            break;
        }
        case kElementMinefield: out.price = minefieldCost(row), out.percentage = 100; break;
        case kElementIed: out.price = 0, out.percentage = 100; break;  // only IED type 0 has a price
        case kElementArtillery:
        case kElementAircraft: {
            float a = 0, b = 0;
            c.source->supportPriceValues(kind, row, a, b);
            // The sum is truncated before quality applies and the product is truncated again: 80.7
            // becomes 80, and at experience 5 the factor of about 1.14 gives 91.
            out.price = int32_t(std::trunc(std::trunc(a + b) * supportQualityFactor(q)));
            out.percentage = 100;
            break;
        }
        case kElementFortification: out.price = fortificationCost(row), out.percentage = 100; break;
        default: return out;
    }
    const int32_t level = templateAvailability(c.useAlternative, kind, row, c.month, c.year, c.region,
                                               int32_t(nation), int32_t(branch), *c.source);
    // Rarity is taken before the 15-point mark. At level 3 and setting 1 an element of 90 points
    // has a rarity cost of 8 * 90 = 720, and a special one then costs 105 with rarity still 720.
    out.rarityCost = rarityMultiplier(level, c.raritySetting) * out.price;
    out.available = level >= 1;
    if (special) out.price += 15;
    return out;
}

// Branches whose top formations carry the 50-point surcharge: the six manoeuvre
// branches, not artillery, air or fortifications.
bool branchHasFormationSurcharge(uint32_t branch) { return branch >= 1 && branch <= 6; }

// Formations are priced from the record's actual children, not from the template, so removed or
// changed children show in the total.
ElementCost recordCost(const RosterRecord& r, bool useOwnQuality, const PriceContext& c) {
    ElementCost out;
    if (r.removed) return out;
    if (!r.isFormation()) {
        const QualityBlock q = useOwnQuality ? r.quality : typicalQuality();
        out = costOf(r.kind, r.typeRow, r.labelFromTable != 0, r.nation, r.branch, r.crewTeam, q, c, 0);
        // A leaf without a parent also carries its own rarity level; the dearer of that and the
        // level looked up for the date wins.
        if (r.parent == nullptr)
            out.rarityCost = std::max(out.rarityCost, rarityMultiplier(r.rarityLevel, c.raritySetting) * out.price);
        return out;
    }
    int64_t percentageSum = 0;
    for (const auto& child : r.children) {
        const ElementCost cc = recordCost(*child, useOwnQuality, c);
        out.price += cc.price;
        out.rarityCost += cc.rarityCost;
        out.priceVaries = out.priceVaries || cc.priceVaries;
        out.rarityVaries = out.rarityVaries || cc.rarityVaries;
        percentageSum += int64_t(cc.price) * cc.percentage;
    }
    out.available = true;
    if (out.price > 0) out.percentage = int32_t(percentageSum / out.price);
    const FormationTemplateRow& t = formationTemplate(r.typeRow);
    // Only the top formation applies its template's percentage: a template at 50 over children
    // averaging 60 gives 30.
    if (r.parent == nullptr) out.percentage = int32_t(t.percentage) * out.percentage / 100;
    // Integer division can round a small share down to 0, as 1 * 60 / 100 does; this lifts it back
    // to 1.
    if ((t.percentage >= 1 && out.percentage < 1) || (c.useAlternative && out.percentage <= 0)) out.percentage = 1;
    // Added after the percentage is worked out, so the surcharge has no weight in it. Nested
    // formations do not pay it.
    if (r.parent == nullptr && branchHasFormationSurcharge(r.branch)) out.price += 50;
    return out;
}

}  // namespace

ElementCost elementCost(uint32_t kind, uint32_t typeRow, bool special, uint32_t nation, uint32_t branch,
                        uint32_t crewTeam, const QualityBlock& quality, const PriceContext& context) {
    return costOf(kind, typeRow, special, nation, branch, crewTeam, quality, context, 0);
}

ElementCost rosterRecordCost(const RosterRecord& record, bool useOwnQuality, const PriceContext& context) {
    return recordCost(record, useOwnQuality, context);
}

void resetTypeCostCache() { typeCostCache().clear(); }
