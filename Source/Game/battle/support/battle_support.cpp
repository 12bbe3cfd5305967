/*
 * Connects the support-fire code to one running battle. installBattleSupport builds the world and
 * registers it for support queries, state records and fire-mission requests, while the constructor
 * registers the air defence. Queries are answered from the battle environment, the phase row and
 * the map. Scheduled rounds join the battle's delayed launches, aircraft rounds become projectiles
 * at once, and unit state goes out through the journal.
 */
#include "battle/support/battle_support.h"

#include <vector>

#include "battle/battle.h"
#include "battle/phase_table.h"
#include "battle/support/battle_air_defence.h"
#include "journal/battle_environment.h"
#include "journal/records/support/support_records.h"
#include "map/battle_map.h"
#include "units/unit.h"
#include "weapons/support/fire_mission_request.h"
#include "weapons/support/support_asset.h"
#include "weapons/support/support_unit.h"
#include "weapons/support/volley.h"

namespace {

// A named function gives the destructor an address to compare with the installed reader.
bool readSupportRecordState(Stream& s) { return readSupportStateById(s); }

}  // namespace

BattleSupportWorld::BattleSupportWorld(Battle& battle)
    : battle_(battle), airDefence_(std::make_unique<BattleAirDefence>(battle)) {
    installVehicleAirWorld(airDefence_.get());
}

BattleSupportWorld::~BattleSupportWorld() {
    // An interface pointer is cleared only while it still points at this world's object, so one
    // installed later stays in place.
    if (&vehicleAirWorld() == airDefence_.get()) installVehicleAirWorld(nullptr);
    if (&supportWorld() == this) installSupportWorld(nullptr);
    if (supportRecordLinks.readSupportState == readSupportRecordState) supportRecordLinks.readSupportState = nullptr;
    if (&fireMissionRequests() == this) installFireMissionRequests(nullptr);
}

int32_t BattleSupportWorld::addressedSide(uint16_t address) const {
    const FireMissionRequestWorld lookups;
    // With kOnMapAssetFlag set, the remaining bits select a team's asset; without it the whole
    // address selects an off-map one. An address that finds no asset yields -1.
    SupportAsset* asset = (address & kOnMapAssetFlag) != 0 ? lookups.teamAsset(uint16_t(address & ~kOnMapAssetFlag))
                                                           : lookups.offMapAsset(address);
    return asset ? lookups.assetSide(*asset) : -1;
}

bool BattleSupportWorld::applyRequest(Stream& payload, uint32_t senderSide) {
    const uint32_t at = payload.tell(), size = payload.size();
    // The subtraction below is unsigned: a position of 12 in a stream of 10 bytes would wrap to a
    // huge body size.
    if (at > size) return false;
    std::vector<uint8_t> body(size - at);
    if (!body.empty() && payload.read(body.data(), uint32_t(body.size())) != body.size()) return false;
    const FireMissionRequest request = readFireMissionRequest(body.data(), body.size(), senderSide);
    // Nothing has been changed up to here, so a refused request leaves the asset's mission as it
    // was.
    if (!request.ok() || !request.asset) return false;
    request.asset->assignMission(request.mission, false, 0);
    return true;
}

uint32_t BattleSupportWorld::now() const { return battleEnv().gameTime(); }

uint32_t BattleSupportWorld::frameDeltaMs() const { return battleEnv().gameDeltaMs(); }

bool BattleSupportWorld::inExecutionPhase() const { return battle_.phaseRow().kind == 2; }

bool BattleSupportWorld::locate(const TargetRef& target, const Unit*, bool, Vec3& out) const {
    // On refusal the output point is left unwritten, so callers must check the result before using
    // it.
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
    // Tested before the allocation, so no record is created that could not be posted.
    if (battleEnv().playMode() != 4 || !EventJournal::mayPost()) return;
    SupportSyncRecord* record = unit.isAircraft() ? static_cast<SupportSyncRecord*>(new AircraftStateRecord)
                                                  : static_cast<SupportSyncRecord*>(new BatteryStateRecord);
    record->time = now();
    record->subjectId = idToWire(unit.supportId());
    unit.writeStateRecord(record->record);
    // Writing leaves the stream at its end; rewinding lets the next reader start at the first
    // byte.
    record->record.rewind();
    EventJournal::post(record);
}

void BattleSupportWorld::releaseAircraftRound(uint32_t ammunitionRow, const Vec3& from, const Vec3& velocity,
                                              float dispersion, Unit* requester, uint32_t force) {
    // A round without a requester has no firer, but still carries the force passed in.
    Soldier* firer = requester ? requester->leaderSoldier() : nullptr;
    battle_.spawnProjectile(ammunitionRow, from, velocity, nullptr, 0, firer, force, dispersion, 0.0f);
}

void BattleSupportWorld::speak(Unit* unit, uint32_t voiceCue, uint32_t delayMs, uint32_t force) {
    if (unit) unit->playSoundFromSpeaker(voiceCue, delayMs, force);
}

// The caller must keep the returned pointer for as long as the battle needs support fire: the
// installed pointers do not own the world, and destroying it takes them down.
std::unique_ptr<BattleSupportWorld> installBattleSupport(Battle& battle) {
    auto world = std::make_unique<BattleSupportWorld>(battle);
    installSupportWorld(world.get());
    supportRecordLinks.readSupportState = readSupportRecordState;
    installFireMissionRequests(world.get());
    return world;
}
