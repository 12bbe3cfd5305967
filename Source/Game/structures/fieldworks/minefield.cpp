/*
 * Runs the minefields: what each holds, who steps on it, and how it becomes known, marked or
 * cleared. On each due check, step gathers the soldiers and moving vehicles in the field's cell
 * and rolls for them; mines that go off pass through detonateMine, which may reveal the field and
 * rolls whether it now counts as cleared. Nearby explosions come in through applyBlast and
 * engineers' work through addClearingWork. The field and its map cell point at each other through
 * cellNumber and occupant, and both sides must change together. Most changes to known or
 * fieldState made during play are posted through postStateRecord so that peers can follow.
 */
#include "structures/fieldworks/minefield.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/census/census.h"
#include "core/io/resource_manager.h"
#include "core/io/stream.h"
#include "core/text/text_database.h"
#include "engine/models/model_instance.h"
#include "engine/world/camera.h"
#include "map/battle_map.h"
#include "structures/fieldworks/field_works_host.h"
#include "structures/fieldworks/saved_orientation.h"
#include "structures/fieldworks/ied.h"
#include "units/id_registry.h"

namespace {

// The speed at which one mine has exactly its per-mine chance in mineChance; slower movement gives
// less, faster more.
constexpr float kMineSpeedScale = 53.333332f;
// Casing and charge in kg of anti-personnel mines, anti-tank mines and large charges.
constexpr float kMineMasses[3][2] = {{0.025f, 0.02f}, {3.5f, 3.0f}, {30.0f, 20.0f}};
// Indexed by the soldier's level; levels above 5 use the last entry.
constexpr float kSoldierLevelSpotFactor[6] = {0.4f, 0.7f, 1.0f, 1.2f, 1.35f, 1.45f};
// The order has to follow the values of MinefieldState, because updateSign uses the state as the
// index.
const char* const kMineSignTextures[3] = {"mines active", "mines marked", "mines cleared"};

bool finiteMinePoint(const Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

// The type is used directly as the row index and is saved in four bits, so reordering rows would
// change the fields in existing saves. Row 0 is the dummy field without mines.
const std::array<MinefieldType, kMinefieldTypeCount> minefieldTypeTable = {{
    {0, 0, 0, 0, 0, 0},
    {1, 1, 12, 0, 0, 15},
    {2, 1, 0, 4, 0, 25},
    {3, 1, 9, 3, 0, 30},
    {4, 1, 0, 0, 1, 20},
}};

// Indexed by the number of mines left: an empty field is sure to count as cleared, one with three
// left has a 2 percent chance per roll.
const std::array<float, 4> minefieldClearedChance = {1.0f, 0.33f, 0.1f, 0.02f};

// Chance that one of count mines is met at this speed. Twelve mines at 0.02 give 0.24 at the scale
// speed and about 0.12 at half of it. Speed 0 gives 0, since any base to the power 0 is 1. The
// result can exceed 1, which callers comparing it with random01 treat as certain.
float mineChance(int32_t count, float chancePerMine, float speed) {
    const float base = std::clamp(1.0f - chancePerMine, 0.0f, 1.0f);
    return float(count) * (1.0f - std::pow(base, std::max(speed, 0.0f) / kMineSpeedScale));
}

// ---- Construction ----

Minefield::Minefield() { checkTimer.enabled = 0; }

// An unknown type becomes the dummy field. Counts vary from the row's value up to 30 percent more,
// cut to whole mines: 12 gives 12 to 15. The caps of 127 and 3 match the seven and two bits save
// has for them. No map cell is taken here; that happens in moveToCell.
Minefield::Minefield(uint32_t t, const FieldWorkTag& g) : tag(g), type(t < kMinefieldTypeCount ? t : 0u) {
    id = minefieldRegistry.issueId();
    minefieldRegistry.add(id, this);
    FieldWorksHost& host = fieldWorksHost();
    const MinefieldType& row = minefieldTypeTable[type];
    apMines = std::min(127, int32_t((1.0f + 0.3f * host.random01()) * float(row.antiPersonnel)));
    atMines = std::min(127, int32_t((1.0f + 0.3f * host.random01()) * float(row.antiTank)));
    largeCharges = std::min(3, row.largeCharges);
    setUp();
    position.x = float(int32_t(host.random01() * 20.0f));
    position.y = float(int32_t(host.random01() * 20.0f));
    position.z = currentMap != nullptr ? currentMap->groundHeightAt(position.x, position.y) : 0.0f;
    orientation = Quaternion::fromEulerAngles(0.0f, 0.0f, host.random01() * 6.2831855f);
    updateBounds();
}

// The registry and the cell both hold plain pointers to this field, so both must let go of it.
// Each is cleared only if it still points here, since another field may have taken the place.
Minefield::~Minefield() {
    if (id != kNoId && minefieldRegistry.find(id) == this) minefieldRegistry.remove(id);
    if (currentMap != nullptr && cellNumber >= 0 && uint32_t(cellNumber) < currentMap->cellGrid.size()) {
        MapCell& c = currentMap->cellGrid[uint32_t(cellNumber)];
        if (c.occupant == this) c.occupant = nullptr;
    }
}

// Starts the timer at a random phase, so fields made together check on different updates. read
// calls this after filling the state, because updateSign picks the texture from fieldState; the
// host is told last, when the field is ready.
void Minefield::setUp() {
    FieldWorksHost& host = fieldWorksHost();
    const uint32_t now = host.gameTime();
    const uint32_t back = uint32_t(host.random01() * float(kCheckPeriodMs));
    checkTimer.enabled = 1;
    checkTimer.rate = 1.0f;
    checkTimer.periodMs = kCheckPeriodMs;
    checkTimer.startMs = now >= back ? now - back : 0;
    checkTimer.dueMs = checkTimer.startMs + checkTimer.scaledPeriod();
    if (ResourceManager::current() != nullptr) {
        model = std::make_unique<MeshInstance>();
        model->loadModel("mines sign", true);
    }
    localCentre = Vec3(0.0f, 0.0f, 1.0f);
    bounds = Sphere(position + localCentre, 1.0f);
    updateBounds();
    updateSign();
    host.minefieldAdded(this);
}

void Minefield::updateSign() {
    signTexture = kMineSignTextures[std::min<uint32_t>(uint32_t(fieldState), 2u)];
    if (model && model->base()) model->setTexture(0, signTexture);
}

// ---- Saved games and the state sync ----

void Minefield::save(Stream& s) const {
    // The bit fields add up to 24, the three bytes that are flushed here and loaded in read; a
    // change in width has to be made in both. The clearing work follows only when above 0, as the
    // first bit announces.
    tag.write(s);
    WorldObject::save(s);
    s.writeBits(clearingWork > 0 ? 1u : 0u, 1);
    s.writeBits(known ? 1u : 0u, 1);
    s.writeBits(uint32_t(fieldState) & 3u, 2);
    s.writeBits(uint32_t(largeCharges) & 3u, 2);
    s.writeBits(type & 15u, 4);
    s.writeBits(uint32_t(apMines) & 127u, 7);
    s.writeBits(uint32_t(atMines) & 127u, 7);
    s.flushBits(3);
    writeU16(s, idToWire(id));
    if (clearingWork > 0) writeI32(s, clearingWork);
}

// Nothing is registered until every value has passed, so a refused record leaves no trace in the
// registry. The raw state is checked before the cast, because two bits can also hold 3, which is
// no state.
std::unique_ptr<Minefield> Minefield::read(Stream& s, uint32_t dataVersion) {
    auto m = std::make_unique<Minefield>();
    if (!m->tag.read(s, dataVersion) || !m->WorldObject::load(s) || !s.loadBits(3)) return nullptr;
    const bool hasWork = s.readBits(1) != 0;
    m->known = uint8_t(s.readBits(1));
    const uint32_t state = s.readBits(2);
    m->largeCharges = int32_t(s.readBits(2));
    m->type = s.readBits(4);
    m->apMines = int32_t(s.readBits(7));
    m->atMines = int32_t(s.readBits(7));
    uint16_t wire = 0;
    if (!readU16(s, wire) || (hasWork && !readI32(s, m->clearingWork))) return nullptr;
    // The type is a row of a five-row table; the state has three values; the
    // side is one of the two or none.
    if (m->type >= kMinefieldTypeCount || state > 2 || m->tag.side > kLastFieldWorkSide ||
        !finiteMinePoint(m->position) || m->clearingWork < 0)
        return nullptr;
    m->fieldState = MinefieldState(state);
    keepSavedOrientation(m->orientation);
    if (wire != 0) {
        m->id = idFromWire(wire);
        minefieldRegistry.add(m->id, m.get());
        minefieldRegistry.noteLoadedId(m->id);
    }
    m->setUp();
    // The cell is taken directly and not through moveToCell, which would draw a new random spot
    // and lose the saved position.
    if (currentMap != nullptr && currentMap->cellGrid.size() != 0) {
        currentMap->clampInside(m->position.x, m->position.y);
        MapCell& c = currentMap->cellGrid.cellAtTile(BattleMap::roundToTile(m->position.x),
                                                      BattleMap::roundToTile(m->position.y));
        m->cellNumber = int32_t(c.number);
        c.occupant = m.get();
    }
    return m;
}

// Four zero bits fill up the byte. Mine counts are not part of the sync, and the position goes
// along only in play mode 4; the reader must be given the same mode or it loses its place in the
// stream.
void Minefield::writeState(Stream& s, uint32_t playMode) const {
    writeU16(s, idToWire(id));
    s.writeBits(clearingWork > 0 ? 1u : 0u, 1);
    s.writeBits(known ? 1u : 0u, 1);
    s.writeBits(uint32_t(fieldState) & 3u, 2);
    s.writeBits(0, 4);
    s.flushBits(1);
    if (clearingWork > 0) writeI32(s, clearingWork);
    if (playMode == 4) {
        writeF32(s, position.x);
        writeF32(s, position.y);
        writeF32(s, position.z);
    }
}

bool readMinefieldStateById(Stream& s, uint32_t playMode) {
    uint16_t wire = 0;
    if (!readU16(s, wire) || !s.loadBits(1)) return false;
    const bool hasWork = s.readBits(1) != 0;
    const uint8_t known = uint8_t(s.readBits(1));
    const uint32_t state = s.readBits(2);
    int32_t work = 0;
    Vec3 p;
    // Every field of the record is read before it is applied, so a record that
    // names no minefield still leaves the stream at the next one.
    if (hasWork && !readI32(s, work)) return false;
    if (playMode == 4 && (!readF32(s, p.x) || !readF32(s, p.y) || !readF32(s, p.z))) return false;
    // A bad value returns false, whereas an unknown identifier below returns true: the record was
    // sound and there is just nothing to apply it to.
    if (state > 2 || work < 0 || (playMode == 4 && !finiteMinePoint(p))) return false;
    Minefield* m = wire != 0 ? minefieldRegistry.find(idFromWire(wire)) : nullptr;
    if (m == nullptr) return true;
    m->known = known;
    m->fieldState = MinefieldState(state);
    m->clearingWork = work;
    m->updateSign();
    if (playMode == 4) {
        if (currentMap != nullptr) currentMap->clampInside(p.x, p.y);
        m->position = p;
        m->updateBounds();
    }
    return true;
}

// Changes the state without posting it, so a received record isn't sent on again. Clearing work
// isn't in this record and stays as it is.
void applyMinefieldStateRecord(const MinefieldStateRecord& record) {
    Minefield* m = record.id != 0 ? minefieldRegistry.find(idFromWire(record.id)) : nullptr;
    if (m == nullptr || record.state > 2) return;
    m->known = record.known ? 1 : 0;
    m->fieldState = MinefieldState(record.state);
    m->updateSign();
}

void Minefield::postStateRecord() const {
    FieldWorksHost& host = fieldWorksHost();
    if (host.mayPost())
        host.postMinefieldState({host.gameTime(), idToWire(id), known, uint8_t(fieldState)});
}

// ---- Placement ----

void Minefield::moveToCell(float x, float y) {
    if (currentMap == nullptr || currentMap->cellGrid.size() == 0 || !std::isfinite(x) || !std::isfinite(y)) return;
    BattleMap& map = *currentMap;
    map.clampInside(x, y);
    // The old cell is released before the new one is taken, so a move within the same cell still
    // ends with the field holding it.
    if (cellNumber >= 0 && uint32_t(cellNumber) < map.cellGrid.size() &&
        map.cellGrid[uint32_t(cellNumber)].occupant == this)
        map.cellGrid[uint32_t(cellNumber)].occupant = nullptr;
    MapCell& c = map.cellGrid.cellAtTile(BattleMap::roundToTile(x), BattleMap::roundToTile(y));
    cellNumber = int32_t(c.number);
    c.occupant = this;
    Vec3 at;
    c.position(map, at);
    FieldWorksHost& host = fieldWorksHost();
    // The sign stands up to 1 away from the cell's position on each axis, and the ground height is
    // read for that final spot.
    position.x = at.x + host.random01() * 2.0f - 1.0f;
    position.y = at.y + host.random01() * 2.0f - 1.0f;
    position.z = map.groundHeightAt(position.x, position.y);
    updateBounds();
}

// A cell holds one field at most, though the field's own cell counts as free. The ground test must
// run first: it is what proves that a map is loaded and the point lies on it.
bool Minefield::canPlaceAt(const Vec3& point) const {
    if (!fieldGroundTakesCharge(point)) return false;
    const MapCell& c = currentMap->cellGrid.cellAtTile(BattleMap::roundToTile(point.x), BattleMap::roundToTile(point.y));
    return c.occupant == nullptr || c.occupant == this;
}

bool Minefield::placeAt(const Vec3& point, bool check) {
    if (check && !canPlaceAt(point)) return false;
    moveToCell(point.x, point.y);
    return true;
}

// ---- The step ----

void Minefield::step() {
    FieldWorksHost& host = fieldWorksHost();
    // An empty field returns before the timer is rearmed, so it does no further work.
    if (!checkTimer.isDueAt(host.gameTime()) || minesLeft() <= 0) return;
    if (currentMap != nullptr && cellNumber >= 0 && uint32_t(cellNumber) < currentMap->cellGrid.size()) {
        std::vector<FieldWorkVictim> soldiers, vehicles;
        host.collectEntitiesInCell(currentMap->cellGrid[uint32_t(cellNumber)], soldiers, vehicles);
        for (FieldWorkVictim& s : soldiers) stepSoldier(s);
        for (const FieldWorkVictim& v : vehicles)
            if (v.moving) stepVehicle(v);
    }
    checkTimer.rearmKeepingPhase();
}

// Rolls one soldier against each kind of mine in turn. s is the chance of noticing a mine in time;
// it grows with gait index, engineers, level and knowledge of the field. Once something is
// spotted, the later rolls are skipped. own is fixed at the start and also covers a field already
// known, so only a soldier new to the field can make a discovery.
void Minefield::stepSoldier(FieldWorkVictim& soldier) {
    FieldWorksHost& host = fieldWorksHost();
    const float v = soldier.velocity.length();
    float p = 0.02f;
    // Marking cuts the risk from 0.02 to 0.0028. For careful soldiers it is shared among the unit,
    // so eight members have 0.00035 each and about one soldier's risk together. The lower limit of
    // 1 avoids a division by zero.
    if (fieldState == MinefieldState::Marked)
        p = soldier.carefulInMarkedField ? 0.0028f / float(std::max(1u, soldier.unitMembers)) : 0.0028f;
    const bool own = soldier.side == tag.side || known != 0;
    static const float kGaitSpot[3] = {0.01f, 0.1f, 0.2f};
    float s = kGaitSpot[std::min(soldier.gait, 2u)];
    if (soldier.engineers) s *= 4.0f;
    if (own) s *= 2.0f;
    s *= kSoldierLevelSpotFactor[std::min(soldier.level, 5u)];
    // Bends high values so that they approach 0.99 without reaching it: 1.0 becomes 0.9 and the
    // largest product, 2.32, about 0.984. At 0.842 both forms agree, so there is no jump.
    if (s > 0.842f) {
        const float k = std::pow(s, 3.2927814f);
        s = k * 0.99f / (k + 0.10000003f);
    }
    bool spotted = false, discovery = false;
    auto spot = [&]() {
        spotted = true;
        if (!own) discovery = true;
    };
    // This roll applies to a field's own side as well. It uses the true speed, so a soldier
    // standing still doesn't set off a mine here.
    if (apMines >= 1 && host.random01() < mineChance(apMines, p, v)) {
        if (host.random01() < s) {
            spot();
        } else {
            --apMines;
            detonateMine(kMineAntiPersonnel, soldier.position, soldier.side, true, nullptr);
            host.victimReacts(soldier, true);
        }
    }
    // The floor of 0.05 keeps the chance above 0 for a soldier who hardly moves. known is tested
    // again beside own, because the detonation above may just have revealed the field.
    const float slow = std::max(v, 0.05f);
    if (v <= 0.01f && !spotted && !own && !known && apMines > 0 && host.random01() < mineChance(apMines, p, slow)) {
        if (host.random01() < s)
            spot();
        else
            --apMines;
    }
    if (!spotted && !own && !known && atMines >= 1 && host.random01() < mineChance(atMines, 2.0f * p, slow)) {
        if (host.random01() < s)
            spot();
        else
            --atMines;
    }
    if (!spotted && !own && !known && largeCharges >= 1 &&
        host.random01() < mineChance(largeCharges, 3.0f * p, slow)) {
        if (host.random01() < s)
            spot();
        else
            --largeCharges;
    }
    if (discovery) {
        known = 1;
        postStateRecord();
        host.victimReacts(soldier, false);
    }
}

// At most one mine of each kind goes off per vehicle and check. Each count drops before
// detonateMine, whose rollCleared looks at how many mines are left.
void Minefield::stepVehicle(const FieldWorkVictim& vehicle) {
    FieldWorksHost& host = fieldWorksHost();
    const float v = vehicle.velocity.length();
    float p = 0.2f;
    Vec3 at = vehicle.position;
    if (vehicle.clearingMines) {
        // A clearing vehicle sets the mines off ahead of itself, around the field.
        p = 0.98f;
        // The blast lands up to 2.7 from the field's position on each axis instead of at the
        // vehicle.
        at = position;
        at.x += host.random01() * 5.4f - 2.7f;
        at.y += host.random01() * 5.4f - 2.7f;
        if (currentMap != nullptr) at.z = currentMap->groundHeightAt(at.x, at.y);
    }
    if (apMines > 0 && host.random01() < mineChance(apMines, p, v)) {
        --apMines;
        detonateMine(kMineAntiPersonnel, at, vehicle.side, true, vehicle.object);
    }
    if (atMines > 0 && host.random01() < mineChance(atMines, p, v)) {
        --atMines;
        detonateMine(kMineAntiTank, at, vehicle.side, true, vehicle.object);
    }
    // For a clearing vehicle 2.5 times 0.98 is above 1, so mineChance limits its base to 0 and a
    // large charge is certain to go off at any speed above 0.
    if (largeCharges > 0 && host.random01() < mineChance(largeCharges, 2.5f * p, v)) {
        --largeCharges;
        detonateMine(kMineLargeCharge, at, vehicle.side, true, vehicle.object);
    }
}

// Rolled after mines have gone off, so a thinned field can count as cleared with up to three mines
// still in it. Those keep their counts, and step goes on rolling for them.
void Minefield::rollCleared() {
    if (fieldState == MinefieldState::Cleared) return;
    const int32_t left = minesLeft();
    if (left >= 4 || left < 0) return;
    if (fieldWorksHost().random01() < minefieldClearedChance[size_t(left)]) {
        fieldState = MinefieldState::Cleared;
        updateSign();
        postStateRecord();
    }
}

// For mines set off by a soldier or vehicle. The caller has already lowered the count, as it isn't
// touched here.
void Minefield::detonateMine(uint32_t kind, const Vec3& point, uint32_t victimSide, bool roll, const void* victim) {
    const uint32_t k = std::min(kind, 2u);
    fieldWorksHost().detonate({point, kMineMasses[k][0], kMineMasses[k][1], true, 2, victim});
    census::note(CensusCount::MinesSetOff, tag.side);
    // Side 2 stands for no side. Such a victim, like one of the field's own side, doesn't reveal
    // the field.
    if (victimSide != 2 && victimSide != tag.side && !known) {
        known = 1;
        postStateRecord();
    }
    if (roll) rollCleared();
}

// For mines set off by another explosion: picks a random spot within 6 of the field on each axis
// that still lies in its cell, and falls back to the field's position after 50 misses. It neither
// reveals the field nor rolls for clearing; applyBlast makes that roll once at the end.
bool Minefield::detonateAt(uint32_t kind, const FieldWorkBlast& blast) {
    FieldWorksHost& host = fieldWorksHost();
    Vec3 at = position;
    if (currentMap != nullptr && currentMap->cellGrid.size() != 0) {
        for (int tries = 0; tries < 50; ++tries) {
            const float x = position.x + host.random01() * 12.0f - 6.0f;
            const float y = position.y + host.random01() * 12.0f - 6.0f;
            const int32_t tx = BattleMap::roundToTile(x), ty = BattleMap::roundToTile(y);
            if (!currentMap->tileInside(tx, ty) || int32_t(currentMap->cellGrid.cellAtTile(tx, ty).number) != cellNumber)
                continue;
            at = Vec3(x, y, currentMap->groundHeightAt(x, y));
            break;
        }
    }
    const uint32_t k = std::min(kind, 2u);
    host.detonate({at, kMineMasses[k][0], kMineMasses[k][1], true, 2, blast.ownerClearsMines ? blast.owner : nullptr});
    return true;
}

// Each mine is rolled separately. Within half the crater radius all go off; from there the chance
// falls with the square of f to 0 at 2.5 times that distance. A crater radius of 8 at distance 7
// gives r 4, q 1.75, f 0.5 and a chance of 0.25. Distances count as at least 3.5, so a crater
// radius of 2.8 or less has no effect.
void Minefield::applyBlast(const FieldWorkBlast& blast) {
    if (minesLeft() <= 0) return;
    const float r = blast.craterRadius * 0.5f;
    const float d = std::max(3.5f, (blast.position - position).length());
    if (!(r > 0.0f) || d >= 2.5f * r) return;
    const float q = d / r;
    const float f = (q - 1.0f) / -1.5f + 1.0f;
    const float chance = q <= 1.0f ? 1.0f : f * f;
    FieldWorksHost& host = fieldWorksHost();
    bool any = false;
    int32_t* counts[3] = {&apMines, &atMines, &largeCharges};
    for (uint32_t kind = 0; kind < 3; ++kind) {
        // The count is copied because the loop lowers the original while it runs.
        const int32_t n = *counts[kind];
        for (int32_t i = 0; i < n; ++i)
            if (q <= 1.0f || host.random01() < chance) {
                --*counts[kind];
                detonateAt(kind, blast);
                any = true;
            }
    }
    if (any) rollCleared();
}

// Returns true once the field is no longer Active, so a call with 0 simply asks. Enough work turns
// a real field only to Marked, with its mines still in place, while a dummy goes straight to
// Cleared.
bool Minefield::addClearingWork(int32_t ms) {
    if (ms > 0) {
        // A dummy field is worked through five times as fast; the sum stops at
        // the largest count the record can carry rather than wrapping.
        const int64_t added = int64_t(ms) * (type == 0 ? 5 : 1);
        clearingWork = int32_t(std::min<int64_t>(int64_t(clearingWork) + added, INT32_MAX));
    }
    if (fieldState == MinefieldState::Active && clearingWork >= kMarkingWorkMs) {
        if (type == 0) {
            fieldState = MinefieldState::Cleared;
            apMines = atMines = largeCharges = 0;
        } else {
            fieldState = MinefieldState::Marked;
        }
        updateSign();
        postStateRecord();
    }
    return fieldState != MinefieldState::Active;
}

// ---- Showing ----

bool Minefield::isVisible() const { return fieldWorksHost().showsHiddenOf(tag.side, known != 0); }

void Minefield::draw(float alpha) {
    (void)alpha;
    drawGroundLyingModel(*this, model.get(), tag.side, known != 0);
}

bool Minefield::pickQuery(PickKey key, uint32_t& out) { return answerSideOwnedPick(key, tag.side, out); }

// Numbers start at 1 and text entries at 0; without a text database the name is empty.
std::string minefieldName(uint32_t number) {
    if (activeTextDatabase == nullptr) return std::string();
    return activeTextDatabase->lookup("minefield name", int32_t(number) - 1);
}
