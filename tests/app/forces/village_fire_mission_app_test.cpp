// The village's forward observer calls his battery: in the village started in
// turns as the game starts it, the attacker's observer formation holds its
// battery of 105 mm howitzers, made from the roster with the side and rounds
// of its record. A fire mission the observer calls on a point some 600 m away
// while a minute is computed is answered after the response time the tables
// give; the rounds fall around the point, leave craters in the map, and the
// journal of the turn records their launches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/village_app_game.h"
#include "app/core_system.h"
#include "app/frame_step.h"
#include "app/game_app.h"
#include "battle/battle.h"
#include "battle/turns/turn_playback.h"
#include "journal/event_journal.h"
#include "journal/map_edit_records.h"
#include "journal/records/projectile/projectile_records.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "units/formation.h"
#include "soldiers/soldier.h"
#include "units/team/team.h"
#include "weapons/ammunition_table.h"
#include "weapons/support/artillery_battery.h"
#include "weapons/support/fire_timing.h"
#include "weapons/support/support_tables.h"
#include "weapons/support/support_world.h"

namespace {

constexpr int kFireMissionShotWidth = 640, kFireMissionShotHeight = 480;
constexpr float kFireMissionRange = 600.0f;
// The ground is sampled this far around the target point before the mission.
constexpr int kFireMissionSampleHalfWidth = 260;
// Minutes computed at most: the response, up to four adjusting rounds each
// observed after its flight, then the fire for effect.
constexpr int kFireMissionMostTurns = 30;
// The cell's aim point and the slope of the ground move a burst by no more than this.
constexpr float kFireMissionAimSlack = 15.0f;

// The observer's call, made at the first step of a computed minute: a stand-in
// support unit the battle steps with its batteries (only while a turn is
// executed), which hands the mission to the battery once and notes when.
class ObserverCallAtExecution : public SupportUnit {
public:
    ObserverCallAtExecution(ArtilleryBattery& battery, const FireMission& mission)
        : battery_(battery), mission_(mission) {
        side = 2;  // nobody's: the support indicators of both sides leave it out
    }
    void tick() override {
        SupportWorld& world = supportWorld();
        // The step the battery takes up the mission, its first volley timed.
        if (called && !started && !battery_.pending) {
            started = true;
            startedAtMs = world.now();
            firstVolleyAtMs = battery_.fireTimer.dueMs;
        }
        if (started && effectAtMs == 0 && battery_.firePhase == kPhaseEffect) effectAtMs = world.now();
        if (called || !world.inExecutionPhase() || world.now() <= 500) return;
        called = true;
        calledAtMs = world.now();
        // The tables' answer for this observer and battery, before its random share.
        tableSeconds = battery_.responseTime(mission_.requester, 0, false, false, false);
        battery_.assignMission(mission_, false, 0);
        responseSeconds = (battery_.startTimer.dueMs - calledAtMs) / 1000u;
    }

