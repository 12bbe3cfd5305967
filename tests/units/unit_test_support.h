// A unit with soldiers that are only tokens, and an environment that answers
// for them: enough to drive the unit base without squads, teams or a battle.
#pragma once

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "core/io/stream.h"
#include "core/time/periodic_timer.h"
#include "units/id_registry.h"
#include "units/unit.h"
#include "units/unit_environment.h"

namespace unittest {

// One message as it was sent. The payload is a copy, so a test can check the bytes after the
// sender's stream is gone.
struct SentOrder {
    uint16_t code;
    std::vector<uint8_t> payload;
};

// Stands in for the game around a unit. Queries are answered from public fields that a test sets
// beforehand, and actions are appended to lists that it reads afterwards. Soldier, vehicle, weapon
// and minefield pointers are only compared, stored or handed back, never read through, so made-up
// addresses will do.
class FakeUnitEnv : public UnitEnvironment {
public:
    uint32_t mode = 0;
    uint32_t side = 0;
    bool forwarding = false;
    int32_t selectedIndex = -1;
    const Unit* selected = nullptr;
    // Starts at 1. Tests set 2 for the execution phase, the one in which a command's time can run
    // out.
    int32_t phase = 1;
    float width = 800.0f, height = 800.0f;
    std::vector<SentOrder> sent;
    std::map<const Soldier*, SoldierFacts> soldiers;
    std::vector<uint32_t> cues;

    uint32_t playMode() const override { return mode; }
    uint32_t localSide() const override { return side; }
    bool forwardsOrders() const override { return forwarding; }
    void sendOrderMessage(uint16_t code, MemoryStream& payload) override {
        sent.push_back({code, std::vector<uint8_t>(payload.data(), payload.data() + payload.size())});
    }
    int32_t selectedWaypointIndex() const override { return selectedIndex; }
    void setSelectedWaypointIndex(int32_t i) override { selectedIndex = i; }
    const Unit* selectedUnit() const override { return selected; }
    int32_t phaseKind() const override { return phase; }
    float mapWidth() const override { return width; }
    float mapHeight() const override { return height; }
    // Cells are 8 units square with 100 to a row, which fits the default width of 800. The point
    // (100, 100) gives column 12 and row 12, so cell 1212. An x of 800 or more would run on into
    // the next row's numbers, and negative coordinates must not be passed, as their conversion to
    // unsigned is undefined.
    uint32_t cellAt(float x, float y) const override { return uint32_t(y / 8.0f) * 100 + uint32_t(x / 8.0f); }
    // A soldier without an entry gets default facts, and the lookup adds nothing to the map.
    SoldierFacts soldierFacts(const Soldier* s) const override {
        auto it = soldiers.find(s);
        return it == soldiers.end() ? SoldierFacts{} : it->second;
    }
    void soldierSays(Soldier* s, uint32_t cue) override {
        // Cue and voice are added together, so the same index in both lists belongs to one
        // utterance.
        cues.push_back(cue);
        voices.push_back(s);
    }
    void speakerSays(Soldier* s, uint32_t cue, uint32_t delayMs, uint32_t nation) override {
        // A radio cue is recorded as an ordinary cue too. The delay and nation lists grow only
        // here, so their indices stop matching those of cues once a soldier has spoken without the
        // radio.
        soldierSays(s, cue);
        radioDelays.push_back(delayMs);
        radioNations.push_back(nation);
    }
    std::vector<uint32_t> radioDelays, radioNations;  // of each cue said over the radio
    std::vector<Soldier*> voices;  // who said each cue
    // Minefields (tokens) by the cell they lie on; each step's work is kept,
    // and a field is marked once its work reaches the amount needed.
    uint32_t deltaMs = 0;
    std::map<uint32_t, Minefield*> minefieldCells;
    std::vector<int32_t> clearingSteps;
    int32_t clearingWorkNeeded = 0;
    uint32_t gameDeltaMs() const override { return deltaMs; }
    Minefield* findMineAttachedTo(uint32_t cell) const override {
        auto it = minefieldCells.find(cell);
        return it == minefieldCells.end() ? nullptr : it->second;
    }
    bool addMinefieldClearingWork(Minefield*, int32_t ms) override {
        // The work is summed over all steps so far, whichever minefield is passed. With 100
        // needed, two steps of 50 return false and then true.
        clearingSteps.push_back(ms);
        int32_t sum = 0;
        for (int32_t w : clearingSteps) sum += w;
        return sum >= clearingWorkNeeded;
    }
    // Rounds: the soldiers who have some, and the unit's own vehicle's.
    std::vector<const Soldier*> armed;
    const Vehicle* ownVehicle = nullptr;
    bool vehicleArmed = false;
    bool soldierHasAmmunition(const Soldier* s) const override {
        for (const Soldier* a : armed)
            if (a == s) return true;
        return false;
    }
    bool vehicleHasAmmunition(const Vehicle*) const override { return vehicleArmed; }
    // The test for null matters: ownVehicle is null by default, and a null vehicle would otherwise
    // count as the unit's own.
    bool vehicleControlledBy(const Vehicle* v, const Unit*) const override { return v && v == ownVehicle; }
    // The vehicle a unit would board: its side, free seats, what it carries.
    uint32_t vehicleSideOf = 0;
    uint32_t freePassengerSeats = 0, freeCrewSeats = 0;
    bool takesHeavyWeapon = true, specialMove = false;
    uint32_t mobility = 0;
    uint32_t vehicleSide(const Vehicle*) const override { return vehicleSideOf; }
    uint32_t vehicleFreeSeats(const Vehicle*, bool withCrew) const override {
        // With 4 passenger and 2 crew seats this gives 4, or 6 when the crew seats count.
        return freePassengerSeats + (withCrew ? freeCrewSeats : 0);
    }
    bool vehicleCarriesHeavyWeapon(const Vehicle*, const void*) const override { return takesHeavyWeapon; }
    bool vehicleHasSpecialMove(const Vehicle*) const override { return specialMove; }
    uint32_t vehicleMobilityStatus(const Vehicle*) const override { return mobility; }
    // The team that takes a removed squad's place.
    Unit* heir = nullptr;
    Unit* teamWithParent(Unit*) const override { return heir; }

