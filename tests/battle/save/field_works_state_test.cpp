// The field works in the saved battle: fortifications, trenches, minefields and
// IEDs come back in their lists' order with their state and their check
// timers, an IED armed against a team still waits for that team, and the
// section read is written back to the same bytes; an older file holds none;
// counts and fortification indices that cannot be are refused.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../battle_test_support.h"
#include "battle/forces/battle_force_maker.h"
#include "battle/forces/battle_force_worlds.h"
#include "battle/links/field_works_battle_host.h"
#include "battle/turns/state_fingerprint.h"
#include "map/battle_map.h"
#include "structures/fieldworks/fortification.h"
#include "structures/fieldworks/ied.h"
#include "structures/fieldworks/minefield.h"
#include "structures/fieldworks/trench.h"
#include "structures/flavor_object.h"
#include "units/team/team.h"
#include "weapons/crew_served/crew_served_weapons.h"
#include "vehicles/vehicle.h"
#include "weapons/weapon/small_arms.h"
#include "weapons/weapon/weapon.h"

using namespace battletest;

namespace {

std::vector<uint8_t> worksSectionOf(Battle& b, int32_t version = kBattleFieldWorksVersion) {
    MemoryStream s(1 << 20);
    b.writeState(s, version);
    return std::vector<uint8_t>(s.data(), s.data() + s.size());
}

BattleStateResult readWorksSection(Battle& b, const std::vector<uint8_t>& bytes,
                                   int32_t version = kBattleFieldWorksVersion) {
    MemoryStream s(uint32_t(bytes.size() + 1));
    s.write(bytes.data(), uint32_t(bytes.size()));
    s.rewind();
    const BattleStateResult r = b.readState(s, version);
    if (r == BattleStateResult::Ok) EXPECT_EQ(s.remaining(), 0u) << "every byte was read";
    return r;
}

// Where two sections first differ, with their sizes (empty when they are the same).
std::string sectionDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a == b) return "";
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return "first difference at " + std::to_string(i) + " of " + std::to_string(a.size()) + " and " +
           std::to_string(b.size()) + " bytes";
}

void putU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

constexpr uint32_t kSavedTripodGunRow = 20;

// The field works block of a battle that has none: four zero counts, followed
// by the three counts of crew-served pieces that end the section.
constexpr size_t kEmptyWorksBytes = 4 * 4;
constexpr size_t kCrewServedListsBytes = 3 * 4;

class SavedFieldWorks : public BattleFixture {
protected:
    // A battle without a map in the orders row, its draws seeded and clocks armed.
    Battle& makeOrdersBattle() {
        Battle& b = make(10);
        env.setGameTime(60000);
        b.seedRandom(5);
        b.armGameClockTimers();
        return b;
    }
    // A trench record that reads back (its turns set).
    static std::vector<uint8_t> trenchRecord(int32_t spotted) {
        Trench t(1);
        t.variant = 3;
        t.quarterTurns = 2;
        t.spottedTime = spotted;
        t.position = Vec3(44.0f, 52.0f, 3.0f);
        MemoryStream s(256);
        t.save(s);
        return std::vector<uint8_t>(s.data(), s.data() + s.size());
    }
    // The empty battle's section with its field works block replaced by the bytes.
    std::vector<uint8_t> withWorks(const std::vector<uint8_t>& works,
                                   const std::vector<uint8_t>& crewServedLists = std::vector<uint8_t>(12, 0)) {
        std::vector<uint8_t> bytes = worksSectionOf(makeOrdersBattle());
        bytes.resize(bytes.size() - kEmptyWorksBytes - kCrewServedListsBytes);
        bytes.insert(bytes.end(), works.begin(), works.end());
        bytes.insert(bytes.end(), crewServedLists.begin(), crewServedLists.end());
        return bytes;
    }
};