    bool called = false;
    uint32_t calledAtMs = 0;
    uint32_t responseSeconds = 0;
    uint32_t tableSeconds = 0;
    bool started = false;
    uint32_t startedAtMs = 0;
    uint32_t firstVolleyAtMs = 0;
    uint32_t effectAtMs = 0;  // when the adjustment ended and fire for effect began

private:
    ArtilleryBattery& battery_;
    FireMission mission_;
};

float fireMissionFlatGap(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

class VillageFireMission : public apptest::VillageAppGame {
protected:
    void SetUp() override {
        makeGame(kFireMissionShotWidth, kFireMissionShotHeight, "brov village fire mission");
        if (!started) return;
        battle = startVillageBattle();
    }
    // The formation that holds the asset among the battle's formations.
    Formation* formationHolding(const SupportAsset& asset) const {
        for (Formation* f : battle->formations)
            if (std::find(f->supportAssets.begin(), f->supportAssets.end(), &asset) != f->supportAssets.end())
                return f;
        return nullptr;
    }

    apptest::TempUserFolder user;
    Battle* battle = nullptr;
};

TEST_F(VillageFireMission, TheObserversBatteryAnswersAfterItsResponseTimeAndItsRoundsCraterThePoint) {
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    reachOrders();
    ASSERT_EQ(battleInstance, battle);
    const uint32_t side = gameApp->files.localSide;

    // The battle holds the observer's battery: the player's side, four 105 mm
    // howitzers and their basic load of shells.
    ArtilleryBattery* battery = nullptr;
    for (SupportUnit* u : battle->primaryBatteries)
        if (auto* b = dynamic_cast<ArtilleryBattery*>(u); b && b->side == side) battery = b;
    ASSERT_NE(battery, nullptr) << "the roster's battery is in the battle";
    EXPECT_EQ(std::string(artilleryPieceRow(battery->pieceRow()).name), "m2a1 howitzer 105mm");
    EXPECT_EQ(battery->pieceCount(), 4u);
    ASSERT_NE(battery->stock(), nullptr);
    const int32_t shells = stockOf(*battery->stock(), 299);
    EXPECT_GT(shells, 0) << "the battery carries its high-explosive shells";
    ASSERT_TRUE(ammunitionLaunchable(299));

    // It answers to the formation its record belongs to; the observer is that
    // formation's headquarters (or its first team).
    Formation* formation = formationHolding(*battery);
    ASSERT_NE(formation, nullptr) << "the battery was given to its formation";
    Unit* observer = formation->headquartersEntity();
    if (!observer && !formation->members.empty()) observer = formation->members.front();
    ASSERT_NE(observer, nullptr);
    const Team* observerTeam = dynamic_cast<const Team*>(observer);
    ASSERT_NE(observerTeam, nullptr);
    EXPECT_EQ(observerTeam->tag.side, side);
    ASSERT_FALSE(observerTeam->soldiers.empty());
    const Vec3 from = observerTeam->soldiers.front()->WorldObject::position;

    // A point some 600 m off toward the enemy's side of the map, on the map.
    const BattleMap& map = *battle->map;
    const float toward = from.y < 0.5f * map.mapHeight ? 1.0f : -1.0f;
    Vec3 point(from.x, std::clamp(from.y + toward * kFireMissionRange, 20.0f, map.mapHeight - 20.0f), 0.0f);
    point.z = map.groundHeightAt(point.x, point.y);
    const float range = fireMissionFlatGap(from, point);
    ASSERT_GT(range, 500.0f);

    FireMission mission;
    mission.requester = observer;
    mission.target.kind = kTargetFixedCell;
    mission.target.target = battle->map->cellAt(point).number;
    mission.shape = TargetShape::Point;
    mission.pieces = battery->pieceCount();
    mission.kind = 2;
    mission.rounds = 2;
    auto* call = new ObserverCallAtExecution(*battery, mission);
    battle->registerSupportAsset(call);  // the battle deletes it with its batteries

    // The ground around the point before any round falls.
    constexpr int kSpan = 2 * kFireMissionSampleHalfWidth + 1;
    std::vector<float> before(size_t(kSpan) * size_t(kSpan));
    for (int j = 0; j < kSpan; ++j)
        for (int i = 0; i < kSpan; ++i)
            before[size_t(j * kSpan + i)] = map.groundHeightAt(point.x - float(kFireMissionSampleHalfWidth) + float(i),
                                                               point.y - float(kFireMissionSampleHalfWidth) + float(j));
    auto heightBefore = [&](const Vec3& p, bool& known) {
        const int i = int(std::lround(p.x - point.x)) + kFireMissionSampleHalfWidth;
        const int j = int(std::lround(p.y - point.y)) + kFireMissionSampleHalfWidth;
        known = i >= 0 && j >= 0 && i < kSpan && j < kSpan;
        return known ? before[size_t(j * kSpan + i)] : 0.0f;
    };

    // Minutes are computed and their replays ended until the rounds have fallen.
    std::vector<uint32_t> launchTimes;
    struct Crater {
        Vec3 at;
        uint32_t time;
    };
    std::vector<Crater> craters;
    bool lastRoundsOut = false;
    for (int turn = 0; turn < kFireMissionMostTurns; ++turn) {
        ASSERT_EQ(battle->phase, 10u) << "orders before turn " << turn;
        battle->endPhase(false);  // the minute is computed at once
        ASSERT_EQ(battleInstance, battle);
        ASSERT_TRUE(call->called) << "the observer called in the computed minute";
        for (const RecordPtr& r : currentEventQueue) {
            if (r->time < battle->turnStart || r->time > battle->turnEnd) continue;
            if (r->type() == ProjectileLaunchJournalRecord::kType) {
                const auto& launch = static_cast<const ProjectileLaunchJournalRecord&>(*r);
                if (launch.ammunitionType == 299 || launch.ammunitionType == 324) launchTimes.push_back(r->time);
            } else if (r->type() == CraterRecord::kType) {
                craters.push_back({static_cast<const CraterRecord&>(*r).position, r->time});
            }
        }
        // The replay runs on to the minute's end, where the next orders begin.
        for (int i = 0; i < 5 && coreSystem->gameClockRunning; ++i) {
            coreSystem->gameTimeMs = std::max(coreSystem->gameTimeMs, battle->turnEnd);
            frameStep();
        }
        battle->endPhase(false);
        ASSERT_EQ(battleInstance, battle);
        // One more minute once the last round has left, for it to land.
        if (lastRoundsOut) break;
        lastRoundsOut = !launchTimes.empty() && battery->firePhase == kPhaseIdle && battle->scheduledLaunches.empty();
    }

    const uint32_t expectedSeconds = call->tableSeconds;
    // The response: the tables' seconds stretched or shrunk by at most a fifth.
    ASSERT_GT(expectedSeconds, 60u);
    EXPECT_GE(call->responseSeconds + 1, uint32_t(float(expectedSeconds) / 1.2f));
    EXPECT_LE(call->responseSeconds, uint32_t(float(expectedSeconds) * 1.2f) + 1);

    // The battery takes the mission up when the response is over, lays its
    // first volley, and the first round comes in its flight time after that.
    ASSERT_TRUE(call->started);
    const uint32_t answeredAt = call->calledAtMs + call->responseSeconds * 1000u;
    EXPECT_GE(call->startedAtMs, answeredAt);
    EXPECT_LE(call->startedAtMs, answeredAt + 1000u + TurnTiming::kComputeStepMs);
    ASSERT_FALSE(launchTimes.empty()) << "the journal records the battery's launches";
    std::sort(launchTimes.begin(), launchTimes.end());
    const uint32_t firstRoundDue = call->firstVolleyAtMs + battery->flightSeconds() * 1000u;
    EXPECT_GE(launchTimes.front(), firstRoundDue);
    EXPECT_LE(launchTimes.front(), firstRoundDue + 2u * TurnTiming::kComputeStepMs);
    ASSERT_NE(call->effectAtMs, 0u) << "the battery fired for effect";
    const size_t effectLaunches = size_t(std::count_if(launchTimes.begin(), launchTimes.end(),
                                                       [&](uint32_t t) { return t >= call->effectAtMs; }));
    EXPECT_EQ(effectLaunches, size_t(mission.pieces * mission.rounds)) << "fire for effect from every piece";

    // The rounds fall around the point. The adjusting rounds may miss it by the
    // observer's error; those fired for effect burst within the battery's
    // scatter, stretched along the line of fire as a descending round's is
    // (a point target has no sheaf), give or take the cell's aim point and the
    // slope of the ground.
    ASSERT_FALSE(craters.empty()) << "the rounds leave craters";
    const float elevation = pieceClassRow(artilleryPieceRow(battery->pieceRow()).pieceClass).elevation;
    const float stretch = 1.0f + 4.5f * (1.0f - std::sin(elevation));
    const float effectReach = battery->dispersionFor(true) * stretch + kFireMissionAimSlack;
    const float adjustReach = effectReach + aimErrorDistance(int32_t(pieceClassRow(
                                                artilleryPieceRow(battery->pieceRow()).pieceClass).adjustHigh));
    const uint32_t effectLandsFrom = call->effectAtMs + battery->flightSeconds() * 1000u;
    float widest = 0.0f, sumX = 0.0f, sumY = 0.0f;
    size_t effectCraters = 0;
    std::vector<Vec3> effectPoints;
    for (const Crater& c : craters) {
        // Farther off than any adjusting round can fall: the enemy's own fire.
        const float gap = fireMissionFlatGap(c.at, point);
        if (c.time < effectLandsFrom || gap > adjustReach) continue;
        ++effectCraters;
        effectPoints.push_back(c.at);
        widest = std::max(widest, gap);
        sumX += c.at.x;
        sumY += c.at.y;
    }
    ASSERT_GT(effectCraters, 0u) << "the rounds fired for effect crater the ground";
    const Vec3 centre(sumX / float(effectCraters), sumY / float(effectCraters), 0.0f);
    EXPECT_LT(widest, effectReach) << "a round fired for effect fell outside the battery's scatter";
    EXPECT_LT(fireMissionFlatGap(centre, point), battery->dispersionFor(true)) << "the fall centres on the point";

    // Their craters are in the map: the ground there lies lower than before.
    size_t dug = 0;
    for (const Vec3& c : effectPoints) {
        bool known = false;
        const float was = heightBefore(c, known);
        if (known && map.groundHeightAt(c.x, c.y) < was - 0.05f) ++dug;
    }
    EXPECT_GE(dug * 2, effectPoints.size()) << "most craters lowered the ground";

    std::printf("fire mission at %.0f m: table response %u s, drawn %u s; called at %.1f s, taken up at %.1f s, "
                "first volley at %.1f s, first round at %.1f s (flight %u s); %zu launches, %zu craters (%zu dug, "
                "%zu of the fire for effect), widest %.1f m from the point, centre %.1f m off; dispersion %.0f m\n",
                range, expectedSeconds, call->responseSeconds, float(call->calledAtMs) / 1000.0f,
                float(call->startedAtMs) / 1000.0f, float(call->firstVolleyAtMs) / 1000.0f,
                float(launchTimes.front()) / 1000.0f, battery->flightSeconds(), launchTimes.size(), craters.size(),
                dug, effectCraters, widest, fireMissionFlatGap(centre, point), battery->dispersionFor(true));
}

// The call a player makes from the support panel in the orders after the
// first minute: a team of the attacker that is not the observer, the
// battery's every tube, the panel's first choices (its first kind, an endless
// mission, no delay), on a point some 600 m toward the enemy. The battery
// takes it up after its response time, lays its first volley, and its first
// shell comes down near the point after its flight: some five and a half
// minutes after the call, within eight computed minutes.
TEST_F(VillageFireMission, APanelsCallAtOneMinuteBringsTheShellsDownWithinEightMinutes) {
    ASSERT_NE(battle, nullptr) << gameApp->files.lastFileError;
    reachOrders();
    const uint32_t side = gameApp->files.localSide;
    ArtilleryBattery* battery = nullptr;
    for (SupportUnit* u : battle->primaryBatteries)
        if (auto* b = dynamic_cast<ArtilleryBattery*>(u); b && b->side == side) battery = b;
    ASSERT_NE(battery, nullptr);
    Formation* formation = formationHolding(*battery);
    const Unit* observer = formation ? formation->headquartersEntity() : nullptr;
    Team* caller = nullptr;
    for (Team* t : battle->primaryTeams)
        if (t && t->tag.side == side && t != observer && !t->soldiers.empty() && !caller &&
            battery->canServe(t, false))
            caller = t;
    ASSERT_NE(caller, nullptr) << "no team of the side may call the battery";
    Vec3 from;
    caller->centroid(from);
    const BattleMap& map = *battle->map;
    const float toward = from.y < 0.5f * map.mapHeight ? 1.0f : -1.0f;
    Vec3 point(from.x, std::clamp(from.y + toward * kFireMissionRange, 20.0f, map.mapHeight - 20.0f), 0.0f);

    const FireMission mission = apptest::panelPointMission(*battle, caller, point, battery->pieceCount(), 104);
    FireMission sent = mission;
    setMissionLength(sent, 0, 0.5f, 0.0f);
    const uint32_t calledAt = battle->turnEnd;
    battery->assignMission(sent, true, 0);
    ASSERT_TRUE(battery->pending) << "the battery took no mission";
    const uint32_t dueAt = battery->startTimer.dueMs + 1000u * battery->flightSeconds();
    std::printf("called at %u ms, the first rounds due at %u ms\n", calledAt, dueAt);

    uint32_t landedBefore = battle->supportLandings.total();
    std::vector<ShownBlast> landed;
    uint32_t launches = 0;
    // The ranging rounds' aim error: as many steps as adjusting rounds were
    // drawn, one fewer for each round observed (never more than at the start).
    int32_t errorLevel = 0;
    for (int turn = 0; turn < 8; ++turn) {
        ASSERT_EQ(battle->phase, 10u) << "orders before turn " << turn;
        battle->endPhase(false);
        for (const RecordPtr& r : currentEventQueue) {
            if (r->time < battle->turnStart || r->time > battle->turnEnd) continue;
            if (r->type() == ProjectileLaunchJournalRecord::kType) {
                const auto& launch = static_cast<const ProjectileLaunchJournalRecord&>(*r);
                if (launch.ammunitionType == 299 || launch.ammunitionType == 324) ++launches;
            }
        }
        errorLevel = std::max(errorLevel, battery->errorLevel);
        for (const ShownBlast& b : battle->supportLandings.since(landedBefore)) landed.push_back(b);
        landedBefore = battle->supportLandings.total();
        std::printf("minute %d (to %u ms): phase %u pending %d, %u launches, %zu landed\n", turn + 2, battle->turnEnd,
                    battery->firePhase, battery->pending ? 1 : 0, launches, landed.size());
        for (int i = 0; i < 5 && coreSystem->gameClockRunning; ++i) {
            coreSystem->gameTimeMs = std::max(coreSystem->gameTimeMs, battle->turnEnd);
            frameStep();
        }
        battle->endPhase(false);
        if (battle->phase != 10u) break;  // the battle ended
    }
    ASSERT_GT(launches, 0u) << "the battery never fired";
    ASSERT_FALSE(landed.empty()) << "no shell came down";
    float nearest = 1e9f;
    for (const ShownBlast& b : landed) nearest = std::min(nearest, fireMissionFlatGap(b.at, point));
    // The first round falls within the aim error the battery drew and its
    // scatter, stretched along the line of fire, give or take the cell's aim
    // point and the slope of the ground. The level is read only as each minute
    // ends, and a round observed within the minute has already lowered it by
    // then, so the bound takes the most the piece's class can draw.
    const PieceClassRow& pieceClass = pieceClassRow(artilleryPieceRow(battery->pieceRow()).pieceClass);
    EXPECT_LE(errorLevel, int32_t(pieceClass.adjustHigh)) << "more adjusting rounds than the piece's class allows";
    const float stretch = 1.0f + 4.5f * (1.0f - std::sin(pieceClass.elevation));
    const float scatter = std::max(battery->dispersionFor(false), battery->dispersionFor(true)) * stretch;
    const float rangingReach = aimErrorDistance(int32_t(pieceClass.adjustHigh)) + scatter + kFireMissionAimSlack;
    std::printf("%zu shells landed, the first at %u ms, the nearest %.0f m from the point (aim error level %d: "
                "within %.0f m)\n", landed.size(), landed.front().timeMs, double(nearest), errorLevel,
                double(rangingReach));
    // Not before the battery said its first rounds were due (the battery lays
    // its first volley some time after it takes the mission up, so they come
    // later than that), and within the eight minutes.
    EXPECT_GE(landed.front().timeMs, dueAt);
    EXPECT_LE(landed.front().timeMs, calledAt + 8u * 60000u);
    EXPECT_LT(nearest, rangingReach) << "a ranging round falls within the observer's error of the point";
}

}  // namespace
