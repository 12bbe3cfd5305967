// The field works block of the saved battle (see field_works_state.h). Layout:
//   the fortifications: count, then each record;
//   the trenches (none when the trench row before holds them all): count, then per trench the index of the fortification that
//   made it (-1: none) and its record; a fortification's trench is made by the
//   fortification and takes the saved place, shape and spotting from the record;
//   the minefields: count, then each record and its check timer;
//   the IEDs: count, then per charge its list (0 waiting, 1 spent), its record
//   and its check timer.
// The battle's lists are set to the saved order at the end, since readers that
// register themselves append in their own order.
#include "battle/save/field_works_state.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "battle/battle.h"
#include "battle/save/battle_forces_state.h"
#include "core/io/stream.h"
#include "structures/fieldworks/fortification.h"
#include "structures/fieldworks/ied.h"
#include "structures/fieldworks/minefield.h"
#include "structures/fieldworks/trench.h"

namespace {

// Fewest bytes of a saved world-object part (stamp, radius, position,
// orientation, flag byte), and of each record built on it.
constexpr uint32_t kWorldObjectMinBytes = 4 + 4 + 12 + 16 + 1;
constexpr uint32_t kFortificationMinBytes = 5 + kWorldObjectMinBytes + 4 + 8;
constexpr uint32_t kTrenchRecordMinBytes = kWorldObjectMinBytes + 7;
constexpr uint32_t kTrenchEntryMinBytes = 4 + kTrenchRecordMinBytes;
constexpr uint32_t kMinefieldEntryMinBytes = 5 + kWorldObjectMinBytes + 5 + kSavedRunningTimerBytes;
constexpr uint32_t kIedEntryMinBytes = 1 + 5 + kWorldObjectMinBytes + 4 + kSavedRunningTimerBytes;

// The position of the pointer in the list, or -1.
template <class T>
int32_t indexIn(const std::vector<T*>& list, const T* object) {
    const auto it = std::find(list.begin(), list.end(), object);
    return it == list.end() ? -1 : int32_t(it - list.begin());
}

// Reads the count and as many records; each object read is handed to the battle
// (which owns it from then on) and then given what follows its record. The
// battle's list was empty, so it holds them in the saved order.
template <class Read, class Adopt>
BattleStateResult readOwnedRecords(Stream& s, uint32_t minBytes, Read read, Adopt adopt) {
    using enum BattleStateResult;
    uint32_t count = 0;
    if (!readBoundedCount(s, minBytes, count)) return BadCount;
    for (uint32_t i = 0; i < count; ++i) {
        auto object = read();
        if (!object) return BadStructure;
        if (!adopt(object.release())) return Truncated;
    }
    return Ok;
}

BattleStateResult readTrenches(Battle& b, Stream& s) {
    using enum BattleStateResult;
    uint32_t count = 0;
    if (!readBoundedCount(s, kTrenchEntryMinBytes, count)) return BadCount;
    std::vector<Trench*> order;
    order.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        int32_t owner = -1;
        if (!readI32(s, owner)) return Truncated;
        std::unique_ptr<Trench> t = Trench::read(s);
        if (!t) return BadStructure;
        if (owner < 0) {
            Trench* raw = t.release();
            b.registerTrench(raw);
            order.push_back(raw);
            continue;
        }
        // The trench of a fortification: made with it, shaped and spotted as saved.
        if (uint32_t(owner) >= b.fortifications.size()) return BadStructure;
        Trench* made = b.fortifications[size_t(owner)]->trench;
        if (!made || indexIn(order, made) >= 0) return BadStructure;
        // Where it lies is the saved place, not where the fortification's cell
        // puts it now: the ground under it may have been evened since.
        made->position = t->position;
        made->previousPosition = t->previousPosition;
        made->orientation = t->orientation;
        made->timeStamp = t->timeStamp;
        made->updateBounds();
        if (t->quarterTurns != Trench::kTurnsUnset) made->setShape(t->variant, t->quarterTurns, true);
        made->rebuildSurface();
        made->applySpotted(t->spottedTime);
        order.push_back(made);
    }
    // Trenches the file did not name (a fortification's own) keep their place after.
    for (Trench* t : b.trenches)
        if (indexIn(order, t) < 0) order.push_back(t);
    b.trenches = order;
    return Ok;
}

