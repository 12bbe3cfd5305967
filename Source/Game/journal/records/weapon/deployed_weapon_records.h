// The journal records of crew-served weapons' world objects: their state and
// place in the battle, traverse and elevation, position, orientation, holder
// and the recoil kick of a shot. The weapon is found by its identifier; its
// world object is reached through DeployedWeaponRecordLinks, which the
// weapons install. A weapon without a world object is left unchanged.
#pragma once

#include <cstdint>

#include "core/math/quaternion.h"
#include "core/math/vec3.h"
#include "journal/event_journal.h"

// What the records change on a crew-served weapon's world object.
class DeployedWeaponRecordSubject {
public:
    virtual ~DeployedWeaponRecordSubject() = default;
    virtual void placeInBattle(bool inBattle) = 0;
    virtual void setWorldState(uint8_t state) = 0;
    virtual void setTraverse(float radians) = 0;
    virtual void setElevation(float radians) = 0;
    // Position and orientation update the bounds.
    virtual void setPosition(const Vec3& position) = 0;
    virtual void setOrientation(const Quaternion& orientation) = 0;
    virtual void setHolder(uint16_t soldierId) = 0;
    // Adds the impulse to the velocity of spring 0..3.
    virtual void kickSpring(uint32_t index, float impulse) = 0;
};

struct DeployedWeaponRecordLinks {
    // The world object of the weapon of the identifier, or null.
    DeployedWeaponRecordSubject* (*find)(uint16_t weaponId) = nullptr;
};
extern DeployedWeaponRecordLinks deployedWeaponRecordLinks;

// Type 58: one packed byte, 7 bits state and 1 bit in battle.
class DeployedWeaponStateRecord : public WeaponEventRecord {
public:
    static constexpr uint8_t kType = 58;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    uint8_t worldState = 0;  // 0..127
    bool inBattle = false;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

// Types 59 and 60: one angle, raw.
class DeployedWeaponAngleRecord : public WeaponEventRecord {
public:
    void apply(uint32_t time, uint32_t until) override;
    float angle = 0.0f;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

class DeployedWeaponTraverseRecord : public DeployedWeaponAngleRecord {
public:
    static constexpr uint8_t kType = 59;
    uint8_t type() const override { return kType; }
};

class DeployedWeaponElevationRecord : public DeployedWeaponAngleRecord {
public:
    static constexpr uint8_t kType = 60;
    uint8_t type() const override { return kType; }
};

class DeployedWeaponPositionRecord : public WeaponEventRecord {
public:
    static constexpr uint8_t kType = 61;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    Vec3 position;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

class DeployedWeaponOrientationRecord : public WeaponEventRecord {
public:
    static constexpr uint8_t kType = 62;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    Quaternion orientation;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

// Type 63: the soldier holding the weapon (0 none).
class WeaponOwnerRecord : public WeaponEventRecord {
public:
    static constexpr uint8_t kType = 63;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    uint16_t soldierId = 0;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

// Type 98: i8 spring index, f32 impulse. Only an impulse below -0.1 kicks,
// at most -10; the index is kept within the four springs.
class DeployedWeaponRecoilRecord : public WeaponEventRecord {
public:
    static constexpr uint8_t kType = 98;
    static constexpr float kSmallestKick = -0.1f;
    static constexpr float kLargestKick = -10.0f;
    uint8_t type() const override { return kType; }
    void apply(uint32_t time, uint32_t until) override;
    int8_t springIndex = 0;
    float impulse = 0.0f;

protected:
    void writeFields(Stream& s) const override;
    bool readFields(Stream& s) override;
};

void registerDeployedWeaponRecords();
