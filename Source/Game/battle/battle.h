// The battle controller: the one object that holds a running battle (or the
// scenario editor's preview). It owns every battlefield entity in typed lists, its
// pools, its timers and job queue; it moves through the phase table and is
// stepped every frame by the game application. Objects of the other subsystems
// enter and leave its lists themselves through the registration operations.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <optional>
#include <set>
#include <vector>

#include "battle/battle_pause.h"
#include "battle/view/battle_sky.h"
#include "battle/view/battle_view.h"
#include "battle/net/host_steps.h"
#include "battle/save/battle_state.h"
#include "battle/start/battle_mission.h"
#include "battle/start/terrain_tint.h"
#include "battle/support/shown_blasts.h"
#include "core/block_pool.h"
#include "core/time/game_timer.h"
#include "core/time/periodic_timer.h"
#include "core/io/stream.h"
#include "core/math/random.h"
#include "core/math/vec3.h"
#include "engine/world/world_object.h"
#include "journal/event_journal.h"
#include "journal/map_edit_records.h"
#include "map/battle_map.h"
#include "map/map_random.h"
#include "units/unit.h"

class SkyBox;
class Widget;
class TransferOffer;
class Soldier;
class Unit;
class Vehicle;
class DeployedWeapon;
class BattleCrewServedWorld;
class Formation;
class Item;
class SupportUnit;
class Aircraft;
class Minefield;
class Fortification;
class AiGroupPieces;
class Trench;
class Ied;
class Projectile;
class ThrownGrenade;
class ProjectileReplica;
class GrenadeReplica;
class Building;
class Bridge;
class Image;
class Shape;
class Combatant;

// The time-budgeted search that started last, which continueActiveSearch
// starts again.
enum ActiveSearch : uint32_t {
    kNoActiveSearch = 0,
    kActiveCellSearch = 1,
    kActiveTileSearch = 2,
    kActiveInteriorSearch = 3,
    kActiveDeckSearch = 4,
};
// What a segment meets first among vehicles and heavy guns: an armoured
// vehicle, a softer vehicle or a shielded gun, or neither.
enum class SegmentBlocker : uint32_t { None = 0, SoftTarget = 1, Armour = 2 };
// What one scatter of fires did: the tries made, the fires asked for, and
// those that started (one asked for beside another does not).
struct FireScatter {
    uint32_t tries = 0;
    uint32_t requests = 0;
    uint32_t started = 0;
};
class FlavorObject;
class AiObjectiveSource;
class Battle;
class TrpMarker;
class PuffSprite;
class BattleEffects;
class BattleSound;
class BattleProjectileWorld;
class BattleBlastWorld;
class BattleForceWorlds;
class BattleCombatWorlds;
class BattleForceMaker;
class BattleUnitEnvironment;
class BattleStructureEvents;
class BattleJournalLinks;
class BattleWeaponWorld;
class BattleItemServices;
class BattleAmmunitionTargets;
class BattleFieldWorksHost;
class BattleSupportWorld;
class BattleTargetObjects;
class AiPlayer;

// A delayed projectile launch of off-map support.
struct ScheduledLaunch {
    uint32_t ammunitionType = 0;
    uint32_t dueTime = 0;
    Vec3 origin;
    Vec3 velocity;
    float fuse = 0.0f;
    Unit* requestingUnit = nullptr;
    uint32_t firstSoundCue = 0;
    uint32_t secondSoundCue = 0;
};

// The marker over a soldier who leaves the fight (battle/end/casualty_markers.h).
class CasualtyMarker;
// Elements of the battle's pools whose classes come with later subsystems: the
// ejected cartridge casings (one pointer of state so far), and the sprites of
// the overlay marker lists.
struct CasingDebris {
    void* owner = nullptr;
    uint8_t finished = 0;
};
struct MarkerSprite {
    virtual ~MarkerSprite() = default;
};

// The widgets of the battle screen that the battle view makes (the game screen
// and the panels); without them the screen is built of plain widgets.
struct BattleScreenHooks {
    Widget* (*makeGameScreen)(Widget* parent, int x, int y, int width, int height) = nullptr;
    // The four panels under the HUD strip, in the order unit view, soldier view,
    // control, support.
    Widget* (*makePanel)(int which, Widget* strip) = nullptr;
    Widget* (*makeChatEntryWindow)(Widget* gameScreen) = nullptr;
    Widget* (*makeSupportTabWindow)(Widget* root) = nullptr;
    Widget* (*makeSupportRosterWindow)(Widget* root, bool batteries, bool naval) = nullptr;
    void (*setSupportPanelMode)(Widget* panel, uint32_t mode) = nullptr;
    void (*setSupportIndicators)(Widget* panel, uint32_t artillery, uint32_t air, uint32_t third) = nullptr;
    void (*phaseControls)(Widget* controlPanel, bool enabled, bool replayShown) = nullptr;
    void (*markSoldiersForRefresh)() = nullptr;
    // The game screen's status line for a pause request: the player's own, or
    // the opponent's (which also plays the chat squawk).
    void (*showPauseStatus)(Widget* gameScreen, const std::string& text, bool opponentsRequest) = nullptr;
    // The question whether to accept the opponent's pause mode (48, 49, 50).
    void (*askPauseQuestion)(uint32_t question) = nullptr;
};
extern BattleScreenHooks battleScreenHooks;

// Where the battle screen's widgets go for a screen of width W and height H.
struct ScreenRect {
    int x, y, width, height;
    bool operator==(const ScreenRect&) const = default;
};
struct BattleScreenLayout {
    ScreenRect gameScreen;
    bool fillers;  // two filler widgets flank the HUD strip
    ScreenRect leftFiller, rightFiller;
    ScreenRect hudStrip;
};
BattleScreenLayout battleScreenLayout(int width, int height);

// The line-of-sight service's result cache as the frame manages it.
class SightCache {
public:
    virtual ~SightCache() = default;
    virtual uint32_t entryCount() const = 0;
    virtual void clearCache() = 0;
    // Rebuilds the cache from nothing.
    virtual void rebuild() = 0;
};

// The line-of-sight service over the battle's map.
// The line-of-sight service over the battle's map; sight lines are also stopped by
// the battle's sight-blocking flavor objects when it is given.
std::unique_ptr<SightCache> makeBattleSightCache(BattleMap& map, const Battle* battle = nullptr);

