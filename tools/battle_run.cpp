// battle_run: plays one of the game's scenarios with the computer on both
// sides, with no one at the controls, and checks the battle's bookkeeping turn
// by turn. Usage:
//
//   battle_run --scenario "village farmland" [--turns 10] [--seed 7]
//              [--frames DIR] [--data DIR] [--scale N] [--fingerprints FILE]
//              [--load-as-saved] [--seek S] [--census FILE]
//
// --scale N (a square number: 4 lays the map 2 x 2) plays the scenario laid N
// times, each tile with its own copy of both sides' forces and plans; the
// runner makes that scenario itself, into its own user folder.
// Each turn is computed as the game computes it, then replayed from its
// snapshot; the state at the end of the replay must have the fingerprint the
// computation left. The battle is then saved, loaded back as the player's
// "load game" does, and must keep its fingerprint; the next turn goes on from
// the loaded battle (--no-save plays on without). Per turn it prints the
// rounds fired, soldiers hit and out of action per side, vehicles knocked out,
// the CPU time of the computation and, apart, of the progress bar the game
// draws meanwhile, the records the turn posted to the journal,
// the wall and CPU time of the save and of the load, the save's size and the
// process's resident memory and the heap it holds after the turn; at the end the peak
// resident memory and how much each grew from the second turn to the last. The times
// are reports for a person, never checks: they depend on the machine. (The
// allocator keeps the large buffers of a save and a load for reuse, so the
// resident memory of a run that saves climbs by some MiB a turn; with
// MALLOC_MMAP_THRESHOLD_=1048576 in the environment it shows the battle's own.)
// --frames writes a picture every two seconds of each replay, as
// the scenario's camera sees it. --fingerprints writes each computed turn's
// fingerprint, one line a turn, to compare runs (with and without --frames,
// on another build). --load-as-saved plays each loaded battle on exactly as
// it was saved (its draws and computer groups), as a player's "load game"
// does, instead of handing it to the computer anew with the turn's own seed:
// its fingerprints must then equal those of a run with --no-save.
// --seek S rewinds each turn's replay, once it has reached its end, to S
// seconds into the turn, as the player's seek buttons do: there the casualties
// and the map must be as the computation had them at that time, and the replay
// played on from there must end on the computed turn's fingerprint again. A
// part of the fingerprint known to differ in a check (the table beside the
// fingerprint, knownFingerprintDifferences) is printed as known, turn by turn,
// and counted at the end; every other part must agree. The exit
// status is 0 when every check held, 1 when one failed, 2 for a bad command
// line.
// At the end it prints the battle's census (what each side did, counted by
// the game as it happened: rounds by weapon class, bursts, hits on vehicles,
// fire missions, men tired, ...; core/census/census.h) as a table of totals;
// --census FILE writes it as JSON, a row per turn and side and the totals.
//
// The game's model and texture loaders need an OpenGL context, so the run
// opens a hidden window (under Xvfb in the test runs); nothing is shown.
#include <SDL.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/core_system.h"
#include "app/frame_step.h"
#include "app/game_app.h"
#include "app/shell_state.h"
#include "battle/ai/ai_player.h"
#include "battle/ai/battle_ai_world.h"
#include "battle/battle.h"
#include "battle/census/battle_census.h"
#include "battle/census/census_report.h"
#include "battle/turns/state_fingerprint.h"
#include "battle/turns/turn_playback.h"
#include "core/heap_keeping.h"
#include "core/time/clock.h"
#include "engine/effects/sprite.h"
#include "engine/images/image.h"
#include "engine/render/graphics_caps.h"
#include "journal/battle_environment.h"
#include "journal/event_journal.h"
#include "journal/records/projectile/projectile_records.h"
#include "scenario/game_files.h"
#include "soldiers/soldier.h"
#include "structures/flavor_object.h"
#include "support/gl_test_context.h"
#include "units/id_registry.h"
#include "vehicles/vehicle.h"
#include "weapons/weapon_tables.h"
#include "scenario_scale.h"

