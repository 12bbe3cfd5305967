// The links between soldiers and their teams. Units and soldiers sit on floors
// that cannot see each other's classes whole: a team asks about its members
// through SoldierFacts and acts on them through the TeamWorld, a soldier joins
// and leaves his team through the SoldierWorld. This floor sees both and
// answers each side with the other's real object. The battle's own worlds
// derive from these (or forward to them) and install themselves as usual.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "battle/links/soldier_equipment_pool.h"
#include "engine/world/ground_height.h"
#include "soldiers/animation/animation_sets.h"
#include "soldiers/object/soldier_world.h"
#include "soldiers/routes/structure_routes.h"
#include "units/team/team.h"
#include "units/unit_environment.h"

class CarriedItem;
class MapCell;
class Soldier;
struct SoldierUnitData;

// What a team reads of a real soldier.
SoldierFacts soldierFactsOf(const Soldier& s);

// The owner tag his kit is made with: his side, nation, branch, formation and
// group, which a crew-served piece copies.
EquipmentOwnerTag equipmentOwnerTag(const Soldier& s);

// The values the soldiers of a team take from the unit record it is built from:
// experience, motivation, equipment quality, fitness, leadership, headcount and
// supply in the record's order, each clamped to the soldier's range.
SoldierUnitData soldierUnitDataOf(const UnitSpec& spec);
// The parts a crew-served weapon lacks, taken off whichever of the team's
// members carry them, as the piece is set up.
void takeMissingPartsFromTeam(Weapon& w, const Team& team);

// The soldiers' side of the links: a soldier's joining and leaving reach the
// team's member list, and what he asks of his team is answered by it. The
// battle's buildings and bridges answer where he stands and how his routes go
// through them (soldier_structure_routes.cpp).
class LinkedSoldierWorld : public SoldierWorld, public SoldierStructureRoutes {
public:
    LinkedSoldierWorld();
    ~LinkedSoldierWorld() override;
    // ---- The structures of the battle in play (none without a battle) ----
    bool buildingAt(float x, float y, float z) const override;
    bool bridgeAt(float x, float y, float z) const override;
    Building* buildingAtPoint(const Vec3& p) const override;
    bool buildingWithin(const Vec3& point, float distance) const override;
    Bridge* bridgeAtPoint(const Vec3& p) const override;
    StructurePlace placeAt(const Vec3& point) const override;
    StructurePlace placeOfNode(uint32_t node, Vec3& point) const override;
    StructurePlace placeOfCell(uint32_t cell) const override;
    RouteResult findStructurePath(uint32_t start, uint32_t goal, std::vector<uint32_t>& path,
                                  const std::set<uint32_t>* blocked, uint32_t* budgetMs) override;
    RouteResult continueStructurePath(std::vector<uint32_t>& path, uint32_t* budgetMs) override;
    bool structurePathPending() const override;
    void restartStructurePath() override;
    // Starts the soldiers' pending search across a building's floor
    // (interior) or a bridge deck again from its start; nothing when the
    // pending one is of the other kind or none is pending.
    void restartStructureSearch(bool interior);
    bool crossing(const StructurePlace& at, uint32_t to, uint32_t& leave, uint32_t& arrive) const override;
    bool spotNode(const Team& team, const Soldier& s, uint32_t& node) const override;

    void addToTeam(Team& team, Soldier& s) override { team.addSoldier(&s); }
    void removeFromTeam(Team& team, Soldier& s) override { team.removeSoldier(&s); }
    uint32_t teamSide(const Team& team) const override { return team.tag.side; }
    // The crews are assigned again on the team's next update.
    void recountWeaponCrews(Team& team) override { team.crewAssignmentPending = 1; }
    Soldier* teamGunner(const Team& team) const override { return team.gunner(); }
    Soldier* teamAssistantOf(const Team& team, const Soldier& served) const override;
    std::vector<uint32_t> teamRouteCells(const Team& team) const override { return team.route; }
    int32_t teamSlotRank(const Team& team, uint32_t slot) const override;
    // The ground tile of his entry in the team's spot list; none for a spot in
    // a building or on a bridge, or before the team has assigned him one.
    bool teamSpotTile(const Team& team, const Soldier& s, int32_t& x, int32_t& y) const override;
    // The map in play answers where a soldier stands: the cell his team reads
    // as his, and the ground he is placed on (0 without a map).
    uint32_t cellAt(float x, float y) const override;
    float groundHeight(float x, float y) const override;
    // The same ground for the figures a soldier walks with (made while this
    // world is installed), so that a walking soldier's feet follow it.
    GroundHeightField* groundMap() const override { return &figureGround; }
    // A team's own pressure level (a squad's is not kept yet: 0).
    float unitPressure(const Unit& unit) const override;

