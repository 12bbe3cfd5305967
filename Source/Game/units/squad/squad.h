// The squad: an infantry unit of two or three teams of one squad type. The
// player orders it as one unit; it turns the orders into orders for its teams
// (a plain move, a bounding advance in which the teams move in turn, boarding,
// breaching), answers the unit questions from its teams, and can break up
// into its teams, split one team off, or sort its soldiers back into the
// teams they started in. It owns nothing but its list of teams: the battle
// owns the teams and their soldiers.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "units/team/team.h"
#include "units/unit.h"

class Squad : public Unit {
public:
    // A squad of the type row with its teams built from the given UnitSpec; strength
    // as for teams (0: teams without soldiers, and the squad ends inactive).
    Squad(uint32_t squadTypeRow, uint32_t number, const UnitSpec& spec, float strength);
    // The saved-game record (see write); the team lists hold identifiers until resolveIds.
    Squad(Stream& s, uint32_t dataVersion);
    // A squad of no type and without teams, for code that needs only a squad
    // for teams to belong to.
    Squad();
    ~Squad() override;

    // ---- Game entity and unit ----
    void resolveIds() override;
    void onStateChanged(int32_t, int32_t) override {}
    void update(uint32_t deltaMs) override;
    void setActive(bool on) override;
    void deactivate() override { GameEntity::deactivate(); }
    void forgetTeam(Unit* gone) override;
    Squad* asSquad() override { return this; }
    uint32_t contactClass() const override;
    bool canAct(bool flag = false) const override;
    bool holdsFire(uint32_t mode, uint8_t* outFlag = nullptr) const override;
    void arriveAtWaypoint() override;
    void markHalted() override { resetIdleTimers(); }
    void setStartDelay(int32_t ms) override;
    void dismount(Vehicle* from, bool clearThreats) override;
    void postStateRecord() override;
    Vehicle* vehicleAboard() const override { return vehicle ? vehicle : ridingVehicle(nullptr); }
    // The last team's heavy piece first.
    const void* heavyWeapon() const override;

    // ---- Records ----
    void write(Stream& s) const;
    static void writeTeamIdList(const std::vector<Team*>& teams, Stream& s);
    void writeRecord(Stream& s) const;
    // Reads a sync record and finds its squad; false when the id names no
    // squad (nothing of the record is applied; it has no length to skip, so
    // the caller drops the rest of the stream).
    static bool readRecord(Stream& s, uint32_t dataVersion);
    bool readRecordBody(Stream& s, uint32_t dataVersion);

    // ---- Teams ----
    void setLeaderRank(uint32_t rank);
    uint32_t subunitCount() const { return uint32_t(teams.size()); }
    Team* subunit(uint32_t n) const { return n < teams.size() ? teams[n] : nullptr; }
    Team* firstLiveSubunit() const;
    Unit* soleSubunit();
    bool containsUnit(const Unit* u, bool checkParent) const;
    void joinFormation(Formation* f, bool flag, Unit* after, bool silent);
    bool isFormationHeadquarters(bool needsSize) const override;
    void addTeam(Team* t);
    // Drops the teams whose parent is another squad; the rest keep their order.
    void pruneTeams();
    void releaseTeam(Team* t);
    void reclaimTeams();
    void onTeamCasualty(Team* t);
    // Drops the last team of the bounding queue; nothing when it is empty.
    void dropLastSecondTeam();
    void collectOccupiedSeats(std::set<int32_t>& out, const Team* except) const;
    void addSpotsOfTeamsBefore(const Team* t, std::set<uint32_t>& out) const;
    void addMemberDestinations(std::set<uint32_t>& out, Soldier* except) const;
    void rebalanceTeams();

    // ---- Break-up, split-off, regrouping (see squad_split.cpp) ----
    void splitIntoTeams(bool select, bool shareAmmunition);
    // Splits team A off by the kind (3, 4 or 5); null when nothing was done.
    Team* reorganise(uint32_t kind, bool select);
    void regroupSoldiers();
    void poolAmmunition();

