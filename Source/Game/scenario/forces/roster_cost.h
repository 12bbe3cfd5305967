// What a force costs: the points price of every element with the troops'
// quality and the rarity cost of how available it is on the battle's date.
// Prices of rated types are cached per type; quality applies after the cache.
#pragma once

#include <cstdint>

#include "scenario/forces/element_sources.h"
#include "scenario/forces/roster_record.h"

float experienceFactor(int32_t level);
float motivationFactor(int32_t level);
float fitnessFactor(int32_t level);
float leadershipFactor(int32_t modifier);
float infantryQualityFactor(const QualityBlock& q);
float vehicleQualityFactor(const QualityBlock& q);
float supportQualityFactor(const QualityBlock& q);
// The rarity multiplier of an availability level (0..7) under a rarity setting
// (0..3); values outside take the nearest row and column.
int32_t rarityMultiplier(int32_t level, int32_t raritySetting);

// The date, rarity setting and table answers a price is taken under.
struct PriceContext {
    int32_t raritySetting = 0;
    int32_t month = 5, year = 1944;
    uint32_t region = 0;
    bool useAlternative = false;
    const ElementSource* source = &defaultElementSource();
};

struct ElementCost {
    int32_t price = 0;
    bool priceVaries = false;
    int32_t rarityCost = 0;
    bool rarityVaries = false;
    int32_t percentage = 0;
    bool available = false;
};

// The cost of one element; `special` adds the 15-point mark of a labelled record.
ElementCost elementCost(uint32_t kind, uint32_t typeRow, bool special, uint32_t nation, uint32_t branch,
                        uint32_t crewTeam, const QualityBlock& quality, const PriceContext& context);
// The cost of a record tree (removed records cost nothing). Without useOwnQuality
// the records are priced at typical quality.
ElementCost rosterRecordCost(const RosterRecord& record, bool useOwnQuality, const PriceContext& context);
// The quality a record is priced at when its own is not used.
QualityBlock typicalQuality();
// Forgets the cached prices of rated types (when the date or the tables change).
void resetTypeCostCache();
