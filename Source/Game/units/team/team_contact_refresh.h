// A team's contact refresh: the members who can look hand the battle's
// sighting pass what they see, and the team keeps what it learns. The battle
// installs the pass (a team floor cannot see soldiers' eyes nor the map);
// without one a refresh changes nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "units/team/team_records.h"

class Combatant;
class Team;

// A report a refresh changed, as it stood before the first change the
// refresh made to it: the refresh asks the reports as they were without
// copying them all, most of them being left as they were.
struct ReportChange {
    Combatant* object = nullptr;
    bool had = false;  // whether there was a report
    Sighting before;
};
using ReportChanges = std::vector<ReportChange>;

class TeamContactSpotter {
public:
    virtual ~TeamContactSpotter() = default;
    // Whether the current phase lets teams look at all.
    virtual bool spottingAllowed() const = 0;
    // Brings the team's contacts and sightings up to date from the members who
    // can look (incremental: only what moves is tested again); false, changing
    // nothing, when none of them can look. Every change to the team's reports
    // is told to `changes` (when given) before it is made.
    virtual bool spot(Team& team, bool incremental, ReportChanges* changes) = 0;
};

// Null uninstalls; the caller keeps the spotter alive while it is installed.
void installTeamContactSpotter(TeamContactSpotter* spotter);
TeamContactSpotter* teamContactSpotter();

// The contact refresh: kind 1 the incremental pass, 0 the full one. After it
// the team hears again of contacts it had lost, posts what changed, halts an
// advance on a new enemy and, with share, passes what it knows on to the
// teams about its leader. A team with nobody left to look forgets everything.
void refreshTeamContacts(Team& team, uint32_t kind, bool share);
// The refreshes whose timers are due: timer 0 the full pass (sharing half the
// time), timer 1 the incremental one.
void runTeamContactRefreshes(Team& team);
