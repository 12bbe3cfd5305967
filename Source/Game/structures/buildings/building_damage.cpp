// Blasts wear a building down: walls crack and are blown out, the roof and the
// upper storeys give way, and at last it collapses into rubble that blocks its
// cells. The battle hears of every step through BuildingDamageEvents.
#include "structures/buildings/building_damage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/io/stream.h"
#include "core/math/random.h"
#include "map/battle_map.h"
#include "structures/building.h"

namespace {

constexpr float kBuildingBlastMinDistance = 3.0f;
// A placed charge acts only on a building whose footprint box lies less than this far from it.
// Beyond that it does nothing, since placed charges skip the pressure path altogether.
constexpr float kPlacedChargeReach = 1.0f;
constexpr uint32_t kCollapseCueFirst = 142;

// The share of the roof's damage that takes the roof with it, by storeys.
float roofFailureShare(int32_t storeys) {
    if (storeys <= 3) return 0.333f;
    if (storeys == 4) return 0.25f;
    if (storeys == 5) return 0.2f;
    return 0.15f;
}

// Packs a fraction into 9 bits, rounded to the nearest step: 0.5 becomes 256, which reads back as
// 256 / 511, about 0.501. The clamp keeps values above 1 from spilling into the next bit field.
uint32_t fraction9(float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 511.0f + 0.5f); }

}  // namespace

void Building::applyBlast(const BuildingBlast& blast, BlastPressure pressure, BuildingDamageEvents& events) {
    if (isRubble()) return;
    const float d = footprintBox.distanceTo(blast.point);
    // A placed charge blows out the nearest wall and is done. It doesn't pass through the state
    // thresholds, so it can't bring down a roof or collapse the house here.
    if (blast.placedCharge != 0) {
        if (d < kPlacedChargeReach) {
            damageWallAt(blast.point, false, -1.0f, events);
            if (events.recordsJournal()) events.postDamageChange(*this);
        }
        return;
    }
    if (!pressure) return;
    const float damage = pressure(blast.chargeKg, d, kBuildingBlastMinDistance) * 3.5f * battleRandomFactor(0.2f);
    applyBlastDamage(blast, d, damage, events);
}

