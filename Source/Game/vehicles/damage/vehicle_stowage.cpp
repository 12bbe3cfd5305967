/*
 * Builds the choice of items and round counts a soldier may take out of a vehicle, and changes the
 * vehicle's cargo. listTakeable calls buildTakeList with a rising level, which takeCountStep turns
 * into wider gaps between the counts. The cargo lives in two stores on the vehicle, carriedItems
 * and carriedAmmo. Stowing rounds, taking them and removing an item change a store first and then
 * post it in network play; stowItem, stowWeapon and transferStowageTo post nothing themselves.
 */
#include "vehicles/damage/vehicle_stowage.h"

#include <algorithm>
#include <set>
#include <string>

#include "units/supply/ammo_tally.h"
#include "vehicles/journal/vehicle_journal.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/vehicle.h"
#include "weapons/weapon/weapon.h"
#include "weapons/ammunition_table.h"

// Each limit is exclusive and pairs with the step at the same index, so the arrays must stay
// equally long and the limits ascending. For 100 rounds, level 1 looks up 100 and gives 5; level 2
// looks up 200 and gives 10.
int32_t takeCountStep(int64_t n) {
    constexpr int64_t kBelow[] = {26, 51, 101, 251, 501, 1001, 2501, 5001, 10001, 25001, 50001};
    constexpr int32_t kStep[] = {1, 2, 5, 10, 25, 50, 100, 250, 500, 1000, 2500};
    for (size_t i = 0; i < sizeof(kBelow) / sizeof(kBelow[0]); ++i)
        if (n < kBelow[i]) return kStep[i];
    return 5000;
}

bool buildTakeList(const std::vector<StowedItemView>& items, const AmmoTally& stowage, bool offerSteps,
                   float maxTotalKg, float maxPieceKg, int32_t level, std::vector<TakeListEntry>& out) {
    out.clear();
    std::vector<const StowedItemView*> loadedWeapons;
    for (const StowedItemView& item : items) {
        // Written as a negated <= so that a NaN weight is refused too.
        if (!(item.weightKg <= maxPieceKg)) continue;
        out.push_back({1, item.item, 0, 0});
        // A weapon's single round can be offered apart from the weapon, but only if the stowage
        // offers none of its type.
        if (item.loadableWeapon && item.loadedRounds == 1 && !item.loaded) loadedWeapons.push_back(&item);
    }
    for (const auto& [type, n] : stowage.byType()) {
        const float m = ammunitionTableRow(type).massKg;
        if (!(m <= maxPieceKg) || n <= 0) continue;
        // Lowers the count until its weight fits: 10 rounds of 3 kg under a 20 kg limit become 6.
        // A type that falls to 0 is skipped before the erase below, so a weapon's single round of
        // it stays a candidate.
        int32_t k = n;
        while (k > 0 && float(k) * m > maxTotalKg) --k;
        if (k <= 0) continue;
        out.push_back({0, nullptr, type, k});
        if (offerSteps) {
            const int32_t s = takeCountStep(int64_t(k) * level);
            // Starts at the largest multiple of the step below k, so the full count just added is
            // not repeated. With k = 100 and step 5 it offers 95, 90 and so on down to 5.
            for (int32_t c = ((k - 1) / s) * s; c > 0; c -= s)
                if (float(c) * m <= maxTotalKg) out.push_back({0, nullptr, type, c});
        }
        loadedWeapons.erase(std::remove_if(loadedWeapons.begin(), loadedWeapons.end(),
                                           [type = type](const StowedItemView* w) { return w->loadedType == type; }),
                            loadedWeapons.end());
    }
    for (const StowedItemView* w : loadedWeapons)
        if (w->loadedRounds == 1 && w->loadedType != 0) out.push_back({0, w->item, w->loadedType, 1});
    return !out.empty();
}

int32_t listTakeable(const std::vector<StowedItemView>& items, const AmmoTally& stowage, bool offerSteps,
                     float maxTotalKg, float maxPieceKg, std::vector<TakeListEntry>& out) {
    int32_t builds = 1;
    buildTakeList(items, stowage, offerSteps, maxTotalKg, maxPieceKg, 1, out);
    int32_t stalls = 0;
    for (int32_t level = 2; out.size() > kTakeListLongest && stalls < kTakeListStalls; ++level) {
        const size_t before = out.size();
        buildTakeList(items, stowage, offerSteps, maxTotalKg, maxPieceKg, level, out);
        ++builds;
        // Each build is compared only with the one just before it, and a shorter list resets the
        // count. The last build is what stays in out.
        stalls = out.size() < before ? 0 : stalls + 1;
    }
    return builds;
}

