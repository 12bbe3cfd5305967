// The battle state section of saved games and turn files, in the order of its
// fields: reserved bytes, scores and handshakes, the mission, the map, the
// computer player, the phase and clocks, the cameras, the schedules, the entity
// lists, the structures, the effects, the turn's snapshot and journal queues,
// and at the end (from kBattleStateExtrasVersion) the battle's generator states
// and the game-clock timers, so that a loaded battle goes on as it would have.
//
// Every count is checked against the bytes left before anything is made, and the
// reader answers why it stopped; the loader then discards the battle.
#include "battle/save/battle_state.h"

#include <memory>
#include <string>

#include "battle/battle.h"
#include "battle/battle_effects.h"
#include "battle/fog/battle_sight_line.h"
#include "core/math/random.h"
#include "core/scope_guard.h"
#include "battle/phase_table.h"
#include "battle/save/battle_forces_state.h"
#include "battle/save/field_works_state.h"
#include "battle/save/rubble_state.h"
#include "battle/save/smoke_state.h"
#include "battle/save/support_state.h"
#include "engine/world/camera.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"
#include "map/battle_map.h"
#include "map/sky/wind_model.h"
#include "structures/bridge.h"
#include "structures/building.h"
#include "structures/facade_catalogue.h"
#include "structures/flavor_object.h"
#include "units/formation.h"
#include "units/id_registry.h"
#include "units/unit.h"
#include "weapons/projectile.h"
#include "vehicles/damage/armour_penetration.h"
#include "weapons/weapon_random.h"

namespace {

constexpr uint32_t kReservedBytes = 1016;
// The longest reinforcement name a file may hold.
constexpr uint32_t kMaxReinforcementName = 255;
// Fewest bytes of one element of each list, for bounding counts.
constexpr uint32_t kScheduledLaunchBytes = 4 + 4 + 12 + 12 + 4 + 4 + 4 + 4;
constexpr uint32_t kReinforcementEntryBytes = 4 + 4 + 4 + 4;
constexpr uint32_t kMinStructureBytes = 8;
// Fewest bytes of a round in flight: its id, place and motion, flags and ammunition.
constexpr uint32_t kMinProjectileBytes = 4 + 12 + 12 + 1 + 2;

// A count read as the file's signed value; at most as many elements as the bytes
// left can hold at `minBytes` each. False for a count that cannot be.
bool readCount(Stream& s, uint32_t minBytes, uint32_t& count) {
    int32_t n = 0;
    if (!readI32(s, n)) return false;
    count = n > 0 ? uint32_t(n) : 0;
    return uint64_t(count) * minBytes <= s.remaining();
}

}  // namespace

const char* battleStateResultText(BattleStateResult r) {
    switch (r) {
        case BattleStateResult::Ok: return "no error";
        case BattleStateResult::Truncated: return "the saved battle ends early";
        case BattleStateResult::BadCount: return "a list of the saved battle is longer than the file";
        case BattleStateResult::BadPhase: return "the saved battle names a phase that does not exist";
        case BattleStateResult::BadMission: return "the saved battle's mission holds a value out of range";
        case BattleStateResult::BadMap: return "the saved battle's map is damaged";
        case BattleStateResult::BadStructure: return "a building, bridge or object of the saved battle is damaged";
        case BattleStateResult::BadEffect: return "the saved battle's wind, fires or smoke are damaged";
        case BattleStateResult::BadJournal: return "the saved battle's record of the turn is damaged";
        case BattleStateResult::NotEmpty: return "the battle to read into is not empty";
        case BattleStateResult::UnreadableList: return "the saved battle holds forces this program cannot read back";
        case BattleStateResult::BadForces: return "a soldier, unit, vehicle or piece of equipment of the saved battle is damaged";
        case BattleStateResult::BadComputerPlayer: return "the computer player's plans in the saved battle are damaged";
        case BattleStateResult::BadSupport: return "a battery or aircraft of the saved battle is damaged";
        case BattleStateResult::BadProjectile: return "a round in flight of the saved battle is damaged";
    }
    return "the saved battle cannot be read";
}

