// The soldier: one infantryman or crew member of the battle. It is at once a
// skinned figure in the 3D world, a game entity that takes orders and runs its
// behaviour states, a combatant that sees, shoots and is targeted, a route
// planning task of the timer queue and an identified object that records,
// messages and saved links name by its soldier id. Teams create their soldiers
// (Soldier::create); the battle's entity lists own them.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/math/quaternion.h"
#include "core/math/shape.h"
#include "core/math/vec3.h"
#include "core/time/game_timer.h"
#include "core/time/periodic_timer.h"
#include "engine/animation/skinned_figure.h"
#include "map/sight/target_ref.h"
#include "soldiers/animation/animation_request.h"
#include "soldiers/drawing/soldier_drawing.h"
#include "soldiers/states/crew_station_action.h"
#include "units/combat/combatant.h"
#include "units/force_member.h"
#include "units/game_entity.h"
#include "units/id_registry.h"
#include "units/supply/ammo_tally.h"

class AnimationSet;
class BattleMap;
class Building;
class Bridge;
class CarriedItem;
class Grenade;
class PickupRoundTable;
class Team;
class Unit;
class Vehicle;
class Weapon;
struct StructurePlace;
struct VisionDevices;

// What a soldier takes from the unit that creates it (the team's unit data).
struct SoldierUnitData {
    uint32_t side = 0;
    uint32_t nation = 0;   // row of the nation (force) table
    uint32_t branch = 0;
    // The values the soldiers take their quality from.
    uint32_t level = 2;          // 0..5
    uint32_t motivation = 2;     // 0..5
    uint32_t fitness = 1;        // 0..2
    int32_t leadership = 0;      // -2..2
    uint32_t quality = 0;
    uint32_t supply = 4;         // 0..4
    uint32_t uniformVariant = 0; // the unit's uniform variant row, 0 any
    uint8_t formationA = FormationTag::kNoFormation;
    uint8_t formationB = FormationTag::kNoFormation;
    int8_t groupNumber = 0;      // 0..7
    std::string leaderName;      // the name of the team's first soldier; empty draws one
};

// The soldier's entry in a force roster (campaigns carry soldiers over): the
// soldier writes his id into it and takes what it sets.

// One pending movement point.
struct MovePoint {
    Vec3 point;
    Building* building = nullptr;
    Bridge* bridge = nullptr;
};

// One shot of the soldier's recent history.
struct ShotRecord {
    Vec3 from;
    Vec3 at;
    float factor = 0.0f;
    uint32_t timeMs = 0;
    bool operator==(const ShotRecord&) const = default;
};

// Links of a soldier read from a saved game, kept as ids until every object
// of the battle is read.
struct SoldierStoredLinks {
    uint32_t carrierVehicle = 0;
    uint32_t servedSoldier = 0, team = 0, firstTeam = 0, lastFiredWeapon = 0, heldItem = 0;
    uint32_t weapons[3] = {};
    uint32_t aidedSoldier = 0, lastTargetSoldier = 0;
    std::vector<uint16_t> items, grenades, carriedItems;
    struct MovePointIndexes {
        int16_t building = -1, bridge = -1;
    };
    std::vector<MovePointIndexes> movePoints;
};

// Kit flags and values issued from the soldier's kit row.
struct SoldierGear {
    uint32_t gearFlags = 0;        // four flag bytes; the first two are the radio flags
    uint32_t visionDevice = 0;     // vision device row, 0 none
    uint8_t equipmentFlags[4] = {};  // the first marks binoculars
    uint8_t singleFlag = 0;
    uint8_t extra[3] = {};
    int32_t count = 0;
    int32_t counter = 0;
    bool operator==(const SoldierGear&) const = default;
};

// A weapon a roster soldier carries: kinds 2 and 3 a small arm (with any
// weapon attached to it), 4 and 5 a launcher, 6 and 7 a mortar; 0 none.
struct RosterWeaponEntry {
    uint32_t kind = 0;
    uint32_t type = 0;
};

struct RosterSoldierRecord {
    uint32_t soldierId = 0;
    std::string name;            // empty: the record carries no name
    uint32_t appearanceSeed = 0;
    int32_t leadership = 0;
    bool setsWoundLevel = false;
    uint32_t woundLevel = 0;
    bool setsFatigue = false;
    int32_t fatigue = 0;
    // A soldier carried over from an earlier battle keeps what he carried then.
    bool listsEquipment = false;
    AmmoTally ammunition;
    SoldierGear gear;
    RosterWeaponEntry weapons[2];
    std::vector<uint32_t> grenadeTypes;      // grenades and items, one entry each
    std::vector<uint32_t> carriedItemTypes;
};

class MeshInstance;

// A model hung on one of the figure's nodes (helmet, pouches, radio...).
class FigureAttachment {
public:
    explicit FigureAttachment(uint32_t equipmentRow);
    virtual ~FigureAttachment();
    uint32_t equipmentRow = 0;
    int32_t boneId = -1;
    std::string nodeName;                 // the figure's node it hangs on
    std::unique_ptr<MeshInstance> model;  // built with the figure; null before
};