namespace {

constexpr int kRunWindowWidth = 800;
constexpr int kRunWindowHeight = 600;
constexpr uint32_t kOrdersPhase = 10;
constexpr uint32_t kFrameEveryMs = 2000;
constexpr uint64_t kRunFrameUs = 50'000;

// The run's clock: it moves only by the frames the run steps, so the battle
// (its game clock, its timers, the budgets of its time-sliced jobs) sees the
// same times whatever the machine's speed.
uint64_t runClockUs = 1'000'000;
uint64_t runClock() { return runClockUs; }

void stepRunFrame() {
    runClockUs += kRunFrameUs;
    frameStep();
}

struct RunOptions {
    std::string scenario;
    int turns = 10;
    uint32_t seed = 7;
    std::string framesFolder;
    bool saveEachTurn = true;
    std::string dataFolder;  // the folder holding Data/ (the build folder)
    int scale = 1;
    std::string fingerprintsFile;  // each computed turn's fingerprint, a line per turn
    uint32_t seekSeconds = 0;      // 0: no rewind after the replay
    std::string censusFile;        // the census as JSON
};

// --load-as-saved: a loaded battle keeps the draws and the computer groups it
// was saved with.
bool loadAsSaved = false;

bool parseLoadAsSaved(const std::string& argument) {
    if (argument != "--load-as-saved") return false;
    loadAsSaved = true;
    return true;
}

void printUsage() {
    std::fprintf(stderr,
                 "usage: battle_run --scenario NAME [--turns N] [--seed S] [--frames DIR] [--no-save] [--data DIR]"
                 " [--scale N] [--fingerprints FILE] [--load-as-saved]"
                 " [--seek S] [--census FILE]\n"
                 "  NAME is a scenario of Data/maps, without its .btt (\"village farmland\")\n");
}

bool parseRunOptions(int argc, char** argv, RunOptions& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--scenario" && hasValue) {
            o.scenario = argv[++i];
        } else if (a == "--turns" && hasValue) {
            o.turns = std::atoi(argv[++i]);
        } else if (a == "--seed" && hasValue) {
            o.seed = uint32_t(std::strtoul(argv[++i], nullptr, 10));
        } else if (a == "--frames" && hasValue) {
            o.framesFolder = argv[++i];
        } else if (a == "--census" && hasValue) {
            o.censusFile = argv[++i];
        } else if (a == "--fingerprints" && hasValue) {
            o.fingerprintsFile = argv[++i];
        } else if (a == "--seek" && hasValue) {
            const long seconds = std::strtol(argv[++i], nullptr, 10);
            // Inside the minute, after its start.
            if (seconds <= 0 || seconds >= 60) return false;
            o.seekSeconds = uint32_t(seconds);
        } else if (parseLoadAsSaved(a)) {
        } else if (a == "--no-save") {
            o.saveEachTurn = false;
        } else if (a == "--scale" && hasValue) {
            o.scale = std::atoi(argv[++i]);
        } else if (a == "--data" && hasValue) {
            o.dataFolder = argv[++i];
        } else {
            return false;
        }
    }
    if (o.dataFolder.empty()) {
        // The tool lives in tools/ beside the game's Data/.
        std::error_code error;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
        if (!error) o.dataFolder = self.parent_path().parent_path().string();
    }
    return !o.scenario.empty() && datagen::scenarioTilesPerSide(o.scale) > 0 && o.turns > 0 && o.turns <= 1000 &&
           !o.dataFolder.empty();
}


// The process's resident memory now, in KiB (0 when /proc cannot be read).
uint64_t residentKiB() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long long pages = 0, resident = 0;
    const bool read = std::fscanf(f, "%llu %llu", &pages, &resident) == 2;
    std::fclose(f);
    return read ? uint64_t(resident) * uint64_t(sysconf(_SC_PAGESIZE)) / 1024u : 0;
}

// The bytes the program holds from the allocator now, in KiB: unlike the
// resident pages, this leaves out what the allocator keeps free for reuse,
// so it shows whether the battle itself grows.
uint64_t heapInUseKiB() {
    const struct mallinfo2 info = mallinfo2();
    return uint64_t(info.uordblks + info.hblkhd) / 1024u;
}

// The most resident memory the process has had, in KiB.
uint64_t peakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return uint64_t(usage.ru_maxrss);  // KiB on Linux
}

// A clock's reading in milliseconds: the process's CPU time (the turn's
// computation), the calling thread's (the save's and the load's own work) or
// the steady wall clock (what the player waits).
double clockMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1.0e6;
}
double processCpuMs() { return clockMs(CLOCK_PROCESS_CPUTIME_ID); }
double threadCpuMs() { return clockMs(CLOCK_THREAD_CPUTIME_ID); }
double steadyMs() { return clockMs(CLOCK_MONOTONIC); }

// The soldiers of each side hit (wounded or worse) and out of action, and the
// vehicles knocked out.
struct SideTally {
    uint32_t soldiers[2] = {0, 0};
    uint32_t hit[2] = {0, 0};
    uint32_t outOfAction[2] = {0, 0};
    uint32_t vehicles[2] = {0, 0};
    uint32_t vehiclesOut[2] = {0, 0};
};

SideTally tallySides(const Battle& battle) {
    SideTally t;
    for (const auto* list : {&battle.primarySoldiers, &battle.secondarySoldiers})
        for (const Soldier* s : *list) {
            const uint32_t side = s->tag.side & 1u;
            ++t.soldiers[side];
            if (s->woundLevel != 0 || !s->isInAction()) ++t.hit[side];
            if (!s->isInAction()) ++t.outOfAction[side];
        }
    for (const Vehicle* v : battle.primaryVehicles) {
        const uint32_t side = v->tag.side & 1u;
        ++t.vehicles[side];
        if (v->isKnockedOutFor(2)) ++t.vehiclesOut[side];
    }
    return t;
}

// What a computed turn left, read before the replay rewinds.
struct ComputedTurn {
    Battle* battle = nullptr;
    bool seen = false;
    BattleFingerprint fingerprint;
    double cpuEndMs = 0.0;
    uint32_t roundsFired[2] = {0, 0};
    size_t journalRecords = 0;  // the records the turn posted
    // Where each soldier and vehicle stood, to name those a replay moves elsewhere.
    std::map<const void*, Vec3> placed;
    std::vector<Vec3> smoke, flavor;
};

