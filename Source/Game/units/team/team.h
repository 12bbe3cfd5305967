// The team: the smallest manoeuvre unit, an infantry team, a weapon crew or a
// vehicle crew of up to seven soldiers built from one row of the team type
// table. It keeps its members (not their lifetime: the battle owns soldiers),
// the enemies it knows of and where it last saw them, its pressure events,
// its route and spots, nine periodic timers, and the support asset of an
// artillery piece it serves. Soldiers, weapons and vehicles live on floors
// above; the team reaches them through SoldierFacts and the TeamWorld.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/time/game_timer.h"
#include "map/cells/cell_spot.h"
#include "map/sight/target_ref.h"
#include "units/combat/contact_set.h"
#include "units/team/team_records.h"
#include "units/team/team_states.h"
#include "units/team/team_supplies.h"
#include "units/team/team_world.h"
#include "units/unit.h"
#include "units/unit_environment.h"

// A hostile round that flew past, as a team's men feel it. The round, its
// firer and the sight lines live on floors above; the battle answers.
class PassingFire {
public:
    virtual ~PassingFire() = default;
    // The round was not fired by the side.
    virtual bool isNotFromSide(uint32_t side) const = 0;
    // The pressure the round put on the man (0 and up).
    virtual float nearMissWeight(const Soldier& soldier) const = 0;
    // The man is in sight of where the round ended.
    virtual bool seesSoldier(const Soldier& soldier) const = 0;
};

class Team : public Unit, public GameTimer {
public:
    static constexpr uint32_t kTimerCount = 9;
    // Periods of the timers restartTimers sets (timer 6 and 7 apart).
    static constexpr uint32_t kContactShareMs = 7000, kContactRefreshMs = 2200, kConditionMs = 5000,
                              kCommandTargetMs = 2000, kSupportCommandTargetMs = 200, kPressureWindowMs = 3000,
                              kPressureRecordMs = 5000, kOperatorRotationMs = 6000;
    static constexpr uint32_t kRemovalKeyStays = 99999;
    // Most route cells and spots a saved record may bring.
    static constexpr uint32_t kMaxRouteCells = 20000;
    static constexpr uint32_t kMaxSpots = 256;

    // A new team of the type row; strength 0 gives an inactive empty team,
    // below 1 a share of the slots drawn from the shared generator.
    Team(uint32_t teamTypeRow, uint32_t teamNumber, const UnitSpec& spec, float strength);
    // The saved-game record (see writeState).
    Team(Stream& s, uint32_t dataVersion);
    // An active team of no type and without soldiers, for code that needs only
    // a team to belong to (soldiers joining it take their place in it).
    Team() : Team(0, 0, UnitSpec{}, 1.0f) {}
    ~Team() override;

    // The behaviour state is the entity's (the route task has its own).
    using GameEntity::state;

    // ---- Game entity and unit ----
    void resolveIds() override;
    void onStateChanged(int32_t oldState, int32_t newState) override;
    void update(uint32_t deltaMs) override;
    bool executeOrder() override;
    void setActive(bool on) override;
    void deactivate() override;
    void forgetSquad(Unit* gone) override { forgetUnit(gone); }
    void forgetTeam(Unit* gone) override { forgetUnit(gone); }
    void forgetSoldier(Soldier* s) override;
    void forgetVehicle(Vehicle* v) override;
    Team* asTeam() override { return this; }
    Unit* squadOrSelf() override;
    void onClicked() override;
    uint32_t kindCode() const override { return contactClass(); }
    uint32_t contactClass() const override;

    // ---- Route task ----
    // One slice of the cell route search for the state; true when finished.
    bool run(uint32_t msLeft, bool resumed) override;
    void restart() override;
    bool isComputerSide() const override;
    void measureRoute();
    void sendSoldiersToSpots();
    void requestMoveToCell(uint32_t cell, float facing);
    // Where the route of the state starts and ends, and how it is searched.
    struct RouteAsk {
        uint32_t start = 0, end = 0, speedClass = 0;
        bool cautious = false;
        float weight = 0.0f;
        bool intoRoute = true;  // else into the search's own list, appended when done
    };

