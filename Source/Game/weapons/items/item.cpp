/*
 * Gives items their owner, drawn model and saved record; while itemServices is null, no model is
 * loaded and no soldier is looked up. Loading takes two steps: the stream constructor keeps the
 * owner only as ownerId, and resolveLinks later finds the soldier. Holding and posing go through
 * currentWeaponWorld, and only for an item with an owner.
 */
#include "weapons/item.h"

#include "core/io/stream.h"
#include "engine/models/model_instance.h"
#include "weapons/weapon/weapon_world.h"

ItemServices* itemServices = nullptr;

Item::Item(uint32_t nationRow) : nation(nationRow) {}

Item::Item(Stream& stream, uint32_t dataVersion, bool& ok) {
    uint16_t id = 0;
    ok = readU16(stream, id);
    ownerId = id;
    // Records from before the nation byte leave nation at 0.
    if (ok && dataVersion >= kItemNationVersion) {
        uint8_t n = 0;
        ok = readU8(stream, n);
        nation = n;
    }
}

// Defined here because unique_ptr needs the complete ModelInstance to destroy it.
Item::~Item() = default;

void Item::resolveLinks() {
    owner = ownerId == 0 || ownerId == kNoItemId || !itemServices ? nullptr : itemServices->findSoldier(ownerId);
    // The id is used up here, so a second call would leave the item without an owner.
    ownerId = 0;
}

std::string Item::displayName() const {
    std::string name;
    modelName(name);
    return name;
}

void Item::createModel() {
    std::string name;
    modelName(name);
    if (name.empty() || !itemServices) return;
    model = itemServices->loadItemModel(name, nation);
}

ModelInstance* Item::setOwner(Soldier* soldier) {
    owner = soldier;
    if (model) model->hasTransform = 0;
    return model.get();
}

ModelInstance* Item::clearOwner() {
    owner = nullptr;
    if (model) model->hasTransform = 0;
    return model.get();
}

HoldPose Item::holdInfo() const {
    if (!owner) return {};
    return currentWeaponWorld().holdInfo(*owner, *this);
}

void Item::drawHeld(bool flag, Soldier*, float alpha) {
    if (!owner || !model) return;
    if (holdInfo().pose == 0) return;
    currentWeaponWorld().poseFromSkeleton(*owner, *model, flag, alpha, 0);
}

void Item::writeItemRecord(Stream& stream) const {
    uint32_t id = owner && itemServices ? itemServices->soldierId(*owner) : 0;
    // Without this test kNoItemId would be cut to 65535 and read back as the id of an owner.
    writeU16(stream, uint16_t(id == kNoItemId ? 0 : id));
    writeU8(stream, uint8_t(nation));
}
