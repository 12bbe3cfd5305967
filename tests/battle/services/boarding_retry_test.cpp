// A man at his seat's door who finds his vehicle moving waits a drawn while
// (500 to 1999 ms of the battle's draws) before he looks again: he does not
// climb in the moment it stops, but on his next try; a vehicle wrecked while
// he waits ends his boarding.
#include <gtest/gtest.h>

#include <vector>

#include "battle/links/vehicle_village_drive.h"
#include "battle/services/battle_vehicle_riding.h"
#include "core/math/uniform_source.h"
#include "map/map_random.h"
#include "soldiers/soldier.h"
#include "soldiers/states/soldier_states.h"

using namespace villagedrive;

namespace {

constexpr uint32_t kHalftrackRow = 49;  // 3 crew seats, 10 passenger seats

// Hands out the listed values in turn (0 once they run out) and counts them.
class ListedDraws : public UniformSource {
public:
    explicit ListedDraws(std::vector<float> v) : values(std::move(v)) {}
    float next01() override { return used < values.size() ? values[used++] : 0.0f; }
    std::vector<float> values;
    size_t used = 0;
};

struct RetryCase {
    float r, odds;
    uint32_t ms;
};

TEST(BoardingRetryDelay, IsAThousandTimesOrAThousandOverRByEvenOdds) {
    const RetryCase cases[] = {
        {0.0f, 0.9f, 1000},     {0.0f, 0.1f, 1000},  // r = 1 either way
        {0.5f, 0.9f, 1500},     {0.5f, 0.1f, 666},   // truncated, not rounded
        {0.9999f, 0.5f, 1999},  {0.9999f, 0.4999f, 500},
    };
    for (const RetryCase& c : cases) {
        ListedDraws draws({c.r, c.odds});
        EXPECT_EQ(boardingRetryDelayMs(draws), c.ms) << "r " << 1.0f + c.r << ", odds " << c.odds;
        EXPECT_EQ(draws.used, 2u);
    }
}

TEST(BoardingRetryDelay, SeededDrawsStayWithin500To1999AndReachBothEnds) {
    MapRandom random(MapRandom::stageSeed(7, 0));
    UniformFrom<MapRandom> draws(random);
    uint32_t least = 5000, most = 0, below = 0;
    for (int k = 0; k < 20000; ++k) {
        const uint32_t ms = boardingRetryDelayMs(draws);
        ASSERT_GE(ms, 500u);
        ASSERT_LE(ms, 1999u);
        least = std::min(least, ms);
        most = std::max(most, ms);
        below += ms < 1000 ? 1u : 0u;
    }
    EXPECT_LT(least, 510u);
    EXPECT_GT(most, 1980u);
    EXPECT_NEAR(double(below) / 20000.0, 0.5, 0.03) << "the shorter waits are half of them";
}

class BoardingRetry : public VehicleVillageDrive {
protected:
    // A crewed halftrack on the road and a rifleman of another team standing
    // at the door of one of its free seats, given that seat.
    bool manAtTheDoor(Battle& b) {
        Vec3 from, to;
        if (!startVillage(b) || !roadThroughVillage(b, from, to)) return false;
        halftrack = crewedVehicle(b, kHalftrackRow, from, 0.0f);
        Team* team = b.forceMaker->makeTeam(1.0f, battletest::kRiflemanTeamRow, 5, spec);
        if (!halftrack || !team || team->soldiers.empty()) return false;
        b.forceMaker->placeUnit(*team, from + Vec3(0.0f, 12.0f, 0.0f), 0.0f);
        man = team->soldiers.front();
        for (size_t i = 0; i < halftrack->stations.size() && man->seatIndex < 0; ++i)
            if (!halftrack->stations[i].occupant) man->seatIndex = int8_t(i);
        SeatExit door;
        if (man->seatIndex < 0 || !seatExitPoint(*halftrack, size_t(man->seatIndex), door)) return false;
        man->WorldObject::position = door.point;
        return true;
    }
    void drive() { halftrack->WorldObject::velocity = Vec3(3.0f, 0.0f, 0.0f); }
    void stop() { halftrack->WorldObject::velocity = Vec3(); }
    // The battle's clock moves on (the soldiers' timers read it).
    void pass(uint32_t ms) {
        clock.advance(ms);
        env.setGameTime(env.gameTime() + ms);
    }