    // ---- The kit the soldiers are issued: made into the equipment pool ----
    Weapon* createWeapon(uint32_t weaponType, const Soldier& s, uint32_t quality) override;
    Weapon* createMortar(uint32_t mortarType, const Soldier& s) override;
    Weapon* createLauncher(uint32_t launcherType, const Soldier& s) override;
    Grenade* createGrenade(uint32_t type, Soldier& s) override;
    CarriedItem* createCarriedItem(uint32_t type, Soldier& s) override;
    // Hand grenades (thrown 20 m or more standing) go to the list a soldier
    // throws from (0); charges and smoke pots laid by hand to the other (1).
    uint32_t grenadeKind(uint32_t type) const override;
    // A load's rounds (at least 1: a single-shot weapon holds one).
    uint32_t weaponCapacity(const Weapon* w) const override;
    uint32_t loadWeaponFull(Weapon* w) override;
    int32_t loadWeaponFromTally(Weapon* w, AmmoTally& tally, uint32_t type) override;
    void loadWeaponRounds(Weapon* w, uint32_t type, int32_t rounds) override;
    uint32_t weaponDefaultAmmo(const Weapon* w) const override;
    // Every weapon placed in a soldier's slot gets him as its owner; a mounted
    // weapon never does.
    Soldier* weaponOwner(const Weapon* w) const override;
    void setWeaponOwner(Weapon* w, Soldier* s) override;
    // What the soldier's own code asks of the weapons he holds.
    bool weaponCrewServed(const Weapon* w) const override;
    bool weaponVehicleMounted(const Weapon* w) const override;
    bool weaponHasAreaFireRounds(const Weapon* w) const override;
    float grenadeStandingThrowDistance(const Grenade* g) const override;
    bool weaponDeployed(const Weapon* w) const override;
    bool weaponIsShortRange(const Weapon* w) const override;
    bool weaponIsPistol(const Weapon* w) const override;
    uint32_t weaponFireKind(const Weapon* w) const override;
    uint32_t weaponTableRow(const Weapon* w) const override;
    // The weapon's own signature as it would fire now (soldier_concealment_links.cpp).
    float weaponSignature(const Weapon* w) const override;
    uint32_t weaponVisionDevice(const Weapon* w) const override;
    // The team's served piece (crew_weapon_links.cpp).
    bool servedPieceCell(const Team& team, uint32_t& cell) const override;
    // The cell and tile of the map in play under him (soldier_concealment_links.cpp).
    void groundConcealment(const Soldier& s, SoldierConcealmentInputs& in) const override;
    float visibilityRatio() const override;

    // ---- What a soldier carries, who owns it, and the piece his gunner lays
    // (soldier_kit_answers.cpp) ----
    // His weapons (neither mounted nor set up) with their rounds, every item
    // and grenade, the one in his hand, his kit and his rounds.
    float carriedLoadKg(const Soldier& s) const override;
    void setGrenadeOwner(Grenade* g, Soldier* s) override;
    void setCarriedItemOwner(CarriedItem* c, Soldier* s) override;
    // Smoke is laid where it falls, not thrown at a target.
    bool grenadeIsAimless(const Grenade* g) const override;
    bool weaponIsFlamethrower(const Weapon* w) const override;
    // The heading of the gunner's place in the piece's own frame; none for a
    // weapon without a crew.
    bool weaponGunnerOffset(const Weapon* w, float& offset) const override;
    float weaponTraverseLimit(const Weapon* w) const override;
    // The piece turns on its carriage and the team's crew take their places anew.
    void turnCrewWeapon(Team& team, Weapon* w, float angle) override;
    // One of the members carries a piece a crew serves.
    bool teamHasUsableWeapon(const Team& team) const override { return teamFirstUsableWeapon(team) != nullptr; }