// Where the smoke and the flavor objects are, in list order.
void noteSmokeAndFlavor(const Battle& battle, std::vector<Vec3>& smoke, std::vector<Vec3>& flavor) {
    for (const PuffSprite* p : battle.obscurants) smoke.push_back(p->position);
    for (const auto& object : battle.ownedFlavorObjects) flavor.push_back(object->position);
}

void reportListDifference(const char* what, const std::vector<Vec3>& computed, const std::vector<Vec3>& replayed) {
    if (computed.size() != replayed.size()) {
        std::printf("  %s: %zu computed, %zu replayed\n", what, computed.size(), replayed.size());
        return;
    }
    for (size_t i = 0; i < computed.size(); ++i) {
        const Vec3 a = computed[i], b = replayed[i];
        const float d = std::hypot(a.x - b.x, a.y - b.y, a.z - b.z);
        if (d <= 0.01f) continue;
        std::printf("  %s %zu of %zu: %.2f m off (%.1f %.1f %.1f vs %.1f %.1f %.1f)\n", what, i, computed.size(),
                    double(d), double(b.x), double(b.y), double(b.z), double(a.x), double(a.y), double(a.z));
        return;
    }
}

void notePlaces(const Battle& battle, std::map<const void*, Vec3>& placed) {
    for (const auto* list : {&battle.primarySoldiers, &battle.secondarySoldiers})
        for (const Soldier* s : *list) placed[s] = s->WorldObject::position;
    for (const Vehicle* v : battle.primaryVehicles) placed[v] = v->WorldObject::position;
}

// The first few soldiers and vehicles that stand more than a centimetre away
// from where the computation left them.
void reportMovedEntities(const Battle& battle, const std::map<const void*, Vec3>& computed) {
    std::map<const void*, Vec3> replayed;
    notePlaces(battle, replayed);
    int shown = 0, moved = 0;
    for (const auto& [who, at] : replayed) {
        const auto was = computed.find(who);
        if (was == computed.end()) continue;
        const float d = std::hypot(at.x - was->second.x, at.y - was->second.y, at.z - was->second.z);
        if (d <= 0.01f) continue;
        ++moved;
        if (shown++ >= 5) continue;
        const Soldier* soldier = nullptr;
        for (const auto* list : {&battle.primarySoldiers, &battle.secondarySoldiers})
            for (const Soldier* s : *list)
                if (s == who) soldier = s;
        if (soldier)
            std::printf("  soldier %u (side %u, state %u, in action %d): %.2f m off (%.1f %.1f %.1f vs %.1f %.1f %.1f)\n",
                        unsigned(idToWire(soldier->id)), soldier->tag.side, soldier->state, soldier->isInAction() ? 1 : 0,
                        double(d), double(at.x), double(at.y), double(at.z), double(was->second.x),
                        double(was->second.y), double(was->second.z));
        else
            std::printf("  a vehicle: %.2f m off\n", double(d));
    }
    std::printf("  %d of %zu soldiers and vehicles stand elsewhere\n", moved, replayed.size());
}

// The game draws a progress bar while a turn computes; under Mesa's software
// driver those few frames cost a sizeable share of the turn's CPU, which a
// player's graphics card would not. The runner times the bar's hooks apart so
// that the turn's figure is the battle's own computation.
struct ProgressDisplayTiming {
    TurnProgressDisplay game;
    double cpuMs = 0.0;
};
ProgressDisplayTiming progressTiming;

template <typename Hook, typename... Args>
void timedProgressHook(Hook hook, Args... args) {
    if (!hook) return;
    const double cpu0 = processCpuMs();
    hook(args...);
    progressTiming.cpuMs += processCpuMs() - cpu0;
}
void timedOpen(uint32_t start, uint32_t end) { timedProgressHook(progressTiming.game.open, start, end); }
void timedUpdate() { timedProgressHook(progressTiming.game.update); }
void timedClose() { timedProgressHook(progressTiming.game.close); }

// Wraps the hooks the game installed (again after a load installs them anew)
// and starts the count for the next turn.
void timeTheProgressDisplay() {
    TurnProgressDisplay& shown = turnProgressDisplay;
    if (shown.update != timedUpdate) {
        progressTiming.game = shown;
        shown = TurnProgressDisplay{timedOpen, timedUpdate, timedClose};
    }
    progressTiming.cpuMs = 0.0;
}

void noteComputedTurn(void* context) {
    ComputedTurn& turn = *static_cast<ComputedTurn*>(context);
    turn.cpuEndMs = processCpuMs();
    turn.seen = true;
    turn.fingerprint = battleStateFingerprint(*turn.battle);
    turn.journalRecords = currentEventQueue.size();
    notePlaces(*turn.battle, turn.placed);
    noteSmokeAndFlavor(*turn.battle, turn.smoke, turn.flavor);
    std::map<uint16_t, uint32_t> sideOfFirer;
    for (const auto* list : {&turn.battle->primarySoldiers, &turn.battle->secondarySoldiers})
        for (const Soldier* s : *list) sideOfFirer[idToWire(s->id)] = s->tag.side & 1u;
    for (const RecordPtr& r : currentEventQueue) {
        if (r->type() != ProjectileLaunchJournalRecord::kType) continue;
        const auto& launch = static_cast<const ProjectileLaunchJournalRecord&>(*r);
        const auto side = sideOfFirer.find(launch.firerId);
        if (side != sideOfFirer.end()) ++turn.roundsFired[side->second];
    }
}