TEST_F(SavedFieldWorks, ChargesFieldsAndTrenchesComeBackInOrderWithTheirTimers) {
    Battle& b = makeOrdersBattle();
    FieldWorkTag own, other;
    own.side = 0;
    other.side = 1;
    // Three charges: waiting, armed against anything, and spent.
    std::vector<Ied*> charges;
    for (const FieldWorkTag& tag : {own, other, own}) charges.push_back(new Ied(1, tag));  // the battle owns them
    charges[0]->position = Vec3(10.25f, 20.5f, 1.0f);
    charges[1]->trigger();
    charges[1]->detected = 1;
    charges[2]->outcome = IedOutcome::Exploded;
    b.placeIedInList(false, charges[2]);
    charges[0]->checkTimer.startMs = 59876;
    charges[0]->checkTimer.dueMs = 60376;
    // Two fields, one known and half marked.
    std::vector<Minefield*> fields;
    for (uint32_t type : {1u, 2u}) {
        auto* m = new Minefield(type, own);
        b.registerMine(m);
        fields.push_back(m);
    }
    fields[1]->known = 1;
    fields[1]->clearingWork = 270000;
    fields[1]->fieldState = MinefieldState::Marked;
    fields[1]->checkTimer.startMs = 59990;
    // A dug trench, spotted by the other side.
    auto trench = std::make_unique<Trench>(1);
    trench->setShape(4, 1, true);
    trench->position = Vec3(100.0f, 60.0f, 2.0f);
    trench->markSpotted();
    b.registerTrench(trench.release());

    const std::vector<uint8_t> saved = worksSectionOf(b);
    const BattleFingerprint before = battleStateFingerprint(b);
    struct Seen {
        Vec3 position;
        IedOutcome outcome;
        uint8_t detected;
        uint32_t triggerKind;
        uint32_t side, start, due;
        uint64_t id;
    };
    std::vector<Seen> seen;
    for (const auto* list : {&b.primaryIeds, &b.secondaryIeds})
        for (const Ied* i : *list)
            seen.push_back({i->position, i->outcome, i->detected, i->triggerRef.kind, i->tag.side,
                            i->checkTimer.startMs, i->checkTimer.dueMs, i->id});
    const int32_t spottedAt = b.trenches[0]->spottedTime;
    const uint64_t fieldId = fields[1]->id;

    Battle& loaded = make(kStartPlaceholderRow);
    ASSERT_EQ(readWorksSection(loaded, saved), BattleStateResult::Ok);
    ASSERT_EQ(loaded.primaryIeds.size(), 2u);
    ASSERT_EQ(loaded.secondaryIeds.size(), 1u);
    size_t k = 0;
    for (const auto* list : {&loaded.primaryIeds, &loaded.secondaryIeds})
        for (const Ied* i : *list) {
            SCOPED_TRACE(k);
            const Seen& s = seen[k++];
            EXPECT_EQ(i->position, s.position);
            EXPECT_EQ(i->outcome, s.outcome);
            EXPECT_EQ(i->detected, s.detected);
            EXPECT_EQ(i->triggerRef.kind, s.triggerKind);
            EXPECT_EQ(i->tag.side, s.side);
            EXPECT_EQ(i->checkTimer.startMs, s.start) << "the check keeps its phase";
            EXPECT_EQ(i->checkTimer.dueMs, s.due);
            EXPECT_EQ(i->id, s.id);
            EXPECT_EQ(iedRegistry.find(s.id), i);
        }
    ASSERT_EQ(loaded.minefields.size(), 2u);
    EXPECT_EQ(loaded.minefields[1]->id, fieldId);
    EXPECT_EQ(loaded.minefields[1]->clearingWork, 270000);
    EXPECT_EQ(loaded.minefields[1]->fieldState, MinefieldState::Marked);
    EXPECT_EQ(loaded.minefields[1]->checkTimer.startMs, 59990u);
    ASSERT_EQ(loaded.trenches.size(), 1u);
    EXPECT_EQ(loaded.trenches[0]->variant, 4u);
    EXPECT_EQ(loaded.trenches[0]->quarterTurns, 1u);
    EXPECT_EQ(loaded.trenches[0]->spottedTime, spottedAt);
    EXPECT_EQ(battleStateFingerprint(loaded), before);
    EXPECT_EQ(sectionDifference(worksSectionOf(loaded), saved), "") << "read and written again, the same bytes";
}