BattleStateResult readIeds(Battle& b, Stream& s, uint32_t version) {
    using enum BattleStateResult;
    uint32_t count = 0;
    if (!readBoundedCount(s, kIedEntryMinBytes, count)) return BadCount;
    std::vector<Ied*> lists[2];
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t list = 0;
        if (!readU8(s, list)) return Truncated;
        if (list > 1) return BadStructure;
        std::unique_ptr<Ied> ied = Ied::read(s, version);
        if (!ied) return BadStructure;
        // It listed itself by its outcome; the battle owns it from here, in the saved list.
        Ied* raw = ied.release();
        b.placeIedInList(list == 0, raw);
        lists[list].push_back(raw);
        if (!readRunningTimer(s, raw->checkTimer)) return Truncated;
    }
    b.primaryIeds = std::move(lists[0]);
    b.secondaryIeds = std::move(lists[1]);
    // A charge armed against a unit or vehicle names it by identifier; the forces are read.
    for (const auto* list : {&b.primaryIeds, &b.secondaryIeds})
        for (Ied* ied : *list) ied->resolveLinksAfterLoad();
    return Ok;
}

}  // namespace

bool trenchesInTheirOwnRow(const Battle& b, int32_t dataVersion) {
    const bool rowWritten = dataVersion < kBattleFieldWorksVersion || dataVersion >= kBattleTrenchFlagVersion;
    return rowWritten && !b.trenches.empty() && b.fortifications.empty();
}

void writeTrenchRow(const Battle& b, Stream& s, int32_t dataVersion) {
    const bool own = trenchesInTheirOwnRow(b, dataVersion);
    writeU8(s, own ? 1 : 0);
    if (!own) return;
    writeU32(s, uint32_t(b.trenches.size()));
    for (const Trench* t : b.trenches) t->save(s);
}

BattleStateResult readTrenchRow(Battle& b, Stream& s) {
    using enum BattleStateResult;
    uint8_t flag = 0;
    if (!readU8(s, flag)) return Truncated;
    if (flag > 1) return BadStructure;
    if (flag == 0) return Ok;
    return readOwnedRecords(
        s, kTrenchRecordMinBytes, [&] { return Trench::read(s); },
        [&](Trench* t) {
            b.registerTrench(t);
            return true;
        });
}

void writeBattleFieldWorks(const Battle& b, Stream& s, int32_t dataVersion) {
    writeU32(s, uint32_t(b.fortifications.size()));
    for (const Fortification* f : b.fortifications) f->save(s);

    // Trenches the row of their own held are not written twice.
    if (trenchesInTheirOwnRow(b, dataVersion)) {
        writeU32(s, 0);
    } else {
        writeU32(s, uint32_t(b.trenches.size()));
        for (const Trench* t : b.trenches) {
            int32_t owner = -1;
            for (size_t i = 0; i < b.fortifications.size(); ++i)
                if (b.fortifications[i]->trench == t) owner = int32_t(i);
            writeI32(s, owner);
            t->save(s);
        }
    }

    writeU32(s, uint32_t(b.minefields.size()));
    for (const Minefield* m : b.minefields) {
        m->save(s);
        writeRunningTimer(s, m->checkTimer);
    }

    writeU32(s, uint32_t(b.primaryIeds.size() + b.secondaryIeds.size()));
    for (int list = 0; list < 2; ++list)
        for (const Ied* ied : list == 0 ? b.primaryIeds : b.secondaryIeds) {
            writeU8(s, uint8_t(list));
            ied->save(s, uint32_t(dataVersion));
            writeRunningTimer(s, ied->checkTimer);
        }
}

BattleStateResult readBattleFieldWorks(Battle& b, Stream& s, int32_t dataVersion) {
    using enum BattleStateResult;
    if (!b.fortifications.empty() || !b.minefields.empty() || !b.primaryIeds.empty() || !b.secondaryIeds.empty())
        return NotEmpty;
    const uint32_t version = uint32_t(dataVersion);
    // A fortification lists itself through the field-works host as it is read.
    BattleStateResult r = readOwnedRecords(
        s, kFortificationMinBytes, [&] { return Fortification::read(s, version); },
        [&](Fortification* f) {
            b.registerFortification(f);
            return true;
        });
    if (r != Ok) return r;
    if (r = readTrenches(b, s); r != Ok) return r;
    r = readOwnedRecords(
        s, kMinefieldEntryMinBytes, [&] { return Minefield::read(s, version); },
        [&](Minefield* m) {
            b.registerMine(m);
            return readRunningTimer(s, m->checkTimer);
        });
    if (r != Ok) return r;
    return readIeds(b, s, version);
}
