// A battle stand-in for the field works: a flat grass map with linked square
// cells, the map host and the field-works host in one object that owns what
// the battle would own, records what would be journaled, sent and detonated,
// and lets a test name the soldiers and vehicles that stand near.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "core/io/stream.h"
#include "map/battle_map.h"
#include "map/terrain/terrain_types.h"
#include "structures/field_works.h"
#include "structures/flavor_object.h"
#include "units/id_registry.h"
#include "../../map/square_grid.h"

namespace fieldtest {

// Stands in for the battle behind both host interfaces, so field-work code runs without one. Calls
// that would change or announce something are appended to public vectors for a test to inspect,
// and queries are answered from public fields a test sets beforehand. FieldWorksTest installs one
// such host globally, then builds the map against it, and takes both down in the reverse
// direction. The free functions at the end build victims to put in the host's lists, which the
// query methods hand back with little or no filtering.
struct FieldHost : MapHost, FieldWorksHost {
    // ---- The battle's clock, phase and generator ----
    uint32_t now = 1000;
    FieldPhase phaseKind = FieldPhase::Execution;
    uint32_t local = 0;
    uint32_t mode = 0;
    bool posting = true;
    bool network = false;
    uint32_t seed = 12345;
    // Each draw is removed as it is handed out and leaves the seed untouched, so the generated
    // sequence starts from the same place however many draws were scripted.
    std::vector<float> scripted;  // draws handed out first, in order

    // ---- What the field works did ----
    std::vector<TrenchSpottedRecord> trenchRecords;
    std::vector<FlavorPoseRecord> poseRecords;
    std::vector<FlavorRevealedRecord> revealRecords;
    std::vector<MinefieldStateRecord> minefieldRecords;
    std::vector<uint16_t> armedMessages;
    std::vector<FieldWorkCharge> charges;
    std::vector<std::pair<uint32_t, Vec3>> targetReferences;
    std::vector<std::pair<const void*, float>> slowedVehicles;

    // ---- Who stands near ----
    std::vector<FieldWorkVictim> nearby;          // for charges: within 3 m
    std::vector<FieldWorkVictim> cellSoldiers;    // for minefields
    std::vector<FieldWorkVictim> cellVehicles;
    bool teamsSee = true;
    std::vector<FieldWorkVictim> triggerTargets;  // what a unit or vehicle trigger names
    Vec3 triggerCentre;

    // ---- What the battle owns ----
    std::vector<std::unique_ptr<FlavorObject>> flavorObjects;
    // Borrowed pointers: clearing this list destroys nothing, and an entry is not dropped when its
    // fortification goes.
    std::vector<Fortification*> fortificationList;
    std::vector<std::unique_ptr<Fortification>> ownedFortifications;
    std::vector<const MapTrench*> trenchView;

    // MapHost
    void mapRegistered(BattleMap&) override {}
    void loadProgressStep() override {}
    void resetSightCache() override {}
    float random01() override {
        if (!scripted.empty()) {
            const float v = scripted.front();
            scripted.erase(scripted.begin());
            return v;
        }
        // Unsigned arithmetic wraps at 2^32, so the sequence repeats exactly from run to run. From
        // 12345 the seed becomes 87628868; shifted right by 8 that is 342300, and divided by 2^24
        // it gives about 0.0204. Keeping 24 bits lets the float hold the value exactly, so the
        // result stays below 1.
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) * (1.0f / 16777216.0f);
    }
    const std::vector<const MapTrench*>& trenches() const override {
        // The view is refilled on each call although the method is const. Callers get a reference
        // to the one member, so a later call rewrites what an earlier caller still holds.
        auto& view = const_cast<std::vector<const MapTrench*>&>(trenchView);
        view.clear();
        for (const auto& t : keptTrenches) view.push_back(t.get());
        return trenchView;
    }
    MapFlavorObject* createFlavorObject(BattleMap& map, const FlavorObjectRecord& record, uint32_t side, bool revealed,
                                        float x, float y) override {
        // The host owns the object and hands out a plain pointer. It survives growth of the
        // vector, which moves only the owning pointers, but not a clear.
        flavorObjects.push_back(std::make_unique<FlavorObject>(map, record, side, revealed, x, y));
        return flavorObjects.back().get();
    }
    MapFlavorObject* flavorObjectAtTile(const Vec3& point, const MapFlavorObject* exclude) override {
        if (currentMap == nullptr) return nullptr;
        std::vector<FlavorObject*> list;
        for (auto& f : flavorObjects) list.push_back(f.get());
        // The cast yields null for a null exclude, and then no object is named for exclusion.
        return findFlavorObjectAtTile(*currentMap, list, point, dynamic_cast<const FlavorObject*>(exclude));
    }

