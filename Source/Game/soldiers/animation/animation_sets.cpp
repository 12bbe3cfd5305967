/*
 * Loads the animation clips for a soldier's weapon and picks among them. The tables give each
 * weapon row its aim heights, aim limits and a parent row; the name-chain functions turn a row, an
 * animation and a posture into clip names, ordered from the weapon's own clip through three
 * ancestors to a general fallback. AnimationSet::build fills its slots by walking such chains, and
 * AnimationSetCache builds a row's set on first use and keeps it. pickActionClip then chooses
 * among the loaded variants of an action, by seed when one is given.
 */
#include "soldiers/animation/animation_sets.h"

#include <cstdlib>

#include "core/io/resource_manager.h"

namespace {
// The two macros differ in one group of aim limits, in degrees: 35, 25, 45, 45 here and 30, 30,
// 20, 40 in the narrow one.
#define ANIMATION_SET_ROW(i, n, refire, stages, parent) \
    {i, n, 0, {1.6f, 1.25f, 0.2f}, {35, 25, 45, 45}, {0.44f, 0.44f, 0.44f}, {20, 20, 15, 15}, refire, stages, parent}
#define ANIMATION_SET_ROW_NARROW(i, n, refire, stages, parent) \
    {i, n, 0, {1.6f, 1.25f, 0.2f}, {30, 30, 20, 40}, {0.44f, 0.44f, 0.44f}, {20, 20, 15, 15}, refire, stages, parent}
constexpr float kDegreesToRadians = 0.017453292f;
// Row 2 is ussoldierm240, whose clips stand in when neither a weapon nor its ancestors have heavy
// ones.
constexpr uint32_t kHeavyFallbackRow = 2;
}  // namespace

// Rows are found by position, so a row cannot move without changing the parents that point to it.
// The last value is the parent: piat (27) leads to panzerschreck (23), then kar98k (12), then
// ussoldierm4 (1). Rows 0 and 1 are their own parents, so a chain that reaches one of them stays
// there.
const WeaponAnimationSetRow weaponAnimationSetTable[kWeaponAnimationSetCount] = {
    ANIMATION_SET_ROW(0, "unarmed", 1, 0, 0),
    ANIMATION_SET_ROW(1, "ussoldierm4", 0, 0, 1),
    ANIMATION_SET_ROW(2, "ussoldierm240", 0, 0, 1),
    ANIMATION_SET_ROW(3, "ussoldierm249", 0, 0, 1),
    ANIMATION_SET_ROW_NARROW(4, "ussoldierjavelin", 2000, 0, 1),
    ANIMATION_SET_ROW_NARROW(5, "corsar", 2000, 0, 4),
    ANIMATION_SET_ROW(6, "ussoldierm25", 0, 0, 7),
    ANIMATION_SET_ROW(7, "ussoldierm32", 0, 1, 1),
    ANIMATION_SET_ROW(8, "ussoldierm320", 0, 0, 1),
    ANIMATION_SET_ROW(9, "rifle", 0, 0, 12),
    ANIMATION_SET_ROW(10, "sa80", 0, 0, 1),
    ANIMATION_SET_ROW(11, "handmortar", 1, 0, 0),
    ANIMATION_SET_ROW(12, "kar98k", 0, 0, 1),
    ANIMATION_SET_ROW(13, "atgmsoldier", 1, 0, 0),
    ANIMATION_SET_ROW(14, "pistol", 0, 0, 18),
    ANIMATION_SET_ROW(15, "m1917a1", 0, 0, 17),
    ANIMATION_SET_ROW(16, "m2hb", 0, 0, 17),
    {17, "mg42", 0, {1.6f, 1.25f, 0.2f}, {35, 25, 45, 45}, {0.44f, 0.44f, 0.44f}, {10, 10, 5, 5}, 0, 0, 2},
    ANIMATION_SET_ROW(18, "mp40", 0, 0, 12),
    ANIMATION_SET_ROW(19, "thompson", 0, 0, 18),
    ANIMATION_SET_ROW(20, "bar", 0, 0, 17),
    ANIMATION_SET_ROW(21, "mp44", 0, 0, 19),
    ANIMATION_SET_ROW(22, "bazooka", 0, 0, 12),
    ANIMATION_SET_ROW(23, "panzerschreck", 0, 0, 12),
    ANIMATION_SET_ROW(24, "panzerfaust", 0, 0, 18),
    ANIMATION_SET_ROW(25, "rpg7", 0, 0, 1),
    ANIMATION_SET_ROW(26, "sten", 0, 0, 19),
    ANIMATION_SET_ROW(27, "piat", 0, 0, 23),
    ANIMATION_SET_ROW(28, "2inchmortar", 0, 0, 24),
    ANIMATION_SET_ROW_NARROW(29, "ussoldierstinger", 2000, 0, 4),
    ANIMATION_SET_ROW(30, "russiangp30", 0, 0, 8),
    ANIMATION_SET_ROW_NARROW(31, "m47dragon", 2000, 0, 4),
};