void Battle::writeState(Stream& s, int32_t layoutVersion) {
    // The battle loaded from this save knows no smoke answers; this one forgets
    // its own so that both answer the next moment's sight lines alike.
    battleSightForgetSmoke(*this);
    BattleEnvironment& env = battleEnv();
    s.writeZeros(kReservedBytes);
    writeU32(s, turnScore[0]);
    writeU32(s, turnScore[1]);
    writeU8(s, uint8_t(handshakeState[0]));
    writeU8(s, uint8_t(handshakeState[1]));

    // The mission as the battle keeps it.
    const BattleMission& m = mission;
    for (int32_t v : {m.timeOfDayMinutes, m.lengthMinutes, m.extraTimeMinutes, m.region, m.year, m.month, m.day,
                      m.weather, m.windStrength, m.windDirection, m.temperature, m.groundCondition})
        writeI32(s, v);
    writeU8(s, uint8_t(m.intelligenceSide));
    writeF32(s, m.groundFactor);
    writeF32(s, m.groundFactorCapped);
    if (layoutVersion >= kBattleSideDirectionVersion)
        for (int32_t d : m.sideDirection) writeU8(s, uint8_t(d));

    writeU8(s, map ? 1 : 0);
    if (map) map->save(s);
    // The computer player's plans and groups: none are kept yet.
    writeU16(s, 0);

    const bool battleRow = phaseRow().kind == 2;
    writeU8(s, uint8_t(phase));
    writeU32(s, battleRow ? env.gameTime() : 0);
    writeU8(s, view.current == &view.otherCamera ? 1 : 0);
    writeU32(s, 0);  // the followed unit is not kept
    writeU32(s, turnStart);
    writeU32(s, turnEnd);
    writeU32(s, replayedUpTo);
    if (effects)
        effects->writeWind(s);
    else
        WindModel(0.0f, 0.0f, 0).save(s);
    view.mainCamera.writeState(s);
    view.otherCamera.writeState(s);
    // With a player on each side, the side not at the controls keeps its start view.
    const bool otherSide = env.playMode() >= 2;
    writeU8(s, otherSide ? 1 : 0);
    if (otherSide) {
        for (const SideView& v : sideViews) {
            writeValue(s, v.point);
            writeValue(s, v.direction);
        }
        if (layoutVersion >= kBattleOtherOptionsVersion) {
            // Options of another size than the layout's are not the player's: none are kept.
            const bool held = otherSideOptions.size() == kOtherSideOptionsBytes;
            writeU8(s, held ? 1 : 0);
            if (held) s.write(otherSideOptions.data(), kOtherSideOptionsBytes);
        }
    }

    writeU32(s, uint32_t(scheduledLaunches.size()));
    for (const ScheduledLaunch& l : scheduledLaunches) {
        writeU32(s, l.ammunitionType);
        writeU32(s, l.dueTime);
        writeValue(s, l.origin);
        writeValue(s, l.velocity);
        writeF32(s, l.fuse);
        // The requesting unit (kept from the support version on).
        const bool keepsRequester = layoutVersion >= kBattleSupportVersion && l.requestingUnit &&
                                    l.requestingUnit->id != kNoId;
        writeU32(s, keepsRequester ? uint32_t(l.requestingUnit->id) : 0u);
        writeU32(s, l.firstSoundCue);
        writeU32(s, l.secondSoundCue);
    }
    writeU32(s, uint32_t(m.reinforcements.size()));
    for (const BattleReinforcement& e : m.reinforcements) {
        writeU32(s, e.arrivalSeconds);
        writeU32(s, e.side);
        writeI32(s, e.group);
        s.writeString(e.name.substr(0, kMaxReinforcementName));
    }
    // IEDs, formations, squads, teams and soldiers: their records are written by
    // their own subsystems once those keep them; none are kept here yet.
    for (int list = 0; list < 8; ++list) writeU32(s, 0);
    writeU32(s, uint32_t(buildings.size()));
    for (const Building* b : buildings) b->save(s);
    // Vehicles (in play and, from version 58, out of it), batteries, aircraft,
    // minefields, fortifications.
    for (int list = layoutVersion >= 58 ? 0 : 1; list < 6; ++list) writeU32(s, 0);
    writeTrenchRow(*this, s, layoutVersion);
    if (layoutVersion >= 66) {
        writeU32(s, uint32_t(trpMarkers.size()));
        for (const TrpMarker* t : trpMarkers) t->save(s);
    }
    writeU32(s, uint32_t(flavorObjects.size()));
    for (const FlavorObject* f : flavorObjects) f->save(s, uint32_t(layoutVersion));
    writeSavedRubble(*this, s, layoutVersion);
    if (effects)
        effects->writePuffs(s);
    else
        writeU32(s, 0);
    writeU32(s, 0);  // equipment items
    if (layoutVersion >= 48) {
        writeU32(s, uint32_t(bridges.size()));
        for (const Bridge* b : bridges) b->save(s);
    }
    // The rounds in flight (kept from the support version on: a fire mission's
    // rounds are in the air at the end of most turns).
    if (layoutVersion >= kBattleSupportVersion) {
        writeU32(s, uint32_t(projectiles.size()));
        for (const Projectile* p : projectiles) p->save(s);
    } else {
        writeU32(s, 0);
    }
    writeU32(s, 0);  // grenades in flight
    if (layoutVersion >= 128) {
        if (effects)
            effects->writeFires(s);
        else
            writeU32(s, 0);
    }
    s.writeSubStream(replayStream);
    EventJournal::writeCurrent(s);
    if (layoutVersion >= 80) EventJournal::writeCarried(s);
    if (layoutVersion < kBattleStateExtrasVersion) return;

    // The battle's own additions: its generators and timers.
    writeU32(s, random.state());
    writeU32(s, effects ? effects->randomState() : 0);
    for (const PeriodicTimer* t :
         {&formationTimer, &reinforcementTimer, &missionTimer, &sightCacheTimer, &mapCacheTimer, &aiTurnTimers[0],
          &aiTurnTimers[1]})
        writeRunningTimer(s, *t);
    writeU32(s, intelligenceSide);
    if (layoutVersion < kBattleForcesVersion) return;

    // The forces, the computer player, and the generators the forces and the
    // weapons draw from, so that a loaded battle draws on as it would have.
    writeI32(s, mission.intelligencePercent);
    writeBattleForces(*this, s, layoutVersion);
    writeComputerPlayerState(*this, s, layoutVersion);
    writeU32(s, forceRandom.state());
    writeU32(s, weaponRandom().state());
    writeU32(s, mwcLow);
    writeU32(s, mwcHigh);
    // The generator hits on vehicles (and the fires they light) draw from.
    if (layoutVersion >= kBattleVehicleResumeVersion) writeU32(s, vehicleDamageRandom().state());
    if (layoutVersion < kBattleFieldWorksVersion) return;

    writeBattleFieldWorks(*this, s, layoutVersion);
    writeCrewServedLists(*this, s);
    if (layoutVersion < kBattleSupportVersion) return;

    writeBattleSupport(*this, s);
    writeSavedSmoke(*this, s);
    if (layoutVersion < kBattleNetworkPauseVersion) return;

    writeU8(s, pauseState.hostPauseKnown ? 1 : 0);
    writeU32(s, pauseState.hostPauseTime);
    writeU8(s, deploymentCommitted ? 1 : 0);
}

