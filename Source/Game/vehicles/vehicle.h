// A vehicle: one tank, armoured car, truck, carrier or static emplacement on
// the battle map. It is built from a force-roster entry (or read from a saved
// game) as an instance of one row of the vehicle type table, holds one state
// per location of its model (hull, turrets, mounts, weapons), per crew station,
// per mounted system and per hatch, and is stepped once per simulation step.
// Driving, hits and damage are told by the movement and hit code; this object
// keeps the fields they share.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/math/damped_spring.h"
#include "core/time/game_timer.h"
#include "core/time/periodic_timer.h"
#include "engine/models/model_instance.h"
#include "engine/world/world_object.h"
#include "map/sight/target_ref.h"
#include "units/combat/combatant.h"
#include "units/force_member.h"
#include "units/id_registry.h"
#include "units/supply/ammo_tally.h"
#include "vehicles/crew/crew_station.h"
#include "vehicles/damage/vehicle_hit_types.h"
#include "vehicles/movement/vehicle_mobility.h"
#include "vehicles/records/threat_contact.h"
#include "vehicles/types/vehicle_type.h"

class MapCell;
class Soldier;
class Stream;
class Unit;
class Weapon;
class Projectile;
class ThrownGrenade;
struct Explosion;
struct VehicleModelLevel;

// Condition codes.
// How open an occupant sits to a threat: 0 sheltered, 1 partly exposed, 2 exposed.
enum class OccupantExposure : uint32_t { Sheltered = 0, Partly = 1, Exposed = 2 };
enum class VehicleCondition : uint32_t { Intact = 0, BailingOutSurvives = 1, BailingOutLost = 2, KnockedOut = 3 };
// The roster's creation states.
enum class CreationState : uint32_t { BurningWreck = 0, Wreck = 1, Immobilised = 2, Ready = 3, AmmoDump = 4 };
// Hatch states.
enum class HatchMotion : uint32_t { Open = 0, Opening = 1, Closing = 2, Closed = 3 };

struct VehicleLocationState {
    // What the location's current work is worth, kept for the rest of one
    // crewman's decision at one game time (decision 0: nothing kept).
    uint32_t scoreStampMs = 0;
    uint32_t scoreDecision = 0;
    float cachedScore = 0.0f;
    int32_t index = 0;
    float traverse = 0.0f;   // radians about the parent, [0, 2 pi)
    float elevation = 0.0f;  // radians, [-pi, pi]
    float traverseLeft = 0.0f, elevationLeft = 0.0f;
    int32_t station = -1;
    uint8_t armed = 0;
    DampedSpring recoil;
    // The towed carriage: the hull heading it last followed (negative: none
    // yet, so it starts where it stands).
    float aimValue = -1.0f;
};

struct HatchState {
    int8_t index = 0;
    uint8_t location = 0;
    SeatPoint hatchPoint, groundPoint;
    HatchMotion state = HatchMotion::Closed;
    uint32_t startTime = 0;
    float angle = 0.0f;
};

struct ExhaustPoint {
    uint32_t location = 0;
    Vec3 point;
    float heading = 0.0f;
};

struct VehicleComponentState {
    Weapon* object = nullptr;  // the mounted weapon; not owned (the weapon registry keeps it)
    uint16_t objectId = 0;     // kept until the links are resolved
    float damage = 0.0f;       // 1: destroyed
    uint32_t charges = 0;
    uint32_t disabled = 0;
    uint32_t extra = 0;
    // The identifier of a carried weapon that stands for this mount while a
    // man who left the vehicle carries it (0 none). Not saved: a loaded
    // battle starts with no links.
    uint64_t linkedItem = 0;
};

struct RecoilEntry {
    uint32_t due = 0;
    int32_t location = 0;
    float impulse = 0.0f;
};

// A burning spot: burns while the game time lies in [start, end), at a point
// of a location (in the vehicle's frame). size is the chance, drawn when the
// spot is lit, that it smokes: the first spot of a fire always does, the
// others seldom. A smoking spot puffs black smoke from its flame at the smoke
// kind's interval, the last puff at lastSmokeMs.
struct FireSpot {
    uint32_t start = 0, end = 0;
    int32_t location = 0;
    Vec3 point;
    float size = 1.0f;
    uint32_t smokeKind = 0;  // a SmokeKind: none or black
    uint32_t lastSmokeMs = 0;
    bool burningAt(uint32_t now) const { return now >= start && now < end; }
    bool operator==(const FireSpot&) const = default;
};
// The height of a spot's flame grown full: its smoke rises from half way up.
constexpr float kFireSpotFlameHeight = 0.6f;

struct LastHitRecord {
    uint32_t time = 0;
    int32_t count = 0;
    std::array<uint8_t, 3> parts{0, 9, 0};
    uint8_t flag = 0;
};

// Tilt angles not known yet.
constexpr float kTiltUnset = 999999.0f;
struct VehicleTilt {
    float pitch = kTiltUnset, roll = kTiltUnset;
    uint32_t wordA = 0, wordB = 0;
};

// The journal's last posted values.
struct VehicleSnapshots {
    Vec3 position;
    uint32_t positionTime = 0;
    Vec3 settledPosition;
    Vec3 velocity;
    uint32_t velocityTime = 0;
    float steering = 0.0f;
    uint32_t steeringTime = 0;
    float trackSpeed = 0.0f;
    uint32_t trackSpeedTime = 0;
    float pitch = 0.0f, roll = 0.0f;
    uint32_t pitchTime = 0, rollTime = 0;
    Quaternion sway;
    uint32_t swayTime = 0;
    Quaternion orientation;
    uint32_t orientationTime = 0;
};

// What a roster entry gives a new vehicle.
struct VehicleRosterEntry {
    FormationTag identity;
    std::string name;           // the roster's current name text
    uint32_t quality = 0;
    uint32_t loadOut = 0;
    uint32_t ammunitionColumn = 4;  // 0..4: 20 % .. 100 % of the lists
};

// The campaign's record of a core vehicle carried between battles.
struct CampaignVehicleRecord {
    bool hasState = false;
    float speedFactor = 1.0f;
    std::vector<float> componentDamage;
    uint64_t vehicleId = 0;  // written back by the constructor
};

using VehicleIdHandle = IdHandle<Vehicle>;

class Vehicle : public GameTimer, public Combatant, public ForceMember, public WorldObject {
public:
    // An empty vehicle of row 0, unregistered (the battle's own tests and stand-ins).
    Vehicle();
    // A vehicle for a force-roster entry (see vehicle_construction.cpp).
    Vehicle(uint32_t typeRow, uint32_t crewTeamType, uint32_t crewRank, uint32_t creationState, uint8_t commandFlag,
            const VehicleRosterEntry& entry, CampaignVehicleRecord* carried, bool keepMobility);
    // A vehicle read from a saved game; `ok` says whether the record was whole.
    Vehicle(Stream& s, uint32_t dataVersion, bool& ok);
    ~Vehicle() override;

