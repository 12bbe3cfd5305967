// Weapon type choice over the choice lists, and the sighting factors of the
// vision kinds.
#include <gtest/gtest.h>

#include "core/math/random.h"
#include "weapons/choice/weapon_choice.h"
#include "weapons/tables/weapon_table.h"
#include "weapons/vision/sighting.h"

namespace {
constexpr MissionDate kJune1944{0, 1944, 6};
constexpr uint32_t kGerman = 9;
}  // namespace

TEST(WeaponChoice, TypesBelowTheListsAreKeptAndTheKitCodeIsNotWritten) {
    for (uint32_t type : {1u, 80u, 140u, 141u, 142u, 145u, 146u}) {
        uint32_t kit = 99;
        EXPECT_EQ(pickWeaponTypeAt(type, 2, 0, kit, true, kJune1944), type);
        EXPECT_EQ(kit, 99u);
    }
}

TEST(WeaponChoice, QualityWeighsSensitiveOptions) {
    // List 150: kar98k weight 85, the gewehr43 weight 15 quality-sensitive from
    // October 1943. At quality 0 the 15 counts 285 of 370.
    uint32_t kit = 0;
    seedMwcRandom(1, 1);
    int semiAutomatic = 0;
    for (int i = 0; i < 2000; ++i) semiAutomatic += pickWeaponTypeAt(150, 0, kGerman, kit, true, kJune1944) == 78;
    EXPECT_NEAR(semiAutomatic / 2000.0, 285.0 / 370.0, 0.04);
    semiAutomatic = 0;
    for (int i = 0; i < 2000; ++i) semiAutomatic += pickWeaponTypeAt(150, 4, kGerman, kit, true, kJune1944) == 78;
    EXPECT_NEAR(semiAutomatic / 2000.0, (15.0 / 19.0) / (85.0 + 15.0 / 19.0), 0.01);
    // Before the window only the rifle remains; without random the first candidate.
    EXPECT_EQ(pickWeaponTypeAt(150, 0, kGerman, kit, true, MissionDate{0, 1943, 9}), 80u);
    EXPECT_EQ(pickWeaponTypeAt(150, 0, kGerman, kit, false, kJune1944), 80u);
}

TEST(WeaponChoice, QualityZeroWeightThirtyCounts570AgainstSeventy) {
    // List 151: mp40 weight 80, stg44 weight 20 quality-sensitive, kit 7.
    uint32_t kit = 0;
    seedMwcRandom(3, 5);
    int assault = 0;
    for (int i = 0; i < 4000; ++i) assault += pickWeaponTypeAt(151, 0, kGerman, kit, true, kJune1944) == 91;
    EXPECT_NEAR(assault / 4000.0, 380.0 / 460.0, 0.03);
}

TEST(WeaponChoice, FixedMixesTakeTheShareOfTheQuality) {
    // List 156: weights 35 then 65 of a fixed mix.
    uint32_t kit = 0;
    EXPECT_EQ(pickWeaponTypeAt(156, 0, 0, kit, true, kJune1944), 13u);  // 99 % of 100 falls in the second
    EXPECT_EQ(pickWeaponTypeAt(156, 4, 0, kit, true, kJune1944), 14u);  // 1 % in the first
    EXPECT_EQ(pickWeaponTypeAt(156, 2, 0, kit, true, kJune1944), 13u);  // 50 past 35
    EXPECT_EQ(pickWeaponTypeAt(156, 1, 0, kit, true, kJune1944), 13u);
    EXPECT_EQ(pickWeaponTypeAt(156, 3, 0, kit, true, kJune1944), 14u);  // 25 inside 35
}

TEST(WeaponChoice, ListsNamingListsKeepTheLastKitCode) {
    // List 181 (a fixed mix) names list 147 with kit 3 and list 148 with kit 4;
    // those lists' own options carry kit 0, and the last draw's code is returned.
    uint32_t kit = 77;
    seedMwcRandom(11, 13);
    const uint32_t t = pickWeaponTypeAt(181, 4, 0, kit, true, kJune1944);  // 1 %: list 147
    EXPECT_TRUE(t == 3u || t == 1u) << t;
    EXPECT_EQ(kit, 0u);
    kit = 77;
    const uint32_t u = pickWeaponTypeAt(181, 0, 0, kit, true, kJune1944);  // 99 %: list 148
    EXPECT_TRUE(u == 5u || u == 9u) << u;
    EXPECT_EQ(kit, 0u);
}

TEST(WeaponChoice, NationsAndDatesFilterAndSetTheFallback) {
    uint32_t kit = 0;
    // List 190 by nation: the German option is a list of German rifles.
    const uint32_t german = pickWeaponTypeAt(190, 2, kGerman, kit, false, kJune1944);
    EXPECT_EQ(german, 80u);
    EXPECT_EQ(kit, 0u);  // the last draw (list 150) has kit 0
    // A date before every option's window: the type of the last option skipped.
    kit = 5;
    EXPECT_EQ(pickWeaponTypeAt(148, 2, 0, kit, false, MissionDate{0, 1942, 1}), 5u);
    EXPECT_EQ(pickWeaponTypeAt(149, 2, 0, kit, false, MissionDate{0, 1942, 1}), 19u);
}

