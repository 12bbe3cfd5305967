// What the force code asks of the other tables about the types a roster names:
// availability on a date, content modules, prices and the per-branch enable words
// of the nations. The battle's game data answers through TableElementSource;
// tests and tools install their own answers.
#pragma once

#include <cstdint>

struct ElementRatings {
    float r1 = 0, r2 = 0, r3 = 0, r4 = 0;
    int32_t percentage = 100;
};

class ElementSource {
public:
    virtual ~ElementSource() = default;
    // Availability levels 0..7 on a date.
    virtual int32_t vehicleAvailability(uint32_t row, int32_t month, int32_t year, uint32_t region) const = 0;
    virtual int32_t squadAvailability(uint32_t row, int32_t month, int32_t year, uint32_t region) const = 0;
    virtual int32_t teamAvailability(uint32_t row, int32_t month, int32_t year, uint32_t region) const = 0;
    virtual int32_t supportAvailability(uint32_t kind, uint32_t row, int32_t month, int32_t year,
                                        uint32_t region) const = 0;
    virtual int32_t fortificationAvailability(uint32_t fortificationKind, uint32_t nation) const = 0;
    // The content module code of a vehicle type (0 none).
    virtual uint32_t vehicleModuleCode(uint32_t row) const = 0;
    // The enable word of a purchase category (0..9) in a nation's branch row.
    virtual uint32_t branchEnableWord(uint32_t nation, uint32_t category) const = 0;
    // Ratings of vehicle, squad and team types (kind 4, 5, 6) for their price.
    virtual ElementRatings rateType(uint32_t kind, uint32_t row, uint32_t nation, uint32_t branch, int32_t month,
                                    int32_t year, uint32_t region) const = 0;
    // The two price values of an artillery (9) or aircraft (10) type.
    virtual void supportPriceValues(uint32_t kind, uint32_t row, float& a, float& b) const = 0;
    // Whether the nation's branch numbers its companies (and platoons) through a whole force.
    virtual bool numbersCompanies(uint32_t nation, uint32_t branch) const = 0;
    virtual bool numbersPlatoons(uint32_t nation, uint32_t branch) const = 0;
    // What the computer's purchase asks of types: spotters among squads and
    // teams, heavy weapons a defender alone buys, and whether a vehicle type fights,
    // moves and is armoured.
    virtual bool typeHasSpotter(uint32_t kind, uint32_t row, uint32_t nation) const = 0;
    virtual bool typeHasHeavyWeapon(uint32_t kind, uint32_t row, uint32_t nation) const = 0;
    virtual bool vehicleHasWeapon(uint32_t row) const = 0;
    virtual bool vehicleMoves(uint32_t row) const = 0;
    virtual bool vehicleHasHullArmour(uint32_t row) const = 0;
};

// The answers of the game's tables as far as they exist: squad and team types
// through their soldiers' schedules, everything else freely available.
class TableElementSource : public ElementSource {
public:
    int32_t vehicleAvailability(uint32_t, int32_t, int32_t, uint32_t) const override { return 7; }
    int32_t squadAvailability(uint32_t row, int32_t month, int32_t year, uint32_t region) const override;
    int32_t teamAvailability(uint32_t row, int32_t month, int32_t year, uint32_t region) const override;
    int32_t supportAvailability(uint32_t, uint32_t, int32_t, int32_t, uint32_t) const override { return 7; }
    int32_t fortificationAvailability(uint32_t, uint32_t) const override { return 7; }
    uint32_t vehicleModuleCode(uint32_t) const override { return 0; }
    uint32_t branchEnableWord(uint32_t nation, uint32_t category) const override;
    ElementRatings rateType(uint32_t kind, uint32_t row, uint32_t nation, uint32_t branch, int32_t month, int32_t year,
                            uint32_t region) const override;
    void supportPriceValues(uint32_t kind, uint32_t row, float& a, float& b) const override;
    bool numbersCompanies(uint32_t, uint32_t) const override { return true; }
    bool numbersPlatoons(uint32_t, uint32_t) const override { return true; }
    bool typeHasSpotter(uint32_t kind, uint32_t row, uint32_t nation) const override;
    bool typeHasHeavyWeapon(uint32_t kind, uint32_t row, uint32_t nation) const override;
    bool vehicleHasWeapon(uint32_t) const override { return true; }
    bool vehicleMoves(uint32_t) const override { return true; }
    bool vehicleHasHullArmour(uint32_t) const override { return true; }
};

// The source the force code uses unless a caller passes its own.
const ElementSource& defaultElementSource();
