// The alert a hit raises, the text a player reads of it, the decals it
// leaves, the records of hits and damage and the default world.
#include <algorithm>
#include <cmath>

#include "core/io/stream.h"
#include "core/text/text_database.h"
#include "engine/models/model_instance.h"
#include "vehicles/model/vehicle_model.h"
#include "soldiers/combat/soldier_hits.h"
#include "soldiers/soldier.h"
#include "vehicles/damage/armour_penetration.h"
#include "vehicles/damage/vehicle_damage_world.h"
#include "vehicles/object/vehicle_world.h"
#include "vehicles/vehicle.h"
#include "weapons/blast/explosion.h"
#include "weapons/penetration.h"
#include "weapons/projectile.h"

namespace {

// The position is the meaning: hitText reads sub-faces from 0, faces from 5 and parts from 13,
// with whole phrases from 23 on. Inserting an entry in the middle shifts every later text.
constexpr const char* kDefaultHitTexts[kHitTextEntries] = {
    "lower", "upper", "front", "rear", "top", "front", "left front corner", "left side", "right front corner",
    "right side", "rear", "roof", "belly", "hull", "turret", "gun mount", "gun", "part", "running gear", "skirt",
    "part", "reactive block", "unarmoured part", "Penetration!", "Crew hit by spall!", "Hit:", "Ricochet:",
    "Partial penetration!", "Damaged", "Hit", "spent reactive block", "slat armour",
};

// The soldiers' hit code with the damage generator's draws and nothing else of a battle.
class QuietSoldierHitWorld : public SoldierHitWorld {
public:
    // Reports at least 1, so a hit at the very start of the clock does not carry the time 0.
    uint32_t nowMs() const override { return std::max(1u, vehicleNow()); }
    UniformSource& draws() override { return vehicleDamageDraws(); }
};

// Stands in while nothing is installed, so vehicleDamageWorld() can return a reference without a
// null case. The installed pointer is not owned: whoever installs a world must keep it alive until
// another, or null, replaces it.
VehicleDamageWorld fallbackDamageWorld;
VehicleDamageWorld* installedDamageWorld = nullptr;

void appendWithBlank(std::string& line, const std::string& text) {
    // Empty text adds no blank either, so a missing word leaves no gap in the line.
    if (text.empty()) return;
    if (!line.empty()) line += ' ';
    line += text;
}

}  // namespace

// ---- The world ----

void VehicleDamageWorld::woundOccupant(Soldier& occupant, uint32_t severity, Soldier* firer) {
    // The world lives only for this call. Its draws come from the vehicle damage generator, so
    // wounds to the crew advance the same random sequence as the rest of the hit.
    QuietSoldierHitWorld world;
    takeHit(occupant, severity, firer, false, world);
}

bool VehicleDamageWorld::occupantInAction(const Soldier& occupant) const { return occupant.isInAction(); }

void VehicleDamageWorld::detonateAt(const Vec3& at, Soldier* firer, uint32_t ownerSide, float casingKg,
                                    float chargeKg, Vehicle* source) {
    // While the mark is set, applyBlast on this vehicle returns at once, so a vehicle does not
    // suffer the blast it sets off itself. It must be cleared afterwards, or later blasts would be
    // ignored too.
    if (source) source->blastSource = 1;
    Explosion e;
    detonate(e, at, false, false, ExplosionKind::OnVehicle, firer, ownerSide, 0, nullptr, casingKg, chargeKg);
    if (source) source->blastSource = 0;
}

std::string VehicleDamageWorld::hitTextEntry(uint32_t entry) const {
    // The count must exceed the index: entry 29 needs at least 30 variants. A shorter database
    // falls back to the built-in text for the entries it lacks.
    if (activeTextDatabase && activeTextDatabase->variantCount("vehicle hit text") > int32_t(entry))
        return activeTextDatabase->lookup("vehicle hit text", int32_t(entry));
    return defaultHitTextEntry(entry);
}

void installVehicleDamageWorld(VehicleDamageWorld* world) { installedDamageWorld = world; }
VehicleDamageWorld* installedVehicleDamageWorld() { return installedDamageWorld; }
VehicleDamageWorld& vehicleDamageWorld() { return installedDamageWorld ? *installedDamageWorld : fallbackDamageWorld; }