    // ---- Getting in and out, stowage and supplies ----
    uint32_t boardingOthers = 0;
    bool seatWaiver = false, stoppedForBoarding = false, deepTerrain = false, keepsCrew = false;
    Vec3 vehicleAt;
    std::vector<bool> dismountOrders;  // everybody or not, one per order
    std::vector<std::pair<const Vehicle*, Weapon*>> stowedWeapons;
    std::map<uint32_t, int32_t> stowedRounds;
    std::vector<uint32_t> vehicleFires;  // ammunition types the vehicle's guns use
    std::vector<SupplyEntry> supplies;
    std::vector<SupplyEntry> handedOver;
    bool handOverSucceeds = true;
    // Index 0 is the third weapon, 1 the secondary and 2 the primary, the order in which
    // soldierWeaponSlots fills its output.
    std::map<const Soldier*, std::array<Weapon*, 3>> slots;  // third, secondary, primary
    std::map<const Weapon*, uint32_t> fireKinds;
    std::vector<const Weapon*> mounted, heavyPieces;
    std::vector<std::pair<Soldier*, Weapon*>> released, laidDown;
    std::vector<const Soldier*> antitankMen;
    std::vector<Soldier*> droppedSecondary;
    std::map<const Soldier*, std::vector<uint32_t>> usesTypes;
    std::vector<std::pair<Soldier*, uint32_t>> discarded;
    bool dismountedOnTheMove = false;

