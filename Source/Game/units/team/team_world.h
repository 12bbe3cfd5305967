// What a team asks of the floors above the units: its soldiers' actions (the
// questions about them come as SoldierFacts from the unit environment), the
// combatants behind contact identifiers, crew-served weapons, vehicles it
// rides, the campaign's carried-over soldiers and the support asset it may
// own. The battle, the soldiers, the weapons and the vehicles supply a
// TeamWorld; the default answers as if none of them existed, so a team can be
// built, saved and questioned on its own.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/math/vec3.h"
#include "map/cells/cell_spot.h"
#include "units/combat/combatant.h"
#include "units/supply/ammo_tally.h"

class BattleMap;
class Formation;
struct EntityOrder;
class Item;
class Squad;
class MemoryStream;
class Soldier;
class Stream;
class SupportAsset;
class Team;
class Unit;
class Vehicle;
class Weapon;

// The campaign's carried-over record of a unit and of one of its soldiers;
// the scenario layer defines them.
struct CampaignUnitRecord;
struct CampaignSoldierRecord;

// The record from which squads and teams are built.
struct UnitSpec {
    uint32_t side = 0;
    uint32_t force = 0;   // row of the force table
    uint32_t branch = 0;
    uint32_t quality[7] = {};  // what the soldiers take their quality from
    int32_t formationA = -1;
    int32_t formationB = -1;
    int32_t soldierValue = 0;
    std::string name;
    const CampaignUnitRecord* campaignRecord = nullptr;
};

// What a team reads of a crew-served weapon.
struct CrewWeaponFacts {
    bool deployed = false;
    bool liftable = true;          // under 101 kg without ammunition
    bool hasRequiredParts = true;
    bool needsParts = false;       // carried in pieces
    bool allowsPacking = true;
    bool worldPartInAction = true;
    bool worldPartStowed = false;
    uint32_t crewSize = 0;
    uint32_t packClass = 1;
};

// What the campaign says of the soldier of a team slot.
struct CampaignSoldierFate {
    const CampaignSoldierRecord* record = nullptr;  // null: none found
    bool carriedOver = false;
    bool gone = false;
    float condition = 0.0f;  // above 1: the soldier does not come back
};

// An artillery piece's on-map support asset, owned by the team that serves it.
// The weapons floor implements it; the team only keeps, saves and links it.
class TeamSupportLink {
public:
    virtual ~TeamSupportLink() = default;
    virtual void write(Stream& s) const = 0;
    virtual void writeSync(Stream& s) const = 0;
    virtual bool readSync(Stream& s) = 0;
    virtual void resolveIds() {}
    virtual void dropReferencesTo(Unit*) {}
    // The asset others call fire from: the team's fire-control object.
    virtual SupportAsset* asset() { return nullptr; }

    // ---- What the team and its crew ask of the mission ----
    // The asset steps its mission (each time the team updates).
    virtual void refreshMissions() {}
    // The mission's two target points (the far end of a line, else a copy of
    // the first) and its area flag; false without a mission to fire.
    virtual bool missionPoints(Vec3& /*pointA*/, Vec3& /*pointB*/, bool& /*area*/) const { return false; }
    // A round may be fired now; else false with the ms still to wait (0 when
    // no round is coming).
    virtual bool roundDue(uint32_t& waitMs) const {
        waitMs = 0;
        return false;
    }
    // Rounds the mission wants fired now (1 while ranging, the rest while
    // firing for effect, else 0).
    virtual int32_t roundsToFire() const { return 0; }
    // The crew fired a round of the piece.
    virtual void noteRoundFired() {}
    // The mission has the piece and the point is off its ground: the crew may
    // not fire there.
    virtual bool claimsPoint(const Vec3& /*point*/) const { return false; }
};

// The teams createTeam made without a battle.
struct TeamWorldStore;

class TeamWorld {
public:
    TeamWorld();
    TeamWorld(const TeamWorld&) = delete;
    TeamWorld& operator=(const TeamWorld&) = delete;
    virtual ~TeamWorld();