    // ---- The crew-served piece and the crew at it (crew_weapon_links.cpp) ----
    // Limbered to move.
    bool weaponWorldPartStowed(const Weapon* w) const override;
    bool weaponHasRequiredParts(const Weapon* w) const override;
    // Only while the piece stands set up on the map.
    bool weaponWorldPartPosition(const Weapon* w, Vec3& out) const override;
    ServedPieceFacts servedPieceFacts(const void* worldPart) const override;
    bool weaponGunnerPosition(const Weapon* w, uint32_t role, const MapCell* referenceCell, Vec3& point,
                              float& heading, bool& done) const override;

    // ---- A crew member's place at the piece, and the pass a figure is drawn in
    // (soldier_place_links.cpp) ----
    // The crew layout's entry for the role: its gunner flag, and its heading as
    // the stance (a place turned left of the piece is negative).
    CrewPositionRecord weaponCrewPosition(const Weapon* w, uint32_t role) const override;
    // The shadow map's pass draws figures at their plainer levels.
    bool isAlternatePass() const override;

    // ---- The clips soldiers are played with (soldier_loadout_links.cpp) ----
    // The set of the weapon's hold style.
    uint32_t weaponAnimationSetRow(const Weapon* w) const override;
    // Built on first use and shared by every soldier of this world's battle.
    AnimationSet* resolveAnimationSet(uint32_t row) override;
    // ---- What the squad split reads of a weapon (soldier_loadout_links.cpp) ----
    SplitWeaponFacts splitWeaponFacts(const Weapon* w) const override;
    // The variant row of a rifle that carries one (0 the plain weapon).
    uint32_t weaponVariant(const Weapon* w) const override;
    // ---- A team's weapon and vehicle (soldier_loadout_links.cpp) ----
    // The first crew-served weapon a member carries, in member order.
    Weapon* teamFirstUsableWeapon(const Team& team) const override;
    std::string teamCrewWeaponModelName(const Team& team) const override;
    bool teamDismounting(const Team& team) const override { return team.isDismounting(); }
    // A squad controls its vehicle; a team only without a squad.
    bool vehicleBelongsTo(const Vehicle* v, const Unit& u) const override;
    // The depth of the battle's ground cover class (0 without a battle).
    float groundCoverDepth() const override;
    // The terrain kind of the map's tile under the point (-1 off the map).
    int32_t terrainKindAt(float x, float y) const override;

    // ---- Saved links: the kit by its registered ids, structures by their
    // place in the battle's lists, targets through the map (soldier_saved_links.cpp) ----
    uint32_t weaponId(const Weapon* w) const override;
    Weapon* findWeapon(uint32_t id) const override;
    uint32_t grenadeId(const Grenade* g) const override;
    Grenade* findGrenade(uint32_t id) const override;
    uint32_t carriedItemId(const CarriedItem* c) const override;
    CarriedItem* findCarriedItem(uint32_t id) const override;
    int32_t buildingIndex(const Building* b) const override;
    Building* buildingOfIndex(int32_t i) const override;
    int32_t bridgeIndex(const Bridge* b) const override;
    Bridge* bridgeOfIndex(int32_t i) const override;
    void resolveTarget(TargetRef& target) const override;

    // Everything made for the battle's soldiers; it outlives them.
    SoldierEquipmentPool equipment;

private:
    // The map in play's ground as the figures ask for it (flat 0 without a map).
    class FigureGround final : public GroundHeightField {
    public:
        float heightAt(float x, float y) const override;
        float sampleSpacing() const override;
    };
    mutable FigureGround figureGround;
    struct StructureSearches;
    StructureSearches& structureSearches() const;
    mutable std::unique_ptr<StructureSearches> searches;
    AnimationSetCache animationSets;
};

// The teams' side of the links: a team creates its soldiers, and joins, ranks
// and equips them, through the soldier's own operations. The soldiers a team
// creates are kept here until the battle adopts them (adoptSoldier).
class LinkedTeamWorld : public TeamWorld {
public:
    ~LinkedTeamWorld() override;

