// What a soldier asks of the floors above it while it is built and while it
// lives: the data tables of soldier types, nations and uniforms, the map under
// it, the battle's lists and clock, the vehicles it rides and the weapons it
// holds. The battle installs an implementation; the default answers as if no
// battle ran (no tables, flat ground at height 0), so soldiers can be built and
// tested on their own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/math/vec3.h"
#include "soldiers/loadout/split_score.h"

class AmmoTally;
class AnimationSet;
struct CrewStationAction;
class Bridge;
class Building;
class CarriedItem;
class Grenade;
struct TargetRef;
struct VisionDevices;
class Combatant;
class GroundHeightField;
class MapCell;
class Soldier;
struct SoldierConcealmentInputs;
class Team;
class Unit;
class Vehicle;
class Weapon;
class WorldObject;

// The columns of a soldier type row a soldier reads.
struct SoldierTypeColumns {
    uint32_t role = 0;           // row of the soldier role table
    uint32_t uniformChoice = 0;  // row of the uniform choice table
    uint32_t loadout = 0;        // row of the loadout table
    uint32_t kit = 0;            // row of the soldier kit table
    uint32_t weaponType = 0;     // the loadout's main weapon type
    uint8_t firstGearFlag = 0;   // the kit's first gear flag
};

// What a soldier needs of its nation row.
struct NationFacts {
    std::string skinName;       // the figure's skin texture starts with it
    std::string nameListCode;   // appended to "soldier names " for the random names
    std::string variantTag;     // resource variant tag; empty for none
    int32_t leadershipTypical = 0;
    int32_t leadershipUpper = 0;
};

// A weapon row chosen for a weapon type, with its variant.
struct WeaponChoice {
    uint32_t row = 0;
    uint32_t variant = 0;
};

class SoldierWorld {
public:
    virtual ~SoldierWorld() = default;

    // ---- Tables ----
    // From the installed figure tables by default.
    virtual SoldierTypeColumns soldierType(uint32_t type) const;
    // Our content's look of the force by default.
    virtual NationFacts nation(uint32_t nation) const;
    virtual WeaponChoice pickWeaponType(uint32_t weaponType, uint32_t /*quality*/, uint32_t /*nation*/) const {
        return {weaponType, 0};
    }
    // The initial concealment (0..2) of a uniform kit row.
    virtual uint32_t kitConcealment(uint32_t kitRow) const;

    // ---- Battle ----
    virtual GroundHeightField* groundMap() const { return nullptr; }
    virtual float groundHeight(float /*x*/, float /*y*/) const { return 0.0f; }
    // Moves the soldier to the battle's primary (taking part) or secondary list.
    virtual void placeSoldierInList(bool /*primary*/, Soldier*) {}
    virtual uint32_t localSide() const { return 0; }
    // 0 and 1 local games, 4 a network game.
    virtual uint32_t playMode() const { return 0; }
    // Removes the soldier from the team's member list.
    virtual void removeFromTeam(Team&, Soldier&) {}
    // Enters the soldier in the team's member list.
    virtual void addToTeam(Team&, Soldier&) {}
    // A team's side (its unit's formation tag).
    virtual uint32_t teamSide(const Team&) const;
    // The team recounts its weapon crews after a member's served object changed.
    virtual void recountWeaponCrews(Team&) {}
    // The team's gunner, and the member whose served soldier is the given one
    // (in action and neither surrendering nor surrendered).
    virtual Soldier* teamGunner(const Team&) const { return nullptr; }
    virtual Soldier* teamAssistantOf(const Team&, const Soldier&) const { return nullptr; }

