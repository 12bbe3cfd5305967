// What the field works (trenches, fortifications, minefields, charges) ask of
// the battle while it exists: its clock, phase, sides and play mode, its seeded
// draws, whether the journal records, its lists of fortifications and charges,
// who stands near a charge or in a mined cell and whether the charge's own side
// sees him, and the detonation of a charge with what its blast does to the
// soldiers, vehicles, charges, minefields and flavor objects around it. The
// battle installs it at construction (unless a host was installed before it)
// and takes it away with it.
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
    // The reports go into the journal as their records (the objects checked
    // the posting rule).
    void postTrenchSpotted(const TrenchSpottedRecord& r) override;
    void postFlavorPose(const FlavorPoseRecord& r) override;
    void postFlavorRevealed(const FlavorRevealedRecord& r, const FlavorObject& revealed) override;
    void postMinefieldState(const MinefieldStateRecord& r) override;
    // A network game in its execution phase carries the owner's arming of a
    // charge to the peer as message 26.
    bool networkActive() const override;
    void sendIedArmed(uint16_t id) override;
    std::vector<Fortification*> fortifications() const override;
    void iedListChanged(Ied* ied, bool active) override;
    // The battle owns the trenches and fortifications made for it.
    void adoptTrench(std::unique_ptr<Trench> trench) override;
    void fortificationAdded(Fortification* f) override;
    // A stamped marker becomes a target reference point of its side.
    void addTargetReference(uint32_t side, const Vec3& at) override;
    // A vehicle that runs over a heavy decoration loses speed factor by its
    // mobility class's toughness against obstacles.
    void reduceVehicleSpeed(const void* vehicle, float amount) override;
    float obstacleToughness(const void* vehicle) const override;

    // ---- Who is near (field_works_victims.cpp) ----
    void collectTargetsInRadius(const Vec3& point, float radius, uint32_t side,
                                std::vector<FieldWorkVictim>& out) const override;
    void collectEntitiesInCell(const MapCell& cell, std::vector<FieldWorkVictim>& soldiers,
                               std::vector<FieldWorkVictim>& vehicles) const override;
    bool triggerVictims(const TargetRef& trigger, std::vector<FieldWorkVictim>& out, Vec3& centre) const override;
    bool teamsOfSideSee(uint32_t side, const Vec3& point, float radius, const FieldWorkVictim& victim) const override;
    bool hasTeamsNear(uint32_t side, const Vec3& point, float radius) const override;
    void victimReacts(const FieldWorkVictim& victim, bool detonation) override;

    // ---- Blasts (field_works_blast.cpp) ----
    void detonate(const FieldWorkCharge& charge) override;

private:
    Battle& battle;
};

void installBattleFieldWorksHost(BattleFieldWorksHost& host);
void removeBattleFieldWorksHost(BattleFieldWorksHost& host);

class Line;
// The end of the deployment: every fortification is
// stamped into the map (pieces become flavor objects, trenches are dug, wire
// splits its cell, markers become reference points) and then deleted; the
// cells it changed are linked again and the kept sight answers dropped.
void stampBattleFortifications(Battle& battle);
// Whether the segment meets a trench of the side (2: any side); a trench of
// another side counts once it has been spotted.
bool battleLineMeetsTrench(const Battle& battle, const Line& segment, uint32_t side);