    bool vehicleKnockedOut = false;
    bool vehicleIsKnockedOutFor(const Vehicle*, uint32_t) const override { return vehicleKnockedOut; }
    uint32_t soldiersBoarding(const Vehicle*) const override { return boardingOthers; }
    bool vehicleWaivesSeatCheck(const Vehicle*) const override { return seatWaiver; }
    bool vehicleStoppedForBoarding(const Vehicle*) const override { return stoppedForBoarding; }
    bool vehicleOnDeepTerrain(const Vehicle*) const override { return deepTerrain; }
    bool vehicleKeepsOwnCrew(const Vehicle*) const override { return keepsCrew; }
    void vehicleDismountCrew(Vehicle*, bool everybody) override { dismountOrders.push_back(everybody); }
    Vec3 vehiclePosition(const Vehicle*) const override { return vehicleAt; }
    void vehicleStowWeapon(Vehicle* v, Weapon* w) override { stowedWeapons.emplace_back(v, w); }
    // Rounds add up per ammunition type over all calls. The vehicle is not recorded.
    void vehicleStowAmmunition(Vehicle*, uint32_t type, int32_t rounds) override { stowedRounds[type] += rounds; }
    bool vehicleUsesAmmunitionType(const Vehicle*, uint32_t type) const override {
        return std::find(vehicleFires.begin(), vehicleFires.end(), type) != vehicleFires.end();
    }
    bool vehicleListSupplies(const Vehicle*, float, float, std::vector<SupplyEntry>& out) const override {
        // Replaces whatever the caller's list held. The result is false when the test has set no
        // supplies.
        out = supplies;
        return !out.empty();
    }
    bool distributeEquipment(const SupplyEntry& e, Unit&) override {
        // Noted before the answer is given, so handedOver also lists the attempts that fail.
        handedOver.push_back(e);
        return handOverSucceeds;
    }
    void soldierWeaponSlots(const Soldier* s, Weapon* out[3]) const override {
        auto it = slots.find(s);
        // Writes all three outputs in every case, with nulls for a soldier who has no entry.
        for (int i = 0; i < 3; ++i) out[i] = it == slots.end() ? nullptr : it->second[i];
    }
    uint32_t weaponFireKind(const Weapon* w) const override {
        auto it = fireKinds.find(w);
        return it == fireKinds.end() ? 0 : it->second;
    }
    bool weaponVehicleMounted(const Weapon* w) const override {
        return std::find(mounted.begin(), mounted.end(), w) != mounted.end();
    }
    bool weaponLiftable(const Weapon* w) const override {
        // Weapons are liftable unless listed in heavyPieces, so an unknown weapon can be lifted.
        return std::find(heavyPieces.begin(), heavyPieces.end(), w) == heavyPieces.end();
    }
    void soldierReleaseWeapon(Soldier* s, Weapon* w) override { released.emplace_back(s, w); }
    void soldierLayDownWeapon(Soldier* s, Weapon* w) override { laidDown.emplace_back(s, w); }
    Weapon* soldierDropSecondaryWeapon(Soldier* s) override {
        droppedSecondary.push_back(s);
        auto it = slots.find(s);
        // Returns the secondary weapon but leaves it in slots, so a second drop would return it
        // again. The call is recorded even when there is nothing to drop.
        return it == slots.end() ? nullptr : it->second[1];
    }
    void soldierDiscardAmmunitionType(Soldier* s, uint32_t type) override { discarded.emplace_back(s, type); }
    bool soldierHasAntitankRole(const Soldier* s) const override {
        return std::find(antitankMen.begin(), antitankMen.end(), s) != antitankMen.end();
    }
    bool soldierUsesAmmunition(const Soldier* s, uint32_t type) const override {
        auto it = usesTypes.find(s);
        return it != usesTypes.end() && std::find(it->second.begin(), it->second.end(), type) != it->second.end();
    }
};

// Soldiers are addresses of these tokens.
struct SoldierToken {
    char byte = 0;
};

// Fills in what Unit leaves to its subclasses with fixed answers or plain fields, so the base's
// own logic can run with nothing but a member list.
class FakeUnit : public Unit {
public:
    explicit FakeUnit(uint32_t side = 0) : Unit(side, 0, 1, 1, false, 0, "", 1, 1) {}
    // Builds the unit through Unit's reading constructor. members belongs to this class and starts
    // empty, so a test that needs soldiers must add them afterwards.
    FakeUnit(Stream& s, uint32_t version) : Unit(s, version) {}
    std::vector<Soldier*> members;
    float load = 0.0f;
    uint32_t stressA = 0, stressB = 1;
    bool threatsGiveWaypoint = false;
    uint32_t threatEvaluations = 0;