    // ---- States (see squad_states.cpp) ----
    void startFirstWaypoint();
    void startLeapfrog();
    void advanceLeapfrog();
    void finishBoarding();
    void clearAllOrders();
    void leaveVehicleNow();
    bool isDismounting() const override;
    bool boardingVehicle(bool flag, Vehicle** out) const;
    bool inVehicleTransition() const override;
    bool anyTeamHasOrders() const;
    // Whether the squad shares its ammunition as it breaks up: not for
    // ammunition bearers.
    bool sharesAmmunitionOnBreakUp() const;

    // ---- Answers from the teams (see squad_answers.cpp) ----
    Soldier* leaderSoldier(bool inActionOnly = true) const override;
    void collectMembers(std::vector<Soldier*>& out, bool all) const override;
    uint32_t memberCount(bool all) const;
    uint32_t unwoundedCount() const;
    uint32_t nominalStrength() const;
    void centroid(Vec3& out) const override;
    float facing() const override;
    float averageLevel(uint32_t* count) const override;
    float averageMotivation(uint32_t* count) const;
    float averageFitness(uint32_t* count) const;
    float averageCarriedLoad() const override;
    void stressCounts(uint32_t& a, uint32_t& b) const override;
    Soldier* speakerSoldier(uint32_t commandMode, uint32_t fallback) const override;
    bool canEnterCell(uint32_t cell) const override;
    void faceHeading(float heading) override;
    void placeAtPoint(const Vec3& point) override { placeAtPoint(point, false, -1.0f); }
    void placeAtPoint(const Vec3& point, bool replaceAll, float heading);
    Soldier* firstVisibleMember(Unit* other) const override;
    bool canSee(Combatant* c, Sighting* lastSeen) const override;
    void statusFlags(uint8_t out[4]) const override;
    uint32_t fatigueLevel() const override;
    int32_t maxFatigue() const;
    void ammunition(AmmoTally& out, uint32_t& itemCount, uint32_t& grenadeCount) const;
    uint32_t grenadeCount() const override;
    uint32_t minVisionClass() const;
    bool canAttackArea(float range) const;
    bool hasSpecialistRole() const override;
    bool hasSoldier(const Soldier* s) const;
    bool hasSpareCapacity() const;
    float spareCapacity() const;
    bool isIdle() const;
    float pressureLevel() const override;
    float cellCover() const;
    Soldier* soldierWithMostSpareCapacity() const;
    // The vehicle all teams with members in action ride; null on foot or when
    // they disagree (mixed set).
    Vehicle* ridingVehicle(uint8_t* mixed) const;
    uint32_t bestVisionDevice() const override;
    Team* teamWithLeastLoad() const;
    void giveAmmunition(uint32_t type, int32_t rounds);
    void stowItems(std::vector<Item*>& items);
    void takeItems(uint32_t count, std::vector<Item*>& out, bool grenades);
    void collectThreats(CombatantMap<Sighting>& out) const override;
    void shareContacts(Unit* except, const CombatantMap<Sighting>& in) override;
    void addFatigue(int32_t n);
    void resetIdleTimers();

    uint32_t squadType = 0;
    // Kept sorted by team number.
    std::vector<Team*> teams;
    // The teams of a bounding advance in the order they move; empty otherwise.
    std::vector<Team*> leapfrogQueue;

    // Identifiers read from a record until resolveIds.
    std::vector<uint64_t> storedTeamIds, storedQueueIds;
    bool squadRecordComplete = true;

private:
    void sortTeams();
    void postTeamsRecord();
    bool leaderCheckFailed = false;
};

// The squad or team is held in place by pressure: its pressure level passes
// 100 x (0.9 - 0.4 c) for its cover c, less what the cell it moves to offers.
bool unitIsPinnedDown(const Unit& u);
// The halt of an advancing squad on contact.
void unitHaltOnContact(Unit& u);

// The squad of the unit, or null.
inline Squad* squadOf(Unit* u) { return u ? u->asSquad() : nullptr; }
