// A team of one side holding one soldier, for tests that need a side's team
// to exist around a soldier (contacts, the fog, the markers).
#pragma once

#include <cstdint>
#include <memory>

#include "soldiers/soldier.h"
#include "units/team/team.h"

inline std::unique_ptr<Team> makeOneSoldierTeam(uint32_t side, Soldier& member) {
    auto t = std::make_unique<Team>();
    t->tag.side = side;
    t->soldiers.push_back(&member);
    member.team = t.get();
    return t;
}