    // ---- The step ----
    virtual void tick(uint32_t dtMs);
    // A fitted active protection device (activeProtection) engages incoming
    // rockets and missiles among the rounds in flight; the battle runs it each
    // frame while the vehicle still fights. No vehicle type of ours carries
    // one, so the plain vehicle engages nothing.
    virtual void activeProtectionStep(std::vector<Projectile*>& /*rounds*/) {}

    // ---- GameTimer: route planning, one budgeted slice at a time (vehicles/routes) ----
    bool run(uint32_t msLeft, bool resumed) override;
    void restart() override;

    // ---- WorldObject ----
    ObjectKind kind() const override { return ObjectKind::Vehicle; }
    // Poses the current model level from the vehicle's state: every location's
    // traverse, elevation and recoil, every hatch's angle, the hull's place.
    void applyDisplayPose() override;
    void draw(float alpha) override;

    // ---- Combatant ----
    uint32_t targetClass() const override { return type->targetClass; }
    bool isMoving() const override { return !route.empty(); }
    void velocity(Vec3& out) const override { out = WorldObject::velocity; }
    bool isInAction() const override { return true; }
    uint32_t side() const override { return tag.side; }
    bool isLocalPlayerSide() const override { return false; }
    Vec3 position() const override { return WorldObject::position; }
    MapCell* mapCell() override { return cachedCell; }
    uint32_t mapCellIndex() override { return 0; }
    bool isSheltered() const override { return false; }
    bool isVisibleToPlayer() const override { return true; }
    void refreshContactMarker() override {}
    float sightingRange() const override;
    float weatherSightingRange() const override;
    // Quiet (standing, no orders): 125, moving 200 and more with the effort; by weight.
    float exposureArea() const override;
    Unit* unit() const override { return ownerUnit; }
    int32_t speedClassCode() const override { return 0; }
    uint32_t carriedItemCount() const override;
    uint32_t exposureLevel() const override { return sizeClass(); }
    uint32_t unitVisionClass() const override { return condition > 1 || !ownerUnit ? 2 : 0; }
    bool isTargetFor(uint32_t side, bool randomTest, uint32_t firerLevel) const override;
    bool isSoldierOrVehicle() const override { return true; }
    bool isVehicle() const override { return true; }
    Vehicle* asVehicle() const override { return const_cast<Vehicle*>(this); }
    uint64_t contactOrderId() const override { return idHandle.id; }

    // ---- ForceMember ----
    uint32_t kindCode() const override { return type->kindCode; }
    bool isSelected() const override { return false; }
    WorldObject* worldObject() const override { return const_cast<Vehicle*>(this); }
    void position(Vec3& out, bool) const override { out = WorldObject::position; }
    void placeAt(const Vec3& point, bool check) override;
    bool canPlaceAt(const Vec3& point) const override;
    bool isIntact(bool) const override { return condition == 0; }
    uint32_t sizeClass() const override;
    Vehicle* asVehicle() override { return this; }

    // ---- Identity and state ----
    uint64_t id() const { return idHandle.id; }
    uint16_t wireId() const { return idToWire(idHandle.id); }
    uint32_t typeRow() const { return type->row; }
    bool isType271() const { return type->row == kAmmoDumpRow; }
    // True when the type cannot move and is not the ammunition dump; with the
    // pointer, whether location 0 is an emplacement mount.
    bool isStaticType(bool* outEmplacement = nullptr) const;
    bool isArmoured() const { return vehicleTypeHasHullArmour(type->row); }
    // 0..3; 3: cannot move at all (no speed or power), 2: immobilised.
    uint32_t mobilityStatus() const;
    // Whether a fire spot burns now; the intensity min(1, burning / 6).
    bool isBurning(float* outIntensity = nullptr) const;
    // Fire spots from the seed, or the vehicle's own seed for 0: laid as a
    // lit fire lays them (at the model's fire spot nodes, else over the top
    // of the armour), burning from now. Nothing is drawn or posted.
    void startFire(uint32_t seed);
    // Hatch kinds 3..27: opening acts on a closing or closed hatch, closing on an
    // opening or open one. Returns whether it acted.
    bool setHatchState(int32_t hatch, bool open);
    // Abandoned and knocked out; each movable hatch opens with the chance.
    void knockOutCrewRandomly(float chance);
    // Moves to the battle's removed list (posting record 101) or back (silent).
    void removeFromBattle(bool silent);
    // Seats the unit's able soldiers in the seats assignUnitSeats gives them.
    // Fails, seating nobody, when some find no seat, unless forced: then they
    // leave the battle and the rest board.
    bool boardUnit(Unit* unit, bool force);
    // The station choice of boardUnit: (soldier, station) pairs and the soldiers left over.
    bool chooseStations(Unit* unit, std::vector<std::pair<Soldier*, int32_t>>& pairs,
                        std::vector<Soldier*>& leftOver) const;
    void assignStationWeapons(CrewStation& station);
    // The station a soldier sits in, or null.
    CrewStation* stationOf(const Soldier* soldier);
    const CrewStation* stationOf(const Soldier* soldier) const;

    // ---- Occupants and ownership (vehicles/crew/vehicle_occupants.cpp) ----
    // How open the soldier sits to a threat from the point, by the type's crew
    // protection class and his station (none: he is judged as a man aboard).
    OccupantExposure occupantExposure(const Soldier* soldier, const Vec3& threatPoint) const;
    // Whether the unit is the vehicle's reference unit (the owner with
    // ownerOnly, else the controller when there is one, else the owner); a
    // squad as reference holds for its teams. A null unit holds exactly when
    // there is no reference unit.
    bool belongsTo(const Unit* unit, bool ownerOnly) const;
    bool isControlledBy(const Unit* unit) const;
    // Empties the soldier's station and, when he was the last man in action of
    // the owning unit aboard, hands the vehicle to the unit of the first other
    // occupant in action whose unit is not getting off (or to nobody).
    // Unless silent, outside an execution phase the hatches close after him;
    // a crew-served weapon an able man carries off stands for its mount.
    void removeOccupant(Soldier* soldier, bool silent);
    void handOnOwnership(const Soldier* leaving);
    bool isSeated(const Soldier* soldier) const;
    float heading() const { return WorldObject::heading(); }

