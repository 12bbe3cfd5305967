// A team's own mortar as a support asset: it plans and counts, the team fires.
#include <gtest/gtest.h>

#include "units/unit_test_support.h"
#include "weapons/support/on_map_asset.h"
#include "weapons/support/support_world.h"

namespace {

// Drives an on-map support asset against a scripted piece whose public fields the tests change to
// alter what the asset sees. A test opens a scope that installs the world, builds the asset on the
// piece, and either assigns a mission and steps the clock or sets the asset's phase by hand. The
// asset does not fire: it says when a round is due and where, and the test reports the shot back
// with onRoundFired, as the crew would. The scope has to come first, since the asset finds its
// target through the installed world.
class FakeSupportPiece : public OnMapSupportPiece {
public:
    Unit* crew = nullptr;
    uint32_t row = 1;  // "m2 mortar"
    bool ready = true;
    bool gone = false;
    SupportStock rounds{{162, 30}};
    Unit* team() const override { return crew; }
    bool teamActive() const override { return true; }
    bool teamCanCallSupport() const override { return true; }
    uint32_t side() const override { return 0; }
    uint32_t force() const override { return 0; }
    uint32_t crewLevel() const override { return 3; }
    uint32_t pieceRow() const override { return row; }
    bool unavailable() const override { return gone; }
    bool readyToFire() const override { return ready; }
    uint32_t setup = 0;
    uint32_t setupSeconds() const override { return setup; }
    Vec3 carrierPosition() const override { return {100.0f, 100.0f, 0.0f}; }
    // Hands out the live stock by reference, so a test that clears the rounds changes what the
    // next call returns.
    const SupportStock& ammunition() const override { return rounds; }
    float mapWidth() const override { return 800.0f; }
    float mapHeight() const override { return 600.0f; }
};

class OnMapScriptedWorld : public SupportWorld {
public:
    Vec3 targetAt{400.0f, 300.0f, 0.0f};
    bool locate(const TargetRef& t, const Unit*, bool, Vec3& out) const override {
        // Target kinds from 8 up have no place on the map; the output is left untouched for them.
        if (t.kind >= 8) return false;
        out = targetAt;
        return true;
    }
};

// The destructor uninstalls the world before the member itself is destroyed, so the installed
// pointer does not outlive it. Declare the scope before the assets, so that they go first.
struct OnMapScope {
    unittest::UnitTestScope units;
    OnMapScriptedWorld world;
    OnMapScope() { installSupportWorld(&world); }
    ~OnMapScope() { installSupportWorld(nullptr); }
};

// One piece, so the rounds given are the whole count of the mission. No requester is named.
FireMission onMapPointMission(uint32_t rounds) {
    FireMission m;
    m.target.kind = kTargetCell;
    m.target.target = 10;
    m.pieces = 1;
    m.kind = 2;
    m.rounds = rounds;
    return m;
}

// Runs the asset until it asks for rounds (phase 3 or 4 with its timer due).
void stepUntilFiring(OnMapSupportAsset& asset) {
    // Gives up silently after 10000 steps of 100 ms, or 1000 s of game time, so callers check the
    // phase afterwards.
    for (int i = 0; i < 10000; ++i) {
        uint32_t ms = 0;
        if (asset.timeToNextRound(ms)) return;
        // The clock moves before the update and by the same 100 ms, so timers read from the clock
        // and the elapsed time passed in agree.
        unittest::UnitTestScope::now += 100;
        asset.update(100);
    }
}

}  // namespace

TEST(OnMapSupport, TeamWithoutAPieceHasNoRowAndNoStock) {
    OnMapScope scope;
    FakeSupportPiece piece;
    unittest::FakeUnit team;
    piece.crew = &team;
    piece.row = 0;
    piece.rounds.clear();
    OnMapSupportAsset asset(piece);
    EXPECT_EQ(asset.pieceRow(), 0u);
    // An exact 0 is wanted: dividing an empty stock by an empty full load would give NaN, which
    // fails this comparison.
    for (uint32_t slot = 0; slot < 5; ++slot) EXPECT_EQ(asset.stockFraction(slot), 0.0f);
    EXPECT_EQ(asset.requestStatus(4, nullptr), RequestStatus::NoAmmunition);
}