// Indexed by posture; clipName adds no suffix for a posture of 3 or more.
const char* const postureSuffixTable[3] = {"-stand", "-kneel", "-prone"};
const char* const aimActionTable[kAimActionCount] = {"aim", "firesingle", "fireauto"};
// After the name come the looping flag, the fallback row and the fallback posture: die ends its
// search at kar98k-die-prone. An animation request holds an index into this table, so reordering
// rows would change the meaning of stored requests, and the 6-bit field leaves room for 64 rows.
const ActionAnimationRow actionAnimationTable[kActionCount] = {
    {"idle", 1, 12, 1},          {"die", 0, 12, 2},           {"reload-a", 0, 12, 1},
    {"reload-b", 0, 12, 1},      {"reload-c", 0, 12, 1},      {"grenade-a", 0, 12, 0},
    {"grenade-b", 0, 12, 0},     {"grenade-c", 0, 12, 0},     {"aim-mortar", 1, 0, 1},
    {"load-mortar", 0, 0, 1},    {"cover-ears-left", 0, 0, 1}, {"cover-ears-right", 0, 0, 1},
    {"reload-m240-a", 0, 0, 2},  {"reload-m240-b", 0, 0, 2},  {"reload-m240-c", 0, 0, 2},
    {"reload-m240-d", 0, 0, 2},  {"boltaction", 0, 9, 1},     {"triggermortar", 0, 11, 1},
    {"binoculars", 1, 0, 1},     {"surrender", 1, 0, 1},      {"aim-atgun", 0, 0, 1},
    {"atgun-left-reload-a", 0, 0, 1}, {"atgun-left-reload-b", 0, 0, 1}, {"atgun-left-reload-c", 0, 0, 1},
    {"loader-load-mortar", 0, 0, 1},
};
const char* const locomotionAnimationTable[kLocomotionCount] = {"run", "crawl", "hunt", "walk"};
// Requests store the index, not the name. Rows 17 and 20 share the name standing-in-hatch, so two
// indexes lead to the same clip.
const PoseAnimationRow poseAnimationTable[kPoseCount] = {
    {"vehicle-crew-exit-walk", 1, 0, 12}, {"vehicle-crew-exit-jump", 0, 1, 0}, {"jump", 0, 0, 12},
    {"transition-run-idle", 0, 0, 12},    {"transition-walk-idle", 0, 0, 12},  {"transition-hunt-idle", 0, 0, 12},
    {"tend to casualty", 1, 0, 0},        {"transition-stand-kneel", 0, 0, 12}, {"transition-stand-prone", 0, 0, 12},
    {"transition-kneel-stand", 0, 0, 12}, {"transition-kneel-prone", 0, 0, 12}, {"transition-prone-stand", 0, 0, 12},
    {"transition-prone-kneel", 0, 0, 12}, {"seated", 1, 0, 0},                  {"cower", 1, 0, 12},
    {"seated-recline", 1, 0, 0},          {"seated-alternate", 1, 0, 0},        {"standing-in-hatch", 1, 0, 0},
    {"standing-in-hatch-tight", 1, 0, 0}, {"standing-in-hatch-tighter", 1, 0, 0}, {"standing-in-hatch", 1, 0, 0},
    {"standing-in-hatch-gunner", 1, 0, 0}, {"seated-driver", 1, 0, 0},          {"seated-knees-high", 1, 0, 12},
    {"seated-knees-higher", 1, 0, 12},    {"seated-knees-highest", 1, 0, 0},    {"seated-german", 1, 0, 0},
    {"seated-recline-uk", 1, 0, 0},       {"carrier-gunner", 1, 0, 0},          {"seated-recline-extreme", 1, 0, 0},
    {"seated-recline-aagunner", 1, 0, 0}, {"standing-in-hatch-gunner-kneesbent", 1, 0, 0},
    {"standing-in-hatch-gunner-b", 1, 0, 0},
};
const char* const heavyAimActionTable[kHeavyAimActionCount] = {"aim-heavy", "fireauto-heavy"};
const char* const heavyActionTable[kHeavyActionCount] = {"idle-heavy", "reload-heavy-a", "reload-heavy-b",
                                                         "reload-heavy-c", "reload-heavy-d"};

