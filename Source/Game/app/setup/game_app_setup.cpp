// The game application's readers of a scenario's set-up blocks: the map block,
// the computer player's plans, the mission and the two sides' rosters become
// the new battle that the start sequence then starts. The map is built once the
// mission it lies under (its ground, cold and snow) is known.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/game_app.h"
#include "battle/ai/battle_ai_world.h"
#include "battle/battle.h"
#include "battle/battle_sound.h"
#include "battle/phase_table.h"
#include "core/io/stream.h"
#include "map/battle_map.h"
#include "map/build/map_block_loader.h"
#include "scenario/game_files.h"
#include "scenario/mission_data.h"
#include "scenario/mission_tables.h"
#include "scenario/scenario_battle.h"

bool GameApp::readMapBlock(Stream& block, float& dx, float& dy) {
    if (!battleInstance) return false;
    auto kept = std::make_unique<MemoryStream>(block.size() > 0 ? block.size() : 1);
    block.seek(0, kSeekStart);
    kept->appendRest(block);
    kept->rewind();
    // The window's first square (two signed 16-bit values) is the offset of
    // everything the other blocks place in world squares.
    int16_t x0 = 0, y0 = 0;
    uint16_t raw = 0;
    if (!readU16(*kept, raw)) return false;
    x0 = int16_t(raw);
    if (!readU16(*kept, raw)) return false;
    y0 = int16_t(raw);
    kept->seek(0, kSeekStart);
    dx = float(x0);
    dy = float(y0);
    pendingMapBlock = std::move(kept);
    pendingMapVersion = GameFiles::fileVersion;
    return true;
}

bool GameApp::readPlanBlock(Stream& block, float dx, float dy) {
    // The computer player's plans: one plan set per side becomes the step
    // queues of its groups. They are read in the layout of the file (its
    // opening's version) and of the scenario body it holds.
    const AiPlanVersions versions{GameFiles::headerVersion, GameFiles::fileVersion};
    return battleInstance != nullptr &&
           loadComputerPlans(*battleInstance, block, int32_t(dx), int32_t(dy), versions);
}

namespace {

// The whole-game end-to-end test plays a battle to its results screen; with
// BROV_TEST_BATTLE_MINUTES it may cut the mission's length (never lengthen it)
// and drop its extra time, so that the test does not play out the full mission.
// Only the tests set it; the length then goes into saves like any other.
void applyTestBattleLength(Battle& battle) {
    const char* minutes = std::getenv("BROV_TEST_BATTLE_MINUTES");
    if (!minutes || !*minutes) return;
    char* end = nullptr;
    const long wanted = std::strtol(minutes, &end, 10);
    if (*end != '\0' || wanted < 1 || wanted >= battle.mission.lengthMinutes) return;
    battle.mission.lengthMinutes = int32_t(wanted);
    battle.mission.extraTimeMinutes = 0;
}

}  // namespace

bool GameApp::buildBattleGround(const MissionData& mission, bool swapSides) {
    Battle* battle = battleInstance;
    if (!battle || !pendingMapBlock) return false;
    std::unique_ptr<MemoryStream> block = std::move(pendingMapBlock);
    MapBlockError error = MapBlockError::None;
    std::unique_ptr<BattleMap> map = readFromMapBlock(
        *block, pendingMapVersion, mapConditionsForMission(mission, swapSides, setupSeed), error);
    if (!map) {
        files.lastFileError = std::string("the map cannot be built: ") + mapBlockErrorText(error);
        return false;
    }
    // The map entered the battle as it registered; without the battle as its
    // host it is handed over here.
    if (battle->map != map.get()) {
        delete battle->map;
        battle->map = map.get();
    }
    map.release();
    // The plans were read before the map was there to bound them.
    fitComputerPlansToMap(*battle);
    float views[12];
    if (mapBlockCameraViews(*block, views)) battle->setSideViews(views);
    applyMissionToBattle(*battle, mission, setupSeed);
    applyTestBattleLength(*battle);
    return true;
}

bool GameApp::readMissionData(Stream& block, float dx, float dy) {
    if (!battleInstance) return false;
    auto mission = std::make_unique<MissionData>();
    int8_t sideSwap = 0;
    if (mission->read(block, GameFiles::fileVersion, readAsCurrentVersion != 0, &battleInstance->random, &sideSwap) !=
        MissionReadResult::Ok)
        return false;
    mission->shiftObjectives(int32_t(dx), int32_t(dy));
    battleMission = std::move(mission);
    exchangeSides = sideSwap != 0 ? 1 : 0;
    // The zones the map trades under this byte are where bought forces stand:
    // each side's computer takes the plan made for the zone it now holds. The
    // plans were read before the mission, the forces come after it.
    if (exchangeSides && purchaseBattle()) exchangeComputerPlanSides(*battleInstance);
    return !pendingMapBlock || buildBattleGround(*battleMission, sideSwap != 0);
}

bool GameApp::readRoster(Stream& block, uint32_t side, bool placePurchased) {
    if (!battleInstance) return false;
    if (block.remaining() == 0) return true;  // a scenario without forces
    if (rosterReader) return rosterReader(block, side, placePurchased);
    // Without the forces' reader the rosters are passed over whole: the block
    // holds nothing else.
    block.seek(0, kSeekEnd);
    return true;
}

void GameApp::createSideEntities(uint32_t side, bool fromMemory) {
    if (battleInstance && sideEntityMaker) sideEntityMaker(side, fromMemory);
}

bool GameApp::readRemainingSetup(Stream&) {
    // Files older than the mission block's move read it after the forces: their
    // map is built under the mission's defaults.
    if (!pendingMapBlock) return battleInstance != nullptr;
    if (!battleMission) battleMission = std::make_unique<MissionData>();
    return buildBattleGround(*battleMission, false);
}

// ---- The saved battle ----

int32_t GameApp::battlePhaseKind() const { return battleInstance ? battleInstance->phaseRow().kind : -1; }

bool GameApp::writeBattleState(Stream& s) {
    if (!battleInstance) return false;
    battleInstance->writeState(s);
    // The results are scored by the mission's objectives and parameters, which
    // the battle's own copy of its mission leaves out.
    writeSavedMissionScoring(s, battleMission.get());
    return true;
}

const char* GameApp::savedStateNoun() const {
    return files.bodyKind == kFileTurn ? "the turn file" : "the saved battle";
}

bool GameApp::readBattleState(Stream& s, uint32_t firstPhase) {
    createBattle(firstPhase);
    const BattleStateResult r = battleInstance->readState(s, GameFiles::fileVersion);
    if (r != BattleStateResult::Ok) {
        files.lastFileError = std::string(savedStateNoun()) + " cannot be loaded: " + battleStateResultText(r);
        return false;
    }
    // The mission of an earlier battle must not stand in for this one's. An
    // older file keeps no objectives: its battle is scored without them.
    battleMission = std::make_unique<MissionData>(missionOfSavedBattle(battleInstance->mission));
    if (GameFiles::fileVersion >= kBattleSoldierDetailVersion &&
        !readSavedMissionScoring(s, GameFiles::fileVersion, *battleMission)) {
        files.lastFileError = std::string(savedStateNoun()) + " cannot be loaded: its mission's objectives are damaged";
        return false;
    }
    dressSavedBattle(*battleInstance, *battleMission);
    return true;
}
