// The battle frame: the simulation of one frame (update) and the step after
// drawing (the job queue, the periodic timers, the end of turns and phases, and
// the network clock control between host and client).
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "battle/turns/turn_playback.h"
#include "battle/battle.h"
#include "battle/forces/battle_force_worlds.h"
#include "battle/end/casualty_markers.h"
#include "battle/ai/ai_player.h"
#include "battle/links/battle_journal_links.h"
#include "battle/links/vehicle_drive_links.h"
#include "audio/cues/sound_cues.h"
#include "battle/battle_sound.h"
#include "battle/battle_effects.h"
#include "battle/combat/battle_combat_worlds.h"
#include "battle/fog/battle_sight_line.h"
#include "battle/phase_table.h"
#include "battle/start/mission_upkeep.h"
#include "core/io/codec.h"
#include "engine/world/camera.h"
#include "engine/world/motion.h"
#include "engine/effects/particles.h"
#include "engine/effects/sprite.h"
#include "journal/battle_environment.h"
#include "ui/widget.h"
#include "soldiers/soldier.h"
#include "structures/building.h"
#include "structures/field_works.h"
#include "structures/flavor_object.h"
#include "units/formation.h"
#include "units/id_registry.h"
#include "units/unit.h"
#include "vehicles/vehicle.h"
#include "weapons/crew_served/deployed_weapon.h"
#include "weapons/grenades/thrown_grenade.h"
#include "weapons/item.h"
#include "weapons/projectile.h"
#include "weapons/support_asset.h"

MissionUpkeep* battleMissionUpkeep = nullptr;

namespace {

// Smoke that began this long after the smoke before it is news to the sight cache.
constexpr uint32_t kSmokeNewsMs = 5000;
// A launch's first voice cue comes within this time of the launch; its second
// from the fixed wait on, within the spread after it.
constexpr uint32_t kFirstLaunchCueSpreadMs = 750;
constexpr uint32_t kSecondLaunchCueMs = 4500;
constexpr uint32_t kSecondLaunchCueSpreadMs = 1500;

// The two process-wide streams of the journal batches, made on first use.
MemoryStream& batchStream() {
    static MemoryStream s(16384);
    return s;
}
MemoryStream& compressedBatchStream() {
    static MemoryStream s(16384);
    return s;
}

// The walk of a pooled list: an expired element is destroyed, its memory goes
// back to the pool and the last element takes its slot.
template <class T>
void retireExpired(std::vector<T*>& list, OwningFreeListPool<T>& pool) {
    for (size_t i = 0; i < list.size();) {
        if (list[i]->finished) {
            pool.destroy(list[i]);
            swapRemoveAt(list, i);
        } else {
            ++i;
        }
    }
}

}  // namespace

// ---- Frame update ----

void Battle::update(uint32_t delta) {
    if (sound) sound->step(battleEnv().gameTime());
    if (!simulationStep(delta)) return;
    entityStep(delta);
    if (delta == 0) return;
    for (DeployedWeapon* w : primaryWeapons) w->tick(delta);
    for (DeployedWeapon* w : secondaryWeapons) w->tick(delta);
    if (phaseRow().kind == 2) hazardStep();
    settleSoldiers();
    projectileStep();
    fireScheduledLaunches();
    effectStep();
    structureStep();
    if (!collapsingBuildings.empty()) retireCollapsedBuildings();
    settleFlavorObjects();
    deactivationStep();
    sendJournalBatch();
}

bool Battle::simulationStep(uint32_t delta) {
    const PhaseRow& row = phaseRow();
    // A network client shows the host's battle. Between a minute's end and the
    // host's next batch it stands in the host's row; nothing may move there by
    // its own hand, or its soldiers walk off where the host never sends them.
    if (row.replayKind != 0 || playsHostBatches()) {
        replayStep();
        return false;
    }
    // Teams that lost their last soldier dissolve; each dissolution changes the
    // team lists, so the walk starts again.
    for (bool again = true; again;) {
        again = false;
        for (size_t i = 0; i < primaryTeams.size(); ++i)
            if (primaryTeams[i]->dissolveIfEmpty()) {
                again = true;
                break;
            }
    }
    // A copy keeps the walk stable while entities change the lists.
    const std::vector<GameEntity*> entities = primaryEntities;
    for (GameEntity* e : entities)
        if (e->active) e->update(delta);
    if (computerPlayer && row.computerPlayer && row.kind == 2) computerPlayer->tick();
    return true;
}