    // ---- Order execution ----
    void startMovement();
    void boardVehicle(Vehicle* v);
    bool takeSquadPosition(uint32_t& cell, bool followSquadRoute, bool isCell, uint32_t speedClass, float facing);
    bool chooseDestinationCell(uint32_t& cell, bool sameSquadCounts, bool spreadThirdTeam, float facing);
    int32_t rateCell(uint32_t candidate, uint32_t reference, bool sameSquadCounts, bool edgeCover,
                     float facing) const;
    void startWeaponSetUp();
    void startWeaponPackUp();

    // ---- Spots ----
    void assignSpots(bool squadContext, bool replaceAll, Soldier* single, bool nearSoldier);
    int32_t threatOctant() const;
    void spotForSoldier(Soldier* s, uint32_t cell, bool nearSoldier, Vec3& out);
    // The soldier's spot (indices as stored; -1 none).
    void spotOf(Soldier* s, CellSpot& out) const;
    void addAssignedSpots(std::set<uint32_t>& out) const;
    void addMemberDestinations(std::set<uint32_t>& out, Soldier* except) const;
    void addSquadDestinations(std::set<uint32_t>& out, Soldier* except) const;
    // The world point of a spot in the cell.
    Vec3 spotPoint(const CellSpot& spot, uint32_t cell) const;

    // ---- Direct placement ----
    void placeAtPoint(const Vec3& point, bool replaceAll, float heading);
    void clearSoldierPositions();

    // ---- Construction steps ----
    void restartTimers();
    void reduceToStrength(int32_t n);
    void completeCrewServedParts(const std::set<uint32_t>& partTypes, Soldier* holder);
    // The crew-served weapon of the first member who has one, or null.
    Weapon* crewServedWeapon() const;
    // A crew-served piece in use too heavy to lift (over 100 kg), the last
    // member's first.
    const void* heavyWeapon() const override;
    void attachSupportAsset(Vehicle* vehicle);

    // ---- The fire-control object's missions, as the crew sees them ----
    // The asset steps its mission and the team takes its target area as its
    // command (a support-area command cleared when no mission is left).
    void stepSupportAsset();
    bool hasSupportMission(uint32_t* waitMs) const override;
    // Rounds the mission wants fired now; 0 without an asset.
    int32_t fireMissionRounds() const;
    // A round of the team's piece was fired (the asset paces the next).
    void noteWeaponFired();

    // ---- Records ----
    void writeState(Stream& s) const;
    void writeRecord(Stream& s) const;
    // In network play: the synchronisation record as journal record 13.
    void postStateRecord() override;
    // Reads a sync record and finds its team; false when the id names no team
    // (the rest of the record cannot be skipped: the caller drops the stream).
    static bool readRecord(Stream& s, uint32_t dataVersion);
    bool readRecordBody(Stream& s, uint32_t dataVersion);
    void writeContacts(Stream& s) const;
    void writeSightings(Stream& s, bool packed) const;
    void resolveContactLinks();
    float pressureLevel() const override;
    // Fatigue: the stress accumulator grows by a drawn share of it and every
    // member in action takes n shock points.
    void addFatigue(int32_t n);
    // A member was put out of the fight: the squad (or, without one, the
    // formation) hears of it, the team's stress grows and every other member
    // still in the fight takes the shock.
    void onMemberFell(Soldier* fallen);
    // A pressure event of the weight (shared by the members in action when
    // asked); a heavy one halts an advancing squad.
    void addPressure(bool perMember, float weight);
    // n casualties' worth of pressure, shared by the members in action.
    void addCasualtyPressure(int32_t n);
    // A hostile round passed: the near-miss weights of the members in sight
    // of it, times scale, shared by the members in action.
    void addFirePressure(const PassingFire& fire, float scale);
    // The jobs the team's timers pace: command to target, the pressure window
    // and its expiry, the pressure record and the home-squad rejoin.
    void runPeriodicJobs();
    // The pressure window in ms: the members' level windows scaled by the
    // squad speaker's leadership (30000 with no one in action).
    uint32_t pressureWindowMs() const;
    // A split-off team standing with its home squad (or its other split-off
    // teams) rejoins it.
    void rejoinHomeSquad();

