// Carried and dropped equipment as the battle's lists hold it, and the placed part
// of a crew-served weapon.
#pragma once

#include <cstdint>

class Item {
public:
    Item() = default;
    virtual ~Item() = default;
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;
};

class Grenade : public Item {};

// The world-object part of a crew-served weapon; its owner releases it.
class DeployedWeapon {
public:
    virtual ~DeployedWeapon() = default;
    virtual void tick(uint32_t) {}
};
