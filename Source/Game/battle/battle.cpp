#include "battle/battle.h"

#include "battle/census/battle_census.h"
#include "engine/effects/fire_effect.h"
#include "vehicles/damage/armour_penetration.h"

#include "battle/crew_served/battle_crew_served_world.h"
#include "battle/ai/ai_player.h"
#include "battle/ai/battle_ai_world.h"
#include "battle/turns/turn_playback.h"
#include "battle/battle_sound.h"
#include "battle/battle_effects.h"
#include "battle/combat/battle_combat_worlds.h"
#include "battle/end/casualty_markers.h"
#include "battle/forces/battle_force_worlds.h"
#include "battle/forces/battle_force_maker.h"
#include "battle/links/battle_journal_links.h"
#include "battle/services/battle_structure_events.h"
#include "battle/services/battle_target_objects.h"
#include "battle/support/battle_support.h"
#include "battle/links/field_works_battle_host.h"
#include "battle/services/battle_unit_environment.h"
#include "battle/services/battle_weapon_world.h"
#include "battle/services/battle_world_services.h"
#include "core/math/random.h"

#include <algorithm>
#include <typeinfo>
#include <cstdlib>

#include "battle/phase_table.h"
#include "battle/queries/building_grid.h"
#include "engine/effects/sprite.h"
#include "engine/images/image.h"
#include "engine/world/view_state.h"
#include "journal/battle_environment.h"
#include "map/sky/sky_box.h"
#include "ui/widget.h"
#include "soldiers/soldier.h"
#include "structures/bridge.h"
#include "structures/building.h"
#include "structures/buildings/building_draw_plan.h"
#include "structures/field_works.h"
#include "weapons/weapon_random.h"
#include "structures/flavor_object.h"
#include "units/formation.h"
#include "units/id_registry.h"
#include "vehicles/vehicle.h"
#include "weapons/item.h"
#include "weapons/projectile.h"
#include "weapons/support_asset.h"

Battle* battleInstance = nullptr;
BattleScreenHooks battleScreenHooks;

namespace {

void addWallClockTimer(PeriodicTimer& t) { wallClockTimerList.push_back(&t); }
void removeWallClockTimer(PeriodicTimer& t) {
    auto it = std::find(wallClockTimerList.begin(), wallClockTimerList.end(), &t);
    if (it != wallClockTimerList.end()) wallClockTimerList.erase(it);
}

// Enabled, period 1, start 0, due 1, rate 1: the state of every battle timer
// until the battle is loaded.
void armPlaceholder(PeriodicTimer& t) {
    t.enabled = 1;
    t.periodMs = 1;
    t.startMs = 0;
    t.dueMs = 1;
    t.rate = 1.0f;
}

template <class T>
bool contains(const std::vector<T*>& list, const T* object) {
    return std::find(list.begin(), list.end(), object) != list.end();
}

template <class T>
void eraseKeepingOrder(std::vector<T*>& list, const T* object) {
    auto it = std::find(list.begin(), list.end(), object);
    if (it != list.end()) list.erase(it);
}

// The move rule between a primary and a secondary list; answers whether the
// object moved to the secondary list (so that its notification runs).
template <class T>
bool moveBetween(std::vector<T*>& primaryList, std::vector<T*>& secondaryList, bool primary, T* object) {
    if (primary) {
        if (contains(primaryList, object)) return false;
        primaryList.push_back(object);
        eraseKeepingOrder(secondaryList, object);
        return false;
    }
    if (contains(secondaryList, object)) return false;
    eraseKeepingOrder(primaryList, object);
    secondaryList.push_back(object);
    return true;
}

template <class T>
void appendUnlessPresent(std::vector<T*>& list, T* object) {
    if (!contains(list, object)) list.push_back(object);
}

// Deletes the elements from the last to the first, the list shrinking as it goes.
template <class T>
void deleteFromBack(std::vector<T*>& list) {
    while (!list.empty()) {
        T* object = list.back();
        list.pop_back();
        delete object;
    }
}

}  // namespace

// ---- Construction and teardown ----

