// What a loaded battle needs to go on exactly as the one never saved, beyond
// what its objects' records show: the identifier counters as they stood (not
// pushed on by the reading), a vehicle's last hit in its saved record (its
// replication record reads back to the same bytes), the concealment timers'
// phases, and contacts walked in the order of their identifiers rather than of
// their addresses. The whole section written again after a load is the same
// to the byte.
#include <algorithm>
#include <string>
#include <vector>

#include "../battle_test_support.h"
#include "saved_section_support.h"
#include "units/combat/combatant.h"
#include "units/id_registry.h"
#include "vehicles/vehicle.h"

using namespace battletest;

// Named: the test files of a folder may share one translation unit.
namespace exactresume {

// Declared here, so that the section helpers of another test file sharing the
// translation unit stay hidden.
using savedsection::Bytes;
using savedsection::readSection;
using savedsection::sectionDifference;
using savedsection::sectionOf;

constexpr uint32_t kMediumTankRow = 1;

template <class Write>
Bytes bytesOf(Write write) {
    MemoryStream s(1 << 12);
    write(s);
    return Bytes(s.data(), s.data() + s.size());
}

struct TimerPhase {
    uint32_t start, due, period;
    bool operator==(const TimerPhase&) const = default;
};
TimerPhase phaseOf(const PeriodicTimer& t) { return {t.startMs, t.dueMs, t.periodMs}; }

// The counter reading a saved battle ends on: the saved one, unless an object
// registered now already holds it or a later identifier.
TEST(SavedIdCounters, TheCounterComesBackAsSavedAndNeverAtARegisteredIdentifier) {
    struct Case {
        const char* what;
        std::vector<uint64_t> registered;
        uint64_t issuedWhileReading;  // identifiers issued and dropped by the reading
        uint64_t saved;
        uint64_t expected;
    };
    const Case cases[] = {
        {"reading issued past the saved counter", {3, 7}, 20, 9, 9},
        {"the saved counter above every object", {3, 7}, 0, 12, 12},
        {"a registered object at the saved counter", {3, 9}, 0, 9, 10},
        {"nothing registered", {}, 5, 2, 2},
        {"none saved leaves the counter", {4}, 0, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IdRegistry<int> registry;
        int object = 0;
        for (uint64_t id : c.registered) {
            registry.add(id, &object);
            registry.noteLoadedId(id);
        }
        for (uint64_t i = 0; i < c.issuedWhileReading; ++i) (void)registry.issueId();
        if (c.saved == 0) (void)registry.issueId();  // 4 registered, then one issued: 6 next
        registry.restoreNextId(c.saved);
        EXPECT_EQ(registry.peekNextId(), c.expected);
    }
}

class ExactResume : public BattleWithDataFixture {
protected:
    // The village started in mode 1 with a medium tank of the side added; null
    // without the data (the battle then has no map) or when the tank is not made.
    Vehicle* startVillageWithTank(uint32_t side) {
        env.mode = env.stored = 1;
        Battle& b = make(kStartPlaceholderRow);
        if (!startVillage(b)) return nullptr;
        return makeForceVehicle(b, kMediumTankRow, side);
    }
};

TEST_F(ExactResume, TheVillageWithAHitTankComesBackToTheByteWithItsCountersAndTimerPhases) {
    Vehicle* tank = startVillageWithTank(0);
    if (!battle->map) GTEST_SKIP() << "no village map in the data";
    ASSERT_NE(tank, nullptr);
    Battle& b = *battle;
    // The crew felt a hit: its replication record carries it.
    tank->lastHit.time = 41250;
    tank->lastHit.count = 2;
    tank->lastHit.parts = {4, 1, 7};
    tank->lastHit.flag = 1;
    // Concealment tests at phases no fresh object would draw.
    tank->concealmentTimer.startMs = 777;
    tank->concealmentTimer.dueMs = 777 + tank->concealmentTimer.periodMs;
    // Identifiers were issued and dropped (rounds fired and gone).
    for (int i = 0; i < 40; ++i) (void)projectileRegistry.issueId();

    const uint32_t tankWire = tank->wireId();
    const Bytes tankState = bytesOf([&](Stream& s) { tank->writeState(s); });
    const TimerPhase tankPhase = phaseOf(tank->concealmentTimer);
    const uint64_t counters[] = {unitRegistry.peekNextId(), soldierRegistry.peekNextId(), vehicleRegistry.peekNextId(),
                                 weaponRegistry.peekNextId(), projectileRegistry.peekNextId()};
    const Bytes saved = sectionOf(b);

    Battle& loaded = make(kStartPlaceholderRow);
    ASSERT_EQ(readSection(loaded, saved), BattleStateResult::Ok);
    const uint64_t countersAfter[] = {unitRegistry.peekNextId(), soldierRegistry.peekNextId(),
                                      vehicleRegistry.peekNextId(), weaponRegistry.peekNextId(),
                                      projectileRegistry.peekNextId()};
    for (size_t i = 0; i < std::size(counters); ++i) EXPECT_EQ(countersAfter[i], counters[i]) << "registry " << i;

    Vehicle* tankBack = vehicleRegistry.find(idFromWire(tankWire));
    ASSERT_NE(tankBack, nullptr);
    EXPECT_EQ(tankBack->lastHit.count, 2);
    EXPECT_EQ(sectionDifference(bytesOf([&](Stream& s) { tankBack->writeState(s); }), tankState), "")
        << "the replication record of the loaded tank";
    EXPECT_EQ(phaseOf(tankBack->concealmentTimer), tankPhase);

    EXPECT_EQ(sectionDifference(sectionOf(loaded), saved), "") << "the section written again";
}

TEST_F(ExactResume, ContactsAreWalkedByIdentifierWhereverTheyLie) {
    Vehicle* first = startVillageWithTank(1);
    if (!battle->map) GTEST_SKIP() << "no village map in the data";
    ASSERT_NE(first, nullptr);
    std::vector<Vehicle*> tanks = {first};
    for (int i = 0; i < 4; ++i) {
        tanks.push_back(makeForceVehicle(*battle, kMediumTankRow, 1));
        ASSERT_NE(tanks.back(), nullptr);
    }
    // Entered from the highest address down.
    std::sort(tanks.begin(), tanks.end(), [](Vehicle* x, Vehicle* y) { return x > y; });
    CombatantSet contacts;
    CombatantMap<uint64_t> sightings;
    for (Vehicle* v : tanks) {
        contacts.insert(v);
        sightings[v] = v->id();
    }
    std::vector<uint64_t> walked, walkedSightings;
    for (Combatant* c : contacts) walked.push_back(c->contactOrderId());
    for (const auto& [c, id] : sightings) walkedSightings.push_back(id);
    ASSERT_EQ(walked.size(), tanks.size());
    EXPECT_TRUE(std::is_sorted(walked.begin(), walked.end())) << "by the vehicles' ids";
    EXPECT_EQ(walkedSightings, walked);
    EXPECT_NE(walked.front(), 0u);
}

}  // namespace exactresume
