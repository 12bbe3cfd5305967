// Off-map support: artillery batteries and aircraft. The battle asks them to drop
// their references to a unit that leaves play.
#pragma once

#include <cstdint>

class Unit;

class SupportAsset {
public:
    virtual ~SupportAsset() = default;
    virtual void dropReferencesTo(Unit*) {}
    // On an active mission (states 3, 4, 6 and 13).
    bool isActiveState() const { return state == 3 || state == 4 || state == 6 || state == 13; }
    uint32_t state = 0;
};

// An off-map battery (or aircraft), with its support-asset part.
class SupportUnit {
public:
    SupportUnit() = default;
    virtual ~SupportUnit() = default;
    SupportUnit(const SupportUnit&) = delete;
    SupportUnit& operator=(const SupportUnit&) = delete;

    virtual SupportAsset& supportAsset() { return asset_; }
    virtual void tick() {}
    uint32_t side = 0;

protected:
    SupportAsset asset_;
};

class Aircraft : public SupportUnit {};