    // ---- Battle lists ----
    // The battle's team lists follow the team's active flag.
    virtual void placeTeamInList(bool /*primary*/, Team*) {}
    // The battle's squad lists follow the squad's active flag.
    virtual void placeSquadInList(bool /*primary*/, Squad*) {}
    // Builds a team of a new squad. The battle lists it (and deletes it with
    // the battle); without a battle this world keeps it for as long as it lives.
    virtual Team* createTeam(uint32_t teamTypeRow, uint32_t number, const UnitSpec& spec, float strength);
    // Takes the soldier out of his team and out of every list of the battle.
    virtual void unregisterSoldier(Soldier*) {}
    // The map target references resolve their cells against; null without a battle.
    virtual const BattleMap* map() const { return nullptr; }

    // ---- Combatants behind contacts ----
    // The identifier a contact is stored under (its soldier's, vehicle's or
    // weapon's); 0 when it has none.
    virtual uint64_t combatantId(const Combatant*) const { return 0; }
    // The combatant registered under the identifier, or null.
    virtual Combatant* combatantById(CombatantKind, uint64_t /*id*/) const { return nullptr; }
    virtual Combatant* soldierCombatant(Soldier*) const { return nullptr; }
    virtual Combatant* vehicleCombatant(Vehicle*) const { return nullptr; }
    // Own-side combatants within the radius of a point (soldiers only when asked).
    virtual void collectTargetsInRadius(const Vec3& /*point*/, float /*radius*/, uint32_t /*side*/,
                                        bool /*soldiersOnly*/, std::vector<Combatant*>& out) const {
        out.clear();
    }
    // The difficulty shows every unit of both sides.
    virtual bool allVisible() const { return false; }

    // ---- Soldiers ----
    // Creates the soldier of a type-row slot for the team (he is not yet a member).
    virtual Soldier* createSoldier(Team&, uint32_t /*soldierType*/, uint32_t /*rank*/, uint32_t /*slot*/,
                                   const UnitSpec&, const CampaignSoldierRecord*) {
        return nullptr;
    }
    // The soldier's own join and leave, which keep his team link and call the
    // team's addSoldier and removeSoldier.
    virtual void joinTeam(Soldier*, Team*, bool /*silent*/) {}
    virtual void leaveTeam(Soldier*) {}
    virtual void setRank(Soldier*, uint32_t) {}
    // 99999 for a soldier who must stay; lower removes sooner.
    virtual float itemPickupCost(Soldier*) const { return 99999.0f; }
    // What it costs the soldier to take up the weapon (any, when null) at the
    // position (his own, when null); 99999 when he cannot.
    virtual float weaponPickupCost(Soldier*, const Weapon*, const Vec3*) const { return 99999.0f; }
    virtual void transferEquipment(Soldier* /*from*/, Soldier* /*to*/, bool /*mergeAmmunition*/) {}
    virtual void setCrewRole(Soldier*, uint32_t) {}
    virtual uint32_t crewScore(Soldier*) const { return 0; }
    virtual void carriedItemTypes(Soldier*, std::multiset<uint32_t>& out) const { out.clear(); }
    virtual void setServedObject(Soldier*, const void* /*object*/) {}
    virtual Vec3 objectPosition(const void* /*object*/) const { return Vec3(); }
    // The part types of the soldier's crew-served weapon (none without one).
    virtual void crewServedPartTypes(Soldier*, std::set<uint32_t>& out) const { out.clear(); }
    virtual bool carriesItemOfType(Soldier*, uint32_t /*type*/) const { return false; }
    virtual void addCarriedItem(Soldier*, uint32_t /*type*/, uint32_t /*force*/) {}
    // The soldier can fire on an area at that range.
    virtual bool canAttackArea(Soldier*, float /*range*/) const { return false; }
    // The soldier's reaction timer becomes due now.
    virtual void alertSoldier(Soldier*) {}
    virtual void leaveVehicleNow(Soldier*) {}
    // The rider leaves in play: he climbs out through his seat's hatch and
    // walks clear of the vehicle (at once where there is no climb to make).
    virtual void climbOutOfVehicle(Soldier* s) { leaveVehicleNow(s); }

