#include "battle/ai/ai_task.h"

#include <algorithm>
#include <cmath>

#include "battle/ai/ai_group.h"
#include "battle/ai/ai_tables.h"
#include "battle/ai/ai_world.h"
#include "core/math/random.h"
#include "map/battle_map.h"
#include "map/cells/map_cell.h"
#include "units/unit.h"

namespace {

Vec3 aiCellPosition(const BattleMap& map, const MapCell& cell) {
    Vec3 p;
    cell.position(map, p);
    return p;
}

float aiRandomFactor(AiWorld& world, float spread) {
    const float u1 = world.random01();
    const float u2 = world.random01();
    return randomFactorOf(spread, u1, u2);
}

}  // namespace

AiTask::AiTask(AiWorld& w, Unit* u, MapCell* dest, bool mode2)
    : GameTimer(0), world(w), unit(u), destination(dest), modeTwo(mode2) {}

bool AiTask::finishSearch(uint32_t result) {
    state = result;
    if (RouteResult(result) == RouteResult::Paused) return false;
    if (RouteResult(result) != RouteResult::Found) path.clear();
    done = true;
    return true;
}

bool AiTask::run(uint32_t msLeft, bool resumed) {
    BattleMap* map = world.map();
    if (resumed && map && unit && destination) {
        uint32_t budget = std::max(1u, msLeft);
        return finishSearch(uint32_t(map->continueCellRoute(&path, nullptr, &budget)));
    }
    if (!map || !destination || !unit || !world.isActive(*unit) || world.memberCount(*unit, true) == 0) {
        path.clear();
        done = true;
        return true;
    }
    uint32_t budget = std::max(1u, msLeft);
    const RouteResult r = map->findCellRoute(world.cellOf(*unit), destination->number, &path, true, nullptr,
                                             world.mobilityClass(*unit), unit->tag.side, 2, true, &budget, 0.0f);
    return finishSearch(uint32_t(r));
}

void AiTask::restart() {
    // The map changes under the paused search: the next run starts it anew.
    if (BattleMap* map = world.map()) map->restartCellRoute();
}

void AiTask::computeCost(bool modeTwoFlag) {
    BattleMap* map = world.map();
    if (path.empty() || !map || !unit) {
        cost = kNoRouteCost;
        return;
    }
    float length = 0.0f;
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i - 1] >= map->cellGrid.size() || path[i] >= map->cellGrid.size()) continue;
        const Vec3 a = aiCellPosition(*map, map->cellGrid[path[i - 1]]);
        const Vec3 b = aiCellPosition(*map, map->cellGrid[path[i]]);
        length += (b - a).length();
    }
    cost = length + world.movePriority(*unit, modeTwoFlag, weightedFlag);
}

bool AiTask::isCloseAssault() const {
    BattleMap* map = world.map();
    if (!unit || !destination || !map || world.vehicleOf(*unit)) return false;
    if (!world.carriesAssaultItems(*unit)) return false;
    const uint32_t at = world.cellOf(*unit);
    if (at >= map->cellGrid.size()) return false;
    const Vec3 a = aiCellPosition(*map, map->cellGrid[at]);
    const Vec3 b = aiCellPosition(*map, *destination);
    const float dx = b.x - a.x, dy = b.y - a.y;
    return dx * dx + dy * dy <= 4624.0f;
}

void AiTask::orderAssault() {
    BattleMap* map = world.map();
    if (!unit || !destination || !map) return;
    const uint32_t at = world.cellOf(*unit);
    const Vec3 from = at < map->cellGrid.size() ? aiCellPosition(*map, map->cellGrid[at]) : Vec3();
    const float facing = aiBearing(from, aiCellPosition(*map, *destination));
    Waypoint w = Waypoint::toCell(12, destination->number, facing);
    w.pauseMs = 0;
    world.setSecondOrderFlag(*unit, false);
    world.appendWaypoint(*unit, w);
}