void Battle::entityStep(uint32_t delta) {
    for (Vehicle* v : primaryVehicles) v->tick(delta);
    seatRiders();
    // What each soldier changed this step goes to the journal while it records
    // a computed turn (its replay moves the soldiers by it) or a network host's
    // battle (the client's view does). A battle on one computer in real time
    // keeps no journal that anything reads, so it is not filled.
    if (EventJournal::mayPost() && (TurnPlayback::turnBeingComputed() || battleEnv().hasHostConnection()))
        for (Soldier* s : primarySoldiers) s->postJournalChanges();
    replayEntityStep();
}

void Battle::seatRiders() {
    for (Soldier* s : primarySoldiers)
        if (s && s->carrier) keepRiderAboard(*s);
}

void Battle::replayEntityStep() {
    // The replayed flights carry on between their records.
    advanceReplayImages(*this, battleEnv().gameTime());
    // Which houses show their insides this frame: those a man stands in
    // (his storey always; the rooms when the player may see him there and the
    // camera is near) and those the selected unit's waypoints lead into.
    for (Building* b : standingBuildings)
        if (b) b->resetFrameFlags();
    const Camera* camera = currentCamera();
    const uint32_t local = battleEnv().localSide();
    for (Soldier* s : primarySoldiers) {
        if (!s) continue;
        const MapCell* cell = s->mapCell();
        if (!cell || !cell->isStoreyCell()) continue;
        auto* b = const_cast<Building*>(dynamic_cast<const Building*>(cell->building.get()));
        if (!b) continue;
        const float distance = camera ? (camera->position - b->position).length() : 1e9f;
        // An enemy the player has not made out does not open the house he hides in.
        const bool shown = s->side() == local || s->sightingLevel == 2;
        b->noteOccupant(shown, s->WorldObject::position.z, distance);
    }
    if (const Unit* unit = battleEnv().selectedOwnLiveUnit()) unit->checkBuildingDestinations();
}

// The settle pass on its own: a rider sits where his carrier is. The battle's
// start and the making of a side's forces run it before any soldier acts.
void Battle::settleSoldiers() { seatRiders(); }

void Battle::hazardStep() {
    // Each armed charge looks for a victim on its check period; one set off
    // (by its victim or a blast nearby) goes off now. A copy: a charge may
    // move between the lists meanwhile.
    const std::vector<Ied*> charges = primaryIeds;
    for (Ied* ied : charges)
        if (!ied->isSpent()) ied->checkTrigger();
    for (size_t i = 0; i < primaryIeds.size();) {
        Ied* ied = primaryIeds[i];
        if (!ied->isSpent()) {
            ++i;
            continue;
        }
        secondaryIeds.push_back(ied);
        postIedSpent(ied);
        primaryIeds.erase(primaryIeds.begin() + long(i));
    }
    for (Minefield* m : minefields) m->tick();
    for (SupportUnit* b : primaryBatteries) b->tick();
    for (Aircraft* a : primaryAircraft) a->tick();
}

void Battle::postIedSpent(Ied* ied) {
    if (!EventJournal::mayPost()) return;
    auto* record = new IedRetiredRecord;
    record->time = battleEnv().gameTime();
    record->subjectId = idToWire(ied->id);
    EventJournal::post(record);
}