// The asset is built once and asked again after each change to the piece, so it must read the
// piece's state anew. At the end there are still 30 rounds and a team, yet the knocked-out piece
// decides the status.
TEST(OnMapSupport, AKnockedOutPieceOrAbsentTeamIsDestroyed) {
    OnMapScope scope;
    FakeSupportPiece piece;
    OnMapSupportAsset asset(piece);
    EXPECT_TRUE(asset.isDestroyed());  // no team
    unittest::FakeUnit team;
    piece.crew = &team;
    EXPECT_FALSE(asset.isDestroyed());
    piece.gone = true;
    EXPECT_TRUE(asset.isDestroyed());
    EXPECT_EQ(asset.requestStatus(4, nullptr), RequestStatus::Destroyed);
}

TEST(OnMapSupport, RoundsFiredRestartTheTimerAndCountDown) {
    OnMapScope scope;
    FakeSupportPiece piece;
    unittest::FakeUnit team;
    piece.crew = &team;
    OnMapSupportAsset asset(piece);
    // Assigning at clock 0 is what makes the mission pre-planned; later in play it could begin
    // with adjusting rounds.
    unittest::UnitTestScope::now = 0;
    asset.assignMission(onMapPointMission(3), false, 0);
    stepUntilFiring(asset);
    ASSERT_EQ(asset.firePhase, uint32_t(kPhaseEffect));  // pre-planned: no adjustment
    EXPECT_EQ(asset.roundsPerStep(), 3u);
    Vec3 a, b;
    // Starts as true so that the false expected below must have been written by the call.
    bool area = true;
    ASSERT_TRUE(asset.targetPoints(a, b, area));
    EXPECT_FALSE(area);
    EXPECT_FLOAT_EQ(a.x, 400.0f);  // a point target has no offset
    asset.onRoundFired();
    EXPECT_EQ(asset.fireTimer.periodMs, asset.roundInterval(kOwnRateSetting));
    EXPECT_FALSE(asset.waitingForFirstRound);
    EXPECT_EQ(asset.roundsLeft, 2);
    asset.onRoundFired();
    // The third round brings the count to zero, and that report itself ends the mission without a
    // further update.
    asset.onRoundFired();
    EXPECT_EQ(asset.firePhase, uint32_t(kPhaseIdle));
    EXPECT_EQ(asset.roundsPerStep(), 0u);
}

TEST(OnMapSupport, AdjustingRoundRestartsWithTheStepInterval) {
    OnMapScope scope;
    FakeSupportPiece piece;
    unittest::FakeUnit team;
    piece.crew = &team;
    OnMapSupportAsset asset(piece);
    // The phase is set by hand, with no mission assigned. While ranging, a shot restarts the timer
    // with the step interval, which leaves time to observe, and not with the round interval used
    // for effect. One of the two rounds is then left, fired singly.
    asset.firePhase = kPhaseAdjusting;
    asset.engagedTarget.kind = kTargetCell;
    asset.requester = &team;
    asset.adjustingRoundsLeft = 2;
    asset.onRoundFired();
    EXPECT_EQ(asset.fireTimer.periodMs, asset.stepInterval(nullptr, kOwnRateSetting));
    EXPECT_EQ(asset.roundsPerStep(), 1u);
}