// What the soldier last posted to the journal and when (0 = never posted). Not saved.
struct SoldierPostingMemory {
    Vec3 lastPostedPosition;
    uint32_t lastPositionPostTime = 0;
    Quaternion lastPostedOrientation{0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t lastOrientationPostTime = 0;
    const Weapon* lastPostedWeapon = nullptr;
    uint32_t lastWeaponPostTime = 0;
    const Grenade* lastPostedHeldItem = nullptr;
    uint32_t lastHeldItemPostTime = 0;
    int32_t lastPostedState = 0;
    uint32_t lastStatePostTime = 0;
    uint32_t lastPostedPosture = 0;
    uint32_t lastPosturePostTime = 0;
    uint32_t lastPostedWoundLevel = 0;
    uint32_t lastWoundPostTime = 0;
    uint32_t lastPostedTimeOutOfAction = 0;
    uint32_t lastOutOfActionPostTime = 0;
    const WorldObject* lastPostedCarrier = nullptr;
    uint32_t lastCarrierPostTime = 0;
};

// Combatant's position and velocity under names that leave the world object's
// position and velocity fields visible on the soldier.
class SoldierCombatantPart : public Combatant {
public:
    using Combatant::Combatant;
    Vec3 position() const final { return combatantPosition(); }
    void velocity(Vec3& out) const final { out = combatantVelocity(); }
    virtual Vec3 combatantPosition() const = 0;
    virtual Vec3 combatantVelocity() const = 0;
};

using SoldierIdHandle = IdHandle<Soldier>;

class Soldier : public SkinnedFigure,
                public GameEntity,
                public SoldierCombatantPart,
                public GameTimer,
                public SoldierIdHandle {
public:
    using WorldObject::position;
    using WorldObject::velocity;
    using GameEntity::state;

    static constexpr uint32_t kRemovalDelayMs = 9000;
    static constexpr uint32_t kNoCrewRole = 99;
    static constexpr uint32_t kRecentFireMs = 21000;
    static constexpr int32_t kUnknownRank = -1;
    static constexpr uint32_t kMaxAppearanceSeed = 32766;
    // The priority of the soldier's route planning in the timer queue.
    static constexpr uint32_t kRoutePriority = 100;
    // The figure's bounds about its local centre.
    static constexpr float kBoundsRadius = 2.0f;

    // Builds the soldier of a team's slot: chooses its weapon and uniform, then
    // constructs it. The team's constructor calls this for each filled slot.
    static std::unique_ptr<Soldier> create(uint32_t soldierType, int32_t rank, uint32_t slotIndex,
                                           const SoldierUnitData& unitData, RosterSoldierRecord* rosterSoldier);

    Soldier(uint32_t soldierType, int32_t rank, uint32_t slotIndex, const SoldierUnitData& unitData,
            RosterSoldierRecord* rosterSoldier, uint32_t uniformRow, uint32_t weaponRow, uint32_t weaponVariant,
            uint32_t kitRow, const std::string& name, std::vector<std::string> variantTags);
    // The saved-game record (see writeSaved). A record cut short or holding more
    // than a soldier can leaves savedRecordComplete false: the loader discards it.
    Soldier(Stream& s, uint32_t dataVersion);
    ~Soldier() override;

    // ---- Equipment hand-over (soldiers/figure/equipment_handover.cpp) ----
    // This soldier (the giver: fallen, captured or leaving his team) hands
    // his kit to the receiver: a deployed crew weapon from a vehicle seat,
    // carried items, ammunition, gear, weapons by their carry classes, items
    // and grenades. The receiver stops taking once he is out of the fight or
    // carries kHandOverLoadLimitKg; what is not passed stays with the giver.
    // With mergeAmmunition the whole tally passes, else only the rounds the
    // giver's unit can use.
    void transferEquipment(Soldier* receiver, bool mergeAmmunition);
    static constexpr float kHandOverLoadLimitKg = 75.0f;
    // In the fight and carrying less than the hand-over limit.
    bool hasRoomToCarry() const;
    // Empties the fire plan, lets go of vehicle-mounted weapons, puts a lone
    // secondary weapon in hand and moves a third weapon into a free slot.
    void tidyWeaponSlots();
    // One of his slots holds a weapon of the same weapon row.
    bool hasSameWeaponType(const Weapon* weapon) const;
    // The kg he carries; with excessOnly what lies beyond his 10 kg allowance.
    float carriedLoad(bool excessOnly) const;

    // ---- Pickup costs (soldiers/figure/soldier_pickup.cpp) ----
    // How heavily he is laden, 0..6: his weapons' carry classes, rounds,
    // items, grenades, radio and gear.
    uint32_t loadClass() const;
    // What it costs him to take up the weapon (any, when null) lying at the
    // point (where he stands, when null): distance, his own arms and load,
    // wounds, role and crew post; kNoPickup when he is out of the fight,
    // serves a crew weapon, has both hands full or the point lies beyond
    // 25 m (soldiers/figure/pickup_costs.h).
    int32_t weaponPickupCost(const Weapon* weapon, const Vec3* point, bool withLoad) const;
    // The key by which a team short of men lets him go (lowest first): his
    // role and load plus a draw of the battle's; kNoPickup for a man who must
    // stay (crew weapon, carried kit, heavy rounds, leaders and observers).
    int32_t itemPickupCost(const PickupRoundTable& rounds) const;
    // The first of his two slots holding a crew-served weapon that is not a
    // vehicle's, or null.
    Weapon* crewServedWeapon() const;

    // ---- Figure and equipment ----
    // Issues ammunition, weapons, launcher, grenades and items from the soldier
    // type's loadout and kit, scaled by the supply level.
    void issueEquipment(uint32_t supply, uint32_t quality, uint32_t weaponType, int32_t loads);
    // The roster record's kit instead: its tally, gear, weapons (small arms
    // loaded with their first usable type), grenades and carried items.
    void equipFromRoster(const RosterSoldierRecord& record, uint32_t quality);
    // On foot in deep ground cover (snow, mud) outside buildings and off
    // bridges he stands lower by the mission's cover depth.
    void sinkIntoGround();
    // After the ground sank under him (a crater): a man on foot left standing
    // above it is put back onto it; riders, men in a building's storeys and
    // men on a bridge stand on what holds them.
    void settleOnGround();
    // His weapons (those not on a vehicle's mount) take him as their owner again.
    void relinkWeapons();
    void issueWeapon(uint32_t weaponType, int32_t loads, bool withExtraAmmunition, uint32_t supply, uint32_t quality);
    void addWeapon(Weapon* weapon);
    void addAmmunition(uint32_t type, int32_t rounds);
    // Hands up to count rounds of the type out of his tally (type 552: the
    // first the weapon takes; a null weapon takes only real types); the type
    // becomes the one given when any was. Returns the rounds given.
    int32_t giveAmmunition(uint32_t& type, const TallyWeapon* weapon, int32_t count);
    void addGrenadeOrItem(Grenade* item, uint32_t type);
    // Puts the better long-range weapon in hand.
    void orderWeapons();
    void swapWeapons(bool clearTarget);
    // The uniform's equipment entries that apply to this soldier become attachments.
    void chooseAttachments();

    // Replaces the figure's placeholder materials with the uniform's textures
    // (the appearance seed picks their variants) and builds the attachment models.
    void assembleFigure();
    // The figure's textures and the models of its attachments (the part of the
    // assembly a man read from a saved game needs, his saved state kept).
    void dressFigure();

    // ---- Drawing ----
    void draw(float alpha) override;
    // What the weapon's drawing asks of the figure a carried weapon is attached to.
    struct WeaponHold {
        Vec3 point;
        uint32_t holdMode = 0;
        float blend = 0.0f;
        SkinnedMeshInstance* mesh = nullptr;
        bool inUse = false;
    };
    WeaponHold weaponHoldInfo() const;
    void requestAimAnimation(uint32_t mode, uint32_t flag, uint32_t blendMs, uint32_t posture);
    // Where his head and pelvis bones are in the world in the pose he shows
    // now (the points other shooters aim between); false when his figure has
    // no posed skeleton to read them from.
    bool headAndPelvisPositions(Vec3& head, Vec3& pelvis);
    void requestSeatTurn(uint32_t value, uint32_t posture, float angle);
    void requestMoveAnimation(uint32_t kind, const Vec3& point, float angle, float blend);
    // Skeleton detail and animation pacing chosen by the last draw.
    uint32_t skeletonDetail = 7;
    uint32_t animationPacing = 1;
    std::unique_ptr<MeshInstance> heldWeaponModel;
    std::string heldWeaponModelName;
    std::unique_ptr<MeshInstance> binocularsModel;
    std::unique_ptr<MeshInstance> slungWeaponModel;
    std::string slungWeaponModelName;
    std::unique_ptr<MeshInstance> crewWeaponModel;  // the team's crew-served weapon in his hands
    std::string crewWeaponModelName;
    // What decides whether his secondary weapon shows slung at the mesh level in use.
    SlungWeaponFacts slungWeaponFacts(uint32_t meshLevel) const;
    // A click on him is a click on his team; nothing without one.
    void onPicked() override;

    // ---- Team membership ----
    // Leaves the present team (record 26 with no team) and joins the new one
    // (record 26 again); nothing for the present team or a team of another side.
    // A silent join does not enter the soldier in the team's member list.
    void joinTeam(Team* newTeam, bool silent);
    void leaveTeam();

    // ---- Journal records ----
    // Once per battle step while the journal records: a record for every
    // replicated attribute that changed, paced for position and heading.
    void postJournalChanges();
    void postPositionIfDue();
    void postPositionRecord();
    void postHeadingRecord();
    void postHeldItemRecord();
    void postStateRecord();
    void postPostureRecord();
    void postWoundRecord();
    void postCarrierRecord();
    void postTeamRecord();
    void postFullStateRecord();
    void postAmmunitionRecord();
    void postWeaponsRecord();
    // ---- Their replay (the journal's record classes call these) ----
    void applyPositionRecord(const Vec3& point, uint32_t timeMs);
    void applyHeadingRecord(float heading);
    void applyHeldItemRecord(uint16_t grenadeId);
    // The state is set directly, without the state change's entry actions.
    void applyStateRecord(uint32_t newState);
    void applyPostureRecord(uint32_t newPosture);
    void applyWoundRecord(uint32_t wound, uint32_t outOfAction);
    void applyCarrierRecord(Vehicle* vehicle);
    void applyTeamRecord(Team* newTeam);
    bool applyFullStateRecord(Stream& s, uint32_t dataVersion) { return readState(s, dataVersion); }
    void applyAmmunitionRecord(const AmmoTally& tally) { ammunition = tally; }
    void applyWeaponsRecord(const uint16_t weaponIds[3]);
    // Record 16: the request and posture are taken and played, not posted again.
    void applyAnimationRecord(const AnimationRequest& request, uint32_t posture);
    // The battle's playback frame: the animation set resolved again when the
    // equipment changed, the drawn mark cleared and the figure's playback
    // stepped. Only what is drawn moves: the state the records set, which the
    // next computed turn starts from, stays as they set it.
    void replayStep();

    // ---- Records ----
    static constexpr uint32_t kNewestDataVersion = 155;
    // The layout the saved record's parts are written in: a saved battle is read
    // under its file's version, never older than this for a file holding soldiers,
    // so every part must be written as the newest reader of it expects.
    static constexpr uint32_t kSavedLayoutVersion = kTargetWideIdVersion;
    static constexpr uint32_t kRankVersion = 58, kUniformVersion = 58, kVariantTagsVersion = 117;
    static constexpr uint32_t kMoveTimerVersion = 63, kAttachmentsAfterVersion = 57;
    static constexpr uint32_t kMaxMovePoints = 10000, kMaxShotHistory = 25, kMaxAttachments = 36;
    static constexpr uint32_t kReservedTailBytes = 91;
    void writeSaved(Stream& s) const;
    // Stored ids into pointers, once every object of the battle is read.
    void resolveIds() override;
    void resolveLinksAfterLoad() { resolveIds(); }
    // The replicated state record (network state sync, journal full-state records).
    void writeState(Stream& s) const;
    // Reads the rest of a state record for this soldier. The record is read whole
    // before anything changes: false, changing nothing, when it is cut short.
    bool readState(Stream& s, uint32_t dataVersion);
    // Reads the id and hands the record to that soldier: the soldier read, or
    // null when the id names no soldier (the caller's framing must skip the
    // record) or the record is short.
    static Soldier* readStateById(Stream& s, uint32_t dataVersion);
    bool savedRecordComplete = true;
    // What the stream constructor reads before the figure exists.
    struct LoadedHead;

    // ---- Accessors ----
    int32_t getRank() const { return rank; }
    void setRank(int32_t r) { rank = r; }
    // Row of the soldier role table.
    uint32_t role() const;
    // The station role in the vehicle when the soldier serves a station weapon
    // of a mobile vehicle, else role().
    uint32_t roleAt(const Vehicle* vehicle) const;
    // The team's parent squad when it has one, else the team.
    Unit* unit() const override;
    // The vehicle the soldier rides, or null.
    Vehicle* vehicle() const;
    // The carrying vehicle's combatant part inside a vehicle, else the soldier's own.
    Combatant* combatantPart();
    // The last fired weapon's signature (m) for 21000 ms after the shot, else 0.
    float recentFireSignature(uint32_t now) const;
    // A changed served object is stored, the animation set goes stale and the team recounts its crews.
    void setServedObject(Soldier* served);
    // Who carries this soldier's ammunition: the team's gunner for a complete
    // crew-served weapon, the assistant for a weapon that needs one; else null.
    Soldier* ammunitionBearer() const;
    // Places the world parts of both weapons at the soldier with his heading.
    void alignWeapons();
    uint32_t slotIndex() const { return number; }

    // ---- Game entity ----
    void setActive(bool on) override;
    // Leaves the team and deactivates.
    void deactivate() override { detach(); }
    void detach();
    void forgetSoldier(Soldier* s) override { forgetSoldierTarget(s); }
    void forgetVehicle(Vehicle* v) override { forgetVehicleTarget(v); }
    void forgetSoldierTarget(const Soldier* s);
    void forgetVehicleTarget(const Vehicle* v);
    // Runs the new state's entry action.
    void onStateChanged(int32_t oldState, int32_t newState) override;
    // The battle tick: weapons laid at the figure, links checked, the state's
    // behaviour (and those of states it changes to, a few at most), then
    // velocity and fatigue.
    void update(uint32_t msElapsed) override;
    void dropCellRange(uint32_t, uint32_t, bool) override {}
    bool advanceOrder() override;
    // The soldier's own order kinds 18..25 (the team gives them).
    bool executeOrder() override { return chooseNextState(); }
    bool chooseNextState();
    // Order kinds 18 and 20: to the crew position of the weapon (the team's
    // first usable one when null) for the role (his own when negative), or turn
    // to face along it when there; mode 1 ends with follow-up action 2.
    bool goToCrewPosition(uint32_t mode, Weapon* weapon = nullptr, int32_t role = -1);
    // Order kind 22: take the crew position at the team's first usable weapon;
    // whether he did.
    bool takeCrewPosition(bool deploy);
    // A crew member (not the gunner) standing idle with a crew weapon's set.
    bool isCrewIdle() const;

    // ---- States ----
    static constexpr uint32_t kKeepPosture = 4;
    static constexpr uint32_t kKeepFollowUp = 8;
    // A posture change passes through the transition state 39, the requested
    // state waiting in pendingState; nothing changes once the soldier is a casualty (41).
    void setState(int32_t newState, uint32_t newPosture = kKeepPosture, uint32_t followUp = kKeepFollowUp);
    bool isBusy() const;
    int32_t stateGroup() const;
    bool isInStandState() const { return state == 3 || state == 4; }
    // The state row's moving flag, or a follow-up action that moves (4 or 5).
    bool isMovingByState() const;
    // Row of the speed class table the soldier moves at; `ask` asks for the
    // class it would take on its own.
    uint32_t speedClass(bool ask) const;

    // ---- Animation requests ----
    // Posts the request when due and makes the figure carry it out.
    void applyAnimationRequest(bool immediate, bool noPacing, bool stamp);
    void postAnimationRecord(const AnimationRequest& request, bool stamp);
    // The figure carries out the request (no posting).
    void playAnimationRequest(bool immediate);
    void requestAction(uint32_t action, uint32_t posture, uint32_t fadeMs, bool noPacing = false, bool stamp = false);
    void requestReadyAnimation();
    void requestTurn(float angle);
    void requestTurnToMovePoint();
    void requestWalk();
    void requestStationPose(uint32_t pose);
    void requestPostureChange();
    void requestActionAnimation(uint32_t heavyAction, uint32_t posture, uint32_t fadeMs);
    // The footstep cue of the surface under the soldier.
    uint32_t movementCue(bool prone) const;
    // Resolves the animation set of the weapon in hand.
    void refreshAnimationSet();

    // ---- World object ----
    ObjectKind kind() const override { return ObjectKind::Soldier; }

    // ---- Combatant ----
    uint32_t targetClass() const override { return 0; }
    bool isMoving() const override { return !moveQueue.empty(); }
    Vec3 combatantPosition() const override { return WorldObject::position; }
    Vec3 combatantVelocity() const override { return WorldObject::velocity; }
    bool isInsideVehicle() const override { return carrier != nullptr; }
    bool isInAction() const override { return timeOutOfAction == 0; }
    uint32_t side() const override { return tag.side; }
    bool isLocalPlayerSide() const override;
    // The map cell under the soldier (under his vehicle when riding), looked up
    // again only when he has moved.
    MapCell* mapCell() override;
    uint32_t mapCellIndex() override { return 0; }
    bool isSheltered() const override { return isSheltered(false); }
    // false: in one of its building's own storey cells; true: a building stands here.
    bool isSheltered(bool inBuilding) const;
    bool isVisibleToPlayer() const override { return true; }
    void refreshContactMarker() override {}
    // By his posture through his concealment (soldiers/combat/soldier_sighting.cpp).
    float sightingRange() const override;
    float weatherSightingRange() const override;
    // At least sightingRange(), worked out without the ground under him: no
    // cover lengthens the range, so the range in the open bounds it. The
    // sighting pass asks it first and needs the exact range only for the
    // few observers whose draw could succeed.
    float sightingRangeBound() const;
    // The vision devices he looks through, in ascending order of their
    // numbers: riding, those of his station, and no more while the vehicle
    // shuts him in; then his kit's device, his weapons' sights and, on foot,
    // his binoculars while his state lets him raise them. A man who looks out
    // without any sight still has the naked eye.
    void collectVisionDevices(VisionDevices& out) const;
    // His movement's code (still or riding: the standing row's); how far off
    // he can be heard, by his training and his pace.
    int32_t speedClassCode() const override;
    float exposureArea() const override;
    uint32_t carriedItemCount() const override;
    uint32_t exposureLevel() const override;
    uint32_t unitVisionClass() const override { return 0; }
    // In action and neither surrendering (90) nor surrendered (93).
    bool isTargetFor(uint32_t side, bool flag, uint32_t weaponRow) const override;
    bool isSoldierOrVehicle() const override { return true; }
    bool isSoldier() const override { return true; }
    Soldier* asSoldier() const override { return const_cast<Soldier*>(this); }
    uint64_t contactOrderId() const override { return id; }

    // ---- Timer queue task (route planning) ----
    // The route planning task: true when finished (its status in routeStatus()).
    bool run(uint32_t budgetMs, bool resumed) override { return runRoutePlanning(budgetMs, resumed); }
    // The map changed under an interrupted search: it starts again.
    void restart() override;
    bool runRoutePlanning(uint32_t budgetMs, bool resumed);
    enum class RouteStatus : uint32_t { Nothing = 0, Running = 1, Found = 2 };
    RouteStatus routeStatus() const { return GameTimer::state <= 2 ? RouteStatus(GameTimer::state) : RouteStatus::Nothing; }
    void setRouteStatus(RouteStatus s) { GameTimer::state = uint32_t(s); }

    // ---- Route planning and the move queue ----
    // Starts a walk to the point: false (nothing changed) for a point at or
    // below 0 in both x and y.
    bool moveTo(const Vec3& point, uint32_t followUp);
    // Walks the cells (the team's route, front first) to a spot of the last:
    // his route is planned cell by cell in the timer queue. No cells: he rests.
    void followRouteCells(std::vector<uint32_t> cells);
    // Drops the points already within reach (at least one stays).
    void skipReachedPoints();
    // Removes middle points of short straight stretches over plain ground.
    void smoothMoveQueue();
    // Found route nodes become move points; an overlong queue is cut short.
    void appendRouteNodes(RouteStatus status, const std::vector<uint32_t>& nodes);
    bool isNearMoveEnd() const;
    // Where his walk ends (the last move point, else where he stands) as a
    // route node: a storey's interior node, a deck's node, else the tile
    // clamped into the map; the cell and the kind of place come with it.
    StructurePlace pathEndNode() const;
    // The route node of his spot in his team's destination cell; false when
    // the team gave him none.
    bool spotNodeId(uint32_t& node) const;
    // The octant (0..7) he faces a spot for: his team's ordered facing, else
    // toward his target, else toward his team's threat.
    uint32_t spotFacingOctant() const;
    // Replaces the move queue by the best free spot of the cell his walk ends
    // in; false (the queue as it was) when the cell offers none.
    bool planSpotInCell();
    // On tiles whose terrain class carries the special flag (open ground only).
    bool isOnSpecialTerrain() const;
    // The route node (tile key) of the soldier's position.
    uint32_t routeNodeId() const;
    // The last move point; else the walk target while moving, else the position.
    Vec3 currentDestination(bool* moving = nullptr) const;

    // ---- What the battle's crowding tests read (soldiers/movement/soldier_crowding.cpp) ----
    // Who gives way to whom: a class by what he holds, serves or tends
    // (100 out of the fight ... 700 a deployed weapon) plus his slot in the team.
    int32_t priorityScore() const;
    // His state keeps him on his own spot (the state row's own-spot flag).
    bool isStationaryState() const;
    // His body for crowding: an upright capsule of radius 0.28 m from his feet
    // to his posture's eye height.
    Capsule bodyCapsule() const;
    // A sphere of radius 0.28 m at his feet: a man standing still.
    Sphere standingSphere() const;
    static constexpr float kCrowdingRadius = 0.28f;
    static constexpr uint32_t kMovePointsAfterCut = 100;

    // ---- Movement steps ----
    // True when the soldier's state changed (a blocked way).
    bool checkReroute();
    void advanceMoveQueue();
    void endMovement();
    bool shareTeamMateRoute();
    void mergeRouteCells();
    void checkObstacleAhead();
    void pushWalkTarget();
    // The posture the soldier takes when he comes to rest.
    uint32_t preferredPosture();

    // ---- Riding at a crew station (soldiers/states/soldier_crew_station.cpp) ----
    // Whether the vehicle steps him: aboard, and neither out of the fight,
    // giving up, nor leaving the battle.
    bool ridesAtStation() const;
    // One step of a rider: the vehicle's crew step for him gives his state
    // and the action his station shows, which he then plays. With no vehicle
    // under him he comes to rest. ms is the scratch value of the clip timing.
    void crewStationStep(uint32_t& ms);
    void applyCrewStationAction(const CrewStationAction& action, uint32_t& ms);
    // A scripted move into or inside the station (pose kind played, time scale
    // blend); it ends in state 83, the vehicle told he has arrived.
    void stationMove(uint32_t kind, const CrewStationAction& action, uint32_t& ms, float blend);
    // The climb out: the scripted move to the exit point, then on landing the
    // footfall, his weapons tidied and the walk away from the vehicle.
    void stationExit(uint32_t kind, const CrewStationAction& action, uint32_t& ms, float blend);
    // Off the vehicle: his unit's speaker may call out, he leaves the vehicle
    // and walks a few metres to a free spot beside it; on a bridge, or with
    // no spot found in 20 tries, he stays where he landed (state 1).
    void dismountNearVehicle();
    // Put straight into his seat: the seated pose.
    void requestSeatedPose();
    // Advances the scripted move; true once it has ended (at once when none runs).
    bool stepScriptedMove(uint32_t& ms);

    // ---- Facing the commanded direction (soldiers/states/soldier_facing.cpp) ----
    // At rest with nothing to shoot at: a man turns (or steps to a spot) to
    // face his unit's commanded angle, a gunner turns his set-up weapon to
    // it. True when he started something; flagC keeps whether he did not.
    bool faceCommandDirection();
    // At rest outside his team's cell (the cell of the piece it serves, else
    // its own): he walks back to a spot of it, his team packing up a piece he
    // holds first. A man in the open beside a house with the spot less than
    // 20 m off stays by the house. True when he set off.
    bool moveToFormationCell();

    // Whether he can put fire on an area `range` m off: a weapon of his with
    // area-fire rounds that he can use where he is (on foot, or the weapon is
    // mounted on his vehicle), else, on foot, the grenade he would throw next
    // when it reaches that far standing (soldiers/combat/grenade_throw.cpp).
    bool canAttackArea(float range) const;

    // ---- Fallen comrades (soldiers/states/soldier_comrades.cpp) ----
    // Whether a crewman keeps his own weapon in hand (`keep`): not while
    // riding nor as the piece's first man; at a set-up piece a man of no crew
    // post keeps it and the others as their post says (the result is then
    // `keep` too); otherwise a man of a special role keeps it unless he can
    // put fire on an area. False only at a set-up piece whose post takes it.
    bool keepsWeaponInCrew(bool& keep) const;
    // Asked at rest when the idle timer falls due: a soldier not in a fight
    // goes to a fallen team mate near him (kneeling by him, or walking to
    // his side first). True when he started.
    bool lookForFallenComrade();
    // Its two halves: a fallen team mate to go to, then the team's heavy
    // piece nobody works (its gunner's place, or taken in hand, or walked to).
    bool lookForCasualty();
    bool manTeamWeapon();
    // Kneels by aidedSoldier when facing him, else turns to him first; lets
    // him go when he is gone or farther than 2 m.
    void attendToSoldier();
    // Walks to the gunner's place at a set-up weapon he holds; not when he
    // stands within 0.5 m of it nor again within 5 s of the last such walk
    // (`gunnerMoveTime`). True when the walk started.
    bool moveToGunnerPosition(Weapon* weapon);
    // Target cleared and slots tidied, his secondary weapon goes to the
    // ground (no owner); null when he had none.
    Weapon* dropSecondaryWeapon();
    // Kneels to tend aidedSoldier (state 42).
    void startAttending();
    // State 42: once the tending time is over the comrade's kit passes to
    // this soldier and the comrade is taken off the field.
    void tendFallenComrade();
    // Runs and clears the follow-up action a move or turn left; false for
    // none.
    bool runFollowUpAction();

    // ---- Giving up (soldiers/states/soldier_surrender.cpp) ----
    // Asked while he stays pinned: a man of a broken unit, on foot, with an
    // enemy close and no friend standing near, drops his weapons and kneels
    // with his hands up (state 90). True when he did.
    bool trySurrender();
    // Puts the weapon in hand away (to the secondary slot, the secondary to
    // the third); with emptyHands nothing stays in hand, a third weapon being
    // dropped to make room.
    void stowWeapons(bool emptyHands);
    // Each deployed weapon of his slots is left where it stands.
    void dropDeployedWeapons();

    // ---- Speed, posture and position queries ----
    // How fast he may walk toward the point, 0..1 of the gait's clip speed.
    float speedFactor(const Vec3& target) override;
    // Fuzzy posture draw from pressure memberships u (3) and cover memberships v (4).
    static uint32_t drawPosture(uint32_t random, const float u[3], const float v[4]);
    float aimHeightFactor() const;
    // ---- Cover and firing posture ----
    // 0 covered, 1 partly, 2 exposed toward the heading turned by the offset.
    uint32_t coverLevel(float headingOffset) const;
    // The posture from which he can fire over the ground ahead, near the wish.
    uint32_t firingPosture(uint32_t desired, bool checkWeapon, bool checkTerrain) const;
    // How a blast at the point reaches him: 0 clear, 1 blocked, 2 blocked by armour.
    uint32_t blastShielding(const Vec3& point) const;

    // ---- Crew position search ----
    // Where the soldier stands to serve the weapon in the role: the weapon's
    // point, moved beside the reference crew member when it falls on ground a
    // crew cannot use, or his own position when that is nearer. False when
    // there is none. `flag` is the weapon's.
    bool crewPositionAt(Weapon* weapon, uint32_t role, Vec3& point, float& heading, bool& flag);

    // How well he suits the team a squad splits off of the kind (the squad
    // takes the highest); `a` is the unit the split asks about, or null.
    int32_t splitScore(uint32_t kind, Unit* a) const;

    // ---- Per-tick chores ----
    void updateFatigue();
    void idle();
    // How many behaviours one tick runs at most, following state changes.
    static constexpr uint32_t kBehaviourRunsPerTick = 4;
    // The game ms of the tick being run (the figure steps and fatigue use it).
    uint32_t figureDelta = 0;
    // False on the local player's side, else whether the play mode is below 2.
    bool isComputerSide() const override;

    FormationTag tag;

    uint32_t removalDelay = kRemovalDelayMs;
    int32_t rank = kUnknownRank;
    uint32_t uniformRow = 0;
    std::vector<std::string> variantTags;
    uint32_t soldierType = 0;
    std::string name;
    uint32_t level = 0;
    uint32_t motivation = 0;
    uint32_t fitness = 0;
    int32_t leadership = 0;
    uint32_t appearanceSeed = 0;
    Team* team = nullptr;
    Team* firstTeam = nullptr;
    int32_t shockPoints = 0;
    uint32_t crewRole = kNoCrewRole;
    Soldier* servedSoldier = nullptr;
    Soldier* aidedSoldier = nullptr;
    std::vector<uint32_t> routeCells;
    std::vector<uint32_t> routeCellsAlt;
    std::vector<MovePoint> moveQueue;
    Vec3 destination{-99.0f, -99.0f, -99.0f};
    int32_t positionRoomId = 0;
    int32_t fatigue = 0;
    uint32_t woundLevel = 0;
    uint8_t fallenFlag = 0;
    int8_t seatIndex = -1;
    uint8_t flagC = 1;
    uint8_t recoilPending = 0;
    uint8_t aimFailed = 0;
    TargetRef target{kTargetNoneWanted};
    uint32_t targetAmmoType = 0;
    float engagementScore = 0.0f;
    uint32_t attackMeans = 0;
    Vec3 aimPoint;
    Vec3 leadOffset;
    Vec3 recoilDrift;
    float rangeFactor = 1.0f;
    float wobbleFactor = 1.0f;
    Quaternion dispersionRotation = Quaternion::identity();
    float dispersionAngle = 0.0f;
    int32_t burstStartRounds = 0;
    Weapon* lastFiredWeapon = nullptr;
    Soldier* lastTargetSoldier = nullptr;
    std::vector<int32_t> firePlan;
    std::deque<ShotRecord> shotHistory;
    Grenade* heldItem = nullptr;

    PeriodicTimer reactionTimer;
    PeriodicTimer idleTimer;
    PeriodicTimer actionTimer;
    PeriodicTimer moveTimer;
    PeriodicTimer syncTimer;
    PeriodicTimer scanTimer;
    PeriodicTimer contactTimer;
    PeriodicTimer weaponSwapTimer;

    uint32_t timeOutOfAction = 0;
    uint32_t lastFireTime = 0;
    uint32_t burstStartTime = 0;
    uint32_t positionReviewTime = 0;
    uint32_t lastMoveTime = 0;
    uint32_t gunnerMoveTime = 0;
    uint32_t moveStartTime = 0;
    Weapon* primaryWeapon = nullptr;
    Weapon* secondaryWeapon = nullptr;
    Weapon* thirdWeapon = nullptr;
    AmmoTally ammunition;
    std::vector<Grenade*> items;
    std::vector<Grenade*> grenades;
    std::vector<CarriedItem*> carriedItems;
    SoldierGear gear;
    uint32_t kitRow = 0;
    std::vector<std::unique_ptr<FigureAttachment>> attachments;
    uint32_t posture = 0;  // 0 standing, 1 kneeling, 2 prone
    uint32_t previousPosture = 0;
    uint32_t followUpAction = 0;
    uint32_t pendingState = 1;
    uint8_t engagementPending = 0;
    AnimationRequest animation;
    AnimationSet* animationSet = nullptr;
    float clipBlend = 0.0f;
    uint8_t animationSetStale = 0;
    uint8_t loadedFromSave = 0;
    int32_t visibilityCacheTime = -1;
    uint8_t cachedVisible = 0;
    SoldierPostingMemory posting;
    uint32_t lastAnimationPost = 0;
    std::unique_ptr<SoldierStoredLinks> storedLinks;

private:
    void runBehaviour();
    // The behaviours of the fight (pinned, aiming, firing, reloading, throwing).
    void fightBehaviour(uint32_t code);
    void walkBehaviour();
    // The weapon-handling behaviours (soldiers/states/soldier_crew_behaviours.cpp):
    // a reload with an assistant, the assistant's part in it, taking up and
    // leaving a crew post, and loading a braced weapon alone.
    void crewBehaviour(uint32_t code);
    // State 90: waits with his hands up until an enemy takes him, or gives
    // it up when no enemy is left about him.
    void surrenderBehaviour();
    // Fallen (state 41): a grenade in hand drops, a man aboard a vehicle is
    // taken off it once his removal delay is over.
    void casualtyBehaviour(uint32_t now);
    // The route task's states: advance when found, wait while planning, else
    // fall back to the next planner or give up.
    void routeTaskBehaviour(bool turnsToNextPlanner, bool mergesCells);
    // A queued order becomes current (the behaviour stops there).
    bool takeQueuedOrder();
    // Advances the figure's motion by the tick; true when it ended.
    bool stepFigure();
    // The route-cells planning: one tile search per cell ahead.
    RouteStatus planAlongRouteCells(BattleMap& map, uint32_t& budget, bool resumed);
    Soldier(LoadedHead head, Stream& s, uint32_t dataVersion);
    bool readSavedBody(Stream& s, uint32_t dataVersion);
};

// Ticks whose chain of state changes reached the cap of behaviour runs.
uint32_t soldierBehaviourCapHits();
// How the day's temperature (degrees Fahrenheit) tires a moving man: least
// around 49 F, about 1.38 times in a 97 F heat and 1.49 times at -5 F.
float temperatureFatigueFactor(float fahrenheit);

// The periods of the soldier's timers that do not depend on his level.
constexpr uint32_t kSoldierIdlePeriodMs = 2500;
constexpr uint32_t kSoldierSyncPeriodMs = 60000;
constexpr uint32_t kSoldierScanPeriodMs = 500;
constexpr uint32_t kSoldierContactPeriodMs = 4000;
constexpr uint32_t kSoldierWeaponSwapPeriodMs = 25000;

// The name a soldier of the nation gets when none is given: a random entry of
// the nation's name list, "Abc" without one.
std::string randomSoldierName(uint32_t nation);
// The soldier's leadership from the unit's value, his slot and role class, and
// a draw r in [0, 1); clamped to -2..2.
int32_t soldierLeadership(int32_t unitValue, uint32_t slotIndex, uint32_t roleClass, int32_t nationTypical,
                          int32_t nationUpper, float r);