// The share of a sight line that the map's standing obstacle pieces let
// through: the product of their pass factors over the pieces the segment
// crosses, 0 once it falls to 0.1 or below, 1 when it crosses none. countAll
// weighs every piece by its see-through factor; nearRule lets a bocage row at
// either end of the line pass, which outNear (may be null) reports.
float segmentClearanceThroughObjects(const BattleMap& map, const Line& segment, bool countAll, bool nearRule,
                                     bool* outNear);

class Battle {
public:
    // An empty battle at the given row of the phase table; publishes itself in
    // battleInstance.
    explicit Battle(uint32_t phase);
    ~Battle();
    Battle(const Battle&) = delete;
    // Outside local play: the other player's side, cameras and options.
    void swapHotSeatSides();
    Battle& operator=(const Battle&) = delete;

    // The teardown: deletes what the battle owns (only the members when the
    // application is quitting); the caller frees the object afterwards.
    void destroy();
    void resetIdRegistries();

    // ---- Registration (the move rule: idempotent, order-keeping) ----
    void placeUnitInList(bool primary, GameEntity* e);
    void placeSquadInList(bool primary, Squad* s);
    void placeTeamInList(bool primary, Team* t);
    void placeSoldierInList(bool primary, Soldier* s);
    void placeVehicleInList(bool primary, Vehicle* v);
    void placeWeaponInList(bool primary, DeployedWeapon* w);
    void placeIedInList(bool primary, Ied* i);
    void registerEquipmentItem(Item* item);
    void registerSupportAsset(SupportUnit* battery);
    void registerAircraft(Aircraft* aircraft);
    void registerMine(Minefield* minefield);
    void registerFortification(Fortification* f);
    void registerTrench(Trench* t);
    // A formation registered twice is held once (and freed once).
    void registerFormation(Formation* f);
    // Appends a target reference point marker unless present; the battle owns it.
    void registerTargetReference(TrpMarker* marker);
    void addScheduledLaunch(const ScheduledLaunch& launch);
    void forgetUnitEverywhere(Unit* u);
    void forgetTeamEverywhere(Team* t);
    bool isVehicleActive(Vehicle* v) const;
    Team* findTeamWithParent(Unit* u) const;

    // ---- Phases ----
    void enterPhase(bool resumed);
    void endPhase(bool force);
    // The start-row rule applied when loading ends at the placeholder row.
    uint32_t chooseStartRow() const;
    // A saved row index; false (the row unchanged) outside the table.
    bool setSavedPhase(uint32_t row);
    void runPendingReinforcementCheck();
    // The phases of the periodic timers are drawn anew.
    void rerandomizeTimers();
    // Seeds the battle's generators (its own draws and its effects') from the
    // scenario, so the host, the client and every reload draw alike. Until
    // then they run from one fixed seed.
    void seedRandom(uint32_t battleSeed);
    const struct PhaseRow& phaseRow() const;

    // ---- Frame ----
    void update(uint32_t delta);
    bool simulationStep(uint32_t delta);
    void entityStep(uint32_t delta);
    void replayEntityStep();
    // Every soldier riding a vehicle sits where his vehicle now is. Run right
    // after the vehicles move, whether a step computed them or a replay placed
    // them from their records, so that both leave the riders alike.
    void seatRiders();
    void hazardStep();
    void projectileStep();
    void fireScheduledLaunches();
    // A fired launch's voice cues, said by the requesting unit's speaker when
    // the unit can still call for support.
    void sayLaunchCues(const ScheduledLaunch& launch);
    // Logs the support rounds in flight that have ended (see supportLandings).
    void settleSupportRounds();
    void effectStep();
    // The falling wall pieces of fallen buildings and the launched cases move
    // on to the game time (the frame's step and the replay's slices alike).
    void structureStep();
    void retireCollapsedBuildings();
    // Brings the flavor objects' clock up to date and, while some flattening is
    // pending, carries out those that have come due.
    void settleFlavorObjects();
    void deactivationStep();
    void settleSoldiers();
    void sendJournalBatch();
    // A network host, before it asks for a pause: what its soldiers changed
    // after their step and what the frame posted after its batch go to the
    // client at once, so that it pauses with everything the host did.
    void flushJournalBeforePause();

    // ---- Network battle messages (battle/net) ----
    // The other copy's state sync (message 8 with its payload, 9 without):
    // its own objects take the state it sends, then the phase moves on.
    void receiveStateSync(MemoryStream* payload);
    // A journal batch from the host (12 plain, 13 compressed): its records join
    // the current queue, all at the batch's time.
    void receiveJournalBatch(MemoryStream& payload, bool compressed);
    // Message 7 with every reinforcement's arrival time (nothing for an empty
    // schedule), and its receipt.
    void sendReinforcementTimes();
    void receiveReinforcementTimes(MemoryStream& payload);
    void postIedSpent(Ied* ied);
    void afterDrawStep(bool computing);
    // The job queue's budget this step (ms).
    uint32_t jobBudget(bool computing) const;
    // Stops (false) or lets run the game clock.
    void setPaused(bool clockRuns);
    void togglePause();

    // ---- The pause handshake of a game between two people ----
    // A request's status line: the player's own, or the opponent's to answer.
    void showPauseRequestStatus(bool ownRequest);
    // The requested pause mode comes into force (the network host's clock stops).
    void acceptPauseRequest();
    // Ends the pause unless a side still asks for it; notify tells the peer.
    void resumeAfterPause(bool notify);
    // Ends the pause whatever the sides ask.
    void forceResumeAfterPause(bool notify);
    // Asks the player whether to accept the opponent's requested mode.
    void showPauseModeDialog();

    // ---- Screen, support panel, projectiles ----
    void buildScreen(Widget* parent);
    void openSupportPanel(uint32_t command);
    void closeSupportDialogs();
    void closeSupportPanel();
    bool isSupportPanelOpen() const;
    bool closeSupportPanelIfOpen();
    // Launches a projectile, or disperses a carrier's submunitions around one
    // centre. A carrier whose submunitions lead back to a carrier already being
    // dispersed is refused (false), as is an unknown ammunition type.
    bool spawnProjectile(uint32_t ammunitionType, const Vec3& position, const Vec3& velocity,
                         WorldObject* target, uint8_t flag, Soldier* firer, uint32_t nation, float spread,
                         float fuse);

