// Everything on the battlefield that belongs to a side and can be selected,
// placed and inspected by the player (units, vehicles, minefields, IEDs,
// fortifications) carries a force-member part: its identity (side, force,
// branch and formation numbers) and the operations through which the game
// screen, the set-up phase and the editor handle it without knowing its class.
#pragma once

#include <cstdint>

#include "core/math/vec3.h"

class Stream;
class Unit;
class Vehicle;
class WorldObject;
class Minefield;
class Ied;
class Fortification;

struct FormationTag {
    static constexpr uint8_t kNoFormation = 255;
    uint32_t side = 0;
    uint32_t force = 0;     // row of the force table
    uint32_t branch = 0;    // 1..9, 0 none
    uint8_t formationA = kNoFormation;
    uint8_t formationB = kNoFormation;
    uint32_t soldierId = 0; // 0 none

    // 2 bytes of bits (side 2, force id 5, formation A + 1 4, formation B + 1 5),
    // u8 branch code, u16 soldier id.
    void write(Stream& s) const;
    bool read(Stream& s, uint32_t dataVersion);
};

// The code files store for a branch and back: 15, 1, 16, 6, 17, 5, 10, 11, 12
// for branches 1..9; an unknown code is branch 1.
uint8_t branchCodeOfBranch(uint32_t branch);
uint32_t branchOfCode(uint8_t code);

// The force rows and the ids files store for them belong to the force table,
// which lives with the scenarios; it installs these translations.
struct ForceIdTranslation {
    int32_t (*idOfRow)(int32_t row) = nullptr;
    int32_t (*rowFromFile)(int32_t value, int32_t dataVersion) = nullptr;
};
extern ForceIdTranslation forceIdTranslation;

enum class ForceMemberKind : uint32_t { Unit = 0, Vehicle = 1, Minefield = 2, Ied = 3, Fortification = 4 };

class ForceMember {
public:
    ForceMember(const FormationTag& tag, ForceMemberKind kind) : tag(tag), memberKind(kind) {}
    ForceMember(Stream& s, uint32_t dataVersion, ForceMemberKind kind);
    ForceMember(const ForceMember&) = delete;
    ForceMember& operator=(const ForceMember&) = delete;
    // Leaves the game application's selection.
    virtual ~ForceMember();

    virtual uint32_t kindCode() const = 0;
    virtual uint32_t msSinceLastCasualty() const { return 0; }
    virtual bool isSelected() const = 0;
    virtual WorldObject* worldObject() const = 0;
    virtual Vehicle* vehicleAboard() const { return nullptr; }
    virtual void position(Vec3& out, bool precise) const = 0;
    virtual uint32_t cell() const;
    virtual void placeAt(const Vec3& point, bool check) = 0;
    virtual bool canPlaceAt(const Vec3& point) const = 0;
    virtual bool canTurn() const { return true; }
    virtual void faceTowards(const Vec3&, bool) {}
    virtual bool isActive() const { return true; }
    virtual bool isPassenger() const { return false; }
    virtual bool isIntact(bool) const { return true; }
    virtual uint32_t sizeClass() const { return 0; }
    virtual bool isObstacleKind() const { return false; }
    virtual Unit* asUnit() { return nullptr; }
    virtual Vehicle* asVehicle() { return nullptr; }
    virtual Minefield* asMinefield() { return nullptr; }
    virtual Ied* asIed() { return nullptr; }
    virtual Fortification* asFortification() { return nullptr; }

    void writeIdentity(Stream& s) const { tag.write(s); }

    FormationTag tag;
    ForceMemberKind memberKind;
    bool identityComplete = true;
};