Battle::Battle(uint32_t firstPhase) : sound(std::make_unique<BattleSound>(*this)) {
    BattleEnvironment& env = battleEnv();
    // The flavor objects' clock is the battle's: a new battle starts it stopped,
    // outside any execution phase, so that what its map flattens at load is dated 0.
    FlavorObject::clock = {};
    FlavorObject::counters = {};
    // Steps 1-2: plain fields are the initialisers; the two view timers.
    for (PeriodicTimer* t : {&viewTimerA, &viewTimerB}) {
        armPlaceholder(*t);
        addWallClockTimer(*t);
    }
    // Step 4.
    difficultyFlag = env.difficultyFlag();
    // Step 5: the five game-clock timers are listed by construction; the detail
    // timer counts wall-clock time.
    for (PeriodicTimer* t : {&formationTimer, &reinforcementTimer, &missionTimer, &sightCacheTimer, &mapCacheTimer})
        armPlaceholder(*t);
    armPlaceholder(detailTimer);
    addWallClockTimer(detailTimer);
    // Step 8.
    for (PeriodicTimer& t : aiTurnTimers) armPlaceholder(t);
    // Step 9.
    battleInstance = this;
    installBattleDrawSource(&forceDraws);
    journalBattle = &links;
    journalLinks = std::make_unique<BattleJournalLinks>(*this);
    entityLists = &links;
    setMapHost(&links);
    setMapEditJournal(&mapEdits);
    phase = firstPhase;
    // Step 12: the editor's preview plays no music, reloads nothing and tells no peer.
    if (!env.editorOpen()) {
        env.requestResourceReload();
        env.playBattleMusic();
        if (env.playMode() == 4) env.sendNetMessage(17, nullptr, true);
    }
    // Step 15.
    resetIdRegistries();
    // Step 19: the pools and recycling lists with their first blocks.
    projectilePool = std::make_unique<OwningFreeListPool<Projectile>>(131, 4);
    grenadePool = std::make_unique<OwningFreeListPool<ThrownGrenade>>(38, 1);
    casualtyMarkerPool = std::make_unique<OwningFreeListPool<CasualtyMarker>>(23, 2);
    groundMarkers = std::make_unique<RecyclingList<MarkerSprite>>(36, 1);
    beams = std::make_unique<RecyclingList<MarkerSprite>>(22, 2);
    wideBeams = std::make_unique<RecyclingList<MarkerSprite>>(24, 1);
    markers3d = std::make_unique<RecyclingList<MarkerSprite>>(36, 1);
    spriteMarkers = std::make_unique<RecyclingList<MarkerSprite>>(37, 1);
    casingPool = std::make_unique<OwningFreeListPool<CasingDebris>>(78, 1);
    replayProjectilePool = std::make_unique<OwningFreeListPool<ProjectileReplica>>(128, 4);
    replayGrenadePool = std::make_unique<OwningFreeListPool<GrenadeReplica>>(39, 1);
    effects = std::make_unique<BattleEffects>(*this, MapRandom::stageSeed(0, uint32_t(MapStage::BattleEffects)));
    projectileServices = std::make_unique<BattleProjectileWorld>(*this);
    blastServices = std::make_unique<BattleBlastWorld>(*this);
    structureEvents = std::make_unique<BattleStructureEvents>(*this);
    installBattleWorldServices(*this, *projectileServices, *blastServices);
    weaponServices = std::make_unique<BattleWeaponWorld>(*this);
    itemModels = std::make_unique<BattleItemServices>();
    ammunitionTargets = std::make_unique<BattleAmmunitionTargets>(*this);
    installBattleWeaponWorld({weaponServices.get(), itemModels.get(), ammunitionTargets.get()});
    crewServed = std::make_unique<BattleCrewServedWorld>(*this);
    fieldWorks = std::make_unique<BattleFieldWorksHost>(*this);
    installBattleFieldWorksHost(*fieldWorks);
    installCasualtyMarkerLinks(*this);
    supportServices = installBattleSupport(*this);
    targetAnswers = std::make_unique<BattleTargetObjects>(*this);
    // The units' world is the battle's unless a stand-in was installed first.
    if (typeid(unitEnv()) == typeid(UnitEnvironment)) {
        unitServices = std::make_unique<BattleUnitEnvironment>(*this);
        installUnitEnvironment(unitServices.get());
    }
    forceWorlds = std::make_unique<BattleForceWorlds>(*this);
    combatWorlds = std::make_unique<BattleCombatWorlds>(*this);
    forceMaker = std::make_unique<BattleForceMaker>(*this);
    // Step 21.
    env.setGameTime(0);
    // Step 22.
    detailTimer.periodMs = 1000;
    detailTimer.restartAt(env.wallClock());
    // Step 26.
    env.clearSelection();
    // Steps 27-28: the computer's side is ready to end in games against the
    // computer; each side's end-of-battle check starts at a random point of its minute.
    for (uint32_t side = 0; side < 2; ++side) {
        handshakeState[side] = (env.localSide() != side && env.playMode() < 2) ? 1 : 0;
        PeriodicTimer& t = aiTurnTimers[side];
        t.periodMs = 60000;
        t.startMs = env.gameTime() - uint32_t(double(random.fraction()) * 60000.0);
        t.dueMs = t.startMs + t.scaledPeriod();
    }
    turnScore[0] = turnScore[1] = 0;
    installBattleCensus(*this);
}