    // The class of the surface under a point: for a shot's blast (mode 1, the
    // tile's; mode 0 the cell's) or the dust of an explosion (mode 2). Inside a
    // building or on a bridge it is the floor's; past the map's edge grass's.
    // From ground condition 2 on, shots raise none and explosions less.
    uint32_t surfaceTypeAt(const Vec3& point, uint32_t mode) const;
    // The rounds in flight at the vehicle whose warhead class is of the
    // launched kinds that a vehicle is sent only one of at a time.
    uint32_t countProjectilesAimedAtVehicle(const Vehicle& vehicle) const;

    // ---- Operations the game application calls ----
    // Once, at the first frame with a map: the sky takes the display options
    // and decides whether shadows are cast.
    void firstFrameSetup();
    // Every frame before the scene is drawn: the sky's lighting (and with it
    // the shadows) and the distance scale of the ground clutter.
    void prepareView();
    // The clutter's distance divisor from the view's zoom (a camera's
    // horizontal field of view over a view width in pixels) and the detail
    // scale; never below 0.667. Keeps the zoom and the factor in lodParameters.
    void updateClutterDistanceScale(float fovXDegrees, int32_t viewWidth);
    // Once a frame outside a turn's computation: the detail scale follows the
    // frame rate, with the ground detail distance, the zoom and detail factor
    // and, while shadows are cast, the shadows' range.
    void adaptDetail();
    // A model's level of detail at a point: its camera distance, in the
    // reference view and divided by the detail scale (no less than minScale),
    // against `count` rising thresholds (see lodIndexFor). outScaled, when
    // given, receives that scaled distance.
    int32_t lodIndexForDistance(uint32_t count, const float* thresholds, const Vec3& point, bool bump, bool coarse,
                                float* outScaled, float minScale) const;
    // After the ground changed: every soldier, crew-served piece and flavor
    // object within the radius of the point (all of them with no point)
    // settles onto it, in that order.
    void resettleObjectsNear(const Vec3* point, float radius);
    // A gun of the vehicle fired from the point: every soldier of the primary
    // list is offered the blast, which reaches only the men riding that
    // vehicle near the point. Strength 0 offers nothing.
    void broadcastFiringBlast(uint32_t strength, const Vec3& point, const Vehicle* vehicle);
    // After a saved state is read and as an orders phase begins: formations,
    // squads and teams list exactly the units and soldiers that name them.
    void repairOrganisationLinks();
    // Creates the sky for the mission (replacing any sky before it): the
    // weather's cloud layers drifting downwind, its mountains, the distant
    // ground; the map is told of it.
    void buildSky(const BattleSkySetup& setup);
    // The frame's sky lighting (bright-nights switch, a snow-covered ground,
    // the weather's cloud cover); the sky stands still while the phase stops
    // the game clock. True when shadows are to be drawn: the sky has a light
    // worth casting them and the shadows switch is on. False without a sky.
    bool updateSkyLighting(bool brightNights, bool snowGround, bool shadowsSwitch);
    bool handleMiscKey(int32_t key, bool numpad, bool repeat);
    void autoPauseCheck();
    bool canIssueOrders() const;
    void moveCameraToPoint(const Vec3& point, float distance);
    void distributeEquipment(const TransferOffer& offer, Unit* unit);
    void scrollWheel(int32_t delta);
    void screenEdge(int32_t edge, int32_t position);
    void leaveAfterPeerLeft();
    // The end of the start sequence: a battle built from a scenario starts its
    // first phase with both sides' cameras at their starting views (focusOwnUnits:
    // each side's view first goes to its first own unit); one read from a saved
    // game (fresh false) resumes where it was saved.
    void startFromScenario(bool focusOwnUnits);
    // Forces that were bought or generated rather than placed by a scenario's
    // author (a zone set-up; start/zone_setup.cpp). Before the computer side's
    // entities are made the pieces of its force are dealt over the usable
    // groups of its plan: every group gets one manoeuvre piece before any gets
    // a second. Nothing for the local player's side or when people play both.
    void assignRosterToAiGroups(uint32_t side, AiGroupPieces& pieces);
    // Once the entities exist every force of both sides goes into its side's
    // first set-up zone: units on cells their first subunit can enter, near
    // their headquarters and one to a cell, turned toward the map centre; then
    // the vehicles without an owner, the mines, charges and fortifications.
    void deployForcesInZones();
    void finishLoading(bool fresh = false, bool focusOwnUnits = false);
    // Rebuilds the ground's tint (objectives, the local side's set-up zones,
    // the highlighted cells) when a redraw was asked for and at least 125 ms of
    // wall-clock time have passed since the last rebuild.
    TerrainTintRefresh refreshTerrainTint();
    // ---- Queries (battle/queries) ----
    // Highlights up to three cells, each at most once: b when it is not a, c
    // when it is neither; the terrain tint is redrawn when they change.
    void setHighlightedObjects(MapCell* a, MapCell* b, MapCell* c);
    // Empties the line-of-sight cache (made when missing); with rebuild a new
    // cache takes the place of the old one.
    void resetSightCache(bool rebuild);
    // ---- Crowding (battle/queries/battle_crowding.cpp) ----
    // Whether something is in the walking soldier's way. A vehicle's hull
    // within 10 m (unless ignoreVehicles) or a set-up crew weapon of another
    // team within 5 m touching his body stops him (*mustStop). Another man on
    // foot within 5 m in x and y touching him and in his way (soldierWayRule)
    // blocks him; when that man holds his spot and is an enemy or does not
    // rank below him (priorityScore) he must stop, else he may wait and walk on.
    bool soldierMoveBlocked(Soldier* s, bool ignoreVehicles, bool* mustStop) const;
    // The route nodes taken in the cell: those of the men at rest standing in
    // it (members of own in action left out; without own, the men ranking below
    // exclude), of every set-up crew weapon wherever it stands, and the ground
    // under the hulls of the vehicles within 15 m of the cell's centre.
    void collectOccupiedNodesInCell(const Soldier* exclude, uint32_t cell, const Unit* own,
                                    std::set<uint32_t>& out) const;
    // The route nodes a walking soldier's path keeps off: men at rest and set-up
    // crew weapons within 15 m of him but not at his walk's end (target), and
    // the hulls of the vehicles within 25 m of the target.
    void collectOccupiedNodesNear(const Soldier* s, const Vec3& target, std::set<uint32_t>& out) const;
    // Adds the ground keys under the hulls (widened by flag tiles) of the
    // vehicles other than exclude within radius of p.
    void collectVehicleNodesNear(const Vec3& p, uint32_t flag, const Vehicle* exclude, std::set<uint32_t>& out,
                                 float radius) const;
    // The side's nearest ammunition dump, in condition 0 or 1 and other than
    // exclude, within maxDistance of p (the first listed on a tie); null none.
    Vehicle* nearestSpecialVehicleWithin(const Vehicle* exclude, uint32_t side, const Vec3& p, float maxDistance) const;
    // ---- Vehicles, spots and support missions (battle/queries/battle_object_queries.cpp) ----
    // The nearest vehicle that cannot move (a gun, an emplacement), in
    // condition 0 or 1, within maxDistance of p (the first listed on a tie); null none.
    Vehicle* nearestStaticVehicleWithin(const Vec3& p, float maxDistance) const;
    // Of the vehicles other than self and exclude whose bounds and hull meet
    // the shape, the one nearest to self (the first listed on a tie); null none.
    Vehicle* vehicleBlockingShape(const Vehicle* self, const Shape& shape, const Vehicle* exclude) const;
    // The first vehicle the unit owns or controls, or whose unit holds it; null none.
    Vehicle* vehicleHoldingUnit(const Unit* u) const;
    // Whether a soldier in action (any, with countDead), not riding and not
    // exclude, stands within 1.7 m of the node's point on that very node (he
    // goes into *occupant), or a set-up crew weapon other than the one exclude
    // serves stands there.
    bool isRouteNodeOccupied(uint32_t node, const Soldier* exclude, bool countDead, Soldier** occupant) const;
    // Whether a support asset fires, or is about to fire, a mission for u (or a
    // unit u holds) on the target or on the cell the target stands in.
    bool isTargetUnderOwnSupportMission(const Unit* u, Combatant& target) const;
    // The route node at the point: x and y first kept 0.001 m inside the map,
    // then the interior node of a building holding it, the deck node of a
    // bridge, or else the terrain tile.
    uint32_t routeNodeIdAt(const Vec3& point) const;
    // Resumes the time-budgeted search that started last (activeSearchKind:
    // 1 the map's cell search, 2 its tile search, 3 a building's interior
    // search, 4 a bridge deck search) from its start, still pending; 0 nothing.
    void continueActiveSearch();
    // The standing building whose footprint holds (x, y); with check only on
    // map tiles of building floor.
    Building* buildingAtGroundPoint(bool check, float x, float y) const;
    // A breach order's charge (kind 12), set when the unit's time at the
    // obstacle is up: toward its first waypoint, with demolition charges for
    // walls and breaching kits for obstacles. The kind of item it took (1 a
    // charge, 2 a kit), 0 when nothing was there to blow (battle_breach.cpp).
    uint32_t breachAlongWaypoints(Unit& unit, bool hasCharges, bool hasKits);
    // Sets off a demolition charge at the first wall (wallsAllowed) or obstacle
    // between the unit and the point: 0 nothing found, 1 a wall opened with a
    // charge, 2 anything else.
    uint32_t blastObstacleOnLine(Unit& unit, const Vec3& target, bool wallsAllowed, bool obstaclesAllowed);
    // The standing building holding the point: near the ground the one over
    // its ground point; else the one holding it at its height, or with
    // preferContaining the last whose footprint holds it at some storey.
    Building* buildingAtPoint(const Vec3& point, bool preferContaining) const;
    // Whether a standing building's footprint lies within the distance of the
    // point (distance 0 inside it).
    bool isBuildingWithin(const Vec3& point, float distance) const;
    // The standing bridge whose deck is at the point, with the deck's height.
    Bridge* bridgeAtPoint(const Vec3& point, float* deckHeight) const;

