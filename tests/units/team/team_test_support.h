// Teams without soldiers, weapons or vehicles of their own: soldiers are
// tokens whose facts the environment answers, combatants are small objects
// with a side and a position, and a world records what the team asked of the
// floors above it.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "../unit_test_support.h"
#include "units/combat/combatant.h"
#include "units/tables/team_types.h"
#include "units/team/team.h"

namespace teamtest {

using unittest::bytesOf;

// Lets a real team run without real soldiers, weapons or vehicles. The environment answers
// questions of fact and the world carries out or records what the team asks for; the world writes
// soldier changes into the environment's facts, so both tell the same story. A new soldier gets a
// token, a registered identifier, facts and a combatant in one go, and joins a team in a separate
// call. TeamTestScope installs environment, world and team types, so it has to exist before the
// first team is built.
class TeamTestEnv : public unittest::FakeUnitEnv {
public:
    bool recording = false;
    float ground = 0.0f;
    struct Posted {
        uint8_t type;
        const Unit* unit;
        std::vector<uint8_t> payload;
    };
    std::vector<Posted> posted;

    bool journalRecording() const override { return recording; }
    // Copies the payload's bytes, so they can be checked after the stream is gone. The unit is
    // kept as a bare pointer and is good only while that unit lives.
    void postUnitRecord(uint8_t type, const Unit& u, MemoryStream& payload) override {
        posted.push_back({type, &u, bytesOf(payload)});
    }
    float groundHeight(float, float) const override { return ground; }
    // Cells that stand for a building's storey.
    std::set<uint32_t> storeyCells;
    // Every listed cell is storey 0 of a building with one storey. For other cells the two results
    // are left untouched.
    bool buildingStoreyOfCell(uint32_t cell, uint32_t& storey, uint32_t& count) const override {
        if (!storeyCells.count(cell)) return false;
        storey = 0;
        count = 1;
        return true;
    }
    // One value answers for all vehicles, so a test cannot damage one and spare another at the
    // same time.
    uint32_t vehicleCondition(const Vehicle*) const override { return vehicleDamage; }
    uint32_t vehicleDamage = 0;
    std::map<uint32_t, Vec3> cellPositions;
    // A cell without an entry gets a default position, not an error.
    Vec3 cellPosition(uint32_t c) const override {
        auto it = cellPositions.find(c);
        return it == cellPositions.end() ? Vec3() : it->second;
    }
    // What the viewing side's screen may not show.
    std::set<const Combatant*> hiddenFromViewer;
    bool visibleToViewingSide(Combatant* c) const override { return hiddenFromViewer.count(c) == 0; }
    uint32_t postedCount(uint8_t type) const {
        uint32_t n = 0;
        for (const Posted& p : posted) n += p.type == type ? 1 : 0;
        return n;
    }
};

// A soldier's, vehicle's or crew-served weapon's fighting part.
class FakeCombatant : public Combatant {
public:
    FakeCombatant(CombatantKind k, uint32_t s, Vec3 p) : Combatant(k, 0, 0), sideValue(s), at(p) {}
    // Also carries the mark of a forgotten combatant, 999, so no test side may use that number.
    uint32_t sideValue;
    Vec3 at;
    Unit* owner = nullptr;
    Soldier* soldier = nullptr;