    // ---- Member queries ----
    Soldier* leaderSoldier(bool inActionOnly = true) const override;
    void collectMembers(std::vector<Soldier*>& out, bool all) const override;
    uint32_t memberCount(bool all) const;
    uint32_t unwoundedCount() const;
    uint32_t nominalStrength() const;
    void setLeaderRank(uint32_t rank);
    float averageLevel(uint32_t* count) const override;
    float averageMotivation(uint32_t* count) const;
    float averageFitness(uint32_t* count) const;
    int32_t maxFatigue() const;
    uint32_t fatigueLevel() const override;
    bool canAttackArea(float range) const;
    Soldier* speakerSoldier(uint32_t commandMode, uint32_t fallback) const override;
    uint32_t subunitCount() const { return 1; }
    Unit* subunit(uint32_t n) { return n == 0 ? this : nullptr; }
    Unit* firstLiveSubunit() { return this; }
    // The team's place among its squad's teams (0 first), -1 outside a squad.
    int32_t indexInSquad() const;
    // The squad's first team with a member in action, or null.
    Team* squadFirstLiveTeam() const;
    uint32_t conditionLevel() const override;

    // ---- Queries and forwarding ----
    void statusFlags(uint8_t out[4]) const override;
    void centroid(Vec3& out) const override;
    float facing() const override;
    bool hasSpecialistRole() const override;
    float cellCover() const;
    bool containsUnit(const Unit* u) const { return u == this; }
    bool hasSoldier(const Soldier* s) const;
    // A team in a squad cannot act on its own (squadLevel) and takes its
    // squad's command angle, situation, orders and fire discipline.
    bool canAct(bool squadLevel = false) const override;
    bool commandAngle(float& out, bool alsoArcs, bool useWaypoint) override;
    void situationRecord(UnitSituation& out) const override;
    bool isTargeting(uint32_t targetKind, uintptr_t target, const Soldier* except) const;
    bool hasOrders() const override;
    bool isIdle() const;
    uint32_t bestVisionDevice() const override;
    void resetIdleTimers();
    bool hasSpareCapacity() const;
    float spareCapacity() const;
    bool holdsFire(uint32_t mode, uint8_t* outFlag = nullptr) const override;
    uint8_t deployWeapon() const override;
    uint8_t vehicleFlag() const override;
    int32_t startDelay() const override;
    Soldier* soldierAt(int32_t i) const;
    uint32_t indexOf(const Soldier* s) const;
    bool isSelectedWithSquad() const;
    bool isSettingUpWeapon() const { return state == 8; }
    bool isPackingUpWeapon() const { return state == 9; }
    void restartIdleTimer();
    float averageCarriedLoad() const override;
    void stressCounts(uint32_t& a, uint32_t& b) const override;

