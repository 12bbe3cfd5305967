// What a bought record tree came out as, element by element: what was chosen,
// where it stands, how good its men are and the seeds its entities grow from.
// Two purchases with equal signatures build the same force.
#pragma once

#include <cstdint>
#include <tuple>
#include <vector>

#include "scenario/forces/roster_record.h"

using RecordSignature = std::vector<std::tuple<uint32_t, uint32_t, uint8_t, uint32_t, uint32_t, float, float, int32_t,
                                               int32_t, int32_t>>;

inline void appendSignature(RosterRecord& root, RecordSignature& out) {
    std::vector<RosterRecord*> all;
    root.collectTree(all);
    for (const RosterRecord* r : all)
        out.emplace_back(r->kind, r->typeRow, r->removed, r->seed, r->setupSeed, r->placement.x, r->placement.y,
                         r->quality.experience, r->quality.motivation, r->quality.leadership);
}
