/*
 * Resolves a requested weapon type to a concrete one. Types from kFirstChoiceList up name a list
 * of options; pickWeaponTypeAt filters these by nation, availability and date window, weighs them,
 * picks one and repeats, since the pick may itself be a list. pickWeaponType does the same for the
 * current mission date. The date and the lists come through function pointers that can be
 * replaced.
 */
#include "weapons/choice/weapon_choice.h"

#include <algorithm>
#include <vector>

#include "core/math/random.h"
#include "weapons/tables/weapon_table.h"

namespace {

MissionDate defaultMissionDate() { return MissionDate{}; }

struct ChoiceCandidate {
    uint32_t weaponType;
    uint32_t kitCode;
    float weight;
};

// Next to one plain option of equal weight, a sensitive option gets a share of 95 % at quality 0,
// 75 % at 1, 25 % at 3 and 5 % at 4.
float qualityWeight(float w, uint32_t quality) {
    switch (quality) {
        case 0: return w * 19.0f;
        case 1: return w * 3.0f;
        case 3: return w / 3.0f;
        case 4: return w / 19.0f;
        default: return w;
    }
}

bool optionForNation(const ChoiceOption& o, uint32_t nation) {
    if (nation == kAnyNation || o.nationCount == 0 || o.nations[0] == nation) return true;
    if (o.nationCount >= 2 && o.nations[1] == nation) return true;
    return o.nationCount >= 3 && o.nations[2] == nation;
}

// The starting month belongs to the window: with month 6 as the start, month 5 of that year is too
// early and month 6 is not. A year of 0 means no start.
bool beforeWindow(const ChoiceOption& o, const MissionDate& d) {
    return o.fromYear > 0 && (d.year < o.fromYear || (d.year == o.fromYear && d.month < o.fromMonth));
}

bool afterWindow(const ChoiceOption& o, const MissionDate& d) {
    return o.untilYear >= 1 && (d.year > o.untilYear || (d.year == o.untilYear && d.month > o.untilMonth));
}

// Tells how far along the summed weights a fixed mix is cut. With weights 50, 30 and 20 in list
// order, quality 4 lands on the first option, 2 on the second and 0 on the third.
float fixedMixShare(uint32_t quality) {
    switch (quality) {
        case 0: return 0.99f;
        case 1: return 0.75f;
        case 2: return 0.5f;
        case 3: return 0.25f;
        case 4: return 0.01f;
        default: return 0.5f;
    }
}

}  // namespace

MissionDate (*currentMissionDate)() = defaultMissionDate;
const ChoiceList* (*choiceListSource)(uint32_t) = weaponChoiceList;

uint32_t weaponTypeAvailability(uint32_t type, const MissionDate& date) {
    if (type >= kUnlistedType) return DateSchedule::kNeutralRating;
    uint32_t row = type;
    if (type == kNoWeaponType) row = 0;
    if (const WeaponVariant* v = weaponVariant(type)) row = v->variantRow;
    return weaponTableRow(row).availability.valueAt(date.month, date.year);
}

uint32_t pickWeaponType(uint32_t type, uint32_t quality, uint32_t nation, uint32_t& kitCode, bool random) {
    return pickWeaponTypeAt(type, quality, nation, kitCode, random,
                            currentMissionDate ? currentMissionDate() : MissionDate{});
}

uint32_t pickWeaponTypeAt(uint32_t type, uint32_t quality, uint32_t nation, uint32_t& kitCode, bool random,
                          const MissionDate& date) {
    uint32_t fallback = 1;
    std::vector<ChoiceCandidate> candidates;
    for (uint32_t depth = 0; type >= kFirstChoiceList; ++depth) {
        const ChoiceList* list = choiceListSource ? choiceListSource(type) : nullptr;
        // The depth limit ends the walk when lists refer to one another in a circle.
        if (!list || depth >= kLongestChoiceChain) return fallback;
        const bool fixedMix = list->fixedMix != 0;
        candidates.clear();
        for (const ChoiceOption& o : list->options) {
            // A weight below 1 ends the list; options after it are not read.
            if (o.weight < 1) break;
            float w = float(o.weight);
            if (o.qualitySensitive && !fixedMix) w = qualityWeight(w, quality);
            const uint32_t a = weaponTypeAvailability(o.weaponType, date);
            if (!optionForNation(o, nation)) {
                // The last option refused for nation or date is kept, and is followed if no
                // candidate remains. One with availability 0 is not kept.
                fallback = o.weaponType;
                continue;
            }
            if (a < 1) continue;
            if (beforeWindow(o, date) || afterWindow(o, date)) {
                fallback = o.weaponType;
                continue;
            }
            if (!fixedMix) {
                static constexpr float kAvailabilityScale[8] = {1.0f, 0.01f, 0.02f, 0.06f, 0.17f, 0.5f, 1.0f, 1.0f};
                // Rating 3 turns a weight of 10 into 0.6, rating 8 swamps ordinary weights, and
                // anything above 8 scales like 7.
                w = a == 8 ? 999999.0f : w * kAvailabilityScale[a < 8 ? a : 7];
            }
            if (!(w >= 0.0f)) continue;
            auto same = std::find_if(candidates.begin(), candidates.end(), [&o](const ChoiceCandidate& c) {
                return c.weaponType == o.weaponType && c.kitCode == o.kitCode;
            });
            if (same != candidates.end())
                same->weight += w;
            else
                candidates.push_back(ChoiceCandidate{o.weaponType, o.kitCode, w});
        }
        if (candidates.empty()) {
            type = fallback;
            continue;
        }
        // Without random the first surviving option wins, whatever its weight.
        size_t chosen = 0;
        if (random) {
            float total = 0.0f;
            for (const ChoiceCandidate& c : candidates) total += c.weight;
            float target = fixedMix ? fixedMixShare(quality) * total
                                    : std::clamp(mwcRandom01(), 0.0f, 0.99999f) * total;
            // The last candidate stands in case rounding keeps the target from dropping below
            // zero.
            chosen = candidates.size() - 1;
            for (size_t i = 0; i < candidates.size(); ++i) {
                target -= candidates[i].weight;
                if (target < 0.0f) {
                    chosen = i;
                    break;
                }
            }
        }
        type = candidates[chosen].weaponType;
        // A pick from a nested list overwrites this, so the caller gets the kit of the last pick;
        // a type that is no list leaves kitCode untouched.
        kitCode = candidates[chosen].kitCode;
    }
    return type;
}