    // ---- Contacts ----
    void recordSighting(Combatant* c);
    void postContactsRecord() const;
    void postSightingsRecord() const;
    // The pressure queue as its journal record, while the journal records.
    void postPressureRecord() const;
    // The contact set (from the links' identifiers), or the sightings map
    // (from their entries), as a journal record carries it: the identifiers
    // are looked up in the team's world (those it does not know are left out)
    // and replace that part; the other part stays.
    enum class ContactPart { Set, Sightings };
    void replaceContactPart(const PendingContactLinks& links, ContactPart part);
    void collectThreats(CombatantMap<Sighting>& out) const override;
    void shareContacts(Unit* from, const CombatantMap<Sighting>& in) override;
    void shareContactsNearby(const Vec3& point, bool wide);
    bool canSee(Combatant* c, Sighting* lastSeen) const override;
    Combatant* firstVisibleCombatant(Unit* other, Sighting* newest, bool includeOutOfAction,
                                     bool checkServedWeapons) const;
    Soldier* firstVisibleMember(Unit* other) const override;
    int32_t contactsNear(const Vec3& point, bool* friendExposed, Soldier** nearestEnemySoldier,
                         bool skipBrokenUnits, float radius) const;
    void contactRegained(Combatant* contact, const Sighting& sighting);
    // While the squad advances, the first enemy contact (within the squad's
    // covered arc when it has one) halts it.
    void contactsChanged();
    // Own-side combatants count as known (the difficulty shows all, or the
    // computer plays this side in a game on one computer).
    bool ownSideVisible() const;

    // ---- Membership ----
    void addSoldier(Soldier* s);
    void removeSoldier(Soldier* s);
    // Drops the soldiers who name another team as theirs.
    void pruneSoldiers();
    bool disbandIfEmpty();
    // The battle's name for it.
    bool dissolveIfEmpty() { return disbandIfEmpty(); }
    void leaveSquad(int32_t reason, bool silent);
    // Enters the squad (and leaves the one it was in); nothing for the squad
    // it is in already or for a squad of the other side.
    void joinSquad(Squad* q, bool silent);
    void leaveFormation();
    void joinFormation(Formation* f, bool flag, Unit* after, bool silent);
    bool isFormationHeadquarters(bool needsSize) const override;
    void purgeForeignSoldiers();
    void collectAttachedSoldiers(std::vector<Soldier*>& out) const;
    void postSquadRecord() const;
    void postMemberRecord() const;
    bool checkSoldierRole(const Soldier* s) const;
    uint32_t bestLinkLevel(bool secondColumn, uint64_t* outSoldierId, int32_t* outRadio, bool radioFlag) const;
    // Member order: leaders first, then soldiers of this team before newcomers,
    // then by slot; stable.
    void sortMembers();

    // ---- Crew-served weapon ----
    Weapon* assignCrew(std::vector<Soldier*>& crew, bool onlyIfDeployed);
    uint32_t deployReadiness() const;
    uint32_t packAdvice() const;
    void packUpWeapon(bool toIdle);
    void packUpWeapon(bool toIdle, bool onlyLiftable);
    // The first member in action with crew role 99 or 0 holding a crew-served weapon.
    Soldier* holder(Weapon*& out) const;
    Soldier* gunner() const;
    Soldier* soldierIn(const void* object) const;
    void rotateOperator(const void* object);
    void restartOperatorTimer() { timers[8].restart(); }
    // The member other than except with the lowest pickup cost below 99999.
    Soldier* cheapestPickup(const Weapon* w, const Vec3* position, const Soldier* except, int32_t* outCost) const;
    void handOverWeapons(Soldier* leaving);
    Soldier* takerFor(Soldier* leaving) const;

    // ---- Supplies ----
    void scanForSupplies(SupplyRequest& r);
    // Rounds taken from soldiers come back in count; what vehicles and dumps
    // give reaches the receiver through the battle. Returns the type taken (0 none).
    uint32_t takeAmmunitionFor(uint32_t type, Weapon* weapon, const Vec3* point, bool allowWide, Soldier* receiver,
                               int32_t& count);
    int32_t countRoundsFor(Weapon* weapon);
    void gatherAmmoFor(bool allowWide, bool addLoaded, bool includeOutOfAction, bool vehicleOnly, Weapon* weapon,
                       AmmoTally& out);
    bool holdsAmmunitionType(uint32_t type, bool flag);
    // Null while any of the team's men sits in a vehicle.
    Vehicle* nearbyAmmunitionDump() const override;
    void ammunition(AmmoTally& out, uint32_t& itemCount, uint32_t& grenadeCount) const;
    uint32_t grenadeCount() const override;
    void countEquipment(uint32_t counts[16], bool clear) const;
    uint32_t minVisionClass() const;
    Soldier* soldierWithMostSpareCapacity() const;
    void giveAmmunition(uint32_t type, int32_t rounds);
    // Pops up to count items (grenades with the flag) off the members in order.
    void takeItems(uint32_t count, std::vector<Item*>& out, bool grenades);
    void stowItems(std::vector<Item*>& items);