namespace {
// A row outside the table reads as row 0, unarmed, so the accessors and name functions accept any
// row number.
const WeaponAnimationSetRow& animationSetRow(uint32_t row) {
    return weaponAnimationSetTable[row < kWeaponAnimationSetCount ? row : 0];
}
}  // namespace

uint32_t weaponAnimationSetCarryCode(uint32_t row) { return animationSetRow(row).carryCode; }
uint32_t weaponAnimationSetRefireDelay(uint32_t row) { return animationSetRow(row).refireDelayMs; }
uint32_t weaponAnimationSetReloadStages(uint32_t row) { return animationSetRow(row).reloadStages; }

std::string clipName(uint32_t row, const std::string& animation, uint32_t posture) {
    std::string name = std::string(animationSetRow(row).name) + "-" + animation;
    if (posture < 3) name += postureSuffixTable[posture];
    return name;
}

// Gives three entries whatever the depth of the chain, because the loaders take a fixed number of
// names. A chain that reaches its end repeats: corsar (5) gives 4, 1, 1.
std::array<uint32_t, 3> animationSetAncestors(uint32_t row) {
    const uint32_t a1 = animationSetRow(row).parent;
    const uint32_t a2 = animationSetRow(a1).parent;
    return {a1, a2, animationSetRow(a2).parent};
}

// These seven rows use their aim clips for single and automatic fire as well; they are the rows
// with a non-zero refire value in the table.
uint32_t aimActionPlayed(uint32_t row, uint32_t aimAction) {
    switch (row) {
    case 0: case 4: case 5: case 11: case 13: case 29: case 31: return 0;
    default: return aimAction;
    }
}

// Six names: the own row, three ancestors, the general fallback in the same posture, and last the
// fallback standing.
std::vector<std::string> turnNameChain(uint32_t row, uint32_t posture) {
    std::vector<std::string> names{clipName(row, "turn", posture)};
    for (uint32_t a : animationSetAncestors(row)) names.push_back(clipName(a, "turn", posture));
    names.push_back(clipName(kAnimationFallbackRow, "turn", posture));
    names.push_back(clipName(kAnimationFallbackRow, "turn", 0));
    return names;
}

// loadAimSet takes exactly six names from here, so the count must stay. The last one is the
// kneeling clip of the fallback row. aimAction is not checked and must be below kAimActionCount.
std::vector<std::string> aimNameChain(uint32_t row, uint32_t aimAction, uint32_t posture) {
    const char* name = aimActionTable[aimAction];
    std::vector<std::string> names{clipName(row, name, posture)};
    for (uint32_t a : animationSetAncestors(row)) names.push_back(clipName(a, name, posture));
    names.push_back(clipName(kAnimationFallbackRow, name, posture));
    names.push_back(clipName(kAnimationFallbackRow, name, 1));
    return names;
}

// Unlike turns and aims, the last two names use a fallback row, and the last also a posture, set
// for the action itself.
std::vector<std::string> actionNameChain(uint32_t row, uint32_t action, uint32_t posture) {
    const ActionAnimationRow& a = actionAnimationTable[action];
    std::vector<std::string> names{clipName(row, a.name, posture)};
    for (uint32_t ancestor : animationSetAncestors(row)) names.push_back(clipName(ancestor, a.name, posture));
    names.push_back(clipName(a.fallbackRow, a.name, posture));
    names.push_back(clipName(a.fallbackRow, a.name, a.fallbackPosture));
    return names;
}

std::vector<std::string> poseNameChain(uint32_t row, uint32_t pose) {
    const PoseAnimationRow& p = poseAnimationTable[pose];
    std::vector<std::string> names{clipName(row, p.name, kNoPostureSuffix)};
    for (uint32_t a : animationSetAncestors(row)) names.push_back(clipName(a, p.name, kNoPostureSuffix));
    names.push_back(clipName(p.fallbackRow, p.name, kNoPostureSuffix));
    return names;
}