namespace {

// A grenade in flight meets the men standing in its way, the vehicles and the
// crew-served pieces; it goes off against the first of them it reaches.
void collideThrownGrenades(Battle& battle) {
    if (battle.thrownGrenades.empty()) return;
    WorldObjectList grenades(battle.thrownGrenades.begin(), battle.thrownGrenades.end());
    WorldObjectList partners;
    partners.reserve(battle.primarySoldiers.size() + battle.primaryVehicles.size() + battle.primaryWeapons.size());
    for (Soldier* s : battle.primarySoldiers)
        if (s && s->isInAction() && !s->isInsideVehicle()) partners.push_back(s);
    for (DeployedWeapon* w : battle.primaryWeapons)
        if (w) partners.push_back(w);
    collideLists(grenades, partners);
    // A vehicle's sphere is left unbounded (it is always drawn and picked by
    // its model): a grenade meets it inside the box of its type's size.
    for (ThrownGrenade* g : battle.thrownGrenades) {
        if (g->finished || g->goOff || !g->moved()) continue;
        for (Vehicle* v : battle.primaryVehicles) {
            if (!v || !v->type) continue;
            const Vec3 d = g->position - v->WorldObject::position;
            const float reach = 0.5f * std::hypot(v->type->length, v->type->width) + g->bounds.radius;
            if (d.x * d.x + d.y * d.y > reach * reach || d.z < -0.5f || d.z > v->type->height + g->bounds.radius)
                continue;
            if (!g->canCollideWith(*v)) continue;
            bool detail = false;
            g->onCollide(*v, battleEnv().gameDeltaMs(), true, detail);
            break;
        }
    }
}

}  // namespace

void Battle::settleSupportRounds() {
    if (!supportRounds.inFlight()) return;
    supportRounds.settle(
        [&](uint64_t id, Vec3& at) {
            for (const Projectile* p : projectiles)
                if (p->id() == id) {
                    if (!p->finished) return SupportRoundWatch::kFlying;
                    at = p->hit.kind != ProjectileHit::None ? p->hit.point : p->position;
                    return SupportRoundWatch::kLanded;
                }
            return SupportRoundWatch::kGone;
        },
        supportLandings, battleEnv().gameTime());
}

void Battle::projectileStep() {
    // Rounds that ended since the last step (elsewhere than in its hit
    // search) are known before they go back to the pool.
    settleSupportRounds();
    retireExpired(projectiles, *projectilePool);
    // Flight through this frame (collisions need the soldiers and vehicles as
    // world objects, which come with their subsystems).
    WorldObjectList movers(projectiles.begin(), projectiles.end());
    movers.insert(movers.end(), thrownGrenades.begin(), thrownGrenades.end());
    // Where each round stood before this frame's flight, so the stretch it flew
    // can be tested against the soldiers it crossed.
    const std::vector<Vec3> before = combatWorlds ? roundPositionsBeforeMove(*this) : std::vector<Vec3>{};
    moveWorldObjects(movers);
    // Vehicles fitted with an active protection device, and still fighting,
    // engage the rounds in flight before any reaches its target.
    if (!projectiles.empty())
        for (Vehicle* v : primaryVehicles)
            if (v->activeProtection && v->condition <= 1) v->activeProtectionStep(projectiles);
    collideThrownGrenades(*this);
    if (combatWorlds) carryRoundsThroughSoldiers(*this, before, combatWorlds->hits);
    stepWorldObjects(movers);
    resolveRoundHits(*this);
    settleSupportRounds();
    for (size_t i = 0; i < casings.size();) {
        if (casings[i]->finished) {
            casingPool->giveBack(casings[i]);  // casings need no destruction
            swapRemoveAt(casings, i);
        } else {
            ++i;
        }
    }
    retireExpired(thrownGrenades, *grenadePool);
}

