// Equipment a soldier can hold, carry, drop or set up: the item base with its
// owner, drawn model and nation, and the placed part of a crew-served weapon.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class ModelInstance;
class Soldier;
class Vehicle;
class Stream;
class Item;
struct HoldPose;

// What items need from the world around them. The battle installs it while it
// exists; without it items get no drawn model and no soldier links. Items are
// made as unique_ptr; whoever keeps the battle's equipment list takes them over.
class ItemServices {
public:
    virtual ~ItemServices() = default;
    // Loads the named model with its levels of detail and the nation's skins; null
    // when the model cannot be had.
    virtual std::unique_ptr<ModelInstance> loadItemModel(const std::string& name, uint32_t nation) = 0;
    // The soldier's id as records carry it (0 none), and the soldier of an id.
    virtual uint32_t soldierId(const Soldier& soldier) const = 0;
    virtual Soldier* findSoldier(uint32_t id) const = 0;
    // The vehicle's id as records carry it, and the vehicle of an id.
    virtual uint32_t vehicleId(const Vehicle&) const { return 0; }
    virtual Vehicle* findVehicle(uint32_t) const { return nullptr; }
    // The stabilisation class a vehicle gives a weapon mounted in it.
    virtual uint32_t vehicleStabilisationClass(const Vehicle&, const Item&) const { return 0; }
};
extern ItemServices* itemServices;

// Id values of items: 0 and this name none.
constexpr uint64_t kNoItemId = 4294967295u;
// The oldest data version whose item records carry a nation byte.
constexpr uint32_t kItemNationVersion = 119;

class Item {
public:
    virtual ~Item();
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;

    // After loading: the owner id becomes the soldier (none for 0, kNoItemId or unknown).
    virtual void resolveLinks();
    virtual void write(Stream& stream, bool withKind) const = 0;
    virtual std::string displayName() const;
    virtual std::string secondaryName() const { return {}; }
    // The model's name; false when the item has a name of its own to show instead.
    virtual bool modelName(std::string& out) const = 0;
    // kg.
    virtual float weight(bool withAmmunition) const = 0;
    virtual uint32_t holdStyle() const { return 0; }
    // Poses the model in the owner's hands as the owner holds it; the soldier
    // argument is for weapons that take it as their owner.
    virtual void drawHeld(bool flag, Soldier* soldier, float alpha);
    // Builds the drawn model from the model name and the nation's skins.
    virtual void createModel();

    // Sets the owner; the model's pose starts afresh. Returns the model (null without one).
    ModelInstance* setOwner(Soldier* soldier);
    ModelInstance* clearOwner();
    // How the owner holds the item; an empty pose without an owner.
    HoldPose holdInfo() const;

    Soldier* owner = nullptr;
    uint32_t ownerId = 0;  // while a saved game is read
    std::unique_ptr<ModelInstance> model;
    uint32_t nation = 0;

protected:
    explicit Item(uint32_t nationRow);
    // Reads the item record; false (and the item is not to be used) when the stream ends.
    Item(Stream& stream, uint32_t dataVersion, bool& ok);
    // The item record: u16 owner soldier id, u8 nation.
    void writeItemRecord(Stream& stream) const;
};

// The world-object part of a crew-served weapon (the battle keeps it in its lists).
#include "weapons/crew_served/deployed_weapon.h"