    // ---- Seats (vehicles/crew/vehicle_seats.cpp) ----
    CrewStation* stationOfSoldier(const Soldier* soldier) { return stationOf(soldier); }
    const CrewStation* stationOfSoldier(const Soldier* soldier) const { return stationOf(soldier); }
    // False for an index outside the stations; true when nobody sits there.
    bool isStationFree(int32_t index) const;
    // A man out of action is not covered by his seat; a man with no seat here
    // answers true; otherwise his station's exposure test with the flag.
    bool stationShelters(const Soldier* soldier, bool flag) const;
    // Whether the soldier's station lets him act (false without a station).
    bool canOccupantAct(const Soldier* soldier, bool flag) const;
    // The crew position role of the soldier's station; 0 without one.
    uint32_t stationRoleOf(const Soldier* soldier) const;
    // The occupants in station order; casualties only when asked for.
    void collectOccupants(std::vector<Soldier*>& out, bool includeCasualties) const;
    // Every occupant's unit other than `from` takes over its riding flag.
    void copyVehicleFlagToOccupantUnits(const Unit* from) const;
    // The occupants as combatants; shelteredOnly leaves out casualties and men
    // whose station's exposure test fails.
    void collectOccupantCombatants(std::vector<Combatant*>& out, bool shelteredOnly) const;
    // Applied from the journal: the replay's exposure answer of a station
    // (the recorded value plus one) and a bare occupant pointer. An index
    // outside the stations is ignored.
    void setStationNetworkFlag(int32_t index, uint8_t value);
    void setStationOccupant(int32_t index, Soldier* soldier);
    // The census of the seats: [0..2] the owner's men aboard by soldier type
    // 0, 1 and other, [3] empty crew seats, [4..6] men aboard who are not the
    // owner's (or of a vehicle without owner) by the same split, [7] other
    // empty seats.
    void countStations(std::array<uint32_t, 8>& counters) const;
    // A seated able man whose unit is not getting off sits at a seat whose
    // hatch kind weighs its modes differently opened up and closed down.
    bool hasRestrictedOccupant() const;
    // Some member of the unit sits in a station that works a mounted weapon.
    bool unitMansWeapon(const Unit* unit) const;
    // The seats for the candidates (soldier, station index), given out in the
    // order the crew's roles ask for: crew seats to the commanding unit when
    // the controller keeps command, then by role, then by leadership, then
    // whatever is left. Stations in the exclusion set are not given out.
    using SeatPairs = std::vector<std::pair<Soldier*, int32_t>>;
    void assignSeats(const Unit* unit, const std::set<int32_t>& exclusion, const std::vector<Soldier*>& candidates,
                     SeatPairs& pairs) const;
    // The unit's soldiers as the candidates.
    void assignUnitSeats(const Unit* unit, const std::set<int32_t>& exclusion, SeatPairs& pairs) const;
    // One soldier's seat; false when he gets none.
    bool assignSeat(Soldier* soldier, const std::set<int32_t>& exclusion, std::pair<Soldier*, int32_t>& out) const;
    // The vehicle stands still in a threat mode that is a stopped one, intact.
    bool isStoppedInMode() const;

    // ---- Boarding, seat frames, vision and weapon links (vehicles/crew/vehicle_boarding.cpp,
    // vehicle_seat_frames.cpp, vehicle_weapon_links.cpp) ----
    // The hatch a man boarding the position comes in by: its own when usable,
    // else the first hatch listed for the position, else the same asked of its
    // fallback position in turn; 0 when the chain ends without one.
    uint8_t boardingAccessPoint(int32_t positionIndex) const;
    // The mode a man with the weapon takes at the position: 0 at a seat that
    // allows no own weapon, or where his weapon would be fired from a seat it
    // may not be fired from; else 1 for a passenger seat, 2 for a crew seat.
    int32_t hatchModeFor(int32_t positionIndex, const Weapon* weapon) const;
    // Seats the soldier at the station as a man still climbing in by his
    // boarding hatch; returns the mode he will take (hatchModeFor).
    int32_t seatAtStation(Soldier* soldier, int32_t index);
    // Every station's seat-move fraction back to 0.
    void resetStationTransitions();
    // Some occupant's unit is among the game's selected objects.
    bool hasOccupantOfSetUnit() const;
    // Men aboard who may be ordered off: an able occupant not already getting
    // off, while the vehicle's seats are open to leave (any: regardless), or
    // who is not the owner's (or the vehicle has no owner).
    bool hasPassengers(bool any) const;
    // The vision devices of the soldier's seat in the mode (his station's
    // mode when null) go into out; false when he sees nothing from there (a
    // man working a mount whose sight is out, or one out of action), else
    // whether his station shelters him.
    bool collectVisionDevices(const Soldier* soldier, const int32_t* hatchMode, std::set<uint32_t>& out) const;
    // The soldier, seated already, changes seats with whoever works the
    // mount of the weapon kind, unless that man is the asker's.
    void swapIntoWeaponStation(const Unit* asker, Soldier* soldier, uint32_t weaponKind);
    // The station's seat frame in its mode, in the world.
    SeatPoint stationWorldFrame(const CrewStation& station) const;
    // The two ends of the station's current move (its seat and the seat or
    // hatch it moves to or from); the station moved to, or null.
    const CrewStation* stationFrames(const CrewStation& station, SeatPoint& from, SeatPoint& to) const;
    // Where the occupant is now, between the ends of a move; false without a
    // station or while he boards or leaves through a hatch.
    bool occupantFrame(const Soldier* soldier, Vec3& out, float& heading) const;
    // A carried weapon standing for a free mount of its kind; the mount's index or -1.
    int32_t findFreeComponentFor(const Weapon* weapon) const;
    bool linkCarriedWeapon(const Weapon* weapon);
    void unlinkCarriedWeapon(const Weapon* weapon);
    void unlinkSoldierWeapons(const Soldier& soldier);
    void linkSoldierWeapons(const std::array<Weapon*, 3>& weapons);
    // The threat mode sends the men of a dismounting unit out of their seats.
    bool threatModeBailsOut() const;
    // Appends the vehicle's name of the kind (see vehicles/names).
    void describe(std::string& out, int32_t kind, bool shortForm) const;