void Battle::fireScheduledLaunches() {
    const uint32_t now = battleEnv().gameTime();
    for (size_t i = 0; i < scheduledLaunches.size();) {
        const ScheduledLaunch launch = scheduledLaunches[i];
        if (launch.dueTime > now) {
            ++i;
            continue;
        }
        Soldier* firer = launch.requestingUnit ? launch.requestingUnit->leaderSoldier() : nullptr;
        const size_t before = projectiles.size();
        spawnProjectile(launch.ammunitionType, launch.origin, launch.velocity, nullptr, 0, firer, 13, 0.0f,
                        launch.fuse);
        for (size_t p = before; p < projectiles.size(); ++p) supportRounds.launched(projectiles[p]->id());
        sayLaunchCues(launch);
        scheduledLaunches.erase(scheduledLaunches.begin() + long(i));
    }
}

void Battle::sayLaunchCues(const ScheduledLaunch& launch) {
    Unit* unit = launch.requestingUnit;
    if (!unit || !unit->canCallSupport()) return;
    // Heard only, so the draw is the system generator's: the battle's own
    // sequence stays as it was. The journal keeps the cue with its time, and
    // the replay says it then.
    const float r = float(std::rand()) * (1.0f / 2147483648.0f);
    if (launch.firstSoundCue != 0)
        unit->playSoundFromSpeaker(launch.firstSoundCue, uint32_t(r * float(kFirstLaunchCueSpreadMs)),
                                   kSpeakerOwnNation);
    if (launch.secondSoundCue != 0)
        unit->playSoundFromSpeaker(launch.secondSoundCue,
                                   kSecondLaunchCueMs + uint32_t(r * float(kSecondLaunchCueSpreadMs)),
                                   kSpeakerOwnNation);
}

void Battle::effectStep() {
    BattleEnvironment& env = battleEnv();
    const int32_t delta = int32_t(env.gameDeltaMs());
    if (effects) {
        effects->stepPuffs(uint32_t(delta));
        effects->step(uint32_t(delta));
    }
    // New smoke that hides is told to the sight cache at once: a puff whose
    // life began in this frame, when no other began in the five seconds
    // before (a battle full of smoke would otherwise have every line asked
    // anew each frame; the cache retires its smoke answers each period of the
    // clock anyway). Told from the puffs alone, a battle loaded from a save
    // tells the cache at the same moments as the one that went on.
    const uint32_t now = env.gameTime();
    const uint32_t frameStart = now > uint32_t(delta) ? now - uint32_t(delta) : 0;
    bool arrived = false, recent = false;
    for (const PuffSprite* p : obscurants) {
        const auto* puff = dynamic_cast<const GrowingPuff*>(p);
        if (!puff || !puff->blocksSight || !(puff->lifeStart <= now && now < puff->lifeEnd)) continue;
        if (puff->lifeStart > frameStart)
            arrived = true;
        else if (now - puff->lifeStart < kSmokeNewsMs)
            recent = true;
    }
    if (arrived && !recent) battleSightSmokeChanged(*this);
    // The debris bursts fly with the game clock and go once their life ends.
    auto& bursts = view.explosionEffects;
    for (auto& burst : bursts) burst->update(uint32_t(delta));
    bursts.erase(std::remove_if(bursts.begin(), bursts.end(), [](const auto& b) { return b->isFinished(); }),
                 bursts.end());
    if (env.hasHostConnection() && env.playMode() == 4 && phaseRow().kind == 2)
        for (Formation* f : formations) f->syncStep();
}

void Battle::retireCollapsedBuildings() {
    for (Building* b : collapsingBuildings) {
        auto it = std::find(standingBuildings.begin(), standingBuildings.end(), b);
        if (it != standingBuildings.end()) standingBuildings.erase(it);
    }
    collapsedBuildings.insert(collapsedBuildings.end(), collapsingBuildings.begin(), collapsingBuildings.end());
    collapsingBuildings.clear();
}

void Battle::deactivationStep() {
    for (bool again = true; again;) {
        again = false;
        for (GameEntity* e : primaryEntities) {
            if (e->active) continue;
            e->deactivate();
            // An entity that stays listed would be found again for ever.
            auto it = std::find(primaryEntities.begin(), primaryEntities.end(), e);
            if (it != primaryEntities.end()) placeUnitInList(false, e);
            again = true;
            break;
        }
    }
    updateBattleCasualtyMarkers(*this);
    retireExpired(casualtyMarkers, *casualtyMarkerPool);
    removeExpiredEffects();
}