    // ---- Vehicles ----
    // The vehicle whose world part the carrier is, or null.
    virtual Vehicle* vehicleOfCarrier(WorldObject*) const { return nullptr; }
    virtual Combatant* vehicleCombatant(Vehicle*) const { return nullptr; }
    virtual uint32_t vehicleMobilityStatus(const Vehicle*) const { return 0; }
    // The station weapon the soldier serves in the vehicle (above 1 a crew role).
    virtual int32_t vehicleStationWeaponOf(const Vehicle*, const Soldier&) const { return 0; }
    // The vehicle's station test for the soldier riding it (the flag asks
    // the closed-down form): true when he shows and is heard outside (or
    // has no station of his own), false when he is hidden inside or out of
    // action.
    virtual bool vehicleStationShelters(const Vehicle*, const Soldier&, bool /*flag*/ = false) const { return false; }
    // Adds the vision devices of the soldier's station in the vehicle (the
    // naked eye without one); false when he can look no farther than they
    // let him (shut in, or unable to see through a mount he works).
    virtual bool vehicleVisionDevices(const Vehicle*, const Soldier&, VisionDevices&) const { return true; }
    // The vehicle's world part, which riders' carrier pointers point at.
    virtual WorldObject* vehicleWorldPart(Vehicle*) const { return nullptr; }
    // Places a riding soldier at his seat again after a replayed move.
    virtual void updateSeatPose(Soldier&) {}
    // The vehicle's crew step for the riding soldier: the state he is to be
    // in and what his station shows; false when he rides no vehicle's station.
    virtual bool crewStationAction(Soldier&, CrewStationAction&, uint32_t& /*state*/) { return false; }
    // The state a rider aiming from his station takes once his aim clip ends.
    virtual uint32_t stationAimState(const Soldier&) const { return 68; }
    // His move into the station ended: the station's phase moves on.
    virtual void stationMoveEnded(Soldier&) {}
    // The vehicle lets him go (he is no longer one of its occupants).
    virtual void leaveCarrier(Soldier&) {}
    // The point lies over the vehicle's hull (its length and width about its position).
    virtual bool vehicleFootprintContains(const Vehicle*, float /*x*/, float /*y*/) const { return false; }
    // A voice cue in the soldier's own language.
    virtual void playVoiceCue(Soldier&, uint32_t /*cue*/) {}