    // ---- Silhouettes (battle/services/battle_silhouettes.cpp) ----
    // The picture "silhouette " + name of a force's vehicle, piece or
    // aircraft, loaded under the force's variant tag on first use and kept
    // for the battle's life; forces of one side group share it. Null when the
    // name could reach beyond the game's resources or the data has no such
    // picture.
    Image* silhouetteIcon(uint32_t forceRow, const std::string& name);
    // By (side group, name); an entry without a picture remembers the miss.
    std::map<std::pair<uint32_t, std::string>, std::unique_ptr<Image>> silhouetteIcons;

    // ---- Fires (battle/combat) ----
    // The fires an impact may start around a point: expectedCount tries, as
    // many as the mission's fire factor lets, spread up to radius on open
    // ground (where the terrain's fire class gives the chance) or, inside a
    // building, on the floor of the storey hit. None on a bridge.
    FireScatter scatterFires(const Vec3& point, float expectedCount, float radius) const;
    // Whether this copy plays the host's journal batches as they come (a
    // network client): it starts no fires of its own and takes the host's.
    bool playsHostBatches() const;

    // ---- Saved battle (battle/save) ----
    // Writes the battle state section of a saved game or turn file, in the
    // layout of the given data version (the newest unless a test asks for an
    // older one; the map and the records inside are always the newest).
    void writeState(Stream& s, int32_t layoutVersion = kBattleStateVersion);
    // Reads a section written under the data version into this new, empty
    // battle; anything but Ok means the battle is to be discarded.
    BattleStateResult readState(Stream& s, int32_t dataVersion);
    // The five game-clock timers of the frame get their periods: formations
    // every 15 s and reinforcements every 5 s from a random point of their
    // period, the mission every 2.5 s, the sight cache every 60 s and the map's
    // caches every 120 s from now.
    void armGameClockTimers();
    // Both sides' starting views as the map block keeps them: side 0's camera
    // position and the point it looks at, then side 1's (metres on the map).
    void setSideViews(const float views[12]);
    // The battle clock read against the mission: no time passes in a set-up row.
    BattleClockReading gameClock() const;
    // The reinforcement groups whose time has come arrive (the lead time is
    // 50 s in the turn modes, so that the group arrives within the turn it is due in).
    void checkReinforcements();
    // Every waiting object marked with the entry's side and group leaves its
    // waiting list; true when a soldier, vehicle, battery or aircraft arrived.
    bool bringInReinforcements(const BattleReinforcement& entry);
    // Marks a waiting object (a squad, team, soldier, vehicle, crew-served
    // weapon, battery or aircraft) as a member of a side's reinforcement group.
    void markReinforcement(const void* object, uint32_t side, int32_t group);
    // The game screen's player message line and the texts of the language in
    // use, installed by the application (without them nothing is shown).
    void (*postPlayerMessage)(const std::string& text) = nullptr;
    std::string (*textLookup)(const char* key, int32_t number) = nullptr;
    // ---- End of battle and scoring (battle/end) ----
    // The time with its extra time has run out, either side concedes, or both
    // agree to end; never while the scenario editor is open.
    bool isEndAgreed() const;
    bool isBattleOver() const;
    // Stops the battle and opens the end-of-battle window. results is the
    // host's results block on a joining player, null elsewhere; without it a
    // joining player waits for the host's. A battle ends once.
    void endBattle(Stream* results = nullptr);
    // The end-of-battle window's way on: the next phase in the turn-file orders
    // rows, else the battle is left for the main menu.
    void closeEndWindow();
    // Ends the battle at once when it is agreed, in the play modes that do so
    // (not continuous play, turn files or network play, which end it in their
    // own step).
    void checkEndAgreed();
    // The end-of-battle dialog's commands for the side at the controls: agree to
    // end (against the computer the computer agrees too), concede, or take an
    // agreement back. In a turn-file orders row the choice takes effect at the
    // opponent's next orders phase.
    void agreeToEnd();
    void withdrawFromEnd();
    // The side gives up (the computer player's concession calls this too).
    void concede(uint32_t side);
    // Both sides' casualty counters; an inexact count turns a badly wounded
    // soldier who is still active into a dead one with chance 1/4, drawn from a
    // seed both machines of a network game share.
    void countCasualties(struct CasualtyCounts sides[2], bool exact);
    // The results block (who put each soldier and vehicle out of action) that
    // the host sends after its results. Reading sets the killers it names of
    // objects that exist; false when the block is cut short.
    void writeResults(Stream& s) const;
    bool readResults(Stream& s);
    // The enemy losses put down to soldiers of the unit (a squad counts its teams').
    void tallyKillsByUnit(const Unit& unit, class BattleStatistics& stats) const;
    // The share of the side's weighted force lost (1 for the side's own view);
    // the average condition and the share of supply left (0 for its own view).
    // viewer: the side asking, or 2 for a neutral view.
    float casualtyRatio(uint32_t side, uint32_t viewer, bool altWeights) const;
    float conditionAverage(uint32_t side, uint32_t viewer) const;
    float supplyRatio(uint32_t side, uint32_t viewer) const;
    uint8_t battleEnded = 0;