void Battle::resetIdRegistries() { clearAllIdRegistries(); }

namespace {
// The stage of the battle's seed that the hits on vehicles draw from, after
// the stages of the map's own stages.
constexpr uint32_t kVehicleDamageStage = 20;
}  // namespace

void Battle::seedRandom(uint32_t battleSeed) {
    random.reseed(MapRandom::stageSeed(battleSeed, uint32_t(MapStage::BattleDraws)));
    if (effects) effects->reseed(MapRandom::stageSeed(battleSeed, uint32_t(MapStage::BattleEffects)));
    seedWeaponRandom(MapRandom::stageSeed(battleSeed, uint32_t(MapStage::BattleWeapons)));
    forceRandom.reseed(MapRandom::stageSeed(battleSeed, uint32_t(MapStage::BattleForces)));
    // Hits on vehicles draw from a generator of their own: seeded with each
    // battle, not carried on from the battle before it.
    seedVehicleDamageRandom(MapRandom::stageSeed(battleSeed, kVehicleDamageStage));
}

void Battle::destroy() {
    if (destroyed) return;
    destroyed = true;
    // Houses drawn after the battle (another battle, a preview) start in daylight.
    setStructureLightLevel(1.0f);
    setBuildingView(BuildingView{});
    computerPlayer.reset();
    // References name no object of an ended battle.
    targetAnswers.reset();
    BattleEnvironment& env = battleEnv();
    if (!env.programRunning()) return;  // quitting: only the members go
    EventJournal::reset();
    env.clearSelection();
    if (screenRoot) screenRoot->close();
    screenRoot = nullptr;
    gameScreen = hudStrip = controlPanel = unitViewPanel = soldierViewPanel = supportPanel = nullptr;
    supportRosterWindow = chatEntryWindow = supportTabWindow = endOfBattleWindow = pauseDialog = nullptr;
    // Squads, teams and soldiers go with the entity lists; crew-served weapons are
    // left to their owners. A soldier is deleted through its entity part.
    deleteFromBack(primaryEntities);
    deleteFromBack(secondaryEntities);
    deleteFromBack(items);
    deleteFromBack(primaryVehicles);
    deleteFromBack(secondaryVehicles);
    // The fire effect holds a program and textures of the drawing context and
    // resources the battle ran with: it goes with the battle, while they
    // still exist, and the next battle's first pass makes it again.
    fireEffect.reset();
    view.vehicleFlames.clear();
    deleteFromBack(primaryBatteries);
    deleteFromBack(primaryAircraft);
    deleteFromBack(minefields);
    deleteFromBack(fortifications);
    deleteFromBack(trenches);
    deleteFromBack(primaryIeds);
    deleteFromBack(secondaryIeds);
    deleteFromBack(waitingSquads);
    deleteFromBack(waitingTeams);
    deleteFromBack(waitingSoldiers);
    deleteFromBack(waitingVehicles);
    deleteFromBack(waitingBatteries);
    deleteFromBack(waitingAircraft);
    deleteFromBack(formations);
    deleteFromBack(trpMarkers);
    deleteFromBack(effectSprites);
    deleteFromBack(obscurants);
    effects.reset();
    primarySquads.clear();
    secondarySquads.clear();
    primaryTeams.clear();
    secondaryTeams.clear();
    primarySoldiers.clear();
    secondarySoldiers.clear();
    // The pools destroy every element still in use.
    projectiles.clear();
    projectilePool.reset();
    thrownGrenades.clear();
    grenadePool.reset();
    casualtyMarkers.clear();
    casualtyMarkerPool.reset();
    groundMarkers.reset();
    beams.reset();
    wideBeams.reset();
    markers3d.reset();
    spriteMarkers.reset();
    casings.clear();
    casingPool.reset();
    deleteReplayImages(*this);
    replayProjectilePool.reset();
    replayGrenadePool.reset();
    if (map) map->setSky(nullptr);
    sky.reset();
    delete map;
    map = nullptr;
    buildings.clear();
    standingBuildings.clear();
    forgetBuildingGrid(*this);
    collapsedBuildings.clear();
    collapsingBuildings.clear();
    bridges.clear();
    ownedBuildings.clear();
    ownedBridges.clear();
    flavorObjects.clear();
    pointFlavorObjects.clear();
    ownedFlavorObjects.clear();
    if (!env.editorOpen()) env.requestResourceReload();
    if (battleInstance == this) battleInstance = nullptr;
}