    // ---- Model ----
    // Loads the six levels of the type's model and finds the location nodes
    // and seat frames; without the model the vehicle keeps none.
    void scanModel();
    // The optional parts (stowage, command gear, mudguards, skirts) the seed and
    // the type's loss chances take off, the hit boxes hidden, and as many smoke
    // charges shown as the dischargers hold. With announce the count is posted;
    // a vehicle read back from a saved battle does not post it, since the saved
    // journal already holds the record (posting it again doubles it).
    void applyModelParts(bool announce = true);
    // Takes the named part off every level (a hit knocked it off); remembered.
    void removePartEverywhere(const std::string& part);
    // Shows as many smoke charges as remain, on every level.
    void setChargeNodes(int32_t count);
    // The level of detail for a viewing distance in metres.
    static int32_t modelLevelForDistance(float metres);
    // A point and heading given in the location's frame (hull, turret,
    // mount, weapon: turned by its traverse and raised by its elevation, and
    // so every location up its chain) in the world, or with local in the
    // vehicle's own frame. The hull is the vehicle's frame.
    void locationPointToWorld(bool local, int32_t location, Vec3& point, float& heading) const;
    // A frame of the finest level's model as it is posed now, in the frame of
    // the location: relative to the location node, whichever way the node has
    // turned, with the heading of its x axis. False (point and heading zero)
    // when the model lacks the location's node.
    bool toLocationFrame(const Matrix4x3& frame, int32_t location, SeatPoint& out) const;
    // Where a man climbing out through the hatch steps down, in the world,
    // and his heading: beside the vehicle at the hatch's ground point (behind
    // a vehicle that cannot move), facing it, with jitter a little off, moved
    // toward the vehicle while the map does not let him stand there (on the
    // vehicle's own spot when nothing does). inPlace keeps a mobile vehicle's
    // point where it is and its heading toward the vehicle.
    void hatchExitPoint(bool inPlace, int32_t hatch, bool jitter, Vec3& out, float& heading) const;

    // ---- Hits and damage (vehicles/damage) ----
    // Whether a round's swept line touches the model (filling the intersection list).
    bool acceptsRoundContact(const Line& line);
    // The points of the line on the model in order along it, through both
    // poses of turned mounts; false when there are none.
    bool collectIntersections(const Line& line);
    // Whether the segment meets the model as it stands, on the second level
    // of detail (the first when there is only one): the battle's segment
    // queries. Nothing of the hit state changes. `nearest` (may be null)
    // receives the segment parameter of the first point.
    bool lineHitsDetailed(const Line& segment, float* nearest = nullptr);
    // A round meets the vehicle (after acceptsRoundContact): the walk over the
    // points, the jolt, the alert, the impact blast and the threat. Returns
    // whether the round flies on unchanged; `continues` is set when it flies
    // on (through or deflected), and a stopped round stands at the first point
    // of the path it was on (after a glance, the path it glanced along).
    bool onProjectileContact(Projectile& round, bool& continues);
    HitStep resolveHitPoints(VehicleHitRecord& hit);
    HitStep applyHitAtPoint(const VehicleIntersection& point, VehicleHitRecord& hit, bool moreFollow);
    // surfaceClass: the impact-surface row of what the round glances off (its sound).
    bool tryRicochet(const VehicleIntersection& point, VehicleHitRecord& hit, uint32_t surfaceClass, bool mountFlag);
    bool exitTest(const VehicleIntersection& point, PlateContext& ctx, VehicleHitRecord& hit);
    // Face, sub-face, plate and obliquity at the point; whether decals go there.
    bool resolvePlate(bool ricocheted, VehicleIntersection& point, PlateContext& ctx);
    // The location of a model node (its nearest location ancestor; 0 for none).
    int32_t locationOfNode(const MeshInstance* node) const;
    // A thrown grenade or charge that lands on the vehicle.
    void onGrenadeContact(ThrownGrenade& grenade);
    // The part handlers: skirts, running gear, slat and reactive armour.
    bool hitSkirt(const VehicleIntersection& point, VehicleHitRecord& hit, bool moreFollow, HitStep& result);
    bool hitRunningGear(const VehicleIntersection& point, VehicleHitRecord& hit, bool moreFollow, HitStep& result,
                        bool& wantsDecal);
    bool hitSlatArmour(const VehicleIntersection& point, VehicleHitRecord& hit, bool moreFollow, HitStep& result);
    bool hitReactiveArmour(const VehicleIntersection& point, VehicleHitRecord& hit, bool moreFollow,
                           HitStep& result);
    void removeReactiveBlock(const std::string& suffix);
    // Damage.
    void hitComponentsAtPoint(VehicleHitRecord& hit, PlateContext& ctx);
    void applyPenetrationDamage(PlateContext& ctx, VehicleHitRecord& hit, bool passing);
    void damageComponent(int32_t component, bool direct, float energy);
    void tryDestroyComponent(int32_t component, float chance);
    float behindArmourChance(const VehicleHitRecord& hit, bool noFiller, bool reduced, bool unarmoured,
                             bool armoured) const;
    // Wounds the occupants of the location (-1 every station) with the chance.
    void hitCrew(int32_t location, bool scale, Soldier* firer, uint32_t ammunition, float chance);
    void knockOut(int32_t level, Soldier* firer);
    // The crew is ordered out: mode 0 bails out and may come back (condition
    // 1), 1 gives the vehicle up and 2 abandons it for good (condition 2).
    // The bail-out falls due within 30 s, sooner the more urgent.
    void orderBailOut(uint32_t mode, Soldier* cause);
    void explode(bool fuel, Soldier* firer, const Vec3* point, float energy);
    // Lights the fire from the seed (null: a new seed, posted).
    void startFireSeeded(const int16_t* fireSeed);
    // The spots of a fire lit from the seed, burning from now; the hit
    // generator's own sequence is left where it was.
    void layFireSpots(int16_t fireSeed);
    void addFireSpotPair(int32_t location, Vec3 point);
    void shakeCrewUnits(int32_t amount, bool stopOrders);
    // Lowers the speed factor by the amount (from 0.001 up), posting it; true
    // when a mobile vehicle now cannot move at all.
    bool reduceSpeedFactor(float amount);
    // An able occupant of a seat that is not a crew seat is aboard.
    bool carriesPassengers() const;
    // The alert: raised on the vehicle, shown as text for four seconds.
    void raiseAlert(const VehicleAlert& a);
    bool hitText(std::string& line, std::string& second, bool noDetail) const;
    void addHitDecal(const VehicleIntersection& point, const Projectile* round, float ratio);
    // Projects the decals recorded since the last draw onto the model.
    void showPendingDecals();
    void recordHitThreat(Projectile& round, bool armoured, bool force);
    // A round fired at the vehicle (at the speed, m/s) by the shooter: unless
    // the crew reacts soon anyway, a shooter its owner knows of is remembered
    // when he is a real danger, and the reaction comes as his next round
    // would arrive (see vehicles/gunnery/vehicle_threats.cpp).
    void noteShooter(Combatant* shooter, float speed);
    // A blast the battle offers the vehicle.
    void applyBlast(const Explosion& e, uint32_t blastSide, Soldier* firer);
    // The model's levels and parts built again (the ammunition dump's, once it
    // holds heavy rounds); the parts knocked off stay off.
    void rebuildModel();
    // Tells the other side of a network game (and the journal, while it
    // records) the vehicle's replicated state after a change to its cargo.
    void postCargo() const;
    // The fires kept burning and the stowed ammunition's cook-off.
    void renewFires();
    void updateFires(uint32_t elapsedMs);
    // Where a fire spot's flame stands in the world.
    Vec3 fireSpotBase(const FireSpot& spot) const;
    // The smoke of the burning spots that is due now, each puff made in the
    // battle's effects (none without them).
    void smokeFromFires(uint32_t now);
    // The component records of the system code (the first instance); -1 none.
    int32_t componentOfSystem(uint32_t systemCode) const;