const char* defaultHitTextEntry(uint32_t entry) { return entry < kHitTextEntries ? kDefaultHitTexts[entry] : ""; }

// ---- The alert ----

void VehicleAlert::raiseTo(int32_t newLevel, uint32_t newPart, uint32_t newFace, uint32_t newSubFace) {
    // Only a strictly higher level gets in, and once the level is past 8 it is frozen: 8 gives way
    // to 9, but 9 does not give way to 10. Part and faces change together with the level, so they
    // describe the same hit.
    if (level > 8 || level >= newLevel) return;
    level = newLevel;
    part = newPart;
    face = newFace;
    subFace = newSubFace;
}

// Level 0 is a single byte with nothing after it. Level, part and faces are capped at 255 to fit a
// byte, and the flush pads the lone ricochet bit. Any change of order or width must be made in
// read as well.
void VehicleAlert::write(Stream& s) const {
    const int32_t shown = std::clamp(level, 0, 255);
    writeU8(s, uint8_t(shown));
    if (shown < 1) return;
    writeU32(s, time);
    writeU8(s, uint8_t(std::min<uint32_t>(part, 255)));
    writeU8(s, uint8_t(std::min<uint32_t>(face, 255)));
    writeU8(s, uint8_t(std::min<uint32_t>(subFace, 255)));
    s.writeBits(ricochet ? 1u : 0u, 1);
    s.flushBits();
}

// A false return after the level byte leaves the alert half filled, with the level set and the
// rest at defaults, so the caller must discard it.
bool VehicleAlert::read(Stream& s, uint32_t dataVersion) {
    uint8_t l = 0;
    if (!readU8(s, l)) return false;
    *this = VehicleAlert{};
    level = l;
    if (l < 1) return true;
    uint8_t p = 0, f = 0, sf = 0;
    if (!readU32(s, time) || !readU8(s, p) || !readU8(s, f) || !readU8(s, sf)) return false;
    if (!s.loadBits(1)) return false;
    part = p;
    face = f;
    subFace = sf;
    ricochet = s.readBits(1) ? 1 : 0;
    // Data from before the renumbering has its levels from 6 up moved by one, so 6 becomes 7 and 9
    // becomes 10. 255 stays, being the highest level a byte can carry.
    if (dataVersion < kAlertRenumberedVersion && level >= 6 && level < 255) ++level;
    return true;
}

void Vehicle::raiseAlert(const VehicleAlert& a) {
    // The present alert holds only against lower levels and only inside its display window. An
    // equal level replaces it, as does any alert after the window or with an earlier time.
    const bool fresh = alert.level > 0 && a.time >= alert.time && a.time <= alert.time + kAlertShownMs;
    if (a.level < alert.level && fresh) return;
    alert = a;
    lastHit.time = a.time;
    lastHit.count = a.level;
    lastHit.parts = {uint8_t(std::min<uint32_t>(a.part, 255)), uint8_t(std::min<uint32_t>(a.face, 255)),
                     uint8_t(std::min<uint32_t>(a.subFace, 255))};
    lastHit.flag = a.ricochet;
    // The record carries the clock's time, while the alert inside keeps the time of the hit, and
    // other players' windows run from the latter.
    VehicleDamageRecord r;
    r.kind = VehicleDamageRecordKind::Alert;
    r.time = vehicleNow();
    r.vehicleId = wireId();
    r.alert = alert;
    vehicleDamageWorld().post(r);
}