std::vector<std::string> locomotionNameChain(uint32_t row, uint32_t kind) {
    const char* name = locomotionAnimationTable[kind];
    std::vector<std::string> names{clipName(row, name, kNoPostureSuffix)};
    for (uint32_t a : animationSetAncestors(row)) names.push_back(clipName(a, name, kNoPostureSuffix));
    names.push_back(clipName(kAnimationFallbackRow, name, kNoPostureSuffix));
    return names;
}

namespace {
// Tries the names in order, quietly but for the last, which leaves a
// placeholder when even it is missing.
bool acquireFirst(AnimationClipRef& ref, const std::vector<std::string>& names, bool loops, bool wantX, bool wantZ) {
    for (size_t i = 0; i < names.size(); ++i) {
        const bool last = i + 1 == names.size();
        if (ref.acquire(names[i], !last, loops, wantX, false, wantZ, false)) return true;
    }
    return false;
}
}  // namespace

// The limits arrive in degrees and are passed on in radians; 45 becomes about 0.785.
void AnimationSet::loadAimSet(AimBlendSet& into, uint32_t aimAction, uint32_t posture, uint32_t fromRow, float height,
                              const float limitsDeg[4]) {
    const std::vector<std::string> names = aimNameChain(fromRow, aimAction, posture);
    into.load(names[0], names[1].c_str(), names[2].c_str(), names[3].c_str(), names[4].c_str(), names[5].c_str(),
              false, height, limitsDeg[0] * kDegreesToRadians, limitsDeg[1] * kDegreesToRadians,
              limitsDeg[2] * kDegreesToRadians, limitsDeg[3] * kDegreesToRadians);
}

void AnimationSet::loadActionEntry(AnimationEntry& into, uint32_t action, uint32_t posture, uint32_t fromRow) {
    const ActionAnimationRow& a = actionAnimationTable[action];
    const std::vector<std::string> names = actionNameChain(fromRow, action, posture);
    into.variants.clear();
    // Variants are looked for only when the weapon has a clip of its own under the first name.
    // They are numbered from 2, as in "kar98k-idle-stand 2", and the search ends at the first
    // missing number, so a 4 without a 3 is not loaded.
    if (into.base.acquire(names[0], true, a.looping, false, false, false, false)) {
        ResourceManager* resources = ResourceManager::current();
        for (uint32_t k = 2; resources; ++k) {
            const std::string variant = names[0] + " " + std::to_string(k);
            if (!resources->hasAnimation(variant)) break;
            auto ref = std::make_unique<AnimationClipRef>();
            if (!ref->acquire(variant, true, a.looping, false, false, false, false)) break;
            into.variants.push_back(std::move(ref));
        }
        return;
    }
    acquireFirst(into.base, std::vector<std::string>(names.begin() + 1, names.end()), a.looping, false, false);
}