    // ---- Weapons ----
    // The cell of the piece the team serves while it is in action: its holder's
    // while it is limbered and carried, else its own; false without one.
    virtual bool servedPieceCell(const Team&, uint32_t& /*cell*/) const { return false; }
    // The vision device of the weapon's sight (70, the naked eye, for most); 0 none.
    virtual uint32_t weaponVisionDevice(const Weapon*) const { return 0; }
    // How far the weapon's firing shows (its flash, dust and noise), m.
    virtual float weaponSignature(const Weapon*) const { return 0.0f; }
    virtual bool weaponCrewServed(const Weapon*) const { return false; }
    virtual bool weaponHasRequiredParts(const Weapon*) const { return true; }
    virtual bool weaponNeedsAssistant(const Weapon*) const { return false; }
    // Places the weapon's world part at a point with a heading.
    virtual void placeWeaponWorldPart(Weapon*, float /*x*/, float /*y*/, float /*z*/, float /*heading*/) {}
    virtual bool weaponDeployed(const Weapon*) const { return false; }
    // Its world part is packed away (a crew-served weapon being carried).
    virtual bool weaponWorldPartStowed(const Weapon*) const { return false; }
    // The weapon's crew position record of a role: whether the role has a fixed
    // position at the weapon, and its stance value (negative: lying).
    struct CrewPositionRecord {
        bool positionFlag = false;
        int32_t stance = 0;
    };
    virtual CrewPositionRecord weaponCrewPosition(const Weapon*, uint32_t /*role*/) const { return {}; }
    // ---- Issuing weapons and items (the weapons floor makes them) ----
    // A weapon of the type for the soldier (his side, nation, branch, formation and group).
    virtual Weapon* createWeapon(uint32_t /*weaponType*/, const Soldier&, uint32_t /*quality*/) { return nullptr; }
    virtual Weapon* createMortar(uint32_t /*mortarType*/, const Soldier&) { return nullptr; }
    virtual Weapon* createLauncher(uint32_t /*launcherType*/, const Soldier&) { return nullptr; }
    virtual uint32_t weaponCapacity(const Weapon*) const { return 0; }
    // Loads it full with its default ammunition; the type loaded.
    virtual uint32_t loadWeaponFull(Weapon*) { return 0; }
    // Loads it from the tally: the type given (0: the first usable), up to its capacity; rounds taken.
    virtual int32_t loadWeaponFromTally(Weapon*, AmmoTally&, uint32_t /*type*/) { return 0; }
    // Loads a round count of a type without the tally.
    virtual void loadWeaponRounds(Weapon*, uint32_t /*type*/, int32_t /*rounds*/) {}
    virtual uint32_t weaponDefaultAmmo(const Weapon*) const { return 0; }
    // The type of a second weapon attached to it (an underslung launcher), 0 none.
    virtual uint32_t attachedWeaponType(const Weapon*) const { return 0; }
    virtual bool weaponIsShortRange(const Weapon*) const { return false; }
    virtual uint32_t weaponCarryClass(const Weapon*) const { return 0; }
    virtual bool weaponIsPistol(const Weapon*) const { return false; }
    virtual bool weaponIsFlamethrower(const Weapon*) const { return false; }
    // The angle of the gunner's place about a crew weapon (role 0); false
    // when the weapon gives none.
    virtual bool weaponGunnerOffset(const Weapon*, float& /*offset*/) const { return false; }
    // How far the set-up weapon turns on its mount without being moved, rad.
    virtual float weaponTraverseLimit(const Weapon*) const { return 3.14159265f; }
    // The set-up weapon is turned to face the angle and the team mans it anew.
    virtual void turnCrewWeapon(Team&, Weapon*, float /*angle*/) {}
    // A crew weapon needs no more handling before it is fired (set up and laid).
    virtual bool weaponHandlingComplete(const Weapon*) const { return true; }
    // 0 a small arm.
    virtual uint32_t weaponFireKind(const Weapon*) const { return 0; }
    virtual uint32_t weaponTableRow(const Weapon*) const { return 0; }
    // The ammunition type in use at the battle's date for a listed type.
    virtual uint32_t ammunitionForDate(uint32_t type) const { return type; }
    virtual Grenade* createGrenade(uint32_t /*type*/, Soldier&) { return nullptr; }
    // The grenade table row of the item has its aimless flag (smoke and the
    // like): handed over it goes among the grenades, else among the items.
    virtual bool grenadeIsAimless(const Grenade*) const { return false; }
    // A grenade, item or carried item changes hands (null: no owner).
    virtual void setGrenadeOwner(Grenade*, Soldier*) {}
    virtual void setCarriedItemOwner(CarriedItem*, Soldier*) {}
    // The grenade table's kind: 0 goes to the items, others to the grenades.
    virtual uint32_t grenadeKind(uint32_t /*type*/) const { return 1; }
    virtual CarriedItem* createCarriedItem(uint32_t /*type*/, Soldier&) { return nullptr; }
    // The model the weapon is drawn with (the weapons floor draws weapons in the battle).
    virtual std::string weaponModelName(const Weapon*) const { return {}; }
    // What the squad split's scores read of a weapon.
    virtual SplitWeaponFacts splitWeaponFacts(const Weapon*) const { return {}; }
    // ---- Drawing ----
    // Camera distance to a point; the measured frame rate; the game clock running.
    virtual float cameraDistance(const Vec3&) const { return 0.0f; }
    virtual float frameRate() const { return 60.0f; }
    virtual bool gameClockRunning() const { return true; }
    // The game application's three-state display option (2 at start).
    virtual uint32_t displayOption() const { return 2; }
    virtual bool isPickingPass() const { return false; }
    // The core's alternate render pass (render mode 1).
    virtual bool isAlternatePass() const { return false; }
    // The weapon row's variant (0 the plain weapon).
    virtual uint32_t weaponVariant(const Weapon*) const { return 0; }
    // The vehicle is controlled by the unit (a squad, or a team without one).
    virtual bool vehicleBelongsTo(const Vehicle*, const Unit&) const { return false; }
    virtual bool teamDismounting(const Team&) const { return false; }
    // The model of the team's crew-served weapon; empty when it has none.
    virtual std::string teamCrewWeaponModelName(const Team&) const { return {}; }
    // The squad (or team) is selected or marked: its soldiers on foot get a ground marker.
    virtual bool unitMarked(const Unit*) const { return false; }
    virtual void placeGroundMarker(const Soldier&) {}
    virtual int32_t battleMonth() const { return 6; }
    virtual int32_t battleYear() const { return 1944; }
    virtual bool weaponVehicleMounted(const Weapon*) const { return false; }
    // Whether the weapon holds rounds that fire on an area (shells, bombs,
    // smoke) rather than at a man.
    virtual bool weaponHasAreaFireRounds(const Weapon*) const { return false; }
    // How far the grenade is thrown by a man standing, m.
    virtual float grenadeStandingThrowDistance(const Grenade*) const { return 0.0f; }
    // ---- Crew positions at a weapon ----
    // Where the crew member of a role stands at the weapon and faces (the
    // reference cell, when given, is where the weapon is used from); `done`
    // when the weapon settled the point itself. Returns the weapon's flag.
    virtual bool weaponGunnerPosition(const Weapon*, uint32_t /*role*/, const MapCell* /*referenceCell*/,
                                      Vec3& /*point*/, float& /*heading*/, bool& done) const {
        done = false;
        return false;
    }
    // The position of the weapon's world part; false when it has none.
    virtual bool weaponWorldPartPosition(const Weapon*, Vec3& /*out*/) const { return false; }
    virtual Soldier* weaponOwner(const Weapon*) const { return nullptr; }
    virtual void setWeaponOwner(Weapon*, Soldier*) {}
    // A team's crew-served piece as it stands on the map (the team's
    // `servedWeapon`): its weapon (null for no part), where it stands, whether
    // it is still in action and whether it is too heavy to lift (over 100 kg
    // without ammunition).
    struct ServedPieceFacts {
        Weapon* weapon = nullptr;
        Vec3 position;
        bool inAction = false;
        bool heavy = false;
    };
    virtual ServedPieceFacts servedPieceFacts(const void* /*worldPart*/) const { return {}; }
    // Rows of the weapon animation set table.
    virtual uint32_t weaponAnimationSetRow(const Weapon*) const { return 0; }
    virtual uint32_t carriedItemAnimationSetRow(const CarriedItem*) const { return 0; }