    // ---- View: cameras, scene passes, near and far distances, shake ----
    // The cameras, shake, read-outs and draw caches of the battle's view.
    BattleViewData view;
    // The camera the battle is seen from (the main camera unless the map view is up).
    Camera* currentCamera() const { return view.current; }
    // One scene pass for the view widget: 0 the main colour pass, 1 the shadow
    // casters, 2 the pass before the ground. Any other number draws nothing.
    void drawScenePass(int32_t pass, Widget* viewWidget);
    void drawRubble();
    void drawFlavorObjects();
    void drawMinesAndIeds();
    void drawBuildings();
    // The see-through houses the opaque pass drew this frame, handed to the
    // blended pass at their faint alpha; the list is emptied.
    void queueSeeThroughObjects();
    void drawFortificationsAndTrenches();
    void drawBridges();
    void drawEffects();
    void drawGrenadesAndSmallDebris();
    void drawProjectiles();
    void drawTargetReferencePoints();
    // Deletes the flavor objects' culling tree and empties both caches.
    void dropFlavorCullingTree();
    // Set-up at the start (sky, cameras, bounds, in that order).
    void setupCameras(bool firstPlacement);
    void clampCamerasToGround();
    void setupCameraBounds();
    void placeMainCamera(const Vec3& position, const Vec3& direction);
    // Fits the current camera's near and far distances to what is in view.
    void updateCameraDistances();
    // Pitches the current camera within the limits its height above ground allows.
    void pitchCamera(float delta);
    float cameraElevationDegrees() const;
    void setCameraZoom(float fromZoom, float toZoom);
    // An event that shakes the camera (see shakeAmountAt); entity may be null.
    void addCameraShake(CameraShake& shake, const Vec3& point, const WorldObject* entity, float intensity);
    void addFiringShake(CameraShake& shake, const Vec3& point, const WorldObject* firer, float mass, float speed);
    void addVehicleMotionShake(CameraShake& shake, const Vec3& point, const WorldObject* vehicle, float factor,
                               float speed);
    void postShakeRecord(const Vec3& point, bool seenBySide0, bool seenBySide1, float intensity);
    // An explosion's debris cloud of the kind and size at the point.
    void spawnDebrisBurst(int32_t kind, const Vec3& at, float size);
    // The replay of a computed turn: back to its start, or by deltaMs held
    // within the turn.
    void replayFromTurnStart();
    void seekReplayBy(int32_t deltaMs);