    // ---- Hatches the crew use ----
    // The hatch the station's crew position names (when closed or closing and its
    // component usable), else the hatch of the station's key; starts it opening.
    bool openStationHatch(const CrewStation& station);
    // The hatch the station's crew position names only; no component check.
    bool openHatchOf(const CrewStation& station);
    // The hatch of the station's key starts opening or closing.
    bool setStationHatch(const CrewStation& station, bool open);
    // False for 255, a negative or missing hatch; true when it is open or
    // opening or depends on no component; else whether that component works.
    bool isAccessPointUsable(int32_t hatch) const;
    // The hatch exists and its component, if it has one, works.
    bool accessPointWorks(int32_t hatch) const;
    // The first hatch of the key (with `any` clear, only one whose two further
    // words are set); 255 when none.
    uint8_t accessPointOfPosition(CrewPositionKey key, bool any) const;
    // Opening moves only passenger doors and ramps; closing shuts every hatch
    // whose crew member is not standing in it.
    void setHatches(bool open);
    // At the end of a phase: opening hatches are open, closing ones closed.
    void finishHatchMovements();
    bool allHatchesShut() const;

    // ---- State queries ----
    // The turret's world heading, the hull's without a turret.
    float turretHeading() const;
    Weapon* firstComponentObject() const;
    // The operator (unless skipped), loader and third stations the mount names
    // are each held by an able, seated soldier.
    bool isMountCrewed(int32_t component, bool skipOperator) const;
    bool hasCarriedLoad() const;
    // The mount works and its operator is seated and able; a seated loader (or
    // third man) or a round in the gun lets it fire, and it has a round to fire.
    bool isMountReady(int32_t component) const;
    bool hasReadyMount() const;
    // 0 when the mounts (those not left out) are all small calibre or all not;
    // else 2 when the ready ones still hold both kinds, 1 when not.
    int32_t mountMix() const;
    // Usable, crewed sensor systems while the crew still works the vehicle:
    // [0] code 102, [2] codes 89..91, [3] code 92; [1] stays clear.
    void sensorFlags(uint8_t out[4]) const;
    // How much the mount of the weapon steadies its rate of fire (1 unmounted).
    float componentRateFactor(const Weapon* weapon) const;
    // The soldier who leads the crew unit: its leader, else the first listed
    // soldier who started in one of its teams; null without a crew unit.
    Soldier* crewUnitLeader(const std::vector<Soldier*>& soldiers) const;
    // A vehicle its owner has lost is credited, once, to whoever put out the
    // crew unit's first listed soldier who was put out (when its type counts
    // a crew apart). The battle asks it whenever it counts the casualties.
    void creditKnockOut(const std::vector<Soldier*>& soldiers);
    // The height above its base at which the vehicle is aimed at from the
    // viewer's point (its eye at the eye-height class): the middle of what
    // shows above the cover between them, an emplacement at its loophole at
    // least; 0.65 of its visible height without a viewer.
    float visibleHeightFrom(const Vec3* viewer, uint32_t viewerClass) const;
    // The class (system reference) of the first category-7 sight, 0 without
    // one: of a usable sight, or with `workingOnly` of any that works.
    int32_t sightClass(bool workingOnly = false) const;
    // Without a weapon the first usable stabiliser's class; with one the class
    // of the usable stabiliser its mount depends on; 0 without.
    uint32_t stabilisationClass(const Weapon* weapon) const;
    // Owned, intact, the hull's station tasked and held by an able man, its two
    // further words clear; plannedHeading (when given) = the hull heading that
    // station has planned (its task's value E).
    bool hullStationReady(uint32_t* plannedHeading = nullptr) const;
    // The hull station is ready and the owner unit is not held back.
    bool readyToDriveOff() const;
    // The aim disturbance of a gun of the stabilisation class: none while the
    // vehicle stands still and is not about to drive off; else the larger of
    // the hull's sway angle and randomShare (0..1) of 0.8 degree, by the class.
    float aimDisturbance(uint32_t stabilisationClass, float randomShare) const;

    // ---- Systems, rounds and seats ----
    // Not destroyed, not disabled, and nothing it depends on destroyed or disabled.
    bool isComponentWorking(int32_t index) const;
    bool isComponentUsable(int32_t index, int32_t reloadMode, bool noMountTest, bool requireCrew, bool fireTest) const;
    bool hasAmmunitionType(uint32_t ammunitionType, bool skipStowed) const;
    // The dischargers' charges go back to the charge stores.
    void unloadChargesIntoStores();
    bool isKnockedOutFor(uint32_t side) const;
    bool isAbandonedFor(uint32_t side) const;
    // No route and no orders.
    bool isQuiet() const;
    // How far the vehicle is seen: by its size (times factor), through the
    // concealment; outExtra (when given) gets the fire signature added.
    float sightingRange(float factor, float* outExtra) const;
    // How far it is seen through the weather: larger when it drives, through
    // the concealment's weather form, by the mission's visibility.
    float weatherSightingRange(float* outExtra) const;
    // The ground's concealment (which weighs less in the weather form) and,
    // while it drives, the light and the ground it throws up scale the range;
    // the crew's recent fire adds its signature (outExtra). A burning vehicle
    // is seen from everywhere (99999).
    void concealment(bool weather, float& range, float* outExtra) const;
    int32_t countCrewPositions(bool withCommandSeats, bool withOccupied) const;
    // The station of a crew position key (station 0 when the key names none).
    const CrewStation* stationForKey(CrewPositionKey key) const;

    // ---- Set-up ----
    // The location states, stations, components, hatches; with createObjects the
    // mounted weapons come from the installed factory, at the roster's load-out
    // and quality.
    void setUpModelAndSystems(bool createObjects, uint32_t loadOut, uint32_t quality = 0);
    // Racks, reserve and carried lists at the column's share (from the carried
    // record's state when given).
    void loadAmmunition(uint32_t column);
    void resolveLinksAfterLoad();