    // ---- Animation ----
    // The battle's shared set of a row; null while no battle holds clips.
    virtual AnimationSet* resolveAnimationSet(uint32_t /*row*/) { return nullptr; }
    // The replay kind of the current phase row (0 none, 1 a replay).
    virtual uint32_t phaseReplayKind() const { return 0; }
    virtual bool isExecutionPhase() const { return false; }
    // Whether the other side has the soldier in sight.
    virtual bool isSpottedByOtherSide(const Soldier&) const { return false; }
    // The sound cue of the soldier's unit, after a delay.
    virtual void playSoundCue(Soldier&, uint32_t /*cue*/, uint32_t /*delayMs*/) {}
    virtual bool isManningDeployedWeapon(const Soldier&) const { return false; }
    // Seconds a wounded soldier is tended (column 6 of the difficulty row).
    virtual float difficultyAidSeconds() const { return 10.0f; }
    virtual bool teamHasUsableWeapon(const Team&) const { return false; }
    // The team's first weapon a crew can use, or null.
    virtual Weapon* teamFirstUsableWeapon(const Team&) const { return nullptr; }
    virtual bool isDaylight() const { return true; }
    // The soldier carries a vision device of a class other than 0.
    virtual bool hasNightVisionDevice(const Soldier&) const { return false; }
    virtual bool inVehicleTransition(const Soldier&) const { return false; }
    // Pressure of the unit, 0..100.
    virtual float unitPressure(const Unit&) const { return 0.0f; }

