// What the battle does when a building or bridge is damaged or falls: the
// journal's recording rule, the redraw of the lighting, the fallen building's
// retirement and the routes and sight lines that lose the cells.
#pragma once

#include <memory>

#include "battle/links/structure_rubble_links.h"
#include "structures/bridge.h"
#include "structures/buildings/building_damage.h"

class Battle;

class BattleStructureEvents : public BuildingDamageEvents, public BridgeEvents {
public:
    explicit BattleStructureEvents(Battle& b);
    ~BattleStructureEvents() override;
    bool recordsJournal() const override;
    bool networkGame() const override;
    void lightingChanged() override;
    // The level's cell is no longer what routes and orders named.
    void levelCellChanged(const Building& building, uint32_t cellNumber) override;
    // It leaves the standing buildings with the next frame; sight lines are redrawn.
    void buildingCollapsed(Building& building) override;
    // Routes over it are given up and sight lines are redrawn.
    void bridgeDestroyed(Bridge& bridge) override;
    // Rubble piles on a level laid open, each posted to the journal.
    void spreadLevelRubble(Building& building, int32_t level) override;
    void removeRubble(uint16_t id) override;
    void collapseDebris(const Building& building, int32_t topStorey, uint32_t oldState) override;
    // A building's damage goes to the journal: its replay and the other
    // player's copy change the building as it changed here.
    void postStateChange(const BuildingStateRecord& r) override;
    void postWallBlownOut(const WallBlownRecord& r) override;
    void postWallDamage(const WallDamageRecord& r) override;
    void postDamageChange(const Building& building) override;

    // The battle's rubble piles and falling pieces.
    RubbleField& rubble() { return battleRubble->field(); }
    const RubbleField& rubble() const { return battleRubble->field(); }
    BattleRubble& rubbleWorld() { return *battleRubble; }

private:
    // Every entity forgets the cells first..last.
    void dropCells(uint32_t first, uint32_t last);
    Battle& battle;
    std::unique_ptr<BattleRubble> battleRubble;
    // What the journal's building records do when they are replayed: the fall
    // and its pieces without new piles (those have records of their own) and
    // without new wounds (so do those).
    std::unique_ptr<BuildingDamageEvents> replayEvents;
    // The buildings and bridges the journal's records name (installed unless
    // another battle's or a test's are in place).
    std::unique_ptr<SaveLinks> structureLinks;
};