    Soldier* createSoldier(Team& team, uint32_t soldierType, uint32_t rank, uint32_t slot, const UnitSpec& spec,
                           const CampaignSoldierRecord* record) override;
    void joinTeam(Soldier* s, Team* team, bool silent) override;
    void leaveTeam(Soldier* s) override;
    void unregisterSoldier(Soldier* s) override;
    void setRank(Soldier* s, uint32_t rank) override;
    void setCrewRole(Soldier* s, uint32_t role) override;
    // ---- Who takes up a fallen man's kit, and who leaves a team made short ----
    // His own costs, the rounds read from the ammunition table; a team always
    // weighs his load with them.
    float itemPickupCost(Soldier* s) const override;
    float weaponPickupCost(Soldier* s, const Weapon* w, const Vec3* point) const override;
    void transferEquipment(Soldier* from, Soldier* to, bool mergeAmmunition) override;
    // His crew-served weapon, else one that needs an assistant, else the one
    // in hand (else his second), none of them while set up.
    Weapon* weaponToPassOn(Soldier* s) const override;
    Combatant* soldierCombatant(Soldier* s) const override;
    uint64_t combatantId(const Combatant* c) const override;
    Combatant* combatantById(CombatantKind kind, uint64_t id) const override;
    Weapon* crewServedWeaponOf(Soldier* s) const override;
    // The soldier's own answer.
    bool canAttackArea(Soldier* s, float range) const override;

    // ---- The team's crew-served piece (crew_weapon_links.cpp) ----
    const void* weaponWorldPart(const Weapon* w) const override;
    uint64_t weaponId(const void* worldPart) const override;
    const void* weaponById(uint64_t id) const override;
    Combatant* weaponCombatant(const void* worldPart) const override;
    bool weaponIsCrewServed(const Weapon* w) const override;
    bool weaponHasOwner(const void* worldPart) const override;
    // Liftable below 101 kg; stowed while limbered.
    CrewWeaponFacts crewWeaponFacts(const Weapon* w) const override;
    uint32_t crewPositionKind(const Weapon* w, uint32_t i) const override;
    bool crewPositionIsGunner(const Weapon* w, uint32_t i) const override;
    bool crewPositionKeepsWeapon(const Weapon* w, uint32_t i) const override;
    // Set up on the map, or packed (a heavy piece limbers).
    void setDeployed(Weapon* w, bool deployed) override;
    // A part taken off a packed weapon goes to the next member given that type.
    bool takeLastPart(Weapon* w, uint32_t& partType) override;
    void addCarriedItem(Soldier* s, uint32_t type, uint32_t force) override;
    // The parts the soldier's carried crew-served weapon needs, and whether he
    // carries an item of a type: a team made anew completes its piece's parts.
    void crewServedPartTypes(Soldier* s, std::set<uint32_t>& out) const override;
    bool carriesItemOfType(Soldier* s, uint32_t type) const override;
    bool partsAvailableIn(const Weapon* w, const std::multiset<uint32_t>& carried) const override;
    void carriedItemTypes(Soldier* s, std::multiset<uint32_t>& out) const override;
    float weaponSetUpSeconds(const Weapon* w, uint32_t cell) const override;
    float weaponPackUpSeconds(const Weapon* w) const override;
    void resetDeployedWeapon(Weapon* w) override;
    // The holder's crew-served weapon goes into his hands, takes the parts it
    // lacks from the members who carry them, and is set up where he is.
    void setUpCrewServedWeapon(Soldier* s, Team& team) override;

    // His reaction timer becomes due now.
    void alertSoldier(Soldier* s) override;

    // ---- A member's supplies ----
    // The weapon's own answer: the rounds it takes, its load and what it holds.
    const TallyWeapon* tallyWeapon(const Weapon* w) const override;
    // Its owner's position, else its vehicle's, else a crew-served piece's on the map.
    bool weaponPosition(const Weapon* w, Vec3& out) const override;
    bool soldierHasAmmunitionType(Soldier* s, uint32_t type) const override;
    int64_t soldierRoundsUsableBy(Soldier* s, const TallyWeapon& w) const override;
    void soldierCollectUsable(Soldier* s, const TallyWeapon& w, AmmoTally& out) const override;
    int32_t soldierGiveRounds(Soldier* s, uint32_t& type, const TallyWeapon* w, int32_t count) override;
    // His tally plus the rounds loaded in his weapons not on a vehicle's mount
    // (a mounted gun's rounds are the vehicle's).
    void soldierAmmunition(Soldier* s, AmmoTally& out, uint32_t& items, uint32_t& grenades) const override;
    // His radios, charges, kits, binoculars, launchers and rounds (units/team/equipment_counts.h).
    void soldierCountEquipment(Soldier* s, uint32_t counts[16]) const override;
    void soldierAddAmmunition(Soldier* s, uint32_t type, int32_t rounds) override;
    // The rounds come out of what the vehicle carries; a network client also
    // tells the host.
    void takeAmmunitionFromSource(Soldier* receiver, Vehicle* source, uint32_t type, int32_t rounds) override;
    // The last item (or grenade) he took up comes off first.
    Item* soldierPopItem(Soldier* s, bool grenades) override;