    void onStateChanged(int32_t, int32_t) override {}
    // The first member leads, whatever the flag and even if he is out of action. A test makes a
    // leader fall through his SoldierFacts, not by taking him off the list.
    Soldier* leaderSoldier(bool) const override { return members.empty() ? nullptr : members.front(); }
    void collectMembers(std::vector<Soldier*>& out, bool) const override { out = members; }
    // A fixed place whatever the members' facts say. The fake environment puts it in cell 1212.
    void centroid(Vec3& out) const override { out = Vec3(100.0f, 100.0f, 0.0f); }
    float facing() const override { return 0.0f; }
    float averageLevel(uint32_t* count) const override {
        // The count is optional, so a null pointer is allowed.
        if (count) *count = uint32_t(members.size());
        return 2.0f;
    }
    float averageCarriedLoad() const override { return load; }
    void stressCounts(uint32_t& a, uint32_t& b) const override {
        a = stressA;
        b = stressB;
    }
    Soldier* speakerSoldier(uint32_t, uint32_t) const override { return leaderSoldier(true); }
    bool canEnterCell(uint32_t) const override { return true; }
    void setStartDelay(int32_t ms) override { ownStartDelay = ms; }
    void faceHeading(float) override {}
    void placeAtPoint(const Vec3&) override {}
    Soldier* firstVisibleMember(Unit*) const override { return nullptr; }
    using Unit::evaluateThreats;
    bool evaluateThreats(const ThreatSearchArgs&) override {
        // Counts the searches and returns the answer the test chose, without searching. The using
        // line above keeps the base's other overloads visible, which this override would otherwise
        // hide.
        ++threatEvaluations;
        return threatsGiveWaypoint;
    }
};

// The result is an identity only and must not be read through. The token has to stay alive and in
// place as long as the pointer is used.
inline Soldier* soldierOf(SoldierToken& t) { return reinterpret_cast<Soldier*>(&t); }

inline std::vector<uint8_t> bytesOf(MemoryStream& s) { return std::vector<uint8_t>(s.data(), s.data() + s.size()); }

// Installs the fake environment and a clock the test drives; clears the registries.
struct UnitTestScope {
    FakeUnitEnv env;
    // Static, so the clock function can read it without capturing a scope. All scopes share it, so
    // only one should be alive at a time.
    static uint32_t now;
    UnitTestScope() {
        // Registered ids outlive a single test, so they are cleared here and again at the end to
        // keep tests independent.
        clearAllIdRegistries();
        installUnitEnvironment(&env);
        // Set again for each scope, since the static value would otherwise carry on from the test
        // before.
        now = 1000;
        periodicTimerClock = [] { return now; };
    }
    ~UnitTestScope() {
        // Runs before env is destroyed, so the installed pointer never outlives it. Units declared
        // after the scope are already gone by then.
        installUnitEnvironment(nullptr);
        periodicTimerClock = nullptr;
        clearAllIdRegistries();
    }
};
// Inline, so that every test file including this header shares a single variable without duplicate
// definitions.
inline uint32_t UnitTestScope::now = 0;

}  // namespace unittest