void Building::applyBlastDamage(const BuildingBlast& blast, float d, float damage, BuildingDamageEvents& events) {
    // The comparisons are written negated so that a NaN strength or damage also returns. Damage
    // under a thousandth of the strength is dropped, and past this line damage is positive.
    if (isRubble() || !(strength > 0.0f) || !(damage / strength >= 0.001f)) return;
    const float h = storeyHeight;
    const float top = float(storeyCountValue) * h + baseHeight();
    // With three storeys of 2.5 m on base 0, top is 7.5: a blast at distance 0 counts as on the
    // roof from height 6.5, and as at the top from 4.0, or from 1.5 in state 2.
    const bool onRoof = d == 0.0f && blast.point.z >= top - 1.0f;
    const bool atTop = onRoof || blast.point.z >= top - (state == 2 ? 2.0f * h : h) - 1.0f;
    // Worked out from the state before this blast, because the state record below carries it
    // beside the old state.
    const uint32_t topStorey = uint32_t(std::max(
        0, state == 2 ? storeyCountValue - 1 : state == 3 ? storeyCountValue - 2 : storeyCountValue));
    const float before = damageTotal;
    damageTotal += damage;
    // In a network game the wall record goes out only for the blast that carries the total across
    // the crack threshold. With a threshold of 99, a step from 80 to 110 posts and the next one
    // doesn't.
    const bool post = events.networkGame() ? (before < crackThreshold() && damageTotal >= crackThreshold()) : true;
    // Comes after the total is raised, since the wall record carries the total as a fraction of
    // strength.
    damageWallAt(blast.point, post, damage, events);
    if (atTop) upperDamage += damage;
    if (onRoof) roofDamage += damage;
    // The copies that only play records (the network client, the reader of a
    // turn file) take every value from here; the wall record above carries
    // only a wall's first crack in a network game, and nothing of the roof.
    if (events.recordsJournal()) events.postDamageChange(*this);

    const uint32_t oldState = state;
    uint32_t newState = state;
    // The worst outcome is tested first, so one heavy blast can skip states. Houses of up to two
    // storeys know only state 1 before collapse, as they have no upper storeys to lose step by
    // step.
    if (damageTotal >= strength) newState = 4;
    else if (storeyCountValue <= 2) newState = roofDamage >= 0.4f * strength ? std::max(state, 1u) : state;
    else if (upperDamage >= 0.6f * strength) newState = 3;
    else if (upperDamage >= 0.45f * strength) newState = 2;
    else if (roofDamage >= roofFailureShare(storeyCountValue) * strength) newState = 1;
    // The chain above may yield a lower state than the present one, such as 1 from roof damage on
    // a house already in state 3. Damage states must not go back, so the higher one stays.
    newState = std::max(newState, oldState);
    if (newState > oldState && events.recordsJournal())
        events.postStateChange({uint16_t(index), uint8_t(oldState), uint8_t(newState), uint8_t(topStorey)});
    // Leaves before state is assigned, because collapse() reads the old state from the building to
    // find the top storey for its debris.
    if (newState == 4) {
        collapse(events);
        return;
    }
    if (newState > oldState) {
        state = newState;
        // The mean length of the two footprint sides, used to scale the dust: 8 m by 12 m gives
        // 10, and so a first cloud of 17.
        const float r = 0.5f * (std::sqrt((corners[1] - corners[0]).dot(corners[1] - corners[0])) +
                                std::sqrt((corners[3] - corners[0]).dot(corners[3] - corners[0])));
        const Vec3 centre = (corners[0] + corners[2]) * 0.5f;
        float shake = 0.0f;
        // The three steps are separate tests, not alternatives, so a jump runs each stage it
        // passes. From 0 to 3 all of them run and the shake adds up to 0.15 + 0.3 + 0.15 = 0.6.
        if (oldState == 0) {
            events.dustCloud(Vec3(centre.x, centre.y, top), r * 1.7f, 0.65f);
            dropRoofLevel(false, &events);
            shake = 0.15f;
        }
        if (oldState <= 1 && newState >= 2) {
            events.dustCloud(Vec3(centre.x, centre.y, top - 0.5f * h), r * 2.2f, 0.9f);
            dropRoofLevel(true, &events);
            shake += 0.3f;
            events.lightingChanged();
        }
        if (oldState <= 2 && newState == 3) {
            events.dustCloud(Vec3(centre.x, centre.y, top - h), r * 1.7f, 0.65f);
            shake += 0.15f;
            events.lightingChanged();
            // levelCount has already been lowered by the earlier drops, so these are levels above
            // the remaining ones. Numbers past the last storey are ignored by clearLevelRubble.
            clearLevelRubble(levelCount + 1, &events);
            clearLevelRubble(levelCount, &events);
        }
        if (shake != 0.0f) events.cameraShake(blast.point, strength * shake * 0.05f);
    }
    updateTopAndBounds();
}

// Positive damage adds up on the wall until it reaches one storey's share, which blows the wall
// out. A negative value skips that test and blows it out at once.
void Building::damageWallAt(const Vec3& point, bool postDamage, float damage, BuildingDamageEvents& events) {
    int32_t storey = -1, side = 0;
    locateNearestWall(point, storey, side, false);
    if (storey < 0 || storey >= int32_t(storeys.size())) return;
    Wall& w = storeys[size_t(storey)].walls[size_t(side)];
    if (damage > 0.0f) {
        // The total isn't touched here, as applyBlastDamage has already added this damage to it.
        w.damage += damage;
    } else if (damageTotal + storeyShare() < 0.8f * strength) {
        // A placed charge never brings the building near its collapse by itself.
        damageTotal += storeyShare();
    }
    // The damage above still counts, but a wall that is already open, or a parapet, has nothing
    // left to blow out and posts no record.
    if (w.kind == kWallKindBlownOut || w.kind == kWallKindParapet) return;
    if (damage >= 0.0f && w.damage < storeyShare()) {
        if (postDamage && events.recordsJournal())
            events.postWallDamage({uint16_t(index), uint8_t(storey), uint8_t(side), w.damage * 1.01f / storeyShare(),
                                   damageTotal / strength});
        return;
    }
    blowOutWall(storey, side, true, events);
    if (events.recordsJournal()) events.postWallBlownOut({uint16_t(index), uint8_t(storey), uint8_t(side)});
}