    // ---- Records ----
    // The newest layout of the saved record; an older one leaves out what it
    // did not hold (the last hit before this version).
    static constexpr uint32_t kNewestSavedRecord = 162;
    void save(Stream& s, uint32_t layoutVersion = kNewestSavedRecord) const;
    // The replicated state's two layouts: a network game's (with the velocity,
    // the drive and threat modes and the charge stores) and the local one.
    // Without a form the current play mode chooses.
    enum class StateForm : uint8_t { Local = 0, Network = 1 };
    static StateForm currentStateForm();
    void writeState(Stream& s) const;
    void writeState(Stream& s, StateForm form) const;
    // False when the record ends early or breaks its bounds; the vehicle keeps
    // what was read before.
    bool readState(Stream& s, uint32_t dataVersion);
    bool readState(Stream& s, uint32_t dataVersion, StateForm form);
    // Reads the u16 identifier, then the record of that vehicle; 0 or an unknown
    // identifier reads nothing more (result NoVehicle).
    enum class StateReadResult { Ok, NoVehicle, Bad };
    static StateReadResult readStateById(Stream& s, uint32_t dataVersion);
    static StateReadResult readStateById(Stream& s, uint32_t dataVersion, StateForm form);

    // ---- Turret traverse and aiming ----
    float locationHeading(int32_t location, bool withPending) const;
    // Turns the location toward angle (relative to its arc centre) within maxMs;
    // returns the time needed (ms), done when it fits the budget.
    float orderTraverse(int32_t station, int32_t location, int32_t maxMs, uint8_t& outDone, float angle);
    void orderElevation(int32_t location, float elevation);
    // The towed carriage of its type follows behind the hull on its wheels
    // (the type's mounts 3 and 4: the carriage's heading and its pitch).
    void trailerStep(uint32_t dtMs);
    // One round's recoil: impulse queued on the weapon's location, jolt to the hull.
    void applyShotRecoil(int32_t component, float projectileMassKg, float muzzleVelocity, bool mortar);
    // The world heading the location has when it and every location up to the
    // ancestor stand at their arc centres.
    float relativeLocationHeading(int32_t location, int32_t ancestor) const;
    // The sum of the elevations up the chain plus the hull's pitch along the heading.
    float locationWorldElevation(int32_t location, float heading) const;
    // The elevation the location needs to point the muzzle at the occupant's aim point.
    float muzzleElevationGoal(const CrewStation& station, int32_t location) const;
    // The muzzle elevation goal of the soldier's station at its location (0
    // when he holds none); outArmoured when the vehicle's contact class is of
    // the tank or the other armoured groups, whose crews lay slowly up close.
    float stationMuzzleGoal(const Soldier* soldier, bool& outArmoured) const;
    // The location that raises a gun sitting at the given location: that one
    // when it elevates, else the nearest below it (never the hull) that does;
    // the given location when none does.
    int32_t elevatingLocation(int32_t location) const;
    // The world heading of a location: the hull's plus every traverse up the chain.
    float chainHeading(int32_t location) const;
    // Signed angle from the weapon location's heading to the aim point's bearing.
    float stationAimError(const CrewStation& station) const;
    // The muzzle of the station's weapon in the world (the model's node, else
    // 2 m above the vehicle).
    Vec3 stationMuzzle(const CrewStation& station) const;

    // ---- Crew operation of the weapons (vehicles/gunnery) ----
    // Every seated crew member works his station's weapons one step.
    void weaponsStep(uint32_t dtMs);
    // One step of a seated soldier's crew state; returns the next state.
    uint32_t crewOperateWeapons(CrewStation& station);
    uint32_t chooseCrewTask(CrewStation& station);
    uint32_t orderEngagement(CrewStation& station);
    uint32_t crewTraverseStep(CrewStation& station, bool followOn);
    uint32_t setAimDelay(CrewStation& station);
    uint32_t startElevation(CrewStation& station);
    uint32_t awaitElevation(CrewStation& station);
    uint32_t aimStation(CrewStation& station);
    uint32_t fireAtTarget(CrewStation& station);
    uint32_t fireStation(CrewStation& station);
    uint32_t afterShot(bool fired, CrewStation& station);
    uint32_t reloadFromStowage(CrewStation& station);
    // Loads one load of the type from the racks, else from what is carried;
    // false when neither holds it.
    bool takeAmmunition(Weapon& weapon, uint32_t type);
    // The milliseconds the station's crew needs to load its weapon.
    uint32_t weaponReadyTime(const CrewStation& station) const;
    // A salvo from a discharger when the owner's smoke order asks for one and
    // the discharger's interval has run; 0 when none is fired (the crewman
    // chooses on). Each component's next use waits in its `extra` word.
    uint32_t dischargerTask(CrewStation& station);
    uint32_t fireDischargers(CrewStation& station);

    // ---- Hatch modes (vehicles/crew) ----
    // Whether the occupant weighs his modes by the closed set: his unit (or
    // the owner) does not ride with the open-up flag and is not dismounting.
    bool stationRestricted(const CrewStation& station) const;
    // The weights of modes 0, 1, 2 of the station's seat kind, by that set.
    std::array<float, 3> hatchModeWeights(const CrewStation& station) const;
    // The mode he would take now (his own holds at most 0.17).
    int32_t wantedHatchMode(const CrewStation& station) const;
    // Starts a change of one mode toward the wanted one; 0 when he keeps his.
    uint32_t hatchModeTask(CrewStation& station);
    // The change's time has run: he is in the new mode (the hatch shut behind him in mode 0).
    void finishHatchChange(CrewStation& station);

    // ---- Seat moves (vehicles/crew) ----
    // The rank of a seat: its role's station kind; a driver counts 7 while the
    // vehicle can move, else 0.
    int32_t seatRank(const CrewStation& station) const;
    // Nobody able sits there.
    bool seatVacant(const CrewStation& station) const;
    // The vacant seat of the highest rank above the occupant's own he may take; -1 none.
    int32_t replacementSeatFor(const CrewStation& station) const;
    // The occupant starts over to a fallen comrade's more important seat,
    // unless a man of a lower seat can go; true when he set off.
    bool tryChangeSeat(CrewStation& station);
    void beginSeatMove(CrewStation& station, int32_t target);
    // One step of the move at 2 m/s; on arrival he sits in mode 0 and a fallen
    // man there takes the seat he left; come in from a hatch he sits in mode 2
    // and the hatch is opened behind him. Returns his crew state.
    uint32_t advanceSeatMove(CrewStation& station, uint32_t elapsedMs);
    // A man boarding by a hatch the vehicle does not have is in at once.
    void passMissingBoardingHatch(CrewStation& station) const;