// Points are held one metre inside the 800 by 600 map: -50 becomes 1, 700 becomes 599 and 900
// becomes 799. The y of 0.5 is on the map but within the margin, so it moves to 1 too.
TEST(OnMapSupport, TargetPointsStayInsideTheMap) {
    OnMapScope scope;
    FakeSupportPiece piece;
    OnMapSupportAsset asset(piece);
    asset.firePhase = kPhaseEffect;
    asset.targetPoint = {-50.0f, 700.0f, 0.0f};
    asset.secondPoint = {900.0f, 0.5f, 0.0f};
    asset.rateSetting = 4;
    Vec3 a, b;
    bool area = false;
    ASSERT_TRUE(asset.targetPoints(a, b, area));
    EXPECT_FLOAT_EQ(a.x, 1.0f);
    EXPECT_FLOAT_EQ(a.y, 599.0f);
    EXPECT_FLOAT_EQ(b.x, 799.0f);
    EXPECT_FLOAT_EQ(b.y, 1.0f);
    EXPECT_TRUE(area);
}

// While the mission has the piece (ranging or firing for effect) it claims
// every point off its ground: its points, an area's radius, the piece's
// 10 m scatter and 15 m for the cell the crew lays on. Before and after, and
// on its ground, the crew may fire where it will.
TEST(OnMapSupport, TheMissionClaimsThePointsOffItsGroundWhileItHasThePiece) {
    // The margin is 10 + 15 = 25 m around the ground: 24 m off the point is still free and 26 m is
    // claimed. An area adds its radius, 50 + 25 = 75 m, so 70 m is free and 80 m is claimed. For
    // the line the distance counts from the stretch between its ends, 20 m here.
    struct Case {
        const char* name;
        uint32_t phase;
        TargetShape shape;
        float radius;
        Vec3 point;
        bool claimed;
    };
    // The mission: from (400, 300) (its point, the aim error taken) to
    // (430, 300) (the second point: a line's far end, or the point itself).
    const Case cases[] = {
        {"idle", kPhaseIdle, TargetShape::Point, 0.0f, {150.0f, 300.0f, 0.0f}, false},
        {"waiting for its first round", kPhaseAdjustOrdered, TargetShape::Point, 0.0f, {150.0f, 300.0f, 0.0f}, false},
        {"resuming", kPhaseResuming, TargetShape::Point, 0.0f, {150.0f, 300.0f, 0.0f}, false},
        {"ranging, far off", kPhaseAdjusting, TargetShape::Point, 0.0f, {150.0f, 300.0f, 0.0f}, true},
        {"for effect, far off", kPhaseEffect, TargetShape::Point, 0.0f, {150.0f, 300.0f, 0.0f}, true},
        {"for effect, on the point", kPhaseEffect, TargetShape::Point, 0.0f, {400.0f, 300.0f, 0.0f}, false},
        {"for effect, between its points", kPhaseEffect, TargetShape::Line, 0.0f, {415.0f, 320.0f, 0.0f}, false},
        {"for effect, just inside its ground", kPhaseEffect, TargetShape::Point, 0.0f, {400.0f, 324.0f, 0.0f}, false},
        {"for effect, just off its ground", kPhaseEffect, TargetShape::Point, 0.0f, {400.0f, 326.0f, 0.0f}, true},
        {"an area, inside its radius", kPhaseEffect, TargetShape::Area, 50.0f, {400.0f, 370.0f, 0.0f}, false},
        {"an area, beyond its radius", kPhaseEffect, TargetShape::Area, 50.0f, {400.0f, 380.0f, 0.0f}, true},
    };
    OnMapScope scope;
    FakeSupportPiece piece;
    for (const Case& c : cases) {
        // A new asset for each row, so no phase or target carries over.
        OnMapSupportAsset asset(piece);
        asset.firePhase = c.phase;
        asset.engagedTarget.kind = kTargetCell;
        asset.engagedShape = c.shape;
        asset.engagedRadius = c.radius;
        asset.targetPoint = {400.0f, 300.0f, 0.0f};
        asset.secondPoint = c.shape == TargetShape::Line ? Vec3(430.0f, 300.0f, 0.0f) : asset.targetPoint;
        EXPECT_EQ(asset.claimsPoint(c.point), c.claimed) << c.name;
    }
}

