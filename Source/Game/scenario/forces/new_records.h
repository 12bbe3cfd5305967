// Making bought records: a copy of a catalogue entry gets fresh ids and seeds, a
// default place on the set-up map, a quality block, a choice for every option
// slot in it, and the numbers its elements' names carry.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "map/map_random.h"
#include "scenario/forces/element_sources.h"
#include "scenario/forces/organisation_tables.h"
#include "scenario/forces/roster_record.h"

// What the buyer offers: the options of each group and the formation entries a
// formation option is copied from.
class PurchaseCatalogue {
public:
    virtual ~PurchaseCatalogue() = default;
    virtual std::vector<OptionEntry> groupOptions(uint32_t groupRow) const = 0;
    virtual bool groupSameChoice(uint32_t groupRow) const = 0;
    // An entry holding a formation of the template, the nation's and branch's first; null when none.
    virtual const RosterRecord* findTemplateRecord(uint32_t templateRow, uint32_t nation, uint32_t branch) const = 0;
};

// The catalogue the organisation tables make: every template expanded into a
// record tree, every group with its usable options.
class TemplateCatalogue : public PurchaseCatalogue {
public:
    std::vector<OptionEntry> groupOptions(uint32_t groupRow) const override;
    bool groupSameChoice(uint32_t groupRow) const override;
    const RosterRecord* findTemplateRecord(uint32_t templateRow, uint32_t nation, uint32_t branch) const override;

private:
    mutable std::map<std::tuple<uint32_t, uint32_t, uint32_t>, std::unique_ptr<RosterRecord>> expanded_;
};

// A template as a record tree for a nation and branch: one record per element
// counted in its entries; formations expand in turn, option groups stay kind 3.
std::unique_ptr<RosterRecord> expandTemplate(uint32_t templateRow, uint32_t nation, uint32_t branch);

struct NewRecordParams {
    int32_t counter = 0;  // the next default position
    uint32_t region = 0;
    int32_t year = 1944, month = 5;
    int32_t equipmentQuality = 2;  // 0..5
    int32_t fitness = 2;
    int32_t supply = 2;
};

// The option chosen per group row for one new tree.
using ChoiceMemo = std::map<uint32_t, int32_t>;

// Set while the computer buys for a small battle (under 1000 points): rarer options weigh alike.
extern bool smallBattleFlag;

// Every draw of a purchase (the records' seeds, default places, quality and
// option choices) comes from the generator the buyer passes in, seeded from the
// battle's seed: the forces are part of the battle, so the same seed buys the
// same men whatever else drew random numbers meanwhile.

// The generator of one side's purchase for the battle of the seed. Its stage
// lies past the map's construction stages and the battle's own draws.
inline constexpr uint32_t kPurchaseDrawStage = 0x40;
inline MapRandom purchaseDraws(uint32_t battleSeed, uint32_t side) {
    return MapRandom(MapRandom::stageSeed(battleSeed, kPurchaseDrawStage + (side & 1u)));
}

// Draws from the typical spread of a nation's troops.
int32_t drawExperience(MapRandom& draws);
int32_t drawMotivation(MapRandom& draws);
int32_t drawLeadership(MapRandom& draws);

// Completes a fresh copy (or, with a source, an empty record filled from it):
// ids, seeds, placement, quality, options, and the same for its children.
void finishNewRecord(RosterRecord& record, ChoiceMemo* memo, const PurchaseCatalogue& catalogue,
                     NewRecordParams& params, MapRandom& draws, const RosterRecord* source, bool useAlternative,
                     const ElementSource& elements = defaultElementSource());
// Resolves an option group record into one of its options, nested groups included.
void chooseOption(RosterRecord& record, const PurchaseCatalogue& catalogue, ChoiceMemo& memo,
                  int32_t equipmentQuality, bool useAlternative, const NewRecordParams& date, MapRandom& draws,
                  const ElementSource& elements = defaultElementSource());
// The tickets an option of availability `level` holds in the draw.
int32_t optionTickets(int32_t level, bool offMapArtillery, bool equipmentQualityFromPanel);
// Numbers the elements of a tree; the counters run on across formations.
void renumberRecord(RosterRecord& record, int32_t& companyCounter, int32_t& platoonCounter,
                    const ElementSource& elements = defaultElementSource());
void setMarkFlagTree(RosterRecord& record, uint8_t value);

// The editor's change of a slot: sets group groupRow to the choice (or, with
// none, draws again) wherever it occurs in the tree, and renumbers the tree.
void changeOption(RosterRecord& record, const PurchaseCatalogue& catalogue, uint32_t groupRow,
                  const OptionChoice* choice, bool useAlternative, const NewRecordParams& date, MapRandom& draws,
                  const ElementSource& elements = defaultElementSource());
