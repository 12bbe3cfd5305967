// The unit, squad and team records as a journal queue from a saved game, a
// turn file or a peer: read under the data version of the first byte, then
// applied twice to a registered squad and team. Reading must stop cleanly and
// what was read must write and read back again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/io/stream.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"
#include "journal_fuzz_queue.h"
#include "journal/records/unit/team_records.h"
#include "journal/records/unit/unit_records.h"
#include "units/tables/unit_condition.h"
#include "units/unit.h"

namespace {
class UnitRecordsFuzzEnvironment : public BattleEnvironment {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    static UnitRecordsFuzzEnvironment env;
    installBattleEnvironment(&env);
    env.setLoadedDataVersion(data[0] < 200 ? data[0] : kNewestDataVersion);
    // Identifiers 1 and 2 at the first run; the fuzzer's records name them.
    static Squad* squad = new Squad;
    static Team* team = new Team;
    unitRecordLinks.readTeamRecord = [](Stream& s) {
        uint32_t v = 0;
        return readU32(s, v);
    };
    unitRecordLinks.readSquadRecord = unitRecordLinks.readTeamRecord;
    unitRecordLinks.setTeamEventQueue = [](Team&, const TeamEventQueue& q) {
        if (q.entries.size() > TeamEventQueue::kLargestQueue) std::abort();
    };
    teamRecordLinks.setSquadTeams = [](Squad&, const std::vector<Team*>& teams) {
        for (Team* t : teams)
            if (!t) std::abort();  // unregistered teams are left out
    };
    teamRecordLinks.setTeamSoldiers = [](Team&, const std::vector<Soldier*>& soldiers) {
        if (soldiers.size() > 0xFF) std::abort();
    };
    teamRecordLinks.setTeamContactPositions = [](Team&, const ContactPositionLists& lists) {
        for (const auto& list : lists.entries)
            for (const auto& e : list)
                if (e.seen.time == 0) std::abort();  // 0 is never seen
    };
    journalfuzz::readQueue(data + 1, size - 1);
    journalfuzz::applyQueue(2);
    if (squad->conditionLevel() >= kUnitConditionCount || team->conditionLevel() >= kUnitConditionCount) std::abort();
    journalfuzz::requireQueueRoundTrip(env);
    EventJournal::reset();
    unitRecordLinks = UnitRecordLinks();
    teamRecordLinks = TeamRecordLinks();
    squad->active = 1;
    team->parentSquad = nullptr;
    return 0;
}