void writeFrame(const RunOptions& o, int turn, uint32_t ms) {
    std::vector<uint32_t> px = gltest::readRgb(0, 0, kRunWindowWidth, kRunWindowHeight);
    char name[64];
    std::snprintf(name, sizeof name, "turn%02d_%03us.bmp", turn, ms / 1000u);
    const std::string path = (std::filesystem::path(o.framesFolder) / name).string();
    if (!writeBmpFile(path, kRunWindowWidth, kRunWindowHeight, px.data(), false))
        std::fprintf(stderr, "battle_run: could not write %s\n", path.c_str());
}

// Both sides to the computer, and the run's seed for what the battle draws.
void handBothSidesToTheComputer(Battle& battle, uint32_t seed) {
    battle.seedRandom(seed);
    if (battle.computerPlayer) enterComputerUnits(battle, *battle.computerPlayer, true);
}

// A loaded battle goes on as it was saved when asked, else with both sides
// handed to the computer anew and the turn's own seed.
void continueLoadedBattle(Battle& battle, uint32_t seed) {
    if (loadAsSaved && battle.computerPlayer && battle.computerPlayer->prepared) return;
    handBothSidesToTheComputer(battle, seed);
}

// A laid-out battle gives each tile's units a computer group of their own (the
// tile's index): a side with units has a group with members for every tile.
bool everyTileHasItsGroup(const Battle& battle, int tiles) {
    for (uint32_t side = 0; side < 2; ++side) {
        std::vector<uint32_t> missing;
        for (uint32_t tile = 0; tile < uint32_t(tiles); ++tile) {
            const auto group = battle.computerPlayer->groups.find({side, tile});
            if (group == battle.computerPlayer->groups.end() || group->second->members.empty()) missing.push_back(tile);
        }
        if (missing.empty() || missing.size() == size_t(tiles)) continue;
        std::printf("side %u has no computer group for tile %u\n", side, missing.front());
        return false;
    }
    return true;
}

// The fingerprint parts known to differ (knownFingerprintDifferences), by
// check and part: the turns in which they did, reported apart from the
// failures, and counted for the run's summary.
std::map<std::pair<std::string, std::string>, std::set<int>> knownDifferenceTurns;

void noteKnownDifferences(int turnNumber, const char* how, FingerprintCheck check,
                          const FingerprintComparison& comparison) {
    for (const KnownFingerprintDifference* k : comparison.known) {
        knownDifferenceTurns[{fingerprintCheckName(check), k->part}].insert(turnNumber);
        std::printf("turn %d (%s): known: %s differs (%s)\n", turnNumber, how, k->part, k->why);
    }
}

void printKnownDifferences(int turns) {
    for (const auto& [what, inTurns] : knownDifferenceTurns)
        std::printf("battle_run: known: %s differs in %zu of %d turns (%s)\n", what.second.c_str(), inTurns.size(),
                    turns, what.first.c_str());
}

// Whether the replay at the turn's end stands where the computation left the
// battle (`how` the replay got there, for the report). The replay moves smoke
// by its 500 ms slices, the computation by its 50 ms steps (and one step past
// the turn's end), so drifting smoke ends a few centimetres apart: that is
// reported, not counted as a failure.
bool replayEndsAsComputed(int turnNumber, const char* how, const ComputedTurn& computed) {
    Battle* battle = battleInstance;
    const BattleFingerprint replayed = battleStateFingerprint(*battle);
    static constexpr const char* kSmokeApart[] = {"smoke"};
    const FingerprintComparison comparison =
        compareFingerprints(computed.fingerprint, replayed, FingerprintCheck::Replay, kSmokeApart);
    noteKnownDifferences(turnNumber, how, FingerprintCheck::Replay, comparison);
    const bool agree = comparison.agrees();
    if (replayed.smoke != computed.fingerprint.smoke) {
        std::vector<Vec3> smoke, flavor;
        noteSmokeAndFlavor(*battle, smoke, flavor);
        float worst = 0.0f;
        for (size_t i = 0; i < std::min(smoke.size(), computed.smoke.size()); ++i) {
            const Vec3 a = smoke[i], b = computed.smoke[i];
            worst = std::max(worst, std::hypot(a.x - b.x, a.y - b.y, a.z - b.z));
        }
        std::printf("turn %d (%s): smoke replayed %zu puffs against %zu computed, at most %.2f m apart\n", turnNumber,
                    how, smoke.size(), computed.smoke.size(), double(worst));
    }
    if (!agree)
        std::printf("turn %d (%s): the replay ends elsewhere than the computation (%s)\n  computed %s\n  replayed %s\n",
                    turnNumber, how, comparison.report().c_str(), computed.fingerprint.describe().c_str(),
                    replayed.describe().c_str());
    if (!agree && replayed.positions != computed.fingerprint.positions) {
        reportMovedEntities(*battle, computed.placed);
        std::vector<Vec3> smoke, flavor;
        noteSmokeAndFlavor(*battle, smoke, flavor);
        reportListDifference("flavor object", computed.flavor, flavor);
    }
    return agree;
}

