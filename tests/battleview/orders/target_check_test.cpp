/*
 * Pins down the score, reason and refusal that targetCheck gives for what lies under the pointer.
 * A TargetPick describes the object or place, and a TierSight stands in for the world by answering
 * the sight and range questions. For a picked enemy, general visibility and range come first, and
 * then the tier at which it is seen settles the score from 3 down to 1; a score of 0 goes with
 * refusal. An open support panel can lift the need for sight, and places without an object are
 * judged as areas.
 */
#include "battleview/orders/target_check.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Sight by target tier (with or without the vision class), and the range.
class TierSight : public TargetSightQuery {
public:
    // Consulted only for queries without the vision class; those with it are answered by
    // seenWithVision, so the two kinds of sight can fail separately.
    std::set<uint32_t> seenTiers;
    bool inRange = true;
    bool seenWithVision = true;
    bool lineOfSight(uint32_t, uint32_t toTier, bool, bool withVision) const override {
        if (withVision) return seenWithVision;
        return seenTiers.count(toTier) != 0;
    }
    bool withinVisualRange(bool) const override { return inRange; }
    // Keeps every height class off tier 0, so a test can tell a query for the object's own tier
    // from one for tier 0.
    uint32_t sizeClassToTier(uint32_t heightClass) const override { return heightClass + 1; }
};

// The common starting pick: height class 2, which TierSight turns into tier 3. Tests change single
// flags to get other targets.
TargetPick enemyVehicle() {
    TargetPick p;
    p.objectPicked = p.objectIsVehicle = p.objectHasSide = p.objectOfOtherSide = true;
    p.objectHeightClass = 2;
    return p;
}

// Tier 0 gives 3, the height class's tier alone gives 2, and neither gives 1. An unseen vehicle
// therefore still scores above 0, unlike one that fails the vision or range check.
TEST(TargetCheck, AnEnemyVehicleSeenOnlyByItsHullScoresTwoAndUnseenOne) {
    TierSight sight;
    sight.seenTiers = {3};  // its height class's tier, not tier 0
    TargetVerdict v = targetCheck(enemyVehicle(), sight);
    EXPECT_EQ(v.score, 2);
    EXPECT_EQ(v.sightReason, uint32_t(kSightVehicleHullSeen));
    EXPECT_FALSE(v.refused);

    sight.seenTiers = {};
    v = targetCheck(enemyVehicle(), sight);
    EXPECT_EQ(v.score, 1);
    EXPECT_EQ(v.sightReason, uint32_t(kSightVehicleHidden));

    sight.seenTiers = {0};
    v = targetCheck(enemyVehicle(), sight);
    EXPECT_EQ(v.score, 3);
    EXPECT_EQ(v.sightReason, uint32_t(kSightEnemySeen));
}

// No tier is seen here, yet a soldier gets 2 where a vehicle would get 1.
TEST(TargetCheck, AnEnemySoldierHiddenAtTierZeroScoresTwo) {
    TargetPick p = enemyVehicle();
    p.objectIsVehicle = false;
    TierSight sight;
    const TargetVerdict v = targetCheck(p, sight);
    EXPECT_EQ(v.score, 2);
    EXPECT_EQ(v.sightReason, uint32_t(kSightObjectNotEnemy));
}

// No tiers are seen in this test, so a vehicle that passed the vision and range checks would score
// 1. The 0 shows that those checks come first.
TEST(TargetCheck, AnObjectOutOfSightOrRangeIsRefused) {
    TierSight sight;
    sight.seenWithVision = false;
    TargetVerdict v = targetCheck(enemyVehicle(), sight);
    EXPECT_EQ(v.score, 0);
    EXPECT_TRUE(v.refused);
    EXPECT_EQ(v.sightReason, uint32_t(kSightNotSeen));
    sight.seenWithVision = true;
    sight.inRange = false;
    EXPECT_EQ(targetCheck(enemyVehicle(), sight).score, 0);
    // An open support panel that allows the point needs neither.
    TargetPick p = enemyVehicle();
    // The range check would still fail at this point, so the 3 comes from the support flags alone.
    p.supportPanelOpen = p.supportAllowsPoint = p.supportTakesObject = true;
    v = targetCheck(p, sight);
    EXPECT_EQ(v.score, 3);
    EXPECT_EQ(v.sightReason, uint32_t(kSightSupportVehicle));
}