    // ---- Fields ----
    // The pause handshake; the names below are its fields.
    PauseHandshake pauseState;
    uint32_t& pauseMode = pauseState.pauseMode;
    uint32_t& appliedPauseMode = pauseState.appliedPauseMode;
    uint8_t& resumePending = pauseState.resumePending;
    uint8_t& awaitingPeer = pauseState.awaitingPeer;
    uint32_t (&handshakeState)[2] = pauseState.handshakeState;
    Widget* pauseDialog = nullptr;
    // Owned; the map announces itself while it is built.
    BattleMap* map = nullptr;
    // The battle's sky, made by buildSky; goes before the map.
    std::unique_ptr<SkyBox> sky;
    // The mission weather's cloud cover, kept when the sky is built.
    float currentCloudCover = 0.0f;
    std::unique_ptr<SightCache> lineOfSight;
    // The cue functions' host, the sounds on their way and the soundscape.
    std::unique_ptr<BattleSound> sound;
    Widget* gameScreen = nullptr;
    Widget* hudStrip = nullptr;
    Widget* controlPanel = nullptr;
    Widget* unitViewPanel = nullptr;
    Widget* soldierViewPanel = nullptr;
    Widget* supportPanel = nullptr;
    Widget* supportRosterWindow = nullptr;
    Widget* chatEntryWindow = nullptr;
    Widget* supportTabWindow = nullptr;
    Widget* endOfBattleWindow = nullptr;
    // The battle's shadow flag: the first frame's set-up and every frame's sky
    // lighting set it when the shadow option is on and the sky has a light that
    // casts shadows.
    uint8_t sceneDirty = 1;
    // The name the map's drawing reads it by.
    uint8_t& shadowsEnabled = sceneDirty;
    uint8_t firstFrameDone = 0;
    // Every ground clutter draw range is divided by this (from the zoom and the
    // detail scale each frame; never below 0.667).
    float clutterDistanceScale = 1.0f;
    // The mission's ground cover: 0 without snow, 1..3 the snow conditions.
    int32_t groundCoverClass = 0;
    uint8_t redrawRequested = 1;
    // The options' objective overlay: objectives are tinted on the ground.
    uint8_t objectiveOverlay = 1;
    // The wall-clock time of the last tint rebuild (none yet: the first is due at once).
    std::optional<uint32_t> lastTintRefreshMs;
    // The mission's objectives as the tint shows them (the game sets it; null: none).
    const ObjectiveTintSource* objectiveTint = nullptr;
    // The same objectives as the computer player's waiting steps read them
    // (the game sets it; null: no objective holds a step).
    const AiObjectiveSource* aiObjectives = nullptr;
    uint8_t flavorObjectsPending = 1;
    PeriodicTimer viewTimerA{PeriodicTimer::Unlisted{}};
    PeriodicTimer viewTimerB{PeriodicTimer::Unlisted{}};
    TimerQueue timerQueue;
    // Which time-budgeted search started last (ActiveSearch).
    uint32_t activeSearchKind = kNoActiveSearch;
    uint32_t turnScore[2] = {0, 0};
    uint32_t phase = 0;
    float detailScale = 1.0f;
    float lodParameters[3] = {30.0f, 1.0f, 1.0f};
    Unit* followedUnit = nullptr;
    uint8_t networkStartPending = 0;
    uint8_t reinforcementCheckPending = 0;
    uint8_t difficultyFlag = 0;
    // The mission's side that receives the pre-battle intelligence (2 none).
    uint32_t intelligenceSide = 2;
    // The cells the pointer highlights this frame (the step after drawing
    // clears them), drawn in the terrain's tint.
    MapCell* highlightedCells[3] = {nullptr, nullptr, nullptr};
    MemoryStream replayStream{16384};
    PeriodicTimer formationTimer;
    PeriodicTimer reinforcementTimer;
    PeriodicTimer missionTimer;
    PeriodicTimer sightCacheTimer;
    PeriodicTimer mapCacheTimer;
    PeriodicTimer detailTimer{PeriodicTimer::Unlisted{}};
    struct SideView {
        Vec3 point{5, 5, 10};
        Vec3 direction{1, 0, 0};
    } sideViews[2];
    // The options of the player not at the controls in a game with a player on
    // each side, in the preferences file's layout (kOtherSideOptionsBytes);
    // empty until the first hot-seat swap hands them over.
    std::vector<uint8_t> otherSideOptions;
    // The flight world the battle serves the projectiles while it exists.
    std::unique_ptr<BattleProjectileWorld> projectileServices;
    // What detonations ask of the battle while it exists.
    std::unique_ptr<BattleBlastWorld> blastServices;
    // What the units ask of the battle while it exists.
    std::unique_ptr<BattleUnitEnvironment> unitServices;
    // The worlds of the soldiers, teams and vehicles while the battle exists.
    std::unique_ptr<BattleForceWorlds> forceWorlds;
    // What the soldiers' fire code asks of the battle while it exists.
    std::unique_ptr<BattleCombatWorlds> combatWorlds;
    // Makes the battle's formations, teams, squads and vehicles.
    std::unique_ptr<BattleForceMaker> forceMaker;
    // What damage to buildings and bridges does to the battle: blasts hand it
    // to the structures they strike.
    std::unique_ptr<BattleStructureEvents> structureEvents;
    // The journal's posters and replay links while the battle exists.
    std::unique_ptr<BattleJournalLinks> journalLinks;
    // What the weapons ask of their owners and the battle.
    std::unique_ptr<BattleWeaponWorld> weaponServices;
    std::unique_ptr<BattleItemServices> itemModels;
    std::unique_ptr<BattleCrewServedWorld> crewServed;
    std::unique_ptr<BattleAmmunitionTargets> ammunitionTargets;
    // What the field works ask of the battle.
    std::unique_ptr<BattleFieldWorksHost> fieldWorks;
    // What support assets ask of the battle; installed while the battle exists.
    std::unique_ptr<BattleSupportWorld> supportServices;
    // What target references ask of the battle's objects; installed while the
    // battle exists.
    std::unique_ptr<BattleTargetObjects> targetAnswers;
    // The game-clock timers hold their periods (armed at the start, or read
    // from a saved battle).
    bool gameClockTimersArmed = false;
    // What the battle keeps of its mission (filled by the scenario's reader).
    BattleMission mission;
    // How readily impacts start fires under the mission's weather and ground
    // (taken from the mission whenever the battle is dressed in it).
    float fireFactor = 1.0f;
    // How far things are seen through the mission's weather, as a share of
    // clear weather's reach (set with the fire factor).
    float visibilityRatio = 1.0f;
    // The reinforcement marks of waiting objects: side and group.
    struct ReinforcementMark {
        uint32_t side;
        int32_t group;
    };
    std::map<const void*, ReinforcementMark> reinforcementMarks;
    uint32_t turnStart = 0;
    uint32_t turnEnd = 0;
    uint32_t replayedUpTo = 0;
    uint32_t lastBatchTime = 0;
    uint32_t lastBatchArrival = 0;
    // A network client's: the host's steps its batches announced, not yet played.
    HostSteps hostSteps;
    uint32_t nextMinute = 0;
    Widget* screenRoot = nullptr;