// The computation's state when its clock read a time inside the turn (--seek),
// taken through the progress display the computation updates after each
// step; the display installed before still shows. A display's calls carry no
// context, so the look is kept here.
struct MidTurnLook {
    uint32_t intoTurnMs = 0;
    uint32_t turnStart = 0;
    bool seen = false;
    BattleFingerprint fingerprint;
    TurnProgressDisplay shown;
};
MidTurnLook midTurnLook;

void openMidTurnLook(uint32_t start, uint32_t end) {
    midTurnLook.turnStart = start;
    if (midTurnLook.shown.open) midTurnLook.shown.open(start, end);
}

// Called after each step with the clock moved on. A replay at a time has
// applied the records made there, so the state to compare is the one after
// the computation's step at that time: the look is taken when the clock has
// moved one step past it.
void updateMidTurnLook() {
    if (midTurnLook.shown.update) midTurnLook.shown.update();
    if (midTurnLook.seen || !battleInstance) return;
    const uint32_t afterTheStep = midTurnLook.turnStart + midTurnLook.intoTurnMs + TurnTiming::kComputeStepMs;
    if (battleEnv().gameTime() != afterTheStep) return;
    midTurnLook.seen = true;
    midTurnLook.fingerprint = battleStateFingerprint(*battleInstance);
}

void closeMidTurnLook() {
    if (midTurnLook.shown.close) midTurnLook.shown.close();
}

// Watches the next computation for its state at the seek's time.
void watchTheComputationAt(uint32_t seconds) {
    midTurnLook = MidTurnLook{};
    midTurnLook.intoTurnMs = seconds * 1000u;
    midTurnLook.shown = turnProgressDisplay;
    turnProgressDisplay = {openMidTurnLook, updateMidTurnLook, closeMidTurnLook};
}

void stopWatchingTheComputation() { turnProgressDisplay = midTurnLook.shown; }

// Plays the replay by frames to the turn's end (the clock taken there at once:
// the replay plays its slices whatever the frames' steps).
void playReplayToItsEnd(Battle& battle) {
    for (int i = 0; i < 5 && coreSystem->gameClockRunning; ++i) {
        coreSystem->gameTimeMs = std::max(coreSystem->gameTimeMs, battle.turnEnd);
        stepRunFrame();
    }
}

// Inside the turn the replay shows the battle as it went, not every value of
// it: a burst's rounds leave the magazine with the record of the burst, a man
// walks between the points his records give, a team's state changes when its
// record plays. Who has fallen and what the map lost must be as computed at
// once; the other parts are named when they differ, for a look.
bool rewoundReplayAgrees(int turnNumber, uint32_t seconds, const BattleFingerprint& expected) {
    const BattleFingerprint replayed = battleStateFingerprint(*battleInstance);
    const bool agree = replayed.casualties == expected.casualties && replayed.mapEdits == expected.mapEdits;
    std::string shownApart;
    for (const BattleFingerprintPart& part : battleFingerprintParts()) {
        if (part.value == &BattleFingerprint::casualties || part.value == &BattleFingerprint::mapEdits) continue;
        if (replayed.*part.value != expected.*part.value)
            shownApart += std::string(shownApart.empty() ? "" : ", ") + part.name;
    }
    if (!shownApart.empty())
        std::printf("turn %d: rewound to %u s, the replay shows %s otherwise than computed\n", turnNumber, seconds,
                    shownApart.c_str());
    if (!agree)
        std::printf("turn %d: rewound to %u s, the casualties or the map differ from the computation's\n"
                    "  computed %s\n  replayed %s\n",
                    turnNumber, seconds, expected.describe().c_str(), replayed.describe().c_str());
    return agree;
}

// The replay at its end rewound to the seek's time, as the player's seek
// buttons take it, then played on: it ends where the computation ended again.
bool seekAndPlayOn(const RunOptions& o, int turnNumber, const ComputedTurn& computed) {
    Battle* battle = battleInstance;
    if (!midTurnLook.seen) {
        std::printf("turn %d: the computation's clock never read %u s into the turn\n", turnNumber, o.seekSeconds);
        return false;
    }
    const int64_t target = int64_t(battle->turnStart) + int64_t(o.seekSeconds) * 1000;
    battle->seekReplayBy(int32_t(target - int64_t(battleEnv().gameTime())));
    if (battleEnv().gameTime() != uint32_t(target)) {
        std::printf("turn %d: the seek went to %u, not to %lld\n", turnNumber, battleEnv().gameTime(),
                    (long long)target);
        return false;
    }
    const bool atSeek = rewoundReplayAgrees(turnNumber, o.seekSeconds, midTurnLook.fingerprint);
    // The play button: the replay's clock stood still at the turn's end.
    if (!coreSystem->gameClockRunning) battle->togglePause();
    playReplayToItsEnd(*battle);
    const bool atEnd = replayEndsAsComputed(turnNumber, "played on after the seek", computed);
    return atSeek && atEnd;
}

