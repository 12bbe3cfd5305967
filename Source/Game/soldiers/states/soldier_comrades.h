// Choosing the fallen comrade a soldier goes to tend: the battle runs the
// choice over its soldiers when a soldier at rest asks for one.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/uniform_source.h"
#include "core/math/vec3.h"

class Soldier;
class Unit;

struct CasualtyAidQuery {
    uint32_t side = 0;
    const Unit* unit = nullptr;  // his own unit's casualties count double
    Vec3 point;                  // where the asking soldier stands
    bool randomPick = false;     // a drawn score instead of the casualty's worth
    uint32_t nowMs = 0;
};

// Among the soldiers: those of the side out of the fight for more than 10 s,
// within 12 m of the point in its own map cell (6 m in another), tended by
// nobody. The highest score wins (2 x load class, +9 unless gravely wounded,
// doubled for his own unit; or a draw 0..98), the nearer on equal scores.
// valuable: the winner's load class is above 2. Null when none qualifies.
Soldier* chooseCasualtyToAid(const std::vector<Soldier*>& soldiers, const CasualtyAidQuery& query,
                             UniformSource& draws, bool& valuable);