void Building::blowOutWall(int32_t storey, int32_t side, bool live, BuildingDamageEvents& events) {
    if (storey < 0 || storey >= int32_t(storeys.size())) return;
    Wall& w = storeys[size_t(storey)].walls[size_t(side & 3)];
    w.kind = kWallKindBlownOut;
    w.opened = 1;
    storeys[size_t(storey)].hasBlownWall = 1;
    // The wall's models are let go; the next drawing builds it again for the
    // blown-out kind, on the thread that draws (this may run in the battle's
    // own turn, away from the data).
    w.model.reset();
    w.rubbleModel.reset();
    w.balconyModel.reset();
    events.lightingChanged();
    // Replayed records pass live as false, which leaves the wall's links alone.
    if (live) reopenWall(storey, side & 3);
}

bool Building::wallStandsAt(float x, float y) const {
    int32_t storey = 0, side = 0;
    // Looks from the base height, so the answer concerns the ground storey's wall nearest to the
    // point.
    locateNearestWall(Vec3(x, y, baseHeight()), storey, side, true);
    if (storey < 0 || storeys.empty()) return false;
    const uint32_t kind = storeys[size_t(storey)].walls[size_t(side)].kind;
    return kind != kWallKindBlownOut && kind != kWallKindParapet;
}

float Building::wallArmour(bool reduced) const {
    const float a = constructionTypeTable[constructionType].wallArmour;
    return reduced ? a * 0.1f : a;
}

// Forgets the level's rubble piles, and has them removed only when events are given. Levels out of
// range are accepted, which lets callers pass numbers just above the top.
void Building::clearLevelRubble(int32_t level, BuildingDamageEvents* events) {
    if (level < 0 || level >= int32_t(storeys.size())) return;
    for (uint16_t id : storeys[size_t(level)].debrisIds)
        if (id != 0 && events) events->removeRubble(id);
    storeys[size_t(level)].debrisIds.clear();
}

// Queues the level's map cell for an update when a map is present, and tells the events either
// way.
void Building::refreshLevelCell(int32_t level, BuildingDamageEvents* events) {
    if (storeys.empty()) return;
    const uint32_t cell = storeyCellNumber(level);
    if (currentMap && cell < currentMap->cellGrid.size()) currentMap->queueCellUpdate(cell, {});
    if (events) events->levelCellChanged(*this, cell);
}

void Building::refreshTopLevelRubble(BuildingDamageEvents* events) {
    refreshLevelCell(levelCount, events);
    clearLevelRubble(levelCount, events);
}

// Takes levels off the top and spreads rubble on the highest one lost. Levels 0 to levelCount - 1
// remain, so after each decrement levelCount is the number of the level just removed. Level 0 is
// kept: nothing happens below two levels.
void Building::dropRoofLevel(bool second, BuildingDamageEvents* events) {
    if (levelCount < 2) return;
    if (!second) {
        // A level above the storeys goes first, along with the storey under it. With 3 storeys and
        // 4 levels, the count falls to 3, then to 2, and rubble lands on level 2.
        if (levelCount >= 3 && levelCount > storeyCountValue) {
            --levelCount;
            refreshTopLevelRubble(events);
        }
    } else {
        // The second drop clears the rubble left by the first, then lowers the count: from 2 to 1,
        // with new rubble on level 1.
        refreshTopLevelRubble(events);
    }
    if (levelCount >= 2) {
        --levelCount;
        refreshLevelCell(levelCount, events);
        if (events) events->spreadLevelRubble(*this, levelCount);
    }
}