bool AnimationSet::build(uint32_t newRow) {
    // A repeated call for the same row loads nothing and returns false. The row is recorded before
    // loading, so a clip that cannot be found does not cause another attempt.
    if (row == int64_t(newRow)) return false;
    row = newRow;
    const WeaponAnimationSetRow& r = animationSetRow(newRow);
    const std::array<uint32_t, 3> ancestors = animationSetAncestors(newRow);

    for (uint32_t p = 0; p < 3; ++p) {
        const std::vector<std::string> names = turnNameChain(newRow, p);
        for (size_t i = 0; i < names.size(); ++i)
            if (turn[p].load(names[i], i + 1 < names.size())) break;
    }
    for (uint32_t action = 0; action < kAimActionCount; ++action)
        for (uint32_t p = 0; p < 3; ++p)
            loadAimSet(aim[action][p], aimActionPlayed(newRow, action), p, newRow, r.aimHeights[p], r.aimLimits);
    for (uint32_t action = 0; action < kActionCount; ++action)
        for (uint32_t p = 0; p < 3; ++p) loadActionEntry(actions[action][p], action, p, newRow);
    for (uint32_t kind = 0; kind < kLocomotionCount; ++kind) {
        std::vector<std::string> names = locomotionNameChain(newRow, kind);
        // Index 1 is the crawl, whose loader takes one name at a time, so the chain is walked
        // here: first each name with the flag true, then the last once more with false.
        if (kind == 1) {
            bool loaded = false;
            for (const std::string& n : names)
                if ((loaded = locomotion[kind].loadLongShort(n, true))) break;
            if (!loaded) locomotion[kind].loadLongShort(names.back(), false);
        } else {
            locomotion[kind].load(names[0], names[1].c_str(), names[2].c_str(), names[3].c_str(), names[4].c_str(),
                                  false);
        }
    }
    for (uint32_t p = 0; p < kPoseCount; ++p) {
        std::vector<std::string> names = poseNameChain(newRow, p);
        // With the last name doubled, the fallback clip gets one quiet try and then the try that
        // may leave a placeholder.
        names.push_back(names.back());
        acquireFirst(poses[p], names, poseAnimationTable[p].looping, true, poseAnimationTable[p].loadOption != 0);
    }
    for (uint32_t h = 0; h < kHeavyAimActionCount; ++h)
        for (uint32_t p = 0; p < 3; ++p) {
            const char* name = heavyAimActionTable[h];
            const std::string base = clipName(newRow, name, p);
            const std::string f[4] = {clipName(ancestors[0], name, p), clipName(ancestors[1], name, p),
                                      clipName(ancestors[2], name, p), clipName(kHeavyFallbackRow, name, p)};
            const float* lim = r.heavyAimLimits;
            // The own row, three ancestors and row 2 are offered for the heavy clips. When that
            // load fails, the plain aim of the oldest ancestor is used, but with this weapon's
            // heavy heights and limits.
            if (!heavyAim[h][p].load(base, f[0].c_str(), f[1].c_str(), f[2].c_str(), f[3].c_str(), nullptr, true,
                                     r.heavyAimHeights[p], lim[0] * kDegreesToRadians, lim[1] * kDegreesToRadians,
                                     lim[2] * kDegreesToRadians, lim[3] * kDegreesToRadians))
                loadAimSet(heavyAim[h][p], 0, p, ancestors[2], r.heavyAimHeights[p], r.heavyAimLimits);
        }
    for (uint32_t h = 0; h < kHeavyActionCount; ++h)
        for (uint32_t p = 0; p < 3; ++p) {
            const char* name = heavyActionTable[h];
            AnimationEntry& entry = heavyActions[h][p];
            bool loaded = false;
            for (uint32_t from : {newRow, ancestors[0], ancestors[1], ancestors[2], kHeavyFallbackRow})
                if ((loaded = entry.base.acquire(clipName(from, name, p), true, false, false, false, false, false)))
                    break;
            // With no heavy clip in any of the five rows, the entry takes the normal idle (action
            // 0) of the oldest ancestor, whose chain goes on to its own fallback.
            if (!loaded) loadActionEntry(entry, 0, p, ancestors[2]);
        }
    return true;
}

namespace {

// A seeded pick (the replay's) hashes its seed instead of reseeding the system
// generator: that reseed, and the clock reseed after it, moved every other
// draw of the system generator. Without a seed the pick only changes what is
// shown, so the system generator serves.
uint32_t actionVariantDraw(uint32_t seed) {
    if (seed == 0) return uint32_t(std::rand());
    uint32_t x = seed * 0x9E3779B1u;
    x ^= x >> 16;
    x *= 0x85EBCA6Bu;
    x ^= x >> 13;
    x *= 0xC2B2AE35u;
    x ^= x >> 16;
    // Keeps 31 bits, so the draw stays below 2147483648 and the fraction in pickActionClip below
    // 1.
    return x & 0x7FFFFFFFu;
}

}  // namespace

// action and posture index the slots directly and must lie inside the tables. The returned clip
// belongs to the set, and a variant is destroyed when its entry is loaded again.
AnimationClipRef* AnimationSet::pickActionClip(uint32_t action, uint32_t posture, uint32_t seed) {
    AnimationEntry& entry = actions[action][posture];
    const size_t n = entry.variants.size();
    if (n == 0) return &entry.base;
    // The range is split evenly between the n variants and the base, with k = n standing for the
    // base. With two variants a draw of 1073741824 gives 0.5 * 3 = 1.5, so k is 1, the second
    // variant.
    const size_t k = size_t(double(actionVariantDraw(seed)) / 2147483648.0 * double(n + 1));
    return k < n ? entry.variants[k].get() : &entry.base;
}

// Builds a row's set at its first request and returns the same one after that; the cache owns it.
// Rows past the table share the set of row 0.
AnimationSet* AnimationSetCache::resolve(uint32_t row) {
    if (row >= kWeaponAnimationSetCount) row = 0;
    if (!slots[row]) {
        slots[row] = std::make_unique<AnimationSet>();
        slots[row]->build(row);
    }
    return slots[row].get();
}

AnimationSet* resolveAnimationSet(AnimationSetCache& cache, uint32_t row) { return cache.resolve(row); }
