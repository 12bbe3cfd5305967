#include "battle/turns/state_fingerprint.h"

#include <cmath>
#include <cstring>
#include <sstream>

#include "battle/battle.h"
#include "engine/effects/sprite.h"
#include "map/battle_map.h"
#include "soldiers/soldier.h"
#include "structures/bridge.h"
#include "structures/building.h"
#include "structures/fieldworks/ied.h"
#include "structures/fieldworks/minefield.h"
#include "structures/fieldworks/trench.h"
#include "structures/flavor_object.h"
#include "units/unit.h"
#include "vehicles/vehicle.h"
#include "weapons/weapon/weapon.h"

namespace {
constexpr uint64_t kFingerprintBasis = 1469598103934665603ull;
constexpr uint64_t kFingerprintPrime = 1099511628211ull;
constexpr float kFingerprintLengthStep = 100.0f;    // 1 cm
constexpr float kFingerprintFractionStep = 1000.0f;  // 0.001

// FNV-1a over the values fed in.
class FingerprintHash {
public:
    uint64_t value = kFingerprintBasis;

    void bytes(const void* data, size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < n; ++i) {
            value ^= p[i];
            value *= kFingerprintPrime;
        }
    }
    void integer(int64_t v) { bytes(&v, sizeof v); }
    void quantised(float v, float step) {
        if (!std::isfinite(v)) {
            integer(INT64_MIN);
            return;
        }
        integer(int64_t(std::llround(double(v) * step)));
    }
    void length(float v) { quantised(v, kFingerprintLengthStep); }
    void fraction(float v) { quantised(v, kFingerprintFractionStep); }
    void point(const Vec3& v) {
        length(v.x);
        length(v.y);
        length(v.z);
    }
    void turn(const Quaternion& q) {
        // q and -q are the same orientation.
        const float sign = q.w < 0.0f ? -1.0f : 1.0f;
        fraction(q.w * sign);
        fraction(q.x * sign);
        fraction(q.y * sign);
        fraction(q.z * sign);
    }
};

void fingerprintEntityStates(FingerprintHash& h, const std::vector<Soldier*>& soldiers) {
    h.integer(int64_t(soldiers.size()));
    for (const Soldier* s : soldiers) {
        h.integer(s->number);
        h.integer(s->state);
    }
}

uint64_t positionsOf(const Battle& b) {
    FingerprintHash h;
    for (const auto& object : b.ownedFlavorObjects) {
        h.point(object->position);
        h.turn(object->orientation);
    }
    for (const Minefield* m : b.minefields) h.point(m->position);
    for (const auto* list : {&b.primaryIeds, &b.secondaryIeds})
        for (const Ied* ied : *list) h.point(ied->position);
    // The forces: where every soldier and vehicle stands, in list order.
    for (const auto* list : {&b.primarySoldiers, &b.secondarySoldiers, &b.waitingSoldiers}) {
        h.integer(int64_t(list->size()));
        for (const Soldier* s : *list) h.point(s->WorldObject::position);
    }
    for (const auto* list : {&b.primaryVehicles, &b.secondaryVehicles, &b.waitingVehicles}) {
        h.integer(int64_t(list->size()));
        for (const Vehicle* v : *list) h.point(v->WorldObject::position);
    }
    return h.value;
}

uint64_t smokeOf(const Battle& b) {
    FingerprintHash h;
    h.integer(int64_t(b.obscurants.size()));
    for (const PuffSprite* p : b.obscurants) h.point(p->position);
    return h.value;
}

uint64_t posturesOf(const Battle& b) {
    FingerprintHash h;
    fingerprintEntityStates(h, b.primarySoldiers);
    for (const auto* list : {&b.primaryTeams, &b.secondaryTeams}) {
        h.integer(int64_t(list->size()));
        for (const Team* t : *list) h.integer(t->state);
    }
    return h.value;
}

// Who is wounded and who is out of action, soldier by soldier: a man hit stays
// in his list, so the lists' sizes alone do not change when he falls.
uint64_t casualtiesOf(const Battle& b) {
    FingerprintHash h;
    h.integer(int64_t(b.primarySoldiers.size()));
    fingerprintEntityStates(h, b.secondarySoldiers);
    for (const auto* list : {&b.primarySoldiers, &b.secondarySoldiers}) {
        h.integer(int64_t(list->size()));
        for (const Soldier* s : *list) {
            h.integer(s->woundLevel);
            h.integer(s->timeOutOfAction != 0 ? 1 : 0);
        }
    }
    return h.value;
}

uint64_t ammunitionOf(const Battle& b) {
    FingerprintHash h;
    auto weapon = [&h](const Weapon* w) {
        if (!w) {
            h.integer(-1);
            return;
        }
        h.integer(int64_t(w->id()));
        h.integer(w->loadedType);
        h.integer(w->roundsLoaded);
    };
    for (const Item* item : b.items)
        if (const auto* w = dynamic_cast<const Weapon*>(item)) weapon(w);
    // The soldiers' own weapons live in their kit, not in the battle's items.
    for (const auto* list : {&b.primarySoldiers, &b.secondarySoldiers})
        for (const Soldier* s : *list)
            for (const Weapon* w : {s->primaryWeapon, s->secondaryWeapon, s->thirdWeapon}) weapon(w);
    return h.value;
}

uint64_t damageOf(const Battle& b) {
    FingerprintHash h;
    for (const Building* building : b.buildings) {
        h.integer(building->state);
        h.fraction(building->damageTotal);
        h.fraction(building->upperDamage);
        h.fraction(building->roofDamage);
        for (const Building::Storey& storey : building->storeys) {
            h.integer(storey.hasBlownWall);
            for (const Building::Wall& wall : storey.walls) {
                h.integer(wall.opened);
                h.fraction(wall.damage);
            }
        }
    }
    for (const Bridge* bridge : b.bridges) h.integer(bridge ? bridge->destroyed : -1);
    for (const Minefield* m : b.minefields) {
        h.integer(m->known);
        h.integer(int64_t(m->fieldState));
    }
    h.integer(int64_t(b.primaryIeds.size()));
    for (const auto* list : {&b.primaryIeds, &b.secondaryIeds})
        for (const Ied* ied : *list) h.integer(ied->detected);
    for (const Trench* t : b.trenches) h.integer(t->spottedTime);
    for (const auto& object : b.ownedFlavorObjects) h.integer(object->revealedAt);
    return h.value;
}

uint64_t mapEditsOf(const Battle& b) {
    FingerprintHash h;
    const BattleMap* map = b.map;
    if (!map) return h.value;
    h.integer(map->tileRowLength);
    h.integer(map->tileRows);
    for (int32_t y = 0; y < map->tileRows; ++y)
        for (int32_t x = 0; x < map->tileRowLength; ++x) {
            const MapTile& t = map->tile(x, y);
            h.integer(t.terrain);
            h.integer(t.flags);
            h.length(map->heightAt(float(x) + 0.5f, float(y) + 0.5f));
        }
    return h.value;
}
}  // namespace

std::string BattleFingerprint::describe() const {
    std::ostringstream o;
    o << std::hex << "positions=" << positions << " smoke=" << smoke << " postures=" << postures << " casualties=" << casualties
      << " ammunition=" << ammunition << " damage=" << damage << " mapEdits=" << mapEdits;
    return o.str();
}

BattleFingerprint battleStateFingerprint(const Battle& b) {
    return {positionsOf(b), smokeOf(b), posturesOf(b), casualtiesOf(b), ammunitionOf(b), damageOf(b), mapEditsOf(b)};
}