BattleStateResult Battle::readState(Stream& s, int32_t dataVersion) {
    using enum BattleStateResult;
    // A battle read and written again writes the bytes it read.
    readingSavedState = true;
    const ScopeGuard readingDone([this] { readingSavedState = false; });
    BattleEnvironment& env = battleEnv();
    if (map || !buildings.empty() || !bridges.empty() || !flavorObjects.empty()) return NotEmpty;
    if (s.remaining() < kReservedBytes) return Truncated;
    s.seek(int32_t(kReservedBytes), kSeekCurrent);
    uint8_t handshake[2] = {0, 0};
    if (!readU32(s, turnScore[0]) || !readU32(s, turnScore[1]) || !readU8(s, handshake[0]) ||
        !readU8(s, handshake[1]))
        return Truncated;
    // A handshake is one of the few states of the end-of-battle exchange.
    for (int side = 0; side < 2; ++side) {
        if (handshake[side] > 5) return BadMission;
        handshakeState[side] = handshake[side];
    }

    BattleMission m;
    for (int32_t* v : {&m.timeOfDayMinutes, &m.lengthMinutes, &m.extraTimeMinutes, &m.region, &m.year, &m.month,
                       &m.day, &m.weather, &m.windStrength, &m.windDirection, &m.temperature, &m.groundCondition})
        if (!readI32(s, *v)) return Truncated;
    uint8_t intel = 0;
    if (!readU8(s, intel)) return Truncated;
    if (intel > 2 || m.timeOfDayMinutes < 0 || m.timeOfDayMinutes >= 24 * 60 || m.lengthMinutes < 0 ||
        m.lengthMinutes > 24 * 60 || m.extraTimeMinutes < 0 || m.extraTimeMinutes > 24 * 60 || m.month < 0 ||
        m.month > 11 || m.windDirection < 0 || m.windDirection > 7)
        return BadMission;
    m.intelligenceSide = intel;
    if (!readF32(s, m.groundFactor) || !readF32(s, m.groundFactorCapped)) return Truncated;
    for (float f : {m.groundFactor, m.groundFactorCapped})
        if (!(f >= 0.0f && f <= 2.0f)) return BadMission;
    // Older files keep no map edges: the scenario's defaults (south-east and
    // north-west) stand for them.
    if (dataVersion >= kBattleSideDirectionVersion)
        for (int32_t& d : m.sideDirection) {
            uint8_t code = 0;
            if (!readU8(s, code)) return Truncated;
            if (code > 7) return BadMission;
            d = code;
        }

    uint8_t hasMap = 0;
    if (!readU8(s, hasMap)) return Truncated;
    if (hasMap) {
        std::unique_ptr<BattleMap> read = BattleMap::readSaved(s, uint32_t(dataVersion));
        if (!read) return BadMap;
        // The map entered the battle as it registered; without the battle as its
        // host it is handed over here.
        if (map != read.get()) {
            delete map;
            map = read.get();
        }
        read.release();
    }
    uint16_t groupCount = 0;
    if (!readU16(s, groupCount)) return Truncated;
    if (groupCount != 0) return UnreadableList;

    uint8_t row = 0;
    uint32_t clock = 0;
    uint8_t cameraSelector = 0;
    uint32_t followed = 0;
    if (!readU8(s, row) || !readU32(s, clock) || !readU8(s, cameraSelector) || !readU32(s, followed) ||
        !readU32(s, turnStart) || !readU32(s, turnEnd) || !readU32(s, replayedUpTo))
        return Truncated;
    if (!setSavedPhase(row)) return BadPhase;
    // A file older than the network pause's fields holds no pause of the
    // host's; its set-up's works are in the map once the battle runs. Stamping
    // them again in a set-up row finds none left, so that guess is harmless.
    pauseState.hostPauseKnown = 0;
    pauseState.hostPauseTime = 0;
    deploymentCommitted = phaseRow().kind == 2;
    env.setGameTime(clock);
    if (!effects || !effects->readWind(s)) return BadEffect;
    if (!view.mainCamera.readState(s) || !view.otherCamera.readState(s)) return Truncated;
    view.current = cameraSelector ? &view.otherCamera : &view.mainCamera;
    uint8_t otherSide = 0;
    if (!readU8(s, otherSide)) return Truncated;
    otherSideOptions.clear();
    if (otherSide) {
        for (SideView& v : sideViews)
            if (!readValue(s, v.point) || !readValue(s, v.direction)) return Truncated;
        uint8_t optionsHeld = 0;
        if (dataVersion >= kBattleOtherOptionsVersion && !readU8(s, optionsHeld)) return Truncated;
        if (optionsHeld > 1) return BadMission;
        if (optionsHeld) {
            otherSideOptions.resize(kOtherSideOptionsBytes);
            if (s.read(otherSideOptions.data(), kOtherSideOptionsBytes) != kOtherSideOptionsBytes) return Truncated;
        }
    }

    uint32_t count = 0;
    if (!readCount(s, kScheduledLaunchBytes, count)) return BadCount;
    scheduledLaunches.assign(count, ScheduledLaunch{});
    // The requesting units by id, linked once the forces exist.
    std::vector<uint32_t> launchRequesters(count, 0);
    for (size_t i = 0; i < scheduledLaunches.size(); ++i) {
        ScheduledLaunch& l = scheduledLaunches[i];
        if (!readValues(s, l.ammunitionType, l.dueTime, l.origin, l.velocity, l.fuse, launchRequesters[i],
                        l.firstSoundCue, l.secondSoundCue))
            return Truncated;
    }
    if (!readCount(s, kReinforcementEntryBytes, count)) return BadCount;
    m.reinforcements.assign(count, BattleReinforcement{});
    for (BattleReinforcement& e : m.reinforcements) {
        if (!readU32(s, e.arrivalSeconds) || !readU32(s, e.side) || !readI32(s, e.group) || !s.readString(e.name))
            return Truncated;
        if (e.side > 1 || e.name.size() > kMaxReinforcementName) return BadMission;
    }
    mission = std::move(m);

    // The lists of forces this program does not yet read back must be empty.
    auto emptyLists = [&](int lists) {
        for (int i = 0; i < lists; ++i) {
            if (!readCount(s, 1, count)) return BadCount;
            if (count != 0) return UnreadableList;
        }
        return Ok;
    };
    if (BattleStateResult r = emptyLists(8); r != Ok) return r;

    if (!readCount(s, kMinStructureBytes, count)) return BadCount;
    for (uint32_t i = 0; i < count; ++i) {
        std::unique_ptr<Building> b = Building::load(s, dataVersion, buildingFacadeCount);
        if (!b) return BadStructure;
        b->index = uint32_t(buildings.size());
        buildings.push_back(b.get());
        (b->isRubble() ? collapsedBuildings : standingBuildings).push_back(b.get());
        ownedBuildings.push_back(std::move(b));
    }
    if (BattleStateResult r = emptyLists(dataVersion >= 58 ? 6 : 5); r != Ok) return r;
    if (BattleStateResult r = readTrenchRow(*this, s); r != Ok) return r;
    if (dataVersion >= 66) {
        if (!readCount(s, kMinStructureBytes, count)) return BadCount;
        for (uint32_t i = 0; i < count; ++i)
            if (!TrpMarker::read(s)) return Truncated;
    }
    if (!readCount(s, kMinStructureBytes, count)) return BadCount;
    if (count != 0 && !map) return BadStructure;
    for (uint32_t i = 0; i < count; ++i) {
        FlavorObject::ReadResult why = FlavorObject::ReadResult::Made;
        std::unique_ptr<FlavorObject> f = FlavorObject::read(*map, s, uint32_t(dataVersion), &why);
        if (why == FlavorObject::ReadResult::Truncated) return Truncated;
        if (!f) continue;  // a type this data set leaves out
        flavorObjects.push_back(f.get());
        if (f->blocksSight()) pointFlavorObjects.push_back(f.get());
        ownedFlavorObjects.push_back(std::move(f));
    }
    if (BattleStateResult r = readSavedRubble(*this, s, dataVersion); r != Ok) return r;
    if (!effects->readPuffs(s, uint32_t(dataVersion))) return BadEffect;
    if (BattleStateResult r = emptyLists(1); r != Ok) return r;  // equipment items
    if (dataVersion >= 48) {
        if (!readCount(s, kMinStructureBytes, count)) return BadCount;
        for (uint32_t i = 0; i < count; ++i) {
            std::unique_ptr<Bridge> b = Bridge::load(s, dataVersion);
            if (!b) return BadStructure;
            b->index = uint32_t(bridges.size());
            bridges.push_back(b.get());
            ownedBridges.push_back(std::move(b));
        }
    }
    std::vector<Projectile*> readProjectiles;
    if (dataVersion >= kBattleSupportVersion) {
        if (!readCount(s, kMinProjectileBytes, count)) return BadCount;
        for (uint32_t i = 0; i < count; ++i) {
            // Listed before it is read, so that a refused round goes with the battle.
            Projectile* p = projectilePool->create();
            projectiles.push_back(p);
            if (!p->load(s, uint32_t(dataVersion))) return BadProjectile;
            readProjectiles.push_back(p);
        }
    } else if (BattleStateResult r = emptyLists(1); r != Ok) {
        return r;  // projectiles in flight
    }
    if (BattleStateResult r = emptyLists(1); r != Ok) return r;  // grenades in flight
    if (dataVersion >= 128 && !effects->readFires(s)) return BadEffect;
    replayStream.clear();
    if (!replayStream.readSubStream(s, false)) return Truncated;
    if (!EventJournal::readCurrent(s, true)) return BadJournal;
    if (dataVersion >= 80) {
        if (!EventJournal::readCarried(s, true)) return BadJournal;
    } else {
        EventJournal::clearCarried();
    }

    if (map) map->resolveCellBuildings();
    if (dataVersion < kBattleStateExtrasVersion) return Ok;

    uint32_t battleDraws = 0, effectDraws = 0, intelSide = 0;
    if (!readU32(s, battleDraws) || !readU32(s, effectDraws)) return Truncated;
    for (PeriodicTimer* t : {&formationTimer, &reinforcementTimer, &missionTimer, &sightCacheTimer, &mapCacheTimer,
                             &aiTurnTimers[0], &aiTurnTimers[1]})
        if (!readRunningTimer(s, *t)) return Truncated;
    if (!readU32(s, intelSide)) return Truncated;
    if (intelSide > 2) return BadMission;
    intelligenceSide = intelSide;
    gameClockTimersArmed = true;
    if (dataVersion >= kBattleForcesVersion) {
        int32_t percent = 0;
        if (!readI32(s, percent)) return Truncated;
        if (percent < 0 || percent > 100) return BadMission;
        mission.intelligencePercent = percent;
        if (BattleStateResult r = readBattleForces(*this, s, dataVersion); r != Ok) return r;
        // A saved state may list a unit or a man where he does not name his
        // place (or the reverse): the names decide.
        repairOrganisationLinks();
        if (BattleStateResult r = readComputerPlayerState(*this, s, dataVersion); r != Ok) return r;
        uint32_t forceDraws = 0, weaponDraws = 0, mwc[2] = {0, 0};
        if (!readU32(s, forceDraws) || !readU32(s, weaponDraws) || !readU32(s, mwc[0]) || !readU32(s, mwc[1]))
            return Truncated;
        // Set last: making the forces drew from them.
        forceRandom.setState(forceDraws);
        weaponRandom().setState(weaponDraws);
        mwcLow = mwc[0];
        mwcHigh = mwc[1];
        if (dataVersion >= kBattleVehicleResumeVersion) {
            uint32_t damageDraws = 0;
            if (!readU32(s, damageDraws)) return Truncated;
            vehicleDamageRandom().setState(damageDraws);
        }
    }
    // An older file holds no field works: the battle goes on without them.
    if (dataVersion >= kBattleFieldWorksVersion) {
        if (BattleStateResult r = readBattleFieldWorks(*this, s, dataVersion); r != Ok) return r;
        if (BattleStateResult r = readCrewServedLists(*this, s); r != Ok) return r;
    }
    // An older file holds no support: the battle goes on with what its scenario gives.
    if (dataVersion >= kBattleSupportVersion) {
        for (size_t i = 0; i < scheduledLaunches.size(); ++i)
            scheduledLaunches[i].requestingUnit = unitRegistry.find(launchRequesters[i]);
        for (Projectile* p : readProjectiles) p->resolveLinks();
        if (BattleStateResult r = readBattleSupport(*this, s); r != Ok) return r;
        // The formations name their batteries and aircraft, read only now.
        for (Formation* f : formations) f->resolveSupportAssets();
        if (BattleStateResult r = readSavedSmoke(*this, s); r != Ok) return r;
    }
    if (dataVersion >= kBattleNetworkPauseVersion) {
        uint8_t pauseKnown = 0, committed = 0;
        uint32_t pauseTime = 0;
        if (!readU8(s, pauseKnown) || !readU32(s, pauseTime) || !readU8(s, committed)) return Truncated;
        if (pauseKnown > 1 || committed > 1) return BadMission;
        pauseState.hostPauseKnown = pauseKnown;
        pauseState.hostPauseTime = pauseTime;
        deploymentCommitted = committed != 0;
    }
    random.setState(battleDraws);
    effects->setRandomState(effectDraws);
    return Ok;
}