// From the end of one phase to the next orders phase: the turn is computed,
// then replayed (with frames when asked), and the replay's end is checked.
bool playTurn(const RunOptions& o, int turnNumber, ComputedTurn& computed, double& cpuMs, double& progressCpuMs) {
    Battle* battle = battleInstance;
    computed = ComputedTurn{};
    computed.battle = battle;
    TurnPlayback::observeComputedTurns(noteComputedTurn, &computed);
    if (o.seekSeconds != 0) watchTheComputationAt(o.seekSeconds);
    timeTheProgressDisplay();
    const double cpu0 = processCpuMs();
    battle->endPhase(false);
    if (o.seekSeconds != 0) stopWatchingTheComputation();
    TurnPlayback::observeComputedTurns(nullptr, nullptr);
    if (!computed.seen) {
        std::printf("turn %d: no turn was computed (phase %u)\n", turnNumber, battle->phase);
        return false;
    }
    cpuMs = computed.cpuEndMs - cpu0 - progressTiming.cpuMs;
    progressCpuMs = progressTiming.cpuMs;

    if (!o.framesFolder.empty()) {
        for (uint32_t t = battle->turnStart + kFrameEveryMs; t < battle->turnEnd && coreSystem->gameClockRunning;
             t += kFrameEveryMs) {
            coreSystem->gameTimeMs = std::max(coreSystem->gameTimeMs, t);
            stepRunFrame();
            writeFrame(o, turnNumber, t - battle->turnStart);
        }
    }
    playReplayToItsEnd(*battle);
    bool agree = replayEndsAsComputed(turnNumber, "replayed", computed);
    if (agree && o.seekSeconds != 0) agree = seekAndPlayOn(o, turnNumber, computed);
    battle->endPhase(false);  // the replay ends: orders again
    return agree;
}

// What one save and load cost: wall times, the main thread's CPU times and the
// file's size. Under a loaded machine, or with Mesa drawing the load's progress
// screen and first frame on threads of its own, the wall time says more about
// the machine than about the game; the thread's CPU time is the game's work.
struct SaveFigures {
    double saveMs = 0.0, loadMs = 0.0;
    double saveCpuMs = 0.0, loadCpuMs = 0.0;
    uint64_t bytes = 0;
};

// Saves the battle in its orders phase and loads it back as a fresh battle.
bool saveAndLoad(int turnNumber, uint32_t seed, SaveFigures& figures) {
    const BattleFingerprint before = battleStateFingerprint(*battleInstance);
    FilePath saved;
    const std::string name = "battle run turn " + std::to_string(turnNumber);
    const double save0 = steadyMs(), saveCpu0 = threadCpuMs();
    if (!gameApp->files.saveGameFile(name, kFileSavedBattle, 3, true, &saved)) {
        std::printf("turn %d: the save failed: %s\n", turnNumber, gameApp->files.lastFileError.c_str());
        return false;
    }
    figures.saveMs = steadyMs() - save0;
    figures.saveCpuMs = threadCpuMs() - saveCpu0;
    std::error_code sizeError;
    const auto bytes = std::filesystem::file_size(saved.path, sizeError);
    figures.bytes = sizeError ? 0 : uint64_t(bytes);
    gameApp->files.filePath = saved;
    gameApp->session.startCommand = 326;
    gameApp->session.startState = 5;
    // The load happens in the frame that reads the start command.
    const double load0 = steadyMs(), loadCpu0 = threadCpuMs();
    stepRunFrame();
    figures.loadMs = steadyMs() - load0;
    figures.loadCpuMs = threadCpuMs() - loadCpu0;
    if (!battleInstance) {
        std::printf("turn %d: the saved battle did not load: %s\n", turnNumber, gameApp->files.lastFileError.c_str());
        return false;
    }
    const BattleFingerprint after = battleStateFingerprint(*battleInstance);
    continueLoadedBattle(*battleInstance, seed + uint32_t(turnNumber));
    const FingerprintComparison comparison = compareFingerprints(before, after, FingerprintCheck::SavedLoaded);
    noteKnownDifferences(turnNumber, "loaded", FingerprintCheck::SavedLoaded, comparison);
    if (comparison.agrees()) return true;
    std::printf("turn %d: the loaded battle differs from the saved one (%s)\n  saved  %s\n  loaded %s\n", turnNumber,
                comparison.report().c_str(), before.describe().c_str(), after.describe().c_str());
    return false;
}

// The game builds the shared range tables a slice a frame while its menus are
// up, long before a player's first turn; the runner goes straight to the
// battle, so it builds them whole first and prints their cost apart, lest the
// first turn's figure carry work no player's turn does.
void buildRangeTablesAsTheMenusDo() {
    const double cpu0 = threadCpuMs();
    precomputeRangeTables(true);
    precomputeSupportRangeTables(true);
    std::printf("battle_run: the range tables the menus build took %.0f ms CPU\n", threadCpuMs() - cpu0);
}

// The resident memory after each turn, to see whether the battle grows.
struct MemoryFigures {
    uint64_t afterTurnKiB = 0;
    uint64_t secondTurnKiB = 0;
    uint64_t heapAfterTurnKiB = 0;
    uint64_t heapSecondTurnKiB = 0;
    uint64_t heapLeastKiB = UINT64_MAX, heapMostKiB = 0;  // from the second turn on
    uint64_t largestSeenKiB = 0;
    int secondTurn = 0, lastTurn = 0;

