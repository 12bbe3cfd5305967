// An aircraft of air support: it arrives after its response time, searches for
// its target, flies attack runs with its loads of guns, bombs and rockets, and
// comes round for another pass or leaves. Ground fire can damage it or bring
// it down.
#pragma once

#include <array>
#include <cstdint>

#include "core/math/vec3.h"
#include "weapons/support/aircraft_rules.h"
#include "weapons/support/support_unit.h"

class Aircraft : public SupportUnit {
public:
    // A stand-in of no type (the battle's older tests make these).
    Aircraft() = default;
    Aircraft(uint32_t typeRow, uint32_t side, uint32_t force, uint32_t crewLevel);
    explicit Aircraft(Loading) {}

    bool isAircraft() const override { return true; }
    bool isTypeless() const { return typeRow == 0; }
    std::string displayName() const override;
    std::string shortName() const override;
    std::string calibreText() const override { return {}; }
    std::string typeText() const override;
    std::string silhouetteKey() const override;
    // Aircraft come from the air force's level of command.
    uint32_t delayClass() const override { return 12; }
    // Rounds left over the rounds the loads were filled with (none typeless).
    float ammunitionFraction() const override;
    float stockFraction(uint32_t slot) const override;
    uint32_t responseSecondsFor(uint32_t linkLevel, uint32_t mode) const override;
    void update(uint32_t deltaMs) override;
    void endMission(bool notify, uint32_t delayMs) override;

    // A shot at the aircraft: the weapon's hit chance at that distance and its
    // turret flag; the shooter's soldier id is kept when it brings it down.
    GroundFireOutcome takeGroundFire(float weaponHitChance, uint32_t turretFlag, const Vec3& origin,
                                     uint32_t shooterSoldierId);
    bool allLoadsEmpty() const;
    // Over the battlefield, low enough to see and to be shot at: on its attack
    // run, after it, hit and turning away, or searching low for its target.
    bool overBattlefield() const { return firePhase == 6 || firePhase == 7 || firePhase == 11 || firePhase == 13; }

    // The replicated state: the shared part, then the rounds left of each load.
    void writeUnitState(Stream& s) const override;
    // Refuses (changing nothing) rounds beyond what the load was filled with.
    SupportStateResult readUnitState(Stream& s) override;

    uint32_t typeRow = 0;
    std::array<int32_t, 5> rounds{};
    int32_t passes = 0;
    Vec3 attackPoint;
    float heading = 0.0f;
    int32_t currentLoad = -1;
    int32_t runRounds = 0;
    Vec3 position;
    Vec3 velocity;  // m per ms
    uint32_t shotDownTime = 0;
    Vec3 labelPoint;
    uint32_t shooterSoldierId = 0;

protected:
    // The type, and where the aircraft is in its flight and its passes.
    void writeOwnMakeUp(Stream& s) const override;
    SupportStateResult readOwnMakeUp(Stream& s) override;

private:
    void startPendingMission();
    void seekTarget();
    void chooseLoad();
    void attackRun(uint32_t deltaMs);
    void decideNextPass();
    std::array<float, 5> fractions_{};
};