    // Entity lists: primary (taking part), secondary (out of play), waiting
    // (reinforcements not yet arrived).
    std::vector<GameEntity*> primaryEntities, secondaryEntities;
    std::vector<Squad*> primarySquads, secondarySquads, waitingSquads;
    std::vector<Team*> primaryTeams, secondaryTeams, waitingTeams;
    std::vector<Soldier*> primarySoldiers, secondarySoldiers, waitingSoldiers;
    std::vector<Vehicle*> primaryVehicles, waitingVehicles, secondaryVehicles;
    std::vector<DeployedWeapon*> primaryWeapons, secondaryWeapons, waitingWeapons;
    std::vector<Formation*> formations;
    std::vector<Item*> items;
    std::vector<SupportUnit*> primaryBatteries, waitingBatteries;
    std::vector<Aircraft*> primaryAircraft, waitingAircraft;
    std::vector<Minefield*> minefields;
    std::vector<Ied*> primaryIeds, secondaryIeds;
    std::vector<Building*> buildings, standingBuildings, collapsedBuildings, collapsingBuildings;
    // Drawn by the opaque pass with their see-through mark set, this frame.
    std::vector<Building*> seeThroughBuildings;
    std::vector<Bridge*> bridges;
    // The battle owns its buildings and bridges; the lists point into these.
    std::vector<std::unique_ptr<Building>> ownedBuildings;
    std::vector<std::unique_ptr<Bridge>> ownedBridges;
    // The scenario's buildings and bridges, made in record order into the lists;
    // the bridges rest on the map being built.
    std::vector<Building*>& createBuildings(const std::vector<BuildingMapRecord>& records, uint32_t mapSeed = 1);
    void createBridges(const std::vector<BridgeRecord>& records);
    // Empties the set and adds the tiles every bridge passes low over.
    void collectBridgeCells(std::set<std::pair<int32_t, int32_t>>& tiles) const;
    // Every flavor object, and those of the sight-blocking types; the battle owns
    // them (ownedFlavorObjects) and the lists point into them.
    std::vector<FlavorObject*> flavorObjects, pointFlavorObjects;
    std::vector<std::unique_ptr<FlavorObject>> ownedFlavorObjects;
    // A flavor object of the record made on the map and entered in the lists.
    FlavorObject* createFlavorObject(BattleMap& onMap, const FlavorObjectRecord& record, uint32_t side, bool revealed,
                                     float x, float y);
    // The standing flavor object other than exclude within 10 m of the point
    // whose footprint holds the point's tile; that tile must carry an obstacle
    // class, the object's own. Null when there is none.
    FlavorObject* flavorObjectAtTile(const Vec3& point, const FlavorObject* exclude) const;
    // Whether the segment meets a bridge as it stands (sight is blocked by it).
    bool segmentHitsBridge(const Line& segment) const;
    // Whether the segment meets a vehicle's model (armour answers at once) or
    // a shielded small-arms piece.
    SegmentBlocker segmentHitsVehicleOrWeapon(const Line& segment);
    // Whether the segment meets a standing flavor object of the sight-blocking kinds.
    bool isPointInFlavorObject(const Line& segment) const;
    std::vector<ScheduledLaunch> scheduledLaunches;
    // For the view's announcements only (never saved): the explosions shown,
    // and the support rounds launched from the schedule until they land.
    ShownBlastLog explosionsShown, supportLandings;
    SupportRoundWatch supportRounds;
    std::vector<Fortification*> fortifications;
    std::vector<Trench*> trenches;
    std::vector<TrpMarker*> trpMarkers;
    // Short-lived effect puffs, and the smoke and dust puffs that block sight
    // (owned; deleted when their life ends).
    std::vector<PuffSprite*> effectSprites, obscurants;
    // The sheets, fires and wind of the battle's effects; they append their
    // puffs and flashes to the two lists above.
    std::unique_ptr<BattleEffects> effects;
    // The generator of the battle's own draws (see seedRandom).
    MapRandom random{MapRandom::stageSeed(0, uint32_t(MapStage::BattleDraws))};
    // The generator of its forces' and structures' draws, installed as the
    // battle's draw source while the battle lives (see seedRandom).
    MapRandom forceRandom{MapRandom::stageSeed(0, uint32_t(MapStage::BattleForces))};
    BattleDrawsFrom<MapRandom> forceDraws{forceRandom};
    PeriodicTimer aiTurnTimers[2];
    // The computer player: its groups and plan queues, made on first need; the
    // battle steps its groups in simulated battle rows, deploys them when the
    // first orders or set-up phase ends and asks it whether a side gives up.
    std::unique_ptr<AiPlayer> computerPlayer;
    AiPlayer& ensureComputerPlayer();
    // Once, as the first set-up or orders phase ends: the computer sides' units
    // and works join their groups, which deploy and order their first moves,
    // and each computer side's planned support orders go to its sources.
    void prepareComputerPlayer();
    // The first team of a computer side's spotter ranking (the best link first)
    // over all its groups; null for the player's own side, in a game between
    // people, and for a side without groups or without a team that can act.
    Team* bestComputerTeam(uint32_t side);

    // Pools (created with the battle) and their lists.
    std::unique_ptr<OwningFreeListPool<Projectile>> projectilePool;
    std::vector<Projectile*> projectiles;
    std::unique_ptr<OwningFreeListPool<ThrownGrenade>> grenadePool;
    std::vector<ThrownGrenade*> thrownGrenades;
    std::unique_ptr<OwningFreeListPool<CasualtyMarker>> casualtyMarkerPool;
    std::vector<CasualtyMarker*> casualtyMarkers;
    std::unique_ptr<RecyclingList<MarkerSprite>> groundMarkers, beams, wideBeams, markers3d, spriteMarkers;
    std::unique_ptr<OwningFreeListPool<CasingDebris>> casingPool;
    std::vector<CasingDebris*> casings;
    std::unique_ptr<OwningFreeListPool<ProjectileReplica>> replayProjectilePool;
    std::vector<ProjectileReplica*> replayProjectiles;
    std::unique_ptr<OwningFreeListPool<GrenadeReplica>> replayGrenadePool;
    std::vector<GrenadeReplica*> replayGrenades;