    void noteTurn(int turn) {
        afterTurnKiB = residentKiB();
        heapAfterTurnKiB = heapInUseKiB();
        largestSeenKiB = std::max(largestSeenKiB, afterTurnKiB);
        lastTurn = turn;
        // The first turn still fills the pools and caches a battle keeps for
        // good, so growth is counted from the second.
        if (turn == 2) secondTurnKiB = afterTurnKiB, heapSecondTurnKiB = heapAfterTurnKiB, secondTurn = turn;
        if (turn >= 2) {
            heapLeastKiB = std::min(heapLeastKiB, heapAfterTurnKiB);
            heapMostKiB = std::max(heapMostKiB, heapAfterTurnKiB);
        }
    }

    void printSummary() const {
        // The kernel's high-water mark is kept in its own counters, which can
        // lag a reading of the resident pages just taken.
        const uint64_t peakKiB = std::max(peakResidentKiB(), largestSeenKiB);
        std::printf("battle_run: peak resident memory %.1f MiB", double(peakKiB) / 1024.0);
        if (secondTurn != 0 && lastTurn > secondTurn)
            std::printf(", grew %+.1f MiB from turn %d to turn %d (%+.2f MiB a turn)",
                        (double(afterTurnKiB) - double(secondTurnKiB)) / 1024.0, secondTurn, lastTurn,
                        (double(afterTurnKiB) - double(secondTurnKiB)) / 1024.0 / double(lastTurn - secondTurn));
        if (secondTurn != 0 && lastTurn > secondTurn)
            std::printf("; the heap in use grew %+.1f MiB (%+.2f MiB a turn), between %.1f and %.1f MiB after each",
                        (double(heapAfterTurnKiB) - double(heapSecondTurnKiB)) / 1024.0,
                        (double(heapAfterTurnKiB) - double(heapSecondTurnKiB)) / 1024.0 / double(lastTurn - secondTurn),
                        double(heapLeastKiB) / 1024.0, double(heapMostKiB) / 1024.0);
        std::printf("\n");
    }
};

void printTurnTableHeader() {
    std::printf(
        "| turn | rounds fired | hit | out of action | vehicles out | compute CPU ms | progress bar CPU ms |"
        " journal records | replay |"
        " save/load | save ms (CPU) | load ms (CPU) | save bytes | resident MiB | heap in use MiB |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
}

void printTurnRow(int turn, const ComputedTurn& computed, const SideTally& t, double cpuMs, double progressCpuMs,
                  bool replayHeld,
                  bool saved, bool saveHeld, const SaveFigures& save, const MemoryFigures& memory) {
    std::printf("| %d | %u / %u | %u / %u | %u of %u / %u of %u | %u of %u / %u of %u | %.0f | %.0f | %zu | %s |",
                turn,
                computed.roundsFired[0], computed.roundsFired[1], t.hit[0], t.hit[1], t.outOfAction[0], t.soldiers[0],
                t.outOfAction[1], t.soldiers[1], t.vehiclesOut[0], t.vehicles[0], t.vehiclesOut[1], t.vehicles[1],
                cpuMs, progressCpuMs, computed.journalRecords, replayHeld ? "agrees" : "DIFFERS");
    if (!saved)
        std::printf(" - | - | - | - |");
    else if (!saveHeld)
        std::printf(" DIFFERS | - | - | - |");
    else
        std::printf(" agrees | %.0f (%.0f) | %.0f (%.0f) | %llu |", save.saveMs, save.saveCpuMs, save.loadMs,
                    save.loadCpuMs, (unsigned long long)save.bytes);
    std::printf(" %.1f | %.1f |\n", double(memory.afterTurnKiB) / 1024.0, double(memory.heapAfterTurnKiB) / 1024.0);
    std::fflush(stdout);
}

// The census as JSON; false (and a word why) when the file cannot be written.
bool writeCensusFile(const RunOptions& o, const CensusRows& census) {
    const std::string text = censusJson(census, o.scenario, o.seed);
    FILE* f = std::fopen(o.censusFile.c_str(), "w");
    bool written = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f && std::fclose(f) != 0) written = false;
    if (!written) std::printf("battle_run: cannot write the census to %s\n", o.censusFile.c_str());
    return written;
}

// The game's objects that outlive main make its user folders again as the
// process ends; a removal registered before any of them exists runs after
// them all, so the run leaves nothing in /tmp.
void removeFolderAtExit(const char* folder) {
    static std::string removed;
    removed = folder;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(removed, ignored);
    });
}

}  // namespace

