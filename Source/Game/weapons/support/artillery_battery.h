// An off-map battery of several pieces of one artillery type: mortars, guns
// and howitzers, rocket launchers or warships. It carries its rounds, fires
// the missions of its support part volley by volley (single ranging rounds
// while adjusting, every tube of the firing pieces for effect) and a fire
// load limits how long it keeps up its maximum rate.
#pragma once

#include <cstdint>

#include "weapons/support/support_unit.h"
#include "weapons/support/volley.h"

struct BatterySetup {
    uint32_t batteryRow = 1;
    bool useEchelon = true;
    uint32_t crewLevel = 2;
    uint32_t supplyLevel = 4;  // 0..4
    float strength = 1.0f;     // 0.5 .. 1.0
    uint32_t side = 0;
    uint32_t force = 0;
};

class ArtilleryBattery : public SupportUnit {
public:
    explicit ArtilleryBattery(const BatterySetup& setup);
    explicit ArtilleryBattery(Loading) {}

    uint32_t pieceRow() const override { return pieceRow_; }
    uint32_t pieceCount() const override { return pieces_; }
    uint32_t flightSeconds() const override { return flightSeconds_; }
    uint32_t supportLevel() const override;
    uint32_t responseSecondsFor(uint32_t linkLevel, uint32_t mode) const override;
    float stockFraction(uint32_t slot) const override;
    const SupportStock* stock() const override { return &stock_; }
    float dispersion() const override { return dispersionFor(true); }
    float dispersionFor(bool adjusted) const;
    uint32_t echelon() const { return echelon_; }
    float loadFactor() const { return load_; }
    bool isNaval() const override { return isShipPieceRow(pieceRow_); }
    uint32_t delayClass() const override { return echelon_; }
    // Rounds left over the rounds of a full basic load.
    float ammunitionFraction() const override;

    void update(uint32_t deltaMs) override;
    void fireAdjustingVolley() override;
    void fireEffectVolley() override;
    void endMission(bool notify, uint32_t delayMs) override;
    // Seconds left of fire for effect.
    uint32_t secondsToComplete() const;
    uint32_t secondsToNextEvent() const override { return secondsToComplete(); }

    void writeUnitState(Stream& s) const override;
    SupportStateResult readUnitState(Stream& s) override;

protected:
    // The piece row, echelon, pieces and flight time the battery was made with.
    void writeOwnMakeUp(Stream& s) const override;
    SupportStateResult readOwnMakeUp(Stream& s) override;

public:
    // The rounds fired; firstDelayMs the first round's delay.
    uint32_t fireVolley(uint32_t& firstDelayMs);
    // The draws of the delivery (the battle's unless a test gives its own).
    SupportDraws* draws = nullptr;

private:
    uint32_t pieceRow_ = 1;
    uint32_t echelon_ = 8;
    uint32_t pieces_ = 1;
    uint32_t flightSeconds_ = 10;
    float load_ = 0.0f;
    SupportStock stock_;
    // Launch data of the last row fired (the fall is simulated once per row).
    uint32_t launchRow_ = 0;
    LaunchData launch_;
    VolleyResult volley_;
};