    uint32_t targetClass() const override { return 0; }
    bool isMoving() const override { return false; }
    void velocity(Vec3& out) const override { out = Vec3(); }
    // Fixed, so a soldier's inAction fact does not reach his combatant; code that asks the
    // combatant still sees him in action.
    bool isInAction() const override { return true; }
    uint32_t side() const override { return sideValue; }
    // Side 0 is the local player's, the side most of the tests give their teams.
    bool isLocalPlayerSide() const override { return sideValue == 0; }
    Vec3 position() const override { return at; }
    MapCell* mapCell() override { return nullptr; }
    uint32_t mapCellIndex() override { return 0; }
    bool isSheltered() const override { return false; }
    bool isVisibleToPlayer() const override { return true; }
    void refreshContactMarker() override {}
    float sightingRange() const override { return 0.0f; }
    float weatherSightingRange() const override { return 0.0f; }
    Unit* unit() const override { return owner; }
    int32_t speedClassCode() const override { return 0; }
    uint32_t carriedItemCount() const override { return 0; }
    uint32_t exposureLevel() const override { return 0; }
    uint32_t unitVisionClass() const override { return 0; }
    bool isVehicle() const override { return kind == CombatantKind::Vehicle; }
    bool isSoldier() const override { return kind == CombatantKind::Soldier; }
    bool isDeployedWeapon() const override { return kind == CombatantKind::DeployedWeapon; }
    Soldier* asSoldier() const override { return soldier; }
};

// Weapons are addresses of these tokens.
struct WeaponToken {
    CrewWeaponFacts facts;
    std::vector<uint32_t> positionKinds;
    // No position has this number in a small crew, so nobody is the gunner until a test names one.
    uint32_t gunnerPosition = 99;
    std::vector<uint32_t> parts;
    bool artillery = false;
    std::set<uint32_t> partTypes;
};
// The token's address is the weapon pointer, so the token must outlive everything that holds the
// weapon.
inline Weapon* weaponOf(WeaponToken& t) { return reinterpret_cast<Weapon*>(&t); }
// Undoes weaponOf. Null or a pointer that did not come from a token must not be passed, since the
// result is read as a token.
inline WeaponToken& tokenOf(const Weapon* w) { return *reinterpret_cast<WeaponToken*>(const_cast<Weapon*>(w)); }

// Saves and synchronises the same single number, so a test can follow it through a stream and
// back.
class FakeSupport : public TeamSupportLink {
public:
    uint32_t value = 0x5A5A;
    void write(Stream& s) const override { writeU32(s, value); }
    void writeSync(Stream& s) const override { writeU32(s, value); }
    bool readSync(Stream& s) override { return readU32(s, value); }
};

class FakeTeamWorld : public TeamWorld {
public:
    explicit FakeTeamWorld(TeamTestEnv& e) : env(e) {}
    // Held by reference, so the environment must be created before the world and outlive it.
    TeamTestEnv& env;
    // Held through pointers so that a token's address, which is the soldier's identity, stays the
    // same while the list grows. The combatants are kept in the same way.
    std::vector<std::unique_ptr<unittest::SoldierToken>> tokens;
    std::vector<std::unique_ptr<FakeCombatant>> combatants;
    std::map<const Soldier*, FakeCombatant*> soldierParts;
    std::map<const Soldier*, float> itemCosts, weaponCosts;
    // Costs a keeper has after he took a removed soldier's equipment.
    std::map<const Soldier*, float> costAfterTaking;
    std::vector<std::pair<Soldier*, Soldier*>> transfers;
    std::vector<Soldier*> unregistered;
    std::map<const Soldier*, Weapon*> crewWeapons;
    // Weapons the soldiers made for these slots hold.
    std::map<uint32_t, Weapon*> weaponBySlot;
    // A multiset, because a soldier may carry several items of the same type.
    std::map<const Soldier*, std::multiset<uint32_t>> carried;
    std::map<const Soldier*, uint32_t> crewRoles, crewScores;
    std::vector<std::pair<Soldier*, const void*>> served;
    std::map<const Vehicle*, bool> owned;
    bool everyoneVisible = false;
    int32_t forceLink = 0;
    std::vector<Combatant*> nearby;
    int supportsMade = 0;
    std::map<const Formation*, uint32_t> formationSides;
    std::vector<std::pair<const Formation*, const Unit*>> formationJoins, formationLeaves;
    Unit* headquarters = nullptr;
    uint32_t echelon = 0;