    // ---- Crew-served weapons ----
    // The soldier's crew-served weapon that is not vehicle-mounted, or null.
    virtual Weapon* crewServedWeaponOf(Soldier*) const { return nullptr; }
    // The weapon's world part: what a team serves and what contacts name.
    virtual const void* weaponWorldPart(const Weapon*) const { return nullptr; }
    virtual uint64_t weaponId(const void* /*worldPart*/) const { return 0; }
    virtual const void* weaponById(uint64_t /*id*/) const { return nullptr; }
    virtual Combatant* weaponCombatant(const void* /*worldPart*/) const { return nullptr; }
    virtual bool isArtilleryPiece(const Weapon*) const { return false; }
    virtual CrewWeaponFacts crewWeaponFacts(const Weapon*) const { return {}; }
    // Kind of crew position i: 0 ends the special ones, 2 the holder's, 3 the
    // team leader's, others for the best free member.
    virtual uint32_t crewPositionKind(const Weapon*, uint32_t /*i*/) const { return 0; }
    virtual bool crewPositionIsGunner(const Weapon*, uint32_t /*i*/) const { return false; }
    // The man at crew position i keeps his own weapon while the piece is set up.
    virtual bool crewPositionKeepsWeapon(const Weapon*, uint32_t /*i*/) const { return false; }
    virtual void setDeployed(Weapon*, bool) {}
    // Takes the weapon's last part off it; false when none is left.
    virtual bool takeLastPart(Weapon*, uint32_t& /*partType*/) { return false; }
    virtual bool partsAvailableIn(const Weapon*, const std::multiset<uint32_t>& /*carried*/) const { return true; }
    virtual bool cellAllowsWeapon(uint32_t /*cell*/, const Weapon*) const { return true; }
    // The weapon a leaving soldier passes on (his crew-served one when packed,
    // else one needing an assistant, else his first), or null.
    virtual Weapon* weaponToPassOn(Soldier*) const { return nullptr; }

    // ---- Vehicles ----
    virtual bool vehicleCarriesArtillery(const Vehicle*) const { return false; }
    // The vehicle belongs to the unit as its owner (not as a passenger).
    virtual bool vehicleOwnedBy(const Vehicle*, const Unit*) const { return false; }
    virtual bool vehicleCanStandInCell(const Vehicle*, uint32_t /*cell*/) const { return true; }
    virtual bool vehicleCanAttackArea(const Vehicle*) const { return false; }
    virtual void vehicleClearThreatContacts(Vehicle*) {}
    // Column of the vehicle's type that lets a boarding team take over its flag.
    virtual bool vehicleSharesFlag(const Vehicle*) const { return false; }
    virtual Unit* vehicleOwnerUnit(const Vehicle*) const { return nullptr; }
    virtual uint32_t vehicleRadioClass(const Vehicle*, bool /*radioFlag*/) const { return 0; }
    virtual void vehicleEquipmentFlags(const Vehicle*, uint8_t out[4]) const { out[0] = out[1] = out[2] = out[3] = 0; }
    // Vehicles of the side near the point that can hand out supplies, nearest first.
    virtual void collectSupplyVehicles(const Vec3& /*point*/, uint32_t /*side*/, std::vector<Vehicle*>& out) const {
        out.clear();
    }

