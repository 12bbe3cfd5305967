// Units that stand where a test puts them, a vehicle-kind member, and a
// selection world whose keys, sides and zones a test sets.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "battleview/selection/selection_world.h"
#include "units/unit_test_support.h"

namespace selectiontest {

class PlacedUnit : public unittest::FakeUnit {
public:
    explicit PlacedUnit(uint32_t side = 0, Vec3 at = Vec3(100.0f, 100.0f, 0.0f)) : FakeUnit(side), at(at) {
        members.push_back(unittest::soldierOf(token));
    }
    void centroid(Vec3& out) const override { out = at; }
    void placeAtPoint(const Vec3& p) override { at = p; }
    bool canPlaceAt(const Vec3&) const override { return true; }
    bool isPassenger() const override { return passenger; }
    const void* heavyWeapon() const override { return heavy ? this : nullptr; }

    Vec3 at;
    bool passenger = false;
    bool heavy = false;
    unittest::SoldierToken token;
};

// A member of the vehicle kind that is not a unit.
class PlacedVehicleMember : public ForceMember {
public:
    explicit PlacedVehicleMember(Vec3 at) : ForceMember(FormationTag{}, ForceMemberKind::Vehicle), at(at) {}
    uint32_t kindCode() const override { return 1; }
    bool isSelected() const override { return false; }
    WorldObject* worldObject() const override { return nullptr; }
    void position(Vec3& out, bool) const override { out = at; }
    uint32_t cell() const override { return 0; }
    void placeAt(const Vec3& p, bool) override { at = p; }
    bool canPlaceAt(const Vec3&) const override { return true; }
    bool isActive() const override { return active; }
    Vec3 at;
    bool active = true;
};

class TestSelectionWorld : public SelectionWorld {
public:
    bool shift = false;
    OrderStage stage = OrderStage::Live;
    // Zone by x band: [0, zoneSplit) zone 1, beyond zone 2 (0 when zonesOff).
    float zoneSplit = 400.0f;
    bool zonesOff = false;
    std::map<Vehicle*, Unit*> commanders;
    std::vector<std::pair<Unit*, bool>> dismounts;
    std::vector<const Unit*> blindUnits;
    std::vector<const Unit*> grenadeUnits;

    bool shiftDown() const override { return shift; }
    OrderStage orderStage() const override { return stage; }
    uint32_t setupZoneAt(uint32_t, const Vec3& p) const override {
        if (zonesOff) return 0;
        return p.x < zoneSplit ? 1 : 2;
    }
    Unit* commandingUnitOf(Vehicle* v) const override {
        auto it = commanders.find(v);
        return it == commanders.end() ? nullptr : it->second;
    }
    void orderDismount(Unit& u, bool all) override { dismounts.push_back({&u, all}); }
    bool canSeeAreaFrom(Unit& u, const Vec3&) const override {
        for (const Unit* b : blindUnits)
            if (b == &u) return false;
        return true;
    }
    bool hasGrenadesOfKind(Unit& u, uint32_t) const override {
        for (const Unit* g : grenadeUnits)
            if (g == &u) return true;
        return false;
    }
};

// The units' fake environment with 8 m cells, 100 to a row, that knows where
// their centres are.
class CellCentreEnv : public unittest::FakeUnitEnv {
public:
    Vec3 cellPosition(uint32_t cell) const override {
        return Vec3(float(cell % 100) * 8.0f + 4.0f, float(cell / 100) * 8.0f + 4.0f, 0.0f);
    }
};

// The units' fake environment and this world installed for one test.
struct SelectionScope {
    unittest::UnitTestScope units;
    CellCentreEnv env;
    TestSelectionWorld world;
    SelectionScope() {
        installUnitEnvironment(&env);
        installSelectionWorld(&world);
    }
    ~SelectionScope() { installSelectionWorld(nullptr); }
};

// A token standing for a vehicle: the fakes never look inside it.
inline Vehicle* vehicleToken(int& token) { return reinterpret_cast<Vehicle*>(&token); }

}  // namespace selectiontest