    // A soldier token registered under the next soldier identifier.
    Soldier* makeSoldier(uint32_t slot = 0, uint32_t rank = 1, uint32_t side = 0) {
        tokens.push_back(std::make_unique<unittest::SoldierToken>());
        Soldier* s = unittest::soldierOf(*tokens.back());
        // The same number goes into the registry and into the facts, so a search by identifier and
        // a look at the soldier agree.
        const uint64_t id = soldierRegistry.issueId();
        soldierRegistry.add(id, s);
        SoldierFacts& f = env.soldiers[s];
        f.id = id;
        f.slot = slot;
        f.rank = rank;
        combatants.push_back(std::make_unique<FakeCombatant>(CombatantKind::Soldier, side, Vec3()));
        // Links the two both ways: the combatant knows its soldier, and soldierParts finds the
        // combatant from the soldier.
        combatants.back()->soldier = s;
        soldierParts[s] = combatants.back().get();
        return s;
    }
    FakeCombatant* makeCombatant(CombatantKind k, uint32_t side, Vec3 at) {
        combatants.push_back(std::make_unique<FakeCombatant>(k, side, at));
        return combatants.back().get();
    }
    // The identifier a combatant is stored under (its index plus 100).
    uint64_t idOfCombatant(const Combatant* c) const {
        for (size_t i = 0; i < combatants.size(); ++i)
            if (combatants[i].get() == c) {
                const Soldier* s = combatants[i]->soldier;
                // A soldier with facts goes by his own identifier. The index serves for the rest,
                // so a vehicle that is third in the list gets 102.
                if (c->kind == CombatantKind::Soldier && env.soldiers.count(s)) return env.soldiers.at(s).id;
                return 100 + i;
            }
        // Zero stands for a combatant that is not in the list, null included.
        return 0;
    }
    void forgetCombatant(const Combatant* c) {
        // The entry is marked and not erased, because erasing would shift the indexes behind it
        // and so change the identifiers of later combatants. Pointers to it stay valid too.
        for (auto& p : combatants)
            if (p.get() == c) p->sideValue = 999;  // marked gone: ids no longer find it
    }