TEST_F(SavedFieldWorks, CrewServedPiecesComeBackInTheirListsInOrder) {
    Battle& b = makeOrdersBattle();
    ASSERT_NE(b.forceWorlds, nullptr);
    EquipmentOwnerTag tag;
    tag.nation = 1;
    // Three tripod guns of the kit: the first and third set up, the second packed.
    std::vector<Weapon*> guns;
    for (int k = 0; k < 3; ++k) {
        auto gun = createWeapon(kSavedTripodGunRow, tag, 2, nullptr);
        ASSERT_NE(gun, nullptr);
        ASSERT_NE(gun->worldPart(), nullptr);
        guns.push_back(gun.get());
        b.forceWorlds->soldiers.equipment.adopt(std::move(gun));
    }
    guns[2]->deploy();
    guns[0]->deploy();
    auto wires = [](const std::vector<DeployedWeapon*>& list) {
        std::vector<uint16_t> ids;
        for (const DeployedWeapon* w : list) ids.push_back(w->wireId());
        return ids;
    };
    const std::vector<uint16_t> inPlay = wires(b.primaryWeapons), packed = wires(b.secondaryWeapons);
    ASSERT_EQ(inPlay.size(), 2u);
    ASSERT_EQ(packed.size(), 1u);
    const std::vector<uint8_t> saved = worksSectionOf(b);

    Battle& loaded = make(kStartPlaceholderRow);
    ASSERT_EQ(readWorksSection(loaded, saved), BattleStateResult::Ok);
    EXPECT_EQ(wires(loaded.primaryWeapons), inPlay) << "the pieces set up, in the order they were";
    EXPECT_EQ(wires(loaded.secondaryWeapons), packed);
    EXPECT_TRUE(loaded.waitingWeapons.empty());
    EXPECT_EQ(sectionDifference(worksSectionOf(loaded), saved), "") << "read and written again, the same bytes";
}

TEST_F(SavedFieldWorks, AnOlderFileHoldsNoFieldWorksAndTheBattleGoesOnWithout) {
    Battle& b = makeOrdersBattle();
    b.registerMine(new Minefield(1, FieldWorkTag{}));  // the battle owns it
    auto trench = std::make_unique<Trench>(0);
    trench->setShape(1, 0, true);
    b.registerTrench(trench.release());
    const std::vector<uint8_t> older = worksSectionOf(b, kBattleForcesVersion);
    const std::vector<uint8_t> newer = worksSectionOf(b);
    EXPECT_GT(newer.size(), older.size());
    Battle& loaded = make(kStartPlaceholderRow);
    ASSERT_EQ(readWorksSection(loaded, older, kBattleForcesVersion), BattleStateResult::Ok);
    // The older layout's own trench row (trenches without fortifications) holds the trench.
    ASSERT_EQ(loaded.trenches.size(), 1u);
    EXPECT_EQ(loaded.trenches[0]->variant, 1u);
    EXPECT_TRUE(loaded.minefields.empty());
    EXPECT_TRUE(loaded.primaryIeds.empty());
}

