// The battle's side of support fire: the world its batteries and aircraft ask
// (the clock, the phase, where targets are, the delayed-launch list), the
// readers of the support sync records, and the other computer's fire-mission
// requests. The battle makes one while it exists.
#pragma once

#include <memory>

#include "battle/net/remote_orders.h"
#include "weapons/support/support_world.h"

class Battle;
class BattleAirDefence;

class BattleSupportWorld : public SupportWorld, public FireMissionRequests {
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
    // The radio traffic of a fire mission, from the requesting unit's speaker.
    void speak(Unit* unit, uint32_t voiceCue, uint32_t delayMs, uint32_t force) override;

    // Message 42: the asset the request names, and the request itself, which
    // is taken whole or not at all (its checks are the request reader's).
    int32_t addressedSide(uint16_t address) const override;
    bool applyRequest(Stream& payload, uint32_t senderSide) override;

private:
    Battle& battle_;
    // The vehicle crews' fire at aircraft, installed while this world is.
    std::unique_ptr<BattleAirDefence> airDefence_;
};

// Installs the world, the journal's readers of records 81 and 82 and the
// fire-mission request handler.
std::unique_ptr<BattleSupportWorld> installBattleSupport(Battle& battle);
