// The battle census: what a battle did, counted per turn and per side at the
// moment it happens (a journal record posted, or one line at the place in the
// game where the thing is done), never worked out afterwards from the state.
//
// The battle installs its tally while it exists (battle/census/); the lower
// floors count through the free functions below, which do nothing without one. What
// a turn's replay, a rewind or a network client makes again is not counted
// again: the tally counts only while the battle records (its computation, or
// the continuous play that records as it goes), which the battle answers
// through `recording`. A few things happen outside any recording (a group
// arriving at the orders phase); those are counted with `noteOutsideRecording`
// at a place the replay never runs.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

enum class CensusCount : uint8_t {
    RoundsFired,            // detail: the firing weapon's class
    Bursts,                 // a sample per burst of 2 or more rounds: its length; detail: weapon class
    BurstsOfThreeOrMore,    // detail: weapon class
    AutomaticSingleRounds,  // aimed single rounds by automatic weapons; detail: weapon class
    ShotsAtVehicles,        // rounds fired by men on foot at a vehicle; detail: weapon class
    GrenadesThrown,         // detail: at_vehicle or other
    VehicleHits,            // side: the vehicle's; detail: face.outcome (pierced, held, soft)
    VehiclesImmobilised,    // side: the vehicle's
    VehiclesKnockedOut,     // side: the vehicle's
    VehiclesBurning,        // fires started on a side's vehicles (a wreck may catch fire again)
    CrewsBailedOut,         // side: the vehicle's
    HatchesClosed,          // a vehicle buttoning up: the hatches it closed
    SmokeDischarged,        // discharger salvos; amount: grenades
    Withdrawals,            // a vehicle backing away from a threat
    VehicleDamageRecords,   // the records a hit makes; detail: their kind
    FireMissionsCalled,     // side: the supporting asset's; detail: battery or aircraft
    MissionCallToFirstAdjustingS,  // a sample: seconds from the call to the first adjusting round's arrival
    MissionCallToEffectS,   // a sample: seconds from the call to the first round of fire for effect
    SupportRoundsLanded,    // detail: adjusting or effect
    AirBursts,              // support rounds set to burst in the air
    AircraftPasses,
    MinesSetOff,            // side: the minefield's owner
    IedsSetOff,             // side: the device's owner
    PinnedTeamSteps,        // a pinned test that found the unit pinned; detail: its cover, in tenths
    PinnedTests,            // pinned tests past the pressure floor; detail: cover, in tenths
    MenOutOfAction,         // detail: casualty, rout, surrender, exit
    MenTired,               // a man's fatigue reaching a level; detail: the level
    ReinforcementsArrived,  // groups
    BuildingDamage,         // side 2; building and wall damage records; detail: kind (collapsed ...)
    BridgeDamage,           // side 2; bridge state records; detail: destroyed or repaired
    VoiceLines,             // detail: the language spoken
    Count
};
constexpr uint32_t kCensusCounts = uint32_t(CensusCount::Count);

// The census's name of a count, as it appears in tables and files.
const char* censusCountName(CensusCount count);

// One figure: a plain count, or for a sampled count the number of samples,
// their sum, least and most.
struct CensusFigure {
    uint64_t count = 0;
    double sum = 0.0;
    double least = 0.0;
    double most = 0.0;
    bool sampled = false;

    void addCount(uint64_t amount) { count += amount; }
    void addSample(double value);
    void merge(const CensusFigure& other);
    bool operator==(const CensusFigure&) const = default;
};

// A side's figures of one turn, by name: "rounds_fired" holds every weapon
// class, "rounds_fired.mg" one of them.
using CensusRow = std::map<std::string, CensusFigure>;

struct CensusTurnSide {
    uint32_t turn = 0;
    uint32_t side = 0;
    auto operator<=>(const CensusTurnSide&) const = default;
};

class BattleCensus {
public:
    // Sides 0 and 1, and the map's own things (buildings, bridges) as 2.
    static constexpr uint32_t kSides = 3;
    static constexpr uint32_t kMapSide = 2;

    // Counts `amount` of a count for the side in the current turn, while the
    // battle records; a side outside 0..2 counts nothing.
    void note(CensusCount count, uint32_t side, std::string_view detail, uint64_t amount);
    void sample(CensusCount count, uint32_t side, std::string_view detail, double value);
    // As note, whether or not the battle records (events no replay makes again).
    void noteOutsideRecording(CensusCount count, uint32_t side, std::string_view detail, uint64_t amount);

    // Whether what happens now is counted: the battle's answer, or always
    // when it gave none (a tally on its own, in tests).
    bool counting() const { return !recording || recording(); }
    uint32_t currentTurn() const { return turnNow ? turnNow() : 1u; }

    // Every turn's row of a side summed.
    CensusRow totals(uint32_t side) const;
    // One figure of a row, or an empty one.
    static CensusFigure figureOf(const CensusRow& row, const std::string& name);
    void clear() { rows.clear(); }

    std::map<CensusTurnSide, CensusRow> rows;
    bool (*recording)() = nullptr;
    uint32_t (*turnNow)() = nullptr;

private:
    void add(CensusCount count, uint32_t side, std::string_view detail, bool sampled, double value, uint64_t amount);
};

// The tally of the battle in play, or null.
extern BattleCensus* activeCensus;

namespace census {
inline void note(CensusCount count, uint32_t side, std::string_view detail = {}, uint64_t amount = 1) {
    if (activeCensus) activeCensus->note(count, side, detail, amount);
}
inline void sample(CensusCount count, uint32_t side, double value, std::string_view detail = {}) {
    if (activeCensus) activeCensus->sample(count, side, detail, value);
}
inline void noteOutsideRecording(CensusCount count, uint32_t side, std::string_view detail = {}, uint64_t amount = 1) {
    if (activeCensus) activeCensus->noteOutsideRecording(count, side, detail, amount);
}
}  // namespace census