// Builds the line from sub-face, face and part in that order, then puts a heading in front. Level
// 10 on part 2, face 1, sub-face 2 reads "Hit: upper front turret" with "Penetration!" as the
// second text. False means there is nothing to show.
bool Vehicle::hitText(std::string& line, std::string& second, bool noDetail) const {
    line.clear();
    second.clear();
    const uint32_t now = vehicleNow();
    if (alert.level < 1 || now < alert.time || now > alert.time + kAlertShownMs) return false;
    VehicleDamageWorld& world = vehicleDamageWorld();
    const auto entry = [&world](uint32_t n) { return world.hitTextEntry(n); };
    if (alert.level == 1 || alert.level == 2) {
        // The opponent's slightest alerts show only where the difficulty shows them.
        const uint32_t opposing = alert.level == 1 ? 1u : 0u;
        if (world.localSide() == opposing && !world.showsOpponentAlerts()) return false;
        line = entry(29);
        return true;
    }
    if (alert.level == 7) {
        line = entry(28);
        return true;
    }
    if (!noDetail) {
        if (alert.subFace != 0) line = entry(alert.subFace - 1);
        if (alert.face != 0 && alert.face != kFaceNone) appendWithBlank(line, entry(alert.face + 4));
        if (alert.part != 0)
            appendWithBlank(line, entry(alert.part == kPartSpentBlock ? 30u
                                        : alert.part == kPartSlat     ? 31u
                                                                      : alert.part + 12u));
        // The ricochet heading needs level 9 or more; below that even a ricochet reads as a plain
        // hit. No heading is added when no words were found.
        if (!line.empty()) line = entry(alert.ricochet && alert.level >= 9 ? 26u : 25u) + " " + line;
    }
    if (alert.level == 8) second = entry(24);
    else if (alert.level == 9) second = entry(27);
    else if (alert.level == 10) second = entry(23);
    return !line.empty() || !second.empty();
}

// ---- Decals ----

void Vehicle::addHitDecal(const VehicleIntersection& point, const Projectile* round, float ratio) {
    // A ratio of 1 or more means the armour was pierced. Without a round the mark is a shaped
    // charge one of about 0.32 across.
    const bool penetration = ratio >= 1.0f;
    float c = 0.0f;
    bool shaped = true;
    float size = 0.09f * 3.552f;
    if (round && round->ammo) {
        const ProjectileKind& kind = projectileKindOf(*round->ammo);
        if (kind.penetratorType == kPenetratorFlame) return;
        c = round->ammo->dragDiameterMm;
        const uint32_t warhead = penetrationClassOf(kind).vehicleEffectCode;
        // The tripling comes before the size limit, so a diameter of 8 counts as 24 and still
        // leaves a mark on unpierced armour, where the limit is 20.5.
        if (warhead == 3 || warhead == 4) c *= 3.0f;
        if (c < (penetration ? 10.0f : 20.5f)) return;
        shaped = isShapedChargeType(kind.penetratorType);
        size = shaped ? c * 0.001f * 3.552f : penetration ? c * 0.001f * 2.909091f : c * 0.001f * 2.7234042f;
    }
    // Narrow penetrations leave smaller holes: ratio 1.0 scales by 0.4, 1.1 by 0.7, and at 1.2 the
    // factor reaches 1, so the size does not jump there.
    if (penetration && ratio < 1.2f) size *= std::clamp(3.0f * ratio - 2.6f, 0.4f, 1.0f);
    const float cosine = std::fabs(point.worldNormal.cosAngleTo(point.worldDirection));
    // A square hit gets the full depth and a grazing one a fifth of it; dividing by the size makes
    // the depth relative to the width.
    const float depth = (0.8f * cosine + 0.2f) * 0.2f / size;
    const std::string texture = shaped ? (penetration ? "heat penetration decal" : "heat ricochet decal")
                                       : (penetration ? "penetration decal" : "ricochet decal");
    const uint32_t kind = penetration ? 1u : 0u;
    const std::string nodeName = point.node && point.node->baseNode ? point.node->baseNode->name : std::string();
    // The records in the node's own frame; the model shows them when next drawn.
    ModelDecal decal;
    decal.nodeName = nodeName;
    decal.position = point.localPoint;
    decal.direction = point.localNormal;
    decal.width = decal.height = size;
    decal.depth = depth;
    decal.textureName = texture;
    decal.kind = kind;
    decal.id = vehicleNow();
    decals.push_back(decal);
    // A piercing hit gets a second decal with the direction reversed, sharing place, size and id
    // with the first.
    if (penetration) {
        decal.direction = point.localNormal * -1.0f;
        decals.push_back(decal);
    }
    if (vehicleWorld().playMode() == 4) {
        VehicleDamageRecord r;
        r.kind = VehicleDamageRecordKind::Decal;
        r.time = vehicleNow();
        r.vehicleId = wireId();
        r.value = size;
        vehicleDamageWorld().post(r);
    }
}