    // ---- Fallen comrades ----
    // The casualty a soldier of the side standing at the point goes to tend
    // (chooseCasualtyToAid over the battle's soldiers); null when none is, or
    // no battle runs. valuable: he carried much.
    virtual Soldier* findCasualtyToAid(uint32_t /*side*/, const Unit* /*unit*/, const Vec3& /*point*/,
                                       bool /*randomPick*/, bool& valuable) const {
        valuable = false;
        return nullptr;
    }
    // A soldier in action other than `exclude`, or a set-up crew weapon other
    // than the one he serves, stands on the route node at the point.
    virtual bool routeNodeTaken(const Vec3& /*point*/, const Soldier& /*exclude*/) const { return false; }

    // ---- Map ----
    // What the ground under the soldier (under his vehicle when he rides)
    // gives to hide him, written into the cover fields of `in`: whether his
    // cell is a building's upper or ground storey, the concealment of the
    // cell's terrain, the cover of the tile under him for `in.posture` and
    // the trees standing in the cell. Untouched (open ground) without a battle.
    virtual void groundConcealment(const Soldier&, SoldierConcealmentInputs& /*in*/) const {}
    // The share of the clear-weather range the mission's weather leaves (1: clear).
    virtual float visibilityRatio() const { return 1.0f; }
    virtual bool buildingAt(float /*x*/, float /*y*/, float /*z*/) const { return false; }
    virtual bool bridgeAt(float /*x*/, float /*y*/, float /*z*/) const { return false; }
    // The terrain kind of the tile under a point; -1 off the map.
    virtual int32_t terrainKindAt(float /*x*/, float /*y*/) const { return -1; }
    // How deep the mission's ground cover lets soldiers sink on terrain kind 4, m.
    virtual float groundCoverDepth() const { return 0.0f; }
    // The map cell under the soldier is a storey cell its building counts as its own.
    virtual bool inBuildingStoreyCell(const Soldier&) const { return false; }
    // Route cells the team planned, front first.
    virtual std::vector<uint32_t> teamRouteCells(const Team&) const { return {}; }
    virtual uint32_t cellAt(float /*x*/, float /*y*/) const { return 0; }
    // A standing building's footprint lies within the distance of the point (0 inside).
    virtual bool buildingWithin(const Vec3& /*point*/, float /*distance*/) const { return false; }
    // The building (with the storey test) or bridge standing at a point; null none.
    virtual Building* buildingAtPoint(const Vec3&) const { return nullptr; }
    virtual Bridge* bridgeAtPoint(const Vec3&) const { return nullptr; }

    // ---- Movement ----
    // Whether something stands in the soldier's way ahead; `hard` when it is a
    // vehicle, an object or a soldier that does not give way.
    virtual bool soldierPathBlocked(const Soldier&, bool /*ignoreVehicles*/, bool& hard) const {
        hard = false;
        return false;
    }
    // The ground tile of the soldier's assigned spot in his team's destination
    // cell; false when the team assigned him none (or a spot in a building).
    virtual bool teamSpotTile(const Team&, const Soldier&, int32_t& /*x*/, int32_t& /*y*/) const { return false; }
    // The route nodes taken in a cell (men at rest, crew weapons, vehicle
    // hulls), for the soldier choosing a spot in it.
    virtual void collectOccupiedNodesInCell(const Soldier&, uint32_t /*cell*/, std::set<uint32_t>& /*out*/) const {}
    // The route nodes a path of the soldier's toward the target keeps off.
    virtual void collectOccupiedNodesNear(const Soldier&, const Vec3& /*target*/, std::set<uint32_t>& /*out*/) const {}
    // The map changes under a soldier's interrupted search: the search that
    // started last begins again from its start. Without a battle every pending
    // search of the soldier's kinds (structure, tile, cell) does.
    virtual void continueActiveSearch();
    // Everything the soldier carries, kg: weapons not mounted nor deployed,
    // items, gear, kit and ammunition.
    virtual float carriedLoadKg(const Soldier&) const { return 0.0f; }
    // The weight the soldier carries beyond his 10 kg allowance, kg.
    virtual float excessLoadKg(const Soldier& s) const { return std::max(carriedLoadKg(s) - 10.0f, 0.0f); }
    // The mission's temperature in degrees Fahrenheit; without a battle, that
    // of a mission left at its default temperature row (54 F).
    virtual float missionTemperatureF() const { return kDefaultMissionTemperatureF; }
    static constexpr float kDefaultMissionTemperatureF = 54.0f;

