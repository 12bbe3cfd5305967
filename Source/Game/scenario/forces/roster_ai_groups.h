// A side's roster as the pieces the computer deals over the groups of its
// plan when the forces were bought or generated: manoeuvre formations, large
// ones broken into their sub-formations until there are enough pieces, and the
// supporting rest. The group dealt is written into the records' leaves, from
// where the units made of them take it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "battle/start/zone_setup.h"

class RosterRecord;

// Branch rows whose formations fight by manoeuvre: infantry, mech, armoured
// and airborne infantry, armour and special forces. Artillery, air,
// fortification and the empty row support them.
bool branchIsManoeuvre(uint32_t branchRow);
// A formation record's template echelon (the larger the formation, the
// higher); 0 for every other record.
uint32_t rosterEchelon(const RosterRecord& record);
bool echelonGreater(const RosterRecord* a, const RosterRecord* b);

// The side's records as dealt over `groupCount` groups: the manoeuvre pieces
// in dealing order (largest first) after the formations of echelon 7 or more
// were broken into their sub-formations until there are floor(1.75 x
// groupCount) pieces (each broken formation keeps its first sub-formation and
// is dealt too), and the supporting records. Removed records make nothing and
// are left out.
struct RosterSpreadLists {
    std::vector<RosterRecord*> spread;    // dealt without repetition
    std::vector<RosterRecord*> brokenUp;  // the broken formations, parents before their sub-formations
    std::vector<RosterRecord*> support;   // dealt with repetition
};
RosterSpreadLists splitRosterForGroups(const std::vector<RosterRecord*>& records, uint32_t groupCount);

class RosterAiGroupPieces : public AiGroupPieces {
public:
    explicit RosterAiGroupPieces(std::vector<RosterRecord*> records) : records(std::move(records)) {}
    void split(uint32_t groupCount, size_t& manoeuvre, size_t& support) override;
    // A broken formation's group goes to all its leaves first; the pieces
    // broken off it then take theirs over, even those dealt before it.
    void assign(const std::vector<uint32_t>& manoeuvreGroups, const std::vector<uint32_t>& supportGroups) override;

private:
    std::vector<RosterRecord*> records;
    RosterSpreadLists lists;
};