void Battle::removeExpiredEffects() {
    const uint32_t now = battleEnv().gameTime();
    for (std::vector<PuffSprite*>* list : {&effectSprites, &obscurants})
        for (size_t i = 0; i < list->size();) {
            PuffSprite* p = (*list)[i];
            if (now >= p->lifeEnd) {
                delete p;
                list->erase(list->begin() + long(i));
            } else {
                ++i;
            }
        }
    if (effects) effects->removeSpentFires(now);
}

void Battle::sendJournalBatch() {
    BattleEnvironment& env = battleEnv();
    if (!env.hasHostConnection() || env.playMode() != 4) return;
    if (!phaseRow().records && phaseRow().kind != 2) return;
    const uint32_t now = env.gameTime();
    MemoryStream& out = batchStream();
    out.clear();
    // The batch time has 24 bits on the wire; a later time cannot be sent
    // truthfully, so the batch is dropped rather than sent with a wrong time.
    if (now <= kLargestRecordTime) {
        journalFixedTime = now;
        writeU8(out, uint8_t(now >> 16));
        writeU16(out, uint16_t(now & 0xFFFF));
        EventJournal::writeCurrent(out);
        journalFixedTime = kNoFixedTime;
        if (out.size() > 63) {
            MemoryStream& packed = compressedBatchStream();
            packed.clear();
            compressStream(packed, out);
            env.sendNetMessage(13, &packed, false);
        } else {
            env.sendNetMessage(12, &out, false);
        }
    }
    EventJournal::clearCurrent();
}

// ---- Step after drawing ----

uint32_t Battle::jobBudget(bool computing) const {
    if (computing) return 250;
    const uint32_t half = uint32_t(double(battleEnv().frameDeltaMs()) * 0.5);
    return std::clamp(half, 10u, 50u);
}

void Battle::setPaused(bool clockRuns) {
    battleEnv().setPaused(clockRuns);
    // Stopped soldiers show the pose of the moment, not the next step's.
    if (!clockRuns && battleScreenHooks.markSoldiersForRefresh) battleScreenHooks.markSoldiersForRefresh();
}

void Battle::togglePause() { setPaused(!battleEnv().gameClockRunning()); }