Battle::~Battle() {
    removeBattleCensus(*this);
    forgetBuildingGrid(*this);
    // Without its teardown (as when the application quits) only the members go:
    // the objects in the lists and the published pointer stay.
    if (projectileServices) removeBattleWorldServices(*projectileServices, *blastServices);
    if (weaponServices) removeBattleWeaponWorld({weaponServices.get(), itemModels.get(), ammunitionTargets.get()});
    if (fieldWorks) removeBattleFieldWorksHost(*fieldWorks);
    targetAnswers.reset();
    removeCasualtyMarkerLinks(*this);
    if (unitServices && &unitEnv() == unitServices.get()) installUnitEnvironment(nullptr);
    combatWorlds.reset();
    forceWorlds.reset();
    journalLinks.reset();
    removeWallClockTimer(detailTimer);
    removeWallClockTimer(viewTimerA);
    removeWallClockTimer(viewTimerB);
    if (journalBattle == &links) journalBattle = nullptr;
    if (mapHost() == &links) setMapHost(nullptr);
    if (mapEditJournal() == &mapEdits) setMapEditJournal(nullptr);
    if (entityLists == &links) entityLists = nullptr;
    if (installedBattleDrawSource() == &forceDraws) installBattleDrawSource(nullptr);
    // Its shadow flag goes with it: a view without a battle casts no shadows.
    viewState.shadowsOn = 0;
}

// ---- Registration ----

void Battle::placeUnitInList(bool primary, GameEntity* e) { moveBetween(primaryEntities, secondaryEntities, primary, e); }

void Battle::placeSquadInList(bool primary, Squad* s) {
    if (moveBetween(primarySquads, secondarySquads, primary, s)) forgetUnitEverywhere(s);
}

void Battle::placeTeamInList(bool primary, Team* t) {
    if (moveBetween(primaryTeams, secondaryTeams, primary, t)) forgetTeamEverywhere(t);
}

void Battle::placeSoldierInList(bool primary, Soldier* s) {
    if (!moveBetween(primarySoldiers, secondarySoldiers, primary, s)) return;
    for (GameEntity* e : primaryEntities) e->forgetSoldier(s);
    for (GameEntity* e : secondaryEntities) e->forgetSoldier(s);
}

void Battle::placeVehicleInList(bool primary, Vehicle* v) {
    if (!moveBetween(primaryVehicles, secondaryVehicles, primary, v)) return;
    for (GameEntity* e : primaryEntities) e->forgetVehicle(v);
    for (GameEntity* e : secondaryEntities) e->forgetVehicle(v);
}

void Battle::placeWeaponInList(bool primary, DeployedWeapon* w) { moveBetween(primaryWeapons, secondaryWeapons, primary, w); }
void Battle::placeIedInList(bool primary, Ied* i) { moveBetween(primaryIeds, secondaryIeds, primary, i); }
void Battle::registerEquipmentItem(Item* item) { appendUnlessPresent(items, item); }
void Battle::registerSupportAsset(SupportUnit* battery) { appendUnlessPresent(primaryBatteries, battery); }
void Battle::registerAircraft(Aircraft* aircraft) { appendUnlessPresent(primaryAircraft, aircraft); }
void Battle::registerMine(Minefield* minefield) { appendUnlessPresent(minefields, minefield); }
void Battle::registerFortification(Fortification* f) { appendUnlessPresent(fortifications, f); }
void Battle::registerTrench(Trench* t) { appendUnlessPresent(trenches, t); }
// Appended twice, the formation would be deleted twice by the teardown.
void Battle::registerFormation(Formation* f) { appendUnlessPresent(formations, f); }
void Battle::registerTargetReference(TrpMarker* marker) { appendUnlessPresent(trpMarkers, marker); }
void Battle::addScheduledLaunch(const ScheduledLaunch& launch) { scheduledLaunches.push_back(launch); }