    uint64_t combatantId(const Combatant* c) const override { return idOfCombatant(c); }
    Combatant* combatantById(CombatantKind k, uint64_t id) const override {
        // The kind must match as well as the number, because a soldier's identifier and an
        // index-based one could be equal.
        for (auto& p : combatants)
            if (p->kind == k && p->sideValue != 999 && idOfCombatant(p.get()) == id) return p.get();
        return nullptr;
    }
    Combatant* soldierCombatant(Soldier* s) const override {
        auto it = soldierParts.find(s);
        return it == soldierParts.end() ? nullptr : it->second;
    }
    // The combatant parts of vehicles and of weapons' world parts.
    std::map<const Vehicle*, Combatant*> vehicleParts;
    std::map<const void*, Combatant*> weaponParts;
    Combatant* vehicleCombatant(Vehicle* v) const override {
        auto it = vehicleParts.find(v);
        return it == vehicleParts.end() ? nullptr : it->second;
    }
    Combatant* weaponCombatant(const void* part) const override {
        auto it = weaponParts.find(part);
        return it == weaponParts.end() ? nullptr : it->second;
    }
    void collectTargetsInRadius(const Vec3&, float, uint32_t, bool, std::vector<Combatant*>& out) const override {
        // Centre, radius and side are ignored and the list replaces whatever was in the result, so
        // a test decides exactly which targets are found.
        out = nearby;
    }
    bool allVisible() const override { return everyoneVisible; }
    Soldier* createSoldier(Team&, uint32_t, uint32_t rank, uint32_t slot, const UnitSpec& spec,
                           const CampaignSoldierRecord*) override {
        // The side comes from the unit's spec. The team passed in is not touched: the soldier
        // belongs to it only after joinTeam.
        Soldier* s = makeSoldier(slot, rank, spec.side);
        auto it = weaponBySlot.find(slot);
        if (it != weaponBySlot.end()) crewWeapons[s] = it->second;
        return s;
    }
    void joinTeam(Soldier* s, Team* t, bool) override {
        env.soldiers[s].team = t;
        // Set on the first joining only, so it keeps naming the first team when the soldier moves
        // to another.
        if (!env.soldiers[s].firstTeam) env.soldiers[s].firstTeam = t;
        // Comes after the facts are updated, so the team already finds itself named as his when it
        // takes him in.
        t->addSoldier(s);
    }
    void unregisterSoldier(Soldier* s) override {
        unregistered.push_back(s);
        // The facts hold the team as const, hence the cast. A soldier without a team is merely
        // recorded.
        if (Team* t = const_cast<Team*>(env.soldiers[s].team)) t->removeSoldier(s);
    }
    float itemPickupCost(Soldier* s) const override {
        auto it = itemCosts.find(s);
        // A soldier without an entry costs 50, so a test needs to list only those who should be
        // cheaper or dearer.
        return it == itemCosts.end() ? 50.0f : it->second;
    }
    float weaponPickupCost(Soldier* s, const Weapon*, const Vec3*) const override {
        auto it = weaponCosts.find(s);
        return it == weaponCosts.end() ? 50.0f : it->second;
    }
    void transferEquipment(Soldier* from, Soldier* to, bool) override {
        transfers.emplace_back(from, to);
        auto it = costAfterTaking.find(to);
        // Taking equipment can change what the next weapon costs the keeper, so a later comparison
        // may pick someone else. His item cost stays as it was.
        if (it != costAfterTaking.end()) weaponCosts[to] = it->second;
    }
    Weapon* crewServedWeaponOf(Soldier* s) const override {
        auto it = crewWeapons.find(s);
        return it == crewWeapons.end() ? nullptr : it->second;
    }
    // The weapon's own address serves as its world part, so weaponParts and weaponsById are filled
    // with the same pointer.
    const void* weaponWorldPart(const Weapon* w) const override { return w; }
    std::map<uint64_t, const void*> weaponsById;
    uint64_t weaponId(const void* part) const override {
        for (const auto& [id, p] : weaponsById)
            if (p == part) return id;
        return 0;
    }
    const void* weaponById(uint64_t id) const override {
        auto it = weaponsById.find(id);
        return it == weaponsById.end() ? nullptr : it->second;
    }
    bool isArtilleryPiece(const Weapon* w) const override { return tokenOf(w).artillery; }
    void crewServedPartTypes(Soldier* s, std::set<uint32_t>& out) const override {
        // Cleared first, so a soldier without a crew-served weapon yields an empty set and not the
        // caller's old contents.
        out.clear();
        if (Weapon* w = crewServedWeaponOf(s)) out = tokenOf(w).partTypes;
    }
    bool carriesItemOfType(Soldier* s, uint32_t type) const override {
        auto it = carried.find(s);
        return it != carried.end() && it->second.count(type) != 0;
    }
    // Adds one entry per call and ignores the last argument.
    void addCarriedItem(Soldier* s, uint32_t type, uint32_t) override { carried[s].insert(type); }
    void carriedItemTypes(Soldier* s, std::multiset<uint32_t>& out) const override {
        auto it = carried.find(s);
        out = it == carried.end() ? std::multiset<uint32_t>() : it->second;
    }
    std::unique_ptr<TeamSupportLink> createSupportAsset(Team&, Stream* saved) override {
        ++supportsMade;
        auto link = std::make_unique<FakeSupport>();
        // Without a stream the link keeps its starting value. A stream that cannot be read gives
        // null, though the attempt has already been counted.
        if (saved && !readU32(*saved, link->value)) return nullptr;
        return link;
    }
    CrewWeaponFacts crewWeaponFacts(const Weapon* w) const override { return tokenOf(w).facts; }
    uint32_t crewPositionKind(const Weapon* w, uint32_t i) const override {
        const auto& kinds = tokenOf(w).positionKinds;
        // Positions that the token does not list are of kind 1.
        return i < kinds.size() ? kinds[i] : 1;
    }
    bool crewPositionIsGunner(const Weapon* w, uint32_t i) const override { return tokenOf(w).gunnerPosition == i; }
    // Changes the token itself, so the next crewWeaponFacts call reports the new state.
    void setDeployed(Weapon* w, bool on) override { tokenOf(w).facts.deployed = on; }
    // Parts come off the end of the list, last in first out. When none is left the type is not
    // written and false is returned.
    bool takeLastPart(Weapon* w, uint32_t& type) override {
        auto& parts = tokenOf(w).parts;
        if (parts.empty()) return false;
        type = parts.back();
        parts.pop_back();
        return true;
    }
    void setCrewRole(Soldier* s, uint32_t role) override {
        crewRoles[s] = role;
        // Stored twice: the map is for the test to check, and the fact is what the team reads
        // back.
        env.soldiers[s].crewRole = role;
    }
    uint32_t crewScore(Soldier* s) const override {
        auto it = crewScores.find(s);
        return it == crewScores.end() ? 11 : it->second;
    }
    void setServedObject(Soldier* s, const void* object) override {
        // The list keeps every call in order, while the fact below holds just the latest object.
        served.emplace_back(s, object);
        env.soldiers[s].servedObject = object;
    }
    bool vehicleOwnedBy(const Vehicle* v, const Unit*) const override {
        // Ownership is kept per vehicle and the asking unit is ignored, so an owned vehicle
        // belongs to whoever asks.
        auto it = owned.find(v);
        return it != owned.end() && it->second;
    }
    int32_t forceLinkColumn(uint32_t) const override { return forceLink; }
    uint32_t formationSide(const Formation* f) const override {
        auto it = formationSides.find(f);
        return it == formationSides.end() ? 0 : it->second;
    }
    // Joining and leaving are recorded only; the formation itself is not changed.
    void formationAddMember(Formation* f, Unit* u, bool, Unit*) override { formationJoins.emplace_back(f, u); }
    void formationRemoveMember(Formation* f, Unit* u) override { formationLeaves.emplace_back(f, u); }
    const Unit* formationHeadquarters(const Formation*) const override { return headquarters; }
    uint32_t formationEchelon(const Formation*) const override { return echelon; }
};

// Rows: 1 (id 2) three slots, 2 (id 5) four slots, 3 (id 9) one slot, 4 (id 12)
// three slots with slot 4 filled after a gap, 5 (id 14) an ammunition-bearer team.
inline std::vector<TeamTypeRow> teamTestTypes() {
    // Six rows for five types: row 0 stays blank so that a type's row number is also its index.
    std::vector<TeamTypeRow> rows(6);
    const auto fill = [&](uint32_t r, int32_t id, int32_t contactClass, std::vector<int32_t> types) {
        rows[r].c[0] = int32_t(r);
        rows[r].c[1] = id;
        rows[r].c[2] = contactClass;
        for (size_t k = 0; k < types.size(); ++k) {
            // Slot pairs start at field 7, so slot 4 of row 4 puts type 34 in field 15 and 10 - 4
            // = 6 in field 16.
            rows[r].c[7 + 2 * k] = types[k];
            // An empty slot gets zero in both fields, which is how row 4 has its gap at slot 3.
            rows[r].c[8 + 2 * k] = types[k] == 0 ? 0 : int32_t(10 - k);
        }
    };
    fill(1, 2, 19, {1, 8, 469});
    fill(2, 5, 0, {10, 11, 12, 13});
    fill(3, 9, 3, {20});
    fill(4, 12, 4, {30, 31, 32, 0, 34});
    fill(5, 14, 29, {40, 41});
    return rows;
}

// The unit scope (environment, clock, registries), the world, and the test's
// team types.
struct TeamTestScope {
    unittest::UnitTestScope unitScope;
    TeamTestEnv env;
    // Declared after the environment it refers to, so it is built later and destroyed earlier.
    FakeTeamWorld world{env};
    TeamTestScope() {
        installUnitEnvironment(&env);
        installTeamWorld(&world);
        installTeamTypeTable(teamTestTypes());
    }
    ~TeamTestScope() {
        // Everything is uninstalled while the members still exist, so the globals do not point at
        // destroyed objects.
        installTeamWorld(nullptr);
        installTeamTypeTable({});
        installUnitEnvironment(nullptr);
    }
    // The clock is static and not reset here, so it is shared by all scopes.
    static void setNow(uint32_t ms) { unittest::UnitTestScope::now = ms; }
};

inline UnitSpec specOfSide(uint32_t side) {
    UnitSpec spec;
    spec.side = side;
    return spec;
}

}  // namespace teamtest