// ------------------------------------------------------------ the vehicle's cargo

void stowItem(Vehicle& v, Weapon* item) {
    if (item && std::find(v.carriedItems.begin(), v.carriedItems.end(), item) == v.carriedItems.end())
        v.carriedItems.push_back(item);
}

void stowWeapon(Vehicle& v, Weapon* weapon) {
    if (!weapon) return;
    // Its load goes into the stowage; the weapon itself is nobody's.
    uint32_t type = 0;
    int32_t rounds = 0;
    weapon->unloadAmmunition(type, rounds);
    if (type != 0 && rounds > 0) v.carriedAmmo.add(type, rounds);
    weapon->clearOwner();
    stowItem(v, weapon);
}

namespace {
// Only a network game tells the other side of every change to the cargo; a
// turn's replay gets it from the records that close the turn.
constexpr uint32_t kNetworkPlayMode = 4;
void postCargoInNetworkPlay(const Vehicle& v) {
    if (vehicleWorld().playMode() == kNetworkPlayMode) v.postCargo();
}
}  // namespace

bool removeCarriedItem(Vehicle& v, const Weapon* item) {
    const auto it = std::find(v.carriedItems.begin(), v.carriedItems.end(), item);
    if (it == v.carriedItems.end()) return false;
    // Only the pointer leaves the list; the item itself is neither changed nor freed here.
    v.carriedItems.erase(it);
    postCargoInNetworkPlay(v);
    return true;
}

void stowAmmunition(Vehicle& v, uint32_t type, int32_t rounds) {
    if (rounds <= 0) return;
    v.carriedAmmo.add(type, rounds);
    checkHeavyAmmunition(v);
    postCargoInNetworkPlay(v);
}

int32_t takeStowedAmmunition(Vehicle& v, uint32_t type, int32_t rounds) {
    if (rounds <= 0) return 0;
    const int32_t taken = v.carriedAmmo.take(type, rounds);
    // Nothing taken, nothing to tell: a peer asking for rounds the vehicle
    // lacks adds no record to the journal.
    if (taken > 0) postCargoInNetworkPlay(v);
    return taken;
}

bool hasStowage(const Vehicle& v) { return !v.carriedItems.empty() || !v.carriedAmmo.empty(); }

void transferStowageTo(Vehicle& v, Vehicle& other) {
    // Without this, stowItem would find each item already listed and the clear below would then
    // drop them all.
    if (&other == &v) return;
    for (Weapon* item : v.carriedItems) stowItem(other, item);
    v.carriedItems.clear();
    other.carriedAmmo.merge(v.carriedAmmo);
    checkHeavyAmmunition(other);
}

bool checkHeavyAmmunition(Vehicle& v) {
    if (!v.isType271() || v.heavyAmmunition) return false;
    const auto& held = v.carriedAmmo.byType();
    // The row bound is tested before the table lookup. The calibre test is strict, so a round of
    // exactly 33 mm is not heavy.
    const bool heavy = std::any_of(held.begin(), held.end(), [](const auto& entry) {
        return entry.second > 0 && entry.first < kAmmunitionRows &&
               ammunitionTableRow(entry.first).calibreMm > kHeavyRoundCalibreMm;
    });
    if (!heavy) return false;
    v.heavyAmmunition = 1;
    v.rebuildModel();
    return true;
}

void sumStowageByCategory(const Vehicle& v, uint64_t out[kStowageCategories], bool clear) {
    if (clear) std::fill(out, out + kStowageCategories, uint64_t(0));
    // The weapons' loads are counted as rounds of their loaded type.
    AmmoTally held = v.carriedAmmo;
    for (const Weapon* w : v.carriedItems)
        if (w && w->roundsLoaded > 0 && AmmoTally::isValidType(w->loadedType)) held.add(w->loadedType, w->roundsLoaded);
    uint32_t counts[kStowageCategories] = {};
    held.sumByCategory(counts, kStowageCategories);
    for (size_t c = 0; c < kStowageCategories; ++c) out[c] += counts[c];
}

// ------------------------------------------------------------ the vehicle

void Vehicle::rebuildModel() {
    // Copied by value before the scan, so the loop below walks a set that none of these calls can
    // alter and takes the lost parts off the fresh model again.
    const std::set<std::string> knockedOff = removedParts;
    scanModel();
    applyModelParts(false);
    for (const std::string& part : knockedOff) removePartEverywhere(part);
    decalsShown = 0;
}

void Vehicle::postCargo() const {
    if (VehicleJournal* journal = vehicleJournal()) journal->postState(*this);
}