void Battle::forgetUnitEverywhere(Unit* u) {
    for (GameEntity* e : primaryEntities) e->forgetSquad(u);
    for (GameEntity* e : secondaryEntities) e->forgetSquad(u);
    for (SupportUnit* b : primaryBatteries) b->supportAsset().dropReferencesTo(u);
    for (Aircraft* a : primaryAircraft) a->supportAsset().dropReferencesTo(u);
    if (followedUnit == u) followedUnit = nullptr;
    if (computerPlayer) computerPlayer->forgetUnit(u);
}

void Battle::forgetTeamEverywhere(Team* t) {
    for (GameEntity* e : primaryEntities) e->forgetTeam(t);
    for (GameEntity* e : secondaryEntities) e->forgetTeam(t);
    for (SupportUnit* b : primaryBatteries) b->supportAsset().dropReferencesTo(t);
    for (Aircraft* a : primaryAircraft) a->supportAsset().dropReferencesTo(t);
    if (followedUnit == t) followedUnit = nullptr;
    if (computerPlayer) computerPlayer->forgetUnit(t);
}

AiPlayer& Battle::ensureComputerPlayer() {
    if (!computerPlayer) {
        computerPlayer = std::make_unique<AiPlayer>();
        computerPlayer->setWorld(std::make_unique<BattleAiWorld>(*this, *computerPlayer));
    }
    return *computerPlayer;
}

bool Battle::isVehicleActive(Vehicle* v) const { return contains(primaryVehicles, v); }

Team* Battle::findTeamWithParent(Unit* u) const {
    if (!u || !u->isSquad) return nullptr;
    for (Team* t : primaryTeams)
        if (t->parentSquad == u->asSquad()) return t;
    return nullptr;
}

// ---- Journal links ----

bool Battle::Links::mayPost() const {
    // What the journal's playback makes again is not recorded again.
    if (TurnPlayback::journalBeingPlayed() || battle.readingSavedState) return false;
    const PhaseRow& row = battle.phaseRow();
    // A computed turn records what happens, or its replay would show nothing.
    if (row.records || TurnPlayback::turnBeingComputed()) return true;
    BattleEnvironment& env = battleEnv();
    return row.kind == 2 && env.hasHostConnection() && env.playMode() == 4;
}

void Battle::Links::retireIed(Ied* ied) { battle.placeIedInList(false, ied); }

const WindModel* Battle::Links::windModel() const {
    return battle.effects ? battle.effects->windModel.get() : nullptr;
}

bool Battle::Links::clutterWorldStamp(uint64_t& stamp) const {
    // The objects that shade the clutter are asked only when a square's shade
    // is not yet known, and the map forgets what it knows whenever objects come
    // or go (a ground edit, already in the clutter's key); the records a replay
    // applies change the ground through the map's own edits. The game time
    // moves only the wind, which bends the plants without placing them anew
    // (see clutter_sway.h): it does not belong in the stamp.
    stamp = 0;
    return true;
}

void Battle::Links::mapRegistered(BattleMap& m) {
    if (battle.map && battle.map != &m) delete battle.map;
    battle.map = &m;
}

// ---- Target reference point markers ----

TrpMarker::TrpMarker(uint32_t markerSide, const Vec3& point) : side(markerSide) {
    position = previousPosition = point;
    updateBounds();
    if (battleInstance) battleInstance->registerTargetReference(this);
}

TrpMarker* TrpMarker::read(Stream& s) {
    if (!battleInstance) return nullptr;  // nothing would own it
    WorldObject record;
    uint8_t side = 0;
    if (!record.load(s) || !readU8(s, side)) return nullptr;
    auto* marker = new TrpMarker(side, record.position);
    marker->orientation = record.orientation;
    return marker;
}

void TrpMarker::save(Stream& s) const {
    WorldObject::save(s);
    writeU8(s, uint8_t(side));
}