TEST(WeaponChoice, AvailabilityOfTypes) {
    EXPECT_EQ(weaponTypeAvailability(150, kJune1944), 7u);
    EXPECT_EQ(weaponTypeAvailability(91, MissionDate{0, 1943, 6}), 0u);  // before July 1943
    EXPECT_EQ(weaponTypeAvailability(91, MissionDate{0, 1943, 7}), 7u);
    EXPECT_EQ(weaponTypeAvailability(145, kJune1944), 7u);
}

TEST(Sighting, TheFactorsOfTheEdgeCases) {
    const SightingConditions fullLight{1.0f, 60.0f}, hot{1.0f, 88.0f}, cold{1.0f, -1.0f};
    for (float temperature : {-40.0f, 60.0f, 120.0f})
        EXPECT_FLOAT_EQ(sightingFactor(0, 5, false, SightingConditions{1.0f, temperature}), 1.0f);
    EXPECT_FLOAT_EQ(sightingFactor(14, 1, false, fullLight), 1.5525f);
    EXPECT_FLOAT_EQ(sightingFactor(12, 0, true, hot), 1.5375f * 2.7f * 0.8f * 0.8f);
    EXPECT_FLOAT_EQ(sightingFactor(9, 0, false, cold), 1.425f * 0.95f * 0.9f);
    EXPECT_FLOAT_EQ(sightingFactor(10, 3, false, cold), 1.5f);
    EXPECT_FLOAT_EQ(sightingFactor(13, 5, false, SightingConditions{0.0f, 60.0f}), 1.2f);
    EXPECT_FLOAT_EQ(sightingFactor(99, 2, true, fullLight), 1.0f);
}

TEST(Sighting, OpticsRows) {
    EXPECT_EQ(opticsDevice(70).visionKind, 0u);
    EXPECT_EQ(opticsDevice(70).arcWidthDeg, 360.0f);
    EXPECT_EQ(opticsDevice(72).visionKind, 1u);
    EXPECT_EQ(opticsDevice(5).facingDeg, 315.0f);
    EXPECT_EQ(opticsDevice(45).arcWidthDeg, 150.0f);
    EXPECT_EQ(opticsDevice(57).arcWidthDeg, 180.0f);
    EXPECT_EQ(opticsDevice(66).visionKind, 5u);
    EXPECT_EQ(opticsDevice(84).visionKind, 24u);
    EXPECT_EQ(opticsDevice(1).arcWidthDeg, 0.0f);
    EXPECT_EQ(opticsDevice(500).deviceNumber, 0u);
    EXPECT_EQ(visionKindTable[7].arcFactor, 0.3f);
}

namespace {
// Lists 147 and 148 that name each other, and 149 that names itself.
const ChoiceList* cyclingLists(uint32_t type) {
    static ChoiceList a, b, c;
    a.listNumber = 147;
    a.options[0].weaponType = 148;
    a.options[0].weight = 10;
    b.listNumber = 148;
    b.options[0].weaponType = 147;
    b.options[0].weight = 10;
    c.listNumber = 149;
    c.options[0].weaponType = 149;
    c.options[0].weight = 10;
    return type == 147 ? &a : type == 148 ? &b : type == 149 ? &c : nullptr;
}
}  // namespace

TEST(WeaponChoice, ListsThatCycleEndAtTheFallback) {
    choiceListSource = cyclingLists;
    uint32_t kit = 0;
    EXPECT_EQ(pickWeaponTypeAt(147, 2, 0, kit, true, kJune1944), 1u);
    EXPECT_EQ(pickWeaponTypeAt(149, 2, 0, kit, false, kJune1944), 1u);
    EXPECT_EQ(pickWeaponTypeAt(170, 2, 0, kit, false, kJune1944), 1u);  // a list that does not exist
    choiceListSource = weaponChoiceList;
}

namespace {
// One plain option of weight 70 and one quality-sensitive option of weight 30.
const ChoiceList* qualityPairList(uint32_t type) {
    static ChoiceList l = [] {
        ChoiceList list;
        list.listNumber = 147;
        list.options[0].weaponType = 80;
        list.options[0].weight = 70;
        list.options[1].weaponType = 78;
        list.options[1].weight = 30;
        list.options[1].qualitySensitive = 1;
        return list;
    }();
    return type == 147 ? &l : nullptr;
}
}  // namespace

TEST(WeaponChoice, AtQualityZeroASensitiveThirtyWeighs570AgainstAPlainSeventy) {
    choiceListSource = qualityPairList;
    seedMwcRandom(17, 19);
    uint32_t kit = 0;
    int sensitive = 0;
    const int draws = 6000;
    for (int i = 0; i < draws; ++i) sensitive += pickWeaponTypeAt(147, 0, 0, kit, true, kJune1944) == 78;
    EXPECT_NEAR(sensitive / double(draws), 570.0 / 640.0, 0.015);
    sensitive = 0;
    for (int i = 0; i < draws; ++i) sensitive += pickWeaponTypeAt(147, 2, 0, kit, true, kJune1944) == 78;
    EXPECT_NEAR(sensitive / double(draws), 0.3, 0.02);
    choiceListSource = weaponChoiceList;
}