// Trenches where no fortification stands are written in the trench row of
// their own behind its flag; with a fortification, or in the field-works
// layouts before the flag, they go in the field works block. Each layout reads
// back and writes again the same bytes.
TEST_F(SavedFieldWorks, TheTrenchFlagSaysWhereTheTrenchesAre) {
    struct Case {
        const char* what;
        int32_t version;
        bool withFortification;
        bool flag;  // the trench row holds the trenches
    };
    const Case cases[] = {
        {"trenches alone, newest layout", kBattleStateVersion, false, true},
        {"trenches and wire, newest layout", kBattleStateVersion, true, false},
        {"trenches alone, the field-works layout before the flag", kBattleOtherOptionsVersion, false, false},
        {"trenches alone, the layout before the field works", kBattleForcesVersion, false, true},
    };
    // Where the flag stands: the first byte where a section with a lone trench
    // differs from the one without (the layouts agree up to there).
    auto flagPosition = [&](int32_t version) {
        const bool rowWritten = version < kBattleFieldWorksVersion || version >= kBattleTrenchFlagVersion;
        const int32_t rowVersion = rowWritten ? version : kBattleStateVersion;
        const std::vector<uint8_t> none = worksSectionOf(makeOrdersBattle(), rowVersion);
        Battle& b = makeOrdersBattle();
        b.registerTrench(new Trench(0));  // the battle owns it
        const std::vector<uint8_t> one = worksSectionOf(b, rowVersion);
        size_t at = 0;
        while (at < none.size() && none[at] == one[at]) ++at;
        EXPECT_EQ(none[at], 0u);
        EXPECT_EQ(one[at], 1u);
        return at;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t flagAt = flagPosition(c.version);
        Battle& b = makeOrdersBattle();
        FieldWorkTag own;
        own.side = 1;
        for (uint32_t variant : {2u, 5u}) {
            auto trench = std::make_unique<Trench>(1);
            trench->setShape(variant, 3, true);
            trench->position = Vec3(40.0f + 8.0f * float(variant), 60.0f, 1.5f);
            b.registerTrench(trench.release());
        }
        b.trenches[1]->markSpotted();
        if (c.withFortification) b.registerFortification(new Fortification(kFortWire, own, Vec3(80, 90, 0), 3.0f));
        const std::vector<uint8_t> saved = worksSectionOf(b, c.version);
        ASSERT_LT(flagAt, saved.size());
        EXPECT_EQ(saved[flagAt], c.flag ? 1u : 0u);
        const int32_t spottedAt = b.trenches[1]->spottedTime;

        Battle& loaded = make(kStartPlaceholderRow);
        ASSERT_EQ(readWorksSection(loaded, saved, c.version), BattleStateResult::Ok);
        if (c.version >= kBattleFieldWorksVersion || c.flag) {
            ASSERT_EQ(loaded.trenches.size(), 2u);
            EXPECT_EQ(loaded.trenches[0]->variant, 2u);
            EXPECT_EQ(loaded.trenches[1]->variant, 5u);
            EXPECT_EQ(loaded.trenches[1]->quarterTurns, 3u);
            EXPECT_EQ(loaded.trenches[1]->position, Vec3(80.0f, 60.0f, 1.5f));
            EXPECT_EQ(loaded.trenches[1]->spottedTime, spottedAt);
            EXPECT_EQ(loaded.trenches[0]->spottedTime, -1);
        }
        EXPECT_EQ(sectionDifference(worksSectionOf(loaded, c.version), saved), "")
            << "read and written again, the same bytes";
        // A flag that is neither 0 nor 1 is refused.
        std::vector<uint8_t> bad = saved;
        bad[flagAt] = 2;
        Battle& refused = make(kStartPlaceholderRow);
        EXPECT_EQ(readWorksSection(refused, bad, c.version), BattleStateResult::BadStructure);
        if (!c.flag) continue;
        // Every cut inside the trench row is refused.
        for (size_t cut = flagAt + 1; cut < flagAt + 4 + 2 * trenchRecord(-1).size(); cut += 7) {
            Battle& cutShort = make(kStartPlaceholderRow);
            EXPECT_NE(readWorksSection(cutShort, std::vector<uint8_t>(saved.begin(), saved.begin() + long(cut)),
                                       c.version),
                      BattleStateResult::Ok)
                << cut;
        }
    }
}