int main(int argc, char** argv) {
    // As the game does: a turn's freed buffers stay in the process for reuse.
    keepFreedHeapMemory();
    RunOptions o;
    if (!parseRunOptions(argc, argv, o)) {
        printUsage();
        return 2;
    }
    std::string scenarioPath = o.dataFolder + "/Data/maps/" + o.scenario + ".btt";
    if (!std::filesystem::exists(scenarioPath)) {
        std::fprintf(stderr, "battle_run: no scenario \"%s\" (%s)\n", o.scenario.c_str(), scenarioPath.c_str());
        return 2;
    }
    if (!o.framesFolder.empty()) std::filesystem::create_directories(o.framesFolder);
    FILE* fingerprints = nullptr;
    if (!o.fingerprintsFile.empty() && !(fingerprints = std::fopen(o.fingerprintsFile.c_str(), "w"))) {
        std::fprintf(stderr, "battle_run: cannot write %s\n", o.fingerprintsFile.c_str());
        return 2;
    }
    // The run's saves go to a user folder of its own, never the player's.
    char userTemplate[] = "/tmp/brov-battle-run-XXXXXX";
    const char* user = mkdtemp(userTemplate);
    if (!user) {
        std::perror("battle_run: mkdtemp");
        return 1;
    }
    removeFolderAtExit(user);
    setenv("HOME", user, 1);
    setenv("XDG_DATA_HOME", (std::string(user) + "/data").c_str(), 1);
    if (o.scale > 1) {
        scenarioPath = std::string(user) + "/" + o.scenario + " scaled.btt";
        const datagen::ScaledScenario made = datagen::writeScaledScenario(o.scenario, o.scale, o.seed, scenarioPath);
        if (!made.ok) {
            std::fprintf(stderr, "battle_run: %s\n", made.error.c_str());
            std::error_code ignored;
            std::filesystem::remove_all(user, ignored);
            return 2;
        }
        std::printf("battle_run: the map laid %d x %d, %d m by %d m\n", made.tilesPerSide, made.tilesPerSide,
                    made.widthMetres, made.heightMetres);
    }

    driveMonotonicClock(runClock);
    // The window and its context live until the process ends, as in the test programs.
    gltest::GlWindow window;
    if (!window.open(kRunWindowWidth, kRunWindowHeight, "brov battle run")) {
        std::fprintf(stderr, "battle_run: no OpenGL window (%s)\n", SDL_GetError());
        return 1;
    }
    probeGraphicsCaps(graphicsCaps);
    baseFolder = FilePath(o.dataFolder, true);
    resetShellState();
    displayWidth = kRunWindowWidth;
    displayHeight = kRunWindowHeight;
    new CoreSystem();
    new GameApp();
    buildRangeTablesAsTheMenusDo();
    stepRunFrame();

    // Started as the menu's "load scenario" does, in turns.
    gameApp->options.playMode = 1;
    gameApp->files.filePath = FilePath(scenarioPath);
    gameApp->session.startCommand = 325;
    gameApp->session.startState = 5;
    stepRunFrame();
    if (!battleInstance) {
        std::fprintf(stderr, "battle_run: the scenario did not start: %s\n", gameApp->files.lastFileError.c_str());
        return 1;
    }
    handBothSidesToTheComputer(*battleInstance, o.seed);
    std::printf("battle_run: \"%s\", seed %u, %d turns\n", o.scenario.c_str(), o.seed, o.turns);
    printTurnTableHeader();

    bool allHeld = o.scale == 1 || (battleInstance->computerPlayer && everyTileHasItsGroup(*battleInstance, o.scale));
    MemoryFigures memory;
    int turnsPlayed = 0;
    CensusRows census;
    for (int turn = 1; turn <= o.turns; ++turn) {
        ComputedTurn computed;
        double cpuMs = 0.0, progressCpuMs = 0.0;
        const bool replayHeld = playTurn(o, turn, computed, cpuMs, progressCpuMs);
        allHeld = allHeld && replayHeld;
        if (computed.seen) turnsPlayed = turn;
        // The census goes with the battle at a load: the run keeps it.
        if (battleInstance) takeCensusRows(battleCensusOf(*battleInstance), census);
        if (fingerprints && computed.seen) {
            std::fprintf(fingerprints, "turn %d: %s\n", turn, computed.fingerprint.describe().c_str());
            std::fflush(fingerprints);
        }
        Battle* battle = battleInstance;
        if (!battle || battle->phase != kOrdersPhase) {
            std::printf("turn %d: the battle is over\n", turn);
            break;
        }
        const SideTally t = tallySides(*battle);
        SaveFigures saveFigures;
        const bool saveHeld = !o.saveEachTurn || saveAndLoad(turn, o.seed, saveFigures);
        // The orders phase lasts at least a frame, as a player's does: a run
        // that saves has the frame that loads the battle there, one that does
        // not steps that frame itself, so that both go on after as many frames.
        if (!o.saveEachTurn) stepRunFrame();
        allHeld = allHeld && saveHeld;
        memory.noteTurn(turn);
        printTurnRow(turn, computed, t, cpuMs, progressCpuMs, replayHeld, o.saveEachTurn, saveHeld, saveFigures, memory);
        if (!battleInstance) break;
    }
    if (Battle* b = battleInstance) {
        takeCensusRows(battleCensusOf(*b), census);
        b->destroy();
        delete b;
        battleInstance = nullptr;
    }
    if (fingerprints) std::fclose(fingerprints);
    memory.printSummary();
    printKnownDifferences(turnsPlayed);
    std::printf("battle_run: the census, every turn summed\n%s", censusTable(census).c_str());
    if (!o.censusFile.empty() && !writeCensusFile(o, census)) allHeld = false;
    std::error_code ignored;
    std::filesystem::remove_all(user, ignored);
    std::printf("battle_run: %s\n", allHeld ? "every check held" : "a check failed");
    return allHeld ? 0 : 1;
}