    // ---- Supplies ----
    // The weapon as its tally sees it (its ammunition list and load); null for none.
    virtual const TallyWeapon* tallyWeapon(const Weapon*) const { return nullptr; }
    virtual bool weaponIsCrewServed(const Weapon*) const { return false; }
    // Its owner's position, else its vehicle's, else its world part's; false for none.
    virtual bool weaponPosition(const Weapon*, Vec3& /*out*/) const { return false; }
    virtual bool soldierHasAmmunitionType(Soldier*, uint32_t /*type*/) const { return false; }
    virtual int64_t soldierRoundsUsableBy(Soldier*, const TallyWeapon&) const { return 0; }
    // Appends the soldier's rounds the weapon can fire.
    virtual void soldierCollectUsable(Soldier*, const TallyWeapon&, AmmoTally&) const {}
    // The soldier gives up to count rounds of the type for the weapon (any weapon
    // when null) from his tally; type 552 may become the type given. Returns the rounds.
    virtual int32_t soldierGiveRounds(Soldier*, uint32_t& /*type*/, const TallyWeapon*, int32_t /*count*/) {
        return 0;
    }
    // His tally with the rounds loaded in his weapons, and his item and grenade counts.
    virtual void soldierAmmunition(Soldier*, AmmoTally& out, uint32_t& items, uint32_t& grenades) const {
        out.clear();
        items = grenades = 0;
    }
    virtual void soldierAddAmmunition(Soldier*, uint32_t /*type*/, int32_t /*rounds*/) {}
    // Pops an item off his items (or grenades) list; null when it is empty.
    virtual Item* soldierPopItem(Soldier*, bool /*grenades*/) { return nullptr; }
    virtual void soldierAddGrenadeOrItem(Soldier*, Item*) {}
    virtual void soldierCountEquipment(Soldier*, uint32_t /*counts*/[16]) const {}
    // The vehicle has rounds of the type; its own weapons' stock is skipped when asked.
    virtual bool vehicleHasAmmunitionType(const Vehicle*, uint32_t /*type*/, bool /*skipOwnStock*/) const {
        return false;
    }
    // A copy of the stock it carries for others (items left out).
    virtual AmmoTally vehicleCarriedStock(const Vehicle*) const { return {}; }
    // The battle moves rounds from a vehicle or dump to the soldier.
    virtual void takeAmmunitionFromSource(Soldier* /*receiver*/, Vehicle*, uint32_t /*type*/, int32_t /*rounds*/) {}
    // The side's nearest ammunition dump within the radius of the point, or null.
    virtual Vehicle* nearestAmmunitionDump(uint32_t /*side*/, const Vec3& /*point*/, float /*radius*/) const {
        return nullptr;
    }
    // The soldiers of the formation's other units (only ammunition bearers when asked).
    virtual void formationSoldiers(const Formation*, const Team* /*excluded*/, bool /*bearersOnly*/,
                                   std::vector<Soldier*>& out) const {
        out.clear();
    }

    // ---- Map ----
    virtual bool cellPassable(uint32_t /*cell*/, uint32_t /*mobilityClass*/) const { return true; }
    virtual float cellCoverFactor(uint32_t /*cell*/) const { return 0.0f; }
    // No cell's factor lies above this: a factor is a share of full cover.
    // The pinned-down test leaves a unit's cells alone when its pressure
    // could not pin it even without cover of this much.
    virtual float cellCoverFactorCeiling() const { return 1.0f; }

    // ---- Campaign, force and support ----
    virtual CampaignSoldierFate campaignSoldier(const CampaignUnitRecord*, uint32_t /*teamNumber*/,
                                                uint32_t /*slot*/) const {
        return {};
    }
    // Link column of the force row (0 without a force table).
    virtual int32_t forceLinkColumn(uint32_t /*force*/) const { return 0; }
    // The on-map support asset of an artillery team; read from its saved form
    // when a stream is given.
    virtual std::unique_ptr<TeamSupportLink> createSupportAsset(Team&, Stream* /*saved*/) { return nullptr; }
    // The formation's headquarters unit and echelon.
    virtual const Unit* formationHeadquarters(const Formation*) const { return nullptr; }
    virtual uint32_t formationEchelon(const Formation*) const { return 0; }
    virtual uint32_t formationSide(const Formation*) const { return 0; }
    virtual void formationAddMember(Formation*, Unit*, bool /*flag*/, Unit* /*after*/) {}
    virtual void formationRemoveMember(Formation*, Unit*) {}
    // The unit halts its advance on a contact (the threat evaluation's halt).
    virtual void haltOnContact(Unit& u);
    // The squad lets the team go (its list of teams).
    virtual void squadReleaseTeam(Squad* squad, Team* team);
    virtual int32_t squadState(const Squad* squad) const;