TEST_F(SavedFieldWorks, CountsAndIndicesThatCannotBeAreRefused) {
    const std::vector<uint8_t> trench = trenchRecord(-1);
    auto works = [&](int32_t owner, uint32_t trenchCount) {
        std::vector<uint8_t> w(4, 0);  // no fortifications
        w.resize(w.size() + 4);
        putU32(w, 4, trenchCount);
        for (uint32_t i = 0; i < trenchCount && i < 2; ++i) {
            const size_t at = w.size();
            w.resize(at + 4);
            putU32(w, at, uint32_t(owner));
            w.insert(w.end(), trench.begin(), trench.end());
        }
        w.resize(w.size() + 8, 0);  // no minefields, no charges
        return w;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        BattleStateResult expected;
    };
    std::vector<Case> cases = {
        {"a trench of its own", works(-1, 1), BattleStateResult::Ok},
        {"a trench of a fortification the file does not hold", works(0, 1), BattleStateResult::BadStructure},
        {"a trench of fortification 7", works(7, 1), BattleStateResult::BadStructure},
        {"more trenches than the bytes hold", works(-1, 0x10000000u), BattleStateResult::BadCount},
    };
    // Each of the four counts as large as a file could claim.
    for (size_t list = 0; list < 4; ++list) {
        std::vector<uint8_t> w(kEmptyWorksBytes, 0);
        putU32(w, list * 4, 0x7FFFFFFFu);
        cases.push_back({"a huge count", w, BattleStateResult::BadCount});
    }
    const std::vector<uint8_t> noWorks(kEmptyWorksBytes, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = withWorks(c.bytes);
        Battle& b = make(kStartPlaceholderRow);
        EXPECT_EQ(readWorksSection(b, bytes), c.expected);
        if (c.expected == BattleStateResult::Ok) {
            ASSERT_EQ(b.trenches.size(), 1u);
            EXPECT_EQ(b.trenches[0]->variant, 3u);
            EXPECT_EQ(b.trenches[0]->quarterTurns, 2u);
        }
    }
    // A crew-served piece the forces do not hold, and more pieces than bytes.
    struct CrewCase {
        std::vector<uint8_t> lists;
        BattleStateResult expected;
    };
    for (const CrewCase& c : {CrewCase{{1, 0, 0, 0, 0xE7, 0x03, 0, 0, 0, 0, 0, 0, 0, 0}, BattleStateResult::BadForces},
                              CrewCase{{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0}, BattleStateResult::BadCount}}) {
        // The section is made first: making it starts a battle of its own,
        // which would take the place of (and free) one made before it.
        const std::vector<uint8_t> section = withWorks(noWorks, c.lists);
        Battle& b = make(kStartPlaceholderRow);
        EXPECT_EQ(readWorksSection(b, section), c.expected);
    }
    // Every cut of a block holding a trench is refused, never read past its end.
    const std::vector<uint8_t> whole = withWorks(works(-1, 1));
    for (size_t cut = whole.size() - trench.size() - 28; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        Battle& b = make(kStartPlaceholderRow);
        EXPECT_NE(readWorksSection(b, std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut))),
                  BattleStateResult::Ok);
    }
}

// ---- The village in its deployment ----

constexpr uint32_t kSavedTankRow = 1;  // a medium tank
constexpr uint32_t kSavedMountedWeaponType = 1;

class VillageFieldWorks : public BattleWithDataFixture {
protected:
    // Open ground for a row of three cells, their centres 8 m apart along x.
    static bool openRow(const Battle& b, Vec3& at) {
        for (float cy = 60.0f; cy < float(b.map->tileRows) - 60.0f; cy += 8.0f)
            for (float cx = 60.0f; cx < float(b.map->tileRowLength) - 80.0f; cx += 8.0f) {
                at = Vec3(std::floor(cx / 8.0f) * 8.0f + 3.5f, std::floor(cy / 8.0f) * 8.0f + 3.5f, 0.0f);
                bool open = true;
                for (int k = 0; k < 3 && open; ++k)
                    open = openGroundAround(b, at + Vec3(8.0f * float(k), 0.0f, 0.0f), 5, OpenGround::WalkableAndDrivable);
                if (open) return true;
            }
        return false;
    }
};

