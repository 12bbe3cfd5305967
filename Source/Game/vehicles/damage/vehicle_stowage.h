// What a soldier may take out of a vehicle's stowage: whole items and
// counts of rounds, offered in steps, and made coarser until the list is
// short enough to choose from.
#pragma once

#include <cstdint>
#include <vector>

class AmmoTally;
class Vehicle;
class Weapon;

// A stowed item as the list sees it.
struct StowedItemView {
    Weapon* item = nullptr;
    float weightKg = 0.0f;
    bool loadableWeapon = false;  // an item of kind 1
    uint32_t loadedRounds = 0;
    bool loaded = false;
    uint32_t loadedType = 0;
};

struct TakeListEntry {
    uint8_t wholeItem = 0;
    Weapon* item = nullptr;
    uint32_t ammunitionType = 0;
    int32_t rounds = 0;
};

// The step between the counts offered for k rounds at coarseness `level`.
int32_t takeCountStep(int64_t roundsTimesLevel);
// One build of the list at a coarseness level; true when it is not empty.
bool buildTakeList(const std::vector<StowedItemView>& items, const AmmoTally& stowage, bool offerSteps,
                   float maxTotalKg, float maxPieceKg, int32_t level, std::vector<TakeListEntry>& out);
// Builds at level 1, then coarser while the list is longer than 30 entries;
// the fourth build in a row that does not shorten it ends the search. Returns
// the number of builds made.
constexpr size_t kTakeListLongest = 30;
constexpr int32_t kTakeListStalls = 4;
int32_t listTakeable(const std::vector<StowedItemView>& items, const AmmoTally& stowage, bool offerSteps,
                     float maxTotalKg, float maxPieceKg, std::vector<TakeListEntry>& out);

// The vehicle's cargo: whole items go on its carried list once; a stowed
// weapon's load goes into the stowage tally and the weapon is nobody's.
// Removing an item, stowing rounds and taking them tell the other side of a
// network game (the cargo record); the change is made here first.
void stowItem(Vehicle& v, Weapon* item);
void stowWeapon(Vehicle& v, Weapon* weapon);
bool removeCarriedItem(Vehicle& v, const Weapon* item);
// Stowed rounds of a heavy calibre turn an ammunition dump into one of shells.
void stowAmmunition(Vehicle& v, uint32_t type, int32_t rounds);
// The rounds taken: as many as the stowage holds, up to the count.
int32_t takeStowedAmmunition(Vehicle& v, uint32_t type, int32_t rounds);
bool hasStowage(const Vehicle& v);
// Every carried item and stowed round moves to the other vehicle, which then
// looks whether it now holds heavy rounds.
void transferStowageTo(Vehicle& v, Vehicle& other);

// Above this calibre (mm) a stowed round is a heavy one.
constexpr float kHeavyRoundCalibreMm = 33.0f;
// Only the ammunition dump, and only once: when it holds a heavy round its
// heavy-ammunition flag is set and its model is built again. True when the
// flag was set now.
bool checkHeavyAmmunition(Vehicle& v);

// The eight ammunition categories counted over the stowage: the stowed rounds
// and what the carried weapons hold loaded. With clear the counts start at 0,
// else they add to what `out` holds.
constexpr size_t kStowageCategories = 8;
void sumStowageByCategory(const Vehicle& v, uint64_t out[kStowageCategories], bool clear);