void Vehicle::showPendingDecals() {
    // A count beyond the list means the list was shortened, so showing starts again from its first
    // decal.
    if (decalsShown > decals.size()) decalsShown = 0;
    // Leaving before the count moves keeps the decals pending until there is a model to draw on.
    if (models.empty()) return;
    // Onto the struck node of every level (its frame agrees from level to level).
    for (; decalsShown < decals.size(); ++decalsShown) {
        const ModelDecal& d = decals[decalsShown];
        for (auto& level : models) {
            // A decal without a node name is skipped yet still counted as shown, so it cannot hold
            // up the ones after it.
            if (!level || d.nodeName.empty()) continue;
            if (MeshInstance* node = level->instance->findNode(d.nodeName))
                node->projectDecal(d.position, d.direction, d.hasUp ? &d.up : nullptr, d.textureName, d.kind, d.id,
                                   nullptr, d.width, d.height, d.depth);
        }
    }
}

// ---- Records ----

void writeVehicleDamageRecordBody(const VehicleDamageRecord& r, Stream& s) {
    // Writes only the body. The reader switches on the kind too, so the kind must already be set
    // in the record before its body is read.
    switch (r.kind) {
        case VehicleDamageRecordKind::FireSeed: writeU16(s, uint16_t(r.seed)); break;
        case VehicleDamageRecordKind::ComponentDamage:
            writeU16(s, r.component);
            writeF32(s, r.value);
            break;
        case VehicleDamageRecordKind::SpeedFactor: writeF32(s, r.value); break;
        case VehicleDamageRecordKind::SpentBlock:
            s.writeString(r.blockName.substr(0, kMaxBlockNameBytes));
            break;
        case VehicleDamageRecordKind::Alert: r.alert.write(s); break;
        case VehicleDamageRecordKind::Decal: writeF32(s, r.value); break;
    }
}

// Rejects short data as well as values out of range. Damage and speed must be finite and within 0
// to 1, while a decal size need only be finite. A kind outside the switch falls through to false.
bool readVehicleDamageRecordBody(VehicleDamageRecord& r, Stream& s, uint32_t dataVersion) {
    switch (r.kind) {
        case VehicleDamageRecordKind::FireSeed: {
            uint16_t v = 0;
            if (!readU16(s, v)) return false;
            // The seed travels as its 16-bit pattern, so -1 goes out as 65535 and comes back as
            // -1.
            r.seed = int16_t(v);
            return true;
        }
        case VehicleDamageRecordKind::ComponentDamage:
            if (!readU16(s, r.component) || !readF32(s, r.value)) return false;
            return r.component < kMaxComponents && std::isfinite(r.value) && r.value >= 0.0f && r.value <= 1.0f;
        case VehicleDamageRecordKind::SpeedFactor:
            if (!readF32(s, r.value)) return false;
            return std::isfinite(r.value) && r.value >= 0.0f && r.value <= 1.0f;
        case VehicleDamageRecordKind::SpentBlock: {
            std::string name;
            if (!s.readString(name) || name.size() > kMaxBlockNameBytes) return false;
            r.blockName = name;
            return true;
        }
        case VehicleDamageRecordKind::Alert: return r.alert.read(s, dataVersion);
        case VehicleDamageRecordKind::Decal:
            if (!readF32(s, r.value)) return false;
            return std::isfinite(r.value);
    }
    return false;
}

void applyVehicleDamageRecord(Vehicle& v, const VehicleDamageRecord& r) {
    switch (r.kind) {
        case VehicleDamageRecordKind::FireSeed: {
            // The fire lit anew: a seed posted while it still burns renews it
            // (the spots of the seed, burning from now), as the computed turn did.
            const int16_t seed = r.seed;
            v.fireSpots.clear();
            v.startFireSeeded(&seed);
            break;
        }
        case VehicleDamageRecordKind::ComponentDamage:
            // Reading checked the index only against the global maximum, so it is checked again
            // here against this vehicle's own components. The value replaces the damage instead of
            // adding to it, so applying a record twice does no harm.
            if (r.component < v.components.size()) v.components[r.component].damage = std::clamp(r.value, 0.0f, 1.0f);
            break;
        case VehicleDamageRecordKind::SpeedFactor: v.speedFactor = std::clamp(r.value, 0.0f, 1.0f); break;
        case VehicleDamageRecordKind::SpentBlock: v.removeReactiveBlock(r.blockName); break;
        // Assigned directly, because raiseAlert would post a new record for it and could drop a
        // lower level.
        case VehicleDamageRecordKind::Alert: v.alert = r.alert; break;
        case VehicleDamageRecordKind::Decal: break;
    }
}