    // ---- Turns (battle/turns) ----
    // Seeking inside the turn being replayed: back to its start and forward
    // again for an earlier time, forward by the missing slices for a later one.
    void replayTo(uint32_t time);
    void replayToTurnStart() { replayTo(turnStart); }
    void replayBy(int32_t deltaMs);
    // Plays the journal's current queue up to the time (seek: sounds are held).
    void playJournalUntil(uint32_t time, bool seek);
    // The replay of the turn has reached its end (only in replay rows).
    bool isTurnOver() const;
    // Opens the turn at the game time without computing it.
    void restartTurnTimer();
    // Empties the map's per-phase change sets as a computed phase starts;
    // `start`, when given, is the time its tiles' restore records carry.
    void beginComputedPhase(std::optional<uint32_t> start);
    // Removes every effect before a replay.
    void clearReplayEffects();

private:
    // The turn logic drives the battle through it (battle/turns).
    friend class BattleTurnHost;
    // The battle's answers to the journal and to the entities.
    class Links : public JournalBattle, public EntityLists, public MapHost {
    public:
        explicit Links(Battle& b) : battle(b) {}
        bool mayPost() const override;
        void retireIed(Ied* ied) override;
        void placeUnitInList(bool primary, GameEntity* e) override { battle.placeUnitInList(primary, e); }
        void mapRegistered(BattleMap& m) override;
        void loadProgressStep() override {}
        void resetSightCache() override { battle.resetSightCache(true); }
        void createBridges(const std::vector<BridgeRecord>& records) override { battle.createBridges(records); }
        void createBuildings(const std::vector<BuildingMapRecord>& records, uint32_t mapSeed) override {
            battle.createBuildings(records, mapSeed);
        }
        uint32_t buildingCount() const override { return uint32_t(battle.buildings.size()); }
        MapBuilding* mapBuilding(uint32_t i) override;
        const CellBuilding* buildingAt(uint32_t i) const override;
        // The storey cell of the standing building holding the point at its height.
        MapCell* buildingCellAt(const Vec3& p) override;
        // The deck height of a standing bridge under the point.
        bool bridgeDeckAt(const Vec3& p, float& deck) const override;
        uint32_t bridgeCount() const override { return uint32_t(battle.bridges.size()); }
        // The point on the deck a bridge route key names.
        bool bridgeRouteKeyPosition(uint32_t key, Vec3& out) const override;
        MapBridge* mapBridge(uint32_t i) override;
        const CellBridge* bridgeAt(uint32_t i) const override;
        void collectBridgeCells(std::set<std::pair<int32_t, int32_t>>& tiles) override {
            battle.collectBridgeCells(tiles);
        }
        float random01() override { return battle.random.fraction(); }
        // The map's cell (1) or tile (2) search has started.
        void mapSearchStarted(uint32_t kind) override { battle.activeSearchKind = kind; }
        void resetFlavorObjectCounters() override;
        MapFlavorObject* createFlavorObject(BattleMap& m, const FlavorObjectRecord& record, uint32_t side,
                                            bool revealed, float x, float y) override;
        MapFlavorObject* flavorObjectAtTile(const Vec3& point, const MapFlavorObject* exclude) override;
        // The ground clutter bends in the battle's wind, shows as far as the
        // view's zoom lets it, is shaded while shadows are cast and thins out
        // on snow.
        const WindModel* windModel() const override;
        float clutterDistanceScale() const override { return battle.clutterDistanceScale; }
        bool shadowsEnabled() const override { return battle.shadowsEnabled != 0; }
        int32_t groundCoverClass() const override { return battle.groundCoverClass; }
        // The battle vouches for the clutter's inputs: nothing of its world places plants anew but a ground edit.
        bool clutterWorldStamp(uint64_t& stamp) const override;
        // The battle's trenches, whose surface is the ground inside them.
        const std::vector<const MapTrench*>& trenches() const override;

    private:
        Battle& battle;
        // Refilled from the battle's trench list at every call.
        mutable std::vector<const MapTrench*> trenchView;
    };
    Links links{*this};
    // The map's edits go into the journal through it.
    JournalMapEdits mapEdits;
    bool destroyed = false;
    // The carriers being dispersed by spawnProjectile (to refuse a cycle).
    std::vector<uint32_t> dispersing;

    bool identityScreenAsked = false;
    // The set-up's works are in the map (a set-up row's exit committed them).
    bool deploymentCommitted = false;
    // While a saved battle is read back the journal takes nothing: what the
    // forces read post (a squad's active flag) is in the saved journal already.
    bool readingSavedState = false;

    void entryStep(int32_t step);
    // Steps of the turn logic, the world queries, scoring and the network messages
    // that the phases call.
    void beginOrdersPhase(bool clearJournal);
    void computeTurn();
    void postStateRecords();
    void commitDeployment();
    // The clearance above over the battle's map (1 without a map).
    float segmentClearanceThroughObjects(const Line& segment, bool countAll, bool nearRule, bool* outNear) const;
    void scoreComputedTurn();
    void sendStateSync();
    void restartComputerPlayer();
    // Discards the map's set-up zones; whether it held any.
    bool discardSetupZones();
    void replayStep();
    void holdAtHostPause();
    bool aiWantsToEndBattle(uint32_t side) const;
    void exitAction(int32_t action);
    void deploymentReset();
    void intelligenceReveal();
    void supportIndicators(uint32_t& artillery, uint32_t& air) const;
    void lagGuard(bool isClient);
    // Deletes the puffs whose life has ended.
    void removeExpiredEffects();
};

// The current battle, or null.
extern Battle* battleInstance;

// A target reference point marker: a point a side has registered for its fire.
// It enters the battle's markers when made; the battle owns it.
class TrpMarker : public WorldObject {
public:
    // Registers itself with the battle (which then owns it).
    TrpMarker(uint32_t side, const Vec3& point);
    // The saved form: the world object's record, then the side (one byte). The
    // marker read is registered like a new one; null when the stream ends early.
    static TrpMarker* read(Stream& s);
    void save(Stream& s) const;

    uint32_t side;
};
