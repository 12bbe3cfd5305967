// What the field works (trenches, fortifications, minefields, charges) ask of
// the battle while it exists: its clock, phase, sides and play mode, its seeded
// draws, whether the journal records, and its lists of fortifications and
// charges. The battle installs it at construction (unless a host was installed
// before it) and takes it away with it.
#pragma once

#include "structures/fieldworks/field_works_host.h"

class Battle;

class BattleFieldWorksHost : public FieldWorksHost {
public:
    explicit BattleFieldWorksHost(Battle& b) : battle(b) {}
    uint32_t gameTime() const override;
    FieldPhase phase() const override;
    uint32_t localSide() const override;
    uint32_t playMode() const override;
    float random01() override;
    bool mayPost() const override;
    std::vector<Fortification*> fortifications() const override;
    void iedListChanged(Ied* ied, bool active) override;

private:
    Battle& battle;
};

void installBattleFieldWorksHost(BattleFieldWorksHost& host);
void removeBattleFieldWorksHost(BattleFieldWorksHost& host);