    // FieldWorksHost
    uint32_t gameTime() const override { return now; }
    FieldPhase phase() const override { return phaseKind; }
    uint32_t localSide() const override { return local; }
    uint32_t playMode() const override { return mode; }
    bool mayPost() const override { return posting; }
    void postTrenchSpotted(const TrenchSpottedRecord& r) override { trenchRecords.push_back(r); }
    void postFlavorPose(const FlavorPoseRecord& r) override { poseRecords.push_back(r); }
    void postFlavorRevealed(const FlavorRevealedRecord& r, const FlavorObject&) override { revealRecords.push_back(r); }
    void postMinefieldState(const MinefieldStateRecord& r) override { minefieldRecords.push_back(r); }
    bool networkActive() const override { return network; }
    void sendIedArmed(uint16_t id) override { armedMessages.push_back(id); }
    void fortificationAdded(Fortification* f) override {
        // A fortification announced twice is still listed once.
        if (std::find(fortificationList.begin(), fortificationList.end(), f) == fortificationList.end())
            fortificationList.push_back(f);
    }
    std::vector<Fortification*> fortifications() const override { return fortificationList; }
    void addTargetReference(uint32_t side, const Vec3& at) override { targetReferences.push_back({side, at}); }
    void detonate(const FieldWorkCharge& c) override { charges.push_back(c); }
    void collectTargetsInRadius(const Vec3& point, float radius, uint32_t side,
                                std::vector<FieldWorkVictim>& out) const override {
        // Victims of the given side are left out. The distance is three-dimensional and the edge
        // counts: at radius 3, a victim exactly 3 m away passes as 9 <= 9. Matches are appended,
        // so what out already held stays.
        for (const FieldWorkVictim& v : nearby)
            if (v.side != side && (v.position - point).lengthSquared() <= radius * radius) out.push_back(v);
    }
    void collectEntitiesInCell(const MapCell&, std::vector<FieldWorkVictim>& soldiers,
                               std::vector<FieldWorkVictim>& vehicles) const override {
        // Unlike the radius query, this replaces both lists, and gives the same answer for any
        // cell.
        soldiers = cellSoldiers;
        vehicles = cellVehicles;
    }
    bool triggerVictims(const TargetRef&, std::vector<FieldWorkVictim>& out, Vec3& centre) const override {
        // The target asked about is ignored. Both outputs are overwritten even when the list is
        // empty and the result is false.
        out = triggerTargets;
        centre = triggerCentre;
        return !triggerTargets.empty();
    }
    bool teamsOfSideSee(uint32_t, const Vec3&, float, const FieldWorkVictim&) const override { return teamsSee; }
    void reduceVehicleSpeed(const void* vehicle, float amount) override { slowedVehicles.push_back({vehicle, amount}); }

    // A fortification made as the roster makes it, owned here.
    Fortification& fortify(uint32_t kind, uint32_t side, const Vec3& at, float headingOrCode = 0.0f) {
        FieldWorkTag tag;
        tag.side = side;
        // Ownership only: this method does not enter the fortification in fortificationList, which
        // is filled through fortificationAdded. The returned reference stays good as more are
        // made.
        ownedFortifications.push_back(std::make_unique<Fortification>(kind, tag, at, headingOrCode));
        return *ownedFortifications.back();
    }
};

// The host installed for both floors, a 64 m grass map (8 x 8 cells, linked)
// and clean registries.
class FieldWorksTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearAllIdRegistries();
        // Both hosts go in before the map is made, so anything the map asks of its host while
        // being built reaches this object.
        setMapHost(&host);
        setFieldWorksHost(&host);
        FlavorObject::clock = {};
        // Copied once. A test that later changes host.now must set the flavor clock as well, or
        // the two times differ.
        FlavorObject::clock.gameTime = host.now;
        FlavorObject::clock.executing = true;
        map = std::make_unique<BattleMap>(4, 4, nullptr);
        for (int32_t y = 0; y < map->tileRows; ++y)
            for (int32_t x = 0; x < map->tileRowLength; ++x) map->setTerrain(x, y, kTerrainGrass);
        // The cells have to exist before they can be linked below.
        map->buildSquareCells(squaresOfKind(map->cellsPerRow / 2, map->cellRows / 2, 8), nullptr);
        map->updateReferenceTiles();
        map->linkSquareCells();
    }
    void TearDown() override {
        // Objects go first, while the map and both hosts are still there for their destructors,
        // then the map, and the hosts last. The global host pointers must be reset because the
        // host dies with this fixture, and each test gets a new one.
        host.ownedFortifications.clear();
        host.fortificationList.clear();
        host.flavorObjects.clear();
        host.keptTrenches.clear();
        map.reset();
        setFieldWorksHost(nullptr);
        setMapHost(nullptr);
        FlavorObject::clock = {};
    }
    MapCell& cellOf(float x, float y) {
        return map->cellGrid.cellAtTile(BattleMap::roundToTile(x), BattleMap::roundToTile(y));
    }

    FieldHost host;
    std::unique_ptr<BattleMap> map;
};

inline FieldWorkVictim soldierAt(const Vec3& p, uint32_t side) {
    FieldWorkVictim v;
    v.kind = FieldWorkVictim::Kind::Soldier;
    v.position = p;
    // Equal positions make the soldier one who has not moved since the previous step.
    v.previousPosition = p;
    v.side = side;
    return v;
}

inline FieldWorkVictim vehicleAt(const Vec3& p, uint32_t side, float speed) {
    FieldWorkVictim v;
    v.kind = FieldWorkVictim::Kind::Vehicle;
    v.position = p;
    v.side = side;
    v.velocity = Vec3(speed, 0.0f, 0.0f);
    // Set whatever the speed, so a vehicle given speed 0 still counts as moving; the velocity
    // points along x.
    v.moving = true;
    return v;
}

}  // namespace fieldtest