TEST(TargetCheck, TheSelfTargetVariantRefusesBuildingsAndBridges) {
    for (bool building : {true, false}) {
        TargetPick p;
        p.selfTarget = true;
        p.onBuilding = building;
        p.onBridge = !building;
        TierSight sight;
        // Plenty of tiers are visible, so the refusal must come from the structure and not from
        // missing sight.
        sight.seenTiers = {0, 1, 4};
        const TargetVerdict v = targetCheck(p, sight);
        EXPECT_EQ(v.score, 0);
        EXPECT_TRUE(v.refused);
        EXPECT_EQ(v.sightReason, uint32_t(kSightSelfOnStructure));
    }
}

TEST(TargetCheck, WithTheSupportPanelOpenInTheOrdersStageAnAreaNeedsNoSight) {
    TargetPick p;
    p.supportPanelOpen = true;
    p.ordersStageOrNearReference = true;
    TierSight sight;
    sight.seenWithVision = false;
    sight.inRange = false;
    const TargetVerdict v = targetCheck(p, sight);
    EXPECT_EQ(v.score, 3);
    EXPECT_EQ(v.sightReason, uint32_t(kSightSupport));
    // With the panel still open but this flag off, the blocked sight and range count again and the
    // score drops to 0.
    p.ordersStageOrNearReference = false;
    EXPECT_EQ(targetCheck(p, sight).score, 0);
}

// The place is weighed before the weapon. On a building, a storey cell asks for tier 1 and any
// other cell for tier 0, even with an area weapon; on open ground that weapon asks for tier 4.
TEST(TargetCheck, AnAreaIsSeenAtTheTierItsPlaceAndTheWeaponGive) {
    struct Case {
        bool onBuilding, storey, onBridge, areaCapable;
        uint32_t seenTier;
        int32_t score;
        uint32_t reason;
    };
    const Case cases[] = {
        {false, false, false, false, 0, 3, kSightAreaSeen},   // ground: tier 0
        {false, false, false, true, 4, 3, kSightAreaSeen},    // an area weapon: tier 4
        {false, false, false, true, 0, 0, kSightAreaHidden},
        {false, false, true, false, 1, 3, kSightAreaSeen},    // a bridge: tier 1
        {true, true, false, true, 1, 3, kSightAreaSeen},      // a storey cell: tier 1
        {true, false, false, true, 0, 3, kSightAreaSeen},     // a building's other cell: tier 0
        {true, false, false, true, 1, 0, kSightAreaHidden},
    };
    for (const Case& k : cases) {
        TargetPick p;
        p.onBuilding = k.onBuilding;
        p.targetCellIsStorey = k.storey;
        p.onBridge = k.onBridge;
        p.areaCapable = k.areaCapable;
        TierSight sight;
        // Just one tier is visible per case, so asking for a different one changes the score and
        // the test fails.
        sight.seenTiers = {k.seenTier};
        const TargetVerdict v = targetCheck(p, sight);
        EXPECT_EQ(v.score, k.score) << k.onBuilding << k.storey << k.onBridge << k.areaCapable << k.seenTier;
        EXPECT_EQ(v.sightReason, k.reason);
        EXPECT_EQ(v.refused, k.score == 0);
    }
}

TEST(TargetCheck, FortificationsAndDebrisAreAimedAtAsAreas) {
    TierSight sight;
    sight.seenTiers = {0};
    // This is still an enemy object seen at tier 0, which would otherwise give kSightEnemySeen;
    // the fortification flag moves it to the area rules.
    TargetPick fort = enemyVehicle();
    fort.objectIsVehicle = false;
    fort.objectIsFortification = true;
    EXPECT_EQ(targetCheck(fort, sight).sightReason, uint32_t(kSightAreaSeen));
    TargetPick debris;
    debris.objectPicked = debris.objectIsDebris = true;
    EXPECT_EQ(targetCheck(debris, sight).sightReason, uint32_t(kSightAreaSeen));
    debris.selfTarget = true;  // the self variant aims at the object itself
    EXPECT_EQ(targetCheck(debris, sight).sightReason, uint32_t(kSightNothing));
}

}  // namespace