    // ---- A breach across the way (team_breach_links.cpp) ----
    // The best worker's time, stretched by the team's pressure; 0 without a
    // demolition charge or breaching kit among the men in action. A kind to
    // consume (1 a charge, 2 a kit) comes off the first man carrying one.
    uint32_t clearingTime(Team& team, uint32_t consumeKind, bool* hasCharges, bool* hasKits) override;
    // The battle's charge toward the first waypoint; the kind of item it took.
    uint32_t breachAlongWaypoints(Team& team, bool hasCharges, bool hasKits) override;
    uint32_t squadBreachAlongWaypoints(Squad& squad, bool hasCharges, bool hasKits) override;

    // ---- A squad's pooling and a team's fatigue (squad_links.cpp) ----
    void soldierTakeAllAmmunition(Soldier* s, AmmoTally& pool) override;
    bool soldierWeaponUsesAmmunition(Soldier* s, uint32_t type, int32_t& loaded) const override;
    void addShock(Soldier* s, int32_t points) override;
    // The soldier's own split score; membership is read in the team given
    // (soldier_loadout_links.cpp).
    float soldierSplitScore(Soldier* s, uint32_t kind, const Team* team) const override;

    // ---- A member's movement, through his own operations ----
    // The order waits in his queued-order slot for his next behaviour to
    // take; a soldier at rest takes it when his reaction interval runs out.
    void queueSoldierOrder(Soldier* s, const EntityOrder& o) override;
    uint32_t soldierRouteNodeId(Soldier* s) const override;
    // A queued move order counts: he has not started yet but will walk.
    bool soldierIsBusy(Soldier* s) const override;
    bool soldierCurrentDestination(Soldier* s, Vec3& out) const override;
    void stopSoldierMoving(Soldier* s) override;
    // Placed on the point (the ground's height there when the point has none)
    // with his velocity cleared and his weapons carried along.
    void placeSoldierAt(Soldier* s, const Vec3& point, bool sinkIntoGround) override;
    void setSoldierHeading(Soldier* s, float radians) override;

    // Where a created soldier goes; by default he stays in this world's list.
    virtual void adoptSoldier(std::unique_ptr<Soldier> s);
    const std::vector<std::unique_ptr<Soldier>>& createdSoldiers() const { return created; }
    // Ends the lives of the soldiers kept here; the teams that list them go
    // first (as the battle tears down its teams before its soldiers).
    void releaseSoldiers();

private:
    std::vector<std::unique_ptr<Soldier>> created;
    // Parts taken off a weapon being packed, on their way to a member.
    std::vector<CarriedItem*> looseParts;
};

// The units' environment answering soldier questions with the real soldier.
class LinkedUnitEnvironment : public UnitEnvironment {
public:
    SoldierFacts soldierFacts(const Soldier* s) const override;
    bool soldierInAction(const Soldier* s) const override;
    int32_t soldierState(const Soldier* s) const override;
    Vehicle* soldierVehicle(const Soldier* s) const override;
    uint32_t soldierCell(const Soldier* s) const override;
    bool soldierHasCrewServedWeapon(const Soldier* s) const override;
    Vec3 soldierPosition(const Soldier* s) const override;
    // ---- Answered in soldier_loadout_links.cpp ----
    // The click goes to the player's side of the game through the battle's player hook.
    void unitClicked(Unit& u) override;
    // One of his weapons fires the type.
    bool soldierUsesAmmunition(const Soldier* s, uint32_t type) const override;
    // He carries a smoke grenade.
    bool soldierCarriesSmoke(const Soldier* s) const override;
    // The formation's own identifier (battle/forces/battle_formation_answers.cpp).
    uint64_t formationIdOf(const Formation* f) const override;
};

// Installs the three linked worlds for as long as it lives and restores the
// defaults after; for a battle without worlds of its own, tests and tools.
class SoldierTeamLinks {
public:
    SoldierTeamLinks();
    ~SoldierTeamLinks();
    SoldierTeamLinks(const SoldierTeamLinks&) = delete;
    SoldierTeamLinks& operator=(const SoldierTeamLinks&) = delete;

    LinkedSoldierWorld soldiers;
    LinkedTeamWorld teams;
    LinkedUnitEnvironment units;
};