    // ---- Moving: what the team hands its soldiers and asks of them ----
    // The order goes into the soldier's queued-order slot (kinds 18 to 25).
    virtual void queueSoldierOrder(Soldier*, const EntityOrder&) {}
    // The packed key of the surface point he stands on (see routeNodeIdAt).
    virtual uint32_t soldierRouteNodeId(Soldier*) const { return 0; }
    // He is carrying out a task of his own (walking, taking a spot, serving).
    virtual bool soldierIsBusy(Soldier*) const { return false; }
    // Where his move ends: the last point of his move queue, else his walk
    // target while he moves; false when he is going nowhere.
    virtual bool soldierCurrentDestination(Soldier*, Vec3& /*out*/) const { return false; }
    // He leaves the timer queue, his move queue is emptied and his state reset.
    virtual void stopSoldierMoving(Soldier*) {}
    // He stands on the point at once (sunk into the ground cover when asked),
    // his shelter is recomputed and his weapons turn with him.
    virtual void placeSoldierAt(Soldier*, const Vec3& /*point*/, bool /*sinkIntoGround*/) {}
    virtual void setSoldierHeading(Soldier*, float /*radians*/) {}
    // The heading offset at which a crew member serves the soldier's
    // crew-served (or assisted) weapon in the cell; false when he has none.
    virtual bool crewHeadingOffset(Soldier*, uint32_t /*cell*/, float& /*offset*/) const { return false; }
    // Someone carries the weapon of the world part (else it stands on the map).
    virtual bool weaponHasOwner(const void* /*worldPart*/) const { return true; }
    // A deployed heavy weapon's world part goes back to its rest pose.
    virtual void resetDeployedWeapon(Weapon*) {}

    // ---- Moving: what the battle answers ----
    // The packed key of the surface point: building interior and bridge deck
    // forms, else the open-ground tile (x << 15 | y).
    virtual uint32_t routeNodeIdAt(const Vec3& p) const;
    // Nodes other units' soldiers stand on or are heading for in the cell;
    // except and the members of ownUnit do not count.
    // The map changes under a team's interrupted route search: the search
    // that started last begins again from its start (without a battle, the
    // map's cell search).
    virtual void continueActiveSearch();
    virtual void collectOccupiedNodes(uint32_t /*cell*/, const Soldier* /*except*/, const Unit* /*ownUnit*/,
                                      std::set<uint32_t>& /*out*/) const {}
    // Soldiers within the radius of the cell's centre.
    virtual void collectSoldiersNearCell(uint32_t /*cell*/, float /*radius*/, std::vector<Soldier*>& out) const {
        out.clear();
    }
    // The world point of a building interior or bridge deck spot in the cell;
    // false for a ground spot (the team puts it on the ground itself).
    virtual bool interiorSpotPoint(const CellSpot&, uint32_t /*cell*/, Vec3& /*out*/) const { return false; }
    // The storey cell of a building at the point's height, else a bridge deck
    // cell under it; false when the point is on open ground.
    virtual bool structureCellAt(const Vec3&, uint32_t& /*cell*/) const { return false; }
    // Both cells stand for the same map object (each holds one).
    virtual bool cellsHoldMapObjects(uint32_t /*a*/, uint32_t /*b*/) const { return false; }
    // Columns of the current phase row: deployment allowed, and the planning
    // value (2 set-up, 1 orders, 0 execution).
    virtual bool phaseAllowsDeployment() const { return false; }
    virtual uint32_t phasePlanningValue() const { return 0; }
    // The teams of the squad in its team order.
    virtual void squadTeams(const Squad* squad, std::vector<Team*>& out) const;
    virtual void squadDropLastSecondTeam(Squad* squad);
    virtual void squadCollectOccupiedSeats(Squad* squad, const Team* leftOut, std::set<int32_t>& out) const;

