#include "battle/support/battle_support.h"

#include "battle/battle.h"
#include "battle/phase_table.h"
#include "journal/battle_environment.h"
#include "journal/records/support/support_records.h"
#include "map/battle_map.h"
#include "units/unit.h"
#include "weapons/support/support_unit.h"
#include "weapons/support/volley.h"

namespace {

bool readSupportRecordState(Stream& s) { return readSupportStateById(s); }

}  // namespace

BattleSupportWorld::BattleSupportWorld(Battle& battle) : battle_(battle) {}

BattleSupportWorld::~BattleSupportWorld() {
    if (&supportWorld() == this) installSupportWorld(nullptr);
    if (supportRecordLinks.readSupportState == readSupportRecordState) supportRecordLinks.readSupportState = nullptr;
}

uint32_t BattleSupportWorld::now() const { return battleEnv().gameTime(); }

uint32_t BattleSupportWorld::frameDeltaMs() const { return battleEnv().gameDeltaMs(); }

bool BattleSupportWorld::inExecutionPhase() const { return battle_.phaseRow().kind == 2; }

bool BattleSupportWorld::locate(const TargetRef& target, const Unit*, bool, Vec3& out) const {
    if (!battle_.map || target.kind >= 8) return false;
    target.aimPoint(*battle_.map, out, true, false, true, nullptr, 0);
    return true;
}

void BattleSupportWorld::resolveTarget(TargetRef& target) const {
    if (battle_.map) target.resolveIds(*battle_.map);
    else if (target.kind < 8) target.kind = 8;
}

void BattleSupportWorld::scheduleRound(const VolleyRound& round, Unit* requester, const Vec3&) {
    ScheduledLaunch launch;
    launch.ammunitionType = round.ammunitionRow;
    launch.dueTime = round.dueTime;
    launch.origin = round.launchPoint;
    launch.velocity = round.velocity;
    launch.fuse = round.burstHeight;
    launch.requestingUnit = requester;
    battle_.addScheduledLaunch(launch);
}

void BattleSupportWorld::postState(const SupportUnit& unit) {
    if (battleEnv().playMode() != 4 || !EventJournal::mayPost()) return;
    SupportSyncRecord* record = unit.isAircraft() ? static_cast<SupportSyncRecord*>(new AircraftStateRecord)
                                                  : static_cast<SupportSyncRecord*>(new BatteryStateRecord);
    record->time = now();
    record->subjectId = idToWire(unit.supportId());
    unit.writeStateRecord(record->record);
    record->record.rewind();
    EventJournal::post(record);
}

void BattleSupportWorld::releaseAircraftRound(uint32_t ammunitionRow, const Vec3& from, const Vec3& velocity,
                                              float dispersion, Unit* requester, uint32_t force) {
    Soldier* firer = requester ? requester->leaderSoldier() : nullptr;
    battle_.spawnProjectile(ammunitionRow, from, velocity, nullptr, 0, firer, force, dispersion, 0.0f);
}

std::unique_ptr<BattleSupportWorld> installBattleSupport(Battle& battle) {
    auto world = std::make_unique<BattleSupportWorld>(battle);
    installSupportWorld(world.get());
    supportRecordLinks.readSupportState = readSupportRecordState;
    return world;
}