void Battle::afterDrawStep(bool computing) {
    BattleEnvironment& env = battleEnv();
    const PhaseRow& row = phaseRow();
    if (screenRoot) screenRoot->setVisible(true);
    if (highlightedCells[0] || highlightedCells[1] || highlightedCells[2]) {
        highlightedCells[0] = highlightedCells[1] = highlightedCells[2] = nullptr;
        redrawRequested = 1;
    }
    // The engines are heard from the drawn frame; the end-of-battle window
    // silences them on its first frame.
    if (!computing && forceWorlds) forceWorlds->updateEngineSounds();
    if (!computing) adaptDetail();
    if (endOfBattleWindow) return;
    const bool isClient = env.hasClientConnection() && env.playMode() == 4;
    timerQueue.runFor(jobBudget(computing));

    uint32_t now = env.gameTime();
    // A copy that plays the host's batches leaves the formations' and the
    // mission's steps to the host, in the host's row as well.
    if (row.replayKind != 0 || playsHostBatches()) {
        if (isClient && sightCacheTimer.isDueAt(now)) {
            resetSightCache(true);
            sightCacheTimer.restartAt(now);
        }
    } else {
        if (row.kind == 2 && missionTimer.isDueAt(now)) {
            // The objectives are judged at the timer's due time (its phase tells
            // which judgement of four takes men off the field), the weather after.
            if (battleMissionUpkeep) battleMissionUpkeep->updateObjectives(*this);
            missionTimer.rearmKeepingPhase();
            if (battleMissionUpkeep) battleMissionUpkeep->advanceWeather(*this, now);
        }
        if (lineOfSight) {
            const uint64_t bytes = uint64_t(lineOfSight->entryCount()) * 576u;
            if (bytes >= 209715200u) {
                resetSightCache(true);
            } else if (bytes >= 131072000u && sightCacheTimer.isDueAt(now)) {
                lineOfSight->clearCache();
                sightCacheTimer.restartAt(now);
            }
        }
        if (formationTimer.isDueAt(now)) {
            for (Formation* f : formations) f->periodicStep();
            formationTimer.rearmKeepingPhase();
        }
    }
    if (map && mapCacheTimer.isDueAt(now)) {
        map->clearSquareCaches();
        mapCacheTimer.restartAt(now);
    }
    const uint32_t mode = env.playMode();
    if ((isClient || row.replayKind == 0) && (mode == 0 || mode == 4) && row.kind == 2 &&
        reinforcementTimer.isDueAt(now)) {
        checkReinforcements();
        reinforcementTimer.rearmKeepingPhase();
    }
    if (computing) return;

    // The computer's side decides each minute whether to give up.
    for (uint32_t side = 0; side < 2; ++side) {
        if (env.localSide() == side || mode > 1 || !aiTurnTimers[side].isDueAt(now)) continue;
        if (aiWantsToEndBattle(side)) handshakeState[side] = 2;
        aiTurnTimers[side].rearmKeepingPhase();
    }
    uint32_t artillery = 0, air = 0;
    supportIndicators(artillery, air);
    if (battleScreenHooks.setSupportIndicators && unitViewPanel)
        battleScreenHooks.setSupportIndicators(unitViewPanel, artillery, air, 0);

    // End of the turn or the phase, the first case that applies. A simulating
    // row ends at the turn end only while a turn is being played: a battle row
    // with its clock running after a turn was laid out. Deployment and orders
    // rows wait for their side to end them, and a replay stops at the turn end
    // until the player goes on.
    now = env.gameTime();
    const bool turnPlaying = row.kind == 2 && row.replayKind != 1 && env.gameClockRunning() && turnEnd > turnStart;
    if (row.records && turnPlaying && now >= turnEnd) {
        endPhase(true);
    } else if (row.replayKind == 1 && now >= turnEnd && env.gameClockRunning()) {
        playJournalUntil(turnEnd, true);
        setPaused(false);
    } else if (isEndAgreed() && (mode == 0 || (mode == 4 && env.hasHostConnection()))) {
        endBattle();
    } else if (networkStartPending && phaseRow().kind == 2) {
        if (env.storedPlayMode() == 6) {
            env.sendNetMessage(11, nullptr, true);
            restartTurnTimer();
            networkStartPending = 0;
        } else if (now > env.lagAllowance()) {
            env.sendNetMessage(10, nullptr, true);
            networkStartPending = 0;
        }
    }

    // The client's minute in continuous network play. While a pause is in
    // force the client follows the host's clock to where it stands, and no
    // further (the lag guard does not act then).
    now = env.gameTime();
    const bool continuous = env.storedPlayMode() == 6;
    const bool pauseInForce = appliedPauseMode != 0 && !(appliedPauseMode == 2 && continuous);
    if (isClient && pauseInForce) {
        holdAtHostPause();
    } else if (continuous && appliedPauseMode == 2 && isClient && !isEndAgreed() && now < nextMinute &&
               env.lagFlag() == 0) {
        if (!env.gameClockRunning()) {
            nextMinute = now / 60000 * 60000 + 60000;
            turnStart = now;
            turnEnd = nextMinute;
        }
        setPaused(true);
    }
    lagGuard(isClient);

    // The host's minute in continuous network play: both sides are asked to pause.
    now = env.gameTime();
    if (env.storedPlayMode() == 6 && !networkStartPending && !isEndAgreed() && env.hasHostConnection() &&
        env.playMode() == 4 && now >= nextMinute && pauseMode != 1) {
        flushJournalBeforePause();
        handshakeState[0] = handshakeState[1] = 3;
        // Asked once, and the clock held from the question on: the answer's
        // travel time is no game time, and the client pauses at the time of
        // the batch just sent, the host's time.
        pauseMode = kPausePlayable;
        setPaused(false);
        MemoryStream body(8);
        writeU32(body, 48);
        writeU32(body, 1);
        env.sendNetMessage(50, &body, true);
    }
}