    // ---- Route planning (vehicles/routes) ----
    // Sets the destination cell and final facing from the owner's waypoints and
    // queues the planning task (nothing while it is queued).
    void requestRoute();
    bool isNearWaypoint() const;
    // Whether the hull stands at the level of its first waypoint: on the deck
    // of the bridge that the waypoint's cell belongs to, or off every deck for
    // a ground cell. True without an owner, without waypoints, or when the
    // first waypoint is not a cell.
    bool isOnWaypointLevel() const;
    // One drive-path point per key while the route is found; the leg's coarse point goes.
    void appendPathLeg(const std::vector<uint32_t>& keys);
    // The owner arrives at its first waypoint; with none left it halts, and
    // a start delay empties the drive path.
    void finishWaypoint();
    bool planningQueued() const;
    // The map mobility class every search and tile test of the vehicle is given.
    uint32_t mapMobilityClass() const { return vehicleMobilityRow(type->mobilityClass).mapClass; }

    // ---- Ground contact and mobility (vehicles/movement) ----
    // The stored mobility state (saved and journalled as the drive state).
    MobilityState mobilityState() const { return MobilityState(driveState & 3u); }
    void setMobilityState(MobilityState s) { driveState = uint32_t(s); }
    float maxSpeedHere() const;
    bool isOnDeepTerrain() const;
    float groundSlope(bool deep, const Vec3& p, float* outRise, float draught, float heading, float halfLength) const;
    float terrainPitch(float* outRise) const;
    void settleOnGround(bool rock);
    float sinkDepth() const;
    // Lowers the hull by its sink depth, when it has one.
    void sinkIntoGroundCover();
    // Foam rises round the hull when the water covers its position; false when it does not.
    bool spawnWaterFoam();

    // ---- Placement (vehicles/movement) ----
    // At the point (clamped 4 m into the map, on the ground or a deck); a negative
    // heading keeps the orientation.
    void placeAt(const Vec3& point, bool force, float heading);
    // On the most usable tile of the point's cell within 6 m of it.
    void placeNear(const Vec3& point, float heading);
    // A static vehicle's spot in the point's cell toward the heading, dug in to
    // the lowest ground under its footprint; false where it may not stand.
    bool findStaticPlacement(bool force, const float* heading, const Vec3* point, Vec3& out) const;
    bool canStandInCell(const MapCell& cell, bool checkOccupied, bool allowObstacle) const;
    // Scores the point (99 bridge, -50 building, else the tile's stand value) and keeps the best.
    void standScore(const Vec3& point, int32_t* best, Vec3* bestPoint, bool checkObjects) const;
    // The tile keys under the hull grown by the margin (metres).
    void collectFootprintKeys(std::set<uint32_t>& out, int32_t margin) const;
    // Leaves the timer queue and drops the coarse route and the drive path.
    void clearRoute();

    // ---- The drive step (vehicles/movement) ----
    // Once per tick after the condition step; the driver is null when none can drive.
    void driveStep(Soldier* driver, uint32_t elapsedMs);
    // The soldier in the driver's station, or null.
    Soldier* driverSoldier() const;
    DriveFigures driveFigures() const;
    float totalWeight() const;
    bool isReversing(float heading) const;
    float speedCap() const;
    bool isTileLineClear(int32_t tileX, int32_t tileY) const;
    // Slows for (or gives up behind) the first vehicle in the way; true when the route was given up.
    bool checkVehicleAhead(float* target, bool reversing);
    // After a move from the start: lifts a hull over impassable ground onto the
    // deck spanning it, puts one that fell off the deck it started on back on
    // it (stopped, its route dropped), and one that climbed onto a deck from
    // below back on the ground under it.
    void keepDeckLevel(const Vec3& start, bool startedOnDeck, bool gaveUpBehindVehicle);
    // At rest: settles onto the surface, or moves up to 7.5 m off a spot where
    // it cannot stand to the best spot in reach (nothing under or on a deck).
    void settleAtRest(uint32_t elapsedMs);
    void updateSpeed(uint32_t elapsedMs, bool reversing, float turn, float target);
    // Knocks down the hedge, wall or bocage piece standing at the point (the
    // exact test first, then the loose one); its breach value, 0 when none
    // stands there or it is down already.
    float breachObstacleAt(const Vec3& point, std::set<int32_t>& sounds);
    // Driving into an obstacle piece: it and the pieces round the hull fall and
    // the drive loses speed factor. The seconds the ground's drag then counts
    // (0 when nothing was broken through).
    float breakThroughObstacles();
    void integrateMotion(uint32_t elapsedMs, bool reversing);
    void advanceTracks(uint32_t elapsedMs, bool reversing);
    // The tracks moved by the amounts (the left first): their textures run on.
    void scrollTracks(float first, float second);
    // Tells the journal how far the tracks moved, so that a replay runs them too.
    void postTrackMotion(float first, float second) const;
    // Exhaust smoke for the engine's load; puffs once enough has gathered.
    void emitExhaust(float load);
    // The ground pressure, counted 2.2 times for the classes that flag it.
    float effectiveGroundPressure() const;
    // The chance that the next metre driven bogs the vehicle where it stands.
    float bogChanceHere(const Soldier* driver) const;
    void bogTest(Soldier* driver, uint32_t elapsedMs, float turn);
    // Dust puffs behind a moving (or turning, or flailing) vehicle.
    void emitDust(uint32_t elapsedMs, float turn);
    // One rocking attempt of a bogged vehicle; true when the attempt ended.
    bool rockToFree(bool forward, uint32_t frameMs);