void Building::collapse(BuildingDamageEvents& events) {
    // Kept because state is overwritten below, while the debris still needs the top storey as it
    // stood.
    const uint32_t oldState = state;
    cutAway = 0;
    // A collapse can also come from a state record, with the total still short. Raising it keeps
    // the rule that rubble has damage of at least its strength.
    if (damageTotal < strength) damageTotal = strength + 1.0f;
    state = 4;
    // Old piles go before the new rubble is spread on level 0 at the end, or that would be removed
    // too.
    for (int32_t l = 0; l < int32_t(storeys.size()); ++l) clearLevelRubble(l, &events);
    for (Storey& st : storeys)
        for (Wall& w : st.walls) {
            w.openings.clear();
            w.firingSpots.clear();
            w.nearWindowSpots.clear();
        }
    updateTopAndBounds();
    // The storeys' cells leave the route graph; the ground under the footprint
    // becomes rubble.
    if (currentMap) currentMap->collapseBuilding(*this);
    events.buildingCollapsed(*this);
    // Strength 2100 gives 3, less a random 0 or 1, so cue 144 or 145. The clamp holds weak and
    // very strong houses within 142 to 145.
    const int32_t k = std::clamp(int32_t(strength / 700.0f) - (battleRand() & 1), 0, 3);
    events.collapseCue(*this, kCollapseCueFirst + uint32_t(k));
    const int32_t topStorey =
        std::max(0, oldState == 2 ? storeyCountValue - 1 : oldState == 3 ? storeyCountValue - 2 : storeyCountValue);
    events.collapseDebris(*this, topStorey, oldState);
    events.lightingChanged();
    events.spreadLevelRubble(*this, 0);
}

// Does the state and map work of collapse() without its cue, debris or lighting events. Pile
// numbers are simply forgotten, as no events are passed to remove them.
void Building::collapseToRubble() {
    BuildingDamageEvents quiet;
    cutAway = 0;
    if (damageTotal < strength) damageTotal = strength + 1.0f;
    state = 4;
    for (int32_t l = 0; l < int32_t(storeys.size()); ++l) clearLevelRubble(l, nullptr);
    for (Storey& st : storeys)
        for (Wall& w : st.walls) {
            w.openings.clear();
            w.firingSpots.clear();
            w.nearWindowSpots.clear();
        }
    updateTopAndBounds();
    if (currentMap) currentMap->collapseBuilding(*this);
    quiet.spreadLevelRubble(*this, 0);
}

bool Building::applyStateRecord(const BuildingStateRecord& r, BuildingDamageEvents& events) {
    if (r.newState > 4) return false;
    // A repeated record for a house already in rubble falls through, so the collapse doesn't run
    // twice.
    if (r.newState == 4 && !isRubble()) {
        collapse(events);
        return true;
    }
    state = r.newState;
    updateTopAndBounds();
    return true;
}

bool Building::applyWallBlownRecord(const WallBlownRecord& r, BuildingDamageEvents& events) {
    if (r.storey >= storeys.size() || r.wall > 3) return false;
    blowOutWall(r.storey, r.wall, false, events);
    return true;
}

bool Building::applyWallDamageRecord(const WallDamageRecord& r) {
    // The bit-packed record can name storeys up to 15, so the number is checked against this
    // building before it is used as an index.
    if (r.storey >= storeys.size() || r.wall > 3) return false;
    storeys[r.storey].walls[r.wall].damage = std::clamp(r.wallFraction, 0.0f, 1.0f) * storeyShare();
    damageTotal = std::clamp(r.totalFraction, 0.0f, 1.0f) * strength;
    return true;
}

BuildingDamageRecord Building::damageRecord() const {
    BuildingDamageRecord r;
    r.building = uint16_t(index);
    r.damageTotal = damageTotal;
    r.upperDamage = upperDamage;
    r.roofDamage = roofDamage;
    const size_t n = std::min<size_t>(storeys.size(), BuildingDamageRecord::kMostStoreys);
    r.wallDamage.reserve(4 * n);
    for (size_t i = 0; i < n; ++i)
        for (const Wall& w : storeys[i].walls) r.wallDamage.push_back(w.damage);
    return r;
}

bool Building::applyDamageRecord(const BuildingDamageRecord& r) {
    // Checked before anything is written, so a refused record leaves the building unchanged.
    // Values lie four to a storey: side 2 of storey 1 is number 6.
    if (r.wallDamage.size() != 4 * storeys.size()) return false;
    damageTotal = r.damageTotal;
    upperDamage = r.upperDamage;
    roofDamage = r.roofDamage;
    for (size_t i = 0; i < storeys.size(); ++i)
        for (size_t side = 0; side < 4; ++side) storeys[i].walls[side].damage = r.wallDamage[4 * i + side];
    return true;
}

