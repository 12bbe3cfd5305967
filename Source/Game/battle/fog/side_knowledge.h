// Which teams of the battle's list know an object: the fog asks it of every
// object every frame, side by side. The answer walks the teams and asks each
// one's contacts; once the walks since the contacts last changed have cost
// about as much as sorting them all would, the contacts of every team are
// gathered into one list ordered by object address, and an answer is one
// search there, good until a contact set or the team list changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Battle;
class Combatant;
class Team;

class SideKnowledge {
public:
    enum class Use : uint8_t {
        AsWorthwhile,  // the walk until the gathered list pays for itself
        AlwaysGathered,
        NeverGathered,
    };
    explicit SideKnowledge(Use use = Use::AsWorthwhile) : use(use) {}

    // Whether some team of the list on the side (or, with otherSides, on any
    // other side) has the object as a contact and a member in action.
    bool someTeamKnows(const Battle& battle, const Combatant& c, uint32_t side, bool otherSides);

    // Whether the last answer came from the gathered list.
    bool lastAnsweredGathered() const { return answeredGathered; }

private:
    struct Entry {
        const Combatant* object;
        const Team* team;
    };
    bool gatheredCurrent(const Battle& battle) const;
    void gather(const Battle& battle);
    bool walk(const Battle& battle, const Combatant& c, uint32_t side, bool otherSides);

    Use use;
    bool answeredGathered = false;
    // What the list was gathered from: the battle, its team list and the
    // contact sets' edit count then.
    const Battle* gatheredFor = nullptr;
    std::vector<Team*> gatheredTeams;
    uint64_t gatheredEdits = 0;
    bool gatheredValid = false;
    std::vector<Entry> entries;
    // The state the walks since the last change were made under, and how
    // many team sets they asked.
    const Battle* walkedFor = nullptr;
    uint64_t walkedEdits = 0;
    size_t walkedTeamCount = 0;
    uint64_t setsAsked = 0;
    static constexpr uint64_t kNotCounted = ~uint64_t(0);
    uint64_t walkedContacts = kNotCounted;  // the sets' contacts, once counted
};

// The fog's own, kept between frames.
SideKnowledge& fogSideKnowledge();

// Whether a member of the team is in action (memberCount(false) != 0, asked
// only until the first one is found).
bool someMemberInAction(const Team& team);