    // ---- Fields ----
    const VehicleType* type;
    Unit* ownerUnit = nullptr;
    Unit* crewUnit = nullptr;
    uint64_t ownerUnitId = 0, crewUnitId = 0;  // kept until the links are resolved
    std::optional<std::string> name;
    std::vector<VehicleLocationState> locations;
    std::vector<CrewStation> stations;
    std::vector<VehicleComponentState> components;
    std::vector<HatchState> hatches;
    std::vector<ExhaustPoint> exhausts;
    std::vector<std::unique_ptr<VehicleModelLevel>> models;
    int32_t currentModel = 0;
    uint32_t routeCell = 0, routeWord = 0;
    std::vector<uint32_t> routeCells;
    std::vector<Vec3> route;
    std::vector<FireSpot> fireSpots;
    std::vector<ModelDecal> decals;
    std::set<std::string> removedParts;
    PeriodicTimer bailOutTimer;
    PeriodicTimer checkTimer;
    uint32_t condition = 0;
    uint8_t activeProtection = 0;  // fitted with an active protection device
    uint8_t abandoned = 0;
    uint8_t commandVehicle = 0;
    uint8_t driveFlag = 0;
    uint8_t crewReshuffle = 0;
    uint8_t commanderMissing = 0;
    uint8_t hasSlatArmour = 0, hasReactiveArmour = 0, hasChargeStore = 0;
    uint8_t modelVariant = 0;
    uint8_t workingTool = 0;
    uint8_t spareFlag = 0;
    uint32_t creationState = uint32_t(CreationState::Ready);
    uint32_t driveState = 0;
    uint32_t driveWord = 0;
    float speedFactor = 1.0f;
    float steering = 0.0f;
    float wheelClearance = 0.0f;
    uint32_t moveWordA = 0, moveWordB = 0;
    AngularSpring sway;
    VehicleTilt tilt;
    float trackSpeed = 0.0f;
    float driveEffort = 0.0f;
    std::vector<RecoilEntry> recoilQueue;
    uint32_t crewTransferMode = 0;
    // Counts the crewmen's decisions: a location's kept score serves only the
    // decision that worked it out (not saved: a new count starts with nothing kept).
    uint32_t crewDecisions = 0;
    uint32_t spareWord = 0;
    uint32_t moveStamp = 0;
    uint32_t lastFireTime = 0;
    uint32_t seed = 0, seed2 = 0;
    std::vector<ThreatContact> threatContacts;
    LastHitRecord lastHit;
    AmmoTally stowedAmmo, reserveAmmo, carriedAmmo;
    std::vector<Weapon*> carriedItems;  // not owned
    // The ammunition dump holds rounds of a heavy calibre (set once, saved).
    uint8_t heavyAmmunition = 0;
    std::vector<uint16_t> carriedItemIds;  // kept until the links are resolved
    std::map<int32_t, int32_t> chargeStores;  // grenade row 0..14 -> charges
    VehicleSnapshots snapshots;
    // The two latest replayed positions with their times (record 37).
    std::array<Vec3, 2> replayPositions{};
    std::array<uint32_t, 2> replayTimes{};
    VehicleMotion motion;
    // Hits and damage.
    std::vector<VehicleIntersection> intersections;
    Vec3 currentHitPoint;
    VehicleAlert alert;
    uint32_t reactionTime = 0;
    // The vehicle's threat reaction waits until this game time (after smoke).
    uint32_t threatReactionHold = 0;
    // A shot at the vehicle brings its next threat reaction forward to this
    // game time (0: none pending); the reaction clears it.
    uint32_t threatReactionDue = 0;
    uint32_t attackerId = 0;  // the soldier who first hurt it
    uint8_t fireFlag = 0;
    uint8_t blastSource = 0;  // its own reactive block is going off
    std::set<std::string> spentBlocks;
    size_t decalsShown = 0;  // the decals already projected onto the model
    std::shared_ptr<class Sound> flamesLoop;  // the "flames" loop while it burns
    VehicleIdHandle idHandle{vehicleRegistry};

private:
    void clearForConstruction();
    void setUpLocations();
    void setUpStations();
    void setUpComponents(bool createObjects, uint32_t loadOut, uint32_t quality);
    void setUpHatches();
    void applyCreationState(CampaignVehicleRecord* carried, bool keepMobility);
    bool readSaved(Stream& s, uint32_t dataVersion);
    void stepHatches(uint32_t now);
    void drainRecoilQueue(uint32_t now);
    void stepLocations(uint32_t dtMs);
    void postSnapshots(bool toolBefore);
    Unit* updateConditionStep();

public:
    // Whether the crew aboard can still fight and drive the vehicle: a crew
    // of its own is counted by class, where the drivers lost must be made
    // good by the commanders, gunners and loaders left. Notes whether a man
    // of a lesser seat should move up (crewReshuffle) and whether the
    // commander is missing. The driver seated, when asked, goes to outDriver.
    bool crewCanDrive(Soldier** outDriver);

private:
    // An intact vehicle whose crew can no longer work it is given up (a crew
    // of its own, or on deep ground) or bailed out of.
    void bailOutIfCrewTooFew();
    // A vehicle nobody owns whose own crew unit has no men left is given up.
    void bailOutIfCrewUnitGone();

public:
    // Posts the record while the journal records (stamped now, with the identifier).
    void postRecord(struct VehicleRecord& record) const;
    void postConditionRecord() const;
    void postHatchRecord(int32_t hatch, uint32_t code, uint32_t startTime, float angle) const;
    void postLocationRecord(bool elevation, int32_t location, float value) const;
    void postRecoilRecord(int32_t location, float impulse) const;
    void postOwnerRecord() const;
    void postAmmunitionRecord() const;
};

// The mounted weapons come from the equipment factories through this hook; the
// battle's equipment installs it. Without one the mounts carry no weapon object.
using VehicleWeaponFactory = Weapon* (*)(Vehicle& vehicle, uint32_t component, const VehicleSystemRow& system,
                                        uint32_t loadOut, uint32_t quality);
extern VehicleWeaponFactory vehicleWeaponFactory;

// The charge-store key rows and the persistent grenade identifiers files carry.
uint16_t chargeStoreIdOfRow(int32_t row);
int32_t chargeStoreRowOfId(uint16_t id);  // 1 for an identifier no row has

// The stabilisation table: factors (0 aiming delay, 2 disturbance), the
// stabiliser flag and the rating factor, by stabilisation class 0..12.
constexpr uint32_t kStabilisationClasses = 13;
struct StabilisationRow {
    uint32_t cls = 0;
    std::array<float, 6> factors{};
    uint32_t stabiliser = 0;
    float rating = 1.0f;
};
const StabilisationRow& stabilisationRow(uint32_t cls);  // row 0 outside
// The location of the main turret (kind 2, number 0); -1 without one.
int32_t turretLocationIndex(uint32_t typeRow);

// The charge-store key (grenade row) of a discharger's charge-store row.
uint32_t chargeStoreKeyOf(uint32_t chargeStoreRow);
// Seats of a type by kind: 0 all; 1 and 3 the passengers' seats of a level above
// 2 or not, with the crew; 2 and 4 the command and other passenger seats.
int32_t vehicleTypeSeatCount(uint32_t row, int32_t kind);

// The reach within which a vehicle carrying a demolition charge of the mass
// (kg) sets it off: 0.45 (3 m^(1/3) - 1.3) metres, held between 4 and 12.
float demolitionTriggerRadius(float chargeKg);

// A sum of headings (radians) taken round into [0, 2 pi), however many turns
// it spans; 0 for a sum that is no number.
float wholeTurnHeading(float sum);

// The load share of an ammunition column (0..4; others read 4).
float ammunitionLoadFactor(uint32_t column);