TEST_F(VillageFieldWorks, FortificationsSavedInTheDeploymentStampTheSameMapAsTheOnesNeverSaved) {
    env.mode = env.stored = 1;
    Battle& b = make(kStartPlaceholderRow);
    if (!startVillage(b)) GTEST_SKIP() << "no village map in the data";
    Vec3 at;
    ASSERT_TRUE(openRow(b, at)) << "open ground for three cells";
    FieldWorkTag own;
    own.side = 0;
    // Two joined trench cells and wire beside them, and a field behind.
    for (int k = 0; k < 2; ++k)
        connectFortification(b.forceMaker->makeFortification(kFortTrench, own, at + Vec3(8.0f * float(k), 0, 0), 0.0f));
    connectFortification(b.forceMaker->makeFortification(kFortWire, own, at + Vec3(16.0f, 0, 0), 2.0f + 16.0f * 6.0f));
    ASSERT_EQ(b.fortifications.size(), 3u);
    ASSERT_EQ(b.trenches.size(), 2u);
    const std::vector<uint8_t> saved = worksSectionOf(b);
    const BattleFingerprint before = battleStateFingerprint(b);
    struct TrenchSeen {
        uint32_t variant, turns;
    };
    std::vector<TrenchSeen> shapes;
    for (const Trench* t : b.trenches) shapes.push_back({t->variant, t->quarterTurns});
    const uint32_t wireEnds[2] = {b.fortifications[2]->wireEnds[0], b.fortifications[2]->wireEnds[1]};
    // The deployment ends: the works are stamped into the map.
    stampBattleFortifications(b);
    const BattleFingerprint stamped = battleStateFingerprint(b);
    EXPECT_NE(stamped.mapEdits, before.mapEdits) << "the trenches were dug into the map";

    Battle& loaded = make(kStartPlaceholderRow);
    ASSERT_EQ(readWorksSection(loaded, saved), BattleStateResult::Ok);
    ASSERT_EQ(loaded.fortifications.size(), 3u);
    ASSERT_EQ(loaded.trenches.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(loaded.fortifications[i]->trench, loaded.trenches[i]) << "each trench is its fortification's";
        EXPECT_EQ(loaded.trenches[i]->variant, shapes[i].variant) << i;
        EXPECT_EQ(loaded.trenches[i]->quarterTurns, shapes[i].turns) << i;
    }
    EXPECT_EQ(loaded.fortifications[2]->wireEnds[0], wireEnds[0]);
    EXPECT_EQ(loaded.fortifications[2]->wireEnds[1], wireEnds[1]);
    EXPECT_EQ(battleStateFingerprint(loaded), before);
    EXPECT_EQ(sectionDifference(worksSectionOf(loaded), saved), "") << "read and written again, the same bytes";
    stampBattleFortifications(loaded);
    EXPECT_EQ(battleStateFingerprint(loaded), stamped) << "the loaded deployment stamps the same map";
}

// The vehicles' mounted weapons as the kit's equipment makes them.
Weapon* kitMountedWeapon(Vehicle&, uint32_t, const VehicleSystemRow&, uint32_t, uint32_t) {
    if (!battleInstance || !battleInstance->forceWorlds) return nullptr;
    EquipmentOwnerTag owner;
    owner.nation = 1;
    return battleInstance->forceWorlds->soldiers.equipment.makeSmallArms(kSavedMountedWeaponType, owner, 3);
}

TEST_F(VillageFieldWorks, AVehicleKeepsItsMountedWeaponsAndTheirIdentifiers) {
    env.mode = env.stored = 1;
    struct FactoryGuard {
        FactoryGuard() { vehicleWeaponFactory = kitMountedWeapon; }
        ~FactoryGuard() { vehicleWeaponFactory = nullptr; }
    } factory;
    Battle& b = make(kStartPlaceholderRow);
    if (!startVillage(b)) GTEST_SKIP() << "no village map in the data";
    Vec3 at;
    ASSERT_TRUE(openRow(b, at));
    Vehicle* tank = makeForceVehicle(b, kSavedTankRow, 0);
    ASSERT_NE(tank, nullptr);
    std::vector<std::pair<uint64_t, int32_t>> mounted;  // id and rounds loaded
    for (const VehicleComponentState& c : tank->components)
        if (c.object) mounted.push_back({c.object->id(), c.object->roundsLoaded});
    ASSERT_FALSE(mounted.empty()) << "a tank carries weapons";
    const uint32_t tankWire = tank->wireId();
    const std::vector<uint8_t> saved = worksSectionOf(b);

    Battle& loaded = make(kStartPlaceholderRow);
    ASSERT_EQ(readWorksSection(loaded, saved), BattleStateResult::Ok);
    const Vehicle* back = nullptr;
    for (const Vehicle* v : loaded.primaryVehicles)
        if (v->wireId() == tankWire) back = v;
    ASSERT_NE(back, nullptr);
    std::vector<std::pair<uint64_t, int32_t>> mountedBack;
    for (const VehicleComponentState& c : back->components)
        if (c.object) mountedBack.push_back({c.object->id(), c.object->roundsLoaded});
    EXPECT_EQ(mountedBack, mounted);
}

}  // namespace
