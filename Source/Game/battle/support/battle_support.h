// The battle's side of support fire: the world its batteries and aircraft ask
// (the clock, the phase, where targets are, the delayed-launch list) and the
// readers of the support sync records. The battle makes one while it exists.
#pragma once

#include <memory>

#include "weapons/support/support_world.h"

class Battle;

class BattleSupportWorld : public SupportWorld {
public:
    explicit BattleSupportWorld(Battle& battle);
    ~BattleSupportWorld() override;

    uint32_t now() const override;
    uint32_t frameDeltaMs() const override;
    bool inExecutionPhase() const override;
    bool locate(const TargetRef& target, const Unit* requester, bool exact, Vec3& out) const override;
    void resolveTarget(TargetRef& target) const override;
    void scheduleRound(const VolleyRound& round, Unit* requester, const Vec3& aimPoint) override;
    void postState(const SupportUnit& unit) override;
    void releaseAircraftRound(uint32_t ammunitionRow, const Vec3& from, const Vec3& velocity, float dispersion,
                              Unit* requester, uint32_t force) override;

private:
    Battle& battle_;
};

// Installs the world and the journal's readers of records 81 and 82.
std::unique_ptr<BattleSupportWorld> installBattleSupport(Battle& battle);
