// The battle's answers to its computer player: the clock and phase, the
// battle's own generator, the map and timer queue, and the teams, soldiers and
// buildings of the battle's lists.
#pragma once

#include <vector>

#include "battle/ai/ai_plan.h"
#include "battle/ai/ai_world.h"

class AiPlayer;
class Battle;
class Soldier;
class Stream;
class Team;

class BattleAiWorld : public AiWorld {
public:
    BattleAiWorld(Battle& battle, AiPlayer& player) : battle(battle), player(player) {}

    uint32_t gameTime() const override;
    uint32_t playMode() const override;
    int32_t phaseKind() const override;
    int32_t phasePlacement() const override;
    float random01() override;
    AiPlanQueues& planQueues() override;
    AiGroup* existingGroup(uint32_t side, uint32_t number) override;
    // Through the objectives the game hands the battle; none holds without them.
    bool objectiveHolds(uint32_t side, int32_t index) const override;
    float keptShare(uint32_t side) const override;
    int32_t opponentEdgeDirection(uint32_t side) const override;
    uint32_t missionMinutes() const override;
    // The game's word: the forces were bought (a purchase or a quick battle).
    bool purchaseBattle() const override;
    BattleMap* map() override;
    TimerQueue* timerQueue() override;
    AiBuilding buildingAt(const Vec3& groundPoint) override;
    MapCell* storeyCell(const void* building, int32_t storey) override;
    uint32_t memberCount(const Unit& u, bool all) const override;
    bool hasSoldierInCell(const Unit& u, uint32_t cell) const override;
    Vec3 leaderPosition(const Unit& u) const override;
    float heading(const Unit& u) const override;
    Vec3 centroid(const Unit& u) const override;
    bool canEnterCell(const Unit& u, uint32_t cell) const override;
    uint32_t mobilityClass(const Unit& u) const override;
    uint32_t fatigueLevel(const Unit& u) const override;
    // The unit's own valuations (battle_ai_valuations.cpp): how well it can
    // move, whether it is free to advance, its rank among the movers, how
    // pressed it is, its leader's hiding and its fixed piece.
    float effectiveness(const Unit& u) const override;
    bool readyToAdvance(const Unit& u) const override;
    float movePriority(const Unit& u, bool modeTwo, bool& weighted) const override;
    float suppression(const Unit& u) const override;
    bool leaderHidesUnseen(const Unit& u) const override;
    bool mansImmovableWeapon(const Unit& u) const override;
    // The men carry demolition charges or breaching kits (a squad: any of its
    // teams' men), what a close assault needs.
    bool carriesAssaultItems(const Unit& u) const override;
    Unit* squadOf(const Unit& u) const override;
    uint32_t subunitCount(const Unit& u) const override;
    // The squad's teams that stand alone now (their squad of origin, no squad).
    void collectDetachedTeams(const Unit& squad, std::vector<Unit*>& out) const override;
    // The standing bridge deck over the point: its height there and its cell.
    bool bridgeAt(const Vec3& point, float& deck, MapCell*& deckCell) override;
    // The mean of the costs of terrain types 2 and 8 for the unit's mobility class.
    int32_t vehicleCostLimit(const Unit& u) const override;
    bool controls(const Vehicle* v, const Unit* u, bool ownerOnly) const override;
    int32_t fortificationKind(const ForceMember& object) const override;
    float fortificationLineFactor(int32_t kind) const override;
    int32_t mobilityStatus(const Vehicle* v) const override;
    bool hasSystemCategory15(const Vehicle* v) const override;

    void dismountOnArrival(Unit& u, std::vector<Unit*>& left) override;
    void leaveImmobilisedVehicle(Unit& u, std::vector<Unit*>& left) override;

    // Fire support (battle_ai_support.cpp).
    void collectSupportSources(uint32_t side, std::vector<SupportAsset*>& out) override;
    void collectKnownEnemies(uint32_t side, std::vector<AiFireTarget>& out) override;
    void collectSupportTeams(uint32_t side, std::vector<AiSupportTeam>& out) override;
    bool seesPoint(const Vec3& from, uint32_t eyeClass, const Vec3& to) override;
    uint32_t countSoldiersInShape(uint32_t side, const AiCapsule& shape) const override;
    float supportEffect(const SupportAsset& source, uint32_t kindCode) const override;
    bool canRequest(const SupportAsset& source, const Unit& team) const override;
    // A team's own piece reaches what lies within its ranges; a battery or an
    // aircraft the whole map.
    bool supportReaches(const SupportAsset& source, const Vec3& point) const override;
    // The share of the unit's soldiers in action that have a target.
    float engagedShare(const Unit& u) const override;
    float supportDelay(const SupportAsset& source, const Unit* team, const Vec3& point) const override;
    uint32_t cellNumberAt(const Vec3& point) const override;
    bool missionGround(const SupportAsset& source, uint32_t& shape, Vec3& a, Vec3& b, float& radius) const override;

private:
    // A team's answers; a squad's are made of its teams'.
    float teamMobility(const Team& t) const;
    float teamWeaponReadiness(const Team& t) const;
    bool teamLowReadiness(const Team& t) const;
    float teamSituationScore(const Team& t, bool invert, bool& used) const;
    // A support source of the team's side works for the team: its mission is
    // the team's and it has one waiting or under way.
    bool supportWorksFor(const Team& t) const;
    // The squad (or, alone, the team) controls a vehicle of the battle.
    bool controlsAnyVehicle(const Team& t) const;

    Battle& battle;
    AiPlayer& player;
};

// Reads a scenario's plans block into the battle: for each side one of its
// plan sets, drawn by the sets' chances of use (weights 0, 1, 2 and 4), becomes
// the per-group step queues of the battle's computer player. The block's cells
// are in world squares and move by (dx, dy) onto the battle's map. An empty
// block holds no plans (true, nothing made); a damaged one is refused (false).
// In a battle of bought forces (a purchase or a quick battle, whose riders the
// plan's author never saw) the same block gives every group that never
// dismounts a step to dismount at: its last of one or two, else the one before
// the last. The block is read in the layout of the file's versions.
bool loadComputerPlans(Battle& battle, Stream& block, int32_t dx, int32_t dy, const AiPlanVersions& versions = {});
void planDismountsForBoughtForces(AiPlanSet& set);
// Once the map is built (plans are read before it): the plans' squares off the
// map go, and a step whose facing square is off the map faces nowhere.
void fitComputerPlansToMap(Battle& battle);
// The mission's side exchange in a battle of bought forces: the sides' set-up
// zones trade places, so side 0's computer plays the plan drawn for side 1 and
// fires side 1's planned support orders, and the other way round.
void exchangeComputerPlanSides(Battle& battle);

// The plan set drawn from the sets' chances of use with a uniform draw u in
// [0, 1); -1 when every chance is 0.
int32_t chooseAiPlanSet(const std::vector<AiPlanSet>& sets, float u);

// The units of the battle's computer sides (not the local player's, and only
// in the modes against the computer) join the groups their second formation
// number names: a squad for its teams, a team that belongs to no squad for
// itself; units without a group number join group 0. With bothSides the
// local player's side is played by the computer too (a battle watched).
void enterComputerUnits(Battle& battle, AiPlayer& player, bool bothSides = false);

// The fire threshold the computer player sets for a soldier of its side: the
// posture of his unit's group step, its moving factor while the unit is still
// sent somewhere under the plan, else its settled one. A team in a squad
// answers as its squad, the group's unit. Without a group for him (no plans,
// or none yet) the default step's posture holds, or the first step queued for
// his group.
float computerFirePostureFactor(Battle& battle, const Soldier& soldier);