    // ---- Identifiers of saved links (0 none) ----
    virtual uint32_t weaponId(const Weapon*) const { return 0; }
    virtual Weapon* findWeapon(uint32_t /*id*/) const { return nullptr; }
    virtual uint32_t grenadeId(const Grenade*) const { return 0; }
    virtual Grenade* findGrenade(uint32_t /*id*/) const { return nullptr; }
    virtual uint32_t carriedItemId(const CarriedItem*) const { return 0; }
    virtual CarriedItem* findCarriedItem(uint32_t /*id*/) const { return nullptr; }
    // The vehicle whose world part the carrier is, by id, and back.
    virtual uint32_t carrierVehicleId(const WorldObject*) const { return 0; }
    virtual WorldObject* carrierOfVehicleId(uint32_t /*id*/) const { return nullptr; }
    // Indexes in the battle's building and bridge lists; -1 none.
    virtual int32_t buildingIndex(const Building*) const { return -1; }
    virtual Building* buildingOfIndex(int32_t) const { return nullptr; }
    virtual int32_t bridgeIndex(const Bridge*) const { return -1; }
    virtual Bridge* bridgeOfIndex(int32_t) const { return nullptr; }
    // Stored ids of a target into objects (the map resolves cells).
    virtual void resolveTarget(TargetRef&) const {}
    // The rank paired with a slot of the team's type.
    virtual int32_t teamSlotRank(const Team&, uint32_t /*slot*/) const { return 5; }

    // ---- Persistent ids of table rows (rows of unknown ids read as row 1) ----
    // From the installed figure tables; without tables ids are the rows.
    virtual uint32_t soldierTypeId(uint32_t row) const;
    virtual uint32_t soldierTypeRowOfId(uint32_t id) const;
    virtual uint32_t kitId(uint32_t row) const;
    virtual uint32_t kitRowOfId(uint32_t id) const;
    virtual uint32_t uniformId(uint32_t row) const;
    virtual uint32_t uniformRowOfId(uint32_t id) const;
    virtual uint32_t equipmentId(uint32_t row) const;
    virtual uint32_t equipmentRowOfId(uint32_t id) const;
    // The uniform of a soldier from a file that stored none, chosen again.
    virtual uint32_t chooseUniformAgain(uint32_t soldierType, uint32_t nation, uint32_t branch) const;
    // Whether a resource variant tag is one of the known tag tables' (outside
    // bytes never choose file names).
    virtual bool isKnownVariantTag(const std::string& tag) const;
};

// The degrees Fahrenheit of a mission temperature row (0 the hottest, 6 the
// coldest); a row outside the table reads as the default mild day.
float missionTemperatureFOfRow(int32_t row);

void installSoldierWorld(SoldierWorld* world);
// The installed world, or the default one.
SoldierWorld& soldierWorld();

// The posting of a soldier's journal records. The battle installs it while the
// journal records; absent, nothing is posted.
class SoldierJournal;
void installSoldierJournal(SoldierJournal* journal);
SoldierJournal* soldierJournal();