TEST(OnMapSupport, CheckEndsTheMissionWhenThePieceIsPacked) {
    OnMapScope scope;
    FakeSupportPiece piece;
    unittest::FakeUnit team;
    piece.crew = &team;
    OnMapSupportAsset asset(piece);
    unittest::UnitTestScope::now = 0;
    asset.assignMission(onMapPointMission(50), false, 0);
    stepUntilFiring(asset);
    ASSERT_EQ(asset.firePhase, uint32_t(kPhaseEffect));
    // From here no round is reported as fired, so the count cannot end the mission; the lost
    // readiness must. The loop allows 50 steps of 100 ms, or 5 s, for the asset to notice.
    piece.ready = false;
    for (int i = 0; i < 50 && asset.firePhase != kPhaseIdle; ++i) {
        unittest::UnitTestScope::now += 100;
        asset.update(100);
    }
    EXPECT_EQ(asset.firePhase, uint32_t(kPhaseIdle));
}

TEST(OnMapSupport, ThePiecesSetUpTimeCountsInTheResponseOnlyWhileItIsNotReady) {
    OnMapScope scope;
    FakeSupportPiece piece;
    unittest::FakeUnit team;
    piece.crew = &team;
    piece.setup = 90;
    OnMapSupportAsset asset(piece);
    unittest::FakeUnit caller;
    // Baseline taken while the piece is ready: its 90 s of set-up must not show in it. The later
    // figures are compared with this one, so they differ by exactly the 90 s and the flight time.
    const uint32_t ready = estimatedResponse(asset, &caller, 0, false, nullptr, false);
    EXPECT_EQ(asset.setupTime(), 0u);
    EXPECT_EQ(ready, asset.responseTime(&caller, 0, false, false, false) + asset.preparationTime(0, &caller, nullptr) +
                         asset.flightSeconds());
    EXPECT_GT(asset.preparationTime(0, &caller, nullptr), 0u);  // the crew's planning is not free
    piece.ready = false;
    EXPECT_EQ(asset.setupTime(), 90u);
    EXPECT_EQ(estimatedResponse(asset, &caller, 0, false, nullptr, false), ready + 90u);
    // Until the fire begins: the rounds' flight left out.
    EXPECT_EQ(estimatedResponse(asset, &caller, 0, false, nullptr, true), ready + 90u - asset.flightSeconds());
}

// Planning is more lenient than calling during play: a piece not set up or out of rounds can still
// be planned with, but not called live. A missing caller, the other side or a knocked-out piece is
// refused even in planning.
TEST(OnMapSupport, WhomThePieceCanServe) {
    OnMapScope scope;
    FakeSupportPiece piece;
    unittest::FakeUnit team;
    piece.crew = &team;
    OnMapSupportAsset asset(piece);
    unittest::FakeUnit friendly(0), enemy(1);
    struct Case {
        const char* what;
        const Unit* caller;
        bool ready, gone, live, serves;
    };
    const Case cases[] = {
        {"a friend while planning", &friendly, true, false, false, true},
        {"a friend while firing", &friendly, true, false, true, true},
        {"no caller", nullptr, true, false, false, false},
        {"the other side", &enemy, true, false, false, false},
        {"a piece knocked out", &friendly, true, true, false, false},
        {"not set up, planning", &friendly, false, false, false, true},
        {"not set up, firing", &friendly, false, false, true, false},
    };
    for (const Case& c : cases) {
        // One asset serves all rows, so both flags are set on each pass.
        piece.ready = c.ready;
        piece.gone = c.gone;
        EXPECT_EQ(asset.canServe(c.caller, c.live), c.serves) << c.what;
    }
    // Out of rounds it is planned with, but not called while the orders run.
    piece.ready = true;
    // The loop's last row left the piece not ready; without the reset that could explain the
    // refusal instead of the empty stock.
    piece.gone = false;
    piece.rounds.clear();
    EXPECT_TRUE(asset.canServe(&friendly, false));
    EXPECT_FALSE(asset.canServe(&friendly, true));
}