uint32_t aiMovementKind(int32_t speed, bool inVehicle, float dist, float s, uint32_t subunits, float u) {
    switch (speed) {
        case 0:
            if (inVehicle) return 3;
            if (u * 20.0f + 20.0f > dist || s > 0.0f) return 7;
            return subunits > 1 ? 10 : 1;
        case 1:
            if (inVehicle) return 3;
            if (u * 20.0f + 10.0f > dist || s > 10.0f) return 7;
            return subunits > 1 ? 10 : 1;
        case 3:
            if (inVehicle) return 1;
            if (s == 0.0f) return 3;
            return s < 50.0f ? 1 : 7;
        case 4: return 1;
        default:
            if (inVehicle) return 1;
            if (subunits >= 2) return 10;
            if (s == 0.0f) return 3;
            return s < 20.0f ? 1 : 7;
    }
}

void AiTask::issueMove(int32_t speed) {
    BattleMap* map = world.map();
    if (!map || !unit || path.size() < 2 || cost <= -9999.0f) return;
    for (uint32_t n : path)
        if (n >= map->cellGrid.size()) return;
    const Vehicle* v = world.vehicleOf(*unit);
    const int32_t status = v ? world.mobilityStatus(v) : 0;
    if (v && status >= 2 && world.controls(v, unit, true)) return;
    const bool inVehicle = v && !(status >= 2 && !world.controls(v, unit, true));

    const Vec3 p0 = aiCellPosition(*map, map->cellGrid[path.front()]);
    size_t chosen = path.size() - 1;
    float dist = 0.0f;
    if (speed == 4) {
        dist = (aiCellPosition(*map, map->cellGrid[path.back()]) - p0).length();
    } else {
        const bool continuous = (world.playMode() | 4u) == 4u;
        float best = -1e24f, acc = 0.0f;
        Vec3 prev = p0;
        for (size_t i = 1; i < path.size(); ++i) {
            const MapCell& c = map->cellGrid[path[i]];
            const Vec3 p = aiCellPosition(*map, c);
            acc += (p - prev).length();
            prev = p;
            const float e = weightedFlag ? 1.5f * acc : acc;
            const bool last = i + 1 == path.size();
            float score;
            if (inVehicle) {
                score = aiVehicleBoundScore(e) * aiRandomFactor(world, 0.05f);
                if (last) score *= 1.1f;
                if (c.isBridgeCell()) score *= 0.5f;
            } else {
                score = aiFootBoundScore(e, continuous) * (c.coverFactor(*map) + 0.5f) * aiRandomFactor(world, 0.15f);
                if (last) score *= 1.3f;
            }
            if (score > best) {
                best = score;
                chosen = i;
                dist = acc;
            }
        }
    }
    // On the move: the unit's heavy weapon is not set up where it stands.
    world.setSecondOrderFlag(*unit, false);
    uint32_t kind = aiMovementKind(speed, inVehicle, dist, world.suppression(*unit), world.subunitCount(*unit),
                                   world.random01());
    if ((kind == 1 || kind == 3) && world.leaderHidesUnseen(*unit)) kind = 5;
    if (inVehicle) {
        if (world.hasSystemCategory15(v)) kind = 14;
        if (modeTwo) kind = 11;
    } else {
        // Tired units take the slower kinds.
        const uint32_t fatigue = world.fatigueLevel(*unit);
        if (kind == 1 && fatigue > world.fatigueLimitOfKind(1)) kind = 3;
        if (kind == 3 && fatigue > world.fatigueLimitOfKind(3)) kind = 5;
        if (kind == 5 && fatigue > world.fatigueLimitOfKind(5)) kind = 7;
        if (kind == 10 && fatigue > world.fatigueLimitOfKind(10)) kind = 7;
    }
    const MapCell& target = map->cellGrid[path[chosen]];
    Waypoint w = Waypoint::toCell(kind, target.number, aiBearing(p0, aiCellPosition(*map, target)));
    w.pauseMs = 0;
    world.appendWaypoint(*unit, w);
}

// ---- The group's launches ----