    // ---- What a squad asks of the floors above ----
    // The formation hears of a casualty of its member unit.
    virtual void formationCasualty(Formation*, Unit*) {}
    // The soldier takes shock points (his own rounding).
    virtual void addShock(Soldier*, int32_t /*points*/) {}
    // Whether the squad can board: 0 cannot, 1 not yet, 2 move to the
    // returned cell first, 3 board now.
    // The squad's own answer by default (Unit::approachVehicle).
    virtual uint32_t squadApproachVehicle(Squad& squad, Vehicle* v, uint32_t& cell);
    virtual void vehicleSetThreatMode1(Vehicle*) {}
    virtual uint32_t vehicleThreatMode(const Vehicle*) const { return 0; }
    // The vehicle takes the soldier's unit as its owner.
    virtual void vehicleSetOwner(Vehicle*, Soldier*) {}
    // The breaching task along the squad's waypoints; the item kind it used, 0 none.
    virtual uint32_t squadBreachAlongWaypoints(Squad&, bool /*flagA*/, bool /*flagB*/) { return 0; }
    // One step of the squad's minefield clearing (the unit's own, ending in
    // the idle state by default); true when the work has ended.
    virtual bool squadClearMinefieldStep(Squad& squad);
    // His whole tally goes into the pool (his tally is left empty).
    virtual void soldierTakeAllAmmunition(Soldier*, AmmoTally& /*pool*/) {}
    // A weapon of his fires the type; loaded gets the rounds of it loaded.
    virtual bool soldierWeaponUsesAmmunition(Soldier*, uint32_t /*type*/, int32_t& loaded) const {
        loaded = 0;
        return false;
    }
    // How well the soldier suits the team that splits off by the kind.
    virtual float soldierSplitScore(Soldier*, uint32_t /*kind*/, const Team*) const { return 0.0f; }

    // ---- Moving: the other parts of the team's behaviour ----
    // The support asset refreshes its missions and the team takes its area command.
    virtual void supportAssetStep(Team&) {}
    // The team's own periodic jobs by default.
    virtual void runPeriodicJobs(Team& team);
    virtual void checkVehicleView(Team&) {}
    // The unit's own pinned-down test by default.
    virtual bool isPinnedDown(const Unit& u) const;
    virtual void postAtBuildingCorners(Unit&) {}
    // Seconds a task of order kind 12 takes (consuming an item of the kind
    // when one is given); 0 when the team cannot do it.
    virtual uint32_t clearingTime(Team&, uint32_t /*consumeKind*/, bool* /*flagA*/, bool* /*flagB*/) { return 0; }
    // Carries the breaching task along the waypoints; the item kind it used, 0 none.
    virtual uint32_t breachAlongWaypoints(Team&, bool /*flagA*/, bool /*flagB*/) { return 0; }
    // One step of minefield clearing (the unit's own by default); true when
    // the work has ended and the team's state became nextState.
    virtual bool clearMinefieldStep(Team& team, int32_t nextState);
    virtual void manVehicleMortar(Team&) {}
    // Whether the team can board: 0 cannot, 1 not yet, 2 move to the returned
    // cell first, 3 board now. The team's own answer by default.
    virtual uint32_t approachVehicle(Team& team, Vehicle* v, uint32_t& cell);
    virtual bool vehicleIsStopped(const Vehicle*) const { return true; }
    // The vehicle seats the team's members (leaving out the seats), takes
    // threat mode 1 and sends each seated soldier to his seat.
    virtual void seatTeamInVehicle(Team&, Vehicle*, const std::set<int32_t>& /*leftOut*/) {}
    virtual void clearVehicleRoute(Vehicle*) {}
    // Sets up the soldier's crew-served weapon in the world for the team.
    virtual void setUpCrewServedWeapon(Soldier*, Team&) {}
    virtual float weaponSetUpSeconds(const Weapon*, uint32_t /*cell*/) const { return 0.0f; }
    virtual float weaponPackUpSeconds(const Weapon*) const { return 0.0f; }

private:
    std::unique_ptr<TeamWorldStore> store;
};

// The installed world; never null (a default one stands in).
TeamWorld& teamWorld();
// Installs a world (null restores the default); the caller keeps it alive.
void installTeamWorld(TeamWorld* world);
