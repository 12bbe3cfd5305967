/*
 * Turns damage to buildings and bridges into effects on the battle: rubble, journal records,
 * redraw requests, dropped route cells and a reset sight cache. Two event sinks do this:
 * BattleStructureEvents for damage computed live, and ReplayedStructureEvents for records being
 * played back, which makes no posts of its own. Both work on the one RubbleField held by
 * BattleRubble, and both retire a fallen building through the same static function. The
 * constructor publishes the replay sink, and the save links if none are set, through global
 * pointers that the destructor takes back.
 */
#include "battle/services/battle_structure_events.h"

#include <algorithm>

#include "battle/battle.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"
#include "journal/records/map/structure_records.h"
#include "journal/save/soldier_formats.h"
#include "structures/building.h"

namespace {

class ReplayedStructureEvents final : public BuildingDamageEvents {
public:
    ReplayedStructureEvents(Battle& b, RubbleField& r) : battle(b), rubble(r) {}
    void lightingChanged() override { battle.redrawRequested = 1; }
    void removeRubble(uint16_t id) override { rubble.remove(id); }
    void buildingCollapsed(Building& building) override { retire(battle, building); }
    void collapseDebris(const Building& building, int32_t topStorey, uint32_t oldState) override {
        rubble.spawnCollapseDebris(building, topStorey, false, oldState);
    }
    // It leaves the standing buildings with the next frame; sight lines are redrawn.
    static void retire(Battle& battle, Building& building) {
        auto& falling = battle.collapsingBuildings;
        // The search keeps a building in the list at most once, so a repeated collapse report adds
        // no second entry.
        if (std::find(falling.begin(), falling.end(), &building) == falling.end()) falling.push_back(&building);
        battle.redrawRequested = 1;
        battle.resetSightCache(false);
    }

private:
    Battle& battle;
    RubbleField& rubble;
};

}  // namespace

BattleStructureEvents::BattleStructureEvents(Battle& b)
    : battle(b), battleRubble(std::make_unique<BattleRubble>(b)) {
    // The sink keeps a reference to the rubble field, so battleRubble has to exist before this
    // line.
    replayEvents = std::make_unique<ReplayedStructureEvents>(b, battleRubble->field());
    structureRecordEvents = replayEvents.get();
    if (!saveLinks) {
        structureLinks = makeBattleStructureLinks(b);
        saveLinks = structureLinks.get();
    }
}

BattleStructureEvents::~BattleStructureEvents() {
    // Each global is cleared only while it still points at this object's own instance, so whatever
    // was installed later stays. This must happen before the members are freed, or the globals
    // would dangle.
    if (structureRecordEvents == replayEvents.get()) structureRecordEvents = nullptr;
    if (structureLinks && saveLinks == structureLinks.get()) saveLinks = nullptr;
}

void BattleStructureEvents::spreadLevelRubble(Building& building, int32_t level) {
    battleRubble->field().spreadOnLevel(building, level);
}

void BattleStructureEvents::removeRubble(uint16_t id) {
    // A record is posted only when the field reports a removal and the journal takes posts.
    if (battleRubble->field().remove(id) && recordsJournal()) battleRubble->postRubbleRemoved(id);
}

void BattleStructureEvents::collapseDebris(const Building& building, int32_t topStorey, uint32_t oldState) {
    battleRubble->field().spawnCollapseDebris(building, topStorey, true, oldState);
}

bool BattleStructureEvents::recordsJournal() const { return EventJournal::mayPost(); }

namespace {
template <class Record, class Body>
void postStructureRecord(const Body& body) {
    auto* record = new Record;
    record->time = battleEnv().gameTime();
    record->body = body;
    EventJournal::post(record);
}
}  // namespace

void BattleStructureEvents::postStateChange(const BuildingStateRecord& r) {
    postStructureRecord<BuildingStateJournalRecord>(r);
}

void BattleStructureEvents::postWallBlownOut(const WallBlownRecord& r) { postStructureRecord<WallBlownJournalRecord>(r); }

void BattleStructureEvents::postWallDamage(const WallDamageRecord& r) {
    // Only the other player's copy needs the fractions: a replay on this
    // computer keeps those the computation left (the turn-start snapshot
    // rewinds the states and walls, not the fractions), and setting them again
    // from the record's nine bits would move them off what was computed.
    if (!networkGame()) return;
    postStructureRecord<WallDamageJournalRecord>(r);
}

void BattleStructureEvents::postDamageChange(const Building& building) {
    postBuildingDamageRecord(building, battleEnv().gameTime());
}

bool BattleStructureEvents::networkGame() const { return battleEnv().playMode() == 4; }

void BattleStructureEvents::lightingChanged() { battle.redrawRequested = 1; }

// Both ends belong to the range: levelCellChanged passes one number twice to drop a single cell.
void BattleStructureEvents::dropCells(uint32_t first, uint32_t last) {
    for (GameEntity* e : battle.primaryEntities) e->dropCellRange(first, last, true);
    for (GameEntity* e : battle.secondaryEntities) e->dropCellRange(first, last, true);
}

void BattleStructureEvents::levelCellChanged(const Building&, uint32_t cellNumber) { dropCells(cellNumber, cellNumber); }

void BattleStructureEvents::buildingCollapsed(Building& building) {
    hurtThoseInside(battle, building);
    ReplayedStructureEvents::retire(battle, building);
}

void BattleStructureEvents::bridgeDestroyed(Bridge& bridge) {
    int32_t first = -1, last = -1;
    bridge.cellRange(first, last);
    // Both values start at -1, so a range left unset drops nothing. The sign is tested before the
    // casts, since -1 would become 4294967295.
    if (first >= 0 && last >= first) dropCells(uint32_t(first), uint32_t(last));
    battle.redrawRequested = 1;
    battle.resetSightCache(false);
}