void AiGroup::launchMoveTasks() {
    // Arrivals: a member with a soldier in its destination cell and nothing
    // left to do is settled.
    for (AiGroupMember& m : members) {
        if (!m.unit || !m.destination || !world.isActive(*m.unit) || world.hasOrders(*m.unit)) continue;
        const Vehicle* v = world.vehicleOf(*m.unit);
        if (v && controllingMember(m) != &m) continue;
        if (!world.hasSoldierInCell(*m.unit, m.destination->number)) continue;
        if (step.dismount) {
            bool noneArrived = true;
            for (const AiGroupMember& o : members)
                if (!controllingMember(o)->destination) noneArrived = false;
            if (noneArrived) {
                // The dismounting troops get two minutes before the step can end.
                step.earliestStart = std::max(step.earliestStart, world.gameTime() / 1000u + 120u);
                step.latestTime = std::max(step.latestTime, step.earliestStart);
            }
        }
        memberArrived(m);
    }
    tasks.clear();
    int32_t idle = 0, busy = 0;
    for (AiGroupMember& m : members) {
        if (!m.unit || !world.canAct(*m.unit)) continue;
        const Vehicle* v = world.vehicleOf(*m.unit);
        if (v && world.controls(v, m.unit, false) && world.mobilityStatus(v) == 2) {
            // Its vehicle will not move again: the crew get out rather than
            // wait in it, and search no route this launch.
            std::vector<Unit*> left;
            world.leaveImmobilisedVehicle(*m.unit, left);
            continue;
        }
        if (v && !world.controls(v, m.unit, false)) {
            // A passenger goes where its vehicle goes.
            if (world.mobilityStatus(v) != 2) continue;
            if (!m.destination) m.destination = controllingMember(m)->destination;
            if (!m.destination) continue;
        }
        if (!m.destination) {
            ++idle;
        } else if (world.hasOrders(*m.unit)) {
            ++busy;
        } else {
            tasks.push_back(std::make_unique<AiTask>(world, m.unit, m.destination, step.facingMode == 2));
        }
    }
    if (tasks.empty()) return;
    const AiWaves waves = aiWaveSizes(step.speed, int32_t(tasks.size()), idle, busy);
    firstWave = waves.first;
    secondWave = waves.second;
    if (firstWave == 0 && secondWave == 0) {
        tasks.clear();
        return;
    }
    TimerQueue* queue = world.timerQueue();
    tasksRunning = true;
    for (auto& t : tasks) {
        if (queue) {
            queue->insert(t.get());
            continue;
        }
        // Without a queue the search runs to its end at once.
        for (bool resumed = false; !t->run(1000, resumed);) resumed = true;
    }
}

void AiGroup::finishMoveTasks() {
    for (const auto& t : tasks)
        if (!t->done) return;
    const bool modeTwo = step.facingMode == 2;
    for (auto& t : tasks) t->computeCost(modeTwo);
    std::stable_sort(tasks.begin(), tasks.end(), [](const auto& a, const auto& b) { return a->cost < b->cost; });
    std::vector<AiTask*> assault;
    for (auto& t : tasks)
        if (t->isCloseAssault()) assault.push_back(t.get());
    bool giveWaves = true;
    if (!tasks.empty()) {
        AiTask& longest = *tasks.back();
        BattleMap* map = world.map();
        bool shortRoute = false;
        if (!longest.path.empty() && longest.unit && map) {
            const uint32_t at = world.cellOf(*longest.unit);
            shortRoute = at < map->cellGrid.size() && map->pathLength(map->cellGrid[at], longest.path) <= 120.0f;
        }
        if (!shortRoute && !assault.empty()) {
            // One close unit storms its objective; nobody else moves this launch.
            const size_t pick = std::min(assault.size() - 1, size_t(world.random01() * float(assault.size())));
            assault[pick]->orderAssault();
            giveWaves = false;
        }
    }
    if (giveWaves) {
        while (firstWave > 0 && !tasks.empty()) {
            tasks.back()->issueMove(step.speed);
            --firstWave;
            tasks.pop_back();
        }
        while (secondWave > 0 && !tasks.empty()) {
            AiTask& t = *tasks.back();
            if (t.unit && world.readyToAdvance(*t.unit)) t.issueMove(step.speed);
            --secondWave;
            tasks.pop_back();
        }
    }
    tasks.clear();
    tasksRunning = false;
}
