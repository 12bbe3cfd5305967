// Weapon ammunition, casualty marker and support sync records through the
// journal's queue form, and the weapons' reports turned into records by the
// journal's poster under the posting rule.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "journal/journal_test_support.h"
#include "journal/records/effect/effect_records.h"
#include "journal/records/projectile/projectile_records.h"
#include "journal/records/support/support_records.h"
#include "journal/records/support/weapon_journal_poster.h"
#include "soldiers/soldier.h"
#include "units/id_registry.h"
#include "weapons/ammunition_table.h"
#include "weapons/weapon/table_weapon.h"
#include "support/test_soldier.h"

namespace {

// The link lambdas capture nothing and leave what they receive in these statics. They outlive a
// test, so SetUp has to empty them.
struct SupportSeen {
    static inline std::vector<std::pair<Soldier*, int8_t>> markers;
    static inline std::vector<uint32_t> supportValues, formationValues;
};

// Lets a test switch the posting rule through a plain member, without building a real battle.
class PostingJournalBattle : public JournalBattle {
public:
    bool records = true;
    bool mayPost() const override { return records; }
    void retireIed(Ied*) override {}
};

constexpr uint32_t kSupportTestRifleRow = 80;

class SupportRecords : public journaltest::EnvironmentFixture {
protected:
    // Must be declared before the reference below, because members are initialised in declaration
    // order and the reference is bound to this object.
    std::unique_ptr<Soldier> soldierOwned = makeTestSoldier();
    Soldier& soldier = *soldierOwned;
    static constexpr uint64_t kSoldierId = 21;
    PostingJournalBattle battle;
    void SetUp() override {
        EnvironmentFixture::SetUp();
        // Ids left by an earlier test would otherwise still resolve, and 999 has to stay unknown
        // here.
        clearAllIdRegistries();
        env.setLoadedDataVersion(kNewestDataVersion);
        soldierRegistry.add(kSoldierId, &soldier);
        SupportSeen::markers.clear();
        SupportSeen::supportValues.clear();
        SupportSeen::formationValues.clear();
        supportRecordLinks.addCasualtyMarker = [](Soldier& s, int8_t cause) {
            SupportSeen::markers.emplace_back(&s, cause);
        };
        // Battery and aircraft records both end up in this one reader, so their values share a
        // list in the order of applying.
        supportRecordLinks.readSupportState = [](Stream& s) {
            uint32_t v = 0;
            if (!readU32(s, v)) return false;
            SupportSeen::supportValues.push_back(v);
            return true;
        };
        supportRecordLinks.readFormationState = [](Stream& s) {
            uint32_t v = 0;
            if (!readU32(s, v)) return false;
            SupportSeen::formationValues.push_back(v);
            return true;
        };
    }
    void TearDown() override {
        supportRecordLinks = SupportRecordLinks();
        uninstallJournalWeaponPoster();
        // The pointer may refer to the fixture's own battle, which is destroyed with the fixture.
        journalBattle = nullptr;
        // The registry holds a bare pointer to the fixture's soldier, so it is emptied before the
        // soldier goes.
        clearAllIdRegistries();
        EnvironmentFixture::TearDown();
    }
};

TEST_F(SupportRecords, EveryTypeRoundTripsAndAppliesTwiceToTheSameState) {
    TableWeapon rifle(kSupportTestRifleRow, 5);
    const uint32_t loaded = rifle.defaultAmmunitionType();
    auto* ammunition = new WeaponAmmunitionJournalRecord;
    // The fields are time, weapon id, ammunition type and rounds. The weapon is named by its id
    // alone, so the rifle has to live until the records are applied.
    ammunition->body = {0, uint16_t(rifle.id()), loaded, 4};
    auto* marker = new CasualtyMarkerRecord;
    marker->soldierId = uint16_t(kSoldierId);
    marker->cause = int8_t(CasualtyCause::Surrender);
    auto* markerOfNobody = new CasualtyMarkerRecord;
    // No soldier has this id, so applying the record adds no marker: two passes give 2 markers,
    // not 4.
    markerOfNobody->soldierId = 999;
    auto* battery = new BatteryStateRecord;
    battery->subjectId = 3;
    writeU32(battery->record, 0xBA77);
    auto* aircraft = new AircraftStateRecord;
    writeU32(aircraft->record, 0xA1);
    auto* formation = new FormationStateRecord;
    writeU32(formation->record, 0xF0);
    RecordQueue back = journaltest::roundTripQueue({ammunition, marker, markerOfNobody, battery, aircraft, formation});

    // The second pass stands for a replay that was rewound. State must be set and not added to, so
    // the rifle still has 4 rounds afterwards.
    for (int pass = 0; pass < 2; ++pass)
        for (const RecordPtr& r : back) r->apply(r->time, r->time);
    EXPECT_EQ(rifle.loadedType, loaded);
    EXPECT_EQ(rifle.roundsLoaded, 4);
    EXPECT_EQ(SupportSeen::markers.size(), 2u);
    EXPECT_EQ(SupportSeen::markers.front(), std::make_pair(&soldier, int8_t(CasualtyCause::Surrender)));
    // Both payloads are read from their first byte again in the second pass, so the pair repeats
    // in queue order.
    EXPECT_EQ(SupportSeen::supportValues, (std::vector<uint32_t>{0xBA77, 0xA1, 0xBA77, 0xA1}));
    EXPECT_EQ(SupportSeen::formationValues, (std::vector<uint32_t>{0xF0, 0xF0}));
}

TEST_F(SupportRecords, AnAmmunitionIdNotInTheTableLoadsRowOne) {
    TableWeapon rifle(kSupportTestRifleRow, 5);
    MemoryStream s(32);
    writeU32(s, 1);
    writeValues(s, WeaponAmmunitionJournalRecord::kType, uint8_t(0), uint16_t(0));
    // The third word is read as a signed number, which turns 0xFFFF into -1. The count is kept as
    // it is, unlike the unknown ammunition id.
    writeValues(s, uint16_t(rifle.id()), uint16_t(0xFFFE), uint16_t(0xFFFF));  // -1 rounds
    s.rewind();
    RecordQueue back;
    ASSERT_TRUE(EventJournal::readQueue(s, back));
    const auto& r = static_cast<WeaponAmmunitionJournalRecord&>(*back.front());
    // The replacement by row 1 has already happened in the reader, since the record is never
    // applied here.
    EXPECT_EQ(r.body.type, 1u);
    EXPECT_EQ(r.body.rounds, -1);
}

TEST_F(SupportRecords, ASyncRecordLongerThanItsBytesDoesNotRead) {
    MemoryStream s(32);
    writeU32(s, 1);
    // After the subject id 3 comes a length of 64, but only 4 bytes follow. The whole read fails
    // and no half-filled record reaches the queue.
    writeValues(s, BatteryStateRecord::kType, uint8_t(0), uint16_t(0), uint16_t(3), uint32_t(64), uint32_t(1));
    s.rewind();
    RecordQueue back;
    EXPECT_FALSE(EventJournal::readQueue(s, back));
    EXPECT_TRUE(back.empty());
}

TEST_F(SupportRecords, TheWeaponsReportsBecomeRecordsOnlyWhileTheJournalRecords) {
    // Has to come before the first use of weaponJournal, which then leads to the journal's poster.
    installJournalWeaponPoster();
    struct Case {
        bool battleExists, records;
        size_t expected;
    };
    // The last case has the battle willing to record but not reachable, so shouldRecord must also
    // answer no when journalBattle is null.
    for (const Case& c : {Case{true, true, 6}, Case{true, false, 0}, Case{false, true, 0}}) {
        // Without this the six records of the first case would be counted again in the next one.
        EventJournal::clearCurrent();
        battle.records = c.records;
        journalBattle = c.battleExists ? &battle : nullptr;
        // Reports are posted only after this question, so the two cases that refuse leave the
        // queue empty.
        if (weaponJournal->shouldRecord()) {
            weaponJournal->post(WeaponAmmunitionRecord{100, 1, 3, 5});
            weaponJournal->post(ProjectileLaunchRecord{110, 9, 3, 1, 0, 0, 0, {1, 2, 3}, {4, 5, 6}});
            weaponJournal->post(ProjectileFlightRecord{120, 9, {1, 2, 3}, {4, 5, 6}, false, {}});
            // Differs from the report before it in the flag after the two vectors, and that alone
            // turns it into type 53 instead of 52.
            weaponJournal->post(ProjectileFlightRecord{130, 9, {1, 2, 3}, {4, 5, 6}, true, {}});
            weaponJournal->post(ProjectileEndRecord{140, 9});
            ExplosionRecord blast;
            blast.time = 150;
            weaponJournal->post(blast);
        }
        ASSERT_EQ(currentEventQueue.size(), c.expected);
        if (c.expected == 0) continue;
        const std::vector<uint8_t> types{85, 51, 52, 53, 54, 75};
        for (size_t i = 0; i < types.size(); ++i) {
            EXPECT_EQ(currentEventQueue[i]->type(), types[i]);
            // Each report keeps its own time: the one at index 3 was posted with 130, which is 100
            // + 10 * 3.
            EXPECT_EQ(currentEventQueue[i]->time, 100u + 10u * i);
        }
        // Index 2 is the first flight report, whose projectile id 9 has become the record's
        // subject.
        EXPECT_EQ(static_cast<ProjectileTrackJournalRecord&>(*currentEventQueue[2]).subjectId, 9u);
    }
}

}  // namespace
