// The organisation's links made consistent again after a saved state was read
// or a turn was played: every unit is listed by the formation it names, every
// team by its squad and every soldier by his team, and nobody is listed where
// he names another. A contradiction would otherwise leave a man ordered by one
// team and counted by another.
#include <algorithm>

#include "battle/battle.h"
#include "soldiers/soldier.h"
#include "units/formation.h"
#include "units/squad/squad.h"
#include "units/team/team.h"

void Team::pruneSoldiers() {
    std::erase_if(soldiers, [this](const Soldier* s) { return !s || s->team != this; });
}

void Battle::repairOrganisationLinks() {
    for (Squad* q : primarySquads)
        if (q && q->formation && !q->formation->isMember(*q)) q->formation->addMember(*q, false);
    for (Team* t : primaryTeams)
        if (t && t->formation && !t->formation->isMember(*t)) t->formation->addMember(*t, false);
    for (Formation* f : formations)
        if (f) f->pruneMembers();

    for (Team* t : primaryTeams) {
        if (!t || !t->parentSquad) continue;
        const std::vector<Team*>& listed = t->parentSquad->teams;
        if (std::find(listed.begin(), listed.end(), t) == listed.end()) t->parentSquad->addTeam(t);
    }
    for (Squad* q : primarySquads)
        if (q) q->pruneTeams();

    for (Soldier* s : primarySoldiers) {
        if (!s || !s->team) continue;
        const std::vector<Soldier*>& listed = s->team->soldiers;
        if (std::find(listed.begin(), listed.end(), s) == listed.end()) s->team->addSoldier(s);
    }
    for (Soldier* s : primarySoldiers)
        if (s) s->relinkWeapons();
    for (Team* t : primaryTeams)
        if (t) t->pruneSoldiers();
}