    Vehicle* halftrack = nullptr;
    Soldier* man = nullptr;
};

TEST_F(BoardingRetry, AManFindingHisVehicleMovingWaitsHisDrawnWhileAndBoardsOnHisNextTry) {
    Battle& b = make(kStartPlaceholderRow);
    if (!manAtTheDoor(b)) GTEST_SKIP() << "no village map or halftrack in the data";
    drive();
    ListedDraws draws({0.5f, 0.9f});  // 1500 ms
    EXPECT_EQ(walkToSeat(*man, *halftrack, draws), SeatWalk::WaitingForVehicle);
    EXPECT_EQ(man->state, kStateWaitingToBoard);
    EXPECT_EQ(man->actionTimer.periodMs, 1500u);
    EXPECT_EQ(man->carrier, nullptr);

    // It stops at once, but he looks again only when his wait is over.
    stop();
    pass(1450);
    EXPECT_EQ(walkToSeat(*man, *halftrack, draws), SeatWalk::WaitingForVehicle);
    EXPECT_EQ(man->carrier, nullptr);
    EXPECT_EQ(draws.used, 2u) << "no new wait is drawn while he waits";

    pass(50);
    EXPECT_EQ(walkToSeat(*man, *halftrack, draws), SeatWalk::Seated);
    EXPECT_EQ(man->carrier, static_cast<WorldObject*>(halftrack));
    EXPECT_TRUE(halftrack->isSeated(man));
    EXPECT_EQ(man->seatIndex, -1);
    EXPECT_EQ(man->followUpAction, 0u) << "boarding is over";
}

TEST_F(BoardingRetry, StillMovingOnHisNextTryHeWaitsAnotherFreshlyDrawnWhile) {
    Battle& b = make(kStartPlaceholderRow);
    if (!manAtTheDoor(b)) GTEST_SKIP() << "no village map or halftrack in the data";
    drive();
    ListedDraws draws({0.0f, 0.9f, 0.9999f, 0.1f});  // 1000 ms, then 500 ms
    EXPECT_EQ(walkToSeat(*man, *halftrack, draws), SeatWalk::WaitingForVehicle);
    pass(1000);
    EXPECT_EQ(walkToSeat(*man, *halftrack, draws), SeatWalk::WaitingForVehicle);
    EXPECT_EQ(draws.used, 4u);
    EXPECT_EQ(man->state, kStateWaitingToBoard);
    EXPECT_EQ(man->actionTimer.periodMs, 500u);
    stop();
    pass(500);
    EXPECT_EQ(walkToSeat(*man, *halftrack, draws), SeatWalk::Seated);
}

TEST_F(BoardingRetry, AVehicleWreckedWhileHeWaitsEndsHisBoardingOnFoot) {
    Battle& b = make(kStartPlaceholderRow);
    if (!manAtTheDoor(b)) GTEST_SKIP() << "no village map or halftrack in the data";
    drive();
    ListedDraws draws({0.5f, 0.9f});
    ASSERT_EQ(walkToSeat(*man, *halftrack, draws), SeatWalk::WaitingForVehicle);
    halftrack->condition = 2;
    EXPECT_EQ(walkToSeat(*man, *halftrack, draws), SeatWalk::GaveUp) << "at once, not when his wait ends";
    EXPECT_EQ(man->seatIndex, -1);
    EXPECT_EQ(man->carrier, nullptr);
    EXPECT_EQ(man->state, kStateResting);
}

}  // namespace