    // ---- Riding ----
    // The vehicle all members (in action) sit in; null on foot or when they
    // are split over vehicles (split set).
    Vehicle* ridingVehicle(uint8_t* split) const;
    Vehicle* vehicleAboard() const override { return ridingVehicle(nullptr); }
    bool canEnterCell(uint32_t cell) const override;
    void clearAllOrders();
    bool inVehicleTransition() const override { return state >= 10 && state <= 13; }
    void dismount(Vehicle* from, bool clearThreats) override;
    bool isDismounting() const override { return state == 13; }
    bool boardingVehicle(bool orderCounts, Vehicle** out) const;
    void leaveVehicleNow();
    void rideStep();
    void startDismount();
    void collectBoardingSeats(std::set<int32_t>& out) const;

    // ---- Left to the floors that place and move teams ----
    void setStartDelay(int32_t ms) override;
    void faceHeading(float heading) override;
    void placeAtPoint(const Vec3& point) override { placeAtPoint(point, false, -1.0f); }
    void arriveAtWaypoint() override;
    void markHalted() override { resetIdleTimers(); }

    int32_t teamType = 0;
    Squad* parentSquad = nullptr;
    Squad* homeSquad = nullptr;
    const void* servedWeapon = nullptr;  // the weapon's world part
    float routeLength = -1.0f;
    float orderedFacing = -1.0f;
    int32_t stressAccumulator = 0;
    int32_t memberStress = 0;
    int32_t situationStress = 0;
    int32_t detachReason = 0;
    std::vector<Soldier*> soldiers;
    std::vector<uint32_t> route;
    // Cells a state-5 search finds before they join the route.
    std::vector<uint32_t> routeScratch;
    std::vector<CellSpot> spots;
    PeriodicTimer timers[kTimerCount];
    TargetRef target;
    ContactSet contacts;
    CombatantMap<Sighting> sightings;
    PressureQueue pressureEvents;
    uint8_t crewAssignmentPending = 1;
    std::unique_ptr<PendingContactLinks> pendingLinks;
    std::unique_ptr<TeamSupportLink> supportAsset;

    // Identifiers read from a record until resolveIds.
    uint64_t storedParentId = 0, storedHomeId = 0, storedWeaponId = 0;
    std::vector<uint64_t> storedSoldierIds;
    uint32_t spare = 0;
    // False when the saved record was cut short or held more than a team can.
    bool teamRecordComplete = true;

private:
    void initialiseParts();
    void forgetUnit(Unit* gone);
    void forgetCombatant(Combatant* c);
    void giveRandomPhase(PeriodicTimer& t, uint32_t period);
    float memberAverage(uint32_t SoldierFacts::*field, uint32_t* count) const;
    bool readOwnRecord(Stream& s, uint32_t dataVersion);
    static void classifyContacts(const std::vector<Combatant*>& in, std::vector<Combatant*> out[3]);
    bool answerFromSoldier(SupplyRequest& r, Soldier* s);
    bool answerFromVehicle(SupplyRequest& r, Vehicle* v);
    bool takeFromVehicle(SupplyRequest& r, Vehicle* v);
    bool scanSoldiers(SupplyRequest& r, const std::vector<Soldier*>& list, bool distanceForAll);
    bool scanVehicles(SupplyRequest& r);
};

// The team of the unit, or null.
inline Team* teamOf(Unit* u) { return u ? u->asTeam() : nullptr; }