void Battle::holdAtHostPause() {
    // The host's clock stands at the pause time, or, before this copy knows
    // it, at the host's newest batch at the latest: this copy plays on to
    // there (from a wait for batches as well) and stops there, stepped back
    // when its frame went past it.
    BattleEnvironment& env = battleEnv();
    const uint32_t now = env.gameTime();
    const uint32_t at = pauseState.hostPauseKnown ? pauseState.hostPauseTime : lastBatchTime;
    if (now < at) {
        if (env.gameClockRunning()) return;
        if (env.lagFlag() != 0) {
            env.setLagFlag(0);
            env.sendNetMessage(55, nullptr, true);
        }
        setPaused(true);
        return;
    }
    if (now > at) env.setGameTime(at);
    if (env.gameClockRunning()) setPaused(false);
}

void Battle::lagGuard(bool isClient) {
    BattleEnvironment& env = battleEnv();
    const bool continuous = env.storedPlayMode() == 6;
    if (!phaseRow().lagGuard || !isClient) return;
    if (!(appliedPauseMode == 0 || (appliedPauseMode == 2 && continuous))) return;
    const uint32_t now = env.gameTime();
    if (env.gameClockRunning()) {
        if (now <= lastBatchTime) return;
        // Caught up with the newest batch: wait for the host.
        togglePause();
        const uint32_t flag = now < lastBatchArrival + 250 ? 2 : 1;
        env.setLagFlag(flag);
        MemoryStream body(8);
        writeU32(body, now);
        writeU8(body, uint8_t(flag));
        env.sendNetMessage(54, &body, true);
        return;
    }
    const uint32_t allowance = continuous ? 0 : env.lagAllowance();
    if (now + allowance > lastBatchTime) return;
    togglePause();
    env.setLagAllowance(grownLagAllowance(env.lagAllowance()));
    env.setLagFlag(0);
    env.sendNetMessage(55, nullptr, true);
}

void Battle::supportIndicators(uint32_t& artillery, uint32_t& air) const {
    BattleEnvironment& env = battleEnv();
    artillery = air = 0;
    if (!phaseRow().supportIndicators || !env.selectedOwnLiveUnit()) return;
    const uint32_t local = env.localSide();
    for (SupportUnit* b : primaryBatteries) {
        if (b->side != local) continue;
        artillery = 1;
        if (b->supportAsset().isActiveState()) {
            artillery = 2;
            break;
        }
    }
    for (Aircraft* a : primaryAircraft)
        if (a->side == local) air = std::max(air, 1u + (a->supportAsset().isActiveState() ? 1u : 0u));
}

// The computer player's step that the frame calls.
bool Battle::aiWantsToEndBattle(uint32_t side) const {
    return computerPlayer && computerPlayer->wantsToEndBattle(side);
}

void Battle::settleFlavorObjects() {
    const BattleEnvironment& env = battleEnv();
    FlavorObject::Clock& clock = FlavorObject::clock;
    clock.gameTime = env.gameTime();
    clock.executing = phaseRow().kind == 2;
    clock.setupPhase = phaseRow().kind == 1;
    clock.localSide = env.localSide();
    if (clock.flatteningPending) flavorObjectsPending = 1;
    clock.flatteningPending = false;
    if (!flavorObjectsPending) return;
    // Every object is asked; one whose flattening is not yet due keeps the flag set.
    flavorObjectsPending = 0;
    for (FlavorObject* f : flavorObjects)
        if (!f->applyFlattening()) flavorObjectsPending = 1;
}
