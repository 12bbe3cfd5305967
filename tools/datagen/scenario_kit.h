// What the default scenarios' set-ups are made with: a builder of roster
// records as a scenario designer buys and places them, set-up zones,
// objectives, briefings and the computer player's plan steps. Shared by the
// default scenarios and the scenarios of their own files.
#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include "map/map_random.h"
#include "organisation_tables.h"
#include "scenario/forces/new_records.h"
#include "scenario_forces.h"
#include "team_types.h"

namespace datagen {

// Branch rows: 1 infantry, 4 armour, 7 artillery, 9 fortification.
constexpr uint32_t kInfantryBranch = 1, kArmourBranch = 4, kArtilleryBranch = 7, kFortificationBranch = 9;
constexpr uint32_t kUsaForce = 0, kBritishForce = 1, kGermanForce = 9;
// Set-up zone keys of side 0 and side 1.
constexpr int32_t kBlueZone = 1, kRedZone = 4;

struct Point {
    float x, y;
};

// Makes records of the scenario designer's choosing: ids, seeds and quality.
class ForceBuilder {
public:
    explicit ForceBuilder(uint32_t seed) : rng_(seed) {}

    std::unique_ptr<RosterRecord> formation(const char* nation, OurFormation what, uint32_t forceRow, uint32_t branch) {
        auto r = expandTemplate(ourTemplateRow(nation, what), forceRow, branch);
        settleOptions(*r);
        return r;
    }
    std::unique_ptr<RosterRecord> leaf(uint32_t kind, uint32_t row, uint32_t forceRow, uint32_t branch) {
        auto r = std::make_unique<RosterRecord>();
        r->kind = kind, r->typeRow = row, r->nation = forceRow, r->branch = branch;
        return r;
    }
    // Ids, seeds and quality for the whole tree; the numbers its names carry.
    void finish(RosterRecord& r, int32_t experience, int32_t motivation) {
        int32_t companies = 0, platoons = 0;
        finishTree(r, experience, motivation);
        renumberRecord(r, companies, platoons);
    }

private:
    // Every slot takes its first option: the rifle squad, the halftrack.
    void settleOptions(RosterRecord& r) {
        for (auto& c : r.children) settleOptions(*c);
        if (r.kind != kElementOptionGroup) return;
        const OptionGroupRow& g = optionGroup(r.typeRow);
        r.optionGroups = {r.typeRow};
        r.kind = g.options[0].kind;
        r.typeRow = g.options[0].row;
        r.optionLabel = (r.kind == kElementSquad || r.kind == kElementTeam) ? int32_t(g.options[0].nameText) : 0;
    }
    void finishTree(RosterRecord& r, int32_t experience, int32_t motivation) {
        RosterRecordRegistry& registry = RosterRecordRegistry::instance();
        const uint64_t id = registry.nextId();
        if (registry.enter(id, r)) r.id = id;
        r.seed = rng_.next();
        r.setupSeed = rng_.next();
        QualityBlock& q = r.quality;
        q.experience = experience, q.motivation = motivation, q.equipmentQuality = 2, q.fitness = 2;
        q.leadership = int32_t(rng_.next() % 3) - 1, q.headcount = 5, q.supply = 3, q.vehicleState = 3;
        r.rarityLevel = 7;
        r.placement.orderFlag = 1;
        for (auto& c : r.children) finishTree(*c, experience, motivation);
    }
    MapRandom rng_;
};

// The leaves of a tree that stand on the map, in order.
inline void collectPlacedLeaves(RosterRecord& r, std::vector<RosterRecord*>& out) {
    if (!r.children.empty()) {
        for (auto& c : r.children) collectPlacedLeaves(*c, out);
        return;
    }
    if (r.kind != kElementArtillery && r.kind != kElementAircraft && !r.removed) out.push_back(&r);
}

// Lays a formation's elements from a point, one step apart, facing the enemy.
inline void layOut(RosterRecord& formation, Point from, Point step, uint32_t facingDegrees) {
    std::vector<RosterRecord*> leaves;
    collectPlacedLeaves(formation, leaves);
    for (size_t k = 0; k < leaves.size(); ++k) {
        leaves[k]->placement.x = from.x + step.x * float(k);
        leaves[k]->placement.y = from.y + step.y * float(k);
        leaves[k]->placement.auxA = facingDegrees;
    }
}

// Keeps the first n elements of a formation (a platoon cut to the tanks a scenario wants).
inline void keepFirst(RosterRecord& formation, size_t n) {
    if (formation.children.size() > n) formation.children.resize(n);
}

inline void markZone(ScenarioMap& map, int32_t key, float x0, float y0, float x1, float y1) {
    for (int32_t j = 0; j < map.block.height; ++j)
        for (int32_t i = 0; i < map.block.width; ++i) {
            const float x = (float(i) + 0.5f) * 8.0f, y = (float(j) + 0.5f) * 8.0f;
            if (x >= x0 && x < x1 && y >= y0 && y < y1)
                map.block.squares[size_t(j) * size_t(map.block.width) + size_t(i)].zoneKey = key;
        }
}

// Blue comes from the map's southern edge and red from its northern one: the
// mission names them by the "directions" texts (0 north, 4 south).
inline void sidesFromSouthAndNorth(MissionData& mission) {
    mission.sideDirection[0] = 4;
    mission.sideDirection[1] = 0;
}

// An objective's cells, given in metres on the map, are stored in the world
// squares of the map block like every other placed area: the game moves them
// back by the block's first square when it reads the mission.
inline void setObjective(const ScenarioMap& map, MissionObjective& o, const char* name, int32_t kind, int32_t points,
                  float x0, float y0, float x1, float y1) {
    o.name = name;
    o.kind = kind;
    o.points = points;
    o.knowledge = 2;
    o.area.clear();
    for (int32_t cy = int32_t(y0 / 8); float(cy) * 8 < y1; ++cy)
        for (int32_t cx = int32_t(x0 / 8); float(cx) * 8 < x1; ++cx)
            o.area.insert({uint32_t(cx + map.block.x), uint32_t(cy + map.block.y)});
}

// The kind of objective we use: held by the side whose soldiers occupy it.
constexpr int32_t kOccupyObjective = 0;

inline void setBriefing(BriefingTexts& b, uint32_t side, std::initializer_list<const char*> texts) {
    uint32_t i = 0;
    for (const char* t : texts) b.texts[side][i++] = t;
}


// ---- The computer player's plans ----
// Each side's group 0 (every unit without a group number of its own) follows a
// plan: the first step is where the group stands when the battle starts, the
// later ones move it. Areas are given in metres on the map and stored in the
// world squares of the map block.

struct PlanBox {
    float x0, y0, x1, y1;
};

inline CellSet planArea(const ScenarioMap& map, PlanBox b) {
    CellSet s;
    for (int32_t y = int32_t(b.y0 / 8); float(y) * 8 < b.y1; ++y)
        for (int32_t x = int32_t(b.x0 / 8); float(x) * 8 < b.x1; ++x) s.cells.insert({x + map.block.x, y + map.block.y});
    return s;
}

// Where the group stands at the start: no destination, left at once.
inline AiPlan planSetUpStep() {
    AiPlan p;
    p.latestTime = 0;
    return p;
}

inline AiPlan planMoveStep(const ScenarioMap& map, PlanBox to, int32_t speed, int32_t posture, uint32_t earliest,
                    uint32_t latest) {
    AiPlan p;
    p.destination = planArea(map, to);
    p.speed = speed;
    p.posture = posture;
    p.earliestStart = earliest;
    p.latestTime = latest;
    return p;
}

inline void planFace(const ScenarioMap& map, AiPlan& p, float x, float y) {
    p.facingMode = 1;
    p.facingX = int32_t(x / 8) + map.block.x;
    p.facingY = int32_t(y / 8) + map.block.y;
}

inline AiPlanSet planSet(int32_t chance, std::vector<AiPlan> groupZero) {
    AiPlanSet set;
    set.chanceOfUse = chance;
    set.groups.push_back(std::move(groupZero));
    return set;
}

// A side that holds where it was set up: an arc of fire toward the enemy.
inline AiPlanSet holdPlan(const ScenarioMap& map, float faceX, float faceY, uint32_t minutes) {
    AiPlan hold;
    hold.posture = 5;  // 300 m arc
    hold.latestTime = minutes * 60;
    planFace(map, hold, faceX, faceY);
    return planSet(1, {planSetUpStep(), hold});
}

}  // namespace datagen