// Three storeys or more run 0, 1, 2, 3, 4 and back to 0; smaller houses run 0, 1, 4, 0. Only the
// state and the bounds change, while damage values, walls and levels stay as they are.
void Building::cycleDamageState() {
    switch (state) {
        case 0: state = 1; break;
        case 1: state = storeyCountValue >= 3 ? 2 : 4; break;
        case 2: state = storeyCountValue >= 3 ? 3 : 4; break;
        case 3: state = 4; break;
        default: state = 0; break;
    }
    updateTopAndBounds();
}

void writeBuildingStateRecord(Stream& s, const BuildingStateRecord& r) {
    writeU16(s, r.building);
    // Old state in the high half, new state in the low half: 1 to 3 is written as 0x13.
    writeU8(s, uint8_t(((r.oldState & 0xF) << 4) | (r.newState & 0xF)));
    writeU8(s, r.topStorey);
}

bool readBuildingStateRecord(Stream& s, BuildingStateRecord& r) {
    uint8_t states = 0;
    if (!readU16(s, r.building) || !readU8(s, states) || !readU8(s, r.topStorey)) return false;
    r.oldState = states >> 4;
    r.newState = states & 0xF;
    return r.oldState <= 4 && r.newState <= 4;
}

void writeWallBlownRecord(Stream& s, const WallBlownRecord& r) {
    writeU16(s, r.building);
    writeU8(s, r.storey);
    writeU8(s, r.wall);
}

bool readWallBlownRecord(Stream& s, WallBlownRecord& r) {
    return readU16(s, r.building) && readU8(s, r.storey) && readU8(s, r.wall) && r.wall <= 3;
}

void writeWallDamageRecord(Stream& s, const WallDamageRecord& r) {
    writeU16(s, r.building);
    // The fields take 4 + 2 + 9 + 9 = 24 bits, exactly the three bytes flushed. The reader must
    // take them in the same order and widths.
    s.writeBits(r.storey & 0xF, 4);
    s.writeBits(r.wall & 0x3, 2);
    s.writeBits(fraction9(r.wallFraction), 9);
    s.writeBits(fraction9(r.totalFraction), 9);
    s.flushBits(3);
}

bool readWallDamageRecord(Stream& s, WallDamageRecord& r) {
    if (!readU16(s, r.building) || !s.loadBits(3)) return false;
    r.storey = uint8_t(s.readBits(4));
    r.wall = uint8_t(s.readBits(2));
    r.wallFraction = float(s.readBits(9)) / 511.0f;
    r.totalFraction = float(s.readBits(9)) / 511.0f;
    return true;
}

namespace {
// Refuses NaN, infinities and negative values. A NaN total would fail every threshold comparison,
// and the building could no longer change state through damage.
bool readDamageValue(Stream& s, float& v) { return readF32(s, v) && std::isfinite(v) && v >= 0.0f; }
}  // namespace

void writeBuildingDamageRecord(Stream& s, const BuildingDamageRecord& r) {
    // Counts whole storeys of four walls up to the record's limit; the count is written ahead of
    // the values so that the reader knows how many follow.
    const size_t storeys = std::min<size_t>(r.wallDamage.size() / 4, BuildingDamageRecord::kMostStoreys);
    writeU16(s, r.building);
    for (float v : {r.damageTotal, r.upperDamage, r.roofDamage}) writeF32(s, v);
    writeU8(s, uint8_t(storeys));
    for (size_t i = 0; i < 4 * storeys; ++i) writeF32(s, r.wallDamage[i]);
}

// The storey count is checked before the list is sized by it. On failure the record may be partly
// filled, so callers must not use it after false.
bool readBuildingDamageRecord(Stream& s, BuildingDamageRecord& r) {
    uint8_t storeys = 0;
    if (!readU16(s, r.building) || !readDamageValue(s, r.damageTotal) || !readDamageValue(s, r.upperDamage) ||
        !readDamageValue(s, r.roofDamage) || !readU8(s, storeys) || storeys > BuildingDamageRecord::kMostStoreys)
        return false;
    r.wallDamage.assign(4u * storeys, 0.0f);
    for (float& v : r.wallDamage)
        if (!readDamageValue(s, v)) return false;
    return true;
}
